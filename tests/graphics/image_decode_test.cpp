/*
 * Builds PNG, JPEG, GIF, DDS and BMP files in memory and checks what the runner's decoders make of
 * them: the pixels of good files and the refusal of broken ones. Small images are compared with
 * known device pixels, 0xAARRGGBB words. GR_DecodePNGPage is instead held against GR_DecodePNGInto
 * by one helper, which runs both over the same file and demands the same verdict and pixels. Its
 * input comes mostly from libpng with chosen row filters, or from rows inflated out of such a
 * file, altered and packed again chunk by chunk.
 */
#include "runner/graphics/image_decode.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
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
    // With no buffer this call just reports the size needed, and the next one writes into a vector
    // of that size. The row stride 0 tells libpng that the rows are packed without gaps.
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
    // Red sits at byte 2 because the word 0xFFFF0000 is stored low byte first, as 00 00 FF FF.
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[2], 255) << "B, G, R, A in memory";
    EXPECT_EQ(pixels[3], 255);
    // This file differs in size and colour, so the old pointer with a width of 3 shows that the
    // new bytes were not decoded.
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
        // Alpha is compared first, and colour only when the pixel is visible. For the palette
        // 0x0000FF00 >> 24 is 0, so the colour under full transparency is left open.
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
    // JPEG is lossy even for a flat colour, through colour conversion and rounding, so each
    // channel may be off by up to 3.
    EXPECT_NEAR(r, 200, 3);
    EXPECT_NEAR(g, 100, 3);
    EXPECT_NEAR(b, 50, 3);
    EXPECT_EQ(block[0] >> 24, 255u);
    MemoryManager_Free(block);

    // Nine palette bytes make three colours, the pixels use indices 0, 1 and 2, and the last
    // argument names index 2 as transparent.
    const std::vector<uint8_t> gif = EncodeGif(3, 1, {255, 0, 0, 0, 0, 255, 9, 9, 9}, {0, 1, 2}, 2);
    block = GR_DecodeGIF(gif.data(), gif.size(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0xFFFF0000u);
    EXPECT_EQ(block[1], 0xFF0000FFu);
    EXPECT_EQ(block[2] >> 24, 0u) << "the transparent index, and only it, has alpha 0";
    MemoryManager_Free(block);

    // DXT5 works in 4 x 4 blocks, so 8 x 4 pixels are two blocks and each word colours one. Pure
    // red and blue survive the 5:6:5 colour endpoints exactly, so no tolerance is needed.
    const std::vector<uint8_t> dds = EncodeDdsDxt5(8, 4, {0x80FF0000u, 0xFF0000FFu});
    block = GR_DecodeDDS(dds.data(), dds.size(), &w, &h);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(block[0], 0x80FF0000u);
    // Index 7 + 3 * 8 = 31 is column 7 of row 3, the last pixel of the image, inside the second
    // block.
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
    // The 13 bytes kept of the GIF are its 6-byte signature and version and the 7-byte screen
    // descriptor. The case called nothing is one zero byte, so the decoder still gets a valid
    // pointer.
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
    // Width and height follow the 8-byte signature and the 8 bytes of chunk length and type, so
    // they start at 16 and 20. The bytes written are big-endian 0x000F4240, which is 1000000.
    for (const size_t field : {size_t{16}, size_t{20}}) {
        huge.at(field) = 0x00;
        huge.at(field + 1) = 0x0F;
        huge.at(field + 2) = 0x42;
        huge.at(field + 3) = 0x40;
    }
    for (const Case& c : cases) {
        // Both start at 0, so the -1 checked below must have been written by the refusal itself.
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

// ---- Texture pages decoded in place ----------------------------------------

// An RGBA image with edges, gradients and noise, so every filter has work.
std::vector<uint8_t> Busy(int width, int height, uint32_t seed)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential step on unsigned values, which wrap modulo 2^32. The same seed
            // gives the same image on each run. Bits are taken from 16 upwards because the lowest
            // bits of such a generator repeat after few steps.
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            // Integer division makes tiles 5 wide and 3 high, and one tile diagonal in four is
            // transparent: pixel 0, 0 gives 0 and is clear, 5, 0 gives 1 and is not. Clear pixels
            // keep their colour bytes, so those are compared too.
            const bool clear = (x / 5 + y / 3) % 4 == 0;
            p[0] = static_cast<uint8_t>(x * 7 + y);
            p[1] = static_cast<uint8_t>(y * 11);
            // The left half is noise and the right half constant, so one row holds data that
            // filters badly and data that filters well. At width 1, width / 2 is 0 and the pixel
            // takes 200.
            p[2] = static_cast<uint8_t>(x < width / 2 ? seed >> 24 : 200);
            p[3] = clear ? 0 : static_cast<uint8_t>(x % 3 == 0 ? 255 : seed >> 16);
        }
    }
    return rgba;
}

