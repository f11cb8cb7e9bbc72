#include "runner/draw/graphics_builtins.h"

#include "runner/draw/draw_builtins.h"
#include "runner/draw/sprite_builtins.h"
#include "runner/object/screen_builtins.h"

void InitGraphicsFunctions()
{
    Graphics_RegisterScreenFunctions();
    Graphics_RegisterDrawFunctions();
    Graphics_RegisterSpriteDrawFunctions();
}
