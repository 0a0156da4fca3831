// The cost of summing one pass's counts over the processes of a job (run under mpirun -np N):
// the count arrays of a whole 1080p BGRA frame's band for the median (16- and 32-bit cells)
// and the average (64-bit sums), each summed in place as the engine does, median of 5.
#include "ClusterComm.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

template <class T>
double SecondsToSum(const TClusterComm& aComm, int64_t aCount)
{
    std::vector<T> data(static_cast<size_t>(aCount), T(1));
    std::vector<double> runs;
    for (int i = 0; i < 6; ++i) {
        aComm.Barrier(); // nobody waits for a late process inside the sum
        const auto start = std::chrono::steady_clock::now();
        aComm.SumArray(data.data(), aCount);
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    runs.erase(runs.begin()); // the first touches fresh memory
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

} // namespace

int main()
{
    TClusterComm comm;
    // 1920 x 1080 x 4 lanes; the median counts 16 thresholds per lane.
    const int64_t lanes = int64_t(1920) * 1080 * 4;
    struct TCase {
        const char* Name;
        int64_t Bytes;
        double Seconds;
    } cases[] = {
        {"median, 16-bit counts", lanes * 16 * 2, SecondsToSum<uint16_t>(comm, lanes * 16)},
        {"median, 32-bit counts", lanes * 16 * 4, SecondsToSum<uint32_t>(comm, lanes * 16)},
        {"average, 64-bit sums", lanes * 8, SecondsToSum<uint64_t>(comm, lanes)},
    };
    if (comm.Rank() == 0)
        for (const TCase& c : cases)
            std::printf("%d processes, %-22s %7.1f MiB per process: %.3f s (%.2f GB/s)\n", comm.Size(), c.Name,
                        c.Bytes / 1048576.0, c.Seconds, c.Bytes / c.Seconds / 1e9);
    return 0;
}
