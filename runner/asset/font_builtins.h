#pragma once
// The font built-ins (font_exists, font_get_*, font_add and the sprite
// forms, font_delete, the font_add settings), registered in the resource
// group after the sounds.

void Font_RegisterFunctions();
