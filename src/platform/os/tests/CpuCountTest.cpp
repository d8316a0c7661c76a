// UsableCpuCount: the count of the calling thread's affinity mask, not of the
// machine.
#include <plexa_os/SysCalls.h>

#include <gtest/gtest.h>

#include <sched.h>

using namespace plexa::os;

TEST(UsableCpuCount, FollowsTheAffinityMask)
{
    cpu_set_t saved;
    CPU_ZERO(&saved);
    ASSERT_EQ(sched_getaffinity(0, sizeof(saved), &saved), 0);
    EXPECT_EQ(UsableCpuCount(), CPU_COUNT(&saved));

    // The first one and the first two processors of the mask.
    for (int want : {1, 2}) {
        if (CPU_COUNT(&saved) < want)
            continue;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < want; ++cpu)
            if (CPU_ISSET(cpu, &saved)) {
                CPU_SET(cpu, &some);
                ++taken;
            }
        const bool confined = sched_setaffinity(0, sizeof(some), &some) == 0;
        const int counted = UsableCpuCount();
        sched_setaffinity(0, sizeof(saved), &saved);
        ASSERT_TRUE(confined);
        EXPECT_EQ(counted, want);
    }
}
