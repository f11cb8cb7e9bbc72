// Loops written as other compilers write them, played by the runner: a
// variable read through conv.v.d and compared with a real constant, a
// counter compared with a local bound, loops of nothing but joined runs over
// locals in each test form, globals
// and self's variables read and stored in the same loop, and with over
// instances that writes each one's variables while the code's self keeps
// its own of the same name; callers whose locals share their slots with their
// callees' (one level and twenty deep), texts pushed from the string table
// and joined; with over instances storing a variable some of them lack;
// elements read and written at an index computed from a local, inside the
// array and outside it; and texts built by joining onto a local while other
// holders keep earlier copies;
// scripts returning an argument they have just compared, or another one;
// callers going on after a callee's callee ran off its end; with bodies
// that create and destroy instances; and built-ins between reads of the same
// variables: ones that leave every variable alone, the same one given an
// object whose text method deletes and remakes a variable the caller reads,
// and one that runs a script writing the caller's self and a local of the
// same slot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;
using CodeLabel = BytecodeBuilder::Label;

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
    const CodeLabel top = a.NewLabel();
    const CodeLabel done = WhileAtMost(create, kLocal, "r", 10, top);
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

// Counting loops tested against a local bound, as a compiler writes
// for (i = 0; i < n; i += 1): past the 4096 branches that pump the messages,
// with a bound the body lowers (each test reads it again), and with a bound
// that holds a text, which the general comparison finds unequal to any
// number (so no turn runs).
TEST(InterpreterShapes, LoopsAgainstALocalBoundCountAsWritten)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    // Appends while (i < n) { body } i += 1, from i = 0.
    const auto countLoop = [&](const auto& body) {
        create.PushInt(0).PopVar(kLocal, "i");
        const CodeLabel top = a.NewLabel();
        const CodeLabel done = a.NewLabel();
        a.Bind(top);
        create.PushVar(kLocal, "i").PushVar(kLocal, "n");
        a.Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kLess);
        a.Branch(OP_BF, done);
        body();
        create.PushVar(kLocal, "i");
        a.PushConstInt32(1);
        a.Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.PopVar(kLocal, "i");
        a.Branch(OP_B, top);
        a.Bind(done);
    };
    create.PushInt(0).PopVar(kLocal, "sum");
    create.PushInt(5000).PopVar(kLocal, "n");
    countLoop([&] {
        create.PushVar(kLocal, "sum").PushVar(kLocal, "i");
        a.PushConstInt32(7);
        a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.Add().PopVar(kLocal, "sum");
    });
    PrintLabelled(create.PushVar(kLocal, "sum"), "sum ");
    countLoop([&] { create.PushVar(kLocal, "n").PushInt(1).Sub().PopVar(kLocal, "n"); });
    PrintLabelled(create.PushVar(kLocal, "i"), "lowered ");
    create.PushText("5").PopVar(kLocal, "n");
    countLoop([] {});
    PrintLabelled(create.PushVar(kLocal, "i"), "text ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    int64_t sum = 0;
    for (int64_t i = 0; i < 5000; ++i) sum += i % 7;
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"sum " + std::to_string(sum), "lowered 2500", "text 0"});
}

