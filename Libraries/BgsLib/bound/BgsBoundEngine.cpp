// The bounded-memory engine: passes over the frame source, band by band, counting instead of keeping frames.
#include "BgsBoundEngine.h"

#include "BgsBatch.h"
#include "BgsCountKernel.h"
#include "BgsCounts.h"
#include "CaptionWords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

namespace bgsb {

namespace {

// A batch this small makes the counts' flush cost more than the counting, yet less than
// another band would (a whole pass more); above 255 the per-batch byte counts would overflow.
constexpr int32_t kMinBatch = 4;
// Frames the source holds beside the plan while it decodes: the one it gives, a decoder's
// reference frames and threads, the decoders' own frames for images.
constexpr int64_t kFramesInFlight = 6;
// Frames of the first batch whose median centres the first pass: enough to see past
// what moves, few enough for the engine's fast selection networks.
constexpr int32_t kEstimateFrames = 25;
// Each pass leaves a lane known or at most 16 values open, or narrows a window an estimate
// missed: the same frames settle every lane within four passes; far more means they changed.
constexpr int32_t kMostPasses = 16;

int64_t BandBytes(TBGSMethod aMethod, bgs::TLayout aLayout, int32_t aWidth, int32_t aRows, int32_t aBatch,
                  int32_t aBatches, bool aCoverage, bool aWideCounts)
{
    const int64_t lanes = TBgsBatch::PaddedLanes(aLayout, aWidth, aRows);
    const int64_t estimate = aMethod == TBGSMethod::bmMedian ? lanes : 0;
    return lanes * TBgsCounts::BytesPerLane(aMethod, aWideCounts) +
           lanes * aBatch * (aCoverage ? 2 : 1) * aBatches + estimate;
}

// Every 32-bit pixel of aRows rows from aY0 gets aValue as its fourth byte.
void FillFourth(TBitmap& aBackground, int32_t aY0, int32_t aRows, uint8_t aValue)
{
    const int32_t rowBytes = aBackground.Width() * 4;
    for (int32_t r = 0; r < aRows; ++r) {
        uint8_t* dst = aBackground.ScanLine(aY0 + r);
        for (int32_t x = 3; x < rowBytes; x += 4)
            dst[x] = aValue;
    }
}

} // namespace

bool LayoutOfFormat(TPixelFormat aFormat, bgs::TLayout& aLayout)
{
    switch (aFormat) {
    case TPixelFormat::RGB:
    case TPixelFormat::BGR:
        aLayout = bgs::TLayout::Bgr24;
        return true;
    case TPixelFormat::RGBA:
    case TPixelFormat::BGRA:
        aLayout = bgs::TLayout::Bgra32;
        return true;
    case TPixelFormat::A:
        aLayout = bgs::TLayout::Gray8;
        return true;
    default:
        return false;
    }
}

TBoundedPlan PlanBounded(TBGSMethod aMethod, bgs::TLayout aLayout, int32_t aWidth, int32_t aHeight,
                         int64_t aExpectedFrames, bool aCoverage, int64_t aBudget)
{
    TBoundedPlan plan;
    // Counts past 65,535 frames need 32-bit cells; 16-bit ones widen if a pass outgrows them.
    plan.WideCounts = aExpectedFrames <= 0 || aExpectedFrames > TCountCells::kNarrowFrames;
    const int64_t background = static_cast<int64_t>(aWidth) * static_cast<int32_t>(aLayout) * aHeight;
    // A budget too small for them still gets a plan: the counts in thin bands.
    const int64_t inFlight = std::min(background * kFramesInFlight, aBudget / 4);
    const int64_t left = aBudget - background - inFlight;
    if (aWidth <= 0 || aHeight <= 0 || left <= 0)
        return plan;
    const int32_t most = static_cast<int32_t>(
        std::clamp<int64_t>(aExpectedFrames > 0 ? aExpectedFrames : detail::kMaxBatch, 1, detail::kMaxBatch));
    // As few bands as the budget allows, since each is a pass over the input, then the
    // largest batch that fits them.
    const auto planFor = [&](int32_t aBatches) {
        TBoundedPlan p = plan;
        p.Batches = aBatches;
        const int32_t want = std::min(most, kMinBatch);
        for (int32_t bands = 1; bands <= aHeight; ++bands) {
            const int32_t rows = (aHeight + bands - 1) / bands;
            const int64_t fixed = BandBytes(aMethod, aLayout, aWidth, rows, 0, aBatches, aCoverage, p.WideCounts);
            if (fixed >= left)
                continue;
            const int64_t perFrame =
                BandBytes(aMethod, aLayout, aWidth, rows, 1, aBatches, aCoverage, p.WideCounts) - fixed;
            const int64_t fit = (left - fixed) / perFrame;
            if (fit < want)
                continue;
            p.BandRows = rows;
            p.Bands = (aHeight + rows - 1) / rows;
            p.Batch = static_cast<int32_t>(std::min<int64_t>(fit, most));
            p.Bytes = BandBytes(aMethod, aLayout, aWidth, rows, p.Batch, aBatches, aCoverage, p.WideCounts) +
                      background + inFlight;
            return p;
        }
        return TBoundedPlan{};
    };
    // Two batches, one counted while the other fills, unless that costs a band.
    const TBoundedPlan two = planFor(2), one = planFor(1);
    return two.Bands > 0 && two.Bands <= one.Bands ? two : one;
}

TBoundedEngine::TBoundedEngine(TBgsFrameSource& aSource, TBGSMethod aMethod, const TBoundedPlan& aPlan,
                               int32_t aThreads, bgs::TIsa aIsa, const TBoundedCallbacks& aCallbacks)
    : FSource(aSource), FMethod(aMethod), FPlan(aPlan), FThreads(aThreads), FIsa(aIsa), FCallbacks(aCallbacks)
{
}

void TBoundedEngine::Log(const QString& aLine) const
{
    if (FCallbacks.OnOutputLogInfo)
        FCallbacks.OnOutputLogInfo(aLine);
}

void TBoundedEngine::Progress(int64_t aFrames) const
{
    if (!FCallbacks.OnRunningProgress)
        return;
    const int64_t total = FUsed > 0 ? FUsed : FSource.ExpectedFrames();
    const int percent = total > 0 ? static_cast<int>(std::min<int64_t>(100, std::llround(100.0 * aFrames / total))) : 0;
    FCallbacks.OnRunningProgress(QString::asprintf("%s %s...", qPrintable(ActionWords[12]), "BGS"),
                                 static_cast<uint8_t>(percent), nullptr);
}

bool TBoundedEngine::ReadPass(const std::function<bool(const TBitmap&, const TBitmap*, int64_t)>& aOnFrame)
{
    ++FPasses;
    const TBitmap* frame = FFirst;
    FFirst = nullptr;
    if (!frame) {
        if (!FSource.Rewind()) {
            FError = QStringLiteral("the frames cannot be read again for another pass");
            return false;
        }
        frame = FSource.Next();
    }
    int64_t index = 0;
    for (; frame; frame = FSource.Next()) {
        // Frames of another size or format do not count, as in the in-memory build.
        if (frame->Width() != FWidth || frame->Height() != FHeight || frame->PixelFormat() != FFormat)
            continue;
        const TBitmap* coverage = FSource.Coverage();
        if (coverage && (coverage->Width() != FWidth || coverage->Height() != FHeight ||
                         coverage->PixelFormat() != TPixelFormat::A))
            coverage = nullptr;
        if (!aOnFrame(*frame, coverage, index++))
            return true;
        if (index % 16 == 0)
            Progress(index);
    }
    if (FUsed >= 0 && index != FUsed) {
        FError = QStringLiteral("the source gave %1 frames in one pass and %2 in another").arg(FUsed).arg(index);
        return false;
    }
    FUsed = index;
    return true;
}

void TBoundedEngine::SetShards(TBgsShards* aShards, int32_t aWidth, int32_t aHeight, TPixelFormat aFormat)
{
    FShards = aShards;
    FWidth = aWidth;
    FHeight = aHeight;
    FFormat = aFormat;
}

bool TBoundedEngine::JoinPass(bool aOk, bool aFirstPass)
{
    if (!FShards)
        return aOk;
    if (!FShards->AllOk(aOk, FError)) {
        FError = FShards->Failure();
        return false;
    }
    if (aFirstPass && FAll < 0) {
        FAll = FUsed;
        FShards->Sum(&FAll, 1);
        FBefore = FShards->SumBefore(FUsed);
    }
    return true;
}

bool TBoundedEngine::Run(const TBitmap* aFirst, TBitmap& aBackground)
{
    FFirst = aFirst;
    FPasses = 0;
    FUsed = -1;
    FAll = -1;
    FError.clear();
    if (FShards) {
        // The series' shape was agreed; this share's first frame, if any, already has it.
    } else if (!aFirst) {
        if (!FSource.Rewind() || !(aFirst = FSource.Next())) {
            FError = QStringLiteral("no frames");
            return false;
        }
        FFirst = aFirst;
    }
    if (!FShards) {
        FWidth = aFirst->Width();
        FHeight = aFirst->Height();
        FFormat = aFirst->PixelFormat();
    }
    if (!LayoutOfFormat(FFormat, FLayout)) {
        FError = QStringLiteral("the frames' pixel format is not supported");
        return false;
    }
    aBackground.SetSize(0, 0);
    aBackground.SetPixelFormat(FFormat);
    aBackground.SetSize(FWidth, FHeight);
    for (int32_t band = 0; band < FPlan.Bands; ++band)
        if (!BuildBand(band, aBackground))
            return false;
    if (FCallbacks.OnRunningProgress)
        FCallbacks.OnRunningProgress(QString(), 0, nullptr);
    return Frames() > 0;
}

bool TBoundedEngine::BuildBand(int32_t aBand, TBitmap& aBackground)
{
    const int32_t y0 = aBand * FPlan.BandRows;
    const int32_t rows = std::min(FPlan.BandRows, FHeight - y0);
    if (rows <= 0)
        return true;
    TBgsCounts counts(FMethod, FLayout, FWidth, rows, FPlan.WideCounts);
    // With two batches, one is counted on another thread while the source fills the other.
    TBgsBatch batches[2] = {TBgsBatch(FLayout, FWidth, y0, rows, FPlan.Batch),
                                           TBgsBatch(FLayout, FWidth, y0, rows, FPlan.Batch)};
    int current = 0;
    const bool median = FMethod == TBGSMethod::bmMedian;
    const bool fourth = median && FLayout == bgs::TLayout::Bgra32;
    const int32_t rowBytes = FWidth * static_cast<int32_t>(FLayout);

    // A 32-bit median takes each pixel's fourth byte from frame Used div 2. Until the
    // first pass ends Used is only expected; frames whose fourth bytes all share one
    // value need no capture at all.
    int64_t captured = -1;
    bool sameFourth = true;
    uint32_t fourthValue = 0;
    auto captureFourth = [&](const TBitmap& aFrame, int64_t aIndex) {
        for (int32_t r = 0; r < rows; ++r) {
            const uint8_t* src = aFrame.ScanLine(y0 + r);
            uint8_t* dst = aBackground.ScanLine(y0 + r);
            for (int32_t x = 3; x < rowBytes; x += 4)
                dst[x] = src[x];
        }
        captured = aIndex;
    };
    auto watchFourth = [&](const TBitmap& aFrame, int64_t aIndex) {
        if (aIndex == 0)
            fourthValue = aFrame.ScanLine(y0)[3];
        uint32_t differ = 0;
        for (int32_t r = 0; r < rows && !differ; ++r) {
            const uint8_t* row = aFrame.ScanLine(y0 + r);
            for (int32_t x = 0; x < FWidth; ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, row + 4 * x, 4);
                differ |= (pixel >> 24) ^ fourthValue;
            }
        }
        sameFourth = sameFourth && !differ;
    };

