/*
 * Sets up the graphics built-ins by calling nine registration functions, one per group, in a fixed
 * sequence. No built-in is entered here directly, so a new group needs its header included and its
 * own call added.
 */
#include "runner/draw/graphics_builtins.h"

#include "runner/draw/display_builtins.h"
#include "runner/draw/draw_builtins.h"
#include "runner/draw/skeleton_builtins.h"
#include "runner/draw/sprite_builtins.h"
#include "runner/draw/surface_builtins.h"
#include "runner/draw/text_builtins.h"
#include "runner/draw/texture_builtins.h"
#include "runner/draw/tile_builtins.h"

void InitGraphicsFunctions()
{
    Graphics_RegisterDisplayFunctions();
    Graphics_RegisterDrawFunctions();
    Graphics_RegisterTextureFunctions();
    Graphics_RegisterTextFunctions();
    Graphics_RegisterSpriteDrawFunctions();
    Graphics_RegisterTileFunctions();
    Graphics_RegisterSurfaceFunctions();
    Graphics_RegisterSkeletonFunctions();
    Graphics_RegisterVectorAAFunctions();
}
