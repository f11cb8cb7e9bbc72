#include "runner/draw/d3d_builtins.h"

#include "runner/core/game_data.h"
#include "runner/draw/gpu_builtins.h"
#include "runner/draw/matrix_builtins.h"
#include "runner/graphics/draw_state.h"

// Of the group the matrix, transform, stack and gpu_* families exist so far;
// the d3d drawing, model and light names keep their places in the order.
void Init3DFunctions()
{
    const bool layerFormat = GameData_Get().header.majorVersion > 1;
    if (!layerFormat) Matrix_RegisterTransformFunctions();
    Matrix_RegisterFunctions();
    if (!layerFormat) return;
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    Matrix_RegisterStackFunctions();
    GPU_RegisterFunctions();
}
