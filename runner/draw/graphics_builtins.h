#pragma once
// The graphics family of the built-in library, registered in its fixed
// order: display and window; colour, blend and primitives; textures, text,
// sprites and backgrounds; legacy tiles; surfaces; skeletons; vector
// anti-aliasing.

void InitGraphicsFunctions();
