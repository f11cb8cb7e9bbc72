#include "runner/engine/main_loop.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/core/message_pump.h"
#include "runner/core/timing.h"
#include "runner/core/threads.h"
#include "runner/engine/runner_entry.h"
#include "runner/graphics/display.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/window_proc.h"
#include "runner/room/room.h"
#include "runner/script/variable_registry.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

constexpr int64_t PERIOD_60 = 1000000 / 60;  // 16666 µs
constexpr int64_t READ_STEP = 100;
// At most this many readings of the clock a frame makes besides its wait
// and its game's own: the loop's few, and two for each section the debug
// overlay times (the wait, and the step's collection, input, update,
// drawing and scrolling).
constexpr int64_t FRAME_READS = 24;
// The sound device's thread would read the fake clock as real time passes.
const std::vector<std::string> kSwitches = {"-noaudio"};

// The time from one frame's end to the next, measured on the fake clock.
std::vector<int64_t> FrameTimes(RunnerHarness& harness, int frames)
{
    std::vector<int64_t> times;
    uint64_t last = FakeClock::Now();
    for (int i = 0; i < frames; ++i) {
        harness.Step(1);
        times.push_back(static_cast<int64_t>(FakeClock::Now() - last));
        last = FakeClock::Now();
    }
    return times;
}

// Code that takes reads x READ_STEP of the fake clock: it reads current_time
// that many times, and each reading moves the clock on by one read step.
void TakeTime(BytecodeGame::Code& code, int reads)
{
    code.PushInt(0).PopVar(kLocal, "reads");
    const BytecodeBuilder::Label again = code.Asm().NewLabel();
    code.Asm().Bind(again);
    code.PushBuiltin("current_time").PopVar(kLocal, "now");
    code.PushVar(kLocal, "reads").PushInt(1).Add().PopVar(kLocal, "reads");
    code.PushVar(kLocal, "reads").PushInt(reads).Compare(kLess);
    code.Asm().Branch(OP_BT, again);
}

// One room of the given speed whose worker counts its steps in global.steps;
// each step takes stepReads clock readings, and the room's creation code
// (part of the start-up) startReads.
std::vector<uint8_t> WorkingGame(int32_t speed, int stepReads, int startReads = 0)
{
    BytecodeGame game;
    BytecodeGame::Code& created = game.AddCode("gml_RoomCC_rm_work_0_Create");
    created.PushInt(0).PopVar(kGlobal, "steps");
    if (startReads > 0) TakeTime(created, startReads);
    BytecodeGame::Code& step = game.AddCode("gml_Object_oWorker_Step_0");
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    if (stepReads > 0) TakeTime(step, stepReads);
    const int worker = game.AddObject("oWorker", {{ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_work", created.Index());
    game.Room(room).speed = speed;
    game.AddInstance(room, worker);
    return game.Build();
}

int64_t ThreadCpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

double ReadBuiltIn(const char* name)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &value);
    return value.val;
}

double ReadGlobal(RunnerHarness& harness, const char* name)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    EXPECT_TRUE(harness.ReadGlobal(name, value)) << name;
    return value.val;
}

TEST(MainLoop, WithoutARoomFramesArePacedAtSixty)
{
    RunnerHarness harness;  // no game: no room
    harness.Start();
    const int sleepsBefore = FakeClock::SleepCount();
    const std::vector<int64_t> times = FrameTimes(harness, 120);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], PERIOD_60, 4 * READ_STEP) << "frame " << i << " lasts one period of 60 frames per second";
    }
    EXPECT_EQ(FakeClock::SleepCount() - sleepsBefore, 240) << "each frame sleeps the bulk, pumps, then sleeps to its end";
    EXPECT_EQ(g_TargetRate, 60);
    EXPECT_NEAR(g_Fps, 60, 1) << "the frames counted in the last whole second";
}

TEST(MainLoop, AStepsWorkIsPartOfThePeriodNotAddedToIt)
{
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(WorkingGame(60, 50), kSwitches).ok);  // the step takes 5 ms
    const int sleepsBefore = FakeClock::SleepCount();
    const std::vector<int64_t> times = FrameTimes(harness, 120);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], PERIOD_60, 4 * READ_STEP) << "frame " << i << " lasts one period of its room speed 60";
    }
    EXPECT_EQ(FakeClock::SleepCount() - sleepsBefore, 240) << "each frame sleeps the bulk, pumps, then sleeps to its end";
    EXPECT_EQ(ReadGlobal(harness, "steps"), 120) << "every frame ran the game's step";
}

