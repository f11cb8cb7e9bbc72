/*
 * Supplies the runner's built-in pictures as image files in memory, either from a table the caller
 * hands in or by drawing them itself. Without a table, the first request for an index draws a
 * shape, the debug font or a gradient, encodes it as DDS or PNG, and caches the bytes for later
 * requests. A texture request fetches the file by that same route and passes on a copy. Init
 * selects the source for every later lookup, and a null table selects the runner's own images.
 */
#include "runner/graphics/builtin_images.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "runner/graphics/debug_font.h"
#include "runner/graphics/device_texture.h"

namespace {

// A table handed in from outside; without one, the runner's own images,
// each made the first time it is asked for (the two splash pictures cost
// more than all the others together, and most games never show them).
struct Table {
    // Borrowed, not copied: a table must stay in memory for as long as lookups may use it.
    const uint8_t* start = nullptr;
    size_t totalSize = 0;  // of the images, summed
};
Table g_Table;
// An empty entry means not made yet. Once filled, an entry is not changed again, so pointers
// handed out into it stay valid.
std::vector<uint8_t> g_Own[BUILTIN_IMAGE_COUNT];

void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copying the bytes allows p to have any alignment; the value is read in the machine's own byte
// order.
uint32_t ReadU32At(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Alpha 0..255 for each texel of a w x h image, white throughout.
using Coverage = std::function<double(double x, double y)>;  // x, y in -1..1

// A DXT5 DDS of a white image whose alpha is the coverage.
std::vector<uint8_t> WhiteDds(int w, int h, const Coverage& coverage)
{
    std::vector<uint8_t> out = {'D', 'D', 'S', ' '};
    // The 31 values, the unnamed ones zero, follow the four magic bytes, so block data starts at
    // byte 128. The fifth value is the data size: DXT5 spends 16 bytes on 16 texels, so 64 x 64
    // gives 4096.
    const uint32_t header[31] = {124, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000, static_cast<uint32_t>(h), static_cast<uint32_t>(w),
                                 static_cast<uint32_t>(w * h), 0, 1};
    for (const uint32_t v : header) AppendU32(out, v);
    // The pixel format sits at 76: size, flags (FourCC), "DXT5".
    const size_t format = 76;
    // The literal is split because a hex escape takes every hex digit after it and would swallow
    // the D of DXT5.
    std::memcpy(&out[format], "\x20\x00\x00\x00\x04\x00\x00\x00" "DXT5", 12);
    std::memcpy(&out[108], "\x00\x10\x00\x00", 4);  // caps: texture
    auto alphaAt = [&](int x, int y) {
        // Sampling at texel centres keeps shapes symmetric: with w = 64, x = 0 gives -0.984375 and
        // x = 63 gives 0.984375.
        const double a = coverage((x + 0.5) / w * 2.0 - 1.0, (y + 0.5) / h * 2.0 - 1.0);
        return static_cast<int>(std::lround(std::clamp(a, 0.0, 1.0) * 255.0));
    };
    for (int by = 0; by < h; by += 4) {
        for (int bx = 0; bx < w; bx += 4) {
            int texels[16];
            for (int i = 0; i < 16; ++i) texels[i] = alphaAt(bx + i % 4, by + i / 4);
            const int a0 = *std::max_element(texels, texels + 16), a1 = *std::min_element(texels, texels + 16);
            int levels[8] = {a0, a1};
            // Six steps between the end values, in the order the decoder rebuilds them. For 255
            // and 0 they are 218, 182, 145, 109, 72 and 36.
            for (int i = 1; i < 7; ++i) levels[i + 1] = ((7 - i) * a0 + i * a1) / 7;
            uint64_t indices = 0;
            for (int i = 0; i < 16; ++i) {
                int best = 0;
                for (int l = 1; l < 8; ++l) {
                    // A block of one alpha keeps index 0 throughout. With equal ends the decoder
                    // uses another level table, but index 0 still means a0 there.
                    if (a0 > a1 && std::abs(levels[l] - texels[i]) < std::abs(levels[best] - texels[i])) best = l;
                }
                // Three bits per texel, the first texel lowest, make 48 bits, written below as six
                // bytes from the low end.
                indices |= static_cast<uint64_t>(best) << (3 * i);
            }
            out.push_back(static_cast<uint8_t>(a0));
            out.push_back(static_cast<uint8_t>(a1));
            for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(indices >> (8 * i)));
            // Colour: white, every texel index 0.
            out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        }
    }
    return out;
}

// Encodes an opaque vertical gradient as PNG, or returns an empty vector when encoding fails.
std::vector<uint8_t> SplashPng(int w, int h)
{
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            // Multiplying before dividing keeps the integer steps; y / h alone would be 0 on every
            // row. Red runs from 16 at the top to 47 at the bottom for both splash heights.
            p[0] = static_cast<uint8_t>(16 + 32 * y / h);
            p[1] = static_cast<uint8_t>(24 + 48 * y / h);
            p[2] = static_cast<uint8_t>(48 + 96 * y / h);
            p[3] = 255;
        }
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(w);
    image.height = static_cast<png_uint_32>(h);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second call writes the file.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    if (png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr) == 0) return {};
    out.resize(size);
    return out;
}

