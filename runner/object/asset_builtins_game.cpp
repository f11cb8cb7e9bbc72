// The script, time-line and object built-ins of the resource group.

#include <algorithm>
#include <vector>

#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/console.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_function.h"
#include "runner/object/asset_builtins.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/room_state.h"
#include "runner/object/timeline.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/vm/vm_frame.h"

namespace {

// Each built-in reads its arguments by position, looks up the script, time line or object they
// name, and either writes an answer into the result or changes the record in place. A missing
// asset becomes a fallback answer, a logged runtime error or a silent no-op, depending on the
// function. Changing a parent, deleting an object or clearing an event ends by rebuilding the
// object lists, because those edits alter how objects relate to events and to each other. The
// constant tables near the end tie script names to these functions, and the registrars after them
// hand the tables to the function table.
constexpr const char* kUndefinedName = "<undefined>";
// script_execute passes at most this many arguments after the script.
constexpr int kMaxScriptArguments = 15;

// The old value is released before the slot is overwritten; a plain assignment alone would lose
// whatever string or array it held.
void SetNumber(RValue& result, double d)
{
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}
void SetText(RValue& result, const char* text) { RValue_SetString(&result, text != nullptr ? text : ""); }
// Most callers use these readers without looking at argc, so the positions they read must stay
// below the argument count in their table row.
int32_t I(RValue* args, int i) { return Code_GetArgInt32(args, i); }
bool B(RValue* args, int i) { return Code_GetArgBool(args, i); }
// Callers pass null for an asset that does not exist. It reads as "<undefined>" here, while
// SetText alone would turn it into an empty text.
void SetName(RValue& result, const char* name) { SetText(result, name != nullptr ? name : kUndefinedName); }

// ---- Scripts ----------------------------------------------------------------

void F_ScriptExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, Script_Exists(I(args, 0)) ? 1 : 0);
}
void F_ScriptGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The index is read once and checked before the name is fetched, so Script_Name is asked only
    // about scripts that exist.
    const int32_t index = I(args, 0);
    SetName(result, Script_Exists(index) ? Script_Name(index) : nullptr);
}
// Scripts keep their compiled code only: the record holds no source text.
void F_ScriptGetText(RValue& result, CInstance*, CInstance*, int, RValue*) { SetText(result, ""); }

// The table gives this one a free argument count, so argc decides what may be read. A runtime
// error for a missing script leaves the result as it was.
void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Script-object games may pass a function value: it is called as a method
    // of self.
    if (g_GCEnabled && argc > 0 && JS_IsCallable(&args[0])) {
        // Starts as undefined, so a function that returns nothing yields undefined rather than
        // stale data.
        RValue local = RValue_MakeKind(KIND_UNDEFINED);
        // The 15-argument limit does not apply on this path: everything after the function value
        // is passed on in place, so argc 3 hands over two arguments starting at args[1].
        JS_CallIfCallable(self, &local, &args[0], argc - 1, args + 1);
        RValue_Release(&result);
        // Ownership moves with this plain assignment, which is why local is not released
        // afterwards.
        result = local;
        return;
    }
    const int32_t script = argc > 0 ? I(args, 0) : -1;
    if (!Script_Exists(script)) {
        Runtime_Error("Trying to execute non-existing script.", false);
        return;
    }
    // The script index itself is not an argument: argc 4 passes 3, and argc 20 would pass 19 but
    // is cut to 15.
    const int count = std::min(argc - 1, kMaxScriptArguments);
    std::vector<RValue> copies(static_cast<size_t>(std::max(count, 0)));
    // The script works on its own copies, which stay alive for the whole call and are released one
    // by one after it.
    for (int i = 0; i < count; ++i) RValue_Copy(&copies[static_cast<size_t>(i)], &args[i + 1]);
    RValue local = RValue_MakeKind(KIND_UNDEFINED);
    // argument_count reads the call's count for compiled scripts too.
    const int32_t outerCount = g_VMArgumentCount;
    // The outer count is put back after the call, since scripts nest: a script called with 5
    // arguments that executes another with 2 must read 5 again once the inner one returns.
    g_VMArgumentCount = std::max(count, 0);
    Script_Perform(script, self, other, count, &local, copies.empty() ? nullptr : copies.data());
    g_VMArgumentCount = outerCount;
    RValue_Release(&result);
    result = local;
    for (RValue& copy : copies) RValue_Release(&copy);
}

