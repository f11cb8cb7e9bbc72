// The socket table, the step's network service and the networking events.

#include "runner/net/network.h"

#include <algorithm>
#include <array>
#include <vector>

#include "runner/data/async_requests.h"
#include "runner/data/ds_tables.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/listed_instances.h"
#include "runner/net/rely.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket.h"
#include "runner/net/zb_socket_m.h"

namespace {

// Keeps the fixed table of slots that scripts name by index and drives it once per step.
// Network_Process polls the used slots, lets servers process their clients, reads the remaining
// stream and datagram sockets itself and then runs the reliable-UDP timers. The Net_Event
// functions fill one shared map and run the scripts at once, so a script may create or destroy
// slots in the middle of that walk. Destroyed objects therefore wait in the doomed lists, which
// Network_Process empties once its own scope has ended.
constexpr int kNetworkingEvent = 68;

std::array<NetworkSlot, NETWORK_SLOT_COUNT> g_slots;
NetworkConfig g_config;
int32_t g_eventMap = -1;
// Destroyed while something might still refer to them; deleted by
// Network_DeleteDoomed.
std::vector<zbSocket*> g_doomedSockets;
std::vector<zbServer*> g_doomedServers;
int g_serviceDepth = 0;
// One past the highest slot in use: the step's service walks no further.
int g_slotsHigh = 0;

// Steps down past the free slots at the top. With slots 0, 1 and 5 in use the mark is 6: freeing 5
// brings it to 2, while freeing 1 leaves it at 6.
void LowerSlotsHigh()
{
    while (g_slotsHigh > 0 && !g_slots[static_cast<size_t>(g_slotsHigh - 1)].inUse) --g_slotsHigh;
}

void Doom(zbSocket* socket)
{
    // The flag is tested first and set before Close, so an object enters the list once, and is
    // deleted once, however many paths doom it.
    if (socket == nullptr || socket->m_doomed) return;
    socket->m_doomed = true;
    socket->Close();
    g_doomedSockets.push_back(socket);
}

void Doom(zbServer* server)
{
    if (server == nullptr || server->m_doomed) return;
    server->m_doomed = true;
    // Only the main socket closes here. Accepted clients sit in slots of their own, and
    // Network_DestroySlot detaches them before it dooms the server.
    if (server->m_main != nullptr) server->m_main->Close();
    g_doomedServers.push_back(server);
}

void Net_PrepareEventMap()
{
    // A script may have destroyed the map since the last event, so the index is looked up again. A
    // live map is emptied so that no key of the previous event shows up in this one.
    if (g_eventMap < 0 || DS_GetMap(g_eventMap) == nullptr) {
        g_eventMap = DS_MapCreate(8);
    } else {
        DS_MapClear(g_eventMap);
    }
}

// Runs the networking event on every instance that has it, with async_load
// holding the map; an event inside another's restores the outer's map.
void PerformNetworkingEvent()
{
    int32_t& asyncLoad = Async_Load();
    const int32_t outer = asyncLoad;
    asyncLoad = g_eventMap;
    const uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_other, kNetworkingEvent, stamp, [](CInstance* instance) {
        PerformEvent(instance, instance, instance->m_objectIndex, ev_other, kNetworkingEvent);
    });
    asyncLoad = outer;
}

void AddReal(const char* key, double value) { DS_MapAddRealLocked(g_eventMap, key, value); }
void AddText(const char* key, const char* value) { DS_MapAddStringLocked(g_eventMap, key, value); }

// The address text and port an event names for a slot's socket.
void AddOrigin(int socketId)
{
    // A slot freed in the meantime gives an empty address and port 0, so both keys exist in either
    // case.
    const zbSocket* socket = Network_SocketOf(socketId);
    AddText("ip", socket != nullptr ? socket->m_address.c_str() : "");
    AddReal("port", socket != nullptr ? socket->m_port : 0);
}

class ServiceScope {
public:
    ServiceScope() { ++g_serviceDepth; }
    ~ServiceScope() { --g_serviceDepth; }
    // A copy's destructor would lower the depth without a matching raise, so copying is ruled out.
    ServiceScope(const ServiceScope&) = delete;
    ServiceScope& operator=(const ServiceScope&) = delete;
};

}  // namespace

NetworkConfig& Network_Config() { return g_config; }

int32_t& Network_AsyncMapIndex() { return g_eventMap; }

NetworkSlot* Network_Slot(int index)
{
    if (index < 0 || index >= NETWORK_SLOT_COUNT) return nullptr;
    return &g_slots[static_cast<size_t>(index)];
}

zbSocket* Network_SocketOf(int index)
{
    NetworkSlot* slot = Network_Slot(index);
    if (slot == nullptr || !slot->inUse) return nullptr;
    if (slot->socket != nullptr) return slot->socket;
    return slot->server != nullptr ? slot->server->m_main : nullptr;
}

int Network_AllocSlot()
{
    for (int i = 0; i < NETWORK_SLOT_COUNT; ++i) {
        NetworkSlot& slot = g_slots[static_cast<size_t>(i)];
        if (!slot.inUse) {
            slot = NetworkSlot{};
            slot.inUse = true;
            // Taking slot 2 with the mark at 2 raises it to 3; filling a gap lower down leaves it
            // alone.
            g_slotsHigh = std::max(g_slotsHigh, i + 1);
            return i;
        }
    }
    return -1;
}

