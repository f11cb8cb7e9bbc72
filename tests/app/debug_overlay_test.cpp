// The debug overlay through the runner executable: show_debug_overlay draws
// the frame-time bars, their tick lines and the frames-per-second readout
// over the frame; without it the frame is left as the game drew it. The
// game stops the room drawing and the presenting, clears the window blue
// itself, and saves the screen in the next step, which still holds the
// last frame with whatever the overlay added at its end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;

constexpr int kWidth = 128, kHeight = 64;
constexpr uint32_t kBlue = 0x0000FF, kWhite = 0xFFFFFF;

PngPixels RunOverlayGame(bool overlay, std::string& log)
{
    BytecodeGame game;
    game.Header().windowWidth = kWidth;
    game.Header().windowHeight = kHeight;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    if (overlay) c.Do("show_debug_overlay", {S::R(1)});
    c.Do("draw_enable_drawevent", {S::R(0)});
    create.PushInt(0).PopVar(kGlobal, "frames");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    step.PushVar(kGlobal, "frames").PushInt(3).Compare(kLess);
    const BytecodeBuilder::Label save = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, save);
    Script s(step);
    s.Do("draw_clear", {S::R(0xFF0000)});  // blue, 0xBBGGRR
    step.Exit();
    step.Asm().Bind(save);
    s.Do("screen_save", {S::T("shot.png")});
    s.Do("game_end", {});
    const int shot = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_overlay");
    game.Room(room).width = kWidth;
    game.Room(room).height = kHeight;
    game.AddInstance(room, shot, 0, 0);

    TempFolder data("zb_debug_overlay");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    options.timeout = std::chrono::seconds(90);
    const RunResult run = RunRunner(game.Build(), options);
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    log = run.log;
    PngPixels screen;
    EXPECT_TRUE(ReadSavedPng(data.Path(), "shot.png", screen)) << run.Describe();
    return screen;
}

int CountColour(const PngPixels& screen, int x1, int y1, int x2, int y2, uint32_t colour)
{
    int n = 0;
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) n += screen.At(x, y) == colour ? 1 : 0;
    }
    return n;
}

// A vertical tick line near x, below the readout.
bool TickAt(const PngPixels& screen, int x)
{
    return screen.At(x - 1, 17) == kWhite || screen.At(x, 17) == kWhite;
}

TEST(DebugOverlay, ShowDebugOverlayDrawsTheReadoutAndTheTimeBarTicksOverTheFrame)
{
    std::string log;
    const PngPixels screen = RunOverlayGame(true, log);
    ASSERT_EQ(screen.width, kWidth) << log;
    // The readout "NNfps" in white glyphs outlined in black at the top left.
    EXPECT_GT(CountColour(screen, 1, 0, 50, 7, kWhite), 10) << "white glyphs of the readout";
    EXPECT_GT(CountColour(screen, 1, 0, 50, 7, 0x000000), 10) << "the black outline of the readout";
    for (const int x : {32, 64, 96}) EXPECT_TRUE(TickAt(screen, x)) << "the tick line at x " << x;
    EXPECT_EQ(screen.At(80, 17), kBlue) << "between the ticks, past the bars";
    EXPECT_EQ(screen.At(64, 40), kBlue) << "below the overlay";
    const std::string dashes(63, '-');
    EXPECT_NE(log.find(dashes + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + dashes + "\n"),
              std::string::npos)
        << "the statistics printed at exit keep their start values before the 101st frame\n" << log;
}

TEST(DebugOverlay, WithoutTheOverlayTheFrameIsLeftAsDrawn)
{
    std::string log;
    const PngPixels screen = RunOverlayGame(false, log);
    ASSERT_EQ(screen.width, kWidth) << log;
    EXPECT_EQ(CountColour(screen, 0, 0, kWidth - 1, 24, kBlue), kWidth * 25) << "nothing drawn over the blue window";
}

}  // namespace
