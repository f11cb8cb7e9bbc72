// The background_* built-ins of the resource group.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/background.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/png_writer.h"
#include "runner/graphics/surface.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

int32_t Int(RValue* args, int i) { return Code_GetArgInt32(args, i); }
// A number counts as set only above zero, so 1 gives true while 0 and -1 give false. The screen
// and surface built-ins read their switches this way; the others use Code_GetArgBool.
bool Flag(RValue* args, int i) { return Code_GetArgInt32(args, i) > 0; }
// The result can be null for an index that names no background, so the built-ins that call this
// test it before use.
CBackground* BackgroundArg(RValue* args, int i = 0) { return Background_Data(Code_GetArgInt32(args, i)); }

// The property to read is a template argument, so each instance is a plain function with the
// signature the registration tables need. A background that does not exist answers -1, which keeps
// it apart from a flag that is off (0).
template <double (*Field)(const CBackground&)>
void F_BackgroundGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CBackground* background = BackgroundArg(args);
    RValue_SetReal(&result, background != nullptr ? Field(*background) : -1.0);
}

double Width(const CBackground& b) { return b.m_width; }
double Height(const CBackground& b) { return b.m_height; }
double Transparent(const CBackground& b) { return b.m_transparent ? 1 : 0; }
double Smooth(const CBackground& b) { return b.m_smooth ? 1 : 0; }
double Preload(const CBackground& b) { return b.m_preload ? 1 : 0; }

void F_BackgroundExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, Background_Exists(Int(args, 0)) ? 1.0 : 0.0);
}

// Registered under two names, background_name and background_get_name, so a change here shows in
// both.
void F_BackgroundGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(&result, Background_Name(Int(args, 0)));
}

void F_BackgroundSetAlpha(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CBackground* target = BackgroundArg(args, 0);
    const CBackground* source = BackgroundArg(args, 1);
    // If either index names no background the call does nothing and raises no error.
    if (target != nullptr && source != nullptr) target->SetAlphaFromBackground(source);
}

// Arguments 0 to 3 are passed to the grab, 4 is transparent, 5 smooth and 6 the optional preload.
// The index is taken before the grab, so when no bitmap comes back the script still receives the
// index of an empty background.
void F_BackgroundCreateFromScreen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Background_AddEmpty();
    const std::unique_ptr<TBitmap> grab(GR_D3D_GrabScreenBitmap(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)));
    if (grab != nullptr) {
        // Without a seventh argument preload is off here, whereas the surface form below turns it
        // on when its last argument is left out.
        const bool preload = argc >= 7 && Flag(args, 6);
        // Alpha is kept only in the six-argument form with transparency off. With arguments 4 and
        // 6 both 0, seven arguments are present and keepAlpha is false; drop the last one and it
        // becomes true.
        const bool keepAlpha = argc < 7 && !Flag(args, 4);
        Background_Data(index)->CreateFromBitmap(grab.get(), Flag(args, 4), Flag(args, 5), preload, keepAlpha);
    }
    RValue_SetReal(&result, index);
}

void F_BackgroundCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Background_AddEmpty();
    const std::unique_ptr<TBitmap> grab(GR_Surface_GrabBitmap(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
    if (grab != nullptr) {
        // The surface comes first in the argument list, so the switches sit one place later than
        // in the screen form: transparent 5, smooth 6, preload 7.
        const bool preload = argc < 8 || Flag(args, 7);
        Background_Data(index)->CreateFromBitmap(grab.get(), Flag(args, 5), Flag(args, 6), preload, !Flag(args, 5));
    }
    RValue_SetReal(&result, index);
}

// A made background is one texture: a side past the largest texture is
// refused (-1) before its pixels are reserved.
bool MadeSizeAllowed(const char* builtin, int32_t width, int32_t height)
{
    const int limit = GR_D3D_GetMaxTextureSize();
    if (width <= limit && height <= limit) {
        // The first factor is widened to 64 bits before multiplying: 32768 x 32768 x 4 is
        // 4294967296, which would wrap to 0 in 32 bits. Zero and negative sides pass the limit
        // test above and are counted as 1 here, so the casts to unsigned cannot turn them into
        // huge sizes.
        const MemoryManager_Request request(uint64_t{static_cast<uint32_t>(std::max(width, 1))} *
                                            static_cast<uint32_t>(std::max(height, 1)) * 4);
        return true;
    }
    const std::string report = std::string(builtin) + ": width or height exceeds maximum texture size of " + std::to_string(limit);
    Runtime_Error(report.c_str(), false);
    return false;
}

void F_BackgroundCreateColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The size is tested before Background_AddEmpty, so a refused call leaves no empty background
    // behind in the table.
    if (!MadeSizeAllowed("background_create_colour", Int(args, 0), Int(args, 1))) {
        RValue_SetReal(&result, -1);
        return;
    }
    const int32_t index = Background_AddEmpty();
    // A call with three arguments has no preload switch and gets true; the argc test must come
    // first, as args[3] does not exist then.
    Background_Data(index)->CreateColour(Int(args, 0), Int(args, 1), Code_GetArgUInt32(args, 2), argc < 4 || Code_GetArgBool(args, 3));
    RValue_SetReal(&result, index);
}

