#pragma once
// The processes of one MPI job (mpirun, or srun under Slurm) and the few collective steps
// the cluster library takes over MPI_COMM_WORLD. Only the main thread calls them.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

class TClusterComm {
public:
    // Whether a launcher started this process as one of a job: only then is MPI started, so
    // that a program started alone behaves as if MPI were not there.
    static bool Launched();

    // Starts MPI when Launched(); otherwise this is one process alone.
    TClusterComm();
    ~TClusterComm();
    TClusterComm(const TClusterComm&) = delete;
    TClusterComm& operator=(const TClusterComm&) = delete;

    int Rank() const { return FRank; }
    int Size() const { return FSize; }
    // More than one process shares the work.
    bool Shared() const { return FSize > 1; }

    // Every process has come this far.
    void Barrier() const;
    // aData of process aRoot into every process.
    void Broadcast(QByteArray& aData, int aRoot = 0) const;
    // Every process's lines, in the processes' order, on process 0; others get none.
    QStringList Gather(const QStringList& aLines) const;
    // Element-wise sums over every process, in place.
    void Sum(int64_t* aValues, int32_t aCount) const;
    // The sum of aMine over the processes before this one.
    int64_t SumBefore(int64_t aMine) const;
    // The lowest process whose aYes is true, or Size() when none.
    int FirstWith(bool aYes) const;
    // False on every process when any process's aOk is false; aError then says which process
    // failed first and why ("rank 2 of 3: <its aMine>").
    bool AllOk(bool aOk, const QString& aMine, QString& aError) const;

    // Element-wise sums of large arrays in place, aChunk elements per call (0: 16 MiB worth),
    // so that no call passes MPI's int element limit and the library's own buffers stay small.
    void SumArray(uint16_t* aData, int64_t aCount, int64_t aChunk = 0) const;
    void SumArray(uint32_t* aData, int64_t aCount, int64_t aChunk = 0) const;
    void SumArray(uint64_t* aData, int64_t aCount, int64_t aChunk = 0) const;

private:
    bool FStarted = false;
    int FRank = 0;
    int FSize = 1;
};
