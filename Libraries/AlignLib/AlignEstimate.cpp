// One frame's transform: ORB features matched to the reference and fitted with RANSAC, then
// refined by ECC from coarse to fine with the moving parts masked out, then checked.
#include "AlignEstimate.h"

#include "AlignCheck.h"
#include "AlignCv.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kOrbFeatures = 2000;
constexpr float kRatioTest = 0.8f;      // best match clearly better than the second best
constexpr int kMinInliers = 25;         // fewer agreeing features: another scene or no detail
constexpr double kRansacPixels = 2.0;   // at the feature scale
constexpr double kMinContrast = 3.0;    // grey-level spread of a frame with any detail
constexpr double kMinCorrelation = 0.6; // of the refined fit
constexpr int kMovingLevel = 40;        // grey levels apart after the first fit: something moved

double Seconds(double aStart) { return ThreadCpuSeconds() - aStart; }

cv::Size Scaled(cv::Size aSize, double aScale)
{
    return cv::Size(std::max(1, int(std::lround(aSize.width * aScale))),
                    std::max(1, int(std::lround(aSize.height * aScale))));
}

// Equal sizes return the same matrix header with no copy. INTER_AREA averages source pixels when
// shrinking.
cv::Mat Resized(const cv::Mat& aGray, cv::Size aSize)
{
    if (aGray.size() == aSize)
        return aGray;
    cv::Mat out;
    cv::resize(aGray, out, aSize, 0, 0, cv::INTER_AREA);
    return out;
}

// Too little spread leaves ORB and ECC nothing to lock onto. Worked: a frame half at level 100 and
// half at 104 has spread 2, below 3, so it counts as blank.
bool Blank(const cv::Mat& aGray)
{
    cv::Scalar mean, spread;
    cv::meanStdDev(aGray, mean, spread);
    return spread[0] < kMinContrast;
}

cv::Ptr<cv::ORB> Orb()
{
    // WTA_K of 2 gives binary descriptors compared by Hamming distance, which matches the
    // NORM_HAMMING matcher in FitFrame. The first level is 0 and there are 8 levels at 1.2 apart.
    return cv::ORB::create(kOrbFeatures, 1.2f, 8, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 10);
}

cv::Matx33d Affine3(const cv::Mat& a2x3)
{
    cv::Mat_<double> a;
    a2x3.convertTo(a, CV_64F);
    return cv::Matx33d(a(0, 0), a(0, 1), a(0, 2), a(1, 0), a(1, 1), a(1, 2), 0, 0, 1);
}

// The nearest transform of aModel's kind: rotation without scale, or rotation and one scale.
cv::Matx33d Constrained(const cv::Matx33d& aM, TAlignModel aModel)
{
    if (aModel == TAlignModel::Homography)
        return aM;
    // c and s average the cosine and sine estimates from both diagonals. Worked: a 90 degree turn
    // with scale 2 has (0,0) = (1,1) = 0, (1,0) = 2 and (0,1) = -2, so c = 0 and s = 2.
    const double c = (aM(0, 0) + aM(1, 1)) / 2, s = (aM(1, 0) - aM(0, 1)) / 2;
    // Euclidean divides by hypot(c, s), so the example becomes a pure turn with s = 1. Similarity
    // divides by 1 and keeps the scale of 2.
    const double scale = aModel == TAlignModel::Similarity ? 1.0 : std::hypot(c, s);
    // Translation drops the linear part and keeps only the shift column.
    if (aModel == TAlignModel::Translation)
        return cv::Matx33d(1, 0, aM(0, 2), 0, 1, aM(1, 2), 0, 0, 1);
    return cv::Matx33d(c / scale, -s / scale, aM(0, 2), s / scale, c / scale, aM(1, 2), 0, 0, 1);
}

// Robust fit of reference points to frame points; the model's own estimator where there is one.
bool RobustFit(const std::vector<cv::Point2f>& aRef, const std::vector<cv::Point2f>& aFrame, TAlignModel aModel,
               cv::Matx33d& aFit, int& aInliers)
{
    std::vector<uchar> inlier;
    cv::Mat m;
    if (aModel == TAlignModel::Homography)
        m = cv::findHomography(aRef, aFrame, cv::RANSAC, kRansacPixels, inlier, 2000, 0.995);
    else
        m = cv::estimateAffinePartial2D(aRef, aFrame, inlier, cv::RANSAC, kRansacPixels, 2000, 0.995);
    if (m.empty())
        return false;
    // The mask holds 1 for each point pair RANSAC kept.
    aInliers = int(std::count(inlier.begin(), inlier.end(), uchar(1)));
    if (aModel == TAlignModel::Homography) {
        // The conversion lets the data be read as doubles whatever type the estimator returned.
        m.convertTo(m, CV_64F);
        aFit = cv::Matx33d(m.ptr<double>());
        return true;
    }
    aFit = Affine3(m);
    if (aModel == TAlignModel::Translation) {
        // The median shift of the agreeing features.
        std::vector<float> dx, dy;
        for (size_t i = 0; i < inlier.size(); ++i)
            if (inlier[i]) {
                dx.push_back(aFrame[i].x - aRef[i].x);
                dy.push_back(aFrame[i].y - aRef[i].y);
            }
        // nth_element places the middle value without a full sort. With an even count it takes the
        // upper middle. Worked: shifts 1, 2, 3, 10 give 3, so a stray outlier does not pull the
        // result.
        std::nth_element(dx.begin(), dx.begin() + dx.size() / 2, dx.end());
        std::nth_element(dy.begin(), dy.begin() + dy.size() / 2, dy.end());
        aFit = cv::Matx33d(1, 0, dx[dx.size() / 2], 0, 1, dy[dy.size() / 2], 0, 0, 1);
    }
    aFit = Constrained(aFit, aModel);
    return true;
}

