// Variable push and pop. An access names a variable id and an instance code
// that says where the variable lives (an instance, the globals, the running
// script's locals, the arguments); the array index and the instance code come
// from the operand or from the stack. Locals and globals live in their
// object's variable map keyed by slot, so every id names a cell there; a read
// that finds it unset and a store that lands nowhere are reported, naming the
// variable from the list its instance code keeps it in.

#include <cstring>
#include <string>

#include "runner/core/game_data.h"
#include "runner/debugger/debugger.h"
#include "runner/object/builtin_variables.h"
#include "runner/script/variable_registry.h"
#include "runner/object/instance.h"
#include "runner/object/instance_iterator.h"
#include "runner/script/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/object/with_iterator.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_objects.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_handlers.h"

namespace {

// A decoded variable reference, filled by DecodeAccess and handed on to the store, delete and
// report helpers. An id of -1 and an index of ARRAY_INDEX_NONE stand for parts the instruction did
// not give.
struct Access {
    int32_t id = -1;
    int32_t code = 0;
    int32_t index = ARRAY_INDEX_NONE;
    // Comes from a flag bit of the reference; DoPop answers it by clearing FLAG_CONFIGURABLE on
    // the value before it is stored.
    bool notConfigurable = false;
};

// Decodes the operand, popping the array index and then the instance code.
uint8_t* DecodeAccess(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f, Access& a, bool& ok)
{
    ok = true;
    // Without an operand there is no reference to decode and nothing to pop: the id stays -1 and
    // the instance code is the word's immediate.
    if ((word & VM_WORD_OPERAND) == 0) {
        a.id = -1;
        a.code = VM_Immediate(word);
        return sp;
    }
    const uint32_t ref = VM_Load<uint32_t>(operand);
    a.id = static_cast<int32_t>(ref & VM_VAR_ID_MASK);
    a.notConfigurable = (ref & VM_VAR_NOT_CONFIGURABLE) != 0;
    // The stack grows towards lower addresses, so m_stackBase - sp is the number of bytes in use.
    // A reference with both an index and a stacked instance code needs 4 + 4 = 8 of them, one with
    // neither needs 0. The test comes before either load, and on failure sp is returned unmoved.
    const int32_t needed = ((ref & VM_VAR_NO_ARRAY) ? 0 : 4) + ((ref & VM_VAR_IMMEDIATE_CODE) ? 0 : 4);
    if (f->m_stackBase - sp < needed) {
        VM_Error(f, "Variable access with its index or instance below the bottom of the stack");
        ok = false;
        return sp;
    }
    // The index lies on top of the instance code, so it has to come off first; with the two loads
    // exchanged the index would be taken for an instance.
    if ((ref & VM_VAR_NO_ARRAY) == 0) {
        a.index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if ((ref & VM_VAR_IMMEDIATE_CODE) != 0) {
        a.code = VM_Immediate(word);
    } else {
        a.code = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // With this flag the code counts from 100000, so a code of 5 means instance 100005.
    if ((ref & VM_VAR_INSTANCE_ID) != 0) a.code += 100000;
    return sp;
}

std::string VariableName(VMFrame* f, int kind, int32_t id)
{
    // A frame without a name passes an empty string, so the lookup does not get a null name.
    return Code_Variable_GetName(f->m_name != nullptr ? f->m_name : "", kind, id);
}

// The name list a variable reached through an instance code is kept in: the
// global list for the global object, the running code's locals for its
// locals, the instance list for every code that leads to instances.
int NameKindOf(int32_t code, int32_t id)
{
    switch (code) {
    case VARIABLE_KIND_GLOBAL: return VARIABLE_KIND_GLOBAL;
    case VARIABLE_KIND_LOCAL:
    case -12: return VARIABLE_KIND_LOCAL;
    case VARIABLE_KIND_ANY:
    // The code alone does not settle the list here, so the id does, by the same
    // Variable_IsGlobalVar test that routes a -8 store in DoPop.
    case -8: return Variable_IsGlobalVar(id) ? VARIABLE_KIND_GLOBAL : VARIABLE_KIND_INSTANCE;
    default: return VARIABLE_KIND_INSTANCE;
    }
}

std::string AccessName(VMFrame* f, const Access& a) { return VariableName(f, NameKindOf(a.code, a.id), a.id); }

// The cell of slot id - 100000 of the locals or the global object. Their
// variables live in the object's map, keyed by slot, so any slot is a cell;
// only a slot array (which the object runtime may give an object it passes
// as locals) bounds the slots.
RValue* ObjectSlot(ZBObjectBase* object, int32_t id)
{
    if (object == nullptr) return nullptr;
    // Widened to 64 bits so that subtracting the base from a very low id gives a negative slot for
    // the range test instead of overflowing.
    const int64_t slot = int64_t{id} - VARIABLE_ID_BASE;
    if (object->m_slots != nullptr && (slot < 0 || slot >= object->m_slotCapacity)) return nullptr;
    return object->GetSlotDirect(static_cast<int>(slot));
}

// The frame may have no locals object; ObjectSlot turns that into a null cell, which callers have
// to test for.
RValue* LocalSlot(VMFrame* f, int32_t id) { return ObjectSlot(VM_FrameLocals(f), id); }
RValue* GlobalSlot(int32_t id) { return ObjectSlot(g_pGlobal, id); }

// An argument of the current call; scopes further out need the script-object
// runtime.
RValue* ArgumentSlot(VMFrame* f, int32_t id)
{
    // The low byte is the argument's number and the next byte counts the scopes outwards: 0x0102
    // is argument 2 one scope further out, while plain 2 belongs to the current call.
    const int32_t number = id & 0xff;
    const int32_t scopes = (id >> 8) & 0xff;
    if (scopes != 0) return VM_OuterArgument(f, number, scopes);
    // Arguments count from 0, so a call with two arguments has numbers 0 and 1, and reading number
    // 2 is reported and gives a null cell.
    if (number >= g_VMArgumentCount || g_VMArguments == nullptr) {
        VM_Error(f, "argument %d read but the call has %d arguments", number, g_VMArgumentCount);
        return nullptr;
    }
    return g_VMArguments + number;
}

void CopyForPush(RValue* dest, const RValue* src)
{
    RValue_Copy(dest, src);
    // The copy is one more reference to the object, so the collector is told of it under the
    // current context; other kinds are only copied.
    if (RValue_Kind(*src) == KIND_OBJECT) GC_WriteBarrier(GC_GetContext(), src->pObj);
}

// Whether the access reaches self's variables: self, a non-global id of -6,
// and for -8 what no local holds (a push) or always (a pop, as -6).
bool SelfAccess(VMFrame* f, const Access& a, bool push)
{
    switch (a.code) {
    case -1: return true;
    case -6: return !Variable_IsGlobalVar(a.id);
    case -8: {
        if (!push) return !Variable_IsGlobalVar(a.id);
        RValue* slot = a.id >= VARIABLE_ID_BASE ? LocalSlot(f, a.id) : nullptr;
        // A null slot also covers ids below VARIABLE_ID_BASE, which are never looked up in the
        // locals. The -8 case of DoPush prefers a set local in the same way, and the two have to
        // agree, or a with object would hide that local.
        return slot == nullptr || RValue_Kind(*slot) == KIND_UNSET;
    }
    default: return false;
    }
}

// Self's object, -1 when self is no instance.
int32_t SelfObjectIndex(VMFrame* f)
{
    const CInstance* self = Instance_Of(f->m_self);
    return self != nullptr ? self->m_objectIndex : -1;
}

const char* TargetName(VMFrame* f, int32_t code, int32_t id)
{
    // The code -1 is not an object index, so self's own object index takes its place when the
    // object's name is looked up.
    if (code == -1) return Variable_TargetObjectName(SelfObjectIndex(f), id);
    return Variable_TargetObjectName(code, id);
}

// delete through self, other, the globals, the mixed codes and object
// targets; leaves the delete's bool. Without the script-object runtime the
// unset value a delete stores is refused as any other store of it.
uint8_t* DeleteVariable(VMFrame* f, const Access& a, uint8_t* sp)
{
    if (!g_GCEnabled) {
        VM_Error(f, "Attempting to set variable %s to an invalid value", AccessName(f, a).c_str());
        return sp;
    }
    bool deleted = false;
    bool done = true;
    switch (a.code) {
    case -1: done = VM_DeleteVariable(f->m_self, a.id, a.index, &deleted); break;
    case -2: done = VM_DeleteVariable(f->m_other, a.id, a.index, &deleted); break;
    case -5: done = VM_DeleteVariable(g_pGlobal, a.id, a.index, &deleted); break;
    case -6:
    case -8:
        // The mixed codes choose between the globals and self by the id, as a store through them
        // does.
        done = VM_DeleteVariable(Variable_IsGlobalVar(a.id) ? g_pGlobal : f->m_self, a.id, a.index, &deleted);
        break;
    default:
        // A negative code left over here names no object; codes from 0 up go on to the block
        // below, which visits the instances they name.
        if (a.code < 0) {
            VM_Error(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.code,
                     AccessName(f, a).c_str());
            return sp;
        }
    {
        // Every live instance the target names, as a store writes them.
        CInstanceIterator it;
        it.Init(a.code, Instance_Of(f->m_self), Instance_Of(f->m_other));
        bool any = false;
        // Starts true because the results are combined with &&: of two instances, one that deletes
        // and one that does not, the pushed bool is false.
        deleted = true;
        for (CInstance* instance; (instance = it.Current()) != nullptr; it.Next()) {
            // An instance that is no longer live is passed over without counting, so a target with
            // only such instances is reported as having none.
            if (!instance->IsLive()) continue;
            bool one = false;
            // The call stands left of && so that it runs for this instance even when an earlier
            // one has failed; the other way round, the first failure would stop the remaining
            // deletes.
            done = VM_DeleteVariable(instance, a.id, a.index, &one) && done;
            deleted = deleted && one;
            any = true;
        }
        if (!any) {
            VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", a.code,
                     Variable_TargetObjectName(a.code, a.id));
            return sp;
        }
        break;
    }
    }
    if (!done) {
        VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", AccessName(f, a).c_str());
        return sp;
    }
    // The bool goes on the stack as a full 16-byte value, the size the code after the delete pops.
    sp -= 16;
    VM_Store(sp, RValue_MakeReal(deleted ? 1.0 : 0.0, KIND_BOOL));
    return sp;
}

// Declared ahead because DoPush calls it before its definition further down.
void ReportPush(VMFrame* f, const Access& a, bool found);

// The report of a store that failed or fell outside its array.
[[gnu::noinline]] void ReportPop(VMFrame* f, const Access& a)
{
    const std::string name = AccessName(f, a);
    // The store leaves the offending row and column and the limits in g_ArrayBounds. They belong
    // to this store only because the caller cleared m_failed just before it.
    if (g_ArrayBounds.m_failed) {
        VM_Error(f, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                 g_ArrayBounds.m_row, g_ArrayBounds.m_column, g_ArrayBounds.m_rowCount, g_ArrayBounds.m_rowLength,
                 a.code, name.c_str(), a.id, a.index);
    } else {
        VM_Error(f, "Pop :: Execution Error - Variable set failed %s - read only variable?", name.c_str());
    }
}

}  // namespace

// Takes a slot number instead of an id: slot 3 becomes VARIABLE_ID_BASE + 3, and LocalSlot
// subtracts the base again.
RValue* VM_LocalCell(VMFrame* f, int32_t slot) { return LocalSlot(f, slot + VARIABLE_ID_BASE); }

// Constants are copied from the operand and return at once. A variable is decoded, read into a
// local value by its instance code and pushed as 16 bytes; whatever went wrong is reported only
// after the push.
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const uint32_t type = VM_Type1(word);
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        sp -= 8;
        std::memcpy(sp, operand, 8);
        return sp;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        sp -= 4;
        std::memcpy(sp, operand, 4);
        return sp;
    case VM_TYPE_STRING: {
        const uint32_t index = VM_Load<uint32_t>(operand);
        SharedString* s = nullptr;
        // An index past the table is reported; an entry without text is not. In both cases a null
        // string pointer is still pushed, so the stack depth matches what the following code
        // expects.
        if (index >= GameData_Get().strgCount) {
            VM_Error(f, "string %u lies outside the string table (%u entries)", index, GameData_Get().strgCount);
        } else if (const char* text = GameData_String(index)) {
            s = SharedString_Copy(text);
        }
        sp -= sizeof(SharedString*);
        VM_Store(sp, s);
        return sp;
    }
    case VM_TYPE_DEBUG_STRING: {
        // One of a debugger watch's own string constants, pushed as push.s
        // pushes a text of the string table.
        const char* text = Debug_WatchString(VM_Load<uint32_t>(operand));
        if (text == nullptr) {
            VM_Error(f, "push of a debugger string outside a watch's string constants");
            return sp;
        }
        SharedString* s = SharedString_Copy(text);
        sp -= sizeof(SharedString*);
        VM_Store(sp, s);
        return sp;
    }
    case VM_TYPE_VARIABLE: break;
    default: return sp;
    }

    Access a;
    bool ok = true;
    sp = DecodeAccess(word, sp, operand, f, a, ok);
    if (!ok) return sp;
    // These codes go to the object handlers before anything else is tried, since the switch below
    // has no case for them.
    if (a.code <= -9 && a.code >= -12) return VM_ObjectPush(a.code, a.id, a.index, sp, f);
    // The count is a quick test that skips the lookup while no with runs over a script object.
    // When one does, accesses that would reach self go to that object instead.
    if (g_VMWithObjectCount != 0) {
        if (ZBObjectBase* object = VM_WithObject(f); object != nullptr && SelfAccess(f, a, true)) {
            return VM_WithObjectPush(object, a.id, a.index, sp, f);
        }
    }
    // Paired with the GC_PopContext at the end, so a case of the switch below may break but must
    // not return.
    GC_PushContext(nullptr);
    RValue result = RValue_MakeKind(KIND_UNSET);
    // Both flags are globals that an earlier access may have left set; the report reads them to
    // choose its message, so they have to start clear.
    g_VariableNotFound = false;
    g_ArrayBounds.m_failed = false;
    bool found = true;
    switch (a.code) {
    case -1: found = Variable_GetValue(f->m_self, a.id, a.index, &result); break;
    case -2: found = Variable_GetValue(f->m_other, a.id, a.index, &result); break;
    case -5: found = Variable_GetGlobal(a.id, a.index, &result); break;
    case -6:
        found = Variable_IsGlobalVar(a.id) ? Variable_GetGlobal(a.id, a.index, &result)
                                          : Variable_GetValue(f->m_self, a.id, a.index, &result);
        break;
    case -7: {
        // The locals object is read only after VM_FrameLocals has given one, and a frame whose
        // locals count no slots is treated as having no cell.
        RValue* slot = VM_FrameLocals(f) != nullptr && f->m_locals->m_slotCount != 0 ? LocalSlot(f, a.id) : nullptr;
        found = slot != nullptr && RValue_GetElement(&result, slot, a.index);
        // Read without an index, an unset cell is taken over as it stands, whatever
        // RValue_GetElement made of it.
        if (slot != nullptr && a.index == ARRAY_INDEX_NONE && RValue_Kind(*slot) == KIND_UNSET) result = *slot;
        break;
    }
    case -8: {
        found = false;
        RValue* slot = a.id >= VARIABLE_ID_BASE ? LocalSlot(f, a.id) : nullptr;
        if (slot != nullptr) found = RValue_Kind(*slot) != KIND_UNSET && RValue_GetElement(&result, slot, a.index);
        // Self is the fallback when the local has no cell, is unset, or does not yield the element
        // asked for.
        if (!found) found = Variable_GetValue(f->m_self, a.id, a.index, &result);
        break;
    }
    case -4:
        // This code never finds anything; setting the flag makes ReportPush say that no instance
        // was found.
        g_VariableNotFound = true;
        found = false;
        break;
    case -13:
        if (RValue* arg = ArgumentSlot(f, a.id)) {
            // The result is released before the copy writes over it.
            RValue_Release(&result);
            CopyForPush(&result, arg);
        } else {
            found = false;
        }
        break;
    // Pushes the unset value itself, which is why the report below leaves this code out.
    case -14: break;
    default:
        Variable_GetValueOnTarget(a.code, a.id, a.index, &result);
        // The read's outcome is taken from the two flags cleared above, so success means that
        // neither was raised.
        found = !g_VariableNotFound && !g_ArrayBounds.m_failed;
        break;
    }
    sp -= 16;
    VM_Store(sp, result);
    // An unset result counts as an error only while g_GCEnabled is off. The value is on the stack
    // already, so the report changes nothing about the depth.
    if (!found || (RValue_Kind(result) == KIND_UNSET && !g_GCEnabled && a.code != -14)) ReportPush(f, a, found);
    GC_PopContext();
    return sp;
}

