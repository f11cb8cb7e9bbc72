/*
 * Builds small files in memory, hands the bytes from Finish to a ContainerReader and compares what
 * comes back with offsets worked out by hand. The positions follow from the framing: 8 bytes for
 * the outer tag and size, then 8 for a chunk's own tag and size, so the first chunk's data begins
 * at offset 16. A writer takes fields only between BeginChunk and EndChunk, and Finish comes last
 * because it reports labels and texts still unresolved. The last test breaks these rules one at a
 * time and checks the error text.
 */
#include "tools/container_writer/container_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tools/container_reader/container_reader.h"

namespace {

// Copies count bytes from file offset at. Nothing checks the range, so at + count must not pass
// the end of the reader's bytes.
std::vector<uint8_t> Slice(const ContainerReader& reader, size_t at, size_t count)
{
    return {reader.Bytes().begin() + static_cast<std::ptrdiff_t>(at),
            reader.Bytes().begin() + static_cast<std::ptrdiff_t>(at + count)};
}

TEST(ContainerWriter, FramesChunksInOrderWithLittleEndianFields)
{
    ContainerWriter writer;
    writer.BeginChunk("AAAA");
    writer.PutU8(0x11);
    writer.PutU16(0x2233);
    writer.PutU32(0x44556677);
    writer.PutI32(-2);
    writer.PutU64(0x0102030405060708);
    writer.PutF32(1.5f);
    writer.EndChunk();
    writer.PutEmptyChunk("DAFL");
    writer.BeginChunk("BBBB");
    writer.PutU8(9);
    writer.PutU8(9);
    // AlignTo counts from the start of the file, not of the chunk. Two bytes bring the position
    // from 55 to 57, so three zeros follow; aligning within the chunk would add only two and give
    // size 4.
    writer.AlignTo(4);
    writer.EndChunk();
    const ContainerReader reader(writer.Finish());

    EXPECT_EQ(reader.Tag(0), "FORM");
    EXPECT_EQ(reader.U32(4), reader.Bytes().size() - 8) << "FORM size must be the file length - 8";
    const std::vector<ReadChunk> chunks = reader.Chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].tag, "AAAA");
    EXPECT_EQ(chunks[0].size, 1u + 2 + 4 + 4 + 8 + 4);
    EXPECT_EQ(chunks[1].tag, "DAFL");
    EXPECT_EQ(chunks[1].size, 0u);
    EXPECT_EQ(chunks[2].tag, "BBBB");
    // AAAA's 23 bytes end at 39 and DAFL's bare header at 47, so BBBB's header ends at 55. No
    // padding goes between chunks, even at odd offsets.
    EXPECT_EQ(chunks[2].data, 55u);
    EXPECT_EQ(chunks[2].size, 5u) << "two bytes at offset 55 padded to offset 60, a multiple of 4";
    EXPECT_EQ(reader.U8(chunks[2].data + 4), 0) << "padding is zeros";

    // The fields lie without gaps, lowest byte first: -2 is stored as FE FF FF FF, and 1.5f, whose
    // bits are 0x3FC00000, as 00 00 C0 3F.
    const std::vector<uint8_t> expected = {0x11, 0x33, 0x22, 0x77, 0x66, 0x55, 0x44, 0xFE, 0xFF, 0xFF, 0xFF,
                                           0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(Slice(reader, chunks[0].data, chunks[0].size), expected);
}

TEST(ContainerWriter, ReversedFormTagIsWrittenOnRequest)
{
    ContainerWriter writer("MROF");
    writer.PutEmptyChunk("GEN8");
    const ContainerReader reader(writer.Finish());
    EXPECT_EQ(reader.Tag(0), "MROF");
    // An empty chunk still takes its 8-byte header, and that is all the outer size covers here.
    EXPECT_EQ(reader.U32(4), 8u);
}

