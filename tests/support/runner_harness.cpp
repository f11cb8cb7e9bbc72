/*
 * Runs the runner inside a test process on simulated time. The clock is kept in file-level
 * variables because the timing module is given plain functions, so two fake clocks would share one
 * state. A harness installs the clock first, Load begins a runner turn, Step runs frames in it,
 * and the destructor ends the turn and restores the settings it saved.
 */
#include "tests/support/runner_harness.h"

#include <atomic>
#include <string>
#include <thread>

#include "platform/headless.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/engine/runner_entry.h"
#include "runner/engine/startup.h"
#include "runner/core/timing.h"
#include "runner/script/variable_registry.h"
#include "runner/object/object_runtime.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"
#include "runner/engine/container_loader.h"

namespace {

// Read by the runner's other threads too (the audio device's mixer, the
// streaming threads), so atomic.
std::atomic<uint64_t> g_now{0};
// The thread that constructed the FakeClock; frames must be stepped from it, or their readings
// would not move time.
std::thread::id g_frameThread;
int64_t g_slept = 0;
int g_sleeps = 0;
int64_t g_lastSleep = 0;
int64_t g_readStep = 100;
int64_t g_overshoot = 0;

// Each reading by the frames' thread moves the clock on a little, as real
// time passes while the frame spins on the clock; otherwise the spin would
// never end. Other threads read it without moving it: they run at the
// machine's pace, so what they moved would differ from run to run.
uint64_t ClockNow()
{
    if (std::this_thread::get_id() != g_frameThread) return g_now.load();
    // Returns the time before the step: from 1000000 with a step of 100, successive readings give
    // 1000000, 1000100, 1000200.
    return g_now.fetch_add(static_cast<uint64_t>(g_readStep));
}

void ClockSleep(int64_t micros)
{
    // The overshoot moves the clock but is left out of the totals: a sleep of 5000 with an
    // overshoot of 300 advances 5300 and records 5000.
    g_now += static_cast<uint64_t>(micros + g_overshoot);
    g_slept += micros;
    g_lastSleep = micros;
    ++g_sleeps;
}

}  // namespace

// Every variable is reset before the source is installed, so nothing carries over from an earlier
// clock.
FakeClock::FakeClock(uint64_t start)
{
    g_now = start;
    g_frameThread = std::this_thread::get_id();
    g_slept = 0;
    g_sleeps = 0;
    g_lastSleep = 0;
    g_readStep = 100;
    g_overshoot = 0;
    Timing_SetSource(ClockNow, ClockSleep);
}

FakeClock::~FakeClock() { Timing_SetSource(nullptr, nullptr); }

// Unlike a reading by the runner through ClockNow, this leaves the time where it is.
uint64_t FakeClock::Now() { return g_now.load(); }
void FakeClock::SetReadStep(int64_t micros) { g_readStep = micros; }
void FakeClock::SetSleepOvershoot(int64_t micros) { g_overshoot = micros; }
void FakeClock::Advance(int64_t micros) { g_now += static_cast<uint64_t>(micros); }
void FakeClock::Set(uint64_t micros) { g_now = micros; }
int64_t FakeClock::SleptMicros() { return g_slept; }
int FakeClock::SleepCount() { return g_sleeps; }
int64_t FakeClock::LastSleep() { return g_lastSleep; }

// Members are built in declaration order, so the fake clock is in place before the frame state is
// reset.
RunnerHarness::RunnerHarness(HarnessFrames, uint64_t clockStart)
    : m_clock(clockStart), m_capture(std::make_unique<EndingErrorCapture>()), m_savedManualVsync(g_ManualVsync), m_savedSleepMargin(g_SleepMargin)
{
    MainLoop_Reset();
}

RunnerHarness::~RunnerHarness()
{
    // A harness that never called Load has no turn to end, and skips this.
    if (m_turnStarted) {
        // The end of the runner's turn, as after its last frame.
        const auto endTurn = [] {
            Runner_EndTurn();
            Runner_ResetGlobals();
        };
        // Run through the capture, as the start is, so that an error ending the process comes back
        // as a value instead of leaving the destructor.
        m_capture->Run(endTurn);
        Console_SetOutputFile("");
        Console_SetDebugOutputFile("");
        Platform_SetHeadless(false);
        Console_SetHeadless(false);
        Runner_Switches() = RunnerSwitches{};
    }
    MainLoop_Reset();
    g_ManualVsync = m_savedManualVsync;
    g_SleepMargin = m_savedSleepMargin;
    // Unloading comes while the capture still exists. The temporary folder and then the fake clock
    // go only after this body, as members are destroyed in reverse order.
    Runner_UnloadGame();
    m_capture.reset();
}

LoadResult RunnerHarness::Load(const std::vector<uint8_t>& container, const std::vector<std::string>& switches,
                               const std::vector<std::pair<std::string, std::string>>& files)
{
    m_folder = std::make_unique<TempFolder>("zb_harness");
    for (const auto& [name, content] : files) WriteFileText(m_folder->Path() / name, content);
    const std::filesystem::path game = m_folder->Path() / "game.win";
    // The explicit length keeps zero bytes in the container from cutting the file short.
    WriteFileText(game, std::string(reinterpret_cast<const char*>(container.data()), container.size()));
    std::vector<std::string> commandLine = {"runner", "-game", game.string()};
    commandLine.insert(commandLine.end(), switches.begin(), switches.end());

    // Set before the start runs, so a start that fails halfway is still ended by the destructor.
    m_turnStarted = true;
    const auto startTurn = [&commandLine] { Runner_BeginTurn(commandLine); };
    const std::optional<EndingErrorThrown> ending = m_capture->Run(startTurn);
    if (ending) {
        return LoadResult::Failure("the start-up ended the process with exit code " + std::to_string(ending->exitCode) +
                                   ": " + ending->what());
    }
    // A failed step does not have to raise an ending error, so this flag is checked separately.
    if (Runner_Process().startupFailed) return LoadResult::Failure("a start-up step failed");
    return LoadResult::Success();
}

void RunnerHarness::Start()
{
    g_Running = true;
    EnterMainLoop();
}

int64_t RunnerHarness::Step(int frames)
{
    int64_t rate = 0;
    // The running flag is tested before each frame, so a game that ends stops the loop early. If
    // no frame runs, the rate is 0.
    for (int i = 0; i < frames && g_Running; ++i) rate = Mainloop_Process();
    return rate;
}

bool RunnerHarness::ReadGlobal(const char* name, RValue& value)
{
    const int slot = Code_Variable_FindGlobal(name);
    if (slot < 0) return false;
    // Global slots are passed with 100000 added, so slot 3 is asked for as 100003. When the name
    // is not found, value is left untouched.
    return Variable_GetGlobal(slot + 100000, ARRAY_INDEX_NONE, &value);
}
