#include "runner/draw/sprite_builtins.h"

#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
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
    if (frame < 0 && self != nullptr) frame = static_cast<int>(std::floor(self->m_imageIndex));
    const int32_t index = Code_GetArgInt32(args, 0);
    if (!Sprite_Exists(index)) {
        Runtime_Error("Trying to draw non-existing sprite.", false);
        return nullptr;
    }
    return Sprite_Data(index);
}

void F_DrawSprite(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDrawSimple(sprite, frame, Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3));
}

void F_DrawSpriteExt(RValue&, CInstance* self, CInstance*, int, RValue* args)
{
    int frame = 0;
    if (const CSprite* sprite = ReadSpriteArgs(self, args, frame))
        SpriteDraw(sprite, frame, Code_GetArgFloat(args, 2), Code_GetArgFloat(args, 3), Code_GetArgFloat(args, 4),
                   Code_GetArgFloat(args, 5), Code_GetArgFloat(args, 6), static_cast<uint32_t>(Code_GetArgInt32(args, 7)),
                   Code_GetArgFloat(args, 8));
}

void F_DrawSelf(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    if (self != nullptr) GR_Draw_Self(self);
}

constexpr FunctionRegistration kSpriteDrawBuiltins[] = {
    {"draw_self", F_DrawSelf, 0, 0},
    {"draw_sprite", F_DrawSprite, 4, 0},
    {"draw_sprite_ext", F_DrawSpriteExt, 9, 0},
};

}  // namespace

void Graphics_RegisterSpriteDrawFunctions() { FunctionTable_AddAll(kSpriteDrawBuiltins); }
