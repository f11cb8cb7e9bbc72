#pragma once
// Function objects: native functions around a built-in-signature callback,
// wrappers around a built-in variable's getter or setter, script functions;
// calls with a receiver, getter and setter calls, [[HasInstance]] and
// [[Construct]].
//
// A script function runs in a run of its own (VM_ExecCode), whatever its
// receiver: the interpreter's self must be an instance, so a plain-object
// receiver is kept as the call's "this" beside the run and read back by
// @@This@@.

#include <vector>

#include "runner/object/builtin_variables.h"
#include "runner/script/value.h"

class ZBObjectBase;
class CScriptRef;
class CScript;
class CInstance;
struct VMFrame;

using JSNativeCallback = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The getter's answer into *out: undefined when the getter slot is unset;
// nothing happens when the value is not an accessor pair.
void JS_CallGetter(ZBObjectBase* receiver, RValue* out, RValue* accessor);
// The setter called with *value; an unset setter slot calls nothing and marks
// the caller's copy of the accessor undefined.
void JS_CallSetter(ZBObjectBase* receiver, RValue* value, RValue* accessor);
bool JS_IsAccessorPair(const RValue* value);

CScriptRef* JS_NewRoutineFunction(BuiltinGetter getter, BuiltinSetter setter, bool withoutInstance = false);
// withoutInstance: the variable is a global one whose routines take a null
// self, so a receiver that is no instance still reads it.
ZBObjectBase* JS_NewAccessor(BuiltinGetter getter, BuiltinSetter setter, bool withoutInstance = false);
ZBObjectBase* JS_NewNativeAccessor(JSNativeCallback getter, JSNativeCallback setter);
CScriptRef* JS_NewNativeFunction(JSNativeCallback callback, int argumentCount, bool constructible);
// A script function over the script, closing over scope (an object or null).
CScriptRef* JS_NewScriptFunction(CScript* script, ZBObjectBase* scope);

// 0 done, 2 an exception is propagating.
int JS_CallFunction(ZBObjectBase* receiver, RValue* result, CScriptRef* function, int argc, RValue* args);
// 1 when the value is not a function object.
int JS_CallIfCallable(ZBObjectBase* receiver, RValue* result, const RValue* function, int argc, RValue* args);
void JS_CreateArgumentsObject(RValue* out, CScriptRef* callee, int argc, RValue* args, bool strict);
int JS_HasInstance(CScriptRef* function, RValue* value);
void JS_ConstructScriptObject(RValue& result, CScriptRef* function, int argc, RValue* args);
void JS_ConstructStandardObject(RValue& result, CScriptRef* function, int argc, RValue* args);

void JS_FunctionRoots(std::vector<ZBObjectBase*>& roots);

// The receiver of the innermost function call when the current run is that
// call's body, else null.
ZBObjectBase* JS_CurrentThis();
// Marks the current frame's locals as captured by a function made inside it.
void JS_ShareFrameLocals(VMFrame* frame);
