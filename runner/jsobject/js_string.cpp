/*
 * Text helpers for string matching and replacement: testing a separator at one position, building
 * replaced text from a list of matches, reading a UTF-16 code unit out of UTF-8 text, and a
 * growable character buffer. Match positions are byte offsets into the subject, whereas the code
 * unit lookup decodes the bytes and counts as UTF-16 would. The replacement routine writes to the
 * caller's builder and uses up the capture texts it is given.
 */
#include "runner/jsobject/js_string.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/jsobject/js_function.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"

namespace {

// Copies the half-open byte range into a temporary string because the builder takes terminated
// text and a slice of the subject has no terminator of its own.
void AppendRange(CTextBuilder* out, const char* text, int32_t from, int32_t to)
{
    if (to <= from) return;
    out->Append(std::string(text + from, static_cast<size_t>(to - from)).c_str());
}

// One code point of one to four bytes (no validation); advances the cursor.
uint32_t NextCodePoint(const char** cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(*cursor);
    uint32_t c = p[0];
    int n = 1;
    // Testing the following bytes for zero keeps a sequence cut short from carrying the cursor
    // past the terminator. The caller must still stop at the terminator itself, since a zero byte
    // also advances by one.
    if (c >= 0xF0 && p[1] && p[2] && p[3]) {
        c = ((c & 0x07u) << 18) | ((p[1] & 0x3Fu) << 12) | ((p[2] & 0x3Fu) << 6) | (p[3] & 0x3Fu);
        n = 4;
    } else if (c >= 0xE0 && p[1] && p[2]) {
        // For example, E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
        c = ((c & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        n = 3;
    } else if (c >= 0xC0 && p[1]) {
        c = ((c & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        n = 2;
    }
    *cursor += n;
    return c;
}

const char* CaptureText(const JSMatch& m, int32_t i)
{
    return i >= 0 && i < m.count && m.captures[i].text != nullptr ? m.captures[i].text : "";
}

}  // namespace

// Returns null on a mismatch, otherwise a new object the caller owns, holding the offset just past
// the separator. With "a,b", q = 1 and ",", that end is 2. An empty separator matches at q and
// ends there too.
JSSplitMatch* JS_SplitMatch(const char* subject, int32_t q, const char* separator)
{
    const size_t ls = std::strlen(subject);
    const size_t lr = std::strlen(separator);
    if (q < 0 || ls < static_cast<size_t>(q) + lr) return nullptr;
    if (std::memcmp(subject + q, separator, lr) != 0) return nullptr;
    return new JSSplitMatch{q + static_cast<int32_t>(lr), 0};
}

// Joins the replaced matches with the subject text between them. Matches must be in ascending
// order, each with capture 0 filled in. For "a-b-c" with "-" at 1 and 3, start 0 and pattern "+",
// the pieces are "a", "+", "b", "+", "c". With no matches, nothing is appended.
void JS_ExpandReplacement(CTextBuilder* out, const RValue*, bool isFunction, const RValue* replacement,
                          const RValue* subject, int32_t start, JSMatch* matches, int32_t matchCount)
{
    RValue subjectCopy = *subject;
    ArgText subjectText = Code_GetArgString(&subjectCopy, 0);
    const char* T = subjectText.get() != nullptr ? subjectText.get() : "";
    const auto L = static_cast<int32_t>(std::strlen(T));
    // End of the unmatched text after match k: the start of the next match, or the subject's end
    // after the last one.
    const auto next = [&](int32_t k) { return k + 1 < matchCount ? matches[k + 1].captures[0].start : L; };
    if (!isFunction) {
        CTextBuilder pattern;
        pattern.AppendValue(replacement);
        const char* P = pattern.Text();
        if (matchCount > 0) AppendRange(out, T, start, matches[0].captures[0].start);
        for (int32_t k = 0; k < matchCount; ++k) {
            const JSMatch& m = matches[k];
            const int32_t s = m.captures[0].start;
            const int32_t e = m.captures[0].end;
            for (const char* p = P; *p != '\0'; ++p) {
                if (*p != '$') {
                    const char c[2] = {*p, '\0'};
                    out->Append(c);
                    continue;
                }
                const char n = p[1];
                if (n == '\0') {
                    out->Append("$");
                    break;
                }
                ++p;
                if (n == '$') {
                    out->Append("$");
                } else if (n == '&') {
                    out->Append(CaptureText(m, 0));
                } else if (n == '\'') {
                    AppendRange(out, T, e, L);
                } else if (n == '`') {
                    AppendRange(out, T, start, s);
                } else if (n >= '0' && n <= '9') {
                    int32_t index = n - '0';
                    // The count includes capture 0, so a second digit is read only when a
                    // two-digit index can exist. "$12" means capture 12 when the count is 13, but
                    // capture 1 followed by a literal "2" when it is 3.
                    if (m.count >= 10 && p[1] >= '0' && p[1] <= '9') {
                        index = index * 10 + (p[1] - '0');
                        ++p;
                    }
                    if (index < m.count) out->Append(CaptureText(m, index));
                } else {
                    const char c[3] = {'$', n, '\0'};
                    out->Append(c);
                }
            }
            AppendRange(out, T, e, next(k));
        }
    } else {
        for (int32_t k = 0; k < matchCount; ++k) {
            const JSMatch& m = matches[k];
            // The callback receives the captures, then the match position, then the subject, hence
            // the two extra slots.
            std::vector<RValue> args(static_cast<size_t>(m.count) + 2, RValue_MakeKind(KIND_UNDEFINED));
            for (int32_t i = 0; i < m.count; ++i) RValue_CreateString(&args[static_cast<size_t>(i)], CaptureText(m, i));
            args[static_cast<size_t>(m.count)] = RValue_MakeReal(m.captures[0].start);
            args[static_cast<size_t>(m.count) + 1] = *subject;
            RValue result = RValue_MakeReal(0.0);
            JS_CallIfCallable(JS_GlobalScope, &result, replacement, m.count + 2, args.data());
            // Only the capture strings were created here, so the position and subject slots are
            // left out of the release.
            for (int32_t i = 0; i < m.count; ++i) RValue_Release(&args[static_cast<size_t>(i)]);
            if (k == 0) AppendRange(out, T, start, m.captures[0].start);
            out->AppendValue(&result);
            RValue_Release(&result);
            AppendRange(out, T, m.captures[0].end, next(k));
        }
    }
    // The capture texts are owned here once passed in. Clearing the pointers keeps a later pass
    // over the matches from freeing them twice.
    for (int32_t k = 0; k < matchCount; ++k) {
        for (int32_t i = 0; i < matches[k].count; ++i) {
            Code_Free(matches[k].captures[i].text);
            matches[k].captures[i].text = nullptr;
        }
    }
}

// Walks from the start on every call, so cost grows with the index. Non-strings, negative indexes
// and indexes past the end give 0.
uint16_t JS_StringCodeUnitAt(const RValue* v, int32_t index)
{
    const char* text = RValue_Kind(*v) == KIND_STRING ? RValue_GetString(v) : nullptr;
    if (text == nullptr || index < 0) return 0;
    int32_t unit = 0;
    const char* p = text;
    while (*p != '\0') {
        const uint32_t c = NextCodePoint(&p);
        if (c < 0x10000) {
            if (unit == index) return static_cast<uint16_t>(c);
            ++unit;
        } else {
            // Code points from 0x10000 up take two units. U+1F600 gives 0xD800 + 0x3D = 0xD83D,
            // then 0xDC00 + 0x200 = 0xDE00.
            if (unit == index) return static_cast<uint16_t>(0xD800 + ((c - 0x10000) >> 10));
            if (unit + 1 == index) return static_cast<uint16_t>(0xDC00 + (c & 0x3FF));
            unit += 2;
        }
    }
    return 0;
}

JS_TextBuffer::JS_TextBuffer()
    : m_block(static_cast<char*>(MemoryManager_Alloc(kSize, __FILE__, __LINE__, true)))
{
}

JS_TextBuffer::~JS_TextBuffer() { MemoryManager_Free(m_block); }

void JS_TextBuffer::Append(const char* text)
{
    if (text == nullptr) return;
    const auto n = static_cast<int64_t>(std::strlen(text));
    // Doubling in 64 bits lets the size check below see a value that would overflow 32 bits. The
    // extra one is room for the terminator.
    int64_t capacity = m_capacity;
    while (m_length + n + 1 > capacity) capacity *= 2;
    if (capacity > INT32_MAX) return;  // a text past 2 GB is refused whole
    if (capacity != m_capacity) {
        m_block = static_cast<char*>(MemoryManager_ReAlloc(m_block, static_cast<size_t>(capacity), __FILE__, __LINE__));
        std::memset(m_block + m_capacity, 0, static_cast<size_t>(capacity - m_capacity));
        m_capacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(m_block + m_length, text, static_cast<size_t>(n));
    m_length += static_cast<int32_t>(n);
    m_block[m_length] = '\0';
}

// A zero character makes an empty string here, so it adds nothing.
void JS_TextBuffer::AppendChar(char c)
{
    const char text[2] = {c, '\0'};
    Append(text);
}
