// Encoding and muxing for the test videos; every FFmpeg failure stops the test with its text.
#include "VideoTestEncoder.h"


extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <QFile>
#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// FFmpeg reports failure as a negative code. Any such code stops the test with aWhat and FFmpeg's
// text for that code.
void Check(int aCode, const char* aWhat)
{
    if (aCode < 0)
        throw std::runtime_error(std::string(aWhat) + ": " + ffmpeg::ErrorText(aCode).toStdString());
}

// Used for the allocators and lookups that report failure as null, passing any non-null pointer
// straight through.
template <typename T> T* Checked(T* aPointer, const char* aWhat)
{
    if (!aPointer)
        throw std::runtime_error(std::string(aWhat) + " failed");
    return aPointer;
}

// The muxer is chosen by aContainer's name. The path is encoded with QFile::encodeName for the
// local file system.
ffmpeg::TOutputFormatPtr OpenOutput(const QString& aFile, const char* aContainer)
{
    AVFormatContext* raw = nullptr;
    const QByteArray path = QFile::encodeName(aFile);
    Check(avformat_alloc_output_context2(&raw, nullptr, aContainer, path.constData()), "output context");
    ffmpeg::TOutputFormatPtr output(raw);
    // Muxers flagged AVFMT_NOFILE do their own I/O, so no pb is opened for them.
    if (!(output->oformat->flags & AVFMT_NOFILE))
        Check(avio_open(&output->pb, path.constData(), AVIO_FLAG_WRITE), "open output");
    return output;
}

// Moves every packet the encoder has ready into the file. It stops on EAGAIN, when the encoder
// needs more input, or on EOF, once a flush has been drained.
void WritePackets(AVCodecContext* aCodec, AVFormatContext* aOutput, AVStream* aStream, AVPacket* aPacket)
{
    for (;;) {
        const int ret = avcodec_receive_packet(aCodec, aPacket);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return;
        Check(ret, "encode");
        // The muxer may set the stream's own time base when the header is written, so timestamps
        // are converted from the codec's 1/rate units.
        av_packet_rescale_ts(aPacket, aCodec->time_base, aStream->time_base);
        aPacket->stream_index = aStream->index;
        Check(av_interleaved_write_frame(aOutput, aPacket), "write packet");
    }
}

} // namespace

// 8 kHz mono signed 16-bit PCM. It must be added before the header is written, because the header
// describes every stream.
TTestSound AddSoundStream(AVFormatContext* aOutput)
{
    TTestSound sound;
    const AVCodec* encoder = Checked(avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE), "pcm encoder");
    sound.Codec.reset(Checked(avcodec_alloc_context3(encoder), "pcm context"));
    sound.Codec->sample_fmt = AV_SAMPLE_FMT_S16;
    sound.Codec->sample_rate = 8000;
    sound.Codec->time_base = AVRational{1, 8000};
    av_channel_layout_default(&sound.Codec->ch_layout, 1);
    Check(avcodec_open2(sound.Codec.get(), encoder, nullptr), "open pcm encoder");
    sound.Stream = Checked(avformat_new_stream(aOutput, nullptr), "sound stream");
    Check(avcodec_parameters_from_context(sound.Stream->codecpar, sound.Codec.get()), "sound parameters");
    // Stream and codec share one time base, 1/8000, so sample counts serve directly as timestamps.
    sound.Stream->time_base = sound.Codec->time_base;
    return sound;
}

