// All times are microseconds of Timing_Time. The frame's wait is measured
// from the end of the previous frame's wait, so the time the step and the
// drawing took is part of the period, not added to it. A wait that the
// system ended a little late counts as ended at its deadline, so that such
// lateness does not add up from frame to frame.

#include "runner/engine/main_loop.h"

#include "runner/audio/audio.h"

#include <algorithm>
#include <cstdlib>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/engine/game_step.h"
#include "runner/engine/room_switch.h"
#include "runner/engine/startup.h"
#include "runner/core/timing.h"
#include "runner/debugger/debugger.h"
#include "runner/debugger/profiler.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/virtual_key_draw.h"
#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/sound/sound_async.h"

bool g_PausedForDebugger = false;
bool g_FrameLimiting = true;
bool g_RuntimeVersion2 = false;
bool g_RelaunchPending = false;
int64_t g_LoopStart = 0;

namespace {

constexpr int64_t MICROS_PER_SECOND = 1000000;
constexpr int64_t LONGEST_FRAME_WAIT = 1000000;
constexpr int32_t DEFAULT_RATE = 60;
constexpr unsigned C_LIBRARY_SEED = 2101988;
// The most a wake-up may come after the wait's deadline and still count as
// on time (and at most a quarter of the period).
constexpr int64_t LATE_WAKE_TOLERANCE = 4000;

int64_t g_LastFrameEnd = 0;
int64_t g_SecondMark = 0;
int32_t g_FrameCount = 0;

int64_t Now() { return static_cast<int64_t>(Timing_Time()); }

// The current room's speed, made at least 1 in the room itself; 60 without a room.
int32_t RoomRate()
{
    if (Run_Room == nullptr) return DEFAULT_RATE;
    if (Run_Room->m_speed <= 0) Run_Room->m_speed = 1;
    return Run_Room->m_speed;
}

int32_t TruncatedSourceRate()
{
    // GetFPS is positive and at most 1e6 here (a delta of at least 1 µs or a
    // positive fixed rate); clamp anyway so no conversion can overflow.
    const double fps = Timing_Source().GetFPS();
    if (!(fps >= 1.0)) return 1;
    if (fps > 1000000.0) return 1000000;
    return static_cast<int32_t>(fps);
}

int32_t FrameRate()
{
    if (g_RuntimeVersion2) {
        Timing_Source().Update();
        return Timing_Source().FixedRate() > 0.0 ? TruncatedSourceRate() : DEFAULT_RATE;
    }
    return RoomRate();
}

int64_t FrameWait(int32_t rate, int64_t elapsed)
{
    // Version 2 without a fixed rate runs unpaced.
    if (g_RuntimeVersion2 && !(Timing_Source().FixedRate() > 0.0)) return 0;
    double wait = 1000000.0 / static_cast<double>(rate) - static_cast<double>(elapsed);
    if (wait < 0.0) wait = 0.0;
    // rate >= 1 keeps the wait within one second before the cap.
    int64_t micros = static_cast<int64_t>(wait);
    if (static_cast<float>(micros) > static_cast<float>(LONGEST_FRAME_WAIT)) micros = LONGEST_FRAME_WAIT;
    return micros;
}

// When the frame's wait ended: the deadline it slept to when the thread woke
// only a little after it, so the frames keep their times as if it had woken
// on the dot; else the time read now (a frame that overran is not caught up).
int64_t WaitEnd(int64_t deadline, int64_t now, int32_t rate)
{
    const int64_t tolerance = std::min<int64_t>(LATE_WAKE_TOLERANCE, MICROS_PER_SECOND / rate / 4);
    return now >= deadline && now - deadline <= tolerance ? deadline : now;
}

// Acts on the pending room at the end of a frame; false when the frame ends
// the game loop.
bool ActOnPendingRoom()
{
    const int32_t pending = g_PendingRoom;
    if (pending == -1) return true;
    if (pending == ROOM_PENDING_END_GAME || pending == ROOM_PENDING_QUIT) {
        g_Running = false;
        return false;
    }
    if (pending == ROOM_PENDING_RESTART) {
        EndGame();
        Gamepad_PostDiscovered();
        StartGame();
        std::srand(C_LIBRARY_SEED);
        return true;
    }
    if (pending == ROOM_PENDING_LOAD) {
        Game_ApplyPendingLoad();
        return true;
    }
    if (pending >= 0) {
        SwitchRoom(pending);
        return true;
    }
    // No run command writes any other negative value; should one appear it
    // must never reach the room switch as an index.
    DebugConsole->Output("Ignoring unknown pending room %d\n", pending);
    g_PendingRoom = -1;
    return true;
}

// The rate the frame's own work (step and drawing, not the wait) would allow;
// work shorter than the clock's microsecond counts as one microsecond.
void MeasureWork(int64_t workStart)
{
    const int64_t work = Now() - workStart;
    g_FpsReal = static_cast<float>(1000000.0 / static_cast<double>(work > 0 ? work : 1));
}

}  // namespace

