// Byte buffers. Positions are i32 as scripts see them; every sum of a
// position and a count is formed in 64 bits before it is compared.

#include "runner/data/buffer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "runner/core/base64.h"
#include "runner/core/digest.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"

namespace {

// Rounds up to a power of two between 1 and 1024, which the mask in AlignedStart relies on: 5
// gives 8, 0 or a negative request gives 1, and 5000 gives 1024.
int32_t AlignmentFor(int32_t requested)
{
    int32_t alignment = 1;
    while (alignment < requested && alignment < 1024) alignment <<= 1;
    return alignment;
}

// Moves up to the next multiple of the alignment. With alignment 8, address 0x1003 becomes (0x1003
// + 7) & ~7 = 0x1008. The shift is at most alignment - 1 bytes, which the allocations cover by
// asking for alignment bytes more than the size.
uint8_t* AlignedStart(uint8_t* raw, int32_t alignment)
{
    uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    uintptr_t mask = static_cast<uintptr_t>(alignment) - 1;
    return reinterpret_cast<uint8_t*>((address + mask) & ~mask);
}

// The stored bytes of one item: its length, or -1 when the type cannot be
// stored or a text type's value gives no text. Texts go to *text.
int32_t EncodeItem(int32_t type, RValue* value, bool fill, uint8_t bytes[8], std::string* text)
{
    auto put = [&](const void* from, int32_t n) {
        std::memcpy(bytes, from, static_cast<size_t>(n));
        return n;
    };
    switch (type) {
    case buffer_u8:
    case buffer_s8: {
        // Narrowing keeps the low byte, so 300 is stored as 44 and -1 as 255.
        uint8_t b = static_cast<uint8_t>(Code_GetArgInt32(value, 0));
        return put(&b, 1);
    }
    case buffer_u16:
    case buffer_s16: {
        // Fill takes unsigned types through the signed reader, while Write and Poke use the
        // unsigned one; the fill flag exists for this difference.
        uint32_t n = (type == buffer_u16 && !fill) ? Code_GetArgUInt32(value, 0)
                                                   : static_cast<uint32_t>(Code_GetArgInt32(value, 0));
        uint16_t h = static_cast<uint16_t>(n);
        return put(&h, 2);
    }
    case buffer_u32:
    case buffer_s32: {
        uint32_t n = (type == buffer_u32 && !fill) ? Code_GetArgUInt32(value, 0)
                                                   : static_cast<uint32_t>(Code_GetArgInt32(value, 0));
        return put(&n, 4);
    }
    case buffer_f32: {
        float f = Code_GetArgFloat(value, 0);
        return put(&f, 4);
    }
    case buffer_f64: {
        double d = Code_GetArgReal(value, 0);
        return put(&d, 8);
    }
    case buffer_bool: {
        uint8_t b = Code_GetArgBool(value, 0) ? 1 : 0;
        return put(&b, 1);
    }
    case buffer_u64: {
        int64_t n = Code_GetArgInt64(value, 0);
        return put(&n, 8);
    }
    case buffer_string:
    case buffer_text: {
        ArgText arg = Code_GetArgString(value, 0);
        if (arg.get() == nullptr) return -1;
        text->assign(arg.get());
        // The terminator belongs to buffer_string alone: "ab" takes three bytes as buffer_string
        // and two as buffer_text. An empty buffer_text therefore gives length 0, which is not an
        // error.
        if (type == buffer_string) text->push_back('\0');
        return static_cast<int32_t>(std::min<size_t>(text->size(), INT32_MAX));
    }
    default:
        return -1;
    }
}

// The value of a scalar type's bytes; false for types that have none.
bool DecodeItem(int32_t type, const uint8_t* bytes, RValue* out)
{
    // The argument serves only to name the type. Copying through memcpy avoids reading a wider
    // type straight from a byte pointer.
    auto get = [&](auto sample) {
        decltype(sample) v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    };
    // The old value of out is overwritten without a release, so callers first put a plain number
    // there with SetNumber.
    switch (type) {
    case buffer_u8: *out = RValue_MakeInt32(bytes[0]); return true;
    case buffer_s8: *out = RValue_MakeInt32(static_cast<int8_t>(bytes[0])); return true;
    case buffer_u16: *out = RValue_MakeInt32(get(uint16_t{})); return true;
    case buffer_s16: *out = RValue_MakeInt32(get(int16_t{})); return true;
    // Widened to 64 bits because values above 2147483647 do not fit an int32.
    case buffer_u32: *out = RValue_MakeInt64(get(uint32_t{})); return true;
    case buffer_s32: *out = RValue_MakeInt32(get(int32_t{})); return true;
    case buffer_f32: *out = RValue_MakeReal(get(float{})); return true;
    case buffer_f64: *out = RValue_MakeReal(get(double{})); return true;
    case buffer_bool: *out = RValue_MakeInt32(bytes[0]); return true;
    // The bits are kept but read as signed, so a stored value of 2^63 or more comes back negative.
    case buffer_u64: *out = RValue_MakeInt64(get(int64_t{})); return true;
    default: return false;
    }
}

void SetNumber(RValue* out, double d)
{
    RValue_Release(out);
    *out = RValue_MakeReal(d);
}

// Remainder in the range 0 to m - 1 for negative a too, where % alone would give a negative one:
// Mod(-3, 10) is 7. m must be positive.
int64_t Mod(int64_t a, int64_t m)
{
    int64_t r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

// Text types and unknown types answer 0, which Peek takes as nothing to read. buffer_f16 has a
// size here although no item of that type can be encoded or decoded.
int32_t Buffer_SizeOf(int32_t type)
{
    switch (type) {
    case buffer_u8: case buffer_s8: case buffer_bool: return 1;
    case buffer_u16: case buffer_s16: case buffer_f16: return 2;
    case buffer_u32: case buffer_s32: case buffer_f32: return 4;
    case buffer_f64: case buffer_u64: return 8;
    default: return 0;
    }
}

Buffer_Standard::Buffer_Standard() = default;

// A negative size counts as 0. The whole buffer starts out as used, so a text read may scan all of
// it; the part a later Resize adds does not count as used until it is written.
Buffer_Standard::Buffer_Standard(int32_t size, int32_t type, int32_t alignment)
    : m_size(std::max(size, 0)), m_alignment(AlignmentFor(alignment)), m_type(type), m_usedSize(std::max(size, 0))
{
    // m_raw is the block to free and m_data the aligned start inside it; the extra alignment bytes
    // leave room for the distance between them.
    m_raw = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(m_size) + static_cast<size_t>(m_alignment), __FILE__, __LINE__, true));
    m_data = AlignedStart(m_raw, m_alignment);
}

