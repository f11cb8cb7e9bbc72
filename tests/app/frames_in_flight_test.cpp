// A game run offscreen draws each frame before the one after next starts:
// the work queued for drawing stays bounded however long the game runs, so
// the memory it holds does not grow with the frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

// count 16 x 16 sprites over a 320 x 240 room; the game ends after frames frames.
std::vector<uint8_t> SpriteRoom(int count, int frames)
{
    BytecodeGame game;
    game.Header().windowWidth = 320;
    game.Header().windowHeight = 240;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16 * 16; ++i) rgba.insert(rgba.end(), {static_cast<uint8_t>(i), 200, static_cast<uint8_t>(255 - i), 255});
    const int sprite = game.AddPictureSprite("sDot", 16, 16, EncodePng(16, 16, rgba));
    const int dot = game.AddObject("oDot", {});
    game.Object(dot).sprite = sprite;

    BytecodeGame::Code& step = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = step.Asm();
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    BytecodeBuilder::Label running = a.NewLabel();
    step.PushVar(kGlobal, "frames");
    a.PushConstInt32(frames);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    step.Print("ended");
    step.CallAndDrop("game_end", 0);
    a.Bind(running);
    BytecodeGame::Code& create = game.AddCode("gml_Object_oClock_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frames");
    const int clock = game.AddObject("oClock", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});

    const int room = game.AddRoom("rm_dots");
    game.Room(room).width = 320;
    game.Room(room).height = 240;
    game.Room(room).speed = 100000;
    game.AddInstance(room, clock, 0, 0);
    for (int i = 0; i < count; ++i) game.AddInstance(room, dot, (i * 37) % 304, (i * 53) % 224);
    return game.Build();
}

TEST(FramesInFlight, ResidentMemoryDoesNotGrowWithTheFramesDrawn)
{
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "offscreen window");
        RunOptions options;
        options.headless = headless;
#if defined(__SANITIZE_ADDRESS__)
        // Freed blocks the sanitizer holds back would grow with the frames too.
        const char* asan = std::getenv("ASAN_OPTIONS");
        options.environment.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=1"});
#endif
        int64_t resident[2] = {};
        for (const int frames : {50, 500}) {
            const RunResult run = RunRunner(SpriteRoom(4000, frames), options);
            ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
            ASSERT_NE(FindLine(run.log, "ended"), std::string::npos) << run.Describe();
            ASSERT_GT(run.maxResidentKb, 0);
            resident[frames == 500] = run.maxResidentKb;
        }
        std::printf("resident %lld KiB after 50 frames, %lld KiB after 500\n", static_cast<long long>(resident[0]),
                    static_cast<long long>(resident[1]));
        // Ten times the frames may cost a little (allocator, caches), not a frame's worth of queue each.
        EXPECT_LT(resident[1] - resident[0], 48 * 1024);
    }
}

// Each frame of a 64 x 48 game draws 20,000 4 x 4 sprites (red, a white top
// left pixel) over a grid of 16 x 12 cells, about 2 MB of vertices, so a few
// frames go round the vertex stream more than once; frame 12 saves the screen.
std::vector<uint8_t> GridGame()
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 16; ++i) rgba.insert(rgba.end(), {255, static_cast<uint8_t>(i == 0 ? 255 : 0), static_cast<uint8_t>(i == 0 ? 255 : 0), 255});
    game.AddPictureSprite("sCell", 4, 4, EncodePng(4, 4, rgba));
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oGrid_Draw_0");
    BytecodeBuilder& a = draw.Asm();
    draw.PushReal(0).CallAndDrop("draw_clear", 1);
    draw.PushInt(0).PopVar(kGlobal, "i");
    BytecodeBuilder::Label loop = a.NewLabel(), done = a.NewLabel();
    a.Bind(loop);
    draw.PushVar(kGlobal, "i");
    a.PushConstInt32(20000);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    a.Branch(OP_BF, done);
    // draw_sprite(sCell, 0, (i mod 16) * 4, floor((i mod 192) / 16) * 4)
    draw.PushVar(kGlobal, "i").PushReal(192);
    a.Op(OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    draw.PushReal(16).Div().Call("floor", 1).PushReal(4).Mul();
    draw.PushVar(kGlobal, "i").PushReal(16);
    a.Op(OP_MOD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE);
    draw.PushReal(4).Mul();
    draw.PushReal(0).PushReal(0).CallAndDrop("draw_sprite", 4);
    draw.PushVar(kGlobal, "i").PushInt(1).Add().PopVar(kGlobal, "i");
    a.Branch(OP_B, loop);
    a.Bind(done);
    draw.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    BytecodeBuilder::Label running = a.NewLabel();
    draw.PushVar(kGlobal, "frames");
    a.PushConstInt32(12);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);
    a.Bind(running);
    BytecodeGame::Code& create = game.AddCode("gml_Object_oGrid_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frames");
    const int grid = game.AddObject("oGrid", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_grid");
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.Room(room).speed = 100000;
    game.AddInstance(room, grid, 0, 0);
    return game.Build();
}

TEST(FramesInFlight, SpritesStreamedRoundTheRingDrawWhereTheyWerePlaced)
{
    // The driver's persistent mapping, and without it each draw's range mapped on its own.
    for (const bool storage : {true, false}) {
        SCOPED_TRACE(storage ? "buffer storage" : "no buffer storage");
        TempFolder data("zb_frames_grid");
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        if (!storage) options.environment.push_back({"MESA_EXTENSION_OVERRIDE", "-GL_ARB_buffer_storage"});
        const RunResult run = RunRunner(GridGame(), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        PngPixels image;
        ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", image));
        for (const int cell : {0, 7, 100, 191}) {
            const int x = cell % 16 * 4, y = cell / 16 * 4;
            ExpectPixels(image, {{x, y, 0xFFFFFFu, "a cell's corner"}, {x + 1, y, 0xFF0000u, "its red"}, {x + 3, y + 3, 0xFF0000u, "its red"}});
        }
    }
}

}  // namespace
