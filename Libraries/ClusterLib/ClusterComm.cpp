// MPI started and stopped with the job, and the collective steps of the cluster library.
#include "ClusterComm.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

namespace {

// Sixteen MiB per collective call: 8388608 elements of uint16_t, 4194304 of uint32_t, 2097152 of
// uint64_t.
constexpr int64_t kChunkBytes = int64_t(16) << 20;

// Each chunk is its own MPI_Allreduce, so every process must call this with the same aCount and
// aChunk; otherwise the calls of different processes pair up over different ranges.
template <class T>
void SumChunks(T* aData, int64_t aCount, int64_t aChunk, MPI_Datatype aType)
{
    if (aChunk <= 0)
        aChunk = kChunkBytes / static_cast<int64_t>(sizeof(T));
    // MPI counts are int, so a chunk never exceeds INT_MAX elements.
    aChunk = std::min<int64_t>(aChunk, INT_MAX);
    for (int64_t at = 0; at < aCount; at += aChunk) {
        // The last chunk takes what is left: aCount 10 with aChunk 4 gives calls of 4, 4 and 2.
        const int n = static_cast<int>(std::min(aChunk, aCount - at));
        MPI_Allreduce(MPI_IN_PLACE, aData + at, n, aType, MPI_SUM, MPI_COMM_WORLD);
    }
}

} // namespace

bool TClusterComm::Launched()
{
    // mpirun and Slurm's PMI/PMIx launchers leave these in every process they start.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK"})
        if (std::getenv(name))
            return true;
    return false;
}

// Without a launcher nothing of MPI is touched and the defaults stand: rank 0 of 1, not started.
TClusterComm::TClusterComm()
{
    if (!Launched())
        return;
    int provided = 0;
    MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided);
    FStarted = true;
    MPI_Comm_rank(MPI_COMM_WORLD, &FRank);
    MPI_Comm_size(MPI_COMM_WORLD, &FSize);
}

TClusterComm::~TClusterComm()
{
    if (FStarted)
        MPI_Finalize();
}

void TClusterComm::Barrier() const
{
    if (Shared())
        MPI_Barrier(MPI_COMM_WORLD);
}

void TClusterComm::Broadcast(QByteArray& aData, int aRoot) const
{
    if (!Shared())
        return;
    // The size goes first so that every receiver can resize before the bytes arrive; the bytes
    // then go in pieces of at most INT_MAX, so 5 GB takes three calls.
    int64_t size = aData.size();
    MPI_Bcast(&size, 1, MPI_INT64_T, aRoot, MPI_COMM_WORLD);
    aData.resize(static_cast<qsizetype>(size));
    for (int64_t at = 0; at < size; at += INT_MAX) {
        const int n = static_cast<int>(std::min<int64_t>(INT_MAX, size - at));
        MPI_Bcast(aData.data() + at, n, MPI_BYTE, aRoot, MPI_COMM_WORLD);
    }
}

QStringList TClusterComm::Gather(const QStringList& aLines) const
{
    if (!Shared())
        return aLines;
    const QByteArray mine = aLines.join(QLatin1Char('\n')).toUtf8();
    const int length = static_cast<int>(std::min<qsizetype>(mine.size(), INT_MAX));
    // Receive counts and offsets matter only on process 0, so elsewhere the vectors stay empty.
    std::vector<int> lengths(FRank == 0 ? FSize : 0), offsets(lengths.size());
    MPI_Gather(&length, 1, MPI_INT, lengths.data(), 1, MPI_INT, 0, MPI_COMM_WORLD);
    QByteArray all;
    if (FRank == 0) {
        int64_t total = 0;
        for (int r = 0; r < FSize; ++r) {
            offsets[r] = static_cast<int>(total);
            total += lengths[r];
        }
        all.resize(static_cast<qsizetype>(total));
    }
    MPI_Gatherv(mine.constData(), length, MPI_BYTE, all.data(), lengths.data(), offsets.data(), MPI_BYTE, 0,
                MPI_COMM_WORLD);
    QStringList lines;
    // Only process 0 fills lines; a process whose lines joined to nothing adds none, not even an
    // empty line.
    for (int r = 0; FRank == 0 && r < FSize; ++r)
        if (lengths[r] > 0)
            lines << QString::fromUtf8(all.constData() + offsets[r], lengths[r]).split(QLatin1Char('\n'));
    return lines;
}

void TClusterComm::Sum(int64_t* aValues, int32_t aCount) const
{
    if (Shared())
        MPI_Allreduce(MPI_IN_PLACE, aValues, aCount, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
}

int64_t TClusterComm::SumBefore(int64_t aMine) const
{
    int64_t before = 0;
    if (Shared())
        MPI_Exscan(&aMine, &before, 1, MPI_INT64_T, MPI_SUM, MPI_COMM_WORLD);
    // MPI_Exscan leaves the first process's result undefined, hence 0 there: values 3, 5, 2 give
    // 0, 3, 8.
    return FRank == 0 ? 0 : before; // undefined on the first process
}

int TClusterComm::FirstWith(bool aYes) const
{
    // A process offers its rank when aYes, else Size(), so the minimum is the lowest such rank; a
    // process alone gets 0 or 1.
    int mine = aYes ? FRank : FSize;
    if (Shared())
        MPI_Allreduce(MPI_IN_PLACE, &mine, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return mine;
}

bool TClusterComm::AllOk(bool aOk, const QString& aMine, QString& aError) const
{
    const int failed = FirstWith(!aOk);
    if (failed >= FSize)
        return true;
    // Only the lowest failing process's message travels, so when several fail every process
    // reports that one.
    QByteArray why = failed == FRank ? aMine.toUtf8() : QByteArray();
    Broadcast(why, failed);
    aError = QStringLiteral("rank %1 of %2: %3").arg(failed).arg(FSize).arg(QString::fromUtf8(why));
    return false;
}

void TClusterComm::SumArray(uint16_t* aData, int64_t aCount, int64_t aChunk) const
{
    if (Shared())
        SumChunks(aData, aCount, aChunk, MPI_UINT16_T);
}

void TClusterComm::SumArray(uint32_t* aData, int64_t aCount, int64_t aChunk) const
{
    if (Shared())
        SumChunks(aData, aCount, aChunk, MPI_UINT32_T);
}

void TClusterComm::SumArray(uint64_t* aData, int64_t aCount, int64_t aChunk) const
{
    if (Shared())
        SumChunks(aData, aCount, aChunk, MPI_UINT64_T);
}
