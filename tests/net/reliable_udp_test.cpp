// Reliable UDP inside a running game on the harness's fake clock: the
// test's own UDP socket plays the peer, reads the game's numbered packets
// and acknowledgements byte by byte, and answers with its own, so the
// intervals are checked without waiting for them.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runner/net/net_packets.h"
#include "runner/net/rely.h"
#include "runner/net/zb_socket_m.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/net_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

// A datagram as Take reads it: the words at offsets 4 and 8, then what follows from offset 12. The
// CRC at offset 0 is compared on arrival and not kept.
struct Datagram {
    uint32_t type = 0;
    uint32_t sequence = 0;
    std::vector<uint8_t> body;
};

// The test's peer: a UDP socket on loopback.
class Peer {
public:
    Peer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        // The port stays zero, so the system picks a free one at bind, and getsockname then tells
        // which it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Peer() { close(m_fd); }
    // A copy would hold the same descriptor and close it a second time.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    int Port() const { return m_port; }

    // Every datagram waiting now (a short wait for the loopback), checked
    // for its CRC.
    std::vector<Datagram> Take()
    {
        std::vector<Datagram> taken;
        for (;;) {
            pollfd entry{m_fd, POLLIN, 0};
            // The loop ends once nothing has arrived for 20 ms, so even an empty answer costs that
            // much real time. The fake clock doesn't move meanwhile.
            if (poll(&entry, 1, 20) != 1) return taken;
            uint8_t bytes[4096];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Drops what is too short for the three header words, and a failed read of -1 as well.
            // The arithmetic on n below relies on this.
            if (n < 12) continue;
            // Replies go to the port the game last sent from, so a test has to take a packet from
            // the game before it sends one.
            m_gamePort = ntohs(from.sin_port);
            EXPECT_EQ(Net_GetU32(bytes), CRC32_Data(bytes + 4, static_cast<size_t>(n) - 4)) << "every datagram's CRC";
            taken.push_back({Net_GetU32(bytes + 4), Net_GetU32(bytes + 8), {bytes + 12, bytes + n}});
        }
    }
    void Send(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body) const
    {
        SendForged(type, sequence, body, false);
    }
    // badCrc spoils the CRC.
    void SendForged(uint32_t type, uint32_t sequence, const std::vector<uint8_t>& body, bool badCrc) const
    {
        std::vector<uint8_t> bytes(12 + body.size());
        Net_PutU32(bytes.data() + 4, type);
        Net_PutU32(bytes.data() + 8, sequence);
        std::copy(body.begin(), body.end(), bytes.begin() + 12);
        // The CRC goes in last, over the finished bytes. Flipping its lowest bit spoils the CRC
        // alone, so type, sequence and body stay well formed.
        Net_PutU32(bytes.data(), CRC32_Data(bytes.data() + 4, bytes.size() - 4) ^ (badCrc ? 1u : 0u));
        SendBytes(bytes);
    }
    // Sends the bytes as they are, which also allows datagrams too short to have a header.
    void SendBytes(const std::vector<uint8_t>& bytes) const
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(m_gamePort));
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

private:
    int m_fd = -1;
    int m_port = 0;
    int m_gamePort = 0;
};

// The body of an acknowledgement packet: one four-byte number after another, in the order given.
std::vector<uint8_t> WordList(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) Net_PutU32(bytes.data() + i * 4, words[i]);
    return bytes;
}

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end() + 1}; }

