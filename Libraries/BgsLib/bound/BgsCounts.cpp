// Per-lane threshold counts and sums of the bounded engine: counting, narrowing, merging, the result.
#include "BgsCounts.h"

#include "BgsCountKernel.h"
#include "RastBGSWorkers.h"

#include <algorithm>
#include <cstring>

namespace bgsb {

namespace detail {

const TCountKernels& CountKernels(bgs::TIsa aIsa)
{
    // An unsupported request falls back to Auto, which takes the best set the machine has;
    // anything but AVX-512 or AVX2 gets the SSE2 kernels.
    if (!bgs::IsaSupported(aIsa))
        aIsa = bgs::TIsa::Auto;
    switch (aIsa == bgs::TIsa::Auto ? bgs::BestIsa() : aIsa) {
    case bgs::TIsa::Avx512:
        return Avx512CountKernels();
    case bgs::TIsa::Avx2:
        return Avx2CountKernels();
    default:
        return Sse2CountKernels();
    }
}

void TStripRows::Select(int32_t aStrip)
{
    const int64_t lane0 = static_cast<int64_t>(aStrip) * kStripLanes;
    // A strip wholly inside the frames' lanes is read in place. Otherwise each frame's part of the
    // strip is copied to scratch and zero-padded to 64 bytes, so kernel loads stay in bounds: with
    // 100 lanes, strip 1 copies lanes 64..99, zeroes 28 bytes, and reads lane l at FTail[i][l -
    // 64].
    if (lane0 + kStripLanes <= FArgs.Lanes) {
        Rows = FArgs.Slots;
        Offset = 0;
        return;
    }
    const int64_t valid = std::clamp<int64_t>(FArgs.Lanes - lane0, 0, kStripLanes);
    for (int32_t i = 0; i < FArgs.Frames; ++i) {
        std::memcpy(FScratch[i], FArgs.Slots[i] + lane0, valid);
        std::memset(FScratch[i] + valid, 0, kStripLanes - valid);
        FTail[i] = FScratch[i];
    }
    Rows = FTail;
    Offset = lane0;
}

} // namespace detail

namespace {

// PlanAround puts a lane's first single step this far below its estimate, so an estimate of 100
// gives thresholds 93..108.
constexpr int32_t kWindowBelow = 7;
// 240: the highest base whose 16 single steps, base..base+15, stay within a byte.
constexpr uint8_t kHighestNarrowBase = 255 - (detail::kThresholds - 1);
constexpr int64_t kFullValues = 256; // the estimate sits at the 8th of the 16 single steps

} // namespace

// A fresh median plan gives every lane base 0 with thresholds 0, 16, .., 240 and the range 0..255;
// lanes that are not colour bytes get no value, so no pass counts or writes them.
TBgsCounts::TBgsCounts(TBGSMethod aMethod, bgs::TLayout aLayout, int32_t aWidth, int32_t aRows, bool aWideCounts)
    : FMethod(aMethod), FLayout(aLayout), FRowBytes(aWidth * static_cast<int32_t>(aLayout)), FRows(aRows),
      FLanes(TBgsBatch::PaddedLanes(aLayout, aWidth, aRows))
{
    const int64_t strips = FLanes / detail::kStripLanes;
    FStripActive.assign(strips, 1);
    if (FMethod == TBGSMethod::bmAverage) {
        FSums.assign(FLanes, 0);
        return;
    }
    FCounts.Reset(FLanes * detail::kThresholds, aWideCounts);
    FBase.assign(FLanes, 0);
    FWide.assign(FLanes, 0xFF);
    FLo.assign(FLanes, 0);
    FHi.assign(FLanes, 255);
    FState.assign(FLanes, kOpen);
    for (int64_t lane = 0; lane < FLanes; ++lane)
        if (!ColourLane(lane))
            FState[lane] = kNoValue;
    MarkActiveStrips();
}

// Worked numbers: average 12 bytes; median 42 with 16-bit cells, 74 with 32-bit ones.
int64_t TBgsCounts::BytesPerLane(TBGSMethod aMethod, bool aWideCounts)
{
    // Sums, or counts plus base, step, range and state; the per-lane use of coverage in both.
    // A full-count pass adds a 4-byte index for at most one lane in 16.
    return aMethod == TBGSMethod::bmAverage ? 8 + 4 : detail::kThresholds * (aWideCounts ? 4 : 2) + 5 + 4 + 1;
}

int64_t TBgsCounts::Bytes() const { return FLanes * BytesPerLane(FMethod, FCounts.Wide()); }

bool TBgsCounts::ColourLane(int64_t aLane) const
{
    if (aLane >= static_cast<int64_t>(FRowBytes) * FRows)
        return false;
    // Lanes past the band's bytes are strip padding; in Bgra32 the byte at index 3 of each pixel
    // is excluded.
    return FLayout != bgs::TLayout::Bgra32 || aLane % 4 != 3;
}

// A strip takes the widest kind among its open lanes; with no open lane it stays known, and the
// median kernels skip it.
void TBgsCounts::MarkActiveStrips()
{
    for (size_t s = 0; s < FStripActive.size(); ++s) {
        const int64_t first = static_cast<int64_t>(s) * detail::kStripLanes;
        uint8_t kind = detail::kStripKnown;
        for (int64_t lane = first; lane < first + detail::kStripLanes; ++lane)
            if (FState[lane] == kOpen)
                kind = std::max<uint8_t>(kind, FWide[lane] ? detail::kStripWide : detail::kStripNarrow);
        FStripActive[s] = kind;
    }
}

void TBgsCounts::PlanAround(const uint8_t* aEstimate)
{
    for (int64_t lane = 0; lane < FLanes; ++lane) {
        if (FState[lane] != kOpen)
            continue;
        // The byte is promoted to int, so estimates below 7 clamp to base 0 instead of wrapping,
        // and those above 247 to base 240.
        FBase[lane] = static_cast<uint8_t>(std::clamp<int32_t>(aEstimate[lane] - kWindowBelow, 0, kHighestNarrowBase));
        FWide[lane] = 0;
    }
    MarkActiveStrips();
}

int64_t TBgsCounts::OpenLanes() const { return std::count(FState.begin(), FState.end(), kOpen); }

bool TBgsCounts::PlanNext()
{
    FFullLanes.clear();
    const int64_t open = OpenLanes();
    // A full count fits when open lanes times 256 is at most the 16 cells per lane, that is, at
    // most one lane in 16; with 6,400 lanes up to 400.
    if (open > 0 && open * kFullValues <= FCounts.Size()) {
        FFullLanes.reserve(open);
        for (int64_t lane = 0; lane < FLanes; ++lane)
            if (FState[lane] == kOpen)
                FFullLanes.push_back(static_cast<uint32_t>(lane));
        // Add sends a full-count pass to AddFull, so no strip runs the threshold kernels.
        std::fill(FStripActive.begin(), FStripActive.end(), 0);
        return true;
    }
    for (int64_t lane = 0; lane < FLanes; ++lane) {
        if (FState[lane] != kOpen)
            continue;
        // Single steps never pass 255: a range near the top starts lower.
        const bool wide = FHi[lane] - FLo[lane] + 1 > detail::kThresholds;
        FBase[lane] = wide ? FLo[lane] : std::min<uint8_t>(FLo[lane], kHighestNarrowBase);
        FWide[lane] = wide ? 0xFF : 0;
    }
    MarkActiveStrips();
    return open > 0;
}

// Only the plan is copied; the cells keep this count's own width, and coverage returns only when a
// masked batch needs it.
void TBgsCounts::TakePlan(const TBgsCounts& aOther)
{
    FBase = aOther.FBase;
    FWide = aOther.FWide;
    FLo = aOther.FLo;
    FHi = aOther.FHi;
    FState = aOther.FState;
    FStripActive = aOther.FStripActive;
    FFullLanes = aOther.FFullLanes;
    FCounts.Clear();
    std::fill(FSums.begin(), FSums.end(), 0);
    FUsed.clear();
    FUniform = 0;
    FFrames = 0;
}

void TBgsCounts::Add(const TBgsBatch& aBatch, int32_t aThreads, bgs::TIsa aIsa)
{
    if (aBatch.Size() == 0)
        return;
    // Coverage starts at zero on the first masked batch; frames counted before it are in FUniform,
    // so they still count for every lane.
    if (aBatch.AnyMask() && FUsed.empty())
        FUsed.assign(FLanes, 0);
    // Widened before either path counts, so no 16-bit cell overflows during this batch.
    if (FFrames + aBatch.Size() > TCountCells::kNarrowFrames)
        FCounts.Widen();
    if (!FFullLanes.empty()) {
        AddFull(aBatch, aThreads);
        return;
    }
    detail::TCountArgs args;
    args.Slots = aBatch.Slots();
    args.Lanes = aBatch.Lanes();
    args.Masks = aBatch.Masks();
    args.Frames = aBatch.Size();
    args.AnyMask = aBatch.AnyMask();
    args.Base = FBase.data();
    args.Wide = FWide.data();
    args.StripActive = FStripActive.data();
    args.Counts16 = FCounts.Narrow();
    args.Counts32 = FCounts.Broad();
    args.Sums = FSums.data();
    args.Used = FUsed.data();
    const detail::TCountKernels& kernels = detail::CountKernels(aIsa);
    const detail::TCountFn run = FMethod == TBGSMethod::bmAverage ? kernels.Average : kernels.Median;
    // Threads take disjoint ranges of strips, and a strip's lanes, cells and sums belong to it
    // alone, so the kernels write without locks.
    bgs::ParallelFor(static_cast<int32_t>(FStripActive.size()), aThreads,
                     [&](int32_t aFirst, int32_t aLast) { run(args, aFirst, aLast); });
    if (!aBatch.AnyMask())
        FUniform += aBatch.Size();
    FFrames += aBatch.Size();
}

// Threads split the full-count lanes by index k; the lanes are distinct, so each thread owns its
// 256 cells per lane and their coverage.
void TBgsCounts::AddFull(const TBgsBatch& aBatch, int32_t aThreads)
{
    const int32_t frames = aBatch.Size();
    auto count = [&](auto* aCells, int32_t aFirst, int32_t aLast) {
        for (int32_t i = 0; i < frames; ++i) {
            const uint8_t* slot = aBatch.Slots()[i];
            const uint8_t* mask = aBatch.Masks()[i];
            for (int32_t k = aFirst; k < aLast; ++k) {
                const uint32_t lane = FFullLanes[k];
                if (aBatch.AnyMask()) {
                    if (mask && !mask[lane])
                        continue;
                    ++FUsed[lane];
                }
                // Counts the byte value in the lane's own cells: k 3 with value 17 adds to cell
                // 785.
                ++aCells[static_cast<int64_t>(k) * kFullValues + slot[lane]];
            }
        }
    };
    bgs::ParallelFor(static_cast<int32_t>(FFullLanes.size()), aThreads, [&](int32_t aFirst, int32_t aLast) {
        if (FCounts.Wide())
            count(FCounts.Broad(), aFirst, aLast);
        else
            count(FCounts.Narrow(), aFirst, aLast);
    });
    if (!aBatch.AnyMask())
        FUniform += frames;
    FFrames += frames;
}

void TBgsCounts::ResolveFull()
{
    for (size_t k = 0; k < FFullLanes.size(); ++k) {
        const uint32_t lane = FFullLanes[k];
        const uint32_t used = UsedOf(lane);
        if (used == 0) {
            FState[lane] = kNoValue;
            continue;
        }
        const int64_t counts = static_cast<int64_t>(k) * kFullValues;
        uint32_t below = 0;
        int32_t value = 0;
        // Stops at the first value whose running count passes used / 2, the element at index used
        // div 2 of the sorted values: for 10, 10, 20, 20, 20 it passes 10 with 2 below and stops
        // at 20.
        while (below + FCounts[counts + value] <= used / 2)
            below += FCounts[counts + value++];
        FLo[lane] = FHi[lane] = static_cast<uint8_t>(value);
        FState[lane] = kKnown;
    }
}

bool TBgsCounts::Merge(const TBgsCounts& aOther)
{
    // Plans must match element by element, so both counts' cells mean the same thresholds or lanes
    // and simply add.
    if (FMethod != aOther.FMethod || FLayout != aOther.FLayout || FRowBytes != aOther.FRowBytes ||
        FRows != aOther.FRows || FBase != aOther.FBase || FWide != aOther.FWide || FLo != aOther.FLo ||
        FHi != aOther.FHi || FState != aOther.FState || FFullLanes != aOther.FFullLanes)
        return false;
    FCounts.Add(aOther.FCounts, FFrames + aOther.FFrames);
    for (size_t i = 0; i < FSums.size(); ++i)
        FSums[i] += aOther.FSums[i];
    if (!aOther.FUsed.empty()) {
        // Only the other count has coverage: this one starts at zero, its own frames sitting in
        // FUniform.
        if (FUsed.empty())
            FUsed.assign(FLanes, 0);
        for (size_t i = 0; i < FUsed.size(); ++i)
            FUsed[i] += aOther.FUsed[i];
    }
    FUniform += aOther.FUniform;
    FFrames += aOther.FFrames;
    return true;
}

// Every process calls this with the same flags, so the arrays SumParts exposes have equal lengths
// and element types everywhere.
void TBgsCounts::ReadyToSum(bool aWide, bool aCoverage)
{
    if (aWide && FMethod == TBGSMethod::bmMedian)
        FCounts.Widen();
    if (aCoverage && FUsed.empty())
        FUsed.assign(FLanes, 0);
}

// The pointers address this count's own storage; a later Widen or coverage allocation moves it.
TBgsCounts::TSumParts TBgsCounts::SumParts()
{
    TSumParts parts;
    parts.Counts16 = FCounts.Narrow();
    parts.Counts32 = FCounts.Broad();
    parts.Cells = FCounts.Size();
    parts.Sums = FSums.data();
    parts.SumCount = static_cast<int64_t>(FSums.size());
    parts.Used = FUsed.empty() ? nullptr : FUsed.data();
    parts.UsedCount = static_cast<int64_t>(FUsed.size());
    parts.Frames = &FFrames;
    parts.Uniform = &FUniform;
    return parts;
}

bool TBgsCounts::Resolve()
{
    if (FMethod != TBGSMethod::bmMedian)
        return true;
    bool agree = true;
    if (FFullLanes.empty())
        agree = ResolveSteps();
    else
        ResolveFull();
    // Emptied after narrowing so that PlanNext plans afresh and the next pass starts from nothing.
    FFullLanes.clear();
    FCounts.Clear();
    std::fill(FUsed.begin(), FUsed.end(), 0);
    FUniform = 0;
    FFrames = 0;
    return agree;
}

bool TBgsCounts::ResolveSteps()
{
    bool agree = true;
    for (int64_t lane = 0; lane < FLanes; ++lane) {
        if (FState[lane] != kOpen)
            continue;
        const uint32_t used = UsedOf(lane);
        if (used == 0) {
            FState[lane] = kNoValue;
            continue;
        }
        // The value at index used div 2 is the largest t with #{v >= t} >= need.
        const uint32_t need = used - used / 2;
        // Threshold k of a lane sits at its strip's first cell plus k * 64 plus its place in the
        // strip: lane 70 reads cells 1030, 1094, and so on.
        const int64_t counts = lane / detail::kStripLanes * detail::kStripLanes * detail::kThresholds +
                               lane % detail::kStripLanes;
        const int32_t step = FWide[lane] ? 16 : 1;
        int32_t reached = 0; // thresholds the value reaches
        // Counts fall as thresholds rise, so reached counts the thresholds at or below the median:
        // single steps from 93, used 9 (need 5) and counts 9, 9, 8, 6, 5, 3 give reached 5, Lo and
        // Hi 97, the lane known.
        while (reached < detail::kThresholds && FCounts[counts + reached * detail::kStripLanes] >= need)
            ++reached;
        const int32_t base = FBase[lane];
        if (reached == 0) {
            FHi[lane] = static_cast<uint8_t>(std::min<int32_t>(FHi[lane], base - 1));
        } else {
            // With steps 16 apart, reached 3 from base 0 gives Lo 32 and Hi 47; all 16 reached
            // leaves Hi alone, the median lying anywhere above the last threshold.
            FLo[lane] = static_cast<uint8_t>(std::max<int32_t>(FLo[lane], base + (reached - 1) * step));
            if (reached < detail::kThresholds)
                FHi[lane] = static_cast<uint8_t>(std::min<int32_t>(FHi[lane], base + reached * step - 1));
        }
        if (FLo[lane] == FHi[lane])
            FState[lane] = kKnown;
        // The value lies outside the range earlier passes left: they counted other frames.
        agree = agree && FLo[lane] <= FHi[lane];
    }
    return agree;
}

void TBgsCounts::Write(uint8_t* aDstScan0, int32_t aDstPitch) const
{
    // Lanes are numbered row after row as in the packed frames; median lanes not yet known keep
    // what the destination held, and the mean is rounded by bgs::RoundHalfEven.
    for (int32_t r = 0; r < FRows; ++r) {
        uint8_t* dst = aDstScan0 + static_cast<ptrdiff_t>(r) * aDstPitch;
        for (int32_t b = 0; b < FRowBytes; ++b) {
            const int64_t lane = static_cast<int64_t>(r) * FRowBytes + b;
            if (!ColourLane(lane))
                continue;
            if (FMethod == TBGSMethod::bmMedian) {
                if (FState[lane] == kKnown)
                    dst[b] = FLo[lane];
            } else if (const uint32_t used = UsedOf(lane)) {
                dst[b] = bgs::RoundHalfEven(FSums[lane], used);
            }
        }
    }
}

} // namespace bgsb
