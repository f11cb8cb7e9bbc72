// Messages per second between two runner processes on loopback, through
// the network built-ins (TCP with the packet framing, and reliable UDP),
// against a plain POSIX socket pair in this process doing the same sends:
// the same framed messages of the same size, one send each, read back and
// counted by a receiver that parses the same framing. The runner's
// receiver times its first to its last message and prints the rate.
//
// Usage: bench_network_vs_posix [messages] [repetitions] ["tcp framed" | "reliable udp"]
// ZB_BENCH_RUNNER names another runner executable to race instead of this build's.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "runner/net/net_packets.h"
#include "runner/net/rely.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/script_calls.h"

namespace {

using Code = BytecodeGame::Code;
using Push = Script::Push;
using Clock = std::chrono::steady_clock;

constexpr int kPayload = 32;
constexpr int kTcpPerStep = 2000;
constexpr int kUdpPerStep = 64;
constexpr int kRoomSpeed = 100000;

const Push kAsyncLoad = [](Code& c) { c.PushBuiltin("async_load"); };

template <typename Body>
void If(Code& c, const Push& condition, Body body)
{
    condition(c);
    const BytecodeBuilder::Label end = c.Asm().NewLabel();
    c.Asm().Branch(OP_BF, end);
    body();
    c.Asm().Bind(end);
}

Push GlobalIs(const std::string& name, double value, Comparison kind = kEqual)
{
    return [=](Code& c) { c.PushVar(kGlobal, name).PushReal(value).Compare(kind); };
}

// for (i = 0; i < count; ++i) body
template <typename Body>
void Repeat(Code& c, int count, Body body)
{
    c.PushInt(0).PopVar(kGlobal, "i");
    const BytecodeBuilder::Label top = c.Asm().NewLabel();
    const BytecodeBuilder::Label end = c.Asm().NewLabel();
    c.Asm().Bind(top);
    c.PushVar(kGlobal, "i").PushInt(count).Compare(kLess);
    c.Asm().Branch(OP_BF, end);
    body();
    c.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
    c.Asm().Branch(OP_B, top);
    c.Asm().Bind(end);
}

struct Game {
    Game()
        : create(&game.AddCode("gml_Object_oNet_Create_0")), step(&game.AddCode("gml_Object_oNet_Step_0")),
          event(&game.AddCode("gml_Object_oNet_Other_68"))
    {
        // Nothing is drawn: the race is between the sockets, not the renderers.
        create->PushInt(0).CallAndDrop("draw_enable_drawevent", 1);
    }
    std::vector<uint8_t> Build()
    {
        const int object = game.AddObject(
            "oNet", {{ev_create, 0, create->Index()}, {ev_step, 0, step->Index()}, {ev_other, 68, event->Index()}});
        const int room = game.AddRoom("rm_start");
        // Frames as fast as they come: the sockets, not the frame rate, set the pace.
        game.Room(room).speed = kRoomSpeed;
        game.AddInstance(room, object);
        return game.Build();
    }
    BytecodeGame game;
    Code* create;
    Code* step;
    Code* event;
};

// The receiver's networking event: counts data events, times the first and
// the last, prints "rate:" and the messages per second, answers "done" and ends.
void CountAndTime(Game& g, int messages, const std::string& doneSend, std::vector<Push> doneTo)
{
    Code& e = *g.event;
    Script s(e);
    s.Call("ds_map_find_value", {kAsyncLoad, Script::T("type")});
    e.PushInt(3).Compare(kEqual);
    const BytecodeBuilder::Label end = e.Asm().NewLabel();
    e.Asm().Branch(OP_BF, end);
    e.PushVar(kGlobal, "count").PushInt(1).Add().PopVar(kGlobal, "count");
    If(e, GlobalIs("count", 1), [&] { e.Call("get_timer", 0).PopVar(kGlobal, "t0"); });
    If(e, GlobalIs("count", messages), [&] {
        e.Print("rate:");
        e.PushReal(messages - 1).PushReal(1e6).Mul();
        e.Call("get_timer", 0).PushVar(kGlobal, "t0").Sub();
        e.Div().PrintTop();
        s.Keep("out", "buffer_create", {Script::R(16), Script::R(1), Script::R(1)});
        s.Do("buffer_write", {Script::G("out"), Script::R(11), Script::T("done")});
        doneTo.push_back(Script::G("out"));
        doneTo.push_back(Script::R(5));
        s.Do(doneSend, doneTo);
        e.Call("get_timer", 0).PopVar(kGlobal, "endAt");
    });
    e.Asm().Bind(end);
    g.create->PushInt(0).PopVar(kGlobal, "count");
    g.create->PushInt(-1).PopVar(kGlobal, "endAt");
    // A moment for the answer to leave before the end.
    If(*g.step, GlobalIs("endAt", 0, kGreater), [&] {
        If(
            *g.step,
            [](Code& c) { c.Call("get_timer", 0).PushVar(kGlobal, "endAt").PushReal(2e5).Add().Compare(kGreater); },
            [&] { g.step->CallAndDrop("game_end", 0); });
    });
}

// Any data event ends the sender.
void EndOnData(Game& g)
{
    Script(*g.event).Call("ds_map_find_value", {kAsyncLoad, Script::T("type")});
    g.event->PushInt(3).Compare(kEqual);
    const BytecodeBuilder::Label end = g.event->Asm().NewLabel();
    g.event->Asm().Branch(OP_BF, end);
    g.event->CallAndDrop("game_end", 0);
    g.event->Asm().Bind(end);
}

// The sender's message buffer: kPayload bytes.
void MakeMessage(Code& create)
{
    Script s(create);
    s.Keep("msg", "buffer_create", {Script::R(kPayload), Script::R(0), Script::R(1)});
    s.Do("buffer_fill", {Script::G("msg"), Script::R(0), Script::R(1), Script::R(7), Script::R(kPayload)});
    create.PushInt(0).PopVar(kGlobal, "sent");
}

double Rate(const RunResult& run)
{
    const size_t label = FindLine(run.log, "rate:");
    if (!run.Exited() || label == std::string::npos) {
        std::fprintf(stderr, "a runner failed:\n%s\n", run.Describe().c_str());
        std::exit(2);
    }
    return std::atof(run.log.c_str() + run.log.find('\n', label) + 1);
}

std::future<RunResult> Play(std::vector<uint8_t> container)
{
    return std::async(std::launch::async, [container = std::move(container)] {
        RunOptions options;
        options.timeout = std::chrono::seconds(300);
        options.arguments = {"-noaudio"};
        // Another build of the runner (an earlier one, for a before-and-after race).
        if (const char* other = std::getenv("ZB_BENCH_RUNNER")) options.executable = other;
        return RunRunner(container, options);
    });
}

double RunnerTcp(int messages)
{
    const HeldLoopbackPort port;
    Game receiver;
    Script(*receiver.create).Keep("server", "network_create_server", {Script::R(0), Script::R(port), Script::R(2)});
    CountAndTime(receiver, messages, "network_send_packet", {[](Code& c) {
                     Script(c).Call("ds_map_find_value", {kAsyncLoad, Script::T("id")});
                 }});

    Game sender;
    MakeMessage(*sender.create);
    Script(*sender.create).Keep("sock", "network_create_socket", {Script::R(0)});
    sender.create->PushInt(0).PopVar(kGlobal, "connected");
    Code& step = *sender.step;
    If(step, GlobalIs("connected", 0), [&] {
        Script(step).Keep("r", "network_connect", {Script::G("sock"), Script::T("127.0.0.1"), Script::R(port)});
        If(step, GlobalIs("r", 0), [&] { step.PushInt(1).PopVar(kGlobal, "connected"); });
    });
    If(step, GlobalIs("connected", 1), [&] {
        If(step, GlobalIs("sent", messages, kLess), [&] {
            Repeat(step, kTcpPerStep, [&] {
                Script(step).Do("network_send_packet", {Script::G("sock"), Script::G("msg"), Script::R(kPayload)});
            });
            step.PushVar(kGlobal, "sent").PushInt(kTcpPerStep).Add().PopVar(kGlobal, "sent");
        });
    });
    EndOnData(sender);

    std::future<RunResult> r = Play(receiver.Build());
    std::future<RunResult> s = Play(sender.Build());
    const RunResult sent = s.get();
    (void)sent;
    return Rate(r.get());
}

double RunnerReliableUdp(int messages)
{
    const int receiverPort = FreeLoopbackPort(true);
    const int senderPort = FreeLoopbackPort(true);
    Game receiver;
    Script(*receiver.create).Keep("sock", "network_create_socket_ext", {Script::R(1), Script::R(receiverPort)});
    Script(*receiver.create).Do("network_set_config", {Script::R(2), Script::G("sock")});
    CountAndTime(receiver, messages, "network_send_udp",
                 {Script::G("sock"), Script::T("127.0.0.1"), Script::R(senderPort)});
    // A credit to the sender for every batch taken, as the plain pair's
    // sender watches its receiver's count: UDP has no flow control of its own.
    Code& e = *receiver.event;
    Script es(e);
    es.Call("ds_map_find_value", {kAsyncLoad, Script::T("type")});
    e.PushInt(3).Compare(kEqual);
    const BytecodeBuilder::Label notData = e.Asm().NewLabel();
    e.Asm().Branch(OP_BF, notData);
    e.PushVar(kGlobal, "count").PushReal(kUdpPerStep).Asm().Op(OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    e.PushInt(0).Compare(kEqual);
    e.Asm().Branch(OP_BF, notData);
    es.Keep("credit", "buffer_create", {Script::R(2), Script::R(0), Script::R(1)});
    es.Do("network_send_udp",
          {Script::G("sock"), Script::T("127.0.0.1"), Script::R(senderPort), Script::G("credit"), Script::R(2)});
    es.Do("buffer_delete", {Script::G("credit")});
    e.Asm().Bind(notData);

    Game sender;
    MakeMessage(*sender.create);
    Script(*sender.create).Keep("sock", "network_create_socket_ext", {Script::R(1), Script::R(senderPort)});
    Script(*sender.create).Do("network_set_config", {Script::R(2), Script::G("sock")});
    sender.create->PushInt(0).PopVar(kGlobal, "credit");
    Code& step = *sender.step;
    If(step, GlobalIs("sent", messages, kLess), [&] {
        // At most a few batches beyond what the receiver has taken.
        If(
            step,
            [](Code& c) {
                c.PushVar(kGlobal, "sent").PushVar(kGlobal, "credit").Sub().PushReal(2 * kUdpPerStep).Compare(kLess);
            },
            [&] {
                Repeat(step, kUdpPerStep, [&] {
                    Script(step).Do("network_send_udp",
                                    {Script::G("sock"), Script::T("127.0.0.1"), Script::R(receiverPort),
                                     Script::G("msg"), Script::R(kPayload)});
                });
                step.PushVar(kGlobal, "sent").PushInt(kUdpPerStep).Add().PopVar(kGlobal, "sent");
            });
    });
    // A 2-byte credit lets another batch go; the 5-byte "done" ends the sender.
    Code& se = *sender.event;
    Script(se).Call("ds_map_find_value", {kAsyncLoad, Script::T("size")});
    se.PushInt(2).Compare(kEqual);
    const BytecodeBuilder::Label notCredit = se.Asm().NewLabel();
    se.Asm().Branch(OP_BF, notCredit);
    se.PushVar(kGlobal, "credit").PushInt(kUdpPerStep).Add().PopVar(kGlobal, "credit");
    se.Asm().Bind(notCredit);
    Script(se).Call("ds_map_find_value", {kAsyncLoad, Script::T("size")});
    se.PushInt(5).Compare(kEqual);
    const BytecodeBuilder::Label notDone = se.Asm().NewLabel();
    se.Asm().Branch(OP_BF, notDone);
    se.CallAndDrop("game_end", 0);
    se.Asm().Bind(notDone);

    std::future<RunResult> r = Play(receiver.Build());
    // The receiver binds its port before the first datagram.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::future<RunResult> s = Play(sender.Build());
    const RunResult sent = s.get();
    const RunResult got = r.get();
    if (std::getenv("ZB_BENCH_LOGS") != nullptr) std::printf("%s\n%s\n", sent.log.c_str(), got.log.c_str());
    return Rate(got);
}

// The plain pair over TCP: one send of each framed message (TCP_NODELAY, as
// the runner's sockets); the receiver reads what is there and parses frames.
double PlainTcp(int messages)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    listen(listener, 1);
    std::thread sender([&] {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        std::vector<uint8_t> packet(NET_PACKET_HEADER_SIZE + kPayload, 7);
        Net_WritePacketHeader(packet.data(), kPayload);
        for (int i = 0; i < messages; ++i) send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        char done[64];
        const ssize_t got = recv(fd, done, sizeof done, 0);
        (void)got;
        close(fd);
    });
    const int fd = accept(listener, nullptr, nullptr);
    std::vector<uint8_t> bytes(1 << 16);
    size_t filled = 0;
    int count = 0;
    Clock::time_point first;
    while (count < messages) {
        const ssize_t got = recv(fd, bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
        size_t at = 0;
        while (filled - at >= NET_PACKET_HEADER_SIZE) {
            const NetStreamHeaderInfo header = Net_ReadStreamHeader(bytes.data() + at, filled - at);
            if (header.expected < 0 || filled - at < static_cast<size_t>(header.expected)) break;
            if (++count == 1) first = Clock::now();
            at += static_cast<size_t>(header.expected);
        }
        std::memmove(bytes.data(), bytes.data() + at, filled - at);
        filled -= at;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - first).count();
    send(fd, "done", 5, MSG_NOSIGNAL);
    sender.join();
    close(fd);
    close(listener);
    return (count - 1) / seconds;
}

// The plain pair over UDP: each message with the reliable header and its
// CRC, one sendto each, in batches of the runner sender's size; a batch
// waits while more than a few batches are unread, as the runner's sender
// is held back by its receiver's pace.
double PlainUdp(int messages)
{
    const int in = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(in, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(in, reinterpret_cast<sockaddr*>(&address), &length);
    std::atomic<int> received{0};
    std::thread sender([&] {
        const int out = socket(AF_INET, SOCK_DGRAM, 0);
        std::vector<uint8_t> packet(RELY_HEADER_SIZE + kPayload, 7);
        for (int i = 0; i < messages; ++i) {
            if (i % kUdpPerStep == 0) {
                while (i - received.load() > 2 * kUdpPerStep) std::this_thread::yield();
            }
            Net_PutU32(packet.data() + 4, RELY_TYPE_RELIABLE);
            Net_PutU32(packet.data() + 8, static_cast<uint32_t>(i + 1));
            Net_PutU32(packet.data(), CRC32_Data(packet.data() + 4, packet.size() - 4));
            sendto(out, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        close(out);
    });
    Clock::time_point first;
    Clock::time_point last;
    uint8_t bytes[2048];
    while (received.load() < messages) {
        pollfd entry{in, POLLIN, 0};
        if (poll(&entry, 1, 1000) != 1) break;
        const ssize_t got = recv(in, bytes, sizeof bytes, 0);
        if (got < static_cast<ssize_t>(RELY_HEADER_SIZE)) continue;
        if (RELY_ParseHeader(bytes, static_cast<size_t>(got)).valid) {
            last = Clock::now();
            if (received.fetch_add(1) == 0) first = last;
        }
    }
    const double seconds = std::chrono::duration<double>(last - first).count();
    sender.join();
    close(in);
    return (received.load() - 1) / seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const int messages = argc > 1 ? std::max(100, std::atoi(argv[1])) : 100000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::printf("messages per second, %d messages of %d payload bytes, best of %d\n", messages, kPayload, repetitions);
    std::printf("%-14s %12s %12s %8s\n", "path", "runner", "plain pair", "ratio");
    struct Path {
        const char* name;
        double (*runner)(int);
        double (*plain)(int);
        int messages;
    };
    const Path paths[] = {
        {"tcp framed", RunnerTcp, PlainTcp, messages},
        {"reliable udp", RunnerReliableUdp, PlainUdp, messages / 5},
    };
    const std::string only = argc > 3 ? argv[3] : "";
    for (const Path& path : paths) {
        if (!only.empty() && only != path.name) continue;
        double runner = 0;
        double plain = 0;
        for (int i = 0; i < repetitions; ++i) {
            runner = std::max(runner, path.runner(path.messages));
            plain = std::max(plain, path.plain(path.messages));
        }
        std::printf("%-14s %12.0f %12.0f %8.2f\n", path.name, runner, plain, runner / plain);
        std::fflush(stdout);
    }
    return 0;
}
