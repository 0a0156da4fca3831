/*
 * Turns a TBuildJob into rows of the median or average background. MedianRows and AverageRows each
 * hand RunRows a selector for the vector kernel and a plain fallback. RunRows picks the
 * instruction set and keeps the plain kernel when the frame count exceeds the vector limit. It
 * then splits the rows over threads, each with its own pointer table, scratch and, for the vector
 * median, an aligned block. The instruction-set queries resolve Auto once per process and fall
 * back to SSE2 for any set the processor lacks.
 */
#include "RastBGSKernel.h"

#include "RastBGSIsa.h"
#include "RastBGSWorkers.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace bgs {

namespace {

// Below this many frame bytes a call runs on the calling thread: waking a worker
// would cost more than it saves.
constexpr int64_t kMinParallelBytes = 256 * 1024;

constexpr uintptr_t kCacheLine = 64;

// Plain kernels for frame counts beyond the vector kernels' 16-bit lanes.
void PlainMedianRow(const detail::TRowArgs& a)
{
    const int32_t mid = a.Count / 2;
    std::vector<uint8_t> values(a.Count);
    for (int32_t b = 0; b < a.Bytes; ++b) {
        // The fourth byte of a 32-bit pixel is not a median; it is copied whole from frame mid.
        if (a.FourthByte && b % 4 == 3) {
            a.Dst[b] = a.Rows[mid][b];
            continue;
        }
        for (int32_t i = 0; i < a.Count; ++i)
            values[i] = a.Rows[i][b];
        // nth_element puts the value of rank mid at index mid without sorting the rest.
        std::nth_element(values.begin(), values.begin() + mid, values.end());
        a.Dst[b] = values[mid];
    }
}

void PlainAverageRow(const detail::TRowArgs& a)
{
    for (int32_t b = 0; b < a.Bytes; ++b) {
        // The fourth byte keeps whatever the destination already holds.
        if (a.FourthByte && b % 4 == 3)
            continue;
        // A 64-bit sum cannot overflow for any int32 frame count times 255. Ties go to even: 5
        // over 2 gives 2, 7 over 2 gives 4.
        uint64_t sum = 0;
        for (int32_t i = 0; i < a.Count; ++i)
            sum += a.Rows[i][b];
        a.Dst[b] = RoundHalfEven(sum, static_cast<uint64_t>(a.Count));
    }
}

const detail::TRowKernels& KernelsOf(TIsa aIsa)
{
    // Auto resolves to the best set; any value other than AVX-512 or AVX2 gets the SSE2 kernels.
    switch (aIsa == TIsa::Auto ? BestIsa() : aIsa) {
    case TIsa::Avx512:
        return detail::Avx512Kernels();
    case TIsa::Avx2:
        return detail::Avx2Kernels();
    default:
        return detail::Sse2Kernels();
    }
}

using TPickRow = detail::TRowFn (*)(const detail::TRowKernels&);

// Splits rows y0 .. y1-1 across the job's threads and runs the row kernel on each;
// every thread gets aBlockBytes of cache-line aligned scratch for the kernel.
void RunRows(const TBuildJob& aJob, int32_t y0, int32_t y1, TPickRow aPick, detail::TRowFn aPlain,
             int64_t aBlockBytes)
{
    const int32_t count = aJob.Used();
    if (count == 0 || y1 <= y0 || aJob.Width <= 0)
        return;
    detail::TRowFn row = aPlain;
    if (count <= detail::kVectorMaxFrames) {
        // A requested set the processor lacks falls back to Auto instead of failing; above
        // kVectorMaxFrames the plain kernel stays in use.
        const TIsa isa = IsaSupported(aJob.Isa) ? aJob.Isa : TIsa::Auto;
        row = aPick(KernelsOf(isa));
    }
    const int32_t bytes = aJob.Width * static_cast<int32_t>(aJob.Layout);
    const bool narrow = bytes < detail::kMaxVectorBytes;
    const int64_t work = static_cast<int64_t>(y1 - y0) * bytes * count;
    const int64_t blockBytes = row == aPlain ? 0 : aBlockBytes;
    // Example: 100 rows of 1920 BGRA pixels over 10 frames is 7,680,000 bytes, well over 256 KiB,
    // so the rows go to Threads threads, or every hardware thread when Threads is 0.
    const int32_t threads =
        work < kMinParallelBytes ? 1 : (aJob.Threads > 0 ? aJob.Threads : HardwareThreads());

    // Every buffer is created inside the lambda, so no two threads share scratch; aFirst and aLast
    // are offsets from y0.
    ParallelFor(y1 - y0, threads, [&](int32_t aFirst, int32_t aLast) {
        std::vector<const uint8_t*> rows(count);
        std::vector<const uint8_t*> scratchRows(narrow ? count : 0);
        // Narrow rows get count + 1 vectors of scratch: one padded copy per frame plus one for the
        // destination.
        std::vector<uint8_t> scratchBytes(narrow ? (static_cast<size_t>(count) + 1) * detail::kMaxVectorBytes : 0);
        detail::TRowArgs args;
        args.Rows = rows.data();
        args.Count = count;
        args.Bytes = bytes;
        args.FourthByte = aJob.Layout == TLayout::Bgra32;
        args.ScratchRows = scratchRows.data();
        args.ScratchBytes = scratchBytes.data();
        std::unique_ptr<uint8_t[]> block;
        std::vector<const uint8_t*> tileRows(blockBytes > 0 ? count : 0);
        if (blockBytes > 0) {
            block = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(blockBytes) + kCacheLine);
            // Moves up to the next 64-byte boundary: an address ending in 40 advances 24 bytes,
            // which the extra kCacheLine bytes allocated always cover.
            args.Block = block.get() + (-reinterpret_cast<uintptr_t>(block.get()) & (kCacheLine - 1));
            args.TileRows = tileRows.data();
        }
        for (int32_t y = y0 + aFirst; y < y0 + aLast; ++y) {
            for (int32_t i = 0; i < count; ++i)
                rows[i] = aJob.FrameScan0[i] + static_cast<ptrdiff_t>(y) * aJob.FramePitch[i];
            args.Dst = aJob.DstScan0 + static_cast<ptrdiff_t>(y) * aJob.DstPitch;
            row(args);
        }
    });
}

} // namespace

