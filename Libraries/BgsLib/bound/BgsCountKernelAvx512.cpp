// Count kernels for AVX-512; compiled with its flags, run only where present. The
// median counts bit-sliced (RastBGSBitCounts.h): a handful of instructions a frame in
// place of a compare and an add for each of the 16 thresholds; the bit counts become
// byte counts once per strip and batch.
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined-vector idiom for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define BGSB_VECTOR_BYTES 64
#include "BgsCountVector.h"
#include "RastBGSBitCounts.h"

namespace bgsb::detail {
namespace {

template <bool Narrow, bool Masked>
void MedianStrip(const TCountArgs& a, const TStripRows& aRows, int64_t aLane, __m512i* aCounts, __m512i& aUsed)
{
    const __m512i fifteen = _mm512_set1_epi8(15);
    const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
    const __m512i minusOne = _mm512_set1_epi8(-1);
    const __m512i base = _mm512_loadu_si512(a.Base + aLane);
    const __m512i wideLanes = _mm512_loadu_si512(a.Wide + aLane);
    const __mmask64 wide = _mm512_test_epi8_mask(wideLanes, wideLanes);
    __m512i used = _mm512_setzero_si512();
    bgs::detail::TThresholdCounts counts;
    // Frame i's steps beyond the base; frames past the batch reach nothing.
    auto add = [&](int32_t i, int aSlot) {
        if (i >= a.Frames) {
            counts.Skip(aSlot);
            return;
        }
        const uint8_t* src = aRows.Rows[i] + (aLane - aRows.Offset);
        __builtin_prefetch(src + kPrefetchAhead);
        const __m512i v = _mm512_loadu_si512(src);
        __mmask64 covered = ~__mmask64(0);
        if (Masked) {
            if (a.Masks[i]) {
                const __m512i m = _mm512_loadu_si512(a.Masks[i] + aLane);
                covered = _mm512_test_epi8_mask(m, m);
                used = _mm512_mask_sub_epi8(used, covered, used, minusOne);
            } else {
                used = _mm512_sub_epi8(used, minusOne);
            }
        }
        const __m512i d = _mm512_sub_epi8(v, base);
        __m512i steps = _mm512_min_epu8(d, fifteen);
        if (!Narrow) // thresholds 16 apart: the high nibble of the distance
            steps = _mm512_mask_mov_epi8(steps, wide, _mm512_and_si512(_mm512_srli_epi16(d, 4), lowNibbles));
        counts.Add(aSlot, steps, _mm512_mask_cmpge_epu8_mask(covered, v, base));
    };
    for (int32_t i = 0; i < a.Frames; i += 8) {
        for (int u = 0; u < 8; ++u)
            add(i + u, u);
        counts.Flush();
    }
    counts.Take(aCounts);
    aUsed = used;
}
void MedianStripsSliced(const TCountArgs& a, int32_t aFirst, int32_t aLast)
{
    TStripRows rows(a);
    for (int32_t s = aFirst; s < aLast; ++s) {
        if (!a.StripActive[s])
            continue;
        rows.Select(s);
        const int64_t lane = static_cast<int64_t>(s) * kStripLanes;
        const bool narrow = a.StripActive[s] == kStripNarrow;
        __m512i c[kThresholds], used;
        if (a.AnyMask)
            narrow ? MedianStrip<true, true>(a, rows, lane, c, used) : MedianStrip<false, true>(a, rows, lane, c, used);
        else
            narrow ? MedianStrip<true, false>(a, rows, lane, c, used) : MedianStrip<false, false>(a, rows, lane, c, used);
        const int64_t counts = lane * kThresholds;
        for (int k = 0; k < kThresholds; ++k) {
            if (a.Counts16) {
                for (int h = 0; h < 2; ++h) {
                    uint16_t* dst = a.Counts16 + counts + k * kStripLanes + h * 32;
                    const __m512i wideCounts = _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(c[k], h));
                    _mm512_storeu_si512(dst, _mm512_add_epi16(_mm512_loadu_si512(dst), wideCounts));
                }
                continue;
            }
            for (int q = 0; q < 4; ++q) {
                uint32_t* dst = a.Counts32 + counts + k * kStripLanes + q * 16;
                const __m512i wideCounts = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(c[k], q));
                _mm512_storeu_si512(dst, _mm512_add_epi32(_mm512_loadu_si512(dst), wideCounts));
            }
        }
        if (a.AnyMask)
            for (int q = 0; q < 4; ++q) {
                uint32_t* dst = a.Used + lane + q * 16;
                const __m512i wideUsed = _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(used, q));
                _mm512_storeu_si512(dst, _mm512_add_epi32(_mm512_loadu_si512(dst), wideUsed));
            }
    }
}

constexpr TCountKernels kSlicedKernels = {&MedianStripsSliced, &AverageStrips};

} // namespace

const TCountKernels& Avx512CountKernels() { return kSlicedKernels; }

} // namespace bgsb::detail
