// The video module's entry point: readers and FFmpeg's answers about files.
#include "FFmpegHandles.h"
#include "FFmpegReader.h"
#include "FFmpegStream.h"

#include <QFile>

namespace {

// Demuxers of still images: a PNG or a JPEG is an image to this program, not a one-frame video.
bool IsImageDemuxer(const AVInputFormat* aFormat)
{
    // Only the demuxer's short name decides; any name ending in "_pipe" counts as an image
    // demuxer.
    const QString name = QString::fromUtf8(aFormat->name);
    return name == QLatin1String("image2") || name.endsWith(QLatin1String("_pipe")) || name == QLatin1String("gif")
           || name == QLatin1String("webp_pipe") || name == QLatin1String("apng") || name == QLatin1String("tty");
}

class TFFmpegBackend final : public TVideoBackend {
public:
    std::unique_ptr<TVideoReaderBackend> NewReader() const override { return std::make_unique<TFFmpegReader>(); }

    std::unique_ptr<TVideoStreamBackend> NewStream() const override { return std::make_unique<TFFmpegStream>(); }

    bool HasDemuxer(const char* aName) const override { return av_find_input_format(aName) != nullptr; }

    // Opens the file itself, then refuses it if an image demuxer claims it or its stream info
    // cannot be read. Otherwise it needs a best video stream that is not an attached picture, so a
    // sound file with cover art answers false.
    bool IsVideoContent(const QString& aFileName) const override
    {
        // Called before opening, so FFmpeg's probing prints nothing unless its log was asked for.
        ffmpeg::QuietLog();
        AVFormatContext* raw = nullptr;
        const QByteArray path = QFile::encodeName(aFileName);
        if (avformat_open_input(&raw, path.constData(), nullptr, nullptr) < 0)
            return false;
        // Ownership is taken only after a successful open, because avformat_open_input frees the
        // context itself on failure; from here every return closes the input.
        const ffmpeg::TFormatPtr format(raw);
        if (IsImageDemuxer(format->iformat) || avformat_find_stream_info(format.get(), nullptr) < 0)
            return false;
        const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        return index >= 0 && !(format->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC);
    }
};

} // namespace

// Hands back the module's version, keeps aHost for ffmpeg::Host(), and returns one function-local
// static backend, built on the first call.
extern "C" __attribute__((visibility("default"))) const TVideoBackend* PelundoVideoBackend(int* aVersion,
                                                                                            const TVideoHost* aHost)
{
    // Ties this signature to TVideoBackendEntry, so any mismatch fails at compile time.
    static_assert(std::is_same_v<decltype(&PelundoVideoBackend), TVideoBackendEntry>);
    *aVersion = kVideoBackendVersion;
    ffmpeg::SetHost(aHost);
    static const TFFmpegBackend backend;
    return &backend;
}
