#pragma once
// The display, window, screen and pixel built-ins (display_*, window_*,
// screen_save, draw_getpixel) and the vector-graphics anti-aliasing ones.

void Graphics_RegisterDisplayFunctions();
void Graphics_RegisterVectorAAFunctions();