// Loops made of nothing but joined runs over locals, in each test form a
// compiler writes: a counter against a local bound, against an int32
// constant, and read through conv.v.d against a real constant; counting up
// from below zero (negative remainders) and down, past the
// 2047th, 2048th and 4096th branch where the messages are pumped; a second
// store in the body; and a bound the loop must see change between runs.
TEST(InterpreterShapes, CellLoopsOfEveryTestFormCountAsWritten)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    enum class Test { kLocalBound, kConstant, kConverted };
    int loops = 0;
    // for (i = from; i < to (i > to going down); i += step) { sum = sum + i mod 7; last = i mod 7 }
    const auto loop = [&](Test test, int32_t from, int32_t to, int16_t step) {
        create.PushInt(0).PopVar(kLocal, "sum");
        create.PushInt(from).PopVar(kLocal, "i");
        create.PushInt(to).PopVar(kLocal, "n");
        const CodeLabel top = a.NewLabel();
        const CodeLabel done = a.NewLabel();
        const uint32_t kind = step > 0 ? kLess : kGreater;
        a.Bind(top);
        create.PushVar(kLocal, "i");
        if (test == Test::kLocalBound) {
            create.PushVar(kLocal, "n");
            a.Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, kind);
        } else if (test == Test::kConstant) {
            a.PushConstInt32(to);
            a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kind);
        } else {
            a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_DOUBLE);
            a.PushDouble(to);
            a.Op(OP_SET, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, kind);
        }
        a.Branch(OP_BF, done);
        create.PushVar(kLocal, "sum").PushVar(kLocal, "i");
        a.PushConstInt32(7);
        a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.Add().PopVar(kLocal, "sum");
        create.PushVar(kLocal, "i");
        a.PushConstInt32(7);
        a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.PopVar(kLocal, "last");
        create.PushVar(kLocal, "i");
        a.PushConstInt32(step);
        a.Op(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        create.PopVar(kLocal, "i");
        a.Branch(OP_B, top);
        a.Bind(done);
        const std::string label = std::to_string(loops++);
        PrintLabelled(create.PushVar(kLocal, "sum"), "sum" + label + " ");
        PrintLabelled(create.PushVar(kLocal, "i"), "i" + label + " ");
    };
    std::vector<std::string> expected;
    const auto expect = [&](int32_t from, int32_t to, int32_t step) {
        int64_t sum = 0, i = from;
        for (; step > 0 ? i < to : i > to; i += step) sum += i % 7;
        const std::string label = std::to_string(expected.size() / 2);
        expected.push_back("sum" + label + " " + std::to_string(sum));
        expected.push_back("i" + label + " " + std::to_string(i));
    };
    for (const Test test : {Test::kLocalBound, Test::kConstant, Test::kConverted}) {
        for (const int32_t to : {2047, 2048, 4096, 5000}) {
            loop(test, 0, to, 1);
            expect(0, to, 1);
        }
        loop(test, -3000, 0, 1);
        expect(-3000, 0, 1);
        loop(test, 0, -2500, -1);
        expect(0, -2500, -1);
    }
    // The last remainder of a count down to -7 (-0, printed as 0).
    loop(Test::kLocalBound, 0, -8, -1);
    expect(0, -8, -1);
    PrintLabelled(create.PushVar(kLocal, "last"), "last ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    expected.push_back("last 0");
    ExpectLogLines(run, expected);
}

