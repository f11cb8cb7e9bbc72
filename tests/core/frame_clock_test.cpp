// The frame wait on the real message queue: the part of the wait that pumps
// messages is spent asleep, not spinning, and still hands each message over
// as it arrives.

#include "runner/core/frame_clock.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/core/message_pump.h"
#include "runner/core/threads.h"
#include "runner/core/timing.h"

namespace {

constexpr uint32_t VK_A = 0x41;

std::atomic<int64_t> g_KeyDownAt{-1};

// A wait's clock that only the test moves, so that however late a loaded
// machine runs the threads, the wait cannot run out before the key comes.
std::atomic<uint64_t> g_WaitClock{0};
uint64_t WaitClock() { return g_WaitClock.load(); }
// Longer than any wait: moving the clock this far ends one.
constexpr uint64_t PAST_ANY_WAIT = 10000000;

int64_t RecordKeyDown(const WindowMessage& message)
{
    if (message.message == wm::KEYDOWN && message.wParam == VK_A && g_KeyDownAt.load() < 0) {
        g_KeyDownAt = Platform_TimeMicros();
        g_WaitClock += PAST_ANY_WAIT;
    }
    return 0;
}

int64_t ThreadCpuMicros()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return (static_cast<int64_t>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

class FrameWait : public ::testing::Test {
protected:
    void SetUp() override
    {
        Thread_SetMainThreadMarker(true);
        ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
        ProcessMessages();  // nothing left over from earlier tests
        Platform_SetWindowProcedure(RecordKeyDown);
        g_KeyDownAt = -1;
        m_margin = g_SleepMargin;
        g_SleepMargin = 1000;  // the whole wait is the part that pumps
        g_Running = true;
    }
    void TearDown() override
    {
        Timing_SetSource(nullptr, nullptr);
        g_SleepMargin = m_margin;
        g_Running = false;
        g_QuitRequested = false;
        Runner_QuitTaken();
        Platform_SetWindowProcedure(nullptr);
        Platform_Shutdown();
    }
    int m_margin = 0;
};

constexpr int64_t WAIT = 300000;
// A wait that spun would cost the whole 300 ms; blocked, it costs the pumps.
constexpr int64_t MOST_CPU = WAIT / 5;

// The wait's clock stands still until the window procedure has the key, so
// the wait can only end after it. Waiting for messages, the thread wakes
// when one arrives, or when the wait's own timeout (the longest wait, three
// seconds) runs out; a key that came with the timeout was not pumped as it
// arrived.
TEST_F(FrameWait, AKeyTypedDuringTheWaitIsHandedOverAtOnceWithoutSpinning)
{
    constexpr int64_t LONGEST_WAIT = 3000000;
    g_SleepMargin = 3000;  // the whole wait pumps
    g_WaitClock = 1000;
    Timing_SetSource(WaitClock, nullptr);
    const int64_t start = Platform_TimeMicros();
    std::thread typist([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Platform_SendKey(VK_A, true);
        // A wait that never hands the key over still ends, for the checks.
        for (int i = 0; i < 6000 && g_KeyDownAt.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (g_KeyDownAt.load() < 0) g_WaitClock += PAST_ANY_WAIT;
    });
    const int64_t cpu = ThreadCpuMicros();
    Timing_Sleep(LONGEST_WAIT);
    const int64_t spent = ThreadCpuMicros() - cpu;
    typist.join();
    ASSERT_GE(g_KeyDownAt.load(), 0) << "the key reached the window procedure";
    EXPECT_LT(g_KeyDownAt.load() - start, LONGEST_WAIT - 2000) << "the key woke the wait; it did not wait for the timeout";
    // Spinning until the key came would have cost at least the typist's
    // 100 ms (less only when a loaded machine held the spin back).
    EXPECT_LT(spent, MOST_CPU) << "the thread slept between the pumps";
}

// The pump stops at a quit request and leaves what follows it queued: the
// rest of the wait must not turn into a spin on that waiting event.
TEST_F(FrameWait, AfterAQuitRequestTheRestOfTheWaitIsSleptWithEventsStillQueued)
{
    Platform_PostQuit();
    ASSERT_TRUE(Platform_SendKey(VK_A, true));
    const int64_t start = Platform_TimeMicros();
    const int64_t cpu = ThreadCpuMicros();
    Timing_Sleep(WAIT);
    const int64_t spent = ThreadCpuMicros() - cpu;
    EXPECT_GE(Platform_TimeMicros() - start, WAIT);
    EXPECT_TRUE(g_QuitRequested);
    EXPECT_FALSE(g_Running);
    EXPECT_LT(spent, MOST_CPU);
}

}  // namespace
