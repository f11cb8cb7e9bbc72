/*
 * Checks how textures get their ids and pixels: slots are handed out, freed and reused, and filled
 * from blank sizes, raw pixels, raw blobs, image files or the built-in images. An id leads to a
 * slot, and the slot to a device texture that may be absent, so the tests ask GR_Texture_Exists
 * and GR_Texture_Get separately. The table is state shared by the calls of a test, which is why
 * the order of creating and freeing decides the ids expected. The embedded image list is separate:
 * it is loaded from a chunk of a container, searched by name, and freed by its test.
 */
#include "runner/graphics/texture_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/graphics/builtin_images.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/image_decode.h"
#include "runner/core/memory_manager.h"
#include "tests/graphics/recording_fixture.h"
#include "tools/container_writer/png_image.h"

namespace {

class TextureTable : public RecordingTest {
protected:
    DeviceCaps Caps() const override
    {
        DeviceCaps caps = RecordingDevice::DefaultCaps();
        // Low enough that a request for 1500 has to be cut; the other capabilities stay at the
        // recording device's defaults.
        caps.maxTextureWidth = caps.maxTextureHeight = 1024;
        return caps;
    }
};

TEST_F(TextureTable, SizesRoundToPowersOfTwoAndFreedIdsAreReused)
{
    const int a = GR_Texture_Create(100, 60, false, false, 0);
    DeviceTexture* texture = GR_Texture_Get(a);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, 128);
    EXPECT_EQ(texture->height, 64);
    // The answer is the part of the rounded texture that the requested size fills: 100 / 128 =
    // 0.78125 across and 60 / 64 = 0.9375 down.
    EXPECT_DOUBLE_EQ(GR_Texture_GetWidth(a), 0.78125);
    EXPECT_DOUBLE_EQ(GR_Texture_GetHeight(a), 0.9375);
    // 1500 would round up to 2048, which is above the 1024 set in Caps.
    EXPECT_EQ(GR_Texture_Get(GR_Texture_Create(1500, 1500, false, false, 0))->width, 1024) << "cut to the device's maximum";
    EXPECT_EQ(GR_Texture_Get(GR_Texture_Create(100, 60, true, false, 0))->width, 100) << "a render target keeps its size";

    const int count = GR_Texture_Count();
    GR_Texture_Free(a);
    EXPECT_FALSE(GR_Texture_Exists(a));
    EXPECT_DOUBLE_EQ(GR_Texture_GetWidth(a), 1.0) << "a free slot answers 1";
    EXPECT_EQ(GR_Texture_Create(8, 8, false, false, 0), a) << "the freed id comes back";
    EXPECT_EQ(GR_Texture_Count(), count) << "and the table does not grow";
    // Ids below zero or past the end must be ignored by the free, and the lookup past the end
    // answers null.
    GR_Texture_Free(-3);
    GR_Texture_Free(count + 10);
    EXPECT_EQ(GR_Texture_Get(count + 10), nullptr);
}


