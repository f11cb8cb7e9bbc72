// The stored form of values in saved games.
//
// Layout, all little-endian through the buffer's typed writes: the kind word
// as s32; then a number or bool as f64, a string as a NUL-terminated text, an
// array as its row count and per row its length and that many stored values,
// a pointer as u64, an int32 as s32, an int64 as u64; other kinds (and any
// kind word carrying a ds mark) store the kind word alone. A saved game is
// untrusted input: counts beyond what an index can address or than the bytes
// left can back, kinds no variable holds, nesting deeper than any script
// builds, or a form cut short are refused.

#include <algorithm>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/script/ibuffer.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"

namespace {

constexpr int32_t kMaxRows = INT32_MAX / ARRAY_ROW_STRIDE + 1;
constexpr int32_t kMaxRowLength = ARRAY_ROW_STRIDE;
constexpr int kMaxNesting = 1000;

void WriteS32(IBuffer* buffer, int32_t n)
{
    RValue v = RValue_MakeInt32(n);
    buffer->Write(buffer_s32, &v);
}

void WriteU64(IBuffer* buffer, int64_t n)
{
    RValue v = RValue_MakeInt64(n);
    buffer->Write(buffer_u64, &v);
}

// One typed read; false when the buffer has no such value at the cursor.
bool ReadScalar(IBuffer* buffer, int32_t type, RValue* out)
{
    *out = RValue_MakeKind(KIND_UNDEFINED);
    int32_t result = buffer->Read(type, out);
    if (result != 0 || RValue_IsReleasable(*out)) {
        RValue_Release(out);
        return false;
    }
    return true;
}

bool ReadS32(IBuffer* buffer, int32_t* n)
{
    RValue v;
    if (!ReadScalar(buffer, buffer_s32, &v)) return false;
    *n = static_cast<int32_t>(RValue_ToInt64(&v));
    return true;
}

bool ReadU64(IBuffer* buffer, int64_t* n)
{
    RValue v;
    if (!ReadScalar(buffer, buffer_u64, &v)) return false;
    *n = RValue_ToInt64(&v);
    return true;
}

// An array met again inside itself is stored as an empty array, so that a
// self-containing array is saved in finite space.
void Serialise(const RValue* v, IBuffer* buffer, std::vector<const SharedArray*>& open)
{
    WriteS32(buffer, static_cast<int32_t>(v->kind));
    switch (v->kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        RValue number = RValue_MakeReal(v->val);
        buffer->Write(buffer_f64, &number);
        break;
    }
    case KIND_STRING:
        buffer->WriteString(RValue_GetString(v));
        break;
    case KIND_ARRAY: {
        // A null record stores an empty array: its kind word alone would be
        // read back expecting a row count.
        const SharedArray* array = v->pRefArray;
        if (!array || std::find(open.begin(), open.end(), array) != open.end()) {
            WriteS32(buffer, 0);
            break;
        }
        open.push_back(array);
        WriteS32(buffer, array->m_rowCount);
        for (int32_t i = 0; i < array->m_rowCount; ++i) {
            const SharedArrayRow& row = array->m_rows[i];
            int32_t length = row.m_length < 0 ? 0 : row.m_length;
            WriteS32(buffer, length);
            for (int32_t j = 0; j < length; ++j) Serialise(&row.m_items[j], buffer, open);
        }
        open.pop_back();
        break;
    }
    case KIND_PTR:
        WriteU64(buffer, static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr)));
        break;
    case KIND_INT32:
        WriteS32(buffer, v->v32);
        break;
    case KIND_INT64:
        WriteU64(buffer, v->v64);
        break;
    default:
        break;
    }
}

// Reading state. Every row owes at least its length word and every element
// its kind word; owed counts the bytes promised by rows and elements that are
// allocated but not yet read, and a count is accepted only while all that is
// owed still fits in the bytes left. So what is allocated stays in proportion
// to the input, however deep the nesting.
constexpr int64_t kWordBytes = 4;

struct Reader {
    IBuffer* buffer;
    int64_t owed = 0;

    bool Promise(int64_t count)
    {
        const int64_t bytes = kWordBytes * count;
        if (bytes > buffer->BytesLeft() - owed) return false;
        owed += bytes;
        return true;
    }
};

