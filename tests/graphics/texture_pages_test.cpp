// Texture pages made when first needed: what reaches the device when a page
// is created, bound, prefetched, flushed, written and when its file is
// damaged.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/texture_table.h"
#include "tests/graphics/recording_fixture.h"
#include "tools/container_writer/png_image.h"

namespace {

// A width x height page whose pixel i is 0xFF000000 | (seed * 0x10101 + i) in device order.
struct Page {
    int width, height;
    // What the device and the readback are compared with; png holds the same pixels as a file.
    std::vector<uint32_t> pixels;  // 0xAARRGGBB
    std::vector<uint8_t> png;
};

Page MakePage(int width, int height, uint32_t seed)
{
    Page page{width, height, {}, {}};
    std::vector<uint8_t> rgba;
    for (int i = 0; i < width * height; ++i) {
        // Seed 1, pixel 1: 0x010101 + 0x030507 = 0x040608, so c is 0xFF040608 and its file bytes
        // are 04 06 08 FF. The factor of i is odd, so its multiples differ modulo 2^24 and no two
        // pixels of these small pages are equal: a shifted or swapped pixel fails the comparison.
        const uint32_t c = 0xFF000000u | ((seed * 0x10101u + static_cast<uint32_t>(i) * 0x030507u) & 0xFFFFFFu);
        page.pixels.push_back(c);
        rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0xFF});
    }
    page.png = EncodePng(width, height, rgba);
    return page;
}

// The file with its compressed pixels spoilt: the header (and so the size)
// still reads.
std::vector<uint8_t> Damaged(std::vector<uint8_t> png)
{
    // The IHDR chunk with width and height comes before the first IDAT, so both survive. png is a
    // copy, so the caller keeps the good file; without an IDAT it comes back unchanged.
    for (size_t i = 0; i + 8 < png.size(); ++i) {
        if (png[i] == 'I' && png[i + 1] == 'D' && png[i + 2] == 'A' && png[i + 3] == 'T') {
            // Stops 12 bytes short of the end, the length of an empty IEND chunk: length, type and
            // checksum of 4 bytes each. Data and checksums before that are overwritten.
            for (size_t k = i + 4; k < png.size() - 12; ++k) png[k] = static_cast<uint8_t>(0xA5 ^ k);
            break;
        }
    }
    return png;
}

class TexturePages : public RecordingTest {
protected:
    // Binds the page on stage 0 and answers the device texture it got.
    GpuTexture Bind(DeviceTexture* texture)
    {
        // A result of 0 means that stage 0 has no texture, which is how the tests see a page that
        // could not be made.
        GR_D3D_SetTexture(0, texture);
        return Device().BoundTexture(0);
    }
};

TEST_F(TexturePages, APageIsMadeWhenFirstBoundAndAgainAfterItsFlush)
{
    const Page a = MakePage(8, 4, 1), b = MakePage(16, 2, 2);
    // A baseline, so the counts below hold whatever textures the fixture already has.
    const int live = Device().LiveTextures();
    const int idA = GR_Texture_CreateFromChunk(a.png.data(), a.png.size(), false, 0);
    const int idB = GR_Texture_CreateFromChunk(b.png.data(), b.png.size(), false, 0);
    DeviceTexture* pageA = GR_Texture_Get(idA);
    DeviceTexture* pageB = GR_Texture_Get(idB);
    ASSERT_TRUE(pageA != nullptr && pageB != nullptr);
    EXPECT_EQ(Device().LiveTextures(), live) << "loading reads only the sizes";
    EXPECT_EQ(GR_Texture_Slot(idB)->width, 16);
    EXPECT_FLOAT_EQ(GR_Texture_Slot(idB)->texelHeight, 0.5f);
    EXPECT_TRUE(pageA->memoryCopy.empty());

    const GpuTexture first = Bind(pageA);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(Device().Pixels(first), a.pixels);
    EXPECT_EQ(pageB->texture, 0u) << "a page not drawn is not made";
    EXPECT_EQ(Device().LiveTextures(), live + 1);
    EXPECT_TRUE(pageA->memoryCopy.empty()) << "no copy of the pixels stays behind";

    // Flushed twice (two frames on one page): the second finds it released.
    GR_D3D_ReleaseDeviceTexture(pageA);
    GR_D3D_ReleaseDeviceTexture(pageA);
    EXPECT_EQ(pageA->texture, 0u);
    // A second deletion of the same texture would show here as live - 1.
    EXPECT_EQ(Device().LiveTextures(), live);
    const GpuTexture again = Bind(pageA);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(Device().Pixels(again), a.pixels) << "made again from its file";
    EXPECT_EQ(Device().Pixels(Bind(pageB)), b.pixels);
}