int EccMotion(TAlignModel aModel)
{
    switch (aModel) {
    case TAlignModel::Translation: return cv::MOTION_TRANSLATION;
    case TAlignModel::Euclidean: return cv::MOTION_EUCLIDEAN;
    // The six free parameters of the affine result are narrowed by Constrained after ECC returns.
    case TAlignModel::Similarity: return cv::MOTION_AFFINE; // ECC has no similarity; projected after
    case TAlignModel::Homography: return cv::MOTION_HOMOGRAPHY;
    }
    return cv::MOTION_HOMOGRAPHY;
}

// Frame pixels that still differ strongly from the reference under aH are something that
// moved: left out of the refinement. Thin differences along edges (the first fit's error) are
// opened away; what remains is grown a little.
cv::Mat StillMask(const cv::Mat& aRef, const cv::Mat& aFrame, const cv::Matx33d& aH)
{
    cv::Mat refInFrame, diff, moving;
    // BORDER_REPLICATE fills frame pixels the reference does not reach from its edge, instead of
    // zero levels that would read as motion.
    cv::warpPerspective(aRef, refInFrame, aH, aFrame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::absdiff(refInFrame, aFrame, diff);
    // Differences above kMovingLevel become 255 and all others 0.
    cv::threshold(diff, moving, kMovingLevel, 255, cv::THRESH_BINARY);
    const cv::Mat open = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
    // Opening with 5 x 5 removes any region narrower than 5 pixels. An example is a 2-pixel band
    // along an edge left by the first fit's error.
    cv::morphologyEx(moving, moving, cv::MORPH_OPEN, open);
    // A 9 x 9 dilation grows each moving region by 4 pixels on every side.
    cv::dilate(moving, moving, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(9, 9)));
    cv::Mat still;
    // The mask is in the frame's geometry, and ECC uses only its nonzero pixels, the still ones.
    cv::bitwise_not(moving, still);
    return still;
}

} // namespace

TAlignReference::TAlignReference(const TBitmap& aReference, const TAlignOptions& aOptions)
{
    const cv::Mat gray = GrayOf(aReference);
    FullSize = gray.size();
    // Worked: a 4000 x 3000 reference with FeatureSide 1024 fits to 1024 x 768, so the scale is
    // 0.256. One scale is used for both axes.
    FeatureScale = double(FitSide(FullSize, aOptions.FeatureSide).width) / FullSize.width;
    const cv::Mat featureGray = Resized(gray, Scaled(FullSize, FeatureScale));
    if (Blank(featureGray)) {
        Unusable = QStringLiteral("the reference frame is blank (no detail to align to)");
        return;
    }
    // Keys keep feature-scale coordinates, which is why FitFrame scales the fit back up
    // afterwards.
    Orb()->detectAndCompute(featureGray, cv::noArray(), Keys, Descriptors);
    const double fine = double(FitSide(FullSize, aOptions.RefineSide).width) / FullSize.width;
    // The features' fit is already within about a pixel at their scale: a coarser start adds
    // nothing, but a refinement well above that scale starts there.
    if (fine >= 2 * FeatureScale)
        RefineScales.push_back(FeatureScale);
    RefineScales.push_back(fine);
    for (double s : RefineScales)
        RefineGray.push_back(Resized(gray, Scaled(FullSize, s)));
}

