// The CPU count threads are sized by: quota parsing and the affinity bound.
#include "UsableCpus.h"

#include <gtest/gtest.h>
#include <sched.h>

// QuotaCpus takes the text of a cpu.max file, or, when that text is empty, a quota and period in
// the same units. Fractions round up, so 1.5 CPUs gives 2 and any positive quota gives at least 1.
// Returns 0 for no limit, unreadable text, a negative quota or a zero period.
TEST(UsableCpus, QuotaInWholeCpus)
{
    using usable_cpus_detail::QuotaCpus;
    struct TCase {
        const char* CpuMax;
        int64_t Quota, Period;
        int32_t Expected;
    } cases[] = {
        {"max 100000", -1, 0, 0},    {"100000 100000", -1, 0, 1}, {"150000 100000", -1, 0, 2},
        {"50000 100000", -1, 0, 1},  {"garbage", -1, 0, 0},       {"", -1, 100000, 0},
        {"", 200000, 100000, 2},      {"", 1, 100000, 1},          {"", 100000, 0, 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(QuotaCpus(QString::fromLatin1(c.CpuMax), c.Quota, c.Period), c.Expected) << c.CpuMax << " " << c.Quota;
}

TEST(UsableCpus, NeverMoreThanTheAffinityMaskAllows)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // sched_getaffinity with pid 0 reads this thread's mask, which UsableCpus must never exceed.
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    EXPECT_GE(UsableCpus(), 1);
    EXPECT_LE(UsableCpus(), CPU_COUNT(&set));
}
