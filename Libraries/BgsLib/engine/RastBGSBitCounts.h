#pragma once
// Bit-sliced counts of 16 thresholds per byte lane, for AVX-512 sources only (internal
// linkage; loops unrolled whole, so that the counts stay in registers at any -O). Each
// value becomes a 16-bit thermometer, bit k set when it reaches threshold k, and carry-save
// adders sum those bit vectors over up to 255 frames: a handful of instructions a frame in
// place of a compare and an add per threshold.
#include <immintrin.h>

#include <cstdint>

namespace bgs::detail {
namespace {

constexpr int kThresholdCount = 16;

// Sum and carry of three bit vectors: three-way exclusive or and majority.
inline void CarrySave(__m512i& aCarry, __m512i& aSum, __m512i aB, __m512i aC)
{
    aCarry = _mm512_ternarylogic_epi64(aSum, aB, aC, 0xE8);
    aSum = _mm512_ternarylogic_epi64(aSum, aB, aC, 0x96);
}

// Per bit of a vector, how many of the vectors added had it set: Ones + 2 Twos + 4 Fours
// + 8 times the binary number in Eights. At most 255 vectors: then there are at most 31
// eights, so five bits of them never overflow.
struct TBitCounts {
    static constexpr int kMaxAdded = 255;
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
#pragma GCC unroll 8
        for (__m512i& bit : Eights) {
            const __m512i carry = _mm512_and_si512(bit, eights);
            bit = _mm512_xor_si512(bit, eights);
            eights = carry;
        }
    }

    // Per byte lane, how many had bit k of that byte: eight byte vectors, k = 0..7.
    void Bytes(__m512i* aCounts) const
    {
        const __m512i planes[8] = {Ones, Twos, Fours, Eights[0], Eights[1], Eights[2], Eights[3], Eights[4]};
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k) {
            const __m512i bitK = _mm512_set1_epi8(static_cast<char>(1 << k));
            __m512i count = _mm512_setzero_si512();
#pragma GCC unroll 8
            for (int p = 0; p < 8; ++p)
                count = _mm512_mask_add_epi8(count, _mm512_test_epi8_mask(planes[p], bitK), count,
                                             _mm512_set1_epi8(static_cast<char>(1 << p)));
            aCounts[k] = count;
        }
    }
};

// Counts of 16 thresholds per byte lane over a run of frames, from each value's steps
// (0..15: the thresholds 0..steps it reaches) and whether it reaches the first at all.
class TThresholdCounts {
public:
    // aSteps: per lane 0..15; lanes outside aReached reach no threshold.
    void Add(int aSlot, __m512i aSteps, __mmask64 aReached)
    {
        FLow[aSlot] = _mm512_maskz_shuffle_epi8(aReached, FLowTable, aSteps);
        FHigh[aSlot] = _mm512_maskz_shuffle_epi8(aReached, FHighTable, aSteps);
    }
    // Slots not filled since the last Flush count nothing.
    void Skip(int aSlot) { FLow[aSlot] = FHigh[aSlot] = _mm512_setzero_si512(); }
    void Flush()
    {
        FLowCounts.Add8(FLow);
        FHighCounts.Add8(FHigh);
    }
    // Byte counts of thresholds 0..15, then empty again.
    void Take(__m512i* aCounts)
    {
        FLowCounts.Bytes(aCounts);
        FHighCounts.Bytes(aCounts + 8);
        FLowCounts = TBitCounts{};
        FHighCounts = TBitCounts{};
    }

private:
    // Steps s reach thresholds 0..s: bit k of the low byte for k <= min(s, 7),
    const __m512i FLowTable =
        _mm512_broadcast_i32x4(_mm_setr_epi8(1, 3, 7, 15, 31, 63, 127, -1, -1, -1, -1, -1, -1, -1, -1, -1));
    // and bit k - 8 of the high byte for 8 <= k <= s.
    const __m512i FHighTable =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 7, 15, 31, 63, 127, -1));
    __m512i FLow[8], FHigh[8];
    TBitCounts FLowCounts, FHighCounts;
};

} // namespace
} // namespace bgs::detail
