// The worker threads of the particle passes: started at the first large
// pass, parked between passes, stopped and waited for at exit. A job in the
// background is the helpers' alone until it is waited for, when the caller
// takes what is left of it.

#include "runner/particle/particle_workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Job {
    void (*body)(void*, size_t, size_t) = nullptr;
    void* context = nullptr;
    size_t count = 0, chunk = 1, chunks = 0;
    std::atomic<size_t> next{0}, done{0};

    void Set(size_t n, size_t each, void (*work)(void*, size_t, size_t), void* with)
    {
        body = work;
        context = with;
        count = n;
        chunk = each > 0 ? each : 1;
        chunks = (n + chunk - 1) / chunk;
        next.store(0, std::memory_order_relaxed);
        done.store(0, std::memory_order_relaxed);
    }

    void Work()
    {
        for (;;) {
            const size_t taken = next.fetch_add(1, std::memory_order_relaxed);
            if (taken >= chunks) return;
            const size_t first = taken * chunk;
            body(context, first, std::min(count, first + chunk));
            done.fetch_add(1, std::memory_order_release);
        }
    }
};

class Workers {
public:
    ~Workers()
    {
        Wait();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    void Run(Job& job)
    {
        Wait();
        Hand(job);
        Finish(job);
    }

    void Begin(size_t count, size_t chunk, void (*body)(void*, size_t, size_t), void* context)
    {
        Wait();
        m_background.Set(count, chunk, body, context);
        m_inBackground = true;
        Hand(m_background);
    }

    void Wait()
    {
        if (!m_inBackground) return;
        m_inBackground = false;
        Finish(m_background);
    }

    bool InBackground() const { return m_inBackground; }

private:
    void Hand(Job& job)
    {
        Start();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
    }

    // The caller takes the chunks no helper has taken, then waits for the rest.
    void Finish(Job& job)
    {
        job.Work();
        std::unique_lock<std::mutex> hold(m_lock);
        // The job may live on the caller's stack: no worker may still hold it.
        m_job = nullptr;
        m_finished.wait(hold, [&] { return m_busy == 0 && job.done.load(std::memory_order_acquire) == job.chunks; });
    }

    void Start()
    {
        if (m_started) return;
        m_started = true;
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned helpers = std::min(3u, cores > 1 ? cores - 1 : 0u);
        for (unsigned i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this] { Loop(); });
            } catch (const std::system_error&) {
                break;  // fewer hands; the caller does the rest
            }
        }
    }

    void Loop()
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> hold(m_lock);
        for (;;) {
            m_wake.wait(hold, [&] { return m_stopping || m_generation != seen; });
            if (m_stopping) return;
            seen = m_generation;
            Job* job = m_job;
            if (job == nullptr) continue;
            ++m_busy;
            hold.unlock();
            job->Work();
            hold.lock();
            --m_busy;
            m_finished.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake, m_finished;
    std::vector<std::thread> m_threads;
    Job* m_job = nullptr;
    uint64_t m_generation = 0;
    int m_busy = 0;
    bool m_stopping = false;
    bool m_started = false;
    Job m_background;
    bool m_inBackground = false;  // the caller's own view: set and cleared by it alone
};

// Whether a job is in the background, as the caller (the main thread) knows.
bool g_InBackground = false;

Workers& TheWorkers()
{
    static Workers workers;
    return workers;
}

}  // namespace

void Particle_ParallelChunks(size_t count, size_t chunk, void (*body)(void*, size_t, size_t), void* context)
{
    Job job;
    job.Set(count, chunk, body, context);
    if (job.chunks <= 1) {
        Particle_WaitBackground();
        body(context, 0, count);
        return;
    }
    TheWorkers().Run(job);
}

void Particle_BeginBackground(size_t count, size_t chunk, void (*body)(void*, size_t, size_t), void* context)
{
    TheWorkers().Begin(count, chunk, body, context);
    g_InBackground = true;
}

void Particle_WaitBackground()
{
    // Most calls find nothing in the background: no static guard is passed for them.
    if (g_InBackground) {
        TheWorkers().Wait();
        g_InBackground = false;
    }
}
