// Keys and mouse buttons reach a bytecode game's events through the step's
// input stages: in-process through the window procedure, and in the runner
// executable through a played-back input file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window_messages.h"
#include "runner/graphics/window_proc.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

// Two small bytecode games are built and driven step by step, and what their events print is
// compared with the exact text expected. In-process tests queue window messages, run one harness
// step and read the lines which that step added to the log file. The last test gives recorded
// input frames to the separate runner process and checks its whole log at the end. Expected texts
// depend on the steps before them, because the position and the held keys carry over from step to
// step.
constexpr int kRight = 39;  // vk_right

// oMover moves right by 4 in its vk_right keyboard event and logs each input
// event it gets; its step logs keyboard_check(vk_right) and ends the game at
// step endAt.
std::vector<uint8_t> MoverGame(int endAt)
{
    BytecodeGame game;
    BytecodeGame::Code& right = game.AddCode("gml_Object_oMover_Keyboard_39");
    right.PushBuiltin("x").PushInt(4).Add().PopBuiltin("x");
    // Printed after the move, so the number is the new x: it starts at 0 and the first keyboard
    // event logs 4, the next 8.
    right.Print("right").PushBuiltin("x").Call("string", 1).PrintTop();
    BytecodeGame::Code& press = game.AddCode("gml_Object_oMover_KeyPress_39");
    press.Print("press");
    BytecodeGame::Code& release = game.AddCode("gml_Object_oMover_KeyRelease_39");
    release.Print("release");
    BytecodeGame::Code& anyPress = game.AddCode("gml_Object_oMover_KeyPress_1");
    anyPress.Print("any press");
    BytecodeGame::Code& noKey = game.AddCode("gml_Object_oMover_Keyboard_0");
    noKey.Print("no key");
    BytecodeGame::Code& globalPress = game.AddCode("gml_Object_oMover_Mouse_53");
    globalPress.Print("global left press");
    BytecodeGame::Code& leftRelease = game.AddCode("gml_Object_oMover_Mouse_56");
    leftRelease.Print("global left release");
    BytecodeGame::Code& wheel = game.AddCode("gml_Object_oMover_Mouse_60");
    wheel.Print("wheel up");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oMover_Step_0");
    // The step event reads the key after the input events have run, so a key pressed and released
    // between two steps still gets its keyboard event while this prints 0.
    step.PushInt(kRight).Call("keyboard_check", 1).Call("string", 1).PrintTop();
    // score serves as the step counter. It goes up before the comparison, so with endAt 6 the
    // sixth step is the one that calls game_end.
    step.PushBuiltin("score").PushInt(1).Add().PopBuiltin("score");
    step.PushBuiltin("score").PushInt(endAt).Compare(kEqual);
    const BytecodeBuilder::Label done = step.Asm().NewLabel();
    // Taken when the comparison is false, which skips game_end on every step but the one numbered
    // endAt.
    step.Asm().Branch(OP_BF, done);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(done);
    const int mover = game.AddObject("oMover", {{ev_keyboard, kRight, right.Index()},
                                                {ev_keypress, kRight, press.Index()},
                                                {ev_keyrelease, kRight, release.Index()},
                                                {ev_keypress, 1, anyPress.Index()},
                                                {ev_keyboard, 0, noKey.Index()},
                                                {ev_mouse, 53, globalPress.Index()},
                                                {ev_mouse, 56, leftRelease.Index()},
                                                {ev_mouse, 60, wheel.Index()},
                                                {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), mover);
    return game.Build();
}

// The log lines written since the previous call.
void SendWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam = 0) { GR_Window_Proc(WindowMessage{message, wParam, lParam}); }

