// The instance, motion, collision, room and geometry built-ins and
// Function_Instance_Register, which enters them in their fixed order. Each
// body reads its arguments, calls the run commands, the instance operations
// or the motion planner, and stores the answer: an instance as its id (-4
// when there is none), a predicate as 0 or 1.

#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/asset/motion_planning.h"
#include "runner/asset/path.h"
#include "runner/core/game_data.h"
#include "runner/object/instance_builtins.h"
#include "runner/script/function_table.h"
#include "runner/core/frame_clock.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_save.h"
#include "runner/object/instance.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "runner/room/room_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"

namespace {

// Scripts pass these negative numbers where an object index or instance id is expected. Most
// bodies hand the raw target on, often with self and other. F_PlaceMeeting resolves the first two
// itself, and the step and path planners use kTargetAll when the script names no object.
constexpr int32_t kTargetSelf = -1;
constexpr int32_t kTargetOther = -2;
constexpr int32_t kTargetAll = -3;

// The old value is released before it is overwritten, since the slot may still hold something that
// needs releasing, such as a string or an array. Each number leaves as a real, so ids, counts and
// grid numbers all reach the script as doubles, which hold any 32-bit integer exactly.
void SetNumber(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}
// A predicate built here is the real 1 or 0, not a value of kind bool. F_PositionMeeting needs the
// bool kind and so writes its result itself.
void SetPredicate(RValue& result, bool b) { SetNumber(result, b ? 1.0 : 0.0); }

// Answers with the id even when the header asks for script objects. Built-ins that must honour
// that flag go through SetInstanceOrObject instead.
void SetInstance(RValue& result, const CInstance* instance) { SetNumber(result, instance != nullptr ? instance->m_id : INSTANCE_NOONE); }

// The header's script-object flag asks for the found or created instance
// itself instead of its id; a failure keeps its number.
void SetInstanceOrObject(RValue& result, CInstance* instance, int32_t failure)
{
    const GameData& data = GameData_Get();
    // The flag counts only when a header has been loaded; without one the answer stays an id.
    const bool asObject = data.hasHeader && (data.header.infoFlags & GEN8_SCRIPT_OBJECTS) != 0;
    if (instance == nullptr) {
        // The null test comes before the flag, so a failed call gives a plain number in both
        // modes. Callers choose it: -1 for instance_create and instance_create_depth,
        // INSTANCE_NOONE for instance_find and instance_create_layer.
        SetNumber(result, failure);
    } else if (asObject) {
        // Release has to run first, while kind and payload still describe the old value. The
        // pointer is then stored as it is, with no ownership taken here, and kind is set to match
        // it.
        RValue_Release(&result);
        result.pObj = instance;
        result.flags = 0;
        result.kind = KIND_OBJECT;
    } else {
        SetNumber(result, instance->m_id);
    }
}

// Short readers for the argument lists below. F narrows to single precision, so whole numbers
// above 16777216 may be rounded: 16777217 arrives as 16777216. Bodies that call Code_GetArgReal,
// or R further down, pass the double on instead.
float F(RValue* args, int i) { return Code_GetArgFloat(args, i); }
int32_t I(RValue* args, int i) { return Code_GetArgInt32(args, i); }
bool B(RValue* args, int i) { return Code_GetArgBool(args, i); }

// ---- motion and placement -------------------------------------------------------------

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // Both arguments go on as doubles, without the narrowing that F would do.
    Instance_MoveRandom(self, Code_GetArgReal(args, 0), Code_GetArgReal(args, 1));
}
void F_PlaceFree(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetPredicate(result, Command_PlaceFree(self, F(args, 0), F(args, 1)));
}
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetPredicate(result, Command_PlaceEmpty(self, F(args, 0), F(args, 1)));
}
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    // Command_PlaceMeeting receives self but not other, so the two relative targets are turned
    // into ids here. For a self with id 100005, target -1 becomes 100005. Object indices, ids and
    // kTargetAll pass through unchanged.
    int32_t target = I(args, 2);
    if (target == kTargetSelf) target = self != nullptr ? self->m_id : INSTANCE_NOONE;
    else if (target == kTargetOther) target = other != nullptr ? other->m_id : INSTANCE_NOONE;
    // Reached when self or other is null, and also when the script itself passes the no-instance
    // number. Either way the answer is 0 and no collision test is run.
    if (target == INSTANCE_NOONE) {
        SetPredicate(result, false);
        return;
    }
    SetPredicate(result, Command_PlaceMeeting(self, target, F(args, 0), F(args, 1)));
}
void F_PlaceSnapped(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetPredicate(result, Instance_PlaceSnapped(self, Code_GetArgReal(args, 0), Code_GetArgReal(args, 1)));
}
void F_MoveSnap(RValue&, CInstance* self, CInstance*, int, RValue* args) { Command_MoveSnap(self, F(args, 0), F(args, 1)); }
void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveTowardsPoint(self, F(args, 0), F(args, 1), F(args, 2));
}
void F_MoveContact(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    if (self == nullptr) return;
    const float direction = F(args, 0);
    // The start position decides the direction of work: from a free place the instance moves until
    // contact, from an occupied one it moves until it is out. Both calls pass false as the last
    // flag, as move_contact_solid and move_outside_solid do.
    if (Command_PlaceFree(self, self->m_x, self->m_y)) Command_MoveContact(self, direction, -1.0f, false);
    else Command_MoveOutside(self, direction, -1.0f, false);
}
// One body serves two built-ins. The flag is a template parameter because a table entry holds only
// a plain function: the table uses false for the _solid name and true for the _all name. The same
// scheme is used for the next two templates.
template <bool All>
void F_MoveContactN(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveContact(self, F(args, 0), F(args, 1), All);
}
template <bool All>
void F_MoveOutsideN(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveOutside(self, F(args, 0), F(args, 1), All);
}
// Three names share these two versions: move_bounce and move_bounce_solid are both entered with
// false, move_bounce_all with true.
template <bool All>
void F_MoveBounceN(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Command_MoveBounce(self, B(args, 0), All);
}
void F_MoveWrap(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Instance_MoveWrap(self, B(args, 0), B(args, 1), F(args, 2));
}
void F_MotionSet(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    if (self == nullptr) return;
    // Both values are replaced through the setters rather than by writing the fields, so that the
    // direction/speed pair and the hspeed/vspeed pair stay coupled. F_MotionAdd goes through
    // AddMotion for the same reason.
    self->SetDirection(F(args, 0));
    self->SetSpeed(F(args, 1));
}
void F_MotionAdd(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    if (self != nullptr) self->AddMotion(F(args, 0), F(args, 1));
}
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetNumber(result, Instance_DistanceToPoint(self, Code_GetArgReal(args, 0), Code_GetArgReal(args, 1)));
}
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetNumber(result, Instance_DistanceToObject(self, other, I(args, 0)));
}
void F_PathStart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // The script order is path, speed, end action, absolute, so the last two change places on the
    // way, and absolute is inverted into relative. Arguments (4, 2, 1, true) become StartPath(4,
    // 2, 1, 0, false, 1). Scale 1 and orientation 0 are the values an instance has by default.
    if (self != nullptr) self->StartPath(I(args, 0), F(args, 1), 1.0f, 0.0f, !B(args, 3), I(args, 2));
}
void F_PathEnd(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // A path is ended by starting path -1, the index an instance has when it follows none. Speed,
    // scale, orientation and end action are the defaults of CInstanceExtra too.
    if (self != nullptr) self->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

// ---- motion planning and motion grids ---------------------------------------------------

// The path argument of the path planners; null (reported) when it names no path.
CPath* PathArgument(RValue* args, int i)
{
    // Existence is tested before the data is fetched, so a stale or negative index ends as null.
    // After the report the callers return at once and leave their result as it was on entry.
    CPath* path = Path_Exists(I(args, i)) ? Path_Data(I(args, i)) : nullptr;
    if (path == nullptr) Runtime_Error("Trying to assign to a non-existing path.", false);
    return path;
}

// Step planners: (x, y, step size, check all) or (x, y, step size, object).
template <bool Potential, bool ByObject>
void F_MotionStep(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // Without an instance there is nothing to move, and the result slot is left untouched rather
    // than set to 0.
    if (self == nullptr) return;
    // Argument 3 has two meanings. For the _object names it is the target and check all is forced
    // on. For the others the target is everything and the argument is the check-all flag. So a
    // last argument of 7 gives object 7 with checkAll true in the first case; a last argument of
    // false gives object -3 with checkAll false in the second.
    const int32_t object = ByObject ? I(args, 3) : kTargetAll;
    const bool checkAll = ByObject || B(args, 3);
    const bool reached = Potential ? Motion_Potential_Step(self, F(args, 0), F(args, 1), F(args, 2), object, checkAll)
                                   : Motion_Linear_Step(self, F(args, 0), F(args, 1), F(args, 2), object, checkAll);
    SetPredicate(result, reached);
}
void F_MotionPotentialSettings(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Potential_Settings(F(args, 0), F(args, 1), F(args, 2), B(args, 3));
}
// Path planners: (path, x, y, step size, check all / object); the potential
// one has its factor before the last argument.
template <bool Potential, bool ByObject>
void F_MotionPath(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The path is looked up before self is tested, so a bad path is reported even when there is no
    // instance to plan for.
    CPath* path = PathArgument(args, 0);
    if (path == nullptr || self == nullptr) return;
    // Position of the final argument, which the factor at index 4 pushes back by one for the
    // potential planner. It must agree with the argument counts in the table: 6 for the potential
    // entries, 5 for the linear ones.
    const int last = Potential ? 5 : 4;
    const int32_t object = ByObject ? I(args, last) : kTargetAll;
    const bool checkAll = ByObject || B(args, last);
    const bool found = Potential
                           ? Motion_Potential_Path(self, path, F(args, 1), F(args, 2), F(args, 3), F(args, 4), object, checkAll)
                           : Motion_Linear_Path(self, path, F(args, 1), F(args, 2), F(args, 3), object, checkAll);
    SetPredicate(result, found);
}
void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // All six arguments are read as integers, so positions and cell sizes are whole numbers. The
    // number answered is the one the other grid built-ins take as their grid argument.
    SetNumber(result, Motion_Grid_Create(I(args, 0), I(args, 1), I(args, 2), I(args, 3), I(args, 4), I(args, 5)));
}
void F_MpGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Destroy(I(args, 0)); }
void F_MpGridClearAll(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_ClearAll(I(args, 0)); }
void F_MpGridDraw(RValue&, CInstance*, CInstance*, int, RValue* args) { Motion_Grid_Draw(I(args, 0)); }
void F_MpGridClearCell(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Cells are addressed by whole column and row numbers, while the rectangle calls below take
    // their corners as floats.
    Motion_Grid_ClearCell(I(args, 0), I(args, 1), I(args, 2));
}
void F_MpGridAddCell(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_AddCell(I(args, 0), I(args, 1), I(args, 2));
}
void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Answers the cell's stored number as it is, not a predicate, so it goes through SetNumber.
    SetNumber(result, Motion_Grid_GetCell(I(args, 0), I(args, 1), I(args, 2)));
}
void F_MpGridClearRectangle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_ClearRectangle(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_MpGridAddRectangle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Motion_Grid_AddRectangle(I(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}
void F_MpGridAddInstances(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    // Grid and precision are read once, before the walk, and hold for every instance collected.
    const int32_t grid = I(args, 0);
    const bool precise = B(args, 2);
    // Collected first: the grid's tests must not run while the walk holds a position.
    InstancePointerList targets;
    CInstanceIterator it;
    // Self and other are given to the iterator so that it can work out relative targets as well as
    // objects and ids.
    it.Init(I(args, 1), self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current()) {
        // Destroyed and deactivated instances may still turn up in the walk, so they are filtered
        // here and mark no cells. The list holds plain pointers and owns nothing.
        if (instance->IsLive()) targets.Add(instance);
    }
    for (int i = 0; i < targets.GetCount(); ++i) Motion_Grid_AddInstances(grid, targets.Get(i), precise);
}
void F_MpGridPath(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The path is argument 1 here, as the grid comes first; in the mp_linear and mp_potential path
    // calls it is argument 0. With no such path the result is left untouched.
    CPath* path = PathArgument(args, 1);
    if (path == nullptr) return;
    SetPredicate(result, Motion_Grid_Path(I(args, 0), path, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)));
}
// Entered with one argument but reads the ds grid as a second: a call that
// passes none names no grid. The copy answers nothing.
void F_MpGridToDsGrid(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The count is tested before the second slot is read, because with one argument that slot is
    // not part of the call.
    Motion_Grid_ToDSGrid(I(args, 0), argc >= 2 ? I(args, 1) : -1);
}

// ---- collision queries ----------------------------------------------------------------

void F_CollisionPoint(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstance(result, Command_CollisionPoint(self, F(args, 0), F(args, 1), I(args, 2), B(args, 3), B(args, 4)));
}
using RectangleQuery = CInstance* (*)(CInstance*, float, float, float, float, int32_t, bool, bool);
// The query is a template argument, so each shape gets a plain function that fits the table
// without a body of its own. This works only for queries with exactly this signature: four
// coordinates, the target and two flags.
template <RectangleQuery Query>
void F_CollisionShape(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstance(result, Query(self, F(args, 0), F(args, 1), F(args, 2), F(args, 3), I(args, 4), B(args, 5), B(args, 6)));
}
void F_CollisionCircle(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // A circle is tested as an ellipse filling the square around its centre. Centre (100, 50) with
    // radius 10 gives the box (90, 40) to (110, 60). The radius takes one slot where a box takes
    // two, so the target is argument 3 here and argument 4 in F_CollisionShape.
    const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
    SetInstance(result, Command_CollisionEllipse(self, x - r, y - r, x + r, y + r, I(args, 3), B(args, 4), B(args, 5)));
}

// ---- instances --------------------------------------------------------------------------

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetInstanceOrObject(result, Instance_FindNth(self, other, I(args, 0), I(args, 1)), INSTANCE_NOONE);
}
void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetPredicate(result, Instance_Exists(self, other, I(args, 0)));
}
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    SetNumber(result, Instance_TargetCount(self, other, I(args, 0)));
}
void F_InstancePosition(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstance(result, Command_InstancePosition(F(args, 0), F(args, 1), I(args, 2)));
}
void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstance(result, Command_InstanceNearest(F(args, 0), F(args, 1), I(args, 2)));
}
void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstance(result, Command_InstanceFurthest(F(args, 0), F(args, 1), I(args, 2)));
}
void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    SetInstance(result, Command_InstancePlace(self, F(args, 0), F(args, 1), I(args, 2)));
}
void F_InstanceCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The script gives x, y, object while the command wants the object first.
    // F_InstanceCreateDepth reorders in the same way, with the depth at index 2 and the object at
    // index 3.
    SetInstanceOrObject(result, Command_Create(I(args, 2), F(args, 0), F(args, 1)), -1);
}
void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstanceOrObject(result, Command_CreateDepth(I(args, 3), F(args, 0), F(args, 1), I(args, 2)), -1);
}
void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t object = I(args, 3);
    CInstance* instance = nullptr;
    // A layer can be given by name or by number, and only the kind of the value tells which. The
    // test must precede the read, so that a name is not run through the integer reader.
    if (RValue_Kind(args[2]) == KIND_STRING) {
        // The holder must stay alive until the command returns, since get() hands out text that it
        // keeps. The file built-ins below hold their names in the same way.
        const ArgText name = Code_GetArgString(args, 2);
        instance = Command_CreateLayerByName(object, F(args, 0), F(args, 1), name.get());
    } else {
        instance = Command_CreateLayer(object, F(args, 0), F(args, 1), I(args, 2));
    }
    SetInstanceOrObject(result, instance, INSTANCE_NOONE);
}
void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args)
{
    // The copy is answered as an id even when the header asks for script objects, unlike the
    // create built-ins.
    SetInstance(result, Instance_Copy(self, B(args, 0)));
}
void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    if (self != nullptr) Command_ChangeObject(self, I(args, 0), B(args, 1));
}
void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Both arguments are optional, so each is read only when argc covers it. No arguments destroy
    // self with its events, one argument names the target and keeps the events on, and a second
    // can turn them off.
    const int32_t target = argc >= 1 ? I(args, 0) : kTargetSelf;
    const bool performEvents = argc >= 2 ? B(args, 1) : true;
    Instance_DestroyTarget(self, other, target, performEvents);
}
void F_InstanceSprite(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    if (self != nullptr) Command_SetSprite(self, I(args, 0));
}
void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetInstance(result, Instance_ActiveAt(I(args, 0)));
}
void F_PositionEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The negation of a meeting test against everything, so it takes no target. position_meeting
    // uses a different call, which also receives self and other.
    SetPredicate(result, !Command_PositionMeeting(F(args, 0), F(args, 1), kTargetAll));
}
void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int, RValue* args)
{
    const bool meets = Instance_PositionMeeting(self, other, F(args, 0), F(args, 1), I(args, 2));
    // Written out instead of using SetPredicate because this answer carries the bool kind. The old
    // value still has to be released first.
    RValue_Release(&result);
    result = RValue_MakeReal(meets ? 1.0 : 0.0, KIND_BOOL);
}
void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_PositionDestroy(F(args, 0), F(args, 1)); }
void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Command_PositionChange(F(args, 0), F(args, 1), I(args, 2), B(args, 3));
}

