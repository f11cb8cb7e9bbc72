// Event code's locals, which a run makes only when something first asks for
// them, and self's built-in variables, which the run loop reads and writes
// through their entries: both as the runner executable plays them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// scr_own(n): a = 100 (its own first local); return a + n.
void AddOwnLocals(BytecodeGame& game)
{
    Code& own = game.AddCode("gml_Script_scr_own");
    own.PushInt(100).PopVar(kLocal, "a");
    own.PushVar(kLocal, "a").PushBuiltin("argument0").Add().Ret();
    game.AddScript("scr_own", own.Index());
}

// scr_depth(n): t = n; if (n > 0) scr_depth(n - 1); return t.
void AddDepth(BytecodeGame& game)
{
    Code& depth = game.AddCode("gml_Script_scr_depth");
    BytecodeBuilder::Label done = depth.Asm().NewLabel();
    depth.PushBuiltin("argument0").PopVar(kLocal, "t");
    depth.PushBuiltin("argument0").PushInt(0).Compare(kGreater);
    depth.Asm().Branch(OP_BF, done);
    depth.PushBuiltin("argument0").PushInt(1).Sub().CallAndDrop("scr_depth", 1);
    depth.Asm().Bind(done);
    depth.PushVar(kLocal, "t").Ret();
    game.AddScript("scr_depth", depth.Index());
}

// An event's locals keep their values across everything that runs other code
// in between or reaches them from elsewhere: a script call with locals of its
// own, recursion, an event run nested inside (an instance made in the event),
// and a with over other instances, whose body reads and writes them.
TEST(EventLocals, EveryUseSeesTheRunningCodesOwnLocals)
{
    BytecodeGame game;
    AddOwnLocals(game);
    AddDepth(game);
    Code& other = game.AddCode("gml_Object_oOther_Create_0");
    other.PushInt(99).PopVar(kLocal, "a");
    PrintLabelled(other.PushVar(kLocal, "a"), "nested a ");
    const int oOther = game.AddObject("oOther", {{ev_create, 0, other.Index()}});

    Code& hero = game.AddCode("gml_Object_oHero_Create_0");
    BytecodeBuilder& a = hero.Asm();
    hero.PushInt(5).PopVar(kLocal, "a");
    PrintLabelled(hero.PushInt(1).Call("scr_own", 1), "own ");
    PrintLabelled(hero.PushVar(kLocal, "a"), "after call ");
    PrintLabelled(hero.PushInt(3).Call("scr_depth", 1), "depth ");
    hero.PushInt(oOther).PushInt(0).PushInt(7).CallAndDrop("instance_create", 3);
    PrintLabelled(hero.PushVar(kLocal, "a"), "after nested ");
    // with (oOther) a = a + x: the body's self is the other instance, its
    // locals still the event's.
    const BytecodeBuilder::Label body = a.NewLabel();
    const BytecodeBuilder::Label end = a.NewLabel();
    a.PushImmediate(oOther);
    a.Branch(OP_PUSHENV, end);
    a.Bind(body);
    hero.PushVar(kLocal, "a").PushBuiltin("x").Add().PopVar(kLocal, "a");
    a.Bind(end);
    a.Branch(OP_POPENV, body);
    PrintLabelled(hero.PushVar(kLocal, "a"), "after with ");
    // A local first made in the event's last stretch.
    hero.PushVar(kLocal, "a").PushInt(2).Mul().PopVar(kLocal, "b");
    PrintLabelled(hero.PushVar(kLocal, "b"), "late b ");
    hero.CallAndDrop("game_end", 0);
    const int oHero = game.AddObject("oHero", {{ev_create, 0, hero.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), oHero, 32, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"own 101", "after call 5", "depth 3", "nested a 99", "after nested 5", "after with 12",
                         "late b 24"});
}

// A read of a local the event never set is reported, naming it, also when it
// is the first thing to ask for the locals.
TEST(EventLocals, AnUnsetLocalIsReportedWhenItsReadMakesTheLocals)
{
    BytecodeGame game;
    Code& hero = game.AddCode("gml_Object_oHero_Create_0");
    PrintLabelled(hero.PushBuiltin("x"), "x ");
    hero.PushVar(kLocal, "never").PrintTop();
    hero.Print("read on");
    const int oHero = game.AddObject("oHero", {{ev_create, 0, hero.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), oHero, 3, 0);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), -1) << run.Describe();
    EXPECT_NE(FindLine(run.log, "x 3"), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("never"), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("not set before reading it"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("read on"), std::string::npos) << run.Describe();
}

