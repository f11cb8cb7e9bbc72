#include "platform/clock.h"

#include <cerrno>
#include <ctime>
#include <thread>

namespace {
// Below this, the system's sleep is too coarse to trust; spin the rest.
constexpr int64_t kSpinMicros = 1000;
}

int64_t Platform_TimeMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void Platform_SleepMicros(int64_t micros)
{
    if (micros <= 0) return;
    const int64_t now = Platform_TimeMicros();
    const int64_t deadline = micros > INT64_MAX - now ? INT64_MAX : now + micros;
    if (micros > kSpinMicros) {
        // An absolute wake-up time, so a sleep cut short by a signal resumes
        // towards the same moment instead of drifting.
        const int64_t wake = deadline - kSpinMicros;
        const timespec at{static_cast<time_t>(wake / 1000000), static_cast<long>((wake % 1000000) * 1000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
        }
    }
    while (Platform_TimeMicros() < deadline) std::this_thread::yield();
}