// libpng calls this for each piece of output. The vector registered with png_set_write_fn comes
// back through the io pointer, so it must outlive the writing.
void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A real function is passed because libpng takes its stdio flush when this argument is null, and
// that would treat the vector as a FILE.
void FlushNothing(png_structp) {}

// An 8-bit RGBA PNG written by libpng with the given row filters, its image
// data split into IDAT chunks of at most chunkBytes.
std::vector<uint8_t> PngWithFilters(int width, int height, const std::vector<uint8_t>& rgba, int filters, size_t chunkBytes,
                                    bool interlaced = false)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, WriteToVector, FlushNothing);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    // libpng writes out an IDAT when this buffer fills, so its size limits the data in one chunk.
    png_set_compression_buffer_size(png, chunkBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    // The pointers refer to rgba without copying it, so it has to stay unchanged until
    // png_write_image returns. libpng's row type is not const, hence the cast.
    for (int y = 0; y < height; ++y) rows.push_back(const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * static_cast<size_t>(width) * 4]));
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// PNG integers are big-endian. The upper bytes are widened before the shift, since a promoted int
// shifted by 24 could reach the sign bit. 00 00 01 2C gives 300.
uint32_t ReadBig(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Appends one chunk: length, type, body, CRC. The length counts the body alone while the CRC
// covers type and body, so start is taken after the length is out. An empty body gives 12 bytes.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& body)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(body.size() >> shift));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, &out[start], static_cast<uInt>(out.size() - start)));
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(crc >> shift));
}

// The filtered rows of a PNG (its IDAT data inflated).
std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& file, size_t rawBytes)
{
    std::vector<uint8_t> stream;
    // Starts past the signature and steps by the body length plus 12 for the length field, type
    // and CRC. Expects a well-formed file.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = ReadBig(&file[at]);
        // The IDAT bodies are pieces of one zlib stream, so they are joined before inflating.
        if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), &file[at + 8], &file[at + 8] + length);
        at += 12 + length;
    }
    std::vector<uint8_t> raw(rawBytes);
    uLongf size = raw.size();
    EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), stream.size()), Z_OK);
    return raw;
}

// A PNG made chunk by chunk from filtered rows: the header (depth, colour
// type and interlace given), the chunks put before the image data, the
// deflated rows in IDATs of chunkBytes, the end.
struct Build {
    int width = 0;
    int height = 0;
    // Each row is its filter type byte followed by the filtered bytes. Bytes() compresses them
    // unchecked, so a case may hold a wrong count or an invalid type.
    std::vector<uint8_t> rows;
    int depth = 8;
    int colourType = 6;
    int interlace = 0;
    size_t chunkBytes = 1000;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> before;
    bool badAdler = false;
    bool badCrc = false;
    bool end = true;

    std::vector<uint8_t> Bytes() const
    {
        std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        std::vector<uint8_t> header;
        for (const uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
            for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
        }
        header.insert(header.end(), {static_cast<uint8_t>(depth), static_cast<uint8_t>(colourType), 0, 0, static_cast<uint8_t>(interlace)});
        PutChunk(out, "IHDR", header);
        for (const auto& [type, body] : before) PutChunk(out, type.c_str(), body);
        std::vector<uint8_t> stream(compressBound(static_cast<uLong>(rows.size())));
        uLongf size = stream.size();
        EXPECT_EQ(compress2(stream.data(), &size, rows.data(), rows.size(), 9), Z_OK);
        stream.resize(size);
        // The stream ends with its four Adler-32 bytes, and this flips a bit in the last one. It
        // is done before the split, so the chunk CRCs still match the altered data.
        if (badAdler) stream.back() ^= 1;
        for (size_t at = 0; at < stream.size(); at += chunkBytes) {
            const size_t take = std::min(chunkBytes, stream.size() - at);
            PutChunk(out, "IDAT", std::vector<uint8_t>(stream.begin() + static_cast<ptrdiff_t>(at), stream.begin() + static_cast<ptrdiff_t>(at + take)));
            // out ends with the CRC just written, so this damages the first IDAT and no later one.
            if (badCrc && at == 0) out.back() ^= 0x10;
        }
        if (end) PutChunk(out, "IEND", {});
        return out;
    }
};

