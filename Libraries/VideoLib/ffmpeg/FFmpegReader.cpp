// Demuxing, threaded decoding, frame selection and conversion to BGRA for TVideoReader.
#include "FFmpegReader.h"

#include "DecodeDamage.h"
#include "FFmpegHandles.h"
#include "FramePicture.h"
#include "VideoBuffers.h"
#include "VideoConvert.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sched.h>

namespace {

constexpr int kIoBufferBytes = 64 * 1024;
// Frame rate assumed for times when a file gives neither timestamps nor a rate.
constexpr double kFallbackRate = 25.0;
// Decoding errors after which a draining decoder is given up on.
constexpr int64_t kMaxDamaged = 10000;

int AllowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return 1;
}

QString Seconds(double aSeconds) { return QString::number(aSeconds, 'f', 2) + QStringLiteral(" s"); }

QString Geometry(int aWidth, int aHeight) { return QStringLiteral("%1 x %2").arg(aWidth).arg(aHeight); }

// Bytes in memory seen as a seekable file.
struct TMemoryInput {
    const uint8_t* Data = nullptr;
    int64_t Size = 0;
    int64_t Pos = 0;

    static int Read(void* aOpaque, uint8_t* aBuf, int aSize)
    {
        auto* self = static_cast<TMemoryInput*>(aOpaque);
        const int64_t left = self->Size - self->Pos;
        if (left <= 0)
            return AVERROR_EOF;
        const int n = static_cast<int>(std::min<int64_t>(left, aSize));
        std::memcpy(aBuf, self->Data + self->Pos, static_cast<size_t>(n));
        self->Pos += n;
        return n;
    }

    static int64_t Seek(void* aOpaque, int64_t aOffset, int aWhence)
    {
        auto* self = static_cast<TMemoryInput*>(aOpaque);
        int64_t base = 0;
        switch (aWhence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->Size;
        case SEEK_SET:
            base = 0;
            break;
        case SEEK_CUR:
            base = self->Pos;
            break;
        case SEEK_END:
            base = self->Size;
            break;
        default:
            return AVERROR(EINVAL);
        }
        if (aOffset > self->Size - base || aOffset < -base)
            return AVERROR(EINVAL);
        self->Pos = base + aOffset;
        return self->Pos;
    }
};

} // namespace

namespace ffmpeg {

namespace {
const TVideoHost* gHost = nullptr;
} // namespace

const TVideoHost& Host() { return *gHost; }

void SetHost(const TVideoHost* aHost) { gHost = aHost; }

TCodecPtr OpenVideoDecoder(const AVStream* aStream, const std::function<void(AVCodecContext*)>& aSetUp, QString& aWhy)
{
    const AVCodecParameters* par = aStream->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        aWhy = QStringLiteral("this program has no decoder for its %1 video").arg(QString::fromUtf8(avcodec_get_name(par->codec_id)));
        return nullptr;
    }
    if (par->width > 0 || par->height > 0) {
        const QString why = Host().CheckImageSize(par->width, par->height);
        if (!why.isEmpty()) {
            aWhy = QStringLiteral("cannot read its frames: %1").arg(why);
            return nullptr;
        }
    }
    TCodecPtr codec(avcodec_alloc_context3(decoder));
    if (!codec) {
        aWhy = QStringLiteral("out of memory");
        return nullptr;
    }
    int ret = avcodec_parameters_to_context(codec.get(), par);
    if (ret < 0) {
        aWhy = QStringLiteral("cannot set up the %1 decoder (%2)").arg(QString::fromUtf8(decoder->name), ErrorText(ret));
        return nullptr;
    }
    codec->pkt_timebase = aStream->time_base;
    aSetUp(codec.get());
    ret = avcodec_open2(codec.get(), decoder, nullptr);
    if (ret < 0) {
        aWhy = QStringLiteral("cannot start the %1 decoder (%2)").arg(QString::fromUtf8(decoder->name), ErrorText(ret));
        return nullptr;
    }
    return codec;
}

} // namespace ffmpeg

struct TFFmpegReader::TState {
    // Where the bytes come from, so that a rewind opens them again.
    QString FileName;
    QString Name; // for messages
    TMemoryInput Memory;
    bool FromMemory = false;
    TVideoOptions Options;

    ffmpeg::TIoPtr Io;
    ffmpeg::TFormatPtr Format;
    ffmpeg::TPictureStoreRef Store; // before the decoder, which decodes into it
    ffmpeg::TDamageWatch Watch;     // before the decoder, whose threads report to it
    ffmpeg::TCodecPtr Codec;
    ffmpeg::TFramePtr Frame = ffmpeg::MakeFrame();
    ffmpeg::TPacketPtr Packet = ffmpeg::MakePacket();
    ffmpeg::TBgraConverter Converter;
    AVStream* Stream = nullptr;
    int StreamIndex = -1;

