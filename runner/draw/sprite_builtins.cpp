/*
 * Turns script calls that draw sprites and backgrounds into calls on the drawing functions of the
 * two asset types. A handler picks its arguments out of args by position, looks the asset up and
 * fills in what the shorter built-ins leave out, such as scale 1, white and the current draw
 * alpha. Most sprite handlers start with ReadSpriteArgs; the background handlers start with
 * ReadBackground, which yields a background or a sprite depending on the game's format. A missing
 * asset raises a runtime error and nothing is drawn. The table at the end ties script names to
 * handlers and is registered in one call.
 */
#include "runner/draw/sprite_builtins.h"

#include <cmath>
#include <string>

#include "runner/asset/background.h"
#include "runner/asset/sprite.h"
#include "runner/core/game_data.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_state.h"
#include "runner/room/room.h"
#include "runner/object/instance.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"

namespace {

// The sprite and sub-image of arguments 0 and 1; a negative sub-image is
// self's image_index rounded down. Null (after the error) for a missing sprite.
const CSprite* ReadSpriteArgs(CInstance* self, RValue* args, int& frame)
{
    frame = Code_GetArgInt32(args, 1);
    // Flooring differs from a plain cast for a negative image_index: -0.5 gives -1, which the
    // bitmap drawing code wraps to the last frame, while a cast would give frame 0. Without a self
    // the negative number is passed on as it is.
    if (frame < 0 && self != nullptr) frame = static_cast<int>(std::floor(self->m_imageIndex));
    const int32_t index = Code_GetArgInt32(args, 0);
    if (!Sprite_Exists(index)) {
        Runtime_Error("Trying to draw non-existing sprite.", false);
        // The error call can come back, so this null is what stops the drawing; callers must test
        // it before touching the sprite.
        return nullptr;
    }
    return Sprite_Data(index);
}

// No colour or alpha is passed on here. For a bitmap sprite none reaches the draw call, and for
// the other kinds SpriteDrawSimple supplies white and the current draw alpha.
void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawSimple(sprite, frame, Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3));
}

// After the position come the two scales (4 and 5), the angle in degrees (6), the colour (7) and
// the alpha (8). The current draw alpha is not read, so the script's own value is the one handed
// over.
void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDraw(sprite, frame, Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3), Code_GetArgFloat(args, 4),
                   Code_GetArgFloat(args, 5), Code_GetArgFloat(args, 6), static_cast<uint32_t>(Code_GetArgInt32(args, 7)),
                   Code_GetArgFloat(args, 8));
}

float Arg(RValue* args, int i) { return Code_GetArgFloat(args, i); }
// Colours are read as signed integers and reinterpreted bit for bit, so an argument of -1 becomes
// 0xFFFFFFFF.
uint32_t Colour(RValue* args, int i) { return static_cast<uint32_t>(Code_GetArgInt32(args, i)); }

// Vector and skeleton sprites have no frame parts to cut: an error named
// after the built-in, and false.
bool BitmapOnly(const CSprite* sprite, const char* builtin)
{
    // The sprite is dereferenced at once, so callers test for null first and rely on the short
    // circuit of ||. Kinds other than vector and skeleton leave the text null and pass.
    const char* what = sprite->m_kind == SPRITE_KIND_VECTOR     ? "not supported for vector sprites"
                       : sprite->m_kind == SPRITE_KIND_SKELETON ? "not supported for skeleton based sprites"
                                                                : nullptr;
    if (what == nullptr) return true;
    // For example "draw_sprite_part: not supported for vector sprites".
    const std::string message = std::string(builtin) + ": " + what;
    Runtime_Error(message.c_str(), false);
    return false;
}

// Width of the tiling area. With no current room it is 0 rather than a failure, so the tiled
// built-ins can still be called then.
float RoomWidth() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_width) : 0.0f; }
float RoomHeight() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_height) : 0.0f; }

// Arguments 2 to 5 are the left, top, width and height of the cut and 6 and 7 the position. Scale,
// colour and alpha are not arguments here, so 1, white and the current draw alpha stand in for
// them.
void F_DrawSpritePart(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    const CSprite* sprite = ReadSpriteArgs(self, args, frame);
    if (sprite == nullptr || !BitmapOnly(sprite, "draw_sprite_part")) return;
    SpriteDrawPart(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7), 1.0f, 1.0f,
                   0xFFFFFF, GR_Draw_GetAlpha());
}

