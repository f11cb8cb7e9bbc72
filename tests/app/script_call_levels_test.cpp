// Script calls played by the runner: arguments that are themselves calls,
// recursion thousands of levels deep (the stack moves as it grows), each
// level's arguments after its callees return, reads past the argument count,
// exit inside a callee, self inside scripts a with calls, and an error
// inside a callee reported with its callers.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;
using CodeLabel = BytecodeBuilder::Label;


// sum_to(n): if (argument0 < 2) return argument0; return sum_to(argument0 - 1) + argument0,
// its own argument read again after the call returned.
void AddSumTo(BytecodeGame& game)
{
    Code& code = game.AddCode("gml_Script_sum_to");
    BytecodeBuilder& a = code.Asm();
    const CodeLabel recurse = a.NewLabel();
    code.PushBuiltin("argument0");
    a.PushImmediate(2);
    a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
    a.Branch(OP_BF, recurse);
    code.PushBuiltin("argument0").Ret();
    a.Bind(recurse);
    code.PushBuiltin("argument0");
    a.PushImmediate(1);
    a.Op(OP_SUB, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    code.Call("sum_to", 1).PushBuiltin("argument0").Add().Ret();
    game.AddScript("sum_to", code.Index());
}

TEST(ScriptCallLevels, EachLevelKeepsItsArgumentsSelfAndResult)
{
    BytecodeGame game;
    Code& add2 = game.AddCode("gml_Script_add2");
    add2.PushBuiltin("argument0").PushBuiltin("argument1").Add().Ret();
    game.AddScript("add2", add2.Index());
    AddSumTo(game);
    // beyond(x): typeof(argument5) + " " + string(argument_count)
    Code& beyond = game.AddCode("gml_Script_beyond");
    beyond.PushBuiltin("argument_count").Call("string", 1).PushText(" ").PushBuiltin("argument5").Call("typeof", 1);
    beyond.Add().Add().Ret();
    game.AddScript("beyond", beyond.Index());
    // leave(x): exit before its return.
    Code& leave = game.AddCode("gml_Script_leave");
    leave.Exit().PushInt(5).Ret();
    game.AddScript("leave", leave.Index());
    // own_v(): self.v
    Code& ownV = game.AddCode("gml_Script_own_v");
    ownV.PushVar(kSelf, "v").Ret();
    game.AddScript("own_v", ownV.Index());

    Code& itemCreate = game.AddCode("gml_Object_oItem_Create_0");
    itemCreate.PushBuiltin("x").PopVar(kSelf, "v");
    const int item = game.AddObject("oItem", {{ev_create, 0, itemCreate.Index()}});

    Code& create = game.AddCode("gml_Object_oControl_Create_0");
    create.PushInt(1000).PopVar(kSelf, "v");
    // add2(add2(1, 2), add2(3, 4)), arguments last first.
    PrintLabelled(create.PushInt(4).PushInt(3).Call("add2", 2).PushInt(2).PushInt(1).Call("add2", 2).Call("add2", 2),
                  "nested ");
    // Far deeper than the stack's first cell holds.
    PrintLabelled(create.PushInt(20000).Call("sum_to", 1), "sum ");
    PrintLabelled(create.PushInt(7).Call("beyond", 1), "beyond ");
    PrintLabelled(create.PushInt(7).Call("leave", 1), "leave ");
    create.PushInt(0).PopVar(kGlobal, "total");
    WithObject(create, item, [&] {
        create.PushVar(kGlobal, "total").Call("own_v", 0).Add().PopVar(kGlobal, "total");
    });
    PrintLabelled(create.PushVar(kGlobal, "total"), "with ");
    PrintLabelled(create.Call("own_v", 0), "self ");
    create.CallAndDrop("game_end", 0);
    const int control = game.AddObject("oControl", {{ev_create, 0, create.Index()}});

    const int room = game.AddRoom("rm_start");
    for (int k = 1; k <= 3; ++k) game.AddInstance(room, item, 10 * k, 0);
    game.AddInstance(room, control);
    RunOptions options;
    options.timeout = std::chrono::seconds(90);  // deep recursion is slow under the sanitizers
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"nested 10", "sum 200010000", "beyond 1 undefined", "leave 0", "with 60",
                         "self 1000"});
}

TEST(ScriptCallLevels, AnErrorInsideACalleeNamesItsCallersAndEndsTheRun)
{
    // creation code -> outer(1) -> inner(1) -> 1 div 0; nothing after it runs.
    BytecodeGame game;
    Code& inner = game.AddCode("gml_Script_inner");
    inner.Asm().PushImmediate(1);
    inner.Asm().PushImmediate(0);
    inner.Asm().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
    inner.Asm().Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    inner.Ret();
    game.AddScript("inner", inner.Index());
    Code& outer = game.AddCode("gml_Script_outer");
    outer.PushBuiltin("argument0").Call("inner", 1).Print("inner returned").Ret();
    game.AddScript("outer", outer.Index());
    Code& create = game.AddCode(kCreationCodeName);
    create.Print("calling");
    create.PushInt(1).Call("outer", 1).PrintTop();
    create.Print("after the error");
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), -1) << run.Describe();
    EXPECT_NE(FindLine(run.log, "calling"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("inner returned"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("after the error"), std::string::npos) << run.Describe();
    const size_t report = run.log.find("ERROR!!! :: ");
    ASSERT_NE(report, std::string::npos) << run.Describe();
    const std::string text = run.log.substr(report);
    EXPECT_NE(text.find("DoDiv :: Divide by zero"), std::string::npos) << text;
    const size_t at = text.find("gml_Script_inner");
    const size_t outerAt = text.find("gml_Script_outer");
    const size_t creationAt = text.find(kCreationCodeName);
    ASSERT_NE(at, std::string::npos) << text;
    ASSERT_NE(outerAt, std::string::npos) << text;
    ASSERT_NE(creationAt, std::string::npos) << text;
    EXPECT_LT(at, outerAt) << "innermost first:\n" << text;
    EXPECT_LT(outerAt, creationAt) << text;
}

}  // namespace
