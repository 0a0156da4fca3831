#pragma once
// The one place where the background engine splits work across threads: a small
// pool of persistent workers, so that handing a band of rows over costs
// microseconds, not a thread start.
#include <cstdint>
#include <functional>

namespace bgs {

// Threads the process can run at once (at least 1): its affinity mask and CPU quota.
int32_t HardwareThreads();

// Calls aTask(first, last) on consecutive ranges that cover 0 .. aCount-1, using
// up to aThreads threads, the calling thread among them; returns when all ranges
// are done. Runs everything on the calling thread when aThreads <= 1 or when the
// pool is already serving another caller.
void ParallelFor(int32_t aCount, int32_t aThreads, const std::function<void(int32_t, int32_t)>& aTask);

} // namespace bgs
