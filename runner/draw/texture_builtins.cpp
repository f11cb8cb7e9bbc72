/*
 * Answers script queries about textures, sets texture state, prefetches and flushes sprite and
 * background textures, and stores sprite playback speeds. Textures travel as integer handles
 * inside pointer-kind values: low numbers are texture slots and higher ones page entries, and
 * SpriteFrameTexture produces such handles while TextureUVs interprets them. A sprite or
 * background missing from a texture query is a runtime error, whereas prefetch and flush write to
 * the debug console and answer 0 or -1. A flush first draws the queued vertices, then releases the
 * textures. Game data must be loaded before Sprite_RegisterTextureFunctions runs, because the
 * game's version decides whether the speed functions are added.
 */
#include "runner/draw/texture_builtins.h"

#include <cmath>
#include <initializer_list>

#include "runner/asset/background.h"
#include "runner/asset/sprite.h"
#include "runner/core/game_data.h"
#include "runner/core/console.h"
#include "runner/draw/text_builtins.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/object/instance.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/vm_error.h"

namespace {

// self is named because sprite_get_uvs and sprite_get_texture need the calling instance's
// image_index; the other built-ins here discard it.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int, RValue* args)

void SetReal(RValue& result, double d) { result = RValue_MakeReal(d); }

void SetPointer(RValue& result, int64_t handle)
{
    // Must come before the kind changes, as the release depends on what the value still holds.
    RValue_Release(&result);
    result.kind = KIND_PTR;
    result.flags = 0;
    // The handle is stored as a number in the pointer field and must not be followed as an
    // address.
    result.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(handle));
}

// A texture id argument; a value outside the int range names no slot.
int TextureIdArg(RValue* args, int i)
{
    const intptr_t value = Code_GetArgPtr(args, i);
    // A plain cast could turn a large value into some other slot's number: 0x100000005 would
    // become 5. Such values give -1 instead.
    return value >= 0 && value <= INT32_MAX ? static_cast<int>(value) : -1;
}

int FrameCount(const CSprite* sprite)
{
    // m_frames wins when it has entries. SpriteFrameTexture makes the same choice, which keeps the
    // wrapped index inside the list it reads.
    return static_cast<int>(!sprite->m_frames.empty() ? sprite->m_frames.size() : sprite->m_textures.size());
}

// The texture handle of a sprite's frame: its page entry when the sprite
// borrows the container's entries, else the frame's slot; -1 for a vector
// sprite or one without frames. The frame wraps around the frame count.
int64_t SpriteFrameTexture(const CSprite* sprite, int frame)
{
    const int count = FrameCount(sprite);
    // A count of 0 has to leave here, before the remainder below would divide by it.
    if (sprite->m_kind == SPRITE_KIND_VECTOR || count == 0) return TEXTURE_HANDLE_NONE;
    // The C++ remainder keeps the sign of the frame, hence the correction after it: with 4 frames,
    // 5 becomes 1, while -1 stays -1 and is then raised to 3.
    frame %= count;
    if (frame < 0) frame += count;
    if (!sprite->m_frames.empty()) {
        // The list holds offsets, which are resolved at each call; one that yields no entry gives
        // the no-texture handle.
        const TPageEntry* entry = GR_TPage_FromOffset(sprite->m_frames[static_cast<size_t>(frame)]);
        return entry != nullptr ? GR_TPage_Handle(entry) : TEXTURE_HANDLE_NONE;
    }
    return sprite->m_textures[static_cast<size_t>(frame)];
}

// A negative sub-image takes the instance's image_index rounded down.
int SubImage(RValue* args, int i, const CInstance* self)
{
    const int frame = Code_GetArgInt32(args, i);
    // Without an instance a negative index is passed on, and SpriteFrameTexture then wraps it from
    // the end.
    if (frame >= 0 || self == nullptr) return frame;
    // floor and a plain cast differ below zero: -0.5 gives frame -1 here, where a cast would give
    // 0.
    return static_cast<int>(std::floor(self->m_imageIndex));
}

void MakeRealArray(RValue& result, std::initializer_list<double> values)
{
    // The span only borrows the list's values, which live until the caller's statement ends.
    RValue_SetRealArray(&result, std::span<const double>(values.begin(), values.size()));
}

