// Networking between runner processes on loopback: bytecode games that open
// sockets and servers with the network built-ins and log every networking
// event, played by two runners at once (and, for reliable UDP, through a
// relay of the test's own that drops packets).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <future>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "runner/net/net_packets.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/script_calls.h"

namespace {

using Code = BytecodeGame::Code;
using Push = Script::Push;

// A Push appends the code that leaves one value on the stack. This one leaves the id of the map
// that describes the current networking event, so it belongs in code run by that event.
const Push kAsyncLoad = [](Code& c) { c.PushBuiltin("async_load"); };

Push AsyncKey(const std::string& key)
{
    // The key is captured by value because the returned function is called after the argument is
    // gone.
    return [key](Code& c) { Script(c).Call("ds_map_find_value", {kAsyncLoad, Script::T(key)}); };
}

// if (condition) { body }
template <typename Body>
void If(Code& c, const Push& condition, Body body)
{
    // The condition leaves its result on the stack and the branch takes it, jumping past the body
    // when it is false.
    condition(c);
    const BytecodeBuilder::Label end = c.Asm().NewLabel();
    c.Asm().Branch(OP_BF, end);
    // The C++ body runs exactly once, while the game is being built, and appends its code here.
    // Whether that code is executed is decided in the game each time the condition is reached.
    body();
    // Every If has a label of its own, bound after its body, so conditions can be nested.
    c.Asm().Bind(end);
}

Push GlobalIs(const std::string& name, int value, Comparison kind = kEqual)
{
    // The variable is on the left of the comparison: ("broadcasts", 5, kLess) means broadcasts <
    // 5. It is read as a global, so the counters and flags tested this way are set in a create
    // event or earlier in the same code.
    return [=](Code& c) { c.PushVar(kGlobal, name).PushInt(value).Compare(kind); };
}

Push TextIs(const std::string& text)
{
    // Used in the networking event after the logger's own code, to choose a reaction by the text
    // that arrived.
    return [text](Code& c) { c.PushVar(kGlobal, "netText").PushText(text).Compare(kEqual); };
}

// Reads the variable before writing it, so it needs a starting value.
void Increment(Code& c, const std::string& name) { c.PushVar(kGlobal, name).PushInt(1).Add().PopVar(kGlobal, name); }

// Writes the text into a new buffer, calls the send built-in with the
// leading arguments, the buffer and its length, logs "label<result>" and
// deletes the buffer.
void SendText(Code& c, const std::string& function, std::vector<Push> leading, const Push& text,
              const std::string& label)
{
    Script s(c);
    // The buffer is kept in one global that every send uses again. That works because each send
    // creates, uses and deletes its buffer before the next one begins.
    s.Keep("netOut", "buffer_create", {Script::R(256), Script::R(1), Script::R(1)});
    s.Do("buffer_write", {Script::G("netOut"), Script::R(11), text});
    leading.push_back(Script::G("netOut"));
    // The position is asked for when the send runs, after the write, and so equals the number of
    // bytes written. The text's closing zero counts: "ack" gives 4.
    leading.push_back([](Code& code) { Script(code).Call("buffer_tell", {Script::G("netOut")}); });
    s.Call(function, leading);
    // The result of the send is still on top of the stack here, so it is printed before any
    // further call is made.
    PrintLabelled(c, label);
    // Some callers send again on every frame, so a buffer left behind each time would add up over
    // a run.
    s.Do("buffer_delete", {Script::G("netOut")});
}

// Counts the frames, and ends the game once that many seconds have passed
// since its start, whatever happened (a headless runner's frames are not
// paced, so only the clock bounds a run).
void EndAfterSeconds(Code& step, int seconds)
{
    Increment(step, "frames");
    // The timer counts microseconds: a limit of 30 seconds is startedAt + 30,000,000.
    const Push late = [seconds](Code& c) {
        c.Call("get_timer", 0).PushVar(kGlobal, "startedAt").PushReal(seconds * 1e6).Add().Compare(kGreater);
    };
    If(step, late, [&] {
        // The tests look for this line to tell a run stopped by the clock from one that ended
        // because the exchange was complete.
        step.Print("out of time");
        step.CallAndDrop("game_end", 0);
    });
}

// One object oNet with a create, a step and the logging networking event.
struct NetGame {
    // The event code already holds the logger when the tests get it, so what they append runs
    // after the event has been logged.
    NetGame()
        : create(&game.AddCode("gml_Object_oNet_Create_0")), step(&game.AddCode("gml_Object_oNet_Step_0")),
          event(&AddNetworkingEventLogger(game, "oNet"))
    {
        create->PushInt(0).PopVar(kGlobal, "frames");
        // The time limit counts from here; EndAfterSeconds reads both of these globals in every
        // step.
        create->Call("get_timer", 0).PopVar(kGlobal, "startedAt");
    }
    // Declared ahead of the pointers because members are initialised in this order, and the three
    // initialisers below add their code to the game. The pointers refer to this object's own game,
    // so a NetGame is handed on by reference and not copied.
    BytecodeGame game;
    Code* create;
    Code* step;
    Code* event;
};

// Call it once for each game, after the last code has been appended: every call adds an object and
// a room. Subevent 68 is the one that receives networking events.
std::vector<uint8_t> Build(NetGame& net)
{
    const int object = net.game.AddObject(
        "oNet",
        {{ev_create, 0, net.create->Index()}, {ev_step, 0, net.step->Index()}, {ev_other, 68, net.event->Index()}});
    net.game.AddInstance(net.game.AddRoom("rm_start"), object);
    return net.game.Build();
}

// A network of the test's own for datagrams that would otherwise leave the
// machine: the calling thread (and every thread and process it starts from
// then on) moves into a new network namespace whose loopback is up and
// takes the limited broadcast address, so a broadcast reaches the sockets
// of this machine and nothing else. The thread returns to its network when
// the guard goes; what it started keeps the private one. Needs the right to
// make namespaces (root, as in CI); Entered() says whether it worked.
class PrivateLoopbackNetwork {
public:
    PrivateLoopbackNetwork()
    {
        // This descriptor is the way back to the original network. It is closed on exec, so the
        // runner processes do not inherit it.
        m_original = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        // Without the right to make a namespace the thread stays where it was and Entered() is
        // false; the destructor then only closes the descriptor.
        if (m_original < 0 || unshare(CLONE_NEWNET) != 0) return;
        // Set as soon as the move has worked, so the destructor brings the thread back even when
        // one of the steps below fails.
        m_entered = true;
        const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return;
        ifreq loopback{};
        std::snprintf(loopback.ifr_name, sizeof loopback.ifr_name, "lo");
        // A new namespace starts with its loopback down. The current flags are read first so that
        // IFF_UP is added to them and does not replace them.
        bool ready = ioctl(s, SIOCGIFFLAGS, &loopback) == 0;
        loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
        ready = ready && ioctl(s, SIOCSIFFLAGS, &loopback) == 0;
        rtentry route{};
        auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
        destination->sin_family = AF_INET;
        // The destination is the limited broadcast address and the mask is all ones, so the route
        // covers this single address and sends it to the loopback device.
        destination->sin_addr.s_addr = htonl(INADDR_BROADCAST);
        auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
        mask->sin_family = AF_INET;
        mask->sin_addr.s_addr = htonl(INADDR_BROADCAST);
        route.rt_flags = RTF_UP | RTF_HOST;
        char device[] = "lo";
        route.rt_dev = device;
        // True only if the flags were read, the interface came up and the route was added. A test
        // that entered the network checks this before it sends anything.
        m_ready = ready && ioctl(s, SIOCADDRT, &route) == 0;
        close(s);
    }
    ~PrivateLoopbackNetwork()
    {
        // setns moves only the calling thread, so the guard has to be destroyed on the thread that
        // made it, as a local variable of the test is.
        if (m_entered) setns(m_original, CLONE_NEWNET);
        if (m_original >= 0) close(m_original);
    }
    // A copy would switch networks and close the same descriptor a second time.
    PrivateLoopbackNetwork(const PrivateLoopbackNetwork&) = delete;
    PrivateLoopbackNetwork& operator=(const PrivateLoopbackNetwork&) = delete;

