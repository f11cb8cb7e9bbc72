// The socket layer inside a running game: a bytecode game's server, driven
// frame by frame by the harness, against the test's own plain POSIX peer on
// loopback. The peer speaks the greeting handshake and the packet framing
// byte by byte, so a fault on either side of the wire shows.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/net/net_packets.h"
#include "runner/net/network.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket_m.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

// A plain TCP client of the test's own.
class PlainClient {
public:
    // from names the loopback address it connects from (127.0.0.1 when empty).
    explicit PlainClient(int port, const char* from = nullptr)
    {
        // A failed call leaves m_fd at -1; the calls after it then fail too, and Connected()
        // reports false.
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        if (from != nullptr) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, from, &local.sin_addr);
            bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // The call blocks, yet needs no frame to run: the kernel completes the connection in the
        // listening socket's backlog before the server accepts it. That is why tests can build
        // clients on the same thread that steps the harness.
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Without this the kernel may hold a small write back until the previous one is
        // acknowledged, which would merge the pieces that the cut tests send apart.
        const int on = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    ~PlainClient() { Close(); }
    PlainClient(const PlainClient&) = delete;
    PlainClient& operator=(const PlainClient&) = delete;

    bool Connected() const { return m_connected; }
    // The flag turns a write to a closed connection into an error return instead of a SIGPIPE that
    // would end the test process. The socket is blocking, so a send larger than the loopback
    // buffers waits until the runner reads; such sends go through SendWhileStepping.
    void Send(const std::vector<uint8_t>& bytes) const { send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Close()
    {
        // Setting the descriptor to -1 makes a second call harmless. The destructor calls this
        // after an explicit Close or Reset, and by then the old number may belong to another file.
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }
    // Closes with a reset (no linger) instead of a FIN.
    void Reset()
    {
        // Linger switched on with zero seconds makes close drop unsent data and send RST. The
        // option must be set before Close, since it acts at the moment of closing.
        const linger hard{1, 0};
        if (m_fd >= 0) setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    // What arrived within the steps (the harness runs one frame between reads).
    std::vector<uint8_t> Receive(RunnerHarness& harness, size_t want, int frames = 200) const
    {
        // want is the size at which reading stops, not a cap: a read takes up to 256 bytes, so
        // more can come back. With the default 200 frames and up to 5 ms of waiting in each, a
        // silent runner costs about a second.
        std::vector<uint8_t> got;
        for (int i = 0; i < frames && got.size() < want; ++i) {
            // The frame comes before the poll because the runner does its accepting, reading and
            // answering inside frames.
            harness.Step(1);
            pollfd entry{m_fd, POLLIN, 0};
            if (poll(&entry, 1, 5) == 1) {
                uint8_t chunk[256];
                const ssize_t n = recv(m_fd, chunk, sizeof chunk, 0);
                // An orderly close (0) and an error such as a reset (-1) both end the wait early.
                // An empty result therefore means closed or silent, and the caller cannot tell
                // which; Take can.
                if (n <= 0) break;
                got.insert(got.end(), chunk, chunk + n);
            }
        }
        return got;
    }

    // What arrives within a short wait, without running frames; empty with
    // closed set when the runner closed the connection.
    std::vector<uint8_t> Take(bool* closed = nullptr) const
    {
        std::vector<uint8_t> got;
        if (closed != nullptr) *closed = false;
        pollfd entry{m_fd, POLLIN, 0};
        // The first wait is 200 ms to let the runner's bytes cross the loopback. Once something
        // has come, 5 ms of quiet counts as the end.
        while (poll(&entry, 1, got.empty() ? 200 : 5) == 1) {
            uint8_t chunk[256];
            const ssize_t n = recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                // A reset counts as closed as well as a FIN, because a socket closed with unread
                // input in it sends RST on Linux. The flag can also be set along with bytes, when
                // data came ahead of the close.
                if (closed != nullptr) *closed = n == 0 || errno == ECONNRESET;
                break;
            }
            got.insert(got.end(), chunk, chunk + n);
        }
        return got;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// Copies the characters as they are and adds no NUL; a payload that needs one must already carry
// it.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The bytes come from the runner's own writer, so the tests that cut or corrupt an answer start
// from one the server accepts.
std::vector<uint8_t> HandshakeAnswer()
{
    std::vector<uint8_t> answer(NET_HANDSHAKE_SIZE);
    Net_WriteHandshake(answer.data());
    return answer;
}

// A game whose one instance makes a server (TCP raw or greeting) on the port;
// with destroyOnData its data event destroys the socket the data came on.
// type 1 makes a UDP server.
std::vector<uint8_t> ServerGame(int port, int maxClients, bool raw, bool destroyOnData = false, int type = 0)
{
    // The Create code runs once at room start and prints the slot that the call returned, so a
    // test waits for "server=0" before it connects. The logging event then writes each network
    // event as lines such as "type=1", "id=0" and "socket=1", which the tests search for.
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
    Script s(create);
    s.Call(raw ? "network_create_server_raw" : "network_create_server",
           {Script::R(type), Script::R(port), Script::R(maxClients)});
    PrintLabelled(create, "server=");
    BytecodeGame::Code& event = AddNetworkingEventLogger(game, "oNet");
    if (destroyOnData) {
        // Type 3 is the data event. Connects (1) and disconnects (2) jump over the block, so the
        // socket survives until its first data arrives.
        event.PushVar(kGlobal, "netType").PushInt(3).Compare(kEqual);
        const BytecodeBuilder::Label end = event.Asm().NewLabel();
        event.Asm().Branch(OP_BF, end);
        Script e(event);
        // In a data event the "id" entry of async_load is the slot the data came in on, so this
        // destroys the client's socket and leaves the server's slot alone.
        e.Do("network_destroy", {[](BytecodeGame::Code& c) {
                 Script(c).Call("ds_map_find_value",
                                {[](BytecodeGame::Code& m) { m.PushBuiltin("async_load"); }, Script::T("id")});
             }});
        event.Print("destroyed");
        // The label must be bound after the last instruction of the block, as the branch above
        // lands here when the type is not 3.
        event.Asm().Bind(end);
    }
    const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}, {ev_other, 68, event.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), net);
    return game.Build();
}

// Runs one game per test and watches it through two files: the game's own output and the runner's
// debug output. The usual order is Start, StepUntilLine on the line that shows the server is up,
// and then the clients. Since the files only grow, a test checks for absence by counting lines
// after some frames.
class SocketLayer : public ::testing::Test {
protected:
    void Start(std::vector<uint8_t> container)
    {
        // A failed load stops this helper but not the test that called it, because a fatal
        // assertion returns from the current function alone. The tests' next assertion, on the
        // "server=" line, then fails as well.
        const LoadResult loaded = m_harness.Load(container, {"-output", Log(), "-debugoutput", DebugLog()});
        ASSERT_TRUE(loaded.ok) << loaded.message;
    }
    std::string Log() const { return (m_folder.Path() / "log.txt").string(); }
    std::string DebugLog() const { return (m_folder.Path() / "debug.txt").string(); }
    std::string LogText() const { return ReadFileText(Log()); }
    std::string DebugText() const { return ReadFileText(DebugLog()); }
    // Frames, each with a little real time for the loopback.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            m_harness.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Sends from a thread of its own while frames run (the runner reads
    // meanwhile, so a large send cannot fill the loopback and wait), and a
    // few frames more once it is all out.
    void SendWhileStepping(const PlainClient& client, const std::vector<uint8_t>& bytes)
    {
        // The flag is shared by two threads, hence atomic. It turns true when the last byte is in
        // the kernel, not when the runner has read it, which is why more frames follow the join.
        std::atomic<bool> sent{false};
        std::thread sender([&] {
            client.Send(bytes);
            sent = true;
        });
        // The frames must run while the sender is blocked: the runner empties the socket in them,
        // and that lets the send go on.
        for (int i = 0; i < 100000 && !sent; ++i) Frames(1);
        sender.join();
        Frames(3);
    }
    // Frames (with a little real time for the loopback) until the log holds the line.
    bool StepUntilLine(const std::string& line, int frames = 300)
    {
        // The log is checked before the first frame, so a line already there returns at once. To
        // wait for a second occurrence of the same line, use Count in a loop, or give each message
        // its own text.
        for (int i = 0; i < frames; ++i) {
            if (FindLine(LogText(), line) != std::string::npos) return true;
            m_harness.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Looks once more, since the last frame of the loop may have written the line.
        return FindLine(LogText(), line) != std::string::npos;
    }
    size_t Count(const std::string& line) const
    {
        // Counts whole lines only. The newline in the needle keeps "text=burst 3" from matching
        // "text=burst 39", and the check of the character before it keeps "size=4" from matching
        // in the middle of a longer line.
        const std::string text = LogText();
        size_t n = 0;
        for (size_t at = text.find(line + "\n"); at != std::string::npos; at = text.find(line + "\n", at + 1)) {
            if (at == 0 || text[at - 1] == '\n') ++n;
        }
        return n;
    }

    // Declared before the harness, so it is destroyed after it: the runner goes while the folder
    // with its log files still exists.
    TempFolder m_folder{"zb_socket_layer"};
    RunnerHarness m_harness;
};

TEST_F(SocketLayer, AGreetingServerCountsAClientOnlyAfterItsAnswerAndGathersSplitPacketsWhole)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 4, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    PlainClient client(port);
    ASSERT_TRUE(client.Connected());
    // Frames run inside this call, so the server has accepted the client and greeted it by the
    // time the events are counted below.
    const std::vector<uint8_t> greeting = client.Receive(m_harness, NET_GREETING_LENGTH);
    EXPECT_EQ(greeting, std::vector<uint8_t>(NET_GREETING, NET_GREETING + NET_GREETING_LENGTH))
        << "the server greets with its text and the NUL";
    EXPECT_EQ(Count("net event"), 0u) << "no connect event before the client's answer:\n" << LogText();

