/*
 * Checks how sprite entries are read from a container's SPRT chunk and what the resulting records
 * then work out: names, frames, masks, bounding boxes and radii. Containers are built in memory by
 * WriteSprites, which also hands back the file offsets of the entries, so a test can patch single
 * fields before loading. Loaded records borrow from the container bytes, so those bytes must stay
 * alive as long as the records are used. Tests on the SpriteTable fixture share the global sprite
 * table and game header, which the fixture resets, while the SpriteRecord tests work on local
 * sprites.
 */
#include "runner/asset/sprite.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/engine/container_loader.h"
#include "runner/graphics/bitmap32.h"
#include "tests/asset/sprite_fixture.h"
#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"

namespace {

using namespace spritefixture;
using Bytes = std::vector<uint8_t>;

// A container with two texture-page entries and a SPRT chunk.
struct WrittenSprites {
    // Loaded sprites keep pointers to their packed masks in here, so this object has to outlive
    // their use in the table.
    Bytes bytes;
    uint32_t offset = 0;  // of the SPRT data
    // Passed to the loader separately from the bytes, which lets a test claim a chunk longer or
    // shorter than the real one.
    uint32_t length = 0;
    std::vector<uint32_t> pages;
    // Container offsets of the sprite entries, indexed by slot with empty slots counted: in
    // ThreeSprites the walk sprite is entries[2].
    std::vector<uint32_t> entries;

