// Bytecode games played by the runner executable, as a player starts them:
// "runner -game FILE -output LOG", with no compiled link.

#include <gtest/gtest.h>

#include <string>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"

namespace {

// The first room's creation code prints 2 + 3 * 4 (in int32 arithmetic), a
// joined text and 7 / 2 (of variable-typed values).
std::vector<uint8_t> PrintingGame(bool endTheGame)
{
    // The returned bytes are a complete game: one code entry, attached to the first room as its
    // creation code.
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    // The builder and create append to the same code, so raw instructions and helper calls run in
    // the order written here.
    BytecodeBuilder& a = create.Asm();
    a.PushImmediate(2);
    a.PushImmediate(3);
    a.PushImmediate(4);
    // The operands are the top two items: 3 * 4 leaves 12 above the 2, and the addition then makes
    // 14.
    a.Op(OP_MUL, VM_TYPE_INT32, VM_TYPE_INT32);
    a.Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_INT32);
    // The arithmetic above leaves a raw int32, which has to become a variable-typed value before
    // it is printed.
    a.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    create.PrintTop();
    // The first text pushed is the left operand, so the sum reads "Zorbit" and not "bitZor".
    create.PushText("Zor").PushText("bit").Add().PrintTop();
    create.PushInt(7).PushInt(2).Div().PrintTop();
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
        // The headless game is built without game_end, so its exit shows that the runner stops by
        // itself; the windowed one would go on running without the call.
        const RunResult run = RunRunner(PrintingGame(!headless), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << "a headless run ends after the first room's creation code, a windowed one "
                                        "by game_end\n"
                                     << run.Describe();
        const size_t first = FindLine(run.log, "14");
        const size_t second = FindLine(run.log, "Zorbit");
        const size_t third = FindLine(run.log, "3.50");
        EXPECT_NE(first, std::string::npos) << run.Describe();
        EXPECT_NE(second, std::string::npos) << run.Describe();
        EXPECT_NE(third, std::string::npos) << "numbers print with two decimals\n" << run.Describe();
        // npos is the largest size_t, so a missing third line would still satisfy this ordering;
        // the separate checks above catch that.
        EXPECT_TRUE(first < second && second < third) << "printed in the code's order:\n" << run.log;
    }
}

TEST(BytecodeRunner, AnErrorInTheCreationCodeIsReportedWithTheCodeNameAndEndsTheRun)
{
    struct Failing {
        const char* what;
        // Emits the failing instructions between two prints, which show how far the code got.
        void (*body)(BytecodeGame::Code&);
        std::string message;  // the error's own text
        int exitCode;         // interpreter errors end with -1, value and built-in errors with 1
    };
    const Failing cases[] = {
        {"an integer division by zero",
         [](BytecodeGame::Code& c) {
             // The dividend goes first and the divisor on top: this is 1 / 0. The conversion and
             // print after it consume the quotient but are not reached.
             c.Asm().PushImmediate(1);
             c.Asm().PushImmediate(0);
             c.Asm().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
             c.Asm().Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
             c.PrintTop();
         },
         "DoDiv :: Divide by zero", -1},
        {"a built-in given an array for a number: sqrt(array_create(0))",
         [](BytecodeGame::Code& c) { c.PushInt(0).Call("array_create", 1).CallAndDrop("sqrt", 1); },
         "sqrt argument 1 incorrect type (array) expecting a Number", 1},
    };
    for (const Failing& failing : cases) {
        SCOPED_TRACE(failing.what);
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
        create.Print("before the error");
        failing.body(create);
        create.Print("after the error");
        game.AddRoom("rm_start", create.Index());
        const RunResult run = RunRunner(game.Build());
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), failing.exitCode) << run.Describe();
        EXPECT_NE(run.err.find(failing.message), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "before the error"), std::string::npos) << "the code ran up to the error:\n" << run.log;
        // A plain substring search is stricter here than a line search: the text may not appear
        // even as part of another line.
        EXPECT_EQ(run.log.find("after the error"), std::string::npos) << "nothing runs after a fatal error:\n" << run.log;
        const size_t report = run.log.find("ERROR!!! :: ");
        // This must stop the test on failure, since substr throws when given npos.
        ASSERT_NE(report, std::string::npos) << "the report goes to the log:\n" << run.log;
        // Searching only from the report onward keeps earlier log output from satisfying the
        // checks below.
        const std::string text = run.log.substr(report);
        EXPECT_NE(text.find("FATAL ERROR in\n"), std::string::npos) << text;
        EXPECT_NE(text.find(failing.message), std::string::npos) << text;
        // The newlines on both sides demand a line holding exactly this name, so a longer name
        // starting the same way does not pass.
        EXPECT_NE(text.find(std::string("\nat ") + kCreationCodeName + "\n"), std::string::npos)
            << "the report names the running code:\n" << text;
    }
}

