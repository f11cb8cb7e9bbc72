#pragma once
// What the value model asks of the object runtime in every mode: an object's
// text (its toString), its number, and the "dispose" call when it is freed.

#include <string>

#include "runner/script/value.h"

// The text of an object value as the runner prints it: what its callable
// "toString" returns (as the runner prints that value), "null" for no object,
// nothing when it has no such method or the call throws.
void JS_AppendObjectText(const RValue* v, std::string* out);
// Calls a callable "dispose" of a plain object about to be freed (unless the
// shutdown disposal switched the calls off).
void JS_DisposeObject(ZBObjectBase* object);
void JS_SetDisposeCalls(bool on);
