#pragma once
// Free helpers of the program: timing, and (later) paths, versions and shell.
#include <cstdint>

// Milliseconds since an arbitrary start; wraps around at 2^32.
uint32_t GetTickCountMSec();

// hours = ms / 3600000, minutes = ms / 60000 mod 60, seconds = ms / 1000 mod 60, msec = ms mod 1000.
void SplitMSec(uint32_t aMSec, uint32_t& aHours, uint32_t& aMinutes, uint32_t& aSeconds, uint32_t& aMilliSec);