// ---- Time lines -------------------------------------------------------------

void F_TimeLineExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, TimeLine_Exists(I(args, 0)) ? 1 : 0);
}
void F_TimeLineGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    SetName(result, TimeLine_Exists(index) ? TimeLine_Name(index) : nullptr);
}
void F_TimeLineAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetNumber(result, TimeLine_Add()); }
void F_TimeLineDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    if (!TimeLine_Exists(index)) {
        Runtime_Error("Trying to delete non-existing timeline.", false);
        SetNumber(result, 0);
        return;
    }
    // The existence check has to come first; the script learns the outcome from the result, 1 for
    // deleted and 0 for refused.
    TimeLine_Delete(index);
    SetNumber(result, 1);
}
void F_TimeLineClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Unlike deletion, clearing a missing time line is silently ignored, and the result is left
    // untouched.
    if (CTimeLine* line = TimeLine_Data(I(args, 0))) line->Clear();
}
void F_TimeLineMomentClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CTimeLine* line = TimeLine_Data(I(args, 0))) line->ClearMoment(I(args, 1));
}
void F_TimeLineMomentAddScript(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CTimeLine* line = TimeLine_Data(I(args, 0));
    if (line == nullptr) return;
    const int32_t time = I(args, 1);
    const int32_t script = I(args, 2);
    // A moment already at this time has its script replaced instead of a second moment being
    // added. Adding script 4 and then script 7 at time 30 leaves one moment there, running script
    // 7.
    if (line->FindMoment(time) >= 0) line->SetMomentScript(time, script);
    else line->AddMomentScript(time, script);
}
void F_TimeLineMomentAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    DebugConsole->Output("timeline_moment_add :: deprecated function\n");
}
void F_TimeLineSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTimeLine* line = TimeLine_Data(I(args, 0));
    // -1 marks a missing time line, so it can be told apart from an existing one with 0 moments.
    SetNumber(result, line != nullptr ? line->GetMomentCount() : -1);
}
void F_TimeLineMaxMoment(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CTimeLine* line = TimeLine_Data(I(args, 0));
    if (line == nullptr) SetNumber(result, -1);
    else SetNumber(result, line->GetMomentCount() == 0 ? 0 : line->GetMomentTime(line->GetMomentCount() - 1));
}

// ---- Objects ----------------------------------------------------------------

void F_ObjectExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, Object_Exists(I(args, 0)) ? 1 : 0);
}
void F_ObjectGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CObject* object = Object_Data(I(args, 0));
    SetName(result, object != nullptr ? object->m_name : nullptr);
}

// The member pointer is a template argument, so each field gets its own plain function that a
// table row can hold. A missing object answers -1, the same number a parent query gives for an
// object without a parent.
template <int32_t CObject::*Field>
void F_ObjectGetField(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CObject* object = Object_Data(I(args, 0));
    SetNumber(result, object != nullptr ? object->*Field : -1);
}
// Only the object's record is written, and the number is stored as read, without looking up a
// sprite or mask of that index.
template <int32_t CObject::*Field>
void F_ObjectSetField(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CObject* object = Object_Data(I(args, 0))) object->*Field = I(args, 1);
}
// A missing object reads as 0 here, not as the -1 of the field queries.
template <uint32_t Bit>
void F_ObjectGetFlag(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CObject* object = Object_Data(I(args, 0));
    SetNumber(result, object != nullptr && (object->m_flags & Bit) != 0 ? 1 : 0);
}
// Only the chosen bit changes. With flags 5 and bit 2, setting gives 7 and clearing brings back 5.
template <uint32_t Bit>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CObject* object = Object_Data(I(args, 0));
    if (object == nullptr) return;
    if (B(args, 1)) object->m_flags |= Bit;
    else object->m_flags &= ~Bit;
}
void F_ObjectGetPhysics(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CObject* object = Object_Data(I(args, 0));
    SetNumber(result, object != nullptr && object->m_usesPhysics ? 1 : 0);
}

