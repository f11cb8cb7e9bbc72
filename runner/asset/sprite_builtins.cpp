// The sprite_* built-ins: thin routines over the sprite table and CSprite.
// Each looks its sprite up, refuses kinds it cannot handle with a runtime
// error and calls one operation.

#include "runner/asset/sprite_builtins.h"

#include <memory>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/image_decode.h"
#include "runner/graphics/png_writer.h"
#include "runner/graphics/surface.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// Turns script calls into sprite operations: a routine reads its arguments by position, works on
// the sprite behind a table index and writes any answer into the result value, with numbers and
// flags going out as reals. The routines are bound to script names in constant tables that
// Sprite_RegisterFunctions hands to the function table, choosing between two of them by the data
// file's header version. Those two give some names different argument counts, so the shared
// routines test argc to tell the long form from the short. Operations that edit or save pixels
// need the frames' own bitmaps in m_bitmaps, and several refuse a sprite that has frames but no
// bitmaps for them.
int32_t Int(RValue* args, int i) { return Code_GetArgInt32(args, i); }
// Flags count as set when above 0.
bool Flag(RValue* args, int i) { return Code_GetArgInt32(args, i) > 0; }
// Null stands for a missing sprite, and callers must test for it before they touch a field. The
// index defaults to argument 0, where the sprite usually stands; the two-sprite built-ins also ask
// for argument 1.
CSprite* SpriteArg(RValue* args, int i = 0) { return Sprite_Data(Code_GetArgInt32(args, i)); }

// Getters: the field of an existing sprite, else -1.
template <double (*Field)(const CSprite&)>
void F_SpriteGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = SpriteArg(args);
    // An origin or box edge can itself be -1, so a script that must be sure asks sprite_exists
    // instead of comparing the answer.
    RValue_SetReal(&result, sprite != nullptr ? Field(*sprite) : -1.0);
}

// These accessors are template arguments of F_SpriteGet, which gives a separate built-in for each
// field without repeating the lookup. They return double because script numbers are reals, so
// flags become 1 or 0.
double Number(const CSprite& s) { return s.m_frameCount; }
double Width(const CSprite& s) { return s.m_width; }
double Height(const CSprite& s) { return s.m_height; }
double Transparent(const CSprite& s) { return s.m_transparent ? 1 : 0; }
double Smooth(const CSprite& s) { return s.m_smooth ? 1 : 0; }
double Preload(const CSprite& s) { return s.m_preload ? 1 : 0; }
double Precise(const CSprite& s) { return s.m_precise ? 1 : 0; }
double XOffset(const CSprite& s) { return s.m_xOrigin; }
double YOffset(const CSprite& s) { return s.m_yOrigin; }
double BBoxMode(const CSprite& s) { return s.m_bboxMode; }
// The edges are inclusive pixel columns and rows: a box over a whole 32 x 16 image reads left 0,
// right 31, top 0, bottom 15. Its width is therefore right - left + 1.
double BBoxLeft(const CSprite& s) { return s.m_bbox.left; }
double BBoxRight(const CSprite& s) { return s.m_bbox.right; }
double BBoxTop(const CSprite& s) { return s.m_bbox.top; }
double BBoxBottom(const CSprite& s) { return s.m_bbox.bottom; }

void F_SpriteExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The index is tested against the table alone, so a sprite with no frames yet still counts as
    // existing.
    RValue_SetReal(&result, Sprite_Exists(Int(args, 0)) ? 1.0 : 0.0);
}

// Bound to both sprite_name and sprite_get_name. The index goes straight to Sprite_Name, so the
// answer for a missing sprite is decided there and not by a null test here.
void F_SpriteGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetString(&result, Sprite_Name(Int(args, 0)));
}

// Arguments 1 and 2 are the separate flag and the box mode, 3 to 6 the box as left, top, right,
// bottom, 7 the mask kind and 8 the alpha tolerance. A missing or empty sprite is left alone
// without an error.
void F_SpriteCollisionMask(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr || sprite->m_frameCount <= 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_collision_mask: not supported for vector sprites", false);
        return;
    }
    // The field is set directly instead of through SetPrecise, which would first build plain alpha
    // masks that CollisionMask is about to replace.
    sprite->m_precise = true;
    sprite->CollisionMask(Flag(args, 1), Int(args, 2), {Int(args, 3), Int(args, 4), Int(args, 5), Int(args, 6)}, Int(args, 7),
                          Code_GetArgUInt32(args, 8));
}