// Same layout as draw_sprite_part up to argument 7, then the scales (8 and 9), the colour (10) and
// the alpha (11).
void F_DrawSpritePartExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    const CSprite* sprite = ReadSpriteArgs(self, args, frame);
    if (sprite == nullptr || !BitmapOnly(sprite, "draw_sprite_part_ext")) return;
    SpriteDrawPart(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7),
                   Arg(args, 8), Arg(args, 9), Colour(args, 10), Arg(args, 11));
}

// The cut, position and scales sit where draw_sprite_part_ext has them; the angle is put in at 10,
// which moves the colours to 11 to 14 and the alpha to 15.
void F_DrawSpriteGeneral(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    const CSprite* sprite = ReadSpriteArgs(self, args, frame);
    if (sprite == nullptr || !BitmapOnly(sprite, "draw_sprite_general")) return;
    SpriteDrawGeneral(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7),
                      Arg(args, 8), Arg(args, 9), Arg(args, 10), Colour(args, 11), Colour(args, 12), Colour(args, 13),
                      Colour(args, 14), Arg(args, 15));
}

// Arguments 4 and 5 are a target size in pixels, not scales; SpriteDrawStretched derives the
// scales from the sprite's own size. A vector or skeleton sprite gets no error here, but that
// function draws nothing for it.
void F_DrawSpriteStretched(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawStretched(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), 0xFFFFFF, GR_Draw_GetAlpha());
}

void F_DrawSpriteStretchedExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawStretched(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Colour(args, 6), Arg(args, 7));
}

// Repeats in both directions at scale 1. The room rectangle from (0, 0) is passed as the area to
// cover, though SpriteDrawTiled uses it only for sprites drawn from plain textures.
void F_DrawSpriteTiled(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawTiled(sprite, frame, Arg(args, 2), Arg(args, 3), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                        0xFFFFFF, GR_Draw_GetAlpha());
}

// The scales come before the colour here: 4 and 5 scale the tile, 6 is the colour and 7 the alpha.
void F_DrawSpriteTiledExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawTiled(sprite, frame, Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), true, true, 0.0f, 0.0f, RoomWidth(),
                        RoomHeight(), Colour(args, 6), Arg(args, 7));
}

// The sub-image is taken as given here, without the image_index default.
void F_DrawSpritePos(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A negative sub-image is not replaced by image_index, but SpriteDrawPos still wraps it, so -1
    // picks the last frame.
    const CSprite* sprite = Sprite_Data(Code_GetArgInt32(args, 0));
    if (sprite == nullptr) {
        Runtime_Error("Trying to draw non-existing sprite.", false);
        return;
    }
    if (!BitmapOnly(sprite, "draw_sprite_pos")) return;
    float corners[8];
    // Arguments 2 to 9 fill the eight corner values in script order, which leaves argument 10 for
    // the alpha.
    for (int i = 0; i < 8; ++i) corners[i] = Arg(args, 2 + i);
    SpriteDrawPos(sprite, Code_GetArgInt32(args, 1), corners, 0xFFFFFFFFu, Arg(args, 10));
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    // A call without an instance draws nothing and raises no error.
    if (self != nullptr) GR_Draw_Self(self);
}

// The shape built-ins: the sprite is checked first; a sprite without vector
// data has no shape to test or draw.
void F_CollisionShape(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_Release(&result);
    // The result is set to false before the sprite is checked, so the early return after an error
    // still leaves a valid boolean for the script.
    result = RValue_MakeReal(0.0, KIND_BOOL);
    const int32_t index = Code_GetArgInt32(args, 0);
    if (!Sprite_Exists(index)) {
        Runtime_Error("Trying to draw non-existing sprite.", false);
        return;
    }
    // Argument 1 is read as an integer and 2 to 8 as floats; their order must match
    // ShapeCollision's parameters.
    const bool hit = Sprite_Data(index)->ShapeCollision(Code_GetArgInt32(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4),
                                                        Arg(args, 5), Arg(args, 6), Arg(args, 7), Arg(args, 8));
    result = RValue_MakeReal(hit ? 1.0 : 0.0, KIND_BOOL);
}

