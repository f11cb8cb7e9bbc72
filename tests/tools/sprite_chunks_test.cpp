#include "tools/container_writer/sprite_chunks.h"

#include <gtest/gtest.h>

#include "tests/tools/container_reader.h"

namespace {

TEST(SpriteChunks, PlainEntriesPackMasksMostSignificantBitFirstAndPadToFourBytes)
{
    SpriteRecord s;
    s.name = "sprDot";
    s.width = 9;
    s.height = 2;
    s.bboxLeft = 1;
    s.bboxRight = 2;
    s.bboxBottom = 3;
    s.bboxTop = 4;
    s.transparent = true;
    s.bboxMode = 2;
    s.xOrigin = -5;
    s.frames = {0x1234};
    // Row 0: columns 0 and 8; row 1: column 1.
    std::vector<uint8_t> mask(18, 0);
    mask[0] = mask[8] = mask[9 + 1] = 1;
    s.masks = {mask};
    ContainerWriter writer;
    const std::vector<uint32_t> entries = WriteSprtChunk(writer, false, {std::nullopt, s, s});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk sprt = r.Chunk("SPRT");
    EXPECT_EQ(r.U32(sprt.data), 3u);
    EXPECT_EQ(r.U32(sprt.data + 4), 0u) << "an empty slot";
    EXPECT_EQ(entries[0], 0u);
    const uint32_t e = r.U32(sprt.data + 8);
    EXPECT_EQ(e, entries[1]);
    EXPECT_EQ(r.Text(r.U32(e)), "sprDot");
    const int32_t fields[] = {9, 2, 1, 2, 3, 4, 1, 0, 0, 2, 0, -5, 0, 1};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(r.I32(e + 4 + 4 * i), fields[i]) << "field at " << 4 + 4 * i;
    EXPECT_EQ(r.U32(e + 60), 0x1234u) << "the frame's page entry";
    EXPECT_EQ(r.I32(e + 64), 1) << "one mask";
    const uint8_t packed[] = {0x80, 0x80, 0x40, 0x00};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.U8(e + 68 + i), packed[i]) << "mask byte " << i;
    EXPECT_EQ(r.U32(sprt.data + 12), e + 72) << "68 + 4 mask bytes is already a multiple of 4";

    s.width = 3;
    s.masks = {std::vector<uint8_t>(6, 1)};
    ContainerWriter odd;
    const std::vector<uint32_t> oddEntries = WriteSprtChunk(odd, false, {s, s});
    EXPECT_EQ(oddEntries[1] - oddEntries[0], 72u) << "two mask bytes are followed by two bytes of padding";
    SpriteRecord wrong = s;
    wrong.masks = {std::vector<uint8_t>(5, 1)};
    ContainerWriter refused;
    EXPECT_THROW(WriteSprtChunk(refused, false, {wrong}), ContainerWriterError) << "a mask that is not width x height";
}

TEST(SpriteChunks, TheExtendedFormCarriesSpeedAndFrameCountInLayerFormatData)
{
    SpriteRecord s;
    s.name = "sprNew";
    s.frames = {0x40, 0x80};
    s.extended = SpriteExtendedForm{3, 15.0f, 1};
    ContainerWriter writer;
    const uint32_t e = WriteSprtChunk(writer, true, {s}).at(0);
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    EXPECT_EQ(r.I32(e + 56), -1);
    EXPECT_EQ(r.I32(e + 60), 3) << "format version";
    EXPECT_EQ(r.I32(e + 64), 0) << "bitmap kind";
    EXPECT_EQ(r.F32(e + 68), 15.0f);
    EXPECT_EQ(r.I32(e + 72), 1);
    EXPECT_EQ(r.U32(e + 76), 2u);
    EXPECT_EQ(r.U32(e + 84), 0x80u);
    EXPECT_EQ(r.I32(e + 88), 0) << "no masks";

    ContainerWriter old;
    EXPECT_THROW(WriteSprtChunk(old, false, {s}), ContainerWriterError) << "frames cannot be written outside layer-format data";
}

}  // namespace
