// Drawing built-ins through the runner executable: a draw event sets the
// draw colour, draws primitives and sprites with the draw_* built-ins and
// saves the screen, whose pixels are then checked.

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// A 4 x 4 page: green with a white top-left pixel.
std::vector<uint8_t> GreenPage()
{
    // Four bytes a pixel, so 64 in all, and zero to begin with.
    std::vector<uint8_t> rgba(4 * 4 * 4);
    for (int i = 0; i < 16; ++i) {
        uint8_t* p = &rgba[static_cast<size_t>(i) * 4];
        // Green and the fourth byte are 255 everywhere, while red and blue are 255 only at i = 0.
        // Pixel 0 is thus 255, 255, 255 and every other one 0, 255, 0, so a probe can tell which
        // way round the picture was drawn.
        p[0] = i == 0 ? 255 : 0;
        p[1] = 255;
        p[2] = i == 0 ? 255 : 0;
        p[3] = 255;
    }
    return EncodePng(4, 4, rgba);
}

// Pushes the arguments of a call, last first, and calls it.
TEST(DrawRunner, ADrawEventDrawsPrimitivesAndSpritesThroughTheBuiltins)
{
    BytecodeGame game;
    // The same size as the room below, so the probes can use room coordinates as picture pixels.
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    // Built from the bottom up: the page's index goes into the entry, and the entry's index into
    // the sprite's frame list.
    const int page = game.AddTexturePage(GreenPage());
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    SpriteRecord block;
    block.name = "sBlock";
    block.width = 4;
    block.height = 4;
    const int sprite = game.AddSprite(block, {entry});

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Script colours keep red in the low byte, but the probes are written 0xRRGGBB: 0x0000FF here
    // is 0xFF0000 there.
    CallWith(draw, "draw_set_colour", {0x0000FF});  // red
    CallWith(draw, "draw_rectangle", {2, 3, 9, 7, 0});
    CallWith(draw, "draw_set_color", {0xFF0000});  // blue, by the other spelling
    CallWith(draw, "draw_line_width", {0, 20, 10, 20, 2});
    // Still blue, at half strength over black: 255 * 0.5 is 127.5, which the probe gives as 0x7F.
    CallWith(draw, "draw_set_alpha", {0.5});
    CallWith(draw, "draw_rectangle", {50, 20, 59, 29, 0});
    // Back to opaque, since the sprite probes expect full white and green.
    CallWith(draw, "draw_set_alpha", {1});
    CallWith(draw, "draw_sprite", {static_cast<double>(sprite), 0, 20, 4});
    // Twice the size, flipped across x (so its white pixel is at the right).
    CallWith(draw, "draw_sprite_ext", {static_cast<double>(sprite), -1, 40, 4, -2, 2, 0, 0xFFFFFF, 1});
    // Takes its sprite and place from the instance set up below, so it covers x 30 to 33 and y 20
    // to 23.
    draw.CallAndDrop("draw_self", 0);
    // Four texels across eight pixels: the white one fills x 44 and 45, green runs from 46 to 51,
    // and 52 is already outside.
    CallWith(draw, "draw_sprite_stretched", {static_cast<double>(sprite), 0, 44, 12, 8, 4});
    // The frame's lower-right 2 x 2, its corner at (12, 12).
    CallWith(draw, "draw_sprite_part", {static_cast<double>(sprite), 0, 2, 2, 2, 2, 12, 12});
    // Comes after every draw call, as the picture holds only what has been drawn by then.
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    game.Object(painter).sprite = sprite;
    const int room = game.AddRoom("rm_draw");
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    game.AddInstance(room, painter, 30, 20);

    TempFolder data("zb_draw_runner");
    RunOptions options;
    // The saved picture lands under this folder, where ReadSavedPng looks for it.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    ASSERT_EQ(image.width, 64);

    // Probes sit on both sides of an edge where they can, so a shape one pixel too large fails as
    // surely as one too small.
    const std::vector<PixelProbe> probes = {
        {2, 3, 0xFF0000, "the rectangle's top-left corner"},
        {9, 7, 0xFF0000, "its bottom-right corner, inclusive"},
        {10, 7, 0x000000, "right of it"},
        {9, 8, 0x000000, "below it"},
        {1, 3, 0x000000, "left of it"},
        {5, 20, 0x0000FF, "the wide line in the colour set as color"},
        {5, 21, 0x0000FF, "two pixels thick"},
        {5, 23, 0x000000, "and no more"},
        {55, 25, 0x00007F, "the half-alpha rectangle"},
        {20, 4, 0xFFFFFF, "draw_sprite puts the white texel at its position"},
        {23, 7, 0x00FF00, "and covers 4 x 4"},
        {24, 4, 0x000000, "no further"},
        {39, 4, 0xFFFFFF, "the flipped sprite's white corner at the right, two pixels wide"},
        {38, 5, 0xFFFFFF, "and two high"},
        {32, 11, 0x00FF00, "the flipped sprite reaches 8 pixels left"},
        {31, 4, 0x000000, "but no further"},
        {30, 20, 0xFFFFFF, "draw_self at the instance's position"},
        {33, 23, 0x00FF00, "at its own size"},
        {45, 12, 0xFFFFFF, "the stretched sprite's white texel, twice as wide"},
        {46, 12, 0x00FF00, "then green"},
        {51, 15, 0x00FF00, "to 8 x 4"},
        {52, 12, 0x000000, "and no further"},
        {44, 16, 0x000000, "nor lower"},
        {12, 12, 0x00FF00, "the part's corner"},
        {13, 13, 0x00FF00, "2 x 2"},
        {14, 12, 0x000000, "right of the part"},
        {12, 14, 0x000000, "below the part"},
        {11, 11, 0x000000, "nothing of the frame's white corner"},
    };
    ExpectPixels(image, probes);
}

}  // namespace
