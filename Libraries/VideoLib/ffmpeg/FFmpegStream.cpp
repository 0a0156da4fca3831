// Opening and reading network streams (RTSP, HTTP MJPEG, HLS, plain video over HTTP, UDP) with every
// wait bounded, and the packing of kept pictures for a ring file.
#include "FFmpegStream.h"

#include "FFmpegHandles.h"
#include "FFmpegReader.h"
#include "FramePicture.h"
#include "VideoConvert.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <sched.h>

namespace {

using TClock = std::chrono::steady_clock;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(TClock::now().time_since_epoch()).count(); }

// Seconds FFmpeg may look at a live stream before the first frame (a 1 fps camera needs more than one).
constexpr int64_t kAnalyzeMicroseconds = 3'000'000;

int AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
}

struct TDictFree {
    void operator()(AVDictionary* p) const { av_dict_free(&p); }
};

// A file named as a URL (file://) ends like a file, not like a stream that dropped.
bool IsNetworkUrl(const QString& aUrl)
{
    return aUrl.contains(QLatin1String("://")) && !aUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

// Whether the URL's host resolves: FFmpeg reports an unknown host as a plain I/O error.
bool HostResolves(const QString& aUrl)
{
    const QString host = QUrl(aUrl).host();
    if (host.isEmpty())
        return true;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int ret = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (found)
        freeaddrinfo(found);
    return ret == 0;
}

bool HasUserInfo(const QString& aUrl) { return !QUrl(aUrl).userName().isEmpty(); }

// Layout of a packed picture: this header, then the planes row after row without padding.
struct TPackedHeader {
    uint32_t Magic;
    int32_t Width, Height, Format, Space, Range, Primaries, Transfer, ChromaLocation;
};
constexpr uint32_t kPackedMagic = 0x50415031; // "PAP1"

// The rows and bytes per row of plane aPlane of a aWidth x aHeight 4:2:0 picture.
void PlaneShape(int aPlane, int aWidth, int aHeight, int& aRowBytes, int& aRows)
{
    aRowBytes = aPlane == 0 ? aWidth : (aWidth + 1) / 2;
    aRows = aPlane == 0 ? aHeight : (aHeight + 1) / 2;
}

int64_t PlanesBytes(int aWidth, int aHeight)
{
    int64_t bytes = 0;
    for (int p = 0; p < 3; ++p) {
        int rowBytes = 0, rows = 0;
        PlaneShape(p, aWidth, aHeight, rowBytes, rows);
        bytes += int64_t(rowBytes) * rows;
    }
    return bytes;
}

} // namespace

struct TFFmpegStream::TState {
    QString Url;
    QString Name;
    TStreamOptions Options;
    ffmpeg::TFormatPtr Format;
    ffmpeg::TCodecPtr Codec;
    ffmpeg::TFramePtr Frame = ffmpeg::MakeFrame();
    ffmpeg::TPacketPtr Packet = ffmpeg::MakePacket();
    ffmpeg::TBgraConverter Converter;
    AVStream* Stream = nullptr;
    int StreamIndex = -1;
    TVideoInfo Info;
    QString Error;
    int64_t StreamStart = AV_NOPTS_VALUE;
    double LastTime = -1;
    double FrameSeconds = 1.0 / 25;
    bool Draining = false;

    std::atomic<bool> Stop{false};
    std::atomic<bool> TimedOut{false};
    std::atomic<int64_t> Deadline{INT64_MAX};

    static int OnInterrupt(void* aOpaque)
    {
        auto* self = static_cast<TState*>(aOpaque);
        if (self->Stop.load(std::memory_order_relaxed))
            return 1;
        if (NowNs() > self->Deadline.load(std::memory_order_relaxed)) {
            self->TimedOut = true;
            return 1;
        }
        return 0;
    }

    void StartWait()
    {
        TimedOut = false;
        Deadline = NowNs() + static_cast<int64_t>(Options.Timeout * 1e9);
    }

    bool Fail(const QString& aWhy)
    {
        Error = Name + QStringLiteral(": ") + aWhy;
        return false;
    }

    QString Seconds() const { return QString::number(Options.Timeout, 'g', 4) + QStringLiteral(" s"); }

