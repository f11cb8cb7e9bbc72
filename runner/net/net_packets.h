#pragma once
// The byte layouts that arrive from the network, read with bounds checks:
// the 12-byte network packet header that frames network_send_packet and
// network_send_udp, the debugger request header that shares the stream, and
// the greeting handshake's three messages. Every length a peer states is
// checked against what arrived and against a ceiling before anything is
// sized or copied by it.

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t NET_PACKET_MAGIC = 0xDEADC0DEu;
inline constexpr uint32_t NET_PACKET_HEADER_SIZE = 12;
inline constexpr uint32_t DEBUG_PACKET_MAGIC = 0xBE11C0DEu;
inline constexpr uint32_t DEBUG_PACKET_HEADER_WORD = 44;
// The largest packet a stream may announce; a larger claim is refused, so a
// peer cannot make the runner reserve memory it never sends.
inline constexpr int64_t NET_MAX_PACKET_SIZE = 16 * 1024 * 1024;

// The greeting a server sends each new client, NUL included.
inline constexpr char NET_GREETING[] = "Corvane-Connect";
inline constexpr int NET_GREETING_LENGTH = sizeof NET_GREETING;
// The client's answer {word, word, 16, 0} and the server's confirmation
// {word, word, 12}: fixed words both ends of the protocol share.
inline constexpr uint32_t NET_HANDSHAKE_WORD1 = 0xCAFEBABEu;
inline constexpr uint32_t NET_HANDSHAKE_WORD2 = 0xDEADB00Bu;
inline constexpr uint32_t NET_CONFIRM_WORD1 = 0xDEAFBEADu;
inline constexpr uint32_t NET_CONFIRM_WORD2 = 0xF00DBEEBu;
inline constexpr int NET_HANDSHAKE_SIZE = 16;
inline constexpr int NET_CONFIRM_SIZE = 12;
inline constexpr char NET_FAREWELL[] = "CV:BYE";

// What the first 12 bytes of a stream chunk announce.
enum class NetStreamHeader {
    Raw,  // not a header: the bytes are handed on as they come
    Packet,  // a network packet of `expected` bytes, header included
    Debugger,  // a debugger request of `expected` bytes, header included
    Malformed,  // a header whose size is impossible or beyond the ceiling
};
struct NetStreamHeaderInfo {
    NetStreamHeader kind = NetStreamHeader::Raw;
    int64_t expected = -1;
};
// Reads count bytes from the start of a stream chunk; fewer than 12 are raw.
NetStreamHeaderInfo Net_ReadStreamHeader(const uint8_t* bytes, size_t count);
// Whether count bytes, too few to be judged, may still be the start of a
// network packet or debugger request header (or, with answer, of the
// handshake answer): a stream holds them back only while this is so, so a
// header split across reads is not taken for raw bytes, and a raw peer's
// short message is not held.
bool Net_MayStartHeader(const uint8_t* bytes, size_t count, bool answer);

// The payload of a delivered chunk: after the header when it begins with a
// network packet header, else all of it. malformed is set (and nothing is
// to be delivered) when the header states more payload than arrived.
struct NetPayload {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool malformed = false;
};
NetPayload Net_PacketPayload(const uint8_t* bytes, size_t size);

// Writes the 12-byte header of a packet of payloadSize bytes.
void Net_WritePacketHeader(uint8_t* out, uint32_t payloadSize);
// Little-endian word helpers of the wire formats.
void Net_PutU32(uint8_t* out, uint32_t value);
uint32_t Net_GetU32(const uint8_t* in);

// The 16-byte handshake answer and the 12-byte confirmation.
void Net_WriteHandshake(uint8_t* out);
void Net_WriteConfirmation(uint8_t* out);
// Whether the bytes begin with a whole handshake answer / confirmation.
bool Net_IsHandshake(const uint8_t* bytes, size_t size);
bool Net_IsConfirmation(const uint8_t* bytes, size_t size);
// Whether the bytes begin with a whole debugger request header.
bool Net_IsDebuggerRequest(const uint8_t* bytes, size_t size);
