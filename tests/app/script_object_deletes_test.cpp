// delete of variables through self, other, the globals, the mixed codes (-6,
// -8), an object's instances and an instance value, played by the runner in
// script-object games: what each removes, the bool it leaves, and the errors
// of the deletes that cannot be done.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// "label <bool the delete left> <typeof of the variable after it>".
void Report(Code& code, const std::string& label, const std::function<void()>& del, const std::function<void()>& read)
{
    // The label goes on the stack first, so the bool that del leaves lands on top of it, is turned
    // into text and is joined on. read runs only after del, so the type is that of the variable
    // after the delete. A removed self.a prints "self 1 undefined".
    code.PushText(label + " ");
    del();
    code.Call("string", 1).Add().PushText(" ").Add();
    read();
    code.Call("@@typeof@@", 1).Add().PrintTop();
}

// The hero's first Step makes the variables, deletes them one scope at a time, logs each outcome
// and ends the game, so the expected lines come from one pass through the code.
TEST(ScriptObjectDeletes, EachScopeRemovesWhatItNamesAndLeavesItsBool)
{
    BytecodeGame game;
    // Without this flag a delete ends the game with an error, as the last case of the next test
    // shows.
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& thingCreate = game.AddCode("gml_Object_oThing_Create_0");
    thingCreate.PushInt(3).PopVar(kSelf, "t");
    // The index is needed before the Step code is built, since it serves there both as a variable
    // scope and as the target of the with.
    const int thing = game.AddObject("oThing", {{ev_create, 0, thingCreate.Index()}});

    Code& step = game.AddCode("gml_Object_oHero_Step_0");
    BytecodeBuilder& a = step.Asm();
    // Each delete below uses up a different one of these, so none depends on an earlier one. b is
    // left for the with block at the end.
    for (const char* name : {"a", "b", "c", "d", "e"}) step.PushInt(5).PopVar(kSelf, name);
    step.PushInt(6).PopVar(kGlobal, "g");
    // Read again after g is deleted, to show that only the named global goes.
    step.PushInt(9).PopVar(kGlobal, "kept");

    Report(step, "self", [&] { step.DeleteVar(kSelf, "a"); }, [&] { step.PushVar(kSelf, "a"); });
    // Never set: deleting a variable that is not there still leaves 1.
    Report(step, "absent", [&] { step.DeleteVar(kSelf, "never"); }, [&] { step.PushVar(kSelf, "never"); });
    Report(step, "mixed", [&] { step.DeleteVar(-6, "c"); }, [&] { step.PushVar(kSelf, "c"); });
    Report(step, "local-or-self", [&] { step.DeleteVar(-8, "d"); }, [&] { step.PushVar(kSelf, "d"); });
    // Here the instance is a value on the stack, not a scope code in the instruction.
    Report(step, "value", [&] { step.Call("@@This@@", 0).DeleteVarOn("e"); }, [&] { step.PushVar(kSelf, "e"); });
    Report(step, "global", [&] { step.DeleteVar(kGlobal, "g"); }, [&] { step.PushVar(kGlobal, "g"); });
    PrintLabelled(step.PushVar(kGlobal, "kept"), "kept ");
    // The global object's constants are not configurable, its functions are.
    Report(step, "NaN", [&] { step.DeleteVar(kGlobal, "NaN"); }, [&] { step.PushVar(kGlobal, "NaN"); });
    Report(step, "isNaN", [&] { step.DeleteVar(kGlobal, "isNaN"); }, [&] { step.PushVar(kGlobal, "isNaN"); });
    // A writable built-in variable stays.
    Report(step, "builtin", [&] { step.DeleteBuiltin("x"); }, [&] { step.PushBuiltin("x"); });
    // The type alone would not show a reset to 0, so the value is checked against the 32 the hero
    // is placed at.
    PrintLabelled(step.PushBuiltin("x"), "x ");
    Report(step, "object", [&] { step.DeleteVar(thing, "t"); }, [&] { step.PushVar(thing, "t"); });

    // with (oThing) { delete other.b }: other is the hero.
    const BytecodeBuilder::Label body = a.NewLabel();
    const BytecodeBuilder::Label end = a.NewLabel();
    a.PushImmediate(thing);
    // Goes to end when there are no instances. The branch at end returns to body for each further
    // instance, so with one oThing "other 1" is logged once.
    a.Branch(OP_PUSHENV, end);
    a.Bind(body);
    PrintLabelled(step.DeleteVar(kOther, "b"), "other ");
    a.Bind(end);
    a.Branch(OP_POPENV, body);
    // After the with, self is the hero again, which shows that the delete reached its b.
    PrintLabelled(step.PushVar(kSelf, "b").Call("@@typeof@@", 1), "hero b ");
    step.CallAndDrop("game_end", 0);

    const int hero = game.AddObject("oHero", {{ev_step, 0, step.Index()}});
    const int room = game.AddRoom("rm_start");
    game.AddInstance(room, hero, 32, 0);
    game.AddInstance(room, thing);
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"self 1 undefined", "absent 1 undefined", "mixed 1 undefined", "local-or-self 1 undefined",
                         "value 1 undefined", "global 1 undefined", "kept 9", "NaN 0 number",
                         "isNaN 1 undefined", "builtin 0 number", "x 32", "object 1 undefined", "other 1",
                         "hero b undefined"});
}

// Deletes that cannot be done end the game with the report of the store they
// stand for.
TEST(ScriptObjectDeletes, RefusedDeletesReportLikeTheirStores)
{
    // del is appended to a Create event that has already set a, and report is a part of the error
    // text to look for.
    struct Case {
        const char* what;
        bool scriptObjects;
        std::function<void(Code&)> del;
        const char* report;
    } const cases[] = {
        {"a read-only built-in", true, [](Code& c) { c.DeleteBuiltin("id"); },
         "Variable set failed id - read only variable?"},
        {"all instances", true, [](Code& c) { c.DeleteVar(kAll, "a"); },
         "Variable references invalid object (-3).a"},
        {"an object without instances", true, [](Code& c) { c.DeleteVar(7, "a"); },
         "Unable to find any instance for object index '7'"},
        {"a game without script objects", false, [](Code& c) { c.DeleteVar(kSelf, "a"); },
         "Attempting to set variable a to an invalid value"},
    };
    // Each case needs a game of its own, because the error ends the run.
    for (const Case& c : cases) {
        BytecodeGame game;
        if (c.scriptObjects) game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
        Code& create = game.AddCode("gml_Object_oHero_Create_0");
        create.PushInt(1).PopVar(kSelf, "a");
        c.del(create);
        // Reached only if the delete returns, so "survived" in the log means it was not refused.
        create.PrintTop().Print("survived");
        const int room = game.AddRoom("rm_start");
        game.AddInstance(room, game.AddObject("oHero", {{ev_create, 0, create.Index()}}));
        const RunResult run = RunRunner(game.Build());
        ASSERT_TRUE(run.Exited()) << c.what << "\n" << run.Describe();
        EXPECT_NE(run.ExitCode(), 0) << c.what << "\n" << run.Describe();
        // The streams are joined so that the check does not depend on which one carries the
        // report.
        const std::string all = run.log + run.out + run.err;
        EXPECT_NE(all.find(c.report), std::string::npos) << c.what << "\n" << run.Describe();
        EXPECT_EQ(run.log.find("survived"), std::string::npos) << c.what << "\n" << run.log;
    }
}

}  // namespace
