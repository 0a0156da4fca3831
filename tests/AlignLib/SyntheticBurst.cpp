// Synthetic hand-held bursts: a still scene, a camera that moves by known transforms, patches
// that move through.
#include "SyntheticBurst.h"

#include "AlignCv.h"

#include <QDir>
#include <QFileInfo>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>

namespace {

// A pure translation as a 3 x 3 homography.
cv::Matx33d Shift(double x, double y) { return cv::Matx33d(1, 0, x, 0, 1, y, 0, 0, 1); }

// Rotation by aDegrees with uniform scale about the origin; MakeBurst wraps it in shifts so that
// it turns about a centre.
cv::Matx33d Turn(double aDegrees, double aScale)
{
    const double a = aDegrees * std::numbers::pi / 180;
    return cv::Matx33d(aScale * std::cos(a), -aScale * std::sin(a), 0, aScale * std::sin(a), aScale * std::cos(a), 0,
                       0, 0, 1);
}

cv::Mat PaintedScene(cv::Size aSize, unsigned aSeed)
{
    std::mt19937 rng(aSeed);
    // x and y reach the full width and height, so shapes may start at the edge and be clipped.
    std::uniform_int_distribution<int> level(0, 255), x(0, aSize.width), y(0, aSize.height), r(4, 60);
    // An opaque background of one random colour.
    cv::Mat scene(aSize, CV_8UC4, cv::Scalar(level(rng), level(rng), level(rng), 255));
    // One shape per 600 pixels of area, so 1024 x 768 gets 1310; even i draws rectangles and odd i
    // draws circles.
    for (int i = 0; i < aSize.area() / 600; ++i) {
        const cv::Scalar colour(level(rng), level(rng), level(rng), 255);
        if (i % 2)
            cv::circle(scene, {x(rng), y(rng)}, r(rng), colour, cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(scene, cv::Rect(x(rng), y(rng), r(rng), r(rng)), colour, cv::FILLED);
    }
    // As soft as a photo scaled up: the burst tests compare two resamplings with one.
    cv::GaussianBlur(scene, scene, cv::Size(), 2.0);
    return scene;
}

} // namespace

cv::Mat MakeScene(cv::Size aSize, const QString& aHighwayDir, unsigned aSeed)
{
    // Only 1.png from the folder is used.
    const QString file = aHighwayDir.isEmpty() ? QString() : QDir(aHighwayDir).filePath(QStringLiteral("1.png"));
    if (file.isEmpty() || !QFileInfo::exists(file))
        return PaintedScene(aSize, aSeed);
    TBitmap frame;
    frame.LoadFromFile(file);
    cv::Mat scene;
    // Scaled to aSize with cubic interpolation; aSeed plays no part on this path.
    cv::resize(BitmapMat(frame), scene, aSize, 0, 0, cv::INTER_CUBIC);
    return scene;
}

std::vector<TBurstFrame> MakeBurst(TAlignModel aModel, int aCount, int aReference, cv::Size aFrameSize,
                                   cv::Size aSceneSize, const TMotionRange& aRange, std::mt19937& aRng)
{
    std::uniform_real_distribution<double> unit(-1, 1);
    // Mover corners stay 80 pixels from the right and bottom edges, and sides run from 30 to 70,
    // so a mover ends at most at width - 10.
    std::uniform_int_distribution<int> mx(0, aFrameSize.width - 80), my(0, aFrameSize.height - 80), side(30, 70);
    // Integer halves: 640 x 480 gives (320, 240).
    const cv::Point2d frameCentre(aFrameSize.width / 2, aFrameSize.height / 2);
    const cv::Point2d sceneCentre(aSceneSize.width / 2, aSceneSize.height / 2);
    std::vector<TBurstFrame> burst(aCount);
    for (int i = 0; i < aCount; ++i) {
        TBurstFrame& f = burst[i];
        cv::Matx33d camera = cv::Matx33d::eye();
        // The reference keeps the identity camera, so its FrameToScene is a pure shift, an exact
        // crop of the scene centre.
        if (i != aReference) {
            // The shift is in pixels: 0.10 of 640 is 64, giving x within 64 and, after the 0.75
            // factor, y within 48.
            const double shift = aRange.Shift * aFrameSize.width;
            // Random values are drawn only for the terms a model uses, so the sequence of draws
            // differs from model to model.
            const double degrees = aModel == TAlignModel::Translation ? 0 : aRange.Degrees * unit(aRng);
            // Scale varies only for Similarity and for the models after it in the enum.
            const double scale = aModel >= TAlignModel::Similarity ? 1 + aRange.Scale * unit(aRng) : 1;
            camera = Shift(shift * unit(aRng), shift * unit(aRng) * 0.75) * Turn(degrees, scale);
            // Perspective terms go in the bottom row, each up to 4e-5 by default.
            if (aModel == TAlignModel::Homography)
                camera = camera * cv::Matx33d(1, 0, 0, 0, 1, 0, aRange.Perspective * unit(aRng),
                                              aRange.Perspective * unit(aRng), 1);
        }
        // The frame centre moves to the origin, the camera acts there, and the result moves to the
        // scene centre; with the identity camera, frame (0, 0) lands on scene (512 - 320, 384 -
        // 240) = (192, 144).
        f.FrameToScene = Shift(sceneCentre.x, sceneCentre.y) * camera * Shift(-frameCentre.x, -frameCentre.y);
        for (int k = 0; k < 3; ++k)
            f.Movers.emplace_back(mx(aRng), my(aRng), side(aRng), side(aRng));
    }
    return burst;
}

std::unique_ptr<TBitmap> RenderFrame(const cv::Mat& aScene, const TBurstFrame& aFrame, cv::Size aFrameSize)
{
    auto bmp = std::make_unique<TBitmap>(aFrameSize.width, aFrameSize.height, TPixelFormat::BGRA);
    cv::Mat dst = BitmapMat(*bmp);
    // WARP_INVERSE_MAP makes each frame pixel sample the scene at FrameToScene of that pixel;
    // reflected borders fill samples that fall outside the scene.
    cv::warpPerspective(aScene, dst, aFrame.FrameToScene, aFrameSize, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                        cv::BORDER_REFLECT);
    const cv::Scalar colours[] = {{20, 40, 230, 255}, {240, 200, 30, 255}, {250, 250, 250, 255}};
    for (size_t k = 0; k < aFrame.Movers.size(); ++k)
        cv::rectangle(dst, aFrame.Movers[k], colours[k % 3], cv::FILLED);
    return bmp;
}

THomography TrueTransform(const TBurstFrame& aReference, const TBurstFrame& aFrame)
{
    // A reference pixel goes to the scene through the reference's map, then back into the frame
    // through the inverse of the frame's map.
    return FromMatx(aFrame.FrameToScene.inv() * aReference.FrameToScene);
}

TBurstFrame TurnedFrame(cv::Size aFrameSize, cv::Size aSceneSize, double aDegrees)
{
    TBurstFrame f;
    // No random motion and no movers; 0 degrees gives the same centred crop as a burst's reference
    // frame.
    f.FrameToScene = Shift(aSceneSize.width / 2, aSceneSize.height / 2) * Turn(aDegrees, 1)
                     * Shift(-aFrameSize.width / 2, -aFrameSize.height / 2);
    return f;
}

std::vector<std::unique_ptr<TBitmap>> SmallHandHeldBurst()
{
    const cv::Size frame(320, 240), scene(480, 360);
    const cv::Mat painted = MakeScene(scene, QString(), 4);
    // Fixed seeds 4 and 8 give the same burst on every call.
    std::mt19937 rng(8);
    TMotionRange range;
    // 5 % of 320 is 16 pixels of x shift, and 12 pixels of y.
    range.Shift = 0.05;
    std::vector<std::unique_ptr<TBitmap>> frames;
    for (const TBurstFrame& f : MakeBurst(TAlignModel::Similarity, 5, 2, frame, scene, range, rng))
        frames.push_back(RenderFrame(painted, f, frame));
    return frames;
}