TEST(ContainerWriter, LabelsResolveWhetherDefinedBeforeOrAfterTheirReferences)
{
    ContainerWriter writer;
    writer.BeginChunk("LIST");
    // The list puts its count at 16 and its two pointers at 20 and 24, whose values depend on
    // labels defined later. The records are then written in reverse order, so pointers that merely
    // followed the writing order would be caught.
    const std::vector<Label> records = writer.PutPointerList(2, "record");
    const Label tail = writer.NewLabel("tail");
    const size_t relativeField = writer.Position();
    writer.PutRelativeOffsetTo(tail);
    writer.DefineLabel(records[1]);
    writer.PutU32(0xB1);
    const Label first = writer.LabelHere("first");
    // Two labels may name the same place: first and records[0] both stand at 36.
    writer.DefineLabel(records[0]);
    writer.PutU32(0xA0);
    const size_t backField = writer.Position();
    writer.PutOffsetTo(first);
    writer.PutRelativeOffsetTo(first);
    writer.DefineLabel(tail);
    writer.PutU32(0xEE);
    writer.EndChunk();
    const ContainerReader reader(writer.Finish());

    const ReadChunk list = reader.Chunk("LIST");
    ASSERT_EQ(reader.U32(list.data), 2u) << "pointer list starts with its count";
    EXPECT_EQ(reader.U32(reader.U32(list.data + 4)), 0xA0u) << "record 0 points at its record";
    EXPECT_EQ(reader.U32(reader.U32(list.data + 8)), 0xB1u) << "record 1 points at its record";
    EXPECT_EQ(reader.U32(reader.U32(backField)), 0xA0u) << "backward absolute reference";
    // This field lies at 44 and first at 36, so it holds 36 - 44 = -8. The forward one at 28 holds
    // 48 - 28 = 20.
    EXPECT_EQ(reader.I32(backField + 4), -8) << "backward relative reference counts from its own field";
    EXPECT_EQ(reader.U32(relativeField + static_cast<size_t>(reader.I32(relativeField))), 0xEEu)
        << "forward relative reference";
}

TEST(ContainerWriter, PatchedCountKeepsItsPlace)
{
    ContainerWriter writer;
    writer.BeginChunk("CNTS");
    // ReserveU32 returns the field's file offset, 16 here, which serves both PatchU32 and the
    // reader. The patch comes after the 7 is written at 20 and must change only the four reserved
    // bytes.
    const size_t count = writer.ReserveU32();
    writer.PutU32(7);
    writer.PatchU32(count, 1);
    writer.EndChunk();
    const ContainerReader reader(writer.Finish());
    EXPECT_EQ(reader.U32(count), 1u);
    EXPECT_EQ(reader.U32(count + 4), 7u);
}

TEST(ContainerWriter, TextsAreStoredOnceAndReferencesPointAtTheirFirstCharacter)
{
    ContainerWriter writer;
    writer.BeginChunk("REFS");
    const size_t refs = writer.Position();
    writer.PutStringRef("hero");
    writer.PutStringRef("");
    writer.PutStringRef("hero");
    writer.PutOptionalStringRef(std::optional<std::string>("olá"));
    writer.PutOptionalStringRef(std::nullopt);
    // Interning a known text returns its place in the pool and adds no entry: "hero" is 0, the
    // empty text 1 and "olá" 2.
    EXPECT_EQ(writer.InternString("hero"), 0u);
    EXPECT_EQ(writer.InternString("olá"), 2u);
    writer.EndChunk();
    writer.WriteStringPool();
    writer.BeginChunk("LATE");
    writer.PutStringRef("olá");  // already placed, so it may follow the pool
    writer.EndChunk();
    const ContainerReader reader(writer.Finish());

    EXPECT_EQ(reader.PoolTexts(), (std::vector<std::string>{"hero", "", "olá"})) << "one entry per distinct text, in order of first use";
    EXPECT_EQ(reader.Text(reader.U32(refs)), "hero");
    EXPECT_EQ(reader.Text(reader.U32(refs + 4)), "");
    EXPECT_EQ(reader.U32(refs + 8), reader.U32(refs)) << "both uses of \"hero\" name the same entry";
    EXPECT_EQ(reader.Text(reader.U32(refs + 12)), "olá");
    // A missing text differs from an empty one: nullopt gives 0, while "" has a pool entry and a
    // real offset.
    EXPECT_EQ(reader.U32(refs + 16), 0u) << "no text is offset 0";
    EXPECT_EQ(reader.U32(reader.Chunk("LATE").data), reader.U32(refs + 12));

    const uint32_t hero = reader.U32(refs);
    EXPECT_EQ(reader.U32(hero - 4), 4u) << "the length precedes the text";
    EXPECT_EQ(reader.U8(hero + 4), 0) << "the text ends in a 0 byte";
    EXPECT_EQ(reader.U32(reader.U32(refs + 12) - 4), 4u) << "length counts UTF-8 bytes";
}

