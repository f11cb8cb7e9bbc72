// Fonts made while the game runs from a sprite that was itself made while the
// game runs: proportional spacing measures each frame's opaque columns, fixed
// spacing takes the whole frame, and drawing places each frame's first opaque
// column at the pen.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

// Three 6 x 4 frames on black (the bottom-left colour, removed on loading)
// with white columns 1 to 4, 0 to 2 and 3 to 5.
std::string DigitStrip()
{
    const int columns[3][2] = {{1, 4}, {0, 2}, {3, 5}};
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 18; ++x) {
            const int f = x / 6, c = x % 6;
            const uint8_t v = c >= columns[f][0] && c <= columns[f][1] ? 255 : 0;
            rgba.insert(rgba.end(), {v, v, v, 255});
        }
    }
    const std::vector<uint8_t> png = EncodePng(18, 4, rgba);
    return std::string(png.begin(), png.end());
}

TEST(SpriteFontsRunner, ProportionalSpacingMeasuresTheFramesOfAnAddedSprite)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    S s(draw);
    s.Keep("spr", "sprite_add", {S::T("digits.png"), S::R(3), S::R(1), S::R(0), S::R(0), S::R(0)});
    s.Keep("prop", "font_add_sprite", {S::G("spr"), S::R('0'), S::R(1), S::R(1)});
    s.Keep("fixed", "font_add_sprite", {S::G("spr"), S::R('0'), S::R(0), S::R(1)});
    s.Keep("named", "font_add_sprite_ext", {S::G("spr"), S::T("abc"), S::R(1), S::R(0)});
    draw.Print("widths:");
    s.Do("draw_set_font", {S::G("prop")});
    for (const char* text : {"0", "1", "2", " ", "01 2"}) s.Print("string_width", {S::T(text)});
    s.Print("string_height", {S::T("01")});
    s.Do("draw_set_font", {S::G("fixed")});
    s.Print("string_width", {S::T("01")});
    s.Do("draw_set_font", {S::G("named")});
    s.Print("string_width", {S::T("abc")});
    s.Print("string_width", {S::T("a c")});

    s.Do("draw_set_colour", {S::R(0xFFFFFF)});
    s.Do("draw_set_font", {S::G("prop")});
    s.Do("draw_text", {S::R(10), S::R(5), S::T("01 2")});
    s.Do("draw_set_font", {S::G("fixed")});
    s.Do("draw_text", {S::R(10), S::R(20), S::T("01")});
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int writer = game.AddObject("oWriter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_fonts");
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, writer, 0, 0);

    TempFolder data("zb_sprite_fonts_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.files = {{"digits.png", DigitStrip()}};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // Advances are separation + opaque width: 5, 4, 4; the appended space
    // takes the widest; fixed spacing advances the frame width + 1.
    EXPECT_TRUE(LinesFollow(run.log, "widths:", "5\n4\n4\n5\n18\n4\n14\n10\n11")) << run.log;

    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    ASSERT_EQ(image.width, 64);
    // Row 6 of the screen crosses the proportional line, row 21 the fixed one.
    std::string prop, fixed;
    for (int x = 8; x < 30; ++x) {
        prop += (image.At(x, 6) & 0xFF) > 128 ? '#' : '.';
        fixed += (image.At(x, 21) & 0xFF) > 128 ? '#' : '.';
    }
    EXPECT_EQ(prop, "..####.###......###...") << "0 at the pen, 1 after 5, 2 after the space's 5";
    EXPECT_EQ(fixed, "...####..###..........") << "whole frames, 7 apart";
}

}  // namespace