Buffer_Standard::~Buffer_Standard() { MemoryManager_Free(m_raw); }

// A seek can leave the cursor beyond the end, which gives 0 here and not a negative count.
int64_t Buffer_Standard::BytesLeft() const { return std::max<int64_t>(0, int64_t{m_size} - m_cursor); }

// The used size only rises here and stops at m_size, so callers may pass an end that lies beyond
// the buffer.
void Buffer_Standard::RaiseUsed(int64_t end)
{
    m_usedSize = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(end, m_usedSize), m_size));
}

// Rounds the cursor up to the alignment. A wrap buffer aligns along the unwrapped stream, and
// m_wrapPhase holds the bytes of earlier rounds modulo the alignment. With size 10, alignment 4
// and phase 0, cursor 9 rounds to 12, wraps to 2 and sets the phase to 2. Aligning again gives ((2
// + 2 + 3) / 4) * 4 - 2 = 2, so the cursor stays; without the phase it would move on to 4.
void Buffer_Standard::AlignCursor()
{
    int64_t a = m_alignment;
    int64_t p = ((int64_t{m_wrapPhase} + m_cursor + a - 1) / a) * a - m_wrapPhase;
    if (m_type == buffer_wrap && m_size > 0 && p >= m_size) {
        int64_t wraps = p / m_size;
        p -= wraps * m_size;
        // Both factors are reduced by the alignment first, which keeps the product small.
        m_wrapPhase = static_cast<int32_t>((m_wrapPhase + (wraps % a) * (m_size % a)) % a);
    }
    // In a fixed or grow buffer the result may lie at or past m_size; Write and Read test for that
    // after the call.
    m_cursor = static_cast<int32_t>(std::min<int64_t>(p, INT32_MAX));
}

