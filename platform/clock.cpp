/*
 * Reads the monotonic clock in microseconds and blocks a thread until a moment on that same clock;
 * the relative sleep is turned into an absolute one.
 */
#include "platform/clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace {

// The timer slack of a thread that sleeps to deadlines, in nanoseconds.
constexpr unsigned long kFineSlack = 1000;
thread_local bool t_fineSlack = false;

}  // namespace

int64_t Platform_TimeMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepUntil(int64_t deadline)
{
    if (deadline <= Platform_TimeMicros()) return;
    if (!t_fineSlack) {
        prctl(PR_SET_TIMERSLACK, kFineSlack, 0, 0, 0);
        t_fineSlack = true;
    }
    // A deadline of 2500000 becomes 2 seconds and 500000000 nanoseconds.
    const timespec at{static_cast<time_t>(deadline / 1000000), static_cast<long>((deadline % 1000000) * 1000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
}

void Platform_SleepMicros(int64_t micros)
{
    if (micros <= 0) return;
    const int64_t now = Platform_TimeMicros();
    // Compares before adding, so a huge wait becomes INT64_MAX instead of overflowing.
    Platform_SleepUntil(micros > INT64_MAX - now ? INT64_MAX : now + micros);
}
