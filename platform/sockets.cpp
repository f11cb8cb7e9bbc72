// POSIX sockets behind the calls of sockets.h.

#include "platform/sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

// One slot per thread, so a failure elsewhere cannot replace this thread's cause. Success leaves
// the old value in place; it means something only after a call has reported failure.
thread_local int t_lastError = 0;

// -1 with errno kept, else the result.
template <typename T>
T Checked(T result)
{
    // errno is copied at once, before another library call can change it.
    if (result < 0) t_lastError = errno;
    return result;
}

sockaddr_in ToSockaddr(SocketAddress address)
{
    sockaddr_in out{};
    out.sin_family = AF_INET;
    // The host is already in network order and goes in as it is, while the port has to be swapped
    // on a little-endian machine: 80 (0x0050) is stored as 0x5000.
    out.sin_addr.s_addr = address.host;
    out.sin_port = htons(address.port);
    return out;
}

SocketAddress FromSockaddr(const sockaddr_in& in) { return SocketAddress{in.sin_addr.s_addr, ntohs(in.sin_port)}; }

int SetOption(SocketHandle handle, int level, int name, const void* value, socklen_t size)
{
    return Checked(setsockopt(handle, level, name, value, size));
}

int SetInt(SocketHandle handle, int level, int name, int value)
{
    return SetOption(handle, level, name, &value, sizeof value);
}

int SetTimeout(SocketHandle handle, int name, int milliseconds)
{
    timeval tv{};
    // Zero or less leaves tv all zero, which the system takes as waiting without limit, not as
    // returning at once. 1500 becomes 1 second and 500000 microseconds.
    if (milliseconds > 0) {
        tv.tv_sec = milliseconds / 1000;
        tv.tv_usec = static_cast<suseconds_t>(milliseconds % 1000) * 1000;
    }
    return SetOption(handle, SOL_SOCKET, name, &tv, sizeof tv);
}

}  // namespace

SocketHandle Socket_Open(bool datagram)
{
    // Close-on-exec is part of the creation, so a process started by another thread at this moment
    // cannot inherit the handle.
    const int type = (datagram ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC;
    return Checked(socket(AF_INET, type, datagram ? IPPROTO_UDP : IPPROTO_TCP));
}

int Socket_Close(SocketHandle handle)
{
    // This early answer leaves the last error as it was.
    if (handle < 0) return -1;
    // The result is ignored because shutdown fails on a socket that was never connected; close
    // still has to run and decides the answer.
    shutdown(handle, SHUT_RDWR);
    return Checked(close(handle));
}

int Socket_SetNoDelay(SocketHandle handle, bool on) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

int Socket_SetLinger(SocketHandle handle, bool on, int seconds)
{
    linger value{};
    // On with 0 seconds makes a TCP close drop unsent data and reset the connection; with more,
    // close may wait that long for the data to go out.
    value.l_onoff = on ? 1 : 0;
    value.l_linger = seconds;
    return SetOption(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

int Socket_SetNonBlocking(SocketHandle handle, bool on)
{
    // The present flags are read first so that changing O_NONBLOCK keeps the others.
    const int flags = Checked(fcntl(handle, F_GETFL, 0));
    if (flags < 0) return -1;
    return Checked(fcntl(handle, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)));
}

int Socket_SetReceiveTimeout(SocketHandle handle, int milliseconds)
{
    return SetTimeout(handle, SO_RCVTIMEO, milliseconds);
}
int Socket_SetSendTimeout(SocketHandle handle, int milliseconds)
{
    return SetTimeout(handle, SO_SNDTIMEO, milliseconds);
}
// Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
int Socket_SetReuseAddress(SocketHandle handle) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, 1); }
int Socket_SetBroadcast(SocketHandle handle) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, 1); }

int Socket_Bind(SocketHandle handle, SocketAddress address)
{
    const sockaddr_in in = ToSockaddr(address);
    return Checked(bind(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in));
}

int Socket_Listen(SocketHandle handle, int backlog) { return Checked(listen(handle, backlog)); }

SocketHandle Socket_Accept(SocketHandle handle, SocketAddress* peer)
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    // An accepted handle does not take over the listener's close-on-exec or, on Linux, its
    // non-blocking mode. The first is requested here; the second is left to the caller.
    const int accepted = Checked(accept4(handle, reinterpret_cast<sockaddr*>(&in), &length, SOCK_CLOEXEC));
    if (accepted >= 0 && peer != nullptr) *peer = FromSockaddr(in);
    return accepted;
}

int Socket_Connect(SocketHandle handle, SocketAddress address)
{
    const sockaddr_in in = ToSockaddr(address);
    return Checked(connect(handle, reinterpret_cast<const sockaddr*>(&in), sizeof in));
}

// After such an error, wait for writability with Socket_Wait, then read Socket_PendingError: 0
// means the connect succeeded.
bool Socket_ConnectPending(int error) { return error == EINPROGRESS || error == EWOULDBLOCK || error == EAGAIN; }

