// The vector row kernels for SSE2, which every x86-64 processor has.
#include "PngUnfilterVector.h"

PngUnfilter::TKernels PngUnfilter::detail::Sse2Kernels() { return {Row<3>, Row<4>, PaethFourRows<3>, PaethFourRows<4>, "sse2"}; }
