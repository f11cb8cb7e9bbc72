#pragma once
// The surface built-ins: creating, targeting, drawing, saving and copying
// surfaces.

void Graphics_RegisterSurfaceFunctions();
