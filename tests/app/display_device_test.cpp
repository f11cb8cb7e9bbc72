// The display device through the runner executable: corner ids reaching the
// pixels, multisampling after display_reset, the window the container's
// options ask for, and display mode changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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

// The line after the label, or "" when there is none.
std::string LineAfter(const std::string& log, const std::string& label)
{
    size_t at = FindLine(log, label);
    if (at == std::string::npos) return "";
    at = log.find('\n', at);
    if (at == std::string::npos) return "";
    ++at;
    // On a last line without a newline, find gives npos, and npos - at is still more than what is
    // left, so substr takes the rest of the log.
    return log.substr(at, log.find('\n', at) - at);
}

// A game in a size x size window whose painter counts its frames and calls
// paint in its draw event; after `frames` frames it saves the back buffer as
// shot.png and ends. setUp runs in its create event.
struct Painting {
    // Sets the sides of both the window and the room, so the room coordinates used in paint are
    // also the pixel coordinates of shot.png.
    int size = 32;
    int frames = 3;
    // May be left empty. paint may not: RunPainting calls it unchecked, and an empty std::function
    // throws.
    std::function<void(BytecodeGame&, BytecodeGame::Code&)> setUp;
    std::function<void(BytecodeGame&, BytecodeGame::Code&)> paint;
};

// shot holds a picture to check only when saved is true, so the tests assert the exit code and
// saved before they look at pixels.
struct Painted {
    RunResult run;
    PngPixels shot;
    bool saved = false;
};

// Builds one painter object from three events, runs the game and collects the result. setUp and
// paint are called once each, while the game is being built; what they append to the code is what
// runs in the game, paint's part once a frame.
Painted RunPainting(const Painting& painting, const char* folder)
{
    BytecodeGame game;
    game.Header().windowWidth = painting.size;
    game.Header().windowHeight = painting.size;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    // The counter has to exist before the first draw event reads it.
    create.PushInt(0).PopVar(kSelf, "frames");
    if (painting.setUp) painting.setUp(game, create);
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Counted before paint's code, so the frame being drawn is already included when the end event
    // compares.
    draw.PushVar(kSelf, "frames").PushInt(1).Add().PopVar(kSelf, "frames");
    painting.paint(game, draw);
    BytecodeGame::Code& end = game.AddCode("gml_Object_oPainter_Draw_75");
    // True once the counter has reached the wanted number: with frames = 3 the comparison fails at
    // 1 and 2, branches to later, and saves at 3.
    end.PushVar(kSelf, "frames").PushInt(painting.frames).Compare(kGreaterEqual);
    const BytecodeBuilder::Label later = end.Asm().NewLabel();
    end.Asm().Branch(OP_BF, later);
    end.PushText("shot.png").CallAndDrop("screen_save", 1);
    end.CallAndDrop("game_end", 0);
    // Bound behind both calls, so an early frame skips the save and the end of the game together.
    end.Asm().Bind(later);
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()},
                                                    {ev_draw, 0, draw.Index()},
                                                    {ev_draw, 75, end.Index()}});
    const int room = game.AddRoom("rm_paint");
    game.Room(room).width = painting.size;
    game.Room(room).height = painting.size;
    game.Room(room).showColour = true;
    game.AddInstance(room, painter);

    TempFolder data(folder);
    RunOptions options;
    // The runner's saved files go below XDG_DATA_HOME, so the picture is looked for under the same
    // folder.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    Painted out;
    out.run = RunRunner(game.Build(), options);
    // A missing picture is reported through saved instead of failing here, which lets the caller
    // print the run's own output first.
    out.saved = ReadSavedPng(data.Path(), "shot.png", out.shot);
    return out;
}

// Runs the same picture with the ids on and off; the second run shows that the changed bits come
// from the switch and not from the sprite or the blending.
TEST(DisplayDevice, CornerIdsMarkTheCornersOfADrawnSprite)
{
    // A 16 x 16 white sprite at (8, 8): with corner ids each corner pixel
    // keeps the low bits of red and blue its corner's vertex carries.
    struct Case {
        bool on;
        uint32_t topLeft, topRight, bottomRight, bottomLeft;
    };
    // Colours are 0xRRGGBB. Clockwise from the top left, the lowest bits of red and blue read 00,
    // 01, 10, 11: 0xFEFFFE has both cleared, 0xFEFFFF has only red's cleared.
    const Case cases[] = {{true, 0xFEFFFE, 0xFEFFFF, 0xFFFFFE, 0xFFFFFF},
                          {false, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}};
    for (const Case& c : cases) {
        Painting painting;
        painting.frames = 1;
        painting.paint = [&c](BytecodeGame& game, BytecodeGame::Code& draw) {
            // White has all its bits set, so a bit cleared by a corner id shows up in the saved
            // pixel.
            const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
            const int sprite = game.AddPictureSprite("sWhite", 16, 16, EncodePng(16, 16, white));
            Script s(draw);
            s.Do("shader_enable_corner_id", {S::R(c.on ? 1 : 0)});
            s.Do("draw_sprite", {S::R(sprite), S::R(0), S::R(8), S::R(8)});
            // Switched off again so that what is drawn after the sprite goes without the ids.
            s.Do("shader_enable_corner_id", {S::R(0)});
        };
        const Painted painted = RunPainting(painting, "corner_ids");
        ASSERT_EQ(painted.run.ExitCode(), 0) << painted.run.Describe();
        ASSERT_TRUE(painted.saved) << painted.run.Describe();
        const std::string what = c.on ? "corner ids on" : "corner ids off";
        // The sprite covers 8 to 8 + 16 - 1 = 23 both ways, so these four probes are its outermost
        // pixels.
        EXPECT_EQ(painted.shot.At(8, 8), c.topLeft) << what;
        EXPECT_EQ(painted.shot.At(23, 8), c.topRight) << what;
        EXPECT_EQ(painted.shot.At(23, 23), c.bottomRight) << what;
        EXPECT_EQ(painted.shot.At(8, 23), c.bottomLeft) << what;
    }
}

