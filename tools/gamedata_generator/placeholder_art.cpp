#include "tools/gamedata_generator/placeholder_art.h"

#include <png.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace {

// 3 x 5 digits, one row per entry, bit 2 the left column.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

uint32_t NameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

void Put(RgbaImage& image, int32_t x, int32_t y, const uint8_t rgba[4])
{
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return;
    uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    std::copy(rgba, rgba + 4, p);
}

void DrawNumber(RgbaImage& image, int32_t number, int32_t left, int32_t top, int32_t scale, const uint8_t ink[4])
{
    const std::string digits = std::to_string(number);
    for (size_t d = 0; d < digits.size(); ++d) {
        const uint8_t* glyph = kDigits[digits[d] - '0'];
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t col = 0; col < 3; ++col) {
                if ((glyph[row] & (4 >> col)) == 0) continue;
                for (int32_t sy = 0; sy < scale; ++sy) {
                    for (int32_t sx = 0; sx < scale; ++sx) {
                        Put(image, left + (static_cast<int32_t>(d) * 4 + col) * scale + sx, top + row * scale + sy, ink);
                    }
                }
            }
        }
    }
}

void WriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

}  // namespace

RgbaImage PlaceholderArt_Frame(const std::string& name, int32_t width, int32_t height, int32_t originX, int32_t originY,
                               int32_t frame, uint8_t alpha)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    const uint32_t hash = NameHash(name);
    // Mid-range channels, so that both the outline and the marks stand out.
    const uint8_t fill[4] = {static_cast<uint8_t>(64 + (hash & 0x7F)), static_cast<uint8_t>(64 + ((hash >> 8) & 0x7F)),
                             static_cast<uint8_t>(64 + ((hash >> 16) & 0x7F)), alpha};
    const uint8_t outline[4] = {static_cast<uint8_t>(fill[0] / 3), static_cast<uint8_t>(fill[1] / 3),
                                static_cast<uint8_t>(fill[2] / 3), alpha};
    const uint8_t white[4] = {255, 255, 255, 255};
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            Put(image, x, y, edge ? outline : fill);
        }
    }
    if (originX >= 0 && originY >= 0 && originX < width && originY < height) {
        const int32_t arm = std::max(2, std::min(width, height) / 8);
        for (int32_t d = -arm; d <= arm; ++d) {
            Put(image, originX + d, originY, white);
            Put(image, originX, originY + d, white);
        }
    }
    const int32_t scale = std::clamp(std::min(width, height) / 24, 1, 4);
    if (frame >= 0) DrawNumber(image, frame, 2, 2, scale, white);
    return image;
}

std::vector<PackedPlace> PlaceholderArt_Pack(const std::vector<RgbaImage>& images, int32_t pageSize, int32_t& pageCount)
{
    std::vector<size_t> order(images.size());
    std::iota(order.begin(), order.end(), 0);
    // Tallest first, ties in the given order: the packing is the same on every run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return images[a].height > images[b].height; });
    std::vector<PackedPlace> places(images.size());
    int32_t page = 0, x = 0, y = 0, rowHeight = 0;
    bool pageUsed = false;
    for (const size_t i : order) {
        const RgbaImage& image = images[i];
        if (image.width > pageSize || image.height > pageSize) {
            throw std::runtime_error("a picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                                     " does not fit a page of " + std::to_string(pageSize));
        }
        if (x + image.width > pageSize) {
            x = 0;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        if (y + image.height > pageSize) {
            ++page;
            x = y = rowHeight = 0;
        }
        places[i] = {page, x, y};
        pageUsed = true;
        x += image.width + 1;
        rowHeight = std::max(rowHeight, image.height);
    }
    pageCount = pageUsed ? page + 1 : 0;
    return places;
}

std::vector<std::vector<uint8_t>> PlaceholderArt_Pages(const std::vector<RgbaImage>& images,
                                                       const std::vector<PackedPlace>& places, int32_t pageSize,
                                                       int32_t pageCount)
{
    std::vector<RgbaImage> pages(static_cast<size_t>(pageCount));
    for (RgbaImage& page : pages) {
        page.width = page.height = pageSize;
        page.pixels.assign(static_cast<size_t>(pageSize) * pageSize * 4, 0);
    }
    for (size_t i = 0; i < images.size(); ++i) {
        RgbaImage& page = pages[static_cast<size_t>(places[i].page)];
        const RgbaImage& image = images[i];
        for (int32_t row = 0; row < image.height; ++row) {
            const uint8_t* from = &image.pixels[static_cast<size_t>(row) * image.width * 4];
            uint8_t* to = &page.pixels[(static_cast<size_t>(places[i].y + row) * pageSize + places[i].x) * 4];
            std::copy(from, from + static_cast<size_t>(image.width) * 4, to);
        }
    }
    std::vector<std::vector<uint8_t>> files;
    for (const RgbaImage& page : pages) files.push_back(PlaceholderArt_EncodePng(page));
    return files;
}

std::vector<uint8_t> PlaceholderArt_EncodePng(const RgbaImage& image)
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) throw std::runtime_error("libpng: cannot start a PNG");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        throw std::runtime_error("libpng: cannot write the PNG");
    }
    png_set_write_fn(png, &out, WriteToVector, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = 0; row < image.height; ++row) {
        png_write_row(png, const_cast<png_bytep>(&image.pixels[static_cast<size_t>(row) * image.width * 4]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
