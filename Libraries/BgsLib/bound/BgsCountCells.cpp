// Count cells of either width.
#include "BgsCountCells.h"

#include <algorithm>

namespace bgsb {

void TCountCells::Reset(int64_t aCells, bool aWide)
{
    FWide = aWide;
    F16.clear();
    F32.clear();
    if (FWide)
        F32.assign(aCells, 0);
    else
        F16.assign(aCells, 0);
}

void TCountCells::Widen()
{
    if (FWide)
        return;
    // Each 16-bit count is copied into 32-bit cells with its value kept; assigning an empty vector
    // then drops the narrow cells' storage.
    F32.assign(F16.begin(), F16.end());
    F16 = {};
    FWide = true;
}

void TCountCells::Clear()
{
    std::fill(F16.begin(), F16.end(), 0);
    std::fill(F32.begin(), F32.end(), 0);
}

void TCountCells::Add(const TCountCells& aOther, int64_t aFramesAfter)
{
    // The narrow loop below runs only when both counts are narrow and the combined frames stay
    // within 65,535, so no 16-bit sum can wrap.
    if (aOther.FWide || aFramesAfter > kNarrowFrames)
        Widen();
    const int64_t n = Size();
    if (FWide) {
        for (int64_t i = 0; i < n; ++i)
            F32[i] += aOther[i];
    } else {
        for (int64_t i = 0; i < n; ++i)
            F16[i] = static_cast<uint16_t>(F16[i] + aOther.F16[i]);
    }
}

} // namespace bgsb