    TVideoInfo Info;
    QString Error;
    QStringList Messages;

    // Time of the video's first frame in stream units, and one frame's length in seconds.
    int64_t StreamStart = 0;
    double FrameSeconds = 1.0 / kFallbackRate;
    double VideoLength = 0; // seconds, when Frames are spread
    double RangeLength = 0; // seconds the selection spreads Frames over

    // Decoding state of one pass.
    bool Draining = false;
    bool PacketHeld = false; // Packet waits for the decoder to take it
    bool Finished = false;
    bool CanSeek = false;
    bool AfterSeek = false;
    bool Landing = false;    // the next frame decoded is the first a seek reached
    double SeekTarget = 0;
    double SeekFrom = 0;     // the last frame seen before that seek
    double NoSeekUpTo = -1;  // a seek towards a target up to here reached nothing new
    bool HaveTime = false;
    double LastTime = 0;   // last decoded frame considered
    int64_t LastStamp = AV_NOPTS_VALUE; // its timestamp in stream units
    int64_t Decoded = 0;
    int64_t InRange = 0;
    int64_t NextTarget = 0; // next of the Frames targets
    int64_t Read = 0;
    double ReadTime = 0;
    int64_t Seeks = 0;
    int64_t PictureBytes = 0; // the last frame's, when it could be kept as a picture
    bool StoppedByRange = false;
    // A part: the seek to its start is still to come, or its first frame is to be checked
    // (a key frame found by the index may lie past the part's start), or it began.
    bool PartSeekPending = false;
    bool PartChecking = false;
    bool PartReached = false;
    double PartBack = 1.0; // seconds before the part's start the next attempt seeks to

    // Frames decoded on several threads at once are the same as on one only up to the first
    // damage: what the decoder patches there, and the frames built on it, depend on the threads'
    // timing (so does whether the patched frames are marked). The decoder's threads say so
    // (Watch) before any frame decoded after the damage comes out: then the pass starts over on
    // one thread (as does every later pass of this file), passing by the frames already given.
    bool OneThread = false;
    bool StartOver = false;
    int64_t Replay = 0; // frames given before the pass started over, still to pass by

    // Problems met on the way, said once at the end.
    QString ReadError;
    double ReadErrorTime = 0;
    int64_t Damaged = 0;
    bool SteadyRate = false; // the container says every frame lasts as long
    bool IndexListsFrames = false; // the index has every frame, not only the key frames
    int64_t Missing = 0;
    double MissingAt = 0;
    int FirstWidth = 0;
    int FirstHeight = 0;
    int64_t OtherSize = 0;
    int OtherWidth = 0;
    int OtherHeight = 0;
    double OtherTime = 0;

    bool Fail(const QString& aWhy)
    {
        Error = Name + QStringLiteral(": ") + aWhy;
        return false;
    }

    void Say(const QString& aWhat) { Messages << Name + QStringLiteral(": ") + aWhat; }

    void CloseInput()
    {
        av_packet_unref(Packet.get());
        av_frame_unref(Frame.get());
        Converter = ffmpeg::TBgraConverter();
        Codec.reset();
        Format.reset();
        Io.reset();
        Stream = nullptr;
        StreamIndex = -1;
    }

    void ResetPass()
    {
        Messages.clear();
        Draining = PacketHeld = Finished = AfterSeek = Landing = HaveTime = StoppedByRange = false;
        LastTime = ReadTime = 0;
        LastStamp = AV_NOPTS_VALUE;
        NoSeekUpTo = -1;
        Decoded = InRange = NextTarget = Read = Seeks = Damaged = OtherSize = Missing = 0;
        PartSeekPending = true;
        PartChecking = PartReached = false;
        PartBack = 1.0;
        FirstWidth = FirstHeight = 0;
        ReadError.clear();
        StartOver = false;
        Replay = 0;
    }

