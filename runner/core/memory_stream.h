#pragma once
// CStream: a growable in-memory byte stream. Values are little-endian; a
// string is a u32 byte count followed by its bytes, with no terminator.
//
// The buffer is a memory-manager block owned by the stream, or, when the
// stream is borrowed, a view of someone else's bytes that the stream never
// frees, grows or reallocates (a write past a borrowed view's end fails).
// size is the buffer's capacity; every read stops there, so the position may
// be set anywhere without making an access unsafe. Size and every position
// an operation moves to stay below 2^32; growth doubles the size.

#include <cstddef>
#include <cstdint>
#include <memory>

class CStream {
public:
    // Inflation stops with this much output unless the caller allows another
    // amount: a compressed input cannot make the runner allocate without bound.
    static constexpr uint64_t kInflateOutputCap = uint64_t(256) << 20;

    // A zero-filled buffer of n bytes (none for n <= 0); position 0.
    explicit CStream(int64_t n = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Destroys a stream made with new.
    void Delete();

    uint8_t* GetMemory() const { return m_buffer; }
    uint32_t GetSize() const { return uint32_t(m_size); }
    uint32_t GetPosition() const { return uint32_t(m_position); }
    void SetPosition(int64_t p) { m_position = p; }
    // Points the stream at n bytes, position 0. An owned stream takes the
    // block over (it must come from the memory manager) and frees its old
    // one; a borrowed stream only views them.
    void SetMemory(void* bytes, int64_t n);
    // origin 0: from the start, 1: from the position, 2: from the size.
    // Any other origin changes nothing. Returns the new position.
    uint32_t Seek(int64_t offset, int origin);

    // Reads copy min(n, bytes left) and advance past them.
    int64_t ReadBuffer(void* destination, int64_t n);
    // 0, with the position unchanged, when the value is not there whole.
    int32_t ReadInteger();
    int64_t ReadLong();
    double ReadReal();
    // A new zero-terminated memory-manager text, or null for a zero length or
    // a string that is not there whole (the position is then unchanged).
    char* ReadString();

    // Writes grow the buffer first when needed. WriteBuffer returns the bytes
    // written: 0 for n = 0, n of 2^31 or more, null bytes or failed growth.
    int64_t WriteBuffer(const void* bytes, int64_t n);
    bool WriteInteger(int32_t value);
    bool WriteLong(int64_t value);
    bool WriteReal(double value);
    // u32 byte length (0 for null) and the bytes; all or nothing.
    bool WriteString(const char* text);

    // Two upper-case hex digits per byte before the position, as a new
    // memory-manager text; null when the position is 0.
    char* ToHex() const;
    // Replaces the contents with the bytes of the leading run of hex-digit
    // pairs (either case); position 0. Null or empty text changes nothing.
    void FromHex(const char* text);

    // Drops the current buffer, then reads the named game file whole (from the
    // save area when it is there, else from the bundle) and keeps its bytes
    // from offset on as the stream's own buffer of file size - offset bytes.
    // The position is not changed. A missing or unreadable file, an offset
    // outside the file or a file of 2^32 bytes or more leaves the stream empty.
    void LoadFromFile(const char* name, int64_t offset);

    // n != 0 and borrow: this stream becomes a view of (at most) n bytes at
    // the source's position, positioned at its end. n != 0 and copy: writes
    // up to n bytes from the source's position at this stream's position.
    // n == 0: copies the whole source from its first byte. The source
    // advances past what was taken. Returns the byte count.
    int64_t CopyFromBuffer(CStream* source, int64_t n, bool borrow);

    // zlib inflation of the source (from its position) appended to the
    // destination. 0 on success, else zlib's code: Z_DATA_ERROR (-3) for
    // corrupt or truncated data, Z_MEM_ERROR (-4) when the output would pass
    // outputCap bytes, Z_ERRNO (-1) when the destination cannot take it.
    static int Inflate(CStream* source, CStream* destination, uint64_t outputCap = kInflateOutputCap);

    // Maps every byte of [start, start + n) through the inverse of the
    // seed's byte permutation (n <= 0: up to the size). Scramble applies the
    // permutation itself; the data writer scrambles with it.
    void Descramble(int32_t seed, int64_t start, int64_t n);
    void Scramble(int32_t seed, int64_t start, int64_t n);

private:
    int64_t Remaining() const;
    bool Reserve(int64_t count, int line);
    bool MakeOwned();
    void Release();
    bool WriteRaw(const void* bytes, int64_t n, int line);
    void MapBytes(const uint8_t table[256], int64_t start, int64_t n);

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
};

// The byte permutation of a seed and its inverse, shared by Scramble and
// Descramble (and so by whatever scrambled the data).
void CStream_BuildScrambleTables(int32_t seed, uint8_t forward[256], uint8_t inverse[256]);

// Reads a u32 length and inflates that many bytes at the source's position
// (length 0: the whole source from its first byte). Returns the inflated
// stream at position 0, or null when the data does not inflate.
std::unique_ptr<CStream> ZDecompressStream(CStream* source, uint64_t outputCap = CStream::kInflateOutputCap);
