/*
 * Runs the CThread wrapper, the main-thread marker and Mutex against real threads. The small
 * routines at the top are handed to Start with a pointer that they read back through m_data, and
 * their return value comes out of ExitCode. Tests read exit codes and plain variables only after
 * WaitForExit or join, while anything looked at during a run is atomic. One test changes the
 * process-wide default thread attributes, so it has to put them back before its expectations run.
 */
#include "runner/core/threads.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace {

int ReturnSeven(CThread*) { return 7; }

// The result goes through m_data into a plain bool. That needs no atomic because the test reads it
// only after WaitForExit.
int ReportMarker(CThread* thread)
{
    *static_cast<bool*>(thread->m_data) = Thread_IsMainThread();
    return 0;
}

// A worker in the shape every runner loop takes: one unit of work, then the
// stop flag under "TermMutex", then a short sleep.
int CountUntilStopped(CThread* thread)
{
    auto* units = static_cast<std::atomic<int>*>(thread->m_data);
    for (;;) {
        // The unit is counted before the stop check, so a stop request still leaves the unit in
        // progress in the returned total.
        units->fetch_add(1);
        if (thread->IsStopRequested()) return units->load();
        CThread::Sleep(1);
    }
}

// Sleeps a minute at a time until stopped; returns how many sleeps ended.
int SleepAMinuteAtATime(CThread* thread)
{
    // SleepUnlessStopped takes microseconds and returns true once a stop is requested, so only
    // sleeps that ran their full minute are counted.
    int sleeps = 0;
    while (!thread->SleepUnlessStopped(60 * 1000000)) ++sleeps;
    return sleeps;
}

// Ignores the stop flag and ends only through the release flag, which lets a test hold the routine
// running for as long as it needs.
int WaitForRelease(CThread* thread)
{
    auto* release = static_cast<std::atomic<bool>*>(thread->m_data);
    while (!release->load()) CThread::Sleep(1);
    return 1;
}

}  // namespace

TEST(CThread, RoutineThatReturnsAtOnceLeavesRunningFalseAndItsResult)
{
    CThread thread;
    ASSERT_TRUE(thread.Start(&ReturnSeven, nullptr));
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning()) << "running must clear once the routine has returned";
    EXPECT_EQ(thread.ExitCode(), 7) << "the exit code is the routine's result";
    EXPECT_EQ(thread.m_lastError, 0);
}

TEST(CThread, RunningStaysTrueUntilTheRoutineReturns)
{
    std::atomic<bool> release{false};
    CThread thread;
    ASSERT_TRUE(thread.Start(&WaitForRelease, &release));
    // This cannot race with the routine's end, since the routine cannot return before release is
    // set below.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.Start(&ReturnSeven, nullptr)) << "a second start while the routine runs is refused";
    EXPECT_EQ(thread.m_lastError, EBUSY);
    release = true;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.ExitCode(), 1);
}

TEST(CThread, AWrapperIsReusedAfterItsRoutineEnded)
{
    CThread thread;
    ASSERT_TRUE(thread.Start(&ReturnSeven, nullptr));
    while (thread.IsRunning()) CThread::Sleep(1);
    // Not waited for: the owner only watched the running flag.
    ASSERT_TRUE(thread.Start(&ReturnSeven, nullptr));
    thread.WaitForExit();
    EXPECT_EQ(thread.ExitCode(), 7);
}

TEST(CThread, WaitForExitReturnsAtOnceWhenNeverStarted)
{
    CThread thread;
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
}

TEST(CThread, StopProtocolEndsTheWorkerLoop)
{
    std::atomic<int> units{0};
    CThread thread;
    ASSERT_TRUE(thread.Start(&CountUntilStopped, &units));
    while (units.load() < 3) CThread::Sleep(1);
    thread.RequestStop();
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_GE(thread.ExitCode(), 3) << "the worker must have done its units before seeing the stop flag";
}

TEST(CThread, AStopWakesASleepingRoutineAndASleepAfterTheStopIsNone)
{
    CThread thread;
    ASSERT_TRUE(thread.Start(&SleepAMinuteAtATime, nullptr));
    // Gives the routine time to enter its sleep. If it is late, the stop is seen on the first call
    // and the count is still 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    thread.RequestStop();
    thread.WaitForExit();
    // A sleep that ran its whole minute would count: the stop cut it short.
    EXPECT_EQ(thread.ExitCode(), 0) << "no sleep ran its course";
    // The stop is still requested: a routine that sleeps now is not held up.
    ASSERT_TRUE(thread.Start(&SleepAMinuteAtATime, nullptr));
    thread.WaitForExit();
    EXPECT_EQ(thread.ExitCode(), 0);

    // No routine is started here: the test thread itself sleeps on the wrapper. False means the
    // 20000 microseconds passed without a stop.
    CThread unstopped;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(unstopped.SleepUnlessStopped(20000));
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20)) << "without a stop the sleep runs its time";
}

TEST(CThread, FailedStartKeepsTheErrorAndLeavesRunningFalse)
{
    // A default stack larger than the address space makes thread creation fail.
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t{1} << 60), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

    CThread thread;
    bool started = thread.Start(&ReturnSeven, nullptr);

    // The default attributes belong to the whole process, so they are restored before any check.
    // Otherwise later tests could not create threads.
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);

    EXPECT_FALSE(started) << "a thread that cannot be created must be reported as not started";
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_NE(thread.m_lastError, 0) << "the system's error code must be kept";
}

TEST(MainThreadMarker, SetOnTheMainThreadAndClearOnWorkers)
{
    Thread_SetMainThreadMarker(true);
    EXPECT_TRUE(Thread_IsMainThread());

    // Starts true so that a routine that failed to write its answer would fail the test.
    bool markerOnWorker = true;
    CThread thread;
    ASSERT_TRUE(thread.Start(&ReportMarker, &markerOnWorker));
    thread.WaitForExit();
    EXPECT_FALSE(markerOnWorker) << "a CThread worker must not see itself as the main thread";
    EXPECT_TRUE(Thread_IsMainThread()) << "the worker must not clear the main thread's marker";

    bool markerOnPlainThread = true;
    std::thread([&] { markerOnPlainThread = Thread_IsMainThread(); }).join();
    EXPECT_FALSE(markerOnPlainThread);
    Thread_SetMainThreadMarker(false);
}

TEST(Mutex, IsRecursiveAndExcludesOtherThreads)
{
    Mutex lock("DsMutex");
    ASSERT_TRUE(lock.Lock());
    ASSERT_TRUE(lock.Lock()) << "the owning thread may lock again";

    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        lock.Lock();
        // Set while the lock is held, so a true value proves that the other thread got past Lock.
        otherGotIt = true;
        lock.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load()) << "another thread must wait while the lock is held";
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(otherGotIt.load()) << "one unlock of two must keep the lock held";
    lock.Unlock();
    other.join();
    EXPECT_TRUE(otherGotIt.load()) << "two unlocks must release it";
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Mutex lock("MemoryManagerMutex");
    long counter = 0;
    // The counter is a plain long, so increments would be lost if two threads got in together.
    // Three threads of 20000 rounds must give exactly 60000.
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            lock.Lock();
            ++counter;
            lock.Unlock();
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
}
