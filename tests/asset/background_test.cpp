/*
 * Builds small containers holding a BGND chunk, loads them and checks the background records that
 * result. One helper writes the container and keeps the offsets of its parts, so that a test can
 * overwrite a chosen field before loading. Plain data goes through Background_Load into a table
 * shared by the whole process, which the fixture frees after each test. Layer-format data is
 * parsed straight into a single CBackground, with the format passed as an argument.
 */
#include "runner/asset/background.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/background_chunks.h"
#include "tools/container_writer/texture_chunks.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The offsets here, those in entries included, count from the start of the container and not of
// the chunk, so they index bytes directly.
struct WrittenBackgrounds {
    Bytes bytes;
    uint32_t offset = 0;  // of the BGND data
    uint32_t length = 0;
    std::vector<uint32_t> pages;
    std::vector<uint32_t> entries;

    void PatchU32(uint32_t at, uint32_t value)
    {
        // Stores the value low byte first: 1000 (0x3E8) becomes E8 03 00 00. An offset outside the
        // container throws from at() instead of writing past the buffer.
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
    bool Load(std::string* error) const { return Background_Load(bytes, offset, length, error); }
};

// Two backgrounds with an empty slot between them; the page entry is 5 x 3.
WrittenBackgrounds WriteBackgrounds(bool layerFormat = false)
{
    ContainerWriter writer;
    WrittenBackgrounds w;
    TexturePageEntry page;
    page.width = page.cropWidth = page.fullWidth = 5;
    page.height = page.cropHeight = page.fullHeight = 3;
    // The page entry is written before the backgrounds because the sky record stores its offset.
    w.pages = WriteTpagChunk(writer, {page});
    BackgroundRecord sky;
    sky.name = "bgSky";
    sky.transparent = true;
    sky.preload = true;
    sky.pageEntry = w.pages[0];
    if (layerFormat) {
        BackgroundTileSet tiles;
        tiles.tileWidth = 2;
        tiles.tileHeight = 3;
        tiles.columns = 2;
        tiles.framesPerTile = 2;
        // Two tiles of two frames each need four ids, which is why the loaded record reports a
        // tile count of 2.
        tiles.tileIds = {7, 8, 9, 10};
        sky.tileSet = tiles;
    }
    BackgroundRecord blank;
    blank.name = "bgBlank";
    w.entries = WriteBgndChunk(writer, layerFormat, {sky, std::nullopt, blank});
    writer.WriteStringPool();
    const ContainerReader reader(writer.Finish());
    const ReadChunk chunk = reader.Chunk("BGND");
    w.bytes = reader.Bytes();
    w.offset = static_cast<uint32_t>(chunk.data);
    w.length = chunk.size;
    return w;
}

class BackgroundTable : public ::testing::Test {
protected:
    void TearDown() override { Background_Free(); }
};

TEST_F(BackgroundTable, EntriesBecomeNamedRecordsSizedByTheirPageEntry)
{
    const WrittenBackgrounds w = WriteBackgrounds();
    std::string error;
    ASSERT_TRUE(w.Load(&error)) << error;
    // The empty slot counts too, so bgBlank keeps index 2.
    ASSERT_EQ(Background_Count(), 3);
    const CBackground* sky = Background_Data(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->m_width, 5);
    EXPECT_EQ(sky->m_height, 3);
    EXPECT_TRUE(sky->m_transparent);
    EXPECT_FALSE(sky->m_smooth);
    EXPECT_TRUE(sky->m_preload);
    EXPECT_EQ(sky->m_tileWidth, 0) << "tile sets are read only from layer-format data";
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_STREQ(Background_Name(1), "<undefined>");
    EXPECT_EQ(Background_Data(2)->m_width, 0) << "no page entry, no size";
    EXPECT_EQ(Background_Find("bgBlank"), 2);
    EXPECT_EQ(Background_Find("bgNone"), -1);

    EXPECT_TRUE(Background_Delete(2));
    EXPECT_FALSE(Background_Exists(2));
    EXPECT_EQ(Background_Find("bgBlank"), -1);
    EXPECT_EQ(Background_Count(), 3) << "deleting keeps the count";
    // The slot is already empty, so a second delete reports false.
    EXPECT_FALSE(Background_Delete(2));
}

TEST_F(BackgroundTable, LayerFormatEntriesCarryTheirTileSet)
{
    Background_Free();
    const WrittenBackgrounds w = WriteBackgrounds(true);
    // The loader reads the tile set only when the game is of the layer format.
    std::string error;
    CBackground sky;
    ASSERT_TRUE(sky.LoadFromChunk(w.bytes, w.entries[0], true, &error)) << error;
    EXPECT_EQ(sky.m_tileWidth, 2);
    EXPECT_EQ(sky.m_tileHeight, 3);
    EXPECT_EQ(sky.m_tileColumns, 2);
    EXPECT_EQ(sky.m_framesPerTile, 2);
    EXPECT_EQ(sky.m_tileCount, 2);
    ASSERT_NE(sky.m_tileIds, nullptr);
    uint32_t last = 0;
    // The ids are held as raw bytes: 12 bytes in, after three ids of four bytes, starts the
    // fourth, 10.
    std::memcpy(&last, sky.m_tileIds + 12, 4);
    EXPECT_EQ(last, 10u);
}

TEST_F(BackgroundTable, MalformedChunksAreRefusedAndChangeNothing)
{
    const WrittenBackgrounds good = WriteBackgrounds();
    // Fills the table first, so that the checks after each refused load can tell an untouched
    // table from a cleared or half-filled one.
    ASSERT_TRUE(good.Load(nullptr));
    struct Case {
        const char* what;
        std::function<void(WrittenBackgrounds&)> spoil;
        const char* message;
        bool layerFormat = false;
    };
    // Each patch hits one field: the count at the chunk's start, the first entry's offset 4 bytes
    // on, or a field inside that entry, such as the page entry at 16. An offset of size - 8 still
    // lies inside the container but leaves only 8 bytes, too few to reach even that field.
    const Case cases[] = {
        {"a count beyond the chunk", [](WrittenBackgrounds& w) { w.PatchU32(w.offset, 1000); }, "claims 1000 backgrounds"},
        {"an entry past the container", [](WrittenBackgrounds& w) { w.PatchU32(w.offset + 4, static_cast<uint32_t>(w.bytes.size() - 8)); },
         "runs past the end"},
        {"a page entry past the container",
         [](WrittenBackgrounds& w) { w.PatchU32(w.entries[0] + 16, static_cast<uint32_t>(w.bytes.size() - 10)); }, "texture-page entry"},
        {"a name outside the container", [](WrittenBackgrounds& w) { w.PatchU32(w.entries[0], 0xFFFFFF00u); }, "name lies outside"},
        {"tile ids past the container", [](WrittenBackgrounds& w) { w.PatchU32(w.entries[0] + 48, 0x10000000u); }, "tile ids run past",
         true},
    };
    for (const Case& c : cases) {
        // A fresh container for each case keeps one patch from showing up in the next.
        WrittenBackgrounds w = WriteBackgrounds(c.layerFormat);
        c.spoil(w);
        std::string error;
        if (c.layerFormat) {
            CBackground record;
            EXPECT_FALSE(record.LoadFromChunk(w.bytes, w.entries[0], true, &error)) << c.what;
        } else {
            EXPECT_FALSE(w.Load(&error)) << c.what;
        }
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Background_Count(), 3) << c.what;
        EXPECT_EQ(Background_Find("bgSky"), 0) << c.what;
    }
}

}  // namespace
