// Text through the runner executable: a draw event sets a font of the game's
// FONT chunk, a font made from a font file with font_add and the default
// font, draws and measures text with the built-ins and saves the screen,
// whose pixels are then checked.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// A 64 x 16 page: the left half opaque magenta, the font's entry the right
// half with white glyph rectangles.
struct GlyphSpec {
    uint16_t character;
    int16_t x, y, width, height, shift, offset;
};
const GlyphSpec kGlyphs[] = {
    {' ', 0, 8, 0, 6, 3, 0}, {'A', 0, 0, 4, 6, 5, 0}, {'B', 6, 0, 3, 6, 4, 1}, {0x25AF, 12, 0, 2, 6, 3, 0},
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

// The top half of a picture against its bottom half: the pixels other than
// the background in the top, and those whose channels differ by more than
// `levels`, the first few described.
struct Halves {
    int lit = 0, differing = 0;
    std::string first;
};
Halves CompareHalves(const PngPixels& image, int half, uint32_t background, int levels, const char* other)
{
    Halves out;
    for (int y = 0; y < half; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t top = image.At(x, y), bottom = image.At(x, y + half);
            if (top != background) ++out.lit;
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8) {
                near = near && std::abs(static_cast<int>(top >> shift & 0xFF) - static_cast<int>(bottom >> shift & 0xFF)) <= levels;
            }
            if (near || ++out.differing > 5) continue;
            char at[64];
            std::snprintf(at, sizeof at, " (%d, %d): %06x, %s %06x", x, y, top, other, bottom);
            out.first += at;
        }
    }
    return out;
}

// The glyph page and a font of its boxes named `name`: the font's index.
int AddBoxesFont(BytecodeGame& game, const char* name, const char* family = nullptr)
{
    const int page = game.AddTexturePage(GlyphPage());
    const int entry = game.AddPageEntry(TexturePageEntry{32, 0, 32, 16, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(page)});
    FontRecord record;
    record.name = name;
    if (family != nullptr) record.family = family;
    for (const GlyphSpec& g : kGlyphs) record.glyphs.push_back({g.character, g.x, g.y, g.width, g.height, g.shift, g.offset, {}});
    return game.AddFont(record, entry);
}

// Plays a game whose one room, 200 pixels wide and two halves high, holds
// one instance of a writer drawing with `draw`, which then saves the screen
// and ends the game; the two halves compared to `levels` (pixels other than
// `background` counted as lit). `files` go beside the game.
void PlayHalves(BytecodeGame& game, BytecodeGame::Code& draw, int half, uint32_t background, int levels, const char* other,
                Halves& halves, std::vector<std::pair<std::string, std::string>> files = {})
{
    draw.PushText("halves.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int writer = game.AddObject("oWriter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_halves");
    game.Room(room).width = 200;
    game.Room(room).height = 2 * half;
    game.AddInstance(room, writer, 0, 0);

    TempFolder data("zb_text_halves");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.files = std::move(files);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "halves.png", image)) << run.Describe();
    ASSERT_EQ(image.height, 2 * half);
    halves = CompareHalves(image, half, background, levels, other);
}

// Over a dark ground, `texts(top)` draws the same texts in both halves of a
// window 200 wide: the top half as a game draws them, the bottom half with
// the depth buffer written, where the default font draws each glyph afresh
// over its whole cell.
void DrawBothHalvesTheSecondOverWholeCells(S& s, int half, const std::function<void(double top)>& texts)
{
    s.Do("draw_set_colour", {S::R(0x604020)});
    s.Do("draw_rectangle", {S::R(0), S::R(0), S::R(200), S::R(2 * half), S::R(0)});
    texts(0);
    s.Do("gpu_set_ztestenable", {S::R(1)});
    s.Do("gpu_set_zwriteenable", {S::R(1)});
    s.Do("gpu_set_zfunc", {S::R(8)});  // always
    texts(half);
    s.Do("gpu_set_ztestenable", {S::R(0)});
    s.Do("gpu_set_zwriteenable", {S::R(0)});
}

