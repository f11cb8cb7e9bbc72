#pragma once
// The interpreter's paths through script objects: calls of function values,
// variable access through an object, a container or the scope chain, and the
// stack position of the built-in being called (read by the try hook).

#include <cstdint>
#include <vector>

#include "runner/script/value.h"
#include "runner/vm/vm_frame.h"

class ZBObjectBase;

// Bad references are tolerated (debug_event "VMBadRefsIgnore", until
// "VMBadRefsCrash"): a call of a value that is no function, and a read or a
// store through an undefined value, do nothing instead of throwing.
extern bool g_VMBadRefsIgnore;

// The argument block of the built-in the interpreter is calling (on its
// stack), or null.
const uint8_t* VM_BuiltinArguments();
void VM_SetBuiltinArguments(const uint8_t* args);

// call with a function value: n (low 16 bits of the word) arguments beneath
// the receiver, the function on top.
uint8_t* VM_CallValue(uint32_t word, uint8_t* sp, VMFrame* frame);

// push through instance codes -9 to -12: sp is past the index and code items.
uint8_t* VM_ObjectPush(int32_t code, int32_t id, int32_t index, uint8_t* sp, VMFrame* frame);
// pop through codes -9 to -12. When valueTaken, value is the value to store
// (taken from above the reference items); otherwise it lies beneath them and
// is read by type2. isDelete pushes the delete's bool.
uint8_t* VM_ObjectPop(int32_t code, int32_t id, int32_t index, uint32_t type2, bool valueTaken, RValue value,
                      bool isDelete, uint8_t* sp, VMFrame* frame);

// delete of variable id (a built-in index or 100000 + slot) of an instance or
// the global object. *deleted is the bool the delete pushes: the global
// object's non-configurable properties stay (false), an instance's own
// variables always go, a built-in variable stays (false). Answers false, for
// the caller to report as a failed store, when there is no owner or the
// built-in variable is read-only.
bool VM_DeleteVariable(ZBObjectBase* owner, int32_t id, int32_t index, bool* deleted);

// The script-object variants of the operators (two-operand ones, neg and
// not), the comparison kinds 7 to 15 of set, and conv with bit 8 (ToBoolean
// to a bool item) or bit 9 (ToNumber to a number value).
uint8_t* VM_ObjectOperator(uint32_t word, uint8_t* sp, VMFrame* frame);
uint8_t* VM_ObjectCompare(uint32_t word, uint8_t* sp, VMFrame* frame);
uint8_t* VM_ObjectConv(uint32_t word, uint8_t* sp, VMFrame* frame);

// Argument number of the call scopes levels out: the arguments object in
// slot 0 of that scope's locals, its element number; null (reported) when a
// link is missing.
RValue* VM_OuterArgument(VMFrame* frame, int32_t number, int32_t scopes);

// with over a plain script object: self stays the instance that built-ins
// see, and the object stands in for self in self-variable accesses and
// @@This@@ until the popenv that drops its record. A with over instances
// inside it hides it. Entries are kept beside the stack by the record's
// distance below the cell top, so that exceptions and ended runs that drop
// records without their popenv drop the entries too.
extern int32_t g_VMWithObjectCount;
// The innermost entry's frame and object (null when there is none), kept
// with the count so the look-up below needs no call.
extern const VMFrame* g_VMWithTopFrame;
extern ZBObjectBase* g_VMWithTopObject;
// The object standing in for self in the frame, or null.
inline ZBObjectBase* VM_WithObject(const VMFrame* frame)
{
    return g_VMWithTopFrame == frame ? g_VMWithTopObject : nullptr;
}
// After a pushenv has pushed its record (sp at its top): object null hides
// an object that stands in for self. A list record is entered too, so that
// its list is freed when an exception or the run's end drops the record.
void VM_WithObjectEnter(VMFrame* frame, const uint8_t* sp, ZBObjectBase* object, void* list = nullptr);
// After a popenv has dropped the record whose top was at sp.
void VM_WithRecordDropped(VMFrame* frame, const uint8_t* sp);
// A handler resumes with the stack at resumeOffset below the cell top (the
// records below it are gone).
void VM_WithObjectsResumed(VMFrame* frame, int32_t resumeOffset);
void VM_WithObjectsRunEnded(VMFrame* frame);
void VM_WithObjectRoots(std::vector<ZBObjectBase*>& roots);
// A self-variable push or pop routed to the object (as an access through a
// value naming it).
uint8_t* VM_WithObjectPush(ZBObjectBase* object, int32_t id, int32_t index, uint8_t* sp, VMFrame* frame);
uint8_t* VM_WithObjectPop(ZBObjectBase* object, int32_t id, int32_t index, uint32_t type2, bool valueTaken,
                          RValue value, bool isDelete, uint8_t* sp, VMFrame* frame);
