/*
 * Builds small image files in memory and returns each as a byte vector: JPEG through libjpeg, GIF
 * through giflib, and DDS, BMP and one tiny GIF spelled out by hand. The DDS and BMP writers
 * append every field in file order, so the sequence of Put16 and Put32 calls is itself the file
 * layout. Width, height and buffer sizes are taken on trust, so callers must pass buffers that
 * cover the whole picture.
 */
#include "tests/support/image_files.h"

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <gif_lib.h>

#include <stdexcept>

namespace {

// Shifting fixes the order as low byte first on any host: 124 becomes 7C 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// giflib hands over its output here piece by piece. UserData is the vector given to EGifOpen, and
// any count other than length would be taken as a write error.
int GifWrite(GifFileType* gif, const GifByteType* data, int length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int components)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows the memory itself. The pointer and
    // size are final only after jpeg_finish_compress, and the memory stays the caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality comes after because
    // the defaults would overwrite it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * static_cast<size_t>(components));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The source always has 4 bytes a pixel, so alpha is skipped. With width 4, pixel (2,
            // 1) starts at byte (1 * 4 + 2) * 4 = 24.
            for (int c = 0; c < components; ++c) row[static_cast<size_t>(x * components + c)] = rgba[static_cast<size_t>((y * width + x) * 4 + c)];
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<uint8_t>& palette, const std::vector<uint8_t>& indices,
                               int transparent)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
    // giflib accepts only power-of-two colour tables. Five colours (15 bytes) go 2, 4, 8, and the
    // three spare entries stay black.
    int colours = 2;
    while (colours * 3 < static_cast<int>(palette.size())) colours *= 2;
    std::vector<GifColorType> entries(static_cast<size_t>(colours), GifColorType{0, 0, 0});
    for (size_t i = 0; i * 3 + 2 < palette.size(); ++i) entries[i] = GifColorType{palette[i * 3], palette[i * 3 + 1], palette[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(colours, entries.data());
    // Must precede the screen descriptor, which writes the signature; the graphics control
    // extension belongs to GIF89a.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    if (transparent >= 0) {
        // Flag bit 0 marks the transparent index as valid, and the two zeros after it are the
        // delay. The block applies to the image that follows, so it is written before the image
        // descriptor.
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(transparent)};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        std::memcpy(line.data(), &indices[static_cast<size_t>(y * width)], static_cast<size_t>(width));
        EGifPutLine(gif, line.data(), width);
    }
    // Closing writes the trailer through GifWrite, so out is complete only after this.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<uint8_t> HugeFrameGif()
{
    // Sizes are stored low byte first: F0 81 is 0x81F0 = 33264. At 4 bytes a pixel the frame would
    // need 4,836,984,768 bytes, more than 32 bits can count.
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
            0, 0, 0, 255, 255, 255,                               // the table
            0x21, 0xF9, 4, 0, 0, 0, 0, 0,                          // graphics control
            0x2C, 0, 0, 0, 0, 0xF0, 0x81, 0x01, 0x8E, 0,           // the frame: 33264 x 36353
            2, 5, 0x84, 0x8F, 0xA9, 0xCB, 0xED, 0};                // LZW data
}

std::vector<uint8_t> WideFrameGif(int frameWidth)
{
    std::vector<uint8_t> gif = EncodeGif(frameWidth, 1, {0, 0, 0, 255, 0, 0}, std::vector<uint8_t>(static_cast<size_t>(frameWidth), 1), -1);
    // The logical screen's width and height follow the 6-byte signature.
    const uint8_t screen[4] = {2, 0, 2, 0};
    // Only the screen size changes; the image descriptor further on still says frameWidth x 1.
    std::copy(screen, screen + 4, gif.begin() + 6);
    return gif;
}

std::vector<uint8_t> EncodeDdsDxt5(int width, int height, const std::vector<uint32_t>& blockArgb)
{
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // The header's 31 four-byte fields make these 124 bytes; with the signature, the blocks start
    // at byte 128.
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000);
    Put32(out, static_cast<uint32_t>(height));
    Put32(out, static_cast<uint32_t>(width));
    // A DXT5 block takes 16 bytes for 16 texels, so the size equals the texel count: 8 x 4 is two
    // blocks, 32 bytes.
    Put32(out, static_cast<uint32_t>(width * height));  // linear size
    Put32(out, 0);
    Put32(out, 1);
    for (int i = 0; i < 11; ++i) Put32(out, 0);
    Put32(out, 32);  // pixel format
    Put32(out, 0x4);
    out.insert(out.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i) Put32(out, 0);
    Put32(out, 0x1000);
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (const uint32_t argb : blockArgb) {
        const uint8_t alpha = static_cast<uint8_t>(argb >> 24);
        out.push_back(alpha);
        out.push_back(alpha);
        for (int i = 0; i < 6; ++i) out.push_back(0);  // every texel index 0
        const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        // Adding 127 rounds to the nearest 5:6:5 level: red 128 gives 4095 / 255 = 16, where plain
        // division would give 15. Both endpoints get this colour, and index 0 picks the first.
        const auto c = static_cast<uint16_t>((r * 31 + 127) / 255 << 11 | (g * 63 + 127) / 255 << 5 | (b * 31 + 127) / 255);
        Put16(out, c);
        Put16(out, c);
        Put32(out, 0);
    }
    return out;
}

std::vector<uint8_t> EncodeBmp24(int width, int height, const std::vector<uint8_t>& rgba)
{
    // Rounds a row up to a multiple of 4: width 5 needs 15 bytes and gets 16.
    const int pitch = (width * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out = {'B', 'M'};
    Put32(out, static_cast<uint32_t>(54 + pitch * height));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width));
    Put32(out, static_cast<uint32_t>(height));
    Put16(out, 1);
    Put16(out, 24);
    for (int i = 0; i < 6; ++i) Put32(out, 0);
    // A positive height in the header means the bottom row is stored first.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
            out.insert(out.end(), {p[2], p[1], p[0]});
        }
        for (int pad = width * 3; pad < pitch; ++pad) out.push_back(0);
    }
    return out;
}