    client.Send(HandshakeAnswer());
    std::vector<uint8_t> confirmation = client.Receive(m_harness, NET_CONFIRM_SIZE);
    ASSERT_EQ(confirmation.size(), static_cast<size_t>(NET_CONFIRM_SIZE));
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size()));
    ASSERT_TRUE(StepUntilLine("type=1")) << LogText();
    EXPECT_TRUE(LinesFollow(LogText(), "type=1", "id=0\nsocket=1"))
        << "the connect names the server and the client's slot:\n"
        << LogText();

    // One packet in three pieces, a frame apart: one data event of its payload.
    const std::vector<uint8_t> packet = FramedPacket(TextPayload("hello over the wire"));
    // The cuts at 12 and 20 give pieces of 12 bytes, 8 bytes and the rest. The two frames after
    // each one let the server read it alone, so the packet has to be kept and joined across reads.
    client.Send({packet.begin(), packet.begin() + 12});
    m_harness.Step(2);
    client.Send({packet.begin() + 12, packet.begin() + 20});
    m_harness.Step(2);
    client.Send({packet.begin() + 20, packet.end()});
    ASSERT_TRUE(StepUntilLine("text=hello over the wire")) << LogText();
    // The id of a data event is the client's slot (1). Connect and disconnect events carry the
    // server's slot (0) there and name the client under "socket".
    EXPECT_TRUE(LinesFollow(LogText(), "type=3", "id=1")) << LogText();
    // The text has 19 characters and TextPayload ends it with a NUL, so the payload is 20 bytes.
    EXPECT_NE(FindLine(LogText(), "size=20"), std::string::npos) << "the payload's size, without the header:\n"
                                                                 << LogText();
    EXPECT_EQ(Count("type=3"), 1u) << LogText();

    client.Close();
    ASSERT_TRUE(StepUntilLine("type=2")) << "the server sees the client go:\n" << LogText();
    // The slot number is the one the connect event gave, so a game can match the two events.
    EXPECT_TRUE(LinesFollow(LogText(), "type=2", "id=0\nsocket=1")) << LogText();
}