// The page decode against the plain one: the same verdict, and on success
// the same pixels (the page's block starts full of garbage, as a fresh
// mapping need not be zero for the decoder's sake).
void ExpectSameAsPlainDecode(const std::string& what, const std::vector<uint8_t>& file, int width, int height, bool expectOk)
{
    // A different fill from the page's, so a pixel that neither decoder wrote would show up as a
    // difference.
    std::vector<uint32_t> plain(static_cast<size_t>(width) * static_cast<size_t>(height), 0x12345678u);
    const bool plainOk = GR_DecodePNGInto(file.data(), file.size(), plain.data(), width, height);
    // The page needs one byte per row beyond its pixels, as many as the filter bytes that head the
    // inflated rows: 37 x 23 takes 3404 + 23 = 3427 bytes.
    const size_t bytes = GR_PNGPageBytes(width, height);
    ASSERT_EQ(bytes, plain.size() * 4 + static_cast<size_t>(height)) << what;
    // Rounds up to whole words: 3427 bytes become 857.
    std::vector<uint32_t> page((bytes + 3) / 4, 0xABABABABu);
    const bool pageOk = GR_DecodePNGPage(file.data(), file.size(), page.data(), width, height);
    EXPECT_EQ(plainOk, expectOk) << what;
    // A failed ASSERT leaves just this helper, so the calling test goes on to its next file.
    ASSERT_EQ(pageOk, plainOk) << what;
    if (!pageOk) return;
    for (size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(page[i], plain[i]) << what << ": pixel " << i % static_cast<size_t>(width) << ", " << i / static_cast<size_t>(width);
    }
}

TEST(ImageDecode, APageDecodedInPlaceHasLibpngsPixelsForEveryFilter)
{
    struct Filter {
        const char* what;
        int filters;
    };
    const Filter filters[] = {{"none", PNG_FILTER_NONE}, {"sub", PNG_FILTER_SUB},     {"up", PNG_FILTER_UP},
                              {"average", PNG_FILTER_AVG}, {"paeth", PNG_FILTER_PAETH}, {"adaptive", PNG_ALL_FILTERS}};
    // Odd sides; one pixel wide and one row high, where the filters have no left or no row above.
    for (const auto& [width, height] : {std::pair{37, 23}, std::pair{1, 9}, std::pair{13, 1}, std::pair{64, 64}}) {
        // Four sizes, two seeds, six filter settings and two chunk limits make 96 files.
        for (const uint32_t seed : {1u, 77u}) {
            const std::vector<uint8_t> rgba = Busy(width, height, seed);
            for (const Filter& f : filters) {
                // One IDAT, and many small ones that the decode must join.
                for (const size_t chunk : {size_t{1} << 16, size_t{64}}) {
                    const std::string what = std::string(f.what) + " " + std::to_string(width) + "x" + std::to_string(height) + " chunks of " +
                                             std::to_string(chunk) + " seed " + std::to_string(seed);
                    ExpectSameAsPlainDecode(what, PngWithFilters(width, height, rgba, f.filters, chunk), width, height, true);
                }
            }
        }
    }
    // The writer's own files too.
    ExpectSameAsPlainDecode("the container writer's PNG", EncodePng(50, 30, Busy(50, 30, 5)), 50, 30, true);
}

