#pragma once
// The saved-game forms of one instance and of the global variables, and the
// typed reader and writer every block of a saved game goes through.
//
// A saved game is untrusted input. The reader refuses, rather than trusts:
// every read must find its bytes, every count must be backed by the bytes
// left, texts must end inside the data, and values go through the value
// form's own checks. A refused read names what it was reading; the caller
// then throws away everything read so far, so a bad save changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "runner/script/value.h"

class Buffer_Standard;
class CInstance;
class IBuffer;

class SaveWriter {
public:
    explicit SaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    void S16(int32_t n);
    void S32(int32_t n);
    void U32(uint32_t n);
    void F32(float f);
    void F64(double d);
    void Bool(bool b) { S32(b ? 1 : 0); }
    void Text(const char* text);
    void Value(const RValue* value);

private:
    IBuffer* m_buffer;
};

class SaveReader {
public:
    explicit SaveReader(Buffer_Standard* buffer) : m_buffer(buffer) {}
    bool S16(int32_t* n);
    bool S32(int32_t* n);
    bool U32(uint32_t* n);
    bool F32(float* f);
    bool F64(double* d);
    // An f32 that the runner later turns into a 32-bit integer (a depth, a
    // frame, a position in cells): NaN, the infinities and values past 2^31
    // either way are refused as damage, naming what.
    bool F32Whole(float* f, const char* what);
    // Any s32; non-zero is true.
    bool Bool(bool* b);
    // Any s32; above zero is true (a background record's flags).
    bool Flag(bool* b);
    // An f32 where NaN and the infinities read as 0 (a background record's numbers).
    bool F32Finite(float* f);
    bool Text(std::string* text);
    // A value in its stored form; out must hold nothing that needs releasing.
    bool Value(RValue* out);
    // A count of records of at least bytesEach bytes: 0 .. max, and no more
    // than the bytes left can hold.
    bool Count(int32_t* n, int64_t bytesEach, int32_t max);
    // Records the first failure; always false.
    bool Fail(const std::string& what);
    const std::string& Error() const { return m_error; }
    int64_t BytesLeft() const;

private:
    bool Scalar(int32_t type, RValue* out, const char* what);
    Buffer_Standard* m_buffer;
    std::string m_error;
};

// The instance record. Writing brings a dirty bounding box up to date first
// and writes the game's instance-variable count of slots.
void Instance_Serialise(CInstance* instance, SaveWriter& out);
// Reads a record into a new instance that is in no list, no map and no
// object's lists (joining them is the caller's, once the whole save has been
// read). Null when the record is refused (an object that does not exist is
// refused: every instance must have its object).
CInstance* Instance_Deserialise(SaveReader& in);

// The global-variable block, read into a holding form first.
struct SavedGlobals {
    std::vector<RValue> values;
    std::vector<uint8_t> flags;
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();
};
void Variable_SaveGlobals(SaveWriter& out);
// False when refused; *countChanged tells a save of another global count (the
// game's report for it is the caller's).
bool Variable_ReadGlobals(SaveReader& in, SavedGlobals* globals, bool* countChanged);
// Puts the read values and flags in place; the holding form is left empty.
void Variable_ApplyGlobals(SavedGlobals* globals);
