// The readers of what arrives from the network: the stream header, the
// payload of a delivered chunk and the reliable-UDP header, each fed
// well-formed and malformed bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/net/net_packets.h"
#include "runner/net/rely.h"
#include "runner/net/zb_socket.h"
#include "tests/support/console_recorder.h"

namespace {

// Builds a packet from 32-bit words laid end to end, four bytes each, followed by extra bytes that
// start as zero and leave room for a payload.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words, size_t extra = 0)
{
    std::vector<uint8_t> bytes(words.size() * 4 + extra);
    size_t at = 0;
    for (uint32_t word : words) {
        Net_PutU32(bytes.data() + at, word);
        at += 4;
    }
    return bytes;
}

TEST(NetPackets, TheStreamHeaderIsReadOnlyWhenWholeAndWithinTheCeiling)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        NetStreamHeader kind;
        int64_t expected;
    };
    // The expected size is that of the whole packet. A network packet states its payload only, so
    // 12 + 5 gives 17, while a debugger request already counts its header, so 20 stays 20. Wrong
    // magic, a wrong header size or too few bytes make the data Raw. Malformed is kept for a
    // recognised header with an impossible size: 0xFFFFFFFF + 12 would wrap to 11 in 32 bits, and
    // a debugger size of 11 is below its own 12 header bytes.
    const Case cases[] = {
        {"a network packet of 5 payload bytes", Words({NET_PACKET_MAGIC, 12, 5}), NetStreamHeader::Packet, 17},
        {"an empty network packet", Words({NET_PACKET_MAGIC, 12, 0}), NetStreamHeader::Packet, 12},
        {"a debugger request counting its own header", Words({DEBUG_PACKET_MAGIC, 44, 20}), NetStreamHeader::Debugger,
         20},
        {"fewer than 12 bytes", Words({NET_PACKET_MAGIC, 12}), NetStreamHeader::Raw, -1},
        {"the magic with another header size", Words({NET_PACKET_MAGIC, 44, 5}), NetStreamHeader::Raw, -1},
        {"any other words", Words({1, 2, 3}), NetStreamHeader::Raw, -1},
        {"a payload that would wrap 32 bits", Words({NET_PACKET_MAGIC, 12, 0xFFFFFFFFu}), NetStreamHeader::Malformed,
         -1},
        {"a payload beyond the ceiling", Words({NET_PACKET_MAGIC, 12, 16 * 1024 * 1024}), NetStreamHeader::Malformed,
         -1},
        {"a debugger size smaller than its header", Words({DEBUG_PACKET_MAGIC, 44, 11}), NetStreamHeader::Malformed,
         -1},
    };
    for (const Case& c : cases) {
        const NetStreamHeaderInfo info = Net_ReadStreamHeader(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(info.kind, c.kind) << c.what;
        EXPECT_EQ(info.expected, c.expected) << c.what;
    }
}

TEST(NetPackets, ADeliveredChunkGivesItsPayloadOnlyWhenTheHeaderFitsWhatArrived)
{
    // Three words fill offsets 0 to 11 and the three extra bytes hold the payload, so the text is
    // copied in at offset 12.
    std::vector<uint8_t> framed = Words({NET_PACKET_MAGIC, 12, 3}, 3);
    std::memcpy(framed.data() + 12, "abc", 3);
    NetPayload payload = Net_PacketPayload(framed.data(), framed.size());
    ASSERT_FALSE(payload.malformed);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(payload.data), payload.size), "abc");

    // The header states 4 payload bytes and only 3 follow it.
    const std::vector<uint8_t> claimsMore = Words({NET_PACKET_MAGIC, 12, 4}, 3);
    EXPECT_TRUE(Net_PacketPayload(claimsMore.data(), claimsMore.size()).malformed)
        << "a header that states more payload than arrived is dropped";
    // The same 8 bytes are Raw to the stream reader above, but here the magic alone commits the
    // chunk to having a whole header, so a cut one is malformed and is not passed on as plain
    // data.
    const std::vector<uint8_t> headerCut = Words({NET_PACKET_MAGIC, 12});
    EXPECT_TRUE(Net_PacketPayload(headerCut.data(), headerCut.size()).malformed);

    const std::vector<uint8_t> raw = {1, 2, 3};
    payload = Net_PacketPayload(raw.data(), raw.size());
    EXPECT_FALSE(payload.malformed);
    EXPECT_EQ(payload.size, 3u) << "bytes without the header are delivered whole";
}

TEST(NetPackets, TheHandshakeMessagesAreRecognisedOnlyWhole)
{
    uint8_t answer[NET_HANDSHAKE_SIZE];
    Net_WriteHandshake(answer);
    EXPECT_TRUE(Net_IsHandshake(answer, sizeof answer));
    EXPECT_FALSE(Net_IsHandshake(answer, sizeof answer - 5)) << "a cut answer is not an answer";
    uint8_t confirmation[NET_CONFIRM_SIZE];
    Net_WriteConfirmation(confirmation);
    EXPECT_TRUE(Net_IsConfirmation(confirmation, sizeof confirmation));
    // The two messages are not interchangeable: a full handshake answer does not pass as a
    // confirmation.
    EXPECT_FALSE(Net_IsConfirmation(answer, sizeof answer));
    EXPECT_FALSE(Net_IsConfirmation(confirmation, 8));
}

// A reliable-UDP datagram with its CRC in place.
std::vector<uint8_t> RelyDatagram(uint32_t type, uint32_t sequence, const std::string& body)
{
    // The first word is a placeholder for the CRC, which can be computed only once the body is in
    // place.
    std::vector<uint8_t> bytes = Words({0, type, sequence}, body.size());
    std::memcpy(bytes.data() + 12, body.data(), body.size());
    // The CRC covers the bytes from offset 4 to the end: type, sequence and body, but not the CRC
    // word itself.
    Net_PutU32(bytes.data(), CRC32_Data(bytes.data() + 4, bytes.size() - 4));
    return bytes;
}