    // Frames each batch counts where they are, handed back to the source once counted.
    std::vector<std::unique_ptr<TBitmap>> held[2];
    auto addFrame = [&](const TBitmap& aFrame, const TBitmap* aCoverage) {
        std::unique_ptr<TBitmap> taken = FSource.TakeCurrent();
        if (taken && batches[current].AddInPlace(*taken, aCoverage, FThreads)) {
            held[current].push_back(std::move(taken));
            return;
        }
        batches[current].Add(taken ? *taken : aFrame, aCoverage, FThreads);
        if (taken)
            FSource.GiveBack(std::move(taken));
    };
    std::future<void> counting;
    int countingBatch = 0;
    auto finishCounting = [&] {
        if (!counting.valid())
            return;
        counting.get();
        batches[countingBatch].Clear();
        for (std::unique_ptr<TBitmap>& frame : held[countingBatch])
            FSource.GiveBack(std::move(frame));
        held[countingBatch].clear();
    };

    std::vector<uint8_t> estimate;
    bool planned = !median;
    auto flush = [&] {
        TBgsBatch& batch = batches[current];
        if (!planned) {
            // The first batch's median centres the first pass's thresholds.
            estimate.assign(TBgsBatch::PaddedLanes(FLayout, FWidth, rows), 0);
            bgs::TBuildJob job;
            job.Layout = bgs::TLayout::Gray8;
            job.Width = rowBytes;
            job.Height = rows;
            for (int32_t i = 0; i < std::min(batch.Size(), kEstimateFrames); ++i) {
                job.FrameScan0.push_back(batch.Slots()[i]);
                job.FramePitch.push_back(rowBytes);
            }
            job.DstScan0 = estimate.data();
            job.DstPitch = rowBytes;
            job.Threads = FThreads;
            job.Isa = FIsa;
            bgs::MedianRows(job, 0, rows);
            // Every share centres on the same estimate, or the counts would not add up.
            if (FShards)
                FShards->Share(estimate.data(), static_cast<int64_t>(estimate.size()), true);
            counts.PlanAround(estimate.data());
            estimate = {};
            planned = true;
        }
        finishCounting();
        counting = std::async(std::launch::async, [&counts, &batch, this] { counts.Add(batch, FThreads, FIsa); });
        countingBatch = current;
        if (FPlan.Batches > 1)
            current = 1 - current;
        else
            finishCounting();
    };

