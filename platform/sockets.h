#pragma once
// IPv4 TCP and UDP sockets over POSIX, in the shape the network layer was
// written against: small calls on plain handles that answer 0 (or a count)
// on success and -1 with the cause in Socket_LastError on failure. Sends
// never raise SIGPIPE; readiness is asked with poll, never select, so a
// handle's number has no limit. Addresses are a host word in network byte
// order and a port in host order.

#include <cstddef>
#include <cstdint>
#include <string>

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

struct SocketAddress {
    uint32_t host = 0;  // network byte order; 0 is any address
    uint16_t port = 0;
};

// A new TCP (datagram false) or UDP handle, close-on-exec; -1 on failure.
SocketHandle Socket_Open(bool datagram);
// Shuts both directions down and closes; -1 when the handle was none.
int Socket_Close(SocketHandle handle);

int Socket_SetNoDelay(SocketHandle handle, bool on);
int Socket_SetLinger(SocketHandle handle, bool on, int seconds);
int Socket_SetNonBlocking(SocketHandle handle, bool on);
int Socket_SetReceiveTimeout(SocketHandle handle, int milliseconds);
int Socket_SetSendTimeout(SocketHandle handle, int milliseconds);
int Socket_SetReuseAddress(SocketHandle handle);
int Socket_SetBroadcast(SocketHandle handle);

int Socket_Bind(SocketHandle handle, SocketAddress address);
int Socket_Listen(SocketHandle handle, int backlog);
// The accepted handle (peer's address into *peer), or -1.
SocketHandle Socket_Accept(SocketHandle handle, SocketAddress* peer);
// 0, or -1; Socket_ConnectPending tells an unfinished non-blocking connect.
int Socket_Connect(SocketHandle handle, SocketAddress address);
bool Socket_ConnectPending(int error);
// The handle's pending error (SO_ERROR), or the getsockopt failure's.
int Socket_PendingError(SocketHandle handle);
int Socket_PeerName(SocketHandle handle, SocketAddress* peer);
// The port a bound handle has (the one the system chose for port 0), or -1.
int Socket_LocalPort(SocketHandle handle);

// Bytes received (0: the peer closed a stream), or -1.
int64_t Socket_Recv(SocketHandle handle, void* bytes, size_t size, int flags);
int64_t Socket_RecvFrom(SocketHandle handle, void* bytes, size_t size, int flags, SocketAddress* from);
// Bytes handed to the system, or -1.
int64_t Socket_Send(SocketHandle handle, const void* bytes, size_t size, int flags);
int64_t Socket_SendTo(SocketHandle handle, const void* bytes, size_t size, int flags, SocketAddress to);
// The same without waiting, whatever the handle's mode: -1 with
// Socket_WouldBlock true when nothing is there.
int64_t Socket_RecvNow(SocketHandle handle, void* bytes, size_t size);
int64_t Socket_RecvFromNow(SocketHandle handle, void* bytes, size_t size, SocketAddress* from);
bool Socket_WouldBlock(int error);
// Bytes waiting to be read (for UDP, the next datagram's), or -1.
int Socket_Available(SocketHandle handle);

// Waits at most milliseconds (0: only asks) for the handle to be writable
// (readable when read is set): 1 ready, 0 not yet, -1 failure.
int Socket_Wait(SocketHandle handle, bool read, bool write, int milliseconds);
// Marks ready[i] for each of the count handles that has something to read
// (data, a connection, or a closed peer) right now; the number marked, or -1.
int Socket_PollReadable(const SocketHandle* handles, int count, bool* ready);

// The cause of the last failure on this thread (an errno value, or for a
// failed resolve the resolver's code, negated).
int Socket_LastError();
void Socket_SetLastError(int error);

// A dotted "a.b.c.d" text; false for anything else.
bool Socket_ParseDotted(const char* text, uint32_t* host);
// The first IPv4 address of a name; false (the cause stored) when none.
bool Socket_Resolve(const char* name, uint32_t* host);
// "a.b.c.d" of a host word.
std::string Socket_AddressText(uint32_t host);
// The host word of 255.255.255.255 and of 127.0.0.1.
uint32_t Socket_BroadcastHost();
uint32_t Socket_LoopbackHost();
