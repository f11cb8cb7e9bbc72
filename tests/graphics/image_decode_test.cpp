#include "runner/graphics/image_decode.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "tests/support/image_files.h"
#include "tools/container_writer/png_image.h"

namespace {

// width x height pixels of one R, G, B, A colour.
std::vector<uint8_t> Flat(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return rgba;
}

// A PNG of another colour type, made with libpng's simplified writer.
std::vector<uint8_t> PngOfFormat(int width, int height, uint32_t format, const std::vector<uint8_t>& pixels, const uint8_t* colourMap = nullptr,
                                 int colours = 0)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    image.colormap_entries = static_cast<png_uint_32>(colours);
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colourMap);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colourMap);
    out.resize(size);
    return out;
}

TEST(ImageDecode, PngsDecodeToDevicePixelsAndOneImageIsHeldAtATime)
{
    const std::vector<uint8_t> red = EncodePng(3, 2, Flat(3, 2, 255, 0, 0));
    int w = 0, h = 0;
    const uint8_t* pixels = ReadPNG_Load(red.data(), red.size(), &w, &h);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255) << "B, G, R, A in memory";
    EXPECT_EQ(pixels[3], 255);
    const std::vector<uint8_t> other = EncodePng(5, 5, Flat(5, 5, 0, 0, 255));
    EXPECT_EQ(ReadPNG_Load(other.data(), other.size(), &w, &h), pixels) << "the held image answers until it is freed";
    EXPECT_EQ(w, 3);
    ReadPNG_Free();
    ASSERT_TRUE(ReadPNG_GetSize(other.data(), other.size(), &w, &h, false));
    EXPECT_EQ(w, 5);

    // Grey: opaque with equal channels; palette with a transparent entry.
    const std::vector<uint8_t> grey = PngOfFormat(2, 1, PNG_FORMAT_GRAY, {0x40, 0x90});
    const uint8_t map[] = {255, 0, 0, 255, 0, 255, 0, 0};  // opaque red, transparent green
    const std::vector<uint8_t> palette = PngOfFormat(2, 1, PNG_FORMAT_RGBA_COLORMAP, {0, 1}, map, 2);
    for (const auto& [what, file, expected] : {std::tuple{"grey", grey, std::vector<uint32_t>{0xFF404040u, 0xFF909090u}},
                                               std::tuple{"palette", palette, std::vector<uint32_t>{0xFFFF0000u, 0x0000FF00u}}}) {
        uint32_t* block = GR_DecodeImageFile(file.data(), file.size(), &w, &h);
        ASSERT_NE(block, nullptr) << what;
        EXPECT_EQ(block[0], expected[0]) << what;
        EXPECT_EQ(block[1] >> 24, expected[1] >> 24) << what << ": alpha";
        if ((expected[1] >> 24) != 0) {
            EXPECT_EQ(block[1], expected[1]) << what;
        }
        MemoryManager_Free(block);
    }
}

TEST(ImageDecode, JpegGifAndDdsDecodeToDevicePixels)
{
    int w = 0, h = 0;
    const std::vector<uint8_t> jpeg = EncodeJpeg(8, 8, Flat(8, 8, 200, 100, 50));
    uint32_t* block = GR_DecodeJPEG(jpeg.data(), jpeg.size(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 8);
    const int r = (block[0] >> 16) & 0xFF, g = (block[0] >> 8) & 0xFF, b = block[0] & 0xFF;
    EXPECT_NEAR(r, 200, 3);
    EXPECT_NEAR(g, 100, 3);
    EXPECT_NEAR(b, 50, 3);
    EXPECT_EQ(block[0] >> 24, 255u);
    MemoryManager_Free(block);

    const std::vector<uint8_t> gif = EncodeGif(3, 1, {255, 0, 0, 0, 0, 255, 9, 9, 9}, {0, 1, 2}, 2);
    block = GR_DecodeGIF(gif.data(), gif.size(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0xFFFF0000u);
    EXPECT_EQ(block[1], 0xFF0000FFu);
    EXPECT_EQ(block[2] >> 24, 0u) << "the transparent index, and only it, has alpha 0";
    MemoryManager_Free(block);

    const std::vector<uint8_t> dds = EncodeDdsDxt5(8, 4, {0x80FF0000u, 0xFF0000FFu});
    block = GR_DecodeDDS(dds.data(), dds.size(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(block[0], 0x80FF0000u);
    EXPECT_EQ(block[7 + 3 * 8], 0xFF0000FFu);
    MemoryManager_Free(block);
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t>& bytes, size_t n)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i < n && i < bytes.size(); ++i) out.push_back(bytes[i]);
    return out;
}

TEST(ImageDecode, MalformedFilesAreRefused)
{
    const std::vector<uint8_t> png = EncodePng(4, 4, Flat(4, 4, 1, 2, 3));
    const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, Flat(16, 16, 1, 2, 3));
    const std::vector<uint8_t> gif = EncodeGif(2, 2, {0, 0, 0, 255, 255, 255}, {0, 1, 1, 0}, -1);
    const std::vector<uint8_t> dds = EncodeDdsDxt5(8, 8, {1, 2, 3, 4});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"a truncated PNG", Prefix(png, png.size() / 2)},
        {"a PNG signature alone", Prefix(png, 8)},
        {"a GIF without its image", Prefix(gif, 13)},
        {"a DDS shorter than its blocks", Prefix(dds, dds.size() - 1)},
        {"random bytes", std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x01, 0x02}},
        {"nothing", std::vector<uint8_t>(1, 0)},
    };
    // A huge PNG header: 1e6 x 1e6 pixels are refused before any pixel is made.
    std::vector<uint8_t> huge = png;
    for (const size_t field : {size_t{16}, size_t{20}}) {
        huge.at(field) = 0x00;
        huge.at(field + 1) = 0x0F;
        huge.at(field + 2) = 0x42;
        huge.at(field + 3) = 0x40;
    }
    for (const Case& c : cases) {
        int w = 0, h = 0;
        uint32_t* block = GR_DecodeImageFile(c.bytes.data(), c.bytes.size(), &w, &h);
        EXPECT_EQ(block, nullptr) << c.what;
        EXPECT_EQ(w, -1) << c.what;
        MemoryManager_Free(block);
    }
    int w = 0, h = 0;
    EXPECT_EQ(ReadPNG_Load(huge.data(), huge.size(), &w, &h), nullptr) << "an image too large";
    // A JPEG cut short ends its image instead of reading past the data.
    uint32_t* cut = GR_DecodeJPEG(jpeg.data(), jpeg.size() - 40, &w, &h);
    if (cut != nullptr) {
        EXPECT_EQ(w, 16);
    }
    MemoryManager_Free(cut);
}

