// Row kernels for AVX2; compiled with -mavx2, run only where present.
#include <immintrin.h>

#include "RastBGSVector.h"

namespace bgs::detail {
namespace {

// These primitives are what MakeRowKernels<TAvx2> builds the row kernels from, each one a single
// operation on 32 bytes or 16 words.
struct TAvx2 {
    using V = __m256i;
    static constexpr int kBytes = 32;
    static constexpr int kRadixStrip = 4;
    static constexpr int kAverageStrip = 4;

    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set1_8(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
    static V Set1_16(uint16_t v) { return _mm256_set1_epi16(static_cast<short>(v)); }
    static V Set1_32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Select(V m, V a, V b) { return Or(And(m, a), _mm256_andnot_si256(m, b)); }
    static V MinU8(V a, V b) { return _mm256_min_epu8(a, b); }
    static V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V MulhiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    static V Srl16(V a, int n) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(n)); }
    static V Srli16By8(V a) { return _mm256_srli_epi16(a, 8); }
    static V Slli16By8(V a) { return _mm256_slli_epi16(a, 8); }
    static V Cmpeq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    // AVX2 has no unsigned byte compare, so a >= b is tested as max(a, b) == a.
    static V GE8(V a, V b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a); }
    // Signed compares only: bytes are kept with the top bit flipped.
    static V Ordered(V v) { return _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80))); }
    // The signed compare gives -1 where v > t, and subtracting that adds 1. On bytes flipped by
    // Ordered, 200 and 100 become 72 and -28, so the signed order matches the unsigned one.
    static V CountGT8(V c, V v, V t) { return _mm256_sub_epi8(c, _mm256_cmpgt_epi8(v, t)); }
    // The saturating b - a is zero exactly when a >= b; for example, 5 - 7 saturates to 0.
    static V GE16(V a, V b) { return _mm256_cmpeq_epi16(_mm256_subs_epu16(b, a), _mm256_setzero_si256()); }
    // Colour bytes to the front of each 128-bit half, then the halves' twelve together.
    static constexpr bool kPacksColours = true;
    static V PackColours(V v)
    {
        // In each 128-bit half, every fourth byte is dropped, which leaves 12 colour bytes
        // followed by 4 zeroed bytes.
        const V halves = _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                                                 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        // The low half's dwords 0–2 and the high half's dwords 4–6 form the first 24 bytes, and
        // the zeroed dwords 3 and 7 go last.
        return _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    }
    static V UnpackColours(V v)
    {
        // This inverts PackColours: dwords 0–2 return to the low half, dwords 3–5 to the high
        // half, and zero dwords fill slots 3 and 7.
        const V halves = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 1, 2, 6, 3, 4, 5, 7));
        // Each 3 bytes are spread back into 4 with byte 3 zeroed, so fourth bytes come back as
        // zero, not as their input.
        return _mm256_shuffle_epi8(halves, _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1,
                                                            2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    }
};

// The table is built at compile time, so nothing here runs until a caller selects it.
constexpr TRowKernels kKernels = MakeRowKernels<TAvx2>();

} // namespace

// This is the file's only external entry point, and the caller must have found AVX2 first.
const TRowKernels& Avx2Kernels() { return kKernels; }

} // namespace bgs::detail
