#pragma once
// One socket of the network layer: a non-blocking OS socket polled once per
// step from the main thread, with the buffers that gather a stream's packets
// and hand each whole packet on as one data event. A stream is framed by a
// 12-byte header (network packets, debugger requests); a chunk that does not
// start with one is raw and is handed on as it came at the end of a pass.
// A pass reads whatever is there in large blocks and then cuts packets out
// of it, so many small packets cost a few reads, not two each. The receive
// buffer holds the bytes not yet handed on, the packet being gathered at its
// start; the expected size is 0 while no header has been judged, -1 while
// raw bytes are gathered, else that packet's whole size; the gathered size
// never exceeds the buffer's capacity.
//
// A socket whose slot is destroyed while network code that reaches it is on
// the stack (a script inside a networking event) is only marked doomed: its
// loops stop, and the socket table deletes it once that code has returned.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sockets.h"

class IBuffer;
class zbServer;
struct tagIConsole;

// A memory-manager block that only grows.
class NetBytes {
public:
    NetBytes() = default;
    ~NetBytes();
    NetBytes(const NetBytes&) = delete;
    NetBytes& operator=(const NetBytes&) = delete;
    // At least size bytes, the old ones kept.
    void Reserve(size_t size);
    // Exactly size bytes, the first ones kept.
    void Resize(size_t size);
    void Free();
    uint8_t* data() const { return m_data; }
    size_t capacity() const { return m_capacity; }

private:
    uint8_t* m_data = nullptr;
    size_t m_capacity = 0;
};

// The script's socket types.
inline constexpr int NET_TYPE_TCP = 0;
inline constexpr int NET_TYPE_UDP = 1;
inline constexpr int NET_TYPE_BLUETOOTH = 2;
inline constexpr int NET_TYPE_WS = 3;
inline constexpr int NET_TYPE_TCP_DATAGRAMS = 4;

// The datagrams one pass takes at most; the rest waits for the next step.
inline constexpr int NET_DATAGRAMS_PER_PASS = 4096;

// Socket states.
inline constexpr int NET_STATE_NEW = 0;
inline constexpr int NET_STATE_AWAITING_ANSWER = 1;
inline constexpr int NET_STATE_CONNECTED = 2;
inline constexpr int NET_STATE_CLOSED = 3;

class zbSocket {
public:
    explicit zbSocket(int type);
    // An accepted connection; withBuffer gives it a 4096-byte receive buffer.
    zbSocket(SocketHandle handle, int type, bool withBuffer);
    ~zbSocket();
    zbSocket(const zbSocket&) = delete;
    zbSocket& operator=(const zbSocket&) = delete;

    void AllocateBuffer(size_t size);
    void FreeBuffers();
    void CloseAll();
    SocketHandle OpenSocket();
    int CreateSocket();
    int SetTimeouts(int receiveMs, int sendMs);
    int SetHardClose();
    int Bind(SocketAddress address);
    int Listen(int backlog);
    SocketHandle Accept();
    int64_t Recv(void* buffer, size_t size, int flags);
    // The sender's address text and port into the out-parameters.
    int64_t RecvFrom(void* buffer, size_t size, int flags, std::string* address, int* port);
    int64_t Send(const void* data, size_t size);
    int Available();
    int Close();
    int GetPeerName();

    int Connect(const char* host, int port);
    int ConnectHandshake(const char* host, int port);
    void Poll();
    int HandshakeStep();
    int WaitFor(int milliseconds, int n);
    int ReadAvailable(int n);

    int64_t SendPacket(const uint8_t* data, size_t size);
    int64_t SendTo(const char* host, int port, const uint8_t* data, size_t size, bool withHeader);
    int SendToAddress(const char* host, int port, const uint8_t* data, size_t size);
    int SendBroadcast(int port, const uint8_t* data, size_t size);

    // One pass over a stream: false when the peer has gone (a close, a reset
    // or a failure), the socket was closed, or nothing could be read.
    bool ReceiveStream(zbServer* server);
    void Flush(zbServer* server);
    // Judges the 12 bytes at the offset: sets the expected size (-1 raw);
    // answers how many bytes to drop (a malformed header's).
    size_t PeekHeader(size_t at);
    void ReceiveDatagrams();
    void DeliverData(size_t size, const uint8_t* data);
    // Lines of 16 bytes: offset, hex bytes, a tab, then the letters and digits.
    static void HexDump(tagIConsole* console, const uint8_t* data, size_t size);

    // Fields, in the order the layer keeps them.
    SocketHandle m_socket = kNoSocket;
    SocketHandle m_broadcast = kNoSocket;
    int m_type = 0;
    int m_flags = 0;
    SocketAddress m_acceptAddress;
    int m_state = NET_STATE_NEW;
    bool m_debugger = false;
    bool m_connecting = false;
    bool m_handshakeAfterConnect = false;
    bool m_handshaking = false;
    bool m_reliable = false;
    int m_handshakeStep = 0;
    uint64_t m_handshakeStart = 0;
    uint64_t m_connectStart = 0;
    // When a server accepted it (µs of the main loop's clock).
    uint64_t m_acceptTime = 0;
    std::unique_ptr<IBuffer> m_replyBuffer;
    NetBytes m_receive;
    NetBytes m_send;
    NetBytes m_delivery;
    int m_id = -1;
    std::string m_address;
    // The host word m_address was last made from, for datagram receives.
    uint32_t m_addressHost = 0;
    int m_port = 0;
    int m_otherPort = 0;
    int m_receiveTimeout = 120;
    int m_sendTimeout = 120;
    int64_t m_expectedSize = 0;
    int64_t m_gatheredSize = 0;
    // Set when the socket's slot was destroyed under a running event.
    bool m_doomed = false;
    // Unique over the process, so that a pass tells a socket from a later
    // one made at the same address.
    uint64_t m_serial;

private:
    void Deliver(zbServer* server, const uint8_t* data, int64_t size);
    void HandOnWholePackets(zbServer* server);
    void ShrinkBuffers();
    // Whether the next bytes may be the handshake answer the server awaits.
    bool AwaitingAnswer(const zbServer* server) const;
};

// The sockets a server reads with one readiness poll: owners by slot (with
// holes) and their handles packed.
class zbSocketSet {
public:
    static constexpr int CAPACITY = 1024;
    int Add(zbSocket* socket);
    bool Remove(zbSocket* socket);
    bool Contains(const zbSocket* socket) const;
    int Count() const { return m_count; }
    const SocketHandle* Handles() const { return m_handles; }
    zbSocket* Owner(int slot) const { return m_owners[slot]; }
    // One past the highest owner slot ever taken: the slots worth walking.
    int SlotsUsed() const { return m_slotsUsed; }

private:
    int m_count = 0;
    int m_slotsUsed = 0;
    SocketHandle m_handles[CAPACITY] = {};
    zbSocket* m_owners[CAPACITY] = {};
};
