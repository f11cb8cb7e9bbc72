#include "tests/support/runner_harness.h"

#include "runner/asset/asset_chunks.h"
#include "runner/core/startup.h"
#include "runner/core/timing.h"
#include "runner/core/variable_registry.h"
#include "runner/object/object_runtime.h"
#include "runner/room/room_table.h"
#include "runner/script/value.h"

namespace {

uint64_t g_now = 0;
int64_t g_slept = 0;
int g_sleeps = 0;
std::function<void()> g_step;

int64_t g_readStep = 100;

// Each reading moves the clock on a little, as real time passes while the
// frame spins on the clock; otherwise the spin would never end.
uint64_t ClockNow()
{
    const uint64_t now = g_now;
    g_now += static_cast<uint64_t>(g_readStep);
    return now;
}

void ClockSleep(int64_t micros)
{
    g_now += static_cast<uint64_t>(micros);
    g_slept += micros;
    ++g_sleeps;
}

}  // namespace

FakeClock::FakeClock()
{
    g_now = 1000000;
    g_slept = 0;
    g_sleeps = 0;
    g_readStep = 100;
    Timing_SetSource(ClockNow, ClockSleep);
}

FakeClock::~FakeClock() { Timing_SetSource(nullptr, nullptr); }

uint64_t FakeClock::Now() { return g_now; }
void FakeClock::SetReadStep(int64_t micros) { g_readStep = micros; }
void FakeClock::Advance(int64_t micros) { g_now += static_cast<uint64_t>(micros); }
void FakeClock::Set(uint64_t micros) { g_now = micros; }
int64_t FakeClock::SleptMicros() { return g_slept; }
int FakeClock::SleepCount() { return g_sleeps; }

RunnerHarness::RunnerHarness()
    : m_savedLinks(MainLoop_Links()), m_savedManualVsync(g_ManualVsync), m_savedSleepMargin(g_SleepMargin)
{
    MainLoop_Reset();
    Object_InstallLinks();
    MainLoopLinks links = m_savedLinks;
    links.doAStep = [] {
        if (g_step) g_step();
    };
    MainLoop_SetLinks(links);
}

RunnerHarness::~RunnerHarness()
{
    g_step = nullptr;
    MainLoop_SetLinks(m_savedLinks);
    MainLoop_Reset();
    g_ManualVsync = m_savedManualVsync;
    g_SleepMargin = m_savedSleepMargin;
    Runner_UnloadGame();
}

LoadResult RunnerHarness::Load(const std::vector<uint8_t>& container)
{
    if (LoadResult r = Runner_ScanHeaders(container.data(), container.size()); !r.ok) return r;
    if (LoadResult r = LoadGameData(); !r.ok) return r;
    Room_LoadOrder(GameData_Get().header);
    if (!PrepareGame()) return LoadResult::Failure("the game's preparation failed");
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
    for (int i = 0; i < frames && g_Running; ++i) rate = Mainloop_Process();
    return rate;
}

void RunnerHarness::OnStep(std::function<void()> step) { g_step = std::move(step); }

bool RunnerHarness::ReadGlobal(const char* name, RValue& value)
{
    const int slot = Code_Variable_FindGlobal(name);
    if (slot < 0) return false;
    return Variable_GetGlobal(slot + 100000, -1, &value);
}
