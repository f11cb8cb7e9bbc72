#include "runner/draw/text_builtins.h"

// Not built yet.
void Graphics_RegisterTextFunctions() {}
