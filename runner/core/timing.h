#pragma once
// The microsecond clock of the main loop: a raw monotonic counter read once
// at start-up as the base; times are microseconds since that base.

#include <cstdint>

// Reads the base count; called once at start-up.
void Timing_Init();
// Microseconds since Timing_Init (since the counter's origin before it).
uint64_t Timing_Time();
// The raw counter reading taken by Timing_Init (0 before it).
uint64_t Timing_BaseCount();
