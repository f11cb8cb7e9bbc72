#include "platform/clock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

// The times this thread has blocked (given up the processor of its own
// accord). Being preempted by a busy machine does not count.
long BlockedCount()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

}  // namespace

TEST(PlatformClock, IsMonotonicAndSleepReachesItsDeadline)
{
    const int64_t start = Platform_TimeMicros();
    const long blocked = BlockedCount();
    Platform_SleepMicros(3000);
    const int64_t slept = Platform_TimeMicros() - start;
    EXPECT_GE(slept, 3000) << "a sleep must never end early";
    EXPECT_GT(BlockedCount(), blocked) << "the sleep blocked the thread";
    EXPECT_GE(Platform_TimeMicros(), start + slept);
}

// However long a loaded machine takes to run it, a sleep of no time, or to
// a moment already past, never blocks the thread.
TEST(PlatformClock, NonPositiveSleepsAndPastDeadlinesDoNotBlock)
{
    const long blocked = BlockedCount();
    Platform_SleepMicros(0);
    Platform_SleepMicros(-5);
    Platform_SleepMicros(INT64_MIN);
    Platform_SleepUntil(Platform_TimeMicros() - 1);
    Platform_SleepUntil(0);
    EXPECT_EQ(BlockedCount(), blocked);
}
