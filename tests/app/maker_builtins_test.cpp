// The maker-named built-ins in bytecode games played by the runner
// executable: the GUI layer's size and the GUI pass it scales, pointer
// positions in GUI space, the URL handler, the achievement cache across
// runs, the timer and the service answers, and action_inherited.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/png_file.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;

// Script colours keep red in the low byte, while the pixel probes are written with red in the high
// byte: what is drawn as 0x0000FF is read back from the picture as 0xFF0000.
constexpr int32_t kMakerRed = 0x0000FF;  // c_red

// One object whose create event is the code the test writes.
Code& OneObjectGame(BytecodeGame& game, const char* object = "oApp")
{
    // The object is given only the code's index, so the caller can go on appending to the returned
    // code after the object, room and instance exist. The code has to be complete when Build() is
    // called, not before.
    Code& create = game.AddCode(std::string("gml_Object_") + object + "_Create_0");
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject(object, {{ev_create, 0, create.Index()}}));
    return create;
}

TEST(MakerBuiltins, TheGuiSizeIsReadBackAndScalesTheGuiPass)
{
    BytecodeGame game;
    // The window measures 64 both ways, so the different scales across and down come from the GUI
    // size alone.
    game.Header().windowWidth = 64;
    game.Header().windowHeight = 64;
    Code& create = game.AddCode("gml_Object_oPainter_Create_0");
    // Read before any GUI size is set, so it answers 64, the width that window and room share
    // here.
    PrintLabelled(create.Call("display_get_gui_width", 0), "unset ");
    // Arguments are pushed last first, so this sets a width of 16 and a height of 32. One GUI unit
    // is then 64 / 16 = 4 window pixels across and 64 / 32 = 2 down.
    create.PushInt(32).PushInt(16).CallAndDrop("display_set_gui_size", 2);
    PrintLabelled(create.Call("display_get_gui_width", 0), "width ");
    PrintLabelled(create.Call("display_get_gui_height", 0), "height ");
    // A 4 x 4 square at GUI (0, 0): window pixels 0..15 across, 0..7 down.
    Code& gui = game.AddCode("gml_Object_oPainter_Draw_64");
    gui.PushInt(kMakerRed).CallAndDrop("draw_set_colour", 1);
    // In call order this is (0, 0, 3, 3, 0). The far corner belongs to the rectangle, so 0 to 3 is
    // four units: 4 x 4 = 16 pixels across and 4 x 2 = 8 down.
    gui.PushInt(0).PushInt(3).PushInt(3).PushInt(0).PushInt(0).CallAndDrop("draw_rectangle", 5);
    // The picture is saved in the same event, after the rectangle, so the square is already in it;
    // the game ends only after that.
    gui.PushText("shot.png").CallAndDrop("screen_save", 1);
    gui.CallAndDrop("game_end", 0);
    // Subevent 64 of the draw event is the GUI pass. The same drawing in an ordinary draw event
    // would not be measured in GUI units.
    const int painter = game.AddObject("oPainter", {{ev_create, 0, create.Index()}, {ev_draw, 64, gui.Index()}});
    const int room = game.AddRoom("rm_start");
    game.Room(room).width = 64;
    game.Room(room).height = 64;
    // The background is painted so that the pixels around the square have a known colour for the
    // two black probes.
    game.Room(room).showColour = true;
    game.AddInstance(room, painter);

    TempFolder data("zb_gui_size");
    RunOptions options;
    // The runner saves below this folder, which is where ReadSavedPng looks for the picture
    // afterwards.
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"unset 64", "width 16", "height 32"});
    PngPixels shot;
    ASSERT_TRUE(ReadSavedPng(data.Path(), "shot.png", shot)) << run.Describe();
    // The probes sit near the edges, so a wrong scale shows. With the two scales swapped the
    // square would end at pixel 7 across, and (13, 6) would be black.
    ExpectPixels(shot, {{13, 6, 0xFF0000, "the GUI square, four window pixels per GUI unit across and two down"},
                        {17, 3, 0x000000, "nothing right of it"},
                        {3, 9, 0x000000, "nothing below it"}});
}