// ---- activation -------------------------------------------------------------------------

// (left, top, width, height, inside) from argument 0 on.
ActivationRegion RegionArguments(RValue* args)
{
    ActivationRegion region;
    region.left = F(args, 0);
    region.top = F(args, 1);
    // Scripts give a width and height, the region stores edges. Left 10 with width 100 gives right
    // 110. Left and top must therefore be set before right and bottom. The three region built-ins
    // share this reader, so their first five arguments must keep the same order.
    region.right = region.left + F(args, 2);
    region.bottom = region.top + F(args, 3);
    region.inside = B(args, 4);
    return region;
}

// An array argument's entries as numbers; anything else is an empty list.
std::vector<int32_t> ListArgument(int argc, RValue* args, int i)
{
    std::vector<int32_t> entries;
    // The order of the tests matters: the index is checked against argc before the slot is read,
    // and the kind before the array pointer is used. An absent argument, another kind and a null
    // array all give the empty list.
    if (i >= argc || RValue_Kind(args[i]) != KIND_ARRAY || args[i].pRefArray == nullptr) return entries;
    const SharedArray* array = args[i].pRefArray;
    // Rows are flattened in order and may differ in length: rows {1, 2} and {3} give 1, 2, 3. An
    // empty row adds nothing.
    for (int32_t row = 0; row < array->m_rowCount; ++row) {
        const SharedArrayRow& r = array->m_rows[row];
        for (int32_t column = 0; column < r.m_length; ++column) entries.push_back(RValue_ToInt32(&r.m_items[column]));
    }
    return entries;
}

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    Instance_DeactivateAll(self, B(args, 0));
}
void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Instance_DeactivateObject(self, other, I(args, 0));
}
void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    // The region takes arguments 0 to 4, so the flag about self comes after it at index 5.
    Instance_DeactivateRegion(self, RegionArguments(args), B(args, 5));
}
void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) { Instance_ActivateAll(); }
void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args)
{
    Instance_ActivateObject(self, other, I(args, 0));
}
void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Instance_ActivateRegion(RegionArguments(args));
}
// Entered with five arguments; not me and the two lists are read only when
// the call passes them.
void F_InstanceDeactivateRegionSpecial(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    // With just five arguments the flag is false and both lists are empty. Arguments 6 and 7 need
    // no test here, since ListArgument compares its index with argc.
    const bool notMe = argc > 5 && B(args, 5);
    const std::vector<int32_t> keep = ListArgument(argc, args, 6);
    const std::vector<int32_t> deactivate = ListArgument(argc, args, 7);
    Instance_DeactivateRegionSpecial(self, RegionArguments(args), notMe, keep, deactivate);
}

