// A step stage's dispatch through the runner executable: an event found for
// one instance is found afresh for the next instance of the same object once
// a parent change has altered what that object inherits.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

// Two oChild instances inherit their step from oFirst, whose step prints
// "step of oFirst" and makes oSecond their parent; the second instance then
// runs oSecond's step, which prints "step of oSecond" and ends the game.
TEST(StepDispatch, TheNextInstanceRunsTheStepItsNewParentGives)
{
    BytecodeGame game;
    const int child = game.AddObject("oChild");
    BytecodeGame::Code& second = game.AddCode("gml_Object_oSecond_Step_0");
    second.PushText("step of oSecond").PrintTop();
    second.CallAndDrop("game_end", 0);
    const int secondParent = game.AddObject("oSecond", {{ev_step, 0, second.Index()}});
    BytecodeGame::Code& first = game.AddCode("gml_Object_oFirst_Step_0");
    first.PushText("step of oFirst").PrintTop();
    // object_set_parent(oChild, oSecond): arguments go last first.
    first.PushInt(secondParent).PushInt(child).CallAndDrop("object_set_parent", 2);
    const int firstParent = game.AddObject("oFirst", {{ev_step, 0, first.Index()}});
    game.Object(child).parent = firstParent;

    const int room = game.AddRoom("rm_dispatch");
    game.AddInstance(room, child);
    game.AddInstance(room, child);

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t firstStep = FindLine(run.log, "step of oFirst");
    const size_t secondStep = FindLine(run.log, "step of oSecond");
    ASSERT_NE(firstStep, std::string::npos) << run.Describe();
    ASSERT_NE(secondStep, std::string::npos) << run.Describe();
    EXPECT_LT(firstStep, secondStep) << run.log;
    EXPECT_EQ(run.log.find("step of oFirst", firstStep + 1), std::string::npos) << "oFirst's step ran twice:\n" << run.log;
}

}  // namespace
