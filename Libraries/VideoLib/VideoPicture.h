#pragma once
// A decoded video frame kept as the decoder made it (8-bit 4:2:0: 37% of its BGRA bytes) and
// turned into BGRA a band of rows at a time, byte for byte the frame TVideoReader::Read gives.
#include <cstdint>
#include <memory>

struct AVFrame;

class TVideoPicture {
public:
    // Takes over aFrame's buffers (aFrame is left empty); the decoder makes fresh ones for its next frame.
    explicit TVideoPicture(AVFrame* aFrame);
    ~TVideoPicture();
    TVideoPicture(const TVideoPicture&) = delete;
    TVideoPicture& operator=(const TVideoPicture&) = delete;

    int32_t Width() const;
    int32_t Height() const;
    // Memory its planes hold.
    int64_t Bytes() const;
    // The memory aFrame's planes hold.
    static int64_t BytesOf(const AVFrame* aFrame);
    // Bands start on a multiple of this row.
    static constexpr int32_t kRowStep = 2;
    // Rows aY0 .. aY1-1 as BGRA (B, G, R, A = 255) into aRows, aPitch bytes apart; aY0 a multiple
    // of kRowStep. Safe on several threads at once (each converts with its own scaler).
    bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const;

private:
    struct TFrameFree {
        void operator()(AVFrame* p) const;
    };
    std::unique_ptr<AVFrame, TFrameFree> FFrame;
};