// The texture cache is the device's; these only keep their places.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Answers the texture of frame argument 1 as a real, or -1 for a missing sprite. The frame number
// is passed on as given, with no wrapping here.
void F_SpriteGetTpe(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = SpriteArg(args);
    RValue_SetReal(&result, sprite != nullptr ? static_cast<double>(sprite->GetTexture(Int(args, 1))) : -1.0);
}

void F_SpriteSetOffset(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    // Both origin fields are stored before the box is computed again, so that ComputeBoundingBox
    // sees the new pair and not one new and one old value. The origin is not clamped and may lie
    // outside the image.
    sprite->m_xOrigin = Int(args, 1);
    sprite->m_yOrigin = Int(args, 2);
    sprite->ComputeBoundingBox();
}

// A missing sprite is ignored silently, as in the other sprite_set_* routines here, so a script
// gets neither an error nor an answer.
void F_SpriteSetBBoxMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CSprite* sprite = SpriteArg(args)) sprite->SetBBoxMode(Int(args, 1));
}

void F_SpriteSetBBox(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CSprite* sprite = SpriteArg(args)) sprite->SetBoundingBox(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4));
}

// This goes through the setter because a changed flag also means new masks for a bitmap sprite.
// There is no kind error: other kinds just have the flag stored.
void F_SpriteSetPrecise(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CSprite* sprite = SpriteArg(args)) sprite->SetPrecise(Flag(args, 1));
}

