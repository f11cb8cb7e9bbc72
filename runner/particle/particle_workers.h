#pragma once
// The particle passes' helpers on other cores: the parts of a large
// system's step and drawing that draw no random numbers and touch each
// particle alone are cut into chunks, which the calling thread and a few
// workers take in turn. Each particle's values come from the same code
// whichever thread runs it, so the results are those of one thread. The
// calling thread takes chunks too, so a worker the system has not yet run
// only means fewer hands. Called from the main thread only.

#include <cstddef>
#include <type_traits>

// Below this many particles the hand-over costs more than it saves.
inline constexpr size_t PARTICLE_PARALLEL_MIN = 16384;

// Calls body(context, first, end) over [0, count) in chunks of `chunk`,
// returning once every chunk is done.
void Particle_ParallelChunks(size_t count, size_t chunk, void (*body)(void* context, size_t first, size_t end), void* context);

// Starts body(context, first, end) over [0, count) in chunks on the helpers
// alone and returns at once: the main thread goes on (drawing) while they
// work. Whatever the body reads or writes must stay as it is until
// Particle_WaitBackground, which every other pass calls first; the caller
// takes the chunks still untaken then. Without helpers it all runs there.
void Particle_BeginBackground(size_t count, size_t chunk, void (*body)(void* context, size_t first, size_t end), void* context);
void Particle_WaitBackground();

// Particles a chunk: small enough that a helper taken off its core mid-chunk
// keeps the caller waiting only briefly.
inline constexpr size_t PARTICLE_CHUNK = 4096;

// The same for any callable: body(first, end).
template <typename Body>
void Particle_Parallel(size_t count, Body&& body)
{
    if (count < PARTICLE_PARALLEL_MIN) {
        body(size_t{0}, count);
        return;
    }
    using Fn = std::remove_reference_t<Body>;
    Particle_ParallelChunks(
        count, PARTICLE_CHUNK, [](void* context, size_t first, size_t end) { (*static_cast<Fn*>(context))(first, end); },
        const_cast<void*>(static_cast<const void*>(&body)));
}

// body(i) for each of n tasks, one at a time on whichever thread is free.
template <typename Body>
void Particle_ParallelTasks(size_t n, Body&& body)
{
    using Fn = std::remove_reference_t<Body>;
    Particle_ParallelChunks(
        n, 1,
        [](void* context, size_t first, size_t end) {
            for (size_t i = first; i < end; ++i) (*static_cast<Fn*>(context))(i);
        },
        const_cast<void*>(static_cast<const void*>(&body)));
}
