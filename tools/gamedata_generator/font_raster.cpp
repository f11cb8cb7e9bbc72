/*
 * Rasterises text with FreeType, either into an atlas with a table of character cells or straight
 * onto an existing image. Both ways go through Face, which holds one font file at one size, and
 * Blit, which turns the glyph loaded last into pixels. FreeType keeps a single current glyph per
 * face, so a character's metrics and bitmap must be used before the next Load replaces them. Text
 * is measured with the same advances it is drawn with, which keeps it centred.
 */
#include "tools/gamedata_generator/font_raster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

constexpr int32_t kGap = 2;
constexpr int32_t kAtlasWidth = 512;

int32_t Ceil64(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// Owns both FreeType handles. Copying is deleted because two copies would release the same handles
// twice.
struct Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    Face(const std::string& file, int32_t pixelSize)
    {
        if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0 ||
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            // The destructor does not run when a constructor throws, so whatever was opened so far
            // is released here.
            Release();
            throw std::runtime_error("cannot read the font file " + file);
        }
    }
    ~Face() { Release(); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    void Release()
    {
        // The face goes first, because FT_Done_FreeType also destroys the faces still open in the
        // library.
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
        face = nullptr;
        library = nullptr;
    }
    // Renders c; false when the face has no glyph for it.
    bool Load(uint32_t c) const
    {
        // The index is tested first because FT_Load_Char would otherwise render the missing-glyph
        // picture and report success.
        return FT_Get_Char_Index(face, c) != 0 && FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0;
    }
};

// Blends the rendered glyph's coverage into the image with its top-left pen corner at (penX, top).
void Blit(RgbaImage& image, const FT_GlyphSlot glyph, int32_t penX, int32_t baseline, const uint8_t rgba[4], bool coverageOnly)
{
    const FT_Bitmap& b = glyph->bitmap;
    // (penX, baseline) is the glyph's origin: bitmap_left moves right from it and bitmap_top moves
    // up.
    const int32_t left = penX + glyph->bitmap_left, top = baseline - glyph->bitmap_top;
    for (int32_t row = 0; row < static_cast<int32_t>(b.rows); ++row) {
        for (int32_t col = 0; col < static_cast<int32_t>(b.width); ++col) {
            const int32_t px = left + col, py = top + row;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            const uint8_t coverage = b.buffer[row * b.pitch + col];
            uint8_t* p = &image.pixels[(static_cast<size_t>(py) * static_cast<size_t>(image.width) + static_cast<size_t>(px)) * 4];
            // In this mode rgba is ignored: touched pixels turn white and the coverage goes to
            // alpha alone, where the larger value wins.
            if (coverageOnly) {
                p[0] = p[1] = p[2] = 255;
                p[3] = std::max(p[3], coverage);
                continue;
            }
            // Coverage scaled by the colour's own alpha: 128 at alpha 200 gives 100. Black ink at
            // that strength takes a channel from 255 to 255 * 155 / 255 = 155.
            const uint32_t a = coverage * rgba[3] / 255;
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((rgba[k] * a + p[k] * (255 - a)) / 255);
            // Alpha never drops, so text over an opaque pixel leaves it opaque.
            p[3] = static_cast<uint8_t>(std::max<uint32_t>(p[3], a));
        }
    }
}

