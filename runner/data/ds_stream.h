#pragma once
// The text form of the ds containers: an upper-case hex dump of a
// little-endian stream holding the container's id, its fields and one record
// per held value (kind word, then the payload the kind calls for).
//
// Texts handed to the readers are untrusted. DsTextReader decodes one and
// accounts for what the text promised: a count of records is accepted only
// while every record promised so far, at its smallest (a kind word), still
// fits in the bytes left, so nothing read allocates out of proportion to the
// text. Payloads cut short read as zeros. Arrays nest at most
// DS_MAX_NESTING deep; a deeper or impossible record fails the whole read.
// Reading never makes a value that owns a nested structure or points at an
// object: kind words carrying a ds mark, and kinds with no payload in the
// text, read as undefined.

#include <cstdint>
#include <memory>

#include "runner/core/memory_stream.h"
#include "runner/script/value.h"

// Record layouts: the current one, the legacy one (kind word, real and text
// always present) and the older one of the ids ending in 1.
enum DsLayout : int { DS_LAYOUT_CURRENT = 0, DS_LAYOUT_LEGACY = 1, DS_LAYOUT_OLDER = 2 };

inline constexpr int DS_MAX_NESTING = 256;

// Appends one current-layout record. A self-containing array is written as
// an empty array where it meets itself again.
void DS_WriteValue(CStream* stream, const RValue* value);

class DsTextReader {
public:
    // A null text reads as empty: its id is 0.
    explicit DsTextReader(const char* text);
    // Reads from someone else's stream, at its position.
    explicit DsTextReader(CStream* stream) : m_stream(stream) {}
    DsTextReader(const DsTextReader&) = delete;
    DsTextReader& operator=(const DsTextReader&) = delete;

    int32_t ReadInteger() { return m_stream->ReadInteger(); }
    // Reserves count records (false when the bytes left cannot back them).
    bool Promise(int64_t count);
    // Reads one promised record into value (released first); false, value
    // undefined, when it is malformed.
    bool ReadValue(RValue* value, int layout);

private:
    bool Read(RValue* value, int layout, int depth);
    bool ReadArray(RValue* value, int layout, int depth);
    int64_t Left() const;

    CStream m_own;
    CStream* m_stream = &m_own;
    int64_t m_owed = 0;
};

// Reads one record of the layout from the stream, with no promise made
// beforehand (a lone value).
bool DS_ReadValue(RValue* value, CStream* stream, int layout);

// The decoders of the legacy ds_map text: each reads from *cursor up to the
// next ':' or ',' or the end, and leaves the cursor on that character.
double DS_ReadLegacyHexReal(const char** cursor);
// A new memory-manager text (empty for no digits).
char* DS_ReadLegacyHexText(const char** cursor);

// The finished text of a written stream, as a memory-manager block.
char* DS_StreamText(const CStream& stream);

// Frees a memory-manager text when it goes.
struct DsTextFree {
    void operator()(char* text) const;
};
using DsText = std::unique_ptr<char, DsTextFree>;
