/*
 * Writes sprite records with WriteSprtChunk and checks the entries' offsets, fields, packed masks
 * and padding. A record takes either the plain form or the extended one, and the flag passed to
 * the writer says whether the data is in layer format, which decides whether an extended sprite
 * may carry frames. The writer returns an entry offset per slot, 0 for an empty one, and the tests
 * compare these with the offset list in the chunk. Names are resolved through the string pool, so
 * it is written before a container is read back.
 */
#include "tools/container_writer/sprite_chunks.h"

#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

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
    // The mask holds one byte per pixel, row after row, so with width 9 the index 9 + 1 is row 1,
    // column 1.
    mask[0] = mask[8] = mask[9 + 1] = 1;
    s.masks = {mask};
    ContainerWriter writer;
    // The same record is written twice so that the start of the second entry shows where the first
    // one ends, padding included.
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
    // The words from offset 4 to 56 in file order. The box is stored as left, right, bottom, top,
    // and the last word is the frame count.
    const int32_t fields[] = {9, 2, 1, 2, 3, 4, 1, 0, 0, 2, 0, -5, 0, 1};
    for (size_t i = 0; i < std::size(fields); ++i) EXPECT_EQ(r.I32(e + 4 + 4 * i), fields[i]) << "field at " << 4 + 4 * i;
    EXPECT_EQ(r.U32(e + 60), 0x1234u) << "the frame's page entry";
    EXPECT_EQ(r.I32(e + 64), 1) << "one mask";
    // Nine columns need two bytes per row. Column 0 is the top bit, 0x80; column 8 opens the
    // second byte, again 0x80; column 1 of the next row is 0x40, and its second byte is empty.
    const uint8_t packed[] = {0x80, 0x80, 0x40, 0x00};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.U8(e + 68 + i), packed[i]) << "mask byte " << i;
    EXPECT_EQ(r.U32(sprt.data + 12), e + 72) << "68 + 4 mask bytes is already a multiple of 4";

    s.width = 3;
    // Three columns fit one byte per row, so two rows end at 68 + 2 = 70 and the entry is padded
    // to 72.
    s.masks = {std::vector<uint8_t>(6, 1)};
    ContainerWriter odd;
    const std::vector<uint32_t> oddEntries = WriteSprtChunk(odd, false, {s, s});
    EXPECT_EQ(oddEntries[1] - oddEntries[0], 72u) << "two mask bytes are followed by two bytes of padding";
    SpriteRecord wrong = s;
    // Five pixels where 3 x 2 needs six.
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
    // A plain entry has its frame count at this offset; -1 there marks the extended form.
    EXPECT_EQ(r.I32(e + 56), -1);
    EXPECT_EQ(r.I32(e + 60), 3) << "format version";
    EXPECT_EQ(r.I32(e + 64), 0) << "bitmap kind";
    EXPECT_EQ(r.F32(e + 68), 15.0f);
    EXPECT_EQ(r.I32(e + 72), 1);
    EXPECT_EQ(r.U32(e + 76), 2u);
    // The frame list starts at 80 after the count at 76, so this is the second frame, and the mask
    // count follows at 88.
    EXPECT_EQ(r.U32(e + 84), 0x80u);
    EXPECT_EQ(r.I32(e + 88), 0) << "no masks";

    ContainerWriter old;
    // The same record is refused once the flag is false, because the extended form then has no
    // place for its frames.
    EXPECT_THROW(WriteSprtChunk(old, false, {s}), ContainerWriterError) << "frames cannot be written outside layer-format data";
}


