// Row kernels for SSE2, the baseline of every x86-64 processor.
#include <emmintrin.h>

#include "RastBGSVector.h"

namespace bgs::detail {
namespace {

// These primitives, each one operation on 16 bytes or 8 words, are what MakeRowKernels<TSse2>
// builds the row kernels from.
struct TSse2 {
    using V = __m128i;
    static constexpr int kBytes = 16;
    static constexpr int kRadixStrip = 8;
    static constexpr int kAverageStrip = 4;

    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Set1_8(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
    static V Set1_16(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
    static V Set1_32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Select(V m, V a, V b) { return Or(And(m, a), _mm_andnot_si128(m, b)); }
    static V MinU8(V a, V b) { return _mm_min_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    // This keeps the high 16 bits of each unsigned 32-bit product.
    static V MulhiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    // The shift count comes from a register, so it may vary at run time. Counts above 15 zero
    // every lane.
    static V Srl16(V a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
    static V Srli16By8(V a) { return _mm_srli_epi16(a, 8); }
    static V Slli16By8(V a) { return _mm_slli_epi16(a, 8); }
    static V Cmpeq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    // With no unsigned byte compare available, a >= b is tested as max(a, b) == a.
    static V GE8(V a, V b) { return _mm_cmpeq_epi8(_mm_max_epu8(a, b), a); }
    // Signed compares only: bytes are kept with the top bit flipped.
    static V Ordered(V v) { return _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80))); }
    // Subtracting the -1 mask adds one per lane where v > t. Both bytes must be flipped by Ordered
    // for the signed compare to order them as unsigned.
    static V CountGT8(V c, V v, V t) { return _mm_sub_epi8(c, _mm_cmpgt_epi8(v, t)); }
    // The saturating b - a is zero exactly when a >= b; for example, 3 - 9 saturates to 0.
    static V GE16(V a, V b) { return _mm_cmpeq_epi16(_mm_subs_epu16(b, a), _mm_setzero_si128()); }
    // No byte shuffle in SSE2: fourth bytes are counted with the rest.
    static constexpr bool kPacksColours = false;
};

// Built at compile time, this is the same kernel template the AVX2 file uses, applied to the
// narrower primitives.
constexpr TRowKernels kKernels = MakeRowKernels<TSse2>();

} // namespace

const TRowKernels& Sse2Kernels() { return kKernels; }

} // namespace bgs::detail
