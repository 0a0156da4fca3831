#pragma once
// The counting state of the bounded engine over one band of frame rows: per lane
// (one byte position of a row) either 64-bit sums (average) or, for the median,
// counts of the values reaching 16 thresholds that narrow the lane's range pass
// after pass until it holds the one value at index Used div 2. Memory depends on
// the band's size only, never on the number of frames, and two counts made with
// the same plan over different frames add up (Merge).
#include "BgsBatch.h"
#include "BgsCountCells.h"
#include "RastBGSKernel.h"
#include "RastBGSManage.h"

#include <cstdint>
#include <vector>

namespace bgsb {

class TBgsCounts {
public:
    // aWideCounts: 32-bit counts from the start, for passes that may pass 65,535 frames;
    // otherwise 16-bit ones, widened when a pass outgrows them.
    TBgsCounts(TBGSMethod aMethod, bgs::TLayout aLayout, int32_t aWidth, int32_t aRows, bool aWideCounts = false);

    // Bytes a count holds per lane (before rounding the band up to whole strips).
    static int64_t BytesPerLane(TBGSMethod aMethod, bool aWideCounts);
    int64_t Bytes() const;

    // Median plans. A fresh count starts with thresholds 16 apart from 0 (two passes
    // find any value); PlanAround centres the first pass's 16 single steps on an
    // estimate (packed lanes, e.g. the median of the first batch), so that most lanes
    // of a still scene are known after one pass.
    void PlanAround(const uint8_t* aEstimate);
    // After Resolve: the next pass for the lanes still open; false when none is. When at
    // most one lane in 16 is open, the pass keeps a full 256-value count of each of them
    // in the threshold counts' own memory and so finds every one; otherwise thresholds
    // 16 apart or single steps narrow them further.
    bool PlanNext();
    int64_t OpenLanes() const;
    // Takes another count's plan and starts empty: how a count over other frames joins
    // a pass that aOther planned (same shape only).
    void TakePlan(const TBgsCounts& aOther);

    void Add(const TBgsBatch& aBatch, int32_t aThreads, bgs::TIsa aIsa);
    // Adds another count over other frames of the same scene; false (nothing changed)
    // when the shapes or plans differ.
    bool Merge(const TBgsCounts& aOther);
    int64_t Frames() const { return FFrames; }
    TBGSMethod Method() const { return FMethod; }
    int32_t RowBytes() const { return FRowBytes; }
    int32_t Rows() const { return FRows; }

    // The whole state as bytes and back, how a count travels between processes; a plan's
    // counts are left out while it has counted nothing. Load leaves this count as it was
    // and returns false for bytes that do not hold one.
    std::vector<uint8_t> Save() const;
    bool Load(const uint8_t* aData, size_t aSize);

    // What adds up across processes, as plain arrays for a sum element by element; each
    // process first calls ReadyToSum with whether any of them needs 32-bit cells (the pass's
    // frames together pass 65,535, or some count is already wide) or counts coverage.
    struct TSumParts {
        uint16_t* Counts16 = nullptr; // one of the two, Cells long
        uint32_t* Counts32 = nullptr;
        int64_t Cells = 0;
        uint64_t* Sums = nullptr;
        int64_t SumCount = 0;
        uint32_t* Used = nullptr;     // null without coverage
        int64_t UsedCount = 0;
        int64_t* Frames = nullptr;
        int64_t* Uniform = nullptr;
    };
    bool WideCells() const { return FCounts.Wide(); }
    bool CountsCoverage() const { return !FUsed.empty(); }
    void ReadyToSum(bool aWide, bool aCoverage);
    TSumParts SumParts();

    // Median: narrows every open lane from the counts, then clears them for the next pass.
    // False when some lane's counts contradict an earlier pass's (the frames changed between
    // passes); those lanes stay open and the counts cannot end.
    bool Resolve();
    // Colour bytes of every lane that has a value; fourth bytes and lanes no frame covered stay.
    void Write(uint8_t* aDstScan0, int32_t aDstPitch) const;

private:
    enum TLaneState : uint8_t { kOpen, kKnown, kNoValue };
    void AddFull(const TBgsBatch& aBatch, int32_t aThreads);
    bool ResolveSteps();
    void ResolveFull();
    uint32_t UsedOf(int64_t aLane) const { return static_cast<uint32_t>(FUniform) + (FUsed.empty() ? 0 : FUsed[aLane]); }
    bool ColourLane(int64_t aLane) const;
    void MarkActiveStrips();

    TBGSMethod FMethod;
    bgs::TLayout FLayout;
    int32_t FRowBytes;
    int32_t FRows;
    int64_t FLanes;    // FRowBytes * FRows rounded up to whole strips
    int64_t FFrames = 0;
    int64_t FUniform = 0; // frames that counted in every lane
    std::vector<uint32_t> FUsed; // per lane, frames beyond FUniform (coverage); empty without coverage
    std::vector<uint64_t> FSums;
    TCountCells FCounts;
    std::vector<uint8_t> FBase, FWide, FLo, FHi, FState;
    std::vector<uint8_t> FStripActive;
    std::vector<uint32_t> FFullLanes; // lanes of a full-count pass; their counts, 256 each, fill FCounts
};

} // namespace bgsb
