// Games in script-object mode (header info flag bit 15) played by the runner
// executable: objects made by the literal built-ins, methods called through
// function values with their receiver, an exception thrown two script calls
// down and caught by the caller, an uncaught one ending the game with its
// report, and the collector reclaiming an unreachable cycle (seen through the
// cycle's "dispose" method), and `with` over a plain object making the object
// the body's self.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// A method: return this.val + argument0.
int AddGetter(BytecodeGame& game)
{
    Code& get = game.AddCode("gml_Script_scr_get");
    get.Call("@@This@@", 0).PushVarOn("val").PushBuiltin("argument0").Add().Ret();
    return game.AddScript("scr_get", get.Index());
}

// scr_thrower throws the text "boom"; scr_middle calls it and would print
// after it.
int AddThrowers(BytecodeGame& game)
{
    Code& thrower = game.AddCode("gml_Script_scr_thrower");
    thrower.PushText("boom").CallAndDrop("@@throw@@", 1).Print("after the throw");
    thrower.PushInt(0).Ret();
    game.AddScript("scr_thrower", thrower.Index());
    Code& middle = game.AddCode("gml_Script_scr_middle");
    middle.CallAndDrop("scr_thrower", 0).Print("after the inner call");
    middle.PushInt(0).Ret();
    return game.AddScript("scr_middle", middle.Index());
}

TEST(ScriptObjects, ObjectsMethodsAndAnExceptionCaughtByTheCaller)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    const int get = AddGetter(game);
    AddThrowers(game);

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // global.obj = {val: 41}; global.obj.get = scr_get
    room.PushInt(41).PushText("val").Call("@@NewObject@@", 2).PopVar(kGlobal, "obj");
    room.PushInt(100000 + get).Call("@@script_ref@@", 1).PushVar(kGlobal, "obj").PopVarOn("get");
    PrintLabelled(room.PushVar(kGlobal, "obj").PushVarOn("val"), "made ");
    room.PushText("typeof ").PushVar(kGlobal, "obj").PushVarOn("get").Call("@@typeof@@", 1).Add().PrintTop();
    // global.obj.get(1)
    room.PushInt(1).PushVar(kGlobal, "obj").PushVar(kGlobal, "obj").PushVarOn("get").CallValue(1);
    PrintLabelled(room, "method ");
    // The script-object operators: obj.val + "!" concatenates, "1" == 1 holds.
    room.PushVar(kGlobal, "obj").PushVarOn("val").PushText("!");
    room.Asm().Op(OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 1);
    room.PrintTop();
    room.PushText("1").PushInt(1);
    room.Asm().Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 12);
    room.Asm().Op(OP_CONV, VM_TYPE_BOOL, VM_TYPE_VARIABLE);
    PrintLabelled(room, "equal ");

    // try { scr_middle() } catch (e) { print("caught " + e) }; the catch
    // block sits before the try so that its position is known when the try
    // hooks it.
    BytecodeBuilder& a = room.Asm();
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    const BytecodeBuilder::Label after = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto catchAt = static_cast<int32_t>(a.Offset());
    PrintLabelled(room, "caught ");
    room.CallAndDrop("@@try_unhook@@", 0).CallAndDrop("@@finish_catch@@", 0);
    a.Branch(OP_B, after);
    a.Bind(tryStart);
    room.PushInt(-1).PushInt(catchAt).CallAndDrop("@@try_hook@@", 2);
    room.CallAndDrop("scr_middle", 0).Print("no exception");
    room.CallAndDrop("@@try_unhook@@", 0);
    a.Bind(after);
    room.Print("after try");
    room.PushInt(2).PushText("val").Call("@@NewObject@@", 2).PushVarOn("val").Call("string", 1).PrintTop();

    const int hero = game.AddObject("oHero");
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, hero);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"made 41", "typeof function", "method 42", "41!", "equal 1", "caught boom", "after try", "2"});
    EXPECT_EQ(run.log.find("after the"), std::string::npos) << "code after the throw ran\n" << run.log;
    EXPECT_EQ(run.log.find("no exception"), std::string::npos) << run.log;
}

TEST(ScriptObjects, AnUncaughtExceptionEndsTheGameWithItsReport)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    AddThrowers(game);
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.CallAndDrop("scr_middle", 0).Print("survived");
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_NE(run.ExitCode(), 0) << run.Describe();
    const std::string all = run.log + run.out + run.err;
    EXPECT_NE(all.find("Unable to find a handler for exception boom"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("survived"), std::string::npos) << run.log;
}

