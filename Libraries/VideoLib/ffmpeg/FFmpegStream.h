#pragma once
// TVideoStream's work over FFmpeg inside the video module: one opening of a network stream (or a
// file read by its timestamps), every wait bounded by the interrupt callback.
#include "VideoBackend.h"

class TFFmpegStream final : public TVideoStreamBackend {
public:
    TFFmpegStream();
    ~TFFmpegStream() override;
    TFFmpegStream(const TFFmpegStream&) = delete;
    TFFmpegStream& operator=(const TFFmpegStream&) = delete;

    bool Open(const QString& aUrl, const QString& aShown, const TStreamOptions& aOptions) override;
    void Close() override;
    const TVideoInfo& Info() const override;
    const QString& ErrorText() const override;
    bool Read(TBitmap& aShape, std::unique_ptr<TVideoPicture>& aPicture, double& aTime) override;
    void Interrupt() override;
    int64_t PackedBytes(const TVideoPicture& aPicture) const override;
    void PackPicture(const TVideoPicture& aPicture, uint8_t* aOut) const override;
    std::unique_ptr<TVideoPicture> UnpackPicture(const uint8_t* aData, int64_t aSize) const override;

private:
    struct TState;
    std::unique_ptr<TState> F;
};
