// The application surface's pixels, read and reused by a game, are the same
// whether the frames before kept them in the back buffer or in the surface's
// texture. A game with a post-draw event (one that draws nothing) keeps them
// in the texture; the same game without it lets the back buffer hold them.
// Both play a few frames of fractional-position drawing through a view with
// a GUI drawn over the present from the fifth, and read the application
// surface in a step event before the GUI (pixels, a sprite made from it, a
// saved copy) and after it (pixels, the screen).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/png_image.h"

namespace {

using S = Script;

constexpr int kSurfacePixelsWidth = 48;
constexpr int kSurfacePixelsHeight = 32;

// An 8 x 8 picture of four colours with a see-through corner.
std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool corner = x >= 6 && y >= 6;
            rgba.insert(rgba.end(), {static_cast<uint8_t>(x < 4 ? 250 : 40), static_cast<uint8_t>(y < 4 ? 200 : 60),
                                     static_cast<uint8_t>(30 * x), static_cast<uint8_t>(corner ? 0 : 255)});
        }
    }
    return rgba;
}

// Runs body when global frame equals n.
void OnFrame(BytecodeGame::Code& code, int n, const std::function<void()>& body)
{
    BytecodeBuilder::Label skip = code.Asm().NewLabel();
    code.PushVar(kGlobal, "frame").PushReal(n).Compare(kEqual);
    code.Asm().Branch(OP_BF, skip);
    body();
    code.Asm().Bind(skip);
}

struct SurfacePixelsOutcome {
    RunResult run;
    PngPixels surface, screen, sprite;
};

SurfacePixelsOutcome PlaySurfacePixels(bool postDraw, bool interpolate)
{
    BytecodeGame game;
    game.Header().windowWidth = kSurfacePixelsWidth;
    game.Header().windowHeight = kSurfacePixelsHeight;
    game.AddPictureSprite("sPicture", 8, 8, EncodePng(8, 8, Picture()));

    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");
    create.PushInt(-1).PopVar(kGlobal, "copy");
    if (interpolate) S(create).Do("texture_set_interpolation", {S::R(1)});

    BytecodeGame::Code& step = game.AddCode("gml_Object_oPainter_Step_0");
    step.PushVar(kGlobal, "frame").PushInt(1).Add().PopVar(kGlobal, "frame");
    const auto readPixels = [&](const char* label) {
        step.PushBuiltin("application_surface").PopVar(kGlobal, "app");
        step.Print(label);
        for (const auto& [x, y] : {std::pair{10, 7}, std::pair{13, 20}, std::pair{30, 5}, std::pair{42, 26}}) {
            S(step).Print("surface_getpixel_ext", {S::G("app"), S::R(x), S::R(y)});
        }
    };
    OnFrame(step, 4, [&] {
        readPixels("pixels:");
        S(step).Keep("copy", "sprite_create_from_surface",
                     {S::G("app"), S::R(4), S::R(2), S::R(24), S::R(16), S::R(0), S::R(0), S::R(0), S::R(0)});
        S(step).Do("surface_save", {S::G("app"), S::T("surface.png")});
    });
    OnFrame(step, 6, [&] {
        readPixels("later:");
        S(step).Do("screen_save", {S::T("screen.png")});
        S(step).Do("sprite_save", {S::G("copy"), S::R(0), S::T("sprite.png")});
        step.CallAndDrop("game_end", 0);
    });

    // Positions move by fractions each frame, so edges fall on pixel
    // boundaries and centres; from frame 5 the sprite made of the surface
    // is drawn too.
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    draw.PushVar(kGlobal, "frame").PushReal(1.25).Mul().PushReal(3.5).Add().PopVar(kGlobal, "x");
    draw.PushVar(kGlobal, "frame").PushReal(0.75).Mul().PushReal(2.25).Add().PopVar(kGlobal, "y");
    S(draw).Do("draw_sprite", {S::R(0), S::R(0), S::G("x"), S::G("y")});
    S(draw).Do("draw_set_colour", {S::R(0x3399FF)});
    S(draw).Do("draw_triangle", {S::G("x"), S::R(20.5), S::R(30), S::G("y"), S::R(14.25), S::R(29.5), S::R(0)});
    S(draw).Do("draw_set_alpha", {S::R(0.5)});
    S(draw).Do("draw_rectangle", {S::R(24.5), S::G("y"), S::R(40), S::R(27.5), S::R(0)});
    S(draw).Do("draw_set_alpha", {S::R(1)});
    BytecodeBuilder::Label noCopy = draw.Asm().NewLabel();
    draw.PushVar(kGlobal, "copy").PushReal(0).Compare(kGreaterEqual);
    draw.Asm().Branch(OP_BF, noCopy);
    S(draw).Do("draw_sprite", {S::G("copy"), S::R(0), S::R(20.5), S::R(12.5)});
    draw.Asm().Bind(noCopy);

    // The GUI from frame 5, after the first reads.
    BytecodeGame::Code& gui = game.AddCode("gml_Object_oPainter_Draw_64");
    BytecodeBuilder::Label noGui = gui.Asm().NewLabel();
    gui.PushVar(kGlobal, "frame").PushReal(5).Compare(kGreaterEqual);
    gui.Asm().Branch(OP_BF, noGui);
    S(gui).Do("draw_set_colour", {S::R(0x00FFFF)});
    S(gui).Do("draw_rectangle", {S::R(40), S::R(24), S::R(45), S::R(29), S::R(0)});
    gui.Asm().Bind(noGui);

    std::vector<BytecodeGame::EventCode> events = {
        {ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_draw, 0, draw.Index()}, {ev_draw, 64, gui.Index()}};
    if (postDraw) {
        BytecodeGame::Code& post = game.AddCode("gml_Object_oPainter_Draw_77");
        post.PushVar(kGlobal, "frame").PopVar(kGlobal, "frame");
        events.push_back({ev_draw, 77, post.Index()});
    }
    const int painter = game.AddObject("oPainter", events);
    const int room = game.AddRoom("rm_painter");
    RoomRecord& r = game.Room(room);
    r.width = 64;
    r.height = 40;
    r.showColour = true;
    r.colour = 0x402010;
    // One view a little into the room, cleared to the window colour first.
    r.flags = 1 | 2;
    r.views[0].visible = true;
    r.views[0].x = 3;
    r.views[0].y = 2;
    r.views[0].width = kSurfacePixelsWidth;
    r.views[0].height = kSurfacePixelsHeight;
    r.views[0].portWidth = kSurfacePixelsWidth;
    r.views[0].portHeight = kSurfacePixelsHeight;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_app_surface_pixels");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    SurfacePixelsOutcome outcome{RunRunner(game.Build(), options), {}, {}, {}};
    EXPECT_EQ(outcome.run.ExitCode(), 0) << outcome.run.Describe();
    EXPECT_TRUE(ReadSavedPng(data.Path(), "surface.png", outcome.surface)) << outcome.run.Describe();
    EXPECT_TRUE(ReadSavedPng(data.Path(), "screen.png", outcome.screen)) << outcome.run.Describe();
    EXPECT_TRUE(ReadSavedPng(data.Path(), "sprite.png", outcome.sprite)) << outcome.run.Describe();
    return outcome;
}

