// Count kernels for SSE2; compiled with its flags, run only where present.
#define BGSB_VECTOR_BYTES 16
#include "BgsCountVector.h"

namespace bgsb::detail {

const TCountKernels& Sse2CountKernels() { return kCountKernels; }

} // namespace bgsb::detail
