/*
 * Checks the global table that holds a name, a routine, an argument count and a flag for each
 * built-in function. The tests register entries one by one or as rows, look up an index by name,
 * and read an entry back by that index, which counts from 0 in order of registration. Since the
 * table outlives a test, the fixture frees it on both sides. Routines are only compared as
 * pointers, except in the test that loads a small bytecode game to see how its scripts take part
 * in the lookup. The last test captures the log lines of InitCVLFunctions.
 */
#include "runner/script/function_table.h"
#include "runner/engine/function_groups.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"

namespace {

using Code = BytecodeGame::Code;

// Empty bodies are enough, as the tests tell by the address which routine an entry holds.
void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineC(RValue&, CInstance*, CInstance*, int argc, RValue*) { (void)argc; }

// Numbered names; built with snprintf, as GCC 12 at -O3 warns falsely on
// "f" + std::to_string(i).
std::string Numbered(int i)
{
    // Room for any int: "f-2147483648" is 12 characters, 13 with the terminator.
    char name[16];
    std::snprintf(name, sizeof name, "f%d", i);
    return name;
}

class FunctionTable : public testing::Test {
protected:
    // Freeing before the test as well drops entries that tests outside this fixture may have left,
    // which would shift every index expected here.
    void SetUp() override { FunctionTable_Free(); }
    void TearDown() override { FunctionTable_Free(); }
};

TEST_F(FunctionTable, AddedEntriesAreFoundByIndexAndDescribedByGetInfo)
{
    // Add returns the new number of entries, not the index: "choose" is the second entry, so Add
    // gives 2 while its index is 1.
    EXPECT_EQ(FunctionTable_Add("abs", RoutineA, 1, 0), 1);
    EXPECT_EQ(FunctionTable_Add("choose", RoutineB, -1, 1), 2);

    int id = 99;
    ASSERT_TRUE(Function_Find("choose", &id));
    EXPECT_EQ(id, 1);

    const char* name = nullptr;
    TRoutine routine = nullptr;
    int arguments = 0;
    uint8_t flag = 0;
    Function_GetInfo(1, &name, &routine, &arguments, &flag);
    EXPECT_STREQ(name, "choose");
    EXPECT_EQ(routine, RoutineB);
    EXPECT_EQ(arguments, -1) << "choose takes any number of arguments";
    EXPECT_EQ(flag, 1);

    // Indices outside the table leave the outputs alone.
    name = "untouched";
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end.
    Function_GetInfo(2, &name, nullptr, nullptr, nullptr);
    Function_GetInfo(-1, &name, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "untouched");
}

TEST_F(FunctionTable, AFamilysRowsAreAppendedInTheirOrderAfterWhatIsThere)
{
    constexpr FunctionRegistration kRows[] = {
        {"row_one", RoutineA, 2, 0},
        {"row_any", RoutineB, -1, 1},
    };
    FunctionTable_Add("first", RoutineA, 0, 0);
    // AddAll also returns the total: one entry was there and two rows join it, giving 3. The
    // second row lands at index 1 + 1 = 2.
    EXPECT_EQ(FunctionTable_AddAll(kRows), 3);
    int id = -1;
    ASSERT_TRUE(Function_Find("row_any", &id));
    EXPECT_EQ(id, 2) << "rows follow the entries already registered, in table order";
    TRoutine routine = nullptr;
    int arguments = 0;
    uint8_t flag = 0;
    // A null output pointer means that the caller does not want that value; the others are still
    // filled.
    Function_GetInfo(2, nullptr, &routine, &arguments, &flag);
    EXPECT_EQ(routine, RoutineB);
    EXPECT_EQ(arguments, -1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(FunctionTable_AddAll({}), 3) << "no rows add nothing";
}

TEST_F(FunctionTable, MissingNamesAreNotFoundAndGiveMinusOne)
{
    FunctionTable_Add("abs", RoutineA, 1, 0);
    // The names cover a difference in case, a mere prefix of a registered name, an empty string
    // and null. The cast is needed because a braced list that mixes string literals with a bare
    // nullptr has no single element type to deduce.
    for (const char* name : {"ABS", "ab", "", static_cast<const char*>(nullptr)}) {
        // Starts at a value other than -1, so the check below proves that a failed lookup writes
        // its output.
        int id = 7;
        EXPECT_FALSE(Function_Find(name, &id)) << (name ? name : "(null)");
        EXPECT_EQ(id, -1);
    }
}

TEST_F(FunctionTable, ASecondRegistrationOfANameAddsAnEntryButLookupsFindTheFirst)
{
    FunctionTable_Add("x", RoutineA, 0, 0);
    FunctionTable_Add("x", RoutineB, 2, 0);
    EXPECT_EQ(FunctionTable_Count(), 2);
    int id = -1;
    ASSERT_TRUE(Function_Find("x", &id));
    EXPECT_EQ(id, 0);

    // Entry 1 has held RoutineB since its registration, so the effect of the call shows in entry
    // 0, which held RoutineA until now.
    Function_Replace("x", RoutineB);
    TRoutine first = nullptr;
    TRoutine second = nullptr;
    Function_GetInfo(0, nullptr, &first, nullptr, nullptr);
    Function_GetInfo(1, nullptr, &second, nullptr, nullptr);
    EXPECT_EQ(first, RoutineB) << "Function_Replace changes the first entry of the name";
    EXPECT_EQ(second, RoutineB);
}

TEST_F(FunctionTable, ReplaceKeepsIndexArgumentCountAndFlagAndIgnoresUnknownNames)
{
    FunctionTable_Add("ds_grid_set", RoutineA, 4, 1);
    Function_Replace("ds_grid_set", RoutineB);
    // An unknown name must neither add an entry nor touch another one: the count stays 1 and entry
    // 0 keeps RoutineB, not the RoutineA passed here.
    Function_Replace("no_such_function", RoutineA);

    int id = -1;
    ASSERT_TRUE(Function_Find("ds_grid_set", &id));
    EXPECT_EQ(id, 0);
    TRoutine routine = nullptr;
    int arguments = 0;
    uint8_t flag = 0;
    Function_GetInfo(0, nullptr, &routine, &arguments, &flag);
    EXPECT_EQ(routine, RoutineB);
    EXPECT_EQ(arguments, 4);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(FunctionTable_Count(), 1);
}

// A game whose script "abs" shadows the built-in of that name: its Create
// event's call of abs(-3) runs the script, which gives 7.
TEST_F(FunctionTable, TheLoadedGamesScriptsShadowBuiltInsOfTheSameName)
{
    BytecodeGame game;
    Code& first = game.AddCode("gml_Script_scr_first");
    first.PushInt(1).Ret();
    const int scrFirst = game.AddScript("scr_first", first.Index());
    Code& shadow = game.AddCode("gml_Script_abs");
    shadow.PushInt(7).Ret();
    const int absScript = game.AddScript("abs", shadow.Index());
    Code& create = game.AddCode("gml_Object_oCaller_Create_0");
    // The stored value tells which abs ran: the script gives 7, the built-in would give 3.
    create.PushInt(-3).Call("abs", 1).PopVar(kGlobal, "shadowed");
    create.PushInt(-3).Call("sign", 1).PopVar(kGlobal, "plain");
    // The instance placed in the room gets its Create event during the load, so both globals can
    // be read as soon as Load returns.
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oCaller", {{ev_create, 0, create.Index()}}));

    RunnerHarness harness;
    const LoadResult loaded = harness.Load(game.Build(), {"-headless"});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(harness.ReadGlobal("shadowed", value));
    EXPECT_EQ(RValue_ToReal(&value), 7.0) << "abs(-3) in the game's code runs the script abs";
    ASSERT_TRUE(harness.ReadGlobal("plain", value));
    EXPECT_EQ(RValue_ToReal(&value), -1.0) << "sign(-3) has no script of its name and runs the built-in";

    int executeIndex = -1;
    // Searches by index instead of calling Function_Find, because the answer of Function_Find for
    // this name is itself checked below.
    for (int i = 0; i < FunctionTable_Count() && executeIndex < 0; ++i) {
        const char* name = nullptr;
        Function_GetInfo(i, &name, nullptr, nullptr, nullptr);
        if (std::strcmp(name, "script_execute") == 0) executeIndex = i;
    }
    ASSERT_GE(executeIndex, 0) << "script_execute is registered";
    struct Case {
        const char* name;
        int id;
    } const cases[] = {
        {"abs", 100000 + absScript},
        {"scr_first", 100000 + scrFirst},
        {"script_execute", executeIndex},  // compiled mode: an ordinary built-in, not 499999
        {"scr_missing", -1},
    };
    for (const Case& c : cases) {
        // -2 is none of the expected results, so an output that was not written shows up even for
        // the missing name, which expects -1.
        int id = -2;
        EXPECT_EQ(Function_Find(c.name, &id), c.id >= 0) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
}

TEST_F(FunctionTable, GrowsByFiveHundredEntriesWhenFull)
{
    EXPECT_EQ(FunctionTable_Capacity(), 0);
    FunctionTable_Add("f0", RoutineA, 0, 0);
    EXPECT_EQ(FunctionTable_Capacity(), 500);
    // Adds f1 to f500 after f0, 501 entries in all. Each one gets its own number as argument
    // count, which lets the loop below recognise it after the growth.
    for (int i = 1; i < 501; ++i) FunctionTable_Add(Numbered(i).c_str(), RoutineA, i, 0);
    EXPECT_EQ(FunctionTable_Count(), 501);
    EXPECT_EQ(FunctionTable_Capacity(), 1000) << "the 501st entry grows the table a second time";

    // Entries made before the growth are intact after it.
    for (int i : {0, 250, 499, 500}) {
        // Index 499 is the last entry of the first block of 500 and index 500 the first one that
        // needed the second growth.
        int id = -1;
        ASSERT_TRUE(Function_Find(Numbered(i).c_str(), &id));
        EXPECT_EQ(id, i);
        int arguments = -2;
        Function_GetInfo(i, nullptr, nullptr, &arguments, nullptr);
        EXPECT_EQ(arguments, i);
    }
    FunctionTable_Free();
    EXPECT_EQ(FunctionTable_Count(), 0);
    EXPECT_EQ(FunctionTable_Capacity(), 0);
}

TEST_F(FunctionTable, NamesLongerThanSixtyThreeCharactersAreCut)
{
    const std::string longName(80, 'n');
    FunctionTable_Add(longName.c_str(), RoutineA, 0, 0);
    const char* name = nullptr;
    Function_GetInfo(0, &name, nullptr, nullptr, nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::strlen(name), 63u);
    int id = -1;
    // The entry is found by the 63 characters that were kept.
    EXPECT_TRUE(Function_Find(longName.substr(0, 63).c_str(), &id));
}

TEST_F(FunctionTable, ReleaseModeSwapsCheckedAndUncheckedRoutinesInPlace)
{
    // Both entries start with RoutineA, so a change in entry 0 alone can only come from the pair
    // registered for its name. The pair is given as checked routine first, unchecked second.
    FunctionTable_Add("vertex_position", RoutineA, 3, 0);
    FunctionTable_Add("ds_grid_get", RoutineA, 3, 0);
    EXPECT_TRUE(Function_SetReleaseModeRoutines("vertex_position", RoutineA, RoutineB));
    EXPECT_FALSE(Function_SetReleaseModeRoutines("draw_sprite", RoutineA, RoutineB)) << "not a release-mode built-in";

    // Reads the table anew on each call, since SetReleaseMode changes the entries in place.
    const auto routineOf = [](int index) {
        TRoutine routine = nullptr;
        Function_GetInfo(index, nullptr, &routine, nullptr, nullptr);
        return routine;
    };
    SetReleaseMode(true);
    EXPECT_TRUE(Function_ReleaseMode());
    EXPECT_EQ(routineOf(0), RoutineB) << "release mode: the unchecked vertex_position";
    EXPECT_EQ(routineOf(1), RoutineA) << "ds_grid_get has no registered pair and keeps its routine";
    SetReleaseMode(false);
    EXPECT_FALSE(Function_ReleaseMode());
    EXPECT_EQ(routineOf(0), RoutineA) << "back to the checked vertex_position";
    int id = -1;
    ASSERT_TRUE(Function_Find("vertex_position", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionTable, AFreedTableForgetsTheReleaseModePairsAndSwitch)
{
    FunctionTable_Add("vertex_position", RoutineA, 3, 0);
    Function_SetReleaseModeRoutines("vertex_position", RoutineA, RoutineB);
    SetReleaseMode(true);
    // The next turn of a relaunch registers its table afresh.
    FunctionTable_Free();
    EXPECT_FALSE(Function_ReleaseMode()) << "a new turn starts with the checks on";
    // RoutineC belongs to neither side of the old pair. Had the pair survived the free, switching
    // release mode on would put RoutineB into this entry.
    FunctionTable_Add("vertex_position", RoutineC, 3, 0);
    SetReleaseMode(true);
    TRoutine routine = nullptr;
    Function_GetInfo(0, nullptr, &routine, nullptr, nullptr);
    EXPECT_EQ(routine, RoutineC) << "no pair of the old turn is put in";
}

// At namespace scope so that a lambda without captures can append to it.
std::vector<std::string> g_Log;

TEST_F(FunctionTable, InitCVLFunctionsLogsEveryGroupInOrder)
{
    // The log outlives the test, so a repeated run in the same process would otherwise append to
    // the old lines.
    g_Log.clear();
    // emplace_back builds a string of its own from the view, so the log does not depend on how
    // long the caller's text lives.
    InitCVLFunctions([](std::string_view line) { g_Log.emplace_back(line); });
    // Nineteen group lines and a closing one; only the closing line carries a newline.
    const std::vector<std::string> expected = {
        "HighScore..", "Game..",     "Math..",     "Graphic..", "Action..",       "File..",      "Resource..",
        "Interaction..", "3D..",     "Particle..", "Misc..",    "DS..",           "Sound..",     "Physics..",
        "Gamepad..",   "Buffers..", "Networking..", "Shaders..", "Zorbit..",      "Fini\n"};
    EXPECT_EQ(g_Log, expected);
}

}  // namespace
