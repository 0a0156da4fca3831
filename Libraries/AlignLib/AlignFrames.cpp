// The burst's alignment: fit every frame in parallel, find the common cover, warp into it.
#include "AlignFrames.h"

#include "AlignCrop.h"
#include "AlignCv.h"
#include "AlignEstimate.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <mutex>

namespace {

// A frame must keep at least this share of the reference's pixels on its own.
constexpr double kMinCover = 0.5;

class TProgress {
public:
    // FSteps is at least 1, so the percentage never divides by zero. FProc is held by reference
    // and must outlive this object, as it does within AlignFrames.
    TProgress(const TRunningProgressProc& aProc, int aSteps) : FProc(aProc), FSteps(std::max(1, aSteps)) {}
    void Step(const QString& aCaption)
    {
        // The lock serialises both the counter and the callback across threads. Worked: 5 frames
        // give 10 steps, and 3 done reports 30.
        std::lock_guard lock(FMutex);
        ++FDone;
        if (FProc)
            FProc(aCaption, uint8_t(FDone * 100 / FSteps), nullptr);
    }

private:
    const TRunningProgressProc& FProc;
    std::mutex FMutex;
    int FSteps;
    int FDone = 0;
};

bool Aligns32(const TBitmap* aBmp)
{
    // Null, empty and other formats are turned away here, before BitmapMat could throw inside a
    // worker.
    return aBmp && !aBmp->IsEmpty()
           && (aBmp->PixelFormat() == TPixelFormat::BGRA || aBmp->PixelFormat() == TPixelFormat::RGBA);
}

// The frame resampled into the crop of the reference's geometry.
std::unique_ptr<TBitmap> Warped(const TBitmap& aFrame, const THomography& aH, const TAlignRect& aCrop)
{
    auto out = std::make_unique<TBitmap>();
    out->SetSizeForOverwrite(aCrop.Width, aCrop.Height, aFrame.PixelFormat());
    const cv::Mat src = BitmapMat(aFrame);
    cv::Mat dst = BitmapMat(*out);
    // The crop offset is applied first, so output pixel (0, 0) is reference pixel (X, Y) before aH
    // takes it into the frame. Because this maps output to source, WARP_INVERSE_MAP is used below.
    const cv::Matx33d m = ToMatx(aH) * cv::Matx33d(1, 0, aCrop.X, 0, 1, aCrop.Y, 0, 0, 1);
    // A pure whole-pixel shift is a plain copy without interpolation blur. It relies on the crop
    // lying inside the frame, as CommonCover ensures.
    if (m == cv::Matx33d(1, 0, m(0, 2), 0, 1, m(1, 2), 0, 0, 1) && m(0, 2) == std::round(m(0, 2))
        && m(1, 2) == std::round(m(1, 2))) {
        src(cv::Rect(int(m(0, 2)), int(m(1, 2)), aCrop.Width, aCrop.Height)).copyTo(dst);
    } else if (m(2, 0) == 0 && m(2, 1) == 0) {
        cv::warpAffine(src, dst, cv::Mat(m).rowRange(0, 2), dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                       cv::BORDER_REPLICATE);
    } else {
        cv::warpPerspective(src, dst, m, dst.size(), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    }
    return out;
}

} // namespace

TAlignReport AlignFrames(std::vector<std::unique_ptr<TBitmap>>& aFrames, const QStringList& aNames,
                         const TAlignOptions& aOptions, const TRunningProgressProc& aProgress)
{
    TAlignReport report;
    report.Model = aOptions.Model;
    const int n = int(aFrames.size());
    if (n == 0) {
        report.Error = QStringLiteral("no frames to align");
        return report;
    }
    // An out-of-range index falls back to the middle frame. Worked: with 4 frames that is index 2.
    const int r = aOptions.ReferenceIndex >= 0 && aOptions.ReferenceIndex < n ? aOptions.ReferenceIndex : n / 2;
    report.Reference = r;
    report.Frames.resize(n);
    for (int i = 0; i < n; ++i)
        report.Frames[i].Name = i < aNames.size() ? aNames[i] : QStringLiteral("frame %1").arg(i + 1);
    if (!Aligns32(aFrames[r].get())) {
        report.Error = QStringLiteral("the reference frame %1 is not a 32-bit picture").arg(report.Frames[r].Name);
        return report;
    }
    // The reference is prepared once and only read by every worker thread.
    const TAlignReference reference(*aFrames[r], aOptions);
    if (!reference.Unusable.isEmpty()) {
        report.Error = QStringLiteral("%1: %2").arg(report.Frames[r].Name, reference.Unusable);
        return report;
    }
    const cv::Size refSize = reference.FullSize;

    // There are two steps per frame: one for fitting and one for warping.
    TProgress progress(aProgress, 2 * n);
    std::vector<TFrameFit> fits(n);
    // Each worker writes only its own fits[i]. The n stripes let every frame run as a separate
    // task.
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& aRange) {
        for (int i = aRange.start; i < aRange.end; ++i) {
            if (aOptions.Stopped && aOptions.Stopped())
                fits[i].Reason = QStringLiteral("stopped");
            else if (i == r)
                fits[i].Transform = kIdentityHomography;
            else if (!Aligns32(aFrames[i].get()))
                fits[i].Reason = QStringLiteral("not a 32-bit picture");
            else
                try {
                    fits[i] = FitFrame(reference, *aFrames[i], aOptions.Model);
                } catch (const std::exception& e) {
                    // One frame OpenCV cannot take (memory, a degenerate input) leaves the rest.
                    fits[i].Reason = QStringLiteral("it cannot be aligned (%1)").arg(QString::fromLocal8Bit(e.what()));
                }
            // A step is counted for skipped frames too, so progress still reaches 100.
            progress.Step(QStringLiteral("Aligning frames"));
        }
    }, n);

    // Stopped: the frames are left as they were, as for any other error.
    if (aOptions.Stopped && aOptions.Stopped()) {
        // This return comes before any frame is replaced or released.
        report.Error = QStringLiteral("stopped");
        return report;
    }
    std::vector<TCoveringFrame> covering;
    for (int i = 0; i < n; ++i) {
        TAlignFrameReport& f = report.Frames[i];
        const TFrameFit& fit = fits[i];
        f.Transform = fit.Transform;
        f.Inliers = fit.Inliers;
        // The reference's correlation is 1, as an identical frame would give.
        f.Correlation = i == r ? 1.0 : fit.Correlation;
        f.Reason = fit.Reason;
        report.FeatureSeconds += fit.FeatureSeconds;
        report.RefineSeconds += fit.RefineSeconds;
        if (f.Reason.isEmpty()) {
            const TCoveringFrame c{fit.Transform, aFrames[i]->Width(), aFrames[i]->Height()};
            // This is the single frame's own cover. Worked: a 700 x 600 cover of a 1000 x 1000
            // reference is 0.42, below 0.5, so it is skipped as "42 %".
            const double share = double(CommonCover({c}, refSize.width, refSize.height).Area())
                                 / (double(refSize.width) * refSize.height);
            if (share < kMinCover)
                f.Reason = QStringLiteral("it covers only %1 % of the reference").arg(std::lround(share * 100));
            else
                covering.push_back(c);
        }
        f.Used = f.Reason.isEmpty();
        if (f.Used)
            ++report.Used;
        else
            report.Messages << QStringLiteral("skipped %1: %2").arg(f.Name, f.Reason);
    }
    // The crop is built only from frames that passed every test.
    report.Crop = CommonCover(covering, refSize.width, refSize.height);
    if (report.Crop.Area() == 0) {
        report.Error = QStringLiteral("the aligned frames have no part in common");
        return report;
    }

    std::vector<double> warpSeconds(n, 0.0);
    cv::parallel_for_(cv::Range(0, n), [&](const cv::Range& aRange) {
        for (int i = aRange.start; i < aRange.end; ++i) {
            const double start = ThreadCpuSeconds();
            if (report.Frames[i].Used)
                aFrames[i] = Warped(*aFrames[i], report.Frames[i].Transform, report.Crop);
            else
                aFrames[i].reset();
            // Each thread writes its own slot without a lock, and the slots are summed afterwards.
            warpSeconds[i] = ThreadCpuSeconds() - start;
            progress.Step(QStringLiteral("Warping frames"));
        }
    }, n);
    for (double s : warpSeconds)
        report.WarpSeconds += s;
    return report;
}
