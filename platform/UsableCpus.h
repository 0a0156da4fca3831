#pragma once
// How many threads the process can actually run at once: the CPUs its affinity mask
// allows, lowered by a cgroup CPU quota (containers, systemd slices).
#include <QString>
#include <cstdint>

// At least 1. Read once; later calls return the same number.
int32_t UsableCpus();

namespace usable_cpus_detail {
// The quota in whole CPUs (rounded up), 0 when none: cgroup v2's cpu.max ("max 100000" or
// "50000 100000") or cgroup v1's cfs quota and period.
int32_t QuotaCpus(const QString& aCpuMax, int64_t aV1Quota, int64_t aV1Period);
} // namespace usable_cpus_detail
