#pragma once
// The text built-ins: the draw font and alignment, string measuring and the
// draw_text family.

void Graphics_RegisterTextFunctions();
