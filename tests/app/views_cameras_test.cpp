// Views and cameras of layer-format games through the runner: each running
// room gets copies of its template's view cameras, the other-events stage
// reads a view's area from its camera (rebuilding a camera that was moved),
// and mouse_x / mouse_y map through the view under the mouse with its
// camera's inverse view-projection, also when the camera is turned.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/window_messages.h"
#include "runner/graphics/window_proc.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

using S = Script;
using Code = BytecodeGame::Code;

// A layer-format game with a 64 x 48 window and one room of the given size
// whose view 0 shows (x, y, 32, 24) of the room across the whole window.
struct CameraGame {
    BytecodeGame game;
    int room = -1;

    CameraGame(int viewX, int viewY, int roomSize = 256)
    {
        game.Header().majorVersion = 2;
        game.Header().windowWidth = 64;
        game.Header().windowHeight = 48;
        room = game.AddRoom("rm_camera");
        RoomRecord& r = game.Room(room);
        r.width = r.height = roomSize;
        r.flags = 1;
        r.views[0] = RoomViewRecord{true, viewX, viewY, 32, 24, 0, 0, 64, 48, 0, 0, -1, -1, -1};
    }

    std::vector<std::string> RunLines()
    {
        const RunResult run = RunRunner(game.Build());
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        m_log = run.log;
        std::vector<std::string> lines;
        std::istringstream in(run.log);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    const std::string& Log() const { return m_log; }

private:
    std::string m_log;
};

// The lines after the marker, up to count of them.
std::vector<std::string> ViewLinesAfter(const std::vector<std::string>& lines, const std::string& marker, size_t count)
{
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != marker) continue;
        return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                        lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), i + 1 + count)));
    }
    return {};
}

void PushViewCamera(Code& code) { code.PushIndex(0).PushBuiltinArray("view_camera"); }

TEST(ViewsAndCameras, TheRunningRoomGetsCopiesOfItsTemplatesViewCameras)
{
    CameraGame g(10, 20);
    Code& create = g.game.AddCode("gml_Object_oProbe_Create_0");
    Script c(create);
    PushViewCamera(create);
    create.PopVar(kGlobal, "cam");
    c.Keep("template", "room_get_camera", {S::R(g.room), S::R(0)});
    create.Print("cameras:");
    c.Print("camera_get_view_x", {S::G("cam")});
    c.Print("camera_get_view_y", {S::G("cam")});
    c.Print("camera_get_view_width", {S::G("cam")});
    c.Do("camera_set_view_pos", {S::G("cam"), S::R(77), S::R(5)});
    c.Print("camera_get_view_x", {S::G("cam")});
    c.Print("camera_get_view_x", {S::G("template")});
    create.Print("default:");
    c.Print("camera_get_default", {});
    create.Print("ids:");
    create.PushVar(kGlobal, "cam").PrintTop();
    create.PushVar(kGlobal, "template").PrintTop();
    c.Do("game_end", {});
    const int probe = g.game.AddObject("oProbe", {{ev_create, 0, create.Index()}});
    g.game.AddInstance(g.room, probe, 0, 0);

    const std::vector<std::string> lines = g.RunLines();
    const std::vector<std::string> want = {"10", "20", "32", "77", "10"};
    EXPECT_EQ(ViewLinesAfter(lines, "cameras:", want.size()), want)
        << "view 0's camera holds the record's rectangle, and moving it leaves the template's\n" << g.Log();
    EXPECT_EQ(ViewLinesAfter(lines, "default:", 1), std::vector<std::string>{"0"})
        << "the default camera is made with the game, before the rooms' cameras\n" << g.Log();
    const std::vector<std::string> ids = ViewLinesAfter(lines, "ids:", 2);
    ASSERT_EQ(ids.size(), 2u) << g.Log();
    EXPECT_NE(ids[0], "-1");
    EXPECT_NE(ids[1], "-1") << "the template room has a camera of its own";
    EXPECT_NE(ids[0], ids[1]) << "the running room's camera is a copy\n" << g.Log();
}