// Scripts whose locals take the same slots as their caller's: after every
// return the caller reads and writes its own; a script returning the
// difference of its two arguments. Texts pushed by the same
// instruction again and again, and one text pushed into two locals, stay
// apart when one of them is joined to.
TEST(InterpreterShapes, CallersKeepTheirLocalsAndTextsStayApart)
{
    BytecodeGame game;
    // scale(a): x = a * 10; return x + 1
    Code& scale = game.AddCode("gml_Script_scale");
    scale.PushBuiltin("argument0").PushInt(10).Mul().PopVar(kLocal, "x");
    scale.PushVar(kLocal, "x").PushInt(1).Add().Ret();
    game.AddScript("scale", scale.Index());
    // depth(n): k = n; if (k <= 0) return 0; r = depth(k - 1); return k + r
    Code& depth = game.AddCode("gml_Script_depth");
    BytecodeBuilder& d = depth.Asm();
    depth.PushBuiltin("argument0").PopVar(kLocal, "k");
    const BytecodeBuilder::Label recurse = d.NewLabel();
    depth.PushVar(kLocal, "k").PushInt(0).Compare(kLessEqual);
    d.Branch(OP_BF, recurse);
    depth.PushInt(0).Ret();
    d.Bind(recurse);
    depth.PushVar(kLocal, "k").PushInt(1).Sub().Call("depth", 1).PopVar(kLocal, "r");
    depth.PushVar(kLocal, "k").PushVar(kLocal, "r").Add().Ret();
    game.AddScript("depth", depth.Index());
    // diff(a, b): return a - b
    Code& diff = game.AddCode("gml_Script_diff");
    diff.PushBuiltin("argument0").PushBuiltin("argument1").Sub().Ret();
    game.AddScript("diff", diff.Index());

    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    // sum = 0; for (i = 1; i <= 5; i += 1) sum = sum + scale(i)
    create.PushInt(0).PopVar(kLocal, "sum");
    create.PushInt(1).PopVar(kLocal, "i");
    const BytecodeBuilder::Label top = a.NewLabel();
    const BytecodeBuilder::Label done = WhileAtMost(create, kLocal, "i", 5, top);
    create.PushVar(kLocal, "sum").PushVar(kLocal, "i").Call("scale", 1).Add().PopVar(kLocal, "sum");
    create.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
    a.Branch(OP_B, top);
    a.Bind(done);
    PrintLabelled(create.PushVar(kLocal, "sum"), "calls ");
    PrintLabelled(create.PushInt(20).Call("depth", 1), "depth ");
    PrintLabelled(create.PushVar(kLocal, "i"), "i ");
    // Arguments go last first: argument0 is 10.
    PrintLabelled(create.PushInt(3).PushInt(10).Call("diff", 2), "diff ");
    // t = "ab"; u = "ab"; s = ""; for (j = 1; j <= 3; j += 1) s = s + "ab"; t = t + "c"
    create.PushText("ab").PopVar(kLocal, "t");
    create.PushText("ab").PopVar(kLocal, "u");
    create.PushText("").PopVar(kLocal, "s");
    create.PushInt(1).PopVar(kLocal, "j");
    const BytecodeBuilder::Label join = a.NewLabel();
    const BytecodeBuilder::Label joined = WhileAtMost(create, kLocal, "j", 3, join);
    create.PushVar(kLocal, "s").PushText("ab").Add().PopVar(kLocal, "s");
    create.PushVar(kLocal, "j").PushInt(1).Add().PopVar(kLocal, "j");
    a.Branch(OP_B, join);
    a.Bind(joined);
    create.PushVar(kLocal, "t").PushText("c").Add().PopVar(kLocal, "t");
    create.PushText("t ").PushVar(kLocal, "t").Add().PrintTop();
    create.PushText("u ").PushVar(kLocal, "u").Add().PrintTop();
    create.PushText("s ").PushVar(kLocal, "s").Add().PrintTop();
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // 11 + 21 + 31 + 41 + 51; 20 + 19 + ... + 1.
    ExpectLogLines(run, {"calls 155", "depth 210", "i 6", "diff 7", "t abc", "u ab", "s ababab"});
}

