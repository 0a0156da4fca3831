// The background and the spread through the engines' one entry, BuildBackground.
#include "FgBuild.h"

#include "FgSources.h"

// The spread is the median engine's output over each pixel's deviations from aModel.Background, so
// Background must be set and of the frames' shape; engine exceptions become Error, and Ok is set
// only after the reference is made.
TFgModelReport BuildForegroundSpread(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions,
                                     const fg::TMaskOptions& aMask, TFgModel& aModel)
{
    TFgModelReport report;
    fg::TDeviationSource deviations(aSource, aModel.Background, aMask.Quantile);
    TBgsBuildReport built;
    try {
        built = BuildBackground(deviations, TBGSMethod::bmMedian, aOptions, aModel.Spread);
    } catch (const std::exception& e) {
        report.Error = QString::fromUtf8(e.what());
        return report;
    }
    report.Passes = built.Passes;
    report.Frames = built.Frames;
    report.Error = built.Error;
    if (!built.Ok)
        return report;
    // Outside the try: a shape mismatch here reaches the caller as std::invalid_argument.
    fg::MakeReference(aModel.Background, aModel.Spread, aMask, aModel.Reference);
    report.Ok = true;
    return report;
}

TFgModelReport BuildForegroundModel(TBgsFrameSource& aSource, const TBgsBuildOptions& aOptions, bool aClean,
                                    const fg::TMaskOptions& aMask, TFgModel& aModel)
{
    TFgModelReport report;
    if (aClean) {
        const TCleanReport clean = BuildCleanBackground(aSource, aOptions, {}, aModel.Background);
        report.Passes = clean.Passes;
        report.FellBack = clean.FellBack;
        report.Error = clean.Error;
        if (!clean.Ok)
            return report;
    } else {
        const TBgsBuildReport built = BuildBackground(aSource, TBGSMethod::bmMedian, aOptions, aModel.Background);
        report.Passes = built.Passes;
        report.Error = built.Error;
        if (!built.Ok)
            return report;
    }
    // The spread's report replaces the background's, so the background's passes are added back and
    // FellBack restored; Frames is the spread's count. For example, 3 clean passes plus 1 spread
    // pass report 4.
    const int32_t passes = report.Passes;
    const double fellBack = report.FellBack;
    report = BuildForegroundSpread(aSource, aOptions, aMask, aModel);
    report.Passes += passes;
    report.FellBack = fellBack;
    return report;
}
