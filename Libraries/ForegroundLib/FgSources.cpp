// The deviation and stillness sources: OpenCV's kernels over the frames as the engines see them.
#include "FgSources.h"

#include "FgPixels.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace fg {

// The quantile is clamped to 0 to 0.5. With 100 frames and q = 0.25 this gives floor(100 x 0.5) =
// 50 zeros; sorting all 150 puts the zeros first, so the median (index 75) is deviation number 25,
// which is q N. With q = 0.5 no zeros are added.
int64_t TDeviationSource::Zeros(int64_t aFrames) const
{
    const double q = std::clamp(FQuantile, 0.0, 0.5);
    return static_cast<int64_t>(std::floor(static_cast<double>(aFrames) * (1 - 2 * q)));
}

int64_t TDeviationSource::ExpectedFrames() const
{
    // An unknown inner count (0 or less) stays unknown rather than gaining zeros.
    const int64_t frames = FInner.ExpectedFrames();
    return frames > 0 ? frames + Zeros(frames) : 0;
}

bool TDeviationSource::Rewind()
{
    FFrames = 0;
    FZeros = 0;
    FInnerEnded = false;
    return FInner.Rewind();
}

const TBitmap* TDeviationSource::Next()
{
    // Once the inner source has ended, it is not asked again while the zero frames are handed out.
    const TBitmap* frame = FInnerEnded ? nullptr : FInner.Next();
    if (!frame) {
        FInnerEnded = true;
        // A pass that gave no frames has no zeros to add, and a pass stops when Zeros(FFrames) of
        // them have been given.
        if (FFrames == 0 || FZeros >= Zeros(FFrames))
            return nullptr;
        // The buffer is cleared over its whole pitch only on the first zero frame; later zero
        // frames return the same cleared bitmap.
        if (FZeros++ == 0)
            for (int32_t y = 0; y < FDeviation.Height(); ++y)
                std::fill_n(FDeviation.ScanLine(y), FDeviation.Pitch(), uint8_t(0));
        return &FDeviation;
    }
    ++FFrames;
    if (FDeviation.Width() != frame->Width() || FDeviation.Height() != frame->Height() ||
        FDeviation.PixelFormat() != frame->PixelFormat())
        FDeviation.SetSizeForOverwrite(frame->Width(), frame->Height(), frame->PixelFormat());
    cv::Mat out = Wrap(FDeviation);
    // out wraps FDeviation's own storage, so absdiff writes the result straight into it.
    cv::absdiff(Wrap(*frame), Wrap(FBackground), out);
    return &FDeviation;
}

void MarkChanged(const TBitmap& aA, const TBitmap& aB, int32_t aTolerance, TBitmap& aChanged)
{
    cv::Mat diff;
    cv::absdiff(Wrap(aA), Wrap(aB), diff);
    const int channels = diff.channels();
    const uint8_t tolerance = static_cast<uint8_t>(std::clamp(aTolerance, 0, 255));
    for (int y = 0; y < diff.rows; ++y) {
        const uint8_t* d = diff.ptr<uint8_t>(y);
        uint8_t* c = aChanged.ScanLine(y);
        for (int x = 0; x < diff.cols; ++x, d += channels) {
            uint8_t most = d[0];
            for (int k = 1; k < std::min(channels, 3); ++k)
                most = std::max(most, d[k]);
            // The result is ORed in, so marks from earlier calls stay; TStillSource relies on this
            // to gather changes against several frames into one bitmap.
            c[x] |= most > tolerance ? 255 : 0;
        }
    }
}

bool TStillSource::Rewind()
{
    // The window's bitmaps become spares, so the next pass reuses their storage instead of
    // allocating.
    while (!FWindow.empty()) {
        FSpare.push_back(std::move(FWindow.front()));
        FWindow.pop_front();
    }
    FFirst = 0;
    FCurrent = -1;
    FEnd = false;
    std::fill(FCounts.begin(), FCounts.end(), 0);
    FFrames = 0;
    return FInner.Rewind();
}

bool TStillSource::Pull()
{
    const TBitmap* frame = FInner.Next();
    if (!frame) {
        FEnd = true;
        return false;
    }
    std::unique_ptr<TBitmap> kept;
    if (!FSpare.empty()) {
        kept = std::move(FSpare.back());
        FSpare.pop_back();
    } else {
        kept = std::make_unique<TBitmap>();
    }
    kept->Assign(frame);
    FWindow.push_back(std::move(kept));
    return true;
}