// with (global.obj) over a plain object: the body's self accesses and this
// reach the object (a built-in variable's name included), a with over an
// instance inside it sees the instance, and leaving the body - at its end,
// early, or by an exception caught outside - gives self back.
TEST(ScriptObjects, WithOverAPlainObjectMakesItTheBodysSelf)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& create = game.AddCode("gml_Object_oHero_Create_0");
    BytecodeBuilder& a = create.Asm();
    create.PushText("hero").PopVar(kSelf, "tag");
    // global.obj = {val: 5, x: 7}
    create.PushInt(7).PushText("x").PushInt(5).PushText("val").Call("@@NewObject@@", 4).PopVar(kGlobal, "obj");

    const BytecodeBuilder::Label body = a.NewLabel();
    const BytecodeBuilder::Label end = a.NewLabel();
    create.PushVar(kGlobal, "obj");
    a.PushEnvValue(end);
    a.Bind(body);
    create.PushVar(kSelf, "val").PushInt(1).Add().PopVar(kSelf, "val");
    create.PushText("in").PopVar(kSelf, "tag2");
    PrintLabelled(create.Call("@@This@@", 0).PushVarOn("val"), "this ");
    PrintLabelled(create.PushBuiltin("x"), "x ");
    const BytecodeBuilder::Label innerBody = a.NewLabel();
    const BytecodeBuilder::Label innerEnd = a.NewLabel();
    a.PushImmediate(0);  // with (oHero)
    a.Branch(OP_PUSHENV, innerEnd);
    a.Bind(innerBody);
    PrintLabelled(create.PushVar(kSelf, "tag"), "inner ");
    a.Bind(innerEnd);
    a.Branch(OP_POPENV, innerBody);
    PrintLabelled(create.PushVar(kSelf, "tag2"), "back ");
    a.Bind(end);
    a.Branch(OP_POPENV, body);
    PrintLabelled(create.PushVar(kSelf, "tag"), "after ");
    PrintLabelled(create.PushVar(kGlobal, "obj").PushVarOn("val"), "obj val ");
    PrintLabelled(create.PushVar(kGlobal, "obj").PushVarOn("tag2"), "obj tag2 ");
    PrintLabelled(create.PushBuiltin("x"), "hero x ");

    // with (global.obj) { break }
    const BytecodeBuilder::Label earlyBody = a.NewLabel();
    const BytecodeBuilder::Label earlyEnd = a.NewLabel();
    const BytecodeBuilder::Label out = a.NewLabel();
    create.PushVar(kGlobal, "obj");
    a.PushEnvValue(earlyEnd);
    a.Bind(earlyBody);
    a.PopEnvExit();
    a.Branch(OP_B, out);
    a.Bind(earlyEnd);
    a.Branch(OP_POPENV, earlyBody);
    a.Bind(out);
    PrintLabelled(create.PushVar(kSelf, "tag"), "left early ");

    // try { with (global.obj) { throw "thrown in with" } } catch (e) { ... }
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    const BytecodeBuilder::Label after = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto catchAt = static_cast<int32_t>(a.Offset());
    PrintLabelled(create, "caught ");
    PrintLabelled(create.PushVar(kSelf, "tag"), "self after catch ");
    PrintLabelled(create.Call("@@This@@", 0).PushVarOn("tag"), "this after catch ");
    create.CallAndDrop("@@try_unhook@@", 0).CallAndDrop("@@finish_catch@@", 0);
    a.Branch(OP_B, after);
    a.Bind(tryStart);
    create.PushInt(-1).PushInt(catchAt).CallAndDrop("@@try_hook@@", 2);
    const BytecodeBuilder::Label throwBody = a.NewLabel();
    const BytecodeBuilder::Label throwEnd = a.NewLabel();
    create.PushVar(kGlobal, "obj");
    a.PushEnvValue(throwEnd);
    a.Bind(throwBody);
    create.PushText("thrown in with").CallAndDrop("@@throw@@", 1);
    a.Bind(throwEnd);
    a.Branch(OP_POPENV, throwBody);
    create.CallAndDrop("@@try_unhook@@", 0);
    a.Bind(after);
    create.CallAndDrop("game_end", 0);

    const int hero = game.AddObject("oHero", {{ev_create, 0, create.Index()}});
    const int roomIndex = game.AddRoom("rm_start");
    game.AddInstance(roomIndex, hero, 32, 0);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"this 6", "x 7", "inner hero", "back in", "after hero", "obj val 6", "obj tag2 in",
                         "hero x 32", "left early hero", "caught thrown in with", "self after catch hero",
                         "this after catch hero"});
}

