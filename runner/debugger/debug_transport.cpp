#include "runner/debugger/debug_transport.h"

#include "runner/debugger/debugger.h"

// Waits for the socket layer: until its server exists the link makes none.
bool DebugServer_Create(int) { return false; }
bool DebugServer_Exists() { return false; }
void DebugServer_Process() {}
void DebugServer_Destroy() {}
int DebugServer_Port() { return -1; }
void DebugServer_Send(Debug_Connection&, const uint8_t*, size_t) {}