// ---- rooms, the game, geometry ----------------------------------------------------------

void F_RoomGoto(RValue&, CInstance*, CInstance*, int, RValue* args) { Command_GotoRoom(I(args, 0)); }
void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_PreviousRoom(); }
void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_NextRoom(); }
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartRoom(); }
void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t room = I(args, 0);
    // The whole condition before the question mark chooses -1, so Room_Previous is asked only
    // about a room that exists and is not the first. This only looks a room up; changing rooms is
    // left to the room_goto built-ins.
    SetNumber(result, !Room_Exists(room) || room == Room_First() ? -1 : Room_Previous(room));
}
void F_RoomNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t room = I(args, 0);
    // The mirror of F_RoomPrevious: an unknown room and the last room in the order both give -1.
    SetNumber(result, !Room_Exists(room) || room == Room_Last() ? -1 : Room_Next(room));
}
void F_GameEnd(RValue&, CInstance*, CInstance*, int, RValue*) { Game_End(); }
void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RestartGame(); }
void F_GameLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    SetPredicate(result, Game_Load(name.get()));
}
void F_GameSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    SetPredicate(result, Game_Save(name.get()));
}
void F_GameLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetPredicate(result, Game_LoadBuffer(I(args, 0)));
}
void F_GameSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetPredicate(result, Game_SaveBuffer(I(args, 0)));
}
// Transitions are not part of this runtime.
void F_TransitionNone(RValue& result, CInstance*, CInstance*, int, RValue*) { SetNumber(result, -1); }
// The argument is widened to 64 bits before the multiplication. In 32 bits anything above 2147483
// would overflow: 3000000 becomes 3000000000, which no longer fits an int32_t.
void F_Sleep(RValue&, CInstance*, CInstance*, int, RValue* args) { Timing_Sleep(int64_t{I(args, 0)} * 1000); }