// The global object of a script-object game (reached as the global scope):
// the resource object names every asset, "cv" holds the built-in library
// (functions called as methods, global built-in variables read and written
// through accessors), "global" is the object itself, and its global
// functions parse and test numbers.
TEST(ScriptObjects, TheGlobalObjectHoldsResourcesTheLibraryAndGlobalFunctions)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& helper = game.AddCode("gml_Script_scr_helper");
    helper.PushInt(0).Ret();
    game.AddScript("scr_helper", helper.Index());

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    for (const char* asset : {"oHero", "oWall", "scr_helper", "rm_start", "rm_second"}) {
        PrintLabelled(room.Call("@@GlobalScope@@", 0).PushVarOn("resource").PushVarOn(asset), std::string(asset) + " ");
    }
    room.Call("@@GlobalScope@@", 0).PushVarOn("cv").PopVar(kLocal, "cv");
    room.PushInt(45).PushVar(kLocal, "cv").PopVarOn("room_speed");
    PrintLabelled(room.PushBuiltin("room_speed"), "room_speed ");
    PrintLabelled(room.PushVar(kLocal, "cv").PushVarOn("room_speed"), "cv.room_speed ");
    // cv.string(12) + "!"
    room.PushInt(12).PushVar(kLocal, "cv").PushVar(kLocal, "cv").PushVarOn("string").CallValue(1);
    room.PushText("!").Add().PrintTop();
    PrintLabelled(room.Call("@@GlobalScope@@", 0).PushVarOn("global").PushVarOn("resource").PushVarOn("oWall"),
                  "global.global ");
    room.PushText("typeof NaN ").Call("@@GlobalScope@@", 0).PushVarOn("NaN").Call("@@typeof@@", 1).Add().PrintTop();

    // global.<function>(text), printed as "<function> <text> = <result>".
    const struct {
        const char* function;
        const char* argument;
    } calls[] = {{"parseInt", " -0x1F"}, {"parseInt", "08"}, {"parseFloat", "  3.5e2xyz"}, {"parseFloat", "abc"},
                 {"isNaN", "abc"},       {"isNaN", "12"},   {"isFinite", "Infinity"}};
    for (const auto& c : calls) {
        room.PushText(std::string(c.function) + " " + c.argument + " = ");
        room.PushText(c.argument).Call("@@GlobalScope@@", 0).Call("@@GlobalScope@@", 0).PushVarOn(c.function).CallValue(1);
        room.Call("string", 1).Add().PrintTop();
    }

    const int hero = game.AddObject("oHero");
    game.AddObject("oWall");
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddRoom("rm_second");
    game.AddInstance(roomIndex, hero);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"oHero 0", "oWall 1", "scr_helper 0", "rm_start 0", "rm_second 1", "room_speed 45",
                         "cv.room_speed 45", "12!", "global.global 1", "typeof NaN number",
                         "parseInt  -0x1F = -31", "parseInt 08 = 8", "parseFloat   3.5e2xyz = 350",
                         "parseFloat abc = NaN", "isNaN abc = 1", "isNaN 12 = 0", "isFinite Infinity = 0"});
}

// An exception thrown in a with over three instances and caught outside it:
// the body ran for one instance only, the handler sees the self and other of
// the try, and the with's instance list goes with the dropped record (an ASan
// run reports it otherwise).
TEST(ScriptObjects, AnExceptionLeavingAWithOverInstancesRestoresSelf)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& create = game.AddCode("gml_Object_oHero_Create_0");
    BytecodeBuilder& a = create.Asm();
    create.PushText("hero").PopVar(kSelf, "tag");
    const BytecodeBuilder::Label tryStart = a.NewLabel();
    const BytecodeBuilder::Label after = a.NewLabel();
    a.Branch(OP_B, tryStart);
    const auto catchAt = static_cast<int32_t>(a.Offset());
    PrintLabelled(create, "caught ");
    PrintLabelled(create.PushVar(kSelf, "tag"), "self ");
    create.CallAndDrop("@@try_unhook@@", 0).CallAndDrop("@@finish_catch@@", 0);
    a.Branch(OP_B, after);
    a.Bind(tryStart);
    create.PushInt(-1).PushInt(catchAt).CallAndDrop("@@try_hook@@", 2);
    const BytecodeBuilder::Label body = a.NewLabel();
    const BytecodeBuilder::Label end = a.NewLabel();
    a.PushImmediate(0);  // with (oWall), the first object added
    a.Branch(OP_PUSHENV, end);
    a.Bind(body);
    PrintLabelled(create.PushVar(kSelf, "tag"), "body ");
    create.PushText("thrown").CallAndDrop("@@throw@@", 1);
    a.Bind(end);
    a.Branch(OP_POPENV, body);
    create.CallAndDrop("@@try_unhook@@", 0);
    a.Bind(after);
    create.CallAndDrop("game_end", 0);

    Code& wall = game.AddCode("gml_Object_oWall_Create_0");
    wall.PushText("wall").PopVar(kSelf, "tag");
    const int wallObject = game.AddObject("oWall", {{ev_create, 0, wall.Index()}});
    const int hero = game.AddObject("oHero", {{ev_create, 0, create.Index()}});
    const int roomIndex = game.AddRoom("rm_start");
    for (int i = 0; i < 3; ++i) game.AddInstance(roomIndex, wallObject, 10 * i, 0);
    game.AddInstance(roomIndex, hero);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"body wall", "caught thrown", "self hero"});
    const size_t first = run.log.find("body wall");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(run.log.find("body wall", first + 1), std::string::npos) << "the body ran on after the throw\n" << run.log;
}