    // One line saying why opening or reading failed, in the user's terms.
    QString Why(int aCode, bool aOpening)
    {
        if (Stop)
            return QStringLiteral("stopped");
        if (TimedOut || aCode == AVERROR_EXIT)
            return aOpening ? QStringLiteral("no answer within %1 (the server accepted but sent nothing)").arg(Seconds())
                            : QStringLiteral("no data for %1").arg(Seconds());
        switch (aCode) {
        case AVERROR(ECONNREFUSED):
            return QStringLiteral("the connection was refused (nothing listens on that port)");
        case AVERROR_HTTP_NOT_FOUND:
            return QStringLiteral("not found on the server (404)");
        case AVERROR_HTTP_UNAUTHORIZED:
            return HasUserInfo(Url) ? QStringLiteral("the server refused the user name and password (401)")
                                    : QStringLiteral("the server asks for a user name and password (401): give them "
                                                     "in the address, scheme://user:password@host/...");
        case AVERROR_HTTP_FORBIDDEN:
            return QStringLiteral("the server refuses access (403)");
        case AVERROR_HTTP_BAD_REQUEST:
            return QStringLiteral("the server refused the request (400)");
        case AVERROR_HTTP_OTHER_4XX:
            return QStringLiteral("the server refused the request (4xx)");
        case AVERROR_HTTP_SERVER_ERROR:
            return QStringLiteral("the server failed (5xx)");
        case AVERROR_PROTOCOL_NOT_FOUND:
            return QStringLiteral("not an address this program can open");
        case AVERROR_EOF:
            return aOpening ? QStringLiteral("the server closed the connection before sending a video")
                            : QStringLiteral("the stream ended");
        default:
            break;
        }
        if (IsNetworkUrl(Url) && !HostResolves(Url))
            return QStringLiteral("cannot find the host '%1'").arg(QUrl(Url).host());
        return (aOpening ? QStringLiteral("cannot open the stream (%1)") : QStringLiteral("reading failed (%1)"))
            .arg(ffmpeg::ErrorText(aCode));
    }

    void CloseInput()
    {
        av_packet_unref(Packet.get());
        av_frame_unref(Frame.get());
        Converter = ffmpeg::TBgraConverter();
        Codec.reset();
        Format.reset();
        Stream = nullptr;
        StreamIndex = -1;
        Draining = false;
        StreamStart = AV_NOPTS_VALUE;
        LastTime = -1;
    }

