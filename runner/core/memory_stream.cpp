// The stream keeps three numbers about its buffer: size (its capacity),
// position (the cursor) and whether the bytes are borrowed. Invariants:
// size is 0 whenever buffer is null; 0 <= size < 2^32; an owned buffer is a
// memory-manager block of at least size bytes whose bytes past the written
// data are zero. The position is free (SetPosition and Seek store what they
// are given), so every access first clips it against [0, size]: a read
// outside gives nothing and a write at a negative position fails.
#include "runner/core/memory_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

// Reserve and the setters hold the size to this limit, while m_position itself may hold any 64-bit
// value until an access checks it.
constexpr int64_t kMaxSize = 0xFFFFFFFF;  // size and position fit 32 bits
// WriteBuffer and WriteString refuse a single piece of this many bytes or more; copies between
// streams go straight to WriteRaw and are not bound by it.
constexpr int64_t kMaxWrite = int64_t(1) << 31;
constexpr size_t kInflateChunk = 16384;

// Gives zlib its working state from the manager, zero-filled. A null result makes zlib itself
// report Z_MEM_ERROR, which Inflate passes on.
voidpf Stream_ZAlloc(voidpf, uInt items, uInt size)
{
    // uInt is 32 bits, so the product always fits a 64-bit size_t.
    return MemoryManager_Alloc(size_t(items) * size_t(size), __FILE__, __LINE__, true);
}

void Stream_ZFree(voidpf, voidpf p)
{
    MemoryManager_Free(p);
}

// The permutation's constants: changing any of them changes every
// scrambled byte, so the writer and the loader must agree on them.
constexpr int kScrambleSwaps = 10000;

// The unsigned cast keeps the remainder in 0..126 even for a negative seed, so the step is an odd
// number from 1 to 253. Seed 5 gives 11, and seed -1 gives 15 * 2 + 1 = 31.
uint32_t ScrambleStep(int32_t seed)
{
    // An odd step visits every table position before repeating.
    return (uint32_t(seed) % 127u) * 2u + 1u;
}

}  // namespace

// Starts from the identity and only ever swaps neighbouring entries, so forward stays a
// permutation and has an exact inverse. The same seed yields the same tables on every call.
void CStream_BuildScrambleTables(int32_t seed, uint8_t forward[256], uint8_t inverse[256])
{
    for (int i = 0; i < 256; ++i) forward[i] = uint8_t(i);
    const uint32_t step = ScrambleStep(seed);
    uint32_t at = uint32_t(seed) & 0xFF;
    // With seed 5 the step is 11 and the walk starts at 5: the first pass swaps entries 16 and 17,
    // the second 27 and 28. The masks wrap both indices, so entry 255 is swapped with entry 0.
    for (int i = 0; i < kScrambleSwaps; ++i) {
        at = (at + step) & 0xFF;
        std::swap(forward[at], forward[(at + 1) & 0xFF]);
    }
    for (int i = 0; i < 256; ++i) inverse[forward[i]] = uint8_t(i);
}

CStream::CStream(int64_t n)
{
    // A count outside the range, or a failed allocation, leaves the stream empty but usable:
    // m_size is set only once the buffer exists, so a null buffer never has a size.
    if (n > 0 && n <= kMaxSize) {
        m_buffer = static_cast<uint8_t*>(MemoryManager_ReAlloc(nullptr, size_t(n), __FILE__, __LINE__));
        if (m_buffer != nullptr) {
            std::memset(m_buffer, 0, size_t(n));
            m_size = n;
        }
    }
}

CStream::~CStream()
{
    Release();
}

// The stream must not be touched after this call, and one held by a unique_ptr or on the stack
// would be destroyed twice.
void CStream::Delete()
{
    delete this;
}

// Leaves m_borrowed and m_position as they were. The flag must still describe the old buffer when
// this runs, so callers that change ownership set it afterwards.
void CStream::Release()
{
    if (!m_borrowed) MemoryManager_Free(m_buffer);
    m_buffer = nullptr;
    m_size = 0;
}

