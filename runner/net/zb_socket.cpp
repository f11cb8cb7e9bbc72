// The socket: connects and the greeting handshake, sends with the packet
// framing, and the step's reads of streams and datagrams.

#include "runner/net/zb_socket.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/core/timing.h"
#include "runner/data/buffer_table.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/rely.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket_m.h"
#include "runner/script/ibuffer.h"

NetBytes::~NetBytes() { Free(); }

// Only ever grows. The block may move when it does, so a pointer taken from data() must be fetched
// again afterwards.
void NetBytes::Reserve(size_t size)
{
    if (size <= m_capacity) return;
    MemoryManager_SetLength(&m_data, size, __FILE__, __LINE__);
    m_capacity = size;
}

// Sets the capacity exactly, downwards as well, which is how ShrinkBuffers gives memory back; a
// size of 0 frees the block.
void NetBytes::Resize(size_t size)
{
    if (size == 0) {
        Free();
        return;
    }
    MemoryManager_SetLength(&m_data, size, __FILE__, __LINE__);
    m_capacity = size;
}

void NetBytes::Free()
{
    if (m_data != nullptr) MemoryManager_Free(m_data);
    m_data = nullptr;
    m_capacity = 0;
}

namespace {

constexpr int kStreamBufferForClients = 4096;
// The least room a stream read asks for.
constexpr int64_t kReadBlock = 16384;
// Beyond any UDP datagram over IPv4.
constexpr size_t kLargestDatagram = 65536;
// What one pass reads at most, so that a peer that never stops sending
// cannot hold the step; the rest waits for the next step.
constexpr int64_t kStreamPassBudget = 8 * 1024 * 1024;
// A stream or delivery buffer larger than this is given back once the
// packet that made it so has gone.
constexpr size_t kShrinkAbove = 1024 * 1024;
// The least a shrunken stream buffer keeps, so that ordinary traffic does not have to grow it
// again at once.
constexpr size_t kShrunkSize = 64 * 1024;
// Each constructor takes the next number, so a new socket that lands at a freed one's address
// still differs from it. zbServer::ProcessTCP depends on this.
uint64_t g_nextSerial = 1;

// Negative times count as 0. The value is widened before it is multiplied, since 3000000 ms is
// already 3000000000 µs and does not fit an int.
uint64_t MicrosOf(int milliseconds) { return static_cast<uint64_t>(std::max(milliseconds, 0)) * 1000u; }

}  // namespace

void zbSocket::HexDump(tagIConsole* console, const uint8_t* data, size_t size)
{
    for (size_t line = 0; line < size; line += 16) {
        // A full line needs 12 characters for the offset, 48 for the hex, 1 tab and 32 for the
        // text, 93 in all plus the terminator, so the 112 bytes leave room to spare.
        char text[16 * 3 + 16 * 2 + 32];
        int at = std::snprintf(text, sizeof text, "%08x :: ", static_cast<unsigned>(line));
        const size_t end = std::min(size, line + 16);
        for (size_t i = line; i < end; ++i) at += std::snprintf(text + at, sizeof text - at, " %02x", data[i]);
        at += std::snprintf(text + at, sizeof text - at, "\t");
        for (size_t i = line; i < end; ++i) {
            // The bytes are unsigned, so isalnum gets a value in the range it accepts even above
            // 127.
            const char c = std::isalnum(data[i]) ? static_cast<char>(data[i]) : '.';
            at += std::snprintf(text + at, sizeof text - at, " %c", c);
        }
        console->Output("%s\n", text);
    }
}

// Made without a receive buffer. ReceiveStream, ReceiveDatagrams and ReadAvailable all stop at
// once while the capacity is 0, so AllocateBuffer has to be called before this socket can read.
zbSocket::zbSocket(int type) : m_type(type), m_serial(g_nextSerial++) { }

zbSocket::zbSocket(SocketHandle handle, int type, bool withBuffer)
    : m_socket(handle), m_type(type), m_serial(g_nextSerial++)
{
    if (withBuffer) AllocateBuffer(kStreamBufferForClients);
}

zbSocket::~zbSocket() { CloseAll(); }

void zbSocket::AllocateBuffer(size_t size) { m_receive.Reserve(size); }

// The framing counters go with the bytes they describe; a stale gathered size would point past the
// end of the next buffer.
void zbSocket::FreeBuffers()
{
    m_receive.Free();
    m_send.Free();
    m_delivery.Free();
    m_expectedSize = 0;
    m_gatheredSize = 0;
}

// Gives up everything the socket owns, while Close ends only the main handle and leaves the
// buffers and the broadcast handle in place.
void zbSocket::CloseAll()
{
    FreeBuffers();
    Socket_Close(m_socket);
    Socket_Close(m_broadcast);
    m_socket = kNoSocket;
    m_broadcast = kNoSocket;
}

