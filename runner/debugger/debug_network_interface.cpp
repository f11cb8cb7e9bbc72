// The debugger's connection flags. Requests are not served yet: a request
// is read and answered with nothing.

#include "runner/debugger/debug_network_interface.h"

#include "runner/core/console.h"

namespace {

bool g_connected = false;
bool g_paused = false;

}  // namespace

void ProcessDebugPacket(Debug_Connection*, IBuffer*, const uint8_t*, int) { }

bool Debug_IsConnected() { return g_connected; }

void Debug_SetConnected(bool connected)
{
    g_connected = connected;
    OutputConsole->Output(connected ? "Debugger connected\n" : "Debugger disconnected\n");
}

bool Debug_IsPaused() { return g_paused; }

void Debug_SetPaused(bool paused) { g_paused = paused; }

void Debug_ClearAll() { }

void Debug_DestroyPingSocket() { }
