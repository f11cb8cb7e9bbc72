/*
 * Turns script calls for 3-D drawing, lighting and flushing into calls on the graphics layer. The
 * built-ins read their script arguments by position, convert them to floats, integers, switches or
 * texture handles, and pass them on in the same order; the modes, lights and open primitive live
 * in the graphics layer, not here. The tables near the end tie script names to these functions
 * together with their argument counts. Init3DFunctions chooses among the tables by the major
 * version in the game header, so the game data has to be loaded before it runs.
 */
#include "runner/draw/d3d_builtins.h"

#include <cmath>

#include "runner/core/game_data.h"
#include "runner/debugger/debugger.h"
#include "runner/draw/d3d_model.h"
#include "runner/draw/gpu_builtins.h"
#include "runner/draw/matrix_builtins.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/lights.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/primitive3d.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value_convert.h"

namespace {

// The tables hold plain pointers of one function type, so every built-in shares this exact
// signature. A template line may stand in front of it, as the shape built-ins do.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// A comma expression with no semicolon, so that a use can extend it, as in UNUSED, (void)args. The
// casts only quiet unused-parameter warnings.
#define UNUSED (void)self, (void)other, (void)argc
// Marks a built-in that leaves result as the caller set it.
#define NO_RESULT UNUSED, (void)result

float F(RValue* args, int i) { return Code_GetArgFloat(args, i); }
bool B(RValue* args, int i) { return Code_GetArgBool(args, i); }
// The value is read as a signed 32-bit integer and then reinterpreted, which keeps its bits: -1
// becomes 0xFFFFFFFF.
uint32_t C(RValue* args, int i) { return static_cast<uint32_t>(Code_GetArgInt32(args, i)); }
// Texture handles arrive as pointer-sized arguments and are widened to the 64-bit form the drawing
// calls take.
int64_t T(RValue* args, int i) { return static_cast<int64_t>(Code_GetArgPtr(args, i)); }

void SetReal(RValue& result, double d)
{
    // The old content is let go first, because the assignment below overwrites it without looking
    // at it.
    RValue_Release(&result);
    result = RValue_MakeReal(d);
}

// Modes and switches.
BUILTIN(F_D3DStart) { UNUSED, (void)args; SetReal(result, GR_D3D_Set3DMode(true) ? 1 : 0); }
// Start and end are one call with opposite flags; the script gets 1 or 0 from what that call
// reports.
BUILTIN(F_D3DEnd) { UNUSED, (void)args; SetReal(result, GR_D3D_Set3DMode(false) ? 1 : 0); }
BUILTIN(F_D3DSetPerspective) { NO_RESULT; GR_D3D_SetPerspective(B(args, 0)); }
BUILTIN(F_D3DSetHidden) { NO_RESULT; GR_D3D_SetHidden(B(args, 0)); }
BUILTIN(F_D3DSetDepth) { NO_RESULT; GR_SetDrawDepth(F(args, 0)); }
BUILTIN(F_D3DSetShading) { NO_RESULT; GR_D3D_SetShading(B(args, 0)); }
BUILTIN(F_D3DSetCulling) { NO_RESULT; GR_D3D_SetCulling(B(args, 0)); }
BUILTIN(F_D3DSetZWriteEnable) { NO_RESULT; GR_D3D_SetZWriteEnable(B(args, 0)); }
BUILTIN(F_D3DSetFog)
{
    NO_RESULT;
    // The colour is read as a real and rounded to the nearest whole number, so 254.6 counts as
    // 255.
    const auto colour = static_cast<uint32_t>(static_cast<int64_t>(std::lround(Code_GetArgReal(args, 1))));
    // The two distances are narrowed to 16 bits, so only whole values from -32768 to 32767 pass
    // unchanged.
    GR_D3D_SetFog(B(args, 0), colour, static_cast<int16_t>(Code_GetArgInt32(args, 2)), static_cast<int16_t>(Code_GetArgInt32(args, 3)));
}
BUILTIN(F_D3DSetProjection)
{
    NO_RESULT;
    GR_D3D_SetViewLookAt(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8));
}
BUILTIN(F_D3DSetProjectionExt)
{
    NO_RESULT;
    // Thirteen values, four more than F_D3DSetProjection takes. The order is purely positional, so
    // swapping two of them would still compile.
    GR_D3D_SetProjectionExt(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                            F(args, 8), F(args, 9), F(args, 10), F(args, 11), F(args, 12));
}
BUILTIN(F_D3DSetProjectionOrtho) { NO_RESULT; GR_D3D_SetProjectionOrtho(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_D3DSetProjectionPerspective)
{
    NO_RESULT;
    GR_D3D_SetProjectionPerspective(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4));
}

