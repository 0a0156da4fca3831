#pragma once
// Hand-held bursts made from a still scene with known camera motion and things moving through
// it, for the alignment tests and benchmark.
#include "AlignTypes.h"
#include "Bitmap.h"

#include <opencv2/core.hpp>

#include <memory>
#include <random>
#include <vector>

// A BGRA scene of aSize: a real highway frame scaled up (aHighwayDir holds them), or, when
// aHighwayDir is empty or lacks it, a painted texture made from aSeed.
cv::Mat MakeScene(cv::Size aSize, const QString& aHighwayDir, unsigned aSeed = 1);

struct TBurstFrame {
    cv::Matx33d FrameToScene;   // where each frame pixel samples the scene
    std::vector<cv::Rect> Movers; // solid patches pasted over the frame (frame pixels)
};

// Camera motion of the given kind for aCount frames of aFrameSize over aScene's centre; the
// frame at aReference is an exact, unmoved crop of the scene. Shifts up to aShift of the
// width, turns up to aDegrees, scales within 1 +- aScale, perspective up to aPerspective.
struct TMotionRange {
    double Shift = 0.10, Degrees = 5, Scale = 0.05, Perspective = 4e-5;
};
std::vector<TBurstFrame> MakeBurst(TAlignModel aModel, int aCount, int aReference, cv::Size aFrameSize,
                                   cv::Size aSceneSize, const TMotionRange& aRange, std::mt19937& aRng);

// The frame a camera at aFrame sees, movers included.
std::unique_ptr<TBitmap> RenderFrame(const cv::Mat& aScene, const TBurstFrame& aFrame, cv::Size aFrameSize);

// The true reference -> frame transform.
THomography TrueTransform(const TBurstFrame& aReference, const TBurstFrame& aFrame);

// The scene seen by a camera turned by aDegrees about the scene centre (no movers).
TBurstFrame TurnedFrame(cv::Size aFrameSize, cv::Size aSceneSize, double aDegrees);

// Five 320 x 240 hand-held frames (similarity motion, shifts up to 5 % of the width) of a painted
// 480 x 360 scene, the third the reference: the small burst the command-line and window tests use.
std::vector<std::unique_ptr<TBitmap>> SmallHandHeldBurst();
