// Data-structure costs: list appends and reads, map inserts and finds (the
// default 256 buckets never grow, so chains lengthen with the count; a map
// made with more buckets shows the difference), grid region sums, and the
// creation of many lists and buffers, each taking the lowest free index (the
// time per creation should hardly grow from 20,000 to 200,000 of them).

#include <benchmark/benchmark.h>

#include "runner/core/memory_manager.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_tables.h"
#include "runner/data/buffer_table.h"

namespace {

void ListAppendAndRead(benchmark::State& state)
{
    MemoryManager_Init();
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        CDS_List list;
        for (int32_t i = 0; i < count; ++i) {
            const RValue v = RValue_MakeReal(i);
            list.Add(&v);
        }
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) sum += list.GetValue(i)->val;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(count));
}
BENCHMARK(ListAppendAndRead)->RangeMultiplier(10)->Range(1000, 100000);

void MapInsertAndFind(benchmark::State& state)
{
    MemoryManager_Init();
    const auto count = static_cast<int32_t>(state.range(0));
    const auto buckets = static_cast<int32_t>(state.range(1));
    for (auto _ : state) {
        CDS_Map map(buckets);
        for (int32_t i = 0; i < count; ++i) {
            const RValue key = RValue_MakeReal(i);
            map.Add(&key, &key);
        }
        double sum = 0;
        for (int32_t i = 0; i < count; ++i) {
            const RValue key = RValue_MakeReal(i);
            sum += map.Find(&key)->m_value.val;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 2 * int64_t(count));
}
BENCHMARK(MapInsertAndFind)
    ->Args({1000, 256})
    ->Args({10000, 256})
    ->Args({100000, 256})
    ->Args({100000, 65536})
    ->Unit(benchmark::kMillisecond);

void GridRegionSum(benchmark::State& state)
{
    MemoryManager_Init();
    const auto side = static_cast<int32_t>(state.range(0));
    CDS_Grid grid(side, side);
    const RValue one = RValue_MakeReal(1);
    grid.RegionOp(DS_GRID_SET, 0, 0, side - 1, side - 1, &one);
    RValue sum = RValue_MakeReal(0);
    for (auto _ : state) {
        grid.GetSum(&sum, 0, 0, side - 1, side - 1);
        benchmark::DoNotOptimize(sum.val);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(GridRegionSum)->RangeMultiplier(4)->Range(16, 1024);

void GridDiskSum(benchmark::State& state)
{
    MemoryManager_Init();
    const auto side = static_cast<int32_t>(state.range(0));
    CDS_Grid grid(side, side);
    const RValue one = RValue_MakeReal(1);
    grid.RegionOp(DS_GRID_SET, 0, 0, side - 1, side - 1, &one);
    RValue sum = RValue_MakeReal(0);
    for (auto _ : state) {
        grid.GetDiskSum(&sum, side / 2.0, side / 2.0, side / 2.0);
        benchmark::DoNotOptimize(sum.val);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(side) * side);
}
BENCHMARK(GridDiskSum)->RangeMultiplier(4)->Range(16, 1024);

// ds_list_create count times into the empty table of a game's start.
void ListCreate(benchmark::State& state)
{
    MemoryManager_Init();
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(DS_ListCreate());
        state.PauseTiming();
        DS_DestroyAll();
        DS_Lists() = DsTable<CDS_List>{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(count));
}
BENCHMARK(ListCreate)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// As many lists, then ds_list_destroy of every other one and as many
// creations again, which refill the freed indices lowest first.
void ListCreateMany(benchmark::State& state)
{
    MemoryManager_Init();
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(DS_ListCreate());
        for (int32_t i = 0; i < count; i += 2) delete DS_Lists().Take(i);
        for (int32_t i = 0; i < count; i += 2) benchmark::DoNotOptimize(DS_ListCreate());
        state.PauseTiming();
        DS_DestroyAll();
        DS_Lists() = DsTable<CDS_List>{};
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t(count) + (count + 1) / 2));
}
BENCHMARK(ListCreateMany)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// The same with buffers of 16 bytes.
void BufferCreateMany(benchmark::State& state)
{
    MemoryManager_Init();
    const auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        for (int32_t i = 0; i < count; ++i) benchmark::DoNotOptimize(Buffer_Create(16, 1, 1));
        for (int32_t i = 0; i < count; i += 2) Buffer_Delete(i);
        for (int32_t i = 0; i < count; i += 2) benchmark::DoNotOptimize(Buffer_Create(16, 1, 1));
        state.PauseTiming();
        Buffer_DeleteAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (int64_t(count) + (count + 1) / 2));
}
BENCHMARK(BufferCreateMany)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