// Argument 0 is changed and argument 1 is only read. The checks run in a fixed order, target kind
// before source kind and target bitmaps before source bitmaps, so when both are unfit the script
// hears about the target.
void F_SpriteSetAlphaFromSprite(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* target = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (target == nullptr || source == nullptr) return;
    if (target->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector sprite", false);
        return;
    }
    if (source->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive transparency from is a vector sprite",
            false);
        return;
    }
    if (source->m_frameCount <= 0) return;
    // A sprite can have frames and yet no bitmaps of its own, which leaves no pixels to edit here;
    // the message tells the script to duplicate the sprite first.
    if (target->m_bitmaps.empty()) {
        Runtime_Error("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source->m_bitmaps.empty()) {
        Runtime_Error("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    // Source frames repeat when the target has more: five target frames and two source frames use
    // source 0, 1, 0, 1, 0. Surplus source frames are not used. The modulo relies on the empty
    // test above.
    for (size_t i = 0; i < target->m_bitmaps.size(); ++i) {
        if (target->m_bitmaps[i] != nullptr) target->m_bitmaps[i]->SetAlphaFromBitmap(source->m_bitmaps[i % source->m_bitmaps.size()]);
    }
    // Only the bitmaps have changed so far, so the textures and then the page entries are made
    // again for drawing to show the new alpha.
    target->CreateTextures();
    target->CreateTPEntries();
    // The box and the masks still describe the old pixels.
    target->m_framesDerived = false;
}

void F_SpriteAdd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    int32_t index;
    // The eight-argument form supplies all four flags. The six-argument form has two of them, and
    // the first and last are fixed at false; its two final integers then sit at arguments 4 and 5
    // instead of 6 and 7.
    if (argc >= 8) {
        index = Sprite_Add(name.get(), Int(args, 1), Flag(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Int(args, 6),
                           Int(args, 7));
    } else {
        index = Sprite_Add(name.get(), Int(args, 1), false, Flag(args, 2), Flag(args, 3), false, Int(args, 4), Int(args, 5));
    }
    RValue_SetReal(&result, index);
}

// The answer has three values: -1 when the sprite does not exist, 0 when the replacement failed
// and 1 when it worked. The existence test comes first, so the file name is not even read for a
// missing sprite.
void F_SpriteReplace(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Int(args, 0);
    if (!Sprite_Exists(index)) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    const ArgText name = Code_GetArgString(args, 1);
    bool done;
    // The same long and short forms as sprite_add, moved up by one because the index comes first.
    // Here the two flags that the short form leaves out are fixed at true.
    if (argc >= 9) {
        done = Sprite_Replace(index, name.get(), Int(args, 2), Flag(args, 3), Flag(args, 4), Flag(args, 5), Flag(args, 6),
                              Int(args, 7), Int(args, 8));
    } else {
        done = Sprite_Replace(index, name.get(), Int(args, 2), true, Flag(args, 3), Flag(args, 4), true, Int(args, 5), Int(args, 6));
    }
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

// Has one form, so argc is not tested. Argument 3 is read as a script boolean, while the flag
// before it uses the above-0 rule.
void F_SpriteAddAlpha(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    RValue_SetReal(&result, Sprite_AddAlpha(name.get(), Int(args, 1), Flag(args, 2), Code_GetArgBool(args, 3), Int(args, 4), Int(args, 5)));
}

// Answers -1 whether or not the file loaded.
void F_SpriteReplaceAlpha(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t index = Int(args, 0);
    if (Sprite_Exists(index)) {
        const ArgText name = Code_GetArgString(args, 1);
        Sprite_ReplaceAlpha(index, name.get(), Int(args, 2), Flag(args, 3), Flag(args, 4), Int(args, 5), Int(args, 6));
    }
    RValue_SetReal(&result, -1.0);
}

// A grabbed bitmap as the sprite's next frame, stretched to the sprite's
// size (the first frame sets it).
void AddGrabbedFrame(CSprite* sprite, const TBitmap* grab, bool removeBackground, bool smooth)
{
    // An empty sprite takes its size from the grab before the stretch, so its first frame keeps
    // its own size. Later grabs are fitted: a 64 x 64 grab added to a 32 x 32 sprite is shrunk to
    // 32 x 32.
    if (sprite->m_frameCount <= 0) {
        sprite->m_width = grab->GetWidth();
        sprite->m_height = grab->GetHeight();
    }
    auto* frame = new CBitmap32(grab, removeBackground, smooth, !removeBackground);
    frame->Stretch(sprite->m_width, sprite->m_height);
    // The raw pointer made above now belongs to the sprite's list. The count is then taken from
    // that list, which is why callers first check that the two agree: a sprite with four frames
    // and no bitmaps would end up with a count of one.
    sprite->m_bitmaps.push_back(frame);
    sprite->m_frameCount = static_cast<int32_t>(sprite->m_bitmaps.size());
    // This has to come last, since the runtime frames are rebuilt from the bitmap list and the
    // count set just before.
    sprite->RebuildRuntimeFrames();
}

// The new sprite is added before the screen is grabbed, and its index is answered even when the
// grab fails. A script then holds a valid index to a sprite with no frames.
void F_SpriteCreateFromScreen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    // The grab is freed when the routine returns, so CreateFromBitmap is handed a pointer that is
    // good for the length of the call.
    const std::unique_ptr<TBitmap> grab(GR_D3D_GrabScreenBitmap(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3)));
    if (grab != nullptr) {
        // The ten-argument form gives four flags and passes false last. The eight-argument form
        // fixes the first and fourth flags at true and passes the opposite of argument 4 last, so
        // that one script flag sets two parameters.
        if (argc >= 10) {
            sprite->CreateFromBitmap(grab.get(), Flag(args, 4), Flag(args, 5), Flag(args, 6), Flag(args, 7), Int(args, 8),
                                     Int(args, 9), false);
        } else {
            sprite->CreateFromBitmap(grab.get(), true, Flag(args, 4), Flag(args, 5), true, Int(args, 6), Int(args, 7),
                                     !Flag(args, 4));
        }
    }
    RValue_SetReal(&result, index);
}

void F_SpriteAddFromScreen(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_add_from_screen: not supported with vector sprites", false);
        return;
    }
    // The grab is made before the duplicate check below, and the unique_ptr frees it on whichever
    // return is taken.
    const std::unique_ptr<TBitmap> grab(GR_D3D_GrabScreenBitmap(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
    if (grab == nullptr) return;
    // The short form has no background or smoothing arguments.
    const bool removeBackground = argc >= 7 && Flag(args, 5);
    const bool smooth = argc >= 7 && Flag(args, 6);
    // An empty sprite passes, since it has no earlier frames to lose. A sprite with frames must
    // hold one bitmap for each, because the frame count is about to be recomputed from the bitmap
    // list.
    if (sprite->m_frameCount > 0 && sprite->m_bitmaps.size() != static_cast<size_t>(sprite->m_frameCount)) {
        Runtime_Error("sprite_add_from_screen() requires the sprite to have been duplicated", false);
        return;
    }
    AddGrabbedFrame(sprite, grab.get(), removeBackground, smooth);
}

// The surface index comes first, so the region and the flags sit one argument later than in
// sprite_create_from_screen. Here too the index is answered even if nothing was grabbed, for
// instance because the grab returned null.
void F_SpriteCreateFromSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Data(index);
    const std::unique_ptr<TBitmap> grab(GR_Surface_GrabBitmap(Int(args, 0), Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4)));
    if (grab != nullptr) {
        // The forms differ from the screen version in their fixed values: the long form passes
        // true last, and the short form fixes the fourth flag at false.
        if (argc >= 11) {
            sprite->CreateFromBitmap(grab.get(), Flag(args, 5), Flag(args, 6), Flag(args, 7), Flag(args, 8), Int(args, 9),
                                     Int(args, 10), true);
        } else {
            sprite->CreateFromBitmap(grab.get(), true, Flag(args, 5), Flag(args, 6), false, Int(args, 7), Int(args, 8),
                                     !Flag(args, 5));
        }
    }
    RValue_SetReal(&result, index);
}