// with (oItem) w = v + r, twice: the first time no item has w, the second
// time every one has; each item's store lands in its own variable.
TEST(InterpreterShapes, WithStoresEachInstancesOwnVariable)
{
    BytecodeGame game;
    Code& itemCreate = game.AddCode("gml_Object_oItem_Create_0");
    itemCreate.PushBuiltin("x").PopVar(kSelf, "v");
    const int item = game.AddObject("oItem", {{ev_create, 0, itemCreate.Index()}});
    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(1).PopVar(kLocal, "r");
    const BytecodeBuilder::Label top = a.NewLabel();
    const BytecodeBuilder::Label done = WhileAtMost(create, kLocal, "r", 2, top);
    WithObject(create, item, [&] { create.PushVar(kSelf, "v").PushVar(kLocal, "r").Add().PopVar(kSelf, "w"); });
    WithObject(create, item, [&] { PrintLabelled(create.PushVar(kSelf, "w"), "round w "); });
    create.PushVar(kLocal, "r").PushInt(1).Add().PopVar(kLocal, "r");
    a.Branch(OP_B, top);
    a.Bind(done);
    create.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", create.Index());
    for (int k = 0; k < 3; ++k) game.AddInstance(room, item, 10 * k, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::vector<std::string> first = {"round w 1", "round w 11", "round w 21"};
    const std::vector<std::string> second = {"round w 2", "round w 12", "round w 22"};
    for (const auto& round : {first, second}) {
        for (const std::string& line : round) EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.log;
    }
}

// a[i mod m] read and written, which the loop runs as single steps: a write
// through a local that shares another's array copies it first, the array's
// own local writes in place, an index past the end grows the array, and a
// text element is read as any element is.
TEST(InterpreterShapes, ElementsAtComputedIndicesKeepTheArrayRules)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    // The int32 index i mod m on the stack.
    const auto indexOf = [&](int16_t m) {
        create.PushVar(kLocal, "i");
        a.PushImmediate(m);
        a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32);
    };
    // for (i = from; i < to; i += 1) body()
    const auto loop = [&](int32_t from, int16_t to, const auto& body) {
        create.PushInt(from).PopVar(kLocal, "i");
        const CodeLabel top = a.NewLabel();
        const CodeLabel done = a.NewLabel();
        a.Bind(top);
        create.PushVar(kLocal, "i");
        a.PushImmediate(to);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
        a.Branch(OP_BF, done);
        body();
        create.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
        a.Branch(OP_B, top);
        a.Bind(done);
    };
    // total = the sum of name[0 .. count - 1]
    const auto printSum = [&](const std::string& name, int16_t count, const std::string& label) {
        create.PushInt(0).PopVar(kLocal, "total");
        loop(0, count, [&] {
            create.PushVar(kLocal, "total");
            indexOf(count);
            create.PushVarArray(kLocal, name).Add().PopVar(kLocal, "total");
        });
        PrintLabelled(create.PushVar(kLocal, "total"), label);
    };
    // a[i mod 5] = i * 10 for i in 0 .. 4; b = a
    loop(0, 5, [&] {
        create.PushVar(kLocal, "i").PushInt(10).Mul();
        indexOf(5);
        create.PopVarArray(kLocal, "a");
    });
    create.PushVar(kLocal, "a").PopVar(kLocal, "b");
    // b[i mod 5] = b[i mod 5] + 1 for i in 0 .. 9: b writes into a copy of
    // its own, and a keeps its values.
    loop(0, 10, [&] {
        indexOf(5);
        create.PushVarArray(kLocal, "b").PushInt(1).Add();
        indexOf(5);
        create.PopVarArray(kLocal, "b");
    });
    printSum("a", 5, "a ");
    printSum("b", 5, "b ");
    // a[i mod 5] = a[i mod 5] + 1 for i in 0 .. 4, in place.
    loop(0, 5, [&] {
        indexOf(5);
        create.PushVarArray(kLocal, "a").PushInt(1).Add();
        indexOf(5);
        create.PopVarArray(kLocal, "a");
    });
    // a[i mod 7] = i for i in 5 .. 6: the array grows to seven.
    loop(5, 7, [&] {
        create.PushVar(kLocal, "i");
        indexOf(7);
        create.PopVarArray(kLocal, "a");
    });
    printSum("a", 7, "grown ");
    // a[2] = "x"; then a[i mod 5] for i = 7 is the text.
    create.PushText("x");
    a.PushImmediate(2);
    create.PopVarArray(kLocal, "a");
    loop(7, 8, [&] {
        indexOf(5);
        PrintLabelled(create.PushVarArray(kLocal, "a"), "text ");
    });
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"a 100", "b 110", "grown 116", "text x"});
}

