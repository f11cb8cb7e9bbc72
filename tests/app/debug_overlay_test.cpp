// The debug overlay through the runner executable: show_debug_overlay draws
// the frame-time bars, their tick lines and the frames-per-second readout
// over the frame; without it the frame is left as the game drew it. The
// game stops the room drawing and the presenting, clears the window blue
// itself, and saves the screen in the next step, which still holds the
// last frame with whatever the overlay added at its end.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "platform/window_messages.h"
#include "runner/core/command_line.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/window_proc.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/runner_harness.h"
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

// Taps on a 320 x 240 window in a room of that size, one a frame: the
// panel opens after its sequence of places, the options after theirs, the
// FPS switch toggles the readout and CLOSE hides panel and options.
TEST(DebugOverlay, TapSequencesOpenThePanelAndItsOptionsAndCloseHidesThem)
{
    BytecodeGame game;
    game.Header().windowWidth = 320;
    game.Header().windowHeight = 240;
    const int room = game.AddRoom("rm_taps");
    game.Room(room).width = 320;
    game.Room(room).height = 240;
    game.AddInstance(room, game.AddObject("oIdle"), 0, 0);
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(game.Build());
    ASSERT_TRUE(loaded.ok) << loaded.message;
    harness.Step(1);
    const int& flags = Runner_Switches().debugOverlayFlags;
    ASSERT_EQ(flags, 0);

    auto tap = [&](int x, int y) {
        const int64_t at = static_cast<int64_t>(x) | static_cast<int64_t>(y) << 16;
        GR_Window_Proc(WindowMessage{wm::MOUSEMOVE, 0, at});
        GR_Window_Proc(WindowMessage{wm::LBUTTONDOWN, 0, at});
        GR_Window_Proc(WindowMessage{wm::LBUTTONUP, 0, at});
        harness.Step(1);
    };
    // The middle of cell (cx, cy) of the 10 x 10 grid over the window.
    auto tapCell = [&](int cx, int cy) { tap(cx * 32 + 16, cy * 24 + 12); };
    const std::pair<int, int> openPanel[7] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {5, 5}, {0, 0}, {9, 9}};
    const std::pair<int, int> openOptions[8] = {{0, 0}, {0, 0}, {9, 9}, {9, 9}, {0, 0}, {9, 9}, {0, 0}, {9, 9}};

    for (int i = 0; i < 6; ++i) tapCell(openPanel[i].first, openPanel[i].second);
    tapCell(5, 5);
    EXPECT_EQ(flags & DEBUG_OVERLAY_PANEL, 0) << "a wrong tap restarts the sequence";
    for (const auto& [cx, cy] : openPanel) tapCell(cx, cy);
    EXPECT_EQ(flags, DEBUG_OVERLAY_PANEL) << "the whole sequence opens the panel";
    for (const auto& [cx, cy] : openOptions) tapCell(cx, cy);
    EXPECT_EQ(flags, DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_OPTIONS) << "the options' sequence shows them";
    tap(40, 18);
    EXPECT_EQ(flags & DEBUG_OVERLAY_FPS, DEBUG_OVERLAY_FPS) << "FPS : OFF switched on";
    tap(40, 38);
    EXPECT_EQ(flags & DEBUG_OVERLAY_AUDIO, DEBUG_OVERLAY_AUDIO) << "AUDIO : OFF switched on";
    tap(40, 18);
    EXPECT_EQ(flags & DEBUG_OVERLAY_FPS, 0) << "and the readout off again";
    tap(260, 88);
    EXPECT_EQ(flags & (DEBUG_OVERLAY_PANEL | DEBUG_OVERLAY_OPTIONS), 0) << "CLOSE hides the panel and its options";
    Runner_Switches().debugOverlayFlags = 0;
}

}  // namespace
