/*
 * Tests the registry that turns variable names into slots and ids and back. An id from 100000 up
 * is a slot plus 100000, and a lower one is an index into the built-in table. The registry, the
 * script-object switch, the running frame and the bytecode version are global state, so the
 * fixture loads a small game, saves what tests may change, empties the names, and puts the saved
 * values back in TearDown. Tests then define names, look them up by owner or debugger scope, and
 * load locals sections made in memory. The last test runs without a game.
 */
#include "runner/script/variable_registry.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/vm/vm_frame.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"

namespace {

// The registry inside a started game: the runner's start-up has registered
// the built-in variables, made the global object, loaded a script called
// scr_move and placed one instance of o_hero. Each test starts the names
// afresh; what it changes of the game (the script-object switch, the
// bytecode version, the running frame) is put back before the game ends.
class VariableRegistry : public testing::Test {
protected:
    // The game is loaded first because that fills the built-in table and makes the global object
    // and the instance that the lookups need. Freeing the registry comes after the load, since the
    // load has registered names of its own. ASSERT stops the set-up at the first failure, so the
    // later lines can rely on the pointers.
    void SetUp() override
    {
        BytecodeGame game;
        BytecodeGame::Code& move = game.AddCode("gml_Script_scr_move");
        move.Exit();
        game.AddScript("scr_move", move.Index());
        const int hero = game.AddObject("o_hero");
        m_heroId = game.AddInstance(game.AddRoom("rm_start"), hero);
        const LoadResult loaded = m_harness.Load(game.Build());
        ASSERT_TRUE(loaded.ok) << loaded.message;
        ASSERT_NE(g_pGlobal, nullptr);
        ASSERT_NE(Instance(), nullptr);
        // Saved before ScriptObjects(false) below. Taken after it, the value would be false
        // whatever the game had chosen, and TearDown would put back the wrong setting.
        m_scriptObjects = g_GCEnabled;
        m_bytecodeVersion = GameData_Get().header.bytecodeVersion;
        ScriptObjects(false);
        Code_Variable_Free();
        // Room for 4 globals and 4 instance names. The expected slots in the tests follow from
        // these counts: under the script-object runtime a new global that cannot have its own slot
        // goes to 4, the first one past them.
        Code_Variable_Init(4, 4, 0);
    }
    void TearDown() override
    {
        // FindByDebuggerScope points this at a frame on its own stack, which is gone by now, so it
        // must be cleared before the harness is destroyed and the game ends. Members are destroyed
        // after TearDown, so the harness sees the restored values.
        g_pCurrentFrame = nullptr;
        g_GCEnabled = m_scriptObjects;
        GameData_Get().header.bytecodeVersion = m_bytecodeVersion;
    }

    // A script-object game keeps its globals on the global object as properties.
    static void ScriptObjects(bool on) { g_GCEnabled = on; }
    static const ZBObjectBase* Global() { return g_pGlobal; }
    // Finds the instance by id at each call rather than keeping a pointer to it.
    const ZBObjectBase* Instance() const { return Instance_Find(m_heroId); }
    // The index of a built-in variable in the runner's table.
    static int BuiltIn(const char* name)
    {
        // A missing name gives a negative index, which is reported here and still returned. ASSERT
        // cannot be used in a function that returns a value.
        const int index = Variable_BuiltIn_Find(name);
        EXPECT_GE(index, 0) << name << " is a built-in variable";
        return index;
    }