void Network_DestroySlot(int index)
{
    NetworkSlot* slot = Network_Slot(index);
    if (slot == nullptr || !slot->inUse) return;
    // Cleared first, so that a nested call for the same index returns at once and Network_SocketOf
    // already reports the slot as free.
    slot->inUse = false;
    if (slot->server != nullptr) {
        zbServer* server = slot->server;
        // The server's clients outlive it. Each is taken off the server and loses its serverClient
        // mark, so from then on Network_Process reads it directly like any other socket.
        for (NetworkSlot& other : g_slots) {
            if (other.inUse && other.serverClient && other.socket != nullptr && server->m_set != nullptr &&
                server->m_set->Contains(other.socket)) {
                server->RemoveClient(other.socket);
                other.serverClient = false;
            }
        }
        Doom(server);
    }
    if (slot->socket != nullptr) {
        zbSocket* socket = slot->socket;
        // Servers must drop the socket before it is doomed, or one could still hold a pointer to
        // it after the deletion.
        for (NetworkSlot& other : g_slots) {
            if (other.server != nullptr) other.server->RemoveClient(socket);
        }
        socket->m_state = NET_STATE_CLOSED;
        Doom(socket);
    }
    *slot = NetworkSlot{};
    LowerSlotsHigh();
}

// Finds the slot by its socket instead of its index. It calls no server's RemoveClient, which
// Network_DestroySlot does.
int Network_FreeSlotOf(zbSocket* socket)
{
    for (int i = 0; i < NETWORK_SLOT_COUNT; ++i) {
        NetworkSlot& slot = g_slots[static_cast<size_t>(i)];
        if (slot.inUse && slot.socket == socket) {
            Doom(slot.socket);
            Doom(slot.server);
            slot = NetworkSlot{};
            LowerSlotsHigh();
            return i;
        }
    }
    return -1;
}

void Network_DiscardSocket(zbSocket* socket) { Doom(socket); }

void Network_PollServers()
{
    for (NetworkSlot& slot : g_slots) {
        if (slot.inUse && slot.server != nullptr) slot.server->Process();
    }
}

void Network_Process()
{
    {
        ServiceScope scope;
        // The mark is read again on each pass, so a slot that an event adds above the current one
        // is still served in this step.
        for (int i = 0; i < g_slotsHigh; ++i) {
            NetworkSlot& slot = g_slots[static_cast<size_t>(i)];
            if (!slot.inUse) continue;
            if (slot.socket != nullptr) slot.socket->Poll();
            if (slot.server != nullptr) {
                slot.server->Process();
                continue;
            }
            // The poll's event may have destroyed the slot.
            zbSocket* socket = slot.inUse ? slot.socket : nullptr;
            // A server's client is read by its server. A socket that is still connecting or
            // shaking hands, or that has no receive buffer, is passed over.
            if (socket == nullptr || socket->m_doomed || slot.serverClient || socket->m_connecting ||
                socket->m_handshaking || socket->m_receive.capacity() == 0) {
                continue;
            }
            if (socket->m_type == NET_TYPE_TCP || socket->m_type == NET_TYPE_WS) {
                socket->ReceiveStream(nullptr);
            } else if (socket->m_type == NET_TYPE_UDP || socket->m_type == NET_TYPE_TCP_DATAGRAMS) {
                socket->ReceiveDatagrams();
            }
        }
        RELY_Process();
    }
    // The inner block has ended the scope by now. Tested inside it, the depth would be at least 1
    // and nothing would be deleted; a nested call still sees the outer one's depth and leaves the
    // deletion to it.
    if (g_serviceDepth == 0) Network_DeleteDoomed();
}

void Network_DeleteDoomed()
{
    // Deleting a server may doom nothing further, but take the lists whole
    // so that nothing added meanwhile is lost.
    std::vector<zbServer*> servers;
    servers.swap(g_doomedServers);
    for (zbServer* server : servers) delete server;
    std::vector<zbSocket*> sockets;
    sockets.swap(g_doomedSockets);
    for (zbSocket* socket : sockets) delete socket;
}

void Network_DestroyAll()
{
    // Slots go first, since destroying them fills the doomed lists. The reliable layer is reset
    // too because it names sockets by slot index, and a new socket with the same index would
    // inherit old peers and resends.
    for (int i = 0; i < NETWORK_SLOT_COUNT; ++i) Network_DestroySlot(i);
    Network_DeleteDoomed();
    RELY_Reset();
    Net_ResetDropLog();
    g_config = NetworkConfig{};
}

void Net_EventConnect(int serverId, int socketId, int port, int otherPort, const char* address, bool connected)
{
    Net_PrepareEventMap();
    // Type 1 is a connection and 2 a disconnection; the functions below use 4 for the outcome of a
    // non-blocking connect and 3 for data.
    AddReal("type", connected ? 1 : 2);
    AddReal("id", serverId);
    AddReal("socket", socketId);
    AddReal("port", port);
    AddReal("other_port", otherPort);
    // The caller supplies the address and ports, so this event does not depend on the socket still
    // being in the table.
    AddText("ip", address != nullptr ? address : "");
    PerformNetworkingEvent();
}

void Net_EventNonBlocking(int socketId, bool succeeded)
{
    Net_PrepareEventMap();
    AddReal("type", 4);
    AddReal("socket", socketId);
    AddReal("id", socketId);
    AddReal("succeeded", succeeded ? 1 : 0);
    AddOrigin(socketId);
    PerformNetworkingEvent();
}

void Net_EventData(int socketId, int bufferIndex, int size)
{
    Net_PrepareEventMap();
    AddReal("type", 3);
    AddReal("id", socketId);
    AddReal("buffer", bufferIndex);
    AddReal("size", size);
    AddOrigin(socketId);
    PerformNetworkingEvent();
}
