#pragma once
// The bounded engine's shares over the processes of an MPI job: the counts of every pass
// summed with MPI_Allreduce, the estimate and the fourth bytes handed out by one process.
#include "BgsShards.h"
#include "ClusterComm.h"

#include <functional>

class TClusterShards : public bgsb::TBgsShards {
public:
    // aLocalFailure: why this process's frames failed since the last check, empty when they did not.
    TClusterShards(const TClusterComm& aComm, std::function<QString()> aLocalFailure);

    bool AllOk(bool aOk, const QString& aError) override;
    QString Failure() const override { return FFailure; }
    void Sum(int64_t* aValues, int32_t aCount) override { FComm.Sum(aValues, aCount); }
    int64_t SumBefore(int64_t aMine) override { return FComm.SumBefore(aMine); }
    bool Share(uint8_t* aData, int64_t aBytes, bool aHave) override;
    void SumCounts(bgsb::TBgsCounts& aCounts) override;

    // Bytes one SumCounts sent and seconds it took, summed over the run (for the log).
    int64_t SummedBytes() const { return FSummedBytes; }
    double SumSeconds() const { return FSumSeconds; }
    int32_t Sums() const { return FSums; }

private:
    const TClusterComm& FComm;
    std::function<QString()> FLocalFailure;
    QString FFailure;
    int64_t FSummedBytes = 0;
    double FSumSeconds = 0;
    int32_t FSums = 0;
};