    RunnerHarness m_harness;
    int m_heroId = -1;
    bool m_scriptObjects = false;
    uint8_t m_bytecodeVersion = 0;
};

// Builds a locals section from {code name offset, {name offsets}} records.
std::vector<uint8_t> LocalsSection(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& records)
{
    // The layout is a record count, then for each record its local count and code name offset,
    // then an index and a name offset for each local, all 32-bit. One record with two names takes
    // 4 + 8 + 2 * 8 = 28 bytes. MalformedLocalsSections patches bytes by position, so a change of
    // layout here must be carried over there.
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v) {
        // The low byte goes first, so 10 becomes 0a 00 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(records.size()));
    for (const auto& [code, names] : records) {
        u32(static_cast<uint32_t>(names.size()));
        u32(code);
        for (size_t j = 0; j < names.size(); ++j) {
            u32(static_cast<uint32_t>(j));
            u32(names[j]);
        }
    }
    return bytes;
}

// Offsets 11 and 999 must stay out of this table, because the malformed sections use them as bad
// offsets.
const std::map<uint32_t, const char*> kTexts = {
    {10, "gml_Object_o_hero_Step_0"}, {20, "i"}, {30, "dx"}, {40, "cvl_Script_scr_move"}, {50, "speed_local"}};

// An unknown offset answers null, which is how the loader learns that a name offset is bad.
const char* TextAt(uint32_t offset)
{
    auto it = kTexts.find(offset);
    return it != kTexts.end() ? it->second : nullptr;
}

TEST_F(VariableRegistry, DefineByKind)
{
    // The rows run in order against one registry, so the VARIABLE_KIND_ANY rows find what earlier
    // rows defined and ignore their own index: hp answers 100002 although 0 is passed. For
    // 2147483600, adding 100000 would pass the int limit of 2147483647, so it is refused. An
    // instance slot of 10000000 is accepted, while a global slot of 2000000000 is not.
    struct Case {
        const char* name;
        int kind;
        int index;
        int id;
    } const cases[] = {
        {"g_lives", VARIABLE_KIND_GLOBAL, 0, 100000},
        {"g_far", VARIABLE_KIND_GLOBAL, 9, 100009},
        {"hp", VARIABLE_KIND_INSTANCE, 2, 100002},
        {"arguments", VARIABLE_KIND_INSTANCE, 10000000, 10100000},
        {"tmp", VARIABLE_KIND_LOCAL, 5, 100005},
        {"x", VARIABLE_KIND_ANY, 0, BuiltIn("x")},
        {"g_lives", VARIABLE_KIND_ANY, 0, 100000},
        {"hp", VARIABLE_KIND_ANY, 0, 100002},
        {"never_defined", VARIABLE_KIND_ANY, 0, -1},
        {"bad_global", VARIABLE_KIND_GLOBAL, -1, -1},
        {"huge_global", VARIABLE_KIND_GLOBAL, 2000000000, -1},
        {"overflowing", VARIABLE_KIND_INSTANCE, 2147483600, -1},
        {nullptr, VARIABLE_KIND_GLOBAL, 1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code_Variable_Define(c.name, c.kind, c.index), c.id)
            << "defining '" << (c.name ? c.name : "(null)") << "' as kind " << c.kind << " at " << c.index;
    }
    EXPECT_EQ(Code_Variable_FindGlobal("g_far"), 9) << "a global defined past the count grows the list";
    EXPECT_EQ(Code_Variable_FindInstance("hp"), 2);
    EXPECT_EQ(Code_Variable_FindInstance("arguments"), 10000000);
    // Defining tmp still answered 100005; the id is worked out from the index and nothing is kept.
    EXPECT_EQ(Code_Variable_FindGlobal("tmp"), -1) << "a local definition stores nothing";
    EXPECT_EQ(Code_Variable_FindInstance("tmp"), -1);
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 10100000), "arguments")
        << "a slot past the instance list is named through the map";
}

TEST_F(VariableRegistry, CompiledVariablesShareTheirSlotAsInstanceAndGlobal)
{
    const char* names[] = {"life", "coins", "level"};
    // The same definitions must give the same slots under both runtimes, although they reach them
    // differently: with script objects on, a global takes the slot of the instance name.
    for (const bool scriptObjects : {false, true}) {
        ScriptObjects(scriptObjects);
        // Empties the registry, so that names from the first pass cannot answer for the second.
        Code_Variable_Init(4, 4, 0);
        for (int i = 0; i < 3; ++i) {
            // The instance entry comes first, so its name already holds slot i when the global
            // entry arrives.
            Code_Variable_Define(names[i], VARIABLE_KIND_INSTANCE, i);
            EXPECT_EQ(Code_Variable_Define(names[i], VARIABLE_KIND_GLOBAL, i), 100000 + i) << scriptObjects;
        }
        // The link's globals past its instance names keep their slots.
        EXPECT_EQ(Code_Variable_Define("bonus", VARIABLE_KIND_GLOBAL, 4), 100004) << scriptObjects;
        for (int i = 0; i < 3; ++i) {
            // Lookup answers the bare slot, here i, while Define answers the id, 100000 + i.
            EXPECT_EQ(Code_Variable_Lookup(Global(), names[i]), i) << names[i] << " on the global object";
            EXPECT_EQ(Code_Variable_Lookup(Instance(), names[i]), i) << names[i] << " on an instance";
            EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100000 + i), names[i]);
            EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100000 + i), names[i]);
        }
    }
}