    bool Entered() const { return m_entered; }
    bool Ready() const { return m_ready; }

private:
    int m_original = -1;
    bool m_entered = false;
    bool m_ready = false;
};

std::future<RunResult> PlayNetGame(std::vector<uint8_t> container)
{
    // The async policy gives every run a thread of its own, so two games play at once before
    // either result is asked for. The container is moved into the task, which may outlive the
    // caller's copy. The future waits for the run when it is destroyed, so a test cannot leave its
    // scope with a runner still playing.
    return std::async(std::launch::async, [container = std::move(container)] {
        RunOptions options;
        options.arguments = {"-debugoutput", "debug.txt"};
        return RunRunner(container, options);
    });
}

size_t CountNetLines(const std::string& text, const std::string& line)
{
    // The added line break lets the very first line match. Requiring a break on both sides counts
    // whole lines only: "text=message 1" is not found in "text=message 10".
    const std::string all = "\n" + text;
    const std::string whole = "\n" + line + "\n";
    size_t n = 0;
    // The search resumes one character further on, not after the match, because the break that
    // ends one line also begins the next. Two equal lines in a row count as two.
    for (size_t at = all.find(whole); at != std::string::npos; at = all.find(whole, at + 1)) ++n;
    return n;
}

// The exchange is a chain in which each step sets off the next: the client connects and sends, the
// server replies, the client destroys its socket and ends, and the server ends on seeing the
// disconnect. A break anywhere leaves a game running until its time limit.
TEST(NetworkApp, ATcpServerAndClientExchangeFramedBuffersAndSeeConnectDataAndDisconnect)
{
    const HeldLoopbackPort port;
    NetGame server;
    Script(*server.create).Keep("server", "network_create_server", {Script::R(0), Script::R(port), Script::R(4)});
    server.create->PushVar(kGlobal, "server");
    PrintLabelled(*server.create, "server=");
    EndAfterSeconds(*server.step, 30);
    If(*server.event, GlobalIs("netType", 3), [&] {
        // The reply goes to the id given by the event, which is the socket of the client that sent
        // the data and not the listening server.
        SendText(
            *server.event, "network_send_packet", {AsyncKey("id")},
            [](Code& c) { c.PushText("pong: ").PushVar(kGlobal, "netText").Add(); }, "reply sent=");
    });
    // The server waits for the disconnect before it ends, so that this event gets into its log.
    If(*server.event, GlobalIs("netType", 2), [&] { server.event->CallAndDrop("game_end", 0); });

    NetGame client;
    Script(*client.create).Keep("sock", "network_create_socket", {Script::R(0)});
    client.create->PushInt(0).PopVar(kGlobal, "connected");
    Code& step = *client.step;
    // Both runners start together, so the server may not be listening yet. The client tries again
    // in every step until the connect answers 0, and the flag then keeps it from connecting or
    // sending twice.
    If(step, GlobalIs("connected", 0), [&] {
        Script(step).Keep("r", "network_connect", {Script::G("sock"), Script::T("127.0.0.1"), Script::R(port)});
        If(step, GlobalIs("r", 0), [&] {
            step.PushInt(1).PopVar(kGlobal, "connected");
            step.Print("connected");
            SendText(step, "network_send_packet", {Script::G("sock")}, Script::T("ping from the client"), "sent=");
        });
    });
    EndAfterSeconds(step, 30);
    If(*client.event, GlobalIs("netType", 3), [&] {
        // Destroying the socket is what the server sees as the disconnect.
        Script(*client.event).Do("network_destroy", {Script::G("sock")});
        client.event->CallAndDrop("game_end", 0);
    });

    std::future<RunResult> serverRun = PlayNetGame(Build(server));
    std::future<RunResult> clientRun = PlayNetGame(Build(client));
    // The order of the two waits does not matter: both runs are already going and each is bounded
    // by its own time limit.
    const RunResult c = clientRun.get();
    const RunResult s = serverRun.get();
    ASSERT_TRUE(c.Exited() && s.Exited()) << c.Describe() << s.Describe();
    EXPECT_EQ(FindLine(c.log, "out of time"), std::string::npos) << c.log;
    EXPECT_EQ(FindLine(s.log, "out of time"), std::string::npos) << s.log;
    // The text's closing zero is sent too: 20 characters + 1 + 12 of header = 33. The server's
    // event reports 21, the size without the header.
    EXPECT_TRUE(LinesFollow(c.log, "connected", "sent=33")) << "20 payload bytes and 12 of header:\n" << c.log;
    EXPECT_NE(s.log.find("net event\ntype=1\nid=0\nsocket=1\n"), std::string::npos) << s.log;
    EXPECT_TRUE(LinesFollow(s.log, "type=3", "id=1\nsocket=undefined\nsize=21")) << s.log;
    EXPECT_NE(FindLine(s.log, "text=ping from the client"), std::string::npos) << s.log;
    // "pong: " adds six characters to the client's text: 26 + 1 + 12 = 39.
    EXPECT_TRUE(LinesFollow(s.log, "reply sent=39", "net event\ntype=2\nid=0\nsocket=1")) << s.log;
    EXPECT_NE(FindLine(c.log, "text=pong: ping from the client"), std::string::npos) << c.log;
}

TEST(NetworkApp, UdpAndBroadcastDatagramsReachASocketBoundToTheirPort)
{
    // A broadcast goes to every host of the network: both runners play in a
    // network of their own so that it reaches only them.
    const PrivateLoopbackNetwork network;
    if (!network.Entered()) GTEST_SKIP() << "broadcasts need a network namespace of the test's own (run as root)";
    ASSERT_TRUE(network.Ready()) << "the private network's loopback did not come up";
    // The port is picked after the move into the private network, which is where the receiver will
    // bind it.
    const int port = FreeLoopbackPort(true);
    NetGame receiver;
    // Only the receiver needs a known port. The sender's socket is made without one, and the
    // receiver learns where to answer from the event.
    Script(*receiver.create).Keep("sock", "network_create_socket_ext", {Script::R(1), Script::R(port)});
    EndAfterSeconds(*receiver.step, 30);
    Code& got = *receiver.event;
    If(got, TextIs("hello udp"), [&] {
        // The sender's address is kept in globals because the reply to the broadcast uses it as
        // well. Broadcasts begin only after an "ack" has come back, so the address is known by
        // then.
        Script(got).Keep("peerIp", "ds_map_find_value", {kAsyncLoad, Script::T("ip")});
        Script(got).Keep("peerPort", "ds_map_find_value", {kAsyncLoad, Script::T("port")});
        SendText(got, "network_send_udp_raw", {Script::G("sock"), Script::G("peerIp"), Script::G("peerPort")},
                 Script::T("ack"), "ack sent=");
    });
    If(got, TextIs("broadcast"), [&] {
        SendText(got, "network_send_udp_raw", {Script::G("sock"), Script::G("peerIp"), Script::G("peerPort")},
                 Script::T("got broadcast"), "reply sent=");
        got.CallAndDrop("game_end", 0);
    });

    NetGame sender;
    Script(*sender.create).Keep("sock", "network_create_socket", {Script::R(1)});
    sender.create->PushInt(0).PopVar(kGlobal, "phase");
    sender.create->PushInt(0).PopVar(kGlobal, "broadcasts");
    sender.create->PushInt(0).PopVar(kGlobal, "nextAt");
    Code& step = *sender.step;
    EndAfterSeconds(step, 30);
    // A datagram sent before the receiver has bound its port is lost without notice, so the
    // greeting is repeated in every step until the answer changes the phase.
    If(step, GlobalIs("phase", 0), [&] {
        SendText(step, "network_send_udp", {Script::G("sock"), Script::T("127.0.0.1"), Script::R(port)},
                 Script::T("hello udp"), "udp sent=");
    });
    If(step, GlobalIs("phase", 1), [&] {
        // The first broadcast goes out at once, since nextAt starts at 0. After that there is one
        // every 20 frames and at most five in all, which allows for a lost one without flooding
        // the receiver.
        If(
            step, [](Code& c) { c.PushVar(kGlobal, "frames").PushVar(kGlobal, "nextAt").Compare(kGreaterEqual); },
            [&] {
                If(step, GlobalIs("broadcasts", 5, kLess), [&] {
                    SendText(step, "network_send_broadcast", {Script::G("sock"), Script::R(port)},
                             Script::T("broadcast"), "broadcast sent=");
                    Increment(step, "broadcasts");
                    step.PushVar(kGlobal, "frames").PushInt(20).Add().PopVar(kGlobal, "nextAt");
                });
            });
    });
    // Every repeated greeting may bring an "ack" of its own; the later ones just set the same
    // phase again.
    If(*sender.event, TextIs("ack"), [&] { sender.event->PushInt(1).PopVar(kGlobal, "phase"); });
    If(*sender.event, TextIs("got broadcast"), [&] { sender.event->CallAndDrop("game_end", 0); });

    std::future<RunResult> receiverRun = PlayNetGame(Build(receiver));
    std::future<RunResult> senderRun = PlayNetGame(Build(sender));
    const RunResult s = senderRun.get();
    const RunResult r = receiverRun.get();
    ASSERT_TRUE(s.Exited() && r.Exited()) << s.Describe() << r.Describe();
    // "hello udp" is nine characters and a closing zero; with the 12 bytes of header that makes
    // 22.
    EXPECT_NE(FindLine(s.log, "udp sent=22"), std::string::npos) << "10 payload bytes and the header:\n" << s.log;
    EXPECT_TRUE(LinesFollow(r.log, "type=3", "id=0\nsocket=undefined\nsize=10")) << "the header is gone:\n" << r.log;
    EXPECT_NE(FindLine(r.log, "text=hello udp"), std::string::npos) << r.log;
    // The raw send adds no header, so three characters and the closing zero make 4.
    EXPECT_NE(FindLine(r.log, "ack sent=4"), std::string::npos) << r.log;
    EXPECT_NE(FindLine(s.log, "text=ack"), std::string::npos) << "a raw datagram is delivered whole:\n" << s.log;
    EXPECT_NE(FindLine(s.log, "broadcast sent=10"), std::string::npos) << s.log;
    EXPECT_NE(FindLine(r.log, "text=broadcast"), std::string::npos) << r.log;
    EXPECT_NE(FindLine(s.log, "text=got broadcast"), std::string::npos) << s.log;
    EXPECT_EQ(FindLine(s.log, "out of time"), std::string::npos) << s.log;
}

// A UDP relay between two ports that drops the first sending of every third
// reliable packet from the sender, and passes everything else both ways.
class DroppingRelay {
public:
    DroppingRelay(int port, int senderPort, int receiverPort) : m_senderPort(senderPort), m_receiverPort(receiverPort)
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // The socket is bound before the thread starts and before the runners are launched, so
        // early packets wait in it and are not refused.
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        m_thread = std::thread([this] { Run(); });
    }
    ~DroppingRelay()
    {
        // The thread uses the descriptor until it is joined, so it is stopped before the
        // descriptor is closed.
        Stop();
        close(m_fd);
    }
    // Ends the relay's thread, so that what it saw can be read.
    void Stop()
    {
        m_stop = true;
        // The test calls Stop() itself and the destructor calls it again; the check makes the
        // second call do nothing.
        if (m_thread.joinable()) m_thread.join();
    }
    DroppingRelay(const DroppingRelay&) = delete;
    DroppingRelay& operator=(const DroppingRelay&) = delete;

