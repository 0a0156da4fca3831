// Row kernels for AVX-512 (F and BW); compiled with those flags, run only where present.
#include <immintrin.h>

// GCC 12 takes the intrinsics' own undefined-vector idiom for an uninitialised read.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "RastBGSBitCounts.h"
#include "RastBGSVector.h"

namespace bgs::detail {
namespace {

struct TAvx512 {
    using V = __m512i;
    static constexpr int kBytes = 64;
    static constexpr int kRadixStrip = 4;
    static constexpr int kAverageStrip = 4;

    static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set1_8(uint8_t v) { return _mm512_set1_epi8(static_cast<char>(v)); }
    static V Set1_16(uint16_t v) { return _mm512_set1_epi16(static_cast<short>(v)); }
    static V Set1_32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V Select(V m, V a, V b) { return _mm512_ternarylogic_epi32(m, a, b, 0xCA); }
    static V MinU8(V a, V b) { return _mm512_min_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm512_max_epu8(a, b); }
    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V MulhiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    static V Srl16(V a, int n) { return _mm512_srl_epi16(a, _mm_cvtsi32_si128(n)); }
    static V Srli16By8(V a) { return _mm512_srli_epi16(a, 8); }
    static V Slli16By8(V a) { return _mm512_slli_epi16(a, 8); }
    static V Cmpeq16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpeq_epi16_mask(a, b)); }
    static V GE8(V a, V b) { return _mm512_movm_epi8(_mm512_cmpge_epu8_mask(a, b)); }
    static V Ordered(V v) { return v; }
    static V CountGT8(V c, V v, V t)
    {
        return _mm512_mask_sub_epi8(c, _mm512_cmpgt_epu8_mask(v, t), c, _mm512_set1_epi8(-1));
    }
    static V GE16(V a, V b) { return _mm512_movm_epi16(_mm512_cmpge_epu16_mask(a, b)); }
    // Colour bytes to the front of each 128-bit lane, then the lanes' twelve together.
    static constexpr bool kPacksColours = true;
    static V PackColours(V v)
    {
        const V lanes = _mm512_shuffle_epi8(v, _mm512_set4_epi32(-1, 0x0E0D0C0A, 0x09080605, 0x04020100));
        return _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 3, 7, 11, 15), lanes);
    }
    static V UnpackColours(V v)
    {
        const V lanes =
            _mm512_permutexvar_epi32(_mm512_setr_epi32(0, 1, 2, 12, 3, 4, 5, 13, 6, 7, 8, 14, 9, 10, 11, 15), v);
        return _mm512_shuffle_epi8(lanes, _mm512_set4_epi32(static_cast<int>(0x800B0A09), static_cast<int>(0x80080706),
                                                            static_cast<int>(0x80050403), static_cast<int>(0x80020100)));
    }
};

// Past kSlicedFrames frames the median takes two passes of 16 thresholds, counted
// bit-sliced, in place of the radix select's eight passes of one: thresholds 16 apart
// find each lane's high nibble, single steps from there its value (the largest t with
// #{v >= t} >= Count - Count div 2, as the radix select finds it). The first pass copies
// every frame's strip into the block; the second reads the block once where the radix
// select read it seven times, from the second-level cache once it outgrows the first.
constexpr int32_t kSlicedFrames = 128;

struct TMedianSlicedRow {
    static constexpr int kStrip = 1;
    // The next strips' lines of every frame are asked for while this one is counted.
    static constexpr ptrdiff_t kAhead = 2 * TAvx512::kBytes;
    int32_t Count = 0;
    bool Fourth = false;
    uint8_t* Block = nullptr;

    // Per lane, how many of thresholds 1..15 at least aNeed frames reach: from the frames
    // (copied into the block) with thresholds 16 apart from 0, else from the block with
    // single steps from aBase.
    template <bool First>
    __m512i Reached(const uint8_t* const* aRows, ptrdiff_t x, __m512i aBase, int32_t aNeed) const
    {
        const __m512i fifteen = _mm512_set1_epi8(15);
        const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
        __m512i totals[kThresholdCount][2];
        for (auto& total : totals)
            total[0] = total[1] = _mm512_setzero_si512();
        for (int32_t first = 0; first < Count; first += TBitCounts::kMaxAdded) {
            const int32_t last = first + TBitCounts::kMaxAdded < Count ? first + TBitCounts::kMaxAdded : Count;
            TThresholdCounts counts;
            for (int32_t i = first; i < last; i += 8) {
#pragma GCC unroll 8
                for (int u = 0; u < 8; ++u) {
                    const int32_t f = i + u;
                    if (f >= last) {
                        counts.Skip(u);
                        continue;
                    }
                    uint8_t* copy = Block + static_cast<ptrdiff_t>(f) * TAvx512::kBytes;
                    if constexpr (First) {
                        const uint8_t* row = aRows[f] + x;
                        __builtin_prefetch(row + kAhead, 0, 2);
                        const __m512i v = _mm512_loadu_si512(row);
                        _mm512_store_si512(copy, v);
                        counts.Add(u, _mm512_and_si512(_mm512_srli_epi16(v, 4), lowNibbles), ~__mmask64(0));
                    } else {
                        const __m512i v = _mm512_load_si512(copy);
                        counts.Add(u, _mm512_min_epu8(_mm512_sub_epi8(v, aBase), fifteen),
                                   _mm512_cmpge_epu8_mask(v, aBase));
                    }
                }
                counts.Flush();
            }
            __m512i bytes[kThresholdCount];
            counts.Take(bytes);
#pragma GCC unroll 16
            for (int k = 0; k < kThresholdCount; ++k)
#pragma GCC unroll 2
                for (int h = 0; h < 2; ++h)
                    totals[k][h] = _mm512_add_epi16(totals[k][h],
                                                    _mm512_cvtepu8_epi16(_mm512_extracti64x4_epi64(bytes[k], h)));
        }
        const __m512i need = _mm512_set1_epi16(static_cast<short>(aNeed));
        __m512i reached = _mm512_setzero_si512();
#pragma GCC unroll 16
        for (int k = 1; k < kThresholdCount; ++k) {
            const __mmask64 enough = static_cast<__mmask64>(_mm512_cmpge_epu16_mask(totals[k][0], need)) |
                                     static_cast<__mmask64>(_mm512_cmpge_epu16_mask(totals[k][1], need)) << 32;
            reached = _mm512_mask_sub_epi8(reached, enough, reached, _mm512_set1_epi8(-1));
        }
        return reached;
    }

    template <int K>
    void Run(const uint8_t* const* aRows, uint8_t* aDst, ptrdiff_t x) const
    {
        static_assert(K == 1);
        const int32_t need = Count - Count / 2;
        // Nibbles shifted within 16-bit lanes: 15 << 4 stays inside its byte.
        const __m512i high = _mm512_slli_epi16(Reached<true>(aRows, x, _mm512_setzero_si512(), need), 4);
        const __m512i value = _mm512_add_epi8(high, Reached<false>(aRows, x, high, need));
        StoreMedian<TAvx512>(aRows, Count, Fourth, aDst, x, value);
    }
};

void MedianRowAvx512(const TRowArgs& a)
{
    if (a.Count <= kSlicedFrames) {
        MedianRow<TAvx512>(a);
        return;
    }
    WalkRow<TAvx512>(a, TMedianSlicedRow{a.Count, a.FourthByte, a.Block});
}

constexpr TRowKernels kKernels = {&MedianRowAvx512, &AverageRow<TAvx512>, TAvx512::kBytes};

} // namespace

const TRowKernels& Avx512Kernels() { return kKernels; }

} // namespace bgs::detail
