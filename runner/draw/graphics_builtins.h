#pragma once
// The graphics family of the built-in library, registered in its fixed
// order: draw state and primitives, sprite drawing, then the screen
// functions.

void InitGraphicsFunctions();
