// The global object of a script-object game (header info flag bit 15) played
// by the runner: the game's global variables and the global object's own
// properties (undefined, NaN, isNaN, parseInt, cv, global, ...) live in its
// cells side by side, one cell per name, whether a name is reached as a
// global variable or as a property of the global object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// prefix followed by the number (built by append: gcc's restrict check
// misfires on "text" + std::to_string).
std::string Numbered(const char* prefix, int n)
{
    std::string name = prefix;
    name += std::to_string(n);
    return name;
}

// Pushes the global object's property name (instance code -9 on the object).
Code& PushGlobalProperty(Code& code, const std::string& name)
{
    return code.Call("@@GlobalScope@@", 0).PushVarOn(name);
}

TEST(ScriptObjectGlobals, GlobalVariablesAndTheGlobalObjectsPropertiesKeepTheirOwnCells)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // More globals than the global object has properties of its own, so that
    // every one of those would meet a global if the numberings were shared.
    constexpr int kGlobals = 20;
    for (int i = 0; i < kGlobals; ++i) room.PushInt(100 + i).PopVar(kGlobal, Numbered("g", i));
    std::vector<std::string> expected;
    const auto printGlobals = [&](const std::string& label) {
        for (int i = 0; i < kGlobals; ++i) {
            PrintLabelled(room.PushVar(kGlobal, Numbered("g", i), i % 2 == 0), label);
            expected.push_back(label + Numbered("", 100 + i));
        }
    };
    printGlobals("set ");

    // The global object's own properties, read by name after the set-up.
    const std::vector<std::pair<std::string, std::string>> kinds = {
        {"undefined", "undefined"}, {"NaN", "number"},      {"Infinity", "number"}, {"isNaN", "function"},
        {"isFinite", "function"},   {"parseInt", "function"}, {"parseFloat", "function"},
        {"encodeURI", "function"},  {"cv", "object"},        {"global", "object"},   {"resource", "object"},
    };
    for (const auto& [name, kind] : kinds) {
        room.PushText(name + " ");
        PushGlobalProperty(room, name).Call("@@typeof@@", 1).Add().PrintTop();
        expected.push_back(name + " " + kind);
    }
    // parseInt("42") through the property, and isNaN(NaN).
    room.PushText("42").Call("@@GlobalScope@@", 0);
    PrintLabelled(PushGlobalProperty(room, "parseInt").CallValue(1), "parsed ");
    expected.push_back("parsed 42");
    PushGlobalProperty(room, "NaN").Call("@@GlobalScope@@", 0);
    PrintLabelled(PushGlobalProperty(room, "isNaN").CallValue(1), "isNaN ");
    expected.push_back("isNaN 1");

    // A global variable named like a property is that property, both ways.
    room.PushText("typeof global.parseInt ").PushVar(kGlobal, "parseInt").Call("@@typeof@@", 1).Add().PrintTop();
    expected.push_back("typeof global.parseInt function");
    room.PushInt(7).PopVar(kGlobal, "shared");
    PrintLabelled(PushGlobalProperty(room, "shared"), "by name ");
    expected.push_back("by name 7");

    // The variable built-ins find a global by its name.
    PrintLabelled(room.PushText("g3").Call("variable_global_get", 1), "get ");
    expected.push_back("get 103");
    room.PushInt(44).PushText("g4").CallAndDrop("variable_global_set", 2);
    PrintLabelled(room.PushVar(kGlobal, "g4"), "set by name ");
    expected.push_back("set by name 44");
    room.PushInt(104).PopVar(kGlobal, "g4");

    // New properties defined by name take cells no global holds.
    for (int i = 0; i < 6; ++i) {
        room.PushText("fresh").Call("@@GlobalScope@@", 0).PopVarOn(Numbered("p", i));
    }
    PrintLabelled(room.PushVar(kGlobal, "p3"), "p3 ");
    expected.push_back("p3 fresh");
    printGlobals("after ");
    room.PushText("undefined after ");
    PushGlobalProperty(room, "undefined").Call("@@typeof@@", 1).Add().PrintTop();
    expected.push_back("undefined after undefined");

    const int roomIndex = game.AddRoom("rm_start", room.Index());
    game.AddInstance(roomIndex, game.AddObject("oHero"));
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, expected);
}

}  // namespace