    bool OpenInput()
    {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw)
            return Fail(QStringLiteral("out of memory"));
        raw->interrupt_callback = {&TState::OnInterrupt, this};
        AVDictionary* dict = nullptr;
        const bool network = IsNetworkUrl(Url);
        if (Url.startsWith(QLatin1String("rtsp"), Qt::CaseInsensitive))
            av_dict_set(&dict, "rtsp_transport", Options.RtspOverUdp ? "udp" : "tcp", 0);
        if (Url.startsWith(QLatin1String("udp"), Qt::CaseInsensitive))
            av_dict_set(&dict, "overrun_nonfatal", "1", 0);
        if (network)
            av_dict_set_int(&dict, "analyzeduration", kAnalyzeMicroseconds, 0);
        std::unique_ptr<AVDictionary, TDictFree> options(dict);
        const QByteArray url = network ? Url.toUtf8() : QFile::encodeName(Url);
        StartWait();
        AVDictionary* passed = options.release();
        // On failure avformat_open_input frees the context itself.
        int ret = avformat_open_input(&raw, url.constData(), nullptr, &passed);
        options.reset(passed);
        if (ret < 0)
            return Fail(Why(ret, true));
        Format.reset(raw);
        StartWait();
        ret = avformat_find_stream_info(Format.get(), nullptr);
        if (ret < 0)
            return Fail(Why(ret, true));
        const int index = av_find_best_stream(Format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0)
            return Fail(QStringLiteral("it holds no video"));
        StreamIndex = index;
        Stream = Format->streams[index];
        for (unsigned i = 0; i < Format->nb_streams; ++i)
            if (static_cast<int>(i) != index)
                Format->streams[i]->discard = AVDISCARD_ALL;
        QString why;
        Codec = ffmpeg::OpenVideoDecoder(Stream, [&](AVCodecContext* aCodec) {
            aCodec->thread_count = Options.Threads > 0 ? Options.Threads : AllowedCpus();
            // Frame threads hold frames back by their number; a live picture should come out at once.
            aCodec->thread_type = network ? FF_THREAD_SLICE : FF_THREAD_FRAME | FF_THREAD_SLICE;
        }, why);
        if (!Codec)
            return Fail(why);
        const AVCodecParameters* par = Stream->codecpar;
        Info = {};
        Info.Width = par->width;
        Info.Height = par->height;
        Info.Container = QString::fromUtf8(Format->iformat->name);
        Info.Codec = QString::fromUtf8(Codec->codec->name);
        const AVRational rate = av_guess_frame_rate(Format.get(), Stream, nullptr);
        Info.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        FrameSeconds = 1.0 / (Info.FrameRate > 0 && Info.FrameRate < 1000 ? Info.FrameRate : 25.0);
        Info.Duration = Format->duration != AV_NOPTS_VALUE && Format->duration > 0
                            ? double(Format->duration) / AV_TIME_BASE
                            : 0;
        return true;
    }

    double TimeOf(const AVFrame* aFrame)
    {
        const int64_t ts = aFrame->best_effort_timestamp;
        double t;
        if (ts == AV_NOPTS_VALUE) {
            t = LastTime < 0 ? 0 : LastTime + FrameSeconds;
        } else {
            if (StreamStart == AV_NOPTS_VALUE)
                StreamStart = Stream->start_time != AV_NOPTS_VALUE && Stream->start_time <= ts ? Stream->start_time : ts;
            t = (ts - StreamStart) * av_q2d(Stream->time_base);
        }
        // A stream's clock may step back (a camera's wrap, a new HLS period): time only goes on.
        if (LastTime >= 0 && t <= LastTime)
            t = LastTime + 1e-6;
        LastTime = t;
        return t;
    }

    bool Deliver(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime)
    {
        AVFrame* frame = Frame.get();
        const QString why = ffmpeg::Host().CheckImageSize(frame->width, frame->height);
        if (!why.isEmpty())
            return Fail(QStringLiteral("cannot read its frames: %1").arg(why));
        aTime = TimeOf(frame);
        ffmpeg::Host().SetBgraSize(aShape, frame->width, frame->height);
        if (ffmpeg::TBgraConverter::CanConvertBands(frame)) {
            aPicture = std::make_unique<TFramePicture>(frame);
            return true;
        }
        const bool ok = Converter.Convert(frame, 0, frame->height, aShape.ScanLine(0), aShape.Pitch());
        if (ok && (av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format))->flags & AV_PIX_FMT_FLAG_ALPHA))
            for (int y = 0; y < frame->height; ++y)
                for (int x = 0; x < frame->width; ++x)
                    aShape.ScanLine(y)[4 * x + 3] = 0xFF;
        av_frame_unref(frame);
        if (!ok)
            return Fail(QStringLiteral("its frames cannot be converted"));
        return true;
    }

    bool Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime)
    {
        aPicture.reset();
        if (!Codec)
            return false;
        for (;;) {
            int ret = avcodec_receive_frame(Codec.get(), Frame.get());
            if (ret >= 0)
                return Deliver(aShape, aPicture, aTime);
            if (ret == AVERROR_EOF)
                return false;
            if (ret != AVERROR(EAGAIN) && Draining)
                return false;
            if (Stop)
                return Fail(QStringLiteral("stopped"));
            StartWait();
            ret = av_read_frame(Format.get(), Packet.get());
            if (ret < 0) {
                // A file's end drains the decoder; a stream's end or failure is reported (and reopened).
                if (ret == AVERROR_EOF && !IsNetworkUrl(Url)) {
                    Draining = true;
                    avcodec_send_packet(Codec.get(), nullptr);
                    continue;
                }
                return Fail(Why(ret, false));
            }
            if (Packet->stream_index == StreamIndex && !(Packet->flags & AV_PKT_FLAG_CORRUPT))
                avcodec_send_packet(Codec.get(), Packet.get()); // a damaged packet only loses its frame
            av_packet_unref(Packet.get());
        }
    }
};