// The climb begins at the object's parent, so an object is not its own ancestor unless the chain
// loops. If 7 has parent 3 and 3 has parent 1, asking whether 1 is above 7 compares 3, then 1, and
// answers true.
bool IsAncestor(int32_t object, int32_t parent)
{
    const CObject* at = Object_Data(object);
    // The walk is bounded: a chain longer than the objects that exist loops.
    for (int32_t guard = 0; at != nullptr && guard <= Object_Count(); ++guard) {
        if (at->m_parentIndex == parent) return true;
        at = Object_Data(at->m_parentIndex);
    }
    return false;
}
void F_ObjectIsAncestor(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, IsAncestor(I(args, 0), I(args, 1)) ? 1 : 0);
}

// The parent is held twice, as an index and as a pointer, and both must change together. Naming
// the object itself or a missing object is ignored silently; a missing parent or a cycle raises an
// error and changes nothing.
void F_ObjectSetParent(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    const int32_t parent = I(args, 1);
    CObject* object = Object_Data(index);
    if (index == parent || object == nullptr) return;
    if (parent < 0) {
        // Any negative number is stored as -1, so having no parent has a single form.
        object->m_parentIndex = -1;
        object->m_parent = nullptr;
    } else if (!Object_Exists(parent)) {
        Runtime_Error("Setting a non-existing parent.", false);
        return;
    } else if (IsAncestor(parent, index)) {
        // The question is asked from the new parent's side: if 3 is already the parent of 7,
        // making 7 the parent of 3 finds 3 above 7 and is refused. Otherwise a walk up the parents
        // would never reach an end.
        Runtime_Error("Creating a cycle in the parent relation.", false);
        return;
    } else {
        object->m_parentIndex = parent;
        // An index above 999999 is kept without a pointer.
        object->m_parent = parent <= 999999 ? Object_Data(parent) : nullptr;
    }
    // Reached only when the parent was set or removed; the refused cases have returned by now.
    Object_Lists_Build();
}

void F_ObjectAdd(RValue& result, CInstance*, CInstance*, int, RValue*) { SetNumber(result, Object_Add()); }

// Whether an instance of any kept room still belongs to the object.
bool HasInstances(int32_t index)
{
    for (const CRoom* room : Room_KeptRooms()) {
        if (room == nullptr) continue;
        // Deactivated instances count too, since they can still refer to the object's record.
        for (const CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
            for (const CInstance* at = list->m_first; at != nullptr; at = at->m_next) {
                // The match is on the exact object, so instances of its children do not block a
                // deletion.
                if (at->m_objectIndex == index) return true;
            }
        }
    }
    return false;
}

void F_ObjectDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = I(args, 0);
    if (!Object_Exists(index)) {
        Runtime_Error("Trying to delete non-existing object.", false);
        SetNumber(result, 0);
        return;
    }
    // Instances and children hold the record itself: deleting it under them
    // would leave them pointing at freed memory.
    if (HasInstances(index)) {
        Runtime_Error("Trying to delete an object that still has instances.", false);
        SetNumber(result, 0);
        return;
    }
    // The address is taken before the deletion, because the children are recognised by comparing
    // their parent pointers with it.
    CObject* doomed = Object_Data(index);
    for (int32_t i = 0; i < Object_Count(); ++i) {
        CObject* object = Object_Data(i);
        if (object != nullptr && object->m_parent == doomed) object->m_parent = nullptr;
    }
    Object_Delete(index);
    // Rebuilt after the deletion, so the lists are made from the objects that remain.
    Object_Lists_Build();
    SetNumber(result, 1);
}

