// The debugger's server: one TCP server of the socket layer in debugger
// mode, bound to the loopback interface only (a debugger reads and changes
// the whole game, so no other machine may reach it), with room for one
// debugger at a time.

#include "runner/debugger/debug_transport.h"

#include <chrono>

#include "platform/sockets.h"
#include "runner/core/memory_manager.h"
#include "runner/debugger/debugger.h"
#include "runner/net/network.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket.h"

namespace {

constexpr int kMaxDebuggers = 1;
// A reply larger than the socket's buffer goes out in parts; a debugger that
// stops reading for this long loses the rest.
constexpr int kSendPatienceMs = 5000;

zbServer* g_Server = nullptr;
int g_Port = -1;

void SendToSocket(DebugReplySink& sink, const uint8_t* bytes, size_t size)
{
    auto* socket = static_cast<zbSocket*>(sink.context);
    if (socket == nullptr || socket->m_socket == kNoSocket) return;
    size_t sent = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSendPatienceMs);
    while (sent < size) {
        const int64_t n = Socket_Send(socket->m_socket, bytes + sent, size - sent, 0);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline || Socket_Wait(socket->m_socket, false, true, 100) < 0) return;
    }
}

}  // namespace

bool DebugServer_Create(int port)
{
    auto* server = new zbServer(false);
    server->m_bindHost = Socket_LoopbackHost();
    if (server->Create(NET_TYPE_TCP, port, kMaxDebuggers, true) != 0) {
        delete server;
        return false;
    }
    g_Server = server;
    g_Port = Socket_LocalPort(server->m_main->m_socket);
    server->m_main->m_port = g_Port;
    return true;
}

bool DebugServer_Exists() { return g_Server != nullptr; }

void DebugServer_Process()
{
    if (g_Server != nullptr) g_Server->Process();
}

void DebugServer_Destroy()
{
    if (g_Server == nullptr) return;
    // A debugger still attached is let go as a disconnect lets it go.
    if (g_Server->m_set != nullptr) {
        for (int slot = 0; slot < zbSocketSet::CAPACITY; ++slot) {
            zbSocket* client = g_Server->m_set->Owner(slot);
            if (client == nullptr || client == g_Server->m_main) continue;
            g_Server->RemoveClient(client);
            Network_DiscardSocket(client);
        }
    }
    if (Debug_IsConnected()) {
        Debug_ClearAll();
        Debug_SetPaused(false);
        Debug_SetConnected(false);
    }
    delete g_Server;
    g_Server = nullptr;
    g_Port = -1;
}

int DebugServer_Port() { return g_Port; }

uint64_t DebugServer_ReceiveBytes()
{
    if (g_Server == nullptr) return 0;
    // Pool blocks are outside the heap figure, so only heap blocks count.
    const auto held = [](const NetBytes& bytes) -> uint64_t {
        return MemoryManager_IsAllocated(bytes.data()) ? bytes.capacity() : 0;
    };
    const auto of = [&](const zbSocket* socket) -> uint64_t {
        return socket != nullptr ? held(socket->m_receive) + held(socket->m_delivery) : 0;
    };
    uint64_t total = of(g_Server->m_main);
    if (g_Server->m_set != nullptr) {
        for (int slot = 0; slot < zbSocketSet::CAPACITY; ++slot) {
            const zbSocket* client = g_Server->m_set->Owner(slot);
            if (client != g_Server->m_main) total += of(client);
        }
    }
    return total;
}

void ProcessDebugPacket(Debug_Connection* connection, IBuffer*, const uint8_t* request, int size)
{
    if (connection == nullptr || request == nullptr || size < 0) return;
    DebugReplySink sink{SendToSocket, connection->socket};
    Debug_HandleRequest(sink, request, static_cast<size_t>(size));
}