class ReliableUdp : public ::testing::Test {
protected:
    // A game whose reliable UDP socket sends the texts to the peer at its start.
    void Start(const std::vector<std::string>& texts)
    {
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oNet_Create_0");
        Script s(create);
        s.Keep("sock", "network_create_socket", {Script::R(1)});
        // The option is set before the first send, so the first text already leaves as a numbered
        // packet.
        s.Do("network_set_config", {Script::R(2), Script::G("sock")});
        for (const std::string& text : texts) {
            // Each text gets a buffer of its own, so it is written from the start and nothing of
            // an earlier text is sent with it.
            s.Keep("out", "buffer_create", {Script::R(64), Script::R(1), Script::R(1)});
            s.Do("buffer_write", {Script::G("out"), Script::R(11), Script::T(text)});
            s.Call("network_send_udp",
                   {Script::G("sock"), Script::T("127.0.0.1"), Script::R(m_peer.Port()), Script::G("out"),
                    Script::R(static_cast<double>(text.size() + 1))});
            PrintLabelled(create, "sent=");
        }
        // This event writes the "text=" lines by which the tests count what was delivered to the
        // game.
        BytecodeGame::Code& event = AddNetworkingEventLogger(game, "oNet");
        const int net = game.AddObject("oNet", {{ev_create, 0, create.Index()}, {ev_other, 68, event.Index()}});
        game.AddInstance(game.AddRoom("rm_start"), net);
        // The create event sends its texts during Load, so a test can take them from the peer
        // before it runs a frame.
        const LoadResult loaded = m_harness.Load(game.Build(),
                                                 {"-output", (m_folder.Path() / "log.txt").string(), "-debugoutput",
                                                  (m_folder.Path() / "debug.txt").string()});
        ASSERT_TRUE(loaded.ok) << loaded.message;
    }
    std::string Log() const { return ReadFileText(m_folder.Path() / "log.txt"); }
    std::string DebugLog() const { return ReadFileText(m_folder.Path() / "debug.txt"); }
    // One frame, then what reached the peer.
    std::vector<Datagram> Frame()
    {
        m_harness.Step(1);
        return m_peer.Take();
    }

    // Members are destroyed in reverse order: the game goes first, while its peer's socket and the
    // folder with its logs still exist.
    TempFolder m_folder{"zb_reliable_udp"};
    Peer m_peer;
    RunnerHarness m_harness;
};

TEST_F(ReliableUdp, AnUnacknowledgedPacketIsSentAgainEveryThreeSecondsOnePerStepUntilAcknowledged)
{
    Start({"first", "second"});
    // "first" is five letters and a terminating zero, so 6. With the 12 header bytes counted it
    // would be 18.
    EXPECT_TRUE(LinesFollow(Log(), "sent=6", "sent=7")) << "the payload's bytes, not the header's:\n" << Log();
    const std::vector<Datagram> sent = m_peer.Take();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, RELY_TYPE_RELIABLE);
    EXPECT_EQ(sent[0].body, Text("first"));
    EXPECT_EQ(sent[1].sequence, sent[0].sequence + 1) << "one counter numbers every packet";

    for (int i = 0; i < 30; ++i) EXPECT_TRUE(Frame().empty()) << "nothing is due before three seconds";
    // The clock counts microseconds, so this is 3.1 s and both packets fall due together. The
    // limit of one resend per step spreads them over two frames, and the third frame is empty
    // because each resend starts its packet's interval anew.
    m_harness.Clock().Advance(3100000);
    std::vector<Datagram> again = Frame();
    ASSERT_EQ(again.size(), 1u) << "at most one packet is sent again per step";
    EXPECT_EQ(again[0].sequence, sent[0].sequence);
    EXPECT_EQ(again[0].body, Text("first"));
    again = Frame();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].sequence, sent[1].sequence);
    EXPECT_TRUE(Frame().empty());

    // The peer acknowledges the first: only the second comes again.
    m_peer.Send(RELY_TYPE_ACKS, 900, WordList({sent[0].sequence}));
    // The game has to read the acknowledgement before the clock moves on, or the first packet
    // would be due again while still listed.
    Frame();
    m_harness.Clock().Advance(3100000);
    std::vector<Datagram> seen;
    // Several frames are needed, since only one packet is sent again per step. They would also
    // bring up the first packet if it were still on the list.
    for (int i = 0; i < 3; ++i) {
        for (const Datagram& d : Frame()) seen.push_back(d);
    }
    size_t resent = 0;
    bool ackOfOurAck = false;
    for (const Datagram& d : seen) {
        if (d.type == RELY_TYPE_RELIABLE) {
            EXPECT_EQ(d.sequence, sent[1].sequence) << "the acknowledged packet is never sent again";
            ++resent;
        }
        // 900 is the number of the peer's own acknowledgement packet: such packets are numbered
        // and acknowledged like any other.
        if (d.type == RELY_TYPE_ACKS && d.body == WordList({900})) ackOfOurAck = true;
    }
    EXPECT_EQ(resent, 1u);
    EXPECT_TRUE(ackOfOurAck) << "the peer's acknowledgement packet is itself acknowledged within the interval";
}

