#include "runner/object/variable_access.h"

#include "runner/core/function_table.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/event_dispatch.h"
#include "runner/core/variable_registry.h"
#include "runner/script/shared_array.h"
#include "tests/object/fixture_game.h"
#include "tests/support/ending_error_capture.h"

using namespace fixture;

namespace {

using VariableAccessTest = GameTest;

constexpr int kScoreX = VARIABLE_ID_BASE + kVariableX;

RValue Number(double d) { return RValue_MakeReal(d); }

double Read(CInstance* instance, int id)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, id, ARRAY_INDEX_NONE, &result);
    return result.val;
}

TEST_F(VariableAccessTest, ANeverWrittenVariableReadsUnsetAndItsCellKeepsItsAddress)
{
    CInstance* instance = m_game->Create(oBase);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, VARIABLE_ID_BASE + 2, ARRAY_INDEX_NONE, &result);
    EXPECT_EQ(RValue_Kind(result), KIND_UNSET);
    RValue* cell = instance->GetSlotDirect(kVariableX);
    for (int slot = 0; slot < 200; ++slot) instance->GetSlotDirect(slot);  // the map grows several times
    EXPECT_EQ(instance->GetSlotDirect(kVariableX), cell) << "a variable cell never moves while its object lives";
}

TEST_F(VariableAccessTest, TargetWritesReachLiveInstancesOfTheObjectAndItsDescendants)
{
    CInstance* a = m_game->Create(oBase);
    CInstance* b = m_game->Create(oChild);
    CInstance* off = m_game->Create(oBase);
    off->SetDeactivated(true);
    RValue seven = Number(7);
    Variable_SetValueOnTarget(oBase, kScoreX, ARRAY_INDEX_NONE, &seven);
    EXPECT_EQ(Read(a, kScoreX), 7);
    EXPECT_EQ(Read(b, kScoreX), 7) << "a descendant's instance is written too";
    EXPECT_EQ(RValue_Kind(*off->GetSlotDirect(kVariableX)), KIND_UNSET) << "a deactivated instance is not written";

    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValueOnTarget(b->m_id, kScoreX, ARRAY_INDEX_NONE, &result);
    EXPECT_EQ(result.val, 7);
    EXPECT_FALSE(g_VariableNotFound);
    Variable_GetValueOnTarget(oWall, kScoreX, ARRAY_INDEX_NONE, &result);
    EXPECT_TRUE(g_VariableNotFound) << "an object without instances sets the not-found flag";
}

TEST_F(VariableAccessTest, WritesWithoutAnyInstanceReportTheTarget)
{
    struct Case {
        int32_t target;
        bool emptyRoom;
        const char* message;
    } cases[] = {
        {oWall, false, "Unable to find any instance for object index '3' name 'oWall'"},
        {400, false, "Unable to find any instance for object index '400' name '(null)'"},
        {123456, false, "Unable to find any instance for object index '123456'"},
        {TARGET_ALL, true, "Unable to find any instance for object index '-3'"},
    };
    for (const Case& c : cases) {
        EndingErrorCapture capture;
        RValue one = Number(1);
        auto error = capture.Run([&] { Variable_SetValueOnTarget(c.target, kScoreX, ARRAY_INDEX_NONE, &one); });
        ASSERT_TRUE(error.has_value()) << "writing on target " << c.target << " should end with a runtime error";
        EXPECT_NE(std::string(error->what()).find(c.message), std::string::npos)
            << "expected \"" << c.message << "\" in: " << error->what();
    }
    EndingErrorCapture capture;
    RValue one = Number(1);
    EXPECT_FALSE(capture.Run([&] { Variable_SetValueOnTarget(-4, kScoreX, ARRAY_INDEX_NONE, &one); }).has_value())
        << "noone has no instance and no report";
}

TEST_F(VariableAccessTest, GlobalsTakeFullFlagsOnTheirFirstWriteAndKeepThemAfter)
{
    const int id = VARIABLE_ID_BASE + kVariableName;
    RValue value = Number(1);
    Variable_SetGlobal(id, ARRAY_INDEX_NONE, &value);
    RValue* cell = g_pGlobal->GetSlotDirect(kVariableName);
    EXPECT_EQ(cell->flags, FLAG_ENUMERABLE | FLAG_CONFIGURABLE | FLAG_WRITABLE);
    cell->flags = FLAG_ENUMERABLE;
    Variable_SetGlobal(id, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(cell->flags, FLAG_ENUMERABLE);
}

TEST_F(VariableAccessTest, AnUnsetGlobalNamedLikeABuiltInReadsAsAMethod)
{
    FunctionTable_Add("event_inherited", F_EventInherited, 0, 0);
    const int slot = Code_Variable_LookupOrAdd(g_pGlobal, "event_inherited");
    ASSERT_GE(slot, 0);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(Variable_GetGlobal(VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &result));
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    EXPECT_STREQ(RValue_KindName(&result), "method");
    ZBObjectBase_Free(result.pObj);
}

TEST_F(VariableAccessTest, BuiltInsRunTheirRoutinesAndReadOnlyOnesIgnoreWrites)
{
    CInstance* hero = m_game->Create(oHero, 4, 5);
    RValue nine = Number(9);
    EXPECT_TRUE(Variable_SetValue(hero, Variable_BuiltIn_Find("x"), ARRAY_INDEX_NONE, &nine));
    EXPECT_EQ(hero->m_x, 9.0f);
    EXPECT_FALSE(Variable_SetValue(hero, Variable_BuiltIn_Find("y"), ARRAY_INDEX_NONE, &nine)) << "y has no setter";
    EXPECT_EQ(Read(hero, Variable_BuiltIn_Find("y")), 5);
}

TEST_F(VariableAccessTest, TargetObjectNames)
{
    CInstance* hero = m_game->Create(oHero);
    EXPECT_STREQ(Variable_TargetObjectName(hero->m_id, kScoreX), "oHero");
    EXPECT_STREQ(Variable_TargetObjectName(oWall, kScoreX), "oWall");
    EXPECT_STREQ(Variable_TargetObjectName(TARGET_ALL, kScoreX), "oHero");
    EXPECT_STREQ(Variable_TargetObjectName(999999, kScoreX), "<unknown_object>");
    EXPECT_STREQ(Variable_TargetObjectName(4000, kScoreX), "<undefined>");
}

}  // namespace