// The sprite is argument 0 and the surface argument 1, with the region after them. A failed grab
// leaves the sprite unchanged and raises no error.
void F_SpriteAddFromSurface(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_add_from_surface: not supported with vector sprites", false);
        return;
    }
    const std::unique_ptr<TBitmap> grab(GR_Surface_GrabBitmap(Int(args, 1), Int(args, 2), Int(args, 3), Int(args, 4), Int(args, 5)));
    if (grab == nullptr) return;
    // Eight arguments carry the two flags at positions 6 and 7. With six, argc fails first and &&
    // keeps those positions from being read; both flags are then false.
    const bool removeBackground = argc >= 8 && Flag(args, 6);
    const bool smooth = argc >= 8 && Flag(args, 7);
    if (sprite->m_frameCount > 0 && sprite->m_bitmaps.size() != static_cast<size_t>(sprite->m_frameCount)) {
        Runtime_Error("sprite_add_from_surface() requires the sprite to have been duplicated", false);
        return;
    }
    AddGrabbedFrame(sprite, grab.get(), removeBackground, smooth);
}

// Both sprites exist and are bitmap sprites; otherwise the error, in the
// order: missing, target vector, source vector, target skeleton, source skeleton.
bool PairAllowed(const CSprite* target, const CSprite* source, const char* builtin, const char* missing)
{
    // One message covers both sprites, so it does not say which of them is missing. This test must
    // come first because the loop below reads both kinds.
    if (target == nullptr || source == nullptr) {
        Runtime_Error(missing, false);
        return false;
    }
    const std::string name(builtin);
    // Vector is tried on both sprites before skeleton is tried on either, which gives the fixed
    // order. A vector source in a merge reads "sprite_merge: not supported for vector sprites -
    // source sprite is a vector sprite".
    for (const int kind : {SPRITE_KIND_VECTOR, SPRITE_KIND_SKELETON}) {
        const char* what = kind == SPRITE_KIND_VECTOR ? ": not supported for vector sprites - " : ": not supported for skeleton based sprites - ";
        const char* tail = kind == SPRITE_KIND_VECTOR ? " sprite is a vector sprite" : " sprite is a skeleton sprite";
        if (target->m_kind == kind) {
            Runtime_Error((name + what + "destination" + tail).c_str(), false);
            return false;
        }
        if (source->m_kind == kind) {
            Runtime_Error((name + what + "source" + tail).c_str(), false);
            return false;
        }
    }
    return true;
}

// Failure is answered with -1, not with the 0 that sprite_exists uses for no.
void F_SpriteDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, Sprite_Delete(Int(args, 0)) ? 1.0 : -1.0);
}

// Answers the index of the copy, or -1 for a missing sprite. After a kind error the result value
// is left as the caller passed it.
void F_SpriteDuplicate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    if (sprite->m_kind == SPRITE_KIND_VECTOR) {
        Runtime_Error("sprite_duplicate: not supported for vector sprites", false);
        return;
    }
    if (sprite->m_kind == SPRITE_KIND_SKELETON) {
        Runtime_Error("sprite_duplicate: not supported for skeleton based sprites", false);
        return;
    }
    RValue_SetReal(&result, Sprite_Duplicate(Int(args, 0)));
}

