// Surfaces through the runner executable: a draw event creates surfaces,
// draws into them (nested through the target stack), draws them to the
// screen, which is the application surface, reads pixels back, copies and
// saves them; the saved screen and surface are then checked pixel by pixel.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

// An argument: a number, or the value of one of the instance's variables.
using Arg = std::variant<double, std::string>;

// A string here is the name of an instance variable and never a text value, so a call that takes a
// file name pushes its arguments itself. Numbers have to be written as doubles (16.0, or
// double{0xFFFFFF}), since an int would narrow on its way into the variant.
void PushSurfaceArg(BytecodeGame::Code& code, const Arg& arg)
{
    // get_if gives null when the other alternative is held, so the std::get below can't throw.
    if (const double* d = std::get_if<double>(&arg)) code.PushReal(*d);
    else code.PushVar(kSelf, std::get<std::string>(arg));
}

// Pushes the arguments of a call, last first, and calls it; with a
// target the result is stored in that instance variable, else dropped.
void CallSurfaceBuiltin(BytecodeGame::Code& code, const std::string& name, const std::vector<Arg>& args, const std::string& target = "")
{
    // Pushed in reverse, the first argument ends on top of the stack. The order in which args is
    // written is thus the order of the script call.
    for (auto it = args.rbegin(); it != args.rend(); ++it) PushSurfaceArg(code, *it);
    // An empty target means that the result is not wanted. It still has to be dropped, or it would
    // stay on the stack beneath the next call's arguments.
    if (target.empty()) {
        code.CallAndDrop(name, static_cast<uint16_t>(args.size()));
    } else {
        code.Call(name, static_cast<uint16_t>(args.size()));
        // The value lands in a variable of the running instance, which later calls of the same
        // event can name as an argument.
        code.PopVar(kSelf, target);
    }
}

