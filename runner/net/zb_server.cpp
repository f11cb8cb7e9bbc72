// The server: its main socket, accepts with the greeting, the handshake
// answer, and the one poll per step over every client.

#include "runner/net/zb_server.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/timing.h"
#include "runner/data/buffer.h"
#include "runner/debugger/debug_network_interface.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/zb_socket_m.h"

namespace {

// Marks a server busy for the length of one pass, so that a script inside
// one of its events cannot run the same pass again underneath it.
class ProcessingScope {
public:
    // Clears the flag on every way out of a pass, early returns included. The destructor sets it
    // to false rather than to its old value, so scopes on one flag must not nest; Process keeps to
    // this by returning before a pass starts while the flag is set.
    explicit ProcessingScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ProcessingScope() { m_flag = false; }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

private:
    bool& m_flag;
};

std::unique_ptr<IBuffer> MakeReplyBuffer(int size) { return std::make_unique<Buffer_Standard>(size, buffer_grow, 1); }

// Connections waiting to be accepted that the system keeps for a listener.
constexpr int kListenBacklog = 128;
// Accepts taken in one pass at most, so a flood cannot hold the step.
constexpr int kAcceptsPerPass = 256;

}  // namespace

zbServer::zbServer(bool raw) : m_raw(raw)
{
    // A function-local static runs its initialiser once, so Winsock_Init is called when the first
    // server is constructed and not again for later ones.
    static const bool started = (Winsock_Init(), true);
    (void)started;
}

zbServer::~zbServer() { Destroy(); }

// Returns 0, -1 for an unknown type or a socket that did not open, or the nonzero result of the
// bind or listen that failed. Each failure after the socket object is made deletes it and leaves
// m_main null, which Process takes as nothing to do. The set of clients exists only after success.
int zbServer::Create(int type, int port, int maxClients, bool debugger)
{
    m_maxClients = maxClients;
    m_type = type;
    if (type != NET_TYPE_TCP && type != NET_TYPE_UDP && type != NET_TYPE_WS && type != NET_TYPE_TCP_DATAGRAMS)
        return -1;
    m_main = new zbSocket(type);
    // Has to come before CreateSocket, which hands this flag to Socket_SetLinger.
    m_main->m_debugger = debugger;
    m_main->CreateSocket();
    if (m_main->m_socket == kNoSocket) {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete std::exchange(m_main, nullptr);
        return -1;
    }
    const int bound = m_main->Bind(SocketAddress{m_bindHost, static_cast<uint16_t>(port)});
    if (bound != 0) {
        DebugConsole->Output("cannot bind port ");
        delete std::exchange(m_main, nullptr);
        return bound;
    }
    if (type == NET_TYPE_TCP || type == NET_TYPE_WS) {
        const int listening = m_main->Listen(kListenBacklog);
        if (listening != 0) {
            DebugConsole->Output("cannot listen on selected port");
            delete std::exchange(m_main, nullptr);
            return listening;
        }
    } else {
        m_main->m_replyBuffer = MakeReplyBuffer(m_replyBufferSize);
    }
    m_main->m_port = port;
    // Only ProcessUDP reads into this buffer; stream clients each gather bytes in their own.
    m_receive.Reserve(65536);
    m_receiveSize = 65536;
    m_set = std::make_unique<zbSocketSet>();
    // The main socket sits in the same set as the clients so that one poll covers both. Every walk
    // over the set that means clients must therefore skip m_main, and m_clientCount does not
    // include it.
    m_set->Add(m_main);
    return 0;
}

void zbServer::SetId(int id)
{
    m_id = id;
    // The main socket carries the server's id because datagrams are delivered through it, and
    // DeliverData reports the id of the socket it runs on.
    if (m_main != nullptr) m_main->m_id = id;
}

bool zbServer::RemoveClient(zbSocket* socket)
{
    // The count goes down only when the set really held the socket, so removing the same client
    // twice frees one place, not two.
    if (m_set == nullptr || !m_set->Remove(socket)) return false;
    --m_clientCount;
    return true;
}

