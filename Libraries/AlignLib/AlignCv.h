#pragma once
// The one meeting point of TBitmap and OpenCV: matrix views over a bitmap's own storage (no
// copy) and the conversions of transforms between the two.
#include "AlignTypes.h"
#include "Bitmap.h"

#include <opencv2/core.hpp>

// A view of a 32-bit bitmap's pixels as an 8UC4 matrix; throws for another pixel format.
cv::Mat BitmapMat(TBitmap& aBmp);
cv::Mat BitmapMat(const TBitmap& aBmp);

// The frame in grey levels, full size.
cv::Mat GrayOf(const TBitmap& aBmp);

cv::Matx33d ToMatx(const THomography& aH);
THomography FromMatx(const cv::Matx33d& aM);

// The map from a w x h image's pixels to the pixels of its resized copy of aSize (pixel
// centres kept: x' = (x + 0.5) * sx - 0.5), as resize() samples it.
cv::Matx33d ResizeMap(cv::Size aFrom, cv::Size aTo);
// aH (reference -> frame, full size) expressed between the scaled reference and scaled frame.
cv::Matx33d ScaledHomography(const cv::Matx33d& aH, cv::Size aRefFull, cv::Size aRefScaled,
                             cv::Size aFrameFull, cv::Size aFrameScaled);

// The size whose long side is at most aSide (aSize itself when aSide is 0 or already larger).
cv::Size FitSide(cv::Size aSize, int aSide);

// Processor time the calling thread has used, in seconds: stage timings that stay fair when
// other programs share the processors.
double ThreadCpuSeconds();