TFFmpegStream::TFFmpegStream() : F(std::make_unique<TState>()) { ffmpeg::QuietLog(); }

TFFmpegStream::~TFFmpegStream() = default;

bool TFFmpegStream::Open(const QString& aUrl, const QString& aShown, const TStreamOptions& aOptions)
{
    Close();
    F->Url = aUrl;
    F->Name = aShown;
    F->Options = aOptions;
    if (!(aOptions.Timeout > 0))
        return F->Fail(QStringLiteral("the timeout must be more than 0 seconds"));
    if (!F->OpenInput()) {
        F->CloseInput();
        return false;
    }
    return true;
}

void TFFmpegStream::Close()
{
    F->CloseInput();
    F->Error.clear();
}

const TVideoInfo& TFFmpegStream::Info() const { return F->Info; }

const QString& TFFmpegStream::ErrorText() const { return F->Error; }

bool TFFmpegStream::Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime)
{
    F->Error.clear();
    return F->Read(aShape, aPicture, aTime);
}

void TFFmpegStream::Interrupt() { F->Stop = true; }

int64_t TFFmpegStream::PackedBytes(const TVideoPicture& aPicture) const
{
    const auto* picture = dynamic_cast<const TFramePicture*>(&aPicture);
    if (!picture)
        return 0;
    return int64_t(sizeof(TPackedHeader)) + PlanesBytes(picture->Width(), picture->Height());
}

void TFFmpegStream::PackPicture(const TVideoPicture& aPicture, uint8_t* aOut) const
{
    const AVFrame* frame = static_cast<const TFramePicture&>(aPicture).Frame();
    const TPackedHeader header{kPackedMagic,    frame->width,     frame->height,  frame->format,  frame->colorspace,
                               frame->color_range, frame->color_primaries, frame->color_trc, frame->chroma_location};
    std::memcpy(aOut, &header, sizeof header);
    uint8_t* out = aOut + sizeof header;
    for (int p = 0; p < 3; ++p) {
        int rowBytes = 0, rows = 0;
        PlaneShape(p, frame->width, frame->height, rowBytes, rows);
        for (int y = 0; y < rows; ++y, out += rowBytes)
            std::memcpy(out, frame->data[p] + ptrdiff_t(y) * frame->linesize[p], size_t(rowBytes));
    }
}

std::unique_ptr<TVideoPicture> TFFmpegStream::UnpackPicture(const uint8_t* aData, int64_t aSize) const
{
    TPackedHeader header{};
    if (aSize < int64_t(sizeof header))
        return nullptr;
    std::memcpy(&header, aData, sizeof header);
    if (header.Magic != kPackedMagic || header.Width <= 0 || header.Height <= 0
        || !ffmpeg::Host().CheckImageSize(header.Width, header.Height).isEmpty()
        || aSize != int64_t(sizeof header) + PlanesBytes(header.Width, header.Height))
        return nullptr;
    ffmpeg::TFramePtr frame = ffmpeg::MakeFrame();
    frame->width = header.Width;
    frame->height = header.Height;
    frame->format = header.Format;
    frame->colorspace = static_cast<AVColorSpace>(header.Space);
    frame->color_range = static_cast<AVColorRange>(header.Range);
    frame->color_primaries = static_cast<AVColorPrimaries>(header.Primaries);
    frame->color_trc = static_cast<AVColorTransferCharacteristic>(header.Transfer);
    frame->chroma_location = static_cast<AVChromaLocation>(header.ChromaLocation);
    if (!ffmpeg::TBgraConverter::CanConvertBands(frame.get()) || av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    const uint8_t* in = aData + sizeof header;
    for (int p = 0; p < 3; ++p) {
        int rowBytes = 0, rows = 0;
        PlaneShape(p, frame->width, frame->height, rowBytes, rows);
        for (int y = 0; y < rows; ++y, in += rowBytes)
            std::memcpy(frame->data[p] + ptrdiff_t(y) * frame->linesize[p], in, size_t(rowBytes));
    }
    return std::make_unique<TFramePicture>(frame.get());
}