    for (int32_t pass = 1;; ++pass) {
        const int64_t expected = FUsed >= 0 ? FUsed : FSource.ExpectedFrames();
        // Shares agree on the fourth bytes once their frames are counted.
        const int64_t want = expected > 0 && !FShards ? expected / 2 : -1;
        const bool firstPass = pass == 1;
        const bool ok = ReadPass([&](const TBitmap& aFrame, const TBitmap* aCoverage, int64_t aIndex) {
            if (fourth && aIndex == want && captured != want)
                captureFourth(aFrame, aIndex);
            if (fourth && firstPass)
                watchFourth(aFrame, aIndex);
            addFrame(aFrame, aCoverage);
            if (batches[current].Full())
                flush();
            return true;
        });
        if (ok && batches[current].Size() > 0)
            flush();
        finishCounting();
        if (FShards && !planned) {
            // A share without a batch this pass still takes the estimate the others centre on.
            std::vector<uint8_t> shared(TBgsBatch::PaddedLanes(FLayout, FWidth, rows), 0);
            if (FShards->Share(shared.data(), static_cast<int64_t>(shared.size()), false))
                counts.PlanAround(shared.data());
            planned = true;
        }
        if (!JoinPass(ok, firstPass))
            return false;
        if (FShards)
            FShards->SumCounts(counts);
        if (!median)
            break;
        // Frames that differ from pass to pass would keep the median open for ever.
        if (!counts.Resolve() || pass >= kMostPasses) {
            FError = QStringLiteral("the frames changed between passes over them (pass %1 counted other values "
                                    "than the passes before): the median needs the same frames on every pass")
                         .arg(pass);
            return false;
        }
        const int64_t open = counts.OpenLanes();
        Log(QStringLiteral("   band %1/%2, pass %3: %4 frames, %5 values still open")
                .arg(aBand + 1).arg(FPlan.Bands).arg(pass).arg(Frames()).arg(open));
        counts.PlanNext();
        if (!open)
            break;
    }
    counts.Write(aBackground.ScanLine(y0), aBackground.Pitch());