// The step's delta time and the two frame rates, as the game's variables
// delta_time, fps and fps_real read them.
TEST(MainLoop, TheGameReadsTheStepTimeAndTheFrameRatesOfTheLoop)
{
    RunnerHarness harness;
    // The first room's creation code takes three seconds of the start-up; each
    // step takes 5 ms.
    const uint64_t before = FakeClock::Now();
    ASSERT_TRUE(harness.Load(WorkingGame(60, 50, 30000), kSwitches).ok);
    ASSERT_GE(FakeClock::Now() - before, 3000000u);
    harness.Step(1);
    // One period and the few readings between the end of the first wait and the step.
    EXPECT_NEAR(ReadBuiltIn("delta_time"), PERIOD_60, 5 * READ_STEP)
        << "the first step is timed from the loop start, not from the clock's base before start-up";
    EXPECT_EQ(ReadBuiltIn("fps"), 0) << "no whole second has passed";

    FrameTimes(harness, 90);
    EXPECT_NEAR(ReadBuiltIn("delta_time"), PERIOD_60, 4 * READ_STEP) << "one period between the starts of two steps";
    EXPECT_NEAR(ReadBuiltIn("fps"), 60, 1) << "the frames of the last whole second";
    // The work is the step's 5 ms and the frame's own few readings of the clock.
    const double fpsReal = ReadBuiltIn("fps_real");
    EXPECT_LE(fpsReal, 1000000.0 / 5000) << "the rate the 5 ms of work alone would allow";
    EXPECT_GE(fpsReal, 1000000.0 / (5000 + FRAME_READS * READ_STEP)) << "the wait is not part of the work";
}

TEST(MainLoop, TheCoarseSleepLeavesTheSleepMarginToThePumpAndTheSleepToTheEnd)
{
    RunnerHarness harness;
    harness.Start();
    g_SleepMargin = 10;
    FakeClock::SetReadStep(1);
    const int64_t sleptBefore = FakeClock::SleptMicros();
    const int sleepsBefore = FakeClock::SleepCount();
    harness.Step(1);
    // The frame waits about one period (less the few readings since the loop
    // started); the coarse sleep covers all but the last 10 ms of it, and
    // after a pump the rest is slept to the end rather than spun.
    ASSERT_EQ(FakeClock::SleepCount() - sleepsBefore, 2);
    const int64_t slept = FakeClock::SleptMicros() - sleptBefore;
    EXPECT_EQ(slept - FakeClock::LastSleep(), 6000) << "16.6 ms wait less a 10 ms margin, in whole milliseconds";
    EXPECT_GT(FakeClock::LastSleep(), 10000);
    EXPECT_LE(FakeClock::LastSleep(), PERIOD_60 - 6000) << "the second sleep ends at the frame's end";
}

TEST(MainLoop, AWakeUpALittleLateDoesNotPushTheFollowingFramesLater)
{
    RunnerHarness harness;  // no room: 60 frames per second
    harness.Start();
    FrameTimes(harness, 2);
    FakeClock::SetSleepOvershoot(700);
    const uint64_t before = FakeClock::Now();
    FrameTimes(harness, 60);
    EXPECT_NEAR(static_cast<double>(FakeClock::Now() - before), 60.0 * PERIOD_60, 700 + 4 * READ_STEP)
        << "the frames keep their times: the lateness is not added to every period";

    // Woken later than a quarter period: the frame ends when it woke, and
    // the next is a whole period after that (no catch-up).
    FakeClock::SetSleepOvershoot(8000);
    const std::vector<int64_t> late = FrameTimes(harness, 1);
    FakeClock::SetSleepOvershoot(0);
    const std::vector<int64_t> after = FrameTimes(harness, 1);
    EXPECT_GT(late[0], PERIOD_60 + PERIOD_60 / 4);
    EXPECT_NEAR(after[0], PERIOD_60, 4 * READ_STEP);
}

TEST(MainLoop, AnOverrunFrameWaitsNothingAndIsNotCaughtUp)
{
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(WorkingGame(60, 300), kSwitches).ok);  // 30 ms, twice the period
    harness.Step(1);
    const int sleepsBefore = FakeClock::SleepCount();
    const std::vector<int64_t> times = FrameTimes(harness, 5);
    for (int64_t t : times) {
        EXPECT_GE(t, 30000);
        EXPECT_LE(t, 30000 + FRAME_READS * READ_STEP) << "a slow frame is followed at once, no catch-up";
    }
    EXPECT_EQ(FakeClock::SleepCount(), sleepsBefore) << "no frame slept";
}

TEST(MainLoop, ManualVsyncLeavesThePacingToThePresent)
{
    RunnerHarness harness;
    g_ManualVsync = true;
    harness.Start();
    const std::vector<int64_t> times = FrameTimes(harness, 5);
    for (int64_t t : times) {
        EXPECT_LT(t, FRAME_READS * READ_STEP) << "with manual vertical sync the frame does not wait";
    }
}