TEST_F(ReliableUdp, DuplicatesAreDroppedAndAFullRingIsAcknowledgedAtOnce)
{
    Start({"hello"});
    ASSERT_EQ(m_peer.Take().size(), 1u) << "the peer learns the game's port from its first packet";
    m_peer.Send(RELY_TYPE_RELIABLE, 5000, Text("twice"));
    m_peer.Send(RELY_TYPE_RELIABLE, 5000, Text("twice"));
    std::vector<Datagram> seen = Frame();
    const std::string log = Log();
    size_t events = 0;
    // Each search starts one past the last match, so the loop counts the deliveries. Two datagrams
    // with number 5000 must give one event.
    for (size_t at = log.find("text=twice\n"); at != std::string::npos; at = log.find("text=twice\n", at + 1)) ++events;
    EXPECT_EQ(events, 1u) << log;
    EXPECT_NE(DebugLog().find("Already received packet 5000 from 127.0.0.1:" + std::to_string(m_peer.Port())),
              std::string::npos)
        << DebugLog();

    // 253 more within the interval make 254 waiting: acknowledged at once,
    // in the order they came. They go in batches the socket's queue holds.
    std::vector<uint32_t> expected = {5000};
    for (uint32_t n = 1; n <= 253; ++n) {
        m_peer.Send(RELY_TYPE_RELIABLE, 6000 + n, Text("n"));
        expected.push_back(6000 + n);
        // Frames run after 50, 100 and so on up to 250 packets; the last three are read by the
        // frame after the loop. All of this has to stay within the acknowledgement interval, or a
        // partial list would go out early.
        if (n % 50 == 0) {
            for (const Datagram& d : Frame()) seen.push_back(d);
        }
    }
    for (const Datagram& d : Frame()) seen.push_back(d);
    // Ends up at the last acknowledgement packet. Its body must list all 254 numbers, so an
    // earlier partial flush would show as a shorter list. It points into seen, which must not grow
    // after this.
    const Datagram* batch = nullptr;
    for (const Datagram& d : seen) {
        if (d.type == RELY_TYPE_ACKS) batch = &d;
    }
    ASSERT_NE(batch, nullptr) << "no acknowledgement came before the interval";
    EXPECT_EQ(batch->body, WordList(expected));
}

TEST_F(ReliableUdp, EachAcknowledgementFlushSendsOneDatagram)
{
    Start({"hello"});
    const std::vector<Datagram> hello = m_peer.Take();
    ASSERT_EQ(hello.size(), 1u) << "the peer learns the game's port from its first packet";
    // With its own packet acknowledged the game has nothing else to resend.
    m_peer.Send(RELY_TYPE_ACKS, 6999, WordList({hello[0].sequence}));
    m_peer.Send(RELY_TYPE_RELIABLE, 7000, Text("ack me"));
    ASSERT_TRUE(Frame().empty()) << "acknowledgements wait for their interval";
    // 1.1 s is past the acknowledgement interval but short of the three seconds for a resend, so
    // only the flush can be due.
    m_harness.Clock().Advance(1100000);
    const std::vector<Datagram> flushed = Frame();
    ASSERT_EQ(flushed.size(), 1u) << "one datagram for the flush, not a resend of it in the same step";
    EXPECT_EQ(flushed[0].type, RELY_TYPE_ACKS);
    // The numbers stand in order of arrival, and the acknowledgement packet 6999 is listed like
    // the payload 7000.
    EXPECT_EQ(flushed[0].body, WordList({6999, 7000}));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Frame().empty()) << "the acknowledgement is not due again before 3 s";
}

