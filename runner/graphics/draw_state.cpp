/*
 * Holds the draw colour and alpha in one global; both setters keep the alpha byte on top of the
 * device-order colour, so drawers can use it as it is.
 */
#include "runner/graphics/draw_state.h"

#include "runner/graphics/colour.h"

namespace {

struct DrawState {
    uint32_t colour = 0xFF000000u;  // device order, alpha on top
    uint8_t alpha = 255;
    bool cornerIds = false;
};
DrawState g_Draw;

}  // namespace

float GR_Draw_GetAlpha() { return static_cast<float>(g_Draw.alpha) / 255.0f; }
uint8_t GR_Draw_GetAlphaByte() { return g_Draw.alpha; }

void GR_Draw_SetAlpha(float alpha)
{
    // Truncation shows on reading back: 0.5 is stored as 127 and returns as about 0.498.
    g_Draw.alpha = GR_AlphaToByte(alpha);
    g_Draw.colour = GR_ColourWithAlpha(g_Draw.colour, g_Draw.alpha);
}

uint32_t GR_Draw_GetColour()
{
    const uint32_t c = g_Draw.colour;
    // Swaps red and blue: 0x80112233 becomes 0x80332211.
    return (c & 0xFF000000u) | (c & 0xFF) << 16 | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

void GR_Draw_SetColour(uint32_t colour) { g_Draw.colour = GR_ColourToARGB(colour, g_Draw.alpha); }
uint32_t GR_Draw_DeviceColour() { return g_Draw.colour; }
bool GR_Draw_GetCornerIds() { return g_Draw.cornerIds; }
void GR_Draw_SetCornerIds(bool on) { g_Draw.cornerIds = on; }
void GR_Draw_ResetState() { g_Draw = DrawState{}; }
