// Frames that draw nothing new into the application surface leave its
// pixels in the back buffer from one present to the next, with neither the
// window's clear nor the present's copy made again. What a game sees must
// not change: the same game is played with a post-draw event that draws
// nothing (which keeps the surface in its texture and copies it every
// frame) and without one, and every read must agree. The room draws only in
// its first frames, then lies quiet; later frames read the surface and the
// screen, turn the present off behind a GUI that draws the surface itself,
// resize the window, and draw again.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;

constexpr int kQuietFramesWidth = 48;
constexpr int kQuietFramesHeight = 32;

// Runs body while global frame lies in [first, last].
void OnFrames(BytecodeGame::Code& code, int first, int last, const std::function<void()>& body)
{
    BytecodeBuilder::Label skip = code.Asm().NewLabel();
    code.PushVar(kGlobal, "frame").PushReal(first).Compare(kGreaterEqual);
    code.Asm().Branch(OP_BF, skip);
    code.PushVar(kGlobal, "frame").PushReal(last).Compare(kLessEqual);
    code.Asm().Branch(OP_BF, skip);
    body();
    code.Asm().Bind(skip);
}

// The pictures saved by name, and the log.
struct QuietFramesOutcome {
    RunResult run;
    std::vector<PngPixels> pictures;
};

const char* const kPictures[] = {"quiet_surface.png", "quiet_screen.png", "gui_screen.png", "resized_screen.png",
                                 "resized_surface.png", "drawn_screen.png"};

QuietFramesOutcome PlayQuietFrames(bool postDraw)
{
    BytecodeGame game;
    game.Header().windowWidth = kQuietFramesWidth;
    game.Header().windowHeight = kQuietFramesHeight;
    game.Options().windowColour = 0x204060;

    BytecodeGame::Code& create = game.AddCode("gml_Object_oQuiet_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");

    BytecodeGame::Code& step = game.AddCode("gml_Object_oQuiet_Step_0");
    step.PushVar(kGlobal, "frame").PushInt(1).Add().PopVar(kGlobal, "frame");
    // A resize makes the surface again, under a new id.
    const auto readPixels = [&](const char* label) {
        step.PushBuiltin("application_surface").PopVar(kGlobal, "app");
        step.Print(label);
        for (const auto& [x, y] : {std::pair{3, 3}, std::pair{30, 8}, std::pair{12, 20}, std::pair{44, 29}}) {
            S(step).Print("surface_getpixel_ext", {S::G("app"), S::R(x), S::R(y)});
        }
        S(step).Print("draw_getpixel", {S::R(30), S::R(8)});
    };
    OnFrames(step, 8, 8, [&] {
        readPixels("quiet:");
        S(step).Do("surface_save", {S::G("app"), S::T(kPictures[0])});
        S(step).Do("screen_save", {S::T(kPictures[1])});
        S(step).Do("application_surface_draw_enable", {S::R(0)});
    });
    OnFrames(step, 12, 12, [&] {
        S(step).Do("screen_save", {S::T(kPictures[2])});
        S(step).Do("application_surface_draw_enable", {S::R(1)});
    });
    OnFrames(step, 15, 15, [&] { S(step).Do("window_set_size", {S::R(kQuietFramesWidth * 2), S::R(kQuietFramesHeight * 2)}); });
    OnFrames(step, 40, 40, [&] {
        readPixels("resized:");
        S(step).Do("screen_save", {S::T(kPictures[3])});
        S(step).Do("surface_save", {S::G("app"), S::T(kPictures[4])});
        S(step).Do("window_set_size", {S::R(kQuietFramesWidth), S::R(kQuietFramesHeight)});
    });
    OnFrames(step, 70, 70, [&] {
        readPixels("drawn:");
        S(step).Do("screen_save", {S::T(kPictures[5])});
        step.CallAndDrop("game_end", 0);
    });

    // The room's colour is not shown: only these draws ever touch the surface.
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oQuiet_Draw_0");
    OnFrames(draw, 1, 2, [&] {
        S(draw).Do("draw_set_colour", {S::R(0x3399FF)});
        S(draw).Do("draw_rectangle", {S::R(24), S::R(4), S::R(40), S::R(12), S::R(0)});
        S(draw).Do("draw_set_alpha", {S::R(0.5)});
        S(draw).Do("draw_set_colour", {S::R(0x00FF80)});
        S(draw).Do("draw_triangle", {S::R(2), S::R(30.5), S::R(20.25), S::R(14), S::R(30), S::R(31), S::R(0)});
        S(draw).Do("draw_set_alpha", {S::R(1)});
    });
    OnFrames(draw, 60, 60, [&] {
        S(draw).Do("draw_set_colour", {S::R(0xFF00FF)});
        S(draw).Do("draw_rectangle", {S::R(40), S::R(26), S::R(46), S::R(31), S::R(0)});
    });

    // While the present is off, the GUI shows the surface at half size itself.
    BytecodeGame::Code& gui = game.AddCode("gml_Object_oQuiet_Draw_64");
    OnFrames(gui, 9, 11, [&] {
        gui.PushBuiltin("application_surface").PopVar(kGlobal, "app");
        S(gui).Do("draw_surface_stretched", {S::G("app"), S::R(4), S::R(2), S::R(kQuietFramesWidth / 2), S::R(kQuietFramesHeight / 2)});
        S(gui).Do("draw_set_colour", {S::R(0xFFFF00)});
        S(gui).Do("draw_rectangle", {S::R(36), S::R(22), S::R(44), S::R(28), S::R(0)});
    });

    std::vector<BytecodeGame::EventCode> events = {
        {ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}, {ev_draw, 64, gui.Index()}};
    if (postDraw) {
        BytecodeGame::Code& post = game.AddCode("gml_Object_oQuiet_Draw_77");
        post.PushVar(kGlobal, "frame").PopVar(kGlobal, "frame");
        events.push_back({ev_draw, 77, post.Index()});
    }
    const int quiet = game.AddObject("oQuiet", events);
    const int room = game.AddRoom("rm_quiet");
    game.Room(room).width = kQuietFramesWidth;
    game.Room(room).height = kQuietFramesHeight;
    game.Room(room).speed = 120;
    game.AddInstance(room, quiet, 0, 0);

    TempFolder data("zb_quiet_frames");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    QuietFramesOutcome outcome{RunRunner(game.Build(), options), {}};
    EXPECT_EQ(outcome.run.ExitCode(), 0) << outcome.run.Describe();
    for (const char* name : kPictures) {
        outcome.pictures.emplace_back();
        EXPECT_TRUE(ReadSavedPng(data.Path(), name, outcome.pictures.back())) << name << ": " << outcome.run.Describe();
    }
    return outcome;
}