TEST_F(SocketLayer, MalformedHeadersAndShortChunksAreNeverTrustedForTheirSizes)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 4, true));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    PlainClient client(port);
    ASSERT_TRUE(StepUntilLine("type=1")) << "a raw server counts the client at once:\n" << LogText();

    // A header that claims 4 GB: dropped with a log line, never reserved.
    std::vector<uint8_t> huge(NET_PACKET_HEADER_SIZE);
    // 0xFFFFFFF0 is 4,294,967,280, just 16 below the 32-bit limit.
    Net_WritePacketHeader(huge.data(), 0xFFFFFFF0u);
    client.Send(huge);
    // A fixed number of frames, because the test expects no event and so has no line to wait for.
    // The client stays connected: the burst below comes over the same connection and shows that
    // the stream is still read correctly after the drop.
    for (int i = 0; i < 20; ++i) m_harness.Step(1);
    EXPECT_NE(DebugText().find("states an impossible size"), std::string::npos) << DebugText();
    EXPECT_EQ(Count("type=3"), 0u) << "nothing of the bogus header reaches the game:\n" << LogText();

    // Many packets in one write, the last one cut inside its payload: each is an event
    // of its own, the cut one once the rest comes.
    std::vector<uint8_t> burst;
    for (int k = 0; k < 40; ++k) {
        const std::vector<uint8_t> packet = FramedPacket(TextPayload("burst " + std::to_string(k)));
        burst.insert(burst.end(), packet.begin(), packet.end());
    }
    const std::vector<uint8_t> last = FramedPacket(TextPayload("after the cut"));
    // Only the first 15 bytes of the last packet go out with the burst, so the server's read ends
    // inside a packet that has begun.
    burst.insert(burst.end(), last.begin(), last.begin() + 15);
    client.Send(burst);
    // TCP keeps the order, so once number 39 is logged the 39 packets before it have been handled
    // too.
    ASSERT_TRUE(StepUntilLine("text=burst 39")) << LogText();
    for (int k = 0; k < 40; ++k) EXPECT_EQ(Count("text=burst " + std::to_string(k)), 1u) << k;
    client.Send({last.begin() + 15, last.end()});
    ASSERT_TRUE(StepUntilLine("text=after the cut")) << LogText();

    // Fewer than 12 bytes are raw and handed on whole.
    client.Send(Bytes(TextPayload("short")));
    ASSERT_TRUE(StepUntilLine("text=short")) << LogText();
    // Five letters and the NUL make 6 bytes.
    EXPECT_NE(FindLine(LogText(), "size=6"), std::string::npos) << LogText();
}

TEST_F(SocketLayer, ASocketDestroyedInsideItsOwnDataEventHandsOnNothingMore)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 4, true, true));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    PlainClient client(port);
    ASSERT_TRUE(StepUntilLine("type=1")) << LogText();
    // The packets go out in one write, so that the second and third can already sit in the
    // server's buffer when the event of the first destroys the socket.
    std::vector<uint8_t> three;
    for (const char* text : {"one", "two", "three"}) {
        const std::vector<uint8_t> packet = FramedPacket(TextPayload(text));
        three.insert(three.end(), packet.begin(), packet.end());
    }
    client.Send(three);
    ASSERT_TRUE(StepUntilLine("destroyed")) << LogText();
    // Gives the remaining two packets time to show up wrongly before the counts are taken.
    for (int i = 0; i < 20; ++i) m_harness.Step(1);
    EXPECT_EQ(Count("type=3"), 1u) << "the packets after the destroying event go with the socket:\n" << LogText();
    EXPECT_EQ(Count("type=2"), 0u) << "a socket the game destroyed is not reported gone:\n" << LogText();
    // Receive stops as soon as the connection ends and returns nothing. Bytes from the server
    // would make the result non-empty.
    EXPECT_TRUE(client.Receive(m_harness, 1).empty()) << "the client sees its connection closed";
}

// A raw client of a raw server in the same game: no handshake, no framing.
TEST_F(SocketLayer, RawSendsReachARawServerAndComeBackAsTheyWereSent)
{
    const HeldLoopbackPort port;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
    Script s(create);
    // Slots are handed out in order: the server takes 0, the game's own client socket takes 1, and
    // the connection that the server accepts takes 2. The log checks at the end rest on these
    // numbers.
    s.Keep("server", "network_create_server_raw", {Script::R(0), Script::R(port), Script::R(2)});
    s.Keep("c", "network_create_socket", {Script::R(0)});
    // This returns 0 in the same Create code that made the server: the listening socket already
    // exists, so the system can complete the connection before the server has accepted it in a
    // frame.
    s.Call("network_connect_raw", {Script::G("c"), Script::T("127.0.0.1"), Script::R(port)});
    PrintLabelled(create, "connect=");
    s.Call("network_set_timeout", {Script::G("c"), Script::R(500), Script::R(500)});
    PrintLabelled(create, "timeout=");
    s.Call("network_set_config", {Script::R(4), Script::G("c")});
    PrintLabelled(create, "hard close=");
    const auto sendRaw = [](BytecodeGame::Code& code, const Script::Push& socket, const std::string& text) {
        Script c(code);
        c.Keep("out", "buffer_create", {Script::R(64), Script::R(1), Script::R(1)});
        c.Do("buffer_write", {Script::G("out"), Script::R(11), Script::T(text)});
        // The size counts the text's terminating NUL: "raw hello" is 9 characters, so 10 bytes go
        // out and "raw sent=10" is logged.
        c.Call("network_send_raw", {socket, Script::G("out"), Script::R(static_cast<double>(text.size() + 1))});
        PrintLabelled(code, "raw sent=");
    };
    sendRaw(create, Script::G("c"), "raw hello");
    BytecodeGame::Code& event = AddNetworkingEventLogger(game, "oNet");
    // Only the greeting text gets a reply. The reply raises a data event in this same game on slot
    // 1, and answering that one too would send messages back and forth without end.
    event.PushVar(kGlobal, "netText").PushText("raw hello").Compare(kEqual);
    const BytecodeBuilder::Label end = event.Asm().NewLabel();
    event.Asm().Branch(OP_BF, end);
    // The event runs for data on slot 2, the server's side of the connection, so sending to the
    // event's "id" goes back to the client on slot 1.
    sendRaw(
        event,
        [](BytecodeGame::Code& c) {
            Script(c).Call("ds_map_find_value",
                           {[](BytecodeGame::Code& m) { m.PushBuiltin("async_load"); }, Script::T("id")});
        },
        "raw reply");
    event.Asm().Bind(end);
    const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}, {ev_other, 68, event.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), net);
    Start(game.Build());

    // The reply's text is the last step of the round trip, so the lines of the connect and of the
    // first message are in the log by now.
    ASSERT_TRUE(StepUntilLine("text=raw reply")) << LogText();
    const std::string log = LogText();
    EXPECT_TRUE(LinesFollow(log, "connect=0", "timeout=0\nhard close=0\nraw sent=10")) << log;
    EXPECT_NE(log.find("type=1\nid=0\nsocket=2\n"), std::string::npos) << "the raw server counts it at once:\n" << log;
    // Slot 2 is the accepted connection, which receives what slot 1 sent.
    EXPECT_NE(log.find("type=3\nid=2\nsocket=undefined\nsize=10\n"), std::string::npos)
        << "unframed bytes arrive whole:\n"
        << log;
    EXPECT_NE(log.find("type=3\nid=1\nsocket=undefined\nsize=10\n"), std::string::npos)
        << "the reply reaches the client's slot:\n"
        << log;
}