// One game runs through all the cases, so their order matters: "held" needs the key left down by
// the case before it, and x grows 4, 8, 12 across the three cases that run the keyboard event. The
// end at step 100 lies far beyond the cases.
TEST(InputEvents, KeysAndButtonsFromTheWindowProcedureReachTheStagesInOrder)
{
    // Declared before the harness, so it is destroyed after it and the folder outlives the game
    // that logs there.
    TempFolder folder("zb_input_events");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(MoverGame(100), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    LogTail tail(log);
    // Drops what was logged while loading, so that the first case sees the lines of its own step
    // alone.
    tail.Next();

    struct Case {
        const char* what;
        std::vector<WindowMessage> messages;
        std::string expected;
    };
    // A quick key tap gives press and release, with "any press" after both, but a quick click
    // gives the release alone; the global press shows only when the button is still down at the
    // step. The wheel message carries its delta in the high word of wParam, hence 120 shifted by
    // 16.
    const std::vector<Case> cases = {
        {"nothing touched", {}, "no key\n0\n"},
        {"pressed: keyboard, press, any press, in that order", {{wm::KEYDOWN, kRight, 0}}, "right\n4\npress\nany press\n1\n"},
        {"held: no second press; repeats are not presses", {{wm::KEYDOWN, kRight, KEY_REPEAT_BIT}}, "right\n8\n1\n"},
        {"released", {{wm::KEYUP, kRight, 0}}, "release\nno key\n0\n"},
        {"pressed and released between two steps", {{wm::KEYDOWN, kRight, 0}, {wm::KEYUP, kRight, 0}}, "right\n12\npress\nrelease\nany press\n0\n"},
        {"a click between two steps and the wheel",
         {{wm::LBUTTONDOWN, 0, 0}, {wm::LBUTTONUP, 0, 0}, {wm::MOUSEWHEEL, uint64_t{120} << 16, 0}},
         "no key\nglobal left release\nwheel up\n0\n"},
        {"a press held over the step", {{wm::LBUTTONDOWN, 0, 0}}, "no key\nglobal left press\n0\n"},
    };
    for (const Case& c : cases) {
        for (const WindowMessage& m : c.messages) SendWindowMessage(m.message, m.wParam, m.lParam);
        harness.Step(1);
        // The whole text of the step is compared, so an extra event or another order fails as a
        // missing one does.
        EXPECT_EQ(tail.Next(), c.expected) << c.what;
    }
    // The last case leaves the button down; releasing it keeps that state from reaching a later
    // test in this process.
    SendWindowMessage(wm::LBUTTONUP, 0, 0);
}

// Each step prints the checks; while C is held it clears the input and
// prints keyboard_check(C) again.
std::vector<uint8_t> ChecksGame()
{
    BytecodeGame game;
    BytecodeGame::Code& step = game.AddCode("gml_Object_oChecks_Step_0");
    // Each step prints these eight results in this order, which is how to read the expected texts.
    // For the mouse, 0 asks for no button and -1 for any; for keys, 0 asks for no key and 1 for
    // any. Arguments 4 and 300 give 0 in every expected text.
    const std::pair<const char*, int> checks[] = {{"mouse_check_button", 0},    {"mouse_check_button", -1},
                                                  {"mouse_check_button", 4},    {"mouse_check_button_pressed", 1},
                                                  {"keyboard_check", 0},        {"keyboard_check", 300},
                                                  {"keyboard_check_pressed", 1}, {"keyboard_check_released", 0}};
    for (const auto& [name, argument] : checks) step.PushInt(argument).Call(name, 1).Call("string", 1).PrintTop();
    step.PushInt('C').Call("keyboard_check", 1).PushInt(1).Compare(kEqual);
    const BytecodeBuilder::Label keep = step.Asm().NewLabel();
    // Without C held the step ends after eight lines; with it, a ninth shows the key as read after
    // io_clear.
    step.Asm().Branch(OP_BF, keep);
    step.CallAndDrop("io_clear", 0);
    step.PushInt('C').Call("keyboard_check", 1).Call("string", 1).PrintTop();
    step.Asm().Bind(keep);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oChecks", {{ev_step, 0, step.Index()}}));
    return game.Build();
}

TEST(InputEvents, TheChecksAndIoClearReadTheStepsState)
{
    TempFolder folder("zb_input_checks");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(ChecksGame(), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message << "\n" << ReadFileText(log);
    LogTail tail(log);
    tail.Next();
    harness.Step(1);
    EXPECT_EQ(tail.Next(), "1\n0\n0\n0\n1\n0\n0\n1\n") << "nothing held: the no-button and no-key checks are true";
    SendWindowMessage(wm::LBUTTONDOWN, 0, 0);
    SendWindowMessage(wm::KEYDOWN, 'A', 0);
    harness.Step(1);
    EXPECT_EQ(tail.Next(), "0\n1\n0\n1\n0\n0\n1\n1\n");
    harness.Step(1);
    EXPECT_EQ(tail.Next(), "0\n1\n0\n0\n0\n0\n0\n1\n") << "held, no longer pressed";
    SendWindowMessage(wm::KEYDOWN, 'C', 0);
    harness.Step(1);
    EXPECT_EQ(tail.Next(), "0\n1\n0\n0\n0\n0\n1\n1\n0\n") << "io_clear takes effect at once";
    // No key-up or button-up has been sent here, so the return to the "nothing held" text comes
    // from io_clear alone.
    harness.Step(1);
    EXPECT_EQ(tail.Next(), "1\n0\n0\n0\n1\n0\n0\n1\n") << "and the held keys and buttons stay forgotten";
    SendWindowMessage(wm::LBUTTONUP, 0, 0);
    SendWindowMessage(wm::KEYUP, 'A', 0);
    SendWindowMessage(wm::KEYUP, 'C', 0);
}

// A frame of the playback file with vk_right's flags.
std::string Frame(bool down, bool pressed, bool released)
{
    // Each flag table is 256 bytes apart from the next, indexed by key code: for key 39 the flags
    // lie at 2099 (down), 2355 (released) and 2611 (pressed). Released comes before pressed in the
    // frame, unlike in the parameters.
    std::string frame(3034, '\0');
    frame[2060 + kRight] = down ? 1 : 0;
    frame[2316 + kRight] = released ? 1 : 0;
    frame[2572 + kRight] = pressed ? 1 : 0;
    return frame;
}

TEST(InputEvents, ThePlayedBackFileMovesTheInstanceInTheRunner)
{
    // Four whole frames and 100 bytes of a fifth. If the cut frame were applied, the fifth step
    // would log a move to 12 and a press instead of "no key".
    const std::string file = Frame(false, false, false) + Frame(true, true, false) + Frame(true, false, false) +
                             Frame(false, false, true) + Frame(true, true, false).substr(0, 100);
    RunOptions options;
    options.files = {{"input.rec", file}};
    options.arguments = {"-playback", "input.rec"};
    const RunResult run = RunRunner(MoverGame(6), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.status, 0) << run.Describe();
    // Skips the start-up lines by looking for the first step's output; the assertion also guards
    // substr, which throws for a start of npos.
    const size_t first = run.log.find("no key\n0\n");
    ASSERT_NE(first, std::string::npos) << run.log;
    // The frame-rate statistics printed at exit close the log.
    const size_t statistics = run.log.find("-----", first);
    // Six steps are expected: four from the frames, then two with no input before game_end. If no
    // statistics line is found, the length runs past the end and substr takes the rest of the log.
    EXPECT_EQ(run.log.substr(first, statistics - first), "no key\n0\nright\n4\npress\nany press\n1\nright\n8\n1\nrelease\nno key\n0\n"
                                     "no key\n0\nno key\n0\n")
        << "a cut last frame ends playback and is not applied\n"
        << run.Describe();
}

}  // namespace
