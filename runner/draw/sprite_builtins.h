#pragma once
// The sprite and background drawing built-ins of the graphics family, from
// collision_shape to shader_enable_corner_id.

void Graphics_RegisterSpriteDrawFunctions();
