#pragma once
// The debugger's server over the socket layer: one TCP server on the
// loopback interface, its one client a debugger socket. Internal to the
// debugger folder.

#include <cstddef>
#include <cstdint>

// The port from ZB_DEBUGGER_PORT (0: any free port), else the game header's
// debugger port, else the default.
inline constexpr int DEBUG_DEFAULT_PORT = 6502;
bool DebugServer_Create(int port);
bool DebugServer_Exists();
// Accepts, handshakes and dispatches what has arrived.
void DebugServer_Process();
void DebugServer_Destroy();
// The port it listens on (-1 without a server).
int DebugServer_Port();
// The memory-manager heap bytes its sockets hold for what arrives.
uint64_t DebugServer_ReceiveBytes();
