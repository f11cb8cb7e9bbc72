#include "runner/script/variable_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A stand-in world around the registry: a three-entry built-in table, one
// global object, a switchable script-object runtime, a running code name and
// one script called "scr_move".
struct World {
    static inline bool scriptObjects = false;
    static inline const char* runningCode = nullptr;
    static inline int bytecodeVersion = 17;
    static inline int globalObjectTag = 0;
    static inline int instanceTag = 0;

    static const ZBObjectBase* Global() { return reinterpret_cast<const ZBObjectBase*>(&globalObjectTag); }
    static const ZBObjectBase* Instance() { return reinterpret_cast<const ZBObjectBase*>(&instanceTag); }

    static VariableRegistryLinks Links()
    {
        VariableRegistryLinks links;
        links.builtInFind = [](const char* name) {
            const char* const table[] = {"x", "y", "score"};
            for (int i = 0; i < 3; ++i) {
                if (std::strcmp(table[i], name) == 0) return i;
            }
            return -1;
        };
        links.builtInGetName = [](int index) -> const char* {
            const char* const table[] = {"x", "y", "score"};
            return index >= 0 && index < 3 ? table[index] : "<unknown built-in variable>";
        };
        links.isGlobalObject = [](const ZBObjectBase* object) { return object == Global(); };
        links.scriptObjectRuntime = [] { return scriptObjects; };
        links.runningCodeName = [] { return runningCode; };
        links.scriptName = [](const char* name) -> const char* {
            return std::strcmp(name, "scr_move") == 0 ? "scr_move" : nullptr;
        };
        links.bytecodeVersion = [] { return bytecodeVersion; };
        return links;
    }
};

class VariableRegistry : public testing::Test {
protected:
    void SetUp() override
    {
        World::scriptObjects = false;
        World::runningCode = nullptr;
        World::bytecodeVersion = 17;
        Code_Variable_Free();
        Code_Variable_SetLinks(World::Links());
        Code_Variable_Init(4, 4, 0);
    }
    void TearDown() override
    {
        Code_Variable_Free();
        Code_Variable_SetLinks(Code_Variable_DefaultLinks());
    }
};

// Builds a locals section from {code name offset, {name offsets}} records.
std::vector<uint8_t> LocalsSection(const std::vector<std::pair<uint32_t, std::vector<uint32_t>>>& records)
{
    std::vector<uint8_t> bytes;
    auto u32 = [&](uint32_t v) {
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

const std::map<uint32_t, const char*> kTexts = {
    {10, "gml_Object_o_hero_Step_0"}, {20, "i"}, {30, "dx"}, {40, "cvl_Script_scr_move"}, {50, "speed_local"}};

const char* TextAt(uint32_t offset)
{
    auto it = kTexts.find(offset);
    return it != kTexts.end() ? it->second : nullptr;
}

TEST_F(VariableRegistry, DefineByKind)
{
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
        {"x", VARIABLE_KIND_ANY, 0, 0},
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
    EXPECT_EQ(Code_Variable_FindGlobal("tmp"), -1) << "a local definition stores nothing";
    EXPECT_EQ(Code_Variable_FindInstance("tmp"), -1);
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 10100000), "arguments")
        << "a slot past the instance list is named through the map";
}

TEST_F(VariableRegistry, CompiledVariablesShareTheirSlotAsInstanceAndGlobal)
{
    const char* names[] = {"life", "coins", "level"};
    for (const bool scriptObjects : {false, true}) {
        World::scriptObjects = scriptObjects;
        Code_Variable_Init(4, 4, 0);
        for (int i = 0; i < 3; ++i) {
            Code_Variable_Define(names[i], VARIABLE_KIND_INSTANCE, i);
            EXPECT_EQ(Code_Variable_Define(names[i], VARIABLE_KIND_GLOBAL, i), 100000 + i) << scriptObjects;
        }
        // The link's globals past its instance names keep their slots.
        EXPECT_EQ(Code_Variable_Define("bonus", VARIABLE_KIND_GLOBAL, 4), 100004) << scriptObjects;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Code_Variable_Lookup(World::Global(), names[i]), i) << names[i] << " on the global object";
            EXPECT_EQ(Code_Variable_Lookup(World::Instance(), names[i]), i) << names[i] << " on an instance";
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
    World::scriptObjects = true;
    Code_Variable_Define("arguments", VARIABLE_KIND_INSTANCE, 10000000);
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
    EXPECT_EQ(Code_Variable_Lookup(World::Global(), "lives"), 4);
    EXPECT_EQ(Code_Variable_Lookup(World::Instance(), "lives"), 4);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Global(), "isNaN"), 7) << "a property by name meets no global's slot";
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100004), "lives");
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100002), "<unknown variable>");
    EXPECT_EQ(Code_Variable_FindGlobal("arguments"), -1);

    World::scriptObjects = false;
    EXPECT_EQ(Code_Variable_Define("plain", VARIABLE_KIND_GLOBAL, 2), 100002) << "other games keep the entry's slot";
    EXPECT_EQ(Code_Variable_Define("hp", VARIABLE_KIND_INSTANCE, 3), 100003);
}

TEST_F(VariableRegistry, OldLayoutNamesAndIdOf)
{
    EXPECT_EQ(Code_Variable_AddName("a"), 100000);
    EXPECT_EQ(Code_Variable_AddName("b"), 100001);
    EXPECT_EQ(Code_Variable_AddName("a"), 100000) << "a known name keeps its id";
    EXPECT_EQ(Code_Variable_IdOf("score"), 2) << "a built-in variable answers its table index";
    EXPECT_EQ(Code_Variable_IdOf("c"), 100002);
    EXPECT_EQ(Code_Variable_IdOf(nullptr), -1);

    World::bytecodeVersion = 14;
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_GLOBAL, 100001), "b");
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100003), "<unknown variable>");
}

