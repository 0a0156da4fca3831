#pragma once
// The row kernels of one instruction set, as the dispatcher sees them. Each set
// lives in its own source file compiled with that set's flags; nothing there may
// run before the processor was found to support it.
#include "RastBGSNetwork.h"

#include <cstdint>

namespace bgs::detail {

// Vector kernels count and sum in 16-bit lanes; more frames take the plain path.
constexpr int32_t kVectorMaxFrames = 65535;
constexpr int32_t kMaxVectorBytes = 64;

// The median of many frames packs a strip of every frame's row into one block that
// stays in the first-level cache: strips narrow until Count of them fit this share,
// down to one vector. Counts the selection networks take need none.
constexpr int32_t kRadixCacheBytes = 32 * 1024;
constexpr int64_t RadixStripBlockBytes(int32_t aCount)
{
    const int64_t vectors = static_cast<int64_t>(aCount) * kMaxVectorBytes;
    return vectors > kRadixCacheBytes ? vectors : kRadixCacheBytes;
}

// Before the strips, a run of every frame's row is copied into a tile that the
// second-level cache holds: memory serves one long run per frame far better than a
// strip's few lines from each of a hundred frames in turn. A row is tiled when runs of
// kRadixTileMinRun bytes fit (so past 128 frames there is no tile: shorter runs
// measured no faster than none), in equal runs of whole lines that lie an odd number
// of lines apart, so that the runs do not all share cache sets.
constexpr int32_t kRadixTileBytes = 256 * 1024;
constexpr int32_t kRadixTileMinRun = 2048;
constexpr int64_t RadixTileRun(int32_t aCount)
{
    const int64_t run = kRadixTileBytes / aCount / 64 * 64;
    return run >= kRadixTileMinRun ? run : 0;
}
// The run a row of aBytes is cut into: equal runs of whole vectors of aVectorBytes, no
// longer than the tile's, from the row's start; the last one ends at the row's end and
// may cover bytes of the one before. 0: the row is not tiled.
constexpr int64_t RadixRowRun(int32_t aCount, int64_t aBytes, int32_t aVectorBytes)
{
    const int64_t longest = RadixTileRun(aCount);
    if (longest == 0 || aBytes < aVectorBytes)
        return 0;
    const int64_t runs = (aBytes + longest - 1) / longest;
    const int64_t run = ((aBytes + runs - 1) / runs + aVectorBytes - 1) / aVectorBytes * aVectorBytes;
    return run < aBytes ? run : aBytes;
}

// Count runs and one more: where the median of colour bytes packed in the tile lands.
constexpr int64_t RadixTileBytes(int32_t aCount)
{
    const int64_t run = RadixTileRun(aCount);
    return run > 0 ? static_cast<int64_t>(aCount + 1) * (run + 64) : 0;
}

constexpr int64_t RadixBlockBytes(int32_t aCount)
{
    if (aCount <= kNetworkMaxInputs)
        return 0;
    return RadixStripBlockBytes(aCount) + RadixTileBytes(aCount);
}

struct TRowArgs {
    const uint8_t* const* Rows = nullptr; // row y of every usable frame
    int32_t Count = 0;                    // number of usable frames
    uint8_t* Dst = nullptr;               // row y of the background
    int32_t Bytes = 0;                    // width * bytes per pixel
    bool FourthByte = false;              // 32-bit pixels: byte 3 is not a colour channel
    // For rows narrower than one vector: Count pointers and Count * kMaxVectorBytes + kMaxVectorBytes bytes.
    const uint8_t** ScratchRows = nullptr;
    uint8_t* ScratchBytes = nullptr;
    // For the median: RadixBlockBytes(Count) bytes on a cache-line boundary, the
    // strips' block first, then the tile; and Count pointers for the tile's runs.
    uint8_t* Block = nullptr;
    const uint8_t** TileRows = nullptr;
};

using TRowFn = void (*)(const TRowArgs&);

struct TRowKernels {
    TRowFn Median = nullptr;
    TRowFn Average = nullptr;
    int32_t VectorBytes = 0;
};

const TRowKernels& Sse2Kernels();
const TRowKernels& Avx2Kernels();
const TRowKernels& Avx512Kernels();

} // namespace bgs::detail
