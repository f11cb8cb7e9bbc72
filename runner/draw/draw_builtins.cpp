/*
 * Script built-ins for 2-D drawing: colour and alpha state, colour arithmetic, blending, shapes
 * and hand-built primitives. Each reads its arguments by position, converts them to floats,
 * colours or flags, and passes them to the graphics functions, which hold the drawing state
 * between calls. Colours are numbers with red in the lowest byte, then green, then blue. A
 * primitive spans several calls: begin, any number of vertices, then end.
 * Graphics_RegisterDrawFunctions puts the whole table into the function table.
 */
#include "runner/draw/draw_builtins.h"

#include "runner/asset/path_builtins.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/render_state.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"

namespace {

void SetReal(RValue& result, double d) { result = RValue_MakeReal(d); }
float F(RValue* a, int i) { return Code_GetArgFloat(a, i); }
// Reads a colour or other unsigned value through a signed integer; the bits are kept, so -1
// becomes 0xFFFFFFFF.
uint32_t C(RValue* a, int i) { return static_cast<uint32_t>(Code_GetArgInt32(a, i)); }
bool B(RValue* a, int i) { return Code_GetArgBool(a, i); }
// A few outline flags are read as reals and count as set above 0.
bool Positive(RValue* a, int i) { return Code_GetArgReal(a, i) > 0.0; }

// The argument count has no name here. The two round-rectangle built-ins that must check it are
// written out without the macro.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)
#define UNUSED_RESULT (void)result

BUILTIN(F_DrawSetColour) { UNUSED_RESULT; GR_Draw_SetColour(C(args, 0)); }
BUILTIN(F_DrawSetAlpha) { UNUSED_RESULT; GR_Draw_SetAlpha(F(args, 0)); }
// The mask removes the top byte, so the script gets back a plain 24-bit colour from 0 to 16777215.
BUILTIN(F_DrawGetColour) { (void)args; SetReal(result, GR_Draw_GetColour() & 0xFFFFFFu); }
BUILTIN(F_DrawGetAlpha) { (void)args; SetReal(result, GR_Draw_GetAlpha()); }
// Packs red, green and blue: 255, 128, 0 gives 255 + 128 * 256 + 0 = 33023. The sum is done in
// doubles, so it cannot overflow an int. Channels are not clamped: a red of 256 carries over and
// looks like a green of 1.
BUILTIN(F_MakeColour)
{
    SetReal(result, static_cast<double>(Code_GetArgInt32(args, 0)) + Code_GetArgInt32(args, 1) * 256.0 +
                        Code_GetArgInt32(args, 2) * 65536.0);
}
// Each part is cut to one byte and wraps instead of clamping: 256 becomes 0 and 300 becomes 44.
BUILTIN(F_MakeColourHSV)
{
    HSVRecord hsv;
    GR_MakeHSV(hsv, static_cast<uint8_t>(Code_GetArgInt32(args, 0)), static_cast<uint8_t>(Code_GetArgInt32(args, 1)),
               static_cast<uint8_t>(Code_GetArgInt32(args, 2)));
    SetReal(result, GR_HSVToColour(hsv));
}
// Red is the lowest byte, so the remainder by 256 is enough: 33023 gives 255.
BUILTIN(F_ColourGetRed) { SetReal(result, Code_GetArgInt32(args, 0) % 256); }
// The division shifts red out before the remainder removes blue: 33023 / 256 is 128, and 128 % 256
// stays 128.
BUILTIN(F_ColourGetGreen) { SetReal(result, Code_GetArgInt32(args, 0) / 256 % 256); }
// The remainder drops anything above the blue byte, such as an alpha: 33023 gives 0 and 16744448
// (0xFF8000) gives 255.
BUILTIN(F_ColourGetBlue) { SetReal(result, Code_GetArgInt32(args, 0) / 65536 % 256); }
// The hue, saturation and value getters each convert the whole colour and keep one field.
BUILTIN(F_ColourGetHue) { SetReal(result, GR_ColourGetHSV(C(args, 0)).hue); }
BUILTIN(F_ColourGetSaturation) { SetReal(result, GR_ColourGetHSV(C(args, 0)).saturation); }
BUILTIN(F_ColourGetValue) { SetReal(result, GR_ColourGetHSV(C(args, 0)).value); }
// The amount is passed on as a real and is not limited to 0..1 here.
BUILTIN(F_MergeColour) { SetReal(result, GR_MergeColour(C(args, 0), C(args, 1), Code_GetArgReal(args, 2))); }
BUILTIN(F_DrawSetBlendMode) { UNUSED_RESULT; GR_Draw_SetBlendMode(Code_GetArgInt32(args, 0)); }
BUILTIN(F_DrawSetBlendModeExt) { UNUSED_RESULT; GR_D3D_SetBlendModeExt(C(args, 0), C(args, 1)); }
BUILTIN(F_DrawSetColourWriteEnable)
{
    UNUSED_RESULT;
    GR_D3D_SetColourWriteEnable(B(args, 0), B(args, 1), B(args, 2), B(args, 3));
}
BUILTIN(F_DrawSetAlphaTest) { UNUSED_RESULT; GR_D3D_SetAlphaTest(B(args, 0)); }
BUILTIN(F_DrawGetAlphaTest) { (void)args; SetReal(result, GR_D3D_GetAlphaTest() ? 1.0 : 0.0); }
BUILTIN(F_DrawSetAlphaTestRef) { UNUSED_RESULT; GR_D3D_SetAlphaTestRef(C(args, 0)); }
BUILTIN(F_DrawGetAlphaTestRef) { (void)args; SetReal(result, GR_D3D_GetAlphaTestRef()); }
// Forces the alpha byte to full, so a 24-bit colour clears to opaque: 0x0000FF becomes 0xFF0000FF.
BUILTIN(F_DrawClear) { UNUSED_RESULT; GR_Draw_Clear(C(args, 0) | 0xFF000000u); }
// Unlike draw_clear, the colour goes through without a forced alpha, since the alpha is an
// argument of its own.
BUILTIN(F_DrawClearAlpha) { UNUSED_RESULT; GR_Draw_ClearAlpha(C(args, 0), F(args, 1)); }
BUILTIN(F_DrawPoint) { UNUSED_RESULT; GR_Draw_Point(F(args, 0), F(args, 1)); }
BUILTIN(F_DrawPointColour) { UNUSED_RESULT; GR_Draw_PointColour(F(args, 0), F(args, 1), C(args, 2)); }
BUILTIN(F_DrawLine) { UNUSED_RESULT; GR_Draw_Line(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawLineColour)
{
    UNUSED_RESULT;
    GR_Draw_LineColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5));
}
BUILTIN(F_DrawLineWidth) { UNUSED_RESULT; GR_Draw_LineWidth(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawLineWidthColour)
{
    UNUSED_RESULT;
    GR_Draw_LineWidthColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), C(args, 6));
}
BUILTIN(F_DrawRectangle) { UNUSED_RESULT; GR_Draw_Rectangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawRectangleColour)
{
    UNUSED_RESULT;
    GR_Draw_RectangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), C(args, 6), C(args, 7),
                            B(args, 8));
}
// Both corner sizes are fixed at 10; draw_roundrect_ext is the form that takes them from the
// script.
BUILTIN(F_DrawRoundRect)
{
    UNUSED_RESULT;
    GR_Draw_RoundRect(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, B(args, 4));
}
// Registered with 5 arguments but reading 7: a call with fewer takes
// missing ones as 0 instead of reading past the arguments given.
void F_DrawRoundRectExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The test against argc comes before the read, so args is not touched past its end. With 5
    // arguments, arg(4) is the first corner size as given and arg(5) is 0.
    auto arg = [&](int i) { return i < argc ? F(args, i) : 0.0f; };
    // The flag is argument 6, so it takes at least 7 arguments to set it; with fewer it is false.
    GR_Draw_RoundRect(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), argc > 6 && Positive(args, 6));
}
BUILTIN(F_DrawRoundRectColour)
{
    UNUSED_RESULT;
    // The corners are fixed as in draw_roundrect, which moves the two colours to arguments 4 and 5
    // and the flag to 6. In the ext form they are at 6, 7 and 8.
    GR_Draw_RoundRectColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), 10.0f, 10.0f, C(args, 4), C(args, 5), B(args, 6));
}
// Registered with 7 arguments but reading 9, guarded the same way.
void F_DrawRoundRectColourExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    auto arg = [&](int i) { return i < argc ? F(args, i) : 0.0f; };
    // A missing colour counts as 0, which is black. Called with 7 arguments, the first colour is
    // the script's, the second is black and the flag is false.
    auto colour = [&](int i) { return i < argc ? C(args, i) : 0u; };
    GR_Draw_RoundRectColour(arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), colour(6), colour(7), argc > 8 && B(args, 8));
}
// The flag goes through Positive, so 0.1 sets it and -1 does not. The colour form below reads its
// flag with B instead, so the two need not agree on such values.
BUILTIN(F_DrawTriangle)
{
    UNUSED_RESULT;
    GR_Draw_Triangle(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), Positive(args, 6));
}
BUILTIN(F_DrawTriangleColour)
{
    UNUSED_RESULT;
    GR_Draw_TriangleColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), C(args, 7),
                           C(args, 8), B(args, 9));
}
BUILTIN(F_DrawCircle) { UNUSED_RESULT; GR_Draw_Circle(F(args, 0), F(args, 1), F(args, 2), B(args, 3)); }
BUILTIN(F_DrawCircleColour)
{
    UNUSED_RESULT;
    GR_Draw_CircleColour(F(args, 0), F(args, 1), F(args, 2), C(args, 3), C(args, 4), B(args, 5));
}
BUILTIN(F_DrawEllipse) { UNUSED_RESULT; GR_Draw_Ellipse(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawEllipseColour)
{
    UNUSED_RESULT;
    GR_Draw_EllipseColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), C(args, 5), B(args, 6));
}
BUILTIN(F_DrawArrow) { UNUSED_RESULT; GR_Draw_Arrow(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
BUILTIN(F_DrawButton) { UNUSED_RESULT; GR_Draw_Button(F(args, 0), F(args, 1), F(args, 2), F(args, 3), B(args, 4)); }
BUILTIN(F_DrawHealthbar)
{
    UNUSED_RESULT;
    // Read once into locals because both colours are used twice, on their own and to mix the
    // middle one.
    const uint32_t minimum = C(args, 6), maximum = C(args, 7);
    // The graphics function wants a colour for the middle of the range, which the script does not
    // supply; it is the even mix of the minimum and maximum colours. Argument 5 is passed ahead of
    // these three, and argument 8 is an integer, not a flag.
    GR_Draw_Healthbar(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), minimum,
                      GR_MergeColour(minimum, maximum, 0.5), maximum, Code_GetArgInt32(args, 8), B(args, 9), B(args, 10));
}
BUILTIN(F_DrawSetCirclePrecision) { UNUSED_RESULT; GR_Draw_SetCirclePrecision(Code_GetArgInt32(args, 0)); }
// -1 stands where the textured form passes its texture, so this primitive is drawn without one.
// The result is not looked at, as no texture from the script can be refused.
BUILTIN(F_DrawPrimitiveBegin) { UNUSED_RESULT; GR_Draw_PrimitiveBegin(Code_GetArgInt32(args, 0), -1); }
BUILTIN(F_DrawPrimitiveBeginTexture)
{
    UNUSED_RESULT;
    // A false result is reported to the script as a runtime error, since the script chose the
    // texture.
    if (!GR_Draw_PrimitiveBegin(Code_GetArgInt32(args, 0), Code_GetArgPtr(args, 1)))
        Runtime_Error("Illegal texture supplied.", true);
}
BUILTIN(F_DrawPrimitiveEnd) { UNUSED_RESULT; (void)args; GR_Draw_PrimitiveEnd(); }
// Gives a position only; the colour and texture forms below add their values after it in the
// argument list.
BUILTIN(F_DrawVertex) { UNUSED_RESULT; GR_Draw_Vertex(F(args, 0), F(args, 1)); }
// Colour and alpha are separate arguments, here 2 and 3; in the textured form they follow the
// texture position, at 4 and 5.
BUILTIN(F_DrawVertexColour) { UNUSED_RESULT; GR_Draw_VertexColour(F(args, 0), F(args, 1), C(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTexture) { UNUSED_RESULT; GR_Draw_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
BUILTIN(F_DrawVertexTextureColour)
{
    UNUSED_RESULT;
    GR_Draw_VertexTextureColour(F(args, 0), F(args, 1), F(args, 2), F(args, 3), C(args, 4), F(args, 5));
}

#undef BUILTIN
#undef UNUSED_RESULT

// In the family's fixed order; the argument count is the length a
// function object of the built-in reports, not always what it reads.
constexpr FunctionRegistration kDrawBuiltins[] = {
    {"draw_set_color", F_DrawSetColour, 1, 0},
    {"draw_set_colour", F_DrawSetColour, 1, 0},
    {"draw_set_alpha", F_DrawSetAlpha, 1, 0},
    {"draw_get_color", F_DrawGetColour, 0, 0},
    {"draw_get_colour", F_DrawGetColour, 0, 0},
    {"draw_get_alpha", F_DrawGetAlpha, 0, 0},
    {"make_color", F_MakeColour, 3, 0},
    {"make_colour", F_MakeColour, 3, 0},
    {"make_color_rgb", F_MakeColour, 3, 0},
    {"make_colour_rgb", F_MakeColour, 3, 0},
    {"make_color_hsv", F_MakeColourHSV, 3, 0},
    {"make_colour_hsv", F_MakeColourHSV, 3, 0},
    {"color_get_red", F_ColourGetRed, 1, 0},
    {"colour_get_red", F_ColourGetRed, 1, 0},
    {"color_get_green", F_ColourGetGreen, 1, 0},
    {"colour_get_green", F_ColourGetGreen, 1, 0},
    {"color_get_blue", F_ColourGetBlue, 1, 0},
    {"colour_get_blue", F_ColourGetBlue, 1, 0},
    {"color_get_hue", F_ColourGetHue, 1, 0},
    {"colour_get_hue", F_ColourGetHue, 1, 0},
    {"color_get_saturation", F_ColourGetSaturation, 1, 0},
    {"colour_get_saturation", F_ColourGetSaturation, 1, 0},
    {"color_get_value", F_ColourGetValue, 1, 0},
    {"colour_get_value", F_ColourGetValue, 1, 0},
    {"merge_color", F_MergeColour, 3, 0},
    {"merge_colour", F_MergeColour, 3, 0},
    {"draw_set_blend_mode", F_DrawSetBlendMode, 1, 1},
    {"draw_set_blend_mode_ext", F_DrawSetBlendModeExt, 2, 1},
    {"draw_set_color_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_colour_write_enable", F_DrawSetColourWriteEnable, 4, 1},
    {"draw_set_alpha_test", F_DrawSetAlphaTest, 1, 0},
    {"draw_set_alpha_test_ref_value", F_DrawSetAlphaTestRef, 1, 0},
    {"draw_get_alpha_test", F_DrawGetAlphaTest, 0, 0},
    {"draw_get_alpha_test_ref_value", F_DrawGetAlphaTestRef, 0, 0},
    {"draw_clear", F_DrawClear, 1, 0},
    {"draw_clear_alpha", F_DrawClearAlpha, 2, 0},
    {"draw_point", F_DrawPoint, 2, 0},
    {"draw_line", F_DrawLine, 4, 0},
    {"draw_line_width", F_DrawLineWidth, 5, 0},
    {"draw_rectangle", F_DrawRectangle, 5, 0},
    {"draw_roundrect", F_DrawRoundRect, 5, 0},
    {"draw_roundrect_ext", F_DrawRoundRectExt, 5, 0},
    {"draw_triangle", F_DrawTriangle, 7, 0},
    {"draw_circle", F_DrawCircle, 4, 0},
    {"draw_ellipse", F_DrawEllipse, 5, 0},
    {"draw_arrow", F_DrawArrow, 5, 0},
    {"draw_button", F_DrawButton, 5, 0},
    {"draw_healthbar", F_DrawHealthbar, 11, 0},
    {"draw_path", F_DrawPath, 4, 0},
    {"draw_point_color", F_DrawPointColour, 3, 1},
    {"draw_point_colour", F_DrawPointColour, 3, 1},
    {"draw_line_color", F_DrawLineColour, 6, 1},
    {"draw_line_colour", F_DrawLineColour, 6, 1},
    {"draw_line_width_color", F_DrawLineWidthColour, 7, 1},
    {"draw_line_width_colour", F_DrawLineWidthColour, 7, 1},
    {"draw_rectangle_color", F_DrawRectangleColour, 9, 1},
    {"draw_rectangle_colour", F_DrawRectangleColour, 9, 1},
    {"draw_roundrect_color", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_colour", F_DrawRoundRectColour, 7, 1},
    {"draw_roundrect_color_ext", F_DrawRoundRectColourExt, 7, 1},
    {"draw_roundrect_colour_ext", F_DrawRoundRectColourExt, 7, 1},
    {"draw_triangle_color", F_DrawTriangleColour, 10, 1},
    {"draw_triangle_colour", F_DrawTriangleColour, 10, 1},
    {"draw_circle_color", F_DrawCircleColour, 6, 1},
    {"draw_circle_colour", F_DrawCircleColour, 6, 1},
    {"draw_ellipse_color", F_DrawEllipseColour, 7, 1},
    {"draw_ellipse_colour", F_DrawEllipseColour, 7, 1},
    {"draw_set_circle_precision", F_DrawSetCirclePrecision, 1, 1},
    {"draw_primitive_begin", F_DrawPrimitiveBegin, 1, 1},
    {"draw_primitive_begin_texture", F_DrawPrimitiveBeginTexture, 2, 1},
    {"draw_primitive_end", F_DrawPrimitiveEnd, 0, 1},
    {"draw_vertex", F_DrawVertex, 2, 1},
    {"draw_vertex_color", F_DrawVertexColour, 4, 1},
    {"draw_vertex_colour", F_DrawVertexColour, 4, 1},
    {"draw_vertex_texture", F_DrawVertexTexture, 4, 1},
    {"draw_vertex_texture_color", F_DrawVertexTextureColour, 6, 1},
    {"draw_vertex_texture_colour", F_DrawVertexTextureColour, 6, 1},
};

}  // namespace

// Adds every name at once; the color and colour spellings are separate entries that point to the
// same function, so a change to one of these functions reaches both names.
void Graphics_RegisterDrawFunctions() { FunctionTable_AddAll(kDrawBuiltins); }
