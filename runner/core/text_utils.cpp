// Line counting and splitting, the legacy '#' line break, trimming and the
// environment in UTF-8.
#include "runner/core/text_utils.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "runner/core/memory_manager.h"

namespace {

constexpr const char* kTag = "Files/Support/Support_Various";

// UTF-8 continuation bytes have the bit form 10xxxxxx: 0xA9 matches, while the lead byte 0xC3 does
// not.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int CountCharacters(const char* text, size_t length)
{
    int count = 0;
    for (size_t k = 0; k < length; ++k)
        if (!IsContinuationByte(text[k])) ++count;
    return count;
}

// Plain char may be unsigned, so the cast fixes the result: 0xC3 becomes -61 and is trimmed.
bool IsTrimmable(char c) { return static_cast<signed char>(c) <= 32; }

}  // namespace

int CountLines(const char* text)
{
    if (!text) return 0;
    int count = 0;
    for (const char* p = text; *p; ++p) {
        // "a\r\nb\n\rc" counts 3: the CR LF pair once, then the LF and the CR separately.
        if (*p == '\r') ++count;
        else if (*p == '\n' && (p == text || p[-1] != '\r')) ++count;
    }
    return count;
}

char** SplitLines(char* text, int count)
{
    if (!text || !*text || count <= 0) return nullptr;
    // The loop never writes unused slots, so their null must come from this allocation.
    auto** lines = static_cast<char**>(MemoryManager_Alloc(sizeof(char*) * static_cast<size_t>(count), kTag, __LINE__, true));
    if (!lines) return nullptr;

    // A line starts at the first position after a line end (at the text's
    // start for the first); the LF of a CR LF pair belongs to the end before it.
    int line = 0;
    // The start is taken only when a next character exists, so a final line end adds no empty
    // line. In "a\n\nb" the second LF is itself the start of an empty line.
    bool lineStartPending = true;
    bool previousWasCr = false;
    for (char* p = text; *p; ++p) {
        // Saved because *p may be zeroed below, while previousWasCr still needs the original
        // character.
        const char c = *p;
        const bool pairedLf = c == '\n' && previousWasCr;
        if (lineStartPending && !pairedLf) {
            // Lines beyond count are not stored, but the text is still cut at their ends.
            if (line < count) lines[line] = p;
            ++line;
            lineStartPending = false;
        }
        if (c == '\r' || c == '\n') {
            *p = '\0';
            if (!pairedLf) lineStartPending = true;
        }
        previousWasCr = c == '\r';
    }
    return lines;
}

int String_HashToNewline(char* text, bool version2)
{
    if (!text) return 0;
    size_t length = std::strlen(text);
    if (version2) return CountCharacters(text, length);

    // Each input byte writes at most one output byte, so out never passes in and the rewrite can
    // share the buffer.
    size_t out = 0;
    for (size_t in = 0; in < length; ++in) {
        const char c = text[in];
        if (c == '#') {
            // The backslash is looked up in the output already written: "a\#b" shrinks to "a#b",
            // while "a#b" gets a CR.
            if (out > 0 && text[out - 1] == '\\') text[out - 1] = '#';
            else text[out++] = '\r';
        } else {
            text[out++] = c;
        }
    }
    text[out] = '\0';
    return CountCharacters(text, out);
}

int String_CountCharacters(const char* text) { return text ? CountCharacters(text, std::strlen(text)) : 0; }

void String_AssignTrimmed(char** destination, const char* source)
{
    // The old text is freed before source is read, so source must not point into it.
    MemoryManager_Free(*destination);
    *destination = nullptr;
    if (!source) return;
    size_t begin = 0;
    size_t end = std::strlen(source);
    while (begin < end && IsTrimmable(source[begin])) ++begin;
    while (end > begin && IsTrimmable(source[end - 1])) --end;
    *destination = String_NewCopy(source + begin, end - begin, kTag, __LINE__);
}

char* String_NewCopy(const char* text, size_t length, const char* file, int line)
{
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, file, line, false));
    if (!copy) return nullptr;
    // memcpy must not be given a null pointer even for zero bytes.
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

char* GetEnvUTF8(const char* name)
{
    if (!name) return nullptr;
    const char* value = std::getenv(name);
    if (!value) return nullptr;
    // The caller owns this copy, which later changes to the environment do not touch.
    return String_NewCopy(value, std::strlen(value), kTag, __LINE__);
}

bool IsBigEndian() { return std::endian::native == std::endian::big; }
