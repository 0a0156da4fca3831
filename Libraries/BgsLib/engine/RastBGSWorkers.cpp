#include "RastBGSWorkers.h"

#include "UsableCpus.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PELUNDO_PAUSE() _mm_pause()
#else
#define PELUNDO_PAUSE() std::this_thread::yield()
#endif

namespace bgs {

namespace {

// A worker spins this long for the next band before it sleeps; bands of one
// build follow each other within microseconds.
constexpr int kSpinRounds = 4000;
// Ranges per thread: a little slack so that a thread slowed down by another
// program on the machine does not hold the others back.
constexpr int32_t kRangesPerThread = 4;

class TWorkerPool {
public:
    explicit TWorkerPool(int32_t aWorkers)
    {
        for (int32_t i = 0; i < aWorkers; ++i)
            FThreads.emplace_back([this, i] { WorkerLoop(i); });
    }

    ~TWorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            FStop = true;
        }
        FWake.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }

    int32_t Workers() const { return static_cast<int32_t>(FThreads.size()); }

    // Caller must hold FUse. Waits only for the workers that joined in time: one
    // that wakes after the caller has closed the job finds nothing to do, so a
    // worker slowed down by other programs never holds the caller up.
    void Run(int32_t aCount, int32_t aWorkers, const std::function<void(int32_t, int32_t)>& aTask)
    {
        const int32_t ranges = std::min(aCount, (aWorkers + 1) * kRangesPerThread);
        {
            std::lock_guard<std::mutex> lock(FLock);
            FTask = &aTask;
            FCount = aCount;
            FRanges = ranges;
            FNext.store(0, std::memory_order_relaxed);
            FWanted = aWorkers;
            FOpen = true;
            FGeneration.fetch_add(1, std::memory_order_release);
        }
        FWake.notify_all();
        RunRanges(aTask, aCount, ranges);
        std::unique_lock<std::mutex> lock(FLock);
        FOpen = false;
        FDone.wait(lock, [this] { return FActive == 0; });
        FTask = nullptr;
    }

    std::mutex FUse; // one caller at a time

private:
    void RunRanges(const std::function<void(int32_t, int32_t)>& aTask, int32_t aCount, int32_t aRanges)
    {
        for (;;) {
            const int32_t r = FNext.fetch_add(1, std::memory_order_relaxed);
            if (r >= aRanges)
                return;
            const int32_t first = static_cast<int32_t>(static_cast<int64_t>(aCount) * r / aRanges);
            const int32_t last = static_cast<int32_t>(static_cast<int64_t>(aCount) * (r + 1) / aRanges);
            aTask(first, last);
        }
    }

    void WorkerLoop(int32_t aIndex)
    {
        uint64_t seen = 0;
        for (;;) {
            for (int i = 0; i < kSpinRounds && FGeneration.load(std::memory_order_acquire) == seen; ++i)
                PELUNDO_PAUSE();
            const std::function<void(int32_t, int32_t)>* task;
            int32_t count, ranges;
            {
                std::unique_lock<std::mutex> lock(FLock);
                FWake.wait(lock, [&] { return FStop || FGeneration.load(std::memory_order_acquire) != seen; });
                if (FStop)
                    return;
                seen = FGeneration.load(std::memory_order_acquire);
                if (!FOpen || aIndex >= FWanted)
                    continue;
                ++FActive;
                task = FTask;
                count = FCount;
                ranges = FRanges;
            }
            RunRanges(*task, count, ranges);
            std::lock_guard<std::mutex> lock(FLock);
            if (--FActive == 0)
                FDone.notify_one();
        }
    }

    std::vector<std::thread> FThreads;
    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FDone;
    bool FStop = false;
    std::atomic<uint64_t> FGeneration{0};
    const std::function<void(int32_t, int32_t)>* FTask = nullptr;
    int32_t FCount = 0;
    int32_t FRanges = 0;
    int32_t FWanted = 0;
    bool FOpen = false;   // workers may still join the current job
    int32_t FActive = 0;  // workers inside the current job
    std::atomic<int32_t> FNext{0};
};

TWorkerPool& Pool()
{
    static TWorkerPool pool(HardwareThreads() - 1);
    return pool;
}

} // namespace

int32_t HardwareThreads() { return UsableCpus(); }

void ParallelFor(int32_t aCount, int32_t aThreads, const std::function<void(int32_t, int32_t)>& aTask)
{
    if (aCount <= 0)
        return;
    if (aThreads > 1 && aCount > 1) {
        TWorkerPool& pool = Pool();
        const int32_t workers = std::min({aThreads - 1, pool.Workers(), aCount - 1});
        std::unique_lock<std::mutex> use(pool.FUse, std::try_to_lock);
        if (workers > 0 && use.owns_lock()) {
            pool.Run(aCount, workers, aTask);
            return;
        }
    }
    aTask(0, aCount);
}

} // namespace bgs