// One byte on in a wrap buffer.
void Buffer_Standard::StepCursor()
{
    if (++m_cursor >= m_size) {
        m_cursor = 0;
        // Carries the finished round into the phase as AlignCursor does: with size 10 and
        // alignment 4, stepping from 9 to 0 turns phase 0 into 2.
        m_wrapPhase = static_cast<int32_t>((int64_t{m_wrapPhase} + m_size) % m_alignment);
    }
}

// Answers 0 when stored, -1 when the type or value cannot be stored and -2 when there is no room.
// The cursor is aligned first, and that move remains even when the write is then refused.
int32_t Buffer_Standard::Write(int32_t type, RValue* value)
{
    AlignCursor();
    // Also turns away a wrap buffer of size 0, so the wrapping loop below has at least one byte to
    // step through.
    if (m_cursor >= m_size && m_type != buffer_grow) return -2;
    if (type == buffer_f16) return -1;
    uint8_t item[8];
    std::string text;
    int32_t n = EncodeItem(type, value, false, item, &text);
    if (n < 0) return -1;
    // Scalars leave text empty and are taken from item. An empty buffer_text lands on item as
    // well, but its length is 0, so nothing is copied from there.
    const uint8_t* bytes = text.empty() ? item : reinterpret_cast<const uint8_t*>(text.data());
    int64_t end = int64_t{m_cursor} + n;
    if (end > m_size) {
        if (m_type == buffer_grow) {
            // Doubles until the item fits: size 10 with an end at 25 goes through 20 to 40.
            // Starting from at least 1 lets an empty buffer grow, and the 64-bit sum can pass
            // INT32_MAX without overflowing before it is refused.
            int64_t grown = std::max(m_size, 1);
            while (grown < end) grown *= 2;
            if (grown > INT32_MAX) return -2;
            Resize(static_cast<int32_t>(grown));
        } else if (m_type != buffer_wrap) {
            return -2;
        }
    }
    if (m_type == buffer_wrap) {
        // Byte by byte, since an item may straddle the end: four bytes written at 8 in a buffer of
        // 10 land at 8, 9, 0 and 1.
        for (int32_t i = 0; i < n; ++i) {
            m_data[m_cursor] = bytes[i];
            RaiseUsed(int64_t{m_cursor} + 1);
            StepCursor();
        }
    } else {
        if (n > 0) std::memcpy(m_data + m_cursor, bytes, static_cast<size_t>(n));
        m_cursor += n;
    }
    RaiseUsed(m_cursor);
    return 0;
}

// Reading past the end answers -1 and leaves -3 in out. A type that cannot be decoded also answers
// -1, but out then keeps its 0.
int32_t Buffer_Standard::Read(int32_t type, RValue* out)
{
    SetNumber(out, 0);
    AlignCursor();
    if (m_cursor >= m_size) {
        SetNumber(out, -3);
        return -1;
    }
    if (type == buffer_string || type == buffer_text) {
        // The scan stays inside both the written bytes and the buffer.
        int32_t limit = std::min(m_usedSize, m_size);
        int32_t end = m_cursor;
        while (end < limit && m_data[end] != 0) ++end;
        std::string text(reinterpret_cast<const char*>(m_data) + std::min(m_cursor, end),
                         static_cast<size_t>(std::max(end - m_cursor, 0)));
        RValue_SetString(out, text.c_str());
        // The extra 1 passes the terminator. It is added as well when the scan stopped at the
        // limit without finding one, so the cursor can end beyond m_size; in a wrap buffer the
        // next AlignCursor folds it back.
        m_cursor = static_cast<int32_t>(std::min<int64_t>(int64_t{m_cursor} + static_cast<int64_t>(text.size()) + 1,
                                                          INT32_MAX));
        return 0;
    }
    int32_t n = Buffer_SizeOf(type);
    // Fixed and grow buffers refuse an item that is cut off by the end, while a wrap buffer
    // continues it from the start.
    if (int64_t{m_cursor} + n > m_size && m_type != buffer_wrap) {
        SetNumber(out, -3);
        return -1;
    }
    uint8_t item[8] = {};
    if (m_type == buffer_wrap) {
        for (int32_t i = 0; i < n; ++i) {
            item[i] = m_data[m_cursor];
            StepCursor();
        }
    } else {
        std::memcpy(item, m_data + m_cursor, static_cast<size_t>(n));
        m_cursor += n;
    }
    return DecodeItem(type, item, out) ? 0 : -1;
}

