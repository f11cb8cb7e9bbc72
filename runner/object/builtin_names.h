#pragma once
// The names of the built-in variables that belong to the global object in
// script-object mode; every other built-in variable becomes an accessor
// property of each new instance.

bool JS_IsBuiltinVariableName(const char* name);