// Receives each piece that a client's stream or the datagram loop has framed. A stream client that
// still owes its answer must send the handshake first, and anything else closes it. Datagram types
// have no handshake, so their data passes whatever the state. Data for a stream client that is
// neither awaiting nor connected is ignored.
void zbServer::HandleData(zbSocket* socket, const uint8_t* data, int64_t size)
{
    const bool datagrams = m_type == NET_TYPE_UDP || m_type == NET_TYPE_TCP_DATAGRAMS;
    if (socket->m_state == NET_STATE_AWAITING_ANSWER && !datagrams) {
        if (Net_IsHandshake(data, static_cast<size_t>(size))) {
            uint8_t confirmation[NET_CONFIRM_SIZE];
            Net_WriteConfirmation(confirmation);
            socket->Send(confirmation, sizeof confirmation);
            // Set before the event runs, because Disconnect reports a client gone only if its
            // state is connected; a script that drops the client inside the event still gets the
            // matching report.
            socket->m_state = NET_STATE_CONNECTED;
            if (socket->m_debugger) {
                Debug_DestroyPingSocket();
                Debug_SetConnected(true);
            } else {
                Net_EventConnect(m_id, socket->m_id, socket->m_port, socket->m_otherPort, socket->m_address.c_str(),
                                 true);
            }
            return;
        }
        DebugConsole->Output("ERROR: login failed\n");
        Disconnect(socket);
        return;
    }
    if (socket->m_state == NET_STATE_CONNECTED || datagrams) {
        // A debugger client's stream mixes requests and ordinary data: a request is answered
        // through the reply buffer, rewound to its start first, and everything else falls through
        // to DeliverData.
        if (socket->m_debugger && Net_IsDebuggerRequest(data, static_cast<size_t>(size))) {
            if (socket->m_replyBuffer != nullptr) {
                static_cast<Buffer_Standard*>(socket->m_replyBuffer.get())->Seek(0, 0);
                Debug_Connection connection{socket, 0};
                ProcessDebugPacket(&connection, socket->m_replyBuffer.get(), data, static_cast<int>(size));
            }
            return;
        }
        socket->DeliverData(static_cast<size_t>(size), data);
    }
}

int zbServer::Process()
{
    // A call made from inside one of this server's own events finds m_processing set and returns 0
    // without touching the lists of the running pass.
    if (m_main == nullptr || m_doomed || m_processing) return 0;
    if (m_type != NET_TYPE_TCP && m_type != NET_TYPE_WS) return ProcessUDP();
    return ProcessTCP();
}

void zbServer::AcceptPending()
{
    // Every connection waiting is taken now, not one per step: a burst of
    // clients would otherwise wait behind each other past their patience.
    for (int taken = 0; taken < kAcceptsPerPass && !m_doomed && m_main != nullptr; ++taken) {
        // The first accept needs no check, since the poll has just reported the main socket
        // readable. Each later one asks again with a zero time-out, so the loop ends as soon as
        // the queue is empty.
        if (taken > 0 && Socket_Wait(m_main->m_socket, true, false, 0) != 1) return;
        if (!Accept()) return;
    }
}

// Returns true for a refused client too, so that AcceptPending goes on to the next in the queue;
// false means that no connection could be taken.
bool zbServer::Accept()
{
    const SocketHandle handle = m_main->Accept();
    if (handle == kNoSocket) return false;
    // Accepted sockets share the listening socket's non-blocking mode.
    Socket_SetNonBlocking(handle, true);
    auto* client = new zbSocket(handle, m_type, true);
    client->m_acceptAddress = m_main->m_acceptAddress;
    int slot = -1;
    bool placed = false;
    // Judged before the new client joins the set, so it does not count itself: with a share of
    // 253, an address holding 252 gets one more and an address holding 253 is refused.
    const bool shareLeft = PlacesHeldBy(client->m_acceptAddress.host) < PlacesPerAddress();
    if (m_clientCount < m_maxClients && shareLeft) {
        if (m_main->m_debugger) {
            client->m_debugger = true;
            placed = true;
        } else {
            // Taken only once both limits are passed, so a refused client uses up no slot.
            // Debugger clients keep slot -1, which also becomes their id.
            slot = Network_AllocSlot();
            placed = slot >= 0;
        }
    }
    if (!placed) {
        client->GetPeerName();
        // A flood of connections is refused with a few lines a second.
        const bool log = Net_MayLogDrop();
        if (log && shareLeft) {
            DebugConsole->Output("Client Refused: %s\n", client->m_address.c_str());
        } else if (log) {
            DebugConsole->Output("Client Refused: %s holds its share of %d places\n", client->m_address.c_str(),
                                 PlacesPerAddress());
        }
        if (client->Send(NET_FAREWELL, sizeof NET_FAREWELL - 1) != static_cast<int64_t>(sizeof NET_FAREWELL - 1) &&
            log) {
            DebugConsole->Output("send error\n");
        }
        // Can be deleted directly, as it has entered neither the set nor the slot table; its
        // destructor closes the handle.
        delete client;
        return true;
    }
    if (slot >= 0) {
        NetworkSlot* entry = Network_Slot(slot);
        entry->socket = client;
        entry->serverClient = true;
    }
    client->m_id = slot;
    client->m_acceptTime = Timing_Time();
    ++m_clientCount;
    // Must come before the greeting: if that fails, Disconnect lowers the client count only for a
    // socket it finds in the set.
    m_set->Add(client);
    client->GetPeerName();
    DebugConsole->Output("Client(%d) Connected: %s\n", slot, client->m_address.c_str());
    client->m_port = m_main->m_port;
    if (client->m_debugger) client->m_replyBuffer = MakeReplyBuffer(m_replyBufferSize);
    if (!m_raw) {
        // Because the state is not yet connected, a client lost before its answer goes without a
        // disconnect event, just as it had no connect event.
        client->m_state = NET_STATE_AWAITING_ANSWER;
        // A peer that reset before it was accepted fails the greeting; it
        // gives its place and descriptor back at once.
        if (client->Send(NET_GREETING, NET_GREETING_LENGTH) != NET_GREETING_LENGTH) {
            DebugConsole->Output("send error\n");
            Disconnect(client);
        }
    } else {
        client->m_state = NET_STATE_CONNECTED;
        Net_EventConnect(m_id, slot, client->m_port, client->m_otherPort, client->m_address.c_str(), true);
    }
    return true;
}

