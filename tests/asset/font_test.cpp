// Fonts and text on the OpenGL device of the software renderer: a font of a
// written FONT chunk drawn and read back pixel by pixel, the line splitting
// and wrapping, measuring, the chunk's checks, and fonts made from a font file
// through FreeType with their glyph atlas.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl_init.h"
#include "runner/asset/font.h"
#include "runner/asset/font_atlas.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"
#include "runner/draw/text_builtins.h"
#include "runner/draw/text_layout.h"
#include "runner/core/game_data.h"
#include "runner/engine/container_loader.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/font_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/png_image.h"
#include "tools/container_writer/sprite_chunks.h"
#include "tools/container_writer/texture_chunks.h"
#include "tests/support/screen_pixels.h"

namespace {

constexpr int kFontScreenWidth = 64;
constexpr int kFontScreenHeight = 48;
constexpr uint32_t kScriptRed = 0x0000FF, kScriptGreen = 0x00FF00, kScriptBlue = 0xFF0000;  // script colours
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Rect {
    int left, top, right, bottom;  // inclusive
    bool Has(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The glyph page: 64 x 16, its left half opaque magenta (a font reading the
// page without its entry's position would draw it), the right half the
// font's entry with white glyph rectangles on transparency.
struct GlyphSpec {
    uint16_t character;
    int16_t x, y, width, height, shift, offset;
};
const GlyphSpec kGlyphs[] = {
    {' ', 0, 8, 0, 6, 3, 0},   {'A', 0, 0, 4, 6, 5, 0},  {'B', 6, 0, 3, 6, 4, 1},
    {'W', 16, 0, 10, 6, 10, 0}, {0xE3, 28, 0, 2, 6, 3, 0}, {0x25AF, 12, 0, 2, 6, 3, 0},
};

std::vector<uint8_t> GlyphPage()
{
    std::vector<uint8_t> rgba(64 * 16 * 4, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &rgba[static_cast<size_t>(y * 64 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) put(x, y, 255, 0, 255);
    for (const GlyphSpec& g : kGlyphs)
        for (int y = g.y; y < g.y + g.height; ++y)
            for (int x = g.x; x < g.x + g.width; ++x) put(32 + x, y, 255, 255, 255);
    return EncodePng(64, 16, rgba);
}

FontRecord TestFont()
{
    FontRecord font;
    font.name = "fntTest";
    font.family = "Test Sans";
    font.size = 9;
    font.first = 32;
    font.last = 255;
    for (const GlyphSpec& g : kGlyphs) {
        FontGlyphRecord r{g.character, g.x, g.y, g.width, g.height, g.shift, g.offset, {}};
        if (g.character == 'A') r.kerning = {{'B', -1}, {'W', -2}};
        font.glyphs.push_back(r);
    }
    std::sort(font.glyphs.begin(), font.glyphs.end(), [](const auto& a, const auto& b) { return a.character < b.character; });
    return font;
}

// GEN8, TPAG, FONT, TXTR and the texts; the font's offset comes back.
std::vector<uint8_t> FontContainer(uint32_t* fontEntry = nullptr, const FontRecord& record = TestFont())
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    const std::vector<uint32_t> entries = WriteTpagChunk(writer, {TexturePageEntry{32, 0, 32, 16, 0, 0, 32, 16, 32, 16, 0}});
    FontRecord font = record;
    font.pageEntry = entries.at(0);
    const std::vector<uint32_t> fonts = WriteFontChunk(writer, {font});
    if (fontEntry != nullptr) *fontEntry = fonts.at(0);
    WriteTxtrChunk(writer, false, {TextureRecord{0, 0, GlyphPage()}});
    writer.WriteStringPool();
    return writer.Finish();
}

std::u16string Text16(const uint16_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

class TextPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(OpenDrawingWindow(kFontScreenWidth, kFontScreenHeight));
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    }
    void TearDown() override
    {
        Runner_UnloadGame();
        GR_Text_Free();
        Font_Free();
        CloseDrawingWindow();
    }
    void LoadFont()
    {
        m_container = FontContainer();
        ASSERT_TRUE(Runner_ScanHeaders(m_container.data(), m_container.size()).ok);
        const LoadResult loaded = LoadGameData();
        ASSERT_TRUE(loaded.ok) << loaded.message;
        ASSERT_EQ(Font_Count(), 1);
        GR_Text_SetFont(0);
        ASSERT_EQ(GR_Text_GetFont(), 0);
    }
    // The screen as script colours (0xBBGGRR).
    std::vector<uint32_t> Screen()
    {
        GraphicsFlush();
        int w = kFontScreenWidth, h = kFontScreenHeight;
        uint32_t* block = GR_D3D_ReadScreenPixels(kFontScreenWidth, kFontScreenHeight, 0, 0, &w, &h);
        std::vector<uint32_t> out;
        for (int i = 0; i < w * h; ++i) {
            const uint32_t c = block[i];
            out.push_back((c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16);
        }
        MemoryManager_Free(block);
        return out;
    }
    static uint32_t At(const std::vector<uint32_t>& screen, int x, int y) { return screen[static_cast<size_t>(y * kFontScreenWidth + x)]; }
    // Every pixel inside one of the rectangles has the colour, every other is black.
    static void ExpectOnly(const std::vector<uint32_t>& screen, const std::vector<Rect>& rects, uint32_t colour)
    {
        int wrong = 0;
        for (int y = 0; y < kFontScreenHeight; ++y) {
            for (int x = 0; x < kFontScreenWidth; ++x) {
                const bool inside = std::any_of(rects.begin(), rects.end(), [&](const Rect& r) { return r.Has(x, y); });
                const uint32_t want = inside ? colour : 0u;
                if (At(screen, x, y) != want && ++wrong <= 8) {
                    ADD_FAILURE() << "(" << x << ", " << y << "): 0x" << std::hex << At(screen, x, y) << " instead of 0x" << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    std::vector<uint8_t> m_container;
};

TEST_F(TextPixels, AChunkFontDrawsItsGlyphsAtTheirPixelsWithEachAlignment)
{
    LoadFont();
    const CFontCV* font = Font_Data(0);
    EXPECT_EQ(font->m_name, "fntTest");
    EXPECT_EQ(font->m_family, "Test Sans");
    EXPECT_EQ(font->m_antiAlias, 2) << "the stored byte is the level + 1";
    EXPECT_EQ(font->m_charset, 1);
    EXPECT_EQ(Font_Find("fntTest"), 0);
    // The routines the texture group registers: the font's page entry and its place on the 64 x 16 page.
    RValue args[1] = {RValue_MakeReal(0)};
    RValue texture = RValue_MakeReal(0);
    F_FontGetTexture(texture, nullptr, nullptr, 1, args);
    ASSERT_EQ(RValue_Kind(texture), static_cast<uint32_t>(KIND_PTR));
    EXPECT_EQ(GR_TPage_FromHandle(reinterpret_cast<intptr_t>(texture.ptr)), font->PageEntry());
    RValue uvs = RValue_MakeReal(0);
    F_FontGetUvs(uvs, nullptr, nullptr, 1, args);
    const double expected[] = {0.5, 0.0, 1.0, 1.0};
    for (int i = 0; i < 4; ++i) {
        RValue element = RValue_MakeReal(-1);
        ASSERT_TRUE(RValue_GetElement(&element, &uvs, i));
        EXPECT_DOUBLE_EQ(element.val, expected[i]) << i;
    }
    RValue missing = RValue_MakeReal(-1);
    EXPECT_FALSE(RValue_GetElement(&missing, &uvs, 4)) << "four values only";
    RValue_Release(&uvs);
    GR_Draw_SetColour(kScriptRed);
    // Left and top: A at the pen, B one pixel after A's advance of 5.
    GR_Text_Draw(10, 5, "AB", -1, -1);
    // Right: the line ends at x (width 9).
    GR_Text_SetHAlign(2);
    GR_Text_Draw(60, 5, "AB", -1, -1);
    // Centred (-(9 / 2) = -4) and bottom (one line of 6 above y).
    GR_Text_SetHAlign(1);
    GR_Text_SetVAlign(2);
    GR_Text_Draw(40, 30, "AB", -1, -1);
    // Middle: 3 above y.
    GR_Text_SetHAlign(0);
    GR_Text_SetVAlign(1);
    GR_Text_Draw(4, 40, "A", -1, -1);
    ExpectOnly(Screen(),
               {{10, 5, 13, 10}, {16, 5, 18, 10}, {51, 5, 54, 10}, {57, 5, 59, 10}, {36, 24, 39, 29}, {42, 24, 44, 29},
                {4, 37, 7, 42}},
               0x0000FF);
}

TEST_F(TextPixels, LineBreaksWrappingAndMissingCharactersPlaceEachLine)
{
    LoadFont();
    GR_Draw_SetColour(kScriptGreen);
    // '#' breaks the line in a game of the legacy mode; B sits one line (6) lower.
    GR_Text_Draw(2, 2, "A#B", -1, -1);
    // A CR LF pair is one break; a separation of 8 puts the next line 8 lower.
    GR_Text_Draw(10, 2, "A\r\nA", 8, -1);
    // Wrapped at 12: "AA" and "AA" on lines 7 apart.
    GR_Text_Draw(20, 2, "AA AA", 7, 12);
    // A character the font lacks is drawn as its replacement box (2 wide).
    GR_Text_Draw(40, 2, "\xE2\x82\xAC", -1, -1);
    // The UTF-8 character of the chunk font.
    GR_Text_Draw(50, 2, "\xC3\xA3", -1, -1);
    ExpectOnly(Screen(),
               {{2, 2, 5, 7}, {3, 8, 5, 13}, {10, 2, 13, 7}, {10, 10, 13, 15}, {20, 2, 23, 7}, {25, 2, 28, 7},
                {20, 9, 23, 14}, {25, 9, 28, 14}, {40, 2, 41, 7}, {50, 2, 51, 7}},
               0x00FF00);
}

TEST_F(TextPixels, ScaledRotatedAndGradientTextCoversItsQuad)
{
    LoadFont();
    // Point sampling, so that the glyphs' edges stay sharp at twice the size.
    GR_Texture_SetInterpolation(false);
    GR_Draw_SetColour(kScriptRed);
    // Twice the size: A is 8 x 12.
    GR_Text_DrawTransformed(4, 4, "A", -1, -1, 2, 2, 0);
    // A quarter turn: the glyph's top edge runs up from the pen, its left edge to the right.
    GR_Text_DrawTransformed(40, 30, "A", -1, -1, 2, 2, 90);
    std::vector<uint32_t> screen = Screen();
    ExpectOnly(screen, {{4, 4, 11, 15}, {40, 22, 51, 29}}, 0x0000FF);

    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    // Red to blue along the line; the second A carries the second half.
    GR_Text_DrawColour(10, 10, "AA", -1, -1, kScriptRed, kScriptBlue, kScriptBlue, kScriptRed, 1.0f);
    // Red on top, green below.
    GR_Text_DrawColour(40, 10, "A", -1, -1, kScriptRed, kScriptRed, kScriptGreen, kScriptGreen, 1.0f);
    screen = Screen();
    auto red = [&](int x, int y) { return static_cast<int>(At(screen, x, y) & 0xFF); };
    auto green = [&](int x, int y) { return static_cast<int>(At(screen, x, y) >> 8 & 0xFF); };
    auto blue = [&](int x, int y) { return static_cast<int>(At(screen, x, y) >> 16 & 0xFF); };
    EXPECT_GT(red(10, 12), 200);
    EXPECT_LT(blue(10, 12), 60);
    EXPECT_GT(blue(18, 12), 200);
    EXPECT_LT(red(18, 12), 60);
    EXPECT_GT(red(13, 12), blue(13, 12)) << "the first A ends before the middle of the line";
    EXPECT_GT(blue(15, 12), red(15, 12)) << "the second starts after it";
    EXPECT_GT(red(41, 10), 200);
    EXPECT_GT(green(41, 15), 200);
    EXPECT_EQ(At(screen, 14, 12), 0u) << "the gap between the glyphs";
}

TEST_F(TextPixels, TheDefaultFontDrawsWhenNoFontIsSet)
{
    GR_Draw_SetColour(0xFFFFFF);
    GR_Text_SetFont(7);  // no such font: the default one
    EXPECT_EQ(GR_Text_GetFont(), -1);
    const CFontCV* font = GR_Text_FontInUse();
    EXPECT_EQ(font->m_family, "debug");
    EXPECT_EQ(font->m_size, 10);
    EXPECT_FLOAT_EQ(font->m_margin, 0.5f);
    const int width = GR_Text_Width("Hi", -1, -1);
    EXPECT_GT(width, 6);
    EXPECT_EQ(GR_Text_Width("HiHi", -1, -1), 2 * width) << "a monospaced line";
    EXPECT_GT(GR_Text_Height("Hi", -1, -1), 8);
    GR_Text_Draw(4, 4, "Hi", -1, -1);
    const std::vector<uint32_t> screen = Screen();
    int lit = 0, outside = 0;
    for (int y = 0; y < kFontScreenHeight; ++y) {
        for (int x = 0; x < kFontScreenWidth; ++x) {
            if ((At(screen, x, y) & 0xFF) < 128) continue;
            if (x >= 3 && x <= 4 + width && y >= 3 && y <= 4 + font->GetMaxHeight()) ++lit; else ++outside;
        }
    }
    EXPECT_GT(lit, 10) << "H and i leave bright pixels";
    EXPECT_EQ(outside, 0);
}

// The default font draws a glyph only over its ink, and nothing for a
// blank one, only where a pixel reading blank texels changes nothing; every
// other state gets the glyph's whole cell. "H H" is three glyph records or
// two, each a rectangle of one colour.
TEST_F(TextPixels, TheDefaultFontLeavesOutBlankPixelsOnlyWhereTheyDrawNothing)
{
    CFontCV* font = GR_Text_FontInUse();
    ASSERT_EQ(font->m_family, "debug");
    DeviceTexture* texture = GR_Texture_Slot(font->TextureSlotId())->texture;
    const struct {
        const char* state;
        std::vector<std::pair<int, uint32_t>> settings;
        int glyphs;
    } cases[] = {
        {"the usual state", {}, 2},
        {"additive blending", {{RS_DESTBLEND, 2}}, 2},
        {"depth tested but not written", {{RS_ZENABLE, 1}, {RS_ZWRITEENABLE, 0}}, 2},
        {"no blending, alpha test passing above 0", {{RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 1}, {RS_ALPHAFUNC, 5}}, 2},
        {"depth written", {{RS_ZENABLE, 1}, {RS_ZWRITEENABLE, 1}}, 3},
        {"stencil", {{RS_STENCILENABLE, 1}}, 3},
        {"no blending", {{RS_ALPHABLENDENABLE, 0}}, 3},
        {"no blending, alpha test passing 0", {{RS_ALPHABLENDENABLE, 0}, {RS_ALPHATESTENABLE, 1}, {RS_ALPHAFUNC, 7}}, 3},
        {"max blending", {{RS_DESTBLEND, 4}}, 3},
        {"subtractive blending", {{RS_SRCBLEND, 1}, {RS_DESTBLEND, 4}}, 3},
        {"destination alpha cleared", {{RS_SEPARATEALPHABLENDENABLE, 1}, {RS_DESTBLENDALPHA, 1}}, 3},
    };
    for (const auto& c : cases) {
        g_RenderStateManager.Reset();
        for (const auto& [id, value] : c.settings) g_RenderStateManager.SetRenderState(id, value);
        // The batch's end before and after the text: one record a glyph.
        auto* before = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, 0));
        GR_Text_Draw(4, 4, "H H", -1, -1);
        auto* after = static_cast<DevicePageSprite*>(GR_Batch_AllocVerts(PRIM_PAGESPRITELIST, texture, BATCH_FORMAT_TEXTURED, 0));
        EXPECT_EQ(after - before, c.glyphs) << c.state;
        if (c.glyphs == 2 && after - before == 2) {
            // The first H's rectangle lies inside its cell and its margin, and
            // is lower than the cell: the rows above and below the letter are blank.
            const DeviceSprite& h = before[0].sprite;
            const float advance = static_cast<float>(font->GetAdvance('H'));
            const float height = static_cast<float>(font->GetMaxHeight());
            EXPECT_EQ(h.cosine, 1.0f) << c.state;
            EXPECT_EQ(h.sine, 0.0f) << c.state;
            EXPECT_GE(h.x - h.halfWidth, 3.5f) << c.state;
            EXPECT_LE(h.x + h.halfWidth, 4.0f + advance + 0.5f) << c.state;
            EXPECT_GE(h.y - h.halfHeight, 3.5f) << c.state;
            EXPECT_LE(h.y + h.halfHeight, 4.0f + height + 0.5f) << c.state;
            EXPECT_LT(2.0f * h.halfHeight, height - 2.0f) << c.state;
        }
        GraphicsFlush();
    }
    g_RenderStateManager.Reset();
}

// A 6 x 6 sprite of three frames on the glyph page, each with its own opaque
// columns: 1 to 4, 0 to 2 and 3 to 5.
std::vector<uint8_t> SpriteContainer()
{
    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    const std::vector<uint32_t> entries = WriteTpagChunk(writer, {TexturePageEntry{32, 0, 4, 6, 1, 0, 4, 6, 6, 6, 0},
                                                                  TexturePageEntry{38, 0, 3, 6, 0, 0, 3, 6, 6, 6, 0},
                                                                  TexturePageEntry{38, 0, 3, 6, 3, 0, 3, 6, 6, 6, 0}});
    SpriteRecord sprite;
    sprite.name = "sGlyphs";
    sprite.width = 6;
    sprite.height = 6;
    sprite.frames = entries;
    WriteSprtChunk(writer, false, {sprite});
    WriteTxtrChunk(writer, false, {TextureRecord{0, 0, GlyphPage()}});
    writer.WriteStringPool();
    return writer.Finish();
}

TEST_F(TextPixels, SpriteFontsDrawTheirFramesProportionallyOrAtFullWidth)
{
    m_container = SpriteContainer();
    ASSERT_TRUE(Runner_ScanHeaders(m_container.data(), m_container.size()).ok);
    ASSERT_TRUE(LoadGameData().ok);
    // Frames 0, 1, 2 are the digits from '0' on; a space is appended with the widest advance.
    const int proportional = Font_AddSprite(0, '0', true, 1);
    const int fixed = Font_AddSprite(0, '0', false, 1);
    const int named = Font_AddSpriteExt(0, "\xC3\xA3" "1", true, 1);
    ASSERT_EQ(proportional, 0);
    ASSERT_EQ(fixed, 1);
    ASSERT_EQ(named, 2);
    EXPECT_EQ(Font_Name(0), std::string("__newfont0"));
    const CFontCV* font = Font_Data(proportional);
    ASSERT_EQ(font->m_glyphs.size(), 4u);
    EXPECT_EQ(font->m_glyphs[0].character, ' ');
    EXPECT_EQ(font->m_glyphs[0].shift, 5) << "the widest digit's advance";
    EXPECT_EQ(font->m_first, ' ');
    EXPECT_EQ(font->GetMaxHeight(), 6);

    GR_Text_SetFont(proportional);
    EXPECT_EQ(GR_Text_Width("01 2", -1, -1), 5 + 4 + 5 + 4);
    EXPECT_EQ(GR_Text_Height("01 2", -1, -1), 6);
    GR_Draw_SetColour(kScriptRed);
    GR_Text_Draw(10, 5, "01 2", -1, -1);
    GR_Text_SetFont(fixed);
    EXPECT_EQ(GR_Text_Width("01", -1, -1), 14) << "each frame advances the sprite's width + 1";
    GR_Text_Draw(10, 20, "01", -1, -1);
    GR_Text_SetFont(named);
    GR_Text_Draw(40, 20, "\xC3\xA3", -1, -1);
    ExpectOnly(Screen(), {{10, 5, 13, 10}, {15, 5, 17, 10}, {24, 5, 26, 10}, {11, 20, 14, 25}, {17, 20, 19, 25}, {40, 20, 43, 25}},
               0x0000FF);

    // A sprite that does not exist makes no font; replacing needs a font slot and a sprite.
    EXPECT_EQ(Font_AddSprite(9, '0', true, 1), -1);
    EXPECT_FALSE(Font_ReplaceSprite(fixed, 9, 'a', true, 0));
    EXPECT_FALSE(Font_ReplaceSprite(7, 0, 'a', true, 0));
    ASSERT_TRUE(Font_ReplaceSprite(fixed, 0, 'a', false, 0));
    EXPECT_EQ(Font_Data(fixed)->m_glyphs[1].character, 'a') << "the code points themselves";
    EXPECT_TRUE(Font_Delete(fixed));
    EXPECT_FALSE(Font_Exists(fixed));
    EXPECT_FALSE(Font_Delete(fixed));
    EXPECT_TRUE(Font_ReplaceSprite(fixed, 0, 'a', false, 0)) << "an empty slot inside the table is filled";
}

// ---- Splitting and measuring (no pixels) --------------------------------------

TEST_F(TextPixels, SplittingFollowsBreaksAndWrapsAtWords)
{
    LoadFont();
    CFontCV* font = Font_Data(0);
    struct Case {
        const char* text;
        int width;
        std::vector<std::u16string> lines;
    } const cases[] = {
        {"A\r\nB", -1, {u"A", u"B"}},
        {"A\n\rB", -1, {u"A", u"B"}},
        {"A\n\nB", -1, {u"A", u"", u"B"}},
        {"A#B", -1, {u"A", u"B"}},
        {"A\\#B", -1, {u"A#B"}},
        {"", -1, {}},
        // hello/world in glyphs: each word 2 wide (10 px), the width holds "AA A" only partly.
        {"AA AA", 12, {u"AA", u"AA"}},
        {"AA AA", 100, {u"AA AA"}},
        // A word wider than the width is a line of its own.
        {"AWA B", 8, {u"AWA", u"B"}},
        // A first character wider than the width ends the splitting.
        {"A W A", 8, {u"A"}},
        // Leading spaces stay at the line's head, trailing ones go.
        {"  A   ", 100, {u"  A"}},
        // Only the first space of those a line breaks at is skipped.
        {"AA   AA", 12, {u"AA", u"  AA"}},
        // Only CR breaks a wrapped line.
        {"A\rB", 100, {u"A", u"B"}},
        // Text past plain ASCII: characters, '#' and breaks after it.
        {"A\xC3\xA3#B", -1, {u"A\u00E3", u"B"}},
        {"\xC3\xA3" "B\\#", -1, {u"\u00E3B#"}},
        {"A\xE2\x82\xAC\nB", -1, {u"A\u20AC", u"B"}},
        // A line feed written in two bytes breaks the line as one of one byte.
        {"A\xC0\x8A" "B", -1, {u"A", u"B"}},
    };
    auto split = [&](const char* text, int width) {
        TextLines lines;
        GR_Text_SplitLines(text, width, font, lines);
        std::vector<std::u16string> got;
        for (size_t i = 0; i < lines.Count(); ++i) got.push_back(Text16(lines.Line(i)));
        return got;
    };
    for (const Case& c : cases) EXPECT_EQ(split(c.text, c.width), c.lines) << "\"" << c.text << "\" at width " << c.width;

    // Games of the second runtime version keep '#' as a character.
    GameData& data = GameData_Get();
    const bool version2 = data.runtimeVersion2;
    data.runtimeVersion2 = true;
    const Case kept[] = {
        {"A#B", -1, {u"A#B"}},
        {"A\xC3\xA3#B\rC", -1, {u"A\u00E3#B", u"C"}},
    };
    for (const Case& c : kept) EXPECT_EQ(split(c.text, c.width), c.lines) << "\"" << c.text << "\" in a version 2 game";
    data.runtimeVersion2 = version2;
}

TEST_F(TextPixels, WidthAndHeightOfAChunkFont)
{
    LoadFont();
    struct Case {
        const char* text;
        int separation, width;
        int expectWidth, expectHeight;
    } const cases[] = {
        {"AB", -1, -1, 9, 6},
        {"A B", -1, -1, 12, 6},
        {"AB#A", -1, -1, 9, 12},
        {"A#A#A", -1, -1, 5, 18},  // three lines of the font's height
        {"A#A#A", 15, -1, 5, 36},
        {"", -1, -1, 0, 0},
        {"\xE2\x82\xAC\xE2\x82\xAC", -1, -1, 6, 6},  // missing characters measure as the box
        {"AA AA", 10, 12, 10, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_Text_Width(c.text, c.separation, c.width), c.expectWidth) << c.text;
        EXPECT_EQ(GR_Text_Height(c.text, c.separation, c.width), c.expectHeight) << c.text;
    }
    // Three lines of separation 15 in the middle start 22 above y.
    GR_Draw_SetColour(kScriptRed);
    GR_Text_SetVAlign(1);
    GR_Text_Draw(2, 30, "A#A#A", 15, -1);
    ExpectOnly(Screen(), {{2, 8, 5, 13}, {2, 23, 5, 28}, {2, 38, 5, 43}}, 0x0000FF);
}

// ---- The chunk's checks --------------------------------------------------------

uint32_t Read32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
void Write32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(FontChunk, AMalformedChunkFailsTheLoadNamingTheFont)
{
    uint32_t entry = 0;
    const std::vector<uint8_t> good = FontContainer(&entry);
    const uint32_t firstGlyph = Read32(good, entry + 44);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        bool u16;
        const char* expect;
    } const cases[] = {
        {"a glyph count past the chunk", entry + 40, 0x10000000u, false, "glyph count"},
        {"a glyph offset outside the chunk", entry + 44, 0xFFFFFF00u, false, "glyph 0"},
        {"a kerning table past the chunk", firstGlyph + 14, 0xFFFF, true, "kerning"},
        {"a glyph outside its page", firstGlyph + 2, 40, true, "outside its page"},
        {"a negative glyph width", firstGlyph + 6, 0xFFFE, true, "outside its page"},
        {"a page entry outside the data", entry + 28, 0xFFFFFFF0u, false, "texture-page entry"},
        {"a name outside the data", entry, 0xFFFFFFF0u, false, "name"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.u16) {
            bad[c.at] = static_cast<uint8_t>(c.value);
            bad[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        } else {
            Write32(bad, c.at, c.value);
        }
        ASSERT_TRUE(Runner_ScanHeaders(bad.data(), bad.size()).ok) << c.what;
        const LoadResult loaded = LoadGameData();
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_NE(loaded.message.find("chunk FONT"), std::string::npos) << c.what << ": " << loaded.message;
        EXPECT_NE(loaded.message.find("font 0"), std::string::npos) << c.what << ": " << loaded.message;
        EXPECT_NE(loaded.message.find(c.expect), std::string::npos) << c.what << ": " << loaded.message;
        if (std::string(c.expect) != "name") {
            EXPECT_NE(loaded.message.find("fntTest"), std::string::npos) << c.what << ": " << loaded.message;
        }
        Runner_UnloadGame();
    }
    ASSERT_TRUE(Runner_ScanHeaders(good.data(), good.size()).ok);
    EXPECT_TRUE(LoadGameData().ok);
    Runner_UnloadGame();
}

// ---- Fonts from font files -------------------------------------------------------

class DynamicFont : public TextPixels {
protected:
    void SetUp() override
    {
        TextPixels::SetUp();
        std::filesystem::copy_file(kFontFile, m_world.bundle + "Sans.ttf");
        LoadSave_SetGameFile((m_world.bundle + "data.win").c_str());
    }
    void TearDown() override
    {
        Font_SetDynamicTextureSize(1024);
        Font_SetAddAntiAlias(true);
        TextPixels::TearDown();
    }
    // Pixels of the atlas cell the glyph holds, with alpha over 0.
    static int CoveredTexels(const CFontCV* font, uint16_t character)
    {
        const auto it = std::find_if(font->m_glyphs.begin(), font->m_glyphs.end(), [&](const FontGlyph& g) { return g.character == character; });
        if (it == font->m_glyphs.end() || it->x < 0) return -1;
        const DeviceTexture* texture = GR_Texture_Get(font->m_textureId);
        int covered = 0;
        for (int y = it->y; y < it->y + font->m_atlas->CellHeight(); ++y)
            for (int x = it->x; x < it->x + font->m_atlas->CellWidth(); ++x)
                covered += (texture->memoryCopy[static_cast<size_t>(y * texture->width + x)] >> 24) != 0;
        return covered;
    }
    TempWorld m_world;
};

TEST_F(DynamicFont, GlyphsGoIntoAtlasCellsAndAccentedTextDraws)
{
    const int index = Font_Add("Sans.ttf", 12, false, false, -5, 300);
    CFontCV* font = Font_Data(index);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->m_first, 0);
    EXPECT_EQ(font->m_last, 255);
    ASSERT_TRUE(font->m_atlas);
    const FontAtlas& atlas = *font->m_atlas;
    EXPECT_EQ(atlas.Size(), 1024);
    const int cw = atlas.CellWidth(), ch = atlas.CellHeight();
    EXPECT_EQ(ch, font->GetMaxHeight());
    ASSERT_EQ(atlas.Cells().size(), static_cast<size_t>((1020 / (cw + 2)) * (1020 / (ch + 2))));
    EXPECT_EQ(atlas.Cells()[0].x, 2);
    EXPECT_EQ(atlas.Cells()[0].y, 2);
    EXPECT_EQ(atlas.Cells()[1].x, 4 + cw);
    // A row goes on while a cell's x stays within S - CW.
    size_t perRow = 0;
    while (2 + static_cast<int>(perRow) * (cw + 2) <= 1024 - cw) ++perRow;
    EXPECT_EQ(atlas.Cells()[perRow - 1].x, 2 + static_cast<int>(perRow - 1) * (cw + 2));
    EXPECT_LE(atlas.Cells()[perRow - 1].x + cw, 1024) << "inside the texture";
    EXPECT_EQ(atlas.Cells()[perRow].x, 2) << "a new row starts at the left";
    EXPECT_EQ(atlas.Cells()[perRow].y, 4 + ch);

    // Measuring: advances add up; the height is the face's line spacing.
    GR_Text_SetFont(index);
    const int a = GR_Text_Width("a", -1, -1), at = GR_Text_Width("\xC3\xA3", -1, -1);
    EXPECT_GT(a, 3);
    EXPECT_EQ(at, a) << "ã advances as a does";
    EXPECT_EQ(GR_Text_Width("\xC3\xA3\xC3\xA7\xC3\xA9\xC3\xB5", -1, -1),
              at + GR_Text_Width("\xC3\xA7", -1, -1) + GR_Text_Width("\xC3\xA9", -1, -1) + GR_Text_Width("\xC3\xB5", -1, -1));
    EXPECT_EQ(GR_Text_Height("\xC3\xA3", -1, -1), font->GetMaxHeight());
    EXPECT_GE(font->GetMaxHeight(), 16);
    EXPECT_LE(font->GetMaxHeight(), 24);
    EXPECT_EQ(CoveredTexels(font, 0xE3), -1) << "measuring renders nothing";

    GR_Draw_SetColour(0xFFFFFF);
    GR_Text_Draw(2, 2, "a", -1, -1);
    GR_Text_Draw(20, 2, "\xC3\xA3\xC3\xA7\xC3\xA9\xC3\xB5", -1, -1);
    // The first glyph takes the cell laid out last, the next the one before it.
    const auto& cells = font->m_atlas->Cells();
    const auto glyphAt = [&](uint16_t c) {
        return *std::find_if(font->m_glyphs.begin(), font->m_glyphs.end(), [&](const FontGlyph& g) { return g.character == c; });
    };
    EXPECT_EQ(glyphAt('a').x, cells.back().x);
    EXPECT_EQ(glyphAt('a').y, cells.back().y);
    EXPECT_EQ(glyphAt(0xE3).x, cells[cells.size() - 2].x);
    for (const uint16_t c : {0xE3, 0xE7, 0xE9, 0xF5}) EXPECT_GT(CoveredTexels(font, c), 10) << "character " << c;
    EXPECT_GT(CoveredTexels(font, 0xE3), CoveredTexels(font, 'a')) << "the tilde adds to a";

    // On screen: ã has lit pixels above the highest of a's.
    const std::vector<uint32_t> screen = Screen();
    auto topLit = [&](int left, int right) {
        for (int y = 0; y < kFontScreenHeight; ++y)
            for (int x = left; x <= right; ++x)
                if ((At(screen, x, y) & 0xFF) > 100) return y;
        return kFontScreenHeight;
    };
    const int aTop = topLit(2, 2 + a), tildeTop = topLit(20, 20 + at);
    ASSERT_LT(aTop, kFontScreenHeight) << "a is drawn";
    EXPECT_LT(tildeTop, aTop) << "the tilde stands above the a";
    int lit = 0;
    for (int y = 0; y < kFontScreenHeight; ++y)
        for (int x = 20; x < kFontScreenWidth; ++x) lit += (At(screen, x, y) & 0xFF) > 100;
    EXPECT_GT(lit, 40) << "ã ç é õ are drawn";
}

TEST_F(DynamicFont, AFullAtlasRecyclesTheLeastRecentlyAssignedCell)
{
    Font_SetDynamicTextureSize(64);
    const int index = Font_Add("Sans.ttf", 12, false, false, 32, 127);
    CFontCV* font = Font_Data(index);
    ASSERT_NE(font, nullptr);
    const size_t cells = font->m_atlas->Cells().size();
    ASSERT_GE(cells, 2u);
    ASSERT_LT(cells, 26u) << "the alphabet does not fit";
    GR_Text_SetFont(index);
    GR_Draw_SetColour(0xFFFFFF);
    // One frame: every letter; the 27th on reuses cells of this frame.
    GR_Text_Draw(0, 0, "abcdefghijklmnopqrstuvwxyz", -1, -1);
    EXPECT_EQ(font->m_atlas->Flushes(), static_cast<int>(26 - cells)) << "each reuse in the frame flushes first";
    // The letters assigned last hold cells; the first ones lost theirs.
    EXPECT_EQ(CoveredTexels(font, 'a'), -1);
    EXPECT_GT(CoveredTexels(font, 'z'), 5);
    const int cellOfZ = font->m_cells[static_cast<size_t>(std::find_if(font->m_glyphs.begin(), font->m_glyphs.end(),
                                                                           [](const FontGlyph& g) { return g.character == 'z'; }) -
                                                              font->m_glyphs.begin())];
    EXPECT_EQ(cellOfZ, font->m_atlas->Head()) << "the last assignment is at the head";
    // a comes back into a cell of its own: the least recently assigned one.
    const int tail = font->m_atlas->Tail();
    const int flushes = font->m_atlas->Flushes();
    GR_Text_Draw(0, 20, "a", -1, -1);
    EXPECT_GT(CoveredTexels(font, 'a'), 5);
    EXPECT_EQ(font->m_atlas->Head(), tail);
    EXPECT_EQ(font->m_atlas->Flushes(), flushes + 1);
    // Each glyph drew correctly despite the reuse: the last letters of the line and the a below.
    const std::vector<uint32_t> screen = Screen();
    int litBelow = 0;
    for (int y = 20; y < kFontScreenHeight; ++y)
        for (int x = 0; x < 12; ++x) litBelow += (At(screen, x, y) & 0xFF) > 100;
    EXPECT_GT(litBelow, 5);
}

TEST_F(DynamicFont, AnAtlasSizeOutOfRangeIsKeptToWhatTheDeviceCanHold)
{
    for (const int size : {-5, 8, 1 << 30}) {
        Font_SetDynamicTextureSize(size);
        const int index = Font_Add("Sans.ttf", 12, false, false, 32, 127);
        CFontCV* font = Font_Data(index);
        ASSERT_TRUE(font->m_atlas) << size;
        EXPECT_GE(font->m_atlas->Size(), 1) << size;
        EXPECT_LE(font->m_atlas->Size(), std::min(GR_D3D_GetMaxTextureSize(), 4096)) << size;
        GR_Text_SetFont(index);
        GR_Draw_SetColour(0xFFFFFF);
        // Without a cell a glyph is measured but not drawn.
        EXPECT_GT(GR_Text_Width("abc", -1, -1), 0);
        GR_Text_Draw(0, 0, "abc", -1, -1);
        if (font->m_atlas->Cells().empty()) ExpectOnly(Screen(), {}, 0);
        Font_Delete(index);
    }
}

TEST_F(DynamicFont, MonochromeGlyphsHaveOnlyFullOrNoCoverage)
{
    Font_SetAddAntiAlias(false);
    const int index = Font_Add("Sans.ttf", 14, false, false, 32, 127);
    Font_SetAddAntiAlias(true);
    CFontCV* font = Font_Data(index);
    GR_Text_SetFont(index);
    GR_Text_Draw(0, 0, "\xC3\xA7g", -1, -1);
    const DeviceTexture* texture = GR_Texture_Get(font->m_textureId);
    int full = 0, partial = 0;
    for (const uint32_t texel : texture->memoryCopy) {
        const uint32_t alpha = texel >> 24;
        full += alpha == 255;
        partial += alpha != 0 && alpha != 255;
    }
    EXPECT_GT(full, 10);
    EXPECT_EQ(partial, 0);
}

// A file that cannot be read gives no font (-1), as the other loaders
// answer; one FreeType refuses gives a font without glyphs.
TEST_F(DynamicFont, AMissingFontFileGivesNoFontAndARefusedOneAFontThatDrawsAndMeasuresNothing)
{
    const int count = Font_Count();
    EXPECT_EQ(Font_Add("NoSuchFont.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Count(), count);
    {
        std::ofstream(m_world.bundle + "Garbage.ttf", std::ios::binary) << "not a font file at all";
    }
    const int index = Font_Add("Garbage.ttf", 12, false, false, 32, 127);
    ASSERT_TRUE(Font_Exists(index));
    GR_Text_SetFont(index);
    EXPECT_EQ(GR_Text_Width("abc", -1, -1), 0);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Text_Draw(0, 0, "abc", -1, -1);
    ExpectOnly(Screen(), {}, 0);
}

}  // namespace