// The uvs of a texture value: a value up to the slot count (or -1) is a
// slot and covers the whole texture; a larger one is a page entry.
void TextureUVs(RValue& result, int64_t handle, bool four)
{
    const TPageEntry* entry = handle > GR_Texture_Count() ? GR_TPage_FromHandle(handle) : nullptr;
    const TextureSlot* slot = entry != nullptr ? GR_Texture_Slot(entry->page) : nullptr;
    // Covers plain slots, handles without an entry and entries whose page has no slot. The longer
    // answer adds zero offsets and proportions of 1, meaning that nothing was trimmed.
    if (slot == nullptr) {
        if (four) MakeRealArray(result, {0, 0, 1, 1});
        else MakeRealArray(result, {0, 0, 1, 1, 0, 0, 1, 1});
        return;
    }
    const float tw = slot->texelWidth, th = slot->texelHeight;
    const double left = entry->x * tw, top = entry->y * th;
    // The far edges use the crop size; the entry's width and height enter only the proportions
    // below.
    const double right = (entry->x + entry->cropWidth) * tw, bottom = (entry->y + entry->cropHeight) * th;
    if (four) {
        MakeRealArray(result, {left, top, right, bottom});
        return;
    }
    // The share of the full image that the entry covers: a width of 48 in a full width of 64 gives
    // 0.75. A full size of 0 gives 0 instead of a division by zero.
    const double xs = entry->fullWidth != 0 ? static_cast<double>(entry->width) / entry->fullWidth : 0.0;
    const double ys = entry->fullHeight != 0 ? static_cast<double>(entry->height) / entry->fullHeight : 0.0;
    MakeRealArray(result, {left, top, right, bottom, static_cast<double>(entry->xOffset), static_cast<double>(entry->yOffset), xs, ys});
}

// The sprite of argument 0 for the texture queries, or null after the report.
const CSprite* TextureSprite(RValue* args)
{
    const CSprite* sprite = Sprite_Data(Code_GetArgInt32(args, 0));
    // On null the callers return without adding a message of their own.
    if (sprite == nullptr) Runtime_Error("Trying to get texture from non-existing sprite.", false);
    return sprite;
}

BUILTIN(F_SpriteGetUVs)
{
    const CSprite* sprite = TextureSprite(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_get_uvs: not supported for vector sprites", false);
        return;
    }
    // The false asks for the eight-value answer: four edges, two offsets and two proportions.
    TextureUVs(result, SpriteFrameTexture(sprite, SubImage(args, 1, self)), false);
}

BUILTIN(F_SpriteGetTexture)
{
    const CSprite* sprite = TextureSprite(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        // Set ahead of the report, so that -1 is already in place if the report returns.
        SetReal(result, -1);
        Runtime_Error(sprite->m_kind == SPRITE_KIND_VECTOR ? "sprite_get_texture: not supported for vector sprites"
                                                           : "sprite_get_texture: not supported for skeleton based sprites",
                      false);
        return;
    }
    SetPointer(result, SpriteFrameTexture(sprite, SubImage(args, 1, self)));
}

const CBackground* TextureBackground(RValue* args)
{
    const CBackground* background = Background_Data(Code_GetArgInt32(args, 0));
    if (background == nullptr) Runtime_Error("Trying to get texture from non-existing background.", false);
    return background;
}

BUILTIN(F_BackgroundGetUVs)
{
    (void)self;
    // A background has a single texture, so no sub-image is involved.
    if (const CBackground* background = TextureBackground(args)) TextureUVs(result, background->GetTexture(), false);
}

BUILTIN(F_BackgroundGetTexture)
{
    (void)self;
    if (const CBackground* background = TextureBackground(args)) SetPointer(result, background->GetTexture());
}

