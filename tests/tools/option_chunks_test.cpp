/*
 * Writes option and language chunks into an in-memory container, reads them back and checks fields
 * at fixed byte offsets. The tests fill a plain record, hand it to a Write…Chunk function, and
 * pass the bytes from Finish() to a ContainerReader. Chunk fields hold references to text rather
 * than the text itself, so the string pool is written after the chunk and before Finish() wherever
 * a text is checked. Malformed records are expected to throw ContainerWriterError.
 */
#include "tools/container_writer/option_chunks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tools/container_reader/container_reader.h"

namespace {

TEST(OptionChunks, NewLayoutDefaultsAreThisGamesOptions)
{
    ContainerWriter writer;
    WriteOptnChunk(writer, OptionsChunk{});
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk optn = r.Chunk("OPTN");
    // The chunk's data position is counted from the start of the container, so adding a field's
    // offset gives an address the reader takes directly.
    const size_t d = optn.data;

    EXPECT_EQ(r.U32(d + 0), 0x80000000u) << "new-layout marker";
    EXPECT_EQ(r.U32(d + 4), 2u) << "layout version";
    EXPECT_EQ(r.U32(d + 8), 0x00CC7A17u) << "this game's option flags";
    EXPECT_EQ(r.I32(d + 16), -1) << "scale word";
    EXPECT_EQ(r.U32(d + 20), 0u) << "window colour";
    EXPECT_EQ(r.U32(d + 56), 255u);
    ASSERT_EQ(r.U32(d + 60), 2u) << "two option constants";
    EXPECT_EQ(r.Text(r.U32(d + 64)), "@@SleepMargin");
    EXPECT_EQ(r.Text(r.U32(d + 68)), "1");
    EXPECT_EQ(r.Text(r.U32(d + 72)), "@@DrawColour");
    EXPECT_EQ(r.Text(r.U32(d + 76)), "4294967295");
    // 64 bytes of fixed words, the constant count at 60 included, then 8 bytes for each of two
    // name and value pairs: 64 + 2 * 8 = 80.
    EXPECT_EQ(optn.size, 80u);
}

TEST(OptionChunks, NewLayoutWordsSitAtTheirOffsets)
{
    OptionsChunk o;
    o.layoutVersion = 3;
    o.flags = kOptnChangeDisplayMode | kOptnFastCollision;
    // Most words from here on are given their own byte offset as value, so the loop below can
    // check them alike and two swapped fields show up. Scale, colour and the flag at 56 are
    // checked apart.
    o.unread12 = 12;
    o.scale = 100;
    o.windowColour = 0xFFFFFF;
    o.colourDepth = 24;
    o.resolution = 28;
    o.frequency = 32;
    o.stored36 = 36;
    o.stored40 = 40;
    o.unread44 = 44;
    o.unread48 = 48;
    o.containerOffset = 52;
    // The default record writes 255 here, so 0 shows that the field is taken from the record.
    o.storedFlag56 = 0;
    o.constants = {{"VersionMajor", "1"}};
    ContainerWriter writer;
    WriteOptnChunk(writer, o);
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const size_t d = r.Chunk("OPTN").data;

    EXPECT_EQ(r.U32(d + 4), 3u);
    EXPECT_EQ(r.U32(d + 8), 0x4000080u);
    EXPECT_EQ(r.U32(d + 20), 0xFFFFFFu);
    for (uint32_t offset : {12u, 24u, 28u, 32u, 36u, 40u, 44u, 48u, 52u}) {
        EXPECT_EQ(r.U32(d + offset), offset) << "word at offset " << offset;
    }
    EXPECT_EQ(r.I32(d + 16), 100);
    EXPECT_EQ(r.U32(d + 56), 0u);
    EXPECT_EQ(r.U32(d + 60), 1u);
    EXPECT_EQ(r.Text(r.U32(d + 64)), "VersionMajor");
}

TEST(OptionChunks, OldLayoutIsWordsByOffsetThenConstantsAt140)
{
    OldOptionsChunk o;
    o.SetWord(0, 1);
    o.SetWord(32, 0x00FF00);
    // The highest option word: words at 0 to 136 fill 140 bytes, and the constant count comes
    // directly after them.
    o.SetWord(136, 7);
    o.constants = {{"@@SleepMargin", "5"}};
    ContainerWriter writer;
    WriteOldOptnChunk(writer, o);
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk optn = r.Chunk("OPTN");

    EXPECT_EQ(r.U32(optn.data + 0), 1u) << "full screen word";
    EXPECT_EQ(r.U32(optn.data + 32), 0x00FF00u) << "window colour word";
    EXPECT_EQ(r.U32(optn.data + 136), 7u);
    EXPECT_EQ(r.U32(optn.data + 140), 1u) << "constant count";
    EXPECT_EQ(r.Text(r.U32(optn.data + 144)), "@@SleepMargin");
    EXPECT_EQ(r.Text(r.U32(optn.data + 148)), "5");
    // 140 bytes of words, 4 for the count and 8 for the one constant.
    EXPECT_EQ(optn.size, 152u);

    EXPECT_THROW(o.SetWord(140, 1), ContainerWriterError) << "140 is the constant count, not an option word";
    EXPECT_THROW(o.SetWord(6, 1), ContainerWriterError) << "words sit at multiples of 4";
}

TEST(OptionChunks, LanguageTablesReferenceTheirTexts)
{
    LanguageChunk l;
    l.entryNames = {"title", "start"};
    l.languages = {{"English", "GB", {"Zorbit", "Start"}}, {"Português", "BR", {"Zorbit", "Começar"}}};
    ContainerWriter writer;
    WriteLangChunk(writer, l);
    writer.WriteStringPool();
    const ContainerReader r(writer.Finish());
    const ReadChunk lang = r.Chunk("LANG");
    const size_t d = lang.data;

    EXPECT_EQ(r.U32(d + 0), 1u);
    EXPECT_EQ(r.U32(d + 4), 2u) << "language count";
    EXPECT_EQ(r.U32(d + 8), 2u) << "entry count";
    EXPECT_EQ(r.Text(r.U32(d + 12)), "title");
    EXPECT_EQ(r.Text(r.U32(d + 16)), "start");
    // Skips the 12-byte header, two entry names and the whole first language, which takes a name,
    // a region and two texts: 12 + 8 + 16 puts the second language at 36.
    const size_t second = d + 12 + 4 * 2 + 4 * (2 + 2);
    EXPECT_EQ(r.Text(r.U32(second)), "Português");
    EXPECT_EQ(r.Text(r.U32(second + 4)), "BR");
    EXPECT_EQ(r.Text(r.U32(second + 12)), "Começar");
    // Compares the references, not the texts: the first language starts at 20, so its first text
    // is at 28.
    EXPECT_EQ(r.U32(second + 8), r.U32(d + 28)) << "\"Zorbit\" is stored once for both languages";
    EXPECT_EQ(lang.size, 12u + 8 + 2 * 16);

    l.languages[1].texts.pop_back();
    ContainerWriter refused;
    // Caught by hand rather than with EXPECT_THROW because the message has to name the language
    // and both counts.
    try {
        WriteLangChunk(refused, l);
        ADD_FAILURE() << "a language missing a text must be refused";
    } catch (const ContainerWriterError& e) {
        EXPECT_THAT(e.what(), testing::HasSubstr("\"Português\" has 1 texts for 2 entries"));
    }
}

TEST(OptionChunks, EmptyLanguageChunkHasOnlyItsCounts)
{
    ContainerWriter writer;
    WriteLangChunk(writer, LanguageChunk{});
    // No string pool is needed, since an empty chunk refers to no text.
    const ContainerReader r(writer.Finish());
    const ReadChunk lang = r.Chunk("LANG");
    EXPECT_EQ(lang.size, 12u);
    EXPECT_EQ(r.U32(lang.data + 4), 0u);
    EXPECT_EQ(r.U32(lang.data + 8), 0u);
}

}  // namespace