// s = s + t extends s's text in place only while nothing else holds it: a
// local, an array element, a script's argument and a copy taken before a
// long build each keep the text they were given, the built text grows past
// any first block, and a text joined to itself is doubled.
TEST(InterpreterShapes, TextsBuiltOnALocalLeaveEveryOtherHolderTheirCopy)
{
    BytecodeGame game;
    // grow(x): v = argument0; v = v + "!"; return v
    Code& grow = game.AddCode("gml_Script_grow");
    grow.PushBuiltin("argument0").PopVar(kLocal, "v");
    grow.PushVar(kLocal, "v").PushText("!").Add().PopVar(kLocal, "v");
    grow.PushVar(kLocal, "v").Ret();
    game.AddScript("grow", grow.Index());

    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    const auto append = [&](const std::string& name, const std::string& text) {
        create.PushVar(kLocal, name).PushText(text).Add().PopVar(kLocal, name);
    };
    create.PushText("").PopVar(kLocal, "s");
    append("s", "ab");
    append("s", "cd");
    create.PushVar(kLocal, "s").PopVar(kLocal, "t");
    append("s", "ef");
    // arr[0] = s
    create.PushVar(kLocal, "s");
    a.PushImmediate(0);
    create.PopVarArray(kLocal, "arr");
    append("s", "gh");
    create.PushVar(kLocal, "s").Call("grow", 1).PopVar(kLocal, "g");
    append("s", "");
    create.PushVar(kLocal, "s").PopVar(kLocal, "w");
    // for (j = 1; j <= 60; j += 1) s = s + "xy"
    create.PushInt(1).PopVar(kLocal, "j");
    const CodeLabel top = a.NewLabel();
    const CodeLabel done = WhileAtMost(create, kLocal, "j", 60, top);
    append("s", "xy");
    create.PushVar(kLocal, "j").PushInt(1).Add().PopVar(kLocal, "j");
    a.Branch(OP_B, top);
    a.Bind(done);
    create.PushVar(kLocal, "s").PopVar(kLocal, "built");
    // s = s + s
    create.PushVar(kLocal, "s").PushVar(kLocal, "s").Add().PopVar(kLocal, "s");
    for (const char* name : {"t", "g", "w", "built", "s"}) {
        create.PushText(std::string(name) + " ").PushVar(kLocal, name).Add().PrintTop();
    }
    create.PushText("arr ");
    a.PushImmediate(0);
    create.PushVarArray(kLocal, "arr").Add().PrintTop();
    PrintLabelled(create.PushVar(kLocal, "s").Call("string_length", 1), "length ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    std::string built = "abcdefgh";
    for (int j = 0; j < 60; ++j) built += "xy";
    ExpectLogLines(run,
                   {"t abcd", "g abcdefgh!", "w abcdefgh", "built " + built, "s " + built + built, "arr abcdef",
                    "length " + std::to_string(2 * built.size())});
}

// if (argument0 < 2) return argumentN: the compared argument comes back as
// it was (a real, a bool), another argument (a text too) is returned as the
// general return gives it, and the comparison's other outcome runs on.
TEST(InterpreterShapes, ScriptsReturnTheArgumentTheyCompared)
{
    BytecodeGame game;
    // script(a, b): if (argument0 < 2) return argument<returned>; return argument<otherwise>
    const auto addScript = [&](const std::string& name, const char* returned, const char* otherwise) {
        Code& code = game.AddCode("gml_Script_" + name);
        BytecodeBuilder& a = code.Asm();
        const CodeLabel recurse = a.NewLabel();
        code.PushBuiltin("argument0");
        a.PushImmediate(2);
        a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, kLess);
        a.Branch(OP_BF, recurse);
        code.PushBuiltin(returned).Ret();
        a.Bind(recurse);
        code.PushBuiltin(otherwise).Ret();
        game.AddScript(name, code.Index());
    };
    addScript("same", "argument0", "argument1");
    addScript("other", "argument1", "argument0");

    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    // Arguments go last first.
    PrintLabelled(create.PushInt(9).PushReal(1.5).Call("same", 2), "same 1.5 ");
    PrintLabelled(create.PushInt(9).PushInt(5).Call("same", 2), "same 5 ");
    PrintLabelled(create.PushInt(9).PushInt(1).Call("other", 2), "other 1 ");
    // A text made for the call, held by nothing but the argument.
    PrintLabelled(create.PushText("ni").PushText("ne").Add().PushInt(1).Call("other", 2), "other text ");
    PrintLabelled(create.PushInt(9).PushInt(5).Call("other", 2), "other 5 ");
    create.PushText("kind ").PushInt(9).PushInt(1).Call("bool", 1).Call("same", 2).Call("typeof", 1).Add().PrintTop();
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"same 1.5 1.50", "same 5 9", "other 1 9", "other text nine", "other 5 5", "kind bool"});
}