// One draw event does all the drawing, saves the surface and the screen as PNG files and ends the
// game. The test then judges those two files, so a fault in any drawing step shows as a wrong
// pixel in the tables at the end.
TEST(SurfacesRunner, ADrawEventDrawsIntoSurfacesAndDrawsThemToTheScreen)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    // Colours in the game's scripts hold red in the low byte, while the expected pixels below are
    // written with red in the high byte. kRed, 0x0000FF, is therefore looked for as 0xFF0000, and
    // kYellow, 0x00FFFF, as 0xFFFF00.
    constexpr double kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x00FF00, kYellow = 0x00FFFF;

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // A 16 x 8 surface: red, with a blue 4 x 4 square at (2, 2).
    CallSurfaceBuiltin(draw, "surface_create", {16.0, 8.0}, "a");
    CallSurfaceBuiltin(draw, "surface_create", {4.0, 4.0}, "b");
    CallSurfaceBuiltin(draw, "surface_set_target", {"a"});
    CallSurfaceBuiltin(draw, "draw_clear", {kRed});
    CallSurfaceBuiltin(draw, "draw_set_colour", {kBlue});
    // Both corners belong to the rectangle: 2 to 5 covers four pixels each way, so (5, 5) is blue
    // and (6, 6) is still red.
    CallSurfaceBuiltin(draw, "draw_rectangle", {2.0, 2.0, 5.0, 5.0, 0.0});
    // Nested: b green with a yellow pixel at (1, 1), then back to a, where
    // a yellow pixel at (15, 7) shows the target and view came back.
    CallSurfaceBuiltin(draw, "surface_set_target", {"b"});
    CallSurfaceBuiltin(draw, "draw_clear", {kGreen});
    CallSurfaceBuiltin(draw, "draw_set_colour", {kYellow});
    CallSurfaceBuiltin(draw, "draw_rectangle", {1.0, 1.0, 1.0, 1.0, 0.0});
    // This goes back to a, not to the screen. The draw colour is not part of what is restored, so
    // the next rectangle is still yellow.
    CallSurfaceBuiltin(draw, "surface_reset_target", {});
    CallSurfaceBuiltin(draw, "draw_rectangle", {15.0, 7.0, 15.0, 7.0, 0.0});
    // Balances the first surface_set_target. Without it the calls below would draw into a instead
    // of the screen.
    CallSurfaceBuiltin(draw, "surface_reset_target", {});
    // Onto the screen (the application surface, the target once more).
    CallSurfaceBuiltin(draw, "draw_surface", {"a", 10.0, 4.0});
    // 16 x 8 becomes 32 x 16, a factor of 2. The blue square at 2 to 5 then covers x 30 + 4 = 34
    // to 41 and y 4 to 11, and the yellow pixel (15, 7) covers x 60 to 61 and y 14 to 15.
    CallSurfaceBuiltin(draw, "draw_surface_stretched", {"a", 30.0, 0.0, 32.0, 16.0});
    // The negative x scale makes b grow leftwards from x = 8: 4 pixels doubled fill x 0 to 7. Its
    // yellow pixel (1, 1) lands on x 4 to 5 and y 22 to 23.
    CallSurfaceBuiltin(draw, "draw_surface_ext", {"b", 8.0, 20.0, -2.0, 2.0, 0.0, double{0xFFFFFF}, 1.0});
    // The 3 x 3 part reaches just one pixel into the blue square: (2, 2) of a is shown at (42,
    // 22).
    CallSurfaceBuiltin(draw, "draw_surface_part", {"a", 0.0, 0.0, 3.0, 3.0, 40.0, 20.0});
    // Read-backs become colours drawn on the screen.
    CallSurfaceBuiltin(draw, "surface_getpixel", {"a", 3.0, 3.0}, "p");
    // p is used as a colour just as it was read, so this also shows that surface_getpixel answers
    // in the byte order that draw_set_colour takes.
    CallSurfaceBuiltin(draw, "draw_set_colour", {"p"});
    CallSurfaceBuiltin(draw, "draw_rectangle", {0.0, 28.0, 3.0, 31.0, 0.0});
    // The built-in variable is copied into an instance variable because CallSurfaceBuiltin can
    // push instance variables but not built-ins.
    draw.PushBuiltin("application_surface").PopVar(kSelf, "app");
    CallSurfaceBuiltin(draw, "surface_get_width", {"app"}, "w");
    // The width serves as a colour to make it visible in the picture: 64 is 0x40 in the red byte,
    // expected as 0x400000.
    CallSurfaceBuiltin(draw, "draw_set_colour", {"w"});
    CallSurfaceBuiltin(draw, "draw_rectangle", {60.0, 28.0, 63.0, 31.0, 0.0});
    // b copied into a's corner, then a saved.
    CallSurfaceBuiltin(draw, "surface_copy", {"a", 12.0, 4.0, "b"});
    // Pushed by hand because the file name is a text: surface_save(a, "surface.png"), last
    // argument first. It has to follow the copy, which the saved file is checked for. The screen
    // got its picture of a earlier and keeps the old yellow corner.
    draw.PushText("surface.png").PushVar(kSelf, "a").CallAndDrop("surface_save", 2);
    CallSurfaceBuiltin(draw, "surface_free", {"b"});
    CallSurfaceBuiltin(draw, "surface_exists", {"b"}, "gone");
    // surface_exists gives 0 for the freed b, and 0 is black. The point goes over (11, 4), which
    // draw_surface had left red.
    CallSurfaceBuiltin(draw, "draw_set_colour", {"gone"});
    CallSurfaceBuiltin(draw, "draw_rectangle", {11.0, 4.0, 11.0, 4.0, 0.0});
    // Saved last, so that the picture holds everything drawn above.
    draw.PushText("shot.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_surfaces");
    // The room has the window's size, so room coordinates can be read as pixels of the saved
    // screen.
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    game.AddInstance(room, painter, 0, 0);

    TempFolder data("zb_surfaces_runner");
    RunOptions options;
    // The game's saved files go below this folder, where FindFileUnder looks for them by name.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();

    const std::filesystem::path shotPath = FindFileUnder(data.Path(), "shot.png");
    const std::filesystem::path surfacePath = FindFileUnder(data.Path(), "surface.png");
    ASSERT_FALSE(shotPath.empty()) << run.Describe();
    ASSERT_FALSE(surfacePath.empty()) << run.Describe();
    PngPixels shot, surface;
    ASSERT_TRUE(ReadPngFile(shotPath.string(), shot));
    ASSERT_TRUE(ReadPngFile(surfacePath.string(), surface));
    // The sizes are settled before any pixel is looked up. The alpha check further down relies on
    // rows of 16 pixels.
    ASSERT_EQ(shot.width, 64);
    ASSERT_EQ(shot.height, 32);
    ASSERT_EQ(surface.width, 16);
    ASSERT_EQ(surface.height, 8);

    // Most entries come in pairs, a pixel just inside an edge and one just outside it, so a shift
    // or a wrong size by one pixel is noticed. Positions are the surface's own plus where it was
    // drawn: (15, 7) of a drawn at (10, 4) is (25, 11).
    ExpectPixels(shot, {
                           {10, 4, 0xFF0000, "draw_surface puts the surface's red corner at its position"},
                           {12, 6, 0x0000FF, "the blue square drawn into the surface"},
                           {15, 9, 0x0000FF, "to its far corner"},
                           {16, 10, 0xFF0000, "then red again"},
                           {25, 11, 0xFFFF00, "the pixel drawn after the nested target was reset"},
                           {26, 11, 0x000000, "nothing right of the surface"},
                           {10, 12, 0x000000, "nor below it"},
                           {30, 0, 0xFF0000, "the stretched surface's corner"},
                           {34, 4, 0x0000FF, "its square, twice as large"},
                           {41, 11, 0x0000FF, "to (41, 11)"},
                           {42, 12, 0xFF0000, "then red"},
                           {61, 15, 0xFFFF00, "its yellow pixel, 2 x 2 at the far corner"},
                           {60, 14, 0xFFFF00, "likewise"},
                           {62, 0, 0x000000, "no further right"},
                           {4, 22, 0xFFFF00, "b flipped and doubled: its yellow pixel mirrored left of x = 8"},
                           {7, 20, 0x00FF00, "its green"},
                           {0, 20, 0x00FF00, "8 pixels wide"},
                           {8, 20, 0x000000, "nothing right of its origin"},
                           {40, 20, 0xFF0000, "the part's red corner"},
                           {42, 22, 0x0000FF, "the part's blue corner pixel"},
                           {43, 22, 0x000000, "the part is 3 x 3"},
                           {1, 29, 0x0000FF, "surface_getpixel read the blue pixel"},
                           {61, 29, 0x400000, "the application surface is 64 wide (the colour of red 64)"},
                           {11, 4, 0x000000, "a freed surface no longer exists (a black point over the red)"},
                       });
    ExpectPixels(surface, {
                              {0, 0, 0xFF0000, "the saved surface's red"},
                              {2, 2, 0x0000FF, "its blue square"},
                              {5, 5, 0x0000FF, "to (5, 5)"},
                              {6, 6, 0xFF0000, "then red"},
                              {12, 4, 0x00FF00, "the copied surface b at (12, 4)"},
                              {13, 5, 0xFFFF00, "with its yellow pixel"},
                              {15, 7, 0x00FF00, "covering the old yellow corner"},
                              {11, 4, 0xFF0000, "nothing left of the copy"},
                          });
    // Four bytes a pixel with alpha as the last: (0, 0) reads byte 3, and (1, 0) would read byte
    // 7.
    const auto at = [&](int x, int y) { return surface.rgba[(static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * 4 + 3]; };
    EXPECT_EQ(at(0, 0), 255) << "a cleared surface is opaque";
}

