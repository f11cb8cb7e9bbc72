#pragma once
// The draw-state and primitive built-ins (draw_set_colour, draw_rectangle,
// draw_circle, the user primitive, the colour helpers...), each colour name
// also under its color spelling.

void Graphics_RegisterDrawFunctions();
