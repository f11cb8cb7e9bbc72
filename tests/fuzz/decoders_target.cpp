// The decoders: CSV text, base64 text, zlib data and the byte stream's reads.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/console.h"
#include "runner/core/csv.h"
#include "runner/core/memory_manager.h"
#include "runner/core/memory_stream.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Inflation is capped well below libFuzzer's memory limit, so that reaching
// the cap is a clean refusal rather than a reported exhaustion.
constexpr uint64_t kInflateCap = uint64_t{64} << 20;

}  // namespace

int Fuzz_Csv(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    if (std::optional<CsvGrid> grid = CSV_ParseText(text.data())) {
        for (const auto& [position, cell] : grid->cells) {
            if (grid->Cell(position.second, position.first) != &cell) std::abort();
        }
    }
    return 0;
}

int Fuzz_Base64(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t length = std::strlen(text.c_str());
    std::vector<uint8_t> decoded(Base64_DecodedCapacity(length));
    const size_t n = Base64_Decode(text.c_str(), decoded.size(), decoded.data(), size % 2 == 0);
    if (n >= decoded.size()) std::abort();
    // Whatever was decoded encodes to a text that decodes to the same bytes.
    std::vector<char> encoded(Base64_EncodedCapacity(n));
    Base64_Encode(decoded.data(), n, encoded.data());
    const size_t encodedLength = std::strlen(encoded.data());
    if (encodedLength + 1 != encoded.size()) std::abort();
    std::vector<uint8_t> again(Base64_DecodedCapacity(encodedLength));
    if (Base64_Decode(encoded.data(), again.size(), again.data(), false) != n ||
        std::memcmp(again.data(), decoded.data(), n) != 0) {
        std::abort();
    }
    return 0;
}

int Fuzz_Zlib(const uint8_t* data, size_t size)
{
    // The inflation logs each block on the debug console.
    static const bool quiet = (Console_SetHeadless(true), true);
    (void)quiet;
    CStream source(static_cast<int64_t>(size));
    if (size > 0) std::memcpy(source.GetMemory(), data, size);
    CStream destination;
    CStream::Inflate(&source, &destination, kInflateCap);
    // The same bytes as a length-prefixed block.
    source.SetPosition(0);
    std::unique_ptr<CStream> inflated = ZDecompressStream(&source, kInflateCap);
    return 0;
}

int Fuzz_Stream(const uint8_t* data, size_t size)
{
    // The first half of the input is the stream's bytes; the second half a
    // program of reads, seeks and transforms over it.
    const size_t half = size / 2;
    CStream stream(static_cast<int64_t>(half));
    if (half > 0) std::memcpy(stream.GetMemory(), data, half);
    const uint8_t* program = data + half;
    const size_t programSize = size - half;
    for (size_t pc = 0; pc + 2 <= programSize; pc += 2) {
        const uint8_t op = program[pc];
        const int64_t argument = static_cast<int8_t>(program[pc + 1]);
        switch (op % 10) {
        case 0: (void)stream.ReadInteger(); break;
        case 1: (void)stream.ReadLong(); break;
        case 2: (void)stream.ReadReal(); break;
        case 3: MemoryManager_Free(stream.ReadString()); break;
        case 4: stream.Seek(argument * 37, op / 10 % 4); break;
        case 5: {
            uint8_t bytes[128];
            stream.ReadBuffer(bytes, argument & 127);
            break;
        }
        case 6: stream.Descramble(argument, argument & 15, argument); break;
        case 7: {
            char* hex = stream.ToHex();
            if (hex != nullptr) {
                CStream other;
                other.FromHex(hex);
                const int64_t shown = std::min<int64_t>(stream.GetPosition(), stream.GetSize());
                if (other.GetSize() != shown) std::abort();
            }
            MemoryManager_Free(hex);
            break;
        }
        case 8: {
            CStream copy;
            copy.CopyFromBuffer(&stream, argument, op & 1);
            break;
        }
        default: stream.SetPosition(argument * 1000003); break;
        }
    }
    return 0;
}