TEST_F(SocketLayer, AWrongAnswerIsRefusedAndAFullServerSaysGoodbye)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 1, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    {
        PlainClient impostor(port);
        ASSERT_EQ(impostor.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
        std::vector<uint8_t> wrong = HandshakeAnswer();
        // Flipping every bit of the first byte guarantees that it differs, whatever value the
        // answer has there.
        wrong[0] ^= 0xFF;
        impostor.Send(wrong);
        // The refusal must also free the only place: the next client can be greeted just because
        // the impostor no longer holds it.
        EXPECT_TRUE(impostor.Receive(m_harness, 1).empty()) << "the impostor is closed without a confirmation";
        EXPECT_NE(DebugText().find("ERROR: login failed"), std::string::npos) << DebugText();
    }
    PlainClient first(port);
    // Reading the greeting runs the frames in which the server accepts this client. It never
    // answers, yet it takes the one place from then on.
    first.Receive(m_harness, NET_GREETING_LENGTH);
    PlainClient second(port);
    // Six is the length of "CV:BYE". The comparison is exact, so a terminating NUL or more text
    // behind it would fail.
    const std::vector<uint8_t> farewell = second.Receive(m_harness, 6);
    EXPECT_EQ(std::string(farewell.begin(), farewell.end()), "CV:BYE") << "the one place is taken";
    EXPECT_NE(DebugText().find("Client Refused: 127.0.0.1"), std::string::npos) << DebugText();
    EXPECT_EQ(Count("net event"), 0u) << "neither the impostor nor the refused client is an event:\n" << LogText();
}

// Takes its first argument by value and appends to that copy, so the caller's vector stays as it
// was.
std::vector<uint8_t> Joined(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The range is half open, from up to but not including to, and must satisfy from <= to <=
// bytes.size(). Two slices that share a cut join back into the original without a gap or an
// overlap.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t to)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

// Each cut comes in its own frame's read; the rest comes run together with
// the next message, which must arrive whole too.
TEST_F(SocketLayer, AHandshakeAndAPacketCutAtEveryByteOrRunTogetherArriveWhole)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 40, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    const std::vector<uint8_t> answer = HandshakeAnswer();
    // Starts at 1 and stops before the full size, so both parts hold at least one byte.
    for (size_t cut = 1; cut < answer.size(); ++cut) {
        PlainClient client(port);
        ASSERT_EQ(client.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
        client.Send(Slice(answer, 0, cut));
        // Lets the server read the first part by itself. Without these frames both parts could
        // come in a single read and the cut would test nothing.
        Frames(2);
        const std::string text = "after an answer cut at " + std::to_string(cut);
        // The tail of the answer and a whole packet go out together, before the confirmation has
        // come back. The server must take just the rest of the answer and keep what follows as the
        // first packet. Each text names its cut, so the wait below cannot match an earlier round.
        client.Send(Joined(Slice(answer, cut, answer.size()), FramedPacket(TextPayload(text))));
        const std::vector<uint8_t> confirmation = client.Receive(m_harness, NET_CONFIRM_SIZE);
        EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size())) << "answer cut at " << cut;
        EXPECT_TRUE(StepUntilLine("text=" + text)) << LogText();
    }
    EXPECT_EQ(DebugText().find("login failed"), std::string::npos) << DebugText();

    // One connection serves all the packet cuts, so a single byte lost or read twice in one round
    // would shift the framing of the rounds after it.
    PlainClient client(port);
    client.Receive(m_harness, NET_GREETING_LENGTH);
    client.Send(answer);
    ASSERT_EQ(client.Receive(m_harness, NET_CONFIRM_SIZE).size(), static_cast<size_t>(NET_CONFIRM_SIZE));
    const std::vector<uint8_t> packet = FramedPacket(TextPayload("cut"));
    for (size_t cut = 1; cut < packet.size(); ++cut) {
        client.Send(Slice(packet, 0, cut));
        Frames(2);
        const std::string next = "next of " + std::to_string(cut);
        client.Send(Joined(Slice(packet, cut, packet.size()), FramedPacket(TextPayload(next))));
        ASSERT_TRUE(StepUntilLine("text=" + next)) << LogText();
        // Each round adds one such event: after cut 1 the count is 1, after cut 2 it is 2. A lost
        // or doubled packet shows in the round where it happens.
        EXPECT_EQ(Count("text=cut"), cut) << "the packet cut at " << cut << " is one event:\n" << LogText();
    }
    // "cut" and its NUL make 4 bytes. The other payloads are longer ("next of 1" is 10 bytes), so
    // this line counts the cut packets alone, one for each of the packet.size() - 1 rounds.
    EXPECT_EQ(Count("size=4"), packet.size() - 1) << "every event carries the payload's size alone";
    EXPECT_EQ(DebugText().find("more bytes than arrived"), std::string::npos) << DebugText();
}

// The second number in statm is the resident size in pages, hence the page size factor. Linux
// only; where the file cannot be opened both numbers stay 0 and so does the result.
uint64_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST_F(SocketLayer, HeadersStatingSixteenMegabytesReserveNothingAheadOfTheirBytes)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 100, true));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    // The header's size is taken off so that header and payload together come to exactly 16 MB.
    constexpr uint32_t kStated = 16 * 1024 * 1024 - NET_PACKET_HEADER_SIZE;
    std::vector<std::unique_ptr<PlainClient>> clients;
    const char* const from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4"};
    // Four addresses with 16 connections each stay below a quarter of the 100 places, the share
    // that one address may hold.
    for (int i = 0; i < 64; ++i) clients.push_back(std::make_unique<PlainClient>(port, from[i % 4]));
    Frames(5);
    // Measured after the clients are accepted, so the cost of the connections themselves is not
    // counted as growth.
    const uint64_t before = ResidentBytes();
    std::vector<uint8_t> header(NET_PACKET_HEADER_SIZE);
    Net_WritePacketHeader(header.data(), kStated);
    for (const auto& client : clients) client->Send(header);
    Frames(10);
    const uint64_t growth = ResidentBytes() - std::min(before, ResidentBytes());
    // Reserving what the headers state would take 64 times 16 MB, that is 1 GB; the limit is a
    // sixteenth of that.
    EXPECT_LT(growth, 64u * 1024 * 1024) << "64 headers of 16 MB each";
    EXPECT_EQ(Count("type=2"), 0u) << "every connection stays:\n" << LogText();

    // The packet still arrives whole once its bytes do.
    SendWhileStepping(*clients[0], std::vector<uint8_t>(kStated, 0));
    // The first client's header went out earlier, so these zeros complete its packet. The logged
    // size leaves the header out, as in the other data events.
    EXPECT_TRUE(StepUntilLine("size=" + std::to_string(kStated))) << DebugText();
}

