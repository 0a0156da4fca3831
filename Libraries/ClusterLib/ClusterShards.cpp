// Counts summed over the processes pass after pass; one process's bytes handed to all.
#include "ClusterShards.h"

#include "BgsCountCells.h"
#include "BgsCounts.h"

#include <QByteArray>
#include <chrono>
#include <cstring>

TClusterShards::TClusterShards(const TClusterComm& aComm, std::function<QString()> aLocalFailure)
    : FComm(aComm), FLocalFailure(std::move(aLocalFailure))
{
}

// An error passed in wins; only when aOk holds is the local failure asked for. The message alone
// decides: an empty one counts as ok.
bool TClusterShards::AllOk(bool aOk, const QString& aError)
{
    QString why = aOk ? QString() : aError;
    if (aOk && FLocalFailure)
        why = FLocalFailure();
    return FComm.AllOk(why.isEmpty(), why, FFailure);
}

bool TClusterShards::Share(uint8_t* aData, int64_t aBytes, bool aHave)
{
    // The lowest process holding the bytes broadcasts them; false on every process when none holds
    // them.
    const int root = FComm.FirstWith(aHave);
    if (root >= FComm.Size())
        return false;
    QByteArray bytes = root == FComm.Rank() ? QByteArray(reinterpret_cast<const char*>(aData), aBytes) : QByteArray();
    FComm.Broadcast(bytes, root);
    // Copied only when the broadcast size matches aBytes, so a mismatch leaves aData as it was and
    // returns false.
    if (bytes.size() == aBytes)
        std::memcpy(aData, bytes.constData(), static_cast<size_t>(aBytes));
    return bytes.size() == aBytes;
}

void TClusterShards::SumCounts(bgsb::TBgsCounts& aCounts)
{
    const auto start = std::chrono::steady_clock::now();
    // 16-bit cells hold the sum only while the pass's frames together fit them.
    int64_t need[3] = {aCounts.Frames(), aCounts.WideCells() ? 1 : 0, aCounts.CountsCoverage() ? 1 : 0};
    FComm.Sum(need, 3);
    aCounts.ReadyToSum(need[0] > bgsb::TCountCells::kNarrowFrames || need[1] > 0, need[2] > 0);
    const bgsb::TBgsCounts::TSumParts parts = aCounts.SumParts();
    if (parts.Counts32)
        FComm.SumArray(parts.Counts32, parts.Cells);
    else if (parts.Counts16)
        FComm.SumArray(parts.Counts16, parts.Cells);
    FComm.SumArray(parts.Sums, parts.SumCount);
    if (parts.Used)
        FComm.SumArray(parts.Used, parts.UsedCount);
    int64_t frames[2] = {*parts.Frames, *parts.Uniform};
    FComm.Sum(frames, 2);
    *parts.Frames = frames[0];
    *parts.Uniform = frames[1];
    // 4 or 2 bytes per cell, 8 per sum, 4 per used entry; the two frame counters are not counted.
    FSummedBytes += parts.Cells * (parts.Counts32 ? 4 : 2) + parts.SumCount * 8 + parts.UsedCount * 4;
    FSumSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++FSums;
}
