// A batch of frames' band rows packed lane after lane for the counting kernels.
#include "BgsBatch.h"

#include "BgsCountKernel.h"
#include "RastBGSWorkers.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace bgsb {

namespace {

// The batch is read again only once the whole batch is in, long after the caches have
// let it go: stores that bypass them save reading every line before it is written.
void StreamCopy(uint8_t* aDst, const uint8_t* aSrc, size_t aBytes)
{
    const size_t head = std::min(aBytes, (16 - reinterpret_cast<uintptr_t>(aDst) % 16) % 16);
    std::memcpy(aDst, aSrc, head);
    size_t i = head;
    for (; i + 64 <= aBytes; i += 64)
        for (int k = 0; k < 4; ++k)
            _mm_stream_si128(reinterpret_cast<__m128i*>(aDst + i) + k,
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(aSrc + i) + k));
    std::memcpy(aDst + i, aSrc + i, aBytes - i);
    _mm_sfence();
}

} // namespace

TBgsBatch::TBgsBatch(bgs::TLayout aLayout, int32_t aWidth, int32_t aY0, int32_t aRows, int32_t aCapacity)
    : FLayout(aLayout), FWidth(aWidth), FY0(aY0), FRows(aRows),
      FRowBytes(aWidth * static_cast<int32_t>(aLayout)), FLanes(PaddedLanes(aLayout, aWidth, aRows))
{
    FSlots.resize(aCapacity);
    FMasks.resize(aCapacity);
    FSlotRows.assign(aCapacity, nullptr);
    FMaskRows.assign(aCapacity, nullptr);
}

int64_t TBgsBatch::PaddedLanes(bgs::TLayout aLayout, int32_t aWidth, int32_t aRows)
{
    const int64_t lanes = static_cast<int64_t>(aWidth) * static_cast<int32_t>(aLayout) * aRows;
    return (lanes + detail::kStripLanes - 1) / detail::kStripLanes * detail::kStripLanes;
}

void TBgsBatch::AddMask(const TBitmap* aCoverage, int32_t aThreads)
{
    FMaskRows[FSize] = nullptr;
    if (!aCoverage)
        return;
    if (!FMasks[FSize])
        FMasks[FSize] = std::make_unique<uint8_t[]>(FLanes);
    uint8_t* mask = FMasks[FSize].get();
    FMaskRows[FSize] = mask;
    FAnyMask = true;
    const int32_t bpp = static_cast<int32_t>(FLayout);
    bgs::ParallelFor(FRows, aThreads, [&](int32_t aFirst, int32_t aLast) {
        for (int32_t r = aFirst; r < aLast; ++r) {
            const int64_t lane = static_cast<int64_t>(r) * FRowBytes;
            const uint8_t* cover = aCoverage->ScanLine(FY0 + r);
            for (int32_t x = 0; x < FWidth; ++x)
                std::memset(mask + lane + static_cast<int64_t>(x) * bpp, cover[x] ? 0xFF : 0x00, bpp);
        }
    });
}

void TBgsBatch::CopyRows(const uint8_t* aScan0, ptrdiff_t aPitch, int32_t aThreads)
{
    if (!FSlots[FSize]) // padding lanes are counted too; zero keeps them harmless
        FSlots[FSize] = std::make_unique<uint8_t[]>(FLanes);
    uint8_t* slot = FSlots[FSize].get();
    FSlotRows[FSize] = slot;
    bgs::ParallelFor(FRows, aThreads, [&](int32_t aFirst, int32_t aLast) {
        for (int32_t r = aFirst; r < aLast; ++r)
            StreamCopy(slot + static_cast<int64_t>(r) * FRowBytes, aScan0 + (FY0 + r) * aPitch, FRowBytes);
    });
    ++FSize;
}

void TBgsBatch::Add(const TBitmap& aFrame, const TBitmap* aCoverage, int32_t aThreads)
{
    AddMask(aCoverage, aThreads);
    CopyRows(aFrame.ScanLine(0), aFrame.Pitch(), aThreads);
}

void TBgsBatch::AddRows(const uint8_t* aScan0, ptrdiff_t aPitch, int32_t aThreads)
{
    FMaskRows[FSize] = nullptr;
    CopyRows(aScan0, aPitch, aThreads);
}

bool TBgsBatch::AddRowsInPlace(const uint8_t* aScan0, ptrdiff_t aPitch)
{
    if (FRows > 1 && aPitch != FRowBytes)
        return false;
    FSlotRows[FSize] = aScan0 + FY0 * aPitch;
    FMaskRows[FSize] = nullptr;
    ++FSize;
    return true;
}

bool TBgsBatch::AddInPlace(const TBitmap& aFrame, const TBitmap* aCoverage, int32_t aThreads)
{
    // Holding a whole frame for one band of it would take more than the batch's share of memory.
    if (FY0 != 0 || FRows != aFrame.Height() || (FRows > 1 && aFrame.Pitch() != FRowBytes))
        return false;
    FSlotRows[FSize] = aFrame.ScanLine(FY0);
    AddMask(aCoverage, aThreads);
    ++FSize;
    return true;
}

} // namespace bgsb