// Disconnect empties a slot without moving the others, so walking by index stays valid while
// clients are dropped.
void zbServer::DropSilentClients()
{
    if (m_raw) return;
    const uint64_t now = Timing_Time();
    for (int slot = 0; slot < m_set->SlotsUsed() && !m_doomed; ++slot) {
        zbSocket* client = m_set->Owner(slot);
        if (client == nullptr || client == m_main || client->m_state != NET_STATE_AWAITING_ANSWER) continue;
        // The first test guards the unsigned subtraction: with now at 5 and an accept time of 8
        // the difference would wrap to a huge age and drop the client at once.
        if (now < client->m_acceptTime || now - client->m_acceptTime < kHandshakeDeadline) continue;
        // A client that never answers the greeting gives its place back.
        DebugConsole->Output("Client(%d) dropped, no handshake answer in %d s: %s\n", client->m_id,
                             static_cast<int>(kHandshakeDeadline / 1000000), client->m_address.c_str());
        Disconnect(client);
    }
}

// With 1014 places an address may hold 1014 / 4 = 253; with 3 places the division gives 0 and the
// maximum lifts it to 1.
int zbServer::PlacesPerAddress() const { return std::max(1, m_maxClients / 4); }

int zbServer::PlacesHeldBy(uint32_t host) const
{
    int held = 0;
    for (int slot = 0; slot < m_set->SlotsUsed(); ++slot) {
        const zbSocket* client = m_set->Owner(slot);
        if (client != nullptr && client != m_main && client->m_acceptAddress.host == host) ++held;
    }
    return held;
}

namespace {

// Counts reserved capacity, not unread bytes, since the capacity is what takes up memory.
uint64_t HeldBy(const zbSocket* client) { return client->m_receive.capacity() + client->m_delivery.capacity(); }

}  // namespace

uint64_t zbServer::Held() const
{
    uint64_t held = 0;
    for (int slot = 0; slot < m_set->SlotsUsed(); ++slot) {
        const zbSocket* client = m_set->Owner(slot);
        if (client != nullptr && client != m_main) held += HeldBy(client);
    }
    return held;
}

bool zbServer::MakeRoom(zbSocket* asking, size_t now, size_t grown)
{
    if (m_set == nullptr) return true;
    // Held already includes the asking client's present buffer, so now is taken off before grown
    // is added. Going from 4096 to 20480 with 268430000 held gives 268446384, above the default
    // limit of 268435456, so another client has to go; reaching the limit exactly is allowed. The
    // doomed flags are read again each round because Disconnect can run a script.
    while (!m_doomed && !asking->m_doomed && Held() - now + grown > m_holdLimit) {
        // The one holding the most goes, unless that is the asking client
        // (the caller closes it then).
        zbSocket* largest = nullptr;
        for (int slot = 0; slot < m_set->SlotsUsed(); ++slot) {
            zbSocket* client = m_set->Owner(slot);
            if (client == nullptr || client == m_main || client == asking) continue;
            if (largest == nullptr || HeldBy(client) > HeldBy(largest)) largest = client;
        }
        // No client is closed for one that would then hold as much or more; the request is refused
        // instead.
        if (largest == nullptr || HeldBy(largest) <= grown) return false;
        DebugConsole->Output(
            "Network: closed the connection from %s:%d: it held the most of the %lld bytes its server holds unread\n",
            largest->m_address.c_str(), largest->m_otherPort, static_cast<long long>(m_holdLimit));
        Disconnect(largest);
    }
    return !m_doomed && !asking->m_doomed;
}