void F_BackgroundCreateGradient(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!MadeSizeAllowed("background_create_gradient", Int(args, 0), Int(args, 1))) {
        RValue_SetReal(&result, -1);
        return;
    }
    const int32_t index = Background_AddEmpty();
    // Arguments 2 and 3 are the two colours and 4 the kind of gradient; preload is argument 5 and
    // defaults to true, as for the single colour.
    Background_Data(index)->CreateGradient(Int(args, 0), Int(args, 1), Code_GetArgUInt32(args, 2), Code_GetArgUInt32(args, 3),
                                           Int(args, 4), argc < 6 || Code_GetArgBool(args, 5));
    RValue_SetReal(&result, index);
}

void F_BackgroundAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    const bool transparent = Code_GetArgBool(args, 1);
    // Alpha is kept exactly when transparency is off, so the two switches are opposites here;
    // background_add_alpha below is the way to have both on.
    RValue_SetReal(&result, Background_Add(name.get(), transparent, Code_GetArgBool(args, 2), argc < 4 || Code_GetArgBool(args, 3),
                                   !transparent));
}

void F_BackgroundReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Int(args, 0);
    // Tested here as well so that the two failures stay apart: an index that does not exist raises
    // an error, while an image that cannot be put in its place answers 0.
    if (!Background_Exists(index)) {
        Runtime_Error("Trying to replace non-existing background.", false);
        return;
    }
    const ArgText name = Code_GetArgString(args, 1);
    const bool transparent = Code_GetArgBool(args, 2);
    const bool done = Background_Replace(index, name.get(), transparent, Code_GetArgBool(args, 3),
                                         argc < 5 || Code_GetArgBool(args, 4), !transparent);
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

void F_BackgroundAddAlpha(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    // Transparent and keepAlpha are both on and smooth is off, a combination background_add cannot
    // give. The one switch the script passes is preload.
    RValue_SetReal(&result, Background_Add(name.get(), true, false, Code_GetArgBool(args, 1), true));
}

void F_BackgroundReplaceAlpha(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Int(args, 0);
    if (!Background_Exists(index)) {
        Runtime_Error("Trying to replace non-existing background.", false);
        return;
    }
    const ArgText name = Code_GetArgString(args, 1);
    RValue_SetReal(&result, Background_Replace(index, name.get(), true, false, Code_GetArgBool(args, 2), true) ? 1.0 : 0.0);
}

// Stands in for the two built-ins that are registered but do nothing, so a game that calls them
// gets a console line and -1 and no runtime error is raised here.
void F_Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (DebugConsole != nullptr) DebugConsole->Output("unsupported function\n");
    RValue_SetReal(&result, -1.0);
}

void F_BackgroundDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (!Background_Delete(Int(args, 0))) {
        Runtime_Error("Trying to delete non-existing background.", false);
        RValue_SetReal(&result, 0.0);
        return;
    }
    RValue_SetReal(&result, 1.0);
}

void F_BackgroundDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Background_Duplicate(Int(args, 0));
    // The error is raised first and the negative index is still handed back as the result.
    if (index < 0) Runtime_Error("Trying to duplicate non-existing background.", false);
    RValue_SetReal(&result, index);
}

void F_BackgroundAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (!Background_Assign(Int(args, 0), Int(args, 1))) Runtime_Error("Error assigning a background.", false);
}

