/*
 * Writes a filled Gen8Header as a file's first chunk, reads it back and looks up each value at its
 * offset from the chunk's data. The layout is fixed up to the room count at 0x80; the room list
 * after it varies in length, so whatever follows is located from the list's end. Written does the
 * round trip for the headers that must succeed, and the last test also tries a tag that must be
 * refused.
 */
#include "tools/container_writer/gen8_chunk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

ContainerReader Written(const Gen8Header& header, std::string_view tag = "GEN8")
{
    // The header holds only offsets to its texts, so the string pool has to be written before
    // Finish, which refuses a file that refers to texts but has no pool.
    ContainerWriter writer;
    WriteGen8Chunk(writer, header, tag);
    writer.WriteStringPool();
    return ContainerReader(writer.Finish());
}

TEST(Gen8Chunk, EveryFieldSitsAtItsHeaderOffset)
{
    Gen8Header h;
    h.debuggerOff = 0;
    h.bytecodeVersion = 16;
    h.reserved = 0xBEEF;
    h.fileName = "file";
    h.configName = "Release";
    h.lastObjectId = 100123;
    h.lastTileId = 10000456;
    h.gameId = 0x12345678;
    // Sixteen different bytes, so a swapped or shifted one shows. Reading lowest byte first turns
    // A0 to A7 into 0xA7A6A5A4A3A2A1A0.
    for (uint8_t i = 0; i < 16; ++i) h.gameGuid[i] = static_cast<uint8_t>(0xA0 + i);
    h.gameName = "Zorbit";
    h.majorVersion = 2;
    h.minorVersion = 3;
    h.release = 4;
    h.build = 5;
    h.windowWidth = 1280;
    h.windowHeight = 720;
    h.infoFlags = kGen8ScriptObjects | kGen8ResizableWindow;
    // The five values take 4, 8, 8, 4 and 4 bytes, from 0x48 to 0x63. No padding goes in: the
    // first 64-bit value starts at 0x4C, which is not a multiple of 8.
    h.checkData = {0x11, 0x2222222222222222, 0x3333333333333333, 0x44, 0x55};
    h.displayName = "Zorbit!";
    h.targetFlags = 0x0102030405060708;
    h.functionGroupFlags = kGen8UsesGamepads;
    h.steamAppId = 480;
    h.debuggerPort = 6502;
    h.roomOrder = {3, 0, 7};
    h.integrityHead = {0x61, 0x62};
    h.integrityPairs = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
    h.gameSpeed = 30.0f;
    const ContainerReader r = Written(h);

    const ReadChunk gen8 = r.Chunks().front();
    ASSERT_EQ(gen8.tag, "GEN8") << "the header is the first chunk";
    const size_t d = gen8.data;
    EXPECT_EQ(r.U8(d + 0x00), 0);
    EXPECT_EQ(r.U8(d + 0x01), 16);
    EXPECT_EQ(r.U16(d + 0x02), 0xBEEF);
    EXPECT_EQ(r.Text(r.U32(d + 0x04)), "file");
    EXPECT_EQ(r.Text(r.U32(d + 0x08)), "Release");
    EXPECT_EQ(r.U32(d + 0x0C), 100123u);
    EXPECT_EQ(r.U32(d + 0x10), 10000456u);
    EXPECT_EQ(r.U32(d + 0x14), 0x12345678u);
    EXPECT_EQ(r.U64(d + 0x18), 0xA7A6A5A4A3A2A1A0u) << "first half of the game identifier";
    EXPECT_EQ(r.U64(d + 0x20), 0xAFAEADACABAAA9A8u) << "second half of the game identifier";
    EXPECT_EQ(r.Text(r.U32(d + 0x28)), "Zorbit");
    EXPECT_EQ(r.U32(d + 0x2C), 2u);
    EXPECT_EQ(r.U32(d + 0x30), 3u);
    EXPECT_EQ(r.U32(d + 0x34), 4u);
    EXPECT_EQ(r.U32(d + 0x38), 5u);
    EXPECT_EQ(r.U32(d + 0x3C), 1280u);
    EXPECT_EQ(r.U32(d + 0x40), 720u);
    EXPECT_EQ(r.U32(d + 0x44), 0x8040u);
    EXPECT_EQ(r.U32(d + 0x48), 0x11u);
    EXPECT_EQ(r.U64(d + 0x4C), 0x2222222222222222u);
    EXPECT_EQ(r.U64(d + 0x54), 0x3333333333333333u);
    EXPECT_EQ(r.U32(d + 0x5C), 0x44u);
    EXPECT_EQ(r.U32(d + 0x60), 0x55u);
    EXPECT_EQ(r.Text(r.U32(d + 0x64)), "Zorbit!");
    EXPECT_EQ(r.U64(d + 0x68), 0x0102030405060708u);
    EXPECT_EQ(r.U64(d + 0x70), 4u);
    EXPECT_EQ(r.U32(d + 0x78), 480u);
    EXPECT_EQ(r.U32(d + 0x7C), 6502u);
    ASSERT_EQ(r.U32(d + 0x80), 3u);
    EXPECT_EQ(r.U32(d + 0x84), 3u);
    EXPECT_EQ(r.U32(d + 0x88), 0u);
    EXPECT_EQ(r.U32(d + 0x8C), 7u);
    // Three 4-byte entries follow the count, so the tail starts at 0x84 + 12 = 0x90.
    const size_t tail = d + 0x84 + 4 * 3;
    EXPECT_EQ(r.U32(tail), 0x61u);
    EXPECT_EQ(r.U32(tail + 4), 0x62u);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(r.U32(tail + 8 + 4 * i), i + 1) << "integrity pair word " << i;
    EXPECT_EQ(r.F32(tail + 40), 30.0f) << "game speed after the integrity data";
    // The tail is two words (8 bytes), four pairs (32) and the game speed (4), 44 in all, which
    // makes the chunk 132 + 12 + 44 = 188 bytes.
    EXPECT_EQ(gen8.size, 0x84u + 4 * 3 + 44) << "the header ends after the game speed";
}