    bool OpenFormat()
    {
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw)
            return Fail(QStringLiteral("out of memory"));
        if (FromMemory) {
            Memory.Pos = 0;
            auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
            if (!buffer) {
                avformat_free_context(raw);
                return Fail(QStringLiteral("out of memory"));
            }
            Io.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &Memory, &TMemoryInput::Read, nullptr,
                                        &TMemoryInput::Seek));
            if (!Io) {
                av_free(buffer);
                avformat_free_context(raw);
                return Fail(QStringLiteral("out of memory"));
            }
            raw->pb = Io.get();
            raw->flags |= AVFMT_FLAG_CUSTOM_IO;
        }
        // On failure avformat_open_input frees the context itself.
        const QByteArray path = FromMemory ? QByteArray() : QFile::encodeName(FileName);
        const int ret = avformat_open_input(&raw, FromMemory ? nullptr : path.constData(), nullptr, nullptr);
        if (ret < 0)
            return Fail(QStringLiteral("not a video this program can read (%1)").arg(ffmpeg::ErrorText(ret)));
        Format.reset(raw);
        const int info = avformat_find_stream_info(Format.get(), nullptr);
        if (info < 0)
            return Fail(QStringLiteral("cannot read what the file holds (%1)").arg(ffmpeg::ErrorText(info)));
        return true;
    }

    bool FindStream()
    {
        const int index = av_find_best_stream(Format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0 || (Format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            for (unsigned i = 0; i < Format->nb_streams; ++i)
                if (Format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                    return Fail(QStringLiteral("it holds sound only, no video"));
            return Fail(QStringLiteral("it holds no video"));
        }
        StreamIndex = index;
        Stream = Format->streams[index];
        // Nothing but the video's packets need reaching the program.
        for (unsigned i = 0; i < Format->nb_streams; ++i)
            if (static_cast<int>(i) != index)
                Format->streams[i]->discard = AVDISCARD_ALL;
        return true;
    }

    bool OpenDecoder()
    {
        QString why;
        Codec = ffmpeg::OpenVideoDecoder(Stream, [this](AVCodecContext* aCodec) {
            aCodec->thread_count = OneThread ? 1 : Options.Threads > 0 ? Options.Threads : AllowedCpus();
            aCodec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            Store.Attach(aCodec);
            Watch.Attach(aCodec);
        }, why);
        if (!Codec)
            return Fail(why);
        Info.Codec = QString::fromUtf8(Codec->codec->name);
        return true;
    }

    // The video stream's own length: the file's length may be its sound's, longer than the picture.
    double StreamDuration() const
    {
        if (Stream->duration != AV_NOPTS_VALUE && Stream->duration > 0)
            return Stream->duration * av_q2d(Stream->time_base);
        // Matroska keeps it as a tag, "01:02:03.040000000".
        if (const AVDictionaryEntry* tag = av_dict_get(Stream->metadata, "DURATION", nullptr, 0)) {
            const QStringList parts = QString::fromUtf8(tag->value).split(QLatin1Char(':'));
            bool ok = parts.size() == 3;
            double seconds = 0;
            for (const QString& part : parts) {
                bool partOk = false;
                seconds = seconds * 60 + part.toDouble(&partOk);
                ok = ok && partOk;
            }
            if (ok && seconds > 0)
                return seconds;
        }
        if (Format->nb_streams == 1 && Format->duration != AV_NOPTS_VALUE && Format->duration > 0)
            return double(Format->duration) / AV_TIME_BASE;
        return 0;
    }

    void Probe()
    {
        Info.Width = Stream->codecpar->width;
        Info.Height = Stream->codecpar->height;
        Info.Container = QString::fromUtf8(Format->iformat->name);
        const AVRational rate = av_guess_frame_rate(Format.get(), Stream, nullptr);
        Info.FrameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        FrameSeconds = 1.0 / (Info.FrameRate > 0 ? Info.FrameRate : kFallbackRate);
        SteadyRate = Info.FrameRate > 0 && Stream->avg_frame_rate.num > 0 && Stream->r_frame_rate.num > 0
                     && av_cmp_q(Stream->avg_frame_rate, Stream->r_frame_rate) == 0;
        StreamStart = Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0;
        Info.Duration = StreamDuration();
        Info.FrameCount = std::max<int64_t>(Stream->nb_frames, 0);
        Info.EstimatedFrames = Info.FrameCount > 0 ? Info.FrameCount
                               : Info.Duration > 0 && Info.FrameRate > 0
                                   ? std::llround(Info.Duration * Info.FrameRate)
                                   : 0;
        // An index of key frames only says nothing of the frames between them.
        const AVCodecDescriptor* codec = avcodec_descriptor_get(Stream->codecpar->codec_id);
        const int entries = avformat_index_get_entries_count(Stream);
        IndexListsFrames = entries > 0 && codec && (codec->props & AV_CODEC_PROP_INTRA_ONLY);
        for (int i = 0; i < entries && !IndexListsFrames; ++i)
            IndexListsFrames = !(avformat_index_get_entry(Stream, i)->flags & AVINDEX_KEYFRAME);
        // Only a real file (or memory) with an index is worth seeking in.
        CanSeek = Format->pb && (Format->pb->seekable & AVIO_SEEKABLE_NORMAL);
    }

    // The video's packets counted without decoding, for spreading frames over a video whose
    // container gives no length.
    int64_t CountPackets()
    {
        int64_t count = 0;
        while (av_read_frame(Format.get(), Packet.get()) >= 0) {
            if (Packet->stream_index == StreamIndex)
                ++count;
            av_packet_unref(Packet.get());
        }
        return count;
    }

    bool OpenAll()
    {
        CloseInput();
        ResetPass();
        Info = {};
        if (!OpenFormat() || !FindStream() || !OpenDecoder())
            return false;
        Probe();
        if (Options.Frames > 0) {
            double length = Info.Duration;
            if (length <= 0) {
                const int64_t packets = CountPackets();
                CloseInput();
                if (!OpenFormat() || !FindStream() || !OpenDecoder())
                    return false;
                Probe();
                length = packets * FrameSeconds;
            }
            VideoLength = length;
            const double end = Options.Duration > 0 ? std::min(length, Options.Start + Options.Duration) : length;
            RangeLength = std::max(0.0, end - Options.Start);
        }
        return true;
    }

    double FrameTime(const AVFrame* aFrame) const
    {
        const int64_t ts = aFrame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            return HaveTime ? LastTime + FrameSeconds : 0;
        return (ts - StreamStart) * av_q2d(Stream->time_base);
    }

    // Seconds past which no frame is selected; infinite when the selection runs to the end.
    double RangeEnd() const
    {
        if (Options.Frames > 0)
            return Options.Start + RangeLength;
        return Options.Duration > 0 ? Options.Start + Options.Duration : INFINITY;
    }

    // Packets come in decoding order, and no frame shows before it is decoded: once a packet's
    // decoding time is past the range, no frame from it or after it is selected. Damaged frames
    // give no time of their own, so this is what ends a range over them.
    bool PastRange(const AVPacket* aPacket) const
    {
        const int64_t ts = aPacket->dts != AV_NOPTS_VALUE ? aPacket->dts : aPacket->pts;
        return ts != AV_NOPTS_VALUE && (ts - StreamStart) * av_q2d(Stream->time_base) >= RangeEnd() + FrameSeconds;
    }

    double TargetTime(int64_t aIndex) const
    {
        return Options.Start + RangeLength * double(aIndex) / double(Options.Frames);
    }

    void FlushDecoder()
    {
        av_packet_unref(Packet.get());
        PacketHeld = false;
        avcodec_flush_buffers(Codec.get());
    }

    void FlushForSeek()
    {
        FlushDecoder();
        Draining = false;
        AfterSeek = Landing = true;
        SeekFrom = HaveTime ? LastTime : -FrameSeconds;
        ++Seeks;
    }

    // Jumps ahead to aTarget when the index puts a key frame between here and there.
    void SeekTowards(double aTarget)
    {
        if (!CanSeek || Draining || (HaveTime && aTarget <= LastTime + 1.5 * FrameSeconds) || aTarget <= 0
            || aTarget <= NoSeekUpTo)
            return;
        // The frame wanted is the first at or after aTarget less half a frame; a key frame up to a
        // quarter frame past aTarget cannot lie beyond it at a steady rate.
        const double tb = av_q2d(Stream->time_base);
        const int64_t ts = StreamStart + static_cast<int64_t>(std::floor((aTarget + 0.25 * FrameSeconds) / tb));
        const int index = av_index_search_timestamp(Stream, ts, AVSEEK_FLAG_BACKWARD);
        if (index < 0)
            return;
        const AVIndexEntry* key = avformat_index_get_entry(Stream, index);
        if (!key)
            return;
        const double keyTime = (key->timestamp - StreamStart) * tb;
        // Decoding on from here is no longer than starting again at that key frame.
        if (keyTime <= (HaveTime ? LastTime : 0) + 0.5 * FrameSeconds)
            return;
        if (av_seek_frame(Format.get(), StreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0) {
            CanSeek = false;
            return;
        }
        SeekTarget = aTarget;
        FlushForSeek();
    }

    // A part starting later than the video: decoding starts at the key frame before
    // aTarget. Only where decoding starts depends on the index; which frames belong to the
    // part is decided by their own times, and CheckPartStart makes sure none was passed over.
    void SeekToPart(double aTarget)
    {
        PartSeekPending = false;
        PartChecking = false;
        if (!CanSeek || !(aTarget > 0))
            return;
        const double tb = av_q2d(Stream->time_base);
        const int64_t ts = StreamStart + static_cast<int64_t>(std::floor(aTarget / tb));
        if (av_seek_frame(Format.get(), StreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return;
        FlushDecoder();
        Draining = false;
        PartChecking = true;
        ++Seeks;
    }

    // The first frame after the part's seek must come no later than the part's start and have
    // a time of its own; otherwise decoding starts further back, at last from the top.
    bool PartStartMissed(const AVFrame* aFrame, double aTime)
    {
        PartChecking = false;
        if (aFrame->best_effort_timestamp != AV_NOPTS_VALUE && aTime <= Options.PartFrom)
            return false;
        const double target = std::min(aTime, Options.PartFrom) - PartBack;
        PartBack *= 2;
        if (target > 0 && aFrame->best_effort_timestamp != AV_NOPTS_VALUE) {
            SeekToPart(target);
            if (PartChecking)
                return true;
        }
        if (OpenAll())
            PartSeekPending = false;
        else
            Finished = true;
        return true;
    }

    // A seek that landed past the frames wanted goes back to the last frame seen and decodes on from there.
    void SeekBack()
    {
        CanSeek = false;
        SeekTarget = -1;
        const double tb = av_q2d(Stream->time_base);
        const int64_t ts = HaveTime ? StreamStart + static_cast<int64_t>(std::floor(LastTime / tb)) : StreamStart;
        if (av_seek_frame(Format.get(), StreamIndex, ts, AVSEEK_FLAG_BACKWARD) >= 0)
            FlushForSeek();
        AfterSeek = HaveTime; // frames up to LastTime were seen already
    }

    bool FrameThreads() const { return (Codec->active_thread_type & FF_THREAD_FRAME) && Codec->thread_count > 1; }

    // The next decoded frame into Frame; false once the stream is over, or when damage showed
    // while frames decode on several threads (StartOver).
    bool Decode()
    {
        const int64_t damaged = Damaged;
        const bool got = Pull();
        if (FrameThreads() && (Damaged != damaged || Watch.Said())) {
            StartOver = true;
            return false;
        }
        return got;
    }

    // The next frame from the decoder into Frame; false once the stream is over.
    bool Pull()
    {
        for (;;) {
            av_frame_unref(Frame.get());
            int ret = avcodec_receive_frame(Codec.get(), Frame.get());
            if (ret == 0) {
                // A frame the decoder had to patch up would spoil the background: leave it out.
                if ((Frame->flags & AV_FRAME_FLAG_CORRUPT) || Frame->decode_error_flags != 0) {
                    ++Damaged;
                    continue;
                }
                return true;
            }
            if (ret == AVERROR_EOF)
                return false;
            if (ret != AVERROR(EAGAIN)) {
                // A damaged frame; the frames after it may still decode, unless the decoder is stuck.
                ++Damaged;
                if (Draining && Damaged > kMaxDamaged)
                    return false;
                if (Draining)
                    continue;
            } else if (Draining) {
                return false;
            }
            ret = PacketHeld ? 0 : av_read_frame(Format.get(), Packet.get());
            PacketHeld = false;
            if (ret < 0) {
                if (ret != AVERROR_EOF && !(Format->pb && avio_feof(Format->pb))) {
                    ReadError = ffmpeg::ErrorText(ret);
                    ReadErrorTime = HaveTime ? LastTime : 0;
                }
                Draining = true;
                if (avcodec_send_packet(Codec.get(), nullptr) < 0)
                    return false;
                continue;
            }
            if (Packet->stream_index != StreamIndex) {
                av_packet_unref(Packet.get());
                continue;
            }
            if (PastRange(Packet.get())) {
                av_packet_unref(Packet.get());
                StoppedByRange = true;
                Draining = true;
                if (avcodec_send_packet(Codec.get(), nullptr) < 0)
                    return false;
                continue;
            }
            if (Packet->flags & AV_PKT_FLAG_CORRUPT) {
                // The container knows these bytes are damaged: decoding them would give a broken frame.
                ++Damaged;
                av_packet_unref(Packet.get());
                continue;
            }
            ret = avcodec_send_packet(Codec.get(), Packet.get());
            if (ret == AVERROR(EAGAIN)) {
                PacketHeld = true; // the decoder has frames to give first
                continue;
            }
            av_packet_unref(Packet.get());
            if (ret < 0)
                ++Damaged;
        }
    }

    // True when the index lists every frame here and has none between the two timestamps: the
    // container left that time empty on purpose (AVI's zero-size chunks repeat the frame before).
    bool IndexSkips(int64_t aFrom, int64_t aTo) const
    {
        if (!IndexListsFrames || aFrom == AV_NOPTS_VALUE || aTo == AV_NOPTS_VALUE)
            return false;
        const int entries = avformat_index_get_entries_count(Stream);
        const int at = av_index_search_timestamp(Stream, aFrom, AVSEEK_FLAG_ANY | AVSEEK_FLAG_BACKWARD);
        if (at < 0 || at + 1 >= entries)
            return false;
        const AVIndexEntry* from = avformat_index_get_entry(Stream, at);
        const AVIndexEntry* next = avformat_index_get_entry(Stream, at + 1);
        return from && next && from->timestamp == aFrom && next->timestamp == aTo;
    }

    // At a steady frame rate, a jump in time means frames went missing (damage the decoder passed
    // over), unless the index shows the container left that time empty.
    void NoteGap(double aTime, int64_t aStamp)
    {
        if (!SteadyRate || aTime - LastTime < 1.5 * FrameSeconds || IndexSkips(LastStamp, aStamp))
            return;
        if (Missing == 0)
            MissingAt = LastTime;
        Missing += std::llround((aTime - LastTime) / FrameSeconds) - 1;
    }

    bool SizeIsOther(const AVFrame* aFrame, double aTime)
    {
        if (FirstWidth == 0) {
            FirstWidth = aFrame->width;
            FirstHeight = aFrame->height;
        }
        if (aFrame->width == FirstWidth && aFrame->height == FirstHeight)
            return false;
        if (OtherSize++ == 0) {
            OtherWidth = aFrame->width;
            OtherHeight = aFrame->height;
            OtherTime = aTime;
        }
        return true;
    }

    // What the pass met on the way, once, when it ends.
    void Finish()
    {
        if (Finished)
            return;
        Finished = true;
        // A part that never reached its start read only what the part before it reads and reports
        // (a part wholly past the cut of a truncated file).
        if (std::isfinite(Options.PartFrom) && !PartReached)
            return;
        if (!ReadError.isEmpty())
            Say(QStringLiteral("the file is damaged after %1; the frames before it were read (%2)")
                    .arg(Seconds(ReadErrorTime), ReadError));
        if (Missing > 0)
            Say(QStringLiteral("about %1 frame(s) are missing after %2; the file may be damaged there")
                    .arg(Missing)
                    .arg(Seconds(MissingAt)));
        if (Damaged > 0)
            Say(QStringLiteral("%1 damaged part(s) of the video could not be decoded and were left out").arg(Damaged));
        if (OtherSize > 0)
            Say(QStringLiteral("%1 frame(s) skipped: the frame size changes from %2 to %3 at %4")
                    .arg(OtherSize)
                    .arg(Geometry(FirstWidth, FirstHeight), Geometry(OtherWidth, OtherHeight), Seconds(OtherTime)));
        if (Options.Frames > 0 && RangeLength <= 0) {
            Say(QStringLiteral("no frame from %1 on: the video ends at %2").arg(Seconds(Options.Start), Seconds(VideoLength)));
            return;
        }
        if (Decoded == 0) {
            if (ReadError.isEmpty() && Damaged == 0)
                Say(QStringLiteral("no frame could be decoded"));
            return;
        }
        if (InRange == 0 && StoppedByRange) {
            Say(QStringLiteral("no frame lies between %1 and %2: its frames are %3 apart")
                    .arg(Seconds(Options.Start), Seconds(RangeEnd()), Seconds(FrameSeconds)));
            return;
        }
        if (InRange == 0 && !StoppedByRange && Options.Start > 0) {
            Say(QStringLiteral("no frame from %1 on: the video ends at %2")
                    .arg(Seconds(Options.Start), Seconds(LastTime + FrameSeconds)));
            return;
        }
        // A file cut short still announces its full length.
        const double reached = LastTime + FrameSeconds;
        if (!StoppedByRange && ReadError.isEmpty() && Info.Duration > 0
            && reached < Info.Duration - 2 * FrameSeconds)
            Say(QStringLiteral("the video stops at %1 of the %2 its container announces; the file may be truncated")
                    .arg(Seconds(reached), Seconds(Info.Duration)));
    }

    bool Convert(const AVFrame* aFrame, TBitmap& aTarget)
    {
        const int w = aFrame->width;
        const int h = aFrame->height;
        ffmpeg::Host().SetBgraSize(aTarget, w, h);
        if (!Converter.Convert(aFrame, 0, h, aTarget.ScanLine(0), aTarget.Pitch())) {
            const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(aFrame->format));
            Say(QStringLiteral("its %1 frames cannot be converted").arg(QString::fromUtf8(name ? name : "?")));
            return false;
        }
        const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(aFrame->format));
        // A video's own transparency is not kept: frames are opaque, like the camera's.
        if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA))
            for (int y = 0; y < h; ++y) {
                uint8_t* row = aTarget.ScanLine(y);
                for (int x = 0; x < w; ++x)
                    row[4 * x + 3] = 0xFF;
            }
        return true;
    }

    // The pass again from the start on one decoding thread, passing by the frames given so far.
    bool StartOverOnOneThread()
    {
        const int64_t given = Read;
        OneThread = true;
        if (!OpenAll()) {
            CloseInput();
            return false;
        }
        Replay = given;
        return true;
    }

    // aPicture: keep a frame that converts band-wise as it was decoded, aTarget only sized.
    bool NextSelected(TBitmap& aTarget, std::unique_ptr<TVideoPicture>* aPicture = nullptr)
    {
        if (Finished || !Codec)
            return false;
        // A part seeks to its own start unless the range of the options starts later.
        const bool partSeeks = std::isfinite(Options.PartFrom) && Options.PartFrom >= Options.Start;
        for (;;) {
            if (PartSeekPending && partSeeks)
                SeekToPart(Options.PartFrom);
            if (Finished || !Codec)
                break;
            if (Options.Frames > 0) {
                if (RangeLength <= 0)
                    break;
                if (NextTarget >= Options.Frames) {
                    StoppedByRange = true;
                    break;
                }
                SeekTowards(TargetTime(NextTarget));
            } else if (InRange == 0 && !partSeeks) {
                SeekTowards(Options.Start);
            }
            if (!Decode()) {
                if (StartOver && StartOverOnOneThread())
                    continue;
                break;
            }
            const double t = FrameTime(Frame.get());
            if (PartChecking && PartStartMissed(Frame.get(), t))
                continue;
            const bool afterSeek = AfterSeek;
            if (Landing) {
                Landing = false;
                // The index holds decoding times: with B-frames the key frame a target needs may lie
                // before the one found there, and the demuxer goes back to it. A seek that lands
                // where decoding already was is not made again for that target or a nearer one.
                if (SeekTarget >= 0 && t <= SeekFrom + 1.5 * FrameSeconds)
                    NoSeekUpTo = std::max(NoSeekUpTo, SeekTarget);
            }
            if (AfterSeek) {
                if (HaveTime && t <= LastTime + 0.5 * FrameSeconds)
                    continue; // seen before the seek
                AfterSeek = false;
                if (SeekTarget >= 0 && t > SeekTarget + 0.5 * FrameSeconds && t > (HaveTime ? LastTime : 0) + 1.5 * FrameSeconds) {
                    SeekBack();
                    continue;
                }
            }
            if (HaveTime && !afterSeek)
                NoteGap(t, Frame->best_effort_timestamp);
            HaveTime = true;
            LastTime = t;
            LastStamp = Frame->best_effort_timestamp;
            ++Decoded;
            if (t < Options.PartFrom)
                continue;
            if (t >= Options.PartTo) {
                StoppedByRange = true;
                break;
            }
            if (!PartReached) {
                PartReached = true;
                // What went wrong before the part's start is the previous part's to report.
                if (std::isfinite(Options.PartFrom))
                    Damaged = Missing = 0;
            }
            const double half = 0.5 * FrameSeconds;
            if (t < Options.Start - half)
                continue;
            if (Options.Duration > 0 && t >= Options.Start + Options.Duration - half) {
                StoppedByRange = true;
                break;
            }
            if (SizeIsOther(Frame.get(), t))
                continue;
            const int64_t index = InRange++;
            if (Options.Frames > 0) {
                if (t < TargetTime(NextTarget) - half)
                    continue;
                while (NextTarget < Options.Frames && TargetTime(NextTarget) <= t + half)
                    ++NextTarget;
            } else if (index % Options.Step != 0) {
                continue;
            }
            if (Replay > 0) {
                --Replay; // given before the pass started over
                ++Read;
                ReadTime = t;
                continue;
            }
            const QString why = ffmpeg::Host().CheckImageSize(Frame->width, Frame->height);
            if (!why.isEmpty()) {
                Say(QStringLiteral("cannot read its frames: %1").arg(why));
                break;
            }
            PictureBytes =
                ffmpeg::TBgraConverter::CanConvertBands(Frame.get()) ? TFramePicture::BytesOf(Frame.get()) : 0;
            if (aPicture && PictureBytes > 0) {
                ffmpeg::Host().SetBgraSize(aTarget, Frame->width, Frame->height);
                *aPicture = std::make_unique<TFramePicture>(Frame.get());
            } else if (!Convert(Frame.get(), aTarget))
                break;
            ++Read;
            ReadTime = t;
            return true;
        }
        Finish();
        return false;
    }
};

