// Count kernels for AVX-512; compiled with its flags, run only where present. The
// median's counting is written with mask registers: one compare into a mask and one
// masked subtract per threshold, where the portable form needs a third instruction
// to turn the mask back into a vector.
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined-vector idiom for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define BGSB_VECTOR_BYTES 64
#include "BgsCountVector.h"

namespace bgsb::detail {
namespace {

void MedianStripsMasked(const TCountArgs& a, int32_t aFirst, int32_t aLast)
{
    __m512i step[kThresholds];
    for (int k = 0; k < kThresholds; ++k)
        step[k] = _mm512_set1_epi8(static_cast<char>(k));
    const __m512i minusOne = _mm512_set1_epi8(-1);
    const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
    TStripRows rows(a);
    for (int32_t s = aFirst; s < aLast; ++s) {
        if (!a.StripActive[s])
            continue;
        rows.Select(s);
        const int64_t lane = static_cast<int64_t>(s) * kStripLanes;
        const __m512i base = _mm512_loadu_si512(a.Base + lane);
        const __m512i wideLanes = _mm512_loadu_si512(a.Wide + lane);
        const __mmask64 wide = _mm512_test_epi8_mask(wideLanes, wideLanes);
        const bool narrow = a.StripActive[s] == kStripNarrow;
        __m512i threshold[kThresholds];
        for (int k = 0; k < kThresholds; ++k)
            threshold[k] = _mm512_add_epi8(base, step[k]);
        __m512i c[kThresholds];
        for (int k = 0; k < kThresholds; ++k)
            c[k] = _mm512_setzero_si512();
        __m512i used = _mm512_setzero_si512();
        for (int32_t i = 0; i < a.Frames; ++i) {
            const uint8_t* src = rows.Rows[i] + (lane - rows.Offset);
            __builtin_prefetch(src + kPrefetchAhead);
            const __m512i v = _mm512_loadu_si512(src);
            __mmask64 covered = ~__mmask64(0);
            if (a.AnyMask) {
                if (a.Masks[i]) {
                    const __m512i m = _mm512_loadu_si512(a.Masks[i] + lane);
                    covered = _mm512_test_epi8_mask(m, m);
                    used = _mm512_mask_sub_epi8(used, covered, used, minusOne);
                } else {
                    used = _mm512_sub_epi8(used, minusOne);
                }
            }
            const __mmask64 counted = _mm512_mask_cmpge_epu8_mask(covered, v, base);
            if (narrow) {
                // Single steps: value >= threshold k compared directly.
                c[0] = _mm512_mask_sub_epi8(c[0], counted, c[0], minusOne);
                for (int k = 1; k < kThresholds; ++k)
                    c[k] = _mm512_mask_sub_epi8(c[k], _mm512_mask_cmpge_epu8_mask(covered, v, threshold[k]), c[k],
                                                minusOne);
                continue;
            }
            const __m512i d = _mm512_sub_epi8(v, base);
            const __m512i coarse = _mm512_and_si512(_mm512_srli_epi16(d, 4), lowNibbles);
            const __m512i steps = _mm512_mask_mov_epi8(d, wide, coarse);
            // value >= threshold k: at or above the base and at least k steps beyond it.
            for (int k = 0; k < kThresholds; ++k)
                c[k] = _mm512_mask_sub_epi8(c[k], _mm512_mask_cmpge_epu8_mask(counted, steps, step[k]), c[k],
                                            minusOne);
        }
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

constexpr TCountKernels kMaskedKernels = {&MedianStripsMasked, &AverageStrips};

} // namespace

const TCountKernels& Avx512CountKernels() { return kMaskedKernels; }

} // namespace bgsb::detail