void F_SpriteAssign(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The pointers serve only for the checks; the assignment itself works by index, with the
    // target first. Its own failure is reported separately, after the kinds have been accepted.
    if (!PairAllowed(SpriteArg(args, 0), SpriteArg(args, 1), "sprite_assign", "Cannot assign to or from non-existing sprite")) return;
    if (!Sprite_Assign(Int(args, 0), Int(args, 1))) Runtime_Error("Error assigning a sprite.", false);
}

// The target is argument 0 and is the sprite that changes; the source is taken as const.
void F_SpriteMerge(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CSprite* target = SpriteArg(args, 0);
    const CSprite* source = SpriteArg(args, 1);
    if (!PairAllowed(target, source, "sprite_merge", "Cannot merge to or from non-existing sprite")) return;
    target->Merge(source);
}

void F_SpriteSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = SpriteArg(args);
    if (sprite == nullptr) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_save: not supported for vector sprites", false);
        return;
    }
    const ArgText file = Code_GetArgString(args, 2);
    // GetFrameTBitmap hands over a bitmap that this routine owns and frees. A null frame and a
    // null file name share one console message, which is not a runtime error, so the script
    // carries on.
    const std::unique_ptr<TBitmap> frame(sprite->GetFrameTBitmap(Int(args, 1)));
    if (frame == nullptr || file.get() == nullptr) {
        if (DebugConsole != nullptr) DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
        return;
    }
    int pitch = 0;
    uint8_t* row = nullptr;
    frame->Lock(0, &row, &pitch);
    std::vector<uint8_t> pixels;
    for (int y = 0; y < frame->GetHeight(); ++y) {
        // Rows are copied one by one because the pitch, the distance between rows in memory, need
        // not equal the width times 4. The vector ends up without gaps, as the writer gets only a
        // width and a height.
        frame->Lock(y, &row, &pitch);
        pixels.insert(pixels.end(), row, row + static_cast<size_t>(frame->GetWidth()) * 4);
    }
    write_png_file(file.get(), pixels.data(), frame->GetWidth(), frame->GetHeight());
}

// Writes the frames side by side in one image: four 16 x 16 frames give 64 x 16. A missing sprite,
// a null file name or a sprite without frames ends the call silently, before the kind is looked
// at.
void F_SpriteSaveStrip(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = SpriteArg(args);
    const ArgText file = Code_GetArgString(args, 1);
    if (sprite == nullptr || file.get() == nullptr || sprite->m_frameCount <= 0) return;
    if (sprite->m_kind != SPRITE_KIND_BITMAP) {
        Runtime_Error("sprite_save_strip: not supported for vector sprites", false);
        return;
    }
    // The sizes are widened to 64 bits so that w * n can be handed to Image_SizeAllowed without
    // overflowing an int. That check has to pass before the buffer is allocated.
    const int64_t w = sprite->m_width, h = sprite->m_height, n = sprite->m_frameCount;
    if (sprite->m_bitmaps.size() < static_cast<size_t>(n) || !Image_SizeAllowed(w * n, h)) {
        if (DebugConsole != nullptr) DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(w * n * h * 4), 0);
    for (int64_t f = 0; f < n; ++f) {
        const CBitmap32* bitmap = sprite->m_bitmaps[static_cast<size_t>(f)];
        // The file is written only after the last frame is copied, so a hole in the list leaves no
        // partial strip behind.
        if (bitmap == nullptr) {
            if (DebugConsole != nullptr) DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
            return;
        }
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                // Opaque black where a frame is smaller than the sprite.
                const uint32_t p = x < bitmap->GetWidth() && y < bitmap->GetHeight()
                                       ? bitmap->Pixel(static_cast<int32_t>(x), static_cast<int32_t>(y))
                                       : 0xFF000000u;
                // Each strip row holds all the frames' rows in turn. With w 16, n 4, frame 2, x 3
                // and y 1 the pixel number is 64 + 32 + 3 = 99, and its bytes start at 396.
                uint8_t* out = &pixels[static_cast<size_t>(((y * w * n) + f * w + x) * 4)];
                // Alpha sits in the top byte of the pixel and the buffer wants red, green, blue,
                // alpha: 0x80FF4020 becomes FF, 40, 20, 80.
                out[0] = static_cast<uint8_t>(p >> 16);
                out[1] = static_cast<uint8_t>(p >> 8);
                out[2] = static_cast<uint8_t>(p);
                out[3] = static_cast<uint8_t>(p >> 24);
            }
        }
    }
    write_png_file(file.get(), pixels.data(), static_cast<int>(w * n), static_cast<int>(h));
}

