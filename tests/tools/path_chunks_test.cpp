/*
 * Writes path records through WritePathChunk and checks the result twice, once field by field
 * through the reader and once against bytes laid out by hand. The chunk starts with a slot count
 * and a list of offsets, and a path's name is resolved through the string pool, which is therefore
 * written before Finish().
 */
#include "tools/container_writer/path_chunks.h"

#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

TEST(PathChunks, EntriesHoldTheirFieldsAndPointsAtFixedOffsets)
{
    PathRecord curve{"pth_curve", 1, false, 6, {{1.5f, -2.0f, 100.0f}, {30.0f, 40.0f, 25.0f}}};
    ContainerWriter writer;
    // The empty slot comes first to show that it keeps its place in the list but takes no entry
    // bytes.
    WritePathChunk(writer, {std::nullopt, curve});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk path = r.Chunk("PATH");
    const size_t d = path.data;

    ASSERT_EQ(r.U32(d), 2u) << "two slots";
    EXPECT_EQ(r.U32(d + 4), 0u) << "the empty slot's offset is 0";
    // Offsets in the list count from the start of the container, so they are used without adding
    // d.
    const size_t entry = r.U32(d + 8);
    EXPECT_EQ(entry, d + 12) << "the entry follows the offset list";
    EXPECT_EQ(r.Text(r.U32(entry)), "pth_curve");
    EXPECT_EQ(r.U32(entry + 4), 1u) << "kind";
    EXPECT_EQ(r.U32(entry + 8), 0u) << "closed";
    EXPECT_EQ(r.U32(entry + 12), 6u) << "precision";
    ASSERT_EQ(r.U32(entry + 16), 2u) << "point count";
    EXPECT_EQ(r.F32(entry + 20), 1.5f);
    EXPECT_EQ(r.F32(entry + 24), -2.0f);
    EXPECT_EQ(r.F32(entry + 28), 100.0f);
    EXPECT_EQ(r.F32(entry + 32), 30.0f) << "the second point is 12 bytes on";
    EXPECT_EQ(r.F32(entry + 40), 25.0f);
    EXPECT_EQ(path.size, 12u + 20u + 24u) << "header, entry and two points";
}


TEST(PathChunks, AnEntryIsByteForByteTheLayout)
{
    const PathRecord path{"pth_bytes", 7, true, 6, {{1.5f, -2.0f, 100.0f}, {30.0f, 40.0f, 25.0f}}};
    ContainerWriter writer;
    WritePathChunk(writer, {path});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk chunk = r.Chunk("PATH");
    const size_t entry = r.U32(chunk.data + 4);
    EXPECT_EQ(r.Text(r.U32(entry)), "pth_bytes");
    // The name word is left out because its value depends on where the pool lands. Numbers are
    // little-endian.
    const std::vector<uint8_t> expected = {
        0x07, 0x00, 0x00, 0x00,  // kind, as given (only 1 means smooth)
        0x01, 0x00, 0x00, 0x00,  // closed
        0x06, 0x00, 0x00, 0x00,  // precision
        0x02, 0x00, 0x00, 0x00,  // point count
        0x00, 0x00, 0xC0, 0x3F,  // x 1.5
        0x00, 0x00, 0x00, 0xC0,  // y -2
        0x00, 0x00, 0xC8, 0x42,  // speed 100
        0x00, 0x00, 0xF0, 0x41,  // x 30
        0x00, 0x00, 0x20, 0x42,  // y 40
        0x00, 0x00, 0xC8, 0x41,  // speed 25
    };
    // Asserted before the slice below, which relies on the entry being this long.
    ASSERT_EQ(chunk.size, 8 + 4 + expected.size()) << "count, one offset and the entry";
    const auto begin = r.Bytes().begin() + static_cast<std::ptrdiff_t>(entry + 4);
    EXPECT_EQ(std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

}  // namespace
