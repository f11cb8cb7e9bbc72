#pragma once
// The sprite-drawing built-ins: draw_sprite, draw_sprite_ext and draw_self.

void Graphics_RegisterSpriteDrawFunctions();
