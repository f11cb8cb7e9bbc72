// A headless run makes its graphics device when it first needs the GPU: a
// game that never draws runs without one, and a device made late holds the
// start-up state (the white texture untextured drawing uses, blending on).

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

constexpr const char* kMadeLine = "Graphics device made on first use";

TEST(HeadlessDevice, AGameThatNeverDrawsRunsWithoutADevice)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_plain_Create");
    // Built-ins that answer from the window and drawing state, not the GPU.
    PrintLabelled(create.Call("window_get_width", 0), "width ");
    create.PushReal(0xFF).CallAndDrop("draw_set_colour", 1);
    create.Print("computed");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_plain", create.Index());

    const RunResult run = RunRunner(game.Build(), WithDebugTrace());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"GR_D3D_Init()", "width 64", "computed"});
    EXPECT_EQ(run.log.find(kMadeLine), std::string::npos) << run.Describe();
}

TEST(HeadlessDevice, ADeviceMadeLateDrawsWithTheStartUpState)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_paint_Create");
    create.Print("before");
    // Half-alpha white over black: grey when blending, set at start-up, is on,
    // and white only if the start-up white texture reached the device.
    create.PushReal(4).PushReal(4).Call("surface_create", 2).PopVar(kGlobal, "s");
    create.PushVar(kGlobal, "s").CallAndDrop("surface_set_target", 1);
    create.PushReal(1).PushReal(0).CallAndDrop("draw_clear_alpha", 2);
    create.PushReal(0xFFFFFF).CallAndDrop("draw_set_colour", 1);
    create.PushReal(0.5).CallAndDrop("draw_set_alpha", 1);
    create.PushReal(0).PushReal(3).PushReal(3).PushReal(0).PushReal(0).CallAndDrop("draw_rectangle", 5);
    create.CallAndDrop("surface_reset_target", 0);
    create.PushReal(1).PushReal(1).PushVar(kGlobal, "s").Call("surface_getpixel", 3);
    PrintLabelled(create, "pixel ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_paint", create.Index());

    const RunResult run = RunRunner(game.Build(), WithDebugTrace());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"GR_D3D_Init()", "before", kMadeLine});
    const size_t at = run.log.find("pixel ");
    ASSERT_NE(at, std::string::npos) << run.Describe();
    const long pixel = std::stol(run.log.substr(at + 6));
    for (int shift : {0, 8, 16}) {
        const long channel = (pixel >> shift) & 0xFF;
        EXPECT_GE(channel, 0x7E) << "pixel " << std::hex << pixel;
        EXPECT_LE(channel, 0x81) << "pixel " << std::hex << pixel;
    }
    EXPECT_EQ(run.log.find(kMadeLine), run.log.rfind(kMadeLine)) << "made once";
}

}  // namespace
