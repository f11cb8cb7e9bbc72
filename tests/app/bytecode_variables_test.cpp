// Variables and script arguments of bytecode games played by the runner
// executable with no compiled link: values written by one piece of code and
// read by another, arguments in every form, and the reports of reads that
// find nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// Each value is written in one code and read in another: the room's creation
// code, an instance's creation code, the Create event, a time-line moment and
// a script write; the Step event reads them all on its third frame, after
// keeping an instance variable across frames.
TEST(BytecodeVariables, ValuesWrittenInOneCodeAreReadInAnother)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oHero_Create_0");
    create.PushInt(10).PopVar(kSelf, "hp");
    create.PushInt(0).PopBuiltin("timeline_index");
    create.PushInt(1).PopBuiltin("timeline_running");

    Code& instanceCode = game.AddCode("gml_RoomCC_rm_start_1_Create");
    instanceCode.PushInt(7).PopVar(kSelf, "from_instance_code");

    Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    roomCode.PushInt(5).PopVar(kGlobal, "from_room");

    Code& moment = game.AddCode("gml_Timeline_tl_mark_0");
    moment.PushVar(kSelf, "from_instance_code").PushInt(100).Add().PopVar(kGlobal, "from_moment");

    // scr_add(a, b): global.from_script = a * 2; return a + b
    Code& script = game.AddCode("gml_Script_scr_add");
    script.PushBuiltin("argument0").PushInt(2).Mul().PopVar(kGlobal, "from_script");
    script.PushBuiltin("argument0").PushBuiltin("argument1").Add().Ret();
    game.AddScript("scr_add", script.Index());

    Code& step = game.AddCode("gml_Object_oHero_Step_0");
    step.PushVar(kSelf, "hp").PushInt(1).Add().PopVar(kSelf, "hp");
    // global.sum = scr_add(hp, global.from_room): the last argument is pushed first.
    step.PushVar(kGlobal, "from_room").PushVar(kSelf, "hp").Call("scr_add", 2).PopVar(kGlobal, "sum");
    step.PushVar(kSelf, "hp").PushInt(13).Compare(kGreaterEqual);
    const BytecodeBuilder::Label done = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, done);
    PrintLabelled(step.PushVar(kSelf, "hp"), "hp ");
    PrintLabelled(step.PushVar(kGlobal, "sum"), "sum ");
    PrintLabelled(step.PushVar(kGlobal, "from_room", true), "room ");
    PrintLabelled(step.PushVar(kSelf, "from_instance_code"), "instance code ");
    PrintLabelled(step.PushVar(kGlobal, "from_moment"), "moment ");
    PrintLabelled(step.PushVar(kGlobal, "from_script", true), "script ");
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(done);

    const int hero = game.AddObject("oHero", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddTimeLine("tl_mark", {{0, moment.Index()}});
    const int room = game.AddRoom("rm_start", roomCode.Index());
    game.AddInstance(room, hero, 0, 0, instanceCode.Index());

    // Headless, the runner stops after the first room's creation code: the
    // steps need a window.
    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"hp 13", "sum 18", "room 5", "instance code 7", "moment 107", "script 26"});
}

