#pragma once
// The debugger link's side of the socket layer: what a debugger server calls
// when a development environment's client connects, sends a request or goes
// (debugger.cpp and debug_commands.cpp hold the bodies).

#include <cstdint>

class IBuffer;
class zbSocket;

// What a command handler gets: the client of the request (its reply buffer
// is the IBuffer the socket layer made for it) and a flag byte.
struct Debug_Connection {
    zbSocket* socket;
    uint8_t flag;
};

// Handles one complete request of a connected debugger client; the reply
// buffer has been rewound to 0.
void ProcessDebugPacket(Debug_Connection* connection, IBuffer* reply, const uint8_t* request, int size);
bool Debug_IsConnected();
void Debug_SetConnected(bool connected);
bool Debug_IsPaused();
void Debug_SetPaused(bool paused);
// Removes every breakpoint.
void Debug_ClearAll();
// Drops the announcement socket once a debugger has found the game.
void Debug_DestroyPingSocket();
