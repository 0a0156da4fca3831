#pragma once
// A few frames' rows of one band, copied with their lanes packed row after row, so
// that the counting kernels update each lane's counts for the whole batch at once.
#include "Bitmap.h"
#include "RastBGSKernel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bgsb {

class TBgsBatch {
public:
    TBgsBatch(bgs::TLayout aLayout, int32_t aWidth, int32_t aY0, int32_t aRows, int32_t aCapacity);

    // Lanes of a band rounded up to whole 64-lane strips.
    static int64_t PaddedLanes(bgs::TLayout aLayout, int32_t aWidth, int32_t aRows);

    // Copies the band's rows of aFrame; aCoverage (an A bitmap of the frame's size,
    // 0 = no picture) keeps its uncovered pixels out of the counts.
    void Add(const TBitmap& aFrame, const TBitmap* aCoverage, int32_t aThreads);
    // Counts the frame's rows where they are when the band is the whole frame and its rows lie
    // back to back in its storage; aFrame must then stay until Clear. False (nothing added) otherwise.
    bool AddInPlace(const TBitmap& aFrame, const TBitmap* aCoverage, int32_t aThreads);
    // The same for frames held elsewhere (an array of another program): aScan0 is the frame's
    // first row, aPitch bytes from the next; every lane of the band counts.
    void AddRows(const uint8_t* aScan0, ptrdiff_t aPitch, int32_t aThreads);
    bool AddRowsInPlace(const uint8_t* aScan0, ptrdiff_t aPitch);
    void Clear() { FSize = 0; FAnyMask = false; }
    int32_t Size() const { return FSize; }
    int32_t Capacity() const { return static_cast<int32_t>(FSlots.size()); }
    bool Full() const { return FSize == Capacity(); }
    bool AnyMask() const { return FAnyMask; }

    // Every frame's lanes, Lanes() of them (the band's bytes; copies are padded to whole strips).
    const uint8_t* const* Slots() const { return FSlotRows.data(); }
    int64_t Lanes() const { return static_cast<int64_t>(FRowBytes) * FRows; }
    const uint8_t* const* Masks() const { return FMaskRows.data(); }

private:
    void CopyRows(const uint8_t* aScan0, ptrdiff_t aPitch, int32_t aThreads);
    void AddMask(const TBitmap* aCoverage, int32_t aThreads);

    bgs::TLayout FLayout;
    int32_t FWidth, FY0, FRows, FRowBytes;
    int64_t FLanes;
    int32_t FSize = 0;
    bool FAnyMask = false;
    std::vector<std::unique_ptr<uint8_t[]>> FSlots, FMasks; // copies, made on first use
    std::vector<const uint8_t*> FSlotRows, FMaskRows;
};

} // namespace bgsb