int32_t Buffer_Standard::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case buffer_seek_start:
        // There is no upper limit: a target past the end is kept, and the next Read or Write deals
        // with it.
        m_cursor = std::max(offset, 0);
        m_wrapPhase = 0;
        break;
    case buffer_seek_relative: {
        int64_t c = int64_t{m_cursor} + offset;
        if (m_type == buffer_wrap && m_size > 0) {
            int64_t a = m_alignment;
            int64_t step = m_size % a;
            // Going back over the start takes the rounds off the phase again. With size 10,
            // alignment 4, cursor 2 and offset -5, c is -3, one round brings it to 7, and a phase
            // of 2 returns to 0. Mod is needed because the subtraction can go below zero.
            if (c < 0) {
                int64_t wraps = (-c + m_size - 1) / m_size;
                c += wraps * m_size;
                m_wrapPhase = static_cast<int32_t>(Mod(m_wrapPhase - (wraps % a) * step, a));
            }
            // After a backward wrap c is already below m_size, so at most one of the two
            // corrections applies.
            if (c >= m_size) {
                int64_t wraps = c / m_size;
                c -= wraps * m_size;
                m_wrapPhase = static_cast<int32_t>((m_wrapPhase + (wraps % a) * step) % a);
            }
        }
        m_cursor = static_cast<int32_t>(std::clamp<int64_t>(c, 0, INT32_MAX));
        break;
    }
    case buffer_seek_end:
        // The offset counts back from the end: 3 in a buffer of 10 gives 7, and a negative offset
        // gives the end itself.
        m_cursor = m_size - std::clamp(offset, 0, m_size);
        m_wrapPhase = 0;
        break;
    default:
        break;
    }
    return m_cursor;
}

// Reads at the offset as given, without alignment and without moving the cursor. Out stays 0 for a
// text type, a negative offset or, outside wrap buffers, an item that does not fit.
void Buffer_Standard::Peek(int32_t offset, int32_t type, RValue* out)
{
    SetNumber(out, 0);
    int32_t n = Buffer_SizeOf(type);
    if (offset < 0 || n == 0 || type == buffer_f16 || m_size == 0) return;
    uint8_t item[8] = {};
    if (m_type == buffer_wrap) {
        int64_t p = offset % m_size;
        for (int32_t i = 0; i < n; ++i, p = (p + 1) % m_size) item[i] = m_data[p];
    } else {
        if (int64_t{offset} + n > m_size) return;
        std::memcpy(item, m_data + offset, static_cast<size_t>(n));
    }
    DecodeItem(type, item, out);
}

void Buffer_Standard::Poke(int32_t offset, int32_t type, RValue* value)
{
    if (offset < 0 || type == buffer_f16 || m_size == 0) return;
    uint8_t item[8];
    std::string text;
    int32_t n = EncodeItem(type, value, false, item, &text);
    if (n <= 0) return;
    const uint8_t* bytes = text.empty() ? item : reinterpret_cast<const uint8_t*>(text.data());
    int64_t p = offset;
    if (m_type == buffer_wrap) {
        // An item that would cross the end is dropped whole. This holds for grow buffers too: Poke
        // does not enlarge them.
        p %= m_size;
    } else if (p + n > m_size) {
        return;
    }
    RaiseUsed(p + n);
    // The modulo matters for wrap buffers only; in the others the test above has kept p + n within
    // the size.
    for (int32_t i = 0; i < n; ++i, p = (p + 1) % m_size) m_data[p] = bytes[i];
}