    // Overwrites four bytes at an offset counted from the start of the container, not of the
    // chunk, lowest byte first: 1000 becomes E8 03 00 00. The cast to unsigned makes negative
    // values shift as their two's complement bits, so -2 becomes FE FF FF FF. An offset past the
    // end throws from at().
    void PatchI32(uint32_t at, int32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    bool Load(std::string* error) const { return Sprite_Load(bytes, offset, length, error); }
};

// The sprites are made by a function of the page offsets, which are known only
// once the TPAG chunk is written.
using SpriteList = std::vector<std::optional<SpriteRecord>>;

// Writes the page entries first, calls make with their offsets, then writes the sprites and the
// string pool. The finished bytes are read back through ContainerReader to find where the SPRT
// data landed. layerFormat has to agree with the major version in the game header when the result
// is loaded, as the loader takes the format from there.
WrittenSprites WriteSprites(const std::function<SpriteList(const std::vector<uint32_t>& pages)>& make, bool layerFormat = false)
{
    ContainerWriter writer;
    WrittenSprites w;
    TexturePageEntry page;
    page.width = 4;
    page.height = 4;
    // The two entries have equal content, so a test tells them apart by their offsets alone.
    w.pages = WriteTpagChunk(writer, {page, page});
    w.entries = WriteSprtChunk(writer, layerFormat, make(w.pages));
    writer.WriteStringPool();
    const ContainerReader reader(writer.Finish());
    const ReadChunk sprt = reader.Chunk("SPRT");
    w.bytes = reader.Bytes();
    w.offset = static_cast<uint32_t>(sprt.data);
    w.length = sprt.size;
    return w;
}

// Fills in size, frames and masks, and leaves every other field at the record's default for the
// caller to change.
SpriteRecord Plain(std::string name, int32_t width, int32_t height, std::vector<uint32_t> frames, std::vector<Mask> masks)
{
    SpriteRecord s;
    s.name = std::move(name);
    s.width = width;
    s.height = height;
    s.frames = std::move(frames);
    s.masks = std::move(masks);
    return s;
}

// Three plain sprites and an empty slot.
WrittenSprites ThreeSprites()
{
    return WriteSprites([](const std::vector<uint32_t>& pages) {
        SpriteRecord hero = Plain("sprHero", 3, 2, {pages[0]}, {MaskOf(3, 2, [](int x, int y) { return x == y; })});
        // Four different values, with top larger than bottom, so that a loader reading these
        // fields in another order cannot pass by chance.
        hero.bboxLeft = 1;
        hero.bboxRight = 2;
        hero.bboxBottom = 3;
        hero.bboxTop = 4;
        hero.transparent = true;
        hero.smooth = true;
        hero.bboxMode = 2;
        hero.precise = true;
        hero.xOrigin = 1;
        hero.yOrigin = -1;
        // Solid pixels sit in column 9 alone, which is in the second byte of each packed row. The
        // 0 among the frame offsets stands for a missing frame in the middle of the list.
        SpriteRecord walk = Plain("sprWalk", 10, 3, {pages[0], pages[1], 0, pages[1], pages[0]},
                                  {MaskOf(10, 3, [](int x, int) { return x == 9; })});
        walk.preload = true;
        SpriteRecord coin = Plain("sprCoin", 9, 1, {pages[1], pages[0]},
                                  {MaskOf(9, 1, [](int x, int) { return x == 8; }), MaskOf(9, 1, [](int x, int) { return x == 0; })});
        // The empty second slot shifts the later sprites: walk is index 2 and coin index 3, which
        // the tests below rely on.
        return SpriteList{hero, std::nullopt, walk, coin};
    });
}

class SpriteTable : public ::testing::Test {
protected:
    void SetUp() override { Sprite_Init(); }
    void TearDown() override
    {
        Sprite_Free();
        // One test changes the major version in this global header. Without the reset, later loads
        // would read their entries by the wrong format.
        GameData_Get().header = GameHeader{};
    }
};

TEST_F(SpriteTable, PlainEntriesBecomeNamedRecords)
{
    const WrittenSprites w = ThreeSprites();
    std::string error;
    ASSERT_TRUE(w.Load(&error)) << error;
    ASSERT_EQ(Sprite_Count(), 4) << "the empty slot counts";

    const CSprite* hero = Sprite_Data(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_STREQ(Sprite_Name(0), "sprHero");
    // This compares the pointers, where the line above compares the text.
    EXPECT_EQ(hero->m_name, Sprite_Name(0)) << "the record borrows the table's name";
    EXPECT_EQ(hero->m_index, 0);
    EXPECT_EQ(hero->m_width, 3);
    EXPECT_EQ(hero->m_height, 2);
    EXPECT_EQ(hero->m_bbox.left, 1);
    EXPECT_EQ(hero->m_bbox.right, 2);
    EXPECT_EQ(hero->m_bbox.bottom, 3);
    EXPECT_EQ(hero->m_bbox.top, 4) << "the entry stores left, right, bottom, top";
    EXPECT_TRUE(hero->m_transparent);
    EXPECT_TRUE(hero->m_smooth);
    EXPECT_FALSE(hero->m_preload);
    EXPECT_EQ(hero->m_bboxMode, 2);
    EXPECT_TRUE(hero->m_precise);
    EXPECT_EQ(hero->m_xOrigin, 1);
    EXPECT_EQ(hero->m_yOrigin, -1);
    EXPECT_EQ(hero->m_frameCount, 1);
    EXPECT_EQ(hero->m_frames, std::vector<uint32_t>{w.pages[0]});
    EXPECT_TRUE(hero->HasBorrowedEntries());
    EXPECT_TRUE(hero->m_separateMasks) << "one frame and one mask";
    EXPECT_FALSE(hero->m_masksReady) << "masks wait packed until the first test";
    EXPECT_EQ(hero->m_kind, SPRITE_KIND_BITMAP);

    const CSprite* walk = Sprite_Data(2);
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->m_frames, (std::vector<uint32_t>{w.pages[0], w.pages[1], 0, w.pages[1], w.pages[0]}))
        << "a frame offset of 0 stays a null frame";
    EXPECT_FALSE(walk->m_separateMasks) << "five frames share one mask";
    EXPECT_TRUE(walk->m_preload);
    EXPECT_FALSE(walk->m_transparent);
    EXPECT_TRUE(Sprite_Data(3)->m_separateMasks) << "two frames, two masks";

    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_EQ(Sprite_Data(1), nullptr);
    EXPECT_STREQ(Sprite_Name(1), "<undefined>") << "an empty slot has no name";
    // One below the first index, one past the last of the four slots, and one far outside.
    for (const int32_t outside : {-1, 4, 1000}) {
        EXPECT_FALSE(Sprite_Exists(outside));
        EXPECT_EQ(Sprite_Data(outside), nullptr);
        EXPECT_STREQ(Sprite_Name(outside), "<undefined>");
    }
    EXPECT_EQ(Sprite_Find("sprCoin"), 3);
    EXPECT_EQ(Sprite_Find("sprHero"), 0);
    EXPECT_EQ(Sprite_Find("sprhero"), -1) << "names are case-sensitive";
    EXPECT_EQ(Sprite_Find(""), -1);
    EXPECT_EQ(Sprite_Find(nullptr), -1);

    Sprite_Init();
    EXPECT_EQ(Sprite_Count(), 0) << "the reset empties the table";
    EXPECT_EQ(Sprite_Find("sprCoin"), -1) << "and the name map";
}

TEST_F(SpriteTable, AnEmptyChunkGivesAnEmptyTable)
{
    const WrittenSprites w = WriteSprites([](const std::vector<uint32_t>&) { return SpriteList{}; });
    std::string error;
    ASSERT_TRUE(w.Load(&error)) << error;
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(Sprite_Find("anything"), -1);
}

TEST_F(SpriteTable, UnpackedMasksMatchTheWrittenPixels)
{
    // Widths around the byte boundary, so rows are padded and masks and
    // entries follow one another at odd byte counts.
    const int32_t widths[] = {1, 7, 8, 9, 13, 17};
    const WrittenSprites w = WriteSprites([&](const std::vector<uint32_t>& pages) {
        SpriteList list;
        for (const int32_t width : widths) {
            std::vector<Mask> masks;
            for (int m = 0; m < 3; ++m) {
                // The pattern shifts with the mask number and the width, so a mask read from the
                // wrong place does not match. At width 9, row 0 of mask 0 is solid at x = 1, 5 (9
                // + 7x divides by 4 there), while mask 1 is solid at x = 2, 6.
                masks.push_back(MaskOf(width, 5, [&](int x, int y) { return (x * 7 + y * 3 + m * 5 + width) % 4 == 0; }));
            }
            list.push_back(Plain("spr" + std::to_string(width), width, 5, {pages[0], pages[1], pages[0]}, masks));
        }
        return list;
    });
    for (size_t i = 1; i < w.entries.size(); ++i) {
        // Mask data can end at any byte: 1 pixel wide, 5 rows and 3 masks take 15 bytes, so the
        // writer has to pad before the next entry.
        EXPECT_EQ((w.entries[i] - w.entries[i - 1]) % 4, 0u) << "entry " << i << " starts on a 4-byte boundary";
    }
    std::string error;
    ASSERT_TRUE(w.Load(&error)) << error;
    for (size_t i = 0; i < std::size(widths); ++i) {
        const int32_t width = widths[i];
        CSprite* sprite = Sprite_Data(static_cast<int32_t>(i));
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->m_packedMaskCount, 3);
        // One call expands all three masks, whichever frame it is given here as argument.
        sprite->UnpackMasks(0);
        ASSERT_TRUE(sprite->m_masksReady);
        ASSERT_EQ(sprite->m_masks.size(), 3u);
        for (int m = 0; m < 3; ++m) {
            const Mask expected = MaskOf(width, 5, [&](int x, int y) { return (x * 7 + y * 3 + m * 5 + width) % 4 == 0; });
            EXPECT_EQ(sprite->m_masks[static_cast<size_t>(m)].pixels, expected) << "mask " << m << " of the sprite " << width << " wide";
        }
        sprite->FreeMasks();
        EXPECT_FALSE(sprite->m_masksReady);
        EXPECT_TRUE(sprite->m_masks.empty());
    }
}

TEST_F(SpriteTable, TheExtendedFormReadsSpeedAndFramesOnlyInLayerFormatData)
{
    SpriteExtendedForm form;
    form.playbackSpeed = 12.5f;
    form.playbackSpeedType = 1;
    const Mask dot = MaskOf(2, 2, [](int x, int y) { return x == 1 && y == 1; });

    // The loader reads this global version to decide how far the extended form goes, so it must be
    // set before the load and match the layerFormat flag given to the writer.
    GameData_Get().header.majorVersion = 2;
    WrittenSprites layered = WriteSprites(
        [&](const std::vector<uint32_t>& pages) {
            SpriteRecord s = Plain("sprLayered", 2, 2, {pages[0], pages[1]}, {dot, dot});
            s.extended = form;
            return SpriteList{s};
        },
        true);
    std::string error;
    ASSERT_TRUE(layered.Load(&error)) << error;
    const CSprite* sprite = Sprite_Data(0);
    EXPECT_EQ(sprite->m_frameCount, 2);
    EXPECT_EQ(sprite->m_frames, layered.pages);
    EXPECT_EQ(sprite->m_playbackSpeed, 12.5f);
    EXPECT_EQ(sprite->m_playbackSpeedType, 1);
    EXPECT_EQ(sprite->m_packedMaskCount, 2);
    EXPECT_TRUE(sprite->m_separateMasks);

    GameData_Get().header.majorVersion = 1;
    const WrittenSprites old = WriteSprites([&](const std::vector<uint32_t>&) {
        // The same form with speed 12.5 goes into the record, but neither the speed nor any frame
        // is expected back, so the record must show 30 and no frames.
        SpriteRecord s = Plain("sprOld", 2, 2, {}, {dot});
        s.extended = form;
        return SpriteList{s};
    });
    ASSERT_TRUE(old.Load(&error)) << error;
    // The second load replaced the table's contents, so the pointer is fetched again.
    sprite = Sprite_Data(0);
    EXPECT_EQ(sprite->m_frameCount, 0) << "outside layer-format data the extended form has no frames";
    EXPECT_EQ(sprite->m_playbackSpeed, 30.0f) << "nor a playback speed";
    EXPECT_EQ(sprite->m_packedMaskCount, 1);
}

TEST(SpriteRecord, BoundingRadiusReachesTheFarthestCornerRoundedUp)
{
    struct Case {
        int32_t width, height, xOrigin, yOrigin, radius;
    };
    // In the third case the origin is 3 left of the image, so the right edge is 10 + 3 = 13 away
    // and the top and bottom are 2 away: sqrt(169 + 4) is about 13.2, rounded up to 14. In the
    // last case the bottom edge is 2147483647 + 65536 away, already more than an int32_t holds.
    const Case cases[] = {
        {64, 64, 32, 32, 46},  // ceil(sqrt(32^2 + 32^2))
        {64, 64, 0, 0, 91},    // the far corner is (64, 64), not (63, 63)
        {10, 4, -3, 2, 14},    // an origin left of the image
        {1, 1, 0, 0, 2},
        {30, 40, 0, 0, 50},    // an exact root is not rounded up further
        // Corners 2^32 - 1 from the origin: the squares overflow a signed
        // 64-bit product, and the radius saturates.
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX},
        {1, INT32_MAX, 0, -65536, INT32_MAX},
    };
    for (const Case& c : cases) {
        const WrittenSprites w = WriteSprites([&](const std::vector<uint32_t>&) {
            // No frames and no masks, so that sizes up to INT32_MAX need no pixel data in the
            // container.
            SpriteRecord s = Plain("spr", c.width, c.height, {}, {});
            s.xOrigin = c.xOrigin;
            s.yOrigin = c.yOrigin;
            return SpriteList{s};
        });
        CSprite sprite;
        std::string error;
        ASSERT_TRUE(sprite.LoadFromChunk(w.bytes, w.entries[0], &error)) << error;
        EXPECT_EQ(sprite.m_boundingRadius, c.radius) << c.width << " x " << c.height << " with origin (" << c.xOrigin
                                                     << ", " << c.yOrigin << ")";
        // The same rule when the box is recomputed.
        sprite.m_boundingRadius = 0;
        // The radius was zeroed first, so the value checked next must come from this call, which
        // has to work it out even for a sprite without frames.
        sprite.ComputeBoundingBox();
        EXPECT_EQ(sprite.m_boundingRadius, c.radius);
    }
}

