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

// What a median pass does with a strip of lanes.
enum TStripKind : uint8_t {
    kStripKnown = 0,  // every lane already known: skipped
    kStripNarrow = 1, // every open lane's thresholds are single steps, all within 0..255
    kStripWide = 2,   // some open lane's thresholds are 16 apart
};

struct TCountArgs {
    // Packed lanes of every frame of the batch, Lanes of them: a strip the frames end
    // inside is read from zero-padded copies, so that no kernel reads past a frame.
    const uint8_t* const* Slots = nullptr;
    int64_t Lanes = 0;
    const uint8_t* const* Masks = nullptr; // per slot: 0xFF/0x00 per padded lane, or null (all counted)
    int32_t Frames = 0;
    bool AnyMask = false;
    // Median: per lane the lowest threshold and whether the thresholds are 16 apart (0xFF) or 1.
    const uint8_t* Base = nullptr;
    const uint8_t* Wide = nullptr;
    const uint8_t* StripActive = nullptr; // per strip, a TStripKind
    // [strip][threshold][lane], in 16-bit or 32-bit cells (the other is null).
    uint16_t* Counts16 = nullptr;
    uint32_t* Counts32 = nullptr;
    uint64_t* Sums = nullptr;             // [lane]
    uint32_t* Used = nullptr;             // [lane]: values counted, kept only with masks
};

// Where each frame's bytes of one strip are: in place, or for the strip the frames
// end inside, in zero-padded scratch. Frame i's lane l is Rows[i][l - Offset].
class TStripRows {
public:
    explicit TStripRows(const TCountArgs& aArgs) : FArgs(aArgs) {}
    void Select(int32_t aStrip);
    const uint8_t* const* Rows = nullptr;
    int64_t Offset = 0;

private:
    const TCountArgs& FArgs;
    const uint8_t* FTail[kMaxBatch] = {};
    alignas(64) uint8_t FScratch[kMaxBatch][kStripLanes];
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
