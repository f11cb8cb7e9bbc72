// sprite_add_alpha and sprite_replace_alpha in a game of the older container
// level (a GEN7 header): the image keeps its own alpha and its background
// colour, and the two are not there at all for GEN8 data.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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

std::string AlphaBytesAsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// w x h pixels of RGBA, all one colour but the bottom-left one.
std::string AlphaImage(int w, int h, std::array<uint8_t, 4> colour, std::array<uint8_t, 4> bottomLeft)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto& c = x == 0 && y == h - 1 ? bottomLeft : colour;
            rgba.insert(rgba.end(), c.begin(), c.end());
        }
    return AlphaBytesAsText(EncodePng(w, h, rgba));
}

// The header chunk renamed GEN7: the same layout at the older level.
std::vector<uint8_t> AsOlderLevel(std::vector<uint8_t> container)
{
    EXPECT_EQ(std::memcmp(container.data() + 8, "GEN8", 4), 0);
    std::memcpy(container.data() + 8, "GEN7", 4);
    return container;
}

struct AlphaGame {
    BytecodeGame game;
    BytecodeGame::Code& draw;

    AlphaGame() : draw(game.AddCode("gml_Object_oPainter_Draw_0"))
    {
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
        const int room = game.AddRoom("rm_alpha");
        game.Room(room).width = 64;
        game.Room(room).height = 48;
        game.AddInstance(room, painter, 0, 0);
    }
};

TEST(SpriteAlphaRunner, AddAndReplaceKeepTheImagesAlphaAtTheOlderLevel)
{
    AlphaGame g;
    S s(g.draw);
    g.draw.Print("add:");
    // Image count, precise, preload, origin.
    s.Print("sprite_add_alpha", {S::T("missing.png"), S::R(1), S::R(0), S::R(1), S::R(0), S::R(0)});
    s.Keep("spr", "sprite_add_alpha", {S::T("half.png"), S::R(1), S::R(0), S::R(1), S::R(2), S::R(3)});
    g.draw.PushVar(kGlobal, "spr").PrintTop();
    s.Print("sprite_get_xoffset", {S::G("spr")});
    s.Print("sprite_get_yoffset", {S::G("spr")});
    s.Print("sprite_get_width", {S::G("spr")});
    s.Do("draw_sprite", {S::G("spr"), S::R(0), S::R(12), S::R(13)});
    g.draw.Print("replace:");
    s.Keep("copy", "sprite_add_alpha", {S::T("half.png"), S::R(1), S::R(0), S::R(1), S::R(0), S::R(0)});
    s.Print("sprite_replace_alpha", {S::G("copy"), S::T("strip.png"), S::R(2), S::R(0), S::R(1), S::R(0), S::R(0)});
    s.Print("sprite_get_number", {S::G("copy")});
    s.Print("sprite_get_width", {S::G("copy")});
    s.Print("sprite_replace_alpha", {S::R(40), S::T("strip.png"), S::R(2), S::R(0), S::R(1), S::R(0), S::R(0)});
    s.Print("sprite_exists", {S::R(40)});
    s.Do("draw_sprite", {S::G("copy"), S::R(1), S::R(30), S::R(10)});
    g.draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    g.draw.CallAndDrop("game_end", 0);

    TempFolder data("zb_sprite_alpha");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    // 4 x 4 white at half alpha with an opaque red bottom-left pixel; a strip
    // of two 3 x 2 frames, opaque green with a blue bottom-left pixel.
    options.files = {{"half.png", AlphaImage(4, 4, {255, 255, 255, 128}, {255, 0, 0, 255})},
                     {"strip.png", AlphaImage(6, 2, {0, 255, 0, 255}, {0, 0, 255, 255})}};
    const RunResult run = RunRunner(AsOlderLevel(g.game.Build()), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "add:", "-1\n0\n2\n3\n4")) << "a missing file adds nothing\n" << run.log;
    EXPECT_TRUE(LinesFollow(run.log, "replace:", "-1\n2\n3\n-1\n0")) << "-1 whether or not it loads\n" << run.log;

    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    ASSERT_EQ(image.width, 64);
    // The first sprite's top-left is (12 - 2, 13 - 3).
    const uint32_t half = image.At(11, 11);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 3) << "half-alpha white over black: 0x" << std::hex << half;
    EXPECT_NEAR(static_cast<int>(half >> 16 & 0xFF), 128, 3);
    EXPECT_EQ(image.At(10, 13), 0xFF0000u) << "the bottom-left colour is not taken for background";
    EXPECT_EQ(image.At(14, 11), 0x000000u) << "nothing right of the 4 x 4 image";
    // Frame 1 of the strip, at (30, 10): its bottom-left pixel is green, the
    // blue one belongs to frame 0 only.
    EXPECT_EQ(image.At(30, 11), 0x00FF00u);
    EXPECT_EQ(image.At(32, 10), 0x00FF00u);
}

TEST(SpriteAlphaRunner, TheyAreNotBuiltInsOfGen8Data)
{
    AlphaGame g;
    S s(g.draw);
    s.Print("sprite_add_alpha", {S::T("half.png"), S::R(1), S::R(0), S::R(1), S::R(0), S::R(0)});
    g.draw.CallAndDrop("game_end", 0);
    RunOptions options;
    options.files = {{"half.png", AlphaImage(4, 4, {255, 255, 255, 128}, {255, 0, 0, 255})}};
    const RunResult run = RunRunner(g.game.Build(), options);
    EXPECT_NE(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.log.find("Unable to find function sprite_add_alpha"), std::string::npos) << run.Describe();
}

}  // namespace