// Box literals are given as left, top, right, bottom, unlike the order in a file entry, and all
// four edges are inclusive: an image 6 wide has right = 5.
void ExpectBox(const CSprite& sprite, SpriteRect box, const std::string& why)
{
    EXPECT_EQ(sprite.m_bbox.left, box.left) << why;
    EXPECT_EQ(sprite.m_bbox.top, box.top) << why;
    EXPECT_EQ(sprite.m_bbox.right, box.right) << why;
    EXPECT_EQ(sprite.m_bbox.bottom, box.bottom) << why;
}

TEST(SpriteRecord, BoundingBoxFollowsTheMode)
{
    CSprite sprite;
    // The opaque pixels are (2, 1) in the first frame and (4, 2) in the second, so neither frame
    // alone gives the expected box.
    GiveFrames(sprite, {{"......", "..#...", "......", "......"}, {"......", "......", "....#.", "......"}});
    sprite.ComputeBoundingBox();
    ExpectBox(sprite, {2, 1, 4, 2}, "automatic: the union of the frames' opaque pixels");

    sprite.m_transparent = false;
    sprite.ComputeBoundingBox();
    ExpectBox(sprite, {0, 0, 5, 3}, "a sprite that is not transparent covers its whole image");
    // Put back so that the return to automatic mode further down looks at the pixels again.
    sprite.m_transparent = true;

    sprite.SetBBoxMode(1);
    ExpectBox(sprite, {0, 0, 5, 3}, "full image");
    sprite.SetBoundingBox(1, 1, 2, 2);
    ExpectBox(sprite, {0, 0, 5, 3}, "a box is only set in manual mode");

    sprite.SetBBoxMode(2);
    ExpectBox(sprite, {0, 0, 5, 3}, "manual keeps the box it has");
    sprite.SetBoundingBox(1, 0, 3, 2);
    ExpectBox(sprite, {1, 0, 3, 2}, "manual takes the given box");
    // 3 is the first number past the valid modes 0 to 2.
    for (const int32_t wrong : {3, -1, 100}) {
        sprite.SetBBoxMode(wrong);
        EXPECT_EQ(sprite.m_bboxMode, 2) << "mode " << wrong << " is ignored";
        ExpectBox(sprite, {1, 0, 3, 2}, "an ignored mode changes nothing");
    }

    sprite.SetBBoxMode(0);
    ExpectBox(sprite, {2, 1, 4, 2}, "back to automatic");
    // No recomputation would give this box for a 6 x 4 image, so finding it unchanged proves that
    // the call returned early.
    sprite.m_bbox = {9, 9, 9, 9};
    sprite.SetBBoxMode(0);
    ExpectBox(sprite, {9, 9, 9, 9}, "setting the current mode recomputes nothing");
}