TFFmpegReader::TFFmpegReader() : F(std::make_unique<TState>()) { ffmpeg::QuietLog(); }

TFFmpegReader::~TFFmpegReader() = default;

bool TFFmpegReader::Open(const QString& aFileName, const TVideoOptions& aOptions)
{
    Close();
    F->OneThread = false;
    F->FileName = aFileName;
    F->Name = aFileName;
    F->FromMemory = false;
    F->Options = aOptions;
    const QString why = aOptions.Check();
    if (!why.isEmpty())
        return F->Fail(why);
    const QFileInfo file(aFileName);
    if (!file.exists())
        return F->Fail(QStringLiteral("no such file"));
    if (!file.isFile())
        return F->Fail(QStringLiteral("not a file"));
    if (file.size() == 0)
        return F->Fail(QStringLiteral("the file is empty"));
    if (!F->OpenAll()) {
        F->CloseInput();
        return false;
    }
    return true;
}

bool TFFmpegReader::OpenMemory(const uint8_t* aData, size_t aSize, const QString& aName, const TVideoOptions& aOptions)
{
    Close();
    F->OneThread = false;
    F->Name = aName;
    F->FromMemory = true;
    F->Memory = {aData, static_cast<int64_t>(aSize), 0};
    F->Options = aOptions;
    const QString why = aOptions.Check();
    if (!why.isEmpty())
        return F->Fail(why);
    if (aSize == 0)
        return F->Fail(QStringLiteral("the file is empty"));
    if (!F->OpenAll()) {
        F->CloseInput();
        return false;
    }
    return true;
}

