#pragma once
// How the bounded engine joins other processes that count other frames of the same
// series: each frame in exactly one share, the shares in the series' order. Every share
// calls these at the same points of the same band and pass, in the same order, so an
// implementation may use collective operations (ClusterLib's over MPI).
//
// Where the engine calls them:
//   - first pass of a band, once: Share of the threshold estimate (the first batch's median of
//     the first share that has frames), before its first batch is counted or after the pass;
//   - after every pass: AllOk (a share that failed stops every share), then SumCounts;
//   - after the first pass of the first band: Sum and SumBefore of the frames;
//   - a 32-bit median's fourth bytes: Share and Sum to agree, and Share of the rows.
#include <QString>
#include <cstdint>

namespace bgsb {

class TBgsCounts;

class TBgsShards {
public:
    virtual ~TBgsShards() = default;
    // False when any share's aOk (or its own view of its source) is false; Failure() then says
    // which share and why, on every share.
    virtual bool AllOk(bool aOk, const QString& aError) = 0;
    virtual QString Failure() const = 0;
    // Element-wise sums over every share, in place.
    virtual void Sum(int64_t* aValues, int32_t aCount) = 0;
    // The sum of aMine over the shares before this one.
    virtual int64_t SumBefore(int64_t aMine) = 0;
    // aBytes of the first share whose aHave is true, into every share's aData; false when none has.
    virtual bool Share(uint8_t* aData, int64_t aBytes, bool aHave) = 0;
    // Every share's counts of one pass, made with the same plan, summed into each share's.
    virtual void SumCounts(TBgsCounts& aCounts) = 0;
};

} // namespace bgsb
