// The vector row kernels for SSSE3 (byte shuffles, 16-bit absolute values); built with -mssse3
// and only called where the processor reports it.
#include "PngUnfilterVector.h"

PngUnfilter::TKernels PngUnfilter::detail::Ssse3Kernels() { return {Row<3>, Row<4>, PaethFourRows<3>, PaethFourRows<4>, "ssse3"}; }