// The reads take their limit from here: a negative position, or one at or past the size, counts as
// nothing left, so none of them forms an address outside the buffer.
int64_t CStream::Remaining() const
{
    if (m_position < 0 || m_position >= m_size) return 0;
    return m_size - m_position;
}

void CStream::SetMemory(void* bytes, int64_t n)
{
    uint8_t* memory = static_cast<uint8_t*>(bytes);
    // Setting the same block again only changes the size and rewinds; releasing it first would
    // leave the stream pointing at freed memory. The borrowed flag is kept, so it decides who
    // frees the new block.
    if (memory != m_buffer) Release();
    m_buffer = memory;
    m_size = memory == nullptr || n <= 0 ? 0 : std::min(n, kMaxSize);
    m_position = 0;
}

uint32_t CStream::Seek(int64_t offset, int origin)
{
    int64_t base;
    // Only the low 16 bits choose the origin, so 0x10001 acts as 1. With a size of 100, origin 2
    // and offset -10 move to 90.
    switch (origin & 0xFFFF) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    default: return GetPosition();
    }
    int64_t moved;
    // A sum that overflows 64 bits leaves the position alone. A negative result is stored, but the
    // 32-bit return value shows it wrapped: -1 comes back as 4294967295.
    if (!__builtin_add_overflow(base, offset, &moved)) m_position = moved;
    return GetPosition();
}

int64_t CStream::ReadBuffer(void* destination, int64_t n)
{
    if (destination == nullptr || n <= 0) return 0;
    const int64_t count = std::min(n, Remaining());
    if (count == 0) return 0;
    std::memcpy(destination, m_buffer + m_position, size_t(count));
    m_position += count;
    return count;
}

int32_t CStream::ReadInteger()
{
    uint8_t b[4];
    if (Remaining() < 4) return 0;
    ReadBuffer(b, 4);
    // Shifting unsigned bytes gives the same value on any host byte order: 01 02 00 00 reads as
    // 513.
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int64_t CStream::ReadLong()
{
    uint8_t b[8];
    if (Remaining() < 8) return 0;
    ReadBuffer(b, 8);
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
    return int64_t(v);
}

double CStream::ReadReal()
{
    if (Remaining() < 8) return 0.0;
    const uint64_t bits = uint64_t(ReadLong());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

char* CStream::ReadString()
{
    if (Remaining() < 4) return nullptr;
    const int64_t start = m_position;
    // The count is unsigned: FF FF FF FF means 4294967295 bytes, not -1, and so fails the check
    // against the bytes left.
    const int64_t length = int64_t(uint32_t(ReadInteger()));
    // An empty string is consumed all the same: the position stays after its four count bytes.
    if (length == 0) return nullptr;
    // A length beyond the data is refused before anything is allocated: a
    // corrupt count must not become a 4 GB allocation.
    if (length > Remaining()) {
        m_position = start;
        return nullptr;
    }
    // The extra byte, zeroed by the clear flag, is the terminator. A count of 3 allocates 4 bytes
    // and moves the position by 7 in total.
    char* text = static_cast<char*>(MemoryManager_Alloc(size_t(length) + 1, __FILE__, __LINE__, true));
    if (text == nullptr) {
        m_position = start;
        return nullptr;
    }
    ReadBuffer(text, length);
    return text;
}

// Turns a view into an owned copy, keeping size and position. The viewed bytes stay with their
// owner, so the old pointer is dropped without a free; on failure the stream is still the same
// view.
bool CStream::MakeOwned()
{
    if (!m_borrowed) return true;
    uint8_t* copy = nullptr;
    if (m_size > 0) {
        copy = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(m_size), __FILE__, __LINE__, false));
        if (copy == nullptr) return false;
        std::memcpy(copy, m_buffer, size_t(m_size));
    }
    m_buffer = copy;
    m_borrowed = false;
    return true;
}

