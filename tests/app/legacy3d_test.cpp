// The legacy 3-D family through the runner executable: lit, depth-tested
// blocks drawn with the d3d_* built-ins land at the expected pixels in the
// expected shades, culling removes the winding its mode names, and models
// built from script draw once recorded, survive a save and load, and refuse
// a malformed text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/app/call_with.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

struct ShadeProbe {
    int x, y;
    int red, green, blue;
    const char* what;
};

// Lighting is computed in floating point per vertex: a channel may differ by
// a step of rounding from the exact value.
void ExpectShades(const PngPixels& image, const std::vector<ShadeProbe>& probes)
{
    for (const ShadeProbe& p : probes) {
        const uint32_t got = image.At(p.x, p.y);
        const int r = static_cast<int>(got >> 16), g = static_cast<int>((got >> 8) & 0xFF), b = static_cast<int>(got & 0xFF);
        EXPECT_TRUE(std::abs(r - p.red) <= 2 && std::abs(g - p.green) <= 2 && std::abs(b - p.blue) <= 2)
            << p.what << " at (" << p.x << ", " << p.y << "): got " << r << ", " << g << ", " << b << " expected " << p.red
            << ", " << p.green << ", " << p.blue;
    }
}

RunResult RunGame(BytecodeGame& game, TempFolder& data)
{
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    return RunRunner(game.Build(), options);
}

// A painter whose draw event is returned; with start3D the 3-D mode begins
// in its create event, so the room clears depth from the first frame.
BytecodeGame::Code& PainterGame(BytecodeGame& game, int size, bool start3D = false)
{
    game.Header().windowWidth = size;
    game.Header().windowHeight = size;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    if (start3D) create.Call("d3d_start", 0).PrintTop();
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_3d");
    game.Room(room).width = size;
    game.Room(room).height = size;
    game.AddInstance(room, painter, 0, 0);
    return draw;
}

TEST(Legacy3DRunner, LitBlocksShadeByTheLightsAndHideBehindNearerOnes)
{
    BytecodeGame game;
    BytecodeGame::Code& draw = PainterGame(game, 64, true);
    constexpr double red = 0x0000FF, green = 0x00FF00, white = 0xFFFFFF;
    // The camera looks along +z: a block shows its z1 face, normal (0, 0, -1).
    CallWith(draw, "d3d_set_projection_ortho", {0, 0, 64, 64, 0});
    CallWith(draw, "d3d_set_lighting", {1});
    CallWith(draw, "d3d_light_define_ambient", {0x202020});
    // A red light falling at (0, 6, 8) / 10 meets the face at a cosine of 0.8.
    CallWith(draw, "d3d_light_define_direction", {0, 0, 6, 8, red});
    CallWith(draw, "d3d_light_enable", {0, 1});
    // A defined but disabled blue light adds nothing.
    CallWith(draw, "d3d_light_define_point", {1, 32, 32, -5, 1000, 0xFF0000});
    // Out of range: reported, nothing changes.
    CallWith(draw, "d3d_light_enable", {8, 1});
    // The nearer block first: depth keeps it in front of the farther one.
    CallWith(draw, "draw_set_colour", {green});
    CallWith(draw, "d3d_draw_block", {24, 24, 0, 56, 56, 5, -1, 1, 1});
    CallWith(draw, "draw_set_colour", {white});
    CallWith(draw, "d3d_draw_block", {8, 8, 10, 40, 40, 30, -1, 1, 1});
    // Unlit, a wall edge-on to the camera covers nothing.
    CallWith(draw, "d3d_set_lighting", {0});
    CallWith(draw, "d3d_draw_wall", {2, 60, 0, 2, 60, 9, -1, 1, 1});
    draw.PushText("lit.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    TempFolder data("zb_legacy3d_lit");
    const RunResult run = RunGame(game, data);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.log.find("Light index out of range - must be between 0 and 7 (inclusive)"), std::string::npos) << run.log;
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "lit.png", image)) << run.Describe();
    ExpectShades(image, {
                            {12, 12, 32 + 204, 32, 32, "the far white block: ambient plus 0.8 of the red light"},
                            {36, 36, 32, 32, 32, "the near green block in front of it: a red light adds nothing to green"},
                            {50, 50, 32, 32, 32, "the near block beyond the far one"},
                            {4, 4, 0, 0, 0, "outside both blocks"},
                            {60, 12, 0, 0, 0, "outside both blocks"},
                        });
}

