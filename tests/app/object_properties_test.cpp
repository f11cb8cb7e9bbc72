// Properties read and written on an object value (instance code -9) by the
// runner executable in script-object games: a missing one reads as
// undefined, an instance's built-in variable goes through its accessor both
// ways, and a game whose variable counts include the two internal slots
// loads. Also how a name given two VARI entries resolves.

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

// The VARI chunk's data (after its counts) and its entry count.
uint8_t* VariableEntries(std::vector<uint8_t>& bytes, uint32_t* count)
{
    for (size_t at = 8; at + 8 <= bytes.size();) {
        uint32_t length = 0;
        std::memcpy(&length, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, "VARI", 4) == 0) {
            *count = (length - 12) / 20;
            return bytes.data() + at + 8 + 12;
        }
        at += 8 + length;
    }
    *count = 0;
    return nullptr;
}

// A name in two VARI entries, one of kind -6 (a built-in's or any scope's) and
// one an instance slot, means what the first entry defines it as: first the
// -6 entry, "x" is the built-in for it and a slot for the other; first the
// slot, the -6 entry finds that slot too and the built-in x is not touched.
TEST(ObjectProperties, ANameWithTwoVariableEntriesMeansWhatTheFirstOneDefines)
{
    for (const bool slotFirst : {false, true}) {
        SCOPED_TRACE(slotFirst ? "the slot's entry first" : "the built-in's entry first");
        BytecodeGame game;
        Code& create = game.AddCode("gml_Object_oHero_Create_0");
        create.PushInt(7).PopVar(kSelf, "x");
        create.PushInt(25).PopBuiltin("x");
        PrintLabelled(create.PushBuiltin("x"), "any ");
        PrintLabelled(create.PushText("x").PushBuiltin("id").Call("variable_instance_get", 2), "built-in ");
        create.CallAndDrop("game_end", 0);
        game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oHero", {{ev_create, 0, create.Index()}}));
        std::vector<uint8_t> bytes = game.Build();
        uint32_t count = 0;
        uint8_t* entries = VariableEntries(bytes, &count);
        ASSERT_NE(entries, nullptr);
        // The writer puts the -6 entry of "x" first; the other "x" entry shares its name.
        int32_t first = -1, other = -1;
        for (uint32_t i = 0; i < count; ++i) {
            int32_t index = 0;
            std::memcpy(&index, entries + i * 20 + 8, 4);
            if (index == -6) first = static_cast<int32_t>(i);
        }
        ASSERT_GE(first, 0);
        for (uint32_t i = 0; i < count; ++i) {
            if (static_cast<int32_t>(i) != first && std::memcmp(entries + i * 20, entries + first * 20, 4) == 0) {
                other = static_cast<int32_t>(i);
            }
        }
        ASSERT_GT(other, first);
        if (slotFirst) {
            uint8_t kept[20];
            std::memcpy(kept, entries + first * 20, 20);
            std::memcpy(entries + first * 20, entries + other * 20, 20);
            std::memcpy(entries + other * 20, kept, 20);
        }
        const RunResult run = RunRunner(bytes);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"any 25", slotFirst ? "built-in 0" : "built-in 25"});
    }
}

}  // namespace
