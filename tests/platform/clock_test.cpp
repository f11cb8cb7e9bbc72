#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(PlatformClock, IsMonotonicAndSleepReachesItsDeadline)
{
    const int64_t start = Platform_TimeMicros();
    Platform_SleepMicros(3000);
    const int64_t slept = Platform_TimeMicros() - start;
    EXPECT_GE(slept, 3000) << "a sleep must never end early";
    EXPECT_GE(Platform_TimeMicros(), start + slept);
}

TEST(PlatformClock, NonPositiveSleepReturnsAtOnce)
{
    const int64_t start = Platform_TimeMicros();
    Platform_SleepMicros(0);
    Platform_SleepMicros(-5);
    EXPECT_LT(Platform_TimeMicros() - start, 1000000);
}
