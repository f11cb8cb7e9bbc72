// Base64 over caller-owned buffers. Encoding turns every three bytes into four
// characters and pads a final one- or two-byte group with '='. Decoding reads
// the longest prefix of alphabet characters and never writes more than the
// destination's capacity allows, so a hostile text can only be cut short.
#include "runner/core/base64.h"

#include <array>
#include <cstdint>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr uint8_t kNotInAlphabet = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable()
{
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = kNotInAlphabet;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<uint8_t>(i);
    return table;
}

constexpr std::array<uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

void Base64_Encode(const void* bytes, size_t n, char* destination)
{
    if (destination == nullptr) return;
    if (bytes == nullptr) n = 0;
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    char* out = destination;

    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t group = uint32_t(in[i]) << 16 | uint32_t(in[i + 1]) << 8 | in[i + 2];
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = kAlphabet[(group >> 6) & 63];
        *out++ = kAlphabet[group & 63];
    }
    const size_t rest = n - i;
    if (rest > 0) {
        const uint32_t group = uint32_t(in[i]) << 16 | (rest == 2 ? uint32_t(in[i + 1]) << 8 : 0);
        *out++ = kAlphabet[(group >> 18) & 63];
        *out++ = kAlphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        *out++ = '=';
    }
    *out = '\0';
}

size_t Base64_Decode(const char* text, size_t capacity, void* destination, bool terminate)
{
    if (text == nullptr || destination == nullptr || capacity == 0) return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const size_t limit = capacity - 1;
    size_t written = 0;
    auto put = [&](uint8_t byte) {
        if (written < limit) out[written++] = byte;
    };

    uint32_t group = 0;
    int held = 0;  // characters in the current group
    for (const char* p = text; kDecode[static_cast<unsigned char>(*p)] != kNotInAlphabet; ++p) {
        group = group << 6 | kDecode[static_cast<unsigned char>(*p)];
        if (++held == 4) {
            put(uint8_t(group >> 16));
            put(uint8_t(group >> 8));
            put(uint8_t(group));
            group = 0;
            held = 0;
        }
    }
    // Two characters carry one byte, three carry two; a lone one carries none.
    if (held == 2) {
        put(uint8_t(group >> 4));
    } else if (held == 3) {
        put(uint8_t(group >> 10));
        put(uint8_t(group >> 2));
    }

    if (terminate && written < limit) out[written] = 0;
    return written;
}
