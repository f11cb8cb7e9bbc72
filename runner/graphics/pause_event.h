#pragma once
// The pause event: when the window loses activation to another application
// the window procedure registers it; once a step it becomes the paused state
// that os_is_paused reports for exactly that one step. Main thread only.

void OS_RegisterPauseEvent();
// Once per step: a registered event turns into one paused step.
void OS_ProcessPauseEvent();
bool OS_IsPaused();
// Both flags off (start-up).
void OS_ResetPauseEvent();
