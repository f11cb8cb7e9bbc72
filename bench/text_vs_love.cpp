// Text throughput against LÖVE in the same run: N strings drawn with the
// default font each frame at 640 x 480 on the software renderer, offscreen
// and then in an X window (an Xvfb of the benchmark's own), for strings of
// several lengths. Ours is a bytecode room played by the runner executable:
// N instances, each holding its string (made in its create event: "Line i
// score 37i", or for a length L that line and a space repeated and cut to L
// characters) and drawing it with draw_text at its place, ((i mod 8) * 80,
// floor(i / 8) mod 40 * 12), white on black. LÖVE prints the same strings at
// the same places in white with love.graphics.print (the anchor in
// love_text/, STRINGS=N, LENGTH=L), in the face our default font is made from
// at the same 12 pixels (FONT=file). Both count the frames they finish in a
// fixed wall time; ours counts frames drawn, not queued (a screen pixel is
// read before the clock is read for the last time, which waits until the
// last frame presented is drawn). The most memory each process held resident
// is printed beside its rate.
//
//   bench_text_vs_love [seconds [N ...]]     (default 4 s; 2000)
//
// Each N is run with strings of 8 characters, the plain line and 64 characters.
//
// ZB_TEXT_ANCHOR in the environment names another anchor folder; with
// ZB_BENCH_SAVE_GAME=FILE the container for the first N (and the length
// ZB_BENCH_LENGTH, else the plain line) is only written there.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/love_anchor.h"
#include "bench/runner_race.h"
#include "tests/support/bytecode_game.h"

#ifndef ZB_TEXT_ANCHOR
#error "ZB_TEXT_ANCHOR must name the LÖVE anchor's folder"
#endif
#ifndef ZB_TEXT_FONT
#error "ZB_TEXT_FONT must name the font file the runner's own font is made from"
#endif

namespace {

// The plain line's length is 0.
std::vector<uint8_t> BuildGame(int count, int seconds, int length)
{
    BytecodeGame game;
    game.Header().windowWidth = 640;
    game.Header().windowHeight = 480;

    // txt = "Line " + string(global.n) + " score " + string(global.n * 37); global.n += 1
    BytecodeGame::Code& create = game.AddCode("gml_Object_oText_Create_0");
    create.PushText("Line ").PushVar(kGlobal, "n").Call("string", 1).Add().PushText(" score ").Add();
    create.PushVar(kGlobal, "n").PushInt(37).Mul().Call("string", 1).Add().PopVar(kSelf, "txt");
    if (length > 0) {
        // txt = string_copy(string_repeat(txt + " ", length), 1, length)
        create.PushInt(length).PushInt(1).PushInt(length).PushVar(kSelf, "txt").PushText(" ").Add();
        create.Call("string_repeat", 2).Call("string_copy", 3).PopVar(kSelf, "txt");
    }
    create.PushVar(kGlobal, "n").PushInt(1).Add().PopVar(kGlobal, "n");
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oText_Draw_0");
    draw.PushVar(kSelf, "txt").PushBuiltin("y").PushBuiltin("x").CallAndDrop("draw_text", 3);
    const int text = game.AddObject("oText", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});

    BytecodeGame::Code& clockCreate = game.AddCode("gml_Object_oClock_Create_0");
    clockCreate.PushInt(0).PopVar(kGlobal, "n");
    clockCreate.PushInt(0).PopVar(kGlobal, "frames");
    // White on black, as LÖVE prints.
    clockCreate.PushInt(0xFFFFFF).CallAndDrop("draw_set_colour", 1);
    BytecodeGame::Code& clockStep = game.AddCode("gml_Object_oClock_Step_0");
    BytecodeBuilder& a = clockStep.Asm();
    // The clock starts at the first step, once every string is made.
    StartClockAtFirstStep(clockStep);
    clockStep.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    BytecodeBuilder::Label running = a.NewLabel();
    clockStep.PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub();
    a.PushConstInt32(seconds * 1000);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kGreaterEqual);
    a.Branch(OP_BF, running);
    // This frame is not drawn yet; the one before is once a screen pixel is read.
    clockStep.PushReal(0).PushReal(0).CallAndDrop("draw_getpixel", 2);
    clockStep.Print("fps:");
    clockStep.PushVar(kGlobal, "frames").PushInt(1).Sub().PushInt(1000).Mul().PushBuiltin("current_time").PushVar(kGlobal, "t0").Sub().Div().PrintTop();
    clockStep.CallAndDrop("game_end", 0);
    a.Bind(running);
    const int clock = game.AddObject("oClock", {{ev_create, 0, clockCreate.Index()}, {ev_step, 0, clockStep.Index()}});

    const int room = game.AddRoom("rm_text");
    game.Room(room).width = 640;
    game.Room(room).height = 480;
    game.Room(room).speed = 100000;
    // The clock first: its create event starts the strings' count.
    game.AddInstance(room, clock, 0, 0);
    for (int i = 0; i < count; ++i) game.AddInstance(room, text, (i % 8) * 80, i / 8 % 40 * 12);
    return game.Build();
}

double RunOurs(int count, int seconds, int length, const RaceDisplay& display, long& residentKb)
{
    const RaceRun run = RunRace(BuildGame(count, seconds, length), seconds, {}, 60, display);
    residentKb = run.residentKb;
    return run.fps;
}

double RunLove(int count, int seconds, int length, const RaceDisplay& display, long& residentKb)
{
    const char* anchor = std::getenv("ZB_TEXT_ANCHOR");
    std::vector<std::string> settings = display.Settings();
    settings.push_back("STRINGS=" + std::to_string(count));
    settings.push_back("LENGTH=" + std::to_string(length));
    settings.push_back("SECONDS_RUN=" + std::to_string(seconds));
    settings.push_back(std::string("FONT=") + ZB_TEXT_FONT);
    const std::string printed = RunLoveAnchor(anchor != nullptr ? anchor : ZB_TEXT_ANCHOR, settings, &residentKb);
    return LoveFrameRate(printed);
}

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 4;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {2000};
    if (const char* save = std::getenv("ZB_BENCH_SAVE_GAME")) {
        const char* length = std::getenv("ZB_BENCH_LENGTH");
        const std::vector<uint8_t> container = BuildGame(counts[0], seconds, length != nullptr ? std::atoi(length) : 0);
        std::ofstream(save, std::ios::binary).write(reinterpret_cast<const char*>(container.data()),
                                                    static_cast<std::streamsize>(container.size()));
        return 0;
    }
    XServer server;
    const std::vector<RaceDisplay> displays = RaceDisplays(server);
    std::printf("strings drawn with the runner's default font (LÖVE: the same face and size) at 640 x 480, llvmpipe, %d s each\n", seconds);
    std::printf("%-10s %8s %7s %12s %12s %8s %12s %12s\n", "where", "strings", "length", "runner fps", "love fps", "ratio",
                "runner MiB", "love MiB");
    for (const RaceDisplay& display : displays) {
        for (const int count : counts) {
            for (const int length : {8, 0, 64}) {
                long ourKb = 0, loveKb = 0;
                const double ours = RunOurs(count, seconds, length, display, ourKb);
                const double love = RunLove(count, seconds, length, display, loveKb);
                std::printf("%-10s %8d %7s %12.1f %12.1f %8.2f %12.1f %12.1f\n", display.name.c_str(), count,
                            length > 0 ? std::to_string(length).c_str() : "line", ours, love, ours / love, ourKb / 1024.0,
                            loveKb / 1024.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
