#pragma once
#include <cstdint>

// Milliseconds of the monotonic clock, truncated to 32 bits: it wraps like the
// system tick count, so elapsed times are differences in unsigned arithmetic.
uint32_t PlatformTickCount();