void Buffer_Standard::Resize(int32_t size)
{
    if (size < 0) return;  // a negative size keeps the buffer as it is
    uint8_t* raw = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(size) + static_cast<size_t>(m_alignment), __FILE__, __LINE__, false));
    // The new block can need a different shift than the old one, so the bytes are copied from
    // aligned start to aligned start and m_raw is freed only after that.
    uint8_t* data = AlignedStart(raw, m_alignment);
    int32_t kept = std::min(m_size, size);
    if (kept > 0) std::memcpy(data, m_data, static_cast<size_t>(kept));
    // Clears the added tail, so a gap between the old end and a later write reads as zeros.
    std::memset(data + kept, 0, static_cast<size_t>(size - kept));
    MemoryManager_Free(m_raw);
    m_raw = raw;
    m_data = data;
    m_size = size;
    // A cursor that no longer points inside the buffer returns to the start, and the phase with
    // it, since it described rounds of the old size.
    if (m_cursor >= size) {
        m_cursor = 0;
        m_wrapPhase = 0;
    }
    m_usedSize = std::min(std::max(m_cursor, m_usedSize), size);
}

// Copies raw bytes at the cursor without aligning it and answers how many were stored, 0 when
// nothing was.
int32_t Buffer_Standard::WriteData(const void* bytes, int32_t itemSize, int32_t itemCount)
{
    int64_t n = int64_t{itemSize} * itemCount;
    if (bytes == nullptr || n <= 0 || n > INT32_MAX) return 0;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    if (m_type == buffer_wrap) {
        if (m_size == 0) return 0;
        int64_t c = Mod(m_cursor, m_size);
        for (int64_t done = 0; done < n;) {
            // Each piece runs at most to the end of the buffer: five bytes at cursor 8 of 10 go as
            // two at 8 and three at 0, leaving the cursor at 3. Data longer than the buffer
            // overwrites its own beginning.
            int64_t piece = std::min(n - done, m_size - c);
            std::memcpy(m_data + c, from + done, static_cast<size_t>(piece));
            RaiseUsed(c + piece);
            done += piece;
            c = (c + piece) % m_size;
        }
        m_cursor = static_cast<int32_t>(c);
        return static_cast<int32_t>(n);
    }
    int64_t c = std::max(m_cursor, 0);
    if (m_type == buffer_grow) {
        if (c + n > INT32_MAX) return 0;
        // Grows to exactly the size needed, where Write doubles. The position is held in c because
        // Resize may reset the cursor.
        if (c + n > m_size) Resize(static_cast<int32_t>(c + n));
    } else {
        if (m_size == 0 || c >= m_size) return 0;
        // A fixed buffer stores the part that fits, and the smaller count is what the caller gets
        // back.
        n = std::min(n, m_size - c);
    }
    std::memcpy(m_data + c, from, static_cast<size_t>(n));
    m_cursor = static_cast<int32_t>(c + n);
    RaiseUsed(m_cursor);
    return static_cast<int32_t>(n);
}

// The counterpart of WriteData. Wrap buffers satisfy the whole request by going round, so ten
// bytes from a buffer of four at cursor 0 come in pieces of 4, 4 and 2; other buffers stop at
// m_size and return the shorter count.
int32_t Buffer_Standard::ReadData(void* bytes, int32_t itemSize, int32_t itemCount)
{
    int64_t n = int64_t{itemSize} * itemCount;
    if (bytes == nullptr || n <= 0 || n > INT32_MAX || m_size == 0) return 0;
    uint8_t* to = static_cast<uint8_t*>(bytes);
    if (m_type == buffer_wrap) {
        int64_t c = Mod(m_cursor, m_size);
        for (int64_t done = 0; done < n;) {
            int64_t piece = std::min(n - done, m_size - c);
            std::memcpy(to + done, m_data + c, static_cast<size_t>(piece));
            done += piece;
            c = (c + piece) % m_size;
        }
        m_cursor = static_cast<int32_t>(c);
        return static_cast<int32_t>(n);
    }
    int64_t c = std::max(m_cursor, 0);
    if (c >= m_size) return 0;
    n = std::min(n, m_size - c);
    std::memcpy(to, m_data + c, static_cast<size_t>(n));
    m_cursor = static_cast<int32_t>(c + n);
    return static_cast<int32_t>(n);
}

