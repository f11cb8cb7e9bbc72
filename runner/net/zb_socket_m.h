#pragma once
// The free functions of the socket layer: start-up, error texts and name
// resolution.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/sockets.h"

// Nothing to start on this platform; kept so that callers mark the first use.
int Winsock_Init();
// Logs the text of the last socket failure on the debug console (nothing
// for causes without one).
void Winsock_ReportError();
// The IPv4 address of a host: "localhost" is 127.0.0.1, a dotted text is
// used as it is, anything else is looked up; none when it cannot be.
std::optional<SocketAddress> Net_Resolve(const char* host);
// The resolved address as "%d.%d.%d.%d", or none.
std::optional<std::string> Net_ResolveText(const char* host);
// Whether "-networkdebug" asked for the hex dumps.
bool Net_LoggingOn();
// Whether a line about a dropped datagram, header or peer may go to the
// debug console now: a few a second of the main loop's clock, so a flood of
// bad data cannot fill the log; how many were left out is told with the
// first line of the next second.
bool Net_MayLogDrop();
inline constexpr int NET_DROP_LINES_PER_SECOND = 20;
// A new game starts counting afresh.
void Net_ResetDropLog();