double Disc(double x, double y, double radius) { return std::hypot(x, y) <= radius ? 1.0 : 0.0; }

// n must not be negative, since it indexes the shapes directly; the caller checks the range first.
std::vector<uint8_t> MakeImage(int n)
{
    // Coordinates run from -1 to 1 with y downwards. The limit 0.08 takes in three texel centres
    // on each side of the middle, so the pixel shape is 6 x 6 texels of 64.
    const Coverage shapes[15] = {
        [](double, double) { return 1.0; },                                                       // unused: a white square
        [](double x, double y) { return std::fabs(x) < 0.08 && std::fabs(y) < 0.08 ? 1.0 : 0.0; },  // pixel
        [](double x, double y) { return Disc(x, y, 0.95); },                                     // disk
        [](double x, double y) { return std::fabs(x) < 0.9 && std::fabs(y) < 0.9 ? 1.0 : 0.0; },   // square
        [](double x, double y) { return std::fabs(y) < 0.08 ? 1.0 - std::fabs(x) : 0.0; },         // line
        [](double x, double y) {                                                                 // star: five points
            const double r = std::hypot(x, y), a = std::atan2(y, x);
            // The cosine peaks every 72 degrees, taking the edge from 0.35 between points to 0.9
            // at a tip.
            return r < 0.35 + 0.55 * std::pow(std::fabs(std::cos(2.5 * a)), 3.0) ? 1.0 : 0.0;
        },
        [](double x, double y) { return std::fabs(std::hypot(x, y) - 0.85) < 0.08 ? 1.0 : 0.0; },  // circle
        [](double x, double y) { return std::clamp(1.0 - std::fabs(std::hypot(x, y) - 0.6) / 0.3, 0.0, 1.0); },  // ring
        [](double x, double y) { return std::clamp(1.0 - std::hypot(x, y), 0.0, 1.0); },          // sphere
        [](double x, double y) { return std::clamp(std::pow(1.0 - std::hypot(x, y), 3.0), 0.0, 1.0); },  // flare
        [](double x, double y) {                                                                 // spark: four thin rays
            return std::clamp((1.0 - std::hypot(x, y)) * (std::exp(-40 * x * x) + std::exp(-40 * y * y)), 0.0, 1.0);
        },
        [](double x, double y) {                                                                 // explosion: ragged disc
            const double a = std::atan2(y, x);
            return std::hypot(x, y) < 0.6 + 0.25 * std::sin(7 * a) * std::cos(3 * a) ? 1.0 : 0.0;
        },
        [](double x, double y) {                                                                 // cloud: three soft lumps
            // The largest lump wins rather than the sum, so overlaps do not grow brighter.
            const double lumps = std::max({1.0 - std::hypot(x + 0.35, y) / 0.55, 1.0 - std::hypot(x - 0.35, y + 0.1) / 0.55,
                                          1.0 - std::hypot(x, y - 0.3) / 0.5});
            return std::clamp(lumps, 0.0, 1.0);
        },
        [](double x, double y) { return std::clamp((1.0 - std::hypot(x, y)) * (0.6 + 0.4 * std::sin(9 * x + 5 * y)), 0.0, 1.0); },  // smoke
        [](double x, double y) {                                                                 // snow: six arms
            const double a = std::atan2(y, x), r = std::hypot(x, y);
            // The sine is zero in six directions; multiplying by r keeps the arms equally thin
            // outwards.
            return r < 0.95 && std::fabs(std::sin(3 * a)) * r < 0.08 ? 1.0 : 0.0;
        },
    };
    if (n < 15) return WhiteDds(64, 64, shapes[n]);
    if (n == 15) {
        return WhiteDds(DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT, [](double x, double y) {
            // Undoes the texel-centre mapping: column 10 arrives as 10.5 and floors back to 10.
            const auto px = static_cast<int>(std::floor((x + 1.0) * 0.5 * DEBUG_FONT_WIDTH));
            const auto py = static_cast<int>(std::floor((y + 1.0) * 0.5 * DEBUG_FONT_HEIGHT));
            return DebugFont_Ink(px, py) ? 1.0 : 0.0;
        });
    }
    return n == 16 ? SplashPng(1024, 1024) : SplashPng(1920, 1080);
}

}  // namespace

