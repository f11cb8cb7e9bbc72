/*
 * Connects the script's text functions to the text layout code: font and alignment setters, string
 * measuring, and drawing in plain, transformed and coloured forms. The draw built-ins turn
 * argument 2 into text through DrawnText, the measuring ones copy argument 0 through MeasuredText,
 * and both then call a GR_Text function. The font and alignments are kept on the GR_Text side, so
 * a setter affects the measuring and drawing calls that come after it. The two font texture
 * queries stand outside the unnamed namespace so that another group can register them.
 */
#include "runner/draw/text_builtins.h"

#include <memory>
#include <string>

#include "runner/asset/font.h"
#include "runner/core/memory_manager.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/math_builtins.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

float F(RValue* a, int i) { return Code_GetArgFloat(a, i); }
int32_t I(RValue* a, int i) { return Code_GetArgInt32(a, i); }
// Reinterpreted bit for bit, so a colour argument of -1 gives 0xFFFFFFFF.
uint32_t C(RValue* a, int i) { return static_cast<uint32_t>(Code_GetArgInt32(a, i)); }


// Any value is drawn as it prints. A string prints as its own text, which
// the argument keeps alive for the call: drawn in place, not copied.
struct DrawnText {
    // The pointer in text either borrows the argument's characters or equals copy, which this
    // object owns; the argument must therefore outlive the object.
    explicit DrawnText(const RValue* v)
    {
        // A string value whose text is null takes the conversion path, like a number does.
        const char* own = RValue_Kind(*v) == KIND_STRING ? RValue_GetString(v) : nullptr;
        if (own != nullptr) {
            text = own;
        } else {
            copy = RValue_ToText(v);
            text = copy;
        }
    }
    // Only the converted copy is given back; borrowed text still belongs to the argument.
    ~DrawnText() { MemoryManager_Free(copy); }
    // A copied object would hold the same pointer, and the second destructor would free it again.
    DrawnText(const DrawnText&) = delete;
    DrawnText& operator=(const DrawnText&) = delete;
    const char* text = nullptr;
    char* copy = nullptr;
};

// Measuring works on a copy of the argument's text.
std::string MeasuredText(RValue* args, int i)
{
    // A null text is measured as an empty string. The returned string owns its characters, so the
    // c_str() taken by a caller stays valid until its statement ends.
    const ArgText text = Code_GetArgString(args, i);
    return text.get() != nullptr ? std::string(text.get()) : std::string();
}

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)
#define UNUSED_RESULT (void)result

BUILTIN(F_DrawSetFont) { UNUSED_RESULT; GR_Text_SetFont(I(args, 0)); }
BUILTIN(F_DrawSetHAlign) { UNUSED_RESULT; GR_Text_SetHAlign(I(args, 0)); }
BUILTIN(F_DrawSetVAlign) { UNUSED_RESULT; GR_Text_SetVAlign(I(args, 0)); }
// The two -1 values select the font's own line height and no wrapping, so the text splits only at
// its own line breaks.
BUILTIN(F_StringWidth) { RValue_SetReal(&result, GR_Text_Width(MeasuredText(args, 0).c_str(), -1, -1)); }
BUILTIN(F_StringHeight) { RValue_SetReal(&result, GR_Text_Height(MeasuredText(args, 0).c_str(), -1, -1)); }
// Separation and width come in the same order as in draw_text_ext. Pass the same values to both to
// get matching line breaks.
BUILTIN(F_StringWidthExt) { RValue_SetReal(&result, GR_Text_Width(MeasuredText(args, 0).c_str(), I(args, 1), I(args, 2))); }
BUILTIN(F_StringHeightExt) { RValue_SetReal(&result, GR_Text_Height(MeasuredText(args, 0).c_str(), I(args, 1), I(args, 2))); }
BUILTIN(F_DrawText)
{
    UNUSED_RESULT;
    // Kept in a local so that a converted copy lives until the draw has returned.
    const DrawnText text(&args[2]);
    GR_Text_Draw(F(args, 0), F(args, 1), text.text, -1, -1);
}
BUILTIN(F_DrawTextExt)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    GR_Text_Draw(F(args, 0), F(args, 1), text.text, I(args, 3), I(args, 4));
}
BUILTIN(F_DrawTextTransformed)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    // Without separation and width arguments, the scales and the angle are arguments 3 to 5.
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), text.text, -1, -1, F(args, 3), F(args, 4), F(args, 5));
}
BUILTIN(F_DrawTextExtTransformed)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    // Separation and width take places 3 and 4 here, which moves the scales and the angle to 5 to
    // 7.
    GR_Text_DrawTransformed(F(args, 0), F(args, 1), text.text, I(args, 3), I(args, 4), F(args, 5), F(args, 6), F(args, 7));
}
BUILTIN(F_DrawTextColour)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    // Arguments 3 to 6 are the four gradient colours and 7 is an alpha that takes the place of the
    // current draw alpha.
    GR_Text_DrawColour(F(args, 0), F(args, 1), text.text, -1, -1, C(args, 3), C(args, 4), C(args, 5), C(args, 6), F(args, 7));
}
BUILTIN(F_DrawTextExtColour)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    GR_Text_DrawColour(F(args, 0), F(args, 1), text.text, I(args, 3), I(args, 4), C(args, 5), C(args, 6), C(args, 7), C(args, 8),
                       F(args, 9));
}
BUILTIN(F_DrawTextTransformedColour)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), text.text, -1, -1, F(args, 3), F(args, 4), F(args, 5), C(args, 6),
                                  C(args, 7), C(args, 8), C(args, 9), F(args, 10));
}
BUILTIN(F_DrawTextExtTransformedColour)
{
    UNUSED_RESULT;
    const DrawnText text(&args[2]);
    // The longest form reads arguments 0 to 12, which is why the table lists it with 13.
    GR_Text_DrawTransformedColour(F(args, 0), F(args, 1), text.text, I(args, 3), I(args, 4), F(args, 5), F(args, 6), F(args, 7),
                                  C(args, 8), C(args, 9), C(args, 10), C(args, 11), F(args, 12));
}

