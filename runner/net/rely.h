#pragma once
// Reliable UDP: on a socket with the reliable flag, each network_send_udp
// payload goes out as a numbered packet and is kept until the receiver
// acknowledges its number; it is sent again every resend interval until
// then. A receiver keeps the last 255 numbers of every peer, drops
// duplicates, and acknowledges what arrived in one batch per peer each
// acknowledgement interval (at once when 254 are waiting). Acknowledgements
// are numbered packets too, so two peers keep exchanging one batch each
// interval. Every datagram opens with a 12-byte header whose CRC covers the
// rest; a datagram that fails the CRC, is too short for its type or has an
// unknown type is logged and dropped.
//
// The sequence counter is process-wide and never resets. Peers and pending
// packets are found by hash, so many peers or a long resend list cost no
// more per datagram than one. Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr uint32_t RELY_TYPE_PLAIN = 0;
inline constexpr uint32_t RELY_TYPE_RELIABLE = 1;
inline constexpr uint32_t RELY_TYPE_ACKS = 2;
inline constexpr size_t RELY_HEADER_SIZE = 12;
inline constexpr int RELY_RING_SIZE = 255;
// Peers kept at most: a peer is whoever a datagram names as its sender, so
// the oldest makes room for a new one beyond this.
inline constexpr size_t RELY_MAX_PEERS = 4096;
// Packets kept for resending at most, to one peer and in all: a peer that
// never acknowledges (or a flood of peers that each draw acknowledgements)
// makes the oldest go unresent rather than grow the list without end.
inline constexpr size_t RELY_MAX_PENDING_PER_PEER = 1024;
inline constexpr size_t RELY_MAX_PENDING = 16384;
inline constexpr size_t RELY_MAX_PENDING_BYTES = 64 * 1024 * 1024;

// The CRC-32 register of the reflected polynomial 0xEDB88320, preset to all
// ones and never complemented at the end.
void CRC32_InitTable();
uint32_t CRC32_Update(const uint8_t* bytes, size_t length, uint32_t crc);
uint32_t CRC32_Data(const uint8_t* bytes, size_t length);
uint32_t CRC32_String(const char* text);

// What a datagram's header says, checked against its length.
struct RelyHeaderInfo {
    bool valid = false;  // long enough for its type, CRC matching
    bool crcMatches = false;
    uint32_t type = 0;
    uint32_t sequence = 0;
    size_t payloadOffset = 0;
};
RelyHeaderInfo RELY_ParseHeader(const uint8_t* datagram, size_t size);

// Payload bytes handed over (bytes sent - 12), a negative send result, or -4
// when no more than the header went out.
int64_t RELY_SendReliable(int socketId, const char* host, int port, const uint8_t* payload, size_t size);
// Where the payload starts in the datagram, or -1 when nothing is delivered.
int64_t RELY_Receive(int socketId, const uint8_t* datagram, size_t size, const char* address, int port);
// Acknowledgements due and at most one resend; at the end of each step's service.
void RELY_Process();
// Forgets every peer and pending packet (shutdown, tests).
void RELY_Reset();
// Packets waiting for their acknowledgement, peers known (tests, benchmark).
size_t RELY_PendingCount();
size_t RELY_PeerCount();