SocketHandle zbSocket::OpenSocket()
{
    m_socket = Socket_Open(m_type == NET_TYPE_UDP);
    return m_socket;
}

// Keeps a handle that is already open and only applies the options to it. When an option fails,
// the nonzero result comes back with the handle still open, so a caller that wants to know whether
// a socket exists must look at m_socket.
int zbSocket::CreateSocket()
{
    if (m_type != NET_TYPE_TCP && m_type != NET_TYPE_UDP) return -1;
    if (m_socket == kNoSocket) {
        m_socket = Socket_Open(m_type == NET_TYPE_UDP);
        if (m_socket == kNoSocket) {
            DebugConsole->Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (m_type == NET_TYPE_TCP) {
        int result = Socket_SetNoDelay(m_socket, true);
        if (result != 0) {
            DebugConsole->Output("Error (0x%8x): Could not set socket option\n", Socket_LastError());
            return result;
        }
        result = Socket_SetLinger(m_socket, m_debugger, 0);
        if (result != 0) {
            DebugConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_LastError());
            return result;
        }
    }
    if (Socket_SetNonBlocking(m_socket, true) != 0) DebugConsole->Output("Error: Can't put socket into ASYNC mode\n");
    // Puts the stored time-outs on the new handle, which is how values given before the socket
    // existed take effect.
    return SetTimeouts(m_receiveTimeout, m_sendTimeout);
}

// The values are stored even without a handle and 0 is returned; CreateSocket applies them later.
int zbSocket::SetTimeouts(int receiveMs, int sendMs)
{
    m_receiveTimeout = receiveMs;
    m_sendTimeout = sendMs;
    if (m_socket == kNoSocket) return 0;
    int result = Socket_SetReceiveTimeout(m_socket, receiveMs);
    if (result == 0) result = Socket_SetSendTimeout(m_socket, sendMs);
    return result;
}

int zbSocket::SetHardClose()
{
    const int result = Socket_SetLinger(m_socket, true, 0);
    if (result != 0) {
        DebugConsole->Output("Error (0x%08x): Could not set socket option\n", Socket_LastError());
        return result;
    }
    return 0;
}

int zbSocket::Bind(SocketAddress address)
{
    // A stream port is made reusable before the first bind: the connections
    // of an earlier server on it linger in TIME_WAIT, and a retry after the
    // failure could never succeed. (A datagram port is not: there the option
    // would let two sockets share it.)
    if (m_type != NET_TYPE_UDP) Socket_SetReuseAddress(m_socket);
    int result = Socket_Bind(m_socket, address);
    if (result == 0) return 0;
    DebugConsole->Output("Error (0x%8x): Can't bind port\n", Socket_LastError());
    DebugConsole->Output("Setting SO_REUSEADDR and retrying...");
    Socket_SetReuseAddress(m_socket);
    result = Socket_Bind(m_socket, address);
    if (result != 0)
        DebugConsole->Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Socket_LastError());
    return result;
}

