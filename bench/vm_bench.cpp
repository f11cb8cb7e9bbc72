// Naive recursive Fibonacci(25) in bytecode: calls, returns, argument reads
// and number arithmetic on the interpreter.

#include <benchmark/benchmark.h>

#include <optional>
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

namespace {

void LoadGame()
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    WriteGen8Chunk(writer, header);
    std::vector<uint32_t> words;
    std::string error;
    if (!Bytecode_Assemble(kFibonacci, &words, &error)) throw std::runtime_error(error);
    WriteCodeChunk(writer, 16, {Bytecode_CodeRecord("gml_Script_fib", words, 1, 1)});
    WriteScptChunk(writer, {ScriptRecord{"fib", 0}});
    writer.WriteStringPool();
    const std::vector<uint8_t> container = writer.Finish();
    LoadResult r = Runner_ScanHeaders(container.data(), container.size());
    if (r.ok) r = LoadGameData();
    if (!r.ok || !Script_Prepare()) throw std::runtime_error("the benchmark game did not load: " + r.message);
}

void BM_FibonacciBytecode(benchmark::State& state)
{
    LoadGame();
    CCode* code = Script_Data(0)->GetCode();
    for (auto _ : state) {
        RValue argument = RValue_MakeReal(25);
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(code, nullptr, nullptr, &result, nullptr, 1, &argument, nullptr);
        if (result.val != 75025.0) state.SkipWithError("fib(25) is not 75025");
        benchmark::DoNotOptimize(result);
    }
    Script_Free();
    Runner_UnloadGame();
}
BENCHMARK(BM_FibonacciBytecode)->Unit(benchmark::kMillisecond);

}  // namespace