// The primitive.
BUILTIN(F_D3DPrimitiveBegin) { NO_RESULT; GR_3D_PrimitiveBegin(Code_GetArgInt32(args, 0), TEXTURE_HANDLE_NONE); }
// The texture belongs to the primitive, not to its vertices: it is fixed here, and the vertex
// built-ins below take none. The plain form above passes TEXTURE_HANDLE_NONE instead.
BUILTIN(F_D3DPrimitiveBeginTexture) { NO_RESULT; GR_3D_PrimitiveBegin(Code_GetArgInt32(args, 0), T(args, 1)); }
BUILTIN(F_D3DPrimitiveEnd) { NO_RESULT, (void)args; GR_3D_PrimitiveEnd(); }
BUILTIN(F_D3DVertex) { NO_RESULT; GR_3D_Vertex(F(args, 0), F(args, 1), F(args, 2)); }
BUILTIN(F_D3DVertexColour) { NO_RESULT; GR_3D_VertexColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), F(args, 4)); }
BUILTIN(F_D3DVertexTexture) { NO_RESULT; GR_3D_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_D3DVertexTextureColour)
{
    NO_RESULT;
    GR_3D_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}
BUILTIN(F_D3DVertexNormal) { NO_RESULT; GR_3D_VertexNormal(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)); }
BUILTIN(F_D3DVertexNormalColour)
{
    NO_RESULT;
    GR_3D_VertexNormalColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}
BUILTIN(F_D3DVertexNormalTexture)
{
    NO_RESULT;
    GR_3D_VertexNormalTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7));
}
// The fullest vertex form shows the order the shorter ones follow: arguments 0 to 2 are the
// position, 3 to 5 the normal, 6 and 7 the texture coordinates, 8 the colour and 9 the alpha. A
// shorter form drops a group and moves the later ones down, so F_D3DVertexNormalColour finds its
// colour at 6.
BUILTIN(F_D3DVertexNormalTextureColour)
{
    NO_RESULT;
    GR_3D_VertexNormalTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                    F(args, 7), C(args, 8), F(args, 9));
}

// Shapes: (x1, y1, z1, x2, y2, z2, texture, hrepeat, vrepeat, ...).
template <void (*Draw)(float, float, float, float, float, float, int64_t, float, float)>
BUILTIN(F_D3DDrawFlat)
{
    // The shape function is a template argument, so block, wall and floor share this body while
    // the table still gets a distinct plain function for each of them.
    NO_RESULT;
    Draw(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8));
}
// Cylinder and cone take the nine flat-shape arguments and then two more: the closed switch at 9
// and the number of steps at 10.
template <void (*Draw)(float, float, float, float, float, float, int64_t, float, float, bool, int)>
BUILTIN(F_D3DDrawRound)
{
    NO_RESULT;
    Draw(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8), B(args, 9),
         Code_GetArgInt32(args, 10));
}
// An ellipsoid has no closed switch, so its step count sits at argument 9 instead of 10 and it
// cannot share F_D3DDrawRound.
BUILTIN(F_D3DDrawEllipsoid)
{
    NO_RESULT;
    GR_3D_DrawEllipsoid(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8),
                        Code_GetArgInt32(args, 9));
}

