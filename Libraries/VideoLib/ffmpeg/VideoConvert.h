#pragma once
// The one conversion of decoded video pictures to the store's BGRA, for whole frames and for
// bands of rows, with the scaler set up once per picture shape and colour space.
#include "FFmpegHandles.h"

#include <cstdint>
#include <vector>

namespace ffmpeg {

class TBgraConverter {
public:
    // Rows aY0 .. aY1-1 of aFrame as BGRA into aRows (aPitch bytes apart; the first row
    // written is aY0's). A band (not 0 .. height) must start on a row CanConvertBands allows.
    // False when the scaler refuses the picture's format.
    bool Convert(const AVFrame* aFrame, int aY0, int aY1, uint8_t* aRows, int aPitch);

    // Whether bands of aFrame, each starting on an even row, convert to exactly the bytes the
    // whole frame gives: the scaler converts 4:2:0 row by row, without filtering across rows,
    // only for 8-bit planar 4:2:0 of even height.
    static bool CanConvertBands(const AVFrame* aFrame);

private:
    bool Prepare(const AVFrame* aFrame);

    // Pixels the scaler's vector code converts at once, and what it may write past its rows.
    static constexpr int kGroupPixels = 32; // 16 on this FFmpeg; a wider build may use more
    static constexpr size_t kScratchSlack = 512;

    TSwsPtr FSws;
    std::vector<uint8_t> FScratch;
    struct TKey {
        int Width = 0, Height = 0, Format = -1, Space = -1;
        bool FullRange = false;
        bool operator==(const TKey&) const = default;
    } FKey;
};

} // namespace ffmpeg
