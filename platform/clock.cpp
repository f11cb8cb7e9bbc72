#include "platform/clock.h"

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
    const int64_t deadline = Platform_TimeMicros() + micros;
    if (micros > kSpinMicros) {
        const int64_t coarse = micros - kSpinMicros;
        timespec req{static_cast<time_t>(coarse / 1000000), static_cast<long>((coarse % 1000000) * 1000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &req) != 0) {
        }
    }
    while (Platform_TimeMicros() < deadline) std::this_thread::yield();
}
