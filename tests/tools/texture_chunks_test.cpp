/*
 * Checks the byte layout of two chunks by writing each with a ContainerWriter, finishing the
 * container and reading the bytes back with a ContainerReader. Offsets stored in the chunks are
 * followed as positions in the finished container.
 */
#include "tools/container_writer/texture_chunks.h"

#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

TEST(TextureChunks, TextureEntriesByRuntimeVersionPointAtTheirImages)
{
    for (const bool version2 : {false, true}) {
        SCOPED_TRACE(version2 ? "runtime version 2" : "runtime version 1");
        ContainerWriter writer;
        WriteTxtrChunk(writer, version2, {{1, 4, {0xAA, 0xBB}}, {0, 0, {0xCC}}});
        const ContainerReader r(writer.Finish());
        const ReadChunk txtr = r.Chunk("TXTR");
        ASSERT_EQ(r.U32(txtr.data), 2u);
        const size_t entrySize = version2 ? 12 : 8;
        const size_t first = r.U32(txtr.data + 4);
        EXPECT_EQ(r.U32(txtr.data + 8), first + entrySize);
        EXPECT_EQ(r.U32(first), 1u) << "flags";
        if (version2) {
            EXPECT_EQ(r.U32(first + 4), 4u) << "mip count";
        }
        // Both layouts keep the image offset in an entry's last word: first + 4 or first + 8 for
        // the first entry.
        EXPECT_EQ(r.U8(r.U32(first + entrySize - 4)), 0xAA);
        EXPECT_EQ(r.U8(r.U32(first + 2 * entrySize - 4)), 0xCC);
        // Count, two offsets, two entries and three image bytes: 31 or 39, with no padding
        // counted.
        EXPECT_EQ(txtr.size, 4 + 8 + 2 * entrySize + 3);
    }
}

TEST(TextureChunks, PageEntriesAreElevenSixteenBitFieldsAndAbsentOnesAreZero)
{
    ContainerWriter writer;
    TexturePageEntry e;
    e.x = 1;
    e.height = -4;
    e.fullHeight = 10;
    e.page = 3;
    const std::vector<uint32_t> offsets = WriteTpagChunk(writer, {std::nullopt, e});
    const ContainerReader r(writer.Finish());
    const ReadChunk tpag = r.Chunk("TPAG");
    EXPECT_EQ(r.U32(tpag.data), 2u);
    // An absent page keeps its place in the list, so later indices do not shift.
    EXPECT_EQ(r.U32(tpag.data + 4), 0u);
    EXPECT_EQ(r.U32(tpag.data + 8), offsets[1]);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(r.U16(offsets[1]), 1u);
    // -4 in 16 bits: 0x10000 - 4 = 0xFFFC.
    EXPECT_EQ(r.U16(offsets[1] + 6), 0xFFFCu);
    EXPECT_EQ(r.U16(offsets[1] + 18), 10u);
    EXPECT_EQ(r.U16(offsets[1] + 20), 3u) << "the page field";
    EXPECT_EQ(tpag.size, 4u + 8 + 22);
}

}  // namespace
