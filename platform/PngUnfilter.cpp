// PNG row unfiltering into B, G, R, A: the byte-by-byte reference and the kernel set chooser.
#include "PngUnfilter.h"

#include <cstdlib>

namespace {

// Output byte k of a pixel (B G R A) holds the file's sample kSource[k] (R G B A).
constexpr int kSource[4] = {2, 1, 0, 3};

// Picks whichever of left a, above b and above-left c is nearest p = a + b - c, ties going to a,
// then b: with a = 10, b = 20, c = 15, p is 15 and the distances 5, 5, 0, so c wins.
uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return static_cast<uint8_t>(a);
    return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Predicts each output byte from the B G R A neighbours already written, which matches the file's
// prediction since kSource sends each channel to the same byte at every pixel; left and above-left
// count as 0 in the first column, and the alpha of RGB is set to 255, never predicted.
template <int N>
void RowScalar(unsigned aFilter, const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth)
{
    for (size_t x = 0; x < aWidth; ++x) {
        for (int k = 0; k < N; ++k) {
            const size_t at = 4 * x + static_cast<size_t>(k);
            const int a = x > 0 ? aOut[at - 4] : 0;
            const int b = aPrev[at];
            const int c = x > 0 ? aPrev[at - 4] : 0;
            int predictor = 0;
            switch (aFilter) {
            case 1: predictor = a; break;
            case 2: predictor = b; break;
            // In int, so a = 255 and b = 1 give 128 without 8-bit wrap.
            case 3: predictor = (a + b) / 2; break;
            case 4: predictor = Paeth(a, b, c); break;
            default: break;
            }
            aOut[at] = static_cast<uint8_t>(aRaw[N * x + static_cast<size_t>(kSource[k])] + predictor);
        }
        if (N == 3)
            aOut[4 * x + 3] = 0xFF;
    }
}

#if defined(__x86_64__)
bool HasSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

template <int N>
void PaethRowsScalar(const uint8_t* aRaw, size_t aRawStride, const uint8_t* aPrev, uint8_t* aOut, ptrdiff_t aOutPitch,
                     uint32_t aWidth)
{
    for (int k = 0; k < 4; ++k, aRaw += aRawStride, aOut += aOutPitch) {
        RowScalar<N>(4, aRaw, aPrev, aOut, aWidth);
        aPrev = aOut;
    }
}

} // namespace

namespace PngUnfilter {

TKernels Scalar() { return {RowScalar<3>, RowScalar<4>, PaethRowsScalar<3>, PaethRowsScalar<4>, "scalar"}; }

int KernelCount()
{
#if defined(__x86_64__)
    return HasSsse3() ? 3 : 2;
#else
    return 1;
#endif
}

TKernels Kernels(int aIndex)
{
#if defined(__x86_64__)
    if (aIndex == 1)
        return detail::Sse2Kernels();
    if (aIndex == 2 && HasSsse3())
        return detail::Ssse3Kernels();
#endif
    (void)aIndex;
    return Scalar();
}

TKernels Best()
{
    // Chosen once, at the first call: the last set KernelCount counts, so SSSE3, else SSE2, else
    // scalar.
    static const TKernels best = Kernels(KernelCount() - 1);
    return best;
}

} // namespace PngUnfilter