TEST(NetPackets, TheCrcIsTheComplementOfTheStandardCrc32)
{
    const char* text = "123456789";
    // For "123456789" the result is 0x340BC6D9, the standard value without its final inversion.
    // For the same reason empty input gives the untouched starting value 0xFFFFFFFF, and a null
    // string is treated as empty.
    EXPECT_EQ(CRC32_String(text), ~0xCBF43926u) << "the standard check value, complemented";
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
}

TEST(NetPackets, AReliableHeaderIsCheckedForItsCrcItsLengthAndItsType)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool valid;
    };
    std::vector<uint8_t> flipped = RelyDatagram(1, 7, "payload");
    // Offset 14 is the third byte of the body, so 'y' turns into 'i' while the CRC still belongs
    // to the old text.
    flipped[14] ^= 0x10;
    std::vector<uint8_t> unknown = RelyDatagram(3, 7, "");
    // Acknowledgements are four-byte numbers, so a body of 5 bytes can't be a list of them. The
    // CRC is right here and for type 3, which leaves the length and the type as the only grounds
    // for refusal.
    std::vector<uint8_t> oddAcks = RelyDatagram(2, 7, "abcde");
    std::vector<uint8_t> cutShort = RelyDatagram(1, 7, "");
    cutShort.resize(10);
    // The CRC is computed again over the 6 bytes left after it, so the datagram is refused for its
    // length and not for a stale CRC.
    Net_PutU32(cutShort.data(), CRC32_Data(cutShort.data() + 4, cutShort.size() - 4));
    const Case cases[] = {
        {"a reliable payload", RelyDatagram(1, 7, "payload"), true},
        {"an acknowledgement list of two", RelyDatagram(2, 8, std::string(8, '\1')), true},
        {"a plain datagram", Words({0, 0}), false},  // its CRC is not right yet
        {"one bit flipped after the CRC", flipped, false},
        {"type 3", unknown, false},
        {"an acknowledgement list of a word and a bit", oddAcks, false},
        {"a reliable header cut at 10 bytes", cutShort, false},
        {"four bytes", std::vector<uint8_t>(4), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RELY_ParseHeader(c.bytes.data(), c.bytes.size()).valid, c.valid) << c.what;
    }
}

TEST(NetPackets, AReliablePacketIsDeliveredOnceAndMalformedOnesNever)
{
    // The peers are kept between calls and tests; without this reset the count of two at the end
    // could include someone else's.
    RELY_Reset();
    const std::vector<uint8_t> packet = RelyDatagram(1, 41, "once");
    // A delivered packet is answered with the offset of its payload, 12 after the CRC, type and
    // sequence words. A dropped one gives -1.
    EXPECT_EQ(RELY_Receive(-1, packet.data(), packet.size(), "10.0.0.1", 9000), 12);
    EXPECT_EQ(RELY_Receive(-1, packet.data(), packet.size(), "10.0.0.1", 9000), -1) << "the duplicate is dropped";
    EXPECT_EQ(RELY_Receive(-1, packet.data(), packet.size(), "10.0.0.1", 9001), 12) << "another port is another peer";
    // A zero second word marks a plain datagram, which has no sequence number, so its payload
    // begins right after two words.
    std::vector<uint8_t> plain = Words({0, 0}, 2);
    Net_PutU32(plain.data(), CRC32_Data(plain.data() + 4, plain.size() - 4));
    EXPECT_EQ(RELY_Receive(-1, plain.data(), plain.size(), "10.0.0.1", 9000), 8) << "plain: the payload at offset 8";
    std::vector<uint8_t> flipped = packet;
    flipped[5] ^= 0x01;
    EXPECT_EQ(RELY_Receive(-1, flipped.data(), flipped.size(), "10.0.0.1", 9000), -1);
    // Each cut from 0 to 15 of the 16 bytes comes from a new address, so accepting even one of
    // them would add a third peer to the count below.
    for (size_t size = 0; size < packet.size(); ++size) {
        EXPECT_EQ(RELY_Receive(-1, packet.data(), size, "10.0.0.2", 9000), -1) << "cut at " << size;
    }
    EXPECT_EQ(RELY_PeerCount(), 2u) << "no malformed datagram makes a peer";
    RELY_Reset();
}

TEST(NetPackets, TheHexDumpShowsSixteenBytesALineWithOnlyLettersAndDigitsAsThemselves)
{
    tagIConsole* console = DebugConsole;
    ConsoleRecorder recorder(console);
    std::vector<uint8_t> bytes = {'A', 'b', '7', '\n', 0};
    // With 'a' to 'l' added there are 17 bytes, one more than a line holds. The last one goes to a
    // second line whose offset is hexadecimal, 00000010 for 16, and the newline and the zero byte
    // show as dots.
    for (int i = 0; i < 12; ++i) bytes.push_back(static_cast<uint8_t>('a' + i));
    zbSocket::HexDump(&recorder, bytes.data(), bytes.size());
    ASSERT_EQ(recorder.lines.size(), 2u);
    EXPECT_EQ(recorder.lines[0],
              "00000000 ::  41 62 37 0a 00 61 62 63 64 65 66 67 68 69 6a 6b\t A b 7 . . a b c d e f g h i j k\n");
    EXPECT_EQ(recorder.lines[1], "00000010 ::  6c\t l\n");
}

}  // namespace