TEST(TextRunner, ADrawEventDrawsAndMeasuresTextOfEachKindOfFont)
{
    BytecodeGame game;
    game.Header().windowWidth = 96;
    game.Header().windowHeight = 64;
    const int font = AddBoxesFont(game, "fntTest", "Test Sans");

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    draw.Print("measured:");
    s.Print("font_get_name", {S::R(font)});
    s.Print("font_exists", {S::R(font)});
    s.Print("font_exists", {S::R(font + 1)});
    s.Print("asset_get_index", {S::T("fntTest")});
    s.Print("asset_get_type", {S::T("fntTest")});
    s.Do("draw_set_font", {S::R(font)});
    s.Print("string_width", {S::T("AB")});
    s.Print("string_height", {S::T("A#A")});
    s.Print("string_height_ext", {S::T("A#A"), S::R(10), S::R(-1)});
    s.Print("string_width_ext", {S::T("AA AA"), S::R(-1), S::R(12)});
    s.Keep("w", "string_width", {S::T("AB")});

    s.Do("draw_set_colour", {S::R(0x0000FF)});
    s.Do("draw_text", {S::R(10), S::R(5), S::T("AB")});
    s.Do("draw_set_halign", {S::R(2)});
    s.Do("draw_text", {S::R(60), S::R(5), S::T("AB")});
    s.Do("draw_set_halign", {S::R(0)});
    s.Do("draw_text", {S::R(2), S::R(14), S::T("A#B")});
    // A number is drawn as it prints: "12.50", five characters this font
    // lacks, each its 2-pixel box.
    s.Do("draw_text", {S::R(30), S::R(14), S::R(12.5)});
    // A bar as wide as the measured text.
    s.Do("draw_rectangle", {S::R(0), S::R(28), S::G("w"), S::R(29), S::R(0)});

    // A font from a font file in the game's folder, in white.
    s.Keep("sans", "font_add", {S::T("Sans.ttf"), S::R(12), S::R(0), S::R(0), S::R(32), S::R(255)});
    s.Do("draw_set_font", {S::G("sans")});
    s.Do("draw_set_colour", {S::R(0xFFFFFF)});
    s.Do("draw_text", {S::R(10), S::R(36), S::T("\xC3\xA3\xC3\xA7\xC3\xA9\xC3\xB5")});
    draw.Print("dynamic:");
    s.Print("font_get_fontname", {S::G("sans")});
    s.Print("font_get_size", {S::G("sans")});
    // The default font, in green.
    s.Do("draw_set_font", {S::R(-1)});
    s.Do("draw_set_colour", {S::R(0x00FF00)});
    s.Do("draw_text", {S::R(60), S::R(14), S::T("Hi")});
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int writer = game.AddObject("oWriter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_text");
    game.Room(room).width = 96;
    game.Room(room).height = 64;
    game.AddInstance(room, writer, 0, 0);

    TempFolder data("zb_text_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.files = {{"Sans.ttf", ReadFileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}};
    ASSERT_GT(options.files[0].second.size(), 1000u) << "fonts-dejavu-core is installed";
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "measured:", "fntTest\n1\n0\n0\n7\n9\n12\n16\n10")) << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "dynamic:", "Sans.ttf\n12")) << run.log;

    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    ASSERT_EQ(image.width, 96);

    const std::vector<PixelProbe> probes = {
        {10, 5, 0xFF0000, "A's top-left at the pen"},
        {13, 10, 0xFF0000, "A is 4 x 6"},
        {14, 5, 0x000000, "the gap after A"},
        {15, 5, 0x000000, "B's offset"},
        {16, 5, 0xFF0000, "B one pixel past A's advance"},
        {18, 10, 0xFF0000, "B is 3 wide"},
        {19, 5, 0x000000, "and no wider"},
        {10, 11, 0x000000, "the line is 6 high"},
        {51, 5, 0xFF0000, "right-aligned: A starts 9 left of x"},
        {59, 5, 0xFF0000, "and B ends at x - 1"},
        {60, 5, 0x000000, "nothing at x"},
        {50, 5, 0x000000, "nor before the line"},
        {2, 14, 0xFF0000, "A of the two-line text"},
        {3, 20, 0xFF0000, "B on the line below"},
        {2, 20, 0x000000, "B's offset on its line"},
        {30, 14, 0xFF0000, "the first box of 12.50"},
        {42, 19, 0xFF0000, "the fifth box"},
        {44, 14, 0x000000, "no sixth"},
        {32, 14, 0x000000, "the gap between boxes"},
        {9, 28, 0xFF0000, "the bar ends at the measured width"},
        {10, 28, 0x000000, "and no further"},
    };
    ExpectPixels(image, probes);
    // The font file's glyphs and the default font leave their pixels where
    // they were drawn and nowhere else.
    int white = 0, green = 0, stray = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 96; ++x) {
            const uint32_t c = image.At(x, y);
            const bool bright = (c >> 16 & 0xFF) > 100 && (c >> 8 & 0xFF) > 100 && (c & 0xFF) > 100;
            const bool greenish = (c >> 8 & 0xFF) > 100 && (c >> 16 & 0xFF) < 50 && (c & 0xFF) < 50;
            if (bright) (x >= 8 && y >= 30 ? white : stray) += 1;
            if (greenish) (x >= 59 && y >= 13 && y < 32 ? green : stray) += 1;
        }
    }
    EXPECT_GT(white, 40) << "ã ç é õ from the font file";
    EXPECT_GT(green, 10) << "Hi in the default font";
    EXPECT_EQ(stray, 0);
}