void WriteSound(TTestSound& aSound, AVFormatContext* aOutput, double aSeconds)
{
    AVCodecContext* codec = aSound.Codec.get();
    ffmpeg::TPacketPtr packet = ffmpeg::MakePacket();
    // Each frame holds 800 samples, or 0.1 s. The loop rounds aSeconds up to whole frames: 1.05 s
    // is 8400 samples, and starts 0 to 8000 give 11 frames, or 8800 samples.
    const int samples = 800;
    for (int64_t start = 0; start < int64_t(aSeconds * 8000); start += samples) {
        ffmpeg::TFramePtr frame = ffmpeg::MakeFrame();
        frame->format = AV_SAMPLE_FMT_S16;
        frame->nb_samples = samples;
        frame->sample_rate = 8000;
        Check(av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout), "channel layout");
        Check(av_frame_get_buffer(frame.get(), 0), "sound buffer");
        auto* s = reinterpret_cast<int16_t*>(frame->data[0]);
        for (int i = 0; i < samples; ++i)
            s[i] = int16_t(((start + i) % 40) * 800 - 16000); // a 200 Hz saw
        // The pts counts samples from the start of the stream.
        frame->pts = start;
        Check(avcodec_send_frame(codec, frame.get()), "encode sound");
        WritePackets(codec, aOutput, aSound.Stream, packet.get());
    }
    // A null frame puts the encoder into draining, and the following WritePackets empties it.
    Check(avcodec_send_frame(codec, nullptr), "flush sound");
    WritePackets(codec, aOutput, aSound.Stream, packet.get());
}

void TTestVideoWriter::AddSound(double aSeconds)
{
    // Streams cannot be added to a file whose header has been written, and the first Write writes
    // it.
    if (FHeaderWritten)
        throw std::logic_error("sound is added before the first frame");
    FSound = AddSoundStream(FOutput.get());
    FSoundSeconds = aSeconds;
}

// Only the encoder lookup, the output file and the video stream are set up here. The codec opens
// at the first Write, once the frame size is known.
TTestVideoWriter::TTestVideoWriter(const QString& aFile, const char* aContainer, const char* aCodec, int aRate, int aGop,
                                   const char* aPreset)
    : FFile(aFile), FRate(aRate), FGop(aGop), FPreset(aPreset), FFrame(ffmpeg::MakeFrame()), FPacket(ffmpeg::MakePacket())
{
    ffmpeg::QuietLog();
    FEncoder = Checked(avcodec_find_encoder_by_name(aCodec), "find encoder");
    FOutput = OpenOutput(aFile, aContainer);
    FStream = Checked(avformat_new_stream(FOutput.get(), nullptr), "new stream");
}

TTestVideoWriter::~TTestVideoWriter() = default;

// Called for the first frame and again after each size change. The header and the stream's
// parameters come from the first call alone.
void TTestVideoWriter::OpenEncoder(int aWidth, int aHeight)
{
    FCodec.reset(Checked(avcodec_alloc_context3(FEncoder), "encoder context"));
    FCodec->width = aWidth;
    FCodec->height = aHeight;
    // A time base of 1/rate makes each pts a frame number, which Write counts in FPts.
    FCodec->time_base = AVRational{1, FRate};
    FCodec->framerate = AVRational{FRate, 1};
    FCodec->gop_size = FGop;
    FCodec->thread_count = 1;
    // FBFrames stays at -1 unless SetBFrames is called, leaving the encoder's own default.
    if (FBFrames >= 0)
        FCodec->max_b_frames = FBFrames;
    // FFV1 keeps the frames' own bytes (B, G, R, X); the lossy codecs take 4:2:0, Motion JPEG
    // in full range.
    FCodec->pix_fmt = FEncoder->id == AV_CODEC_ID_FFV1    ? AV_PIX_FMT_BGR0
                      : FEncoder->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P
                                                          : AV_PIX_FMT_YUV420P;
    if (FEncoder->id == AV_CODEC_ID_MPEG4)
        FCodec->bit_rate = 2'000'000;
    if (std::strcmp(FEncoder->name, "libx264") == 0) {
        Check(av_opt_set(FCodec->priv_data, "preset", FPreset, 0), "x264 preset");
        Check(av_opt_set(FCodec->priv_data, "crf", "18", 0), "x264 quality");
    }
    // Containers such as MP4 keep the codec's headers in the file header rather than in the
    // stream.
    if (FOutput->oformat->flags & AVFMT_GLOBALHEADER)
        FCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(FCodec.get(), FEncoder, nullptr), "open encoder");
    if (!FHeaderWritten) {
        Check(avcodec_parameters_from_context(FStream->codecpar, FCodec.get()), "stream parameters");
        FStream->time_base = FCodec->time_base;
        FStream->avg_frame_rate = FCodec->framerate;
        Check(avformat_write_header(FOutput.get(), nullptr), "write header");
        FHeaderWritten = true;
    }
    // A new frame buffer of the current size and pixel format, replacing the previous one.
    FFrame = ffmpeg::MakeFrame();
    FFrame->format = FCodec->pix_fmt;
    FFrame->width = aWidth;
    FFrame->height = aHeight;
    Check(av_frame_get_buffer(FFrame.get(), 0), "frame buffer");
    // sws_getCachedContext reuses the old context when its settings match, and frees it otherwise.
    // Ownership is released first so that FSws cannot free it a second time.
    SwsContext* old = FSws.release();
    FSws.reset(Checked(sws_getCachedContext(old, aWidth, aHeight, AV_PIX_FMT_BGRA, aWidth, aHeight, FCodec->pix_fmt,
                                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr),
                       "scaler"));
}