// Freed slots come back lowest first, whatever the order of freeing, each
// once; freeing in any order leaves the other textures alive; after the
// table is emptied numbering starts again at 0.
TEST_F(TextureTable, FreedSlotsComeBackLowestFirstAndTexturesLeaveInAnyOrder)
{
    std::vector<int> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(GR_Texture_Create(8, 8, false, false, 0));
    for (const int i : {5, 1, 6, 1, 3}) GR_Texture_Free(ids[static_cast<size_t>(i)]);  // 1 twice: once counts
    // Free slots are included in the count, so taken here it is also the id of the next slot to be
    // added once the four free ones are used up.
    const int count = GR_Texture_Count();
    std::vector<int> again;
    for (int i = 0; i < 5; ++i) again.push_back(GR_Texture_Create(8, 8, false, false, 0));
    EXPECT_EQ(again, (std::vector<int>{ids[1], ids[3], ids[5], ids[6], count})) << "then the table grows";
    // Oldest first, newest first and from the middle: the rest stay usable.
    for (const int i : {0, 7, 3, 4}) GR_Texture_Free(ids[static_cast<size_t>(i)]);
    // Slots 1, 5 and 6 hold textures from the second round and slot 2 still has its first one, so
    // both reused and untouched slots are checked.
    for (const int i : {1, 2, 5, 6}) {
        ASSERT_NE(GR_Texture_Get(ids[static_cast<size_t>(i)]), nullptr);
        EXPECT_EQ(GR_Texture_Get(ids[static_cast<size_t>(i)])->width, 8);
    }
    GR_Texture_DeleteAll();
    EXPECT_EQ(GR_Texture_Create(8, 8, false, false, 0), 0) << "an emptied table starts again";
    EXPECT_EQ(GR_Texture_Create(8, 8, false, false, 0), 1);
}
TEST_F(TextureTable, RawPixelsAreNeverParsedAndRawBlobsAreConvertedInPlace)
{
    // Exactly width x height x 4 bytes: raw pixels, even with a PNG signature.
    uint32_t pixels[2] = {0x474E5089u, 0x0A1A0A0Du};
    const int id = GR_Texture_CreateFromData(2, 1, pixels, sizeof pixels);
    ASSERT_NE(GR_Texture_Get(id), nullptr);
    EXPECT_EQ(GR_Texture_Get(id)->memoryCopy[0], pixels[0]);

    // A 16-byte header comes first: the letters RAW and a space, then width 2, height 1 and format
    // 0 as little-endian words. The first pixel, 10 20 30 40, becomes 30 20 10 40 in place, which
    // reads as 0x280A141E. The blob must therefore be writable.
    std::vector<uint8_t> blob = {'R', 'A', 'W', ' ', 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 40, 1, 2, 3, 4};
    TextureDescription description;
    DeviceTexture* texture = GR_D3D_CreateTextureFromData(blob.data(), blob.size(), &description, 0);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(blob[16], 30);
    EXPECT_EQ(blob[18], 10) << "R, G, B, A became B, G, R, A in the blob";
    EXPECT_EQ(texture->memoryCopy[0], 0x280A141Eu);

    // Format 1 has two bytes to a pixel. 34 12 reads as 0x1234, and reversing its four 4-bit
    // fields gives 0x4321.
    std::vector<uint8_t> sixteen = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x34, 0x12};
    ASSERT_NE(GR_D3D_CreateTextureFromData(sixteen.data(), sixteen.size(), &description, 0), nullptr);
    EXPECT_EQ(sixteen[16] | sixteen[17] << 8, 0x4321) << "the four fields reversed";
    std::vector<uint8_t> unknown = {'R', 'A', 'W', ' ', 1, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GR_D3D_CreateTextureFromData(unknown.data(), unknown.size(), &description, 0), nullptr);
    // 65535 x 65535 x 4 is 17,179,344,900 bytes, but 4 follow the header. In signed 32 bits the
    // product wraps to -524284, which would pass a simple comparison with the size, so the check
    // needs wider arithmetic.
    std::vector<uint8_t> shortBlob = {'R', 'A', 'W', ' ', 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
    EXPECT_EQ(GR_D3D_CreateTextureFromData(shortBlob.data(), shortBlob.size(), &description, 0), nullptr)
        << "a blob whose size says more pixels than it holds";
}

TEST_F(TextureTable, PagesComeFromImageFilesAtTheirOwnSize)
{
    std::vector<uint8_t> rgba(6 * 3 * 4, 0xFF);
    const std::vector<uint8_t> png = EncodePng(6, 3, rgba);
    const int page = GR_Texture_CreateFromChunk(png.data(), png.size(), false, 0);
    const TextureSlot* slot = GR_Texture_Slot(page);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->width, 6);
    EXPECT_FLOAT_EQ(slot->texelWidth, 1.0f / 6);
    const uint8_t garbage[] = {1, 2, 3, 4, 5};
    // Callers cannot take an existing id as proof of a texture: here the slot exists, its handle
    // still resolves to the id, and the texture is null.
    const int bad = GR_Texture_CreateFromChunk(garbage, sizeof garbage, false, 0);
    EXPECT_TRUE(GR_Texture_Exists(bad)) << "a failed page keeps its slot";
    EXPECT_EQ(GR_Texture_Get(bad), nullptr) << "with no texture";
    EXPECT_EQ(GR_Texture_FromHandle(bad), bad);
}

