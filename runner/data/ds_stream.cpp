/*
 * Turns script values into binary records and back, and decodes the hex fields of the legacy
 * ds_map text. DS_WriteValue walks a value recursively, following arrays row by row. DsTextReader
 * goes the other way: ReadValue settles one reserved record, Read picks the payload by kind and
 * layout, and ReadArray calls Read again for each item. They share m_owed, the bytes still
 * reserved for promised records, so Promise must accept a count before its records are read. A
 * failure at any depth returns false up to ReadValue, which releases the partly built value.
 */
#include "runner/data/ds_stream.h"

#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"

namespace {

constexpr int64_t kRecordBytes = 4;  // the smallest record: a kind word

void Unsupported(uint32_t kindWord)
{
    DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", static_cast<int32_t>(kindWord));
}

// The list named open holds the arrays on the path from the outermost one down to here, not every
// array met so far. An array that appears twice side by side is therefore written out twice, and
// only one that contains itself is cut short.
void Write(CStream* stream, const RValue* v, std::vector<const SharedArray*>& open)
{
    stream->WriteInteger(static_cast<int32_t>(v->kind));
    switch (v->kind) {
    case KIND_NUMBER:
    case KIND_BOOL: stream->WriteReal(v->val); break;
    case KIND_STRING: {
        const char* text = RValue_GetString(v);
        // A null text and an empty one take the same path, so they cannot be told apart in the
        // record.
        stream->WriteString(text != nullptr && text[0] != '\0' ? text : nullptr);
        break;
    }
    case KIND_ARRAY: {
        const SharedArray* array = v->pRefArray;
        bool seen = false;
        for (const SharedArray* a : open) seen = seen || a == array;
        if (array == nullptr || seen || open.size() >= size_t(DS_MAX_NESTING)) {
            stream->WriteInteger(0);
            break;
        }
        open.push_back(array);
        stream->WriteInteger(array->m_rowCount);
        for (int32_t i = 0; i < array->m_rowCount; ++i) {
            const SharedArrayRow& row = array->m_rows[i];
            // A negative length is written as 0, since ReadArray refuses a record with a negative
            // one.
            const int32_t length = row.m_length < 0 ? 0 : row.m_length;
            stream->WriteInteger(length);
            for (int32_t j = 0; j < length; ++j) Write(stream, &row.m_items[j], open);
        }
        // Taken off again so that a later sibling may hold the same array and still be written in
        // full.
        open.pop_back();
        break;
    }
    case KIND_PTR: stream->WriteLong(static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr))); break;
    case KIND_UNDEFINED: break;
    case KIND_INT32: stream->WriteInteger(v->v32); break;
    case KIND_INT64: stream->WriteLong(v->v64); break;
    // Only the kind word is in the stream by now. The reader's default case matches this by
    // consuming no payload.
    default: Unsupported(v->kind); break;
    }
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The terminator counts as an end, so a scan that tests each character with this stops at the end
// of the text.
bool EndsLegacyField(char c) { return c == '\0' || c == ':' || c == ','; }

}  // namespace

void DS_WriteValue(CStream* stream, const RValue* value)
{
    std::vector<const SharedArray*> open;
    Write(stream, value, open);
}

// m_stream keeps its default of &m_own here. That pointer into the object itself is why a reader
// must not be copied.
DsTextReader::DsTextReader(const char* text) { m_own.FromHex(text); }

int64_t DsTextReader::Left() const { return int64_t(m_stream->GetSize()) - int64_t(m_stream->GetPosition()); }

bool DsTextReader::Promise(int64_t count)
{
    // Dividing the bytes left, rather than multiplying count, keeps a huge count from overflowing.
    // With 40 bytes left and 8 owed, (40 - 8) / 4 allows 8 more records, and a count of 9 is
    // refused.
    if (count < 0 || count > (Left() - m_owed) / kRecordBytes) return false;
    m_owed += count * kRecordBytes;
    return true;
}

bool DsTextReader::ReadValue(RValue* value, int layout)
{
    RValue_Release(value);
    // The reservation is given back before the record's bytes are consumed. Stopping at 0 matters
    // for a record nobody promised: a negative debt would let Promise accept more than the text
    // holds.
    m_owed = m_owed >= kRecordBytes ? m_owed - kRecordBytes : 0;
    if (Read(value, layout, 0)) return true;
    RValue_Release(value);
    return false;
}

bool DsTextReader::Read(RValue* v, int layout, int depth)
{
    const uint32_t kindWord = static_cast<uint32_t>(m_stream->ReadInteger());
    if (layout == DS_LAYOUT_LEGACY) {
        // Every legacy record holds a real and a text whatever its kind.
        const double real = m_stream->ReadReal();
        char* text = m_stream->ReadString();
        if (kindWord == KIND_STRING) {
            RValue_CreateString(v, text);
            v->kind = KIND_STRING;
        } else if (kindWord == KIND_NUMBER || kindWord == KIND_BOOL) {
            *v = RValue_MakeReal(real, kindWord);
        }
        // The text was read whatever the kind, so it is freed on this shared path.
        MemoryManager_Free(text);
        return true;
    }
    switch (kindWord) {
    case KIND_NUMBER:
        *v = RValue_MakeReal(m_stream->ReadReal());
        return true;
    // An older-layout bool has no payload and reads as false. Consuming a real for it would shift
    // every record that follows.
    case KIND_BOOL:
        *v = RValue_MakeReal(layout == DS_LAYOUT_CURRENT ? m_stream->ReadReal() : 0.0, KIND_BOOL);
        return true;
    case KIND_STRING: {
        char* text = m_stream->ReadString();
        RValue_CreateString(v, text);
        v->kind = KIND_STRING;
        v->flags = 0;
        MemoryManager_Free(text);
        return true;
    }
    case KIND_ARRAY: return ReadArray(v, layout, depth);
    case KIND_UNDEFINED: return true;
    default: break;
    }
    if (layout == DS_LAYOUT_OLDER) {
        // The older layout stores nothing else; a plain integer kind keeps
        // its word with a zero payload, anything else is undefined.
        if (kindWord == KIND_INT32 || kindWord == KIND_INT64) *v = RValue_MakeKind(kindWord);
        return true;
    }
    switch (kindWord) {
    case KIND_PTR:
        // An address from another run: kept as a number-like handle that
        // nothing owns.
        v->v64 = m_stream->ReadLong();
        v->kind = KIND_PTR;
        v->flags = 0;
        return true;
    case KIND_INT32: *v = RValue_MakeInt32(m_stream->ReadInteger()); return true;
    case KIND_INT64: *v = RValue_MakeInt64(m_stream->ReadLong()); return true;
    // An unknown kind is reported but does not fail the read, so the records after it are still
    // read.
    default: Unsupported(kindWord); return true;
    }
}

