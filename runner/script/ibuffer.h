#pragma once
// IBuffer: a block of raw bytes with a cursor and typed little-endian reads
// and writes of script values. Only the interface the value model writes
// through is here yet; the buffer kinds, alignment and the built-ins come with
// the buffer module.

#include <cstdint>

#include "runner/script/shared_string.h"
#include "runner/script/value.h"

// Data types of the typed reads and writes.
inline constexpr int32_t buffer_u8 = 1;
inline constexpr int32_t buffer_s8 = 2;
inline constexpr int32_t buffer_u16 = 3;
inline constexpr int32_t buffer_s16 = 4;
inline constexpr int32_t buffer_u32 = 5;
inline constexpr int32_t buffer_s32 = 6;
inline constexpr int32_t buffer_f16 = 7;
inline constexpr int32_t buffer_f32 = 8;
inline constexpr int32_t buffer_f64 = 9;
inline constexpr int32_t buffer_bool = 10;
inline constexpr int32_t buffer_string = 11;
inline constexpr int32_t buffer_u64 = 12;
inline constexpr int32_t buffer_text = 13;

class IBuffer {
public:
    virtual ~IBuffer() = default;

    // Typed write of a value at the cursor: 0 written, -1 the type cannot be
    // written, -2 no room.
    virtual int32_t Write(int32_t type, RValue* value) = 0;
    // Typed read at the cursor into out: 0 read; -1 with out = the number -3
    // when the value lies outside the buffer.
    virtual int32_t Read(int32_t type, RValue* out) = 0;
    // Bytes from the cursor to the end of the data: what reads can still
    // take, so that counts read from untrusted bytes can be bounded by it.
    virtual int64_t BytesLeft() const = 0;

    // A buffer_string write of a text; a null text is written as the text "\x04".
    int32_t WriteString(const char* text)
    {
        RValue scratch = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&scratch, text ? text : "\x04");
        int32_t result = Write(buffer_string, &scratch);
        RValue_Release(&scratch);
        return result;
    }

    // A buffer_string read: a new memory-manager copy of the text, or null.
    char* ReadString()
    {
        RValue scratch = RValue_MakeKind(KIND_UNDEFINED);
        Read(buffer_string, &scratch);
        char* text = VM_StrDup(RValue_GetString(&scratch));
        RValue_Release(&scratch);
        return text;
    }
};