// Under the script-object runtime the global object's own properties are
// named through the instance names, so globals take their slots from there
// too, in whatever order the entries come.
TEST_F(VariableRegistry, ScriptObjectGlobalsTakeTheirNamesInstanceSlot)
{
    // Switched on before the first definition, because the switch decides which names a global
    // definition consults.
    ScriptObjects(true);
    Code_Variable_Define("arguments", VARIABLE_KIND_INSTANCE, 10000000);
    // The order of the rows matters. When lives asks for global slot 0, hp already holds instance
    // slot 0, so lives is moved to 4; the instance entry after it asks for 1 and is given the same
    // 4, which leaves 1 free for speed.
    struct Case {
        const char* name;
        int kind;
        int index;
        int id;
    } const cases[] = {
        {"hp", VARIABLE_KIND_INSTANCE, 0, 100000},
        {"hp", VARIABLE_KIND_GLOBAL, 2, 100000},           // the instance slot, not global slot 2
        {"lives", VARIABLE_KIND_GLOBAL, 0, 100004},        // new: past the instance count of 4
        {"lives", VARIABLE_KIND_INSTANCE, 1, 100004},      // an instance entry after it agrees
        {"speed", VARIABLE_KIND_INSTANCE, 1, 100001},
        {"far", VARIABLE_KIND_GLOBAL, 6, 100006},          // free past the instance names: kept
        {"lives", VARIABLE_KIND_ANY, VARIABLE_KIND_ANY, 100004},
        {"arguments", VARIABLE_KIND_GLOBAL, 3, 10100000},  // kept in the map only
        {"bad", VARIABLE_KIND_GLOBAL, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code_Variable_Define(c.name, c.kind, c.index), c.id) << c.name << " as kind " << c.kind;
    }
    EXPECT_EQ(Code_Variable_Lookup(Global(), "lives"), 4);
    EXPECT_EQ(Code_Variable_Lookup(Instance(), "lives"), 4);
    // The highest listed slot is 6, held by far, so the new name gets 7 although 5 is still
    // unused. The 10000000 of arguments does not count, since it is in the map only.
    EXPECT_EQ(Code_Variable_LookupOrAdd(Global(), "isNaN"), 7) << "a property by name meets no global's slot";
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100004), "lives");
    // Slot 2 is what the global entry for hp asked for. It was given 0 instead, so 2 must stay
    // nameless.
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100002), "<unknown variable>");
    EXPECT_EQ(Code_Variable_FindGlobal("arguments"), -1);

    // The switch is turned off without a new Init, so the names above are still there. Now hp can
    // move from 0 to 3, because the slot in the entry is taken as it stands.
    ScriptObjects(false);
    EXPECT_EQ(Code_Variable_Define("plain", VARIABLE_KIND_GLOBAL, 2), 100002) << "other games keep the entry's slot";
    EXPECT_EQ(Code_Variable_Define("hp", VARIABLE_KIND_INSTANCE, 3), 100003);
}

TEST_F(VariableRegistry, OldLayoutNamesAndIdOf)
{
    // Names are numbered in the order they arrive, from 100000 up, and adding a known one appends
    // nothing: b still gets 100001.
    EXPECT_EQ(Code_Variable_AddName("a"), 100000);
    EXPECT_EQ(Code_Variable_AddName("b"), 100001);
    EXPECT_EQ(Code_Variable_AddName("a"), 100000) << "a known name keeps its id";
    EXPECT_EQ(Code_Variable_IdOf("score"), BuiltIn("score")) << "a built-in variable answers its table index";
    // An unknown name is added by the question itself, so c takes the third id.
    EXPECT_EQ(Code_Variable_IdOf("c"), 100002);
    EXPECT_EQ(Code_Variable_IdOf(nullptr), -1);

    // With version 14 names come from the plain list that AddName fills, here a, b and c, so
    // 100001 is b and 100003 is past the end. TearDown restores the version.
    GameData_Get().header.bytecodeVersion = 14;
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100001), "b");
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100003), "<unknown variable>");
}

