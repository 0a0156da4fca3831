// Three rounds of the same engine: the plain median (what a pixel falls back to), the median of
// the still samples, the median of the still samples near that estimate.
#include "FgClean.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Where aCounts holds fewer than aLeast samples, aBackground takes aFallback's pixel; the share
// of such pixels.
double FallBack(const std::vector<int32_t>& aCounts, int64_t aLeast, const TBitmap& aFallback, TBitmap& aBackground)
{
    const int bytes = BitmapStorageBytes(aBackground.PixelFormat());
    int64_t fell = 0;
    for (int32_t y = 0; y < aBackground.Height(); ++y) {
        const int32_t* n = aCounts.data() + static_cast<size_t>(y) * aBackground.Width();
        uint8_t* b = aBackground.ScanLine(y);
        const uint8_t* f = aFallback.ScanLine(y);
        for (int32_t x = 0; x < aBackground.Width(); ++x)
            if (n[x] < aLeast) {
                std::memcpy(b + x * bytes, f + x * bytes, static_cast<size_t>(bytes));
                ++fell;
            }
    }
    return aCounts.empty() ? 0 : static_cast<double>(fell) / static_cast<double>(aCounts.size());
}

} // namespace

TCleanReport BuildCleanBackground(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions,
                                  const TCleanOptions& aClean, TBitmap& aBackground)
{
    TCleanReport report;
    TBitmap median;
    const TBgsBuildReport plain = BuildBackground(aSource, TBGSMethod::bmMedian, aOptions, median);
    report.Passes = plain.Passes;
    report.Frames = plain.Frames;
    report.Error = plain.Error;
    if (!plain.Ok)
        return report;
    const int64_t least =
        std::max<int64_t>(3, static_cast<int64_t>(std::ceil(aClean.LeastShare * static_cast<double>(plain.Frames))));

    const auto round = [&](const fg::TStillOptions& aStill, const TBitmap& aFallback, TBitmap& aOut, double& aFell) {
        fg::TStillSource still(aSource, aStill);
        TBgsBuildOptions options = aOptions;
        options.Engine = TBgsEngine::Bounded; // the only engine that counts covered pixels alone
        const TBgsBuildReport built = BuildBackground(still, TBGSMethod::bmMedian, options, aOut);
        report.Passes += built.Passes;
        if (!built.Ok) {
            report.Error = built.Error;
            return false;
        }
        aFell = FallBack(still.StillCounts(), least, aFallback, aOut);
        return true;
    };
    TBitmap first;
    if (!round(aClean.Still, median, first, report.FellBack))
        return report;
    if (aClean.Refine) {
        fg::TStillOptions near = aClean.Still;
        near.Estimate = &first;
        double fell = 0;
        if (!round(near, first, aBackground, fell))
            return report;
    } else {
        aBackground = std::move(first);
    }
    report.Ok = true;
    return report;
}
