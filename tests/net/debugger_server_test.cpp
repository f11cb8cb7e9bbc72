// A server in debugger mode, as the debugger link makes it: its clients take
// no socket slot, the handshake marks the debugger connected, a request goes
// to the debugger's dispatch instead of the game, and leaving disconnects it.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runner/debugger/debug_network_interface.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/zb_server.h"
#include "tests/support/net_game.h"

namespace {

// Polls the server until the client has n bytes (or a bounded time passes).
std::vector<uint8_t> ReadWhilePolling(zbServer& server, int fd, size_t n)
{
    std::vector<uint8_t> got;
    for (int i = 0; i < 400 && got.size() < n; ++i) {
        server.Process();
        pollfd entry{fd, POLLIN, 0};
        if (poll(&entry, 1, 5) == 1) {
            uint8_t chunk[64];
            const ssize_t r = recv(fd, chunk, sizeof chunk, 0);
            if (r <= 0) break;
            got.insert(got.end(), chunk, chunk + r);
        }
    }
    return got;
}

TEST(DebuggerServer, AHandshakeConnectsTheDebuggerAndLeavingDisconnectsIt)
{
    const int port = FreeLoopbackPort();
    zbServer server(false);
    ASSERT_EQ(server.Create(0, port, 2, true), 0);
    ASSERT_NE(server.m_main, nullptr);
    EXPECT_TRUE(server.m_main->m_debugger);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(ReadWhilePolling(server, fd, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
    for (int i = 0; i < NETWORK_SLOT_COUNT; ++i)
        EXPECT_FALSE(Network_Slot(i)->inUse) << "a debugger client takes no slot";
    EXPECT_EQ(server.m_clientCount, 1);

    uint8_t answer[NET_HANDSHAKE_SIZE];
    Net_WriteHandshake(answer);
    send(fd, answer, sizeof answer, MSG_NOSIGNAL);
    const std::vector<uint8_t> confirmation = ReadWhilePolling(server, fd, NET_CONFIRM_SIZE);
    ASSERT_EQ(confirmation.size(), static_cast<size_t>(NET_CONFIRM_SIZE));
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size()));
    EXPECT_TRUE(Debug_IsConnected());

    close(fd);
    for (int i = 0; i < 400 && Debug_IsConnected(); ++i) {
        server.Process();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_EQ(server.m_clientCount, 0);
    server.Destroy();
    Network_DeleteDoomed();
}

}  // namespace
