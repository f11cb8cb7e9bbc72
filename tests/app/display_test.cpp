// Display and window built-ins through the runner executable: what the game
// sets it reads back (caption, colour, cursor, options, size, position, full
// screen), and a draw event reads pixels back, draws a path and a motion
// grid, and saves the screen and a part of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;

// The value printed on the line after the label, or "" when there is none.
std::string DisplayLogAfter(const std::string& log, const std::string& label, int lines = 1)
{
    // A missing label gives "", so a check against a non-empty expected value fails instead of
    // reading from a wrong place.
    size_t at = FindLine(log, label);
    if (at == std::string::npos) return "";
    // Each turn steps past one line break, so the default of 1 lands on the line below the label
    // and 2 on the line after that. With "display:", "1920", "1080" in the log, lines = 2 gives
    // "1080".
    for (int i = 0; i < lines; ++i) {
        at = log.find('\n', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    // If the log ends without a line break, find returns npos; npos - at is then a huge count,
    // which substr cuts down to the rest of the text.
    return log.substr(at, log.find('\n', at) - at);
}

// One game run covers the whole test. The create event sets and reads state, then alarms 0, 1 and
// 2 run in a chain, because a resize or a switch of full screen is read back some steps after it
// is asked for. Each stage prints a label followed by its values, and the checks after the run
// look those labels up in the log, so a label has to stay distinct from the others.
TEST(DisplayApp, WindowAndDisplayStateAnswersWhatTheGameSet)
{
    BytecodeGame game;
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 48;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oProbe_Create_0");
    Script s(create);
    // The setter is called with args, then the getter's answer is compared, as printed text, with
    // expected.
    struct Case {
        const char* label;
        const char* setter;
        std::vector<Script::Push> args;
        const char* getter;
        const char* expected;
    };
    // The rows run in order inside one game, and some lean on the row before: "timing 5 is
    // refused" expects the 1 set by "timing 1", and "vb 7 is refused" expects the 1 left by "vb
    // 1". Out-of-range values are either refused like these or clamped: a margin of -4 reads back
    // as 0, an aa level of 3 as 1. The border, stay-on-top and visible rows expect an answer that
    // the setter does not change. The colour is printed in decimal, 0x123456 being 1193046.
    const std::vector<Case> cases = {
        {"caption", "window_set_caption", {S::T("Zorbit probe")}, "window_get_caption", "Zorbit probe"},
        {"colour", "window_set_colour", {S::R(0x123456)}, "window_get_color", "1193046"},
        {"cursor", "window_set_cursor", {S::R(-3)}, "window_get_cursor", "-3"},
        {"timing 1", "display_set_timing_method", {S::R(1)}, "display_get_timing_method", "1"},
        {"timing 5 is refused", "display_set_timing_method", {S::R(5)}, "display_get_timing_method", "1"},
        {"vb 0", "display_set_windows_vertex_buffer_method", {S::R(0)}, "display_get_windows_vertex_buffer_method", "0"},
        {"vb 2", "display_set_windows_vertex_buffer_method", {S::R(2)}, "display_get_windows_vertex_buffer_method", "2"},
        {"vb 1", "display_set_windows_vertex_buffer_method", {S::R(1)}, "display_get_windows_vertex_buffer_method", "1"},
        {"vb 7 is refused", "display_set_windows_vertex_buffer_method", {S::R(7)}, "display_get_windows_vertex_buffer_method", "1"},
        {"margin", "display_set_sleep_margin", {S::R(3)}, "display_get_sleep_margin", "3"},
        {"negative margin", "display_set_sleep_margin", {S::R(-4)}, "display_get_sleep_margin", "0"},
        {"alternate sync", "display_set_windows_alternate_sync", {S::R(1)}, "display_get_windows_alternate_sync", "1"},
        {"aa level clamped", "draw_set_swf_aa_level", {S::R(3)}, "draw_get_swf_aa_level", "1"},
        {"aa level", "draw_set_swf_aa_level", {S::R(0.25)}, "draw_get_swf_aa_level", "0.25"},
        {"showborder", "window_set_showborder", {S::R(1)}, "window_get_showborder", "0"},
        {"stayontop", "window_set_stayontop", {S::R(1)}, "window_get_stayontop", "0"},
        {"visible", "window_set_visible", {S::R(0)}, "window_get_visible", "1"},
        {"ui visibility", "display_reset", {S::R(0), S::R(0)}, "display_get_orientation", "0"},
    };
    for (const Case& c : cases) {
        // The setter runs before the label is printed, so anything it logs itself cannot come
        // between the label and the getter's value.
        s.Do(c.setter, c.args);
        create.Print(std::string(c.label) + ":");
        s.Print(c.getter, {});
    }
    create.Print("ui:");
    s.Print("display_set_ui_visibility", {S::R(3)});
    // The display as the platform reports it; the current desktop mode is
    // accepted, another size is not (the desktop cannot be changed here).
    s.Keep("dw", "display_get_width", {});
    s.Keep("dh", "display_get_height", {});
    // Width and height go on two lines under one label; the checks read them back with lines = 1
    // and lines = 2.
    create.Print("display:").PushVar(kGlobal, "dw").PrintTop().PushVar(kGlobal, "dh").PrintTop();
    create.Print("depth:");
    s.Print("display_get_colordepth", {});
    create.Print("modes:");
    // The four answers under "modes:" are compared as one block, 1, 1, 0, 0, so these calls must
    // keep their order.
    s.Print("display_test_all", {S::G("dw"), S::G("dh"), S::R(-1), S::R(-1)});
    s.Print("display_set_all", {S::G("dw"), S::G("dh"), S::R(0), S::R(0)});
    s.Print("display_test_all", {S::R(3), S::R(5), S::R(-1), S::R(-1)});
    s.Print("display_set_size", {S::R(3), S::R(5)});
    s.Keep("rects", "window_get_visible_rects", {S::R(0), S::R(0), S::R(10), S::R(10)});
    create.Print("rects:");
    s.Print("array_length_1d", {S::G("rects")});
    // Size and position differ in timing: the position reads back as 30, 40 within this same
    // event, while the width below still reads 64.
    s.Do("window_set_size", {S::R(100), S::R(60)});
    s.Do("window_set_position", {S::R(30), S::R(40)});
    create.Print("position:");
    s.Print("window_get_x", {});
    s.Print("window_get_y", {});
    create.Print("before resize:");
    s.Print("window_get_width", {});
    // The value is pushed before the index, so this is alarm[0] = 12.
    create.PushInt(12).PushIndex(0).PopBuiltinArray("alarm");
    // No draw event until alarm 1 turns drawing back on.
    s.Do("draw_enable_drawevent", {S::R(0)});

    // Twelve frames later the resize has been applied; then full screen.
    BytecodeGame::Code& alarm0 = game.AddCode("gml_Object_oProbe_Alarm_0");
    Script a0(alarm0);
    alarm0.Print("after resize:");
    a0.Print("window_get_width", {});
    a0.Print("window_get_height", {});
    // The getter answers 1 right after the request, but the window's width is only read in alarm
    // 1, three steps later.
    a0.Do("window_set_fullscreen", {S::R(1)});
    alarm0.Print("fullscreen asked:");
    a0.Print("window_get_fullscreen", {});
    alarm0.PushInt(3).PushIndex(1).PopBuiltinArray("alarm");

    BytecodeGame::Code& alarm1 = game.AddCode("gml_Object_oProbe_Alarm_1");
    Script a1(alarm1);
    alarm1.Print("fullscreen:");
    a1.Print("window_get_fullscreen", {});
    a1.Print("window_get_width", {});
    a1.Do("window_set_fullscreen", {S::R(0)});
    // Drawing comes back on only after "fullscreen:" has been printed in this event. The check on
    // the first "drawn" line depends on that order.
    a1.Do("draw_enable_drawevent", {S::R(1)});
    alarm1.PushInt(3).PushIndex(2).PopBuiltinArray("alarm");

    BytecodeGame::Code& alarm2 = game.AddCode("gml_Object_oProbe_Alarm_2");
    Script a2(alarm2);
    alarm2.Print("windowed:");
    // The size expected here is the 100 x 60 asked for in the create event, not the 64 x 48 from
    // the header.
    a2.Print("window_get_fullscreen", {});
    a2.Print("window_get_width", {});
    a2.Print("window_get_height", {});
    // Centred on the display with the window's frame (none offscreen).
    a2.Do("window_center", {});
    alarm2.Print("centred:");
    a2.Print("window_get_x", {});
    a2.Print("window_get_y", {});
    // Nothing else in this game ends the run.
    alarm2.CallAndDrop("game_end", 0);
    BytecodeGame::Code& drawn = game.AddCode("gml_Object_oProbe_Draw_0");
    drawn.Print("drawn");

    // The second number of an alarm entry is the index into the alarm array, so alarm[1] = 3 leads
    // to alarm1's code.
    const int probe = game.AddObject("oProbe", {{ev_create, 0, create.Index()},
                                                {ev_alarm, 0, alarm0.Index()},
                                                {ev_alarm, 1, alarm1.Index()},
                                                {ev_alarm, 2, alarm2.Index()},
                                                {ev_draw, 0, drawn.Index()}});
    const int room = game.AddRoom("rm_probe");
    // The room's size is the window's, so the room start asks for no resize.
    game.Room(room).width = 64;
    game.Room(room).height = 48;
    game.AddInstance(room, probe);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    for (const Case& c : cases) EXPECT_EQ(DisplayLogAfter(log, std::string(c.label) + ":"), c.expected) << c.label << "\n" << log;
    EXPECT_EQ(DisplayLogAfter(log, "ui:"), "0") << log;
    // The expected full screen width and centred position are worked out from these values, so the
    // test is not tied to one display size. A missing line turns into 0 through atoi and fails the
    // checks below.
    const int dw = std::atoi(DisplayLogAfter(log, "display:").c_str()), dh = std::atoi(DisplayLogAfter(log, "display:", 2).c_str());
    EXPECT_GT(dw, 0) << log;
    EXPECT_GT(dh, 0) << log;
    EXPECT_EQ(DisplayLogAfter(log, "depth:"), "32") << log;
    EXPECT_TRUE(LinesFollow(log, "modes:", "1\n1\n0\n0")) << log;
    EXPECT_TRUE(LinesFollow(log, "rects:", "8")) << "eight values for the one display\n" << log;
    EXPECT_TRUE(LinesFollow(log, "position:", "30\n40")) << log;
    EXPECT_TRUE(LinesFollow(log, "before resize:", "64")) << "the resize waits for the countdown\n" << log;
    EXPECT_TRUE(LinesFollow(log, "after resize:", "100\n60")) << log;
    EXPECT_TRUE(LinesFollow(log, "fullscreen asked:", "1")) << log;
    EXPECT_TRUE(LinesFollow(log, "fullscreen:", "1\n" + std::to_string(dw))) << "full screen covers the display\n" << log;
    EXPECT_TRUE(LinesFollow(log, "windowed:", "0\n100\n60")) << "leaving full screen gives the windowed size back\n" << log;
    // On a 1920 x 1080 display the 100 x 60 window is expected at (910, 510); integer division
    // drops a half pixel.
    EXPECT_TRUE(LinesFollow(log, "centred:", std::to_string((dw - 100) / 2) + "\n" + std::to_string((dh - 60) / 2))) << log;
    const size_t firstDraw = FindLine(log, "drawn");
    // Without this stop, a log with no "drawn" line would pass the next check, since npos is
    // greater than any position.
    ASSERT_NE(firstDraw, std::string::npos) << log;
    EXPECT_GT(firstDraw, FindLine(log, "fullscreen:")) << "no draw event while drawing is off\n" << log;
}

// A single draw event does all the work: it draws, reads pixels, saves two pictures and ends the
// game. The log and the PNG files are checked afterwards. Drawing uses room coordinates, while the
// saved pictures are in window pixels, so a probe's position is twice the room position.
TEST(DisplayApp, ADrawEventReadsPixelsThroughTheViewDrawsPathsAndGridsAndSavesTheScreen)
{
    // The 64 x 32 room is shown whole in a 128 x 64 window: every room pixel
    // is 2 x 2 window pixels.
    BytecodeGame game;
    game.Header().windowWidth = 128;
    game.Header().windowHeight = 64;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    Script s(draw);
    // Colours given to the game hold red in the low byte, while the PNG probes are 0xRRGGBB. Red
    // is therefore 0x0000FF here and 0xFF0000 in the probes, and blue is the other way round.
    s.Do("draw_set_colour", {S::R(0x0000FF)});  // red
    s.Do("draw_rectangle", {S::R(2), S::R(3), S::R(9), S::R(7), S::R(0)});
    draw.Print("pixels:");
    // The first read gives 255 (0x0000FF), the second 4278190335 (0xFF0000FF) with alpha in the
    // top byte. The last two points lie just outside the room's columns 0 to 63 and give 0.
    s.Print("draw_getpixel", {S::R(5), S::R(5)});
    s.Print("draw_getpixel_ext", {S::R(5), S::R(5)});
    s.Print("draw_getpixel", {S::R(20), S::R(20)});
    s.Print("draw_getpixel", {S::R(-1), S::R(5)});
    s.Print("draw_getpixel", {S::R(64), S::R(5)});
    // A straight open path 40 long, drawn relative (starting at (10, 12)) and
    // absolute (at its own place, y = 1), in blue.
    s.Keep("p", "path_add", {});
    s.Do("path_set_closed", {S::G("p"), S::R(0)});
    s.Do("path_add_point", {S::G("p"), S::R(0), S::R(1), S::R(100)});
    s.Do("path_add_point", {S::G("p"), S::R(40), S::R(1), S::R(100)});
    s.Do("draw_set_colour", {S::R(0xFF0000)});
    // Relative drawing moves the first point, (0, 1), to (10, 12), so the line runs to (50, 12),
    // which is y = 24 in the window. In the absolute call after it, the (30, 30) has no effect on
    // the place.
    s.Do("draw_path", {S::G("p"), S::R(10), S::R(12), S::R(0)});
    s.Do("draw_path", {S::G("p"), S::R(30), S::R(30), S::R(1)});
    // No path has the index 99: the call must log a message and let the rest of the event run.
    s.Do("draw_path", {S::R(99), S::R(0), S::R(0), S::R(0)});
    // A path over 4000 long (more vertices than one primitive holds): back
    // and forth along y = 28, then down at x = 60 to its end.
    s.Keep("long", "path_add", {});
    s.Do("path_set_closed", {S::G("long"), S::R(0)});
    // Even points are at x = 0 and odd ones at x = 60, so the 70 points make 69 stretches of 60,
    // or 4140, and end at x = 60. The last point adds 3 more, downwards.
    for (int i = 0; i < 70; ++i) s.Do("path_add_point", {S::G("long"), S::R(i % 2 == 0 ? 0 : 60), S::R(28), S::R(100)});
    s.Do("path_add_point", {S::G("long"), S::R(60), S::R(31), S::R(100)});
    s.Do("draw_path", {S::G("long"), S::R(0), S::R(0), S::R(1)});
    // A grid of four 4 x 4 cells at (0, 20), the second one forbidden.
    s.Keep("g", "mp_grid_create", {S::R(0), S::R(20), S::R(4), S::R(1), S::R(4), S::R(4)});
    s.Do("mp_grid_add_cell", {S::G("g"), S::R(1), S::R(0)});
    s.Do("mp_grid_draw", {S::G("g")});
    s.Do("window_set_caption", {S::T("Painted")});
    draw.Print("caption:");
    s.Print("window_get_caption", {});
    // The pictures show what has been drawn up to this moment, so both saves stay after the
    // drawing calls and before the game ends.
    s.Do("screen_save", {S::T("shot.png")});
    // This rectangle is in window pixels and starts 10 left of the window, so 10 of its 20 columns
    // remain.
    s.Do("screen_save_part", {S::T("part.png"), S::R(-10), S::R(0), S::R(20), S::R(20)});
    draw.CallAndDrop("game_end", 0);

    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    const int room = game.AddRoom("rm_paint");
    game.Room(room).width = 64;
    game.Room(room).height = 32;
    // One view shows the whole room at twice its size.
    game.Room(room).flags = 1;
    // The 64 x 32 area at (0, 0) is shown in a 128 x 64 port, which gives the factor of 2 that the
    // probes rely on.
    game.Room(room).views[0] = RoomViewRecord{true, 0, 0, 64, 32, 0, 0, 128, 64, 32, 32, -1, -1, -1};
    game.AddInstance(room, painter);

    TempFolder data("zb_display_runner");
    RunOptions options;
    // The game's saved files land under this folder, where they are searched for by name after the
    // run; the folder object has to live until they are read.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    // Red through the view, then with its opaque alpha; black and off-screen points.
    EXPECT_TRUE(LinesFollow(log, "pixels:", "255\n4278190335\n0\n0\n0")) << log;
    EXPECT_NE(log.find("Trying to drawn non-existing path."), std::string::npos) << log;
    EXPECT_TRUE(LinesFollow(log, "caption:", "Painted")) << log;

    const std::filesystem::path shot = FindFileUnder(data.Path(), "shot.png");
    ASSERT_FALSE(shot.empty()) << run.Describe();
    PngPixels image;
    ASSERT_TRUE(ReadPngFile(shot.string(), image));
    // The size is asserted before probing because the probes reach as far as (119, 60).
    ASSERT_EQ(image.width, 128);
    ASSERT_EQ(image.height, 64);
    // Halving a probe gives its room position: (12, 44) is (6, 22), inside the second grid cell,
    // which covers x 4 to 7 and y 20 to 23. (119, 60) falls at y = 30, below the back-and-forth
    // line at 28, so only the long path's final stretch can colour it.
    const std::vector<PixelProbe> probes = {
        {10, 10, 0xFF0000, "the rectangle, scaled"},
        {30, 30, 0x000000, "the background"},
        {60, 24, 0x0000FF, "the relative path from (10, 12)"},
        {60, 2, 0x0000FF, "the absolute path at its own y"},
        {10, 24, 0x000000, "nothing left of the relative path's start"},
        {4, 44, 0x008000, "the free grid cell"},
        {12, 44, 0xFF0000, "the forbidden grid cell"},
        {28, 44, 0x008000, "the last cell"},
        {40, 44, 0x000000, "right of the grid"},
        {119, 60, 0x0000FF, "the long path's last stretch, past one primitive's vertices"},
    };
    ExpectPixels(image, probes);

    const std::filesystem::path part = FindFileUnder(data.Path(), "part.png");
    ASSERT_FALSE(part.empty()) << run.Describe();
    PngPixels block;
    ASSERT_TRUE(ReadPngFile(part.string(), block));
    EXPECT_EQ(block.width, 10) << "clipped at the left edge";
    EXPECT_EQ(block.height, 20);
    // The clipped block starts at the window's left edge, so (8, 8) is room position (4, 4),
    // inside the red rectangle.
    EXPECT_EQ(block.At(8, 8), 0xFF0000u);
}

}  // namespace
