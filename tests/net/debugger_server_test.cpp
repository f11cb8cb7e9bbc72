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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runner/debugger/debug_network_interface.h"
#include "runner/debugger/debug_transport.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/zb_server.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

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
    const HeldLoopbackPort port;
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

namespace {

// A peer of the test's own on the runner's debugger port.
class DebuggerPeer {
public:
    explicit DebuggerPeer(int port)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~DebuggerPeer() { Close(); }
    DebuggerPeer(const DebuggerPeer&) = delete;
    DebuggerPeer& operator=(const DebuggerPeer&) = delete;
    bool Connected() const { return m_connected; }
    void Send(const uint8_t* bytes, size_t size) const { send(m_fd, bytes, size, MSG_NOSIGNAL); }
    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    void Reset()
    {
        const linger hard{1, 0};
        setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    // What arrived while the runner ran frames.
    std::vector<uint8_t> Receive(RunnerHarness& harness, size_t want) const
    {
        std::vector<uint8_t> got;
        for (int i = 0; i < 400 && got.size() < want; ++i) {
            harness.Step(1);
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 2) == 1) {
                uint8_t chunk[256];
                const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
                if (n <= 0) break;
                got.insert(got.end(), chunk, chunk + n);
            }
        }
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::vector<uint8_t> Greeting() { return {NET_GREETING, NET_GREETING + NET_GREETING_LENGTH}; }

// A running game's debugger server (one debugger at a time, on loopback)
// against peers that leave or idle at every stage of the handshake.
class DebuggerPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        BytecodeGame game;
        const int object = game.AddObject("oIdle", {});
        game.AddInstance(game.AddRoom("rm_start"), object);
        const LoadResult loaded = m_harness.Load(game.Build(), {"-output", (m_folder.Path() / "log.txt").string(),
                                                                "-debugoutput", (m_folder.Path() / "debug.txt").string()});
        ASSERT_TRUE(loaded.ok) << loaded.message;
        // The server a "-debug" start makes (the harness names the game
        // first, which rules that switch out); each step serves it.
        ASSERT_TRUE(DebugServer_Create(m_port));
        m_harness.Step(2);
    }
    void TearDown() override { DebugServer_Destroy(); }
    // A debugger that answers the greeting: true once confirmed.
    bool Attach(DebuggerPeer& peer)
    {
        if (peer.Receive(m_harness, NET_GREETING_LENGTH) != Greeting()) return false;
        uint8_t answer[NET_HANDSHAKE_SIZE];
        Net_WriteHandshake(answer);
        peer.Send(answer, sizeof answer);
        const std::vector<uint8_t> confirmation = peer.Receive(m_harness, NET_CONFIRM_SIZE);
        return Net_IsConfirmation(confirmation.data(), confirmation.size()) && Debug_IsConnected();
    }
    void StepUntilDetached()
    {
        for (int i = 0; i < 400 && Debug_IsConnected(); ++i) m_harness.Step(1);
    }

    const HeldLoopbackPort m_port;
    TempFolder m_folder{"zb_debugger_port"};
    RunnerHarness m_harness;
};

TEST_F(DebuggerPort, PeersLeavingAtAnyByteOfTheHandshakeLeaveTheOnePlaceToTheNextDebugger)
{
    ASSERT_TRUE(DebugServer_Exists());
    const size_t descriptors = OpenDescriptors();
    uint8_t answer[NET_HANDSHAKE_SIZE];
    Net_WriteHandshake(answer);
    for (size_t cut = 0; cut < sizeof answer; ++cut) {
        for (const bool greeted : {false, true}) {
            DebuggerPeer peer(m_port);
            ASSERT_TRUE(peer.Connected());
            // Greeted: the place is free again, or the peer would be refused.
            if (greeted) {
                ASSERT_EQ(peer.Receive(m_harness, NET_GREETING_LENGTH), Greeting()) << "cut at " << cut;
            }
            if (cut > 0) peer.Send(answer, cut);
            if (greeted) m_harness.Step(2);
            peer.Reset();
            m_harness.Step(3);
        }
    }
    EXPECT_FALSE(Debug_IsConnected());

    // A quiet peer that never answers holds the place only until the deadline.
    DebuggerPeer silent(m_port);
    ASSERT_EQ(silent.Receive(m_harness, NET_GREETING_LENGTH), Greeting());
    {
        DebuggerPeer refused(m_port);
        const std::vector<uint8_t> farewell = refused.Receive(m_harness, 6);
        EXPECT_EQ(std::string(farewell.begin(), farewell.end()), "CV:BYE") << "the one place is taken";
    }
    m_harness.Clock().Advance(static_cast<int64_t>(zbServer::kHandshakeDeadline));
    m_harness.Step(2);

    DebuggerPeer debugger(m_port);
    ASSERT_TRUE(Attach(debugger)) << "a debugger gets the place";
    // A header that states 16 MB reserves nothing ahead of its bytes.
    uint8_t header[NET_PACKET_HEADER_SIZE];
    Net_PutU32(header, DEBUG_PACKET_MAGIC);
    Net_PutU32(header + 4, DEBUG_PACKET_HEADER_WORD);
    Net_PutU32(header + 8, static_cast<uint32_t>(NET_MAX_PACKET_SIZE));
    debugger.Send(header, sizeof header);
    m_harness.Step(5);
    EXPECT_LT(DebugServer_ReceiveBytes(), 1024u * 1024) << "the stated size is only the peer's word";
    debugger.Reset();
    StepUntilDetached();
    EXPECT_FALSE(Debug_IsConnected()) << "a debugger that resets is let go";
    silent.Close();
    m_harness.Step(3);
    EXPECT_EQ(OpenDescriptors(), descriptors) << "every peer's descriptor is given back";

    DebuggerPeer next(m_port);
    EXPECT_TRUE(Attach(next)) << "and the next debugger gets in";
}

}  // namespace