// When a client's packet would take the server's buffers past its bound,
// the client holding the most goes: another one, or the asking client when
// none holds more than it asks for. The one left gets its packet whole.
class ServerBound : public SocketLayer {
protected:
    // Bytes of one 700 KB packet each client sends, the first client first.
    void Race(size_t first, size_t second, bool firstGoes, const char* log)
    {
        constexpr uint32_t kStated = 700 * 1024;
        // The packet is 716,800 bytes and its header, which fits within the bound of 1,000,000
        // alone but not beside a large part of a second one.
        const std::vector<uint8_t> packet = FramedPacket(std::string(kStated, '\0'));
        const HeldLoopbackPort port;
        Start(ServerGame(port, 4, true));
        ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
        // Valid only after the "server=0" line: that is when slot 0 holds the server.
        zbServer* server = Network_Slot(0)->server;
        ASSERT_NE(server, nullptr);
        // Lowered before any client connects, so the bound applies from the first byte held.
        server->m_holdLimit = 1000000;
        PlainClient one(port);
        // A second address is needed because a quarter of 4 places is a single place per address.
        PlainClient two(port, "127.0.0.2");
        ASSERT_TRUE(StepUntilLine("socket=2")) << LogText();
        // The sends come one after the other, so the first client's bytes are already held when
        // the second one's arrive. That makes the second the asking client in both cases.
        SendWhileStepping(one, Slice(packet, 0, first));
        SendWhileStepping(two, Slice(packet, 0, second));
        ASSERT_TRUE(StepUntilLine("type=2")) << LogText();
        EXPECT_TRUE(LinesFollow(LogText(), "type=2", firstGoes ? "id=0\nsocket=1" : "id=0\nsocket=2")) << LogText();
        EXPECT_NE(DebugText().find(log), std::string::npos) << DebugText();
        // The survivor is checked below by its packet. This side checks that the other connection
        // was really closed, not merely reported gone to the game.
        bool closed = false;
        (firstGoes ? one : two).Take(&closed);
        EXPECT_TRUE(closed) << "the runner closed that connection";
        // Continues exactly where the surviving client stopped. The closed client's bytes must
        // have been given back by now, or the rest of this packet would pass the bound again.
        SendWhileStepping(firstGoes ? two : one, Slice(packet, firstGoes ? second : first, packet.size()));
        EXPECT_TRUE(StepUntilLine("size=" + std::to_string(kStated))) << "the other packet, within the bound:\n"
                                                                      << LogText();
    }
};

TEST_F(ServerBound, AnotherClientHoldingMoreIsClosed)
{
    // The first client holds 696,320 bytes and the second sends 409,600, together 1,105,920 and so
    // past the bound. The first holds more, so it goes although the second asked.
    Race(680 * 1024, 400 * 1024, true, "it held the most of the 1000000 bytes");
}

TEST_F(ServerBound, TheAskingClientIsClosedWhenNoneHoldsMore)
{
    // 307,200 and 696,320 bytes make 1,003,520, just past the bound. The asking client is itself
    // the larger one, so it goes and the first keeps its bytes.
    Race(300 * 1024, 680 * 1024, false, "would pass the 1000000 bytes its server holds unread");
}

TEST_F(SocketLayer, ClientsThatNeverAnswerGiveTheirPlacesBackAfterTenSeconds)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 64, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    std::vector<std::unique_ptr<PlainClient>> idle;
    // From five addresses, each within its share of the places.
    const char* const from[] = {"127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
    // 70 connections over five addresses make 14 each, under the 16 that a quarter of 64 allows.
    // The refusals below are therefore due to the full server and not to one address's share.
    for (int i = 0; i < 70; ++i) {
        idle.push_back(std::make_unique<PlainClient>(port, from[i % 5]));
        ASSERT_TRUE(idle.back()->Connected()) << "connection " << i << " fits in the backlog";
    }
    // No frame has run until here, so all 70 wait in the backlog and this one step has to deal
    // with them.
    m_harness.Step(1);
    size_t greeted = 0;
    size_t refused = 0;
    for (const auto& client : idle) {
        // Take runs no frames, so what it finds was sent in that single step.
        const std::vector<uint8_t> got = client->Take();
        if (got.size() == static_cast<size_t>(NET_GREETING_LENGTH)) ++greeted;
        if (std::string(got.begin(), got.end()) == "CV:BYE") ++refused;
    }
    EXPECT_EQ(greeted, 64u) << "one step accepts every waiting connection";
    // 70 connections less the 64 places leave 6.
    EXPECT_EQ(refused, 6u);
    // One of them answers in time and keeps its place.
    idle[0]->Send(HandshakeAnswer());
    // Waiting for the confirmation makes sure the server has handled the answer before the clock
    // jumps past the deadline.
    ASSERT_EQ(idle[0]->Receive(m_harness, NET_CONFIRM_SIZE).size(), static_cast<size_t>(NET_CONFIRM_SIZE));
    {
        PlainClient early(port);
        EXPECT_EQ(early.Receive(m_harness, 6), Bytes("CV:BYE")) << "every place is taken until the deadline";
    }

    // Moves the harness's clock and not real time, so the deadline passes without a ten-second
    // wait. The step after it is needed because the server acts on the time inside a frame.
    m_harness.Clock().Advance(static_cast<int64_t>(zbServer::kHandshakeDeadline));
    m_harness.Step(1);
    bool closed = false;
    // This client's greeting was read above, so what is left to find on the connection is its end.
    idle[1]->Take(&closed);
    EXPECT_TRUE(closed) << "a silent client is closed at the deadline";
    EXPECT_NE(DebugText().find("no handshake answer in 10 s"), std::string::npos) << DebugText();
    PlainClient fresh(port);
    ASSERT_EQ(fresh.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
    fresh.Send(HandshakeAnswer());
    const std::vector<uint8_t> confirmation = fresh.Receive(m_harness, NET_CONFIRM_SIZE);
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size())) << "a fresh client gets in";
    idle[0]->Send(FramedPacket(TextPayload("still here")));
    EXPECT_TRUE(StepUntilLine("text=still here")) << "the client that answered keeps its place:\n" << LogText();
    EXPECT_EQ(Count("type=2"), 0u) << "clients never connected raise no disconnect:\n" << LogText();
}