// a[i mod 5] read at a negative computed index or past the array's end is
// the general read's error, which ends the game after the reads before it
// gave their elements; stored at a negative one it stores nothing (a local's
// store makes no failure check) and the game goes on with the array as it was.
TEST(InterpreterShapes, ElementsOutsideTheArrayAtComputedIndices)
{
    struct Case {
        const char* name;
        int32_t from;         // i's first value; the loop reads a[i mod 5], i += 1
        bool write;           // a[i mod 5] = i, else print(a[i mod 5])
        int32_t arrayLength;  // a[0 .. length - 1] = 7
        const char* error;    // null: the game ends well, printing length and a[4]
    };
    const Case cases[] = {
        {"negative read", -1, false, 5, "Push :: Execution Error - Variable Index [0,-1] out of range [1,5]"},
        {"read past the end", 1, false, 3, "Push :: Execution Error - Variable Index [0,3] out of range [1,3]"},
        {"negative write", -2, true, 5, nullptr},
    };
    for (const Case& c : cases) {
        BytecodeGame game;
        Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
        BytecodeBuilder& a = create.Asm();
        const auto indexOf = [&] {
            create.PushVar(kLocal, "i");
            a.PushImmediate(5);
            a.Op(OP_MOD, VM_TYPE_INT32, VM_TYPE_VARIABLE);
            a.Op(OP_CONV, VM_TYPE_VARIABLE, VM_TYPE_INT32);
        };
        for (int32_t k = 0; k < c.arrayLength; ++k) {
            create.PushInt(7);
            a.PushImmediate(static_cast<int16_t>(k));
            create.PopVarArray(kLocal, "a");
        }
        // for (i = from; i <= 4; i += 1)
        create.PushInt(c.from).PopVar(kLocal, "i");
        const CodeLabel top = a.NewLabel();
        const CodeLabel done = WhileAtMost(create, kLocal, "i", 4, top);
        if (c.write) {
            create.PushVar(kLocal, "i");
            indexOf();
            create.PopVarArray(kLocal, "a");
        } else {
            indexOf();
            PrintLabelled(create.PushVarArray(kLocal, "a"), "element ");
        }
        create.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
        a.Branch(OP_B, top);
        a.Bind(done);
        PrintLabelled(create.PushVar(kLocal, "a").Call("array_length_1d", 1), "length ");
        a.PushImmediate(4);
        PrintLabelled(create.PushVarArray(kLocal, "a"), "last ");
        create.CallAndDrop("game_end", 0);
        game.AddRoom("rm_start", create.Index());

        const RunResult run = RunRunner(game.Build());
        ASSERT_TRUE(run.Exited()) << c.name << "\n" << run.Describe();
        if (c.error != nullptr) {
            EXPECT_NE(run.ExitCode(), 0) << c.name << "\n" << run.Describe();
            EXPECT_NE(run.log.find(c.error), std::string::npos) << c.name << "\n" << run.log;
            EXPECT_EQ(run.log.find("length "), std::string::npos) << c.name << "\n" << run.log;
        } else {
            EXPECT_EQ(run.ExitCode(), 0) << c.name << "\n" << run.Describe();
            ExpectLogLines(run, {"length 5", "last 4"});
        }
        if (!c.write && c.from > 0) ExpectLogLines(run, {"element 7", "element 7"});
    }
}

