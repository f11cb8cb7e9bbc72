// Socket start-up, the error texts and name resolution.

#include "runner/net/zb_socket_m.h"

#include <cerrno>
#include <cstring>

#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/timing.h"

namespace {

struct ErrorText {
    int code;
    const char* text;
};

// The causes worth a line, by the system's error numbers.
constexpr ErrorText kErrorTexts[] = {
    {EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, "Error (WSAEBADF): bad file number\n"},
    {EACCES, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
};

}  // namespace

int Winsock_Init() { return 0; }

// Reads the error code before anything else, since the console output could itself change it. The
// first matching entry is printed; a positive code that matches none prints nothing, while a
// negative one counts as a failed name lookup.
void Winsock_ReportError()
{
    const int code = Socket_LastError();
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            DebugConsole->Output("%s", entry.text);
            return;
        }
    }
    // A name the resolver could not find.
    if (code < 0) DebugConsole->Output("Error (WSASERVICE_NOT_FOUND): (Winsock2)\n");
}

// Tries the cheap answers first, so a dotted address never reaches the resolver. The "localhost"
// comparison is case-sensitive: "LOCALHOST" goes on to the parse and the lookup like any other
// name. A null host gives none.
std::optional<SocketAddress> Net_Resolve(const char* host)
{
    if (host == nullptr) return std::nullopt;
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    SocketAddress address;
    if (Socket_ParseDotted(host, &address.host)) return address;
    if (Socket_Resolve(host, &address.host)) return address;
    return std::nullopt;
}

std::optional<std::string> Net_ResolveText(const char* host)
{
    const std::optional<SocketAddress> address = Net_Resolve(host);
    if (!address.has_value()) return std::nullopt;
    return Socket_AddressText(address->host);
}

bool Net_LoggingOn() { return Runner_Switches().networkDebug; }

namespace {

struct DropLog {
    // Start of the current window in microseconds, set by the call that opened it rather than
    // aligned to whole seconds.
    uint64_t secondStart = 0;
    int lines = 0;
    int leftOut = 0;
};
DropLog g_dropLog;

}  // namespace

bool Net_MayLogDrop()
{
    DropLog& log = g_dropLog;
    const uint64_t now = Timing_Time();
    // A clock that reads earlier than the window's start also opens a new window.
    if (now < log.secondStart || now - log.secondStart >= 1000000) {
        if (log.leftOut > 0) {
            DebugConsole->Output("Network: %d more lines about dropped data were left out\n", log.leftOut);
        }
        log = DropLog{now, 0, 0};
    }
    if (log.lines < NET_DROP_LINES_PER_SECOND) {
        ++log.lines;
        return true;
    }
    ++log.leftOut;
    return false;
}

// Any count of left-out lines not yet reported is discarded.
void Net_ResetDropLog() { g_dropLog = DropLog{}; }