// The variable a keeps its id after the surface is freed, and the calls made with it must fail
// without stopping the event. The prints that follow them show that it went on.
TEST(SurfacesRunner, MissingSurfacesAreRefusedAndAnUnresetTargetIsReported)
{
    BytecodeGame game;
    game.Header().windowWidth = 32;
    game.Header().windowHeight = 16;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oLeaky_Draw_0");
    // The application surface took id 0 before the draw event.
    CallSurfaceBuiltin(draw, "surface_create", {8.0, 8.0}, "a");
    CallSurfaceBuiltin(draw, "surface_free", {"a"});
    draw.Print("freed:");
    // The result is kept because it tells whether the target was set: 0 is expected here.
    CallSurfaceBuiltin(draw, "surface_set_target", {"a"}, "set");
    draw.PushVar(kSelf, "set").PrintTop();
    CallSurfaceBuiltin(draw, "draw_surface", {"a", 0.0, 0.0});
    CallSurfaceBuiltin(draw, "surface_get_width", {"a"}, "w");
    draw.PushVar(kSelf, "w").PrintTop();
    // Ids count on from the application surface's 0: a had 1, so c gets 2 although 1 is free
    // again.
    CallSurfaceBuiltin(draw, "surface_create", {8.0, 8.0}, "c");
    draw.PushVar(kSelf, "c").PrintTop();
    // Left without surface_reset_target on purpose. The report about the unbalanced stack is what
    // the test waits for, and the exit code must still be 0.
    CallSurfaceBuiltin(draw, "surface_set_target", {"c"});
    draw.CallAndDrop("game_end", 0);
    const int leaky = game.AddObject("oLeaky", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_leaky");
    game.AddInstance(room, leaky, 0, 0);

    const RunResult run = RunRunner(game.Build());
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Not set as target, no width, and the next id is not the freed one.
    EXPECT_TRUE(LinesFollow(run.log, "freed:", "0")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "-1", "2")) << run.Describe();
    // The messages are looked for in all three outputs together, so the test does not fix which of
    // them carries a report.
    const std::string all = run.out + run.log + run.err;
    EXPECT_NE(all.find("Trying to use non-existing surface."), std::string::npos) << run.Describe();
    EXPECT_NE(all.find("Unbalanced surface stack. You MUST use surface_reset_target() for each set."), std::string::npos)
        << run.Describe();
}