bool DsTextReader::ReadArray(RValue* v, int layout, int depth)
{
    if (depth >= DS_MAX_NESTING) return false;
    v->kind = KIND_ARRAY;
    v->flags = 0;
    // The value holds its array before any row is read. The failures below can then simply return,
    // and the release in ReadValue drops whatever was built.
    v->pRefArray = SharedArray_Create(v);
    const int32_t rowCount = m_stream->ReadInteger();
    if (rowCount == 0) return true;
    if (rowCount < 0 || !Promise(rowCount)) return false;
    SharedArray* array = v->pRefArray;
    array->m_rows = static_cast<SharedArrayRow*>(
        MemoryManager_Alloc(static_cast<size_t>(rowCount) * sizeof(SharedArrayRow), __FILE__, __LINE__, true));
    if (array->m_rows == nullptr) return false;
    // Set only once the row block exists, so the array never claims rows it does not have. The
    // row's m_length follows the same rule.
    array->m_rowCount = rowCount;
    // Rows are reserved as one length word each, and every reservation is given back just before
    // its word is read. Take 2 rows with lengths 1 and 0, the item being an int32: 16 bytes are
    // left after the row count and 8 become owed. Row 0 lowers that to 4, and its item raises it
    // to 8 with 12 bytes left. Reading the item brings it back to 4, and row 1 to 0.
    for (int32_t i = 0; i < rowCount; ++i) {
        m_owed -= kRecordBytes;
        const int32_t length = m_stream->ReadInteger();
        if (length == 0) continue;
        if (length < 0 || !Promise(length)) return false;
        SharedArrayRow& row = array->m_rows[i];
        row.m_items = static_cast<RValue*>(
            MemoryManager_Alloc(static_cast<size_t>(length) * sizeof(RValue), __FILE__, __LINE__, true));
        if (row.m_items == nullptr) return false;
        row.m_length = length;
        for (int32_t j = 0; j < length; ++j) {
            m_owed -= kRecordBytes;
            if (!Read(&row.m_items[j], layout, depth + 1)) return false;
        }
    }
    return true;
}

bool DS_ReadValue(RValue* value, CStream* stream, int layout)
{
    DsTextReader reader(stream);
    // When not even a kind word is left, the promise fails and value keeps what it held. Otherwise
    // the stream ends up just past the record.
    return reader.Promise(1) && reader.ReadValue(value, layout);
}

double DS_ReadLegacyHexReal(const char** cursor)
{
    const char* p = *cursor;
    uint64_t bits = 0;
    int pairs = 0;
    // p[1] is looked at only when p[0] does not end the field, so the scan never passes the
    // terminator.
    while (!EndsLegacyField(p[0]) && !EndsLegacyField(p[1])) {
        if (pairs < 8) {
            const int high = HexDigit(p[0]);
            const int low = HexDigit(p[1]);
            const uint64_t byte = uint64_t((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
            // The first pair is the highest byte. In "3FF0", 3F is shifted by 56 and F0 by 48, and
            // the missing pairs stay zero, which gives 1.0. Pairs past the eighth are skipped, but
            // the cursor still moves over them.
            bits |= byte << (8 * (7 - pairs));
            ++pairs;
        }
        p += 2;
    }
    // An odd last digit belongs to no pair.
    if (!EndsLegacyField(p[0])) ++p;
    *cursor = p;
    double real = 0.0;
    static_assert(sizeof real == sizeof bits);
    __builtin_memcpy(&real, &bits, sizeof real);
    return real;
}

char* DS_ReadLegacyHexText(const char** cursor)
{
    const char* p = *cursor;
    const char* start = p;
    while (!EndsLegacyField(*p)) ++p;
    const size_t pairs = size_t(p - start) / 2;
    // The extra byte is room for the terminator.
    char* text = static_cast<char*>(MemoryManager_Alloc(pairs + 1, __FILE__, __LINE__, true));
    for (size_t i = 0; i < pairs; ++i) {
        const int high = HexDigit(start[2 * i]);
        const int low = HexDigit(start[2 * i + 1]);
        // "4142" becomes "AB". A character that is not a hex digit counts as 0, and an odd last
        // digit is dropped by the halving above.
        text[i] = static_cast<char>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
    }
    *cursor = p;
    return text;
}

char* DS_StreamText(const CStream& stream) { return stream.ToHex(); }

void DsTextFree::operator()(char* text) const { MemoryManager_Free(text); }
