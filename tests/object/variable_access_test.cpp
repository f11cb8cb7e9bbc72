/*
 * Reads, writes and deletes variables by id through the different routes a script has: on one
 * object, on a target that may name many instances, on the global object, and along a scope chain.
 * Ids either stand for a slot of the object or for a built-in with its own routines, and the tests
 * compare the answers with the raw cells behind them. The scoped tests put an instance at the head
 * of the chain and the global object behind it, so they can tell which of the two was touched.
 */
#include "runner/object/variable_access.h"

#include "runner/script/function_table.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/event_dispatch.h"
#include "runner/script/variable_registry.h"
#include "runner/jsobject/function_call.h"
#include "runner/script/shared_array.h"
#include "tests/object/fixture_game.h"
#include "tests/support/ending_error_capture.h"

using namespace fixture;

namespace {

using VariableAccessTest = GameTest;

// An id is the base plus a slot number. The Variable calls take the id, while GetSlotDirect takes
// the bare slot, so the two must not be mixed.
constexpr int kScoreX = VARIABLE_ID_BASE + kVariableX;

RValue Number(double d) { return RValue_MakeReal(d); }

// Returns the number field whatever kind came back and drops the success answer, so it suits only
// variables known to hold a real.
double Read(ZBObjectBase* self, int id)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(self, id, ARRAY_INDEX_NONE, &result);
    return result.val;
}

TEST_F(VariableAccessTest, ANeverWrittenVariableReadsUnsetAndItsCellKeepsItsAddress)
{
    CInstance* instance = m_game->Create(oBase);
    // The result starts as undefined, so finding it unset afterwards proves that the read wrote to
    // it.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, VARIABLE_ID_BASE + 2, ARRAY_INDEX_NONE, &result);
    EXPECT_EQ(RValue_Kind(result), KIND_UNSET);
    // The address is taken before the map grows. Other tests here hold a cell pointer across later
    // writes and depend on it staying valid.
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
    // The target is an object index, so one call writes to many instances; an instance id, as in
    // the read of b below, picks a single one.
    Variable_SetValueOnTarget(oBase, kScoreX, ARRAY_INDEX_NONE, &seven);
    EXPECT_EQ(Read(a, kScoreX), 7);
    EXPECT_EQ(Read(b, kScoreX), 7) << "a descendant's instance is written too";
    EXPECT_EQ(RValue_Kind(*off->GetSlotDirect(kVariableX)), KIND_UNSET) << "a deactivated instance is not written";

    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValueOnTarget(b->m_id, kScoreX, ARRAY_INDEX_NONE, &result);
    EXPECT_EQ(result.val, 7);
    EXPECT_FALSE(g_VariableNotFound);
    // A read on a target without instances raises the flag and carries on, whereas a write on such
    // a target ends with a runtime error.
    Variable_GetValueOnTarget(oWall, kScoreX, ARRAY_INDEX_NONE, &result);
    EXPECT_TRUE(g_VariableNotFound) << "an object without instances sets the not-found flag";
}