// The alpha is the twelfth argument; a call with eleven draws opaque.
void F_DrawShape(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    if (!Sprite_Exists(index)) {
        Runtime_Error("Trying to draw non-existing sprite.", false);
        return;
    }
    // Arguments 1 to 3 are integers, 4 to 8 floats, 9 and 10 colours. Testing argc before reading
    // argument 11 keeps the handler from reading past the end of a shorter argument list.
    Sprite_Data(index)->DrawShape(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), Code_GetArgInt32(args, 3), Arg(args, 4),
                                  Arg(args, 5), Arg(args, 6), Arg(args, 7), Arg(args, 8), Colour(args, 9), Colour(args, 10),
                                  argc > 11 ? Arg(args, 11) : 1.0f);
}

// Draws nothing.
void F_DrawShapeString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The sprite index is the one argument looked at, so a missing sprite is still reported
    // although there is no drawing to do.
    if (!Sprite_Exists(Code_GetArgInt32(args, 0))) Runtime_Error("Trying to draw non-existing sprite.", false);
}

// In layer-format games backgrounds are sprites: frame 0 of the sprite of that
// index is drawn instead.
bool BackgroundsAreSprites() { return GameData_Get().header.majorVersion > 1; }

// Gives back at most one asset: a background as the return value, or a sprite through the
// reference. When both are null the error has already been raised, so callers just do nothing. A
// major version of 1 takes the background path, 2 or more the sprite path.
const CBackground* ReadBackground(RValue* args, const CSprite*& sprite)
{
    const int32_t index = Code_GetArgInt32(args, 0);
    // Cleared up front so that the background path leaves no stale sprite for the caller's second
    // test.
    sprite = nullptr;
    if (BackgroundsAreSprites()) {
        sprite = Sprite_Data(index);
        if (sprite == nullptr) Runtime_Error("Trying to draw non-existing background.", false);
        return nullptr;
    }
    const CBackground* background = Background_Data(index);
    if (background == nullptr) Runtime_Error("Trying to draw non-existing background.", false);
    return background;
}

// Background calls have no sub-image argument, so positions start at 1 instead of 2. On the sprite
// path SpriteDrawSimple also subtracts the sprite's origin from the position.
void F_DrawBackground(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) b->Draw(Arg(args, 1), Arg(args, 2));
    else if (sprite != nullptr) SpriteDrawSimple(sprite, 0, Arg(args, 1), Arg(args, 2));
}

// Both branches pass the same arguments: scales at 3 and 4, angle at 5, colour at 6, alpha at 7.
// Any change to one branch has to be made in the other, or the built-in behaves differently by
// game format.
void F_DrawBackgroundExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawExt(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Colour(args, 6), Arg(args, 7));
    } else if (sprite != nullptr) {
        SpriteDraw(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Colour(args, 6), Arg(args, 7));
    }
}

// Arguments 3 and 4 are the target width and height. On the sprite path a size of zero or less
// draws nothing.
void F_DrawBackgroundStretched(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawStretched(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), 0xFFFFFF, GR_Draw_GetAlpha());
    } else if (sprite != nullptr) {
        SpriteDrawStretched(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), 0xFFFFFF, GR_Draw_GetAlpha());
    }
}

// The colour (5) and alpha (6) come straight after the target size, as there is no scale or angle.
void F_DrawBackgroundStretchedExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawStretched(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Colour(args, 5), Arg(args, 6));
    } else if (sprite != nullptr) {
        SpriteDrawStretched(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Colour(args, 5), Arg(args, 6));
    }
}

// The cut is in arguments 1 to 4 and the position in 5 and 6. Unlike the sprite part handlers
// there is no BitmapOnly test, so a vector or skeleton sprite is skipped silently by
// SpriteDrawPart.
void F_DrawBackgroundPart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawPart(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), 1.0f, 1.0f, 0xFFFFFF,
                    GR_Draw_GetAlpha());
    } else if (sprite != nullptr) {
        SpriteDrawPart(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), 1.0f, 1.0f,
                       0xFFFFFF, GR_Draw_GetAlpha());
    }
}

// Adds the scales (7 and 8), the colour (9) and the alpha (10) to the layout of
// draw_background_part.
void F_DrawBackgroundPartExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawPart(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7), Arg(args, 8),
                    Colour(args, 9), Arg(args, 10));
    } else if (sprite != nullptr) {
        SpriteDrawPart(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7),
                       Arg(args, 8), Colour(args, 9), Arg(args, 10));
    }
}