void GR_BuiltinImages_Init(const uint8_t* table)
{
    g_Table.start = table;
    g_Table.totalSize = 0;
    if (table == nullptr) return;
    const uint32_t count = ReadU32At(table);
    // After the count, each image has a size and an offset from the table's start, 8 bytes
    // together. Image 2 has its size at byte 20 and its offset at 24.
    for (uint32_t i = 0; i < count; ++i) g_Table.totalSize += ReadU32At(table + 4 + 8 * i);
}

const uint8_t* GR_BuiltinImages_File(int n, size_t* size)
{
    *size = 0;
    if (g_Table.start != nullptr) {
        if (n < 0 || static_cast<uint32_t>(n) >= ReadU32At(g_Table.start)) return nullptr;
        *size = ReadU32At(g_Table.start + 4 + 8 * n);
        return g_Table.start + ReadU32At(g_Table.start + 8 + 8 * n);
    }
    if (n < 0 || n >= BUILTIN_IMAGE_COUNT) return nullptr;
    std::vector<uint8_t>& image = g_Own[n];
    // A failed encoding leaves the entry empty, so the next request tries again.
    if (image.empty()) image = MakeImage(n);
    *size = image.size();
    return image.data();
}

// Returns null for an index that has no file. Writes made while decoding land in the copy, not in
// the cache or the caller's table.
DeviceTexture* GR_BuiltinImages_CreateTexture(int n)
{
    size_t size = 0;
    const uint8_t* file = GR_BuiltinImages_File(n, &size);
    if (file == nullptr) return nullptr;
    // The decoders read the file in place; only "RAW " blobs are changed, and the table holds none.
    std::vector<uint8_t> copy(file, file + size);
    TextureDescription description;
    return GR_D3D_CreateTextureFromData(copy.data(), copy.size(), &description, 0);
}

bool GR_BuiltinImages_Contains(const void* address)
{
    const auto* p = static_cast<const uint8_t*>(address);
    if (g_Table.start != nullptr) return p >= g_Table.start && p < g_Table.start + g_Table.totalSize;
    // Images not yet requested are skipped, so asking never causes one to be drawn.
    for (const std::vector<uint8_t>& image : g_Own) {
        if (!image.empty() && p >= image.data() && p < image.data() + image.size()) return true;
    }
    return false;
}