TEST_F(SocketLayer, AServerStoppedWithAClientConnectedIsMadeAgainOnItsPortAtOnce)
{
    const HeldLoopbackPort port;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
    Script s(create);
    s.Keep("server", "network_create_server_raw", {Script::R(0), Script::R(port), Script::R(4)});
    // The flag lets the restart happen once. Without it the connect of the second client would
    // destroy the new server as well.
    create.PushInt(0).PopVar(kGlobal, "made");
    BytecodeGame::Code& event = AddNetworkingEventLogger(game, "oNet");
    // At the first connect: the client and the server go, and a new server
    // is made on the same port.
    const BytecodeBuilder::Label end = event.Asm().NewLabel();
    // Two tests jump to the same label, so the block runs only for a connect (type 1) while made
    // is still 0. The flag is set first, before anything is destroyed.
    event.PushVar(kGlobal, "netType").PushInt(1).Compare(kEqual);
    event.Asm().Branch(OP_BF, end);
    event.PushVar(kGlobal, "made").PushInt(0).Compare(kEqual);
    event.Asm().Branch(OP_BF, end);
    event.PushInt(1).PopVar(kGlobal, "made");
    Script e(event);
    // In a connect event "socket" is the new client and "id" the server. The client goes first, so
    // the server's side begins the close. That end of a TCP connection normally lingers in
    // TIME_WAIT on the server's port, which is what can make binding the port again fail.
    e.Do("network_destroy", {[](BytecodeGame::Code& c) {
             Script(c).Call("ds_map_find_value",
                            {[](BytecodeGame::Code& m) { m.PushBuiltin("async_load"); }, Script::T("socket")});
         }});
    e.Do("network_destroy", {Script::G("server")});
    e.Keep("server", "network_create_server_raw", {Script::R(0), Script::R(port), Script::R(4)});
    event.PushVar(kGlobal, "server");
    PrintLabelled(event, "again=");
    event.Asm().Bind(end);
    const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}, {ev_other, 68, event.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), net);
    Start(game.Build());

    PlainClient first(port);
    ASSERT_TRUE(StepUntilLine("type=1")) << LogText();
    // The new server gets slot 0 again, so destroying the old one also freed its slot.
    ASSERT_TRUE(StepUntilLine("again=0")) << "the port is free for the new server at once:\n"
                                          << LogText() << DebugText();
    EXPECT_EQ(DebugText().find("Can't bind port"), std::string::npos) << DebugText();
    PlainClient second(port);
    ASSERT_TRUE(second.Connected());
    // StepUntilLine would return at once on the first server's "type=1", so the loop waits for the
    // count to reach 2.
    for (int i = 0; i < 100 && Count("type=1") < 2; ++i) Frames(1);
    EXPECT_EQ(Count("type=1"), 2u) << "the new server takes clients:\n" << LogText();
}

TEST_F(SocketLayer, WhatIsNotAPortIsRefused)
{
    const HeldLoopbackPort port;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
    Script s(create);
    // Each value fails differently if it is merely cast: 112967 cut to 16 bits is the valid port
    // 47431, 65536 becomes 0, 2147483648 is one past a signed 32-bit integer, and NaN and 80.5 are
    // not whole numbers.
    for (const double bad : {112967.0, -1.0, 65536.0, 2147483648.0, std::nan(""), 80.5}) {
        s.Call("network_create_server", {Script::R(0), Script::R(bad), Script::R(4)});
        PrintLabelled(create, "server=");
    }
    // 70000 cut to 16 bits would be 4464, a usable port, so the range has to be checked before the
    // value is narrowed.
    s.Call("network_create_socket_ext", {Script::R(1), Script::R(70000)});
    PrintLabelled(create, "socket=");
    s.Keep("udp", "network_create_socket", {Script::R(1)});
    s.Keep("out", "buffer_create", {Script::R(8), Script::R(1), Script::R(1)});
    // The socket and the buffer are valid here, so the port of -5 is the one bad argument.
    s.Call("network_send_udp_raw", {Script::G("udp"), Script::T("127.0.0.1"), Script::R(-5), Script::G("out"),
                                    Script::R(1)});
    PrintLabelled(create, "sent=");
    s.Keep("tcp", "network_create_socket", {Script::R(0)});
    // Cut to 16 bits this is the held port itself.
    s.Call("network_connect_raw", {Script::G("tcp"), Script::T("127.0.0.1"), Script::R(65536 + port)});
    PrintLabelled(create, "connect=");
    s.Call("network_create_server", {Script::R(0), Script::R(port), Script::R(4)});
    PrintLabelled(create, "good=");
    const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), net);
    Start(game.Build());
    // The slot number is part of the check: the udp and tcp sockets hold 0 and 1, so a result of 2
    // shows that the refused calls kept no slot.
    ASSERT_TRUE(StepUntilLine("good=2")) << "a port in range is taken:\n" << LogText();
    EXPECT_EQ(Count("server=-1"), 6u) << LogText();
    EXPECT_TRUE(LinesFollow(LogText(), "socket=-1", "sent=-1\nconnect=-1")) << LogText();
}

// Counts every open descriptor, not sockets alone, and includes the one that the directory walk
// itself opens. Compare two results with each other; the extra one then cancels out.
size_t OpenSocketDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The table is the whole runner's, so the server's own slot is in the count: an idle server gives
// 1.
int SlotsInUse()
{
    int n = 0;
    for (int i = 0; i < NETWORK_SLOT_COUNT; ++i) n += Network_Slot(i)->inUse ? 1 : 0;
    return n;
}

