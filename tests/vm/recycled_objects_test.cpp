// Objects the collector frees go to the free pool and come back from it as
// other kinds of object: a script's locals, a new record. A recycled object
// must not keep the object runtime's property hooks, or the locals of a
// later call are read as a standard object's properties when they are freed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

std::string LocalName(int n)
{
    std::string name = "a";
    name += std::to_string(n);
    return name;
}

// A script-object game whose first instance variable is named "dispose" (so
// the name has slot 0): the create event makes standard objects and arrays
// and drops them, the first step's collection frees them, and the second
// step calls a script whose locals are arrays, nested deeper than the pool
// holds objects, so that some call's locals are each object freed. Freeing
// locals looks up "dispose" on them, which a standard object's hook would
// find in local 0, an array.
TEST(RecycledObjects, ScriptLocalsMadeFromCollectedStandardObjectsAreFreedAsLocals)
{
    constexpr int kLocals = 64;
    constexpr int kDropped = 24;
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;

    // scr_fill(depth): a0[0] = 0 ... a63[0] = 63; when depth > 0, scr_fill(depth - 1)
    // while these locals live; return a0[0] + a63[0].
    Code& fill = game.AddCode("gml_Script_scr_fill");
    for (int i = 0; i < kLocals; ++i) fill.PushInt(i).PushIndex(0).PopVarArray(kLocal, LocalName(i));
    fill.PushIndex(0).PushBuiltinArray("argument").PushInt(0).Compare(kGreater);
    const BytecodeBuilder::Label bottom = fill.Asm().NewLabel();
    fill.Asm().Branch(OP_BF, bottom);
    fill.PushIndex(0).PushBuiltinArray("argument").PushInt(1).Sub().CallAndDrop("scr_fill", 1);
    fill.Asm().Bind(bottom);
    fill.PushIndex(0).PushVarArray(kLocal, LocalName(0));
    fill.PushIndex(0).PushVarArray(kLocal, LocalName(kLocals - 1)).Add().Ret();
    game.AddScript("scr_fill", fill.Index());

    Code& create = game.AddCode("gml_Object_oMaker_Create_0");
    create.PushInt(0).PopVar(kSelf, "dispose");
    for (int i = 0; i < kDropped; ++i) {
        create.CallAndDrop("@@NewObject@@", 0);
        create.PushInt(i).CallAndDrop("@@NewArray@@", 1);
    }
    create.PushInt(0).PopVar(kSelf, "steps");
    // Step: steps += 1; if (steps >= 2) { the calls; game_end(); }
    Code& step = game.AddCode("gml_Object_oMaker_Step_0");
    step.PushVar(kSelf, "steps").PushInt(1).Add().PopVar(kSelf, "steps");
    step.Print("step");
    step.PushVar(kSelf, "steps").PushInt(2).Compare(kGreaterEqual);
    const BytecodeBuilder::Label wait = step.Asm().NewLabel();
    step.Asm().Branch(OP_BF, wait);
    PrintLabelled(step.PushInt(0).Call("scr_fill", 1), "filled ");
    PrintLabelled(step.PushInt(8 * kDropped).Call("scr_fill", 1), "nested ");
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(wait);

    const int maker = game.AddObject("oMaker", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), maker);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"filled 63", "nested 63"});
    EXPECT_EQ(run.log.find("JS_IsCallable"), std::string::npos) << run.Describe();
}

}  // namespace