int zbSocket::Listen(int backlog)
{
    const int result = Socket_Listen(m_socket, backlog);
    if (result != 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return result;
}

SocketHandle zbSocket::Accept()
{
    // Each accept overwrites m_acceptAddress, so the server copies it to the new client before it
    // takes the next connection.
    const SocketHandle accepted = Socket_Accept(m_socket, &m_acceptAddress);
    if (accepted == kNoSocket) Winsock_ReportError();
    return accepted;
}

int64_t zbSocket::Recv(void* buffer, size_t size, int flags) { return Socket_Recv(m_socket, buffer, size, flags); }

// The address and port are written only when the receive succeeds, and either pointer may be null.
int64_t zbSocket::RecvFrom(void* buffer, size_t size, int flags, std::string* address, int* port)
{
    SocketAddress from;
    const int64_t got = Socket_RecvFrom(m_socket, buffer, size, flags, &from);
    if (got >= 0) {
        if (address != nullptr) *address = Socket_AddressText(from.host);
        if (port != nullptr) *port = from.port;
    }
    return got;
}

// Returns the bytes that went out, which can be fewer than asked, or -1 when none did. If the
// queue takes 6000 of 10000 bytes and does not drain within the time-out, the result is 6000, so
// callers have to compare it with the size they gave. A datagram gets one attempt, as it cannot be
// continued.
int64_t zbSocket::Send(const void* data, size_t size)
{
    // A stream must not lose the tail of a packet to a full send queue: the
    // rest goes out as the queue drains, within the send time-out.
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (sent < size) {
        const int64_t result = Socket_Send(m_socket, bytes + sent, size - sent, m_flags);
        if (result < 0) {
            if (!Socket_ConnectPending(Socket_LastError()) || m_type == NET_TYPE_UDP) break;
            // The time-out covers each wait rather than the whole send, so a peer that keeps
            // draining slowly is not cut off. A time-out of 0 still waits 1 ms.
            if (Socket_Wait(m_socket, false, true, std::max(m_sendTimeout, 1)) != 1) break;
            continue;
        }
        sent += static_cast<size_t>(result);
        if (m_type == NET_TYPE_UDP) break;
    }
    if (sent == 0 && size > 0) return -1;
    return static_cast<int64_t>(sent);
}

int zbSocket::Available()
{
    if (m_socket == kNoSocket) return 0;
    return Socket_Available(m_socket);
}

int zbSocket::Close()
{
    if (m_socket == kNoSocket) return -1;
    const int result = Socket_Close(m_socket);
    m_socket = kNoSocket;
    return result;
}

// On failure the address fields keep their earlier values.
int zbSocket::GetPeerName()
{
    SocketAddress peer;
    if (Socket_PeerName(m_socket, &peer) != 0) return -1;
    m_address = Socket_AddressText(peer.host);
    m_addressHost = peer.host;
    m_otherPort = peer.port;
    return m_otherPort;
}

// Returns -1 on failure. With the non-blocking setting, 0 means only that the attempt has begun:
// Poll finds out how it ends and raises the event. Otherwise the call waits up to the configured
// time-out, and 0 means connected.
int zbSocket::Connect(const char* host, int port)
{
    std::optional<SocketAddress> address = Net_Resolve(host);
    if (!address.has_value()) return -1;
    address->port = static_cast<uint16_t>(port);
    m_address = Socket_AddressText(address->host);
    m_addressHost = address->host;
    m_port = port;
    if (m_socket == kNoSocket) {
        m_socket = Socket_Open(false);
        if (m_socket == kNoSocket) return -1;
    }
    Socket_SetNoDelay(m_socket, true);
    if (Socket_SetNonBlocking(m_socket, true) != 0) {
        DebugConsole->Output("ioctlsocket failed with error: %ld\n", static_cast<long>(Socket_LastError()));
    }
    // On a non-blocking socket a connect normally reports that it is still under way; only another
    // error ends the attempt here.
    if (Socket_Connect(m_socket, *address) != 0 && !Socket_ConnectPending(Socket_LastError())) {
        // Handle 0 is a valid descriptor here: a failed connect leaves none.
        Close();
        return -1;
    }
    if (Network_Config().nonBlocking) {
        m_connecting = true;
        m_connectStart = Timing_Time();
        return 0;
    }
    // A connect that the system refuses shows as ready with an error: that is
    // a failure, not a connection.
    const int ready = Socket_Wait(m_socket, true, true, Network_Config().connectTimeoutMs);
    if (ready == 1 && Socket_PendingError(m_socket) == 0) {
        Socket_SetNonBlocking(m_socket, false);
        m_state = NET_STATE_CONNECTED;
        return 0;
    }
    if (ready != 1) DebugConsole->Output("Socket timeout connecting\n");
    Close();
    return -1;
}

// The client's half of the exchange: greeting in, answer out, confirmation in. The blocking form
// does it here with up to 5 seconds for each read; the non-blocking form only sets a flag, and
// Poll goes through HandshakeStep after the connect.
int zbSocket::ConnectHandshake(const char* host, int port)
{
    const int result = Connect(host, port);
    if (result != 0) return result;
    if (Network_Config().nonBlocking) {
        m_handshakeAfterConnect = true;
        return 0;
    }
    // The greeting must be compared before the second wait, because each read starts again at the
    // front of m_receive and overwrites it.
    if (WaitFor(5000, NET_GREETING_LENGTH) == NET_GREETING_LENGTH &&
        std::memcmp(m_receive.data(), NET_GREETING, NET_GREETING_LENGTH) == 0) {
        uint8_t answer[NET_HANDSHAKE_SIZE];
        Net_WriteHandshake(answer);
        Send(answer, sizeof answer);
        if (WaitFor(5000, NET_CONFIRM_SIZE) == NET_CONFIRM_SIZE &&
            Net_IsConfirmation(m_receive.data(), NET_CONFIRM_SIZE)) {
            DebugConsole->Output("Socket Connected.\n");
            m_state = NET_STATE_CONNECTED;
            return 0;
        }
    }
    Close();
    return -1;
}

// Returns as soon as some bytes have come, so the count can be below n, and 0 when the time runs
// out. Callers test for the exact length they need.
int zbSocket::WaitFor(int milliseconds, int n)
{
    const uint64_t start = Timing_Time();
    for (;;) {
        const int got = ReadAvailable(n);
        // Checked on every round because the servers polled below can run scripts that close or
        // doom this very socket.
        if (got > 0 || m_doomed || m_socket == kNoSocket) return got;
        // A game that is both server and client answers itself meanwhile.
        Network_PollServers();
        if (Timing_Time() - start > MicrosOf(milliseconds)) return 0;
        // The wait of 1 ms keeps the loop from spinning and still returns to the servers often.
        Socket_Wait(m_socket, true, false, 1);
    }
}

// Fills m_receive from its start and moves no framing counters, so it serves the handshake, not
// the packet stream.
int zbSocket::ReadAvailable(int n)
{
    if (m_receive.capacity() == 0 || n <= 0) return 0;
    size_t read = 0;
    for (;;) {
        const int pending = Available();
        if (pending <= 0) break;
        const size_t room = m_receive.capacity() - read;
        // Grows by what does not fit plus 16384: with 4096 free in an empty buffer and 20000
        // pending, the new capacity is 4096 + 15904 + 16384 = 36384.
        if (static_cast<size_t>(pending) > room) m_receive.Reserve(m_receive.capacity() + (pending - room) + 16384);
        const size_t ask = std::min(static_cast<size_t>(n), m_receive.capacity() - read);
        const int64_t got = Recv(m_receive.data() + read, ask, m_flags);
        if (got <= 0) break;
        read += static_cast<size_t>(got);
        if (got == n) break;
    }
    return static_cast<int>(read);
}

// Moves a non-blocking connect on by at most one stage per call: first the connect, then the
// handshake if one was asked for. Each attempt that ends here raises one event, with true for
// success and false for failure.
void zbSocket::Poll()
{
    if (m_connecting) {
        const int ready = Socket_Wait(m_socket, false, true, 0);
        const bool timedOut = Timing_Time() - m_connectStart > MicrosOf(Network_Config().connectTimeoutMs);
        const int error = ready == 1 ? Socket_PendingError(m_socket) : 0;
        // Tested before the time-out, so a connect that has completed counts even if this poll
        // comes late.
        if (ready == 1 && error == 0) {
            m_connecting = false;
            m_connectStart = 0;
            if (m_handshakeAfterConnect) {
                // The handshake starts with the next Poll, as this branch returns below.
                m_handshakeStep = 0;
                m_handshaking = true;
            } else {
                m_state = NET_STATE_CONNECTED;
                Net_EventNonBlocking(m_id, true);
            }
        } else if (ready != 0 || timedOut) {
            // Refused (ready with an error), failed, or out of time.
            m_connecting = false;
            m_connectStart = 0;
            Close();
            Net_EventNonBlocking(m_id, false);
        }
        return;
    }
    if (m_handshaking) {
        // 2 means confirmed, 0 failed, and 1 that more has to arrive.
        const int step = HandshakeStep();
        if (step == 2) {
            m_handshaking = false;
            m_state = NET_STATE_CONNECTED;
            Net_EventNonBlocking(m_id, true);
        } else if (step == 0) {
            m_connecting = false;
            Close();
            // Cleared before the event, so that a script which starts a new connect from inside it
            // does not have its new state wiped afterwards.
            m_handshaking = false;
            Net_EventNonBlocking(m_id, false);
        }
    }
}

// Does one step per call and never waits. Step 0 starts the clock, step 1 looks for the greeting
// and step 3 for the confirmation. The clock restarts between the two, so each has the full
// connect time-out to itself.
int zbSocket::HandshakeStep()
{
    const auto expired = [this] {
        return Timing_Time() - m_handshakeStart > MicrosOf(Network_Config().connectTimeoutMs);
    };
    switch (m_handshakeStep) {
    case 0:
        m_handshakeStart = Timing_Time();
        DebugConsole->Output("handshake start %lld\n", static_cast<long long>(m_handshakeStart));
        m_handshakeStep = 1;
        return 1;
    case 1: {
        const bool timedOut = expired();
        // Available leaves the bytes queued, so a greeting that arrives in parts stays with the
        // system until it is complete.
        const int n = Available();
        DebugConsole->Output("handshake wait1 peek %d\n", n);
        if (timedOut && n <= 0) {
            DebugConsole->Output("handshake wait1 time_expired %lld %lld\n", static_cast<long long>(m_handshakeStart),
                                 static_cast<long long>(Timing_Time()));
            Close();
            return 0;
        }
        // A short greeting waits while time remains. Past this point only the exact length is
        // read: a greeting that is still short when time runs out, or one with extra bytes behind
        // it, closes the socket. A complete greeting is accepted even if the time has just run
        // out.
        if (!timedOut && n < NET_GREETING_LENGTH) {
            DebugConsole->Output("handshake wait1 %d < %d\n", n, NET_GREETING_LENGTH);
            return 1;
        }
        if (n == NET_GREETING_LENGTH) {
            uint8_t greeting[NET_GREETING_LENGTH];
            const int64_t got = Recv(greeting, sizeof greeting, m_flags);
            DebugConsole->Output("handshake wait1 read %d\n", static_cast<int>(got));
            if (got == NET_GREETING_LENGTH && std::memcmp(greeting, NET_GREETING, sizeof greeting) == 0) {
                uint8_t answer[NET_HANDSHAKE_SIZE];
                Net_WriteHandshake(answer);
                Send(answer, sizeof answer);
                m_handshakeStart = Timing_Time();
                m_handshakeStep = 3;
                return 1;
            }
        }
        Close();
        return 0;
    }
    case 3: {
        const bool timedOut = expired();
        const int n = Available();
        DebugConsole->Output("handshake wait2 peek %d\n", n);
        if (timedOut && n <= 0) {
            Close();
            return 0;
        }
        if (n != NET_CONFIRM_SIZE) return 1;
        uint8_t confirmation[NET_CONFIRM_SIZE];
        const int64_t got = Recv(confirmation, sizeof confirmation, m_flags);
        if (got == NET_CONFIRM_SIZE && Net_IsConfirmation(confirmation, sizeof confirmation)) {
            DebugConsole->Output("Socket Connected.\n");
            return 2;
        }
        Close();
        return 0;
    }
    default:
        return 1;
    }
}

// Header and payload are joined in m_send and go out through one Send. The result counts the
// header too, so a full send returns more than size.
int64_t zbSocket::SendPacket(const uint8_t* data, size_t size)
{
    if (Net_LoggingOn()) {
        DebugConsole->Output("WRI : ");
        HexDump(DebugConsole, data, size);
    }
    m_send.Reserve(size + NET_PACKET_HEADER_SIZE);
    Net_WritePacketHeader(m_send.data(), static_cast<uint32_t>(size));
    if (size > 0) std::memcpy(m_send.data() + NET_PACKET_HEADER_SIZE, data, size);
    return Send(m_send.data(), size + NET_PACKET_HEADER_SIZE);
}

// Returns the full size with any header included, or the negative code of SendToAddress.
int64_t zbSocket::SendTo(const char* host, int port, const uint8_t* data, size_t size, bool withHeader)
{
    if (withHeader) {
        m_send.Reserve(size + NET_PACKET_HEADER_SIZE);
        Net_WritePacketHeader(m_send.data(), static_cast<uint32_t>(size));
        // An empty payload may come with a null pointer, which memcpy must not be given even for 0
        // bytes.
        if (size > 0) std::memcpy(m_send.data() + NET_PACKET_HEADER_SIZE, data, size);
        data = m_send.data();
        size += NET_PACKET_HEADER_SIZE;
    }
    const int result = SendToAddress(host, port, data, size);
    if (result < 0) return result;
    return static_cast<int64_t>(size);
}

// Returns 0 when the whole datagram went out, -1 when the host does not resolve, -2 when the send
// fails and -3 when fewer bytes were taken than given.
int zbSocket::SendToAddress(const char* host, int port, const uint8_t* data, size_t size)
{
    std::optional<SocketAddress> address = Net_Resolve(host);
    if (!address.has_value()) return -1;
    address->port = static_cast<uint16_t>(port);
    const int64_t sent = Socket_SendTo(m_socket, data, size, m_flags, *address);
    if (sent < 0) return -2;
    if (static_cast<size_t>(sent) < size) return -3;
    return 0;
}

int zbSocket::SendBroadcast(int port, const uint8_t* data, size_t size)
{
    // Broadcasts use a datagram socket of their own, opened on first use and kept until CloseAll,
    // so a stream socket can broadcast as well. Here -1 means that it could not be opened.
    if (m_broadcast == kNoSocket) {
        m_broadcast = Socket_Open(true);
        if (m_broadcast == kNoSocket) return -1;
        Socket_SetBroadcast(m_broadcast);
    }
    SocketAddress address{Socket_BroadcastHost(), static_cast<uint16_t>(port)};
    const int64_t sent = Socket_SendTo(m_broadcast, data, size, m_flags, address);
    if (sent < 0) return -2;
    if (static_cast<size_t>(sent) < size) return -3;
    return 0;
}

// With a server the bytes pass through HandleData first, which deals with handshakes and debugger
// requests; a socket without one goes straight to the data event.
void zbSocket::Deliver(zbServer* server, const uint8_t* data, int64_t size)
{
    if (server != nullptr) {
        server->HandleData(this, data, size);
    } else {
        DeliverData(static_cast<size_t>(size), data);
    }
}

// Reads until nothing is left or the budget is spent, handing packets on as they complete.
// m_expectedSize drives the framing: 0 means a header is due at the front, a positive value is the
// size of the packet being gathered, and a negative one marks raw bytes without a frame. False
// tells the server to disconnect the client.
bool zbSocket::ReceiveStream(zbServer* server)
{
    if (m_receive.capacity() == 0 || m_socket == kNoSocket) return false;
    bool readAny = false;
    bool drained = false;
    bool peerGone = false;
    int64_t readThisPass = 0;
    while (readThisPass < kStreamPassBudget) {
        // When an event closed this socket, the bytes read before still count. The server's next
        // pass finds a client without a handle and gives its place back.
        if (m_doomed || m_socket == kNoSocket) return readAny;
        if (m_expectedSize < 0 && m_gatheredSize >= NET_MAX_PACKET_SIZE) {
            // Raw bytes go on in chunks of the ceiling, so a flood cannot
            // grow the buffer without end.
            Flush(server);
            continue;
        }
        // The buffer grows with what arrives, never ahead of it to the size
        // a header states: a stated size is only a peer's word.
        // A client awaiting its answer reads it into the buffer it was
        // accepted with, so a full budget never keeps a handshake out.
        const size_t need = static_cast<size_t>(m_gatheredSize + kReadBlock);
        const size_t room = m_receive.capacity() - static_cast<size_t>(m_gatheredSize);
        const bool answerFits = AwaitingAnswer(server) && room >= static_cast<size_t>(NET_HANDSHAKE_SIZE);
        if (need > m_receive.capacity() && !answerFits) {
            // Doubling keeps the number of regrowths low, and a known packet size caps it. With
            // 65536 bytes gathered in a buffer of that size and a packet of 100000 expected, need
            // is 81920 and the double is 131072, so the buffer grows to 100000. A new client's
            // 4096 bytes become 16384.
            size_t grown = std::max(need, m_receive.capacity() * 2);
            if (m_expectedSize > 0) grown = std::max(need, std::min(grown, static_cast<size_t>(m_expectedSize)));
            if (server != nullptr && !server->MakeRoom(this, m_receive.capacity(), grown)) {
                // Making room can run disconnect events that end this socket as well; then it is
                // already closed and there is nothing to log.
                if (m_doomed || m_socket == kNoSocket) return false;
                DebugConsole->Output(
                    "Network: closed the connection from %s:%d: its packet would pass the %lld bytes its server holds "
                    "unread\n",
                    m_address.c_str(), m_otherPort, static_cast<long long>(server->m_holdLimit));
                Close();
                return false;
            }
            m_receive.Reserve(grown);
        }
        const int64_t got = Socket_RecvNow(m_socket, m_receive.data() + m_gatheredSize,
                                           m_receive.capacity() - static_cast<size_t>(m_gatheredSize));
        // 0: the peer has gone; below 0: nothing more for now, or a failure
        // (a reset) that ends the connection as surely.
        if (got <= 0) {
            // Sets a queue read to its end apart from a pass that ran out of budget; only the
            // former may treat leftover bytes as complete.
            drained = true;
            peerGone = got == 0 || !Socket_WouldBlock(Socket_LastError());
            break;
        }
        m_gatheredSize += got;
        readThisPass += got;
        readAny = true;
        // Done after each read, so finished packets leave the buffer before it would have to grow
        // for the next ones.
        HandOnWholePackets(server);
    }
    // A pass cut short by its budget goes on next step where it stopped.
    if (m_doomed || !drained) return readAny;
    // What is left once nothing more is there: raw bytes are handed on as
    // one chunk; the start of a header waits for the rest of it, unless
    // the peer has gone and no rest can come.
    if (m_expectedSize == 0 && m_gatheredSize > 0 && peerGone) m_expectedSize = -1;
    // A framed packet still missing bytes is not touched here: it stays gathered for the next
    // step, and is never handed on if the peer has gone.
    if (m_expectedSize < 0) {
        if (m_gatheredSize > 0) {
            Flush(server);
        } else {
            // Raw mode ends once its bytes are used up, so the next arrival is again checked for a
            // header.
            m_expectedSize = 0;
        }
    }
    if (!m_doomed) ShrinkBuffers();
    // A peer that sent its last bytes and closed has them delivered above, then is reported as
    // finished in the same pass.
    return readAny && !peerGone;
}

void zbSocket::ShrinkBuffers()
{
    // A buffer that grew for one large packet does not stay that large.
    if (m_receive.capacity() > kShrinkAbove && static_cast<size_t>(m_gatheredSize) < m_receive.capacity() / 4) {
        // An empty 2 MiB buffer goes back to 65536 bytes; one with 100000 bytes gathered keeps
        // them plus a read block, 116384 in all. A buffer filled to a quarter or more is left
        // alone, as its packet may still be arriving.
        m_receive.Resize(std::max(static_cast<size_t>(m_gatheredSize + kReadBlock), kShrunkSize));
    }
    // Can be dropped whole, since each delivery fills it afresh.
    if (m_delivery.capacity() > kShrinkAbove) m_delivery.Free();
}

bool zbSocket::AwaitingAnswer(const zbServer* server) const
{
    // Leaves out the same datagram types as HandleData; the two have to agree on which clients owe
    // a handshake.
    return server != nullptr && m_state == NET_STATE_AWAITING_ANSWER && server->m_type != NET_TYPE_UDP &&
        server->m_type != NET_TYPE_TCP_DATAGRAMS;
}

// Walks the gathered bytes with an offset and moves the remainder to the front once at the end.
// With 300 bytes holding two packets of 120, both are delivered in place, at reaches 240 and the
// last 60 bytes move to the front for the next read to extend.
void zbSocket::HandOnWholePackets(zbServer* server)
{
    int64_t at = 0;
    while (!m_doomed) {
        if (m_expectedSize == 0) {
            const uint8_t* start = m_receive.data() + at;
            const auto left = static_cast<size_t>(m_gatheredSize - at);
            if (left == 0) break;
            const bool answer = AwaitingAnswer(server);
            // Too few bytes to judge yet: kept while they may be a header.
            if (Net_MayStartHeader(start, left, answer)) break;
            if (answer && Net_IsHandshake(start, left)) {
                m_expectedSize = NET_HANDSHAKE_SIZE;
            } else if (left < NET_PACKET_HEADER_SIZE) {
                // Too short for a header and already ruled out as the start of one, so these bytes
                // are raw.
                m_expectedSize = -1;
            } else {
                // Adds the bytes to skip, which is 0 unless a malformed header is being thrown
                // away.
                at += PeekHeader(static_cast<size_t>(at));
            }
        }
        // Raw bytes are left to ReceiveStream, which flushes them once the queue is drained or the
        // ceiling is reached. For an incomplete packet the expected size is kept, so its header is
        // not read a second time.
        if (m_expectedSize < 0 || m_gatheredSize - at < m_expectedSize) break;
        const uint8_t* base = m_receive.data();
        const int64_t gathered = m_gatheredSize;
        const int64_t size = m_expectedSize;
        // Cleared before the delivery, because the event's script may read into this socket again
        // and must find it at a packet boundary.
        m_expectedSize = 0;
        Deliver(server, base + at, size);
        if (m_receive.data() != base || m_gatheredSize != gathered) return;  // the event read into this socket
        at += size;
    }
    if (m_doomed || at == 0) return;
    // The two ranges can overlap when more is left than was handed on, so this has to be memmove.
    std::memmove(m_receive.data(), m_receive.data() + at, static_cast<size_t>(m_gatheredSize - at));
    m_gatheredSize -= at;
}

// The counters are reset before the delivery so that a read nested in the event starts with an
// empty buffer. The bytes stay in place meanwhile, and DeliverData copies them before any script
// runs.
void zbSocket::Flush(zbServer* server)
{
    const int64_t size = m_gatheredSize;
    m_expectedSize = 0;
    m_gatheredSize = 0;
    Deliver(server, m_receive.data(), size);
}

// Sets m_expectedSize from the header at the given offset and returns how many bytes the caller
// should skip. A full header must be there, which HandOnWholePackets checks first. For a packet
// the header stays in front, because the expected size covers it and Net_PacketPayload takes it
// off later.
size_t zbSocket::PeekHeader(size_t at)
{
    const NetStreamHeaderInfo header = Net_ReadStreamHeader(m_receive.data() + at, NET_PACKET_HEADER_SIZE);
    switch (header.kind) {
    case NetStreamHeader::Packet:
    case NetStreamHeader::Debugger:
        m_expectedSize = header.expected;
        return 0;
    case NetStreamHeader::Malformed:
        if (Net_MayLogDrop()) {
            DebugConsole->Output("Network: dropped a packet header from %s:%d that states an impossible size (%u)\n",
                                 m_address.c_str(), m_otherPort, Net_GetU32(m_receive.data() + at + 8));
        }
        // The header goes; what follows in this pass cannot be framed.
        m_expectedSize = -1;
        return NET_PACKET_HEADER_SIZE;
    case NetStreamHeader::Raw:
        break;
    }
    m_expectedSize = -1;
    return 0;
}

// Reads each datagram over the previous one at the front of m_receive, so a datagram has to be
// delivered before the next receive.
void zbSocket::ReceiveDatagrams()
{
    if (m_receive.capacity() == 0) return;
    // Room for the largest datagram, so that none is cut; an empty one is
    // taken off the queue like any other.
    m_receive.Reserve(kLargestDatagram);
    for (int taken = 0; taken < NET_DATAGRAMS_PER_PASS && !m_doomed && m_socket != kNoSocket; ++taken) {
        SocketAddress from;
        const int64_t got = Socket_RecvFromNow(m_socket, m_receive.data(), m_receive.capacity(), &from);
        if (got < 0) break;
        // The text is made again only when the sender's address changes.
        if (from.host != m_addressHost || m_address.empty()) {
            m_address = Socket_AddressText(from.host);
            m_addressHost = from.host;
        }
        m_port = from.port;
        if (got == 0) continue;
        if (m_reliable) {
            const int64_t at =
                RELY_Receive(m_id, m_receive.data(), static_cast<size_t>(got), m_address.c_str(), m_port);
            // Duplicates, acknowledgements and damaged datagrams end here without an event.
            if (at < 0) continue;
            // The payload starts behind the reliable header: 112 bytes received with an offset of
            // 12 deliver 100.
            DeliverData(static_cast<size_t>(got - at), m_receive.data() + at);
        } else {
            // A null pointer makes DeliverData take the bytes from the front of m_receive.
            DeliverData(static_cast<size_t>(got), nullptr);
        }
    }
}

// The last stop for all incoming data: the bytes are copied to m_delivery, a packet header is
// taken off if there is one, and the payload goes to the script as a buffer that lives only for
// the length of the event. A packet whose header does not match its length is dropped without an
// event.
void zbSocket::DeliverData(size_t size, const uint8_t* data)
{
    if (data == nullptr) data = m_receive.data();
    if (Net_LoggingOn()) {
        DebugConsole->Output("RCV : ");
        HexDump(DebugConsole, data, size);
    }
    // The event's script may reuse the receive buffer (a blocking connect
    // reads into it), so the bytes are copied out first.
    m_delivery.Reserve(std::max<size_t>(size, 1));
    if (size > 0) std::memmove(m_delivery.data(), data, size);
    const NetPayload payload = Net_PacketPayload(m_delivery.data(), size);
    if (payload.malformed) {
        if (Net_MayLogDrop()) {
            DebugConsole->Output("Network: dropped a packet from %s:%d whose header states more bytes than arrived\n",
                                 m_address.c_str(), m_port);
        }
        return;
    }
    const int32_t index = Buffer_CreateFromBytes(payload.data, static_cast<int32_t>(payload.size));
    // The pointer is remembered because the index alone cannot show, after the event, whether this
    // is still the same buffer.
    const Buffer_Standard* buffer = Buffer_Get(index);
    Net_EventData(m_id, index, static_cast<int>(payload.size));
    // Only the event's own buffer goes: the script may have deleted it and
    // made another under the same index.
    if (Buffer_Get(index) == buffer) Buffer_Delete(index);
}

// Takes the lowest free slot and returns 0, or -1 when all are taken. The handle list is kept
// separately and without gaps, and a handle already in it is not added again.
int zbSocketSet::Add(zbSocket* socket)
{
    int slot = -1;
    for (int i = 0; i < CAPACITY; ++i) {
        if (m_owners[i] == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) return -1;
    m_owners[slot] = socket;
    // This marks the highest slot used so far, and Remove does not lower it. With slots 0 to 4
    // filled and slot 2 removed it stays at 5 and the next Add takes slot 2, so walks up to
    // SlotsUsed must expect null owners.
    m_slotsUsed = std::max(m_slotsUsed, slot + 1);
    const bool present = std::find(m_handles, m_handles + m_count, socket->m_socket) != m_handles + m_count;
    if (!present && m_count < CAPACITY) m_handles[m_count++] = socket->m_socket;
    return 0;
}

// Clears the owner in place, so the other sockets keep their slots and a loop over slots may
// remove clients as it goes. Returns false when the socket was not in the set.
bool zbSocketSet::Remove(zbSocket* socket)
{
    bool found = false;
    for (zbSocket*& owner : m_owners) {
        if (owner == socket) {
            owner = nullptr;
            found = true;
        }
    }
    if (!found) return false;
    SocketHandle* end = m_handles + m_count;
    // Needs the handle the socket was added with, so a socket should leave the set before it is
    // closed.
    SocketHandle* at = std::find(m_handles, end, socket->m_socket);
    if (at != end) {
        std::move(at + 1, end, at);
        --m_count;
    }
    return true;
}

bool zbSocketSet::Contains(const zbSocket* socket) const
{
    // Compares addresses and never reads through the pointer, so it may be asked about a socket
    // that has already been freed.
    return std::find(m_owners, m_owners + CAPACITY, socket) != m_owners + CAPACITY;
}
