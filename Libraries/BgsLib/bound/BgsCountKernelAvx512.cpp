// Count kernels for AVX-512; compiled with its flags, run only where present. The
// median counts bit-sliced: each value becomes a 16-bit thermometer (bit k set when it
// reaches threshold k), and carry-save adders sum those bit vectors over the batch, so
// that a frame costs a handful of instructions in place of a compare and an add for
// each of the 16 thresholds. The bit counts become byte counts once per strip.
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined-vector idiom for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#define BGSB_VECTOR_BYTES 64
#include "BgsCountVector.h"

namespace bgsb::detail {
namespace {

// Sum and carry of three bit vectors: three-way exclusive or and majority.
inline void CarrySave(__m512i& aCarry, __m512i& aSum, __m512i aB, __m512i aC)
{
    aCarry = _mm512_ternarylogic_epi64(aSum, aB, aC, 0xE8);
    aSum = _mm512_ternarylogic_epi64(aSum, aB, aC, 0x96);
}

// Per bit of a vector, how many of the vectors added had it set: Ones + 2 Twos + 4 Fours
// + 8 times the binary number in Eights. A batch of at most 255 frames has at most 31
// eights, so five bits of them never overflow.
struct TBitCounts {
    __m512i Ones = _mm512_setzero_si512(), Twos = _mm512_setzero_si512(), Fours = _mm512_setzero_si512();
    __m512i Eights[5] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512(),
                         _mm512_setzero_si512(), _mm512_setzero_si512()};

    // Adds eight vectors (a tree of carry-save adders).
    void Add8(const __m512i* aX)
    {
        __m512i twosA, twosB, foursA, foursB, eights;
        CarrySave(twosA, Ones, aX[0], aX[1]);
        CarrySave(twosB, Ones, aX[2], aX[3]);
        CarrySave(foursA, Twos, twosA, twosB);
        CarrySave(twosA, Ones, aX[4], aX[5]);
        CarrySave(twosB, Ones, aX[6], aX[7]);
        CarrySave(foursB, Twos, twosA, twosB);
        CarrySave(eights, Fours, foursA, foursB);
        for (__m512i& bit : Eights) {
            const __m512i carry = _mm512_and_si512(bit, eights);
            bit = _mm512_xor_si512(bit, eights);
            eights = carry;
        }
    }

    // Per byte lane, the count of bit k of its byte: eight byte vectors, k = 0..7.
    void Bytes(__m512i* aCounts) const
    {
        const __m512i planes[8] = {Ones, Twos, Fours, Eights[0], Eights[1], Eights[2], Eights[3], Eights[4]};
        for (int k = 0; k < 8; ++k) {
            const __m512i bitK = _mm512_set1_epi8(static_cast<char>(1 << k));
            __m512i count = _mm512_setzero_si512();
            for (int p = 0; p < 8; ++p)
                count = _mm512_mask_add_epi8(count, _mm512_test_epi8_mask(planes[p], bitK), count,
                                             _mm512_set1_epi8(static_cast<char>(1 << p)));
            aCounts[k] = count;
        }
    }
};

// How far each value reaches: the low and high bytes of its thermometer over the 16
// thresholds, from its steps beyond the base (0..15; above 15 reaches them all).
struct TThermometer {
    // Steps s reach thresholds 0..s: bit k of the low byte for k <= min(s, 7).
    const __m512i Low = _mm512_broadcast_i32x4(
        _mm_setr_epi8(1, 3, 7, 15, 31, 63, 127, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    // and bit k - 8 of the high byte for 8 <= k <= s.
    const __m512i High = _mm512_broadcast_i32x4(
        _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 7, 15, 31, 63, 127, -1));
};

template <bool Narrow, bool Masked>
void MedianStrip(const TCountArgs& a, const TStripRows& aRows, int64_t aLane, __m512i* aCounts, __m512i& aUsed)
{
    const TThermometer thermometer;
    const __m512i fifteen = _mm512_set1_epi8(15);
    const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
    const __m512i minusOne = _mm512_set1_epi8(-1);
    const __m512i base = _mm512_loadu_si512(a.Base + aLane);
    const __m512i wideLanes = _mm512_loadu_si512(a.Wide + aLane);
    const __mmask64 wide = _mm512_test_epi8_mask(wideLanes, wideLanes);
    __m512i used = _mm512_setzero_si512();
    TBitCounts low, high;
    // Frame i's two thermometer bytes; frames past the batch reach nothing.
    auto reach = [&](int32_t i, __m512i& aLow, __m512i& aHigh) {
        if (i >= a.Frames) {
            aLow = aHigh = _mm512_setzero_si512();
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
        const __mmask64 counted = _mm512_mask_cmpge_epu8_mask(covered, v, base);
        const __m512i d = _mm512_sub_epi8(v, base);
        __m512i steps = _mm512_min_epu8(d, fifteen);
        if (!Narrow) // thresholds 16 apart: the high nibble of the distance
            steps = _mm512_mask_mov_epi8(steps, wide, _mm512_and_si512(_mm512_srli_epi16(d, 4), lowNibbles));
        aLow = _mm512_maskz_shuffle_epi8(counted, thermometer.Low, steps);
        aHigh = _mm512_maskz_shuffle_epi8(counted, thermometer.High, steps);
    };
    for (int32_t i = 0; i < a.Frames; i += 8) {
        __m512i lo[8], hi[8];
        for (int u = 0; u < 8; ++u)
            reach(i + u, lo[u], hi[u]);
        low.Add8(lo);
        high.Add8(hi);
    }
    low.Bytes(aCounts);
    high.Bytes(aCounts + 8);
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
