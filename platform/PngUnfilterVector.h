#pragma once
// The vector row kernels, written once and compiled per instruction set (PngUnfilterSse2.cpp,
// PngUnfilterSsse3.cpp). Everything here has internal linkage, so the sets never mix.
#include "PngUnfilter.h"

#include <cstring>
#include <immintrin.h>

namespace {

inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline __m128i Load128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store128(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load4(const uint8_t* p) { return _mm_cvtsi32_si128(static_cast<int>(Load32(p))); }

// One file pixel (R G B, or R G B A) as B G R A in the low four lanes; A is 0 for RGB.
template <int N>
inline __m128i LoadPixel(const uint8_t* p)
{
    const uint32_t v = __builtin_bswap32(Load32(p)); // R G B A read as A B G R
    return _mm_cvtsi32_si128(static_cast<int>(N == 4 ? (v >> 8 | v << 24) : v >> 8));
}

template <int N>
inline void StorePixel(uint8_t* p, __m128i aPixel)
{
    uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(aPixel));
    if (N == 3)
        v |= 0xFF000000u;
    std::memcpy(p, &v, 4);
}

// Four file pixels as B G R A (A = 0 for RGB); reads 16 bytes.
template <int N>
inline __m128i LoadFour(const uint8_t* p)
{
    const __m128i raw = Load128(p);
#ifdef __SSSE3__
    if (N == 3)
        return _mm_shuffle_epi8(raw, _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1));
#endif
    static_assert(N == 4 || N == 3);
    const __m128i redBlue = _mm_and_si128(raw, _mm_set1_epi32(0x00FF00FF));
    const __m128i greenAlpha = _mm_andnot_si128(_mm_set1_epi32(0x00FF00FF), raw);
    return _mm_or_si128(greenAlpha, _mm_or_si128(_mm_srli_epi32(redBlue, 16), _mm_slli_epi32(redBlue, 16)));
}

// Whether LoadFour serves this layout in this instruction set.
template <int N>
constexpr bool kFourAtOnce =
#ifdef __SSSE3__
    true;
#else
    N == 4;
#endif

inline __m128i Abs16(__m128i v)
{
#ifdef __SSSE3__
    return _mm_abs_epi16(v);
#else
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
#endif
}

inline __m128i Select(__m128i aMask, __m128i aYes, __m128i aNo)
{
    return _mm_or_si128(_mm_and_si128(aMask, aYes), _mm_andnot_si128(aMask, aNo));
}

