// The worker threads of the particle passes: started at the first large
// pass, parked between passes, stopped and waited for at exit. A job in the
// background is the helpers' alone until it is waited for, when the caller
// takes what is left of it.
//
// Nothing the main thread does here waits for a helper that holds no work:
// a job is offered through atomics (a helper woken late, or still on its way
// back from the last job, finds the chunks all taken and leaves them), and
// the caller waits only until every chunk it did not run itself is done.
// A condition variable's broadcast could stall the caller until helpers the
// machine had not yet run got round to the last wake-up.

#include "runner/particle/particle_workers.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

using Body = void (*)(void*, size_t, size_t);

void Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// The one job of the workers: each offer bumps the generation in the high
// half of `ticket`, whose low half is the next chunk to take, so a helper
// can only take a chunk of the job it read. The fields a helper reads
// before taking a chunk may belong to a later job by then; its claim then
// fails, as the ticket moved on.
class Job {
public:
    // Called only while no chunk of the last job is unfinished.
    void Offer(size_t n, size_t each, Body work, void* with)
    {
        const size_t chunk = each > 0 ? each : 1;
        m_body.store(work, std::memory_order_relaxed);
        m_context.store(with, std::memory_order_relaxed);
        m_count.store(n, std::memory_order_relaxed);
        m_chunk.store(chunk, std::memory_order_relaxed);
        m_chunks.store(static_cast<uint32_t>((n + chunk - 1) / chunk), std::memory_order_relaxed);
        m_done.store(0, std::memory_order_relaxed);
        m_generation = (m_generation + 1) & 0xFFFFFFFFu;
        m_ticket.store(m_generation << 32, std::memory_order_release);
    }

    // Takes and runs chunks until none is left.
    void Work()
    {
        uint64_t ticket = m_ticket.load(std::memory_order_acquire);
        for (;;) {
            const uint32_t taken = static_cast<uint32_t>(ticket);
            if (taken >= m_chunks.load(std::memory_order_relaxed)) return;
            if (!m_ticket.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
            // The chunk is ours: its job cannot end, nor another be offered, before it is done.
            const size_t chunk = m_chunk.load(std::memory_order_relaxed), count = m_count.load(std::memory_order_relaxed);
            const size_t first = taken * chunk;
            m_body.load(std::memory_order_relaxed)(m_context.load(std::memory_order_relaxed), first, std::min(count, first + chunk));
            const uint32_t done = m_done.fetch_add(1, std::memory_order_acq_rel) + 1;
            if (done == m_chunks.load(std::memory_order_relaxed)) m_done.notify_all();
            ticket = m_ticket.load(std::memory_order_acquire);
        }
    }

    // The caller's side: runs what is left, then waits for the chunks the
    // helpers hold (briefly spinning, as they are usually nearly done).
    void Finish()
    {
        Work();
        const uint32_t chunks = m_chunks.load(std::memory_order_relaxed);
        for (int spin = 0; spin < 256; ++spin) {
            if (m_done.load(std::memory_order_acquire) == chunks) return;
            Pause();
        }
        for (;;) {
            const uint32_t done = m_done.load(std::memory_order_acquire);
            if (done == chunks) return;
            m_done.wait(done, std::memory_order_acquire);
        }
    }

private:
    std::atomic<uint64_t> m_ticket{0};
    std::atomic<Body> m_body{nullptr};
    std::atomic<void*> m_context{nullptr};
    std::atomic<size_t> m_count{0}, m_chunk{1};
    std::atomic<uint32_t> m_chunks{0}, m_done{0};
    uint64_t m_generation = 0;  // the caller's alone
};

class Workers {
public:
    ~Workers()
    {
        Wait();
        m_stopping.store(true, std::memory_order_release);
        m_wake.fetch_add(1, std::memory_order_release);
        m_wake.notify_all();
        for (std::thread& thread : m_threads) thread.join();
    }

    void Run(size_t count, size_t chunk, Body body, void* context)
    {
        Wait();
        Hand(count, chunk, body, context);
        m_job.Finish();
    }

    void Begin(size_t count, size_t chunk, Body body, void* context)
    {
        Wait();
        Hand(count, chunk, body, context);
        m_inBackground = true;
    }

    void Wait()
    {
        if (!m_inBackground) return;
        m_inBackground = false;
        m_job.Finish();
    }

private:
    void Hand(size_t count, size_t chunk, Body body, void* context)
    {
        Start();
        m_job.Offer(count, chunk, body, context);
        m_wake.fetch_add(1, std::memory_order_release);
        m_wake.notify_all();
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
        uint32_t seen = 0;
        for (;;) {
            m_wake.wait(seen, std::memory_order_acquire);
            seen = m_wake.load(std::memory_order_acquire);
            if (m_stopping.load(std::memory_order_acquire)) return;
            m_job.Work();
        }
    }

    Job m_job;
    std::atomic<uint32_t> m_wake{0};
    std::atomic<bool> m_stopping{false};
    std::vector<std::thread> m_threads;
    bool m_started = false;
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

void Particle_ParallelChunks(size_t count, size_t chunk, Body body, void* context)
{
    const size_t each = chunk > 0 ? chunk : 1;
    if ((count + each - 1) / each <= 1) {
        Particle_WaitBackground();
        body(context, 0, count);
        return;
    }
    TheWorkers().Run(count, each, body, context);
    g_InBackground = false;
}

void Particle_BeginBackground(size_t count, size_t chunk, Body body, void* context)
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