BUILTIN(F_TextureGetUVs)
{
    (void)self;
    // The handle is read at full width. TextureIdArg would turn a page entry's handle beyond the
    // int range into -1, and the entry would be lost.
    TextureUVs(result, Code_GetArgPtr(args, 0), false);
}
BUILTIN(F_TextureExists)
{
    (void)self;
    // The slot queries take ids through TextureIdArg, so an out-of-range value is asked about as
    // -1.
    SetReal(result, GR_Texture_Exists(TextureIdArg(args, 0)) ? 1 : 0);
}
BUILTIN(F_TextureGetWidth)
{
    (void)self;
    SetReal(result, GR_Texture_GetWidth(TextureIdArg(args, 0)));
}
BUILTIN(F_TextureGetHeight)
{
    (void)self;
    SetReal(result, GR_Texture_GetHeight(TextureIdArg(args, 0)));
}
BUILTIN(F_TexturePreload)
{
    (void)self, (void)result;
    GR_Texture_Preload(TextureIdArg(args, 0));
}
BUILTIN(F_TextureSetPriority)
{
    (void)self, (void)result;
    GR_Texture_SetPriority(TextureIdArg(args, 0), Code_GetArgInt32(args, 1));
}
BUILTIN(F_TextureSetInterpolation)
{
    (void)self, (void)result;
    GR_Texture_SetInterpolation(Code_GetArgBool(args, 0));
}
BUILTIN(F_TextureSetInterpolationExt)
{
    (void)self, (void)result;
    GR_Texture_SetInterpolationExt(Code_GetArgInt32(args, 0), Code_GetArgBool(args, 1));
}
BUILTIN(F_TextureSetRepeat)
{
    (void)self, (void)result;
    GR_Texture_SetRepeat(Code_GetArgBool(args, 0));
}
BUILTIN(F_TextureSetRepeatExt)
{
    (void)self, (void)result;
    GR_Texture_SetRepeatExt(Code_GetArgInt32(args, 0), Code_GetArgBool(args, 1));
}
BUILTIN(F_TextureSetBlending)
{
    (void)self, (void)result;
    GR_Texture_SetBlending(Code_GetArgBool(args, 0));
}
BUILTIN(F_TextureGlobalScale)
{
    (void)self, (void)result;
    const int scale = Code_GetArgInt32(args, 0);
    // Subtracting 1 flips the lowest set bit and all below it, so only a power of two leaves
    // nothing in common: 8 & 7 is 0, but 6 & 5 is 4. Zero would pass that test and needs the first
    // one.
    if (scale <= 0 || (scale & (scale - 1)) != 0) {
        VM_RuntimeError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
        // Stored anyway should the report return.
    }
    GR_SetGlobalTextureScale(scale);
}

// Prefetch and flush of sprite textures. Messages go to the debug console;
// none is a runtime error.

bool IsNumber(const RValue& v)
{
    // Booleans count as numbers, so true in an id array names id 1. Strings and other kinds are
    // refused instead of converted.
    const uint32_t kind = RValue_Kind(v);
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

void SpriteTextures(const CSprite* sprite, bool flush)
{
    // A sprite without frames gives a count of 0, and the loop does nothing.
    const int count = FrameCount(sprite);
    for (int frame = 0; frame < count; ++frame) {
        // Goes from handle to slot to device texture; a frame that has none is skipped. Frames on
        // the same page lead to the same texture, so it can be visited several times in one call.
        DeviceTexture* texture = GR_Texture_Get(GR_Texture_FromHandle(SpriteFrameTexture(sprite, frame)));
        if (texture == nullptr) continue;
        // Callers must have run GraphicsFlush before a release, as this function does not do it.
        if (flush) GR_D3D_ReleaseDeviceTexture(texture);
        else GR_D3D_PrefetchTexture(texture);
    }
}

void SpriteOne(RValue& result, RValue* args, bool flush)
{
    const char* name = flush ? "sprite_flush" : "sprite_prefetch";
    // This answer remains only for a sprite that is not a bitmap. An unknown id and a completed
    // run both end with 0.
    SetReal(result, -1);
    const int id = Code_GetArgInt32(args, 0);
    const CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) {
        DebugConsole->Output("%s: Sprite id %d not found\n", name, id);
        SetReal(result, 0);
        return;
    }
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, id);
        return;
    }
    // Vertices queued with these textures are drawn before the textures go.
    if (flush) GraphicsFlush();
    SpriteTextures(sprite, flush);
    SetReal(result, 0);
}

// Passes each id of a one-row array argument to visit, which answers false
// to stop the walk; the messages name the built-in. Vertices queued with the
// textures are drawn first when they are to be flushed. False when the
// argument is no such array or the walk was stopped.
template <class Visit>
bool ForEachArrayId(const char* name, const RValue& array, bool flush, Visit visit)
{
    if (RValue_Kind(array) != KIND_ARRAY) {
        DebugConsole->Output("%s: parameter should be array of sprite indices\n", name);
        return false;
    }
    const SharedArray* data = array.pRefArray;
    // The array must have exactly one row; a two-dimensional one with more rows is turned away
    // here.
    if (data == nullptr || data->m_rowCount != 1 || data->m_rows == nullptr) {
        DebugConsole->Output("%s: array parameter invalid\n", name);
        return false;
    }
    // Done once, after the argument has been accepted and before the first release. A refused
    // argument leaves the queued vertices waiting.
    if (flush) GraphicsFlush();
    const SharedArrayRow& row = data->m_rows[0];
    for (int32_t i = 0; i < row.m_length; ++i) {
        RValue& entry = row.m_items[i];
        if (!IsNumber(entry)) {
            DebugConsole->Output("%s: array entry %d has wrong type\n", name, i);
            // An entry of the wrong kind is reported and passed over; it neither stops the walk
            // nor changes the answer.
            continue;
        }
        // The entry's address serves as an argument list of length one, which lets the ordinary
        // reader convert it at index 0.
        if (!visit(Code_GetArgInt32(&entry, 0))) return false;
    }
    return true;
}

