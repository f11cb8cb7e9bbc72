/*
 * Assembles NUL-terminated texts in memory-manager blocks, in two separate forms. In the builder,
 * numbers and values are first printed to a scratch text and then go through Append, which asks
 * Reserve for room before it advances the length. The free function does the same work on a
 * cursor, start and capacity held by the caller. Both leave through one error call that does not
 * return when a text cannot be held.
 */
#include "runner/script/text_builder.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/ending_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_text.h"

namespace {

// A text that no longer fits a 32-bit length is a runaway program, not data.
[[noreturn]] void TextTooLong() { Runner_EndWithError(-1, "text builder: text longer than 2 GiB"); }

int32_t CheckedLength(size_t n)
{
    if (n > static_cast<size_t>(INT32_MAX) / 2) TextTooLong();
    return static_cast<int32_t>(n);
}

}  // namespace

CTextBuilder::~CTextBuilder()
{
    Code_Free(m_buffer);
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
}

char* CTextBuilder::Reserve(int32_t n)
{
    if (n < 0) n = 0;
    if (static_cast<int64_t>(m_capacity) - m_length - 1 < n) {
        // Takes the larger of 1.5 times the old capacity and 1.5 times the bytes needed, in 64
        // bits so that the products cannot overflow. With capacity 9 and length 5, a request for 4
        // finds 9 - 5 - 1 = 3 free and grows to 13.
        int64_t capacity = static_cast<int64_t>(m_capacity != 0 ? m_capacity : n) * 3 / 2;
        int64_t wanted = (static_cast<int64_t>(m_length) + n) * 3 / 2;
        if (wanted > capacity) capacity = wanted;
        if (capacity > INT32_MAX) TextTooLong();
        char* grown = static_cast<char*>(Code_Alloc(static_cast<size_t>(capacity)));
        if (!grown) TextTooLong();
        if (m_buffer) std::memcpy(grown, m_buffer, static_cast<size_t>(m_capacity));
        Code_Free(m_buffer);
        m_buffer = grown;
        m_capacity = static_cast<int32_t>(capacity);
    }
    return m_buffer + m_length;
}

void CTextBuilder::Append(const char* text)
{
    if (!text) return;
    int32_t n = CheckedLength(std::strlen(text));
    // The extra byte is the terminator: copied but not counted in m_length, so the next append
    // overwrites it. text must not point into this builder's own buffer, which Reserve may free.
    char* at = Reserve(n + 1);
    std::memcpy(at, text, static_cast<size_t>(n) + 1);
    m_length += n;
}

void CTextBuilder::AppendInt(int64_t n)
{
    // The longest value, -9223372036854775808, takes 20 characters plus the terminator.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%" PRId64, n);
    Append(digits);
}

void CTextBuilder::AppendValue(const RValue* v)
{
    int32_t capacity = 256;
    char* start = static_cast<char*>(Code_Alloc(static_cast<size_t>(capacity)));
    if (!start) TextTooLong();
    start[0] = '\0';
    char* cursor = start;
    // The scratch must be freed also when printing the value reports an error
    // that unwinds (an unset value).
    struct ScratchGuard {
        // Holds the address of start, not its value, because RValue_AppendText may move the block.
        char** block;
        ~ScratchGuard() { Code_Free(*block); }
    } guard{&start};
    RValue_AppendText(&cursor, &start, &capacity, v);
    Append(start);
}

void TextBuffer_Append(char** cursor, char** start, int32_t* capacity, const char* text)
{
    if (!text) return;
    size_t used = *start ? static_cast<size_t>(*cursor - *start) : 0;
    size_t n = std::strlen(text);
    size_t needed = used + n + 1;
    if (static_cast<size_t>(*capacity < 0 ? 0 : *capacity) < needed) {
        size_t grown = needed + 1;
        size_t doubled = static_cast<size_t>(*capacity < 0 ? 0 : *capacity) * 2;
        if (doubled > grown) grown = doubled;
        if (grown > static_cast<size_t>(INT32_MAX)) TextTooLong();
        char* block = static_cast<char*>(Code_ReAlloc(*start, grown));
        if (!block) TextTooLong();
        *start = block;
        *cursor = block + used;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(*cursor, text, n + 1);
    *cursor += n;
}
