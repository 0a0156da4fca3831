#pragma once
// The foreground of a series of frames: every frame's mask against the background of its
// run, 0 where it shows the background, 255 where something else is in front of it (127 for
// a shadow, when asked). The engines give the background and each pixel's spread (a low
// quantile of its differences from the background), so the thresholds follow what each pixel does over
// the whole run, exactly and in bounded memory: one read for the masks after the engines' own.
//
//   TFgModel model;
//   TFgModelReport report = BuildForegroundModel(source, build, false, maskOptions, model);
//   source.Rewind();
//   while (const TBitmap* frame = source.Next())
//       fg::MaskFrame(*frame, model.Reference, maskOptions, mask);
#include "BgsBuild.h"
#include "FgClean.h"
#include "FgMask.h"

struct TFgModel {
    TBitmap Background;
    TBitmap Spread;     // per channel, a quantile of |frame - background| over the run (TMaskOptions::Quantile)
    fg::TMaskReference Reference; // from both and the mask options (fg::MakeReference)
};

struct TFgModelReport {
    bool Ok = false;
    QString Error;
    int64_t Frames = 0;
    int32_t Passes = 0;        // reads of the source, for the background and the spread together
    double FellBack = 0;       // clean background: the share of pixels that took the plain median
};

// Builds aModel from aSource: the median background (aClean: BuildCleanBackground's), then the
// spread. The window, pelundo-bgs and the Python module call it; they all get the same model
// from the same frames, whichever engine ran.
TFgModelReport BuildForegroundModel(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions, bool aClean,
                                    const fg::TMaskOptions& aMask, TFgModel& aModel);

// The same from a background already built (aModel.Background set, of the frames' shape):
// only the spread is counted.
TFgModelReport BuildForegroundSpread(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions,
                                     const fg::TMaskOptions& aMask, TFgModel& aModel);