// scr_outer(a, b, c) calls scr_inner(a + 1), which doubles its own argument0,
// then prints its own arguments in every form; scr_wide takes sixteen.
TEST(BytecodeVariables, ScriptsReadTheirArgumentsInEveryFormAndGetThemBackAfterACall)
{
    BytecodeGame game;
    // scr_inner(x): argument0 = argument0 * 2; return argument0 + argument_count
    Code& inner = game.AddCode("gml_Script_scr_inner");
    inner.PushBuiltin("argument0").PushInt(2).Mul().PopBuiltin("argument0");
    inner.PushBuiltin("argument0").PushBuiltin("argument_count").Add().Ret();
    game.AddScript("scr_inner", inner.Index());

    Code& outer = game.AddCode("gml_Script_scr_outer");
    outer.PushBuiltin("argument0").PushInt(1).Add().Call("scr_inner", 1);
    PrintLabelled(outer, "inner ");
    PrintLabelled(outer.PushBuiltin("argument0"), "argument0 ");
    PrintLabelled(outer.PushBuiltin("argument2"), "argument2 ");
    PrintLabelled(outer.PushBuiltin("argument_count"), "argument_count ");
    outer.PushIndex(1);
    PrintLabelled(outer.PushBuiltinArray("argument"), "argument[1] ");
    // argument[2] = "c!" writes the call's own argument.
    outer.PushText("c!").PushIndex(2).PopBuiltinArray("argument");
    PrintLabelled(outer.PushBuiltin("argument2"), "rewritten ");
    game.AddScript("scr_outer", outer.Index());

    // scr_wide(a0 .. a15) = argument15 - argument0 + argument_count
    Code& wide = game.AddCode("gml_Script_scr_wide");
    wide.PushBuiltin("argument15").PushBuiltin("argument0").Sub().PushBuiltin("argument_count").Add().Ret();
    game.AddScript("scr_wide", wide.Index());

    Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    roomCode.PushText("c").PushText("b").PushInt(1).CallAndDrop("scr_outer", 3);
    for (int i = 15; i >= 0; --i) roomCode.PushInt(i * 10);
    PrintLabelled(roomCode.Call("scr_wide", 16), "wide ");
    roomCode.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", roomCode.Index());

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"inner 5", "argument0 1", "argument2 c", "argument_count 3", "argument[1] b", "rewritten c!",
                      "wide 166"});
}

TEST(BytecodeVariables, AnIndexedArgumentBeyondTheCountIsAnIllegalAccess)
{
    BytecodeGame game;
    Code& script = game.AddCode("gml_Script_scr_one");
    script.PushIndex(1).PushBuiltinArray("argument").Ret();
    game.AddScript("scr_one", script.Index());
    Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    roomCode.PushInt(4).CallAndDrop("scr_one", 1);
    game.AddRoom("rm_start", roomCode.Index());

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << "the report ends the game, not the process\n" << run.Describe();
    EXPECT_NE(run.log.find("illegal access of argument, argument is not provided to script"), std::string::npos)
        << run.Describe();
}

// A read of a variable that was never written ends the game with the
// interpreter's report, naming the variable from the list of the scope it was
// read through: hp holds instance slot 0 and never_set global slot 0, so a
// wrong list would give the other's name.
TEST(BytecodeVariables, ReadingAnUnsetVariableEndsTheGameNamingIt)
{
    struct Case {
        const char* what;
        void (*read)(Code&);
        const char* report;
    } cases[] = {
        {"an instance variable", [](Code& c) { c.PushVar(kSelf, "never_set_here"); },
         "Variable oHero.never_set_here(100001, -2147483648) not set before reading it."},
        {"a global through push.v", [](Code& c) { c.PushVar(kGlobal, "never_set"); },
         "Variable <unknown_object>.never_set(100000, -2147483648) not set before reading it."},
        {"a global through push.g", [](Code& c) { c.PushVar(kGlobal, "never_set", true); },
         "global variable name 'never_set' index (100000) not set before reading it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        Code& create = game.AddCode("gml_Object_oHero_Create_0");
        create.PushInt(1).PopVar(kSelf, "hp");
        c.read(create);
        create.PrintTop();
        create.Print("read on");
        const int hero = game.AddObject("oHero", {{ev_create, 0, create.Index()}});
        game.AddInstance(game.AddRoom("rm_start"), hero);

        const RunResult run = RunRunner(game.Build());
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), -1) << "an interpreter error ends the process with -1\n" << run.Describe();
        EXPECT_NE(run.log.find(c.report), std::string::npos) << run.Describe();
        EXPECT_EQ(run.log.find("read on"), std::string::npos) << "the code stopped at the read\n" << run.log;
    }
}

}  // namespace