TEST(MainLoop, ARoomSpeedOfZeroPacesAtOneFramePerSecondAndBecomesOne)
{
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(WorkingGame(0, 0), kSwitches).ok);
    ASSERT_NE(Run_Room, nullptr);
    harness.Step(1);
    const std::vector<int64_t> times = FrameTimes(harness, 2);
    EXPECT_EQ(Run_Room->m_speed, 1) << "the room's speed reads 1 afterwards";
    EXPECT_NEAR(times[1], 1000000, 4 * READ_STEP) << "paced at one frame per second";
}

TEST(MainLoop, AClockGoingBackwardsGivesNoNegativeElapsedTime)
{
    RunnerHarness harness;
    harness.Start();
    harness.Step(2);
    FakeClock::Set(FakeClock::Now() - 500000);  // half a second back
    const uint64_t before = FakeClock::Now();
    harness.Step(1);
    // Besides the wait, the frame and its step read the clock a few times (each read moves it).
    EXPECT_LE(static_cast<int64_t>(FakeClock::Now() - before), PERIOD_60 + FRAME_READS * READ_STEP)
        << "the frame waits at most one period, not the half second the clock went back";
}

// Four rooms, each with a driver whose step does what global.action asks
// (1 room_goto(3), 2 game_restart(), 3 game_end()) once; the drivers print
// "start" and "end" in the game start and game end events.
std::vector<uint8_t> DrivenGame()
{
    BytecodeGame game;
    BytecodeGame::Code& created = game.AddCode("gml_RoomCC_rm_0_Create");
    created.PushInt(0).PopVar(kGlobal, "action");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oDriver_Step_0");
    step.PushVar(kGlobal, "action").PopVar(kLocal, "asked");
    step.PushInt(0).PopVar(kGlobal, "action");
    const std::pair<int, std::function<void(BytecodeGame::Code&)>> actions[] = {
        {1, [](BytecodeGame::Code& c) { c.PushInt(3).CallAndDrop("room_goto", 1); }},
        {2, [](BytecodeGame::Code& c) { c.CallAndDrop("game_restart", 0); }},
        {3, [](BytecodeGame::Code& c) { c.CallAndDrop("game_end", 0); }},
    };
    for (const auto& [asked, act] : actions) {
        const BytecodeBuilder::Label skip = step.Asm().NewLabel();
        step.PushVar(kLocal, "asked").PushInt(asked).Compare(kEqual);
        step.Asm().Branch(OP_BF, skip);
        act(step);
        step.Asm().Bind(skip);
    }
    BytecodeGame::Code& started = game.AddCode("gml_Object_oDriver_Other_2");
    started.Print("start");
    BytecodeGame::Code& ended = game.AddCode("gml_Object_oDriver_Other_3");
    ended.Print("end");
    const int driver = game.AddObject(
        "oDriver", {{ev_step, 0, step.Index()}, {ev_other, 2, started.Index()}, {ev_other, 3, ended.Index()}});
    for (int i = 0; i < 4; ++i) {
        const int room = game.AddRoom("rm_" + std::to_string(i), i == 0 ? created.Index() : -1);
        game.AddInstance(room, driver);
    }
    return game.Build();
}

TEST(MainLoop, PendingRoomsAreActedOnAtTheEndOfTheFrame)
{
    TempFolder folder("zb_main_loop");
    const std::filesystem::path log = folder.Path() / "log.txt";
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(DrivenGame(), {"-noaudio", "-output", log.string()}).ok) << ReadFileText(log);
    const int actionId = Code_Variable_FindGlobal("action") + 100000;
    auto ask = [&](int action) {
        RValue value = RValue_MakeReal(action);
        ASSERT_TRUE(Variable_SetGlobal(actionId, ARRAY_INDEX_NONE, &value));
    };
    harness.Step(1);
    ASSERT_EQ(Run_RoomIndex, 0);

    const int64_t presented = GR_Display_FrameCounts().presented;
    ask(1);
    harness.Step(1);
    EXPECT_EQ(Run_RoomIndex, 3) << "room_goto(3) switched rooms at the end of the frame";
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented) << "a frame that switches rooms is not presented";

    std::string text = ReadFileText(log);
    const size_t before = text.size();
    ask(2);
    std::srand(1);
    harness.Step(1);
    const int afterRestart = std::rand();
    text = ReadFileText(log).substr(before);
    EXPECT_EQ(text, "end\nstart\n") << "a restart ends and starts the game in one frame";
    EXPECT_EQ(Run_RoomIndex, 0) << "the restarted game is in its first room";
    std::srand(2101988);
    EXPECT_EQ(afterRestart, std::rand()) << "the C library's generator is seeded with 2101988 again";

    // No run command writes any other negative value; one the frame meets is dropped.
    g_PendingRoom = -7;
    harness.Step(1);
    EXPECT_EQ(g_PendingRoom, -1) << "an unknown code is dropped and never used as a room index";
    EXPECT_EQ(Run_RoomIndex, 0);
    EXPECT_TRUE(g_Running);

    ask(3);
    EXPECT_EQ(harness.Step(1), 60);
    EXPECT_FALSE(g_Running) << "ending the game stops the main loop";
}