// Two objects pointing at each other, dropped by the room's creation code,
// are reclaimed when the first step starts: the cycle's dispose method
// reports it before the step event runs.
TEST(ScriptObjects, TheCollectorReclaimsACycle)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& dispose = game.AddCode("gml_Script_scr_dispose");
    dispose.Print("cycle reclaimed").PushInt(0).Ret();
    const int disposeScript = game.AddScript("scr_dispose", dispose.Index());

    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.Call("@@NewObject@@", 0).PopVar(kGlobal, "a");
    room.Call("@@NewObject@@", 0).PopVar(kGlobal, "b");
    room.PushVar(kGlobal, "b").PushVar(kGlobal, "a").PopVarOn("peer");
    room.PushVar(kGlobal, "a").PushVar(kGlobal, "b").PopVarOn("peer");
    room.PushInt(100000 + disposeScript).Call("@@script_ref@@", 1).PushVar(kGlobal, "a").PopVarOn("dispose");
    // A kept object stays: its dispose would report it too.
    room.Call("@@NewObject@@", 0).PopVar(kGlobal, "kept");
    room.PushInt(100000 + disposeScript).Call("@@script_ref@@", 1).PushVar(kGlobal, "kept").PopVarOn("dispose");
    room.PushInt(0).PopVar(kGlobal, "a");
    room.PushInt(0).PopVar(kGlobal, "b");
    room.Print("cycle dropped");

    Code& step = game.AddCode("gml_Object_oHero_Step_0");
    step.Print("step").CallAndDrop("game_end", 0);
    const int hero = game.AddObject("oHero", {{ev_step, 0, step.Index()}});
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, hero);

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"cycle dropped", "cycle reclaimed", "step"});
    const size_t first = run.log.find("cycle reclaimed");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(run.log.find("cycle reclaimed", first + 1), std::string::npos)
        << "only the dropped cycle is disposed of before the step\n" << run.log;
}

// Every step makes and drops 200 two-object cycles; the collector takes
// them back at the next step, so twenty steps run in the memory of a few.
TEST(ScriptObjects, AGameThatChurnsObjectsRunsToItsEnd)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.PushInt(0).PopVar(kGlobal, "steps");
    Code& step = game.AddCode("gml_Object_oHero_Step_0");
    BytecodeBuilder& a = step.Asm();
    const BytecodeBuilder::Label loop = a.NewLabel();
    const BytecodeBuilder::Label done = a.NewLabel();
    step.PushInt(0).PopVar(kLocal, "i");
    a.Bind(loop);
    step.PushVar(kLocal, "i").PushInt(200).Compare(kLess);
    a.Branch(OP_BF, done);
    step.Call("@@NewObject@@", 0).PopVar(kLocal, "x");
    step.PushInt(7).PushText("n").Call("@@NewObject@@", 2).PopVar(kLocal, "y");
    step.PushVar(kLocal, "y").PushVar(kLocal, "x").PopVarOn("peer");
    step.PushVar(kLocal, "x").PushVar(kLocal, "y").PopVarOn("peer");
    step.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
    a.Branch(OP_B, loop);
    a.Bind(done);
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    step.PushVar(kGlobal, "steps").PushInt(20).Compare(kGreaterEqual);
    const BytecodeBuilder::Label more = a.NewLabel();
    a.Branch(OP_BF, more);
    PrintLabelled(step.PushVar(kLocal, "y").PushVarOn("n"), "churned ");
    step.CallAndDrop("game_end", 0);
    a.Bind(more);
    const int hero = game.AddObject("oHero", {{ev_step, 0, step.Index()}});
    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, hero);
    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"churned 7"});
}

}  // namespace
