#pragma once
// The screen-saving built-ins of the display family: screen_save and
// screen_save_part. The rest of the family comes with the display built-ins.

void Graphics_RegisterScreenFunctions();
