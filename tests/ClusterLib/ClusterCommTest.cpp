// The collective steps over the processes of a job (run under mpirun -np 3): sums in chunks,
// what one process hands to all, failures named on every process, lines gathered in order.
#include "ClusterComm.h"
#include "ClusterShards.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace {

// main sets this before any test runs, and every test dereferences it.
TClusterComm* Comm = nullptr;

// SumArray replaces each element, on every process, with its sum across all processes. Chunk
// values of 0, 1, 7 and the whole length must all give the same result.
TEST(ClusterComm, ArraysAreSummedWholeWhateverTheChunk)
{
    const int64_t n = 1000;
    const int rank = Comm->Rank(), size = Comm->Size();
    for (const int64_t chunk : {int64_t(0), int64_t(1), int64_t(7), n}) {
        std::vector<uint16_t> a16(n);
        std::vector<uint32_t> a32(n);
        std::vector<uint64_t> a64(n);
        for (int64_t i = 0; i < n; ++i) {
            a16[i] = static_cast<uint16_t>(i + rank);
            a32[i] = static_cast<uint32_t>(i * 1000 + rank);
            a64[i] = (uint64_t(1) << 40) * rank + i;
        }
        Comm->SumArray(a16.data(), n, chunk);
        Comm->SumArray(a32.data(), n, chunk);
        Comm->SumArray(a64.data(), n, chunk);
        // This is the sum of all ranks 0 to size − 1; for three processes it is 0 + 1 + 2 = 3.
        const int64_t ranks = int64_t(size) * (size - 1) / 2;
        for (int64_t i = 0; i < n; ++i) {
            // The expected value is cast to 16 bits, so a sum that wraps around still compares
            // equal.
            ASSERT_EQ(a16[i], static_cast<uint16_t>(i * size + ranks)) << "chunk " << chunk;
            ASSERT_EQ(a32[i], static_cast<uint32_t>(i * 1000 * size + ranks));
            ASSERT_EQ(a64[i], (uint64_t(1) << 40) * ranks + uint64_t(i) * size);
        }
    }
}

TEST(ClusterComm, SumsBeforeAndFirstWith)
{
    const int rank = Comm->Rank();
    // Each rank passes 10 + rank, and SumBefore adds the values of the lower ranks. Rank 2, for
    // example, gets 10 + 11 = 21.
    EXPECT_EQ(Comm->SumBefore(10 + rank), rank == 0 ? 0 : 10 * rank + rank * (rank - 1) / 2);
    // FirstWith returns the lowest rank whose flag is true, or Size() when no rank's flag is.
    EXPECT_EQ(Comm->FirstWith(rank >= 1), Comm->Size() > 1 ? 1 : Comm->Size());
    EXPECT_EQ(Comm->FirstWith(false), Comm->Size());
}

TEST(ClusterComm, OneProcessesBytesReachEveryProcess)
{
    TClusterShards shards(*Comm, {});
    uint8_t bytes[4] = {uint8_t(Comm->Rank()), 1, 2, 3};
    // The first process that has them gives them: here the last one.
    ASSERT_TRUE(shards.Share(bytes, 4, Comm->Rank() == Comm->Size() - 1));
    // Every process now holds the last rank's bytes.
    EXPECT_EQ(bytes[0], Comm->Size() - 1);
    // With no process offering bytes, Share fails.
    EXPECT_FALSE(shards.Share(bytes, 4, false));
}

TEST(ClusterComm, FailureOfOneProcessIsNamedOnEvery)
{
    QString error;
    EXPECT_TRUE(Comm->AllOk(true, QString(), error));
    const int failing = Comm->Size() - 1;
    EXPECT_FALSE(Comm->AllOk(Comm->Rank() != failing, QStringLiteral("cannot read x.png"), error));
    // Every process gets the same message, naming the failing rank and the process count.
    EXPECT_EQ(error, QStringLiteral("rank %1 of %2: cannot read x.png").arg(failing).arg(Comm->Size()));
    // A source that failed on its own counts as well.
    TClusterShards shards(*Comm, [&] { return Comm->Rank() == 0 ? QStringLiteral("gone") : QString(); });
    // Every rank passes true, but rank 0's source reports "gone", so the combined result is false.
    EXPECT_FALSE(shards.AllOk(true, QString()));
    EXPECT_EQ(shards.Failure(), QStringLiteral("rank 0 of %1: gone").arg(Comm->Size()));
}

TEST(ClusterComm, LinesAreGatheredOnTheFirstProcessInOrder)
{
    // Rank 0 receives every process's lines, in rank order; the other ranks get an empty list.
    const QStringList lines = Comm->Gather({QStringLiteral("a%1").arg(Comm->Rank()), QStringLiteral("b%1").arg(Comm->Rank())});
    if (Comm->Rank() != 0) {
        EXPECT_TRUE(lines.isEmpty());
        return;
    }
    QStringList expected;
    for (int r = 0; r < Comm->Size(); ++r)
        expected << QStringLiteral("a%1").arg(r) << QStringLiteral("b%1").arg(r);
    EXPECT_EQ(lines, expected);
}

} // namespace

int main(int argc, char** argv)
{
    TClusterComm comm;
    Comm = &comm;
    ::testing::InitGoogleTest(&argc, argv);
    // Process 0 reports; the others only fail the run.
    if (comm.Rank() != 0)
        delete ::testing::UnitTest::GetInstance()->listeners().Release(
            ::testing::UnitTest::GetInstance()->listeners().default_result_printer());
    // Every process runs every test, because the collective calls only complete when each process
    // reaches them in the same order.
    return RUN_ALL_TESTS();
}