// The event's own clearing removes nothing in this system (see the header).
void F_ObjectEventClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CObject* object = Object_Data(I(args, 0));
    if (object == nullptr) return;
    if (CEvent* event = object->GetEvent(I(args, 1), I(args, 2))) event->Clear();
    Object_Lists_Build();
}
void F_ObjectEventAdd(RValue&, CInstance*, CInstance*, int, RValue*)
{
    DebugConsole->Output("object_event_add :: deprecated function\n");
}

// A row's third value is the argument count, with -1 for a free number. Several names may share
// one function, as script_name and script_get_name do.
constexpr FunctionRegistration kScripts[] = {
    {"script_exists", F_ScriptExists, 1, 0},
    {"script_get_name", F_ScriptGetName, 1, 0},
    {"script_name", F_ScriptGetName, 1, 0},
    {"script_get_text", F_ScriptGetText, 1, 0},
    {"script_execute", F_ScriptExecute, -1, 0},
};

constexpr FunctionRegistration kTimeLines[] = {
    {"timeline_name", F_TimeLineGetName, 1, 0},
    {"timeline_exists", F_TimeLineExists, 1, 0},
    {"timeline_get_name", F_TimeLineGetName, 1, 0},
    {"timeline_add", F_TimeLineAdd, 0, 1},
    {"timeline_delete", F_TimeLineDelete, 1, 1},
    {"timeline_clear", F_TimeLineClear, 1, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2, 1},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3, 1},
    {"timeline_size", F_TimeLineSize, 1, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1, 1},
};

constexpr FunctionRegistration kObjectQueries[] = {
    {"object_name", F_ObjectGetName, 1, 0},
    {"object_exists", F_ObjectExists, 1, 0},
    {"object_get_name", F_ObjectGetName, 1, 0},
    {"object_get_sprite", F_ObjectGetField<&CObject::m_spriteIndex>, 1, 0},
    {"object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, 0},
    {"object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, 0},
    {"object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, 0},
    {"object_get_mask", F_ObjectGetField<&CObject::m_maskIndex>, 1, 0},
    {"object_get_parent", F_ObjectGetField<&CObject::m_parentIndex>, 1, 0},
    {"object_get_physics", F_ObjectGetPhysics, 1, 0},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, 0},
};
// Kept apart from the other object rows because it is registered conditionally.
constexpr FunctionRegistration kObjectDepth[] = {
    {"object_get_depth", F_ObjectGetField<&CObject::m_depth>, 1, 0},
    {"object_set_depth", F_ObjectSetField<&CObject::m_depth>, 2, 1},
};
constexpr FunctionRegistration kObjectChanges[] = {
    {"object_set_sprite", F_ObjectSetField<&CObject::m_spriteIndex>, 2, 1},
    {"object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, 1},
    {"object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, 1},
    {"object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, 1},
    {"object_set_mask", F_ObjectSetField<&CObject::m_maskIndex>, 2, 1},
    {"object_set_parent", F_ObjectSetParent, 2, 1},
    {"object_set_collisions", F_ObjectSetFlag<OBJECT_FLAG_COLLISION_TREE>, 2, 1},
    {"object_add", F_ObjectAdd, 0, 1},
    {"object_delete", F_ObjectDelete, 1, 1},
    {"object_event_clear", F_ObjectEventClear, 3, 1},
    {"object_event_add", F_ObjectEventAdd, 4, 1},
};

}  // namespace

void Asset_RegisterScriptFunctions() { FunctionTable_AddAll(kScripts); }
void Asset_RegisterTimeLineFunctions() { FunctionTable_AddAll(kTimeLines); }

void Asset_RegisterObjectFunctions()
{
    FunctionTable_AddAll(kObjectQueries);
    // Depth belongs to layers in version-2 projects.
    if (!GameData_Get().runtimeVersion2) FunctionTable_AddAll(kObjectDepth);
    FunctionTable_AddAll(kObjectChanges);
}