// The color and colour spellings share one function, so a change to either entry's argument count
// must be made to both.
constexpr FunctionRegistration kTextBuiltins[] = {
    {"draw_set_font", F_DrawSetFont, 1, 0},
    {"draw_set_halign", F_DrawSetHAlign, 1, 0},
    {"draw_set_valign", F_DrawSetVAlign, 1, 0},
    {"string_width", F_StringWidth, 1, 0},
    {"string_height", F_StringHeight, 1, 0},
    {"string_width_ext", F_StringWidthExt, 3, 0},
    {"string_height_ext", F_StringHeightExt, 3, 0},
    {"draw_text", F_DrawText, 3, 0},
    {"draw_text_ext", F_DrawTextExt, 5, 0},
    {"draw_text_transformed", F_DrawTextTransformed, 6, 1},
    {"draw_text_ext_transformed", F_DrawTextExtTransformed, 8, 1},
    {"draw_text_color", F_DrawTextColour, 8, 1},
    {"draw_text_colour", F_DrawTextColour, 8, 1},
    {"draw_text_transformed_color", F_DrawTextTransformedColour, 11, 1},
    {"draw_text_transformed_colour", F_DrawTextTransformedColour, 11, 1},
    {"draw_text_ext_color", F_DrawTextExtColour, 10, 1},
    {"draw_text_ext_colour", F_DrawTextExtColour, 10, 1},
    {"draw_text_ext_transformed_color", F_DrawTextExtTransformedColour, 13, 1},
    {"draw_text_ext_transformed_colour", F_DrawTextExtTransformedColour, 13, 1},
};

}  // namespace

void F_FontGetTexture(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CFontCV* font = Font_Data(I(args, 0));
    if (font == nullptr) {
        Runtime_Error("trying to get texture from non-existing font", false);
        return;
    }
    // A font with a page entry answers that entry's handle; one without answers its own texture
    // id.
    const TPageEntry* page = font->PageEntry();
    // Released while the kind still describes the old value. The pointer field then carries a
    // number, not an address.
    RValue_Release(&result);
    result.kind = KIND_PTR;
    result.flags = 0;
    result.ptr = reinterpret_cast<void*>(page != nullptr ? static_cast<intptr_t>(GR_TPage_Handle(page))
                                                         : static_cast<intptr_t>(font->m_textureId));
}

void F_FontGetUvs(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CFontCV* font = Font_Data(I(args, 0));
    if (font == nullptr) {
        Runtime_Error("trying to get texture from non-existing font", false);
        return;
    }
    // These values span the whole texture and stay in place when the font has no page entry or the
    // entry's page has no slot.
    double uvs[4] = {0.0, 0.0, 1.0, 1.0};
    const TPageEntry* page = font->PageEntry();
    if (const TextureSlot* slot = page != nullptr ? GR_Texture_Slot(page->page) : nullptr; slot != nullptr) {
        // Pixel positions become fractions of the page. With a texel width of 1/1024, an x of 256
        // and a crop width of 128 give 0.25 and 0.375.
        uvs[0] = page->x * static_cast<double>(slot->texelWidth);
        uvs[1] = page->y * static_cast<double>(slot->texelHeight);
        uvs[2] = (page->x + page->cropWidth) * static_cast<double>(slot->texelWidth);
        uvs[3] = (page->y + page->cropHeight) * static_cast<double>(slot->texelHeight);
    }
    RValue_SetRealArray(&result, uvs);
}

void Graphics_RegisterTextFunctions() { FunctionTable_AddAll(kTextBuiltins); }

#undef BUILTIN
#undef UNUSED_RESULT