TEST(Legacy3DRunner, CullingRemovesTheWindingItsModeNames)
{
    // Screen-clockwise (y down): (x, 0), (x + 8, 0), (x, 8); the other
    // winding swaps the last two.
    auto triangles = [](BytecodeGame::Code& draw, double x) {
        CallWith(draw, "draw_primitive_begin", {4});
        CallWith(draw, "draw_vertex", {x, 0});
        CallWith(draw, "draw_vertex", {x + 8, 0});
        CallWith(draw, "draw_vertex", {x, 8});
        CallWith(draw, "draw_vertex", {x, 12});
        CallWith(draw, "draw_vertex", {x, 20});
        CallWith(draw, "draw_vertex", {x + 8, 12});
        draw.CallAndDrop("draw_primitive_end", 0);
    };
    {
        // An older game: d3d_set_culling(true) removes counter-clockwise triangles.
        BytecodeGame game;
        BytecodeGame::Code& draw = PainterGame(game, 32);
        CallWith(draw, "draw_set_colour", {0xFFFFFF});
        CallWith(draw, "d3d_set_culling", {1});
        triangles(draw, 0);
        CallWith(draw, "d3d_set_culling", {0});
        triangles(draw, 16);
        draw.PushText("cull.png").CallAndDrop("screen_save", 1);
        draw.CallAndDrop("game_end", 0);
        TempFolder data("zb_legacy3d_cull");
        const RunResult run = RunGame(game, data);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        PngPixels image;
        ASSERT_TRUE(ReadSavedPng(data.Path(), "cull.png", image)) << run.Describe();
        ExpectPixels(image, {{1, 1, 0xFFFFFF, "culling on keeps the clockwise triangle"},
                             {1, 18, 0x000000, "and removes the counter-clockwise one"},
                             {17, 1, 0xFFFFFF, "culling off keeps both"},
                             {17, 18, 0xFFFFFF, "culling off keeps both"}});
    }
    {
        // A layer-format game: mode 1 culls clockwise, mode 2 counter-clockwise.
        BytecodeGame game;
        game.Header().majorVersion = 2;
        BytecodeGame::Code& draw = PainterGame(game, 32);
        CallWith(draw, "draw_set_colour", {0xFFFFFF});
        CallWith(draw, "gpu_set_cullmode", {1});
        triangles(draw, 0);
        CallWith(draw, "gpu_set_cullmode", {2});
        triangles(draw, 16);
        CallWith(draw, "gpu_set_cullmode", {0});
        draw.PushText("cullmode.png").CallAndDrop("screen_save", 1);
        draw.CallAndDrop("game_end", 0);
        TempFolder data("zb_legacy3d_cullmode");
        const RunResult run = RunGame(game, data);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        PngPixels image;
        ASSERT_TRUE(ReadSavedPng(data.Path(), "cullmode.png", image)) << run.Describe();
        ExpectPixels(image, {{1, 1, 0x000000, "mode 1 removes the clockwise triangle"},
                             {1, 18, 0xFFFFFF, "and keeps the counter-clockwise one"},
                             {17, 1, 0xFFFFFF, "mode 2 keeps the clockwise triangle"},
                             {17, 18, 0x000000, "and removes the counter-clockwise one"}});
    }
}

