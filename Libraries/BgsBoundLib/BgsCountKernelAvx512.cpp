// Count kernels for AVX512; compiled with its flags, run only where present.
#define BGSB_VECTOR_BYTES 64
#include "BgsCountVector.h"

namespace bgsb::detail {

const TCountKernels& Avx512CountKernels() { return kCountKernels; }

} // namespace bgsb::detail