// Each argument sits one place lower than in draw_sprite_general: angle at 9, colours at 10 to 13,
// alpha at 14.
void F_DrawBackgroundGeneral(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawGeneral(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6), Arg(args, 7),
                       Arg(args, 8), Arg(args, 9), Colour(args, 10), Colour(args, 11), Colour(args, 12), Colour(args, 13),
                       Arg(args, 14));
    } else if (sprite != nullptr) {
        SpriteDrawGeneral(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), Arg(args, 5), Arg(args, 6),
                          Arg(args, 7), Arg(args, 8), Arg(args, 9), Colour(args, 10), Colour(args, 11), Colour(args, 12),
                          Colour(args, 13), Arg(args, 14));
    }
}

// The fixed arguments match draw_sprite_tiled: scale 1, both directions, the room as area.
void F_DrawBackgroundTiled(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawTiled(Arg(args, 1), Arg(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(), 0xFFFFFF,
                     GR_Draw_GetAlpha());
    } else if (sprite != nullptr) {
        SpriteDrawTiled(sprite, 0, Arg(args, 1), Arg(args, 2), 1.0f, 1.0f, true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                        0xFFFFFF, GR_Draw_GetAlpha());
    }
}

// Scales at 3 and 4, colour at 5, alpha at 6; the tiling still runs in both directions over the
// room.
void F_DrawBackgroundTiledExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const CSprite* sprite = nullptr;
    if (const CBackground* b = ReadBackground(args, sprite)) {
        b->DrawTiled(Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), true, true, 0.0f, 0.0f, RoomWidth(), RoomHeight(),
                     Colour(args, 5), Arg(args, 6));
    } else if (sprite != nullptr) {
        SpriteDrawTiled(sprite, 0, Arg(args, 1), Arg(args, 2), Arg(args, 3), Arg(args, 4), true, true, 0.0f, 0.0f, RoomWidth(),
                        RoomHeight(), Colour(args, 5), Arg(args, 6));
    }
}

// Draws nothing itself; it only passes the flag on to the draw state.
void F_ShaderEnableCornerId(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    GR_Draw_SetCornerIds(Code_GetArgBool(args, 0));
}

// In the family's fixed order.
constexpr FunctionRegistration kSpriteDrawBuiltins[] = {
    {"collision_shape", F_CollisionShape, 9, 1},
    {"draw_self", F_DrawSelf, 0, 0},
    {"draw_sprite", F_DrawSprite, 4, 0},
    {"draw_shape", F_DrawShape, 11, 1},
    {"draw_shape_string", F_DrawShapeString, 10, 1},
    {"draw_sprite_ext", F_DrawSpriteExt, 9, 1},
    {"draw_sprite_pos", F_DrawSpritePos, 11, 0},
    {"draw_sprite_stretched", F_DrawSpriteStretched, 6, 0},
    {"draw_sprite_stretched_ext", F_DrawSpriteStretchedExt, 8, 1},
    {"draw_sprite_part", F_DrawSpritePart, 8, 0},
    {"draw_sprite_part_ext", F_DrawSpritePartExt, 12, 1},
    {"draw_sprite_general", F_DrawSpriteGeneral, 16, 1},
    {"draw_sprite_tiled", F_DrawSpriteTiled, 4, 0},
    {"draw_sprite_tiled_ext", F_DrawSpriteTiledExt, 8, 1},
    {"draw_background", F_DrawBackground, 3, 0},
    {"draw_background_ext", F_DrawBackgroundExt, 8, 1},
    {"draw_background_stretched", F_DrawBackgroundStretched, 5, 0},
    {"draw_background_stretched_ext", F_DrawBackgroundStretchedExt, 7, 1},
    {"draw_background_part", F_DrawBackgroundPart, 7, 0},
    {"draw_background_part_ext", F_DrawBackgroundPartExt, 11, 1},
    {"draw_background_general", F_DrawBackgroundGeneral, 15, 1},
    {"draw_background_tiled", F_DrawBackgroundTiled, 3, 0},
    {"draw_background_tiled_ext", F_DrawBackgroundTiledExt, 7, 1},
    {"shader_enable_corner_id", F_ShaderEnableCornerId, 1, 1},
};

}  // namespace

// The whole array is handed over, so a new built-in needs only its handler and a row in the table.
void Graphics_RegisterSpriteDrawFunctions() { FunctionTable_AddAll(kSpriteDrawBuiltins); }
