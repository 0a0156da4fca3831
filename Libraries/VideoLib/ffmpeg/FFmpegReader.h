#pragma once
// TVideoReader's work over FFmpeg (any container and codec it decodes), inside the video module.
#include "FFmpegHandles.h"
#include "VideoBackend.h"

#include <functional>

class TFFmpegReader final : public TVideoReaderBackend {
public:
    TFFmpegReader();
    ~TFFmpegReader() override;
    TFFmpegReader(const TFFmpegReader&) = delete;
    TFFmpegReader& operator=(const TFFmpegReader&) = delete;

    bool Open(const QString& aFileName, const TVideoOptions& aOptions = {}) override;
    bool OpenMemory(const uint8_t* aData, size_t aSize, const QString& aName, const TVideoOptions& aOptions = {}) override;
    void Close() override;
    bool IsOpen() const override;
    const TVideoInfo& Info() const override;
    const QString& ErrorText() const override;
    const QStringList& Messages() const override;
    bool Read(TBitmap& aTarget) override;
    bool ReadPicture(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture) override;
    void ReservePictures(int64_t aPictures) override;
    bool Rewind() override;
    int64_t ExpectedFrames() const override;
    int64_t FramesRead() const override;
    int64_t PictureBytes() const override;
    int64_t FramesDecoded() const override;
    double LastFrameTime() const override;
    int64_t Seeks() const override;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

namespace ffmpeg {

// The program that loaded the module: set once, before the first reader is made.
const TVideoHost& Host();
void SetHost(const TVideoHost* aHost);

// The decoder of a file's or a stream's video: found, its size checked against the host's limit,
// set up by aSetUp (threads, buffer pools, listeners) and opened. Null with the reason in aWhy
// when any step fails.
TCodecPtr OpenVideoDecoder(const AVStream* aStream, const std::function<void(AVCodecContext*)>& aSetUp, QString& aWhy);

} // namespace ffmpeg