int Socket_PendingError(SocketHandle handle)
{
    int error = 0;
    socklen_t length = sizeof error;
    // Reading SO_ERROR also clears it, so a second call normally gives 0. A failure of getsockopt
    // itself is returned directly and does not touch the last error.
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &error, &length) < 0) return errno;
    return error;
}

int Socket_PeerName(SocketHandle handle, SocketAddress* peer)
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const int result = Checked(getpeername(handle, reinterpret_cast<sockaddr*>(&in), &length));
    if (result == 0 && peer != nullptr) *peer = FromSockaddr(in);
    return result;
}

int Socket_LocalPort(SocketHandle handle)
{
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (Checked(getsockname(handle, reinterpret_cast<sockaddr*>(&in), &length)) != 0) return -1;
    return ntohs(in.sin_port);
}

int64_t Socket_Recv(SocketHandle handle, void* bytes, size_t size, int flags)
{
    return Checked(static_cast<int64_t>(recv(handle, bytes, size, flags)));
}

int64_t Socket_RecvFrom(SocketHandle handle, void* bytes, size_t size, int flags, SocketAddress* from)
{
    // Zeroed because a TCP receive fills in no sender; *from then becomes host 0, port 0.
    sockaddr_in in{};
    socklen_t length = sizeof in;
    const auto got =
        Checked(static_cast<int64_t>(recvfrom(handle, bytes, size, flags, reinterpret_cast<sockaddr*>(&in), &length)));
    if (got >= 0 && from != nullptr) *from = FromSockaddr(in);
    return got;
}

int64_t Socket_RecvNow(SocketHandle handle, void* bytes, size_t size)
{
    return Socket_Recv(handle, bytes, size, MSG_DONTWAIT);
}

int64_t Socket_RecvFromNow(SocketHandle handle, void* bytes, size_t size, SocketAddress* from)
{
    return Socket_RecvFrom(handle, bytes, size, MSG_DONTWAIT, from);
}

bool Socket_WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

int64_t Socket_Send(SocketHandle handle, const void* bytes, size_t size, int flags)
{
    // A stream may accept fewer bytes than size, so the caller has to send the rest.
    return Checked(static_cast<int64_t>(send(handle, bytes, size, flags | MSG_NOSIGNAL)));
}

int64_t Socket_SendTo(SocketHandle handle, const void* bytes, size_t size, int flags, SocketAddress to)
{
    const sockaddr_in in = ToSockaddr(to);
    return Checked(static_cast<int64_t>(
        sendto(handle, bytes, size, flags | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&in), sizeof in)));
}

int Socket_Available(SocketHandle handle)
{
    int count = 0;
    if (Checked(ioctl(handle, FIONREAD, &count)) < 0) return -1;
    return count;
}

int Socket_Wait(SocketHandle handle, bool read, bool write, int milliseconds)
{
    // A negative time waits without limit. Errors and hang-ups are reported even when neither
    // direction is asked for.
    pollfd entry{handle, static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    const int result = Checked(poll(&entry, 1, milliseconds));
    if (result <= 0) return result;
    // A failed connect shows as an error event, which is readiness too: the
    // caller reads the pending error.
    return 1;
}

int Socket_PollReadable(const SocketHandle* handles, int count, bool* ready)
{
    // Kept from call to call, so a step's poll allocates nothing.
    thread_local std::vector<pollfd> entries;
    // count must not be negative, since the cast would make it huge. With 0 the poll returns at
    // once and nothing is marked.
    entries.resize(static_cast<size_t>(count));
    // poll skips negative handles, so a kNoSocket entry keeps its place in the array and comes out
    // as not ready.
    for (int i = 0; i < count; ++i) entries[static_cast<size_t>(i)] = pollfd{handles[i], POLLIN, 0};
    const int result = Checked(poll(entries.data(), entries.size(), 0));
    if (result < 0) return -1;
    int marked = 0;
    for (int i = 0; i < count; ++i) {
        // Hang-up and error count as readable so that the caller's next receive finds the closed
        // or failed connection.
        ready[i] = (entries[static_cast<size_t>(i)].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        marked += ready[i] ? 1 : 0;
    }
    return marked;
}

int Socket_LastError() { return t_lastError; }
void Socket_SetLastError(int error) { t_lastError = error; }

bool Socket_ParseDotted(const char* text, uint32_t* host)
{
    in_addr address{};
    if (text == nullptr || inet_pton(AF_INET, text, &address) != 1) return false;
    *host = address.s_addr;
    return true;
}

bool Socket_Resolve(const char* name, uint32_t* host)
{
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the sockaddr_in cast below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    const int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0 || found == nullptr) {
        // glibc's resolver codes are negative, so EAI_NONAME, -2, is stored as 2.
        t_lastError = -(result != 0 ? result : EAI_NONAME);
        return false;
    }
    *host = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

std::string Socket_AddressText(uint32_t host)
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr address{};
    address.s_addr = host;
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The system's constants are in host order, hence the conversion to the order SocketAddress uses.
uint32_t Socket_BroadcastHost() { return htonl(INADDR_BROADCAST); }
uint32_t Socket_LoopbackHost() { return htonl(INADDR_LOOPBACK); }
