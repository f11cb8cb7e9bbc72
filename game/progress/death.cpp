/*
 * Handles the three ways a stay in a room ends: death, restart and moving on. A path that changes
 * room creates the oTransicao fader and stores the destination in the global targetRoom, which the
 * fader reads later to make the switch. Where a path saves, it does so before the fader is made.
 * The two restart paths clear controles, which the fader sets back to 1 when it has finished.
 */
#include "game/progress/death.h"

#include "game/link/compiled_game.h"
#include "game/menu_scripts/menu_common.h"
#include "game/progress/fader.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;

// The caller's i holds the new fader, which is told the destination too.
void ChangeRoom(Code& c, const Value& destination)
{
    CInstance* fader = RequestRoomChange(c, static_cast<int>(destination.Real()));
    // Without a fader the global targetRoom is still set, but i keeps its old value.
    if (fader == nullptr) return;
    c.Set(Instance::i, static_cast<double>(fader->m_id));
    SetOn(fader, Instance::targetRoom, c.Global(Global::targetRoom));
}

}  // namespace

RValue& Script_scr_death(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_death, self, other);
    const Value mode = c.Line(1).Global(Global::modoDificuldade);
    // Any other mode value falls through both branches, so nothing is saved and no room change is
    // asked for.
    if (mode.Is("normal")) {
        c.Line(2).Set(Global::mortes, c.Global(Global::mortes).Real() + 1);
        c.Line(3).Discard(Fn::GoogleAnalytics_SendEventExt, "player_action", "died", "extended",
                          c.Global(Global::mortes));
        {
            c.Line(4);
            save::SaveFile file(c);
            file.Write(save::key::powerup, "power0");
            file.Write(save::key::TotalMortes, c.Global(Global::mortes));
        }
        c.Line(5).Set(Global::controles, 0);
        c.Line(6);
        // Asking for the room the hero is already in makes the fader skip the title card and free
        // its switch at once.
        ChangeRoom(c, c.Get(Builtin::room));
    } else if (mode.Is("hard")) {
        c.Line(8);
        RValue ignored = RValue_MakeKind(KIND_UNDEFINED);
        CodeTable()[code::cvl_Script_scr_game_over].script(self, other, ignored, 0, nullptr);
        RValue_Release(&ignored);
    }
    return ReturnZero(result);
}

RValue& Script_scr_recomeca_fase(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_recomeca_fase, self, other);
    c.Line(1).Set(Global::controles, 0);
    c.Set(Global::contaTempo, 0);
    c.Line(2);
    // The hook writes lives while the record's file is open; in a room without oClock the record
    // returns early and the hook does not run.
    PlayTimeRecord(c, PlayTimeHost{[&c](save::SaveFile& file) { WriteHearts(c, file); }, {}});
    c.Line(3);
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, sound::xSelect, 0, false);
    c.Line(4);
    ChangeRoom(c, c.Get(Builtin::room));
    return ReturnZero(result);
}

RValue& Script_scr_proximo(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_proximo, self, other);
    c.Line(1);
    if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, sound::xEnteringLevel, 0, false);
    c.Line(2);
    CInstance* fader = Command_Create(object::oTransicao, 0, 0);
    if (fader != nullptr) c.Set(Instance::i, static_cast<double>(fader->m_id));
    c.Line(3);
    const Value next = c.Call(Fn::room_next, c.Get(Builtin::room));
    // When room_next gives no existing room, the credits become the target and finishGame is
    // raised.
    if (c.Call(Fn::room_exists, next).IsTrue()) {
        c.Set(Global::targetRoom, next);
    } else {
        c.Set(Global::finishGame, 1);
        c.Set(Global::targetRoom, room::room_credits);
    }
    c.Line(4);
    if (fader != nullptr) SetOn(fader, Instance::targetRoom, c.Global(Global::targetRoom));
    return ReturnZero(result);
}

}  // namespace game
