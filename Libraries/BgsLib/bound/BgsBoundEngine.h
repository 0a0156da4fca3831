#pragma once
// The bounded-memory engine: reads a frame source in passes, band by band, and
// counts instead of keeping frames. The median needs one pass for every lane whose
// value lies within 7 below or 8 above the median of the band's first batch, and at
// most two more for the others; the average always one.
#include "BgsFrameSource.h"
#include "BgsShards.h"
#include "RastBGSKernel.h"
#include "RastBGSManage.h"

#include <QString>
#include <cstdint>

namespace bgsb {

// The engines' row layout of a pixel format; false for formats they do not build.
bool LayoutOfFormat(TPixelFormat aFormat, bgs::TLayout& aLayout);

struct TBoundedPlan {
    int32_t Bands = 0;    // 0: not even one row fits the budget
    int32_t BandRows = 0;
    int32_t Batch = 0;    // frames counted at once
    int32_t Batches = 1;  // 2: one batch is counted while the source fills the other
    int64_t Bytes = 0;    // counts + batch + background + frames in flight in the source
    bool WideCounts = false; // 32-bit counts: the frames may pass 65,535 or are not known
};

// Bands and batch size for frames of this shape within aBudget bytes. aExpectedFrames
// (0 when unknown) only caps the batch.
TBoundedPlan PlanBounded(TBGSMethod aMethod, bgs::TLayout aLayout, int32_t aWidth, int32_t aHeight,
                         int64_t aExpectedFrames, bool aCoverage, int64_t aBudget);

struct TBoundedCallbacks {
    TRunningProgressProc OnRunningProgress;
    TOnOutputLogInfoProc OnOutputLogInfo;
};

class TBoundedEngine {
public:
    TBoundedEngine(TBgsFrameSource& aSource, TBGSMethod aMethod, const TBoundedPlan& aPlan, int32_t aThreads,
                   bgs::TIsa aIsa, const TBoundedCallbacks& aCallbacks);

    // Builds into aBackground (recreated at the frames' size and format). aFirst is the
    // source's current frame when the caller has already read it: the first pass then
    // starts with it instead of rewinding. False with Error() set when the source fails.
    bool Run(const TBitmap* aFirst, TBitmap& aBackground);
    // Counts this source as one share of a series that aShards joins; the frames' shape is
    // the series' (this share may have no frame at all). Before Run.
    void SetShards(TBgsShards* aShards, int32_t aWidth, int32_t aHeight, TPixelFormat aFormat);

    int32_t Passes() const { return FPasses; }
    // Frames of one pass: of every share together when sharded.
    int64_t Frames() const { return FShards ? FAll : FUsed; }
    const QString& Error() const { return FError; }

private:
    // One pass over the source; aOnFrame(frame, coverage, index) returns false to stop early.
    bool ReadPass(const std::function<bool(const TBitmap&, const TBitmap*, int64_t)>& aOnFrame);
    bool BuildBand(int32_t aBand, TBitmap& aBackground);
    // Reads the source again up to its frame aIndex and hands that frame to aCapture.
    bool ReadFrameAgain(int64_t aIndex, const std::function<void(const TBitmap&, int64_t)>& aCapture);
    // After a pass of a share: stop with every share when one failed; the frames of every share.
    bool JoinPass(bool aOk, bool aFirstPass);
    // A 32-bit median's fourth bytes of a band over shares: from frame Used div 2 of the series.
    bool ShareFourth(int32_t aY0, int32_t aRows, bool aSame, uint32_t aValue,
                     const std::function<void(const TBitmap&, int64_t)>& aCapture, TBitmap& aBackground);
    void Log(const QString& aLine) const;
    void Progress(int64_t aFrames) const;

    TBgsFrameSource& FSource;
    TBGSMethod FMethod;
    TBoundedPlan FPlan;
    int32_t FThreads;
    bgs::TIsa FIsa;
    TBoundedCallbacks FCallbacks;
    const TBitmap* FFirst = nullptr;
    int32_t FWidth = 0, FHeight = 0;
    TPixelFormat FFormat = TPixelFormat::None;
    bgs::TLayout FLayout = bgs::TLayout::Bgra32;
    int64_t FUsed = -1; // frames of one pass, once the first pass has ended
    int32_t FPasses = 0;
    QString FError;
    TBgsShards* FShards = nullptr;
    int64_t FBefore = 0, FAll = -1; // sharded: frames of the shares before this one, of all shares
};

} // namespace bgsb