TEST(AppSurfacePixels, ReadsCopiesAndTheScreenMatchTheSurfaceKeptInItsTexture)
{
    for (const bool interpolate : {false, true}) {
        SCOPED_TRACE(interpolate ? "with linear filtering" : "with point filtering");
        const SurfacePixelsOutcome kept = PlaySurfacePixels(true, interpolate);
        const SurfacePixelsOutcome held = PlaySurfacePixels(false, interpolate);
        for (const char* label : {"pixels:", "later:"}) {
            ASSERT_FALSE(NumbersAfter(kept.run.log, label, 4).empty()) << kept.run.Describe();
            EXPECT_EQ(NumbersAfter(held.run.log, label, 4), NumbersAfter(kept.run.log, label, 4)) << "surface_getpixel_ext of the application surface";
        }
        EXPECT_EQ(FirstDifference(held.surface, kept.surface, "the texture-kept run"), "") << "surface_save of the application surface";
        EXPECT_EQ(FirstDifference(held.sprite, kept.sprite, "the texture-kept run"), "") << "the sprite made from the application surface";
        EXPECT_EQ(FirstDifference(held.screen, kept.screen, "the texture-kept run"), "") << "the screen";
        // And the pictures are the scene: the room's colour and the GUI over
        // the present on the screen; the sprite is the surface's part.
        ExpectPixels(held.screen, {{2, 30, 0x102040, "the room's colour"}, {42, 26, 0xFFFF00, "the GUI's rectangle over the present"}});
        ASSERT_EQ(held.sprite.width, 24);
        ASSERT_EQ(held.sprite.height, 16);
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{9, 7}, std::pair{23, 15}}) {
            EXPECT_EQ(held.sprite.At(x, y), held.surface.At(x + 4, y + 2)) << "the sprite's pixel (" << x << ", " << y << ")";
        }
    }
}

}  // namespace
