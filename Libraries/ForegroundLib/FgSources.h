#pragma once
// Frame sources over another source, for the passes the foreground adds to the engines':
// each frame's difference from a background (whose median is each pixel's spread), and
// each frame with only its still pixels covered (the clean background's samples).
#include "BgsFrameSource.h"

#include <deque>
#include <memory>
#include <vector>

namespace fg {

// Per channel |frame - background|; the fourth byte of BGRA frames is 0. After the frames come
// zero frames, so many that the median of all is the aQuantile-th quantile of the deviations
// (0 < aQuantile <= 0.5): N frames and N (1 - 2 q) zeros put the median at index q N of the
// deviations. A low quantile measures the background's own spread where something stands in
// front of it more than half of the time.
class TDeviationSource : public TBgsFrameSource {
public:
    TDeviationSource(TBgsFrameSource& aInner, const TBitmap& aBackground, double aQuantile = 0.5)
        : FInner(aInner), FBackground(aBackground), FQuantile(aQuantile)
    {
    }
    int64_t ExpectedFrames() const override;
    bool Rewind() override;
    const TBitmap* Next() override;
    const TBitmap* Coverage() const override { return FZeros > 0 ? nullptr : FInner.Coverage(); }

private:
    int64_t Zeros(int64_t aFrames) const;

    TBgsFrameSource& FInner;
    const TBitmap& FBackground;
    double FQuantile;
    TBitmap FDeviation;
    int64_t FFrames = 0; // frames of this pass so far
    int64_t FZeros = 0;  // zero frames given after them
    bool FInnerEnded = false;
};

struct TStillOptions {
    int32_t Radius = 2;      // a sample is still when it matches each of this many frames before it, or after it,
    int32_t Tolerance = 16;  // ... within this much in every colour channel
    // When set, a sample must also lie within EstimateTolerance of this estimate of the background.
    const TBitmap* Estimate = nullptr;
    int32_t EstimateTolerance = 24;
};

// The frames of aInner, each covered where its pixel is still (the same, within the tolerance,
// as each of the Radius frames before it, or as each of the Radius frames after it). Keeps
// 2 x Radius + 1 frames.
class TStillSource : public TBgsFrameSource {
public:
    TStillSource(TBgsFrameSource& aInner, const TStillOptions& aOptions) : FInner(aInner), FOptions(aOptions) {}
    int64_t ExpectedFrames() const override { return FInner.ExpectedFrames(); }
    bool Rewind() override;
    const TBitmap* Next() override;
    const TBitmap* Coverage() const override { return &FCoverage; }
    // Per pixel, the samples of the last whole pass that were still; frames that pass gave.
    const std::vector<int32_t>& StillCounts() const { return FCounts; }
    int64_t Frames() const { return FFrames; }

private:
    bool Pull();

    TBgsFrameSource& FInner;
    TStillOptions FOptions;
    std::deque<std::unique_ptr<TBitmap>> FWindow; // frames FFirst, FFirst + 1, ...
    std::vector<std::unique_ptr<TBitmap>> FSpare;
    int64_t FFirst = 0;
    int64_t FCurrent = -1;
    bool FEnd = false;
    TBitmap FCoverage;
    std::vector<int32_t> FCounts;
    int64_t FFrames = 0;
    TBitmap FScratch;
};

// Sets aChanged (an A bitmap of aA's size) to 255 where some colour channel of aA and aB differs
// by more than aTolerance, leaving the other pixels as they were.
void MarkChanged(const TBitmap& aA, const TBitmap& aB, int32_t aTolerance, TBitmap& aChanged);

} // namespace fg
