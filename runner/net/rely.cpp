// The reliable-UDP layer: the header, the peers' rings of received numbers,
// the resend list, and the CRC-32 routines.

#include "runner/net/rely.h"

#include <array>
#include <cstring>
#include <iterator>
#include <list>
#include <unordered_map>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/timing.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/zb_socket.h"
#include "runner/net/zb_socket_m.h"

namespace {

// Gives UDP packets a checksum, a number and a second chance. RELY_SendReliable numbers a payload,
// sends it and keeps a copy in the pending list until the other side acknowledges that number.
// RELY_Receive checks an incoming datagram, drops numbers it has already seen from that peer and
// queues new ones in the peer's ring for acknowledgement. RELY_Process, called from the step's
// network service, sends the queued acknowledgements and repeats the packet that has waited
// longest. The list, its two indexes and the byte total describe the same packets, so they have to
// change together.
constexpr uint64_t kAckInterval = 1000000;  // microseconds
constexpr uint64_t kResendInterval = 3000000;  // microseconds

std::array<uint32_t, 256> g_crcTable;
bool g_crcTableMade = false;

// Who a peer or a pending packet is: address text, port, socket id.
struct Destination {
    std::string address;
    int port = 0;
    int socketId = 0;
    // Addresses compare as text, so one host reached by name and by number counts as two
    // destinations, each with its own peer entry and share of pending packets.
    bool operator==(const Destination&) const = default;
};
struct DestinationHash {
    size_t operator()(const Destination& d) const
    {
        // Mixes the same three fields that equality compares; equal destinations must give equal
        // hashes or the map lookups would miss them.
        return std::hash<std::string>()(d.address) ^ (static_cast<size_t>(d.port) * 0x9E3779B97F4A7C15ull) ^
            (static_cast<size_t>(d.socketId) << 17);
    }
};

// The ring does two jobs. All of it is the memory for spotting repeats, and the part from ackIndex
// up to writeIndex is the queue still to be acknowledged. The indexes are single bytes, so the
// ring cannot grow past 256 entries.
struct RelyPeer {
    Destination from;
    std::array<uint32_t, RELY_RING_SIZE> ring{};
    uint8_t ackIndex = 0;
    uint8_t writeIndex = 0;
    uint64_t lastAck = 0;
};

struct RelyPending {
    uint32_t sequence = 0;
    std::vector<uint8_t> packet;  // header and payload, as sent
    Destination to;
    uint64_t lastSent = 0;
};

using PeerList = std::list<RelyPeer>;
using PendingList = std::list<RelyPending>;

PeerList g_peers;
// The indexes store list iterators, which works because std::list keeps them valid while other
// entries come and go and when an entry is spliced elsewhere.
std::unordered_map<Destination, PeerList::iterator, DestinationHash> g_peerIndex;
// In order of last sending; found by sequence number, counted by destination.
PendingList g_pending;
std::unordered_map<uint32_t, PendingList::iterator> g_pendingIndex;
std::unordered_map<Destination, size_t, DestinationHash> g_pendingTo;
size_t g_pendingBytes = 0;
// One counter numbers the packets to all destinations, acknowledgement lists included, so a single
// peer sees gaps. The receiver therefore tests only for equal numbers, not for order.
uint32_t g_sequence = 1;

// Adding the ring size keeps the difference from going negative: with ackIndex three short of the
// end and writeIndex at 2, five numbers wait. Equal indexes mean none.
int Waiting(const RelyPeer& peer) { return (peer.writeIndex - peer.ackIndex + RELY_RING_SIZE) % RELY_RING_SIZE; }

// The raw UDP send of the socket id (network_send_udp_raw's core).
int64_t RELY_SendRaw(int socketId, const char* host, int port, const uint8_t* bytes, size_t size)
{
    zbSocket* socket = Network_SocketOf(socketId);
    if (socket == nullptr) return -1;
    return socket->SendTo(host, port, bytes, size, false);
}

// A numbered packet of a type with its body, CRC in place.
std::vector<uint8_t> MakePacket(uint32_t type, uint32_t sequence, const uint8_t* body, size_t size)
{
    // Bytes 0 to 3 hold the CRC, 4 to 7 the type and 8 to 11 the sequence number; the body follows
    // the header. The CRC covers everything after itself, so it has to be written last.
    std::vector<uint8_t> packet(RELY_HEADER_SIZE + size);
    Net_PutU32(packet.data() + 4, type);
    Net_PutU32(packet.data() + 8, sequence);
    if (size > 0) std::memcpy(packet.data() + RELY_HEADER_SIZE, body, size);
    Net_PutU32(packet.data(), CRC32_Data(packet.data() + 4, packet.size() - 4));
    return packet;
}

// The list entry is erased last, since the steps before it still read its number, destination and
// size. The iterator is dead afterwards.
void Forget(PendingList::iterator entry)
{
    g_pendingIndex.erase(entry->sequence);
    const auto counted = g_pendingTo.find(entry->to);
    if (counted != g_pendingTo.end() && --counted->second == 0) g_pendingTo.erase(counted);
    g_pendingBytes -= entry->packet.size();
    g_pending.erase(entry);
}

// Makes room for one more packet to the destination: the oldest to it goes
// when it has its share, the oldest of all when the list is full.
void MakeRoomFor(const Destination& to, size_t size)
{
    const auto counted = g_pendingTo.find(to);
    if (counted != g_pendingTo.end() && counted->second >= RELY_MAX_PENDING_PER_PEER) {
        for (auto it = g_pending.begin(); it != g_pending.end(); ++it) {
            if (it->to == to) {
                Forget(it);
                break;
            }
        }
    }
    // The test for an empty list also ends the loop for a packet that is larger than the whole
    // byte limit by itself; such a packet is still kept.
    while (!g_pending.empty() &&
           (g_pending.size() >= RELY_MAX_PENDING || g_pendingBytes + size > RELY_MAX_PENDING_BYTES)) {
        Forget(g_pending.begin());
    }
}

// The packet is kept whatever the first send returned, so one that failed is tried again when its
// resend falls due. The host must not be null, as it becomes a std::string.
int64_t SendAndKeep(int socketId, const char* host, int port, std::vector<uint8_t> packet, uint32_t sequence)
{
    const int64_t sent = RELY_SendRaw(socketId, host, port, packet.data(), packet.size());
    Destination to{host, port, socketId};
    MakeRoomFor(to, packet.size());
    // The counter wraps after four billion packets: an entry still waiting
    // under the same number gives way.
    if (const auto old = g_pendingIndex.find(sequence); old != g_pendingIndex.end()) Forget(old->second);
    // The size and the destination are used here, before the next lines move both into the list
    // entry.
    g_pendingBytes += packet.size();
    ++g_pendingTo[to];
    g_pending.push_back(RelyPending{sequence, std::move(packet), std::move(to), Timing_Time()});
    g_pendingIndex[sequence] = std::prev(g_pending.end());
    return sent;
}

// Sends the waiting numbers as one packet, four bytes each, so five numbers make a 20-byte body.
// The list is itself numbered and kept until acknowledged, which is how a lost acknowledgement
// gets repeated.
void RELY_FlushAcks(RelyPeer& peer)
{
    const int waiting = Waiting(peer);
    if (waiting == 0) return;
    std::vector<uint8_t> list(static_cast<size_t>(waiting) * 4);
    for (int i = 0; i < waiting; ++i) {
        Net_PutU32(list.data() + i * 4, peer.ring[static_cast<size_t>((peer.ackIndex + i) % RELY_RING_SIZE)]);
    }
    const uint32_t sequence = g_sequence++;
    SendAndKeep(peer.from.socketId, peer.from.address.c_str(), peer.from.port,
                MakePacket(RELY_TYPE_ACKS, sequence, list.data(), list.size()), sequence);
    // The numbers stay in the ring after this; they only stop counting as waiting and still serve
    // to spot repeats.
    peer.ackIndex = peer.writeIndex;
    peer.lastAck = Timing_Time();
}

// Returns true for a number that is new from this peer. A repeat is not queued for acknowledgement
// again, because the list that carried its number is resent until it is confirmed.
bool RELY_Record(int socketId, const char* address, int port, uint32_t sequence)
{
    Destination from{address, port, socketId};
    RelyPeer* peer = nullptr;
    if (const auto found = g_peerIndex.find(from); found != g_peerIndex.end()) {
        peer = &*found->second;
        for (uint32_t seen : peer->ring) {
            if (seen == sequence) {
                if (Net_MayLogDrop()) {
                    DebugConsole->Output("Already received packet %d from %s:%d\n", static_cast<int>(sequence),
                                         address, port);
                }
                return false;
            }
        }
    } else {
        if (g_peers.size() >= RELY_MAX_PEERS) {
            // Peers are listed in the order they were added, so the longest known one gives way.
            // Its waiting numbers are sent first, or they would be lost with its ring.
            RELY_FlushAcks(g_peers.front());
            g_peerIndex.erase(g_peers.front().from);
            g_peers.pop_front();
        }
        RelyPeer made;
        made.from = from;
        made.lastAck = Timing_Time();
        g_peers.push_back(std::move(made));
        g_peerIndex.emplace(std::move(from), std::prev(g_peers.end()));
        peer = &g_peers.back();
    }
    peer->ring[peer->writeIndex] = sequence;
    peer->writeIndex = static_cast<uint8_t>((peer->writeIndex + 1) % RELY_RING_SIZE);
    // Flushed one short of full: with every place waiting the two indexes would be equal and the
    // ring would look empty.
    if (Waiting(*peer) >= RELY_RING_SIZE - 1) RELY_FlushAcks(*peer);
    return true;
}

// False means that the number is no longer pending, for example because it was acknowledged before
// or pushed out by MakeRoomFor.
bool RELY_Acknowledge(uint32_t sequence)
{
    const auto found = g_pendingIndex.find(sequence);
    if (found == g_pendingIndex.end()) return false;
    Forget(found->second);
    return true;
}

}  // namespace

