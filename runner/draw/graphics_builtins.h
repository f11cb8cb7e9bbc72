#pragma once
// The graphics family of the built-in library, registered in its fixed
// order: the screen functions, draw state and primitives, then sprite
// drawing.

void InitGraphicsFunctions();