TFrameFit FitFrame(const TAlignReference& aRef, const TBitmap& aFrame, TAlignModel aModel)
{
    TFrameFit fit;
    double start = ThreadCpuSeconds();
    const cv::Mat gray = GrayOf(aFrame);
    const cv::Size frameSize = gray.size();
    // The frame is scaled by the reference's factor, not its own fit to FeatureSide. Points then
    // share one magnification, so the fit maps between like scales.
    const cv::Size featureSize = Scaled(frameSize, aRef.FeatureScale);
    const cv::Mat featureGray = Resized(gray, featureSize);
    if (Blank(featureGray)) {
        fit.Reason = QStringLiteral("the frame is blank (no detail to align)");
        return fit;
    }
    std::vector<cv::KeyPoint> keys;
    cv::Mat descriptors;
    Orb()->detectAndCompute(featureGray, cv::noArray(), keys, descriptors);
    std::vector<cv::Point2f> refPts, framePts;
    if (!descriptors.empty() && !aRef.Descriptors.empty()) {
        std::vector<std::vector<cv::DMatch>> matches;
        // The frame's descriptors are the queries and the reference's are the train set. The two
        // nearest neighbours feed the ratio test.
        cv::BFMatcher(cv::NORM_HAMMING).knnMatch(descriptors, aRef.Descriptors, matches, 2);
        for (const auto& m : matches)
            if (m.size() == 2 && m[0].distance < kRatioTest * m[1].distance) {
                framePts.push_back(keys[m[0].queryIdx].pt);
                refPts.push_back(aRef.Keys[m[0].trainIdx].pt);
            }
    }
    cv::Matx33d h;
    // With under 25 candidate pairs the fit is never tried, so the message reports 0 inliers.
    if (refPts.size() < size_t(kMinInliers) || !RobustFit(refPts, framePts, aModel, h, fit.Inliers)
        || fit.Inliers < kMinInliers) {
        fit.Reason = QStringLiteral("too few features match the reference (%1 of %2 needed): another scene?")
                         .arg(fit.Inliers).arg(kMinInliers);
        fit.FeatureSeconds = Seconds(start);
        return fit;
    }
    const cv::Size refFeature = Scaled(aRef.FullSize, aRef.FeatureScale);
    // Passing the feature sizes as "full" and the full sizes as "scaled" runs ScaledHomography in
    // reverse, from the feature scale up to full size.
    h = ScaledHomography(h, refFeature, aRef.FullSize, featureSize, frameSize);
    fit.FeatureSeconds = Seconds(start);
    // Checking before refinement rejects a wrong match cheaply, so ECC never starts from it.
    fit.Reason = CheckHandHeldMotion(FromMatx(h), aRef.FullSize.width, aRef.FullSize.height);
    if (!fit.Reason.isEmpty())
        return fit;

    start = ThreadCpuSeconds();
    const bool projective = aModel == TAlignModel::Homography;
    for (size_t level = 0; level < aRef.RefineScales.size(); ++level) {
        const cv::Mat& refGray = aRef.RefineGray[level];
        const cv::Size levelSize = Scaled(frameSize, aRef.RefineScales[level]);
        const cv::Mat frameGray = Resized(gray, levelSize);
        // The running full-size estimate is taken to this level's sizes. Each level starts from
        // the previous level's result.
        const cv::Matx33d hl = ScaledHomography(h, aRef.FullSize, refGray.size(), frameSize, levelSize);
        const bool finest = level + 1 == aRef.RefineScales.size();
        // The finest level gets more iterations and a tighter epsilon.
        const cv::TermCriteria stop(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, finest ? 30 : 20,
                                    finest ? 1e-5 : 1e-4);
        const cv::Matx33d start3 = Constrained(hl, aModel);
        // ECC wants float: a 3 x 3 warp for homography, otherwise the top 2 x 3 rows. The clone
        // gives the warp its own continuous storage.
        cv::Mat warp = projective ? cv::Mat(cv::Matx33f(start3)) : cv::Mat(cv::Matx33f(start3)).rowRange(0, 2).clone();
        try {
            // The 5 is ECC's Gaussian smoothing size. Only the last level's correlation survives
            // the loop.
            fit.Correlation = cv::findTransformECC(refGray, frameGray, warp, EccMotion(aModel), stop,
                                                   StillMask(refGray, frameGray, hl), 5);
        } catch (const cv::Exception&) {
            fit.Reason = QStringLiteral("the fine alignment did not converge");
            fit.RefineSeconds = Seconds(start);
            return fit;
        }
        cv::Matx33d refined = projective ? cv::Matx33d(cv::Matx33f(warp.ptr<float>())) : Affine3(warp);
        // This projects ECC's affine result back to the model before it seeds the next level.
        refined = Constrained(refined, aModel);
        h = ScaledHomography(refined, refGray.size(), aRef.FullSize, levelSize, frameSize);
    }
    fit.RefineSeconds = Seconds(start);
    // Only the finest level's correlation is judged.
    if (fit.Correlation < kMinCorrelation) {
        fit.Reason = QStringLiteral("it does not match the reference (correlation %1)").arg(fit.Correlation, 0, 'f', 2);
        return fit;
    }
    fit.Transform = FromMatx(h);
    // The check runs again because the refinement may have moved the transform since the first
    // check.
    fit.Reason = CheckHandHeldMotion(fit.Transform, aRef.FullSize.width, aRef.FullSize.height);
    return fit;
}
