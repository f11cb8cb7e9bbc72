#pragma once
// Calls of function objects held in accessor pairs: the getter in slot 0 and
// the setter in slot 1 of a pair object (object kind 2), each an accessor
// value holding a function object.
//
// Only functions with a native callback run for now: script functions need
// the interpreter, and the routine wrappers of built-in variables are made by
// the rest of this runtime, which the game's data does not switch on. The
// callback receives the receiver as self and other when the receiver is an
// instance, and no instance otherwise (a callback of the built-in signature
// reads self as an instance).

#include "runner/script/value.h"

class ZBObjectBase;

// The getter's answer into *out: undefined when the getter slot is unset;
// nothing happens when the value is not an accessor pair.
void JS_CallGetter(ZBObjectBase* receiver, RValue* out, RValue* accessor);
// The setter called with *value; an unset setter slot calls nothing and marks
// the caller's copy of the accessor undefined.
void JS_CallSetter(ZBObjectBase* receiver, RValue* value, RValue* accessor);
// Whether the value holds an accessor-pair object.
bool JS_IsAccessorPair(const RValue* value);