int64_t Mainloop_Process()
{
    Profiler::BeginFrame();
    // The profiler's bracket closes the frame on every way out of it, and the
    // debugger link is served last.
    struct FrameEnd {
        ~FrameEnd()
        {
            Profiler::EndFrame();
            Debug_Tick();
        }
    } frameEnd;
    ProfileScope frameSection(PROFILE_ENGINE, PROFILE_Mainloop_Process);
    MemoryManager_FrameTick();
    g_PausedForDebugger = Debug_IsPaused();

    // The wait's section opens before the frame's start is read and closes
    // after its end is, so that its own readings of the clock fall in the
    // time the next wait makes up for instead of lengthening the frame.
    // A debugger may turn the wait off.
    const bool timedWait = g_FrameLimiting && !Debug_FrameTimingOff();
    if (timedWait) Debug_TimingBegin(0xFF804040u, "TimingWait");
    int64_t frameStart = Now();
    if (frameStart < g_LastFrameEnd) g_LastFrameEnd = frameStart;

    const int32_t rate = FrameRate();
    g_TargetRate = rate;
    const int64_t elapsed = frameStart - g_LastFrameEnd;

    int64_t wait = FrameWait(rate, elapsed);

    if (timedWait) {
        if (g_ManualVsync) wait = 0;
        ProfileScope section(PROFILE_ENGINE, PROFILE_RoomSpeedSync);
        Timing_Wait(wait);
    }

    if (!g_Running) {
        if (timedWait) Debug_TimingEnd();
        return DEFAULT_RATE;
    }

    const int64_t now = Now();
    if (g_SecondMark > now) g_SecondMark = now;
    g_LastFrameEnd = timedWait && wait > 0 ? WaitEnd(frameStart + wait, now, rate) : now;
    if (timedWait) Debug_TimingEnd();
    if (now / MICROS_PER_SECOND > g_SecondMark / MICROS_PER_SECOND) {
        g_Fps = g_FrameCount;
        g_FrameCount = 0;
        g_SecondMark = now;
    }
    ++g_FrameCount;
    // Also while paused for the debugger: fades and the engine's tick go on.
    {
        ProfileScope section(PROFILE_ENGINE, PROFILE_SoundTick);
        SoundTick();
    }

    if (!g_PausedForDebugger) {
        if (g_PendingWindowCountdown > 1) {
            GR_Window_Update();
            --g_PendingWindowCountdown;
        } else if (g_PendingWindowCountdown == 1) {
            GR_D3D_ResetDisplay();
            g_PendingWindowCountdown = 0;
        }
        const int64_t workStart = Now();
        IO_SnapshotPointers();
        {
            ProfileScope section(PROFILE_ENGINE, PROFILE_Start_Frame);
            Start_Frame();
        }
        Sound_DispatchAsyncEvents();
        if (g_ProfilingThisFrame) Profiler::BeginStep();
        DoAStep();
        if (g_ProfilingThisFrame) Profiler::EndStep();
        IO_DrawVirtualKeys();
        MeasureWork(workStart);
        {
            ProfileScope section(PROFILE_ENGINE, PROFILE_End_Frame);
            End_Frame(g_PendingRoom < 0 && g_AutomaticDrawing);
        }
        // zbk_player_run asked for another game: this one ends with the frame.
        if (g_RelaunchPending || Runner_Process().nextGame.has_value()) g_PendingRoom = ROOM_PENDING_QUIT;
        if (!ActOnPendingRoom()) return DEFAULT_RATE;
    }

    if (g_RuntimeVersion2) return TruncatedSourceRate();
    return RoomRate();
}

void EnterMainLoop()
{
    g_LastFrameEnd = g_SecondMark = Now();
    g_Fps = 0;
    g_FrameCount = 0;
    ProcessMessages();
    StartupConsole->Output("**********************************.\n");
    StartupConsole->Output("Entering main loop.\n");
    StartupConsole->Output("**********************************.\n");
    g_LoopStart = Now();
    // The first step's delta time runs from here, not from the clock's base.
    g_StepPreviousTime = static_cast<uint64_t>(g_LoopStart);
}


void MainLoop_Reset()
{
    g_PendingRoom = -1;
    g_Running = false;
    g_QuitRequested = false;
    Runner_QuitTaken();
    g_PausedForDebugger = false;
    g_FrameLimiting = true;
    g_AutomaticDrawing = true;
    g_RelaunchPending = false;
    g_TargetRate = DEFAULT_RATE;
    g_Fps = 0;
    g_FpsReal = 0.0f;
    g_DeltaTime = 0;
    g_StepPreviousTime = 0;
    g_PendingWindowCountdown = 0;
    g_LastFrameEnd = 0;
    g_SecondMark = 0;
    g_FrameCount = 0;
    g_LoopStart = 0;
    Timing_Source() = CTimingSource{};
}
