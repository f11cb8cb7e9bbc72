#pragma once
// Monotonic time and precise sleeping. The clock never goes backwards and is
// unaffected by changes of the wall-clock time, so frame timing can rely on it.

#include <cstdint>

// Microseconds since an arbitrary fixed point (the first call's epoch is not 0).
int64_t Platform_TimeMicros();

// Sleeps until Platform_TimeMicros reaches the deadline, blocked the whole
// time: one absolute wake-up on the monotonic clock, resumed towards the same
// moment after a signal, with the calling thread's timer slack made fine so
// the system wakes it within microseconds rather than the default 50.
void Platform_SleepUntil(int64_t deadline);

// Sleeps for the given number of microseconds, as Platform_SleepUntil.
void Platform_SleepMicros(int64_t micros);
