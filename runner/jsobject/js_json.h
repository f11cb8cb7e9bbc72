#pragma once
// Script objects to and from json-c objects.

#include "runner/script/value.h"

struct json_object;
class ZBObjectBase;

// Converts one property value; context is the caller's.
using JSValueToJSON = json_object* (*)(const RValue* value, void* context);

// A new json object of the object's own enumerable properties (accessors
// are not called), each value converted by convert.
json_object* JS_ObjectToJSON(ZBObjectBase* object, JSValueToJSON convert, void* context);
// A json value as a script value: objects as standard objects, arrays as
// Array objects, scalars as numbers, strings, bools and null.
void JS_ValueFromJSON(json_object* value, RValue* out);
// *out becomes a new standard object holding the json object's members.
void JS_ObjectFromJSON(json_object* object, RValue* out);
