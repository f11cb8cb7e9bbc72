#pragma once
// The sprite-drawing built-ins: draw_self and the draw_sprite family.

void Graphics_RegisterSpriteDrawFunctions();
