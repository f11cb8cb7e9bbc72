/*
 * Lets scripts query, create, replace and delete fonts by index. Each handler converts its script
 * arguments, calls the Font_ functions or reads the CFontCV record, and writes a number or string
 * to result. The handlers keep no state of their own: the font table and the font_add settings
 * live behind the Font_ calls. They are reached through kFontBuiltins, which
 * Font_RegisterFunctions hands to the function table.
 */
#include "runner/asset/font_builtins.h"

#include "runner/asset/font.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

int32_t I(RValue* a, int i) { return Code_GetArgInt32(a, i); }
bool B(RValue* a, int i) { return Code_GetArgBool(a, i); }


// The argument count and both instances are left unnamed, so a body can't check how many arguments
// it was given; it relies on the count in its kFontBuiltins row.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, RValue* args)

BUILTIN(F_FontExists) { RValue_SetReal(&result, Font_Exists(I(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_FontGetName)
{
    // A null name becomes the text "<undefined>", while F_FontGetFontName answers a missing font
    // with an empty string.
    const char* name = Font_Name(I(args, 0));
    RValue_SetString(&result, name != nullptr ? name : "<undefined>");
}
BUILTIN(F_FontGetFontName)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetString(&result, font != nullptr ? font->m_family.c_str() : "");
}
BUILTIN(F_FontGetSize)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetReal(&result, font != nullptr ? font->m_size : 0);
}
// 0 means either a font that isn't bold or no font at that index; font_exists tells them apart.
// Italic works the same way.
BUILTIN(F_FontGetBold)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetReal(&result, font != nullptr && font->m_bold ? 1.0 : 0.0);
}
BUILTIN(F_FontGetItalic)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetReal(&result, font != nullptr && font->m_italic ? 1.0 : 0.0);
}
// A missing font gives -1 here and in F_FontGetLast, but 0 in F_FontGetSize.
BUILTIN(F_FontGetFirst)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetReal(&result, font != nullptr ? font->m_first : -1);
}
BUILTIN(F_FontGetLast)
{
    const CFontCV* font = Font_Data(I(args, 0));
    RValue_SetReal(&result, font != nullptr ? font->m_last : -1);
}
// Leaves result as the caller set it, as does F_FontSetDynamicTextureSize.
BUILTIN(F_FontAddEnableAA)
{
    (void)result;
    Font_SetAddAntiAlias(B(args, 0));
}
BUILTIN(F_FontAddGetEnableAA)
{
    (void)args;
    RValue_SetReal(&result, Font_GetAddAntiAlias() ? 1.0 : 0.0);
}
BUILTIN(F_FontAdd)
{
    // Kept in a local so the text behind get() lasts through the Font_Add call.
    const ArgText family = Code_GetArgString(args, 0);
    RValue_SetReal(&result, Font_Add(family.get(), I(args, 1), B(args, 2), B(args, 3), I(args, 4), I(args, 5)));
}
BUILTIN(F_FontAddSprite) { RValue_SetReal(&result, Font_AddSprite(I(args, 0), I(args, 1), B(args, 2), I(args, 3))); }
BUILTIN(F_FontAddSpriteExt)
{
    const ArgText characters = Code_GetArgString(args, 1);
    RValue_SetReal(&result, Font_AddSpriteExt(I(args, 0), characters.get(), B(args, 2), I(args, 3)));
}
// The font to replace comes first, so the font_add_sprite arguments all move up by one.
BUILTIN(F_FontReplaceSprite)
{
    RValue_SetReal(&result, Font_ReplaceSprite(I(args, 0), I(args, 1), I(args, 2), B(args, 3), I(args, 4)) ? 1.0 : 0.0);
}
BUILTIN(F_FontReplaceSpriteExt)
{
    const ArgText characters = Code_GetArgString(args, 2);
    RValue_SetReal(&result, Font_ReplaceSpriteExt(I(args, 0), I(args, 1), characters.get(), B(args, 3), I(args, 4)) ? 1.0 : 0.0);
}
BUILTIN(F_FontDelete) { RValue_SetReal(&result, Font_Delete(I(args, 0)) ? 1.0 : 0.0); }
BUILTIN(F_FontSetDynamicTextureSize)
{
    (void)result;
    Font_SetDynamicTextureSize(I(args, 0));
}
BUILTIN(F_FontGetDynamicTextureSize)
{
    (void)args;
    RValue_SetReal(&result, Font_GetDynamicTextureSize());
}

// The number after the handler must cover the highest index its body reads: F_FontAdd reads args 0
// to 5, hence 6. Two names may share a handler, as font_name and font_get_name do.
constexpr FunctionRegistration kFontBuiltins[] = {
    {"font_name", F_FontGetName, 1, 0},
    {"font_exists", F_FontExists, 1, 0},
    {"font_get_name", F_FontGetName, 1, 0},
    {"font_get_fontname", F_FontGetFontName, 1, 0},
    {"font_get_size", F_FontGetSize, 1, 0},
    {"font_get_bold", F_FontGetBold, 1, 0},
    {"font_get_italic", F_FontGetItalic, 1, 0},
    {"font_get_first", F_FontGetFirst, 1, 0},
    {"font_get_last", F_FontGetLast, 1, 0},
    {"font_add_enable_aa", F_FontAddEnableAA, 1, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0, 1},
    {"font_add", F_FontAdd, 6, 1},
    {"font_add_sprite", F_FontAddSprite, 4, 1},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4, 1},
    {"font_replace_sprite", F_FontReplaceSprite, 5, 1},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, 1},
    {"font_delete", F_FontDelete, 1, 1},
    {"font_set_dynamic_texture_size", F_FontSetDynamicTextureSize, 1, 1},
    {"font_get_dynamic_texture_size", F_FontGetDynamicTextureSize, 0, 1},
};

}  // namespace

// The handlers and table are local to this source file, so this call is what makes them available
// to scripts.
void Font_RegisterFunctions() { FunctionTable_AddAll(kFontBuiltins); }

#undef BUILTIN