TEST(QuietFrames, ReadsTheGuiAResizeAndLaterDrawingMatchAPresentMadeEveryFrame)
{
    const QuietFramesOutcome copied = PlayQuietFrames(true);
    const QuietFramesOutcome quiet = PlayQuietFrames(false);
    for (const char* label : {"quiet:", "resized:", "drawn:"}) {
        ASSERT_FALSE(NumbersAfter(copied.run.log, label, 5).empty()) << copied.run.Describe();
        EXPECT_EQ(NumbersAfter(quiet.run.log, label, 5), NumbersAfter(copied.run.log, label, 5))
            << label << " the application surface's pixels and the screen's";
    }
    ASSERT_EQ(quiet.pictures.size(), copied.pictures.size());
    for (size_t i = 0; i < quiet.pictures.size(); ++i) {
        EXPECT_EQ(FirstDifference(quiet.pictures[i], copied.pictures[i], "the copied-every-frame run"), "") << kPictures[i];
    }
    // And the pictures are the scene (as red, green, blue): the first
    // frames' rectangle on the surface and the screen, the window's colour
    // where the GUI's half-size copy leaves the screen bare; the resize makes
    // the surface again, empty, and the rectangle drawn late is all it shows.
    ExpectPixels(quiet.pictures[0], {{30, 8, 0xFF9933, "the rectangle of the first frames on the surface"}});
    ExpectPixels(quiet.pictures[1], {{30, 8, 0xFF9933, "the rectangle of the first frames on the screen"}});
    ExpectPixels(quiet.pictures[2], {{40, 4, 0x604020, "the window's colour beside the GUI's copy"},
                                     {40, 25, 0x00FFFF, "the GUI's rectangle"},
                                     {19, 6, 0xFF9933, "the rectangle in the GUI's half-size copy"}});
    ASSERT_EQ(quiet.pictures[3].width, kQuietFramesWidth * 2) << "the window was resized";
    ExpectPixels(quiet.pictures[3], {{60, 16, 0x000000, "the surface made again, stretched over the resized window"}});
    ExpectPixels(quiet.pictures[5], {{43, 29, 0xFF00FF, "the rectangle drawn late"}, {30, 8, 0x000000, "the rest of the new surface"}});
}

}  // namespace