// A caller whose callee's callee runs off its end (no return) keeps its
// locals after the callee returns: the stretch of the loop that goes on after
// the innermost call ended returns into the caller as any return does.
TEST(InterpreterShapes, CallersKeepTheirLocalsAfterACalleeRanOffItsEnd)
{
    BytecodeGame game;
    // inner(): z = 1 (and no return)
    Code& inner = game.AddCode("gml_Script_inner");
    inner.PushInt(1).PopVar(kLocal, "z");
    game.AddScript("inner", inner.Index());
    // middle(): w = 2; inner(); return w + 3
    Code& middle = game.AddCode("gml_Script_middle");
    middle.PushInt(2).PopVar(kLocal, "w");
    middle.CallAndDrop("inner", 0);
    middle.PushVar(kLocal, "w").PushInt(3).Add().Ret();
    game.AddScript("middle", middle.Index());

    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    // x = 0; for (i = 1; i <= 3; i += 1) x = x + middle() + i
    create.PushInt(0).PopVar(kLocal, "x");
    create.PushInt(1).PopVar(kLocal, "i");
    const CodeLabel top = a.NewLabel();
    const CodeLabel done = WhileAtMost(create, kLocal, "i", 3, top);
    create.PushVar(kLocal, "x").Call("middle", 0).Add().PushVar(kLocal, "i").Add().PopVar(kLocal, "x");
    create.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
    a.Branch(OP_B, top);
    a.Bind(done);
    PrintLabelled(create.PushVar(kLocal, "x"), "x ");
    PrintLabelled(create.PushVar(kLocal, "i"), "i ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // (5 + 1) + (5 + 2) + (5 + 3)
    ExpectLogLines(run, {"x 21", "i 4"});
}

// with (oItem) bodies that create and destroy instances while the with
// walks the instances it gathered at its start: a destroyed one that has
// not had its turn yet is skipped, a created one waits for the next with,
// and each body still reads and writes its own instance's variable.
TEST(InterpreterShapes, WithBodiesThatCreateAndDestroyInstances)
{
    BytecodeGame game;
    Code& itemCreate = game.AddCode("gml_Object_oItem_Create_0");
    itemCreate.PushInt(0).PopVar(kSelf, "v");
    const int item = game.AddObject("oItem", {{ev_create, 0, itemCreate.Index()}});
    Code& create = game.AddCode("gml_RoomCC_rm_start_Create");
    BytecodeBuilder& a = create.Asm();
    // with (oItem) { v = v + 1 + x; if (x == 10) instance_create(99, 0, oItem);
    //                if (x == 0) with (oItem) if (x == 20) instance_destroy() }
    WithObject(create, item, [&] {
        create.PushVar(kSelf, "v").PushInt(1).Add().PushBuiltin("x").Add().PopVar(kSelf, "v");
        const CodeLabel notTen = a.NewLabel();
        create.PushBuiltin("x").PushInt(10).Compare(kEqual);
        a.Branch(OP_BF, notTen);
        create.PushInt(item).PushInt(0).PushInt(99).CallAndDrop("instance_create", 3);
        a.Bind(notTen);
        const CodeLabel notZero = a.NewLabel();
        create.PushBuiltin("x").PushInt(0).Compare(kEqual);
        a.Branch(OP_BF, notZero);
        WithObject(create, item, [&] {
            const CodeLabel keep = a.NewLabel();
            create.PushBuiltin("x").PushInt(20).Compare(kEqual);
            a.Branch(OP_BF, keep);
            create.CallAndDrop("instance_destroy", 0);
            a.Bind(keep);
        });
        a.Bind(notZero);
    });
    // Every item's v, and how many there are.
    WithObject(create, item, [&] {
        create.PushText("item ").PushBuiltin("x").Call("string", 1).Add().PushText(" ").Add();
        create.PushVar(kSelf, "v").Call("string", 1).Add().PrintTop();
    });
    PrintLabelled(create.PushInt(item).Call("instance_number", 1), "count ");
    create.CallAndDrop("game_end", 0);
    const int room = game.AddRoom("rm_start", create.Index());
    for (int k = 0; k < 3; ++k) game.AddInstance(room, item, 10 * k, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    for (const char* line : {"item 0 1", "item 10 11", "item 99 0", "count 3"}) {
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << line << "\n" << run.log;
    }
    EXPECT_EQ(run.log.find("item 20"), std::string::npos) << run.log;
}

TEST(InterpreterShapes, VariablesReadAroundBuiltInCallsSeeWhatTheCallsDid)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    // The object's toString: var old = global.g; delete global.g;
    // global.g = old + 100; return "xy"
    Code& text = game.AddCode("gml_Script_scr_text");
    text.PushVar(kGlobal, "g").PopVar(kLocal, "old");
    text.DeleteVar(kGlobal, "g").PopVar(kLocal, "deleted");
    text.PushVar(kLocal, "old").PushInt(100).Add().PopVar(kGlobal, "g");
    text.PushText("xy").Ret();
    const int textScript = game.AddScript("scr_text", text.Index());
    // scr_bump, through script_execute: var t = 999; v += 10; global.g += 1
    Code& bump = game.AddCode("gml_Script_scr_bump");
    bump.PushInt(999).PopVar(kLocal, "t");
    bump.PushVar(kSelf, "v").PushInt(10).Add().PopVar(kSelf, "v");
    bump.PushVar(kGlobal, "g").PushInt(1).Add().PopVar(kGlobal, "g");
    bump.PushInt(0).Ret();
    const int bumpScript = game.AddScript("scr_bump", bump.Index());

    Code& create = game.AddCode("gml_Object_oControl_Create_0");
    BytecodeBuilder& a = create.Asm();
    create.PushInt(0).PushText("k").Call("@@NewObject@@", 2).PopVar(kGlobal, "obj");
    create.PushInt(100000 + textScript).Call("@@script_ref@@", 1).PushVar(kGlobal, "obj").PopVarOn("toString");
    create.PushInt(0).PopVar(kSelf, "v");
    create.PushInt(0).PopVar(kGlobal, "g");
    create.PushInt(0).PopVar(kLocal, "t");
    create.PushInt(1).PopVar(kLocal, "i");
    const CodeLabel top = a.NewLabel();
    const CodeLabel done = WhileAtMost(create, kLocal, "i", 3, top);
    const auto addToT = [&](auto value) {
        create.PushVar(kLocal, "t");
        value();
        create.Add().PopVar(kLocal, "t");
    };
    addToT([&] { create.PushVar(kGlobal, "g").PushVar(kSelf, "v").Add(); });
    addToT([&] { create.PushVar(kLocal, "i").Call("string", 1).Call("string_length", 1); });
    addToT([&] { create.PushVar(kLocal, "i").Call("abs", 1).PushVar(kGlobal, "g").Add(); });
    addToT([&] { create.PushVar(kGlobal, "obj").Call("string", 1).Call("string_length", 1); });
    addToT([&] { create.PushVar(kGlobal, "g"); });
    create.PushInt(bumpScript).CallAndDrop("script_execute", 1);
    addToT([&] { create.PushVar(kSelf, "v").PushVar(kGlobal, "g").Add(); });
    create.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
    a.Branch(OP_B, top);
    a.Bind(done);
    PrintLabelled(create.PushVar(kLocal, "t"), "t ");
    PrintLabelled(create.PushVar(kGlobal, "g"), "global ");
    PrintLabelled(create.PushVar(kSelf, "v"), "self ");
    create.CallAndDrop("game_end", 0);
    const int control = game.AddObject("oControl", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), control);

    // The same loop, step by step.
    int64_t t = 0, g = 0, v = 0;
    for (int64_t i = 1; i <= 3; ++i) {
        t += g + v;
        t += 1;
        t += i + g;
        g += 100;
        t += 2;
        t += g;
        v += 10;
        g += 1;
        t += v + g;
    }
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"t " + std::to_string(t), "global " + std::to_string(g), "self " + std::to_string(v)});
}

}  // namespace