namespace {

// The report of a push that found nothing (or an unset value) to push.
[[gnu::noinline]] void ReportPush(VMFrame* f, const Access& a, bool found)
{
    if (!found) {
        const std::string name = AccessName(f, a);
        // The bounds flag is tested first because it gives the most exact message; only a miss
        // that raised neither flag gets the general one.
        if (g_ArrayBounds.m_failed) {
            VM_Error(f, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)",
                     g_ArrayBounds.m_row, g_ArrayBounds.m_column, g_ArrayBounds.m_rowCount, g_ArrayBounds.m_rowLength,
                     a.code, name.c_str(), a.id, a.index);
        } else if (g_VariableNotFound) {
            VM_Error(f, "Unable to find any instance for object index '%d' name '%s'", a.code,
                     Variable_TargetObjectName(a.code, a.id));
        } else {
            // For self the object index is printed in place of -1, so the message tells which
            // object was running.
            VM_Error(f, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", a.code == -1 ? SelfObjectIndex(f) : a.code,
                     name.c_str(), a.id, a.index);
        }
    } else {
        const std::string name = AccessName(f, a);
        VM_Error(f, "Variable %s.%s(%d, %d) not set before reading it.", TargetName(f, a.code, a.id), name.c_str(), a.id,
                 a.index);
    }
}

}  // namespace