// The same 8 x 4 surface is taken over by a sprite, a background and a buffer. Drawn copies are
// checked in the saved screen, numbers and bytes through the log.
TEST(SurfacesRunner, SurfacePixelsBecomeSpritesBackgroundsAndBufferBytes)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 32;
    constexpr double kRed = 0x0000FF, kBlue = 0xFF0000;
    constexpr double kFixed = 0, kU8 = 1, kU32 = 5;

    BytecodeGame::Code& draw = game.AddCode("gml_Object_oGrabber_Draw_0");
    // An 8 x 4 surface: red left half, blue right half.
    CallSurfaceBuiltin(draw, "surface_create", {8.0, 4.0}, "a");
    CallSurfaceBuiltin(draw, "surface_set_target", {"a"});
    CallSurfaceBuiltin(draw, "draw_clear", {kRed});
    CallSurfaceBuiltin(draw, "draw_set_colour", {kBlue});
    // draw_clear made all 8 columns red, and this covers columns 4 to 7.
    CallSurfaceBuiltin(draw, "draw_rectangle", {4.0, 0.0, 7.0, 3.0, 0.0});
    CallSurfaceBuiltin(draw, "surface_reset_target", {});
    // A sprite of the middle 4 x 4 and a second frame of the blue half.
    CallSurfaceBuiltin(draw, "sprite_create_from_surface", {"a", 2.0, 0.0, 4.0, 4.0, 0.0, 0.0, 0.0, 0.0}, "spr");
    // The first frame began at column 2 and so holds two red and two blue columns. This one begins
    // at column 4 and is blue throughout.
    CallSurfaceBuiltin(draw, "sprite_add_from_surface", {"spr", "a", 4.0, 0.0, 4.0, 4.0, 0.0, 0.0});
    draw.Print("frames:");
    // n is used again for each number to be printed, so it has to be printed before the next call
    // overwrites it.
    CallSurfaceBuiltin(draw, "sprite_get_number", {"spr"}, "n");
    draw.PushVar(kSelf, "n").PrintTop();
    CallSurfaceBuiltin(draw, "sprite_get_width", {"spr"}, "n");
    draw.PushVar(kSelf, "n").PrintTop();
    CallSurfaceBuiltin(draw, "draw_sprite", {"spr", 0.0, 0.0, 10.0});
    CallSurfaceBuiltin(draw, "draw_sprite", {"spr", 1.0, 10.0, 10.0});
    CallSurfaceBuiltin(draw, "background_create_from_surface", {"a", 0.0, 0.0, 8.0, 4.0, 0.0, 0.0}, "bg");
    CallSurfaceBuiltin(draw, "draw_background", {"bg", 20.0, 10.0});
    // The surface's bytes in a buffer (device order B, G, R, A), the first
    // pixel made green there and written back.
    CallSurfaceBuiltin(draw, "buffer_create", {128.0, kFixed, 1.0}, "buf");
    CallSurfaceBuiltin(draw, "buffer_get_surface", {"buf", "a", 0.0, 0.0, 0.0});
    draw.Print("bytes:");
    // With 4 bytes a pixel, offsets 0, 2 and 3 are blue, red and alpha of the first, red pixel: 0,
    // 255, 255. Offset 16 is pixel 4, the first blue one, whose blue is 255 and whose red, at 18,
    // is 0.
    for (double offset : {0.0, 2.0, 3.0, 16.0, 18.0}) {
        CallSurfaceBuiltin(draw, "buffer_peek", {"buf", offset, kU8}, "n");
        draw.PushVar(kSelf, "n").PrintTop();
    }
    // The low byte goes first: 00 FF 00 FF is blue 0, green 255, red 0, alpha 255, an opaque
    // green.
    CallSurfaceBuiltin(draw, "buffer_poke", {"buf", 0.0, kU32, double{0xFF00FF00u}});
    CallSurfaceBuiltin(draw, "buffer_set_surface", {"buf", "a", 0.0, 0.0, 0.0});
    CallSurfaceBuiltin(draw, "draw_surface", {"a", 40.0, 10.0});
    // A buffer too small for the surface is left alone; a missing surface is reported.
    CallSurfaceBuiltin(draw, "buffer_create", {64.0, kFixed, 1.0}, "small");
    CallSurfaceBuiltin(draw, "buffer_get_surface", {"small", "a", 0.0, 0.0, 0.0});
    draw.Print("small:");
    // Byte 2 would be 255, the red of the first pixel, had anything been copied. The surface needs
    // 8 * 4 * 4 = 128 bytes and this buffer has 64.
    CallSurfaceBuiltin(draw, "buffer_peek", {"small", 2.0, kU8}, "n");
    draw.PushVar(kSelf, "n").PrintTop();
    // No surface of this game has the id 99. The event has to go on after the report, since the
    // screen is saved afterwards.
    CallSurfaceBuiltin(draw, "buffer_get_surface", {"buf", 99.0, 0.0, 0.0, 0.0});
    draw.PushText("grabbed.png").CallAndDrop("screen_save", 1);
    draw.CallAndDrop("game_end", 0);

    const int grabber = game.AddObject("oGrabber", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_grab");
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    game.AddInstance(room, grabber, 0, 0);

    TempFolder data("zb_surfaces_grab");
    RunOptions options;
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "frames:", "2\n4")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "bytes:", "0\n255\n255\n255\n0")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "small:", "0")) << run.Describe();
    const std::string all = run.out + run.log + run.err;
    EXPECT_NE(all.find("Error in buffer_get_surface(): surface does not exist"), std::string::npos) << run.Describe();

    const std::filesystem::path shotPath = FindFileUnder(data.Path(), "grabbed.png");
    ASSERT_FALSE(shotPath.empty()) << run.Describe();
    PngPixels shot;
    ASSERT_TRUE(ReadPngFile(shotPath.string(), shot));
    ASSERT_EQ(shot.width, 64);
    // Both frames are drawn at y = 10 and are 4 high, so they cover rows 10 to 13.
    ExpectPixels(shot, {
                           {0, 10, 0xFF0000, "the sprite's first frame starts red"},
                           {1, 13, 0xFF0000, "for two columns"},
                           {2, 10, 0x0000FF, "then blue"},
                           {3, 13, 0x0000FF, "to its far corner"},
                           {4, 10, 0x000000, "the frame is 4 wide"},
                           {0, 14, 0x000000, "and 4 high"},
                           {10, 10, 0x0000FF, "the added frame is the blue half"},
                           {13, 13, 0x0000FF, "all of it"},
                           {20, 10, 0xFF0000, "the background's red half"},
                           {24, 13, 0x0000FF, "and its blue half"},
                           {28, 10, 0x000000, "8 wide"},
                           {40, 10, 0x00FF00, "the pixel made green in the buffer"},
                           {41, 10, 0xFF0000, "the rest as it was"},
                           {44, 13, 0x0000FF, "blue half unchanged"},
                       });
}

