#pragma once
// One frame of the game and the clock that paces it.
//
// A frame waits until one period of the target rate has passed since the
// previous frame's wait ended (sleeping the bulk, then pumping messages and
// reading the clock for the last sleep-margin milliseconds), then runs the
// step and presents, then acts on the pending room. There is no catch-up: a
// frame that overran its period waits 0. The wait is the only pacing of the
// frame rate: the GL swap interval stays 0 except under manual vertical sync,
// where this wait is 0 and the swap paces instead.

#include <cstdint>

#include "runner/core/frame_clock.h"
#include "runner/core/message_pump.h"  // g_Running
#include "runner/engine/game_step.h"    // g_AutomaticDrawing
#include "runner/engine/room_switch.h"  // g_PendingRoom

// Frame state, read by the step, the debugger and the built-in variables.
extern bool g_PausedForDebugger;
extern bool g_FrameLimiting;          // off: frames do not wait
extern bool g_RuntimeVersion2;
extern bool g_RelaunchPending;        // a next game is queued (the pending room becomes -400)
extern int64_t g_LoopStart;           // microseconds; the step's delta time starts here

// Runs one frame; returns the rate it was paced at (60 after a quit).
int64_t Mainloop_Process();
// Resets the frame timing just before the first frame.
void EnterMainLoop();


// Puts every frame-timing value back to its start-up state.
void MainLoop_Reset();