TEST_F(TextureTable, TheBuiltInImagesAreTheRunnersOwn)
{
    const int sizes[][2] = {{64, 64}, {64, 64}, {256, 128}, {1024, 1024}, {1920, 1080}};
    // Pairs with sizes by position, so image 15 is expected to be 256 x 128. Entries must be added
    // to both arrays and to the loop's limit.
    const int indices[] = {0, 14, 15, 16, 17};
    for (int i = 0; i < 5; ++i) {
        size_t size = 0;
        const uint8_t* file = GR_BuiltinImages_File(indices[i], &size);
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(GR_BuiltinImages_Contains(file));
        int w = 0, h = 0;
        uint32_t* pixels = GR_DecodeImageFile(file, size, &w, &h);
        ASSERT_NE(pixels, nullptr) << indices[i];
        EXPECT_EQ(w, sizes[i][0]) << indices[i];
        EXPECT_EQ(h, sizes[i][1]) << indices[i];
        MemoryManager_Free(pixels);
    }
    DeviceTexture* disk = GR_BuiltinImages_CreateTexture(2);
    ASSERT_NE(disk, nullptr);
    // Row 32, column 32 of an image 64 wide; the shift leaves the alpha byte.
    EXPECT_EQ(disk->memoryCopy[32 * 64 + 32] >> 24, 255u) << "the disk is opaque at its centre";
    EXPECT_EQ(disk->memoryCopy[0] >> 24, 0u) << "and clear in its corner";
    EXPECT_EQ(GR_BuiltinImages_CreateTexture(18), nullptr);
    int outside = 0;
    EXPECT_FALSE(GR_BuiltinImages_Contains(&outside));
}

}  // namespace

namespace {

TEST(EmbeddedImages, OnlyVersionOneLoadsAndNamesAreFoundWholeOrByPart)
{
    // Names at 2 and 16 (offset 0 names nothing), the EMBI data at 32:
    // version, count, {name, entry} pairs.
    std::vector<uint8_t> container(64, 0);
    // Both lengths include the closing zero: 14 bytes fill 2 to 15 and 16 bytes fill 16 to 31, so
    // the names end exactly where the data begins.
    std::memcpy(&container[2], "pt_shape_disk", 14);
    std::memcpy(&container[16], "pt_shape_square", 16);
    const uint32_t data[] = {1, 2, 2, 0, 16, 0};
    std::memcpy(&container[32], data, sizeof data);
    std::string error;
    ASSERT_TRUE(GR_Texture_LoadEmbeddedImages(container, 32, sizeof data, &error));
    // The part "shape_s" occurs in the square's name but not in the disk's, so just one entry can
    // match. With false the whole name must match.
    const EmbeddedImage* found = GR_Texture_FindEmbeddedImage("shape_s", true);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "pt_shape_square");
    EXPECT_EQ(GR_Texture_FindEmbeddedImage("shape_s", false), nullptr);
    EXPECT_NE(GR_Texture_FindEmbeddedImage("pt_shape_disk", false), nullptr);
    EXPECT_EQ(GR_Texture_FindEmbeddedImage(nullptr, true), nullptr);

    const uint32_t version2[] = {2, 0};
    std::memcpy(&container[32], version2, sizeof version2);
    EXPECT_FALSE(GR_Texture_LoadEmbeddedImages(container, 32, sizeof data, &error));
    EXPECT_TRUE(error.empty()) << "another version is refused, not malformed";
    // A refused load also drops the list loaded before it, so old names are no longer found.
    EXPECT_EQ(GR_Texture_FindEmbeddedImage("pt_shape_disk", false), nullptr);
    // 1000 pairs of 8 bytes need 8000 bytes, while the size of 8 passed below ends right after the
    // count.
    const uint32_t tooMany[] = {1, 1000};
    std::memcpy(&container[32], tooMany, sizeof tooMany);
    EXPECT_FALSE(GR_Texture_LoadEmbeddedImages(container, 32, 8, &error)) << "a count past the chunk";
    GR_Texture_FreeEmbeddedImages();
}

}  // namespace
