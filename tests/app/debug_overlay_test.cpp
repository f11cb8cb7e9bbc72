// The debug overlay through the runner executable: show_debug_overlay draws
// the frame-time bars, their tick lines and the frames-per-second readout
// over the frame; without it the frame is left as the game drew it. The
// game stops the room drawing and the presenting, clears the window blue
// itself, and saves the screen in a later step, which still holds the
// last frame with whatever the overlay added at its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_messages.h"
#include "runner/core/command_line.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/window_proc.h"
#include "tests/audio/ogg_image.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;
using Code = BytecodeGame::Code;

constexpr int kOverlayWidth = 128, kOverlayHeight = 64;
constexpr uint32_t kOverlayBlue = 0x0000FF, kOverlayWhite = 0xFFFFFF;

struct OverlayGame {
    int width = kOverlayWidth, height = kOverlayHeight;
    // The step that saves the screen (the one before it is the frame shown).
    int saveAt = 3;
    bool newAudio = false;  // with the Ogg sound 0 (half a second, 48000 Hz mono)
    std::function<void(Code&)> atCreate = [](Code&) {};
    std::function<void(Code&)> eachStep = [](Code&) {};
};

// sndTone: half a second of Ogg Vorbis kept compressed in AUDO, so the
// newer engine streams it and a sync group takes it.
void AddOggSound(BytecodeGame& game)
{
    game.Options().flags |= 0x4;  // the newer audio engine
    game.AddChunks([](ContainerWriter& writer) {
        writer.BeginChunk("SOND");
        const std::vector<Label> entries = writer.PutPointerList(1);
        writer.DefineLabel(entries[0]);
        writer.PutStringRef("sndTone");
        writer.PutI32(102);  // Ogg data in memory, decoded while playing
        writer.PutStringRef(".ogg");
        writer.PutStringRef("sndTone.ogg");
        writer.PutI32(0);
        writer.PutF32(1.0f);
        writer.PutF32(1.0f);
        writer.PutI32(0);
        writer.PutI32(0);
        writer.EndChunk();
        writer.BeginChunk("AUDO");
        const std::vector<Label> images = writer.PutPointerList(1);
        const std::vector<uint8_t> ogg = OggImage(ToneSamples(24000, 1, 48000), 1, 48000);
        writer.DefineLabel(images[0]);
        writer.PutU32(static_cast<uint32_t>(ogg.size()));
        writer.PutBytes(ogg);
        writer.EndChunk();
    });
}

