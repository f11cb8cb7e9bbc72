// Loops written as other compilers write them, played by the runner: a
// variable read through conv.v.d and compared with a real constant, globals
// and self's variables read and stored in the same loop, and with over
// instances that writes each one's variables while the code's self keeps
// its own of the same name.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;
using Label = BytecodeBuilder::Label;

TEST(InterpreterShapes, ConvertedGlobalSelfAndWithLoopsComputeTheirSums)
{
    BytecodeGame game;
    Code& itemCreate = game.AddCode("gml_Object_oItem_Create_0");
    itemCreate.PushInt(0).PopVar(kSelf, "v");
    const int item = game.AddObject("oItem", {{ev_create, 0, itemCreate.Index()}});

    // The controller, placed after the items: v = 1000; global.g = 0;
    // for (r = 1; r <= 10; r += 1.0) { with (oItem) v += r mod 3; global.g += r; v += 1 }
    Code& create = game.AddCode("gml_Object_oControl_Create_0");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(1000).PopVar(kSelf, "v");
    create.PushInt(0).PopVar(kGlobal, "g");
    create.PushInt(1).PopVar(kLocal, "r");
    const Label top = a.NewLabel();
    const Label done = WhileAtMost(create, kLocal, "r", 10, top);
    WithObject(create, item, [&] {
        create.PushVar(kSelf, "v").PushVar(kLocal, "r");
        a.PushImmediate(3);
        a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.Add().PopVar(kSelf, "v");
    });
    create.PushVar(kGlobal, "g").PushVar(kLocal, "r").Add().PopVar(kGlobal, "g");
    create.PushVar(kSelf, "v");
    a.PushImmediate(1);
    a.Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    create.PopVar(kSelf, "v");
    create.PushVar(kLocal, "r");
    a.PushDouble(1.0);
    a.Op(OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE);
    create.PopVar(kLocal, "r");
    a.Branch(OP_B, top);
    a.Bind(done);
    WithObject(create, item, [&] { PrintLabelled(create.PushVar(kSelf, "v"), "item "); });
    PrintLabelled(create.PushVar(kGlobal, "g"), "global ");
    PrintLabelled(create.PushVar(kSelf, "v"), "control ");
    // A global read through push.g after stores through pop.v.v.
    PrintLabelled(create.PushVar(kGlobal, "g", true), "short ");
    create.CallAndDrop("game_end", 0);
    const int control = game.AddObject("oControl", {{ev_create, 0, create.Index()}});

    const int room = game.AddRoom("rm_start");
    for (int k = 0; k < 3; ++k) game.AddInstance(room, item, 10 * k, 0);
    game.AddInstance(room, control);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Each item: the sum of r mod 3 over 1 .. 10 (ten); the global: 55.
    ExpectLogLines(run, {"item 10", "item 10", "item 10", "global 55", "control 1010", "short 55"});
}

}  // namespace
