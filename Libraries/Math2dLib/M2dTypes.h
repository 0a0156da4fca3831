#pragma once
// Points and rectangles of the 2D library, the comparison tolerance and the rounding
// every view and pixel computation uses.
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Integer point and rectangle (32-bit), inclusive bounds.
struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Floating point and rectangle; a rectangle produced by a rotation keeps the larger Y in Top.
struct TFPoint {
    double X = 0;
    double Y = 0;
    friend bool operator==(const TFPoint&, const TFPoint&) = default;
};
struct TFRect {
    double Left = 0;
    double Top = 0;
    double Right = 0;
    double Bottom = 0;
    friend bool operator==(const TFRect&, const TFRect&) = default;
};

// Absolute tolerance of every floating equality test.
constexpr double kM2dTolerance = 1e-8;

// Nearest integer, halves to even, as the processor converts a double to a 32-bit
// integer: a value out of range (or NaN) gives INT32_MIN, never a wrapped number.
inline int32_t M2dRound(double v)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(v));
#else
    const double r = std::nearbyint(v);
    if (!(r >= -2147483648.0 && r <= 2147483647.0))
        return INT32_MIN;
    return static_cast<int32_t>(r);
#endif
}
