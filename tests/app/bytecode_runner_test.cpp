// Bytecode games played by the runner executable, as a player starts them:
// "runner -game FILE -output LOG", with no compiled link.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

// The first room's creation code prints 2 + 3 * 4 and a joined text.
std::vector<uint8_t> PrintingGame(bool endTheGame)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    create.PushInt(2).PushInt(3).PushInt(4).Mul().Add().PrintTop();
    create.PushText("Zor").PushText("bit").Add().PrintTop();
    if (endTheGame) create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());
    return game.Build();
}

TEST(BytecodeRunner, TheFirstRoomsCreationCodePrintsItsValuesHeadlessAndInAWindow)
{
    for (const bool headless : {true, false}) {
        SCOPED_TRACE(headless ? "headless" : "in a window");
        RunOptions options;
        options.headless = headless;
        const RunResult run = RunRunner(PrintingGame(!headless), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        const size_t number = FindLine(run.log, "14");
        const size_t text = FindLine(run.log, "Zorbit");
        EXPECT_NE(number, std::string::npos) << run.Describe();
        EXPECT_NE(text, std::string::npos) << run.Describe();
        EXPECT_LT(number, text) << "printed in the code's order:\n" << run.log;
    }
}

// An object counts its steps and ends the game on the fourth, printing the
// count; push and pop read and write the counter, which may live anywhere a
// value is kept from one frame to the next.
struct Counter {
    const char* what;
    void (*push)(BytecodeGame::Code&);
    void (*pop)(BytecodeGame::Code&);
};

std::vector<uint8_t> CountingGame(const Counter& counter)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oCounter_Create_0");
    create.PushInt(0);
    counter.pop(create);
    BytecodeGame::Code& step = game.AddCode("gml_Object_oCounter_Step_0");
    counter.push(step);
    step.PushInt(1).Add();
    counter.pop(step);
    // if (counter >= 4) { show_debug_message("steps: " + string(counter)); game_end(); }
    counter.push(step);
    step.PushInt(4).Compare(kGreaterEqual);
    const BytecodeBuilder::Label done = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, done);
    step.PushText("steps: ");
    counter.push(step);
    step.Call("string", 1).Add();
    step.PrintTop().CallAndDrop("game_end", 0);
    step.Asm().Bind(done);
    const int object = game.AddObject("oCounter", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), object);
    return game.Build();
}

TEST(BytecodeRunner, AGameInAWindowRunsStepEventsUntilItEndsItself)
{
    const Counter counters[] = {
        {"the built-in score",
         [](BytecodeGame::Code& c) { c.PushBuiltin("score"); },
         [](BytecodeGame::Code& c) { c.PopBuiltin("score"); }},
    };
    for (const Counter& counter : counters) {
        SCOPED_TRACE(counter.what);
        RunOptions options;
        options.headless = false;
        const RunResult run = RunRunner(CountingGame(counter), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        EXPECT_NE(FindLine(run.log, "steps: 4"), std::string::npos) << run.Describe();
    }
}

}  // namespace