// Forged datagrams by the thousand (a wrong CRC, too short, an unknown
// type, an acknowledgement list of part words, a replayed number): each is
// dropped, the log gets a few lines a second, and an honest packet still
// arrives once.
TEST_F(ReliableUdp, AFloodOfForgedDatagramsIsDroppedWithAFewLinesAndAnHonestPacketStillArrives)
{
    Start({"hello"});
    ASSERT_EQ(m_peer.Take().size(), 1u) << "the peer learns the game's port from its first packet";
    // This one is genuine. Its exact copies in the flood below are the replays, so it must be the
    // only delivery with this text.
    m_peer.Send(RELY_TYPE_RELIABLE, 7000, Text("once"));
    const uint64_t start = FakeClock::Now();
    constexpr int kDatagrams = 2000;
    for (int i = 0; i < kDatagrams; ++i) {
        // The five kinds take turns, 400 of each. Apart from the spoiled CRC and the five stray
        // bytes they carry a right CRC, so they get past that check and have to be dropped for
        // their type, length or number.
        switch (i % 5) {
        case 0: m_peer.SendForged(RELY_TYPE_RELIABLE, 8000u + static_cast<uint32_t>(i), Text("bad crc"), true); break;
        case 1: m_peer.SendBytes({1, 2, 3, 4, 5}); break;
        case 2: m_peer.Send(7, 9000u + static_cast<uint32_t>(i), Text("unknown")); break;
        case 3: m_peer.Send(RELY_TYPE_ACKS, 10000u + static_cast<uint32_t>(i), {1, 2, 3}); break;
        default: m_peer.Send(RELY_TYPE_RELIABLE, 7000, Text("once")); break;
        }
        // A frame after every 50 datagrams empties the game's socket queue, so the flood is really
        // read and not lost on the way.
        if (i % 50 == 49) Frame();
    }
    m_peer.Send(RELY_TYPE_RELIABLE, 7001, Text("honest"));
    // Runs as many frames as the honest packet needs to reach the log, but no more than 200, so a
    // lost packet fails the test and doesn't hang it.
    for (int i = 0; i < 200 && Log().find("text=honest\n") == std::string::npos; ++i) Frame();
    const std::string log = Log();
    EXPECT_NE(log.find("text=honest\n"), std::string::npos) << log;
    size_t onces = 0;
    for (size_t at = log.find("text=once\n"); at != std::string::npos; at = log.find("text=once\n", at + 1)) ++onces;
    EXPECT_EQ(onces, 1u) << "a replayed number is delivered once";
    const double seconds = static_cast<double>(FakeClock::Now() - start) / 1e6;
    const std::string debug = DebugLog();
    size_t lines = 0;
    for (const char* text : {"RELY: crc", "RELY: malformed", "Already received"}) {
        for (size_t at = debug.find(text); at != std::string::npos; at = debug.find(text, at + 1)) ++lines;
    }
    EXPECT_GE(lines, 1u) << debug;
    // The allowance grows with the fake time that passed, and two more seconds' worth leave room
    // for partly used seconds. The check before it makes sure that drops are reported at all.
    EXPECT_LE(lines, static_cast<size_t>(NET_DROP_LINES_PER_SECOND * (seconds + 2))) << "in " << seconds << " s";
}

// A peer that sends and never acknowledges what it is sent draws one
// acknowledgement packet a second, each kept for resending: the list kept
// for it stops at its share, and acknowledgements go on as before.
TEST_F(ReliableUdp, APeerThatNeverAcknowledgesHoldsABoundedResendList)
{
    Start({"hello"});
    ASSERT_EQ(m_peer.Take().size(), 1u);
    // 50 rounds more than the share, so the list has to reach its limit and then let entries go.
    const size_t rounds = RELY_MAX_PENDING_PER_PEER + 50;
    for (size_t i = 0; i < rounds; ++i) {
        m_peer.Send(RELY_TYPE_RELIABLE, 20000u + static_cast<uint32_t>(i), Text("x"));
        // Each round passes the acknowledgement interval, so each payload draws a separate
        // acknowledgement packet that the peer leaves unanswered.
        m_harness.Clock().Advance(1100000);
        m_harness.Step(1);
        // Taking waits 20 ms of real time, so the peer's queue is emptied only once in 100 rounds.
        if (i % 100 == 0) m_peer.Take();
    }
    EXPECT_EQ(RELY_PendingCount(), RELY_MAX_PENDING_PER_PEER) << "the oldest go unresent";
    m_peer.Take();
    m_peer.Send(RELY_TYPE_RELIABLE, 40000, Text("still heard"));
    m_harness.Clock().Advance(1100000);
    bool acknowledged = false;
    for (int i = 0; i < 5 && !acknowledged; ++i) {
        // Old packets are still being sent again in these frames, so the body is compared and not
        // just the type. 40000 lies outside the numbers used in the rounds.
        for (const Datagram& d : Frame()) acknowledged |= d.type == RELY_TYPE_ACKS && d.body == WordList({40000});
    }
    EXPECT_TRUE(acknowledged);
    // The new acknowledgement packet was added as well, so an older one made room for it and the
    // count stays at the limit.
    EXPECT_EQ(RELY_PendingCount(), RELY_MAX_PENDING_PER_PEER);
}

}  // namespace