void zbServer::Disconnect(zbSocket* client)
{
    if (client->m_state == NET_STATE_CONNECTED) {
        DebugConsole->Output("Client(%d) Disconnected: %s\n", client->m_id, client->m_address.c_str());
    }
    const int port = client->m_port;
    const int otherPort = client->m_otherPort;
    // These copies let the final event report the client without reading it after its slot has
    // been given back.
    const std::string address = client->m_address;
    const int id = client->m_id;
    const bool wasConnected = client->m_state == NET_STATE_CONNECTED;
    if (client->m_debugger && wasConnected) {
        Debug_ClearAll();
        Debug_SetPaused(false);
        Debug_SetConnected(false);
    }
    // Must come before Close, which resets the handle: the set looks up the handle to drop by the
    // socket's m_socket.
    RemoveClient(client);
    client->Close();
    client->m_state = NET_STATE_CLOSED;
    if (client->m_debugger || Network_FreeSlotOf(client) < 0) {
        Network_DiscardSocket(client);
        return;
    }
    if (wasConnected) Net_EventConnect(m_id, id, port, otherPort, address.c_str(), false);
}

// Runs in three stages: collect the open sockets, poll them together, then serve the ready ones.
// Events in any stage may remove clients or doom the server, so each stage checks again. Returns
// the poll's result, or 0 when there was nothing to poll.
int zbServer::ProcessTCP()
{
    ProcessingScope busy(m_processing);
    DropSilentClients();
    // The lists are the server's own, kept from step to step: a pass
    // allocates nothing.
    std::vector<ReadyClient>& clients = m_passClients;
    std::vector<SocketHandle>& handles = m_passHandles;
    clients.clear();
    handles.clear();
    for (int slot = 0; slot < m_set->SlotsUsed() && !m_doomed; ++slot) {
        zbSocket* owner = m_set->Owner(slot);
        if (owner == nullptr) continue;
        // A client whose handle was closed under it still gives its place back.
        if (owner->m_socket == kNoSocket) {
            if (owner != m_main) Disconnect(owner);
            continue;
        }
        // Both lists grow together, so ready[i] below belongs to clients[i]; a socket without a
        // handle enters neither.
        clients.push_back({owner, owner->m_serial});
        handles.push_back(owner->m_socket);
    }
    if (handles.empty()) return 0;
    if (m_passReadyCapacity < handles.size()) {
        m_passReady = std::make_unique<bool[]>(handles.size());
        m_passReadyCapacity = handles.size();
    }
    bool* ready = m_passReady.get();
    const int result = Socket_PollReadable(handles.data(), static_cast<int>(handles.size()), ready);
    if (result == 0) return 0;
    if (result < 0) Winsock_ReportError();
    for (size_t i = 0; i < clients.size(); ++i) {
        if (m_doomed) break;
        zbSocket* socket = clients[i].socket;
        // Contains compares pointers only and has to stand before the serial test: a client freed
        // earlier in the pass is then skipped without being read.
        if (!ready[i] || !m_set->Contains(socket) || socket->m_serial != clients[i].serial) continue;
        if (socket == m_main) {
            AcceptPending();
        } else if (!socket->ReceiveStream(this) && !socket->m_doomed && m_set->Contains(socket)) {
            Disconnect(socket);
        }
    }
    return result;
}

// Returns the result of the last receive, so a queue read until it is empty ends with a negative
// value. An empty datagram is taken off and its sender noted, but it causes no event.
int zbServer::ProcessUDP()
{
    ProcessingScope busy(m_processing);
    int result = 0;
    for (int taken = 0; taken < NET_DATAGRAMS_PER_PASS && !m_doomed && m_main->m_socket != kNoSocket; ++taken) {
        SocketAddress from;
        const int64_t got =
            Socket_RecvFromNow(m_main->m_socket, m_receive.data(), static_cast<size_t>(m_receiveSize), &from);
        result = static_cast<int>(got);
        if (got < 0) break;
        if (from.host != m_main->m_addressHost || m_main->m_address.empty()) {
            m_main->m_address = Socket_AddressText(from.host);
            m_main->m_addressHost = from.host;
        }
        m_main->m_port = from.port;
        m_main->m_otherPort = from.port;
        if (got == 0) continue;
        HandleData(m_main, m_receive.data(), got);
    }
    return result;
}

// Clients go first because the walk tells them from m_main, which must still be set. Ordinary
// clients are not freed here; they are held by the network slot table. The null checks make a
// second call harmless, as happens when the destructor follows an explicit Destroy.
void zbServer::Destroy()
{
    // Debugger clients belong to no slot: they go with their server.
    if (m_set != nullptr) {
        for (int slot = 0; slot < m_set->SlotsUsed(); ++slot) {
            zbSocket* owner = m_set->Owner(slot);
            if (owner != nullptr && owner != m_main && owner->m_debugger) {
                m_set->Remove(owner);
                Network_DiscardSocket(owner);
            }
        }
    }
    if (m_main != nullptr) {
        m_main->CloseAll();
        delete std::exchange(m_main, nullptr);
    }
    m_set.reset();
    m_receive.Free();
    m_receiveSize = 0;
}
