#pragma once
// The inner loops of the bounded engine: a batch of frames counted into per-lane
// threshold counts (median) or sums (average), one strip of 64 lanes at a time.
// Written once with the compiler's vector types and compiled per instruction set.
#include "RastBGSKernel.h"

#include <cstdint>

namespace bgsb::detail {

// Lanes are the band's bytes packed row after row; they are handled 64 at a time.
constexpr int32_t kStripLanes = 64;
// Thresholds counted per lane and pass.
constexpr int32_t kThresholds = 16;
// Frames one batch may hold: per-batch counts live in byte lanes.
constexpr int32_t kMaxBatch = 255;

struct TCountArgs {
    const uint8_t* const* Slots = nullptr; // packed lanes of every frame of the batch
    const uint8_t* const* Masks = nullptr; // per slot: 0xFF/0x00 per lane, or null (all counted)
    int32_t Frames = 0;
    bool AnyMask = false;
    // Median: per lane the lowest threshold and whether the thresholds are 16 apart (0xFF) or 1.
    const uint8_t* Base = nullptr;
    const uint8_t* Wide = nullptr;
    const uint8_t* StripActive = nullptr; // per strip: 0 skips it (every lane already known)
    uint32_t* Counts = nullptr;           // [strip][threshold][lane]
    uint64_t* Sums = nullptr;             // [lane]
    uint32_t* Used = nullptr;             // [lane]: values counted, kept only with masks
};

using TCountFn = void (*)(const TCountArgs&, int32_t aFirstStrip, int32_t aLastStrip);

struct TCountKernels {
    TCountFn Median = nullptr;
    TCountFn Average = nullptr;
};

const TCountKernels& Sse2CountKernels();
const TCountKernels& Avx2CountKernels();
const TCountKernels& Avx512CountKernels();
const TCountKernels& CountKernels(bgs::TIsa aIsa);

} // namespace bgsb::detail