// The geometry tests work on doubles, so their arguments are read through this and not through F,
// which would round them to single precision.
double R(RValue* args, int i) { return Code_GetArgReal(args, i); }

void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    // The geometry answers go through SetNumber, so whatever number the test returns reaches the
    // script unchanged rather than being reduced to 0 or 1.
    SetNumber(result, Geometry_PointInRectangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5)));
}
void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    SetNumber(result, Geometry_PointInTriangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7)));
}
void F_PointInCircle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    SetNumber(result, Geometry_PointInCircle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4)));
}
void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    SetNumber(result,
              Geometry_RectangleInRectangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6), R(a, 7)));
}
void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    // Arguments 0 to 3 are the rectangle and 4 to 9 the three corners of the triangle, which makes
    // the ten in the table.
    SetNumber(result, Geometry_RectangleInTriangle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6),
                                                   R(a, 7), R(a, 8), R(a, 9)));
}
void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int, RValue* a)
{
    SetNumber(result, Geometry_RectangleInCircle(R(a, 0), R(a, 1), R(a, 2), R(a, 3), R(a, 4), R(a, 5), R(a, 6)));
}

// ---- registration -------------------------------------------------------------------------

constexpr FunctionRegistration kInstanceBuiltins[] = {
    {"move_random", F_MoveRandom, 2, 0},
    {"place_free", F_PlaceFree, 2, 0},
    {"place_empty", F_PlaceEmpty, 2, 0},
    {"place_meeting", F_PlaceMeeting, 3, 0},
    {"place_snapped", F_PlaceSnapped, 2, 0},
    {"move_snap", F_MoveSnap, 2, 0},
    {"move_towards_point", F_MoveTowardsPoint, 3, 0},
    {"move_contact", F_MoveContact, 1, 0},
    {"move_contact_solid", F_MoveContactN<false>, 2, 0},
    {"move_contact_all", F_MoveContactN<true>, 2, 0},
    {"move_outside_solid", F_MoveOutsideN<false>, 2, 0},
    {"move_outside_all", F_MoveOutsideN<true>, 2, 0},
    {"move_bounce", F_MoveBounceN<false>, 1, 0},
    {"move_bounce_solid", F_MoveBounceN<false>, 1, 0},
    {"move_bounce_all", F_MoveBounceN<true>, 1, 0},
    {"move_wrap", F_MoveWrap, 3, 0},
    {"motion_set", F_MotionSet, 2, 0},
    {"motion_add", F_MotionAdd, 2, 0},
    {"distance_to_point", F_DistanceToPoint, 2, 0},
    {"distance_to_object", F_DistanceToObject, 1, 0},
    {"path_start", F_PathStart, 4, 0},
    {"path_end", F_PathEnd, 0, 0},
    {"mp_linear_step", F_MotionStep<false, false>, 4, 0},
    {"mp_linear_step_object", F_MotionStep<false, true>, 4, 0},
    {"mp_potential_step", F_MotionStep<true, false>, 4, 0},
    {"mp_potential_step_object", F_MotionStep<true, true>, 4, 0},
    {"mp_potential_settings", F_MotionPotentialSettings, 4, 0},
    {"mp_linear_path", F_MotionPath<false, false>, 5, 0},
    {"mp_linear_path_object", F_MotionPath<false, true>, 5, 0},
    {"mp_potential_path", F_MotionPath<true, false>, 6, 0},
    {"mp_potential_path_object", F_MotionPath<true, true>, 6, 0},
    {"mp_grid_create", F_MpGridCreate, 6, 0},
    {"mp_grid_destroy", F_MpGridDestroy, 1, 0},
    {"mp_grid_clear_all", F_MpGridClearAll, 1, 0},
    {"mp_grid_draw", F_MpGridDraw, 1, 0},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3, 0},
    {"mp_grid_add_cell", F_MpGridAddCell, 3, 0},
    {"mp_grid_get_cell", F_MpGridGetCell, 3, 0},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, 0},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, 0},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3, 0},
    {"mp_grid_path", F_MpGridPath, 7, 0},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1, 0},
    {"collision_point", F_CollisionPoint, 5, 0},
    {"collision_rectangle", F_CollisionShape<Command_CollisionRectangle>, 7, 0},
    {"collision_circle", F_CollisionCircle, 6, 0},
    {"collision_ellipse", F_CollisionShape<Command_CollisionEllipse>, 7, 0},
    {"collision_line", F_CollisionShape<Command_CollisionLine>, 7, 0},
    {"instance_find", F_InstanceFind, 2, 0},
    {"instance_exists", F_InstanceExists, 1, 0},
    {"instance_number", F_InstanceNumber, 1, 0},
    {"instance_position", F_InstancePosition, 3, 0},
    {"instance_nearest", F_InstanceNearest, 3, 0},
    {"instance_furthest", F_InstanceFurthest, 3, 0},
    {"instance_place", F_InstancePlace, 3, 0},
    {"instance_create", F_InstanceCreate, 3, 0},
    {"instance_create_depth", F_InstanceCreateDepth, 4, 0},
    {"instance_create_layer", F_InstanceCreateLayer, 4, 0},
    {"instance_copy", F_InstanceCopy, 1, 0},
    {"instance_change", F_InstanceChange, 2, 0},
    {"instance_destroy", F_InstanceDestroy, -1, 0},
    {"instance_sprite", F_InstanceSprite, 1, 0},
    {"instance_id_get", F_InstanceIdGet, 1, 0},
    {"position_empty", F_PositionEmpty, 2, 0},
    {"position_meeting", F_PositionMeeting, 3, 0},
    {"position_destroy", F_PositionDestroy, 2, 0},
    {"position_change", F_PositionChange, 4, 0},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1, 0},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1, 0},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6, 0},
    {"instance_activate_all", F_InstanceActivateAll, 0, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1, 0},
    {"instance_activate_region", F_InstanceActivateRegion, 5, 0},
    {"instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 5, 0},
    {"room_goto", F_RoomGoto, 1, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0, 0},
    {"room_goto_next", F_RoomGotoNext, 0, 0},
    {"room_restart", F_RoomRestart, 0, 0},
    {"room_previous", F_RoomPrevious, 1, 0},
    {"room_next", F_RoomNext, 1, 0},
    {"game_end", F_GameEnd, 0, 0},
    {"game_restart", F_GameRestart, 0, 0},
    {"game_load", F_GameLoad, 1, 0},
    {"game_save", F_GameSave, 1, 0},
    {"game_load_buffer", F_GameLoadBuffer, 1, 0},
    {"game_save_buffer", F_GameSaveBuffer, 1, 0},
    {"transition_define", F_TransitionNone, 2, 0},
    {"transition_exists", F_TransitionNone, 1, 0},
    {"sleep", F_Sleep, 1, 0},
    {"point_in_rectangle", F_PointInRectangle, 6, 0},
    {"point_in_triangle", F_PointInTriangle, 8, 0},
    {"point_in_circle", F_PointInCircle, 5, 0},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8, 0},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10, 0},
    {"rectangle_in_circle", F_RectangleInCircle, 7, 0},
};
// Stops the build when an entry is added or lost without this number being changed too. It does
// not notice a swap, so the fixed order has to be kept by hand, as does each entry's argument
// count against the indices its body reads. instance_destroy is the one entry with -1, and its
// body goes by argc.
static_assert(std::size(kInstanceBuiltins) == 95, "the instance family has 95 built-ins");

}  // namespace

// The one function here visible outside, since the table and the bodies sit in the unnamed
// namespace. The table has static storage, so its entries and their names stay valid after this
// returns.
void Function_Instance_Register() { FunctionTable_AddAll(kInstanceBuiltins); }
