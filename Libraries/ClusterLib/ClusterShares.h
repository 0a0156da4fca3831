#pragma once
// Which frames each process counts: the inputs in their order cut into runs of about equal
// frames (a video cut at a time, so that each part is read from the key frame before it),
// or whole inputs dealt out, the biggest first.
#include "BgsFileSource.h"
#include "VideoReader.h"

#include <QByteArray>
#include <QList>
#include <vector>

// How many frames an input gives and, for a video that may be cut, the times they span.
struct TInputLength {
    double Frames = 1;
    bool Cuttable = false; // a video read whole (no step, no spread) whose length is known
    double Begin = 0;      // seconds: the first frame's time
    double End = 0;        // seconds: past the last frame's
};

// Measured without decoding: an image is one frame; a video as its container says with
// aVideo's selection (0 frames when it does not say).
TInputLength MeasureInput(const TBgsInput& aInput, const TVideoOptions& aVideo);

struct TSharePlan {
    QList<QList<TBgsInput>> Shares; // one per process, in the inputs' order
    int64_t Frames = 0;             // of every share together; 0 when some video does not say
};

// Cuts the inputs into aShares runs of about equal frames: between images, or inside a
// video that may be cut (at a time), otherwise before or after the input.
TSharePlan CutIntoShares(const QList<TBgsInput>& aInputs, const std::vector<TInputLength>& aLengths, int aShares);

// The process of each input when whole inputs are dealt out: the biggest first, each to the
// process with the fewest frames so far (the lowest on a tie).
std::vector<int> DealOut(const std::vector<double>& aSizes, int aProcesses);

// A plan as bytes for one process to broadcast to the others.
QByteArray PackPlan(const TSharePlan& aPlan);
bool UnpackPlan(const QByteArray& aBytes, TSharePlan& aPlan);
