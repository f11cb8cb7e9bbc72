// A game drawn in a real X window (on an Xvfb of the test's own) and
// offscreen shows the same frames. In both the application surface may live
// in the window's back buffer from frame to frame, which holds only where a
// swap leaves the back buffer's pixels: a room that keeps its display buffer
// shows every frame's drawing on top of the frames before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tests/support/x_server.h"
#include "tools/container_writer/png_image.h"

namespace {

constexpr int kCells = 12;

// A 64 x 48 room that keeps its display buffer; frame f draws one 4 x 4 cell
// (red, a white top left pixel) at (f * 4, f mod 3 * 8), and frame kCells
// saves the screen and ends the game.
std::vector<uint8_t> TrailGame()
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {255, static_cast<uint8_t>(i == 0 ? 255 : 0), static_cast<uint8_t>(i == 0 ? 255 : 0), 255});
    game.AddPictureSprite("sCell", 4, 4, EncodePng(4, 4, rgba));
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oTrail_Draw_0");
    BytecodeBuilder& a = draw.Asm();
    // draw_sprite(sCell, 0, frames * 4, (frames mod 3) * 8)
    draw.PushVar(kGlobal, "frames").PushReal(3);
    a.Op(OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    draw.PushReal(8).Mul();
    draw.PushVar(kGlobal, "frames").PushReal(4).Mul();
    draw.PushReal(0).PushReal(0).CallAndDrop("draw_sprite", 4);
    draw.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    BytecodeBuilder::Label running = a.NewLabel();
    draw.PushVar(kGlobal, "frames");
    a.PushConstInt32(kCells);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    draw.PushText("trail.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    a.Bind(running);
    BytecodeGame::Code& create = game.AddCode("gml_Object_oTrail_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frames");
    const int trail = game.AddObject("oTrail", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_trail");
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.Room(room).speed = 100000;
    game.Room(room).flags = 4;  // keep the display buffer
    game.AddInstance(room, trail, 0, 0);
    return game.Build();
}

void ExpectTrail(const RunOptions& options)
{
    TempFolder data("zb_window_trail");
    RunOptions run = options;
    run.environment.push_back({"XDG_DATA_HOME", data.Path().string()});
    const RunResult result = RunRunner(TrailGame(), run);
    ASSERT_EQ(result.ExitCode(), 0) << result.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "trail.png", image)) << result.Describe();
    std::vector<PixelProbe> probes;
    for (int f = 0; f < kCells; ++f) {
        const int x = f * 4, y = f % 3 * 8;
        probes.push_back({x, y, 0xFFFFFFu, "the corner of an earlier frame's cell"});
        probes.push_back({x + 3, y + 3, 0xFF0000u, "an earlier frame's cell"});
        // Below each cell nothing was drawn in any frame.
        probes.push_back({x + 1, y + 4, 0x000000u, "below a cell, drawn by no frame"});
    }
    probes.push_back({60, 40, 0x000000u, "where no frame drew"});
    ExpectPixels(image, probes);
}

TEST(WindowBackBuffer, AKeptDisplayShowsEveryFramesDrawingOffscreenAndInAnXWindow)
{
    {
        SCOPED_TRACE("offscreen");
        RunOptions options;
        options.headless = false;
        ExpectTrail(options);
    }
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "no Xvfb to open an X window on";
    SCOPED_TRACE("X window on " + server.Display());
    RunOptions options;
    options.headless = false;
    options.environment = {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.Display()}};
    ExpectTrail(options);
}

}  // namespace
