// The raw counter is CLOCK_MONOTONIC in nanoseconds (a frequency of 1e9).
// The frame pacing around this clock belongs to the main loop, not here.

#include "runner/core/timing.h"

#include <ctime>

#include "platform/clock.h"


namespace {

constexpr uint64_t COUNTER_FREQUENCY = 1000000000u;
uint64_t g_baseCount = 0;
// The installed clock's reading at Timing_Init: its base.
uint64_t g_sourceBase = 0;
TimingClock g_clock = nullptr;
TimingCoarseSleep g_sleep = nullptr;

uint64_t ReadCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * COUNTER_FREQUENCY + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

void Timing_Init()
{
    g_baseCount = ReadCounter();
    g_sourceBase = g_clock != nullptr ? g_clock() : 0;
}

uint64_t Timing_Time()
{
    if (g_clock != nullptr) return g_clock();
    return (ReadCounter() - g_baseCount) / (COUNTER_FREQUENCY / 1000000u);
}

uint64_t Timing_BaseCount() { return g_clock != nullptr ? g_sourceBase : g_baseCount; }

void Timing_SetSource(TimingClock clock, TimingCoarseSleep sleep)
{
    g_clock = clock;
    g_sleep = sleep;
}

void Timing_CoarseSleep(int64_t micros)
{
    if (micros <= 0) return;
    if (g_sleep != nullptr) {
        g_sleep(micros);
        return;
    }
    // The system sleep alone: the spin of the fine part is Timing_Sleep's.
    timespec duration{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
    while (nanosleep(&duration, &duration) != 0) {
    }
}

void Timing_FineSleep(int64_t micros)
{
    if (micros <= 0) return;
    if (g_sleep != nullptr) {
        g_sleep(micros);
        return;
    }
    Platform_SleepMicros(micros);
}

bool Timing_SleepReplaced() { return g_sleep != nullptr; }