TEST(Gen8Chunk, IntegrityTailOnlyForRuntimeVersion2FromBytecode14)
{
    struct Case {
        uint32_t major;
        uint8_t bytecode;
        bool tail;
    };
    // Both conditions must hold: bytecode 16 does not bring the tail to major version 1, nor does
    // major version 2 with bytecode 13. With two rooms the size is 132 + 8 = 140, or 184 with the
    // tail.
    const Case cases[] = {{1, 16, false}, {2, 13, false}, {2, 14, true}, {3, 17, true}};
    for (const Case& c : cases) {
        Gen8Header h;
        h.majorVersion = c.major;
        h.bytecodeVersion = c.bytecode;
        h.roomOrder = {0, 1};
        const ReadChunk gen8 = Written(h).Chunk("GEN8");
        EXPECT_EQ(gen8.size, 0x84u + 8 + (c.tail ? 44 : 0))
            << "major " << c.major << ", bytecode " << int{c.bytecode} << (c.tail ? ": integrity data and game speed expected"
                                                                           : ": header ends after the room order");
    }
}

TEST(Gen8Chunk, DefaultsAreThisGamesHeaderAndMissingTextsAreZero)
{
    Gen8Header h;
    h.fileName.reset();
    h.displayName.reset();
    const ContainerReader r = Written(h, "GENL");
    const ReadChunk header = r.Chunk("GENL");
    EXPECT_EQ(r.U8(header.data + 0x00), 1) << "debugger off";
    EXPECT_EQ(r.U8(header.data + 0x01), 16) << "bytecode version";
    EXPECT_EQ(r.U32(header.data + 0x04), 0u) << "no file name";
    EXPECT_EQ(r.U32(header.data + 0x64), 0u) << "no display name";
    EXPECT_EQ(r.U32(header.data + 0x2C), 1u) << "major version";
    EXPECT_EQ(r.U32(header.data + 0x3C), 960u);
    EXPECT_EQ(r.U32(header.data + 0x40), 540u);
    EXPECT_EQ(r.U32(header.data + 0x80), 0u) << "empty room order";
    // An empty order still writes its count, and major version 1 has no tail, so the chunk ends
    // right after the four bytes at 0x80.
    EXPECT_EQ(header.size, 0x84u);

    ContainerWriter writer;
    // WriteGen8Chunk checks the tag itself, so the error must come without a call to Finish.
    try {
        WriteGen8Chunk(writer, h, "GEN9");
        ADD_FAILURE() << "GEN9 is no header tag";
    } catch (const ContainerWriterError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("GEN8, GEN7 or GENL"));
    }
}

}  // namespace