TEST_F(TexturePages, ReadsAndCopiesMakeAPageAndAWrittenPageKeepsItsTextureThroughAFlush)
{
    const Page a = MakePage(4, 4, 3), b = MakePage(4, 4, 4);
    DeviceTexture* pageA = GR_Texture_Get(GR_Texture_CreateFromChunk(a.png.data(), a.png.size(), false, 0));
    DeviceTexture* pageB = GR_Texture_Get(GR_Texture_CreateFromChunk(b.png.data(), b.png.size(), false, 0));
    // Page A has not been bound, so the read itself must decode and upload it. Column 1, row 2 of
    // a page 4 wide is pixel 2 * 4 + 1 = 9. The caller frees the returned buffer.
    uint32_t* read = GR_D3D_ReadTexturePixels(pageA, 1, 2, 1, 1);
    ASSERT_NE(read, nullptr) << "a read makes the page";
    EXPECT_EQ(*read, a.pixels[9]);
    MemoryManager_Free(read);

    // A is the target, B the source, and 0 means success. The copy changes A's texture but not its
    // file, so decoding the file again would lose the two copied pixels.
    EXPECT_EQ(GR_D3D_CopyTextureRegion(pageA, 0, 0, pageB, 0, 0, 2, 1), 0) << "a copy makes its source";
    GR_D3D_ReleaseDeviceTexture(pageA);
    ASSERT_NE(pageA->texture, 0u) << "the written page holds the only copy of its pixels";
    // The 2 x 1 region covers pixels 0 and 1 of the top row; the other 14 must still be A's own.
    std::vector<uint32_t> expected = a.pixels;
    expected[0] = b.pixels[0];
    expected[1] = b.pixels[1];
    EXPECT_EQ(Device().Pixels(pageA->texture), expected);
    GR_D3D_ReleaseDeviceTexture(pageB);
    EXPECT_EQ(pageB->texture, 0u) << "the page only read from is released";
}

TEST_F(TexturePages, ADamagedPageIsTriedOnceAndBindsNothing)
{
    const Page a = MakePage(8, 8, 5);
    const std::vector<uint8_t> bad = Damaged(a.png);
    const int id = GR_Texture_CreateFromChunk(bad.data(), bad.size(), false, 0);
    DeviceTexture* page = GR_Texture_Get(id);
    ASSERT_NE(page, nullptr) << "its header still reads";
    EXPECT_EQ(GR_Texture_Slot(id)->width, 8);
    const int live = Device().LiveTextures();
    EXPECT_EQ(Bind(page), 0u);
    // Once failed is set, the second bind, the prefetch and GR_D3D_EnsureTexture must all give up
    // without a texture or a queued decode.
    EXPECT_TRUE(page->failed);
    EXPECT_EQ(Bind(page), 0u);
    GR_D3D_PrefetchTexture(page);
    EXPECT_EQ(page->decode, nullptr) << "no decode is queued for a page given up";
    EXPECT_FALSE(GR_D3D_EnsureTexture(page));
    EXPECT_EQ(Device().LiveTextures(), live);
}

TEST_F(TexturePages, APrefetchDecodesAwayFromTheFrameAndIsUploadedAtItsEndOrWhenNeeded)
{
    // Four pages for four ends of a prefetch: A is uploaded at the frame's end, B is bound early,
    // C is flushed first and the damaged one fails.
    const Page a = MakePage(64, 64, 6), b = MakePage(32, 16, 7), c = MakePage(16, 16, 8);
    const std::vector<uint8_t> bad = Damaged(MakePage(16, 16, 9).png);
    const int idA = GR_Texture_CreateFromChunk(a.png.data(), a.png.size(), false, 0);
    DeviceTexture* pageA = GR_Texture_Get(idA);
    DeviceTexture* pageB = GR_Texture_Get(GR_Texture_CreateFromChunk(b.png.data(), b.png.size(), false, 0));
    DeviceTexture* pageC = GR_Texture_Get(GR_Texture_CreateFromChunk(c.png.data(), c.png.size(), false, 0));
    DeviceTexture* broken = GR_Texture_Get(GR_Texture_CreateFromChunk(bad.data(), bad.size(), false, 0));
    for (DeviceTexture* page : {pageA, pageB, pageC, broken}) GR_D3D_PrefetchTexture(page);
    EXPECT_NE(pageA->decode, nullptr);

    // Needed before its decode is known done: the bind waits for it (or decodes it).
    EXPECT_EQ(Device().Pixels(Bind(pageB)), b.pixels);
    EXPECT_EQ(pageB->decode, nullptr);
    // A flush drops a decode not yet uploaded; the next bind decodes afresh.
    GR_D3D_ReleaseDeviceTexture(pageC);
    EXPECT_EQ(pageC->decode, nullptr);
    EXPECT_EQ(pageC->texture, 0u);

    // The frame's end uploads what is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Decodes finish at no known time, so this polls until A has its texture and the damaged page
    // is marked failed. The deadline turns a hang into a failed check, and steady_clock keeps it
    // independent of changes to the system time.
    while ((pageA->texture == 0 || !broken->failed) && std::chrono::steady_clock::now() < deadline) {
        GR_D3D_UploadPrefetched();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(pageA->texture, 0u);
    EXPECT_EQ(Device().Pixels(pageA->texture), a.pixels);
    EXPECT_TRUE(broken->failed);
    EXPECT_EQ(broken->texture, 0u);
    EXPECT_EQ(Device().Pixels(Bind(pageC)), c.pixels);

    // Freed while its decode may still run: nothing is left behind.
    GR_D3D_ReleaseDeviceTexture(pageA);
    // A got its texture in the loop above, so it is released first to give this prefetch something
    // to decode.
    GR_D3D_PrefetchTexture(pageA);
    // There is no wait before this, so the decode may be queued, running or done. pageA must not
    // be used afterwards.
    GR_Texture_Free(idA);
    EXPECT_FALSE(GR_Texture_Exists(idA));
}

}  // namespace
