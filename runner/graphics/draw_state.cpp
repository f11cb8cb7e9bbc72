#include "runner/graphics/draw_state.h"

namespace {

struct DrawState {
    float alpha = 1.0f;
    uint32_t colour = 0;
    bool cornerIds = false;
};
DrawState g_Draw;

}  // namespace

float GR_Draw_GetAlpha() { return g_Draw.alpha; }
void GR_Draw_SetAlpha(float alpha) { g_Draw.alpha = alpha; }
uint32_t GR_Draw_GetColour() { return g_Draw.colour; }
void GR_Draw_SetColour(uint32_t colour) { g_Draw.colour = colour; }
bool GR_Draw_GetCornerIds() { return g_Draw.cornerIds; }
void GR_Draw_SetCornerIds(bool on) { g_Draw.cornerIds = on; }
void GR_Draw_ResetState() { g_Draw = DrawState{}; }