// The pixels along the edge of a white triangle over black that are
// neither: a multisampled edge blends, a single-sampled one does not.
int BlendedEdgePixels(const PngPixels& shot)
{
    int blended = 0;
    for (int x = 0; x < shot.width; ++x) {
        // The edge runs along x + y = width, and the loop looks at a band of five rows around it:
        // for width 32 and x = 10, y goes from 19 to 23. max and min keep the band inside the
        // picture near its corners. The height of the edge is taken from the width, so the picture
        // must be square.
        for (int y = std::max(0, shot.width - 3 - x); y < std::min(shot.height, shot.width + 2 - x); ++y) {
            // White over black blends alike in all channels, so red alone decides.
            const uint32_t red = shot.At(x, y) >> 16;
            if (red != 0 && red != 0xFF) ++blended;
        }
    }
    return blended;
}

TEST(DisplayDevice, DisplayResetDrawsWithTheMultisampleLevelsDisplayAaReports)
{
    // The window's diagonal cuts a white triangle off the black room, drawn
    // through the application surface, straight into the window, or into a
    // surface of the game's own made after the reset and then drawn.
    enum class Into { applicationSurface, window, ownSurface };
    struct Case {
        int level;
        Into into;
        bool blends;
    };
    // Level 3 is not among the levels display_aa may report, and like level 0 it must leave a hard
    // edge.
    const Case cases[] = {{0, Into::applicationSurface, false}, {4, Into::applicationSurface, true},
                          {4, Into::window, true},              {3, Into::applicationSurface, false},
                          {4, Into::ownSurface, true},          {0, Into::ownSurface, false}};
    for (const Case& c : cases) {
        Painting painting;
        painting.setUp = [&c](BytecodeGame&, BytecodeGame::Code& create) {
            Script s(create);
            create.Print("levels:").PushBuiltin("display_aa").PrintTop();
            s.Do("display_reset", {S::R(c.level), S::R(0)});
            // The cases with a surface of their own go without the application surface too, so
            // that surface is drawn straight into the window.
            if (c.into != Into::applicationSurface) s.Do("application_surface_enable", {S::R(0)});
            // A negative value marks the surface as not made yet; the draw event tests for it.
            create.PushInt(-1).PopVar(kSelf, "surf");
        };
        painting.paint = [&c](BytecodeGame&, BytecodeGame::Code& draw) {
            Script s(draw);
            if (c.into == Into::ownSurface) {
                // Made on the first frame, after the reset took effect.
                draw.PushVar(kSelf, "surf").PushInt(0).Compare(kLess);
                const BytecodeBuilder::Label made = draw.Asm().NewLabel();
                // Skips the creation when surf is already 0 or more, so the three frames share one
                // surface.
                draw.Asm().Branch(OP_BF, made);
                s.Call("surface_create", {S::R(32), S::R(32)});
                draw.PopVar(kSelf, "surf");
                draw.Asm().Bind(made);
                draw.PushVar(kSelf, "surf").CallAndDrop("surface_set_target", 1);
                // The surface outlives the frame, so the last frame's picture is wiped before the
                // triangle is drawn again.
                s.Do("draw_clear", {S::R(0)});
            }
            s.Do("draw_set_colour", {S::R(0xFFFFFF)});
            s.Do("draw_triangle", {S::R(0), S::R(0), S::R(32), S::R(0), S::R(0), S::R(32), S::R(0)});
            // Reading a pixel back leaves later drawing where it belongs.
            draw.Print("pixel:");
            if (c.into == Into::ownSurface) {
                draw.PushInt(4).PushInt(4).PushVar(kSelf, "surf").Call("surface_getpixel", 3).PrintTop();
            } else {
                s.Print("draw_getpixel", {S::R(4), S::R(4)});
            }
            // Drawing colours are 0xBBGGRR, so this is red, which the saved picture shows as
            // 0xFF0000.
            s.Do("draw_set_colour", {S::R(0x0000FF)});
            // Lies in the black half, well off the diagonal (20 + 24 = 44 against 32), so it
            // cannot disturb the count of blended pixels.
            s.Do("draw_rectangle", {S::R(20), S::R(24), S::R(27), S::R(29), S::R(0)});
            if (c.into == Into::ownSurface) {
                // The target has to be given back first, or the surface would be drawn into itself
                // instead of the window.
                s.Do("surface_reset_target", {});
                draw.PushInt(0).PushInt(0).PushVar(kSelf, "surf").CallAndDrop("draw_surface", 3);
            }
        };
        const Painted painted = RunPainting(painting, "multisampling");
        // Indexed by the value of Into, so the order must match the enum's.
        const char* const intoNames[] = {"", " without the application surface", " into a surface of its own"};
        const std::string what = "level " + std::to_string(c.level) + intoNames[static_cast<int>(c.into)];
        ASSERT_EQ(painted.run.ExitCode(), 0) << painted.run.Describe();
        ASSERT_TRUE(painted.saved) << painted.run.Describe();
        // A missing label gives "", which atoi turns into 0, and the check for level 4 then fails.
        const int levels = std::atoi(LineAfter(painted.run.log, "levels:").c_str());
        // Every GL 3.3 driver draws with 4 samples.
        EXPECT_NE(levels & 4, 0) << painted.run.log;
        // The levels are a bit mask; a bit other than these four is an error.
        EXPECT_EQ(levels & ~(2 | 4 | 8 | 16), 0) << painted.run.log;
        EXPECT_EQ(BlendedEdgePixels(painted.shot) > 0, c.blends) << what;
        EXPECT_EQ(painted.shot.At(4, 4), 0xFFFFFFu) << what;
        EXPECT_EQ(painted.shot.At(30, 20), 0x000000u) << what;
        EXPECT_EQ(painted.shot.At(24, 26), 0xFF0000u) << what << ": drawn after a pixel was read";
        EXPECT_EQ(LineAfter(painted.run.log, "pixel:"), "16777215") << what;
    }
}