void SpriteMulti(RValue& result, RValue* args, bool flush)
{
    const char* name = flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
    // Stays as the answer unless the whole array is walked.
    SetReal(result, -1);
    const bool done = ForEachArrayId(name, args[0], flush, [&](int id) {
        const CSprite* sprite = Sprite_Data(id);
        if (sprite == nullptr) {
            DebugConsole->Output("%s: Sprite id %d not found\n", name, id);
            // An unknown id does not end the walk, so the remaining sprites are still handled and
            // the answer can be 0.
            return true;
        }
        if (sprite->m_kind != SPRITE_KIND_BITMAP) {
            DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, id);
            // Ends the walk with -1, but earlier sprites stay processed: for a bitmap, a vector
            // sprite and another bitmap, the first is handled and the third is not reached.
            return false;
        }
        SpriteTextures(sprite, flush);
        return true;
    });
    if (done) SetReal(result, 0);
}

void BackgroundTexture(const CBackground* background, bool flush)
{
    // The handle may name a page entry or a slot; the conversion yields the slot for both. A flush
    // releases the entire texture, including what other images keep on that page.
    DeviceTexture* texture = GR_Texture_Get(GR_Texture_FromHandle(background->GetTexture()));
    if (texture == nullptr) return;
    if (flush) GR_D3D_ReleaseDeviceTexture(texture);
    else GR_D3D_PrefetchTexture(texture);
}

void BackgroundOne(RValue& result, RValue* args, bool flush)
{
    const int id = Code_GetArgInt32(args, 0);
    const CBackground* background = Background_Data(id);
    // Both outcomes answer 0 here, so a script can tell an unknown background only by the console
    // message.
    SetReal(result, 0);
    if (background == nullptr) {
        DebugConsole->Output("%s: Background id %d not found\n", flush ? "background_flush" : "background_prefetch", id);
        return;
    }
    if (flush) GraphicsFlush();
    BackgroundTexture(background, flush);
}

void BackgroundMulti(RValue& result, RValue* args, bool flush)
{
    const char* name = flush ? "background_flush_multi" : "background_prefetch_multi";
    SetReal(result, -1);
    // The visitor never stops the walk, so -1 is left only for an argument that is not a usable
    // array. An empty row completes at once and gives 0.
    const bool done = ForEachArrayId(name, args[0], flush, [&](int id) {
        const CBackground* background = Background_Data(id);
        if (background == nullptr) DebugConsole->Output("%s: Background id %d not found\n", name, id);
        else BackgroundTexture(background, flush);
        return true;
    });
    if (done) SetReal(result, 0);
}

// The prefetch and flush built-ins from here on only choose a helper and the flag, which also
// selects the function name used in the messages.
BUILTIN(F_BackgroundPrefetch)
{
    (void)self;
    BackgroundOne(result, args, false);
}
BUILTIN(F_BackgroundFlush)
{
    (void)self;
    BackgroundOne(result, args, true);
}
BUILTIN(F_BackgroundPrefetchMulti)
{
    (void)self;
    BackgroundMulti(result, args, false);
}
BUILTIN(F_BackgroundFlushMulti)
{
    (void)self;
    BackgroundMulti(result, args, true);
}

BUILTIN(F_SpritePrefetch)
{
    (void)self;
    SpriteOne(result, args, false);
}
BUILTIN(F_SpriteFlush)
{
    (void)self;
    SpriteOne(result, args, true);
}
BUILTIN(F_SpritePrefetchMulti)
{
    (void)self;
    SpriteMulti(result, args, false);
}
BUILTIN(F_SpriteFlushMulti)
{
    (void)self;
    SpriteMulti(result, args, true);
}