TEST(ViewsAndCameras, TheOutsideViewEventReadsTheAreaOfTheViewsCameraMovedThisStep)
{
    CameraGame g(0, 0);
    Code& create = g.game.AddCode("gml_Object_oWatch_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frames");
    Code& step = g.game.AddCode("gml_Object_oWatch_Step_0");
    step.PushVar(kGlobal, "frames").PushInt(1).Add().PopVar(kGlobal, "frames");
    const BytecodeBuilder::Label notMoving = step.Asm().NewLabel();
    step.PushVar(kGlobal, "frames").PushInt(2).Compare(kEqual);
    step.Asm().Branch(OP_BF, notMoving);
    Script s(step);
    // The instance at (100, 100) comes inside the camera's rectangle.
    s.Do("camera_set_view_pos", {[](Code& code) { PushViewCamera(code); }, S::R(90), S::R(90)});
    step.Asm().Bind(notMoving);
    const BytecodeBuilder::Label going = step.Asm().NewLabel();
    step.PushVar(kGlobal, "frames").PushInt(4).Compare(kLess);
    step.Asm().Branch(OP_BT, going);
    s.Do("game_end", {});
    step.Asm().Bind(going);
    Code& outside = g.game.AddCode("gml_Object_oWatch_Other_40");
    outside.Print("outside");
    outside.PushVar(kGlobal, "frames").PrintTop();
    const int watch = g.game.AddObject(
        "oWatch", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_other, 40, outside.Index()}});
    g.game.AddInstance(g.room, watch, 100, 100);

    g.RunLines();
    const std::string& log = g.Log();
    EXPECT_NE(log.find("outside\n1\n"), std::string::npos) << "outside the camera's first rectangle\n" << log;
    EXPECT_EQ(log.find("outside\n2\n"), std::string::npos)
        << "the camera moved in the step is rebuilt before the view events of the same step\n" << log;
    EXPECT_EQ(log.find("outside\n3\n"), std::string::npos) << log;
}

// The version-2 mouse mapping in a running game: the window point goes
// through the port of the view under it into clip space and back through
// that view's camera; results are truncated, not rounded.
void SendViewMouse(uint32_t message, int x, int y)
{
    GR_Window_Proc(WindowMessage{message, 0, static_cast<int64_t>(x) | static_cast<int64_t>(y) << 16});
}

TEST(ViewsAndCameras, MouseCoordinatesMapThroughTheCameraOfTheViewUnderTheMouse)
{
    // View 0: (40, 20, 32, 24) of the room over the whole 64 x 48 window;
    // view 1: (0, 0, 16, 12) in the window's top right quarter.
    CameraGame g(40, 20);
    RoomRecord& r = g.game.Room(g.room);
    r.views[1] = RoomViewRecord{true, 0, 0, 16, 12, 32, 0, 32, 24, 0, 0, -1, -1, -1};
    Code& step = g.game.AddCode("gml_Object_oMouse_Step_0");
    step.Print("mouse:");
    step.PushBuiltin("mouse_x").PrintTop();
    step.PushBuiltin("mouse_y").PrintTop();
    Code& turn = g.game.AddCode("gml_Object_oMouse_KeyPress_32");
    Script t(turn);
    t.Do("camera_set_view_angle", {[](Code& code) { PushViewCamera(code); }, S::R(90)});
    const int mouse = g.game.AddObject("oMouse", {{ev_step, 0, step.Index()}, {ev_keypress, 32, turn.Index()}});
    g.game.AddInstance(g.room, mouse, 0, 0);

    TempFolder folder("zb_camera_mouse");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(g.game.Build(), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(log);
    harness.Step(1);  // the first frame draws the views the mouse maps through
    tail.Next();

    struct Case {
        const char* what;
        int x, y;
        bool turn;
        const char* want;
    };
    const Case cases[] = {
        // (19, 15) is clip (-0.40625, -0.375): 56 - 6.5 and 32 - 4.5.
        {"view 0 at twice the size, truncated", 19, 15, false, "mouse:\n49\n27\n"},
        // (40, 6) in view 1's port is clip (-0.5, -0.5) of (0, 0, 16, 12).
        {"the higher view whose port holds the point", 40, 6, false, "mouse:\n4\n3\n"},
        // Turned a quarter: the clip point's x runs along the room's y.
        {"view 0 turned by 90 degrees", 19, 15, true, "mouse:\n60\n25\n"},
    };
    for (const Case& c : cases) {
        if (c.turn) {
            GR_Window_Proc(WindowMessage{wm::KEYDOWN, 32, 0});
            harness.Step(1);
            GR_Window_Proc(WindowMessage{wm::KEYUP, 32, 0});
            harness.Step(1);  // drawn turned
            tail.Next();
        }
        SendViewMouse(wm::MOUSEMOVE, c.x, c.y);
        harness.Step(1);
        const std::string got = tail.Next();
        EXPECT_NE(got.find(c.want), std::string::npos) << c.what << "\n" << got;
    }
}

}  // namespace
