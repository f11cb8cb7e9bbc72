/*
 * Holds the helpers that level objects call from their own events, none of which keeps state
 * between calls. FloatingText restores only the alpha: font, alignment and colour stay changed for
 * whatever is drawn next.
 */
#include "game/player/level_common.h"

#include "game/menu_scripts/menu_common.h"
#include "game/link/gml_constants.h"
#include "runner/draw/text_layout.h"
#include "runner/graphics/draw_state.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/variable_registry.h"

namespace game::level {

namespace {
}  // namespace

bool FaderExists(Code& c) { return Instance_Exists(c.Self(), c.Other(), game_assets::object::oTransicao); }

void PlayIfAudible(Code& c, int effect)
{
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, effect, 0, false);
}

void SetBuiltinOn(CInstance* instance, Builtin variable, double value, int index)
{
    RValue v = RValue_MakeReal(value);
    // A negative index, the default, addresses the variable as a whole; 0 or more picks one
    // element, as an alarm needs.
    Variable_SetValue(instance, BuiltinVariableId(variable), index < 0 ? ARRAY_INDEX_NONE : index, &v);
}

void FloatingText(Code& c, const char* text, double x, double y, double alpha)
{
    GR_Text_SetFont(game_assets::font::fItens);
    GR_Text_SetVAlign(kAlignMiddle);
    GR_Text_SetHAlign(kAlignCentre);
    // The shadow goes first so the white text covers it; an alpha of 0.5 gives it 0.15.
    GR_Draw_SetAlpha(static_cast<float>(alpha * 0.3));
    GR_Draw_SetColour(0);
    c.Discard(Fn::draw_text, x + 3, y + 3, text);
    GR_Draw_SetAlpha(static_cast<float>(alpha));
    GR_Draw_SetColour(kDrawWhite);
    c.Discard(Fn::draw_text, x, y, text);
    GR_Draw_SetAlpha(1.0f);
}

}  // namespace game::level