// A playback frame whose mouse stands at window (x, y).
std::string MakerMouseFrame(int32_t x, int32_t y)
{
    // The frame is 3034 bytes, zero except for its last eight: x at 3026 and y at 3030, four bytes
    // each. The pointer position is thus all that the frame sets.
    std::string frame(3034, '\0');
    for (int i = 0; i < 4; ++i) {
        // The low byte goes first: 101 becomes 65 00 00 00 in hex. The cast to unsigned comes
        // before the shift, so a negative position is split by its bit pattern.
        frame[3026 + i] = static_cast<char>(static_cast<uint32_t>(x) >> (8 * i) & 0xFF);
        frame[3030 + i] = static_cast<char>(static_cast<uint32_t>(y) >> (8 * i) & 0xFF);
    }
    return frame;
}

TEST(MakerBuiltins, PointerPositionsMapIntoTheGuiLayerOfAScaledWindow)
{
    BytecodeGame game;
    game.Header().windowWidth = 128;
    game.Header().windowHeight = 128;
    Code& create = game.AddCode("gml_Object_oPointer_Create_0");
    // Pushed last first: the GUI is 64 wide and 32 high. In a window of 128 x 128 one unit covers
    // 2 pixels across and 4 down.
    create.PushInt(32).PushInt(64).CallAndDrop("display_set_gui_size", 2);
    Code& step = game.AddCode("gml_Object_oPointer_Step_0");
    // The raw position stays in window pixels, so it repeats the 101 of the recorded frame and
    // shows that the playback reached the game.
    PrintLabelled(step.PushInt(0).Call("device_mouse_raw_x", 1), "raw ");
    // 101 / 2 = 50.5 is logged as 50, and 45 / 4 = 11.25 below as 11: the fraction is dropped. The
    // uneven inputs are what make this visible.
    PrintLabelled(step.PushInt(0).Call("device_mouse_x_to_gui", 1), "gui x ");
    PrintLabelled(step.PushInt(0).Call("device_mouse_y_to_gui", 1), "gui y ");
    PrintLabelled(step.PushInt(10).Call("device_mouse_x_to_gui", 1), "device 10 ");
    // The first step ends the game, so a recording of a single frame is enough.
    step.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start");
    game.Room(room).width = 128;
    game.Room(room).height = 128;
    game.AddInstance(room, game.AddObject("oPointer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}}));

    RunOptions options;
    options.files = {{"input.rec", MakerMouseFrame(101, 45)}};
    options.arguments = {"-playback", "input.rec"};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // A device outside 0 to 9 leaves the result as the call prepared it.
    ExpectLogLines(run, {"raw 101", "gui x 50", "gui y 11", "device 10 0"});
}

TEST(MakerBuiltins, UrlOpenHandsWebPagesToTheDesktopAndRefusesEverythingElse)
{
    BytecodeGame game;
    Code& create = OneObjectGame(game);
    // Once C++ has read the escapes, the scheme is followed by two backslashes, the host by two
    // slashes, and the last part by one backslash. The record checked below has forward slashes
    // throughout and a single one after the host, while the pair after the scheme stays.
    PrintLabelled(create.PushText("https:\\\\example.com//zorbit\\news").Call("url_open", 1), "web ");
    // The capital letters show that the scheme is recognised whatever its case.
    PrintLabelled(create.PushText("FILE:///etc/passwd").Call("url_open", 1), "file ");
    PrintLabelled(create.PushText("mailto:someone@example.com").Call("url_open", 1), "mail ");
    // This text has no scheme and names no file of the game, which brings the message about the
    // missing protocol.
    PrintLabelled(create.PushText("not_here.html").Call("url_open", 1), "missing ");
    // The URL is pushed last and so is the first argument; "b" is the second.
    PrintLabelled(create.PushText("b").PushText("http://example.com/x").Call("url_open_ext", 2), "ext ");
    create.CallAndDrop("game_end", 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The returned number does not tell a page that was opened from one that was refused: web,
    // file and missing all answer 0. The messages do, and each stands before its labelled line
    // because the call logs it before the result is printed.
    ExpectLogLines(run, {"web 0", "file URI protocol not support.", "file 0", "Could not launch openUrl", "mail 1",
                         "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
                         "included file.",
                         "missing 0", "ext 0"});
    // Nobody could see a browser here: the desktop's handler is replaced by
    // the record on standard error.
    EXPECT_NE(FindLine(run.err, "URL handed to the desktop: https://example.com/zorbit/news"), std::string::npos)
        << run.Describe();
    EXPECT_NE(FindLine(run.err, "URL handed to the desktop: http://example.com/x"), std::string::npos) << run.Describe();
    // This searches the whole of standard error and not for one exact line, so a trace of the path
    // in any wording fails the test.
    EXPECT_EQ(run.err.find("passwd"), std::string::npos) << "a file URL never reaches the desktop\n" << run.Describe();
    EXPECT_EQ(run.err.find("mailto"), std::string::npos) << "nor does any scheme but http and https\n" << run.Describe();
}

// Builds one cache record: the kind in four bytes, low byte first, the name with a closing zero,
// then the value in four bytes. (1, "a", 50) gives 01 00 00 00 61 00 32 00 00 00 in hex. The value
// is passed as bits, so a float goes in as its pattern: 0x3F800000 is 1.0.
std::string MakerRecord(uint32_t kind, const std::string& name, uint32_t value)
{
    std::string bytes;
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(kind >> (8 * i) & 0xFF);
    bytes += name;
    // Appending a std::string leaves out its closing zero. Without this byte nothing would
    // separate the name from the value.
    bytes += '\0';
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

TEST(MakerBuiltins, TheAchievementCacheOneRunWritesIsReadByTheNext)
{
    TempFolder data("zb_achievement_cache");
    const std::filesystem::path cache = data.Path() / "Zorbit" / "playerachievementcache.dat";
    const std::string twoPosts = MakerRecord(1, "a", 50) + MakerRecord(2, "b", 0x3F000000u);  // 50 and 0.5f
    // A record cut short by the end of the file is dropped.
    WriteFileText(cache, twoPosts + MakerRecord(1, "cut", 7).substr(0, 6));

    // Each call builds the game anew but uses the same data folder, so the cache file is all that
    // one run can hand to the next.
    const auto play = [&] {
        BytecodeGame game;
        Code& create = OneObjectGame(game);
        PrintLabelled(create.Call("achievement_available", 0), "available ");
        // The name "x" is the first argument and 100 the second. The post is answered with 0 and
        // must not add a third record to the file compared below.
        PrintLabelled(create.PushInt(100).PushText("x").Call("achievement_post", 2), "post ");
        create.CallAndDrop("achievement_login", 0);
        create.CallAndDrop("game_end", 0);
        RunOptions options;
        options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
        return RunRunner(game.Build(), options);
    };
    const RunResult first = play();
    ASSERT_EQ(first.ExitCode(), 0) << first.Describe();
    ExpectLogLines(first, {"available 0", "post 0"});
    // The bytes are compared exactly, so the test fails if the six cut bytes stay, if "x" is added
    // or if the two posts change places.
    EXPECT_EQ(ReadFileText(cache), twoPosts) << "the first run keeps the two whole posts and writes them back";

    std::filesystem::remove(cache);
    // A record that the first run never saw takes the file's place. If "a" or "b" turned up after
    // the second run, they would have come from somewhere other than this file.
    WriteFileText(cache, MakerRecord(2, "only", 0x3F800000u));
    const RunResult second = play();
    ASSERT_EQ(second.ExitCode(), 0) << second.Describe();
    EXPECT_EQ(ReadFileText(cache), MakerRecord(2, "only", 0x3F800000u)) << "the next run reads what it finds";
}

TEST(MakerBuiltins, TheTimerAdvancesAndTheServicesAnswerAsOnAMachineWithoutThem)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oApp_Create_0");
    // The call leaves its result on the stack and PopVar stores it in the instance, where the step
    // event finds it again.
    create.Call("get_timer", 0).PopVar(kSelf, "started");
    Code& step = game.AddCode("gml_Object_oApp_Step_0");
    // This computes sign(now - started). The sign turns an elapsed time that differs from run to
    // run into a fixed 1; a timer standing still would give 0.
    step.Call("get_timer", 0).PushVar(kSelf, "started").Sub().Call("sign", 1);
    PrintLabelled(step, "timer advanced ");
    // A label and the code that leaves exactly one value on the stack for it. The loop below
    // prints that value, so an entry leaving none or two would upset the entries after it.
    struct Answer {
        const char* label;
        std::function<void(Code&)> call;
    };
    // The expected lines below follow the order of this table. Answers that depend on the machine,
    // such as the language and the version, are reduced to a sign. The decoding entry has a
    // character outside the base64 alphabet after its first four, and decoding ends there: "Wm9y"
    // gives "Zor".
    const std::vector<Answer> answers = {
        {"md5 ", [](Code& c) { c.PushText("abc").Call("md5_string_utf8", 1); }},
        {"sha1 ", [](Code& c) { c.PushText("abc").Call("sha1_string_utf8", 1); }},
        {"md5 unicode ", [](Code& c) { c.PushText("\xC3\xA9").Call("md5_string_unicode", 1); }},
        {"base64 ", [](Code& c) { c.PushText("Zorbit").Call("base64_encode", 1); }},
        {"decoded ", [](Code& c) { c.PushText("Wm9y!Yml0").Call("base64_decode", 1); }},
        {"xbox ", [](Code& c) { c.PushInt(0).Call("xboxone_get_user", 1); }},
        {"facebook ", [](Code& c) { c.Call("facebook_status", 0); }},
        {"domain ", [](Code& c) { c.PushText("x").Call("url_get_domain", 1); }},
        {"compiled ", [](Code& c) { c.Call("code_is_compiled", 0); }},
        {"tilt ", [](Code& c) { c.Call("Zorbit_GetTiltX", 0); }},
        {"restarted ", [](Code& c) { c.Call("zbk_player_restarted", 0); }},
        {"paused ", [](Code& c) { c.Call("os_is_paused", 0); }},
        {"language known ", [](Code& c) { c.Call("os_get_language", 0).Call("string_length", 1).Call("sign", 1); }},
        {"version ", [](Code& c) { c.PushBuiltin("os_version").Call("sign", 1); }},
        {"browser width ", [](Code& c) { c.PushBuiltin("browser_width"); }},
        {"type ", [](Code& c) { c.PushBuiltin("os_type"); }},
    };
    // This loop runs while the test builds the game: it appends every entry to the one step event,
    // which the runner plays later.
    for (const Answer& answer : answers) {
        answer.call(step);
        PrintLabelled(step, answer.label);
    }
    // Slot 5 is out of range and brings the advertising message expected at the end of the log.
    step.PushInt(5).CallAndDrop("ads_disable", 1);
    // In call order this is ("e", 1, 2): the pair after the event's name begins with a number
    // where a string has to stand, hence the message about the malformed parameter.
    step.PushInt(2).PushInt(1).PushText("e").CallAndDrop("analytics_event_ext", 3);
    step.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start");
    // The browser width is expected to be this 320.
    game.Room(room).width = 320;
    game.AddInstance(room, game.AddObject("oApp", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}}));

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"timer advanced 1", "md5 900150983cd24fb0d6963f7d28e17f72",
                         "sha1 a9993e364706816aba3e25717850c26c9cd0d89d",
                         // U+00E9 as the two bytes E9 00.
                         "md5 unicode ed71e8ffd3d8c47c1a2e22c53cd384aa", "base64 Wm9yYml0", "decoded Zor", "xbox -1",
                         "facebook IDLE", "domain localhost", "compiled 1", "tilt 0", "restarted 0", "paused 0",
                         "language known 1", "version 1", "browser width 320", "type 0",
                         "Illegal advertising slot number",
                         "ERROR!!! :: malformed analytics parameter must be string, number pair"});
}