TEST(MainLoop, AQuitDuringTheWaitEndsTheFrameWithoutItsStep)
{
    Thread_SetMainThreadMarker(true);
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    {
        RunnerHarness harness;
        ASSERT_TRUE(harness.Load(WorkingGame(60, 0), kSwitches).ok);
        harness.Step(1);
        Platform_PostQuit();
        EXPECT_EQ(harness.Step(1), 60);
        EXPECT_FALSE(g_Running);
        EXPECT_TRUE(g_QuitRequested);
        EXPECT_EQ(ReadGlobal(harness, "steps"), 1) << "the frame whose wait saw the quit ran no step";
    }
    Platform_Shutdown();
}

// The main loop's turns on the real clock and the real message queue, with
// the runner's own sleep margin (most of each wait spent serving messages):
// a message waiting when a frame begins has reached the window procedure
// when the turn ends, no frame ends before its time on the 60 Hz beat, nor
// reads a delta_time shorter than the real time since the first, and the
// thread sleeps through the waits instead of spinning. A loaded machine only
// makes frames later, so nothing here bounds them from above: how closely
// the beat is kept is measured by bench/frame_pace_bench.
TEST(MainLoop, OnTheRealClockEveryFramePumpsAndKeepsItsTimesWhileTheThreadSleeps)
{
    constexpr uint32_t VK_A = 0x41;
    constexpr int FRAMES = 60;
    static int s_keys = 0;
    Thread_SetMainThreadMarker(true);
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    {
        RunnerHarness harness;
        ASSERT_TRUE(harness.Load(WorkingGame(60, 0), kSwitches).ok);
        Timing_SetSource(nullptr, nullptr);
        g_SleepMargin = 10;  // the harness puts the game's back
        harness.Start();
        ProcessMessages();  // nothing left over from the start-up
        s_keys = 0;
        Platform_SetWindowProcedure([](const WindowMessage& message) {
            if ((message.message == wm::KEYDOWN || message.message == wm::KEYUP) && message.wParam == VK_A) ++s_keys;
            return GR_Window_Proc(message);
        });
        Runner_Frame();
        Runner_Frame();
        int64_t deltas = 0;
        const int64_t cpu = ThreadCpuMicros();
        const int64_t start = Platform_TimeMicros();
        for (int i = 0; i < FRAMES; ++i) {
            ASSERT_TRUE(Platform_SendKey(VK_A, i % 2 == 0));
            Runner_Frame();
            EXPECT_EQ(s_keys, i + 1) << "frame " << i << " pumped the message that waited when it began";
            // The frame before the first ended on its beat, so frame i ends
            // i periods after it at the earliest.
            EXPECT_GE(Platform_TimeMicros() - start, i * PERIOD_60) << "frame " << i << " ended before its time";
            deltas += static_cast<int64_t>(ReadBuiltIn("delta_time"));
        }
        const int64_t wall = Platform_TimeMicros() - start;
        const int64_t spent = ThreadCpuMicros() - cpu;
        GR_Window_InstallProc();
        EXPECT_EQ(ReadGlobal(harness, "steps"), FRAMES + 2);
        EXPECT_GE(deltas, (FRAMES - 1) * PERIOD_60) << "the steps' delta_time adds up to at least the time they took";
        // Sleeping costs next to no processor time however late the wake-ups
        // come; a loop that spun would spend most of the wall time, and on a
        // loaded machine still more than a quarter of it.
        EXPECT_LT(spent, wall / 4) << "the waits were slept, not spun";
    }
    Platform_Shutdown();
}

TEST(TimingSource, FixedRateStepsAndMeasuredRate)
{
    FakeClock clock;
    CTimingSource source;
    source.SetFixedFPS(30.0);
    source.Update();
    source.Update();
    EXPECT_EQ(source.Total(), 2 * 33333) << "each update adds 1e6 / 30 truncated";
    EXPECT_DOUBLE_EQ(source.GetFPS(), 30.0);

    CTimingSource measured;
    EXPECT_DOUBLE_EQ(measured.GetFPS(), 30.0) << "no delta yet reads 30";
    FakeClock::SetReadStep(0);
    measured.Update();
    FakeClock::Advance(20000);
    measured.Update();
    EXPECT_DOUBLE_EQ(measured.GetFPS(), 50.0) << "a 20 ms delta is 50 frames per second";
    measured.SetPaused(true);
    const int64_t total = measured.Total();
    FakeClock::Advance(20000);
    measured.Update();
    EXPECT_EQ(measured.Total(), total) << "paused time is not added";
}

}  // namespace