// Returns a new block that the caller frees with MemoryManager_Free. The range is clamped and does
// not wrap, even for a wrap buffer: offset 8 and count 5 in a size of 10 give two bytes. A
// negative count asks for everything from the offset on, and the spare byte keeps the request
// above zero when the range is empty.
uint8_t* Buffer_Standard::CopyOut(int32_t offset, int32_t count, int32_t* length)
{
    int64_t n = count < 0 ? m_size : count;
    int64_t o = m_size > 0 ? std::clamp<int64_t>(offset, 0, m_size - 1) : 0;
    n = std::clamp<int64_t>(n, 0, m_size - o);
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(n) + 1, __FILE__, __LINE__, true));
    if (n > 0) std::memcpy(block, m_data + o, static_cast<size_t>(n));
    *length = static_cast<int32_t>(n);
    return block;
}

bool Buffer_Standard::CopyIn(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t count,
                             int32_t destinationOffset)
{
    if (bytes == nullptr) return false;
    // An empty buffer of any type is treated as growing, so it takes its size from the data that
    // comes in.
    Buffer_CopyMemoryToBuffer(this, bytes, length, sourceOffset, count, destinationOffset,
                              m_type == buffer_grow || m_size == 0, m_type == buffer_wrap, false);
    return true;
}

void Buffer_Standard::CopyTo(int32_t sourceOffset, int32_t count, Buffer_Standard* destination,
                             int32_t destinationOffset)
{
    if (destination == nullptr) return;
    Buffer_CopyMemoryToBuffer(destination, m_data, m_size, sourceOffset, count, destinationOffset,
                              destination->m_type == buffer_grow || destination->m_size == 0,
                              destination->m_type == buffer_wrap, m_type == buffer_wrap);
}

// Copies a range of bytes into a buffer and returns the position after the last byte, or -1 when
// nothing can be placed. A negative count means the source's full length. Ranges that do not wrap
// are cut to what the source holds and, unless the destination grows, to what it can take.
int32_t Buffer_CopyMemoryToBuffer(Buffer_Standard* destination, const uint8_t* bytes, int32_t length,
                                  int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool grow,
                                  bool destinationWraps, bool sourceWraps)
{
    if (destination == nullptr || bytes == nullptr || length <= 0) return -1;
    int64_t n = count < 0 ? length : count;
    int64_t so = sourceOffset;
    if (sourceWraps) {
        so = Mod(so, length);
        // From here on the flag means that this copy really crosses the end, so a range that fits
        // in one stretch takes the single-copy path below.
        sourceWraps = so + n > length;
    } else {
        so = std::clamp<int64_t>(so, 0, length - 1);
        n = std::min(n, length - so);
    }
    int64_t dof = destinationOffset;
    if (!grow) {
        if (destination->m_size <= 0) return -1;
        if (destinationWraps) {
            dof = Mod(dof, destination->m_size);
            destinationWraps = dof + n > destination->m_size;
        } else {
            if (dof < 0) dof = 0;
            if (dof >= destination->m_size) return -1;
            n = std::min(n, destination->m_size - dof);
        }
    } else {
        // Growing takes precedence over wrapping: room is made for the whole range, so there is no
        // end to go round.
        destinationWraps = false;
        if (dof < 0) dof = 0;
        if (dof + n > INT32_MAX) return -1;
        if (destination->m_size < dof + n) destination->Resize(static_cast<int32_t>(dof + n));
    }
    if (!sourceWraps && !destinationWraps) {
        if (n > 0) std::memmove(destination->m_data + dof, bytes + so, static_cast<size_t>(n));
        destination->RaiseUsed(dof + n);
        return static_cast<int32_t>(dof + n);
    }
    int64_t size = destination->m_size;
    while (n > 0) {
        // A piece ends at whichever comes first: the count, the destination's end or the source's
        // end. Five bytes from offset 4 of a source of 6 to offset 8 of a buffer of 10 go as two,
        // then three from 0 to 0, and the result is 3.
        int64_t piece = std::min({n, size - dof, int64_t{length} - so});
        std::memmove(destination->m_data + dof, bytes + so, static_cast<size_t>(piece));
        n -= piece;
        destination->RaiseUsed(dof + piece);
        dof = (dof + piece) % size;
        so = (so + piece) % length;
    }
    return static_cast<int32_t>(dof);
}

