#pragma once
// A decoded video frame kept as the decoder made it (8-bit 4:2:0: 37% of its BGRA bytes) and
// turned into BGRA a band of rows at a time, byte for byte the frame TVideoReader::Read gives.
#include "VideoPicture.h"

#include <cstdint>
#include <memory>

struct AVFrame;

class TFramePicture final : public TVideoPicture {
public:
    // Takes over aFrame's buffers (aFrame is left empty); the decoder makes fresh ones for its next frame.
    explicit TFramePicture(AVFrame* aFrame);
    ~TFramePicture() override;
    TFramePicture(const TFramePicture&) = delete;
    TFramePicture& operator=(const TFramePicture&) = delete;

    int32_t Width() const override;
    int32_t Height() const override;
    int64_t Bytes() const override;
    // The memory aFrame's planes hold.
    static int64_t BytesOf(const AVFrame* aFrame);
    // Safe on several threads at once (each converts with its own scaler).
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const override;
    // The decoded frame it keeps (a stream packs it into a ring file).
    const AVFrame* Frame() const { return FFrame.get(); }

private:
    struct TFrameFree {
        void operator()(AVFrame* p) const;
    };
    std::unique_ptr<AVFrame, TFrameFree> FFrame;
};
