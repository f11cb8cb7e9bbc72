// Pool blocks should cost a list pop and push; heap blocks a malloc plus the
// live-block bookkeeping. The C library is measured beside them for scale.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runner/core/memory_manager.h"

namespace {

constexpr const char* kTag = "bench/memory_manager_bench";

void AllocFreeManager(benchmark::State& state)
{
    MemoryManager_Init();
    auto size = static_cast<size_t>(state.range(0));
    std::vector<void*> held(256);
    for (auto _ : state) {
        for (void*& p : held) p = MemoryManager_Alloc(size, kTag, __LINE__, false);
        for (void* p : held) MemoryManager_Free(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(held.size()));
}
BENCHMARK(AllocFreeManager)->Arg(8)->Arg(64)->Arg(256)->Arg(1024)->Arg(16384);

void AllocFreeCLibrary(benchmark::State& state)
{
    auto size = static_cast<size_t>(state.range(0));
    std::vector<void*> held(256);
    for (auto _ : state) {
        for (void*& p : held) {
            p = std::malloc(size);
            benchmark::DoNotOptimize(p);
        }
        for (void* p : held) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(held.size()));
}
BENCHMARK(AllocFreeCLibrary)->Arg(8)->Arg(64)->Arg(256)->Arg(1024)->Arg(16384);

// An array appended one entry at a time: one reallocation per element.
void GrowByOne(benchmark::State& state)
{
    MemoryManager_Init();
    auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        int* items = nullptr;
        for (size_t n = 1; n <= count; ++n) {
            MemoryManager_SetLength(&items, n * sizeof(int), kTag, __LINE__);
            items[n - 1] = static_cast<int>(n);
        }
        benchmark::DoNotOptimize(items);
        MemoryManager_Free(items);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(GrowByOne)->Arg(64)->Arg(1024);

}  // namespace
