#pragma once
// The per-row work of the background builder, kept apart from the builder's
// bookkeeping (usable frames, progress, log). Vector kernels for SSE2, AVX2 and
// AVX-512, chosen at run time, with the rows of every call split across the
// processor's cores.
#include <cstdint>
#include <vector>

namespace bgs {

// Bytes per pixel of the three row layouts.
enum class TLayout : uint8_t { Gray8 = 1, Bgr24 = 3, Bgra32 = 4 };

// Instruction sets of the kernels; Auto takes the best the processor has.
enum class TIsa : uint8_t { Auto, Sse2, Avx2, Avx512 };

struct TBuildJob {
    TLayout Layout = TLayout::Bgra32;
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<const uint8_t*> FrameScan0; // first row of every usable frame, in store order
    std::vector<int32_t> FramePitch;
    uint8_t* DstScan0 = nullptr;
    int32_t DstPitch = 0;
    int32_t Threads = 0; // 0: every hardware thread
    TIsa Isa = TIsa::Auto;

    int32_t Used() const { return static_cast<int32_t>(FrameScan0.size()); }
};

// Rows y0 .. y1-1 of the destination. Median: every colour channel is the value at
// index Used div 2 of its sorted values; a 32-bit pixel's fourth byte comes from
// frame Used div 2. Average: every colour channel is sum / Used rounded half to
// even; the fourth byte is left as it is. Both return after every row is written.
void MedianRows(const TBuildJob& aJob, int32_t y0, int32_t y1);
void AverageRows(const TBuildJob& aJob, int32_t y0, int32_t y1);

// aSum / aCount rounded half to even, as the average rounds every channel.
inline uint8_t RoundHalfEven(uint64_t aSum, uint64_t aCount)
{
    uint64_t q = aSum / aCount;
    const uint64_t r = aSum % aCount;
    if (2 * r > aCount || (2 * r == aCount && (q & 1)))
        ++q;
    return static_cast<uint8_t>(q);
}

// Whether this processor runs aIsa (Auto and Sse2 always).
bool IsaSupported(TIsa aIsa);
// The set Auto stands for on this processor.
TIsa BestIsa();
const char* IsaName(TIsa aIsa);

} // namespace bgs