TEST(SpriteRecord, BoundingBoxOfTransparentOrFramelessSprites)
{
    CSprite sprite;
    GiveFrames(sprite, {{"....", "....", "...."}});
    sprite.ComputeBoundingBox();
    // The search starts with left and top at the last column and row and right and bottom at 0,
    // and with no opaque pixel nothing moves them. Left greater than right is thus how an empty
    // box shows.
    ExpectBox(sprite, {3, 2, 0, 0}, "no opaque pixel leaves left past right");

    // The bitmap is still attached: the frame count alone decides that there are no frames.
    sprite.m_frameCount = 0;
    sprite.ComputeBoundingBox();
    ExpectBox(sprite, {0, 0, 0, 0}, "a sprite without frames has a point box");
}

// Each case spoils one field of a good container; the load must fail naming
// the chunk and leave the table as it was.
TEST_F(SpriteTable, MalformedChunksAreRefusedAndChangeNothing)
{
    const WrittenSprites good = ThreeSprites();
    std::string error;
    ASSERT_TRUE(good.Load(&error)) << error;
    // Kept to show that a refused load leaves the very same record in place, not an equal one
    // built again.
    const CSprite* before = Sprite_Data(0);
    const auto size = static_cast<int32_t>(good.bytes.size());

    struct Case {
        const char* what;
        std::function<void(WrittenSprites&)> spoil;
        // A fragment the error text must contain, so that a case cannot pass by being refused for
        // another reason.
        const char* message;
    };
    // Offsets used below, from the start of an entry: 0 name, 4 width, 8 height, 56 frame count,
    // 60 the first frame. The mask count follows the frames, at 64 for the hero's one frame. A
    // frame count of -1 marks the extended form, in which 64 holds the kind instead.
    const uint32_t hero = good.entries[0];
    // With five frames of four bytes each, the mask count is at 60 + 20 = 80.
    const uint32_t walk = good.entries[2];
    // Some cases need the loader to check more than a start offset: size - 8 and size - 10 lie
    // inside the container, but the entry there would not fit. A mask of width 0 takes no bytes,
    // so a size check would let 2^30 of them through, and the limit by frame count has to stop it.
    // The 5 masks of 10 x 16777216 need 2 bytes a row, about 168 million bytes in all.
    const Case cases[] = {
        {"a count larger than the chunk", [&](WrittenSprites& w) { w.PatchI32(w.offset, 1000); }, "claims 1000 sprites"},
        {"an entry outside the container", [&](WrittenSprites& w) { w.PatchI32(w.offset + 4, size - 8); }, "runs past the end"},
        {"a name outside the container", [&](WrittenSprites& w) { w.PatchI32(hero, size + 100); }, "name"},
        {"a negative width", [&](WrittenSprites& w) { w.PatchI32(hero + 4, -3); }, "negative"},
        {"a frame count below -1", [&](WrittenSprites& w) { w.PatchI32(hero + 56, -2); }, "frame count -2"},
        {"a huge frame count", [&](WrittenSprites& w) { w.PatchI32(walk + 56, 0x7FFFFFFF); }, "frames run past"},
        {"a frame outside the container", [&](WrittenSprites& w) { w.PatchI32(walk + 60, size - 10); }, "texture-page entry"},
        {"masks past the container", [&](WrittenSprites& w) { w.PatchI32(walk + 8, 1 << 24), w.PatchI32(walk + 80, 5); },
         "5 masks of 10 x 16777216 run past"},
        {"empty masks by the billion", [&](WrittenSprites& w) { w.PatchI32(hero + 4, 0), w.PatchI32(hero + 64, 1 << 30); },
         "more than its 1 frames"},
        {"a height too large for the masks", [&](WrittenSprites& w) { w.PatchI32(hero + 8, 0x7FFFFFFF); }, "run past"},
        {"an unknown kind", [&](WrittenSprites& w) { w.PatchI32(hero + 56, -1), w.PatchI32(hero + 64, 7); }, "kind 7"},
        {"a vector sprite with no vector data", [&](WrittenSprites& w) { w.PatchI32(hero + 56, -1), w.PatchI32(hero + 64, 1); }, "its vector"},
        {"a length past the container", [&](WrittenSprites& w) { w.length = static_cast<uint32_t>(size); }, "past the container"},
        {"a chunk too short for its count", [&](WrittenSprites& w) { w.length = 3; }, "too short"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the faults do not add up.
        WrittenSprites bad = good;
        c.spoil(bad);
        error.clear();
        EXPECT_FALSE(bad.Load(&error)) << c.what << " must be refused";
        // Position 0 means the message starts with these words, not merely that it contains them.
        EXPECT_EQ(error.find("The SPRT chunk is malformed"), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Sprite_Count(), 4) << c.what << " leaves the table as it was";
        EXPECT_EQ(Sprite_Data(0), before) << c.what;
        EXPECT_EQ(Sprite_Find("sprWalk"), 2) << c.what;
    }
}

TEST_F(SpriteTable, AMaskCountBelowOneMeansNoMasks)
{
    WrittenSprites w = ThreeSprites();
    w.PatchI32(w.entries[0] + 64, -1);  // the hero's mask count, after its one frame
    std::string error;
    ASSERT_TRUE(w.Load(&error)) << "a negative mask count is no mask, not a malformed entry: " << error;
    CSprite* hero = Sprite_Data(0);
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->m_packedMaskCount, -1) << "the count is kept as read";
    EXPECT_EQ(hero->m_packedMasks, nullptr);
    EXPECT_TRUE(hero->m_separateMasks) << "separate masks is only decided when there are masks";
    // Calling this without packed masks is allowed and must leave the record unchanged.
    hero->UnpackMasks(0);
    EXPECT_FALSE(hero->m_masksReady) << "there is nothing to expand";
    EXPECT_TRUE(hero->m_masks.empty());
}