// Expects well-formed UTF-8, as the bytes are not validated. A sequence cut off by the end of the
// text yields a value from the bytes that are there.
std::vector<uint32_t> DecodeUtf8(const std::string& text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // The mask strips the length bits from the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4
        // bytes. C3 A9 gives 3, then 3 * 64 + 41 = 233.
        uint32_t v = n == 1 ? c : c & (0x3F >> (n - 1));
        for (size_t k = 1; k < n && i + k < text.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

}  // namespace

RasterFont FontRaster_Render(const std::string& fontFile, int32_t pixelSize, int32_t first, int32_t last)
{
    const Face face(fontFile, pixelSize);
    const int32_t ascender = Ceil64(face.face->size->metrics.ascender);
    const int32_t cellHeight = Ceil64(face.face->size->metrics.height);
    const int32_t spaceAdvance = face.Load(' ') ? Ceil64(face.face->glyph->advance.x) : pixelSize / 2;

    RasterFont font;
    // Lay the cells out first, so the picture is as tall as it needs.
    int32_t x = kGap, y = kGap;
    for (int32_t c = first; c <= last; ++c) {
        RasterGlyph g;
        g.character = static_cast<uint16_t>(c);
        const bool present = face.Load(static_cast<uint32_t>(c));
        const int32_t advance = present ? Ceil64(face.face->glyph->advance.x) : spaceAdvance;
        // Ink may reach past the advance, so the cell covers whichever is wider. With advance 7,
        // bitmap_left 1 and a bitmap 8 wide the cell is 9 wide, while shift stays 7.
        const int32_t width = present ? std::max(advance, face.face->glyph->bitmap_left + static_cast<int32_t>(face.face->glyph->bitmap.width)) : 0;
        if (x + width + kGap > kAtlasWidth) {
            x = kGap;
            y += cellHeight + kGap;
        }
        g.x = static_cast<int16_t>(x);
        g.y = static_cast<int16_t>(y);
        g.width = static_cast<int16_t>(width);
        g.height = static_cast<int16_t>(present ? cellHeight : 0);
        g.shift = static_cast<int16_t>(advance);
        font.glyphs.push_back(g);
        x += width + kGap;
    }
    font.image.width = kAtlasWidth;
    font.image.height = y + cellHeight + kGap;
    font.image.pixels.assign(static_cast<size_t>(font.image.width) * static_cast<size_t>(font.image.height) * 4, 0);
    const uint8_t white[4] = {255, 255, 255, 255};
    for (const RasterGlyph& g : font.glyphs) {
        // The layout pass left only its last glyph loaded, so each character is loaded again.
        // Width 0 marks those the face lacks.
        if (g.width == 0 || !face.Load(g.character)) continue;
        // Only the cell's own pixels: a glyph reaching left of its pen is cut there.
        RgbaImage cell{g.width, g.height, std::vector<uint8_t>(static_cast<size_t>(g.width) * g.height * 4, 0)};
        // The same baseline in each cell lets characters line up when their cells are drawn at one
        // height.
        Blit(cell, face.face->glyph, 0, ascender, white, true);
        for (int32_t row = 0; row < g.height; ++row) {
            std::copy_n(&cell.pixels[static_cast<size_t>(row) * g.width * 4], static_cast<size_t>(g.width) * 4,
                        &font.image.pixels[(static_cast<size_t>(g.y + row) * font.image.width + static_cast<size_t>(g.x)) * 4]);
        }
    }
    return font;
}

namespace {

// Leaves out the characters the face lacks, just as FontRaster_DrawText does; the two must agree
// or the text would sit off centre.
int32_t TextWidth(const Face& face, const std::vector<uint32_t>& text)
{
    int32_t width = 0;
    for (const uint32_t c : text) {
        if (face.Load(c)) width += Ceil64(face.face->glyph->advance.x);
    }
    return width;
}

}  // namespace

void FontRaster_DrawFittedText(RgbaImage& image, const std::string& fontFile, const std::string& utf8Text, const uint8_t rgba[4])
{
    const std::vector<uint32_t> text = DecodeUtf8(utf8Text);
    // The margin is at least 2 pixels a side: a width of 200 leaves 160, a width of 15 leaves 11.
    const int32_t room = image.width - std::max(2, image.width / 10) * 2;
    int32_t size = std::max(6, image.height / 2);
    // Shrinks by an eighth, rounded down, until the text fits: 32, 28, 24, 21, 18 and so on. Size
    // 6 is accepted without measuring, and Blit then cuts what runs past the image.
    while (size > 6) {
        const Face face(fontFile, size);
        if (TextWidth(face, text) <= room) break;
        size = size * 7 / 8;
    }
    const uint8_t shadow[4] = {0, 0, 0, 200};
    // Four copies, each one pixel off in one direction, form the outline. They must come before
    // the text itself, which would otherwise be covered.
    for (const auto& [dx, dy] : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        FontRaster_DrawText(image, fontFile, size, utf8Text, image.width / 2 + dx, image.height / 2 + dy, shadow);
    }
    FontRaster_DrawText(image, fontFile, size, utf8Text, image.width / 2, image.height / 2, rgba);
}

int32_t FontRaster_TextWidth(const std::string& fontFile, int32_t pixelSize, const std::string& utf8Text)
{
    const Face face(fontFile, pixelSize);
    return TextWidth(face, DecodeUtf8(utf8Text));
}

void FontRaster_DrawText(RgbaImage& image, const std::string& fontFile, int32_t pixelSize, const std::string& utf8Text,
                         int32_t centreX, int32_t centreY, const uint8_t rgba[4])
{
    const Face face(fontFile, pixelSize);
    const std::vector<uint32_t> text = DecodeUtf8(utf8Text);
    const int32_t width = TextWidth(face, text);
    const int32_t ascender = Ceil64(face.face->size->metrics.ascender);
    const int32_t height = Ceil64(face.face->size->metrics.height);
    int32_t pen = centreX - width / 2;
    // centreY - height / 2 is the top of the line and the baseline lies ascender below it: centre
    // 40, height 14 and ascender 11 give 44.
    const int32_t baseline = centreY - height / 2 + ascender;
    for (const uint32_t c : text) {
        if (!face.Load(c)) continue;
        Blit(image, face.face->glyph, pen, baseline, rgba, false);
        pen += Ceil64(face.face->glyph->advance.x);
    }
}