// A wrapped line drops the spaces it broke at but keeps all after the first:
// with advances a 6, b 7 and space 4, "ab" + three spaces + "ab" at width 20
// breaks after "ab" and its second line, two spaces and "ab", is 21 wide.
TEST(TextRunner, AWrappedLineStartsAfterTheFirstSpaceItBrokeAt)
{
    BytecodeGame game;
    const int page = game.AddTexturePage(GlyphPage());
    const int entry = game.AddPageEntry(TexturePageEntry{32, 0, 32, 16, 0, 0, 32, 16, 32, 16, static_cast<int16_t>(page)});
    FontRecord record;
    record.name = "fntWrap";
    record.family = "Wrap Sans";
    record.glyphs = {{' ', 0, 8, 0, 6, 4, 0, {}}, {'a', 0, 0, 4, 6, 6, 0, {}}, {'b', 6, 0, 3, 6, 7, 0, {}}};
    const int font = game.AddFont(record, entry);

    BytecodeGame::Code& create = game.AddCode("gml_Object_oWriter_Create_0");
    S s(create);
    s.Do("draw_set_font", {S::R(font)});
    const struct {
        const char* label;
        const char* text;
    } texts[] = {{"three spaces ", "ab   ab"}, {"one space ", "ab ab"}};
    for (const auto& t : texts) {
        s.Call("string_width_ext", {S::T(t.text), S::R(-1), S::R(20)});
        PrintLabelled(create, std::string(t.label) + "width ");
        s.Call("string_height_ext", {S::T(t.text), S::R(10), S::R(20)});
        PrintLabelled(create, std::string(t.label) + "height ");
    }
    create.CallAndDrop("game_end", 0);
    const int writer = game.AddObject("oWriter", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_wrap"), writer, 0, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"three spaces width 21", "three spaces height 16", "one space width 13", "one space height 16"});
}

// draw_highscore lays the ten places out as rows of a tenth of the box: the
// name from the left edge, the score ending at the right edge.
TEST(TextRunner, TheHighScoreTableDrawsNamesLeftAndScoresRightInTenRows)
{
    BytecodeGame game;
    game.Header().windowWidth = 96;
    game.Header().windowHeight = 104;
    const int font = AddBoxesFont(game, "fntTest");

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oTable_Draw_0");
    S s(draw);
    s.Do("highscore_clear", {});
    // Scores 10 down to 1, named A, B, A, B, ...: each goes below the last.
    for (int score = 10; score >= 1; --score) s.Do("highscore_add", {S::T(score % 2 == 0 ? "A" : "B"), S::R(score)});
    s.Do("draw_set_font", {S::R(font)});
    s.Do("draw_set_colour", {S::R(0x0000FF)});
    s.Do("draw_highscore", {S::R(2), S::R(0), S::R(90), S::R(100)});
    draw.PushText("table.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int table = game.AddObject("oTable", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_table");
    game.Room(room).width = 96;
    game.Room(room).height = 104;
    game.AddInstance(room, table, 0, 0);

    TempFolder data("zb_highscore_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "table.png", image)) << run.Describe();

    // The digits are missing from the font: each is its 2-pixel box with an
    // advance of 3, so "10" spans 84..88 and a one-digit score 87..88.
    for (int row = 0; row < 10; ++row) {
        const int y = row * 10;
        const bool isA = row % 2 == 0;
        EXPECT_EQ(image.At(2, y), isA ? 0xFF0000u : 0x000000u) << "row " << row << ": the name's first column";
        EXPECT_EQ(image.At(3, y), 0xFF0000u) << "row " << row << ": the name";
        EXPECT_EQ(image.At(87, y), 0xFF0000u) << "row " << row << ": the score's last box";
        EXPECT_EQ(image.At(89, y), 0x000000u) << "row " << row << ": nothing past the right edge";
        EXPECT_EQ(image.At(84, y), row == 0 ? 0xFF0000u : 0x000000u) << "row " << row << ": the first box of 10";
        EXPECT_EQ(image.At(3, y + 7), 0x000000u) << "row " << row << ": the row ends before the next";
    }
}

// The runner's own font draws a glyph only over its ink, and no quad for a
// blank one, where blank pixels would draw nothing. The same texts are drawn
// in the top half as a game draws them and in the bottom half with the depth
// buffer written, where every pixel of a glyph's cell is drawn, at the same
// fractions of a pixel: the two halves must be the same pixel for pixel.
TEST(TextRunner, TheDefaultFontDrawsTheSamePixelsOverItsInkAsOverItsWholeCells)
{
    constexpr int kHalf = 100;
    BytecodeGame game;
    game.Header().majorVersion = 2;  // the gpu_ built-ins
    game.Header().windowWidth = 200;
    game.Header().windowHeight = 2 * kHalf;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    DrawBothHalvesTheSecondOverWholeCells(s, kHalf, [&](double top) {
        s.Do("draw_set_colour", {S::R(0xFFFFFF)});
        // Spaces, a tab (a character the font lacks), line breaks.
        s.Do("draw_text", {S::R(2.25), S::R(top + 1.5), S::T("a b\tc\r\nd  e\nf")});
        s.Do("draw_set_halign", {S::R(1)});
        s.Do("draw_set_valign", {S::R(1)});
        s.Do("draw_text", {S::R(100), S::R(top + 20), S::T("Mid dle\nx y")});
        s.Do("draw_set_halign", {S::R(2)});
        s.Do("draw_set_valign", {S::R(2)});
        s.Do("draw_text", {S::R(198.5), S::R(top + 50), S::T("Right Q")});
        s.Do("draw_set_halign", {S::R(0)});
        s.Do("draw_set_valign", {S::R(0)});
        s.Do("draw_text_transformed", {S::R(4), S::R(top + 48), S::T("Big T"), S::R(2), S::R(1.5), S::R(0)});
        s.Do("draw_text_transformed", {S::R(7.4), S::R(top + 62.7), S::T("sm all"), S::R(0.75), S::R(0.6), S::R(0)});
        s.Do("draw_text_transformed", {S::R(60.3), S::R(top + 82.8), S::T("frac tion"), S::R(1.3), S::R(0.9), S::R(0)});
        s.Do("draw_text_transformed", {S::R(120), S::R(top + 55), S::T("Turn ed"), S::R(1.25), S::R(1), S::R(30)});
        s.Do("draw_text_colour",
             {S::R(4), S::R(top + 78), S::T("Gra dient"), S::R(0x0000FF), S::R(0x00FF00), S::R(0xFF0000), S::R(0x00FFFF), S::R(0.8)});
        s.Do("draw_text_transformed_colour", {S::R(130), S::R(top + 64), S::T("ab c"), S::R(1.5), S::R(1), S::R(-20),
                                              S::R(0xFFFFFF), S::R(0x0000FF), S::R(0x00FF00), S::R(0xFF0000), S::R(1)});
        // With filtering a sample reads ink half a texel beyond it.
        s.Do("gpu_set_texfilter", {S::R(1)});
        s.Do("draw_text", {S::R(100.35), S::R(top + 30.6), S::T("Fil ter")});
        s.Do("draw_text_transformed", {S::R(20.5), S::R(top + 33.2), S::T("ro t"), S::R(1.2), S::R(1.1), S::R(15)});
        s.Do("draw_text_transformed", {S::R(150.7), S::R(top + 70.45), S::T("s ca"), S::R(1.35), S::R(0.85), S::R(0)});
        s.Do("gpu_set_texfilter", {S::R(0)});
        s.Do("draw_set_alpha", {S::R(0.5)});
        s.Do("draw_text", {S::R(150), S::R(top + 2.5), S::T("half")});
        s.Do("draw_set_alpha", {S::R(1)});
        s.Do("gpu_set_blendmode", {S::R(1)});  // additive
        s.Do("draw_text", {S::R(60.5), S::R(top + 66), S::T("add ed")});
        s.Do("gpu_set_blendmode", {S::R(0)});
    });
    Halves halves;
    ASSERT_NO_FATAL_FAILURE(PlayHalves(game, draw, kHalf, 0x204060, 0, "whole cells", halves));
    EXPECT_GT(halves.lit, 600) << "every text leaves pixels";
    EXPECT_EQ(halves.differing, 0) << halves.first;
}

// The default font works out what drawing each glyph takes once for a
// scale and keeps it: here one string is drawn again and again by the
// default font with the scale, the sign of the scale, the font and the blend
// changed between two of its draws. The top half is drawn as a game draws
// it, the bottom half with the depth buffer written, where every glyph is
// worked out afresh over its whole cell: the halves must be the same pixel
// for pixel.
TEST(TextRunner, TheDefaultFontDrawsAStringAgainAsAfreshAfterItsScaleFontOrBlendChanged)
{
    constexpr int kHalf = 80;
    BytecodeGame game;
    game.Header().majorVersion = 2;  // the gpu_ built-ins
    game.Header().windowWidth = 200;
    game.Header().windowHeight = 2 * kHalf;
    const int boxes = AddBoxesFont(game, "fntBoxes");

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    const S::Push same = S::T("Same q");
    DrawBothHalvesTheSecondOverWholeCells(s, kHalf, [&](double top) {
        s.Do("draw_set_font", {S::R(-1)});
        s.Do("draw_set_colour", {S::R(0xFFFFFF)});
        s.Do("draw_text", {S::R(2.25), S::R(top + 1.5), same});
        s.Do("draw_text_transformed", {S::R(50.5), S::R(top + 2), same, S::R(2), S::R(1.5), S::R(0)});
        s.Do("draw_text", {S::R(140.75), S::R(top + 3.25), same});
        s.Do("draw_text_transformed", {S::R(60.3), S::R(top + 24.8), same, S::R(1.3), S::R(0.9), S::R(0)});
        s.Do("draw_text_transformed", {S::R(190.4), S::R(top + 22), same, S::R(-1), S::R(1), S::R(0)});
        s.Do("draw_text_transformed", {S::R(4), S::R(top + 40.5), same, S::R(1), S::R(-1.25), S::R(0)});
        s.Do("draw_text", {S::R(2.5), S::R(top + 44), same});
        // Another font between two draws of the same string.
        s.Do("draw_set_font", {S::R(boxes)});
        s.Do("draw_text", {S::R(100), S::R(top + 40), S::T("AB")});
        s.Do("draw_set_font", {S::R(-1)});
        s.Do("draw_text", {S::R(120.5), S::R(top + 44), same});
        // No blending: every pixel of every cell is written, then blending again.
        s.Do("gpu_set_blendenable", {S::R(0)});
        s.Do("draw_text", {S::R(30.25), S::R(top + 58), same});
        s.Do("gpu_set_blendenable", {S::R(1)});
        s.Do("draw_text", {S::R(110.25), S::R(top + 60.5), same});
        s.Do("draw_text_transformed", {S::R(150), S::R(top + 64), same, S::R(0.75), S::R(0.6), S::R(0)});
    });
    Halves halves;
    ASSERT_NO_FATAL_FAILURE(PlayHalves(game, draw, kHalf, 0x204060, 0, "drawn afresh", halves));
    EXPECT_GT(halves.lit, 800) << "every draw of the string leaves pixels";
    EXPECT_EQ(halves.differing, 0) << halves.first;
}

// Glyphs of one colour go to the device as one record each, which the GL
// device draws as a point whose fragments keep the glyph's rectangle. The
// same texts are drawn in the top half as a game draws them and in the
// bottom half with corner ids on, for which the fonts write every glyph's
// whole cell as a quad of four vertices. The two halves must be the same
// but for two levels of rounding: the corner ids are the low bits of red and
// blue, and a filtered sample of a point's fragment is taken at coordinates
// worked out from the pixel's position rather than interpolated across two
// triangles. The frame starts with text, so the first draw into the
// screen's surface is one of points.
TEST(TextRunner, GlyphsDrawnAsPointsMatchTheirQuadsInEveryShapeAndFont)
{
    constexpr int kHalf = 100;
    BytecodeGame game;
    game.Header().majorVersion = 2;  // the gpu_ built-ins
    game.Header().windowWidth = 200;
    game.Header().windowHeight = 2 * kHalf;
    const int boxes = AddBoxesFont(game, "fntBoxes");

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    s.Keep("sans", "font_add", {S::T("Sans.ttf"), S::R(14), S::R(0), S::R(0), S::R(32), S::R(127)});
    for (const int half : {0, 1}) {
        const double top = half * kHalf;
        if (half == 1) {
            s.Do("shader_enable_corner_id", {S::R(1)});
        }
        s.Do("draw_set_font", {S::R(-1)});
        s.Do("draw_set_colour", {S::R(0xFFFFFF)});
        s.Do("draw_text", {S::R(2.25), S::R(top + 1.5), S::T("Plain, text")});
        s.Do("draw_text_transformed", {S::R(90.6), S::R(top + 2.2), S::T("Big"), S::R(1.5), S::R(2), S::R(0)});
        s.Do("draw_text_transformed", {S::R(140), S::R(top + 30), S::T("Turn"), S::R(1.2), S::R(1), S::R(30)});
        // Mirrored by a negative width, flipped by a negative height.
        s.Do("draw_text_transformed", {S::R(60.5), S::R(top + 18), S::T("Mirror"), S::R(-1), S::R(1), S::R(0)});
        s.Do("draw_text_transformed", {S::R(70.3), S::R(top + 40.7), S::T("flip"), S::R(1.25), S::R(-1.5), S::R(15)});
        s.Do("draw_text_transformed", {S::R(190), S::R(top + 52), S::T("back"), S::R(-0.8), S::R(-0.9), S::R(200)});
        s.Do("draw_set_alpha", {S::R(0.5)});
        s.Do("draw_set_colour", {S::R(0x40C0FF)});
        s.Do("draw_text", {S::R(4), S::R(top + 22), S::T("half")});
        s.Do("draw_set_alpha", {S::R(1)});
        // Four equal corner colours are one colour.
        s.Do("draw_text_colour", {S::R(4), S::R(top + 36), S::T("Even"), S::R(0x20FF80), S::R(0x20FF80), S::R(0x20FF80),
                                  S::R(0x20FF80), S::R(0.75)});
        s.Do("gpu_set_texfilter", {S::R(1)});
        s.Do("draw_text_transformed", {S::R(100.35), S::R(top + 60.6), S::T("Filtered"), S::R(1.3), S::R(0.9), S::R(0)});
        s.Do("draw_text_transformed", {S::R(12.5), S::R(top + 62.2), S::T("rot"), S::R(1.1), S::R(1.2), S::R(-25)});
        s.Do("gpu_set_texfilter", {S::R(0)});
        // A font of the game's own glyph page, and one from a font file.
        s.Do("draw_set_font", {S::R(boxes)});
        s.Do("draw_set_colour", {S::R(0x0080FF)});
        s.Do("draw_text", {S::R(150), S::R(top + 4), S::T("AB W")});
        s.Do("draw_text_transformed", {S::R(120), S::R(top + 70), S::T("AWB"), S::R(2), S::R(1.5), S::R(45)});
        s.Do("draw_text_transformed", {S::R(196), S::R(top + 84), S::T("BA"), S::R(-2), S::R(1), S::R(0)});
        s.Do("draw_set_font", {S::G("sans")});
        s.Do("draw_set_colour", {S::R(0xFFFFFF)});
        s.Do("draw_text", {S::R(30.5), S::R(top + 76), S::T("Sans")});
        s.Do("draw_text_transformed", {S::R(80), S::R(top + 64), S::T("turn"), S::R(1), S::R(1), S::R(-20)});
        s.Do("draw_set_alpha", {S::R(0.6)});
        s.Do("draw_text_transformed", {S::R(2), S::R(top + 84), S::T("small"), S::R(0.8), S::R(0.7), S::R(0)});
        s.Do("draw_set_alpha", {S::R(1)});
        // A batch with no turn in it: its glyphs are points on their pixel
        // boxes, at fractions of a pixel, mirrored and flipped.
        s.Do("draw_set_font", {S::R(boxes)});
        s.Do("draw_text_transformed", {S::R(40.4), S::R(top + 50.6), S::T("WAB"), S::R(1.5), S::R(1.5), S::R(0)});
        s.Do("draw_text_transformed", {S::R(170.7), S::R(top + 44.25), S::T("BW"), S::R(-1), S::R(-1.25), S::R(0)});
    }
    s.Do("shader_enable_corner_id", {S::R(0)});
    const std::string sans = ReadFileText("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_GT(sans.size(), 1000u) << "fonts-dejavu-core is installed";
    Halves halves;
    ASSERT_NO_FATAL_FAILURE(PlayHalves(game, draw, kHalf, 0, 2, "as quads", halves, {{"Sans.ttf", sans}}));
    EXPECT_GT(halves.lit, 1500) << "every text leaves pixels";
    EXPECT_EQ(halves.differing, 0) << halves.first;
}

// Glyphs wholly outside the view are left out, as sprites are: the view
// here is 100 x 60 at (200, 40) in the room, and lines of boxes 5 apart
// cross each of its edges, two of them mirrored. Every box inside the view,
// or partly inside it, is drawn.
TEST(TextRunner, GlyphsAcrossTheEdgesOfTheViewDrawTheirPartInsideIt)
{
    BytecodeGame game;
    game.Header().windowWidth = 100;
    game.Header().windowHeight = 60;
    const int font = AddBoxesFont(game, "fntBoxes");

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    s.Do("draw_set_font", {S::R(font)});
    s.Do("draw_set_colour", {S::R(0x0000FF)});
    s.Do("draw_text", {S::R(180), S::R(50), S::T("AAAAAAAA")});
    s.Do("draw_text", {S::R(280), S::R(70), S::T("AAAAAAAA")});
    s.Do("draw_text", {S::R(230), S::R(36), S::T("AA")});
    s.Do("draw_text", {S::R(240), S::R(98), S::T("AA")});
    s.Do("draw_text_transformed", {S::R(310), S::R(80), S::T("AAAA"), S::R(-1), S::R(1), S::R(0)});
    s.Do("draw_text_transformed", {S::R(211), S::R(60), S::T("AAA"), S::R(-1), S::R(1), S::R(0)});
    draw.PushText("view.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    const int writer = game.AddObject("oWriter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_view");
    RoomRecord& r = game.Room(room);
    r.width = 400;
    r.height = 200;
    r.flags = 1 | 2;
    r.views[0].visible = true;
    r.views[0].x = 200;
    r.views[0].y = 40;
    r.views[0].width = 100;
    r.views[0].height = 60;
    r.views[0].portWidth = 100;
    r.views[0].portHeight = 60;
    game.AddInstance(room, writer, 0, 0);

    TempFolder data("zb_text_view");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "view.png", image)) << run.Describe();
    ASSERT_EQ(image.width, 100);
    ExpectPixels(image, {
                            {0, 10, 0xFF0000, "the box at the view's left edge"},
                            {3, 15, 0xFF0000, "and all of it"},
                            {4, 10, 0x000000, "the gap after it"},
                            {18, 10, 0xFF0000, "the last box of the line"},
                            {19, 10, 0x000000, "and nothing after it"},
                            {80, 30, 0xFF0000, "the first box of the line crossing the right edge"},
                            {98, 30, 0xFF0000, "its fourth box, the last inside"},
                            {99, 30, 0x000000, "the gap before the fifth"},
                            {30, 0, 0xFF0000, "the lower rows of a line above the view"},
                            {30, 1, 0xFF0000, "both of them"},
                            {40, 58, 0xFF0000, "the upper rows of a line below the view"},
                            {40, 59, 0xFF0000, "both of them"},
                            {96, 40, 0xFF0000, "the mirrored line's third box, inside"},
                            {99, 45, 0xFF0000, "all of its width"},
                            {95, 40, 0x000000, "the gap after it"},
                            {0, 20, 0xFF0000, "the other mirrored line's third box, its last column inside"},
                            {0, 25, 0xFF0000, "all of its height"},
                            {1, 20, 0x000000, "the gap before the second"},
                            {2, 20, 0xFF0000, "the second box"},
                        });
}

}  // namespace
