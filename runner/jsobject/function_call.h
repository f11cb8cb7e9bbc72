#pragma once
// Calls of function objects; the object runtime's function layer.
#include "runner/jsobject/js_function.h"
