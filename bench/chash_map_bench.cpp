// Variable-map traffic: small integer-keyed maps filled and probed, and a
// name map probed by text.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/chash_map.h"

namespace {

// Times integer-keyed maps built and probed afresh in each iteration, then one text-keyed map
// filled once and only probed, with the sums kept so the lookups are not optimized away.
void IntegerKeysInsertAndFind(benchmark::State& state)
{
    MemoryManager_Init();
    auto count = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        CHashMap<int32_t, int32_t> map(8);
        for (int32_t key = 0; key < count; ++key) map.Insert(key * 7, key);
        int32_t sum = 0;
        // Probes twice the inserted range, so the second half misses: with count 16, keys 0 to 105
        // hit and 112 to 217 miss.
        for (int32_t key = 0; key < 2 * count; ++key) {
            if (int32_t* value = map.FindValue(key * 7)) sum += *value;
        }
        benchmark::DoNotOptimize(sum);
    }
    // One insert and two finds per key, so 16 keys count as 48 items.
    state.SetItemsProcessed(state.iterations() * 3 * static_cast<int64_t>(count));
}
BENCHMARK(IntegerKeysInsertAndFind)->Arg(16)->Arg(1024)->Arg(65536);

void TextKeysFind(benchmark::State& state)
{
    MemoryManager_Init();
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) names.push_back("variable_name_" + std::to_string(i));
    CHashMap<const char*, int32_t> map(128);
    // Filled only once names is complete, since a later push_back could reallocate and invalidate
    // these pointers.
    for (int i = 0; i < 500; ++i) map.Insert(names[static_cast<size_t>(i)].c_str(), i);
    for (auto _ : state) {
        int32_t sum = 0;
        // Dereferenced without a null check because each name was inserted above.
        for (const std::string& name : names) sum += *map.FindValue(name.c_str());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(names.size()));
}
BENCHMARK(TextKeysFind);

}  // namespace