void TFFmpegReader::Close()
{
    F->CloseInput();
    F->Name.clear();
    F->ResetPass();
    F->Info = {};
    F->Error.clear();
}

bool TFFmpegReader::IsOpen() const { return F->Codec != nullptr; }

const TVideoInfo& TFFmpegReader::Info() const { return F->Info; }

const QString& TFFmpegReader::ErrorText() const { return F->Error; }

const QStringList& TFFmpegReader::Messages() const { return F->Messages; }

bool TFFmpegReader::Read(TBitmap& aTarget) { return F->NextSelected(aTarget); }

bool TFFmpegReader::ReadPicture(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture)
{
    aPicture.reset();
    return F->NextSelected(aShape, &aPicture);
}

void TFFmpegReader::ReservePictures(int64_t aPictures) { F->Store.Prepare(aPictures); }

bool TFFmpegReader::Rewind()
{
    if (F->Name.isEmpty() || !F->Error.isEmpty())
        return false; // never opened, or refused
    if (!F->OpenAll()) {
        F->CloseInput();
        return false;
    }
    return true;
}

int64_t TFFmpegReader::ExpectedFrames() const
{
    const TVideoOptions& o = F->Options;
    int64_t count = F->Info.FrameCount;
    if (count <= 0 || o.IsPart())
        return 0;
    if (o.Start > 0 || o.Duration > 0) {
        // The frames whose times fall in the range (within half a frame), at the stream's steady rate.
        const double rate = F->Info.FrameRate;
        if (rate <= 0)
            return 0;
        const auto frameAt = [&](double aSeconds) {
            return std::clamp<int64_t>(static_cast<int64_t>(std::ceil(aSeconds * rate - 0.5 - 1e-6)), 0, count);
        };
        count = (o.Duration > 0 ? frameAt(o.Start + o.Duration) : count) - frameAt(o.Start);
        if (count <= 0)
            return 0;
    }
    if (o.Frames > 0)
        return std::min(o.Frames, count);
    return (count + o.Step - 1) / o.Step;
}

int64_t TFFmpegReader::FramesRead() const { return F->Read; }

int64_t TFFmpegReader::PictureBytes() const { return F->PictureBytes; }

int64_t TFFmpegReader::FramesDecoded() const { return F->Decoded; }

double TFFmpegReader::LastFrameTime() const { return F->ReadTime; }

int64_t TFFmpegReader::Seeks() const { return F->Seeks; }
