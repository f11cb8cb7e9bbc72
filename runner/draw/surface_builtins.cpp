#include "runner/draw/surface_builtins.h"

// Not built yet.
void Graphics_RegisterSurfaceFunctions() {}
