// A game run offscreen draws each frame before the one after next starts:
// the work queued for drawing stays bounded however long the game runs, so
// the memory it holds does not grow with the frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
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

}  // namespace
