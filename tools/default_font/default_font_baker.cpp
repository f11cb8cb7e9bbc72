// Bakes the runner's default font at build time: renders characters 32 to 136
// of a monospaced font file into a 256 x 128 coverage image and writes a C++
// source holding the glyph rectangles and the image.
//
// Usage: default_font_baker FONT_FILE OUTPUT.cpp

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/tool_arguments.h"

namespace {

constexpr int kFirst = 32;
constexpr int kCount = 105;
constexpr int kWidth = 256;
constexpr int kHeight = 128;
constexpr int kPixelHeight = 12;
constexpr int kGap = 2;  // room for the half-pixel margin the font draws with

// Rounds FreeType's 26.6 fixed point up to whole pixels: 450 units (just over 7 pixels) give 513
// >> 6 = 8, while 448 give exactly 7.
int Ceil64(FT_Pos v) { return static_cast<int>((v + 63) >> 6); }

}  // namespace

// Places and draws each character in a single pass, filling rows from left to right. The output is
// opened after the whole loop has succeeded, so glyphs that do not fit leave an existing output
// file as it was.
int main(int argc, char** argv)
{
    int exitCode = 0;
    const std::optional<ToolArguments> arguments =
        ToolArguments_Parse(argc, argv, "default_font_baker", "[--] FONT_FILE OUTPUT.cpp",
                            "Renders the runner's default font from FONT_FILE into the C++ source OUTPUT.cpp.\n", 2, 2,
                            &exitCode);
    if (!arguments.has_value()) return exitCode;
    const char* fontFile = arguments->operands[0].c_str();
    const char* output = arguments->operands[1].c_str();
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // Each call needs the handle made by the one before it, and || stops at the first failure. A
    // width of 0 means the same as the height.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontFile, 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, kPixelHeight) != 0) {
        std::fprintf(stderr, "default_font_baker: cannot read %s\n", fontFile);
        return 1;
    }
    const int ascender = Ceil64(face->size->metrics.ascender);
    const int cellHeight = Ceil64(face->size->metrics.height);
    std::vector<uint8_t> image(static_cast<size_t>(kWidth) * kHeight, 0);
    int glyphs[kCount][4];
    int x = kGap, y = kGap;
    for (int i = 0; i < kCount; ++i) {
        const FT_ULong c = static_cast<FT_ULong>(kFirst + i);
        int advance = Ceil64(face->size->metrics.max_advance);
        // FT_Load_Char succeeds with the font's missing-glyph picture when c is unmapped, hence
        // the index test. Such a character keeps the face's widest advance and a blank cell, so
        // the table still has a row for it.
        const bool rendered = FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) == 0 && FT_Get_Char_Index(face, c) != 0;
        if (rendered) advance = Ceil64(face->glyph->advance.x);
        // With an advance of 7 the cells start at 2, 11, 20 and so on; the one at 245 ends at 252
        // and fits with its gap, the next at 254 would not and starts a new row.
        if (x + advance + kGap > kWidth) {
            x = kGap;
            y += cellHeight + kGap;
        }
        if (y + cellHeight + kGap > kHeight) {
            std::fprintf(stderr, "default_font_baker: the glyphs do not fit the image\n");
            return 1;
        }
        glyphs[i][0] = x;
        glyphs[i][1] = y;
        glyphs[i][2] = advance;
        glyphs[i][3] = cellHeight;
        if (rendered) {
            const FT_Bitmap& b = face->glyph->bitmap;
            // bitmap_top counts upwards from the baseline, which lies ascender rows below y: y 2,
            // ascender 12 and bitmap_top 9 put the first row at 5.
            const int left = x + face->glyph->bitmap_left, top = y + ascender - face->glyph->bitmap_top;
            for (int row = 0; row < static_cast<int>(b.rows); ++row) {
                for (int col = 0; col < static_cast<int>(b.width); ++col) {
                    const int px = left + col, py = top + row;
                    // Ink outside the cell is dropped. This keeps it off the neighbours and, since
                    // the cell was checked to fit, keeps the index below inside the image.
                    if (px < x || px >= x + advance || py < y || py >= y + cellHeight) continue;
                    image[static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)] = b.buffer[row * b.pitch + col];
                }
            }
        }
        x += advance + kGap;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::FILE* out = std::fopen(output, "w");
    if (out == nullptr) return 1;
    std::fprintf(out, "// Made by default_font_baker; not to be edited.\n#include \"runner/asset/default_font_data.h\"\n\n");
    std::fprintf(out, "const int16_t kDefaultFontGlyphs[kDefaultFontGlyphCount][4] = {\n");
    for (const auto& g : glyphs) std::fprintf(out, "    {%d, %d, %d, %d},\n", g[0], g[1], g[2], g[3]);
    std::fprintf(out, "};\n\nconst uint8_t kDefaultFontImage[kDefaultFontImageWidth * kDefaultFontImageHeight] = {\n");
    for (size_t i = 0; i < image.size(); ++i) std::fprintf(out, "%u,%s", image[i], i % 32 == 31 ? "\n" : "");
    std::fprintf(out, "};\n");
    // fclose writes out what is still buffered, so its result counts as part of the write.
    return std::fclose(out) == 0 ? 0 : 1;
}
