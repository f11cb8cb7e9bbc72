#pragma once
// SharedString: a text shared by reference count between every value holding it.
//
// Copying a string value adds a reference and never copies the text; assigning
// a text always makes a new record starting at count 1. The record is an
// ordinary heap object and owns its text, a memory-manager block; it is
// destroyed exactly when its count reaches 0, and a holder that releases it
// sets its payload to null. Counts are plain integers: main thread only.
// The records the runtime makes itself (SharedString_New, SharedString_Copy)
// carry their text in the same block, right after the record: one allocation
// and one release per text. A text is never changed once another holder can
// see it; only its sole holder may extend it (SharedString_Append), in the
// room its block has left or in a text block of its own that grows by
// doubling, so building a text piece by piece costs amortised constant time.
// The length is always the text's strlen.

#include <cstddef>
#include <cstdint>
#include <new>

#include "runner/script/value.h"

struct SharedString {
    char* m_text;       // NUL-terminated UTF-8, may be null
    int32_t m_refCount;
    int32_t m_length;   // bytes without the NUL; 0 for a null text
    int32_t m_capacity = 0;  // bytes m_text has room for without the NUL
    int32_t m_blockBytes = 0;  // of the record's own block (0: made by new)

    explicit SharedString(const char* text);
    // An uninitialised text of n bytes (plus the NUL) for the caller to fill.
    explicit SharedString(int32_t n);
    SharedString(const SharedString&) = delete;
    SharedString& operator=(const SharedString&) = delete;

    // Drops one reference; the last one frees the text and deletes the record.
    void Release();

    // Where a record made with its text keeps it.
    char* InlineText() { return reinterpret_cast<char*>(this + 1); }

private:
    struct InlineTag {};
    SharedString(InlineTag, int32_t n);
    ~SharedString();
    friend SharedString* SharedString_New(int32_t n);
};

// The longest text a record holds; a copy or a join past it ends the game
// with the out-of-memory report (the size the record would take).
inline constexpr int32_t kSharedStringMaxLength = INT32_MAX - 1;

// A record of an uninitialised text of n bytes (negative: 0) and its NUL, in
// one block; ends the process when there is no memory for it.
SharedString* SharedString_New(int32_t n);
// A record of a copy of text (null: a record of a null text, as
// SharedString(nullptr) makes).
SharedString* SharedString_Copy(const char* text);
// A new record of a's text followed by b's (null records and null texts read
// as empty), as the add instruction joins texts. The operands are kept.
SharedString* SharedString_Concat(const SharedString* a, const SharedString* b);

// Appends b's text to record's (null texts read as empty) in place, as
// SharedString_Concat would join them; the caller holds record's only
// reference and b is another record. Returns false (nothing changed) when the
// joined text would pass INT32_MAX bytes.
inline bool SharedString_Append(SharedString* record, const SharedString* b);
// Its general way, which may move the text into a larger block.
bool SharedString_AppendGrowing(SharedString* record, const SharedString* b);

inline bool SharedString_Append(SharedString* record, const SharedString* b)
{
    const int32_t lb = b != nullptr ? b->m_length : 0;
    // The common case, room left and a short text, without the calls.
    if (lb <= 16 && record->m_text != nullptr && int64_t{record->m_length} + lb <= record->m_capacity) {
        char* at = record->m_text + record->m_length;
        for (int32_t i = 0; i < lb; ++i) at[i] = b->m_text[i];
        at[lb] = '\0';
        record->m_length += lb;
        return true;
    }
    return SharedString_AppendGrowing(record, b);
}

// Releases one reference of a record (null accepted); always returns null so
// the caller writes it back into the payload.
SharedString* SharedString_Release(SharedString* record);

// The allocation calls of the interpreter, tagged with the caller's source.
void* Code_Alloc(size_t size, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void* Code_ReAlloc(void* block, size_t size, const char* file = __builtin_FILE(), int line = __builtin_LINE());
void Code_Free(void* block);
void VM_Free(void* block);

// New zero-filled copy of a C text, or null for null. The caller frees it.
char* VM_StrDup(const char* text);
// New text a followed by b; one null side gives a copy of the other, both null
// give null. The caller frees it.
char* VM_StrConcat(const char* a, const char* b);

// Text of a string value with a record, else null.
const char* RValue_GetString(const RValue* v);
// Releases the value, then gives it a new record of the text (flags become 0).
void RValue_SetString(RValue* v, const char* text);
// The same for a fresh value: the old payload is not released, flags untouched.
void RValue_CreateString(RValue* v, const char* text);
// Releases the value and gives it the text of a record the runtime keeps
// (built-in variable getters); the value never frees the kept record's text.
void RValue_CopyStringRecord(RValue* v, const SharedString* record);

// Index of the first NUL in the first n bytes of a block, or n.
int Text_BoundedLength(const char* block, int n);
