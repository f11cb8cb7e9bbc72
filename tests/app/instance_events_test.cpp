// Which events a bytecode game's instances run, played by the runner
// executable: the events an object has of its own or from its parents, as the
// parents change while the game runs.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

constexpr int kDrawGui = 64;

// Counts the lines of the log that hold the text.
int CountLines(const std::string& log, const std::string& text)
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
    EXPECT_EQ(CountLines(run.log, "parent step"), 2) << run.log;
    EXPECT_EQ(CountLines(run.log, "parent gui"), 2) << run.log;
}

}  // namespace
