/*
 * Checks how a loaded game's variable, function and code references are tied to the runner's
 * numbers, and that the functions bound this way run. The fixture-based tests look at a game that
 * is already loaded, while the load failure test builds its own spec so that it can put in a bad
 * reference. The count test loads no game: it binds link callbacks itself and passes in counts as
 * a container would give them. The bound link and the global object outlive a single call, so that
 * test clears them itself.
 */
#include "runner/object/compiled_game_link.h"

#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using CompiledGameLinkTest = GameTest;

// Slots start at 0, so limpaTextura in slot 2 is the last one that a slot count of 3 allows.
TEST_F(CompiledGameLinkTest, VariablesTakeTheirSlotsByPositionAndReferencesTheirNumbers)
{
    EXPECT_EQ(Code_Variable_FindInstance("player_name"), kVariableName);
    EXPECT_EQ(Code_Variable_FindGlobal("limpaTextura"), 2);
    EXPECT_EQ(g_pGlobal->m_slotCount, 3u) << "the global object has slots for every game variable id";
    EXPECT_EQ(m_game->VariableRefAt(3).id, Variable_BuiltIn_Find("x")) << "a built-in variable keeps its number";
    EXPECT_GE(m_game->VariableRefAt(4).id, VARIABLE_ID_BASE) << "an unknown built-in name gets a flat-list id";
    EXPECT_EQ(m_game->FunctionRefNamed("scr_add").index, FUNCTION_ID_SCRIPT_BASE + Script_Find("scr_add"));
    int inherited = -1;
    ASSERT_TRUE(Function_Find("action_inherited", &inherited));
    EXPECT_EQ(m_game->FunctionRefNamed("action_inherited").index, inherited);
}

// A name that does resolve stands beside the bad one, so the message has to pick out the reference
// that failed.
TEST(CompiledGameLinkLoad, AReferenceNamingNoFunctionFailsTheLoadWithItsName)
{
    TestGameSpec spec = fixture::Spec();
    spec.functionRefs = {"scr_add", "no_such_function"};
    TestGame game(spec);
    const LoadResult loaded = game.Load(fixture::Container());
    EXPECT_FALSE(loaded.ok) << "a call by number to nothing must not start the game";
    EXPECT_EQ(loaded.message, "Error on load\nUnable to find function no_such_function\n");
    EXPECT_EQ(loaded.report, LoadReport::UnknownFunction);
}

TEST_F(CompiledGameLinkTest, ScriptsRunTheirCompiledFunctionAndConsumeTheirArguments)
{
    RValue args[2] = {RValue_MakeReal(2), RValue_MakeReal(3)};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(Script_Perform(Script_Find("scr_add"), nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(result.val, 5);
    EXPECT_EQ(RValue_Kind(args[0]), KIND_UNDEFINED) << "the arguments belong to the call";
    // Both ends of the range are probed: -1, and the count itself, which is one past the last
    // valid index.
    EXPECT_FALSE(Script_Perform(-1, nullptr, nullptr, 0, &result, nullptr));
    EXPECT_FALSE(Script_Perform(Script_Count(), nullptr, nullptr, 0, &result, nullptr));
}

TEST_F(CompiledGameLinkTest, CodeObjectsBindTheirTableEntryAndBuiltInsRunByNumber)
{
    CCode code(cBaseStep, false);
    EXPECT_STREQ(code.m_name, "cvl_Object_oBase_Step_0");
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, nullptr, 0));
    ASSERT_EQ(Log().size(), 1u);
    // With a start of 0, rfind can match only at the beginning, so this is a prefix test and the
    // rest of the log entry is left open.
    EXPECT_EQ(Log()[0].rfind("base step", 0), 0u) << "the code object runs the bound function";

    // The built-in cannot capture, so it counts in a static, which a test run
    // again in the same process finds where the last run left it.
    static int calls;
    calls = 0;
    // The value returned by the add, less one, serves as the index of the new entry in the call
    // below.
    const int index = FunctionTable_Add("test_count", [](RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
        ++calls;
        result = RValue_MakeReal(argc == 1 ? args[0].val * 2 : -1);
    }, 1, 0) - 1;
    RValue argument = RValue_MakeReal(21);
    // The caller hands over pointers, but the built-in reads plain values: argc is 1 and
    // args[0].val is 21, so the result is 42.
    RValue* arguments[] = {&argument};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    VM_CallBuiltin(nullptr, nullptr, result, 1, index, arguments);
    EXPECT_EQ(result.val, 42);
    EXPECT_EQ(calls, 1);
}

TEST(CompiledGameCounts, ALinkRaisesTheContainersCountsOnlyWhereItGivesOne)
{
    Variable_FreeGlobalObject();
    struct Case {
        const char* what;
        CompiledGame_GetLinkFunction fill;
        int32_t globals;
        int32_t instances;
    } const cases[] = {
        {"no link", nullptr, 6, 2},
        {"a link without a global count", [](CompiledGameLink* l) { l->instanceVariableCount = 4; }, 6, 4},
        {"a link without an instance count", [](CompiledGameLink* l) { l->globalVariableCount = 9; }, 9, 2},
    };
    for (const Case& c : cases) {
        CompiledGame_Bind(c.fill);
        // The counts are passed in and changed in place, so they start again at 6 and 2 for each
        // case.
        int32_t globals = 6;
        int32_t instances = 2;
        CompiledGame_ResolveBeforeChunks(globals, instances);
        EXPECT_EQ(globals, c.globals) << c.what;
        EXPECT_EQ(instances, c.instances) << c.what;
    }
    // The last case's link, which asks for 9 globals, is still bound here. Only the existing
    // global object holds the count at 6.
    Variable_CreateGlobalObject(6);
    int32_t globals = 6;
    int32_t instances = 2;
    CompiledGame_ResolveBeforeChunks(globals, instances);
    EXPECT_EQ(globals, 6) << "a global object left by an earlier game keeps its count";
    Variable_FreeGlobalObject();
    CompiledGame_Unbind();
    Code_Variable_Free();
}

TEST(StackTrace, FramesOfTheRunnerPrintWithoutANegativeLine)
{
    StackTraceScope outer("outer", 12);
    StackTraceScope inner("inner", -1);
    EXPECT_EQ(StackTrace_Format(), "called from - inner\ncalled from - outer (line 12)\n");
}

}  // namespace