TEST(Legacy3DRunner, ModelsDrawRecolourSaveLoadAndRefuseAMalformedText)
{
    BytecodeGame game;
    BytecodeGame::Code& draw = PainterGame(game, 64, true);
    CallWith(draw, "d3d_set_projection_ortho", {0, 0, 64, 64, 0});
    draw.Call("d3d_model_create", 0).PopVar(kSelf, "m");
    draw.PushReal(1).PushReal(1).PushReal(4).PushReal(8).PushReal(8).PushReal(0).PushReal(0).PushReal(0).PushVar(kSelf, "m");
    draw.CallAndDrop("d3d_model_block", 9);
    // Drawn in red, then again in green: the recording takes the new draw colour.
    CallWith(draw, "draw_set_colour", {0x0000FF});
    draw.PushReal(-1).PushReal(10).PushReal(4).PushReal(4).PushVar(kSelf, "m").CallAndDrop("d3d_model_draw", 5);
    CallWith(draw, "draw_set_colour", {0x00FF00});
    draw.PushReal(-1).PushReal(10).PushReal(4).PushReal(20).PushVar(kSelf, "m").CallAndDrop("d3d_model_draw", 5);
    // A triangle of its own colour (yellow) keeps it under any draw colour.
    draw.Call("d3d_model_create", 0).PopVar(kSelf, "t");
    draw.PushReal(4).PushVar(kSelf, "t").CallAndDrop("d3d_model_primitive_begin", 2);
    for (auto [x, y] : {std::pair{0.0, 0.0}, {8.0, 0.0}, {0.0, 8.0}}) {
        draw.PushReal(1).PushReal(0x00FFFF).PushReal(10).PushReal(y).PushReal(x).PushVar(kSelf, "t");
        draw.CallAndDrop("d3d_model_vertex_colour", 6);
    }
    draw.PushVar(kSelf, "t").CallAndDrop("d3d_model_primitive_end", 1);
    draw.PushReal(-1).PushReal(0).PushReal(4).PushReal(52).PushVar(kSelf, "t").CallAndDrop("d3d_model_draw", 5);
    // Saved, loaded into a second model, drawn in blue.
    draw.PushText("models/block.txt").PushVar(kSelf, "m").CallAndDrop("d3d_model_save", 2);
    draw.Call("d3d_model_create", 0).PopVar(kSelf, "loaded");
    draw.Print("load:");
    draw.PushText("models/block.txt").PushVar(kSelf, "loaded").Call("d3d_model_load", 2).PrintTop();
    draw.PushText("models/missing.txt").PushVar(kSelf, "loaded").Call("d3d_model_load", 2).PrintTop();
    CallWith(draw, "draw_set_colour", {0xFF0000});
    draw.PushReal(-1).PushReal(10).PushReal(4).PushReal(36).PushVar(kSelf, "loaded").CallAndDrop("d3d_model_draw", 5);
    // A text naming an unknown command type loads nothing, so nothing draws.
    draw.PushReal(1).PushReal(1).PushReal(256).Call("buffer_create", 3).PopVar(kSelf, "b");
    draw.PushText("100\n2\n10 0 0 0 8 8 4 1 1 0 0\n99 0 0 0\n").PushReal(13).PushVar(kSelf, "b").CallAndDrop("buffer_write", 3);
    draw.Call("d3d_model_create", 0).PopVar(kSelf, "bad");
    draw.PushVar(kSelf, "b").PushVar(kSelf, "bad").CallAndDrop("d3d_model_load_buffer", 2);
    draw.PushReal(-1).PushReal(10).PushReal(30).PushReal(4).PushVar(kSelf, "bad").CallAndDrop("d3d_model_draw", 5);
    draw.PushText("models.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    TempFolder data("zb_legacy3d_models");
    const RunResult run = RunGame(game, data);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "load:", "1\n0")) << "found, then missing\n" << run.log;
    const std::filesystem::path saved = FindFileUnder(data.Path(), "block.txt");
    ASSERT_FALSE(saved.empty()) << "the model file was written";
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "models.png", image)) << run.Describe();
    ExpectPixels(image, {
                            {6, 6, 0xFF0000, "the model's first draw, in red"},
                            {22, 6, 0x00FF00, "the second draw, recoloured green"},
                            // A vertex that took the draw colour carries it with bit 0 (blue) clear.
                            {38, 6, 0x0000FE, "the model saved and loaded back, in blue"},
                            {53, 5, 0xFFFF00, "a vertex of its own colour keeps it"},
                            {14, 6, 0x000000, "nothing between the draws"},
                            {6, 32, 0x000000, "the malformed text drew nothing"},
                        });
}

TEST(Legacy3DRunner, LayerFormatGamesDefineAndReadLightsUnderTheDrawNames)
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    BytecodeGame::Code& draw = PainterGame(game, 16);
    CallWith(draw, "draw_light_define_point", {1, 10, 20, 30, 40, 0x00FF00});
    CallWith(draw, "draw_light_enable", {1, 1});
    CallWith(draw, "draw_set_lighting", {1});
    draw.PushReal(1).Call("draw_light_get", 1).PopVar(kSelf, "light");
    draw.Print("light:");
    for (int16_t i = 0; i < 6; ++i) draw.PushIndex(i).PushVarArray(kSelf, "light").PrintTop();
    // The colour word R + 256 G + 65536 B + 16777216 A of (0, 255, 0, 255).
    draw.PushIndex(6).PushVarArray(kSelf, "light").PushReal(4278255360.0).Sub().PrintTop();
    draw.Call("draw_get_lighting", 0).PrintTop();
    draw.Call("draw_light_get_ambient", 0).PushReal(4294967295.0).Sub().PrintTop();
    draw.CallAndDrop("game_end", 0);
    TempFolder data("zb_legacy3d_lights");
    const RunResult run = RunGame(game, data);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "light:", "1\n1\n10\n20\n30\n40\n0\n1\n0"))
        << "enabled, a point light, its position and range, its colour word; lighting on; the white ambient\n"
        << run.Describe();
}

}  // namespace
