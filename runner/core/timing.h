#pragma once
// The microsecond clock of the main loop: a raw monotonic counter read once
// at start-up as the base; times are microseconds since that base. Tests put
// a fake clock and a fake sleep in place of the real ones, so frame pacing is
// checked without waiting.

#include <cstdint>

// Reads the base count; called once at start-up.
void Timing_Init();
// Microseconds since Timing_Init (since the counter's origin before it).
uint64_t Timing_Time();
// The raw counter reading taken by Timing_Init (0 before it). With a clock
// installed in place of the counter, the clock is the raw counter: its
// reading at Timing_Init is the base.
uint64_t Timing_BaseCount();

// The clock and the coarse sleep behind Timing_Time and Timing_Sleep. Null
// for either restores the real one. Install the clock before Timing_Init so
// that the base comes from it.
using TimingClock = uint64_t (*)();
using TimingCoarseSleep = void (*)(int64_t micros);
void Timing_SetSource(TimingClock clock, TimingCoarseSleep sleep);
// Sleeps with the current coarse sleep (the system's, or the test's).
void Timing_CoarseSleep(int64_t micros);
// Sleeps that many microseconds: precisely (an absolute wake-up with a fine
// timer slack, no spinning) with the system's sleep, through the test's
// sleep otherwise.
void Timing_FineSleep(int64_t micros);
// Whether a test's sleep stands in for the system's.
bool Timing_SleepReplaced();