// Keeps the names bound to it callable: the script gets -1 and the console a note, without a
// runtime error.
void F_Unsupported(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (DebugConsole != nullptr) DebugConsole->Output("unsupported function\n");
    RValue_SetReal(&result, -1.0);
}

// These are registered at both format levels. The number after each routine is the count of
// arguments it reads, so a routine that starts reading another one needs its row changed too.
constexpr FunctionRegistration kQueries[] = {
    {"sprite_name", F_SpriteGetName, 1, 0},
    {"sprite_exists", F_SpriteExists, 1, 0},
    {"sprite_get_name", F_SpriteGetName, 1, 0},
    {"sprite_get_number", F_SpriteGet<Number>, 1, 0},
    {"sprite_get_width", F_SpriteGet<Width>, 1, 0},
    {"sprite_get_height", F_SpriteGet<Height>, 1, 0},
    {"sprite_get_transparent", F_SpriteGet<Transparent>, 1, 0},
    {"sprite_get_smooth", F_SpriteGet<Smooth>, 1, 0},
    {"sprite_get_preload", F_SpriteGet<Preload>, 1, 0},
    {"sprite_get_xoffset", F_SpriteGet<XOffset>, 1, 0},
    {"sprite_get_yoffset", F_SpriteGet<YOffset>, 1, 0},
    {"sprite_get_bbox_mode", F_SpriteGet<BBoxMode>, 1, 0},
    {"sprite_get_bbox_left", F_SpriteGet<BBoxLeft>, 1, 0},
    {"sprite_get_bbox_right", F_SpriteGet<BBoxRight>, 1, 0},
    {"sprite_get_bbox_top", F_SpriteGet<BBoxTop>, 1, 0},
    {"sprite_get_bbox_bottom", F_SpriteGet<BBoxBottom>, 1, 0},
    {"sprite_get_precise", F_SpriteGet<Precise>, 1, 0},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, 0},
    {"sprite_set_cache_size", F_Nothing, 2, 0},
    {"sprite_set_cache_size_ext", F_Nothing, 3, 0},
    {"font_set_cache_size", F_Nothing, 2, 0},
    {"sprite_get_tpe", F_SpriteGetTpe, 2, 0},
    {"sprite_set_offset", F_SpriteSetOffset, 3, 1},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 1},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, 1},
    {"sprite_set_precise", F_SpriteSetPrecise, 2, 1},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 1},
};

// Format level 800 and above, and below.
constexpr FunctionRegistration kLevel800[] = {
    {"sprite_add", F_SpriteAdd, 6, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, 1},
    {"sprite_replace", F_SpriteReplace, 7, 1},
    {"sprite_add_sprite", F_Unsupported, 1, 1},
    {"sprite_replace_sprite", F_Unsupported, 2, 1},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, 1},
};
// For the names shared with the table above, the counts here select the other argc branch:
// sprite_add has 8 against 6, and sprite_add_from_screen 5 against 7. The two alpha built-ins
// exist only at this level, and sprite_save_strip only at the other.
constexpr FunctionRegistration kLevelBelow800[] = {
    {"sprite_add", F_SpriteAdd, 8, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 10, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 5, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 11, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 6, 1},
    {"sprite_replace", F_SpriteReplace, 9, 1},
    {"sprite_add_alpha", F_SpriteAddAlpha, 6, 1},
    {"sprite_replace_alpha", F_SpriteReplaceAlpha, 7, 1},
};

// One form at both levels, so these routines never test argc.
constexpr FunctionRegistration kChangers[] = {
    {"sprite_delete", F_SpriteDelete, 1, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1, 1},
    {"sprite_assign", F_SpriteAssign, 2, 1},
    {"sprite_merge", F_SpriteMerge, 2, 1},
    {"sprite_save", F_SpriteSave, 3, 1},
};

}  // namespace

// The game data header has to be loaded before this call, since the level is read here once and
// the choice of table is not revisited.
void Sprite_RegisterFunctions()
{
    FunctionTable_AddAll(kQueries);
    // Exactly one of the two level tables is added, because they share names such as sprite_add
    // with different argument counts.
    if (GameData_Get().headerVersion >= 800) FunctionTable_AddAll(kLevel800);
    else FunctionTable_AddAll(kLevelBelow800);
    FunctionTable_AddAll(kChangers);
}
