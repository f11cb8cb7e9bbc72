#include "runner/draw/texture_builtins.h"

// Not built yet.
void Graphics_RegisterTextureFunctions() {}
