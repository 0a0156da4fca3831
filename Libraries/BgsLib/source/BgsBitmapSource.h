#pragma once
// A frame source over bitmaps already in memory (borrowed, not copied), with an
// optional coverage bitmap per frame: for tests, and for callers that hold frames.
#include "BgsFrameSource.h"

#include <vector>

class TBgsBitmapSource : public TBgsFrameSource {
public:
    // aCoverage is empty or has one entry per frame (null: the whole frame counts).
    explicit TBgsBitmapSource(std::vector<const TBitmap*> aFrames, std::vector<const TBitmap*> aCoverage = {},
                              bool aKnownLength = true)
        : FFrames(std::move(aFrames)), FCoverage(std::move(aCoverage)), FKnownLength(aKnownLength)
    {
    }

    int64_t ExpectedFrames() const override { return FKnownLength ? static_cast<int64_t>(FFrames.size()) : 0; }
    bool Rewind() override
    {
        FNext = 0;
        ++FRewinds;
        return true;
    }
    const TBitmap* Next() override
    {
        FCurrent = FNext < FFrames.size() ? FNext++ : FFrames.size();
        return FCurrent < FFrames.size() ? FFrames[FCurrent] : nullptr;
    }
    const TBitmap* Coverage() const override
    {
        return FCurrent < FCoverage.size() ? FCoverage[FCurrent] : nullptr;
    }
    // Passes started so far.
    int32_t Rewinds() const { return FRewinds; }

private:
    std::vector<const TBitmap*> FFrames;
    std::vector<const TBitmap*> FCoverage;
    bool FKnownLength;
    size_t FNext = 0;
    size_t FCurrent = 0;
    int32_t FRewinds = 0;
};