    if (fourth && FShards)
        return ShareFourth(y0, rows, sameFourth, fourthValue, captureFourth, aBackground);
    if (fourth && captured != FUsed / 2) {
        if (sameFourth) {
            FillFourth(aBackground, y0, rows, static_cast<uint8_t>(fourthValue));
        } else {
            if (!ReadFrameAgain(FUsed / 2, captureFourth))
                return false;
            Log(QStringLiteral("   band %1/%2: one more pass for the fourth bytes").arg(aBand + 1).arg(FPlan.Bands));
        }
    }
    return true;
}

bool TBoundedEngine::ReadFrameAgain(int64_t aIndex, const std::function<void(const TBitmap&, int64_t)>& aCapture)
{
    // A pass that stops early must not change what the full passes counted.
    const int64_t used = FUsed;
    const bool ok = ReadPass([&](const TBitmap& aFrame, const TBitmap*, int64_t aFrameIndex) {
        if (aFrameIndex != aIndex)
            return true;
        aCapture(aFrame, aFrameIndex);
        return false;
    });
    FUsed = used;
    return ok;
}

bool TBoundedEngine::ShareFourth(int32_t aY0, int32_t aRows, bool aSame, uint32_t aValue,
                                 const std::function<void(const TBitmap&, int64_t)>& aCapture, TBitmap& aBackground)
{
    // One value in every share's frames: the first share's, and nobody differs from it.
    uint8_t value = static_cast<uint8_t>(aValue);
    FShards->Share(&value, 1, FUsed > 0);
    int64_t differ = FUsed > 0 && (!aSame || aValue != value) ? 1 : 0;
    FShards->Sum(&differ, 1);
    const int32_t width = FWidth;
    if (differ == 0) {
        FillFourth(aBackground, aY0, aRows, value);
        return true;
    }
    // Otherwise the share that holds frame Used div 2 of the series reads it again for everyone.
    const int64_t want = FAll / 2 - FBefore;
    const bool mine = want >= 0 && want < FUsed;
    const bool ok = !mine || ReadFrameAgain(want, aCapture);
    if (!JoinPass(ok, false))
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(aRows) * width);
    if (mine)
        for (int32_t r = 0; r < aRows; ++r)
            for (int32_t x = 0; x < width; ++x)
                bytes[static_cast<size_t>(r) * width + x] = aBackground.ScanLine(aY0 + r)[4 * x + 3];
    FShards->Share(bytes.data(), static_cast<int64_t>(bytes.size()), mine);
    for (int32_t r = 0; r < aRows; ++r)
        for (int32_t x = 0; x < width; ++x)
            aBackground.ScanLine(aY0 + r)[4 * x + 3] = bytes[static_cast<size_t>(r) * width + x];
    Log(QStringLiteral("   band %1/%2: one more pass for the fourth bytes").arg(aY0 / FPlan.BandRows + 1).arg(FPlan.Bands));
    return true;
}

} // namespace bgsb
