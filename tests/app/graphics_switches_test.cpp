// The graphics switches of the command line, seen through the runner
// executable: what the device is made with.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

using Code = BytecodeGame::Code;

std::vector<uint8_t> EndingGame()
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oEnd_Create_0");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_end"), game.AddObject("oEnd", {{ev_create, 0, create.Index()}}));
    return game.Build();
}

TEST(GraphicsSwitches, SoftwareMakesTheDeviceWithSoftwareVertexProcessing)
{
    const std::vector<uint8_t> game = EndingGame();
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "-software" : "no switch");
        RunOptions options = WithDebugTrace();
        options.headless = false;
        if (software) options.arguments.push_back("-software");
        const RunResult run = RunRunner(game, options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        const std::string line = std::string("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, ") +
                                 (software ? "Software" : "Hardware") + " vertex processing";
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << run.Describe();
    }
}

// A 4 x 4 picture with four colours in each row (red, green, blue, white):
// no block of four colours on one line can hold them all, so a compressed
// texture draws at least one of them otherwise.
TEST(GraphicsSwitches, CompressTexturesKeepsImageTexturesBlockCompressed)
{
    std::vector<uint8_t> rgba;
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 4; ++y) {
        for (const auto& c : colours) rgba.insert(rgba.end(), {c[0], c[1], c[2], 255});
    }
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    const int sprite = game.AddPictureSprite("spr_colours", 4, 4, EncodePng(4, 4, rgba));
    Code& draw = game.AddCode("gml_Object_oPaint_Draw_0");
    // draw_sprite_ext(spr_colours, 0, 0, 0, 8, 8, 0, c_white, 1), then each colour's middle.
    draw.PushInt(1).PushInt(0xFFFFFF).PushInt(0).PushInt(8).PushInt(8).PushInt(0).PushInt(0).PushInt(0).PushInt(sprite);
    draw.CallAndDrop("draw_sprite_ext", 9);
    draw.PushText("colours");
    for (int i = 0; i < 4; ++i) {
        draw.PushText(" ").Add().PushInt(16).PushInt(4 + 8 * i).Call("draw_getpixel", 2).Call("string", 1).Add();
    }
    draw.PrintTop();
    draw.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_paint");
    game.Room(room).width = 64;
    game.Room(room).height = 64;
    game.AddInstance(room, game.AddObject("oPaint", {{ev_draw, 0, draw.Index()}}));
    const std::vector<uint8_t> container = game.Build();

    const std::string exact = "colours 255 65280 16711680 16777215";
    const RunResult plain = RunRunner(container);
    ASSERT_EQ(plain.ExitCode(), 0) << plain.Describe();
    EXPECT_NE(FindLine(plain.log, exact), std::string::npos) << plain.Describe();

    RunOptions options;
    options.arguments = {"-compresstextures"};
    const RunResult compressed = RunRunner(container, options);
    ASSERT_EQ(compressed.ExitCode(), 0) << compressed.Describe();
    ASSERT_NE(compressed.log.find("colours "), std::string::npos) << compressed.Describe();
    EXPECT_EQ(FindLine(compressed.log, exact), std::string::npos) << compressed.Describe();
    EXPECT_EQ(FindLine(compressed.log, "colours 0 0 0 0"), std::string::npos) << "the picture is drawn\n"
                                                                              << compressed.Describe();
}

// "-nographics": the game runs every frame's draw events on the null device,
// which rasterises nothing, so the drawn back buffer cannot be read (the
// pixel read answers what a failed read answers) and no GL device is made.
TEST(GraphicsSwitches, NoGraphicsRunsTheDrawEventsOnTheNullDeviceWithoutRasterising)
{
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {255, 0, 0, 255});
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    const int sprite = game.AddPictureSprite("spr_red", 4, 4, EncodePng(4, 4, rgba));
    Code& create = game.AddCode("gml_Object_oPaint_Create_0");
    create.PushInt(10).PushIndex(0).PopBuiltinArray("alarm");
    Code& draw = game.AddCode("gml_Object_oPaint_Draw_0");
    // draw_sprite_ext(spr_red, 0, 0, 0, 16, 16, 0, c_white, 1), then a pixel it covers.
    draw.PushInt(1).PushInt(0xFFFFFF).PushInt(0).PushInt(16).PushInt(16).PushInt(0).PushInt(0).PushInt(0).PushInt(sprite);
    draw.CallAndDrop("draw_sprite_ext", 9);
    draw.PushText("pixel ").PushInt(8).PushInt(8).Call("draw_getpixel", 2).Call("string", 1).Add().PrintTop();
    Code& end = game.AddCode("gml_Object_oPaint_Alarm_0");
    end.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_paint");
    game.Room(room).width = 64;
    game.Room(room).height = 64;
    game.AddInstance(room, game.AddObject("oPaint", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()},
                                                     {ev_alarm, 0, end.Index()}}));
    const std::vector<uint8_t> container = game.Build();

    // On the GL device the sprite is there to read.
    RunOptions drawn;
    drawn.headless = false;
    const RunResult real = RunRunner(container, drawn);
    ASSERT_EQ(real.ExitCode(), 0) << real.Describe();
    EXPECT_NE(FindLine(real.log, "pixel 255"), std::string::npos) << real.Describe();

    RunOptions options = WithDebugTrace();
    options.headless = false;
    options.arguments.push_back("-nographics");
    const RunResult run = RunRunner(container, options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The alarm ends the game in the tenth frame's step, before its draw.
    EXPECT_EQ(CountWholeLines(run.log, "pixel 0"), 9) << "every frame drew; none could be read\n" << run.Describe();
    EXPECT_EQ(run.log.find("pixel 255"), std::string::npos) << run.Describe();
    const std::string said = run.log + run.out;
    EXPECT_NE(said.find("Graphics on the null device: nothing is rasterised"), std::string::npos) << run.Describe();
    const size_t counts = said.find("Null graphics device: ");
    ASSERT_NE(counts, std::string::npos) << run.Describe();
    unsigned long long presents = 0, draws = 0, primitives = 0;
    ASSERT_EQ(std::sscanf(said.c_str() + counts, "Null graphics device: %llu frames presented, %llu draws of %llu primitives",
                          &presents, &draws, &primitives), 3) << run.Describe();
    EXPECT_GE(presents, 9u);
    EXPECT_GE(draws, 9u) << "each frame's sprite reached the device";
    EXPECT_GE(primitives, 18u);
    EXPECT_EQ(said.find("Graphics device made on first use"), std::string::npos) << "no GL device was made";
}

}  // namespace
