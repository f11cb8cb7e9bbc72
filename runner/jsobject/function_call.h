#pragma once
// Calls of function objects held in accessor pairs: the getter in slot 0 and
// the setter in slot 1 of a pair object (object kind 2), each an accessor
// value holding a function object.
//
// Two kinds of function run for now: those with a native callback, and the
// routine wrappers around a built-in variable's getter or setter (their
// routine is kept in the internal property "[[Call_Cpp_Builtin]]"). Script
// functions need the interpreter and are not called yet. A callback receives
// the receiver as self and other when it is an instance, and no instance
// otherwise; a built-in variable's routine, which reads and writes an
// instance, runs only for an instance receiver.

#include "runner/object/builtin_variables.h"
#include "runner/script/value.h"

class ZBObjectBase;
class CScriptRef;

// The getter's answer into *out: undefined when the getter slot is unset;
// nothing happens when the value is not an accessor pair.
void JS_CallGetter(ZBObjectBase* receiver, RValue* out, RValue* accessor);
// The setter called with *value; an unset setter slot calls nothing and marks
// the caller's copy of the accessor undefined.
void JS_CallSetter(ZBObjectBase* receiver, RValue* value, RValue* accessor);
// Whether the value holds an accessor-pair object.
bool JS_IsAccessorPair(const RValue* value);

// A function object around a built-in variable's getter (length 0) or setter
// (length 1).
CScriptRef* JS_NewRoutineFunction(BuiltinGetter getter, BuiltinSetter setter);
// An accessor pair (object kind 2) of routine wrappers; a missing routine
// leaves its slot unset.
ZBObjectBase* JS_NewAccessor(BuiltinGetter getter, BuiltinSetter setter);