// The kinds a script can hold in a variable, and so the only ones a saved game
// holds: unset is how a never-written variable is saved. Internal kinds and
// kind words carrying a ds mark store no payload and could only come back as
// values with a null payload.
bool IsStorableKind(uint32_t kind)
{
    switch (kind) {
    case KIND_NUMBER:
    case KIND_STRING:
    case KIND_ARRAY:
    case KIND_PTR:
    case KIND_UNDEFINED:
    case KIND_OBJECT:
    case KIND_INT32:
    case KIND_INT64:
    case KIND_NULL:
    case KIND_BOOL:
    case KIND_UNSET:
        return true;
    default:
        return false;
    }
}

bool ReadArray(RValue* v, Reader& reader, int depth);

bool Deserialise(RValue* v, Reader& reader, int depth)
{
    IBuffer* buffer = reader.buffer;
    int32_t kindWord = 0;
    if (depth > kMaxNesting || !ReadS32(buffer, &kindWord)) return false;
    if (!IsStorableKind(static_cast<uint32_t>(kindWord))) return false;
    v->kind = static_cast<uint32_t>(kindWord);
    switch (v->kind) {
    case KIND_NUMBER:
    case KIND_BOOL: {
        RValue number;
        if (!ReadScalar(buffer, buffer_f64, &number)) return false;
        v->val = RValue_ToReal(&number);
        return true;
    }
    case KIND_STRING: {
        RValue text = RValue_MakeKind(KIND_UNDEFINED);
        if (buffer->Read(buffer_string, &text) != 0 || RValue_Kind(text) != KIND_STRING) {
            RValue_Release(&text);
            return false;
        }
        v->pRefString = text.pRefString;
        return true;
    }
    case KIND_ARRAY:
        return ReadArray(v, reader, depth);
    case KIND_PTR: {
        int64_t address = 0;
        if (!ReadU64(buffer, &address)) return false;
        v->ptr = reinterpret_cast<void*>(static_cast<intptr_t>(address));
        return true;
    }
    case KIND_INT32: {
        int32_t n = 0;
        if (!ReadS32(buffer, &n)) return false;
        v->v32 = n;
        return true;
    }
    case KIND_INT64:
        return ReadU64(buffer, &v->v64);
    default:
        return true;
    }
}

bool ReadArray(RValue* v, Reader& reader, int depth)
{
    v->pRefArray = nullptr;
    int32_t rowCount = 0;
    if (!ReadS32(reader.buffer, &rowCount) || rowCount < 0 || rowCount > kMaxRows || !reader.Promise(rowCount)) return false;
    SharedArray* array = SharedArray_Create(v);
    v->pRefArray = array;
    if (rowCount == 0) return true;
    array->m_rows = static_cast<SharedArrayRow*>(
        MemoryManager_Alloc(static_cast<size_t>(rowCount) * sizeof(SharedArrayRow), __FILE__, __LINE__, true));
    if (!array->m_rows) return false;
    array->m_rowCount = rowCount;
    for (int32_t i = 0; i < rowCount; ++i) {
        reader.owed -= kWordBytes;
        int32_t length = 0;
        if (!ReadS32(reader.buffer, &length) || length < 0 || length > kMaxRowLength || !reader.Promise(length)) return false;
        if (length == 0) continue;
        SharedArrayRow& row = array->m_rows[i];
        row.m_items = static_cast<RValue*>(
            MemoryManager_Alloc(static_cast<size_t>(length) * sizeof(RValue), __FILE__, __LINE__, true));
        if (!row.m_items) return false;
        row.m_length = length;
        for (int32_t j = 0; j < length; ++j) {
            reader.owed -= kWordBytes;
            if (!Deserialise(&row.m_items[j], reader, depth + 1)) return false;
        }
    }
    return true;
}

}  // namespace

void RValue_Serialise(const RValue* v, IBuffer* buffer)
{
    std::vector<const SharedArray*> open;
    Serialise(v, buffer, open);
}

bool RValue_Deserialise(RValue* v, IBuffer* buffer)
{
    // The flags stay, except ownership: a pointer read from a file is an
    // address from another run and must never be destroyed.
    uint32_t flags = v->flags & ~FLAG_OWNED_PTR;
    RValue_Release(v);
    Reader reader{buffer};
    bool read = Deserialise(v, reader, 0);
    if (!read) RValue_Release(v);
    v->flags = flags;
    return read;
}
