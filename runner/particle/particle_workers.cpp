// The worker threads of the particle passes: started at the first large
// pass, parked between passes, stopped and waited for at exit.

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
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    void Run(Job& job)
    {
        Start();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_job = &job;
            ++m_generation;
        }
        m_wake.notify_all();
        job.Work();
        std::unique_lock<std::mutex> hold(m_lock);
        // The job lives on the caller's stack: no worker may still hold it.
        m_job = nullptr;
        m_finished.wait(hold, [&] { return m_busy == 0 && job.done.load(std::memory_order_acquire) == job.chunks; });
    }

private:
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
};

Workers& TheWorkers()
{
    static Workers workers;
    return workers;
}

}  // namespace

void Particle_ParallelChunks(size_t count, size_t chunk, void (*body)(void*, size_t, size_t), void* context)
{
    Job job;
    job.body = body;
    job.context = context;
    job.count = count;
    job.chunk = chunk > 0 ? chunk : 1;
    job.chunks = (count + job.chunk - 1) / job.chunk;
    if (job.chunks <= 1) {
        body(context, 0, count);
        return;
    }
    TheWorkers().Run(job);
}
