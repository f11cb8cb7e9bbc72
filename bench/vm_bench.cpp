// Naive recursive Fibonacci(25) in bytecode: calls, returns, argument reads
// and number arithmetic on the interpreter. And a recursion n levels deep,
// whose time per level stays flat as n grows: the stack cell grows by
// doubling, so the copies it makes cost amortised constant time per call.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <stdexcept>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/script_table.h"
#include "runner/engine/container_loader.h"
#include "runner/object/code.h"
#include "runner/script/value.h"
#include "runner/vm/vm_exec.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tests/vm/fibonacci_listing.h"
#include "tests/vm/summing_recursion_listing.h"

namespace {

// Builds a one-script game in memory from a listing and loads it, throwing if assembling, loading
// or preparing the scripts fails. Both callers end with Script_Free and then Runner_UnloadGame.
void LoadGame(const char* listing, const char* name, uint16_t argc)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    WriteGen8Chunk(writer, header);
    std::vector<uint32_t> words;
    std::string error;
    if (!Bytecode_Assemble(listing, &words, &error)) throw std::runtime_error(error);
    // The only code record has index 0, which the script record below refers to; the benchmarks
    // then fetch that script with Script_Data(0).
    WriteCodeChunk(writer, 16, {Bytecode_CodeRecord(std::string("gml_Script_") + name, words, 1, argc)});
    WriteScptChunk(writer, {ScriptRecord{name, 0}});
    writer.WriteStringPool();
    const std::vector<uint8_t> container = writer.Finish();
    LoadResult r = Runner_ScanHeaders(container.data(), container.size());
    if (r.ok) r = LoadGameData();
    if (!r.ok || !Script_Prepare()) throw std::runtime_error("the benchmark game did not load: " + r.message);
}

void BM_FibonacciBytecode(benchmark::State& state)
{
    LoadGame(kFibonacci, "fib", 1);
    // Fetched once, so the script lookup stays out of the timed loop.
    CCode* code = Script_Data(0)->GetCode();
    for (auto _ : state) {
        RValue argument = RValue_MakeReal(25);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 1, &argument, nullptr);
        // Whole numbers of this size are exact in a double, so a plain comparison is enough; a
        // mismatch reports an error instead of a time.
        if (result.val != 75025.0) state.SkipWithError("fib(25) is not 75025");
        benchmark::DoNotOptimize(result);
    }
    // The library may call this function several times while it settles on an iteration count, and
    // each call loads the game afresh, so it is unloaded here.
    Script_Free();
    Runner_UnloadGame();
}
BENCHMARK(BM_FibonacciBytecode)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void BM_DeepRecursionBytecode(benchmark::State& state)
{
    LoadGame(kSummingRecursion, "sum", 1);
    CCode* code = Script_Data(0)->GetCode();
    const double n = static_cast<double>(state.range(0));
    for (auto _ : state) {
        RValue argument = RValue_MakeReal(n);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 1, &argument, nullptr);
        // For n = 1000 the sum is 500500; for 100000 it is 5000050000, past 32 bits but still
        // exact in a double.
        if (result.val != n * (n + 1) / 2) state.SkipWithError("sum(n) is not n(n + 1)/2");
        benchmark::DoNotOptimize(result);
    }
    state.SetComplexityN(state.range(0));
    Script_Free();
    Runner_UnloadGame();
}
// Runs n = 1000, 10000 and 100000 and fits the times to a line in n, using the value given to
// SetComplexityN.
BENCHMARK(BM_DeepRecursionBytecode)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