    // Sendings seen of each reliable sequence number, and the dropped ones.
    std::map<uint32_t, int> seen;
    // Like seen, this is filled by the relay's thread without a lock, so the test reads both only
    // after Stop().
    std::set<uint32_t> dropped;

private:
    void Run()
    {
        while (!m_stop) {
            pollfd entry{m_fd, POLLIN, 0};
            // The wait ends after 20 milliseconds even when nothing arrives, so that a request to
            // stop is noticed soon.
            if (poll(&entry, 1, 20) != 1) continue;
            uint8_t bytes[65536];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            const int fromPort = ntohs(from.sin_port);
            // The source port alone decides the direction, and whatever does not come from the
            // sender's port goes to the sender. Both runners therefore have to bind exactly the
            // ports given to the relay.
            int to = fromPort == m_senderPort ? m_receiverPort : m_senderPort;
            // The length is checked first because the sequence number is read from bytes 8 to 11.
            // Packets from the receiver, its acknowledgements among them, are never dropped.
            if (fromPort == m_senderPort && n >= 12 && bytes[4] == 1) {
                const uint32_t sequence = Net_GetU32(bytes + 8);
                // The second count goes up only when a number is seen for the first time. Of ten
                // new numbers the third, sixth and ninth are dropped; when one of them is sent
                // again its count in seen is already 1, so it passes.
                if (seen[sequence]++ == 0 && ++m_firstSendings % 3 == 0) {
                    dropped.insert(sequence);
                    continue;
                }
            }
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            target.sin_port = htons(static_cast<uint16_t>(to));
            // The packet leaves from the relay's own socket, so each runner sees the relay as its
            // peer, and an answer to that address comes back through here.
            sendto(m_fd, bytes, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
        }
    }

    int m_fd = -1;
    int m_senderPort;
    int m_receiverPort;
    int m_firstSendings = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(NetworkApp, ReliableUdpDeliversEveryMessageOnceAcrossARelayThatDropsPackets)
{
    // The runners bind the ports picked here some time later: in a network
    // of the test's own (where it may make one, as in CI) no other process
    // can take them meanwhile.
    const PrivateLoopbackNetwork network;
    // Unlike the broadcast test, this one goes on without a private network, because its packets
    // are addressed to the loopback only.
    if (network.Entered()) {
        ASSERT_TRUE(network.Ready()) << "the private network's loopback did not come up";
    }
    const int relayPort = FreeLoopbackPort(true);
    const int senderPort = FreeLoopbackPort(true);
    const int receiverPort = FreeLoopbackPort(true);
    constexpr int kMessages = 10;

    NetGame receiver;
    Script(*receiver.create).Keep("sock", "network_create_socket_ext", {Script::R(1), Script::R(receiverPort)});
    // Both ends make this setting on their own socket before the first message is sent or
    // received.
    Script(*receiver.create).Do("network_set_config", {Script::R(2), Script::G("sock")});
    receiver.create->PushInt(0).PopVar(kGlobal, "count");
    // A negative value means that the end is not planned yet. The step event compares with 0
    // before it looks at the clock.
    receiver.create->PushInt(-1).PopVar(kGlobal, "doneAt");
    Code& got = *receiver.event;
    // Every networking event is counted, whatever its text. The test for exactly ten then holds
    // for one event only, so the closing time is set once.
    Increment(got, "count");
    // The address found here is the relay's, so the closing message travels back through it too.
    Script(got).Keep("peerIp", "ds_map_find_value", {kAsyncLoad, Script::T("ip")});
    Script(got).Keep("peerPort", "ds_map_find_value", {kAsyncLoad, Script::T("port")});
    // Time for a round of acknowledgements before the end.
    If(got, GlobalIs("count", kMessages),
       [&] { got.Call("get_timer", 0).PushReal(1.5e6).Add().PopVar(kGlobal, "doneAt"); });
    Code& rstep = *receiver.step;
    EndAfterSeconds(rstep, 40);
    // The wait is made by comparing times in each step and not by blocking, so the runner keeps
    // handling the network until the time has come.
    If(rstep, GlobalIs("doneAt", 0, kGreater), [&] {
        If(
            rstep, [](Code& c) { c.Call("get_timer", 0).PushVar(kGlobal, "doneAt").Compare(kGreaterEqual); },
            [&] {
                SendText(rstep, "network_send_udp", {Script::G("sock"), Script::G("peerIp"), Script::G("peerPort")},
                         Script::T("done"), "done sent=");
                rstep.CallAndDrop("game_end", 0);
            });
    });

    NetGame sender;
    Script(*sender.create).Keep("sock", "network_create_socket_ext", {Script::R(1), Script::R(senderPort)});
    Script(*sender.create).Do("network_set_config", {Script::R(2), Script::G("sock")});
    sender.create->PushInt(0).PopVar(kGlobal, "sent");
    Code& sstep = *sender.step;
    EndAfterSeconds(sstep, 40);
    // One message goes out per step until ten have been sent.
    If(sstep, GlobalIs("sent", kMessages, kLess), [&] {
        // Counting before the text is built numbers the messages 1 to 10, which is what the check
        // at the end looks for.
        Increment(sstep, "sent");
        SendText(
            sstep, "network_send_udp", {Script::G("sock"), Script::T("127.0.0.1"), Script::R(relayPort)},
            [](Code& c) {
                c.PushText("message ");
                Script(c).Call("string", {Script::G("sent")});
                c.Add();
            },
            "reliable sent=");
    });
    // The sender stays until it hears "done", because only a running sender can repeat the packets
    // that the relay dropped.
    If(*sender.event, TextIs("done"), [&] { sender.event->CallAndDrop("game_end", 0); });

    RunResult s;
    RunResult r;
    // The relay is listening before either runner starts and lives on after both have ended.
    DroppingRelay relay(relayPort, senderPort, receiverPort);
    {
        std::future<RunResult> receiverRun = PlayNetGame(Build(receiver));
        // The receiver binds its port before the first packet comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::future<RunResult> senderRun = PlayNetGame(Build(sender));
        s = senderRun.get();
        r = receiverRun.get();
    }
    relay.Stop();
    ASSERT_TRUE(s.Exited() && r.Exited()) << s.Describe() << r.Describe();
    EXPECT_EQ(FindLine(r.log, "out of time"), std::string::npos) << r.log;
    EXPECT_EQ(FindLine(s.log, "out of time"), std::string::npos) << s.log;
    for (int k = 1; k <= kMessages; ++k) {
        const std::string line = "text=message " + std::to_string(k);
        // A count of exactly one catches both failures: a dropped message that was never repeated,
        // and a repeated one that was delivered twice.
        EXPECT_EQ(CountNetLines(r.log, line), 1u) << line << " arrives exactly once:\n" << r.log;
    }
    // "message 1" is nine characters and a closing zero. The result here counts the payload alone,
    // without the header that the unreliable send included.
    EXPECT_NE(FindLine(s.log, "reliable sent=10"), std::string::npos) << "the payload's bytes:\n" << s.log;
    EXPECT_NE(FindLine(s.log, "text=done"), std::string::npos) << s.log;
    // If nothing had been dropped, the loop below would pass without having checked a single
    // repeat.
    ASSERT_FALSE(relay.dropped.empty());
    for (uint32_t sequence : relay.dropped) {
        EXPECT_GE(relay.seen[sequence], 2) << "dropped packet " << sequence << " is sent again with its number";
    }
}

TEST(NetworkApp, NonBlockingConnectsReportFailureOnAClosedPortAndSuccessAfterTheHandshake)
{
    const HeldLoopbackPort open;
    // No server is created on this port, so a connect to it has nobody to accept it.
    const HeldLoopbackPort closed;
    NetGame net;
    Code& create = *net.create;
    Script s(create);
    // This setting comes before the connects, which then answer at once and report how they ended
    // in a later networking event.
    s.Do("network_set_config", {Script::R(1), Script::R(1)});
    s.Keep("server", "network_create_server", {Script::R(0), Script::R(open), Script::R(2)});
    s.Keep("a", "network_create_socket", {Script::R(0)});
    s.Keep("b", "network_create_socket", {Script::R(0)});
    // The result logged here says only that the attempt has begun: it is 0 for the closed port as
    // well.
    s.Call("network_connect", {Script::G("a"), Script::T("127.0.0.1"), Script::R(closed)});
    PrintLabelled(create, "connect closed=");
    s.Call("network_connect", {Script::G("b"), Script::T("127.0.0.1"), Script::R(open)});
    PrintLabelled(create, "connect open=");
    EndAfterSeconds(*net.step, 30);
    // The game ends on an event of type 4 whose "succeeded" is 1. Both tests jump to the same
    // label, so the failed attempt, also of type 4 but with 0, leaves the game running.
    net.event->PushVar(kGlobal, "netType").PushInt(4).Compare(kEqual);
    const BytecodeBuilder::Label end = net.event->Asm().NewLabel();
    net.event->Asm().Branch(OP_BF, end);
    Script(*net.event).Call("ds_map_find_value", {kAsyncLoad, Script::T("succeeded")});
    net.event->PushInt(1).Compare(kEqual);
    net.event->Asm().Branch(OP_BF, end);
    net.event->CallAndDrop("game_end", 0);
    net.event->Asm().Bind(end);

    const RunResult run = PlayNetGame(Build(net)).get();
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(FindLine(run.log, "out of time"), std::string::npos) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "connect closed=0", "connect open=0")) << "both start at once:\n" << run.log;
    // Ids follow the order of creation: the server is 0, the two sockets 1 and 2, and the
    // connection the server accepts 3. This is the socket that tried the closed port.
    EXPECT_TRUE(LinesFollow(run.log, "type=4", "id=1\nsocket=1\nsize=undefined\nsucceeded=0\nip=127.0.0.1"))
        << "the closed port fails:\n"
        << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "type=1", "id=0\nsocket=3")) << "the server counts the client:\n" << run.log;
    // The text is searched for as one piece, which ties the success to socket 2, the one that
    // connected to the open port.
    const size_t success = run.log.find("id=2\nsocket=2\nsize=undefined\nsucceeded=1");
    EXPECT_NE(success, std::string::npos) << "the open port connects after the handshake:\n" << run.log;
}

}  // namespace
