// The CPUs the process may use, from its affinity mask and its cgroup's CPU quota.
#include "UsableCpus.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <sched.h>
#include <thread>

namespace {

// Reads at most 4096 bytes as Latin-1, trimmed of surrounding whitespace. A file that is missing
// or cannot be opened gives an empty string, which every caller here treats as no value.
QString ReadSmallFile(const QString& aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.read(4096)).trimmed();
}

int32_t AffinityCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // pid 0 asks for the calling thread's mask, and CPU_COUNT counts the CPUs it allows.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    // Used when the mask cannot be read or allows no CPU. hardware_concurrency may report 0, so 1
    // is the floor.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int32_t>(n);
}

// The process's own cgroup folder below the mount point: "0::/a/b" (v2) or "N:cpu,cpuacct:/a/b" (v1).
QString CgroupPath(const QString& aController)
{
    // Each line is "hierarchy:controllers:path". An empty aController picks the v2 line (hierarchy
    // 0, no controllers); otherwise it picks the v1 line whose comma-separated controllers include
    // it.
    const QStringList lines = ReadSmallFile(QStringLiteral("/proc/self/cgroup")).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList parts = line.split(QLatin1Char(':'));
        if (parts.size() < 3)
            continue;
        const QStringList controllers = parts[1].split(QLatin1Char(','));
        // The path is rejoined from the third field on, so colons inside it survive. For example,
        // "4:cpu,cpuacct:/a/b" with "cpu" gives "/a/b".
        if ((aController.isEmpty() && parts[0] == QLatin1String("0") && parts[1].isEmpty()) ||
            (!aController.isEmpty() && controllers.contains(aController)))
            return parts.mid(2).join(QLatin1Char(':'));
    }
    // Empty when no line matches, which leaves callers at the mount root.
    return {};
}

int32_t CgroupQuotaCpus()
{
    // cgroup v2 is tried first, in the process's own folder. An empty or missing cpu.max moves on
    // to v1.
    const QString v2 = QStringLiteral("/sys/fs/cgroup") + CgroupPath({});
    const QString cpuMax = ReadSmallFile(v2 + QStringLiteral("/cpu.max"));
    if (!cpuMax.isEmpty())
        return usable_cpus_detail::QuotaCpus(cpuMax, -1, 0);
    for (const QString& mount : {QStringLiteral("/sys/fs/cgroup/cpu,cpuacct"), QStringLiteral("/sys/fs/cgroup/cpu")}) {
        // Each v1 mount is tried at the process's own folder and then at the mount root, which
        // covers a container that sees its own cgroup as the root.
        for (const QString& dir : {mount + CgroupPath(QStringLiteral("cpu")), mount}) {
            bool quotaOk = false, periodOk = false;
            const int64_t quota = ReadSmallFile(dir + QStringLiteral("/cpu.cfs_quota_us")).toLongLong(&quotaOk);
            const int64_t period = ReadSmallFile(dir + QStringLiteral("/cpu.cfs_period_us")).toLongLong(&periodOk);
            // The first folder where both numbers parse decides, even when the quota is -1, which
            // QuotaCpus turns into 0.
            if (quotaOk && periodOk)
                return usable_cpus_detail::QuotaCpus({}, quota, period);
        }
    }
    return 0;
}

} // namespace

namespace usable_cpus_detail {

int32_t QuotaCpus(const QString& aCpuMax, int64_t aV1Quota, int64_t aV1Period)
{
    int64_t quota = aV1Quota, period = aV1Period;
    if (!aCpuMax.isEmpty()) {
        const QStringList parts = aCpuMax.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A "max" quota means no limit. A text that is not exactly two fields also counts as no
        // quota.
        if (parts.size() != 2 || parts[0] == QLatin1String("max"))
            return 0;
        bool quotaOk = false, periodOk = false;
        quota = parts[0].toLongLong(&quotaOk);
        period = parts[1].toLongLong(&periodOk);
        if (!quotaOk || !periodOk)
            return 0;
    }
    // cgroup v1 writes -1 for no limit, so any non-positive number means no quota.
    if (quota <= 0 || period <= 0)
        return 0;
    // Rounds up: "150000 100000" gives (150000 + 99999) / 100000 = 2, and "50000 100000" gives 1.
    // The cap keeps the int32 cast in range.
    return static_cast<int32_t>(std::min<int64_t>((quota + period - 1) / period, 1 << 20));
}

} // namespace usable_cpus_detail

int32_t UsableCpus()
{
    // A function-local static is initialised once, even under concurrent first calls.
    static const int32_t n = [] {
        const int32_t affinity = AffinityCpus();
        const int32_t quota = CgroupQuotaCpus();
        // The quota can only lower the affinity count. With 8 allowed CPUs, quota 2 gives 2 and
        // quota 0 keeps 8.
        return std::max(1, quota > 0 ? std::min(affinity, quota) : affinity);
    }();
    return n;
}
