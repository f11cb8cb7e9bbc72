// The raw counter is CLOCK_MONOTONIC in nanoseconds (a frequency of 1e9).
// The frame pacing around this clock belongs to the main loop, not here.

#include "runner/core/timing.h"

#include <ctime>

namespace {

constexpr uint64_t COUNTER_FREQUENCY = 1000000000u;
uint64_t g_baseCount = 0;

uint64_t ReadCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * COUNTER_FREQUENCY + static_cast<uint64_t>(now.tv_nsec);
}

}  // namespace

void Timing_Init() { g_baseCount = ReadCounter(); }

uint64_t Timing_Time() { return (ReadCounter() - g_baseCount) / (COUNTER_FREQUENCY / 1000000u); }

uint64_t Timing_BaseCount() { return g_baseCount; }