// Lights.
constexpr const char* kLightRange = "Light index out of range - must be between 0 and 7 (inclusive)";
BUILTIN(F_LightDefineAmbient) { NO_RESULT; GR_Light_DefineAmbient(C(args, 0)); }
// The index is not tested here. The light layer refuses a bad one by returning false, and that
// answer raises the script error; F_LightDefinePoint and F_LightEnable work the same way.
BUILTIN(F_LightDefineDirection)
{
    NO_RESULT;
    if (!GR_Light_DefineDirection(Code_GetArgInt32(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4)))
        Runtime_Error(kLightRange, false);
}
// Takes one float more than the direction form, which moves the colour from argument 4 to argument
// 5.
BUILTIN(F_LightDefinePoint)
{
    NO_RESULT;
    if (!GR_Light_DefinePoint(Code_GetArgInt32(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5)))
        Runtime_Error(kLightRange, false);
}
BUILTIN(F_LightEnable)
{
    NO_RESULT;
    if (!GR_Light_SetEnable(Code_GetArgInt32(args, 0), B(args, 1))) Runtime_Error(kLightRange, false);
}
BUILTIN(F_SetLighting) { NO_RESULT; GR_Light_SetLighting(B(args, 0)); }
BUILTIN(F_LightGetAmbient) { UNUSED, (void)args; SetReal(result, static_cast<double>(Light_GetState().ambient)); }
// Gives the script a seven-element array: enabled, type, four numbers and the packed colour. Both
// error paths return before result is written.
BUILTIN(F_LightGet)
{
    UNUSED;
    if (argc != 1) {
        Runtime_Error("draw_light_get() - wrong number of arguments - should take light index", false);
        return;
    }
    const auto index = static_cast<uint32_t>(Code_GetArgInt32(args, 0));
    // The cast to unsigned lets one comparison cover both ends: -1 turns into 4294967295 and fails
    // just as an index that is too high does.
    if (index >= static_cast<uint32_t>(LIGHT_COUNT)) {
        Runtime_Error("draw_light_get() - light index out of range", false);
        return;
    }
    const LightEntry& e = Light_GetState().lights[index];
    // Type 1 reports its position and range, any other type its direction, so a script has to look
    // at element 1 before it can interpret elements 2 to 5.
    const float* four = e.type == 1 ? e.positionRange : e.direction;
    uint32_t colour = 0;
    // Packs the four channels with channel 0 in the lowest byte. Scaling truncates instead of
    // rounding: {1.0, 0.5, 0.0, 1.0} gives the bytes 255, 127, 0 and 255, which is 0xFF007FFF. The
    // mask keeps a channel from spilling into its neighbours.
    for (int i = 0; i < 4; ++i) colour |= static_cast<uint32_t>(static_cast<int>(e.colour[i] * 255.0f) & 0xFF) << (8 * i);
    const double values[7] = {e.enable, static_cast<double>(e.type), four[0], four[1], four[2], four[3], static_cast<double>(colour)};
    RValue_SetRealArray(&result, values);
}
BUILTIN(F_GetLighting) { UNUSED, (void)args; SetReal(result, Light_GetState().lighting ? 1 : 0); }

// Read as an integer, not as a switch, so the render state receives the number exactly as the
// script gave it.
BUILTIN(F_EnableAlphaBlend) { NO_RESULT; g_RenderStateManager.SetRenderState(RS_ALPHABLENDENABLE, static_cast<uint32_t>(Code_GetArgInt32(args, 0))); }
BUILTIN(F_DrawFlush) { NO_RESULT, (void)args; GraphicsFlush(); }
BUILTIN(F_DrawTextureFlush)
{
    NO_RESULT, (void)args;
    Debug_AddTag(DEBUG_TAG_GRAPHICS, "Flushed all textures");
    // Pending drawing goes out first, since it may still refer to the textures whose device copies
    // are released below.
    GraphicsFlush();
    // Device copies are made with their records and kept, so each release keeps it.
    for (int id = 0; id < GR_Texture_Count(); ++id) {
        // Ids can have gaps, so each one is tested before its record is fetched.
        if (GR_Texture_Exists(id)) GR_D3D_ReleaseDeviceTexture(GR_Texture_Get(id));
    }
}

// The third column is the argument count and has to cover the highest index the function reads:
// F_D3DSetProjectionExt reads 0 to 12, so its row says 13. Names with colour are listed in both
// spellings and share one function.
constexpr FunctionRegistration kD3DBuiltins[] = {
    {"d3d_start", F_D3DStart, 0, 0},
    {"d3d_end", F_D3DEnd, 0, 0},
    {"d3d_set_perspective", F_D3DSetPerspective, 1, 0},
    {"d3d_set_hidden", F_D3DSetHidden, 1, 0},
    {"d3d_set_depth", F_D3DSetDepth, 1, 0},
    {"d3d_set_shading", F_D3DSetShading, 1, 0},
    {"d3d_set_culling", F_D3DSetCulling, 1, 0},
    {"d3d_set_zwriteenable", F_D3DSetZWriteEnable, 1, 0},
    {"d3d_set_fog", F_D3DSetFog, 4, 0},
    {"d3d_primitive_begin", F_D3DPrimitiveBegin, 1, 0},
    {"d3d_primitive_begin_texture", F_D3DPrimitiveBeginTexture, 2, 0},
    {"d3d_primitive_end", F_D3DPrimitiveEnd, 0, 0},
    {"d3d_vertex", F_D3DVertex, 3, 0},
    {"d3d_vertex_colour", F_D3DVertexColour, 5, 0},
    {"d3d_vertex_color", F_D3DVertexColour, 5, 0},
    {"d3d_vertex_texture", F_D3DVertexTexture, 5, 0},
    {"d3d_vertex_texture_colour", F_D3DVertexTextureColour, 7, 0},
    {"d3d_vertex_texture_color", F_D3DVertexTextureColour, 7, 0},
    {"d3d_vertex_normal", F_D3DVertexNormal, 6, 0},
    {"d3d_vertex_normal_colour", F_D3DVertexNormalColour, 8, 0},
    {"d3d_vertex_normal_color", F_D3DVertexNormalColour, 8, 0},
    {"d3d_vertex_normal_texture", F_D3DVertexNormalTexture, 8, 0},
    {"d3d_vertex_normal_texture_colour", F_D3DVertexNormalTextureColour, 10, 0},
    {"d3d_vertex_normal_texture_color", F_D3DVertexNormalTextureColour, 10, 0},
    {"d3d_draw_block", F_D3DDrawFlat<GR_3D_DrawBlock>, 9, 0},
    {"d3d_draw_cylinder", F_D3DDrawRound<GR_3D_DrawCylinder>, 11, 0},
    {"d3d_draw_cone", F_D3DDrawRound<GR_3D_DrawCone>, 11, 0},
    {"d3d_draw_ellipsoid", F_D3DDrawEllipsoid, 10, 0},
    {"d3d_draw_wall", F_D3DDrawFlat<GR_3D_DrawWall>, 9, 0},
    {"d3d_draw_floor", F_D3DDrawFlat<GR_3D_DrawFloor>, 9, 0},
    {"d3d_set_projection", F_D3DSetProjection, 9, 0},
    {"d3d_set_projection_ext", F_D3DSetProjectionExt, 13, 0},
    {"d3d_set_projection_ortho", F_D3DSetProjectionOrtho, 5, 0},
    {"d3d_set_projection_perspective", F_D3DSetProjectionPerspective, 5, 0},
};