BUILTIN(F_SpriteSetSpeed)
{
    (void)self, (void)result;
    const int id = Code_GetArgInt32(args, 0);
    CSprite* sprite = Sprite_Data(id);
    // An unknown id stores nothing and is only noted on the console, not raised as a runtime
    // error.
    if (sprite == nullptr) {
        DebugConsole->Output("Sprite id %d not found\n", id);
        return;
    }
    // Speed and type are stored as given, the type as an integer; sprite_get_speed and
    // sprite_get_speed_type read these same two fields back.
    sprite->m_playbackSpeed = Code_GetArgFloat(args, 1);
    sprite->m_playbackSpeedType = Code_GetArgInt32(args, 2);
}
BUILTIN(F_SpriteGetSpeed)
{
    (void)self;
    const int id = Code_GetArgInt32(args, 0);
    const CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) DebugConsole->Output("Sprite id %d not found\n", id);
    // -1 stands for an unknown sprite; the type query below uses the same answer.
    SetReal(result, sprite != nullptr ? sprite->m_playbackSpeed : -1.0);
}
BUILTIN(F_SpriteGetSpeedType)
{
    (void)self;
    const int id = Code_GetArgInt32(args, 0);
    const CSprite* sprite = Sprite_Data(id);
    if (sprite == nullptr) DebugConsole->Output("Sprite id %d not found\n", id);
    SetReal(result, sprite != nullptr ? sprite->m_playbackSpeedType : -1.0);
}

// The two font entries point at bodies defined with the text built-ins and declared in their
// header.
constexpr FunctionRegistration kTextureBuiltins[] = {
    {"sprite_get_uvs", F_SpriteGetUVs, 2, 1},
    {"background_get_uvs", F_BackgroundGetUVs, 2, 1},
    {"font_get_uvs", F_FontGetUvs, 2, 1},
    {"sprite_get_texture", F_SpriteGetTexture, 2, 1},
    {"background_get_texture", F_BackgroundGetTexture, 1, 1},
    {"font_get_texture", F_FontGetTexture, 1, 1},
    {"texture_exists", F_TextureExists, 1, 1},
    {"texture_set_interpolation", F_TextureSetInterpolation, 1, 1},
    {"texture_set_interpolation_ext", F_TextureSetInterpolationExt, 2, 1},
    {"texture_set_blending", F_TextureSetBlending, 1, 1},
    {"texture_set_repeat", F_TextureSetRepeat, 1, 1},
    {"texture_set_repeat_ext", F_TextureSetRepeatExt, 2, 1},
    {"texture_get_width", F_TextureGetWidth, 1, 1},
    {"texture_get_height", F_TextureGetHeight, 1, 1},
    {"texture_preload", F_TexturePreload, 1, 1},
    {"texture_set_priority", F_TextureSetPriority, 2, 1},
    {"texture_global_scale", F_TextureGlobalScale, 1, 1},
    {"texture_get_uvs", F_TextureGetUVs, 1, 1},
};

// Kept apart from the table above because a different function registers it, together with the
// speed table.
constexpr FunctionRegistration kSpriteTextureBuiltins[] = {
    {"sprite_prefetch", F_SpritePrefetch, 1, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 1},
    {"sprite_flush", F_SpriteFlush, 1, 1},
    {"sprite_flush_multi", F_SpriteFlushMulti, 1, 1},
};

// Playback speeds are sprite settings of version-2 games only.
constexpr FunctionRegistration kSpriteSpeedBuiltins[] = {
    {"sprite_set_speed", F_SpriteSetSpeed, 3, 1},
    {"sprite_get_speed_type", F_SpriteGetSpeedType, 1, 1},
    {"sprite_get_speed", F_SpriteGetSpeed, 1, 1},
};

constexpr FunctionRegistration kBackgroundTextureBuiltins[] = {
    {"background_prefetch", F_BackgroundPrefetch, 1, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 1},
    {"background_flush", F_BackgroundFlush, 1, 1},
    {"background_flush_multi", F_BackgroundFlushMulti, 1, 1},
};

}  // namespace

void Graphics_RegisterTextureFunctions() { FunctionTable_AddAll(kTextureBuiltins); }

void Sprite_RegisterTextureFunctions()
{
    FunctionTable_AddAll(kSpriteTextureBuiltins);
    // The version is looked at once, during registration. For other games the speed names are not
    // added here at all, so the bodies need no version check.
    if (GameData_Get().runtimeVersion2) FunctionTable_AddAll(kSpriteSpeedBuiltins);
}

// Independent of the other two registration functions: each adds its own tables.
void Background_RegisterTextureFunctions() { FunctionTable_AddAll(kBackgroundTextureBuiltins); }

#undef BUILTIN