// Makes room for count bytes at the position without moving it. After success m_buffer may be a
// different block, so addresses into the old one must not be kept.
bool CStream::Reserve(int64_t count, int line)
{
    // Subtracting from the limit, rather than adding to the position, avoids overflow when the
    // position was set to a huge value.
    if (m_position < 0 || m_position > kMaxSize - count) return false;
    const int64_t end = m_position + count;
    // A write ending inside the buffer is allowed on a view too, and changes the owner's bytes in
    // place.
    if (end <= m_size) return true;
    if (m_borrowed) return false;

    // Doubling keeps repeated small writes cheap, and end wins when doubling is not enough: size
    // 100 with a write up to 110 grows to 200, while an empty stream taking 4 bytes gets exactly
    // 4.
    const int64_t newSize = std::min(std::max(m_size * 2, end), kMaxSize);
    auto* grown = static_cast<uint8_t*>(MemoryManager_ReAlloc(m_buffer, size_t(newSize), __FILE__, line));
    if (grown == nullptr) return false;  // the old block stays valid and ours
    // The manager returns the same block when its capacity already covers the request, so the
    // bytes past the old size are cleared here to keep the tail zero.
    std::memset(grown + m_size, 0, size_t(newSize - m_size));
    m_buffer = grown;
    m_size = newSize;
    return true;
}

bool CStream::WriteRaw(const void* bytes, int64_t n, int line)
{
    if (!Reserve(n, line)) return false;
    // memmove permits bytes that overlap the target within this buffer. It does not help when
    // Reserve moves the block, which is why CopyFromBuffer stages such bytes first.
    std::memmove(m_buffer + m_position, bytes, size_t(n));
    m_position += n;
    return true;
}

int64_t CStream::WriteBuffer(const void* bytes, int64_t n)
{
    if (bytes == nullptr || n <= 0 || n >= kMaxWrite) return 0;
    return WriteRaw(bytes, n, __LINE__) ? n : 0;
}

bool CStream::WriteInteger(int32_t value)
{
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteRaw(b, 4, __LINE__);
}

bool CStream::WriteLong(int64_t value)
{
    uint64_t v = uint64_t(value);
    uint8_t b[8];
    for (uint8_t& byte : b) {
        byte = uint8_t(v);
        v >>= 8;
    }
    return WriteRaw(b, 8, __LINE__);
}

bool CStream::WriteReal(double value)
{
    int64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return WriteLong(bits);
}

bool CStream::WriteString(const char* text)
{
    const size_t length = text == nullptr ? 0 : std::strlen(text);
    if (length >= size_t(kMaxWrite)) return false;
    // Room for both parts first, so a failure leaves no length without its bytes.
    if (!Reserve(4 + int64_t(length), __LINE__)) return false;
    // Neither write can fail now, since the reserved range covers both, so their results are not
    // checked. The text "abc" needs 7 bytes.
    WriteInteger(int32_t(uint32_t(length)));
    if (length > 0) WriteRaw(text, int64_t(length), __LINE__);
    return true;
}

char* CStream::ToHex() const
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // A position set past the size converts only the bytes that exist, and a negative one gives
    // null like zero does.
    const int64_t count = std::clamp<int64_t>(m_position, 0, m_size);
    if (count == 0) return nullptr;
    char* text = static_cast<char*>(MemoryManager_Alloc(size_t(count) * 2 + 1, __FILE__, __LINE__, true));
    if (text == nullptr) return nullptr;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[m_buffer[i] >> 4];
        text[2 * i + 1] = kDigits[m_buffer[i] & 0xF];
    }
    return text;
}

void CStream::FromHex(const char* text)
{
    if (text == nullptr || text[0] == '\0') return;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    // Only the leading run of whole pairs counts: decoding stops at the first
    // pair holding a non-digit, and a trailing single character is ignored.
    size_t pairs = 0;
    while (pairs < size_t(kMaxSize) && digit(text[2 * pairs]) >= 0 && digit(text[2 * pairs + 1]) >= 0) ++pairs;

    uint8_t* bytes = nullptr;
    if (pairs > 0) {
        bytes = static_cast<uint8_t*>(MemoryManager_Alloc(pairs, __FILE__, __LINE__, false));
        if (bytes == nullptr) return;
        for (size_t i = 0; i < pairs; ++i) bytes[i] = uint8_t(digit(text[2 * i]) << 4 | digit(text[2 * i + 1]));
    }
    // The old contents go only after the new bytes are ready, so a failed allocation changes
    // nothing. Text with no valid leading pair still empties the stream.
    Release();
    m_borrowed = false;
    m_buffer = bytes;
    m_size = int64_t(pairs);
    m_position = 0;
}