// aFlush ends the encoder's input, so after Drain(true) the codec takes no more frames and must be
// reset or dropped.
void TTestVideoWriter::Drain(bool aFlush)
{
    if (aFlush)
        Check(avcodec_send_frame(FCodec.get(), nullptr), "flush encoder");
    WritePackets(FCodec.get(), FOutput.get(), FStream, FPacket.get());
}

void TTestVideoWriter::Write(const TBitmap& aFrame)
{
    // On a size change the old encoder is flushed and dropped, and OpenEncoder builds one for the
    // new size.
    if (FCodec && (FCodec->width != aFrame.Width() || FCodec->height != aFrame.Height())) {
        Drain(true);
        FCodec.reset();
    }
    if (!FCodec)
        OpenEncoder(aFrame.Width(), aFrame.Height());
    // The encoder may still hold the previous frame's buffer; this gives FFrame a buffer of its
    // own before it is overwritten.
    Check(av_frame_make_writable(FFrame.get()), "frame writable");
    const uint8_t* src[4] = {aFrame.ScanLine(0), nullptr, nullptr, nullptr};
    const int srcStride[4] = {aFrame.Pitch(), 0, 0, 0};
    // BGR0 takes the bytes as they are, copied row by row because the frame's linesize may differ
    // from the bitmap's pitch. The other formats are converted from BGRA by the scaler.
    if (FCodec->pix_fmt == AV_PIX_FMT_BGR0) {
        for (int y = 0; y < aFrame.Height(); ++y)
            std::memcpy(FFrame->data[0] + ptrdiff_t(y) * FFrame->linesize[0], aFrame.ScanLine(y), size_t(aFrame.Width()) * 4);
    } else {
        Check(sws_scale(FSws.get(), src, srcStride, 0, aFrame.Height(), FFrame->data, FFrame->linesize), "convert frame");
    }
    // Consecutive pts, except where Skip has left a gap.
    FFrame->pts = FPts++;
    Check(avcodec_send_frame(FCodec.get(), FFrame.get()), "encode frame");
    Drain(false);
}

// Video is drained first, then the whole sound stream is written. The trailer is written only
// after a header; with no frame and no sound written, no header exists.
void TTestVideoWriter::Finish()
{
    if (FCodec)
        Drain(true);
    if (FSound.Codec)
        WriteSound(FSound, FOutput.get(), FSoundSeconds);
    if (FHeaderWritten)
        Check(av_write_trailer(FOutput.get()), "write trailer");
    FOutput.reset();
}

// Picks libx264 when this FFmpeg has it, and MPEG-4 otherwise.
const char* LossyEncoder() { return avcodec_find_encoder_by_name("libx264") ? "libx264" : "mpeg4"; }