// The bytes of whole entries, written out by hand from the entry layout; the
// name (an offset into the string pool) is checked through the pool.
TEST(SpriteChunks, EntriesAreByteForByteTheLayout)
{
    SpriteRecord plain;
    plain.name = "sprPlain";
    plain.width = 3;
    plain.height = 2;
    plain.bboxLeft = 1;
    plain.bboxRight = 2;
    plain.bboxBottom = 3;
    plain.bboxTop = 4;
    plain.transparent = true;
    plain.preload = true;
    plain.bboxMode = 1;
    plain.precise = true;
    plain.xOrigin = -1;
    plain.yOrigin = 2;
    // The second frame has no page entry, and it is still counted and written as 0.
    plain.frames = {0x11223344, 0};
    plain.masks = {{1, 0, 1, 0, 1, 1}};  // rows "#.#" and ".##"
    SpriteRecord extended;
    extended.name = "sprExtended";
    // Without frames the extended form is accepted even though the chunk below is not layer-format
    // data.
    extended.extended = SpriteExtendedForm{};
    ContainerWriter writer;
    const std::vector<uint32_t> entries = WriteSprtChunk(writer, false, {plain, std::nullopt, extended});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk sprt = r.Chunk("SPRT");

    EXPECT_EQ(r.U32(sprt.data), 3u) << "three slots";
    EXPECT_EQ(r.U32(sprt.data + 4), entries[0]);
    EXPECT_EQ(r.U32(sprt.data + 8), 0u) << "the empty slot";
    EXPECT_EQ(r.U32(sprt.data + 12), entries[2]);
    EXPECT_EQ(entries[0], sprt.data + 16) << "the first entry follows the offset list";

    // Starts after the name word. Words are little-endian, so 0x11223344 becomes 44 33 22 11, and
    // the mask rows 101 and 011 fill their bytes from the top bit: 0xA0 and 0x60.
    const std::vector<uint8_t> plainBytes = {
        0x03, 0x00, 0x00, 0x00,  // width
        0x02, 0x00, 0x00, 0x00,  // height
        0x01, 0x00, 0x00, 0x00,  // bbox left
        0x02, 0x00, 0x00, 0x00,  // bbox right
        0x03, 0x00, 0x00, 0x00,  // bbox bottom
        0x04, 0x00, 0x00, 0x00,  // bbox top
        0x01, 0x00, 0x00, 0x00,  // transparent
        0x00, 0x00, 0x00, 0x00,  // smooth
        0x01, 0x00, 0x00, 0x00,  // preload
        0x01, 0x00, 0x00, 0x00,  // bbox mode
        0x01, 0x00, 0x00, 0x00,  // precise
        0xFF, 0xFF, 0xFF, 0xFF,  // x origin -1
        0x02, 0x00, 0x00, 0x00,  // y origin
        0x02, 0x00, 0x00, 0x00,  // frame count
        0x44, 0x33, 0x22, 0x11,  // frame 0's page entry
        0x00, 0x00, 0x00, 0x00,  // frame 1: none
        0x01, 0x00, 0x00, 0x00,  // mask count
        0xA0, 0x60,              // the mask, one byte per row
        0x00, 0x00,              // padding to a multiple of 4
    };
    // The record sets no size, so the 1 x 1 here is its default, and the format version 1 is the
    // default of SpriteExtendedForm.
    const std::vector<uint8_t> extendedBytes = {
        0x01, 0x00, 0x00, 0x00,  // width
        0x01, 0x00, 0x00, 0x00,  // height
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // bbox
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // image flags
        0x00, 0x00, 0x00, 0x00,  // bbox mode
        0x00, 0x00, 0x00, 0x00,  // precise
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // origin
        0xFF, 0xFF, 0xFF, 0xFF,  // -1: the extended form
        0x01, 0x00, 0x00, 0x00,  // format version
        0x00, 0x00, 0x00, 0x00,  // kind: bitmap; no speed or frames outside layer-format data
        0x00, 0x00, 0x00, 0x00,  // mask count
    };
    struct Case {
        const char* what;
        uint32_t entry;
        const char* name;
        const std::vector<uint8_t>& bytes;
    };
    for (const Case& c : {Case{"plain", entries[0], "sprPlain", plainBytes},
                          Case{"extended", entries[2], "sprExtended", extendedBytes}}) {
        EXPECT_EQ(r.Text(r.U32(c.entry)), c.name) << c.what;
        const auto begin = r.Bytes().begin() + static_cast<std::ptrdiff_t>(c.entry + 4);
        // Checked before the copy, since building a vector from a range past the end would be
        // undefined.
        ASSERT_LE(c.entry + 4 + c.bytes.size(), r.Bytes().size()) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(c.bytes.size())), c.bytes) << c.what << " entry";
    }
    // 4 bytes of name and 72 of fields, mask and padding put the next entry 76 bytes on.
    EXPECT_EQ(entries[2], entries[0] + 4 + plainBytes.size()) << "the next entry starts after the padding";
    // The 16 bytes are the slot count and three offsets; the empty slot adds nothing beyond its
    // offset.
    EXPECT_EQ(sprt.size, 16 + 4 + plainBytes.size() + 4 + extendedBytes.size()) << "nothing else is in the chunk";
}

}  // namespace
