#include "UtyDataManage.h"

#include <algorithm>
#include <utility>

TUtyDataManager* UtyDataManager = nullptr;

namespace {

void QuickSort(int32_t* a, int32_t lo, int32_t hi)
{
    // Hoare partition around the middle value; recursion only into the smaller side
    // keeps the stack shallow on adversarial input.
    while (lo < hi) {
        int32_t left = lo;
        int32_t right = hi;
        const int32_t pivot = a[lo + (hi - lo) / 2];
        while (left <= right) {
            while (a[left] < pivot)
                ++left;
            while (a[right] > pivot)
                --right;
            if (left <= right) {
                std::swap(a[left], a[right]);
                ++left;
                --right;
            }
        }
        if (right - lo < hi - left) {
            if (lo < right)
                QuickSort(a, lo, right);
            lo = left;
        } else {
            if (left < hi)
                QuickSort(a, left, hi);
            hi = right;
        }
    }
}

} // namespace

TUtyDataManager::TUtyDataManager() { RegisterUnitFileName(QStringLiteral("TUtyDataManager")); }

void TUtyDataManager::IncSortData_IntegerArray(TIntegerArray& aArray, const int32_t* pStartID,
                                               const int32_t* pEndID) const
{
    if (aArray.size() < 2)
        return;
    const int32_t last = static_cast<int32_t>(aArray.size()) - 1;
    const int32_t start = std::clamp(pStartID ? *pStartID : 0, 0, last);
    const int32_t end = std::clamp(pEndID ? *pEndID : last, 0, last);
    if (start < end)
        QuickSort(aArray.data(), start, end);
}