TEST(ImageDecode, APageDecodedInPlaceGivesLibpngsVerdictOnEveryOtherFile)
{
    constexpr int kWidth = 19, kHeight = 11;
    const std::vector<uint8_t> good = PngWithFilters(kWidth, kHeight, Busy(kWidth, kHeight, 3), PNG_ALL_FILTERS, 1 << 16);
    // A filtered row is 19 * 4 + 1 = 77 bytes and the image 11 * 77 = 847. Starting from libpng's
    // own rows gives the cases valid data in which one thing at a time can be changed.
    const std::vector<uint8_t> rows = FilteredRows(good, kHeight * (kWidth * 4 + 1));
    Build base;
    base.width = kWidth;
    base.height = kHeight;
    base.rows = rows;
    struct Case {
        const char* what;
        Build build;
        bool ok;
    };
    std::vector<Case> cases;
    // The control case: if the unchanged rebuild were refused, the refusals below would prove
    // nothing.
    cases.push_back({"rebuilt as is", base, true});
    {
        Build b = base;
        b.before = {{"tEXt", {'a', 0, 'b'}}, {"gAMA", {0, 0, 0xB1, 0x8F}}};
        cases.push_back({"ancillary chunks before the image", b, true});
        // Added to the same copy, so this file carries three extra chunks. The lower-case first
        // letter marks a chunk as ancillary, which a decoder may skip when it does not know the
        // type.
        b.before.push_back({"prVt", {1, 2, 3}});
        cases.push_back({"a private chunk before the image", b, true});
    }
    {
        Build b = base;
        b.end = false;
        cases.push_back({"no end chunk", b, true});
    }
    {
        Build b = base;
        // 849 bytes instead of 847: the surplus must not spoil an image whose rows are complete.
        b.rows.push_back(0);
        b.rows.push_back(1);
        cases.push_back({"more image data than rows", b, true});
    }
    {
        Build b = base;
        // 842 bytes leave the last row five short. The stream is still complete with right
        // checksums, so the refusal must come from counting the rows' bytes.
        b.rows.resize(b.rows.size() - 5);
        cases.push_back({"less image data than rows", b, false});
    }
    {
        Build b = base;
        // Row 4 starts at 77 * 4 = 308 with its filter type. PNG defines 0 to 4, so 5 is the first
        // invalid value.
        b.rows[static_cast<size_t>(kWidth * 4 + 1) * 4] = 5;
        cases.push_back({"a filter type past Paeth", b, false});
    }
    {
        Build b = base;
        b.badCrc = true;
        cases.push_back({"an image data CRC broken", b, false});
    }
    {
        Build b = base;
        b.badAdler = true;
        // With pieces of 7 bytes the 4-byte checksum lies in the last chunk or the last two, apart
        // from most of the row data.
        b.chunkBytes = 7;
        // libpng has every row before it reads the checksum, and takes the image.
        cases.push_back({"the stream's Adler-32 broken", b, true});
    }
    {
        Build b = base;
        b.colourType = 2;  // RGB: three bytes a pixel
        b.rows.assign(static_cast<size_t>(kHeight) * (kWidth * 3 + 1), 0x33);
        // A row is now 19 * 3 + 1 = 58 bytes. Its first byte cycles through 0 to 4 so that the
        // five filters meet three-byte pixels; the fill 0x33 would be no valid filter type.
        for (size_t r = 0; r < kHeight; ++r) b.rows[r * (kWidth * 3 + 1)] = static_cast<uint8_t>(r % 5);
        cases.push_back({"RGB without alpha", b, true});
    }
    std::vector<uint8_t> badHeader = base.Bytes();
    badHeader[8 + 8 + 12] ^= 1;  // the IHDR CRC's first byte
    std::vector<uint8_t> truncated = base.Bytes();
    // The end chunk takes 12 of these 30 bytes, so the cut reaches into the image data before it.
    truncated.resize(truncated.size() - 30);
    for (const Case& c : cases) ExpectSameAsPlainDecode(c.what, c.build.Bytes(), kWidth, kHeight, c.ok);
    ExpectSameAsPlainDecode("a header CRC broken", badHeader, kWidth, kHeight, false);
    ExpectSameAsPlainDecode("cut short", truncated, kWidth, kHeight, false);
    // The caller asks for a width of 20 where the header says 19, and a size that disagrees is
    // refused rather than cropped or padded.
    ExpectSameAsPlainDecode("another size than promised", base.Bytes(), kWidth + 1, kHeight, false);
    ExpectSameAsPlainDecode("interlaced", PngWithFilters(kWidth, kHeight, Busy(kWidth, kHeight, 9), PNG_ALL_FILTERS, 1 << 16, true), kWidth,
                            kHeight, true);
    ExpectSameAsPlainDecode("grey", PngOfFormat(kWidth, kHeight, PNG_FORMAT_GRAY, std::vector<uint8_t>(kWidth * kHeight, 0x70)), kWidth, kHeight,
                            true);
    ExpectSameAsPlainDecode("not a PNG", std::vector<uint8_t>(64, 7), kWidth, kHeight, false);
    EXPECT_FALSE(GR_DecodePNGPage(good.data(), good.size(), nullptr, kWidth, kHeight));
}

TEST(ImageDecode, AGifIsReadToItsFirstImageWhoseFrameMustFitTheLimit)
{
    // A whole 2 x 2 image, then a second one cut off inside its data.
    std::vector<uint8_t> twoImages = EncodeGif(2, 2, {0, 0, 0, 255, 255, 255}, {0, 1, 1, 0}, -1);
    // The trailer has to go first, otherwise the bytes added next would stand after the end of the
    // GIF.
    ASSERT_EQ(twoImages.back(), 0x3B) << "the trailer";
    twoImages.pop_back();
    // 0x2C opens an image descriptor: left and top 0, width and height 2 as little-endian pairs,
    // flags 0. Then come the LZW code size 2 and a data block that announces 16 bytes but holds
    // one.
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
    // One pixel is made to differ from the rest, so finding it in the first row's first pixel
    // proves both the row order and the channel order.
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
    // A pixel takes 4 bytes, so the second starts at row + 4. memcpy reads it as a word without
    // relying on the alignment of a byte pointer.
    std::memcpy(&second, row + 4, 4);
    EXPECT_EQ(second, 0x80445566u);
    TBitmap copy;
    copy.Assign(frame);
    copy.Lock(0, &row, &pitch);
    std::memcpy(&second, row + 4, 4);
    EXPECT_EQ(second, 0x80445566u) << "an assigned copy holds the same pixels";
    // The loader gives the frame to its caller, who has to delete it.
    delete frame;
}

}  // namespace
