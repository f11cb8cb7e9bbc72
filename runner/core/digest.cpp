// MD5 and SHA-1 written from their RFC definitions. Both hash 64-byte blocks:
// input is gathered in the context's block until it is full, then folded into
// the state words; the last, partial block is padded with 0x80, zeros and the
// message length in bits. MD5 reads its words and writes its length
// little-endian, SHA-1 big-endian. All arithmetic is on uint32_t, which wraps
// modulo 2^32 as both algorithms require.
#include "runner/core/digest.h"

#include <cstring>

namespace {

constexpr uint32_t RotateWordLeft(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// ---- MD5 ----

// T[i] = floor(2^32 * |sin(i + 1)|), written out as the standard lists them.
constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Shift amounts per round, four per round repeated over its sixteen steps.
constexpr int kMd5Shift[4][4] = {
    {7, 12, 17, 22},
    {5, 9, 14, 20},
    {4, 11, 16, 23},
    {6, 10, 15, 21},
};

uint32_t LoadLittleEndian(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLittleEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// ---- SHA-1 ----

constexpr uint32_t kSha1Constant[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

uint32_t LoadBigEndian(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void StoreBigEndian(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace

void MD5Init(MD5_CTX* context)
{
    context->state[0] = 0x67452301;
    context->state[1] = 0xefcdab89;
    context->state[2] = 0x98badcfe;
    context->state[3] = 0x10325476;
    context->count[0] = 0;
    context->count[1] = 0;
    std::memset(context->buffer, 0, sizeof context->buffer);
    std::memset(context->digest, 0, sizeof context->digest);
}

void MD5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // One step: a = b + ((a + f(b, c, d) + x[k] + T[i]) <<< s), then the
    // four words rotate roles. Each round is its own loop so that its
    // function and message order are fixed at compile time.
    auto step = [&](uint32_t f, int i, int k, int s) {
        const uint32_t rotated = RotateWordLeft(a + f + x[k] + kMd5Sine[i], s);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    };
    for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i, kMd5Shift[0][i % 4]);
    for (int i = 16; i < 32; ++i) step((b & d) | (c & ~d), i, (5 * i + 1) % 16, kMd5Shift[1][i % 4]);
    for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) % 16, kMd5Shift[2][i % 4]);
    for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) % 16, kMd5Shift[3][i % 4]);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void MD5Update(MD5_CTX* context, const void* bytes, size_t n)
{
    if (n == 0 || bytes == nullptr) return;
    const uint8_t* input = static_cast<const uint8_t*>(bytes);

    size_t index = (context->count[0] >> 3) & 0x3F;

    // The bit count is kept modulo 2^64 in two words; n * 8 may not fit one.
    const uint64_t bits = (uint64_t(context->count[1]) << 32 | context->count[0]) + uint64_t(n) * 8u;
    context->count[0] = uint32_t(bits);
    context->count[1] = uint32_t(bits >> 32);

    const size_t room = 64 - index;
    size_t used = 0;
    if (n >= room) {
        std::memcpy(context->buffer + index, input, room);
        MD5Transform(context->state, context->buffer);
        for (used = room; used + 63 < n; used += 64) MD5Transform(context->state, input + used);
        index = 0;
    }
    std::memcpy(context->buffer + index, input + used, n - used);
}

void MD5Final(MD5_CTX* context)
{
    uint8_t length[8];
    StoreLittleEndian(length, context->count[0]);
    StoreLittleEndian(length + 4, context->count[1]);

    // 0x80 then zeros up to 56 mod 64, leaving room for the length.
    static constexpr uint8_t kPadding[64] = {0x80};
    const size_t index = (context->count[0] >> 3) & 0x3F;
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLength);
    MD5Update(context, length, 8);

    for (int i = 0; i < 4; ++i) StoreLittleEndian(context->digest + 4 * i, context->state[i]);
    // The running state is of no further use; do not leave the message behind.
    std::memset(context->buffer, 0, sizeof context->buffer);
}

