// The gpu_* built-ins through the runner executable, in a layer-format game
// (the only kind that has them): each state changes a known pixel of the
// saved screen.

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

void Rect(BytecodeGame::Code& code, double colour, double x1, double y1, double x2, double y2)
{
    CallWith(code, "draw_set_colour", {colour});
    CallWith(code, "draw_rectangle", {x1, y1, x2, y2, 0});
}

TEST(GpuStateRunner, EachStateBuiltInChangesAKnownPixel)
{
    BytecodeGame game;
    game.Header().majorVersion = 2;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 16;
    constexpr double red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000, white = 0xFFFFFF;

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Additive blending: red then green gives yellow.
    CallWith(draw, "gpu_set_blendmode", {1});
    Rect(draw, red, 0, 0, 7, 7);
    Rect(draw, green, 0, 0, 7, 7);
    CallWith(draw, "gpu_set_blendmode", {0});
    // The alpha test refuses a quarter-alpha rectangle.
    CallWith(draw, "gpu_set_alphatestenable", {1});
    CallWith(draw, "gpu_set_alphatestref", {128});
    CallWith(draw, "draw_set_alpha", {0.25});
    Rect(draw, white, 8, 0, 15, 7);
    CallWith(draw, "draw_set_alpha", {1});
    CallWith(draw, "gpu_set_alphatestenable", {0});
    // A depth test of "less": the second rectangle at the same depth fails.
    CallWith(draw, "gpu_set_ztestenable", {1});
    CallWith(draw, "gpu_set_zwriteenable", {1});
    CallWith(draw, "gpu_set_zfunc", {2});
    Rect(draw, red, 16, 0, 23, 7);
    Rect(draw, blue, 16, 0, 23, 7);
    CallWith(draw, "gpu_set_ztestenable", {0});
    // Colour writes of red and alpha only: white shows as red.
    CallWith(draw, "gpu_set_colourwriteenable", {1, 0, 0, 1});
    Rect(draw, white, 24, 0, 31, 7);
    CallWith(draw, "gpu_set_colourwriteenable", {1, 1, 1, 1});
    // One triangle's winding under each cull mode: one of the two culls it.
    CallWith(draw, "draw_set_colour", {green});
    for (const double mode : {0, 1, 2}) {
        CallWith(draw, "gpu_set_cullmode", {mode});
        const double x = 32 + 10 * mode;
        CallWith(draw, "draw_triangle", {x, 0, x + 8, 0, x, 8, 0});
    }
    CallWith(draw, "gpu_set_cullmode", {0});
    // A 2 x 1 texture, black then white, drawn 16 pixels wide.
    draw.PushReal(1).PushReal(2).Call("surface_create", 2).PopVar(kSelf, "surf");
    draw.PushVar(kSelf, "surf").CallAndDrop("surface_set_target", 1);
    CallWith(draw, "draw_clear", {0});
    CallWith(draw, "draw_set_colour", {white});
    CallWith(draw, "draw_rectangle", {1, 0, 1, 0, 0});
    draw.CallAndDrop("surface_reset_target", 0);
    auto quad = [&](double x, double u) {
        draw.PushVar(kSelf, "surf").Call("surface_get_texture", 1).PushReal(5).CallAndDrop("draw_primitive_begin_texture", 2);
        CallWith(draw, "draw_vertex_texture", {x, 8, 0, 0});
        CallWith(draw, "draw_vertex_texture", {x + 16, 8, u, 0});
        CallWith(draw, "draw_vertex_texture", {x, 16, 0, 1});
        CallWith(draw, "draw_vertex_texture", {x + 16, 16, u, 1});
        draw.CallAndDrop("draw_primitive_end", 0);
    };
    CallWith(draw, "gpu_set_texfilter", {1});
    quad(0, 1);
    CallWith(draw, "gpu_set_texfilter", {0});
    quad(16, 1);
    // Twice across: repeated, the second copy starts black; clamped, it is the white edge.
    CallWith(draw, "gpu_set_texrepeat", {1});
    quad(32, 2);
    CallWith(draw, "gpu_set_texrepeat", {0});
    quad(48, 2);
    // The whole state as a map, changed, then put back from the map.
    draw.Call("gpu_get_state", 0).PopVar(kSelf, "saved");
    CallWith(draw, "gpu_set_blendmode_ext_sepalpha", {5, 6, 2, 2});
    draw.Print("separate:");
    draw.Call("gpu_get_blendmode", 0).PrintTop();
    draw.PushVar(kSelf, "saved").CallAndDrop("gpu_set_state", 1);
    draw.Print("map:");
    draw.PushText("addressu5").PushVar(kSelf, "saved").Call("ds_map_find_value", 2).PrintTop();
    draw.PushVar(kSelf, "saved").Call("ds_map_size", 1).PrintTop();
    // The script matrix stack of layer-format games.
    draw.Print("stack:");
    draw.Call("matrix_stack_is_empty", 0).PrintTop();
    draw.CallAndDrop("matrix_stack_push", 0);
    draw.Call("matrix_stack_is_empty", 0).PrintTop();
    draw.CallAndDrop("matrix_stack_pop", 0);
    draw.Call("matrix_stack_is_empty", 0).PrintTop();
    draw.Print("state:");
    draw.Call("gpu_get_blendmode", 0).PrintTop();
    draw.Call("gpu_get_colourwriteenable", 0).PopVar(kSelf, "mask");
    draw.PushIndex(1).PushVarArray(kSelf, "mask").PrintTop();
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_gpu");
    game.Room(room).width = 64;
    game.Room(room).height = 16;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_gpu_runner");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "state:", "0\n1")) << "the blend mode put back from the map\n" << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "separate:", "-1")) << run.Describe();
    // Repeat was last set off (clamped) on every stage before the map was taken.
    EXPECT_TRUE(LinesFollow(run.log, "map:", "1\n98")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "stack:", "1\n0\n1")) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image)) << run.Describe();
    const std::vector<PixelProbe> probes = {
        {3, 3, 0xFFFF00, "additive blending"},
        {11, 3, 0x000000, "the alpha test refuses the faint rectangle"},
        {19, 3, 0xFF0000, "the depth test keeps the first rectangle"},
        {27, 3, 0xFF0000, "only the red channel is written"},
        {33, 1, 0x00FF00, "without culling the triangle is drawn"},
    };
    ExpectPixels(image, probes);
    const uint32_t filtered = image.At(7, 12);
    EXPECT_TRUE(filtered != 0 && filtered != 0xFFFFFF && (filtered & 0xFF) == (filtered >> 16))
        << "linear filtering blends the two texels: 0x" << std::hex << filtered;
    EXPECT_EQ(image.At(23, 12), 0x000000u) << "without filtering the nearer texel alone";
    EXPECT_EQ(image.At(42, 12), 0x000000u) << "repeated, the second copy's black texel";
    EXPECT_EQ(image.At(58, 12), 0xFFFFFFu) << "clamped, the white edge";
    const bool clockwiseCulled = image.At(43, 1) == 0, counterCulled = image.At(53, 1) == 0;
    EXPECT_NE(clockwiseCulled, counterCulled) << "exactly one cull mode culls the triangle: 0x" << std::hex << image.At(43, 1)
                                              << ", 0x" << image.At(53, 1);
}

}  // namespace
