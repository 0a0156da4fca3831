#pragma once
// The clean background: for scenes where the background shows less than half of the time at
// some pixels (a queue, a crowd), so that a per-pixel median shows what covers it. Each pixel's
// samples are chosen by motion: the still ones (the same in the frames around them) are kept and
// their exact median taken; a second round keeps, of those, the ones near that first estimate
// (people who paused). A pixel with too few chosen samples takes the plain median. Exact and
// deterministic for that definition; memory bounded by the engine's budget and a few frames.
#include "BgsBuild.h"
#include "FgSources.h"

struct TCleanOptions {
    fg::TStillOptions Still;
    // A pixel needs at least this share of the frames still (and never fewer than 3 samples).
    double LeastShare = 0.05;
    bool Refine = true; // the second round, near the first estimate
};

struct TCleanReport {
    bool Ok = false;
    QString Error;
    int64_t Frames = 0;
    int32_t Passes = 0;  // reads of the source, every round together
    double FellBack = 0; // share of pixels with too few still samples: the plain median there
};

// Builds the clean background of aSource into aBackground (the first frame's shape). pelundo-bgs
// --method clean and the foreground's model call it.
TCleanReport BuildCleanBackground(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions,
                                  const TCleanOptions& aClean, TBitmap& aBackground);
