// Locks and worker threads over POSIX threads and the C++ library.
#include "runner/core/threads.h"

#include <cerrno>
#include <chrono>
#include <thread>

namespace {

thread_local bool t_isMainThread = false;

}  // namespace

Mutex::Mutex(const char*) {}

Mutex::~Mutex() = default;

bool Mutex::Lock()
{
    m_section.lock();
    return true;
}

void Mutex::Unlock() { m_section.unlock(); }

CThread::CThread() = default;

CThread::~CThread() { WaitForExit(); }

bool CThread::Start(CThreadRoutine routine, void* data)
{
    if (m_started) {
        // A wrapper is reused once its routine has returned; two live routines
        // would share one stop flag and one exit code.
        if (IsRunning()) {
            m_lastError = EBUSY;
            return false;
        }
        WaitForExit();
    }
    m_data = data;
    m_routine = routine;
    m_running.store(true, std::memory_order_release);
    int error = pthread_create(&m_handle, nullptr, &CThread::ThreadProc, this);
    if (error != 0) {
        m_lastError = error;
        m_running.store(false, std::memory_order_release);
        return false;
    }
    m_started = true;
    return true;
}

void* CThread::ThreadProc(void* argument)
{
    auto* thread = static_cast<CThread*>(argument);
    t_isMainThread = false;
    thread->m_exitCode = thread->m_routine ? thread->m_routine(thread) : 0;
    thread->m_running.store(false, std::memory_order_release);
    return nullptr;
}

void CThread::WaitForExit()
{
    if (!m_started) return;
    pthread_join(m_handle, nullptr);
    m_started = false;
}

void CThread::Sleep(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    else
        std::this_thread::yield();
}

void CThread::RequestStop()
{
    m_lock.Lock();
    m_stopRequested = true;
    m_lock.Unlock();
    // Taken after the flag is set: a routine about to sleep either sees the
    // flag or is already waiting when the wake-up comes.
    std::lock_guard<std::mutex> wake(m_wakeLock);
    m_wake.notify_all();
}

bool CThread::SleepUnlessStopped(int64_t micros)
{
    std::unique_lock<std::mutex> wake(m_wakeLock);
    if (micros <= 0) return IsStopRequested();
    return m_wake.wait_for(wake, std::chrono::microseconds(micros), [this] { return IsStopRequested(); });
}

bool CThread::IsStopRequested()
{
    m_lock.Lock();
    bool stop = m_stopRequested;
    m_lock.Unlock();
    return stop;
}

void Thread_SetMainThreadMarker(bool isMain) { t_isMainThread = isMain; }

bool Thread_IsMainThread() { return t_isMainThread; }