void CStream::LoadFromFile(const char* name, int64_t offset)
{
    Release();
    m_borrowed = false;
    if (name == nullptr) return;
    size_t length = 0;
    void* file = LoadSave_SaveFileExists(name) ? LoadSave_ReadSaveFile(name, &length)
                                               : LoadSave_ReadBundleFile(name, &length);
    if (file == nullptr) return;
    // An offset past the end would make a negative size; nothing is kept then.
    if (offset < 0 || length > uint64_t(kMaxSize) || uint64_t(offset) >= length) {
        MemoryManager_Free(file);
        return;
    }
    const int64_t count = int64_t(length) - offset;
    // At offset 0 the loaded block becomes the buffer without a copy. Otherwise the tail moves to
    // a block of its own, since a pointer into the middle could not be freed: a 10-byte file at
    // offset 4 keeps 6 bytes.
    if (offset == 0) {
        m_buffer = static_cast<uint8_t*>(file);
    } else {
        m_buffer = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(count), __FILE__, __LINE__, true));
        if (m_buffer != nullptr) std::memcpy(m_buffer, static_cast<uint8_t*>(file) + offset, size_t(count));
        MemoryManager_Free(file);
        if (m_buffer == nullptr) return;
    }
    m_size = count;
}

int64_t CStream::CopyFromBuffer(CStream* source, int64_t n, bool borrow)
{
    if (source == nullptr || source == this || n < 0) return 0;

    // The view is valid only while the source's block stays in place: growing, replacing or
    // destroying the source's buffer leaves it dangling. With n == 0 the borrow flag is ignored
    // and the bytes are copied.
    if (n != 0 && borrow) {
        const int64_t count = std::min(n, source->Remaining());
        Release();
        m_borrowed = true;
        m_buffer = count > 0 ? source->m_buffer + source->m_position : nullptr;
        m_size = count;
        m_position = count;
        source->m_position += count;
        return count;
    }

    // A copy always lands in memory of our own, even when the stream was a view.
    if (!MakeOwned()) return 0;
    int64_t from;
    int64_t count;
    if (n != 0) {
        from = source->m_position;
        count = std::min(n, source->Remaining());
    } else {
        from = 0;
        count = source->m_size;
    }
    if (count > 0) {
        const uint8_t* bytes = source->m_buffer + from;
        // A source that views our own buffer would dangle if the write grows
        // it: take its bytes aside first.
        uint8_t* staged = nullptr;
        const auto at = reinterpret_cast<uintptr_t>(bytes);
        const auto ours = reinterpret_cast<uintptr_t>(m_buffer);
        if (m_buffer != nullptr && at >= ours && at - ours < uint64_t(m_size)) {
            staged = static_cast<uint8_t*>(MemoryManager_Alloc(size_t(count), __FILE__, __LINE__, false));
            if (staged == nullptr) return 0;
            std::memcpy(staged, bytes, size_t(count));
            bytes = staged;
        }
        const bool written = WriteRaw(bytes, count, __LINE__);
        MemoryManager_Free(staged);
        if (!written) return 0;
    }
    // Both streams advance only after the write succeeded, so a failed copy can be repeated. For a
    // whole-source copy this leaves the source at its size.
    source->m_position = from + count;
    return count;
}

