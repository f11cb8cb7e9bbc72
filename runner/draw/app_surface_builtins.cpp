/*
 * Script entry points that hand two switches to the graphics layer and read the first back as 1 or
 * 0.
 */
#include "runner/draw/app_surface_builtins.h"

#include "runner/graphics/surface.h"
#include "runner/script/arg_readers.h"
#include "runner/script/value.h"

// The renderer acts on both flags at its next frame.
void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Anything above 0.5 switches on; 0.5 itself is off.
    GR_AppSurface_SetEnabled(Code_GetArgReal(args, 0) > 0.5);
}

void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GR_AppSurface_SetDrawEnabled(Code_GetArgReal(args, 0) > 0.5);
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Release(&result);
    result = RValue_MakeReal(GR_AppSurface_GetEnabled() ? 1.0 : 0.0);
}