// The create event switches the surface off and the draw event, which runs later, looks whether it
// is gone. Both results are read from the log.
TEST(SurfacesRunner, TheApplicationSurfaceCanBeSwitchedOff)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oSwitch_Create_0");
    create.Print("enabled:");
    CallSurfaceBuiltin(create, "application_surface_is_enabled", {}, "on");
    create.PushVar(kSelf, "on").PrintTop();
    CallSurfaceBuiltin(create, "application_surface_enable", {0.0});
    CallSurfaceBuiltin(create, "application_surface_draw_enable", {0.0});
    // Asked a second time into the same variable, after the first answer was printed: 1 before the
    // switch, 0 after it.
    CallSurfaceBuiltin(create, "application_surface_is_enabled", {}, "on");
    create.PushVar(kSelf, "on").PrintTop();
    // The frame's set-up has freed it before the draw event.
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oSwitch_Draw_0");
    draw.PushBuiltin("application_surface").PopVar(kSelf, "app");
    draw.Print("exists:");
    CallSurfaceBuiltin(draw, "surface_exists", {"app"}, "e");
    draw.PushVar(kSelf, "e").PrintTop();
    draw.CallAndDrop("game_end", 0);
    const int object = game.AddObject("oSwitch", {{ev_create, 0, create.Index()}, {ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_switch");
    game.AddInstance(room, object, 0, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "enabled:", "1\n0")) << run.Describe();
    EXPECT_TRUE(LinesFollow(run.log, "exists:", "0")) << run.Describe();
}

}  // namespace
