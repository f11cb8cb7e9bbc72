#include "runner/engine/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "runner/core/threads.h"
#include "runner/graphics/display.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "tests/support/runner_harness.h"

namespace {

constexpr int64_t PERIOD_60 = 1000000 / 60;  // 16666 µs
constexpr int64_t READ_STEP = 100;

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

TEST(MainLoop, WithoutARoomFramesArePacedAtSixtyBySleepThenSpin)
{
    RunnerHarness harness;
    harness.OnStep([] { FakeClock::Advance(5000); });  // the step takes 5 ms
    harness.Start();
    const int sleepsBefore = FakeClock::SleepCount();
    const std::vector<int64_t> times = FrameTimes(harness, 120);
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_NEAR(times[i], PERIOD_60, 4 * READ_STEP) << "frame " << i << " lasts one period of 60 frames per second";
    }
    EXPECT_EQ(FakeClock::SleepCount() - sleepsBefore, 120) << "each frame sleeps once, then spins the margin";
    EXPECT_EQ(g_TargetRate, 60);
    EXPECT_NEAR(g_Fps, 60, 1) << "the frames counted in the last whole second";
}

// The step's delta time and the two frame rates, as the game's variables
// delta_time, fps and fps_real read them.
TEST(MainLoop, TheGameReadsTheStepTimeAndTheFrameRatesOfTheLoop)
{
    Variable_BuiltIn_Init();
    auto read = [](const char* name) {
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &value);
        return value.val;
    };
    RunnerHarness harness;
    harness.OnStep([] {
        DoAStep();
        FakeClock::Advance(5000);  // the step's work
    });
    FakeClock::Advance(3000000);  // start-up took three seconds
    harness.Start();
    harness.Step(1);
    EXPECT_NEAR(read("delta_time"), PERIOD_60, 4 * READ_STEP)
        << "the first step is timed from the loop start, not from the clock's base before start-up";
    EXPECT_EQ(read("fps"), 0) << "no whole second has passed";

    FrameTimes(harness, 90);
    EXPECT_NEAR(read("delta_time"), PERIOD_60, 4 * READ_STEP) << "one period between the starts of two steps";
    EXPECT_NEAR(read("fps"), 60, 1) << "the frames of the last whole second";
    EXPECT_NEAR(read("fps_real"), 1000000.0 / 5000, 10) << "the rate the 5 ms of work alone would allow";
}

TEST(MainLoop, TheCoarseSleepLeavesTheSleepMarginToTheSpin)
{
    RunnerHarness harness;
    harness.Start();
    g_SleepMargin = 10;
    FakeClock::SetReadStep(1);
    const int64_t sleptBefore = FakeClock::SleptMicros();
    harness.Step(1);
    // The frame waits about one period (less the few readings since the loop
    // started); the system sleep covers all but the last 10 ms of it.
    const int64_t slept = FakeClock::SleptMicros() - sleptBefore;
    EXPECT_EQ(slept, 6000) << "16.6 ms wait less a 10 ms margin, in whole milliseconds";
}

TEST(MainLoop, AnOverrunFrameWaitsNothingAndIsNotCaughtUp)
{
    RunnerHarness harness;
    harness.OnStep([] { FakeClock::Advance(30000); });  // twice the period
    harness.Start();
    harness.Step(1);
    const int sleepsBefore = FakeClock::SleepCount();
    const std::vector<int64_t> times = FrameTimes(harness, 5);
    for (int64_t t : times) EXPECT_NEAR(t, 30000, 4 * READ_STEP) << "a slow frame is followed at once, no catch-up";
    EXPECT_EQ(FakeClock::SleepCount(), sleepsBefore) << "no frame slept";
}

TEST(MainLoop, ManualVsyncLeavesThePacingToThePresent)
{
    RunnerHarness harness;
    g_ManualVsync = true;
    harness.Start();
    const std::vector<int64_t> times = FrameTimes(harness, 5);
    for (int64_t t : times) EXPECT_LT(t, 1000) << "with manual vertical sync the frame does not wait";
}

TEST(MainLoop, ARoomSpeedOfZeroPacesAtOneFramePerSecondAndBecomesOne)
{
    RunnerHarness harness;
    static int32_t speed = 0;
    speed = 0;
    MainLoopLinks links = MainLoop_Links();
    links.currentRoomSpeed = [] { return &speed; };
    MainLoop_SetLinks(links);
    harness.Start();
    harness.Step(1);
    const std::vector<int64_t> times = FrameTimes(harness, 2);
    EXPECT_EQ(speed, 1) << "the room's speed reads 1 afterwards";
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
    // Besides the wait, the frame reads the clock a few times (each read moves it).
    EXPECT_LE(static_cast<int64_t>(FakeClock::Now() - before), PERIOD_60 + 6 * READ_STEP)
        << "the frame waits at most one period, not the half second the clock went back";
}

TEST(MainLoop, PendingRoomsAreActedOnAtTheEndOfTheFrame)
{
    RunnerHarness harness;
    static std::vector<std::string> calls;
    calls.clear();
    MainLoopLinks links = MainLoop_Links();
    links.switchRoom = [](int32_t room) { calls.push_back("switch " + std::to_string(room)); };
    links.endGame = [] { calls.push_back("end"); };
    links.startGame = [] { calls.push_back("start"); };
    MainLoop_SetLinks(links);
    harness.Start();

    const int64_t presented = GR_Display_FrameCounts().presented;
    harness.OnStep([] { g_PendingRoom = 3; });
    harness.Step(1);
    EXPECT_EQ(calls, std::vector<std::string>{"switch 3"});
    EXPECT_EQ(GR_Display_FrameCounts().presented, presented) << "a frame that switches rooms is not presented";

    calls.clear();
    harness.OnStep([] { g_PendingRoom = ROOM_PENDING_RESTART; });
    std::srand(1);
    harness.Step(1);
    EXPECT_EQ((std::vector<std::string>{"end", "start"}), calls) << "a restart ends and starts the game in one frame";
    const int afterRestart = std::rand();
    std::srand(2101988);
    EXPECT_EQ(afterRestart, std::rand()) << "the C library's generator is seeded with 2101988 again";

    harness.OnStep([] { g_PendingRoom = -7; });
    harness.Step(1);
    EXPECT_EQ(g_PendingRoom, -1) << "an unknown code is dropped and never used as a room index";
    EXPECT_TRUE(g_Running);

    harness.OnStep([] { g_PendingRoom = ROOM_PENDING_END_GAME; });
    EXPECT_EQ(harness.Step(1), 60);
    EXPECT_FALSE(g_Running) << "ending the game stops the main loop";
}

TEST(MainLoop, AQuitDuringTheWaitEndsTheFrameWithoutItsStep)
{
    Thread_SetMainThreadMarker(true);
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    RunnerHarness harness;
    int steps = 0;
    harness.OnStep([&] { ++steps; });
    harness.Start();
    harness.Step(1);
    Platform_PostQuit();
    EXPECT_EQ(harness.Step(1), 60);
    EXPECT_FALSE(g_Running);
    EXPECT_TRUE(g_QuitRequested);
    EXPECT_EQ(steps, 1) << "the frame whose wait saw the quit ran no step";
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
