#pragma once
// Data helpers: the in-place integer sort the 8-bit median uses.
#include "Manager.h"

#include <cstdint>
#include <vector>

using TIntegerArray = std::vector<int32_t>;

class TUtyDataManager;
class TAbstractUtyDataManager : public TManager<TUtyDataManager> {};

class TUtyDataManager : public TAbstractUtyDataManager {
public:
    TUtyDataManager();
    // Ascending quicksort of aArray[start..end]; absent indices mean the whole array,
    // both are clamped to the array, fewer than 2 elements are left alone.
    void IncSortData_IntegerArray(TIntegerArray& aArray, const int32_t* pStartID = nullptr,
                                  const int32_t* pEndID = nullptr) const;
};

extern TUtyDataManager* UtyDataManager;