TEST(ImageDecode, AGifIsReadToItsFirstImageWhoseFrameMustFitTheLimit)
{
    // A whole 2 x 2 image, then a second one cut off inside its data.
    std::vector<uint8_t> twoImages = EncodeGif(2, 2, {0, 0, 0, 255, 255, 255}, {0, 1, 1, 0}, -1);
    ASSERT_EQ(twoImages.back(), 0x3B) << "the trailer";
    twoImages.pop_back();
    twoImages.insert(twoImages.end(), {0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 16, 0x84});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    } cases[] = {
        {"a frame wider than the limit on a small screen", WideFrameGif(IMAGE_MAX_SIDE + 1), false},
        {"a frame of 33264 x 36353 claimed by 45 bytes", HugeFrameGif(), false},
        {"a broken image after a whole first one", twoImages, true},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        uint32_t* block = GR_DecodeGIF(c.bytes.data(), c.bytes.size(), &w, &h);
        EXPECT_EQ(block != nullptr, c.decodes) << c.what;
        if (block != nullptr) {
            EXPECT_EQ(w, 2) << c.what;
            EXPECT_EQ(block[0], 0xFF000000u) << c.what << ": the first image's pixels";
            EXPECT_EQ(block[1], 0xFFFFFFFFu) << c.what << ": the first image's pixels";
        } else {
            EXPECT_EQ(w, -1) << c.what;
        }
        MemoryManager_Free(block);
    }
}

TEST(Bitmaps, ABmpLoadsTopDownAndALoaderHandsOutItsFrame)
{
    std::vector<uint8_t> rgba = Flat(2, 2, 10, 20, 30);
    rgba[0] = 99;  // the top-left pixel's red
    const std::vector<uint8_t> bmp = EncodeBmp24(2, 2, rgba);
    TBitmap bitmap;
    bitmap.LoadFromData(bmp.data(), bmp.size());
    ASSERT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetFormat(), 6) << "24 bits";
    uint8_t* row = nullptr;
    int pitch = 0;
    bitmap.Lock(0, &row, &pitch);
    EXPECT_EQ(row[2], 99) << "the first row is the top one, B, G, R";
    EXPECT_EQ(row[0], 30);

    const uint32_t pixels[2] = {0xFF112233u, 0x80445566u};
    BitmapLoader loader(pixels, 2, 1);
    EXPECT_EQ(loader.FrameCount(), 1);
    EXPECT_EQ(loader.Frame(1), nullptr);
    TBitmap* frame = loader.Frame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetFormat(), 7);
    frame->Lock(0, &row, &pitch);
    uint32_t second = 0;
    std::memcpy(&second, row + 4, 4);
    EXPECT_EQ(second, 0x80445566u);
    TBitmap copy;
    copy.Assign(frame);
    copy.Lock(0, &row, &pitch);
    std::memcpy(&second, row + 4, 4);
    EXPECT_EQ(second, 0x80445566u) << "an assigned copy holds the same pixels";
    delete frame;
}

}  // namespace