bool IsaSupported(TIsa aIsa)
{
    __builtin_cpu_init();
    switch (aIsa) {
    case TIsa::Avx512:
        // The AVX-512 kernels need both the foundation and the byte-word subset.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    case TIsa::Avx2:
        return __builtin_cpu_supports("avx2");
    default:
        return true;
    }
}

TIsa BestIsa()
{
    // Computed once; a static local is initialised thread-safely.
    static const TIsa best = [] {
        __builtin_cpu_init();
        if (IsaSupported(TIsa::Avx512))
            return TIsa::Avx512;
        if (IsaSupported(TIsa::Avx2))
            return TIsa::Avx2;
        return TIsa::Sse2;
    }();
    return best;
}

const char* IsaName(TIsa aIsa)
{
    switch (aIsa) {
    case TIsa::Auto:
        return IsaName(BestIsa());
    case TIsa::Sse2:
        return "SSE2";
    case TIsa::Avx2:
        return "AVX2";
    case TIsa::Avx512:
        return "AVX-512";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

void MedianRows(const TBuildJob& aJob, int32_t y0, int32_t y1)
{
    // Only the median gets a block, sized by RadixBlockBytes for the frame count; the average
    // passes 0 and runs without one.
    RunRows(aJob, y0, y1, [](const detail::TRowKernels& k) { return k.Median; }, &PlainMedianRow,
            detail::RadixBlockBytes(aJob.Used()));
}

void AverageRows(const TBuildJob& aJob, int32_t y0, int32_t y1)
{
    RunRows(aJob, y0, y1, [](const detail::TRowKernels& k) { return k.Average; }, &PlainAverageRow, 0);
}

} // namespace bgs