// None (aUp false) and Up: no pixel depends on its left neighbour, so four at a time.
template <int N, bool aUp>
void RowStraight(const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth)
{
    size_t x = 0;
    if constexpr (kFourAtOnce<N>) {
        for (; x + 4 <= aWidth; x += 4) {
            __m128i v = LoadFour<N>(aRaw + N * x);
            if (aUp)
                v = _mm_add_epi8(v, Load128(aPrev + 4 * x));
            if (N == 3)
                v = _mm_or_si128(v, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
            Store128(aOut + 4 * x, v);
        }
    }
    for (; x < aWidth; ++x) {
        __m128i v = LoadPixel<N>(aRaw + N * x);
        if (aUp)
            v = _mm_add_epi8(v, Load4(aPrev + 4 * x));
        StorePixel<N>(aOut + 4 * x, v);
    }
}

template <int N>
void RowSub(const uint8_t* aRaw, uint8_t* aOut, uint32_t aWidth)
{
    __m128i a = _mm_setzero_si128();
    for (size_t x = 0; x < aWidth; ++x) {
        a = _mm_add_epi8(LoadPixel<N>(aRaw + N * x), a);
        StorePixel<N>(aOut + 4 * x, a);
    }
}

template <int N>
void RowAverage(const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth)
{
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    for (size_t x = 0; x < aWidth; ++x) {
        const __m128i b = Load4(aPrev + 4 * x);
        // The rounded-up mean less the odd bit of the sum: (a + b) / 2 without 9 bits.
        const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(LoadPixel<N>(aRaw + N * x), mean);
        StorePixel<N>(aOut + 4 * x, a);
    }
}

// Paeth in 16-bit lanes: with p = a + b - c, |p - a| = |b - c|, |p - b| = |a - c| and
// |p - c| = |(a - c) + (b - c)|; ties go to a, then b. The result is the new a.
inline __m128i PaethLanes(__m128i a, __m128i b, __m128i c, __m128i aRaw)
{
    const __m128i bc = _mm_sub_epi16(b, c);
    const __m128i ac = _mm_sub_epi16(a, c);
    const __m128i pa = Abs16(bc);
    const __m128i pb = Abs16(ac);
    const __m128i pc = Abs16(_mm_add_epi16(ac, bc));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i nearest = Select(_mm_cmpeq_epi16(smallest, pa), a, Select(_mm_cmpeq_epi16(smallest, pb), b, c));
    return _mm_and_si128(_mm_add_epi16(aRaw, nearest), _mm_set1_epi16(0xFF));
}

template <int N>
void RowPaeth(const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i a = zero, c = zero;
    for (size_t x = 0; x < aWidth; ++x) {
        const __m128i b = _mm_unpacklo_epi8(Load4(aPrev + 4 * x), zero);
        a = PaethLanes(a, b, c, _mm_unpacklo_epi8(LoadPixel<N>(aRaw + N * x), zero));
        StorePixel<N>(aOut + 4 * x, _mm_packus_epi16(a, a));
        c = b;
    }
}

// Four Paeth rows at once. Each pixel waits for the one on its left, so one row is a chain of
// dependent steps; row k runs k pixels behind row 0, so the pixels above and above-left of
// each are finished a step earlier and the four chains overlap. Lanes: [row 0 | row 1] in
// the first register, [row 2 | row 3] in the second; the lanes of a row outside 0..width-1
// see zeros and are not stored.
struct TFourRows {
    const uint8_t* Raw[4];
    const uint8_t* Prev;
    uint8_t* Out[4];
    size_t Width;
};

struct TFourRowState {
    __m128i Rows01 = _mm_setzero_si128(); // the last results: row 0 at s - 1, row 1 at s - 2
    __m128i Rows23 = _mm_setzero_si128(); // row 2 at s - 3, row 3 at s - 4
    __m128i Above01 = _mm_setzero_si128(); // the last step's b, this step's c
    __m128i Above23 = _mm_setzero_si128();
};

template <int N, bool aChecked>
inline void PaethFourRowStep(const TFourRows& aRows, size_t s, TFourRowState& aState)
{
    const __m128i zero = _mm_setzero_si128();
    const auto inside = [&](size_t k) { return !aChecked || (s >= k && s - k < aRows.Width); };
    const auto raw = [&](size_t k) { return inside(k) ? LoadPixel<N>(aRows.Raw[k] + N * (s - k)) : zero; };
    const __m128i above = inside(0) ? Load4(aRows.Prev + 4 * s) : zero;
    // b: the row above each lane's pixel; rows 1..3 take it from the last step's results.
    const __m128i b01 = _mm_unpacklo_epi64(_mm_unpacklo_epi8(above, zero), aState.Rows01);
    const __m128i b23 = _mm_or_si128(_mm_srli_si128(aState.Rows01, 8), _mm_slli_si128(aState.Rows23, 8));
    const __m128i x01 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(raw(0), raw(1)), zero);
    const __m128i x23 = _mm_unpacklo_epi8(_mm_unpacklo_epi32(raw(2), raw(3)), zero);
    aState.Rows01 = PaethLanes(aState.Rows01, b01, aState.Above01, x01);
    aState.Rows23 = PaethLanes(aState.Rows23, b23, aState.Above23, x23);
    aState.Above01 = b01;
    aState.Above23 = b23;
    alignas(16) uint32_t pixels[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels), _mm_packus_epi16(aState.Rows01, aState.Rows23));
    for (size_t k = 0; k < 4; ++k)
        if (inside(k)) {
            const uint32_t pixel = N == 3 ? pixels[k] | 0xFF000000u : pixels[k];
            std::memcpy(aRows.Out[k] + 4 * (s - k), &pixel, 4);
        }
}

template <int N>
void PaethFourRows(const uint8_t* aRaw, size_t aRawStride, const uint8_t* aPrev, uint8_t* aOut, ptrdiff_t aOutPitch,
                   uint32_t aWidth)
{
    const TFourRows rows{{aRaw, aRaw + aRawStride, aRaw + 2 * aRawStride, aRaw + 3 * aRawStride},
                         aPrev,
                         {aOut, aOut + aOutPitch, aOut + 2 * aOutPitch, aOut + 3 * aOutPitch},
                         aWidth};
    TFourRowState state;
    const size_t width = aWidth, steps = width + 3;
    size_t s = 0;
    for (; s < 3 && s < steps; ++s)
        PaethFourRowStep<N, true>(rows, s, state);
    for (; s < width; ++s)
        PaethFourRowStep<N, false>(rows, s, state);
    for (; s < steps; ++s)
        PaethFourRowStep<N, true>(rows, s, state);
}

template <int N>
void Row(unsigned aFilter, const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth)
{
    switch (aFilter) {
    case 0: RowStraight<N, false>(aRaw, aPrev, aOut, aWidth); break;
    case 1: RowSub<N>(aRaw, aOut, aWidth); break;
    case 2: RowStraight<N, true>(aRaw, aPrev, aOut, aWidth); break;
    case 3: RowAverage<N>(aRaw, aPrev, aOut, aWidth); break;
    default: RowPaeth<N>(aRaw, aPrev, aOut, aWidth); break;
    }
}

} // namespace