// The self case of DoPush for a built-in variable without an index: same flags, same context, same
// order of push and report, but the value comes straight from Variable_BuiltIn_Get.
uint8_t* VM_PushSelfBuiltin(VMFrame* f, int32_t code, int32_t id, uint8_t* sp)
{
    GC_PushContext(nullptr);
    RValue result = RValue_MakeKind(KIND_UNSET);
    g_VariableNotFound = false;
    g_ArrayBounds.m_failed = false;
    const bool found = Variable_BuiltIn_Get(f->m_self, id, ARRAY_INDEX_NONE, &result);
    sp -= 16;
    VM_Store(sp, result);
    if (!found || (RValue_Kind(result) == KIND_UNSET && !g_GCEnabled)) {
        // Built only on the failing path, since ReportPush needs an Access; its index keeps the
        // default of none.
        Access a;
        a.id = id;
        a.code = code;
        ReportPush(f, a, found);
    }
    GC_PopContext();
    return sp;
}

namespace {

uint8_t* PushSlot(uint8_t* sp, RValue* slot)
{
    // A missing cell still pushes 16 bytes, an unset value, so the depth is the same whether or
    // not the variable exists.
    RValue v = RValue_MakeKind(KIND_UNSET);
    if (slot != nullptr) CopyForPush(&v, slot);
    sp -= 16;
    VM_Store(sp, v);
    return sp;
}

}  // namespace

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VM_VAR_ID_MASK);
    RValue* slot = LocalSlot(f, id);
    sp = PushSlot(sp, slot);
    // An unset local is reported here whether or not g_GCEnabled is set, unlike in DoPush.
    if (slot == nullptr || RValue_Kind(*slot) == KIND_UNSET) {
        VM_Error(f, "local variable %s(%d, %d) not set before reading it.",
                 VariableName(f, VARIABLE_KIND_LOCAL, id).c_str(), id, ARRAY_INDEX_NONE);
    }
    return sp;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    // The mask drops the flag bits that share the operand with the id; no index or instance code
    // is popped here.
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VM_VAR_ID_MASK);
    RValue* slot = GlobalSlot(id);
    sp = PushSlot(sp, slot);
    if (slot == nullptr || RValue_Kind(*slot) == KIND_UNSET) {
        VM_Error(f, "global variable name '%s' index (%d) not set before reading it.",
                 VariableName(f, VARIABLE_KIND_GLOBAL, id).c_str(), id);
    }
    return sp;
}

