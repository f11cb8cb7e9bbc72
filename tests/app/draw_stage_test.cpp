// The room's draw stage through the runner executable: instances without a
// draw event draw their sprites deepest first, and a draw event that runs
// between two of them can change what the next one draws.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

constexpr uint32_t kStageRed = 0xFF0000, kStageBlue = 0x0000FF, kStageBlack = 0x000000;

// w x h pixels of one colour (0xRRGGBB), then another w x h beside them.
std::vector<uint8_t> TwoBlocks(int w, int h, uint32_t left, uint32_t right)
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 2 * w; ++x) {
            const uint32_t c = x < w ? left : right;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 255});
        }
    }
    return rgba;
}

// Deepest first: red at (8, 4), a mover whose draw event moves the red
// sprite's origin 4 pixels right, red at (8, 20) and at (20, 20) (so drawn
// 4 pixels left of where they stand), blue at (20, 4), then the camera.
TEST(DrawStage, DefaultSpriteDrawsFollowAnOriginMovedByADrawEventBetweenThem)
{
    BytecodeGame game;
    game.Header().windowWidth = 48;
    game.Header().windowHeight = 32;
    const int page = game.AddTexturePage(EncodePng(8, 4, TwoBlocks(4, 4, kStageRed, kStageBlue)));
    const int redEntry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    const int blueEntry = game.AddPageEntry(TexturePageEntry{4, 0, 4, 4, 0, 0, 4, 4, 4, 4, static_cast<int16_t>(page)});
    SpriteRecord red;
    red.name = "sRed";
    red.width = red.height = 4;
    const int sRed = game.AddSprite(red, {redEntry});
    SpriteRecord blue;
    blue.name = "sBlue";
    blue.width = blue.height = 4;
    const int sBlue = game.AddSprite(blue, {blueEntry});

    const auto plain = [&](const char* name, int sprite, int depth) {
        const int object = game.AddObject(name);
        game.Object(object).sprite = sprite;
        game.Object(object).depth = depth;
        return object;
    };
    const int backRed = plain("oBackRed", sRed, 30);
    const int frontBlue = plain("oFrontBlue", sBlue, 5);
    const int frontRed = plain("oFrontRed", sRed, 10);

    BytecodeGame::Code& move = game.AddCode("gml_Object_oMover_Draw_0");
    // sprite_set_offset(sRed, 4, 0): arguments go last first.
    move.PushInt(0).PushInt(4).PushInt(sRed).CallAndDrop("sprite_set_offset", 3);
    const int mover = game.AddObject("oMover", {{ev_draw, 0, move.Index()}});
    game.Object(mover).depth = 20;

    BytecodeGame::Code& shoot = game.AddCode("gml_Object_oCamera_Draw_0");
    shoot.PushText("shot.png").CallAndDrop("screen_save", 1);
    shoot.CallAndDrop("game_end", 0);
    const int camera = game.AddObject("oCamera", {{ev_draw, 0, shoot.Index()}});
    game.Object(camera).depth = -10;

    const int room = game.AddRoom("rm_stage");
    game.Room(room).width = 48;
    game.Room(room).height = 32;
    game.AddInstance(room, backRed, 8, 4);
    game.AddInstance(room, mover);
    game.AddInstance(room, frontRed, 8, 20);
    game.AddInstance(room, frontRed, 20, 20);
    game.AddInstance(room, frontBlue, 20, 4);
    game.AddInstance(room, camera);

    TempFolder data("zb_draw_stage");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image));
    ExpectPixels(image, {
                            {8, 4, kStageRed, "the deep red instance, drawn before the origin moved"},
                            {11, 7, kStageRed, "its far corner"},
                            {20, 4, kStageBlue, "the blue instance after them"},
                            {4, 20, kStageRed, "the front red instance, 4 pixels left"},
                            {7, 23, kStageRed, "its far corner"},
                            {9, 21, kStageBlack, "nothing where it stands"},
                            {16, 20, kStageRed, "the second front red instance, 4 pixels left too"},
                            {21, 21, kStageBlack, "nothing where it stands"},
                        });
}

}  // namespace
