#pragma once
// The draw state the drawers read: the draw colour (script order 0xBBGGRR)
// and alpha, and the corner-id flag that marks each quad corner in the low
// bits of its colour for shaders. The draw_set_* built-ins set them.

#include <cstdint>

float GR_Draw_GetAlpha();
void GR_Draw_SetAlpha(float alpha);
uint32_t GR_Draw_GetColour();
void GR_Draw_SetColour(uint32_t colour);
bool GR_Draw_GetCornerIds();
void GR_Draw_SetCornerIds(bool on);
void GR_Draw_ResetState();