void SHA1Reset(SHA1Context* context)
{
    context->Length_Low = 0;
    context->Length_High = 0;
    context->Message_Block_Index = 0;
    context->Intermediate_Hash[0] = 0x67452301;
    context->Intermediate_Hash[1] = 0xEFCDAB89;
    context->Intermediate_Hash[2] = 0x98BADCFE;
    context->Intermediate_Hash[3] = 0x10325476;
    context->Intermediate_Hash[4] = 0xC3D2E1F0;
    std::memset(context->Message_Block, 0, sizeof context->Message_Block);
    context->Computed = false;
    context->Corrupted = false;
}

void SHA1ProcessMessageBlock(SHA1Context* context)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(context->Message_Block + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = RotateWordLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = context->Intermediate_Hash[0];
    uint32_t b = context->Intermediate_Hash[1];
    uint32_t c = context->Intermediate_Hash[2];
    uint32_t d = context->Intermediate_Hash[3];
    uint32_t e = context->Intermediate_Hash[4];

    auto step = [&](uint32_t f, int t) {
        const uint32_t temp = RotateWordLeft(a, 5) + f + e + w[t] + kSha1Constant[t / 20];
        e = d;
        d = c;
        c = RotateWordLeft(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t) step((b & c) | (~b & d), t);
    for (int t = 20; t < 40; ++t) step(b ^ c ^ d, t);
    for (int t = 40; t < 60; ++t) step((b & c) | (b & d) | (c & d), t);
    for (int t = 60; t < 80; ++t) step(b ^ c ^ d, t);

    context->Intermediate_Hash[0] += a;
    context->Intermediate_Hash[1] += b;
    context->Intermediate_Hash[2] += c;
    context->Intermediate_Hash[3] += d;
    context->Intermediate_Hash[4] += e;
    context->Message_Block_Index = 0;
}

void SHA1Input(SHA1Context* context, const void* bytes, size_t n)
{
    if (n == 0) return;
    if (bytes == nullptr || context->Computed) {
        context->Corrupted = true;
        return;
    }
    if (context->Corrupted) return;

    // Refuse input that would take the length past 2^64 bits as a whole, so
    // a corrupted context has hashed none of it.
    const uint64_t lengthBits = uint64_t(context->Length_High) << 32 | context->Length_Low;
    if (n > (UINT64_MAX >> 3) || uint64_t(n) * 8u > UINT64_MAX - lengthBits) {
        context->Corrupted = true;
        return;
    }
    const uint64_t newLength = lengthBits + uint64_t(n) * 8u;
    context->Length_Low = uint32_t(newLength);
    context->Length_High = uint32_t(newLength >> 32);

    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    while (n > 0) {
        const size_t room = size_t(64 - context->Message_Block_Index);
        const size_t take = n < room ? n : room;
        std::memcpy(context->Message_Block + context->Message_Block_Index, input, take);
        context->Message_Block_Index += int(take);
        input += take;
        n -= take;
        if (context->Message_Block_Index == 64) SHA1ProcessMessageBlock(context);
    }
}

void SHA1PadMessage(SHA1Context* context)
{
    // When the 0x80 byte leaves no room for the 8-byte length, the padding
    // spills into one more block.
    int index = context->Message_Block_Index;
    context->Message_Block[index++] = 0x80;
    if (index > 56) {
        std::memset(context->Message_Block + index, 0, size_t(64 - index));
        SHA1ProcessMessageBlock(context);
        index = 0;
    }
    std::memset(context->Message_Block + index, 0, size_t(56 - index));
    StoreBigEndian(context->Message_Block + 56, context->Length_High);
    StoreBigEndian(context->Message_Block + 60, context->Length_Low);
    SHA1ProcessMessageBlock(context);
}

bool SHA1Result(SHA1Context* context)
{
    if (context->Corrupted) return false;
    if (!context->Computed) {
        SHA1PadMessage(context);
        // The message is no longer needed; clear it as the reference code does.
        std::memset(context->Message_Block, 0, sizeof context->Message_Block);
        context->Length_Low = 0;
        context->Length_High = 0;
        context->Computed = true;
    }
    return true;
}
