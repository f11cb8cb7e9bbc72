/*
 * Shared steps of the menu scripts: PlayClick depends on MusicAudible, and the others wrap a room
 * request, a nested script call and the return value.
 */
#include "game/menu_scripts/menu_common.h"

#include "game/progress/fader.h"
#include "runner/object/instance.h"

namespace game {

bool MusicAudible(Code& c)
{
    const Value track = c.Global(Global::musica);
    return c.Call(Fn::audio_is_playing, track).IsTrue() && !c.Call(Fn::audio_is_paused, track).IsTrue();
}

void PlayClick(Code& c)
{
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, game_assets::sound::xSelect, 0, 0);
}

void TransitionTo(Code& c, int room)
{
    CInstance* fader = RequestRoomChange(c, room);
    c.Set(Instance::i, fader != nullptr ? fader->m_id : -1);
    if (fader != nullptr) SetOn(fader, Instance::salaDestino, c.Global(Global::targetRoom));
}

void RunScript(PFUNC_SCRIPT script, CInstance* self, CInstance* other)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    script(self, other, result, 0, nullptr);
    // The callee's result is dropped, so it is released here.
    RValue_Release(&result);
}

RValue& ReturnZero(RValue& result)
{
    // The old value is released before it is overwritten; afterwards it could no longer be
    // reached.
    RValue_Release(&result);
    result = RValue_MakeReal(0);
    return result;
}

}  // namespace game