// if (x <op> 5) print "T" else print "F", for every comparison, x below, at
// and above the constant, as bt and as bf: the joined read-compare-branch
// takes the branch the separate instructions take. hspeed is negated and
// stored through self, and a with reaches another instance's x.
TEST(EventLocals, SelfBuiltInsAreReadComparedAndWritten)
{
    struct Check {
        Comparison kind;
        bool (*holds)(int, int);
    } comparisons[] = {
        {kLess, [](int l, int r) { return l < r; }},         {kLessEqual, [](int l, int r) { return l <= r; }},
        {kEqual, [](int l, int r) { return l == r; }},       {kNotEqual, [](int l, int r) { return l != r; }},
        {kGreaterEqual, [](int l, int r) { return l >= r; }}, {kGreater, [](int l, int r) { return l > r; }},
    };
    BytecodeGame game;
    Code& hero = game.AddCode("gml_Object_oHero_Create_0");
    BytecodeBuilder& a = hero.Asm();
    std::vector<std::string> expected;
    for (const int x : {4, 5, 6}) {
        hero.PushInt(x).PopBuiltin("x");
        std::string line;
        for (const Check& c : comparisons) {
            for (const bool branchIfTrue : {true, false}) {
                const BytecodeBuilder::Label jump = a.NewLabel();
                const BytecodeBuilder::Label after = a.NewLabel();
                hero.PushBuiltin("x");
                a.PushImmediate(5);
                a.Op(OP_SET, VM_TYPE_INT32, VM_TYPE_VARIABLE, c.kind);
                a.Branch(branchIfTrue ? OP_BT : OP_BF, jump);
                hero.PushText("N").PopVar(kSelf, "mark");
                a.Branch(OP_B, after);
                a.Bind(jump);
                hero.PushText("J").PopVar(kSelf, "mark");
                a.Bind(after);
                if (line.empty()) hero.PushText("");
                else hero.PushVar(kSelf, "line");
                hero.PushVar(kSelf, "mark").Add().PopVar(kSelf, "line");
                line += c.holds(x, 5) == branchIfTrue ? "J" : "N";
            }
        }
        hero.PushVar(kSelf, "line").PrintTop();
        expected.push_back(line);
    }
    hero.PushReal(2.5).PopBuiltin("hspeed");
    hero.PushInt(0).PushBuiltin("hspeed").Sub().PopBuiltin("hspeed");
    PrintLabelled(hero.PushBuiltin("hspeed"), "hspeed ");
    expected.push_back("hspeed -2.50");
    hero.PushInt(1).PushInt(0).PushInt(40).CallAndDrop("instance_create", 3);
    const BytecodeBuilder::Label body = a.NewLabel();
    const BytecodeBuilder::Label end = a.NewLabel();
    a.PushImmediate(1);
    a.Branch(OP_PUSHENV, end);
    a.Bind(body);
    hero.PushBuiltin("x").PushInt(1).Add().PopBuiltin("x");
    PrintLabelled(hero.PushBuiltin("x"), "other x ");
    a.Bind(end);
    a.Branch(OP_POPENV, body);
    PrintLabelled(hero.PushBuiltin("x"), "own x ");
    expected.push_back("other x 41");
    expected.push_back("own x 6");
    hero.CallAndDrop("game_end", 0);
    const int oHero = game.AddObject("oHero", {{ev_create, 0, hero.Index()}});
    game.AddObject("oOther");
    game.AddInstance(game.AddRoom("rm_start"), oHero);

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, expected);
}

// A store into a read-only built-in and a read of one the instance cannot
// give are reported with the texts of the general path, at the code's name.
TEST(EventLocals, SelfBuiltInErrorsReadAsBefore)
{
    struct Case {
        const char* what;
        void (*access)(Code&);
        const char* report;
    } cases[] = {
        {"a store into id", [](Code& c) { c.PushInt(3).PopBuiltin("id"); },
         "Pop :: Execution Error - Variable set failed id - read only variable?"},
        {"a store into instance_count", [](Code& c) { c.PushInt(3).PopBuiltin("instance_count"); },
         "Variable set failed instance_count - read only variable?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        Code& hero = game.AddCode("gml_Object_oHero_Create_0");
        hero.Print("before");
        c.access(hero);
        hero.Print("carried on");
        const int oHero = game.AddObject("oHero", {{ev_create, 0, hero.Index()}});
        game.AddInstance(game.AddRoom("rm_start"), oHero);

        const RunResult run = RunRunner(game.Build());
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), -1) << run.Describe();
        EXPECT_NE(FindLine(run.log, "before"), std::string::npos) << run.Describe();
        EXPECT_EQ(run.log.find("carried on"), std::string::npos) << run.Describe();
        EXPECT_NE(run.log.find(c.report), std::string::npos) << run.Describe();
        EXPECT_NE(run.log.find("gml_Object_oHero_Create_0"), std::string::npos) << run.Describe();
    }
}

}  // namespace