TEST(MakerBuiltins, ActionInheritedRunsTheParentsVersionOfTheEvent)
{
    BytecodeGame game;
    Code& grand = game.AddCode("gml_Object_oGrand_Create_0");
    grand.Print("grand create");
    Code& child = game.AddCode("gml_Object_oChild_Create_0");
    // The call stands between two prints, so the log shows both that the inherited event runs at
    // this point and that control comes back to the child afterwards.
    child.Print("child create").CallAndDrop("action_inherited", 0);
    child.Print("child again");
    const int grandObject = game.AddObject("oGrand", {{ev_create, 0, grand.Index()}});
    // oParent defines no create event: the grandparent's runs.
    const int parent = game.AddObject("oParent");
    // Parents are linked by object index, so each ancestor is added before the object that refers
    // to it.
    game.Object(parent).parent = grandObject;
    const int childObject = game.AddObject("oChild", {{ev_create, 0, child.Index()}});
    game.Object(childObject).parent = parent;
    Code& end = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // The room's creation code ends the game, which keeps the create events free of everything but
    // the inheritance under test.
    end.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", end.Index());
    game.AddInstance(room, childObject);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // If the search stopped at the direct parent, the middle line would be missing.
    ExpectLogLines(run, {"child create", "grand create", "child again"});
}

}  // namespace