// The older names for the light functions; kDrawLightBuiltins offers the same functions under
// newer names. The last two rows are two names for one function.
constexpr FunctionRegistration kD3DLightBuiltins[] = {
    {"d3d_light_define_ambient", F_LightDefineAmbient, 1, 0},
    {"d3d_light_define_direction", F_LightDefineDirection, 5, 0},
    {"d3d_light_define_point", F_LightDefinePoint, 6, 0},
    {"d3d_light_enable", F_LightEnable, 2, 0},
    {"d3d_set_lighting", F_SetLighting, 1, 0},
    {"Zorbit_EnableAlphaBlend", F_EnableAlphaBlend, 1, 0},
    {"draw_enable_alphablend", F_EnableAlphaBlend, 1, 0},
};

// Registered for both kinds of game, which is why these two stand in a table of their own.
constexpr FunctionRegistration kFlushBuiltins[] = {
    {"draw_texture_flush", F_DrawTextureFlush, 0, 0},
    {"draw_flush", F_DrawFlush, 0, 0},
};

// Besides the newer names this adds three getters, for the ambient colour, a single light and the
// lighting switch, that kD3DLightBuiltins does not have.
constexpr FunctionRegistration kDrawLightBuiltins[] = {
    {"draw_light_define_ambient", F_LightDefineAmbient, 1, 1},
    {"draw_light_define_direction", F_LightDefineDirection, 5, 1},
    {"draw_light_define_point", F_LightDefinePoint, 6, 1},
    {"draw_light_enable", F_LightEnable, 2, 1},
    {"draw_set_lighting", F_SetLighting, 1, 1},
    {"draw_light_get_ambient", F_LightGetAmbient, 0, 1},
    {"draw_light_get", F_LightGet, 1, 1},
    {"draw_get_lighting", F_GetLighting, 0, 1},
};

}  // namespace

// Registers one of two families around a shared middle. Games with major version 1 or lower get
// the d3d_* names, the transforms, the models and the older light names; later ones get the matrix
// stack, the GPU functions and the newer light names. The matrix and flush functions go to both.
// Each family is added in a fixed order, so a new table should be placed with care.
void Init3DFunctions()
{
    const bool layerFormat = GameData_Get().header.majorVersion > 1;
    if (!layerFormat) {
        FunctionTable_AddAll(kD3DBuiltins);
        Matrix_RegisterTransformFunctions();
        D3DModel_RegisterFunctions();
        FunctionTable_AddAll(kD3DLightBuiltins);
    }
    Matrix_RegisterFunctions();
    FunctionTable_AddAll(kFlushBuiltins);
    if (!layerFormat) return;
    // Registration also sets drawing state here: layer-format games start with white at full
    // alpha, while for the others this function leaves the colour and alpha alone.
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1.0f);
    Matrix_RegisterStackFunctions();
    GPU_RegisterFunctions();
    FunctionTable_AddAll(kDrawLightBuiltins);
}

#undef BUILTIN
#undef UNUSED
#undef NO_RESULT
