/*
 * Two flags turn a registered event into a paused state that lasts from one OS_ProcessPauseEvent
 * call to the next.
 */
#include "runner/graphics/pause_event.h"

#include "runner/core/console.h"

namespace {

struct PauseEventState {
    bool registered = false;
    bool paused = false;
};
PauseEventState g_Pause;

}  // namespace

void OS_RegisterPauseEvent() { g_Pause.registered = true; }

void OS_ProcessPauseEvent()
{
    // Tested first, so an event registered while already paused keeps the state on for another
    // step.
    if (g_Pause.registered) {
        DebugConsole->Output("Pause event has been registered for this frame\n");
        g_Pause.paused = true;
        g_Pause.registered = false;
    } else if (g_Pause.paused) {
        DebugConsole->Output("Pause event has been unregistered\n");
        g_Pause.paused = false;
    }
}

bool OS_IsPaused() { return g_Pause.paused; }
void OS_ResetPauseEvent() { g_Pause = PauseEventState{}; }