PngPixels RunOverlayGame(const OverlayGame& setup, std::string& log)
{
    BytecodeGame game;
    game.Header().windowWidth = setup.width;
    game.Header().windowHeight = setup.height;
    if (setup.newAudio) AddOggSound(game);
    BytecodeGame::Code& create = game.AddCode("gml_Object_oShot_Create_0");
    Script c(create);
    setup.atCreate(create);
    c.Do("draw_enable_drawevent", {S::R(0)});
    create.PushInt(0).PopVar(kGlobal, "frames");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oShot_Step_0");
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    step.PushVar(kGlobal, "frames").PushInt(setup.saveAt).Compare(kLess);
    const BytecodeBuilder::Label save = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, save);
    Script s(step);
    s.Do("draw_clear", {S::R(0xFF0000)});  // blue, 0xBBGGRR
    setup.eachStep(step);
    step.Exit();
    step.Asm().Bind(save);
    s.Do("screen_save", {S::T("shot.png")});
    s.Do("game_end", {});
    const int shot = game.AddObject("oShot", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_overlay");
    game.Room(room).width = setup.width;
    game.Room(room).height = setup.height;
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

PngPixels RunOverlayGame(bool overlay, std::string& log)
{
    OverlayGame setup;
    if (overlay) setup.atCreate = [](Code& create) { Script(create).Do("show_debug_overlay", {S::R(1)}); };
    return RunOverlayGame(setup, log);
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
    return screen.At(x - 1, 17) == kOverlayWhite || screen.At(x, 17) == kOverlayWhite;
}

TEST(DebugOverlay, ShowDebugOverlayDrawsTheReadoutAndTheTimeBarTicksOverTheFrame)
{
    std::string log;
    const PngPixels screen = RunOverlayGame(true, log);
    ASSERT_EQ(screen.width, kOverlayWidth) << log;
    // The readout "NNfps" in white glyphs outlined in black at the top left.
    EXPECT_GT(CountColour(screen, 1, 0, 50, 7, kOverlayWhite), 10) << "white glyphs of the readout";
    EXPECT_GT(CountColour(screen, 1, 0, 50, 7, 0x000000), 10) << "the black outline of the readout";
    for (const int x : {32, 64, 96}) EXPECT_TRUE(TickAt(screen, x)) << "the tick line at x " << x;
    EXPECT_EQ(screen.At(80, 17), kOverlayBlue) << "between the ticks, past the bars";
    EXPECT_EQ(screen.At(64, 40), kOverlayBlue) << "below the overlay";
    const std::string dashes(63, '-');
    EXPECT_NE(log.find(dashes + "\nminFPS, maxFPS, avgFPS\n2147483647, -2147483648, 30\n" + dashes + "\n"),
              std::string::npos)
        << "the statistics printed at exit keep their start values before the 101st frame\n" << log;
}

TEST(DebugOverlay, WithoutTheOverlayTheFrameIsLeftAsDrawn)
{
    std::string log;
    const PngPixels screen = RunOverlayGame(false, log);
    ASSERT_EQ(screen.width, kOverlayWidth) << log;
    EXPECT_EQ(CountColour(screen, 0, 0, kOverlayWidth - 1, 24, kOverlayBlue), kOverlayWidth * 25) << "nothing drawn over the blue window";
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

// Each stage of the step is a section of the time bar in its own colour
// over the frame's "Total". A step event that keeps the game busy for
// twice the bar's span (a fifteenth of a second) fills the bar with the
// "Update" section that holds the event stages, from its first pixels on.
TEST(DebugOverlay, TheTimeBarShowsTheStepsUpdateSectionOverTheFrameTotal)
{
    OverlayGame setup;
    setup.atCreate = [](Code& create) { Script(create).Do("show_debug_overlay", {S::R(1)}); };
    setup.eachStep = [](Code& step) {
        step.PushBuiltin("current_time").PopVar(kLocal, "start");
        const BytecodeBuilder::Label busy = step.Asm().NewLabel();
        step.Asm().Bind(busy);
        step.PushBuiltin("current_time").PushVar(kLocal, "start").Sub().PushInt(140).Compare(kLess);
        step.Asm().Branch(OP_BT, busy);
    };
    std::string log;
    const PngPixels screen = RunOverlayGame(setup, log);
    ASSERT_EQ(screen.width, kOverlayWidth) << log;
    // "Update" is 0xFF0000FF in the bar's colour order: red on the screen;
    // "Total" under it would show dark red (0x800000).
    for (const int x : {16, 48, 80, 112}) EXPECT_EQ(screen.At(x, 15), 0xFF0000u) << "the Update section at x " << x;
}

// One frame on the harness's clock: the frame's sections, in the order they
// open, each inside "Total", "Text" (draw_text in the draw event) inside "Draw".
TEST(DebugOverlay, AFrameTimesTheStepsStagesAndTheTextItDraws)
{
    BytecodeGame game;
    Code& draw = game.AddCode("gml_Object_oWriter_Draw_0");
    Script(draw).Do("draw_text", {S::R(4), S::R(4), S::T("hello")});
    game.AddInstance(game.AddRoom("rm_text"), game.AddObject("oWriter", {{ev_draw, 0, draw.Index()}}), 0, 0);
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(game.Build());
    ASSERT_TRUE(loaded.ok) << loaded.message;
    harness.Step(2);

    struct Expected {
        const char* label;
        uint32_t colour;
        int inside;  // the record it lies within
    };
    const Expected expected[] = {
        {"Total", 0xFF000080u, -1},         {"Garbage Collector", 0xFF808080u, 0}, {"IO&Zorbit", 0xFF00FF00u, 0},
        {"Update", 0xFF0000FFu, 0},         {"Draw", 0xFF00FFFFu, 0},              {"Text", 0xFFFF00u, 4},
        {"Scroll", 0xFF008080u, 0},
    };
    ASSERT_EQ(Debug_TimingCount(), static_cast<int>(std::size(expected)));
    EXPECT_EQ(Debug_TimingDepth(), 0) << "the frame's end closes every section";
    for (int i = 0; i < Debug_TimingCount(); ++i) {
        const DebugTimingRecord& r = *Debug_TimingRecordAt(i);
        const Expected& e = expected[i];
        SCOPED_TRACE(e.label);
        EXPECT_STREQ(r.label, e.label);
        EXPECT_EQ(r.colour, e.colour);
        EXPECT_LT(r.start, r.end) << "the section has closed";
        if (e.inside >= 0) {
            const DebugTimingRecord& outer = *Debug_TimingRecordAt(e.inside);
            EXPECT_GE(r.start, outer.start);
            EXPECT_LE(r.end, outer.end);
        }
        if (i > 1) {
            EXPECT_GE(r.start, Debug_TimingRecordAt(i - 1)->start) << "opened after the one before";
        }
    }
}

// The audio displays over a 640 x 160 frame, from y 100 down: audio_debug
// lists the AL sources that play, one row each with a white box per queued
// buffer from x 383 on (three-, five- and eight-glyph columns of 11 pixels
// before it); audio_sync_group_debug shows the group's line and a box per
// buffer queued on its source from x 10, 105 apart. Either replaces the
// overlay's flag word, so the readout of show_debug_overlay goes.
TEST(DebugOverlay, TheAudioDisplaysShowThePlayingSourcesAndTheSyncGroup)
{
    struct Case {
        const char* what;
        std::function<void(Code&)> atCreate;
        bool heading;     // white text at (10, 100)
        int sourceBoxes;  // white boxes of the first source row (y 128) from x 383
        int groupBoxes;   // white boxes at y 128 from x 10
    };
    auto show = [](Code& create) { Script(create).Do("show_debug_overlay", {S::R(1)}); };
    auto playLooping = [](Code& create) { Script(create).Do("audio_play_sound", {S::R(0), S::R(10), S::R(1)}); };
    auto startGroup = [](Code& create) {
        Script c(create);
        c.Keep("group", "audio_create_sync_group", {S::R(1)});
        c.Do("audio_play_in_sync_group", {S::G("group"), S::R(0), S::R(0), S::R(0)});
        c.Do("audio_start_sync_group", {S::G("group")});
    };
    const Case cases[] = {
        {"audio_debug with a looping voice",
         [&](Code& c) {
             show(c);
             playLooping(c);
             Script(c).Do("audio_debug", {S::R(1)});
         },
         true, 2, 0},
        {"audio_debug switched on and off",
         [&](Code& c) {
             show(c);
             playLooping(c);
             Script(c).Do("audio_debug", {S::R(1)});
             Script(c).Do("audio_debug", {S::R(0)});
         },
         false, 0, 0},
        {"audio_sync_group_debug of a playing group",
         [&](Code& c) {
             show(c);
             startGroup(c);
             Script(c).Do("audio_sync_group_debug", {S::G("group")});
         },
         true, 0, 2},
        {"audio_sync_group_debug of no group", [&](Code& c) { Script(c).Do("audio_sync_group_debug", {S::R(5)}); }, true,
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OverlayGame setup;
        setup.width = 640;
        setup.height = 160;
        setup.saveAt = 12;  // the streams have queued their buffers by then
        setup.newAudio = true;
        setup.atCreate = c.atCreate;
        std::string log;
        const PngPixels screen = RunOverlayGame(setup, log);
        ASSERT_EQ(screen.width, 640) << log;
        EXPECT_EQ(CountColour(screen, 0, 0, 60, 7, kOverlayWhite), 0) << "no frame-rate readout";
        EXPECT_EQ(CountColour(screen, 10, 100, 160, 113, kOverlayWhite) > 20, c.heading) << "the display's first line";
        // The right end of each box, clear of the texts drawn over it (the
        // group's "N buffers queued" runs to x 186 across its first box); the
        // current buffer's box may carry the one-pixel mark of the place played.
        auto boxShows = [&](int left, int from) {
            return CountColour(screen, from, 128, left + 95, 141, kOverlayWhite) >= (left + 95 - from) * 14;
        };
        for (int box = 0; box < 2; ++box) {
            const int left = 383 + 105 * box;
            EXPECT_EQ(boxShows(left, left + 70), box < c.sourceBoxes) << "source buffer box " << box;
        }
        for (int box = 1; box < 3; ++box) {
            const int left = 10 + 105 * box;
            EXPECT_EQ(boxShows(left, std::max(left + 5, 190)), box < c.groupBoxes) << "group buffer box " << box;
        }
    }
}

}  // namespace
