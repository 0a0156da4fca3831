#include "MscUtility.h"

#include "TickCount.h"

uint32_t GetTickCountMSec() { return PlatformTickCount(); }

void SplitMSec(uint32_t aMSec, uint32_t& aHours, uint32_t& aMinutes, uint32_t& aSeconds, uint32_t& aMilliSec)
{
    aHours = aMSec / 3600000u;
    aMinutes = aMSec / 60000u % 60u;
    aSeconds = aMSec / 1000u % 60u;
    aMilliSec = aMSec % 1000u;
}
