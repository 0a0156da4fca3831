#pragma once
// PNG's five row filters undone straight into 32-bit B, G, R, A pixels.
#include <cstddef>
#include <cstdint>

namespace PngUnfilter {

// Undoes one row. aRaw: the row's filtered samples in the file's order (R G B, or R G B A),
// without the filter byte; it may be read up to 16 bytes past its end. aPrev: the row above
// as this function wrote it (B G R A), or zeros for the first row. aOut: B G R A, with A = 255
// for RGB. aFilter is 0 (none) to 4 (Paeth); the caller has checked it.
using TRowProc = void (*)(unsigned aFilter, const uint8_t* aRaw, const uint8_t* aPrev, uint8_t* aOut, uint32_t aWidth);

// Four consecutive Paeth rows: aRaw is the first row's samples, the next rows follow every
// aRawStride bytes; aOut is the first output row, the next every aOutPitch bytes. The same
// as four TRowProc calls with filter 4, each row above the next.
using TPaethRowsProc = void (*)(const uint8_t* aRaw, size_t aRawStride, const uint8_t* aPrev, uint8_t* aOut,
                                ptrdiff_t aOutPitch, uint32_t aWidth);

struct TKernels {
    TRowProc Rgb;
    TRowProc Rgba;
    TPaethRowsProc RgbPaethRows;
    TPaethRowsProc RgbaPaethRows;
    const char* Name;
};

// Plain C++, byte by byte: the reference, and what builds for other processors use.
TKernels Scalar();
// In vector registers, a pixel a step (four for None and Up, four rows at once for Paeth):
// SSE2, or SSSE3 where the processor has it.
TKernels Best();
// Every set this processor runs, the scalar one first (for tests and benchmarks).
int KernelCount();
TKernels Kernels(int aIndex);

namespace detail {
TKernels Sse2Kernels();
TKernels Ssse3Kernels();
} // namespace detail

} // namespace PngUnfilter
