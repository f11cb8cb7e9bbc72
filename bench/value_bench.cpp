// Costs of the value model's hot paths: copying and releasing values, string
// concatenation through the operators, and element writes into arrays.
#include <benchmark/benchmark.h>

#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/value_operators.h"

namespace {

// Copies a value over a released one and releases the copy: a number has
// nothing to share, a string and an array bump and drop a reference.
void CopyRelease(benchmark::State& state, RValue source)
{
    RValue dest = RValue_MakeKind(KIND_UNDEFINED);
    for (auto _ : state) {
        RValue_Copy(&dest, &source);
        benchmark::DoNotOptimize(dest);
        RValue_Release(&dest);
    }
    RValue_Release(&source);
}

void BM_CopyReleaseNumber(benchmark::State& state) { CopyRelease(state, RValue_MakeReal(3.5)); }
BENCHMARK(BM_CopyReleaseNumber);

void BM_CopyReleaseString(benchmark::State& state)
{
    RValue source = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&source, "a shared text");
    CopyRelease(state, source);
}
BENCHMARK(BM_CopyReleaseString);

void BM_CopyReleaseArray(benchmark::State& state)
{
    RValue source = RValue_MakeKind(KIND_UNDEFINED);
    RValue one = RValue_MakeReal(1.0);
    RValue_AssignElement(&source, &one, 0);
    CopyRelease(state, source);
}
BENCHMARK(BM_CopyReleaseArray);

// Appends a short text to a growing string, as a score line is built.
void BM_StringConcatenation(benchmark::State& state)
{
    const auto length = static_cast<int>(state.range(0));
    RValue piece = RValue_MakeKind(KIND_UNDEFINED);
    RValue_SetString(&piece, "ab");
    for (auto _ : state) {
        RValue text = RValue_MakeKind(KIND_UNDEFINED);
        RValue_SetString(&text, "");
        for (int i = 0; i < length; ++i) text += piece;
        benchmark::DoNotOptimize(text);
        RValue_Release(&text);
    }
    RValue_Release(&piece);
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StringConcatenation)->Arg(16)->Arg(256);

// Fills a row element by element: the first pass grows it, later ones write in place.
void BM_ArrayElementWrites(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(state.range(0));
    RValue array = RValue_MakeKind(KIND_UNDEFINED);
    for (auto _ : state) {
        for (int32_t i = 0; i < length; ++i) {
            RValue* element = RValue_GetElementPtr(&array, i);
            RValue_Release(element);
            *element = RValue_MakeReal(i);
        }
        benchmark::ClobberMemory();
    }
    RValue_Release(&array);
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_ArrayElementWrites)->Arg(1000);

// Copy on write: a shared array written by a holder that is not its owner.
void BM_ArrayCopyOnWrite(benchmark::State& state)
{
    const auto length = static_cast<int32_t>(state.range(0));
    RValue owner = RValue_MakeKind(KIND_UNDEFINED);
    for (int32_t i = 0; i < length; ++i) {
        RValue n = RValue_MakeReal(i);
        RValue_AssignElement(&owner, &n, i);
    }
    for (auto _ : state) {
        RValue holder = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Copy(&holder, &owner);
        RValue one = RValue_MakeReal(1.0);
        RValue_AssignElement(&holder, &one, 0);
        benchmark::DoNotOptimize(holder);
        RValue_Release(&holder);
    }
    RValue_Release(&owner);
}
BENCHMARK(BM_ArrayCopyOnWrite)->Arg(1000);

}  // namespace


