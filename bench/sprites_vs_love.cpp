// Sprite throughput against LÖVE in the same run: N moving 32 x 32 sprites
// at 640 x 480 on the software renderer, offscreen and then in an X window
// (an Xvfb of the benchmark's own). Ours is a bytecode room
// played by the runner executable: N instances with a speed from their create
// event that bounce off the room's edges in their step event and are drawn by
// the room's draw stage (no draw event: each draws its own sprite). LÖVE runs
// the same scene from the bunnymark anchor (BUNNIES=N). Both count the frames
// they finish in a fixed wall time and print frames per second. Ours counts
// frames drawn, not queued: before the clock is read for the last time a
// pixel of the screen is read, which waits until the last frame presented is
// drawn, and that frame is the last one counted. The most memory each
// process held resident is printed beside its rate.
//
//   bench_sprites_vs_love [seconds [N ...]]     (default 4 s; 1000 10000 50000)
//
// ZB_BUNNYMARK in the environment names another anchor folder; with ZB_BENCH_SAVE_GAME=FILE the
// container for the first N is only written there, and with ZB_BENCH_FRAMES=F as well that
// container ends after F frames instead of after the time (for instruction-counting profilers,
// under which the time would pass in a frame or two).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/love_anchor.h"
#include "bench/runner_race.h"
#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

#ifndef ZB_BUNNYMARK
#error "ZB_BUNNYMARK must name the LÖVE anchor's folder"
#endif

namespace {

// The anchor's picture: 4-pixel stripes of two colours across and down.
std::vector<uint8_t> BunnyImage()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x % 8 < 4 ? 255 : 128), 128, static_cast<uint8_t>(y % 8 < 4 ? 255 : 51), 255});
        }
    }
    return rgba;
}

// if (builtin < 0 or builtin > limit) speed = 0 - speed
void Bounce(BytecodeGame::Code& code, const char* position, const char* speed, int16_t limit)
{
    BytecodeBuilder& a = code.Asm();
    for (const bool below : {true, false}) {
        BytecodeBuilder::Label skip = a.NewLabel();
        code.PushBuiltin(position);
        a.PushImmediate(below ? 0 : limit);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, below ? kLess : kGreater);
        a.Branch(OP_BF, skip);
        code.PushInt(0).PushBuiltin(speed).Sub().PopBuiltin(speed);
        a.Bind(skip);
    }
}

std::vector<uint8_t> BuildGame(int count, int seconds, int frames = 0)
{
    BytecodeGame game;
    game.Header().windowWidth = 640;
    game.Header().windowHeight = 480;
    const int sprite = game.AddPictureSprite("sBunny", 32, 32, EncodePng(32, 32, BunnyImage()));

    // x = random(608); y = random(448); hspeed = random(4) - 2; vspeed = random(4) - 2
    BytecodeGame::Code& create = game.AddCode("gml_Object_oBunny_Create_0");
    create.PushReal(608).Call("random", 1).PopBuiltin("x");
    create.PushReal(448).Call("random", 1).PopBuiltin("y");
    create.PushReal(4).Call("random", 1).PushReal(2).Sub().PopBuiltin("hspeed");
    create.PushReal(4).Call("random", 1).PushReal(2).Sub().PopBuiltin("vspeed");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oBunny_Step_0");
    Bounce(step, "x", "hspeed", 608);
    Bounce(step, "y", "vspeed", 448);
    const int object = game.AddObject("oBunny", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.Object(object).sprite = sprite;

    // Frames counted from the first step, once the room's instances are all
    // made (as LÖVE's clock starts once its load is done); after the time,
    // frames per second.
    BytecodeGame::Code& clockCreate = game.AddCode("gml_Object_oClock_Create_0");
    clockCreate.PushInt(0).PopVar(kGlobal, "frames");
    BytecodeGame::Code& clockStep = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = clockStep.Asm();
    StartClockAtFirstStep(clockStep);
    clockStep.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    BytecodeBuilder::Label running = a.NewLabel();
    if (frames > 0) {
        clockStep.PushVar(kGlobal, "frames");
        a.PushConstInt32(frames);
    } else {
        clockStep.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub();
        a.PushConstInt32(seconds * 1000);
    }
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    // This frame is not drawn yet; the one before is once a screen pixel is read.
    clockStep.PushReal(0).PushReal(0).CallAndDrop("draw_getpixel", 2);
    clockStep.Print("fps:");
    clockStep.PushVar(kGlobal, "frames").PushInt(1).Sub().PushInt(1000).Mul().PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub().Div().PrintTop();
    clockStep.CallAndDrop("game_end", 0);
    a.Bind(running);
    const int clock = game.AddObject("oClock", {{ev_create, 0, clockCreate.Index()}, {ev_step, 0, clockStep.Index()}});

    const int room = game.AddRoom("rm_bunnies");
    game.Room(room).width = 640;
    game.Room(room).height = 480;
    // As fast as it goes: the room's speed is far above what is reached.
    game.Room(room).speed = 100000;
    game.AddInstance(room, clock, 0, 0);
    for (int i = 0; i < count; ++i) game.AddInstance(room, object, 0, 0);
    return game.Build();
}

double RunOurs(int count, int seconds, const RaceDisplay& display, long& residentKb)
{
    const RaceRun run = RunRace(BuildGame(count, seconds), seconds, {}, 60, display);
    residentKb = run.residentKb;
    return run.fps;
}

double RunLove(int count, int seconds, const RaceDisplay& display, long& residentKb)
{
    const char* anchor = std::getenv("ZB_BUNNYMARK");
    std::vector<std::string> settings = display.Settings();
    settings.push_back("BUNNIES=" + std::to_string(count));
    settings.push_back("SECONDS_RUN=" + std::to_string(seconds));
    const std::string printed = RunLoveAnchor(anchor != nullptr ? anchor : ZB_BUNNYMARK, settings, &residentKb);
    return LoveFrameRate(printed);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 4;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 50000};
    if (const char* save = std::getenv("ZB_BENCH_SAVE_GAME")) {
        const char* frames = std::getenv("ZB_BENCH_FRAMES");
        const std::vector<uint8_t> container = BuildGame(counts[0], seconds, frames != nullptr ? std::atoi(frames) : 0);
        std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(container.data()),
                                                    static_cast<std::streamsize>(container.size()));
        return 0;
    }
    XServer server;
    const std::vector<RaceDisplay> displays = RaceDisplays(server);
    std::printf("moving 32 x 32 sprites at 640 x 480, llvmpipe, %d s each\n", seconds);
    std::printf("%-10s %8s %12s %12s %8s %12s %12s\n", "where", "sprites", "runner fps", "love fps", "ratio", "runner MiB", "love MiB");
    for (const RaceDisplay& display : displays) {
        for (const int count : counts) {
            long ourKb = 0, loveKb = 0;
            const double ours = RunOurs(count, seconds, display, ourKb);
            const double love = RunLove(count, seconds, display, loveKb);
            std::printf("%-10s %8d %12.1f %12.1f %8.2f %12.1f %12.1f\n", display.name.c_str(), count, ours, love, ours / love,
                        ourKb / 1024.0, loveKb / 1024.0);
            std::fflush(stdout);
        }
    }
    return 0;
}
