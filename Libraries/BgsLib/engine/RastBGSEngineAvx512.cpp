// Row kernels for AVX-512 (F and BW); compiled with those flags, run only where present.
#include <immintrin.h>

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
};

constexpr TRowKernels kKernels = MakeRowKernels<TAvx512>();

} // namespace

const TRowKernels& Avx512Kernels() { return kKernels; }

} // namespace bgs::detail
