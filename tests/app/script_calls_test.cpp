// Script calls of bytecode games played by the runner executable: calls the
// run loop enters itself after the first (recursion, arguments of every kind
// released on return), and errors inside a called script reported as before.

#include <gtest/gtest.h>

#include <string>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"

namespace {

// fib(n) by naive recursion: argument0 < 2 ? argument0 : fib(argument0 - 1) + fib(argument0 - 2).
void AddFibonacci(BytecodeGame& game)
{
    BytecodeGame::Code& fib = game.AddCode("gml_Script_fib");
    BytecodeBuilder::Label recurse = fib.Asm().NewLabel();
    fib.PushBuiltin("argument0").PushInt(2).Compare(kLess);
    fib.Asm().Branch(OP_BF, recurse);
    fib.PushBuiltin("argument0").Ret();
    fib.Asm().Bind(recurse);
    fib.PushBuiltin("argument0").PushInt(1).Sub().Call("fib", 1);
    fib.PushBuiltin("argument0").PushInt(2).Sub().Call("fib", 1);
    fib.Add().Ret();
    game.AddScript("fib", fib.Index());
}

// join(a, b, c): string(a) + b + string(array_length_1d(c)), of a number, a text
// and an array.
void AddJoin(BytecodeGame& game)
{
    BytecodeGame::Code& join = game.AddCode("gml_Script_join");
    join.PushBuiltin("argument0").Call("string", 1);
    join.PushBuiltin("argument1").Add();
    join.PushBuiltin("argument2").Call("array_length_1d", 1).Call("string", 1).Add().Ret();
    game.AddScript("join", join.Index());
}

TEST(ScriptCalls, RepeatedCallsGiveTheResultsOfTheFirst)
{
    BytecodeGame game;
    AddFibonacci(game);
    AddJoin(game);
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    create.PushInt(20).Call("fib", 1).PrintTop();
    // Five rounds of join with a fresh text and array each time: every
    // argument is released when the call returns.
    create.PushInt(0).PopVar(kLocal, "k");
    BytecodeBuilder::Label loop = create.Asm().NewLabel();
    BytecodeBuilder::Label done = create.Asm().NewLabel();
    create.Asm().Bind(loop);
    create.PushVar(kLocal, "k").PushInt(5).Compare(kLess);
    create.Asm().Branch(OP_BF, done);
    create.PushVar(kLocal, "k").Call("array_create", 1);
    create.PushText("-").PushVar(kLocal, "k").Call("string", 1).Add();
    create.PushVar(kLocal, "k");
    create.Call("join", 3).PrintTop();
    create.PushVar(kLocal, "k").PushInt(1).Add().PopVar(kLocal, "k");
    create.Asm().Branch(OP_B, loop);
    create.Asm().Bind(done);
    create.PushInt(10).Call("fib", 1).PrintTop();
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"6765", "0-00", "1-11", "2-22", "3-33", "4-44", "55"});
}

TEST(ScriptCalls, AnErrorInACalledScriptIsReportedAtThatScript)
{
    // bad(x): x + argument1, read past the one argument it is given.
    BytecodeGame game;
    AddFibonacci(game);
    BytecodeGame::Code& bad = game.AddCode("gml_Script_bad");
    bad.PushBuiltin("argument0").PushBuiltin("argument1").Add().Ret();
    game.AddScript("bad", bad.Index());
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    create.PushInt(12).Call("fib", 1).PrintTop();
    create.PushInt(1).Call("bad", 1).PrintTop();
    create.Print("after the error");
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_NE(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(FindLine(run.log, "144"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("after the error"), std::string::npos) << run.Describe();
    const size_t report = run.log.find("ERROR!!! :: ");
    ASSERT_NE(report, std::string::npos) << run.Describe();
    const std::string text = run.log.substr(report);
    EXPECT_NE(text.find("\nat gml_Script_bad"), std::string::npos) << "the report names the called script:\n" << text;
}

}  // namespace