// Puts one item at each aligned position and zeros between them, leaving the cursor alone. With
// alignment 4, a one-byte 7 and count 10 from offset 0, the bytes become 7 0 0 0 7 0 0 0 7 0.
void Buffer_Standard::Fill(int32_t offset, int32_t count, int32_t type, RValue* value)
{
    if (m_size == 0 || type == buffer_f16) return;
    uint8_t item[8];
    std::string text;
    int32_t n = EncodeItem(type, value, true, item, &text);
    if (n < 0) return;
    const uint8_t* bytes = text.empty() ? item : reinterpret_cast<const uint8_t*>(text.data());
    int64_t total = count < 0 ? m_size : count;
    int64_t start = offset;
    if (m_type == buffer_wrap) {
        start = Mod(start, m_size);
    } else {
        if (start < 0 || start >= m_size) return;
        total = std::min(total, m_size - start);
    }
    auto store = [&](int64_t p, const uint8_t* from, int64_t length) {
        for (int64_t i = 0; i < length; ++i) {
            // p keeps rising past the end and is folded only here, so the alignment in a wrap
            // buffer follows the unwrapped position.
            int64_t at = (p + i) % m_size;
            m_data[at] = from != nullptr ? from[i] : 0;
            RaiseUsed(at + 1);
        }
    };
    int64_t a = m_alignment;
    int64_t p = start;
    int64_t covered = 0;
    while (covered < total) {
        // An item without bytes (an empty text) leaves only zeros.
        if (p % a == 0 && n > 0 && covered + n <= total) {
            store(p, bytes, n);
            p += n;
            covered += n;
            continue;
        }
        // At an aligned position the item did not fit in what remains, so the rest is zeroed:
        // four-byte items over a count of 10 give two items and two zeros. Elsewhere the zeros
        // reach to the next aligned position.
        int64_t run = (p % a == 0) ? total - covered : std::min(a - p % a, total - covered);
        store(p, nullptr, run);
        p += run;
        covered += run;
    }
}

// Hashes the range and gives the digest as lower-case hex. An empty buffer leaves out as it was.
// In a wrap buffer the range goes round, so offset 8 and count 4 in a size of 10 cover bytes 8, 9,
// 0 and 1.
void Buffer_Standard::Digest(RValue* out, int32_t offset, int32_t count, bool sha1)
{
    if (out == nullptr || m_size == 0) return;
    int64_t n = count < 0 ? m_size : count;
    int64_t o = offset;
    if (m_type == buffer_wrap) {
        o = Mod(o, m_size);
    } else {
        o = std::clamp<int64_t>(o, 0, m_size - 1);
        n = std::min(n, m_size - o);
    }
    MD5_CTX md5;
    SHA1Context sha;
    MD5Init(&md5);
    SHA1Reset(&sha);
    while (n > 0) {
        int64_t piece = std::min(n, m_size - o);
        if (sha1) SHA1Input(&sha, m_data + o, static_cast<size_t>(piece));
        else MD5Update(&md5, m_data + o, static_cast<size_t>(piece));
        n -= piece;
        o = (o + piece) % m_size;
    }
    // Large enough for the longer digest, 40 digits and a terminator. Each snprintf ends its group
    // with a zero that the next group overwrites.
    char hex[48] = {};
    if (sha1) {
        SHA1Result(&sha);
        for (int i = 0; i < 5; ++i)
            std::snprintf(hex + 8 * i, 9, "%08x", static_cast<unsigned>(sha.Intermediate_Hash[i]));
    } else {
        MD5Final(&md5);
        for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", md5.digest[i]);
    }
    RValue_SetString(out, hex);
}

