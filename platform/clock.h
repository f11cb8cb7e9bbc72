#pragma once
// Monotonic time and precise sleeping. The clock never goes backwards and is
// unaffected by changes of the wall-clock time, so frame timing can rely on it.

#include <cstdint>

// Microseconds since an arbitrary fixed point (the first call's epoch is not 0).
int64_t Platform_TimeMicros();

// Sleeps for about the given number of microseconds: the bulk with the system's
// sleep, the last stretch by spinning, so a frame ends close to its deadline.
void Platform_SleepMicros(int64_t micros);