void F_BackgroundSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CBackground* background = BackgroundArg(args);
    const ArgText file = Code_GetArgString(args, 1);
    if (background == nullptr || file.get() == nullptr) {
        Runtime_Error("Trying to save non-existing background bitmap.", false);
        return;
    }
    const CBitmap32* bitmap = background->m_bitmap;
    // Saving needs a bitmap in memory. A background of the data file that merely borrows a page
    // entry has none unless one was made for it, and ends here with a console line instead of a
    // script error.
    if (bitmap == nullptr || !bitmap->IsValid()) {
        if (DebugConsole != nullptr) DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return;
    }
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int i = 0; i < w * h; ++i) {
        const uint32_t p = bitmap->GetData()[i];
        // Each pixel word has alpha in its top byte, and the file writer is given alpha last:
        // 0x80112233 becomes the bytes 11 22 33 80.
        pixels[static_cast<size_t>(i) * 4] = static_cast<uint8_t>(p >> 16);
        pixels[static_cast<size_t>(i) * 4 + 1] = static_cast<uint8_t>(p >> 8);
        pixels[static_cast<size_t>(i) * 4 + 2] = static_cast<uint8_t>(p);
        pixels[static_cast<size_t>(i) * 4 + 3] = static_cast<uint8_t>(p >> 24);
    }
    write_png_file(file.get(), pixels.data(), w, h);
}

constexpr FunctionRegistration kQueries[] = {
    {"background_name", F_BackgroundGetName, 1, 0},
    {"background_exists", F_BackgroundExists, 1, 0},
    {"background_get_name", F_BackgroundGetName, 1, 0},
    {"background_get_width", F_BackgroundGet<Width>, 1, 0},
    {"background_get_height", F_BackgroundGet<Height>, 1, 0},
    {"background_get_transparent", F_BackgroundGet<Transparent>, 1, 0},
    {"background_get_smooth", F_BackgroundGet<Smooth>, 1, 0},
    {"background_get_preload", F_BackgroundGet<Preload>, 1, 0},
    {"background_set_alpha_from_background", F_BackgroundSetAlpha, 2, 1},
};

// The counts are one lower than in the table below because the trailing preload argument is gone.
// The argc tests in the built-ins supply its value, so a count changed here must be matched there.
constexpr FunctionRegistration kLevel800[] = {
    {"background_create_color", F_BackgroundCreateColour, 3, 1},
    {"background_create_colour", F_BackgroundCreateColour, 3, 1},
    {"background_replace", F_BackgroundReplace, 4, 1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6, 1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7, 1},
    {"background_create_gradient", F_BackgroundCreateGradient, 5, 1},
    {"background_add", F_BackgroundAdd, 3, 1},
    {"background_add_background", F_Unsupported, 1, 1},
    {"background_replace_background", F_Unsupported, 2, 1},
};
// Here the preload argument is part of the count. This table alone offers the two alpha forms, and
// it lacks the two unsupported built-ins.
constexpr FunctionRegistration kLevelBelow800[] = {
    {"background_create_color", F_BackgroundCreateColour, 4, 1},
    {"background_create_colour", F_BackgroundCreateColour, 4, 1},
    {"background_replace", F_BackgroundReplace, 5, 1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 7, 1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 8, 1},
    {"background_create_gradient", F_BackgroundCreateGradient, 6, 1},
    {"background_add", F_BackgroundAdd, 4, 1},
    {"background_add_alpha", F_BackgroundAddAlpha, 2, 1},
    {"background_replace_alpha", F_BackgroundReplaceAlpha, 3, 1},
};

constexpr FunctionRegistration kChangers[] = {
    {"background_delete", F_BackgroundDelete, 1, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1, 1},
    {"background_assign", F_BackgroundAssign, 2, 1},
    {"background_save", F_BackgroundSave, 2, 1},
};

}  // namespace

void Background_RegisterFunctions()
{
    FunctionTable_AddAll(kQueries);
    // One of the two tables is added, never both, since they share names with different argument
    // counts. The header version must therefore be known before this runs.
    if (GameData_Get().headerVersion >= 800) FunctionTable_AddAll(kLevel800);
    else FunctionTable_AddAll(kLevelBelow800);
    FunctionTable_AddAll(kChangers);
}