namespace {

// The value to store, by the second type; false for a type that cannot be stored.
bool TakeStoreValue(uint32_t type, uint8_t*& sp, RValue& value, bool keepInt64)
{
    switch (type) {
    // Each case moves sp by the size of its own type: 8 bytes for a double, 4 for an int32, 16 for
    // a whole value. An unknown type leaves sp where it was.
    case VM_TYPE_DOUBLE: value = RValue_MakeReal(VM_Load<double>(sp)); sp += 8; return true;
    case VM_TYPE_INT32: value = RValue_MakeReal(VM_Load<int32_t>(sp)); sp += 4; return true;
    case VM_TYPE_INT64: {
        const int64_t n = VM_Load<int64_t>(sp);
        // DoPop asks for the integer to be kept only when the value lies below the index and
        // instance code. Turned into a double, an integer beyond 2^53 may lose its low digits.
        value = keepInt64 ? RValue_MakeInt64(n) : RValue_MakeReal(static_cast<double>(n));
        sp += 8;
        return true;
    }
    case VM_TYPE_BOOL: value = RValue_MakeReal(VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0, KIND_BOOL); sp += 4; return true;
    case VM_TYPE_VARIABLE: value = VM_Load<RValue>(sp); sp += 16; return true;
    case VM_TYPE_STRING:
        value = RValue_MakeKind(KIND_STRING);
        // The pointer is taken over without a copy, so the reference the stack held now belongs to
        // value, and DoPop frees it after the store.
        value.pRefString = VM_Load<SharedString*>(sp);
        sp += sizeof(SharedString*);
        return true;
    default: return false;
    }
}

// Moves the top item below the bytes under it. With a 16-byte item and a low byte of 1, the 4
// bytes beneath it go to sp and the item to sp + 4. The second byte of the word, signed and also
// in units of 4, then shifts sp.
uint8_t* PopSwap(uint32_t word, uint8_t* sp, VMFrame* f)
{
    const int32_t size = VM_ItemSize(VM_Type2(word));
    const int32_t below = 4 * static_cast<int8_t>(word & 0xff);
    const int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xff);
    if (below < 0 || f->m_stackBase - sp < size + below) {
        VM_Error(f, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    uint8_t item[16];
    std::memcpy(item, sp, static_cast<size_t>(size));
    // The two ranges overlap when more bytes are moved than the item is long, so this has to be
    // memmove; the item was saved first because its place is overwritten.
    std::memmove(sp, sp + size, static_cast<size_t>(below));
    std::memcpy(sp + below, item, static_cast<size_t>(size));
    uint8_t* moved = sp + move;
    // The shifted sp has to stay between the frame's m_stackCell and m_stackBase; otherwise the
    // old sp is returned.
    if (moved > f->m_stackBase || moved < f->m_stackCell) {
        VM_Error(f, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    return moved;
}

}  // namespace

// The first type tells where the value lies. With VM_TYPE_INT32 it is on top and comes off before
// the access is decoded; with VM_TYPE_VARIABLE it lies under the index and instance code and comes
// off after.
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const uint32_t type1 = VM_Type1(word);
    const uint32_t type2 = VM_Type2(word);
    if (type1 == VM_TYPE_ERROR) return PopSwap(word, sp, f);
    if (type1 != VM_TYPE_INT32 && type1 != VM_TYPE_VARIABLE) {
        VM_Error(f, "Pop :: Execution Error - Instruction malformed");
        return sp;
    }
    RValue value = RValue_MakeKind(KIND_UNSET);
    if (type1 == VM_TYPE_INT32 && !TakeStoreValue(type2, sp, value, false)) {
        VM_Error(f, "Pop :: Execution Engine");
        return sp;
    }
    Access a;
    bool ok = true;
    sp = DecodeAccess(word, sp, operand, f, a, ok);
    if (!ok) return sp;
    if (a.code <= -9 && a.code >= -12) {
        // In the VM_TYPE_VARIABLE form the value is still on the stack at this point, so the
        // handler gets the second type and sp to fetch it itself.
        return VM_ObjectPop(a.code, a.id, a.index, type2, type1 == VM_TYPE_INT32, value,
                            type1 == VM_TYPE_VARIABLE && type2 == VM_TYPE_DELETE, sp, f);
    }
    const bool isDelete = type1 == VM_TYPE_VARIABLE && type2 == VM_TYPE_DELETE;
    if (g_VMWithObjectCount != 0) {
        if (ZBObjectBase* object = VM_WithObject(f); object != nullptr && SelfAccess(f, a, false)) {
            return VM_WithObjectPop(object, a.id, a.index, type2, type1 == VM_TYPE_INT32, value, isDelete, sp, f);
        }
    }
    if (type1 == VM_TYPE_VARIABLE && !isDelete) {
        // This type takes no bytes from the stack, so sp stays and the value is unset.
        if (type2 == VM_TYPE_UNDEFINED) {
            value = RValue_MakeKind(KIND_UNSET);
        } else if (!TakeStoreValue(type2, sp, value, true)) {
            VM_Error(f, "Pop :: Execution Engine");
            return sp;
        }
    }
    if (a.notConfigurable) value.flags &= ~FLAG_CONFIGURABLE;
    if (!isDelete && RValue_Kind(value) == KIND_UNSET && !g_GCEnabled) {
        VM_Error(f, "Attempting to set variable %s to an invalid value", AccessName(f, a).c_str());
        return sp;
    }
    // Deletes leave for DeleteVariable here, except on locals, which the -7 case below answers.
    if (isDelete && a.code != -7) return DeleteVariable(f, a, sp);
    g_ArrayBounds.m_failed = false;
    bool stored = true;
    switch (a.code) {
    case -1: stored = Variable_SetValue(f->m_self, a.id, a.index, &value); break;
    case -2: stored = Variable_SetValue(f->m_other, a.id, a.index, &value); break;
    case -5: stored = Variable_SetGlobal(a.id, a.index, &value); break;
    case -6:
    case -8:
        if (Variable_IsGlobalVar(a.id)) stored = Variable_SetGlobal(a.id, a.index, &value);
        else stored = Variable_SetValue(f->m_self, a.id, a.index, &value);
        break;
    case -7: {
        RValue* slot = VM_FrameLocals(f) != nullptr && f->m_locals->m_slotCount != 0 ? LocalSlot(f, a.id) : nullptr;
        if (isDelete) {
            // Deleting a local leaves its cell as it is; the bool is true only when the cell
            // exists and holds undefined.
            const bool undefined = slot != nullptr && RValue_Kind(*slot) == KIND_UNDEFINED;
            sp -= 16;
            VM_Store(sp, RValue_MakeReal(undefined ? 1.0 : 0.0, KIND_BOOL));
            return sp;
        }
        // Code that runs without locals has nowhere to keep one: the store
        // fails and is reported like any other.
        stored = slot != nullptr;
        if (stored) {
            // The locals own the cell being written, so they are the collector's context during
            // the assignment; the pop must follow before anything else runs.
            GC_PushContext(f->m_locals);
            RValue_AssignElement(slot, &value, a.index);
            GC_PopContext();
        }
        break;
    }
    case -13:
        if (RValue* arg = ArgumentSlot(f, a.id)) {
            RValue_Release(arg);
            RValue_Copy(arg, &value);
        }
        break;
    default:
        if (a.code >= 0) {
            stored = Variable_SetValueOnTarget(a.code, a.id, a.index, &value);
        } else {
            // This path returns before the common release at the end, so the value has to be freed
            // here.
            RValue_Free(&value);
            VM_Error(f, "Pop :: Execution Error - Variable references invalid object (%d).%s", a.code,
                     AccessName(f, a).c_str());
            return sp;
        }
        break;
    }
    if (!stored || g_ArrayBounds.m_failed) ReportPop(f, a);
    // The value taken off the stack is still owned here after the store, so it is freed once, and
    // only after the report.
    if (RValue_IsReleasable(value)) RValue_Free(&value);
    return sp;
}

uint8_t* VM_PopSelfBuiltin(VMFrame* f, int32_t code, int32_t id, uint8_t* sp)
{
    // Only the 16-byte value is on the stack: the id and code come as parameters, and the code
    // serves just to name the variable in a report.
    RValue value = VM_Load<RValue>(sp);
    sp += 16;
    Access a;
    a.id = id;
    a.code = code;
    if (RValue_Kind(value) == KIND_UNSET && !g_GCEnabled) {
        VM_Error(f, "Attempting to set variable %s to an invalid value", AccessName(f, a).c_str());
        return sp;
    }
    g_ArrayBounds.m_failed = false;
    const bool stored = Variable_BuiltIn_Set(f->m_self, id, ARRAY_INDEX_NONE, &value);
    if (!stored || g_ArrayBounds.m_failed) ReportPop(f, a);
    if (RValue_IsReleasable(value)) RValue_Free(&value);
    return sp;
}

uint8_t* DoPopLocalValue(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const uint32_t ref = VM_Load<uint32_t>(operand);
    // From the top down the stack holds the index, the instance code and the value. With both
    // optional parts present that is 16 + 4 + 4 = 24 bytes.
    const int32_t needed = 16 + ((ref & VM_VAR_NO_ARRAY) ? 0 : 4) + ((ref & VM_VAR_IMMEDIATE_CODE) ? 0 : 4);
    if (f->m_stackBase - sp < needed) {
        VM_Error(f, "Variable access with its index or instance below the bottom of the stack");
        return sp;
    }
    int32_t index = ARRAY_INDEX_NONE;
    if ((ref & VM_VAR_NO_ARRAY) == 0) {
        index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // The destination is already known to be a local, so a stacked instance code is stepped over
    // without being read.
    if ((ref & VM_VAR_IMMEDIATE_CODE) == 0) sp += 4;
    RValue value = VM_Load<RValue>(sp);
    sp += 16;
    if (VM_FrameLocals(f) != nullptr && f->m_locals->m_slotCount > 0) {
        if (RValue* slot = LocalSlot(f, static_cast<int32_t>(ref & VM_VAR_ID_MASK))) {
            GC_PushContext(f->m_locals);
            RValue_AssignElement(slot, &value, index);
            GC_PopContext();
        }
    }
    if (RValue_IsReleasable(value)) RValue_Free(&value);
    return sp;
}