TEST_F(SpriteTable, ClearResetsTheRecordButKeepsPlaybackSpeedAndSeparateMasks)
{
    const WrittenSprites w = ThreeSprites();
    CSprite sprite;
    std::string error;
    ASSERT_TRUE(sprite.LoadFromChunk(w.bytes, w.entries[2], &error)) << error;  // five frames, one mask
    ASSERT_FALSE(sprite.m_separateMasks);
    sprite.UnpackMasks(0);
    // The values set from here on differ from those Clear restores, so a field that it forgets
    // shows up. Width and height already differ, at 10 and 3 from the load.
    sprite.m_playbackSpeed = 12.0f;
    sprite.m_index = 7;
    sprite.m_transparent = false;
    sprite.m_smooth = true;
    sprite.m_preload = false;
    sprite.m_precise = false;
    sprite.m_bboxMode = 2;
    sprite.m_bbox = {1, 2, 3, 4};
    sprite.m_xOrigin = 5;
    sprite.m_yOrigin = 6;

    sprite.Clear();
    EXPECT_EQ(sprite.m_frameCount, 0);
    EXPECT_TRUE(sprite.m_frames.empty()) << "borrowed frames are dropped";
    EXPECT_TRUE(sprite.m_bitmaps.empty());
    EXPECT_TRUE(sprite.m_textures.empty());
    ExpectBox(sprite, {0, 0, 0, 0}, "the box is reset");
    EXPECT_EQ(sprite.m_width, 1);
    EXPECT_EQ(sprite.m_height, 1);
    EXPECT_TRUE(sprite.m_transparent);
    EXPECT_FALSE(sprite.m_smooth);
    EXPECT_TRUE(sprite.m_preload);
    EXPECT_EQ(sprite.m_bboxMode, 0);
    EXPECT_TRUE(sprite.m_precise);
    EXPECT_EQ(sprite.m_xOrigin, 0);
    EXPECT_EQ(sprite.m_yOrigin, 0);
    EXPECT_FALSE(sprite.m_masksReady) << "expanded masks are freed";
    EXPECT_TRUE(sprite.m_masks.empty());
    EXPECT_EQ(sprite.m_name, nullptr);
    EXPECT_EQ(sprite.m_index, 0);
    EXPECT_EQ(sprite.m_kind, SPRITE_KIND_BITMAP);
    // Code that reuses a cleared record therefore carries over this speed and the mask sharing of
    // the sprite it held before.
    EXPECT_EQ(sprite.m_playbackSpeed, 12.0f) << "the playback speed is kept";
    EXPECT_FALSE(sprite.m_separateMasks) << "separate masks is kept";
}

