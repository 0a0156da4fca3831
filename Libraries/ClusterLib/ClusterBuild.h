#pragma once
// One background from the frames of every process of an MPI job, byte for byte what one
// process would build from all of them: each process counts its share with the bounded
// engine (the budget is per process) and the counts are summed after every pass.
#include "BgsBuild.h"
#include "BgsFileSource.h"
#include "ClusterComm.h"
#include "ClusterShares.h"

// Process 0 measures aInputs and cuts them into one share per process; every process gets
// the plan. False on every process when process 0 could not make one.
bool AgreeShares(const TClusterComm& aComm, const QList<TBgsInput>& aInputs, const TVideoOptions& aVideo,
                 TSharePlan& aPlan);

struct TSharedBuildReport : TBgsBuildReport {
    int64_t SummedBytes = 0; // counts each process sent to the sums, over the run
    double SumSeconds = 0;   // this process's time in those sums
    int32_t Sums = 0;
    TPhotoMeta FirstPhoto; // the series' first frame's profile and metadata, for the output
};

// Builds from aShare, this process's share of a series of about aFrames frames (0: not
// known). Every process calls it; all return the same result, or all fail with the same
// Error naming the process that failed first.
TSharedBuildReport BuildSharedBackground(const TClusterComm& aComm, TBgsFileSource& aShare, int64_t aFrames,
                                         TBGSMethod aMethod, const TBgsBuildOptions& aOptions, TBitmap& aBackground);
