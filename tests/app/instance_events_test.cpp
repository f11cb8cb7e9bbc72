// Which events a bytecode game's instances run, played by the runner
// executable: the events an object has of its own or from its parents, as the
// parents change while the game runs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

constexpr int kDrawGui = 64;

// Counts the lines of the log that hold the text.
int CountEventLines(const std::string& log, const std::string& text)
{
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

// oChild has no events; oParent prints from its step and draw-GUI events but
// has no instance. oControl's begin step makes oParent the child's parent in
// the second frame and leaves it again in the fourth; the game ends in the
// sixth. The child runs the inherited events in frames 2 and 3 only.
TEST(InstanceEvents, AParentSetAndClearedWhileTheGameRunsGivesAndTakesItsEvents)
{
    BytecodeGame game;
    BytecodeGame::Code& parentStep = game.AddCode("gml_Object_oParent_Step_0");
    parentStep.Print("parent step");
    BytecodeGame::Code& parentGui = game.AddCode("gml_Object_oParent_Draw_64");
    parentGui.Print("parent gui");
    const int parent = game.AddObject("oParent", {{ev_step, 0, parentStep.Index()}, {ev_draw, kDrawGui, parentGui.Index()}});
    const int child = game.AddObject("oChild");

    BytecodeGame::Code& create = game.AddCode("gml_Object_oControl_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");
    BytecodeGame::Code& begin = game.AddCode("gml_Object_oControl_Step_1");
    BytecodeBuilder& a = begin.Asm();
    begin.PushVar(kGlobal, "frame").PushInt(1).Add().PopVar(kGlobal, "frame");
    struct Action {
        int frame;
        int parent;
        const char* text;
    };
    for (const Action& action : {Action{2, parent, "parent set"}, Action{4, -1, "parent cleared"}}) {
        BytecodeBuilder::Label skip = a.NewLabel();
        begin.PushVar(kGlobal, "frame").PushInt(action.frame).Compare(kEqual);
        a.Branch(OP_BF, skip);
        begin.PushInt(action.parent).PushInt(child).CallAndDrop("object_set_parent", 2);
        begin.Print(action.text);
        a.Bind(skip);
    }
    BytecodeBuilder::Label running = a.NewLabel();
    begin.PushVar(kGlobal, "frame").PushInt(6).Compare(kEqual);
    a.Branch(OP_BF, running);
    begin.CallAndDrop("game_end", 0);
    a.Bind(running);
    const int control = game.AddObject("oControl", {{ev_create, 0, create.Index()}, {ev_step, ev_step_begin, begin.Index()}});

    const int room = game.AddRoom("rm_start");
    game.AddInstance(room, control);
    game.AddInstance(room, child);

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t set = FindLine(run.log, "parent set");
    const size_t cleared = FindLine(run.log, "parent cleared");
    ASSERT_NE(set, std::string::npos) << run.Describe();
    ASSERT_NE(cleared, std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("parent step"), run.log.find("parent step", set)) << "nothing inherited before the set:\n" << run.log;
    EXPECT_EQ(run.log.find("parent gui"), run.log.find("parent gui", set)) << run.log;
    EXPECT_EQ(run.log.find("parent step", cleared), std::string::npos) << "nothing inherited after the clear:\n" << run.log;
    EXPECT_EQ(run.log.find("parent gui", cleared), std::string::npos) << run.log;
    EXPECT_EQ(CountEventLines(run.log, "parent step"), 2) << run.log;
    EXPECT_EQ(CountEventLines(run.log, "parent gui"), 2) << run.log;
}

// A step event that gives many objects a step event of their own (through a
// parent) while the step stage runs: the stage goes on over the objects it
// began with, and the new ones step from the next frame. Growing the list
// under the stage used to read freed memory. oControl is listed before oTail,
// so the stage still has objects to visit after the change.
TEST(InstanceEvents, ObjectsGivenAStepDuringTheStepStageStepFromTheNextFrame)
{
    constexpr int kChildren = 40;
    BytecodeGame game;
    BytecodeGame::Code& parentStep = game.AddCode("gml_Object_oParent_Step_0");
    parentStep.Print("parent step");
    const int parent = game.AddObject("oParent", {{ev_step, 0, parentStep.Index()}});

    BytecodeGame::Code& create = game.AddCode("gml_Object_oControl_Create_0");
    create.PushInt(0).PopVar(kGlobal, "frame");
    BytecodeGame::Code& begin = game.AddCode("gml_Object_oControl_Step_1");
    BytecodeBuilder& b = begin.Asm();
    begin.PushVar(kGlobal, "frame").PushInt(1).Add().PopVar(kGlobal, "frame");
    begin.Print("frame");
    BytecodeBuilder::Label running = b.NewLabel();
    begin.PushVar(kGlobal, "frame").PushInt(4).Compare(kEqual);
    b.Branch(OP_BF, running);
    begin.CallAndDrop("game_end", 0);
    b.Bind(running);
    // The children are the objects added right after oControl.
    const int firstChild = parent + 2;
    BytecodeGame::Code& step = game.AddCode("gml_Object_oControl_Step_0");
    BytecodeBuilder& a = step.Asm();
    BytecodeBuilder::Label skip = a.NewLabel();
    step.PushVar(kGlobal, "frame").PushInt(1).Compare(kEqual);
    a.Branch(OP_BF, skip);
    for (int i = 0; i < kChildren; ++i) step.PushInt(parent).PushInt(firstChild + i).CallAndDrop("object_set_parent", 2);
    step.Print("parents set");
    a.Bind(skip);
    const int control = game.AddObject("oControl", {{ev_create, 0, create.Index()},
                                                    {ev_step, ev_step_begin, begin.Index()},
                                                    {ev_step, 0, step.Index()}});
    for (int i = 0; i < kChildren; ++i) ASSERT_EQ(game.AddObject("oChild" + std::to_string(i)), firstChild + i);
    BytecodeGame::Code& tailStep = game.AddCode("gml_Object_oTail_Step_0");
    tailStep.Print("tail step");
    game.AddObject("oTail", {{ev_step, 0, tailStep.Index()}});

    const int room = game.AddRoom("rm_start");
    game.AddInstance(room, control);
    for (int i = 0; i < kChildren; ++i) game.AddInstance(room, firstChild + i);

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t set = FindLine(run.log, "parents set");
    ASSERT_NE(set, std::string::npos) << run.Describe();
    const size_t second = run.log.find("frame", set);
    ASSERT_NE(second, std::string::npos) << run.log;
    const size_t third = run.log.find("frame", second + 5);
    ASSERT_NE(third, std::string::npos) << run.log;
    EXPECT_EQ(CountEventLines(run.log.substr(0, second), "parent step"), 0) << "none in the frame of the change:\n" << run.log;
    EXPECT_EQ(CountEventLines(run.log.substr(second, third - second), "parent step"), kChildren) << run.log;
}

}  // namespace