// Feeds the source through two stack chunks and writes at the destination's position. Output
// written before an error stays in the destination, and the source may end beyond the compressed
// data because input is taken in whole chunks.
int CStream::Inflate(CStream* source, CStream* destination, uint64_t outputCap)
{
    if (source == nullptr || destination == nullptr) return Z_STREAM_ERROR;

    z_stream zs{};
    zs.zalloc = Stream_ZAlloc;
    zs.zfree = Stream_ZFree;
    zs.opaque = nullptr;
    int ret = inflateInit(&zs);
    if (ret != Z_OK) return ret;

    unsigned char in[kInflateChunk];
    unsigned char out[kInflateChunk];
    uint64_t produced = 0;
    do {
        const int64_t got = source->ReadBuffer(in, int64_t(kInflateChunk));
        if (got == 0) break;  // truncated: the end of the compressed data never came
        zs.avail_in = uInt(got);
        zs.next_in = in;
        do {
            zs.avail_out = uInt(kInflateChunk);
            zs.next_out = out;
            ret = inflate(&zs, Z_NO_FLUSH);
            // No preset dictionary is ever supplied, so a stream asking for one cannot be decoded.
            // Z_BUF_ERROR is not treated as fatal: it only means that this call could make no
            // progress, and the loop goes on to more input.
            if (ret == Z_NEED_DICT) ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&zs);
                return ret;
            }
            const uint64_t have = kInflateChunk - zs.avail_out;
            // produced never exceeds outputCap, so the subtraction cannot wrap. With a cap of
            // 20000, one full chunk of 16384 leaves 3616, and a second full chunk is refused
            // before it is written.
            if (have > outputCap - produced) {
                inflateEnd(&zs);
                return Z_MEM_ERROR;
            }
            if (have > 0 && destination->WriteBuffer(out, int64_t(have)) != int64_t(have)) {
                inflateEnd(&zs);
                return Z_ERRNO;
            }
            // A completely filled output chunk may mean zlib holds more, so the same input is
            // drained before the next read replaces it.
            produced += have;
        } while (zs.avail_out == 0);
    } while (ret != Z_STREAM_END);

    inflateEnd(&zs);
    return ret == Z_STREAM_END ? Z_OK : Z_DATA_ERROR;
}

void CStream::MapBytes(const uint8_t table[256], int64_t start, int64_t n)
{
    if (start < 0 || start >= m_size) return;
    // Clipping n before adding it avoids overflow: size 100, start 90 and n 50 end at 100. The
    // stream position plays no part and does not move.
    const int64_t end = n <= 0 ? m_size : start + std::min(n, m_size - start);
    for (int64_t i = start; i < end; ++i) m_buffer[i] = table[m_buffer[i]];
}

// Each byte is mapped on its own, whatever its place, so part of a scrambled range can be restored
// separately as long as the seed matches.
void CStream::Descramble(int32_t seed, int64_t start, int64_t n)
{
    uint8_t forward[256];
    uint8_t inverse[256];
    CStream_BuildScrambleTables(seed, forward, inverse);
    MapBytes(inverse, start, n);
}

void CStream::Scramble(int32_t seed, int64_t start, int64_t n)
{
    uint8_t forward[256];
    uint8_t inverse[256];
    CStream_BuildScrambleTables(seed, forward, inverse);
    MapBytes(forward, start, n);
}

std::unique_ptr<CStream> ZDecompressStream(CStream* source, uint64_t outputCap)
{
    if (source == nullptr) return nullptr;
    // Fewer than four bytes left also reads as 0 and so selects the whole-source path.
    const uint32_t length = uint32_t(source->ReadInteger());

    CStream input(0);
    if (length != 0)
        input.CopyFromBuffer(source, int64_t(length), true);
    else
        input.CopyFromBuffer(source, 0, false);
    // CopyFromBuffer leaves the position at the end of the data on both paths; without the rewind
    // Inflate would find nothing to read.
    input.SetPosition(0);

    DebugConsole->Output("ZDecompressStream %d\n", int(length));
    auto result = std::make_unique<CStream>(0);
    if (CStream::Inflate(&input, result.get(), outputCap) != Z_OK) return nullptr;
    DebugConsole->Output("Done ZDecompressStream\n");
    // Rewinding discards the only record of the inflated length. GetSize gives the capacity, which
    // may be larger: 20000 bytes arrive as 16384 and 3616, growing the buffer to 32768 with a zero
    // tail.
    result->SetPosition(0);
    return result;
}
