#pragma once
// The transform of one frame against the reference: features and a robust fit first (whatever
// moves in the scene falls out as outliers), then an intensity refinement to a fraction of a
// pixel, then the plausibility check.
#include "AlignTypes.h"
#include "Bitmap.h"

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

// What every frame is matched against, prepared once.
struct TAlignReference {
    TAlignReference(const TBitmap& aReference, const TAlignOptions& aOptions);

    cv::Size FullSize;
    double FeatureScale = 1;
    std::vector<cv::KeyPoint> Keys;     // at the feature scale
    cv::Mat Descriptors;
    std::vector<double> RefineScales;   // coarse to fine
    std::vector<cv::Mat> RefineGray;    // the reference at each refine scale
    QString Unusable;                   // why it cannot serve (a blank frame), or empty
};

struct TFrameFit {
    QString Reason; // empty when the frame aligns
    THomography Transform = kIdentityHomography; // reference -> frame, full size
    int32_t Inliers = 0;
    double Correlation = 0;
    double FeatureSeconds = 0, RefineSeconds = 0;
};

TFrameFit FitFrame(const TAlignReference& aReference, const TBitmap& aFrame, TAlignModel aModel);