TEST_F(VariableRegistry, LookupOrAddGivesNewNamesTheNextFreeSlot)
{
    Code_Variable_Define("g0", VARIABLE_KIND_GLOBAL, 0);
    Code_Variable_Define("g1", VARIABLE_KIND_GLOBAL, 1);
    EXPECT_EQ(Code_Variable_Lookup(World::Global(), "fresh"), -1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Global(), "fresh"), 2) << "the next free global slot";
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Global(), "fresh"), 2) << "asking again gives the same slot";
    EXPECT_EQ(Code_Variable_FindInstance("fresh"), -1) << "a new global is not an instance name";

    Code_Variable_Define("i0", VARIABLE_KIND_INSTANCE, 0);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Instance(), "mine"), 1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Instance(), "mine"), 1);
    EXPECT_EQ(Code_Variable_FindInstance("mine"), 1);
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 100001), "mine");

    World::scriptObjects = true;
    EXPECT_EQ(Code_Variable_Lookup(World::Global(), "mine"), 1)
        << "under the script-object runtime the global object uses the instance names";
    EXPECT_EQ(Code_Variable_Lookup(World::Global(), "g0"), -1);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Global(), "newer"), 2);
    EXPECT_EQ(Code_Variable_LookupOrAdd(nullptr, nullptr), -1);
}

TEST_F(VariableRegistry, FindByDebuggerScope)
{
    Code_Variable_Define("shared", VARIABLE_KIND_GLOBAL, 3);
    Code_Variable_Define("shared", VARIABLE_KIND_INSTANCE, 1);
    Code_Variable_Define("only_global", VARIABLE_KIND_GLOBAL, 0);
    std::vector<uint8_t> section = LocalsSection({{10, {20, 30}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(section.data(), section.size(), TextAt, nullptr));

    struct Case {
        const char* name;
        int scope;
        const char* running;
        int result;
    } const cases[] = {
        {"y", 0, nullptr, 1},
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
    for (const Case& c : cases) {
        World::runningCode = c.running;
        EXPECT_EQ(Code_Variable_Find(c.name, c.scope), c.result)
            << "finding '" << c.name << "' in scope " << c.scope << " while running " << (c.running ? c.running : "nothing");
    }
}

TEST_F(VariableRegistry, NamesOfIdsByKind)
{
    Code_Variable_Define("g0", VARIABLE_KIND_GLOBAL, 0);
    Code_Variable_Define("i0", VARIABLE_KIND_INSTANCE, 0);
    Code_Variable_Define("first_far", VARIABLE_KIND_INSTANCE, 50);
    Code_Variable_Define("second_far", VARIABLE_KIND_INSTANCE, 50);
    Code_Variable_Define("moved", VARIABLE_KIND_INSTANCE, 60);
    Code_Variable_Define("moved", VARIABLE_KIND_INSTANCE, 61);
    std::vector<uint8_t> section = LocalsSection({{10, {20, 30}}, {40, {50}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(section.data(), section.size(), TextAt, nullptr));

    struct Case {
        const char* code;
        int kind;
        int id;
        const char* name;
    } const cases[] = {
        {nullptr, VARIABLE_KIND_GLOBAL, 1, "y"},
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
    EXPECT_EQ(Code_Variable_GetNameByScope(nullptr, VARIABLE_KIND_INSTANCE, 99999), "<unknown variable>");

    World::scriptObjects = true;
    EXPECT_EQ(Code_Variable_GetName("scr_move", VARIABLE_KIND_LOCAL, 100000), "speed_local")
        << "under the script-object runtime a script's locals are found under cvl_Script_<name>";
}

TEST_F(VariableRegistry, MalformedLocalsSectionsChangeNothing)
{
    std::vector<uint8_t> good = LocalsSection({{10, {20, 30}}});
    ASSERT_TRUE(Code_Variable_LoadLocals(good.data(), good.size(), TextAt, nullptr));

    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 2);
    std::vector<uint8_t> hugeCount = {0xff, 0xff, 0xff, 0xff};
    std::vector<uint8_t> hugeLocals = LocalsSection({{10, {20}}});
    hugeLocals[4] = 0xff;
    hugeLocals[5] = 0xff;
    std::vector<uint8_t> badCode = LocalsSection({{11, {20}}});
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

    Code_Variable_Define("past_capacity", VARIABLE_KIND_INSTANCE, 2);
    EXPECT_EQ(Code_Variable_LookupOrAdd(World::Instance(), "appended"), 0)
        << "a definition past the instance capacity lives in the map only";
    Code_Variable_Init(-5, 1 << 30, 0);
    EXPECT_EQ(Code_Variable_Define("clamped", VARIABLE_KIND_INSTANCE, 3), 100003);
}

TEST(VariableRegistryWithoutLinks, AnswersAsIfNothingWereThere)
{
    Code_Variable_Free();
    Code_Variable_SetLinks(Code_Variable_DefaultLinks());
    EXPECT_EQ(Code_Variable_IdOf("x"), 100000) << "with no built-in table every name is a variable";
    EXPECT_EQ(Code_Variable_GetName(nullptr, VARIABLE_KIND_GLOBAL, 7), "<unknown built-in variable>");
    EXPECT_EQ(Code_Variable_LookupOrAdd(nullptr, "v"), 0) << "no global object: instance names";
    EXPECT_EQ(Code_Variable_Find("v", 2), -1);
    Code_Variable_Free();
}

}  // namespace
