#include "runner/draw/d3d_builtins.h"

#include "runner/core/game_data.h"
#include "runner/draw/gpu_builtins.h"
#include "runner/graphics/draw_state.h"

// Of the group only the gpu_* family exists so far. The d3d_* names of older
// games, the matrix and flush built-ins of every game, and the matrix stack
// and lights of layer-format games keep their places in the order.
void Init3DFunctions()
{
    if (GameData_Get().header.majorVersion <= 1) return;
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    GPU_RegisterFunctions();
}