// Computes the expected window from the display size the game printed, so the test does not depend
// on one fixed screen.
TEST(DisplayDevice, AWindowLargerThanTheScreenIsFittedToIt)
{
    // The offscreen display is the size the game reads; the window the game
    // asks for overflows it on one side.
    struct Case {
        int width, height;
        bool keepAspect;
    };
    const Case cases[] = {{4096, 600, true}, {4096, 600, false}, {600, 4096, true}, {600, 4096, false}, {200, 100, true}};
    for (const Case& c : cases) {
        BytecodeGame game;
        game.Header().windowWidth = static_cast<uint32_t>(c.width);
        game.Header().windowHeight = static_cast<uint32_t>(c.height);
        game.Header().infoFlags = c.keepAspect ? 0x10u : 0u;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oProbe_Create_0");
        Script s(create);
        // The four values are printed in the order in which values[] is filled below.
        create.Print("window:");
        s.Print("window_get_width", {});
        s.Print("window_get_height", {});
        s.Print("display_get_width", {});
        s.Print("display_get_height", {});
        create.CallAndDrop("game_end", 0);
        const int probe = game.AddObject("oProbe", {{ev_create, 0, create.Index()}});
        const int room = game.AddRoom("rm_probe");
        game.Room(room).width = c.width;
        game.Room(room).height = c.height;
        game.AddInstance(room, probe);
        const RunResult run = RunRunner(game.Build());
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        const size_t at = FindLine(run.log, "window:");
        ASSERT_NE(at, std::string::npos) << run.log;
        int values[4] = {};
        size_t line = run.log.find('\n', at) + 1;
        for (int& v : values) {
            // atoi stops at the line's end, so each number is read in place without cutting the
            // line out.
            v = std::atoi(run.log.c_str() + line);
            line = run.log.find('\n', line) + 1;
        }
        const int screenWidth = values[2], screenHeight = values[3];
        ASSERT_GT(screenWidth, 0) << run.log;
        int width = c.width, height = c.height;
        if (width > screenWidth) {
            // The height is scaled before width is overwritten, as the factor needs the old width.
            // On a screen 1024 wide, 4096 x 600 gives 0.25 * 600 = 150; without the aspect the
            // height stays 600.
            if (c.keepAspect) height = static_cast<int>(static_cast<float>(screenWidth) / static_cast<float>(width) * static_cast<float>(height));
            width = screenWidth;
        }
        // Tested after the width step, so a height already scaled down there is what gets
        // compared.
        if (height > screenHeight) {
            if (c.keepAspect) width = static_cast<int>(static_cast<float>(screenHeight) / static_cast<float>(height) * static_cast<float>(width));
            height = screenHeight;
        }
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.keepAspect ? " keeping the aspect" : "");
        // On a display 4096 or more wide the wide windows would fit and the fitting would go
        // untested.
        ASSERT_LT(screenWidth, 4096) << "the display is smaller than the window asked for";
        EXPECT_EQ(values[0], width) << what << "\n" << run.log;
        EXPECT_EQ(values[1], height) << what << "\n" << run.log;
    }
}

}  // namespace