// Every word of the chunk replaced by awkward values: each load either
// succeeds with masks that fit their sprites or is refused as malformed (and
// under the sanitizers, never reads outside the container).
TEST_F(SpriteTable, NoSpoiledWordIsReadPastTheContainer)
{
    const WrittenSprites good = ThreeSprites();
    const auto size = static_cast<int32_t>(good.bytes.size());
    // Besides the extremes, the values near the container's size act as offsets that start inside
    // it but leave too little room for what should follow.
    const int32_t values[] = {0, 1, -1, 7, 0x7FFFFFFF, INT32_MIN, size - 1, size - 60, 1 << 20};
    int refused = 0;
    // Steps through whole words of the SPRT data, so counts, offsets, entry fields and mask bytes
    // each get a turn.
    for (uint32_t at = good.offset; at + 4 <= good.offset + good.length; at += 4) {
        for (const int32_t value : values) {
            WrittenSprites bad = good;
            bad.PatchI32(at, value);
            std::string error;
            if (!bad.Load(&error)) {
                ++refused;
                EXPECT_EQ(error.find("The SPRT chunk is malformed"), 0u) << "word at " << at << " = " << value << ": " << error;
                continue;
            }
            for (int32_t i = 0; i < Sprite_Count(); ++i) {
                CSprite* sprite = Sprite_Data(i);
                if (sprite == nullptr) continue;
                sprite->UnpackMasks(0);
                for (const SpriteMask& mask : sprite->m_masks) {
                    // Masks are expanded to one byte a pixel. The factors are widened first,
                    // because a spoiled width times height can overflow int32_t.
                    ASSERT_EQ(mask.pixels.size(), static_cast<size_t>(sprite->m_width) * static_cast<size_t>(sprite->m_height))
                        << "word at " << at << " = " << value;
                }
                SpritePlacement placement;
                // The box reaches past the sprites on every side, so the queries also try
                // positions outside the mask. Their answers are ignored; what matters is which
                // memory they touch.
                placement.bbox = {-2, -2, 12, 4};
                sprite->PointCollision(placement, 1, 1);
                sprite->RectangleCollision(placement, {-2, -2, 12, 4});
            }
            // Later cases spoil the good chunk afresh.
            ASSERT_TRUE(good.Load(&error)) << error;
        }
    }
    // Without this, a loader that accepted nearly everything could go through the loop with hardly
    // any refusal checked.
    EXPECT_GT(refused, 20) << "many spoiled words must be refused";
}