// Every way a peer can leave, at every byte of the handshake answer (before
// the server accepted it or after it read those bytes) and at every byte of
// a packet, with a reset or a close: 1,200 such peers fill no place and keep
// no descriptor, so the table of 1,024 slots never fills up.
TEST_F(SocketLayer, PeersLeavingAtAnyByteOfTheHandshakeOrOfAPacketGiveBackTheirPlacesAndDescriptors)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 64, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    zbServer* server = Network_Slot(0)->server;
    ASSERT_NE(server, nullptr);
    // A few frames go by before the baseline, so that descriptors the runner opens on its first
    // frames are not taken for leaks later.
    Frames(3);
    const size_t descriptors = OpenSocketDescriptors();
    const auto stepUntilEmpty = [&] {
        // These frames come first because peers that left before being accepted are not in
        // m_clientCount yet. The loop alone would see 0 and stop while they still wait in the
        // backlog.
        Frames(3);
        for (int i = 0; i < 1000 && server->m_clientCount > 0; ++i) Frames(1);
    };
    const std::vector<uint8_t> answer = HandshakeAnswer();
    constexpr int kPeers = 1200;
    constexpr int kBatch = 16;
    for (int first = 0; first < kPeers; first += kBatch) {
        // Batches alternate: the even ones leave before the server has run a frame, the odd ones
        // after it has accepted them and read what they sent.
        const bool accepted = (first / kBatch) % 2 == 1;
        std::vector<std::unique_ptr<PlainClient>> batch;
        for (int i = 0; i < kBatch; ++i) {
            // The 16 peers of a batch share one address and just fit its share, a quarter of the
            // 64 places. A place left over from an earlier batch would make an odd batch miss its
            // count below.
            batch.push_back(std::make_unique<PlainClient>(port));
            ASSERT_TRUE(batch.back()->Connected()) << "peer " << first + i;
        }
        if (accepted) {
            for (int i = 0; i < 1000 && server->m_clientCount < kBatch; ++i) Frames(1);
            ASSERT_EQ(server->m_clientCount, kBatch);
        }
        for (int i = 0; i < kBatch; ++i) {
            // With a 16-byte answer and batches of 16, each batch covers the cuts 0 to 15 once.
            // Cut 0 is a peer that leaves without sending a byte, and no peer sends the whole
            // answer.
            const size_t cut = static_cast<size_t>(first + i) % answer.size();
            if (cut > 0) batch[static_cast<size_t>(i)]->Send(Slice(answer, 0, cut));
        }
        if (accepted) Frames(2);
        for (const auto& peer : batch) peer->Reset();
        stepUntilEmpty();
        ASSERT_EQ(server->m_clientCount, 0) << "the peers from " << first << " on keep their places";
        // Checked after each batch, so a leak is reported where it begins and not when the table
        // runs out.
        ASSERT_EQ(SlotsInUse(), 1) << "the peers from " << first << " on keep their slots";
    }

    // Connected peers that leave inside a packet, by reset and by close.
    const std::vector<uint8_t> packet = FramedPacket(TextPayload("cut short"));
    // Cut 0 leaves right after the handshake, and the last cut is one byte short of the packet, so
    // no round delivers it whole.
    for (size_t cut = 0; cut < packet.size(); ++cut) {
        for (const bool reset : {true, false}) {
            PlainClient peer(port);
            ASSERT_EQ(peer.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
            peer.Send(answer);
            ASSERT_EQ(peer.Receive(m_harness, NET_CONFIRM_SIZE).size(), static_cast<size_t>(NET_CONFIRM_SIZE));
            if (cut > 0) peer.Send(Slice(packet, 0, cut));
            Frames(2);
            reset ? peer.Reset() : peer.Close();
            stepUntilEmpty();
            ASSERT_EQ(server->m_clientCount, 0) << "a peer gone at byte " << cut << " of a packet";
        }
    }
    // Each cut is run twice, once with a reset and once with a close. The 1,200 peers before them
    // never finished the handshake, so they add nothing to this count.
    EXPECT_EQ(Count("type=2"), 2 * packet.size()) << "each connected peer is reported gone once";
    EXPECT_EQ(Count("text=cut short"), 0u) << "no part of a packet is handed on as the packet";

    PlainClient honest(port);
    ASSERT_EQ(honest.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
    honest.Send(answer);
    const std::vector<uint8_t> confirmation = honest.Receive(m_harness, NET_CONFIRM_SIZE);
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size())) << "an honest client is served";
    // Must come before the count below: the client's own descriptor and the server's side of the
    // connection would both show up in it.
    honest.Close();
    stepUntilEmpty();
    EXPECT_EQ(OpenSocketDescriptors(), descriptors) << "every descriptor is given back";
    EXPECT_EQ(SlotsInUse(), 1) << "only the server's slot is taken";
}

// A quiet client is legitimate and keeps its place, but the peers of one
// address hold at most a quarter of the places, so another address still
// gets in.
TEST_F(SocketLayer, OneAddressHoldsAQuarterOfThePlacesSoAnotherAddressIsStillServed)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 64, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    std::vector<std::unique_ptr<PlainClient>> idle;
    for (int i = 0; i < 64; ++i) {
        idle.push_back(std::make_unique<PlainClient>(port, "127.0.0.1"));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    // One step has to settle all 64 connections, as Take below runs no frames.
    m_harness.Step(1);
    std::vector<PlainClient*> greeted;
    size_t refused = 0;
    for (const auto& client : idle) {
        const std::vector<uint8_t> got = client->Take();
        if (got == Bytes("CV:BYE")) ++refused;
        if (got.size() != static_cast<size_t>(NET_GREETING_LENGTH)) continue;
        client->Send(HandshakeAnswer());
        // The pointers borrow from idle, which keeps the clients alive to the end of the test.
        greeted.push_back(client.get());
    }
    EXPECT_EQ(greeted.size(), 16u) << "a quarter of the 64 places";
    EXPECT_EQ(refused, 48u);
    // 64 places divided by 4 gives the 16 named in the line; the other 48 connections are refused
    // although places are free.
    EXPECT_NE(DebugText().find("Client Refused: 127.0.0.1 holds its share of 16 places"), std::string::npos)
        << DebugText();
    Frames(3);
    size_t confirmed = 0;
    for (PlainClient* client : greeted) {
        const std::vector<uint8_t> got = client->Take();
        confirmed += Net_IsConfirmation(got.data(), got.size()) ? 1 : 0;
    }
    EXPECT_EQ(confirmed, greeted.size());
    // The server has slot 0, so sixteen connected clients take the slots 1 to 16.
    ASSERT_TRUE(StepUntilLine("socket=16")) << LogText();

    // The clock counts in microseconds, so this is a minute, well past the 10 seconds allowed for
    // the handshake. That deadline must no longer apply to clients that have answered.
    m_harness.Clock().Advance(60 * 1000000);
    Frames(3);
    PlainClient other(port, "127.0.0.2");
    ASSERT_EQ(other.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH))
        << "a client of another address is greeted";
    other.Send(HandshakeAnswer());
    const std::vector<uint8_t> confirmation = other.Receive(m_harness, NET_CONFIRM_SIZE);
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size())) << "and served";
    EXPECT_EQ(Count("type=2"), 0u) << "the quiet clients keep their places after a minute:\n" << LogText();
    greeted.back()->Send(FramedPacket(TextPayload("quiet but here")));
    EXPECT_TRUE(StepUntilLine("text=quiet but here")) << LogText();
}

