// The harness starts a bytecode game with no compiled link through the
// runner's own start-up and plays it frame by frame on the fake clock.

#include <gtest/gtest.h>

#include <string>

#include "runner/core/message_pump.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"

namespace {

// The room creation code prints "created"; the step adds one to score, prints
// it and ends the game at endAt.
std::vector<uint8_t> StepPrintingGame(int endAt)
{
    BytecodeGame game;
    BytecodeGame::Code& created = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // Resetting score here, before any step runs, makes the numbers printed by the steps count
    // from 1.
    created.PushInt(0).PopBuiltin("score").Print("created");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oStepper_Step_0");
    step.PushBuiltin("score").PushInt(1).Add().PopBuiltin("score");
    step.PushBuiltin("score").Call("string", 1).PrintTop();
    // The comparison comes after the print, so the last number is logged too: with endAt 3 the
    // steps print 1, 2 and 3, and the third one calls game_end.
    step.PushBuiltin("score").PushInt(endAt).Compare(kEqual);
    const BytecodeBuilder::Label done = step.Asm().NewLabel();
    // OP_BF jumps when the comparison is false, so each step below endAt skips game_end and falls
    // out at the label bound to the end of the code.
    step.Asm().Branch(OP_BF, done);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(done);
    const int stepper = game.AddObject("oStepper", {{ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start", created.Index()), stepper);
    return game.Build();
}

TEST(RunnerHarness, ABytecodeGameWithNoLinkStartsAndPlaysFrameByFrame)
{
    // Declared before the harness, so it is destroyed after it, and the folder holding the log
    // outlasts the run that writes there.
    TempFolder folder("zb_harness_log");
    const std::string log = (folder.Path() / "log.txt").string();
    RunnerHarness harness(HarnessFrames::Game);
    const LoadResult loaded = harness.Load(StepPrintingGame(3), {"-output", log});
    ASSERT_TRUE(loaded.ok) << loaded.message << "\n" << ReadFileText(log);
    EXPECT_NE(FindLine(ReadFileText(log), "created"), std::string::npos) << "the start-up enters the first room:\n"
                                                                          << ReadFileText(log);
    EXPECT_EQ(FindLine(ReadFileText(log), "1"), std::string::npos) << "no step before the first frame";
    harness.Step(2);
    EXPECT_TRUE(g_Running);
    const std::string two = ReadFileText(log);
    EXPECT_LT(FindLine(two, "1"), FindLine(two, "2")) << two;
    EXPECT_EQ(FindLine(two, "3"), std::string::npos) << "two frames, two steps:\n" << two;
    // Asks for more frames than the game has left: two steps are done and the third ends it, so
    // the surplus shows whether a frame still runs after the end.
    harness.Step(5);
    EXPECT_FALSE(g_Running) << "game_end in the third step ends the loop";
    const std::string ended = ReadFileText(log);
    EXPECT_NE(FindLine(ended, "3"), std::string::npos) << ended;
    EXPECT_EQ(FindLine(ended, "4"), std::string::npos) << "no frame after the end:\n" << ended;
}

TEST(RunnerHarness, AFailedStartUpIsAFailedLoadAndTheNextHarnessStartsAfresh)
{
    struct Failing {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*body)(BytecodeGame::Code&);
        const char* message;  // in the failure, when the start-up ended the process
    };
    const Failing cases[] = {
        {"a FUNC entry naming no function", [](BytecodeGame::Code& c) { c.CallAndDrop("no_such_function", 0); }, ""},
        {"an integer division by zero in the room creation code",
         [](BytecodeGame::Code& c) {
             // Pushes the dividend 1, then the divisor 0; the division fails when the creation
             // code runs, which is during Load, so this case needs no Step.
             c.Asm().PushImmediate(1);
             c.Asm().PushImmediate(0);
             c.Asm().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
             c.Asm().Popz(VM_TYPE_INT32);
         },
         "exit code -1: DoDiv :: Divide by zero"},
    };
    for (const Failing& failing : cases) {
        SCOPED_TRACE(failing.what);
        {
            // The inner block destroys the failed harness before the next one is built, so two
            // never exist at once in this process.
            BytecodeGame game;
            BytecodeGame::Code& created = game.AddCode("gml_RoomCC_rm_start_0_Create");
            failing.body(created);
            game.AddRoom("rm_start", created.Index());
            RunnerHarness harness(HarnessFrames::Game);
            const LoadResult loaded = harness.Load(game.Build());
            EXPECT_FALSE(loaded.ok);
            EXPECT_NE(loaded.message.find(failing.message), std::string::npos) << loaded.message;
        }
        RunnerHarness harness(HarnessFrames::Game);
        // With endAt 1 the score goes from 0 to 1 in the first step and game_end follows at once,
        // so state left by the failed start would show up here.
        const LoadResult loaded = harness.Load(StepPrintingGame(1));
        ASSERT_TRUE(loaded.ok) << loaded.message;
        harness.Step(2);
        EXPECT_FALSE(g_Running) << "the good game plays its one step and ends";
    }
}

}  // namespace
