// Count kernels for AVX2; compiled with its flags, run only where present.
#define BGSB_VECTOR_BYTES 32
#include "BgsCountVector.h"

namespace bgsb::detail {

const TCountKernels& Avx2CountKernels() { return kCountKernels; }

} // namespace bgsb::detail
