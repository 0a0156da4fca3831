#pragma once
// A decoded video frame kept as the decoder made it (8-bit 4:2:0: 37% of its BGRA bytes) and
// turned into BGRA a band of rows at a time, byte for byte the frame TVideoReader::Read gives.
// The video module makes them; the caller owns them.
#include <cstdint>

class TVideoPicture {
public:
    virtual ~TVideoPicture() = default;

    virtual int32_t Width() const = 0;
    virtual int32_t Height() const = 0;
    // Memory its planes hold.
    virtual int64_t Bytes() const = 0;
    // Bands start on a multiple of this row.
    static constexpr int32_t kRowStep = 2;
    // Rows aY0 .. aY1-1 as BGRA (B, G, R, A = 255) into aRows, aPitch bytes apart; aY0 a multiple
    // of kRowStep. Safe on several threads at once.
    virtual bool ExpandRows(int32_t aY0, int32_t aY1, uint8_t* aRows, int32_t aPitch) const = 0;
};