TEST_F(SpriteTable, TheChunkWalkLoadsTheSprites)
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    WriteSprtChunk(writer, false, {Plain("sprBlock", 2, 2, {}, {MaskOf(2, 2, [](int, int) { return true; })})});
    writer.WriteStringPool();
    const Bytes container = writer.Finish();
    // The headers have to be scanned first: LoadGameData takes no arguments and works on the
    // container that the scan accepted.
    ASSERT_TRUE(Runner_ScanHeaders(container.data(), container.size()).ok);
    const LoadResult walked = LoadGameData();
    ASSERT_TRUE(walked.ok) << walked.message;
    EXPECT_EQ(Sprite_Find("sprBlock"), 0) << "SPRT is read by the chunk walk";
    CSprite* sprite = Sprite_Data(0);
    ASSERT_NE(sprite, nullptr);
    sprite->UnpackMasks(0);
    EXPECT_EQ(sprite->m_masks.at(0).pixels, (Mask{1, 1, 1, 1})) << "masks point into the loader's copy";
    Runner_UnloadGame();

    // The walk empties the table first, so a game without sprites keeps none
    // of the previous game's.
    const WrittenSprites earlier = ThreeSprites();
    std::string error;
    // Fills the table directly, not through the chunk walk, so that it holds sprites when the next
    // game is loaded.
    ASSERT_TRUE(earlier.Load(&error)) << error;
    // This container has no SPRT chunk at all, so no sprite load can replace the old table, and
    // the reset at the start of the walk has to empty it.
    ContainerWriter bare;
    WriteGen8Chunk(bare, Gen8Header{});
    bare.WriteStringPool();
    const Bytes spriteless = bare.Finish();
    ASSERT_TRUE(Runner_ScanHeaders(spriteless.data(), spriteless.size()).ok);
    const LoadResult again = LoadGameData();
    ASSERT_TRUE(again.ok) << again.message;
    EXPECT_EQ(Sprite_Count(), 0) << "the walk's reset emptied the table";
    EXPECT_EQ(Sprite_Find("sprHero"), -1);
    Runner_UnloadGame();
}

}  // namespace