void Buffer_Standard::MD5(RValue* out, int32_t offset, int32_t count) { Digest(out, offset, count, false); }
void Buffer_Standard::SHA1(RValue* out, int32_t offset, int32_t count) { Digest(out, offset, count, true); }

void Buffer_Standard::Base64Encode(RValue* out, int32_t offset, int32_t count)
{
    if (out == nullptr) return;
    int32_t n = 0;
    // The range follows CopyOut, so it is clamped and does not wrap.
    uint8_t* block = CopyOut(offset, count, &n);
    std::string text(Base64_EncodedCapacity(static_cast<size_t>(n)), '\0');
    Base64_Encode(block, static_cast<size_t>(n), text.data());
    MemoryManager_Free(block);
    RValue_SetString(out, text.c_str());
}

bool Buffer_Standard::Base64Decode(const char* text, int32_t destinationOffset, int32_t count)
{
    if (text == nullptr) return false;
    size_t capacity = Base64_DecodedCapacity(std::strlen(text));
    // CopyIn takes a 32-bit length, so a larger result is refused before anything is allocated.
    if (capacity > INT32_MAX) return false;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(capacity, __FILE__, __LINE__, true));
    Base64_Decode(text, capacity, block, false);
    CopyIn(block, static_cast<int32_t>(capacity), 0, count, destinationOffset);
    MemoryManager_Free(block);
    return true;
}

bool Buffer_Standard::Save(const char* name, int32_t offset, int32_t count)
{
    if (name == nullptr) return false;
    int32_t n = 0;
    uint8_t* block = CopyOut(offset, count, &n);
    bool written = LoadSave_WriteFile(name, block, static_cast<size_t>(n));
    MemoryManager_Free(block);
    return written;
}

bool Buffer_Standard::Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destinationOffset)
{
    // Names that begin with a web address scheme are turned away, as only files are read here.
    if (name == nullptr || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0)
        return false;
    size_t length = 0;
    void* bytes = nullptr;
    // A save file hides a bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) bytes = LoadSave_ReadSaveFile(name, &length);
    else if (LoadSave_BundleFileExists(name)) bytes = LoadSave_ReadBundleFile(name, &length);
    if (bytes == nullptr || length > INT32_MAX) {
        MemoryManager_Free(bytes);
        return false;
    }
    // An empty file reads as a one-byte block; it copies nothing.
    if (length > 0)
        CopyIn(static_cast<const uint8_t*>(bytes), static_cast<int32_t>(length), sourceOffset, count,
               destinationOffset);
    MemoryManager_Free(bytes);
    // Success means that the file was read; how much of it found room in the buffer is not
    // reported.
    return true;
}

// Takes single unsigned bytes only, with no alignment, growth or wrapping. Another type answers -4
// and a cursor outside the buffer -2, and in both cases the cursor stays put.
int32_t Buffer_Fast::Write(int32_t type, RValue* value)
{
    if (type != buffer_u8) return -4;
    if (m_cursor < 0 || m_cursor >= m_size) return -2;
    m_data[m_cursor++] = static_cast<uint8_t>(Code_GetArgInt32(value, 0));
    return 0;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out)
{
    // Set before the checks, so a refused read leaves 0 in out, where the standard buffer leaves
    // -3 at its end.
    SetNumber(out, 0);
    if (type != buffer_u8) return -4;
    if (m_cursor < 0 || m_cursor >= m_size) return -2;
    SetNumber(out, m_data[m_cursor++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out)
{
    SetNumber(out, 0);
    if (type == buffer_u8 && offset >= 0 && offset < m_size) SetNumber(out, m_data[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value)
{
    // Out-of-range offsets and other types are ignored without a sign to the caller; a stored
    // value keeps its low byte.
    if (type == buffer_u8 && offset >= 0 && offset < m_size)
        m_data[offset] = static_cast<uint8_t>(Code_GetArgInt32(value, 0));
}
