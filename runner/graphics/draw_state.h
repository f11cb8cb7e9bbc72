#pragma once
// The draw state the drawers read: the draw colour, kept as a device colour
// (0xAARRGGBB) that always carries the draw alpha byte in its top byte, and
// the corner-id flag that marks each quad corner in the low bits of its
// colour for shaders. The draw_set_* built-ins set them.

#include <cstdint>

// Draw alpha / 255.
float GR_Draw_GetAlpha();
uint8_t GR_Draw_GetAlphaByte();
// Clamped to 0..1 and truncated to a byte.
void GR_Draw_SetAlpha(float alpha);
// The colour in script order with the alpha byte on top (0xAABBGGRR).
uint32_t GR_Draw_GetColour();
// A script colour (0xBBGGRR); its top byte is dropped.
void GR_Draw_SetColour(uint32_t colour);
// The device colour vertices take.
uint32_t GR_Draw_DeviceColour();
bool GR_Draw_GetCornerIds();
void GR_Draw_SetCornerIds(bool on);
void GR_Draw_ResetState();
