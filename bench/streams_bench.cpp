// Throughput of the byte-level services: digests over a buffer, typed
// stream writes with growth, and inflation of a compressed block.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/digest.h"
#include "runner/core/memory_stream.h"

namespace {

// Xorshift from a fixed nonzero seed, so a given n yields the same bytes on every run; a zero
// state would stay zero for good. Values fall in 0 to 39.
std::vector<uint8_t> Data(size_t n)
{
    std::vector<uint8_t> data(n);
    uint32_t x = 2463534242u;
    for (auto& byte : data) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = uint8_t(x % 40);  // compressible, not trivially so
    }
    return data;
}

void BM_Md5(benchmark::State& state)
{
    const auto data = Data(size_t(state.range(0)));
    for (auto _ : state) {
        MD5_CTX context;
        MD5Init(&context);
        MD5Update(&context, data.data(), data.size());
        MD5Final(&context);
        benchmark::DoNotOptimize(context.digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// 64 bytes fill one MD5 block exactly, so the padding needs a second one and the fixed cost weighs
// heavily; at 1 MiB it all but vanishes.
BENCHMARK(BM_Md5)->Arg(64)->Arg(1 << 20);

void BM_Sha1(benchmark::State& state)
{
    const auto data = Data(size_t(state.range(0)));
    for (auto _ : state) {
        SHA1Context context;
        SHA1Reset(&context);
        SHA1Input(&context, data.data(), data.size());
        benchmark::DoNotOptimize(SHA1Result(&context));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(1 << 20);

void BM_Base64RoundTrip(benchmark::State& state)
{
    const auto data = Data(size_t(state.range(0)));
    // Both buffers are sized once, before the timed loop, so their allocation is not measured.
    std::vector<char> text(Base64_EncodedCapacity(data.size()));
    std::vector<uint8_t> back(Base64_DecodedCapacity(text.size()));
    for (auto _ : state) {
        Base64_Encode(data.data(), data.size(), text.data());
        benchmark::DoNotOptimize(Base64_Decode(text.data(), back.size(), back.data(), false));
    }
    // Counts the raw bytes once per pass, though a pass both encodes and decodes them.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(1 << 16);

void BM_StreamWriteIntegers(benchmark::State& state)
{
    for (auto _ : state) {
        // A new stream in each pass starts empty, so its growth is timed every time and not only
        // in the first pass.
        CStream stream;
        for (int64_t i = 0; i < state.range(0); ++i) stream.WriteInteger(int32_t(i));
        benchmark::DoNotOptimize(stream.GetMemory());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_StreamWriteIntegers)->Arg(100000);

void BM_Inflate(benchmark::State& state)
{
    const auto data = Data(size_t(state.range(0)));
    // size goes into compress2 as the room available and comes back as the packed length, so just
    // that many bytes of packed are written to source.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, data.data(), uLong(data.size()), 6);
    CStream source;
    source.WriteBuffer(packed.data(), int64_t(size));
    for (auto _ : state) {
        // Each pass must read from the first packed byte, wherever the write or the last pass left
        // the position.
        source.SetPosition(0);
        CStream out;
        benchmark::DoNotOptimize(CStream::Inflate(&source, &out));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Inflate)->Arg(1 << 20);

}  // namespace