// A full budget closes the client holding the most (the asking one on a
// tie), and a new client's 16-byte handshake is answered all the same.
TEST_F(SocketLayer, AFullBudgetClosesTheClientHoldingTheMostAndStillAnswersAHandshake)
{
    const HeldLoopbackPort port;
    Start(ServerGame(port, 100, false));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    zbServer* server = Network_Slot(0)->server;
    ASSERT_NE(server, nullptr);
    constexpr uint64_t kBudget = 64ull * 1024 * 1024;
    // Set explicitly, so the test does not depend on the server's default; the log line checked
    // below names this same number of bytes.
    server->m_holdLimit = kBudget;
    Frames(3);
    // Read only in builds without the address sanitizer, hence the attribute.
    [[maybe_unused]] const uint64_t before = ResidentBytes();
    const uint64_t liveBefore = MemoryManager_TotalBytes();
    constexpr uint32_t kStated = 16 * 1024 * 1024 - NET_PACKET_HEADER_SIZE;
    std::vector<uint8_t> header(NET_PACKET_HEADER_SIZE);
    Net_WritePacketHeader(header.data(), kStated);
    // Each peer states 16 MB and sends 8 MB, so its packet never completes and its bytes stay
    // held. Eight such peers already pass 64 MB by the size of their headers; all 17 together
    // offer 136 MB.
    const std::vector<uint8_t> held = Joined(header, std::vector<uint8_t>(8 * 1024 * 1024, 0));
    std::vector<std::unique_ptr<PlainClient>> peers;
    // All peers share one address, and with the later one they make 18, below the quarter of 100
    // places.
    for (int i = 0; i < 17; ++i) {
        peers.push_back(std::make_unique<PlainClient>(port));
        ASSERT_EQ(peers.back()->Receive(m_harness, NET_GREETING_LENGTH).size(),
                  static_cast<size_t>(NET_GREETING_LENGTH));
        peers.back()->Send(HandshakeAnswer());
        // Checked for each peer, so the handshake has to work while the budget is filling up and
        // after it is full.
        ASSERT_EQ(peers.back()->Receive(m_harness, NET_CONFIRM_SIZE).size(), static_cast<size_t>(NET_CONFIRM_SIZE))
            << "peer " << i;
        SendWhileStepping(*peers.back(), held);
    }
    // A lower bound only, since the exact number depends on how the bytes fall into the server's
    // reads.
    EXPECT_GE(Count("type=2"), 1u) << "the budget closed peers:\n" << LogText();
    EXPECT_NE(DebugText().find("it held the most of the 67108864 bytes"), std::string::npos) << DebugText();

    PlainClient fresh(port);
    ASSERT_EQ(fresh.Receive(m_harness, NET_GREETING_LENGTH).size(), static_cast<size_t>(NET_GREETING_LENGTH));
    fresh.Send(HandshakeAnswer());
    const std::vector<uint8_t> confirmation = fresh.Receive(m_harness, NET_CONFIRM_SIZE);
    EXPECT_TRUE(Net_IsConfirmation(confirmation.data(), confirmation.size())) << "a handshake is always served";
    const uint64_t live = MemoryManager_TotalBytes();
    // Taking the smaller value keeps the unsigned difference at 0 if the heap shrank, where a
    // plain subtraction would wrap to a huge number. The limit is 128 MB: the budget and as much
    // again for everything else.
    EXPECT_LT(live - std::min(liveBefore, live), kBudget + 64u * 1024 * 1024) << "the heap in use";
#if !defined(__SANITIZE_ADDRESS__)
    // (The address sanitizer keeps freed blocks resident for a while.)
    const uint64_t growth = ResidentBytes() - std::min(before, ResidentBytes());
    EXPECT_LT(growth, kBudget + 64u * 1024 * 1024) << "resident memory";
#endif
}

// Datagrams whose headers lie about their sizes, by the thousand: each is
// dropped, the log gets a few lines a second however many come, memory does
// not follow the stated sizes, and an honest datagram still arrives.
TEST_F(SocketLayer, AUdpServerDropsDatagramsThatLieAboutTheirSizesAndTakesTheHonestOne)
{
    // On the port the system gives the server's socket.
    Start(ServerGame(0, 4, false, false, 1));
    ASSERT_TRUE(StepUntilLine("server=0")) << LogText();
    ASSERT_NE(Network_Slot(0)->server, nullptr);
    // The game asked for port 0, so the real number is read from the server's main socket once it
    // is bound.
    const int port = BoundPort(Network_Slot(0)->server->m_main->m_socket);
    ASSERT_NE(port, 0);
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const auto sendDatagram = [&](const std::vector<uint8_t>& bytes) {
        sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    };
    std::vector<std::vector<uint8_t>> lies;
    // Each lie carries 4 bytes after its header. The first two sizes are far too large, while 5 is
    // wrong by a single byte and catches a comparison that is off by one.
    for (const uint32_t stated : {16u * 1024 * 1024, 0xFFFFFFF0u, 5u}) {
        std::vector<uint8_t> lie(NET_PACKET_HEADER_SIZE + 4, 0x55);
        Net_WritePacketHeader(lie.data(), stated);
        lies.push_back(lie);
    }
    // Ten bytes are less than a header, so this one states no complete size at all.
    lies.push_back(Slice(FramedPacket(TextPayload("a header cut short")), 0, 10));
    Frames(2);
    const uint64_t before = ResidentBytes();
    // Taken from the harness's clock, which frames and not real time move, so the allowed number
    // of log lines does not depend on how fast the machine is.
    const uint64_t start = FakeClock::Now();
    constexpr int kDatagrams = 2000;
    for (int i = 0; i < kDatagrams; ++i) {
        sendDatagram(lies[static_cast<size_t>(i) % lies.size()]);
        // A frame after every 50 datagrams lets the server drain its receive buffer; the system
        // silently drops datagrams that find it full, and those would test nothing.
        if (i % 50 == 49) Frames(1);
    }
    Frames(3);
    // Sent after a few more frames, so the lies are drained and there is room for this one.
    sendDatagram(FramedPacket(TextPayload("honest datagram")));
    ASSERT_TRUE(StepUntilLine("text=honest datagram")) << LogText();
    close(fd);
    const double seconds = static_cast<double>(FakeClock::Now() - start) / 1e6;
    const std::string debug = DebugText();
    // Counts occurrences of the phrase in the debug output, as the lines around it may differ in
    // their other details.
    size_t lines = 0;
    for (size_t at = debug.find("more bytes than arrived"); at != std::string::npos;
         at = debug.find("more bytes than arrived", at + 1)) {
        ++lines;
    }
    EXPECT_GE(lines, 1u) << debug;
    // The two extra seconds allow for the partly covered seconds at both ends of the measured
    // span.
    EXPECT_LE(lines, static_cast<size_t>(NET_DROP_LINES_PER_SECOND * (seconds + 2))) << "in " << seconds << " s";
    EXPECT_EQ(Count("text=a header cut short"), 0u) << "no lie reaches the game";
    // One buffer of the first stated size, 16 MB, would already break this limit.
    EXPECT_LT(ResidentBytes() - std::min(before, ResidentBytes()), 16u * 1024 * 1024);
}

}  // namespace