// The fixture's other forms: locals (read whole, by array index, and by the
// short push.l), and a script called by name that returns a value.
TEST(BytecodeRunner, LocalsArraysAndScriptsReachTheRunnerByName)
{
    BytecodeGame game;
    BytecodeGame::Code& answer = game.AddCode("gml_Script_scr_answer");
    answer.PushInt(6).PushInt(7).Mul().Ret();
    // The script name is tied to the code by index, which lets the call below use "scr_answer" and
    // get 6 * 7 = 42.
    game.AddScript("scr_answer", answer.Index());
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    create.PushText("local").PopVar(kLocal, "word");
    // The value goes first and the index on top, so this stores row[2] = 5.
    create.PushInt(5).PushIndex(2).PopVarArray(kLocal, "row");
    create.PushVar(kLocal, "word", true).PrintTop();
    // A read takes only the index from the stack and leaves the element, here 5.
    create.PushIndex(2).PushVarArray(kLocal, "row").PrintTop();
    create.Call("scr_answer", 0).PrintTop();
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t word = FindLine(run.log, "local");
    const size_t element = FindLine(run.log, "5");
    const size_t answered = FindLine(run.log, "42");
    EXPECT_NE(word, std::string::npos) << run.Describe();
    EXPECT_NE(element, std::string::npos) << run.Describe();
    EXPECT_NE(answered, std::string::npos) << run.Describe();
    EXPECT_TRUE(word < element && element < answered) << run.log;
}

// An object counts its steps and ends the game on the fourth, printing the
// count; push and pop read and write the counter, which may live anywhere a
// value is kept from one frame to the next.
struct Counter {
    const char* what;
    // Leaves the counter's current value on top of the stack.
    void (*push)(BytecodeGame::Code&);
    // Takes the top of the stack and stores it as the counter's new value.
    void (*pop)(BytecodeGame::Code&);
};

std::vector<uint8_t> CountingGame(const Counter& counter)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oCounter_Create_0");
    create.PushInt(0);
    // The Step code reads the counter before writing it, so it has to hold 0 before the first
    // step.
    counter.pop(create);
    BytecodeGame::Code& step = game.AddCode("gml_Object_oCounter_Step_0");
    counter.push(step);
    step.PushInt(1).Add();
    // The increment is stored before the test, so the first three steps see 1, 2 and 3 and skip
    // the body, and the fourth sees 4 and prints "steps: 4".
    counter.pop(step);
    // if (counter >= 4) { show_debug_message("steps: " + string(counter)); game_end(); }
    counter.push(step);
    step.PushInt(4).Compare(kGreaterEqual);
    const BytecodeBuilder::Label done = step.Asm().NewLabel();
    // Jumps past the body when the comparison is false. The body consumes everything it pushes, so
    // both paths reach the label with the same stack.
    step.Asm().Branch(OP_BF, done);
    step.PushText("steps: ");
    counter.push(step);
    // string() replaces the counter on top with its text, which is then joined to the "steps: "
    // below it.
    step.Call("string", 1).Add();
    step.PrintTop().CallAndDrop("game_end", 0);
    step.Asm().Bind(done);
    const int object = game.AddObject("oCounter", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    // The room has no creation code; placing the instance is what makes the object's Create and
    // Step events run.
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
        // A headless run ends after the first room's creation code, so no Step event would count.
        options.headless = false;
        const RunResult run = RunRunner(CountingGame(counter), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        EXPECT_NE(FindLine(run.log, "steps: 4"), std::string::npos) << run.Describe();
    }
}

}  // namespace