const TBitmap* TStillSource::Next()
{
    ++FCurrent;
    const int64_t radius = std::max(0, FOptions.Radius);
    // Frames are read ahead until the window reaches FCurrent + radius or the inner source ends.
    while (!FEnd && FFirst + static_cast<int64_t>(FWindow.size()) <= FCurrent + radius)
        Pull();
    if (FCurrent >= FFirst + static_cast<int64_t>(FWindow.size()))
        return nullptr;
    // Frames more than radius before the current one are dropped, which keeps the window at most 2
    // x radius + 1 frames.
    while (FCurrent - FFirst > radius) {
        FSpare.push_back(std::move(FWindow.front()));
        FWindow.pop_front();
        ++FFirst;
    }
    const TBitmap& frame = *FWindow[static_cast<size_t>(FCurrent - FFirst)];
    const size_t pixels = static_cast<size_t>(frame.Width()) * frame.Height();
    if (FCounts.size() != pixels)
        FCounts.assign(pixels, 0);
    // Still on one side: the same as each of the Radius frames before it, or as each of the
    // Radius frames after it (a side the series does not reach does not count). One side is
    // enough, so that a background shown for only a few frames between walkers still counts.
    const int64_t at = FCurrent - FFirst;
    // A side counts only when all radius frames on it are in the window. With radius 2, frame 0
    // has no before side, and in a series of only 2 frames neither side exists, so no pixel is
    // still.
    const bool hasBefore = at >= radius;
    const bool hasAfter = static_cast<int64_t>(FWindow.size()) - 1 - at >= radius;
    // Both bitmaps are cleared for every frame: FCoverage gathers changes against the frames
    // before, and FScratch gathers changes against the frames after.
    for (TBitmap* side : {&FCoverage, &FScratch}) {
        if (side->Width() != frame.Width() || side->Height() != frame.Height())
            side->SetSizeForOverwrite(frame.Width(), frame.Height(), TPixelFormat::A);
        for (int32_t y = 0; y < frame.Height(); ++y)
            std::fill_n(side->ScanLine(y), frame.Width(), uint8_t(0));
    }
    for (int64_t i = 0; i < static_cast<int64_t>(FWindow.size()); ++i) {
        if (i == at || (i < at ? !hasBefore : !hasAfter))
            continue;
        MarkChanged(frame, *FWindow[static_cast<size_t>(i)], FOptions.Tolerance, i < at ? FCoverage : FScratch);
    }
    for (int32_t y = 0; y < frame.Height(); ++y) {
        uint8_t* c = FCoverage.ScanLine(y);
        const uint8_t* after = FScratch.ScanLine(y);
        for (int32_t x = 0; x < frame.Width(); ++x) {
            const bool still = (hasBefore && !c[x]) || (hasAfter && !after[x]);
            c[x] = still ? 255 : 0;
        }
    }
    if (FOptions.Estimate) {
        // The still mask is moved into FScratch, so that FCoverage can be cleared to gather
        // changes against the estimate.
        FScratch.Assign(&FCoverage); // reused: the still pixels, before the estimate's test
        for (int32_t y = 0; y < frame.Height(); ++y)
            std::fill_n(FCoverage.ScanLine(y), frame.Width(), uint8_t(0));
        MarkChanged(frame, *FOptions.Estimate, FOptions.EstimateTolerance, FCoverage);
        for (int32_t y = 0; y < frame.Height(); ++y) {
            uint8_t* c = FCoverage.ScanLine(y);
            const uint8_t* still = FScratch.ScanLine(y);
            for (int32_t x = 0; x < frame.Width(); ++x)
                c[x] = still[x] && !c[x] ? 255 : 0;
        }
    }
    // Counts add up across a pass and are reset only by Rewind or by a change in frame size.
    for (int32_t y = 0; y < frame.Height(); ++y) {
        const uint8_t* c = FCoverage.ScanLine(y);
        int32_t* n = FCounts.data() + static_cast<size_t>(y) * frame.Width();
        for (int32_t x = 0; x < frame.Width(); ++x)
            n[x] += c[x] != 0;
    }
    ++FFrames;
    return &frame;
}

} // namespace fg
