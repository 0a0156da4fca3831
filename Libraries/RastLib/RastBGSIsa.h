#pragma once
// The row kernels of one instruction set, as the dispatcher sees them. Each set
// lives in its own source file compiled with that set's flags; nothing there may
// run before the processor was found to support it.
#include <cstdint>

namespace bgs::detail {

// Vector kernels count and sum in 16-bit lanes; more frames take the plain path.
constexpr int32_t kVectorMaxFrames = 65535;
constexpr int32_t kMaxVectorBytes = 64;

struct TRowArgs {
    const uint8_t* const* Rows = nullptr; // row y of every usable frame
    int32_t Count = 0;                    // number of usable frames
    uint8_t* Dst = nullptr;               // row y of the background
    int32_t Bytes = 0;                    // width * bytes per pixel
    bool FourthByte = false;              // 32-bit pixels: byte 3 is not a colour channel
    // For rows narrower than one vector: Count pointers and Count * kMaxVectorBytes + kMaxVectorBytes bytes.
    const uint8_t** ScratchRows = nullptr;
    uint8_t* ScratchBytes = nullptr;
};

using TRowFn = void (*)(const TRowArgs&);

struct TRowKernels {
    TRowFn Median = nullptr;
    TRowFn Average = nullptr;
    int32_t VectorBytes = 0;
};

const TRowKernels& Sse2Kernels();
const TRowKernels& Avx2Kernels();
const TRowKernels& Avx512Kernels();

} // namespace bgs::detail