// Same order as a writer: stream, header, sound, trailer.
void WriteSoundOnly(const QString& aFile, const char* aContainer, double aSeconds)
{
    ffmpeg::TOutputFormatPtr output = OpenOutput(aFile, aContainer);
    TTestSound sound = AddSoundStream(output.get());
    Check(avformat_write_header(output.get(), nullptr), "write header");
    WriteSound(sound, output.get(), aSeconds);
    Check(av_write_trailer(output.get()), "write trailer");
}

// Channel bytes are B, G, R and X. A 12 x 12 square in rows 20 to 31 moves 5 pixels a frame and
// wraps around the width: in frame 13, 65 mod 64 = 1 puts it at x 1 to 12.
std::vector<TBitmap> SyntheticFrames(int aCount, int aWidth, int aHeight)
{
    std::vector<TBitmap> frames;
    for (int i = 0; i < aCount; ++i) {
        TBitmap& bmp = frames.emplace_back(aWidth, aHeight);
        for (int y = 0; y < aHeight; ++y) {
            uint8_t* row = bmp.ScanLine(y);
            for (int x = 0; x < aWidth; ++x) {
                // A gradient background with a square moving across it.
                const bool square = x >= (i * 5) % aWidth && x < (i * 5) % aWidth + 12 && y >= 20 && y < 32;
                row[4 * x + 0] = square ? 30 : uint8_t(x * 255 / aWidth);
                row[4 * x + 1] = square ? 200 : uint8_t(y * 255 / aHeight);
                row[4 * x + 2] = square ? 60 : uint8_t((x + y + i) & 0xFF);
                row[4 * x + 3] = 0xFF;
            }
        }
    }
    return frames;
}

void WriteDamagedH264(const QString& aFile, int aFrames, int aBlocks)
{
    constexpr int kWidth = 768, kHeight = 576;
    {
        // The writer is scoped so that it is destroyed before the file is reopened for damage.
        TTestVideoWriter writer(aFile, "mp4", "libx264", 25, 8, "veryfast");
        writer.SetBFrames(3);
        // Texture fine enough that every frame takes many bytes, so that damage spoils parts of frames.
        std::vector<uint8_t> texture(size_t(2 * kWidth) * kHeight);
        std::mt19937 noise(7);
        for (uint8_t& v : texture)
            v = uint8_t(noise() & 0x3F);
        TBitmap frame(kWidth, kHeight);
        for (int i = 0; i < aFrames; ++i) {
            for (int y = 0; y < kHeight; ++y) {
                uint8_t* row = frame.ScanLine(y);
                const uint8_t* tex = texture.data() + size_t(y) * 2 * kWidth + 3 * i;
                for (int x = 0; x < kWidth; ++x) {
                    const bool square = x >= 40 + 6 * i && x < 100 + 6 * i && y >= 200 && y < 260;
                    // The noise is at most 63, so x / 4 + 63 reaches 254 and y / 3 + 63 reaches
                    // 254, with no overflow.
                    row[4 * x + 0] = square ? 30 : uint8_t(x / 4 + tex[x]);
                    row[4 * x + 1] = square ? 200 : uint8_t(y / 3 + tex[x]);
                    row[4 * x + 2] = square ? 60 : uint8_t(128 + tex[x]);
                    row[4 * x + 3] = 0xFF;
                }
            }
            writer.Write(frame);
        }
        writer.Finish();
    }
    QFile file(aFile);
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("cannot reopen the clip to damage it");
    QByteArray bytes = file.readAll();
    // Blocks in the middle half of the file: the MP4's header and index (at its end) stay whole.
    std::mt19937 random(20240615);
    // Each 64-byte block starts between size / 4 and size / 4 + span - 1, so it ends before 3 / 4
    // of the file.
    const uint32_t span = uint32_t(bytes.size() / 2 - 64);
    for (int b = 0; b < aBlocks; ++b) {
        const qsizetype at = bytes.size() / 4 + qsizetype(random() % span);
        for (int i = 0; i < 64; ++i)
            bytes[at + i] = char(random() & 0xFF);
    }
    // The same number of bytes is written back over the file, so its length does not change.
    file.seek(0);
    file.write(bytes);
}
