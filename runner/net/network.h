#pragma once
// The socket table behind the network built-ins: 1024 slots, each holding a
// socket or a server, named to scripts by index; the per-step service that
// moves connections and data forward; and the networking event (other 68),
// performed at once on every instance that has it with async_load holding
// the event's map.
//
// Deleting a socket or server is deferred: a slot destroyed while network
// code is on the stack (a script running inside a networking event) only
// closes its handles and marks it doomed; the objects go at the end of the
// step's service, when nothing refers to them any more.

#include <cstdint>

class zbServer;
class zbSocket;

inline constexpr int NETWORK_SLOT_COUNT = 1024;

struct NetworkSlot {
    bool inUse = false;
    bool serverClient = false;  // accepted by a server, which reads it
    zbSocket* socket = nullptr;
    zbServer* server = nullptr;
};

// Process-wide settings of network_set_config.
struct NetworkConfig {
    int connectTimeoutMs = 50000;
    bool nonBlocking = false;
};
NetworkConfig& Network_Config();

// The slot at index, or null outside 0 … 1023.
NetworkSlot* Network_Slot(int index);
// The socket a built-in acts on at index: the slot's socket, or its
// server's main socket; null when the slot is out of range or free.
zbSocket* Network_SocketOf(int index);
// Takes the lowest free slot (marked in use, empty); -1 when none.
int Network_AllocSlot();
void Network_DestroySlot(int index);
// Frees the slot holding the socket, which goes with it; -1 when none does.
int Network_FreeSlotOf(zbSocket* socket);
// A socket that belongs to no slot (a debugger client) goes once it is safe.
void Network_DiscardSocket(zbSocket* socket);
// Every server of the table once (while a blocking handshake waits).
void Network_PollServers();
// Once per step, after the begin-step events.
void Network_Process();
// Every slot destroyed and every doomed object deleted (shutdown).
void Network_DestroyAll();
// Deletes what destroyed slots left (only with no network code on the stack).
void Network_DeleteDoomed();

// The map of the networking event (-1 until the first event).
int32_t& Network_AsyncMapIndex();

// The networking events, performed at once.
void Net_EventConnect(int serverId, int socketId, int port, int otherPort, const char* address, bool connected);
void Net_EventNonBlocking(int socketId, bool succeeded);
void Net_EventData(int socketId, int bufferIndex, int size);

// Registers the network built-ins (the "Networking.." group).
void InitNetworkFunctions();