TEST_F(VariableAccessTest, WritesWithoutAnyInstanceReportTheTarget)
{
    // The message depends on the target. An existing object, 3, is given with its name, index 400
    // has no object and prints (null), and both 123456 and -3 are reported without a name part.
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
        // Run hands back the error that ended the call, or an empty optional when the call
        // finished normally.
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
    // The flags are narrowed by hand so that the second write would show if it set them again.
    cell->flags = FLAG_ENUMERABLE;
    Variable_SetGlobal(id, ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(cell->flags, FLAG_ENUMERABLE);
}

TEST_F(VariableAccessTest, AnUnsetGlobalNamedLikeABuiltInReadsAsAMethod)
{
    FunctionTable_Add("event_inherited", F_EventInherited, 0, 0);
    // The variable shares its name with the registered function but is never written, and that
    // unset slot is what makes the read answer with a method.
    const int slot = Code_Variable_LookupOrAdd(g_pGlobal, "event_inherited");
    ASSERT_GE(slot, 0);
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(Variable_GetGlobal(VARIABLE_ID_BASE + slot, ARRAY_INDEX_NONE, &result));
    ASSERT_EQ(RValue_Kind(result), KIND_OBJECT);
    EXPECT_STREQ(RValue_KindName(&result), "method");
    // The test has to free the method object it was given, after the last check that uses it.
    ZBObjectBase_Free(result.pObj);
}

TEST_F(VariableAccessTest, BuiltInsRunTheirRoutinesAndReadOnlyOnesIgnoreWrites)
{
    // The hero is created at 4, 5. Writing x changes the instance's own field to 9, while y
    // refuses the write by returning false and still reads 5.
    CInstance* hero = m_game->Create(oHero, 4, 5);
    RValue nine = Number(9);
    EXPECT_TRUE(Variable_SetValue(hero, Variable_BuiltIn_Find("x"), ARRAY_INDEX_NONE, &nine));
    EXPECT_EQ(hero->m_x, 9.0f);
    EXPECT_FALSE(Variable_SetValue(hero, Variable_BuiltIn_Find("y"), ARRAY_INDEX_NONE, &nine)) << "y has no setter";
    EXPECT_EQ(Read(hero, Variable_BuiltIn_Find("y")), 5);
}

// Code runs for objects that are no instances (global initialisation for the
// global object, or for nothing at all): the object's slots hold its
// variables, global built-ins answer, and no instance built-in runs.
TEST_F(VariableAccessTest, AnObjectThatIsNoInstanceKeepsItsVariablesButHasNoInstanceBuiltIns)
{
    // A plain object plays the part of the global object here; it is separate from g_pGlobal and
    // is freed at the end of the test.
    ZBObjectBase* global = ZBObjectBase_Alloc(4, KIND_UNSET, false);
    RValue seven = Number(7);
    EXPECT_TRUE(Variable_SetValue(global, kScoreX, ARRAY_INDEX_NONE, &seven));
    EXPECT_EQ(Read(global, kScoreX), 7) << "the variable lands in the object's slot";
    const int score = Variable_BuiltIn_Find("score");
    EXPECT_TRUE(Variable_SetValue(global, score, ARRAY_INDEX_NONE, &seven)) << "a global built-in ignores self";
    EXPECT_TRUE(Variable_SetValue(nullptr, score, ARRAY_INDEX_NONE, &seven));
    RValue webgl = RValue_MakeKind(KIND_UNSET);
    EXPECT_TRUE(Variable_GetValue(global, Variable_BuiltIn_Find("webgl_enabled"), ARRAY_INDEX_NONE, &webgl))
        << "an instance built-in that reads no instance answers all the same";
    EXPECT_EQ(webgl.val, 1);

    for (const char* name : {"alarm", "sprite_index", "speed", "bbox_left", "id", "layer"}) {
        SCOPED_TRACE(name);
        const int id = Variable_BuiltIn_Find(name);
        ASSERT_GE(id, 0);
        // The cast gives both list elements the same pointer type, without which the list could
        // not be deduced. Each name is tried on the plain object and on no object at all.
        for (ZBObjectBase* self : {global, static_cast<ZBObjectBase*>(nullptr)}) {
            // The kind is set beforehand so that a failed read which still touched the result
            // would be noticed.
            RValue result = RValue_MakeKind(KIND_UNSET);
            EXPECT_FALSE(Variable_GetValue(self, id, 3, &result)) << "a read has nothing to give";
            EXPECT_EQ(RValue_Kind(result), KIND_UNSET) << "and leaves the result as it was";
            RValue value = Number(1);
            EXPECT_FALSE(Variable_SetValue(self, id, 3, &value)) << "a store has nowhere to go";
        }
    }
    ZBObjectBase_Free(global);
}

TEST_F(VariableAccessTest, TargetObjectNames)
{
    CInstance* hero = m_game->Create(oHero);
    // An instance id gives the name of its object, and an object index gives its own name even
    // with no instance. For all, the answer is oHero, the only instance here. An id with no
    // instance and an index with no object get different placeholder texts.
    EXPECT_STREQ(Variable_TargetObjectName(hero->m_id, kScoreX), "oHero");
    EXPECT_STREQ(Variable_TargetObjectName(oWall, kScoreX), "oWall");
    EXPECT_STREQ(Variable_TargetObjectName(TARGET_ALL, kScoreX), "oHero");
    EXPECT_STREQ(Variable_TargetObjectName(999999, kScoreX), "<unknown_object>");
    EXPECT_STREQ(Variable_TargetObjectName(4000, kScoreX), "<undefined>");
}

// A scope chain of the instance `inner` (the head), then the global object.
class ScopedVariableTest : public GameTest {
protected:
    // The base must run first because it supplies m_game. The instance is then linked in front of
    // the global object and made the head, so lookups meet it first.
    void SetUp() override
    {
        GameTest::SetUp();
        inner = m_game->Create(oHero);
        inner->m_scopeNext = g_pGlobal;
        JS_GlobalScope = inner;
    }
    // The head goes back to the global object before the game is torn down, so that the scope
    // pointer is not left on an instance of a finished game.
    void TearDown() override
    {
        JS_GlobalScope = g_pGlobal;
        GameTest::TearDown();
    }

    // The result starts as -1, so a lookup that wrote nothing would show up as a real of -1 and
    // not as unset.
    static RValue ReadScoped(int id, bool* found = nullptr, int arrayIndex = ARRAY_INDEX_NONE)
    {
        RValue result = RValue_MakeReal(-1);
        const bool answer = Variable_GetScoped(id, arrayIndex, &result);
        if (found != nullptr) *found = answer;
        return result;
    }

    CInstance* inner = nullptr;
};

// What the accessor functions below saw.
CInstance* g_accessorSelf = nullptr;
double g_setterValue = 0;

void ScoreGetter(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    g_accessorSelf = self;
    result = RValue_MakeReal(42);
}

// Records -1 unless exactly one argument arrives, which exposes a wrong call without reading a
// missing argument.
void ScoreSetter(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_accessorSelf = self;
    g_setterValue = argc == 1 ? args[0].val : -1;
}

// An accessor pair whose slots hold native functions.
ZBObjectBase* MakeAccessorPair(CScriptRef* getter, CScriptRef* setter)
{
    // Slot 0 is the getter and slot 1 the setter. A null function leaves its slot untouched, which
    // is how a read-only pair is made. The cells take the bare pointers, so one function can sit
    // in two pairs and the caller keeps the job of deleting it.
    ZBObjectBase* pair = ZBObjectBase_Alloc(2, KIND_UNSET, false);
    pair->m_kind = OBJECT_KIND_ACCESSOR;
    CScriptRef* functions[2] = {getter, setter};
    for (int slot = 0; slot < 2; ++slot) {
        if (functions[slot] == nullptr) continue;
        RValue* cell = pair->GetSlotDirect(slot);
        cell->ptr = functions[slot];
        cell->kind = KIND_ACCESSOR;
    }
    return pair;
}

TEST_F(ScopedVariableTest, ReadsTakeTheFirstSetValueAlongTheChain)
{
    // Starts as true so that the false expected below has to come from the lookup.
    bool found = true;
    EXPECT_EQ(RValue_Kind(ReadScoped(kScoreX, &found)), KIND_UNSET) << "a variable no scope holds reads unset";
    EXPECT_FALSE(found);

    RValue five = Number(5);
    Variable_SetGlobal(kScoreX, ARRAY_INDEX_NONE, &five);
    EXPECT_EQ(ReadScoped(kScoreX, &found).val, 5) << "the global object behind the instance holds score_x";
    EXPECT_TRUE(found);

    RValue seven = Number(7);
    Variable_SetValue(inner, kScoreX, ARRAY_INDEX_NONE, &seven);
    EXPECT_EQ(ReadScoped(kScoreX).val, 7) << "the head's own score_x shadows the global one";
}

TEST_F(ScopedVariableTest, AnElementReadPassesOverScopesWhereTheVariableIsUnset)
{
    RValue element = Number(3);
    // Assigning element 2 turns the global's unset slot into an array, while the head's slot stays
    // unset. The lookup must step past the head before it applies the index, or it would fail on a
    // value that is no array.
    RValue_AssignElement(g_pGlobal->GetSlotDirect(kVariableX), &element, 2);
    EndingErrorCapture capture;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    auto error = capture.Run([&] { result = ReadScoped(kScoreX, nullptr, 2); });
    EXPECT_FALSE(error.has_value()) << "score_x[2] is unset on the instance, which must not count as indexing a non-array: "
                                    << (error ? error->what() : "");
    EXPECT_EQ(result.val, 3) << "score_x[2] of the global array";
    RValue_Release(&result);
}

TEST_F(ScopedVariableTest, WritesGoToTheOwningScopeOrElseToTheHead)
{
    RValue five = Number(5);
    Variable_SetGlobal(kScoreX, ARRAY_INDEX_NONE, &five);
    RValue six = Number(6);
    // The head comes first in the chain but holds no value, so the write goes on to the global
    // object, which does.
    Variable_SetScoped(kScoreX, ARRAY_INDEX_NONE, &six);
    EXPECT_EQ(g_pGlobal->GetSlotDirect(kVariableX)->val, 6) << "score_x lives on the global object";
    EXPECT_EQ(RValue_Kind(*inner->GetSlotDirect(kVariableX)), KIND_UNSET) << "the head gains no score_x of its own";

    const int nameId = VARIABLE_ID_BASE + kVariableName;
    Variable_SetScoped(nameId, ARRAY_INDEX_NONE, &six);
    RValue* cell = inner->GetSlotDirect(kVariableName);
    EXPECT_EQ(cell->val, 6) << "a variable no scope holds is made on the head";
    EXPECT_EQ(cell->flags, FLAG_ENUMERABLE | FLAG_CONFIGURABLE | FLAG_WRITABLE) << "a first write gives full flags";
    cell->flags = FLAG_WRITABLE;
    Variable_SetScoped(nameId, ARRAY_INDEX_NONE, &five);
    EXPECT_EQ(cell->val, 5);
    EXPECT_EQ(cell->flags, FLAG_WRITABLE) << "a later write keeps the flags";
}

TEST_F(ScopedVariableTest, AccessorPairsRunTheirFunctionsWithTheOwningObjectAsReceiver)
{
    auto* getter = new CScriptRef(0, KIND_UNSET);
    getter->m_nativeRoutine = ScoreGetter;
    auto* setter = new CScriptRef(0, KIND_UNSET);
    setter->m_nativeRoutine = ScoreSetter;
    ZBObjectBase* pair = MakeAccessorPair(getter, setter);
    // The pair is put into the cell by hand. From then on a scoped read or write of this slot
    // calls a function instead of returning or replacing the object.
    RValue* cell = inner->GetSlotDirect(kVariableX);
    cell->pObj = pair;
    cell->kind = KIND_OBJECT;

    g_accessorSelf = nullptr;
    EXPECT_EQ(ReadScoped(kScoreX).val, 42) << "reading score_x answers the getter's result";
    EXPECT_EQ(g_accessorSelf, inner) << "the getter runs on the instance holding the pair";

    // Cleared again so that the check after the write cannot pass on the self left by the getter.
    g_accessorSelf = nullptr;
    RValue nine = Number(9);
    Variable_SetScoped(kScoreX, ARRAY_INDEX_NONE, &nine);
    EXPECT_EQ(g_setterValue, 9) << "writing score_x hands the value to the setter";
    EXPECT_EQ(g_accessorSelf, inner);
    EXPECT_EQ(cell->pObj, pair) << "the slot keeps its accessor pair";

    ZBObjectBase* getterOnly = MakeAccessorPair(getter, nullptr);
    cell->pObj = getterOnly;
    g_setterValue = 0;
    Variable_SetScoped(kScoreX, ARRAY_INDEX_NONE, &nine);
    EXPECT_EQ(g_setterValue, 0) << "a pair without setter ignores the write";
    EXPECT_EQ(cell->pObj, getterOnly);

    // The cell drops its pointer before the objects are deleted, so the instance does not keep a
    // reference to freed memory. The getter belongs to both pairs but is listed once, so it is
    // deleted once.
    cell->kind = KIND_UNDEFINED;
    for (ZBObjectBase* object : {pair, getterOnly, static_cast<ZBObjectBase*>(getter), static_cast<ZBObjectBase*>(setter)}) {
        delete object;
    }
}

TEST_F(ScopedVariableTest, DeletesUnsetTheOwningSlotOnlyWhenItIsConfigurable)
{
    RValue five = Number(5);
    Variable_SetGlobal(kScoreX, ARRAY_INDEX_NONE, &five);
    RValue seven = Number(7);
    // The global already holds 5, so this scoped write changes it to 7 and leaves the head alone.
    // The head's own value therefore has to be assigned straight to its cell below.
    Variable_SetScoped(kScoreX, ARRAY_INDEX_NONE, &seven);  // the global owns it
    RValue* instanceCell = inner->GetSlotDirect(kVariableX);
    RValue_AssignElement(instanceCell, &seven, ARRAY_INDEX_NONE);
    instanceCell->flags = FLAG_ENUMERABLE | FLAG_WRITABLE;

    // The search stops at the first scope that holds the variable. A refusal there ends the
    // delete, and the global's value is not tried instead.
    EXPECT_FALSE(Variable_DeleteScoped(kScoreX, ARRAY_INDEX_NONE)) << "the head's score_x is not configurable";
    EXPECT_EQ(instanceCell->val, 7) << "a refused delete leaves the value";

    instanceCell->flags |= FLAG_CONFIGURABLE;
    EXPECT_TRUE(Variable_DeleteScoped(kScoreX, ARRAY_INDEX_NONE));
    EXPECT_EQ(RValue_Kind(*instanceCell), KIND_UNSET);
    EXPECT_EQ(ReadScoped(kScoreX).val, 7) << "with the head's score_x gone the global one shows";

    // Each delete removes one layer: the head's value went first, this one takes the global's, and
    // the next finds nothing and still returns true.
    EXPECT_TRUE(Variable_DeleteScoped(kScoreX, ARRAY_INDEX_NONE)) << "the global's score_x, written with full flags, goes too";
    EXPECT_TRUE(Variable_DeleteScoped(kScoreX, ARRAY_INDEX_NONE)) << "deleting a variable no scope holds succeeds";
    EXPECT_EQ(RValue_Kind(ReadScoped(kScoreX)), KIND_UNSET);
}

}  // namespace
