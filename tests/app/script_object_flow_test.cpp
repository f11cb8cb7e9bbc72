// Construction with `new` and try/finally across script calls in a
// script-object game played by the runner.

#include <gtest/gtest.h>

#include <string>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// new F(4) with a script constructor: this is the new object, the
// constructor's own return value is dropped, instanceof sees the function;
// constructing a non-function throws a TypeError that the caller catches.
TEST(ScriptObjectFlow, NewRunsTheScriptWithTheNewObjectAsThis)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& ctor = game.AddCode("gml_Script_scr_point");
    ctor.PushBuiltin("argument0").Call("@@This@@", 0).PopVarOn("val");
    ctor.PushInt(99).PushText("val").Call("@@NewObject@@", 2).Ret();
    const int point = game.AddScript("scr_point", ctor.Index());

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.PushInt(100000 + point).Call("@@script_ref@@", 1).PopVar(kGlobal, "F");
    room.PushInt(4).PushVar(kGlobal, "F").Call("@@new@@", 2).PopVar(kGlobal, "o");
    PrintLabelled(room.PushVar(kGlobal, "o").PushVarOn("val"), "val ");
    PrintLabelled(room.PushVar(kGlobal, "o").PushVar(kGlobal, "F").Call("@@instanceof@@", 2), "instanceof ");
    room.PushInt(1).PushText("val").Call("@@NewObject@@", 2);
    PrintLabelled(room.PushVar(kGlobal, "F").Call("@@instanceof@@", 2), "plain instanceof ");
    TryCatch(
        room, [&] { room.PushInt(5).CallAndDrop("@@new@@", 1).Print("constructed a number"); },
        [&] { PrintLabelled(room.PushVarOn("message"), "caught "); });

    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"val 4", "instanceof 1", "plain instanceof 0",
                         "caught Trying to construct something which isn't an object"});
    EXPECT_EQ(run.log.find("constructed a number"), std::string::npos) << run.log;
}

// A throw two calls down runs the finally block of the script in between,
// whose end hands the exception on to the caller's catch; the code after the
// finally block and after the call does not run.
TEST(ScriptObjectFlow, AFinallyBlockRunsAndPassesTheExceptionOut)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& thrower = game.AddCode("gml_Script_scr_thrower");
    thrower.PushText("boom").CallAndDrop("@@throw@@", 1).Print("after the throw");
    thrower.PushInt(0).Ret();
    game.AddScript("scr_thrower", thrower.Index());

    // try { scr_thrower() } finally { print("finally ran") }
    Code& middle = game.AddCode("gml_Script_scr_middle");
    BytecodeBuilder& a = middle.Asm();
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto finallyAt = static_cast<int32_t>(a.Offset());
    a.Popz(VM_TYPE_VARIABLE);  // the exception the handler resumes with
    middle.CallAndDrop("@@try_unhook@@", 0).Print("finally ran").CallAndDrop("@@finish_finally@@", 0);
    middle.Print("after the finally block");
    middle.PushInt(0).Ret();
    a.Bind(tryStart);
    middle.PushInt(finallyAt).PushInt(-1).CallAndDrop("@@try_hook@@", 2);
    middle.CallAndDrop("scr_thrower", 0).Print("no exception");
    middle.PushInt(0).Ret();
    game.AddScript("scr_middle", middle.Index());

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    TryCatch(
        room, [&] { room.CallAndDrop("scr_middle", 0).Print("after the call"); },
        [&] { PrintLabelled(room, "caught "); });
    room.Print("done");

    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"finally ran", "caught boom", "done"});
    for (const char* line : {"after the throw", "after the finally block", "no exception", "after the call"}) {
        EXPECT_EQ(run.log.find(line), std::string::npos) << line << "\n" << run.log;
    }
}

}  // namespace