// Builds the table of the usual reflected CRC-32, lowest bit first. For n = 128, seven shifts
// leave 1 and the eighth step gives 0xEDB88320.
void CRC32_InitTable()
{
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        g_crcTable[n] = c;
    }
    g_crcTableMade = true;
}

// Takes and returns the running value, so data can be fed in pieces: the result of one call is the
// start value of the next.
uint32_t CRC32_Update(const uint8_t* bytes, size_t length, uint32_t crc)
{
    if (!g_crcTableMade) CRC32_InitTable();
    for (size_t i = 0; i < length; ++i) crc = (crc >> 8) ^ g_crcTable[(crc ^ bytes[i]) & 0xFFu];
    return crc;
}

// There is no final inversion, so the value is the complement of the common CRC-32: the text
// 123456789 gives 0x340BC6D9, not 0xCBF43926. Both ends have to compute it this way.
uint32_t CRC32_Data(const uint8_t* bytes, size_t length) { return CRC32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    return CRC32_Data(reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

RelyHeaderInfo RELY_ParseHeader(const uint8_t* datagram, size_t size)
{
    RelyHeaderInfo info;
    // Eight bytes are the least that hold a CRC and a type; the sequence number needs the longer
    // header and is checked for below.
    if (size < 8) return info;
    info.crcMatches = CRC32_Data(datagram + 4, size - 4) == Net_GetU32(datagram);
    info.type = datagram[4];
    switch (info.type) {
    case RELY_TYPE_PLAIN:
        // A plain packet has no sequence number, so its payload starts four bytes earlier than a
        // numbered one's.
        info.payloadOffset = 8;
        info.valid = info.crcMatches;
        break;
    case RELY_TYPE_RELIABLE:
    case RELY_TYPE_ACKS:
        if (size < RELY_HEADER_SIZE) return info;
        info.sequence = Net_GetU32(datagram + 8);
        info.payloadOffset = RELY_HEADER_SIZE;
        // An acknowledgement list holds whole words only.
        info.valid = info.crcMatches && (info.type == RELY_TYPE_RELIABLE || (size - RELY_HEADER_SIZE) % 4 == 0);
        break;
    default:
        break;
    }
    return info;
}

int64_t RELY_SendReliable(int socketId, const char* host, int port, const uint8_t* payload, size_t size)
{
    const uint32_t sequence = g_sequence++;
    const int64_t sent =
        SendAndKeep(socketId, host, port, MakePacket(RELY_TYPE_RELIABLE, sequence, payload, size), sequence);
    // The script is told about payload bytes only, so the header is taken off the count: 100 bytes
    // of payload sent whole give 100. Negative codes pass through.
    if (sent < 0) return sent;
    if (sent <= static_cast<int64_t>(RELY_HEADER_SIZE)) return -4;
    return sent - static_cast<int64_t>(RELY_HEADER_SIZE);
}

// Returns the offset at which the payload starts, or -1 when the datagram is not to be delivered.
// The checks before the switch differ only in the message they log.
int64_t RELY_Receive(int socketId, const uint8_t* datagram, size_t size, const char* address, int port)
{
    const RelyHeaderInfo header = RELY_ParseHeader(datagram, size);
    if (size >= 8 && !header.crcMatches) {
        if (Net_MayLogDrop()) {
            DebugConsole->Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", address,
                                 port);
        }
        return -1;
    }
    if (size < 8 || header.type > RELY_TYPE_ACKS) {
        if (Net_MayLogDrop()) {
            DebugConsole->Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", address, port);
        }
        return -1;
    }
    if (!header.valid) {
        if (Net_MayLogDrop()) {
            DebugConsole->Output("RELY: malformed packet from %s:%d (%zu bytes).  discarding!\n", address, port,
                                 size);
        }
        return -1;
    }
    switch (header.type) {
    case RELY_TYPE_PLAIN:
        return static_cast<int64_t>(header.payloadOffset);
    case RELY_TYPE_RELIABLE:
        if (!RELY_Record(socketId, address, port, header.sequence)) return -1;
        return static_cast<int64_t>(header.payloadOffset);
    default:
        // The list is recorded like data, so it gets acknowledged in turn and a repeated list is
        // not applied again. It carries nothing for a script, hence -1.
        if (RELY_Record(socketId, address, port, header.sequence)) {
            for (size_t at = RELY_HEADER_SIZE; at + 4 <= size; at += 4) RELY_Acknowledge(Net_GetU32(datagram + at));
        }
        return -1;
    }
}

void RELY_Process()
{
    const uint64_t now = Timing_Time();
    for (RelyPeer& peer : g_peers) {
        // lastAck moves only when something is sent, so the first packet after a long quiet spell
        // is acknowledged at the next call instead of a second later. The flush adds to the
        // pending list, not to the peers being walked.
        if (peer.lastAck < now && now - peer.lastAck > kAckInterval) RELY_FlushAcks(peer);
    }
    // An entry the flush above just sent is stamped later than now: it is
    // not due (an unsigned age would wrap and resend it at once).
    const auto due = [now](const RelyPending& entry) {
        return entry.lastSent < now && now - entry.lastSent > kResendInterval;
    };
    // The front entry was sent longest ago, so when it is not due the loop can stop. A call makes
    // at most one successful resend; entries that fail to send, as when their socket is gone, are
    // dropped until one succeeds.
    while (!g_pending.empty() && due(g_pending.front())) {
        const PendingList::iterator oldest = g_pending.begin();
        const int64_t sent = RELY_SendRaw(oldest->to.socketId, oldest->to.address.c_str(), oldest->to.port,
                                          oldest->packet.data(), oldest->packet.size());
        if (sent >= 0) {
            oldest->lastSent = now;
            // Splicing moves the entry without copying it, so the iterator held in g_pendingIndex
            // still points to it.
            g_pending.splice(g_pending.end(), g_pending, oldest);
            break;
        }
        Forget(oldest);
    }
}

// The sequence counter is left as it is, so numbering goes on from where it was.
void RELY_Reset()
{
    g_peers.clear();
    g_peerIndex.clear();
    g_pending.clear();
    g_pendingIndex.clear();
    g_pendingTo.clear();
    g_pendingBytes = 0;
}

size_t RELY_PendingCount() { return g_pending.size(); }
size_t RELY_PeerCount() { return g_peers.size(); }
