#pragma once
// Byte buffers: a block of bytes with a cursor, typed little-endian reads and
// writes of script values and a policy for the end of the block (fail, grow,
// or wrap to the start). Every position and count from a script is checked in
// 64-bit arithmetic before a byte is touched.

#include <cstddef>
#include <cstdint>

#include "runner/script/ibuffer.h"

inline constexpr int32_t buffer_fixed = 0;
inline constexpr int32_t buffer_grow = 1;
inline constexpr int32_t buffer_wrap = 2;
inline constexpr int32_t buffer_fast = 3;
inline constexpr int32_t buffer_vbuffer = 4;
inline constexpr int32_t buffer_network = 5;

inline constexpr int32_t buffer_seek_start = 0;
inline constexpr int32_t buffer_seek_relative = 1;
inline constexpr int32_t buffer_seek_end = 2;

// Bytes of a data type; 0 for the text types and unknown numbers.
int32_t Buffer_SizeOf(int32_t type);

class Buffer_Standard : public IBuffer {
public:
    // An empty grow buffer (loads and base64 decodes fill it).
    Buffer_Standard();
    // size zero-filled bytes; the alignment is rounded up to a power of two (1 … 1024).
    Buffer_Standard(int32_t size, int32_t type, int32_t alignment);
    ~Buffer_Standard() override;
    Buffer_Standard(const Buffer_Standard&) = delete;
    Buffer_Standard& operator=(const Buffer_Standard&) = delete;

    int32_t Write(int32_t type, RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    int64_t BytesLeft() const override;
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, RValue* value);

    int32_t Seek(int32_t base, int32_t offset);
    bool Save(const char* name, int32_t offset, int32_t count);
    bool Load(const char* name, int32_t sourceOffset, int32_t count, int32_t destinationOffset);
    void Base64Encode(RValue* out, int32_t offset, int32_t count);
    bool Base64Decode(const char* text, int32_t destinationOffset, int32_t count);
    void MD5(RValue* out, int32_t offset, int32_t count);
    void SHA1(RValue* out, int32_t offset, int32_t count);
    void Resize(int32_t size);
    void CopyTo(int32_t sourceOffset, int32_t count, Buffer_Standard* destination, int32_t destinationOffset);
    void Fill(int32_t offset, int32_t count, int32_t type, RValue* value);
    int32_t WriteData(const void* bytes, int32_t itemSize, int32_t itemCount);
    int32_t ReadData(void* bytes, int32_t itemSize, int32_t itemCount);
    // A new memory-manager block of the clipped region; *length its bytes.
    uint8_t* CopyOut(int32_t offset, int32_t count, int32_t* length);
    bool CopyIn(const uint8_t* bytes, int32_t length, int32_t sourceOffset, int32_t count, int32_t destinationOffset);

    uint8_t* Data() { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t Alignment() const { return m_alignment; }
    int32_t Type() const { return m_type; }
    int32_t Cursor() const { return m_cursor; }
    int32_t UsedSize() const { return m_usedSize; }
    int32_t WrapPhase() const { return m_wrapPhase; }
    int32_t InUse() const { return m_inUse; }
    void AddUser() { ++m_inUse; }
    void RemoveUser() { --m_inUse; }
    void RaiseUsed(int64_t end);

private:
    friend int32_t Buffer_CopyMemoryToBuffer(Buffer_Standard*, const uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                             bool, bool, bool);
    void AlignCursor();
    void StepCursor();
    void Digest(RValue* out, int32_t offset, int32_t count, bool sha1);

protected:
    uint8_t* m_raw = nullptr;
    uint8_t* m_data = nullptr;
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_type = buffer_grow;
    int32_t m_cursor = 0;
    int32_t m_usedSize = 0;
    int32_t m_wrapPhase = 0;
    int32_t m_inUse = 0;
};

// The byte buffer: u8 only, no alignment, wrapping or growth.
class Buffer_Fast : public Buffer_Standard {
public:
    Buffer_Fast(int32_t size, int32_t alignment) : Buffer_Standard(size, buffer_fast, alignment) {}
    int32_t Write(int32_t type, RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;
};

// Copies count bytes (negative: all) of a block into a buffer; the end offset
// in the destination, or -1.
int32_t Buffer_CopyMemoryToBuffer(Buffer_Standard* destination, const uint8_t* bytes, int32_t length,
                                  int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool grow,
                                  bool destinationWraps, bool sourceWraps);
