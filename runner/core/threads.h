#pragma once
// Locks and worker threads.
//
// `Mutex` is a recursive lock: the thread that holds it may lock it again and
// must unlock it as many times. Its name only labels it at the call site.
//
// `CThread` runs one routine on a new thread. The owner starts it, later asks
// it to stop by setting the stop flag under the thread's own lock ("TermMutex")
// and waits for it. The routine polls the flag between units of work. The
// running flag is true from the start request until the routine has returned,
// so the owner can watch it without waiting.
//
// The main-thread marker is a per-thread flag: set once on the main thread at
// start-up, clear on every thread started through `CThread` (and on any other
// thread, since it starts clear).

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class Mutex {
public:
    explicit Mutex(const char* name);
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    bool Lock();
    void Unlock();

private:
    std::recursive_mutex m_section;
};

class CThread;
using CThreadRoutine = int (*)(CThread* thread);

class CThread {
public:
    CThread();
    // Waits for a thread that is still joinable: the routine holds a pointer
    // to this object and must not outlive it.
    ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Starts routine(this) on a new thread. False when the system refused:
    // its error code is kept in m_lastError and running is cleared. Also false
    // (EBUSY) while this wrapper's previous routine is still running.
    bool Start(CThreadRoutine routine, void* data);

    // Waits without time-out for the thread to end; returns at once when it
    // was never started or was already waited for.
    void WaitForExit();

    static void Sleep(int milliseconds);

    // The stop protocol, each under m_lock.
    void RequestStop();
    bool IsStopRequested();
    // For the routine: sleeps about that many microseconds, or until a stop
    // is requested if that comes first; true when one is.
    bool SleepUnlessStopped(int64_t micros);

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    // The routine's result, valid after WaitForExit.
    int ExitCode() const { return m_exitCode; }

    pthread_t m_handle{};
    bool m_started = false;  // m_handle refers to a thread not yet joined
    int32_t m_lastError = 0;
    bool m_stopRequested = false;
    std::atomic<bool> m_running{false};
    void* m_data = nullptr;
    CThreadRoutine m_routine = nullptr;
    Mutex m_lock{"TermMutex"};

private:
    static void* ThreadProc(void* thread);
    int m_exitCode = 0;
    // Wakes a sleeping routine when a stop is requested.
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
};

// The main-thread marker of the calling thread.
void Thread_SetMainThreadMarker(bool isMain);
bool Thread_IsMainThread();
