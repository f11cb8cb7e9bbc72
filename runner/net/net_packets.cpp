// Readers and writers of the stream framing and handshake messages.

#include "runner/net/net_packets.h"

#include <cstring>
#include <initializer_list>

#include "runner/core/byte_reader.h"

// Turns the stream's fixed headers into bytes and back, as little-endian 32-bit words handled a
// byte at a time, so host byte order and alignment do not matter. Net_ReadStreamHeader judges a
// chunk of at least 12 bytes, Net_MayStartHeader tells whether a shorter one is worth holding, and
// Net_PacketPayload finds the data in a delivered chunk. The writers do not check for room, so the
// caller must supply the full 4, 12 or 16 bytes. No state is kept between calls.
void Net_PutU32(uint8_t* out, uint32_t value)
{
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
    out[2] = static_cast<uint8_t>(value >> 16);
    out[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t Net_GetU32(const uint8_t* in)
{
    // Each byte is widened before shifting; otherwise it would be promoted to a signed int, and
    // the top byte could shift into the sign bit.
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
        static_cast<uint32_t>(in[3]) << 24;
}

NetStreamHeaderInfo Net_ReadStreamHeader(const uint8_t* bytes, size_t count)
{
    ByteReader reader(bytes, count);
    uint32_t magic = 0;
    uint32_t second = 0;
    uint32_t third = 0;
    if (count < NET_PACKET_HEADER_SIZE || !reader.U32(0, magic) || !reader.U32(4, second) || !reader.U32(8, third)) {
        return {NetStreamHeader::Raw, -1};
    }
    if (magic == NET_PACKET_MAGIC && second == NET_PACKET_HEADER_SIZE) {
        // The stated size covers the payload only, so 100 gives 112. The sum needs 64 bits: in 32
        // bits, 0xFFFFFFFF + 12 would wrap to 11 and slip under the ceiling.
        const int64_t total = int64_t{third} + NET_PACKET_HEADER_SIZE;
        if (total > NET_MAX_PACKET_SIZE) return {NetStreamHeader::Malformed, -1};
        return {NetStreamHeader::Packet, total};
    }
    if (magic == DEBUG_PACKET_MAGIC && second == DEBUG_PACKET_HEADER_WORD) {
        // The size counts the header itself, so a smaller one cannot be.
        if (third < NET_PACKET_HEADER_SIZE || int64_t{third} > NET_MAX_PACKET_SIZE) {
            return {NetStreamHeader::Malformed, -1};
        }
        // Nothing is added here, because this size already includes the header.
        return {NetStreamHeader::Debugger, int64_t{third}};
    }
    return {NetStreamHeader::Raw, -1};
}

namespace {

// Whether the bytes agree with the fixed words, given little-endian, that
// start a header; the bytes past them (a size) may be anything.
bool Agrees(const uint8_t* bytes, size_t count, std::initializer_list<uint32_t> words)
{
    size_t at = 0;
    for (const uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8, ++at) {
            // Running out of bytes counts as agreement. The bytes DE C0 fit both header kinds; a
            // third byte of AD or 11 settles which one remains possible.
            if (at == count) return true;
            if (bytes[at] != static_cast<uint8_t>(word >> shift)) return false;
        }
    }
    return true;
}

}  // namespace

bool Net_MayStartHeader(const uint8_t* bytes, size_t count, bool answer)
{
    // Tested before the 12-byte cutoff because the answer is 16 bytes long, so 12 to 15 bytes of
    // it must still be held.
    if (answer && count < static_cast<size_t>(NET_HANDSHAKE_SIZE) &&
        Agrees(bytes, count, {NET_HANDSHAKE_WORD1, NET_HANDSHAKE_WORD2, NET_HANDSHAKE_SIZE})) {
        return true;
    }
    // With 12 bytes or more Net_ReadStreamHeader can decide, so there is no reason to wait.
    if (count >= NET_PACKET_HEADER_SIZE) return false;
    return Agrees(bytes, count, {NET_PACKET_MAGIC, NET_PACKET_HEADER_SIZE}) ||
        Agrees(bytes, count, {DEBUG_PACKET_MAGIC, DEBUG_PACKET_HEADER_WORD});
}

NetPayload Net_PacketPayload(const uint8_t* bytes, size_t size)
{
    ByteReader reader(bytes, size);
    uint32_t magic = 0;
    uint32_t second = 0;
    uint32_t stated = 0;
    if (reader.U32(0, magic) && reader.U32(4, second) && magic == NET_PACKET_MAGIC &&
        second == NET_PACKET_HEADER_SIZE) {
        // A chunk of 8 to 11 bytes that begins with both fixed words lands here too, since its
        // size word is incomplete.
        if (!reader.U32(8, stated) || !reader.Has(NET_PACKET_HEADER_SIZE, stated)) return {nullptr, 0, true};
        // The pointer leads into the caller's buffer and lasts only as long as that does. Bytes
        // beyond the stated size are left out.
        return {bytes + NET_PACKET_HEADER_SIZE, stated, false};
    }
    return {bytes, size, false};
}

// Takes the payload size without the header; Net_ReadStreamHeader adds the 12 bytes back.
void Net_WritePacketHeader(uint8_t* out, uint32_t payloadSize)
{
    Net_PutU32(out, NET_PACKET_MAGIC);
    Net_PutU32(out + 4, NET_PACKET_HEADER_SIZE);
    Net_PutU32(out + 8, payloadSize);
}

void Net_WriteHandshake(uint8_t* out)
{
    Net_PutU32(out, NET_HANDSHAKE_WORD1);
    Net_PutU32(out + 4, NET_HANDSHAKE_WORD2);
    Net_PutU32(out + 8, NET_HANDSHAKE_SIZE);
    Net_PutU32(out + 12, 0);
}

void Net_WriteConfirmation(uint8_t* out)
{
    Net_PutU32(out, NET_CONFIRM_WORD1);
    Net_PutU32(out + 4, NET_CONFIRM_WORD2);
    Net_PutU32(out + 8, NET_CONFIRM_SIZE);
}

bool Net_IsHandshake(const uint8_t* bytes, size_t size)
{
    // The size test comes first and keeps the word reads inside the buffer. The fourth word is not
    // compared, and further bytes may follow.
    return size >= NET_HANDSHAKE_SIZE && Net_GetU32(bytes) == NET_HANDSHAKE_WORD1 &&
        Net_GetU32(bytes + 4) == NET_HANDSHAKE_WORD2 && Net_GetU32(bytes + 8) == NET_HANDSHAKE_SIZE;
}

bool Net_IsConfirmation(const uint8_t* bytes, size_t size)
{
    return size >= NET_CONFIRM_SIZE && Net_GetU32(bytes) == NET_CONFIRM_WORD1 &&
        Net_GetU32(bytes + 4) == NET_CONFIRM_WORD2 && Net_GetU32(bytes + 8) == NET_CONFIRM_SIZE;
}

// Looks at the two fixed words only; whether the stated size is acceptable is judged in
// Net_ReadStreamHeader.
bool Net_IsDebuggerRequest(const uint8_t* bytes, size_t size)
{
    return size >= NET_PACKET_HEADER_SIZE && Net_GetU32(bytes) == DEBUG_PACKET_MAGIC &&
        Net_GetU32(bytes + 4) == DEBUG_PACKET_HEADER_WORD;
}