TEST_F(VariableRegistry, LookupOrAddGivesNewNamesTheNextFreeSlot)
{
    Code_Variable_Define("g0", VARIABLE_KIND_GLOBAL, 0);
    Code_Variable_Define("g1", VARIABLE_KIND_GLOBAL, 1);
    // Lookup must come before LookupOrAdd here: it answers -1 and adds nothing, which the slot 2
    // given next confirms, as g0 and g1 hold 0 and 1.
    EXPECT_EQ(Code_Variable_Lookup(Global(), "fresh"), -1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(Global(), "fresh"), 2) << "the next free global slot";
    EXPECT_EQ(Code_Variable_LookupOrAdd(Global(), "fresh"), 2) << "asking again gives the same slot";
    EXPECT_EQ(Code_Variable_FindInstance("fresh"), -1) << "a new global is not an instance name";

    // Instance names are counted apart from globals. With i0 in slot 0 the new name gets 1,
    // although global slot 1 belongs to g1.
    Code_Variable_Define("i0", VARIABLE_KIND_INSTANCE, 0);
    EXPECT_EQ(Code_Variable_LookupOrAdd(Instance(), "mine"), 1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(Instance(), "mine"), 1);
    EXPECT_EQ(Code_Variable_FindInstance("mine"), 1);
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100001), "mine");

    // From here the global object is answered from the instance names: mine is found at 1, g0 is
    // no longer found, and newer gets 2, after i0 and mine.
    ScriptObjects(true);
    EXPECT_EQ(Code_Variable_Lookup(Global(), "mine"), 1)
        << "under the script-object runtime the global object uses the instance names";
    EXPECT_EQ(Code_Variable_Lookup(Global(), "g0"), -1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(Global(), "newer"), 2);
    EXPECT_EQ(Code_Variable_LookupOrAdd(nullptr, nullptr), -1);
}