// One wrong use of the writer and a part of the error text it must produce; name identifies the
// case in failure output.
struct MisuseCase {
    const char* name;
    std::function<void(ContainerWriter&)> misuse;
    const char* message;
};

TEST(ContainerWriter, MisuseFailsWithAClearMessage)
{
    // Unresolved labels, an open chunk and a missing pool only show at Finish, so those cases call
    // it; the others must fail at the wrong call itself. The messages give file offsets: a first
    // chunk's data starts at 0x10, where a pointer list puts its count, so entry 0 is at 0x14.
    const std::vector<MisuseCase> cases = {
        {"unresolved label", [](ContainerWriter& w) { w.BeginChunk("OBJT"); w.PutOffsetTo(w.NewLabel("object 3")); w.EndChunk(); w.Finish(); },
         "label \"object 3\" is referenced at 0x10 but never defined"},
        {"unresolved pointer-list entry", [](ContainerWriter& w) { w.BeginChunk("ROOM"); w.PutPointerList(1, "room"); w.EndChunk(); w.Finish(); },
         "label \"room 0\" is referenced at 0x14 but never defined"},
        {"label defined twice", [](ContainerWriter& w) { w.BeginChunk("OBJT"); Label l = w.LabelHere("x"); w.PutU32(0); w.DefineLabel(l); },
         "label \"x\" defined twice"},
        {"label not made by the writer", [](ContainerWriter& w) { w.BeginChunk("OBJT"); w.PutOffsetTo(Label{}); }, "not made by this writer"},
        {"field outside a chunk", [](ContainerWriter& w) { w.PutU32(1); }, "outside a chunk"},
        {"nested chunk", [](ContainerWriter& w) { w.BeginChunk("SPRT"); w.BeginChunk("BGND"); }, "begun while chunk \"SPRT\" is still open"},
        {"end without begin", [](ContainerWriter& w) { w.EndChunk(); }, "EndChunk outside a chunk"},
        {"short tag", [](ContainerWriter& w) { w.BeginChunk("GEN"); }, "must be exactly 4 bytes"},
        {"chunk open at finish", [](ContainerWriter& w) { w.BeginChunk("TPAG"); w.Finish(); }, "chunk \"TPAG\" is still open"},
        {"texts without a pool", [](ContainerWriter& w) { w.BeginChunk("SCPT"); w.PutStringRef("main"); w.EndChunk(); w.Finish(); },
         "referenced (first \"main\") but no STRG chunk was written"},
        {"new text after the pool", [](ContainerWriter& w) { w.WriteStringPool(); w.BeginChunk("TXTR"); w.PutStringRef("late"); },
         "text \"late\" is used after the STRG chunk was written"},
        {"pool twice", [](ContainerWriter& w) { w.WriteStringPool(); w.WriteStringPool(); }, "already written"},
        {"use after finish", [](ContainerWriter& w) { w.Finish(); w.BeginChunk("GEN8"); }, "already finished"},
    };
    // Each case gets a new writer, so an open chunk or a finished file left by one cannot affect
    // the next. An exception of another type is not caught here and fails the test.
    for (const MisuseCase& c : cases) {
        ContainerWriter writer;
        try {
            c.misuse(writer);
            ADD_FAILURE() << c.name << ": expected the writer to refuse";
        } catch (const ContainerWriterError& e) {
            EXPECT_THAT(e.what(), testing::HasSubstr(c.message)) << c.name;
        }
    }
}

}  // namespace
