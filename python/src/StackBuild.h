#pragma once
// The median or average of numpy frames read where they lie: the in-memory kernels over bands
// of rows, with only frames whose rows are not packed copied, a band at a time.
#include "ArrayFrames.h"
#include "Progress.h"
#include "RastBGSManage.h"

namespace pyb {

// Writes the frames' shape's packed bytes into aDst; false when aReport stopped it.
bool BuildArrayFrames(const TArrayFrames& aFrames, TBGSMethod aMethod, int32_t aThreads, const TReport& aReport,
                      uint8_t* aDst);

} // namespace pyb
