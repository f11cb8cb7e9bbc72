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

#include "runner/core/game_step.h"    // g_AutomaticDrawing
#include "runner/core/room_switch.h"  // g_PendingRoom

// Pending-room codes: besides -1 (nothing) and room indices.
inline constexpr int32_t ROOM_END_GAME = -100;
inline constexpr int32_t ROOM_RESTART_GAME = -200;
inline constexpr int32_t ROOM_LOAD_GAME = -300;
inline constexpr int32_t ROOM_QUIT = -400;

// Frame state, read by the step, the debugger and the built-in variables.
extern bool g_Running;                // the main loop runs while set
extern bool g_QuitRequested;          // set with g_Running's clearing by a window close
extern bool g_PausedForDebugger;
extern bool g_FrameLimiting;          // off: frames do not wait
extern bool g_RuntimeVersion2;
extern bool g_ManualVsync;
extern bool g_RelaunchPending;        // a next game is queued (the pending room becomes -400)
extern int g_SleepMargin;             // milliseconds
extern int32_t g_TargetRate;          // frames per second of this frame
extern int32_t g_Fps;                 // frames counted in the last whole second
extern float g_FpsReal;               // the rate the last frame's step and drawing would allow
extern int32_t g_PendingWindowCountdown;
extern int64_t g_LoopStart;           // microseconds; the step's delta time starts here

// The room and step services the frame drives. They belong to the rooms and
// the step; until those are linked in, a frame has no room (paced at 60) and
// runs no step, and room changes are not acted on.
struct MainLoopLinks {
    void (*doAStep)() = nullptr;
    void (*startGame)() = nullptr;
    void (*endGame)() = nullptr;
    void (*switchRoom)(int32_t room) = nullptr;
    void (*applyGameLoad)() = nullptr;
    int32_t* (*currentRoomSpeed)() = nullptr;  // the current room's speed, null without a room
    void (*announceGamepads)() = nullptr;
};
void MainLoop_SetLinks(const MainLoopLinks& links);
const MainLoopLinks& MainLoop_Links();

// Runs one frame; returns the rate it was paced at (60 after a quit).
int64_t Mainloop_Process();
// Resets the frame timing just before the first frame.
void EnterMainLoop();

// Waits that many microseconds (at most three seconds), pumping messages in
// the last sleep-margin milliseconds.
void Timing_Sleep(int64_t micros);
void Timing_Wait(int64_t micros);

// The frame-rate source of runtime version 2.
class CTimingSource {
public:
    void Reset();
    void Update();
    void SetFixedFPS(double rate);
    double GetFPS() const;
    int64_t Total() const { return m_total; }
    double FixedRate() const { return m_fixedRate; }
    void SetPaused(bool paused) { m_paused = paused; }

private:
    int64_t m_total = 0;
    int64_t m_lastSample = 0;
    bool m_paused = false;
    double m_fixedRate = 0.0;
    int64_t m_lastDelta = 0;
};
CTimingSource& Timing_Source();

// Puts every frame-timing value back to its start-up state.
void MainLoop_Reset();
