#pragma once
// The specially named built-ins through which compiled and bytecode code
// reaches the object runtime (typeof, new, exceptions, receivers, literals,
// for-in), registered in every mode.

void JS_RegisterSpecialFunctions();
