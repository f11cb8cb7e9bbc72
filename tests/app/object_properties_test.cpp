// Properties read and written on an object value (instance code -9) by the
// runner executable in script-object games: a missing one reads as
// undefined, an instance's built-in variable goes through its accessor both
// ways, and a game whose variable counts include the two internal slots
// loads.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

TEST(ObjectProperties, AMissingPropertyReadsAsUndefined)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.Call("@@NewObject@@", 0).PopVar(kGlobal, "o");
    PrintLabelled(room.PushVar(kGlobal, "o").PushVarOn("nope").Call("@@typeof@@", 1), "typeof ");
    // [1, o.nope, null, 2].join("-")
    room.PushInt(2).Call("@@Null@@", 0).PushVar(kGlobal, "o").PushVarOn("nope").PushInt(1);
    room.Call("@@NewArray@@", 4).PopVar(kGlobal, "a");
    room.PushText("-").PushVar(kGlobal, "a").PushVar(kGlobal, "a").PushVarOn("join").CallValue(1);
    PrintLabelled(room, "joined ").CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", room.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"typeof undefined", "joined 1---2"});
}

TEST(ObjectProperties, AnInstancesBuiltinVariableReadAndWrittenAsAPropertyGoesThroughItsAccessor)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& create = game.AddCode("gml_Object_oHero_Create_0");
    create.PushInt(25).PopBuiltin("x");
    PrintLabelled(create.Call("@@This@@", 0).PushVarOn("x").Call("@@typeof@@", 1), "typeof ");
    PrintLabelled(create.Call("@@This@@", 0).PushVarOn("x"), "read ");
    create.PushInt(40).Call("@@This@@", 0).PopVarOn("x");
    PrintLabelled(create.PushBuiltin("x"), "x ");
    PrintLabelled(create.Call("@@This@@", 0).PushVarOn("x").Call("@@typeof@@", 1), "typeof after ");
    create.CallAndDrop("game_end", 0);
    const int hero = game.AddObject("oHero", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), hero);
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"typeof number", "read 25", "x 40", "typeof after number"});
}

// The VARI chunk's counts, overwritten in the built container.
void SetVariableCounts(std::vector<uint8_t>& bytes, uint32_t global, uint32_t instance)
{
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "VARI", 4) == 0) {
            std::memcpy(bytes.data() + at + 8, &global, 4);
            std::memcpy(bytes.data() + at + 12, &instance, 4);
            return;
        }
        at += 8 + length;
    }
    FAIL() << "no VARI chunk";
}

TEST(ObjectProperties, AScriptObjectGameCountingItsTwoInternalSlotsLoads)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    Code& create = game.AddCode("gml_Object_oHero_Create_0");
    create.PushInt(3).PopVar(kSelf, "hp");
    PrintLabelled(create.PushVar(kSelf, "hp"), "hp ");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oHero", {{ev_create, 0, create.Index()}}));
    std::vector<uint8_t> bytes = game.Build();
    // One VARI entry ("hp"): as a compiler counts it, one name after the two internal slots.
    SetVariableCounts(bytes, 0, 3);
    const RunResult run = RunRunner(bytes);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"hp 3"});
}

}  // namespace