TEST_F(VariableRegistry, FindByDebuggerScope)
{
    // The name has slot 3 as a global and slot 1 as an instance variable, so the id that comes
    // back tells which list answered.
    Code_Variable_Define("shared", VARIABLE_KIND_GLOBAL, 3);
    Code_Variable_Define("shared", VARIABLE_KIND_INSTANCE, 1);
    Code_Variable_Define("only_global", VARIABLE_KIND_GLOBAL, 0);
    // Gives the step code two locals, i at 0 and dx at 1.
    std::vector<uint8_t> section = LocalsSection({{10, {20, 30}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(section.data(), section.size(), TextAt, nullptr));

    // Scope 0 searches globals and built-ins, 1 instance names, 2 the locals of the running code,
    // and 3 several of them: shared answers its instance id there, and only_global is still found.
    // Local and instance ids overlap, so 100001 means dx in one row and shared in another. Scope 7
    // finds nothing.
    struct Case {
        const char* name;
        int scope;
        const char* running;
        int result;
    } const cases[] = {
        {"y", 0, nullptr, BuiltIn("y")},
        {"shared", 0, nullptr, 100003},
        {"shared", 1, nullptr, 100001},
        {"shared", 3, nullptr, 100001},
        {"only_global", 1, nullptr, -1},
        {"only_global", 3, nullptr, 100000},
        {"dx", 2, "gml_Object_o_hero_Step_0", 100001},
        {"dx", 3, "gml_Object_o_hero_Step_0", 100001},
        {"dx", 2, nullptr, -1},
        {"dx", 2, "gml_Script_other", -1},
        {"dx", 1, "gml_Object_o_hero_Step_0", -1},
        {"shared", 7, nullptr, -1},
    };
    VMFrame running;
    for (const Case& c : cases) {
        running.m_name = c.running;
        // Scope 2 depends on this pointer. With no frame, or with code that has no locals record,
        // dx must not be found.
        g_pCurrentFrame = c.running != nullptr ? &running : nullptr;
        EXPECT_EQ(Code_Variable_Find(c.name, c.scope), c.result)
            << "finding '" << c.name << "' in scope " << c.scope << " while running " << (c.running ? c.running : "nothing");
    }
}

TEST_F(VariableRegistry, NamesOfIdsByKind)
{
    Code_Variable_Define("g0", VARIABLE_KIND_GLOBAL, 0);
    Code_Variable_Define("i0", VARIABLE_KIND_INSTANCE, 0);
    // Both names claim slot 50, which lies past the 4 listed slots and is named through the map;
    // the later definition wins. Then moved goes from 60 to 61, and its old slot must lose the
    // name.
    Code_Variable_Define("first_far", VARIABLE_KIND_INSTANCE, 50);
    Code_Variable_Define("second_far", VARIABLE_KIND_INSTANCE, 50);
    Code_Variable_Define("moved", VARIABLE_KIND_INSTANCE, 60);
    Code_Variable_Define("moved", VARIABLE_KIND_INSTANCE, 61);
    std::vector<uint8_t> section = LocalsSection({{10, {20, 30}}, {40, {50}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(section.data(), section.size(), TextAt, nullptr));

    // Ids below 100000 are looked up in the built-in table whatever the kind, down to the lowest
    // int, which is written as -2147483647 - 1 because 2147483648 does not fit an int. The kinds
    // -9, -11 and 100005 are answered from the instance names, and -12 from the locals of the
    // given code.
    struct Case {
        const char* code;
        int kind;
        int id;
        const char* name;
    } const cases[] = {
        {nullptr, VARIABLE_KIND_GLOBAL, BuiltIn("y"), "y"},
        {nullptr, VARIABLE_KIND_GLOBAL, 99999, "<unknown built-in variable>"},
        {nullptr, VARIABLE_KIND_GLOBAL, 100000, "g0"},
        {nullptr, VARIABLE_KIND_GLOBAL, 100001, "<unknown variable>"},
        {nullptr, VARIABLE_KIND_INSTANCE, 100000, "i0"},
        {nullptr, -9, 100000, "i0"},
        {nullptr, -11, 100000, "i0"},
        {nullptr, 100005, 100000, "i0"},
        {nullptr, VARIABLE_KIND_INSTANCE, 100050, "second_far"},
        {nullptr, VARIABLE_KIND_INSTANCE, 100061, "moved"},
        {nullptr, VARIABLE_KIND_INSTANCE, 100060, "<unknown variable>"},
        {nullptr, VARIABLE_KIND_INSTANCE, 100099, "<unknown variable>"},
        {nullptr, -3, 100000, "<unknown variable>"},
        {"gml_Object_o_hero_Step_0", VARIABLE_KIND_LOCAL, 100001, "dx"},
        {"gml_Object_o_hero_Step_0", -12, 100000, "i"},
        {"gml_Object_o_hero_Step_0", VARIABLE_KIND_LOCAL, 100002, "<unknown variable>"},
        {"gml_Object_no_locals", VARIABLE_KIND_LOCAL, 100000, "<unknown variable>"},
        {"scr_move", VARIABLE_KIND_LOCAL, 100000, "<unknown variable>"},
        {nullptr, VARIABLE_KIND_LOCAL, 100000, "<unknown variable>"},
        {nullptr, VARIABLE_KIND_INSTANCE, -2147483647 - 1, "<unknown built-in variable>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Code_Variable_GetName(c.code, c.kind, c.id), c.name)
            << "name of id " << c.id << " as kind " << c.kind << " in " << (c.code ? c.code : "no code");
    }
    // GetNameByScope does not consult the built-in table for an instance id below 100000, so the
    // text differs from the one GetName gives for 99999.
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 99999), "<unknown variable>");

    // The same question was asked in the table with the switch off and found no name.
    ScriptObjects(true);
    EXPECT_EQ(Code_Variable_GetName("scr_move", VARIABLE_KIND_LOCAL, 100000), "speed_local")
        << "under the script-object runtime a script's locals are found under cvl_Script_<name>";
}

TEST_F(VariableRegistry, MalformedLocalsSectionsChangeNothing)
{
    // A valid section is loaded first, so that the checks in the loop can tell kept locals from
    // lost ones.
    std::vector<uint8_t> good = LocalsSection({{10, {20, 30}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(good.data(), good.size(), TextAt, nullptr));

    std::vector<uint8_t> truncated = good;
    // Leaves the last name offset half there, so the fault shows only after the header and the
    // first local have been read.
    truncated.resize(truncated.size() - 2);
    std::vector<uint8_t> hugeCount = {0xff, 0xff, 0xff, 0xff};
    std::vector<uint8_t> hugeLocals = LocalsSection({{10, {20}}});
    // Bytes 4 to 7 hold the local count of the first record, after the 4-byte record count.
    // Setting the two low bytes turns 1 into 65535.
    hugeLocals[4] = 0xff;
    hugeLocals[5] = 0xff;
    std::vector<uint8_t> badCode = LocalsSection({{11, {20}}});
    // The first name is good and the second is bad, so a loader that stored names as it read them
    // would already have changed the registry.
    std::vector<uint8_t> badName = LocalsSection({{10, {20, 999}}});
    std::vector<uint8_t> empty;
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        const char* reason;
    } const cases[] = {
        {"truncated", &truncated, "past the end"},
        {"huge record count", &hugeCount, "claims 4294967295 records"},
        {"huge local count", &hugeLocals, "past the end"},
        {"bad code name offset", &badCode, "bad code name offset 11"},
        {"bad local name offset", &badName, "bad name offset 999"},
        {"empty", &empty, "too short"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Code_Variable_LoadLocals(c.bytes->data(), c.bytes->size(), TextAt, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": the error was '" << error << "'";
        EXPECT_EQ(Code_Variable_GetNameByScope("gml_Object_o_hero_Step_0", VARIABLE_KIND_LOCAL, 100001), "dx")
            << c.what << ": the previous locals must stay";
    }
    EXPECT_FALSE(Code_Variable_LoadLocals(nullptr, 0, TextAt, nullptr));
}

TEST_F(VariableRegistry, InitStartsAFreshGame)
{
    Code_Variable_Define("g0", VARIABLE_KIND_GLOBAL, 0);
    Code_Variable_Define("i0", VARIABLE_KIND_INSTANCE, 0);
    Code_Variable_Init(2, 2, 0);
    EXPECT_EQ(Code_Variable_FindGlobal("g0"), -1);
    EXPECT_EQ(Code_Variable_FindInstance("i0"), -1);
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100000), "<unknown variable>");

    // The capacity is 2, so slot 2 is outside the list. The list itself is still empty, and the
    // next added name gets slot 0.
    Code_Variable_Define("past_capacity", VARIABLE_KIND_INSTANCE, 2);
    EXPECT_EQ(Code_Variable_LookupOrAdd(Instance(), "appended"), 0)
        << "a definition past the instance capacity lives in the map only";
    // One count is negative and the other is 2^30. Both are brought into range, and a definition
    // at slot 3 still works afterwards.
    Code_Variable_Init(-5, 1 << 30, 0);
    EXPECT_EQ(Code_Variable_Define("clamped", VARIABLE_KIND_INSTANCE, 3), 100003);
}

// A plain TEST, not the fixture, because it needs a process in which no game is running. The two
// ASSERTs check that, since other tests in the same program may have run first.
TEST(VariableRegistryWithoutAGame, AnswersAsIfNothingWereThere)
{
    ASSERT_EQ(Variable_BuiltIn_Count(), 0) << "no game has registered its built-in variables";
    ASSERT_EQ(g_pCurrentFrame, nullptr);
    Code_Variable_Free();
    EXPECT_EQ(Code_Variable_IdOf("x"), 100000) << "with no built-in table every name is a variable";
    EXPECT_EQ(Code_Variable_GetName(nullptr, VARIABLE_KIND_GLOBAL, 7), "<unknown built-in variable>");
    // Slot 0 is free although x has been added, because IdOf put x on the plain name list and not
    // among the instance names.
    EXPECT_EQ(Code_Variable_LookupOrAdd(nullptr, "v"), 0) << "no global object: instance names";
    EXPECT_EQ(Code_Variable_Find("v", 2), -1) << "no code runs";
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100000), "x")
        << "with no game header the old layout's plain name list names the id";
    // The registry outlives the test, so its names are dropped here for whatever runs next.
    Code_Variable_Free();
}

}  // namespace
