/*
 * Carries out the entries of the pause and venceu menus, each a switch on the number Entry() takes
 * from mpos. Both can end in LeaveForMap, which restores the two ambience flags from the save
 * file, sees that their objects exist and requests the map room. Leaving from the pause menu runs
 * in a fixed order: gain and flags, the play time record, the release of the snapshot, and the
 * room change last.
 */
#include "game/menu_scripts/overlay_actions.h"

#include <cmath>

#include "game/link/os_type.h"
#include "game/menu_scripts/menu_common.h"
#include "game/menu_scripts/option_switches.h"
#include "game/menu_scripts/pause.h"
#include "game/overlays/overlay_menu.h"
#include "game/progress/death.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;

// The fade is in milliseconds, so the music reaches gain 1 over half a second.
constexpr double kFullGain = 1, kGainFade = 500;

int Entry(const Code& c)
{
    const Value mpos = c.Get(Instance::mpos);
    if (!mpos.IsNumber()) return -1;
    const double whole = std::trunc(mpos.Real());
    // 3.7 gives 3, while -2, 101 and a value that is no number all give -1, which no case lists.
    return whole < 0 || whole > 100 ? -1 : static_cast<int>(whole);
}

void FullGain(Code& c) { c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), kFullGain, kGainFade); }

// Signed in to the mobile achievement service: show, else sign in.
void ShowOrLogin(Code& c, Fn show)
{
    if (c.Call(Fn::achievement_login_status).IsTrue())
        c.Discard(show);
    else
        c.Discard(Fn::achievement_login);
    PlayClick(c);
}

}  // namespace

void LeaveForMap(Code& c, bool click)
{
    {
        save::SaveFile file(c);
        // These are the keys FlipAmbience writes as "true" or "false".
        c.Set(Instance::tempoSalvo, file.ReadString(save::key::tempo));
        c.Set(Instance::climaSalvo, file.ReadString(save::key::clima));
    }
    // Only the exact text "true" turns a flag on; "false", or any other text, gives 0.
    c.Set(Global::cicloTemporal, c.Get(Instance::tempoSalvo).Is("true") ? 1 : 0);
    c.Set(Global::particulas, c.Get(Instance::climaSalvo).Is("true") ? 1 : 0);
    for (const int ambience : {object::oTempo, object::oClima}) {
        // Created only when none exists, so repeated visits to the map do not pile up copies.
        if (!Instance_Exists(c.Self(), c.Other(), ambience)) Command_Create(ambience, 0, 0);
    }
    c.Set(Instance::mundoAtual, room::room_map1);
    DebugMessage("Abriu level 1!");
    // A caller that passes false leaves without the click; both callers here pass true.
    if (click) PlayClick(c);
    TransitionTo(c, static_cast<int>(c.Get(Instance::mundoAtual).Real()));
}

RValue& Script_scr_menu_pause(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_pause, self, other);
    const bool mobile = MobileFamily(c);
    // The cases follow kPause and then kPauseMobile in menu_entries.cpp: 0 to 5 are the common
    // rows, 6 and 7 the mobile ones.
    switch (Entry(c)) {
    case 0:
        c.Line(2);
        RunScript(Script_scr_pause, c);
        break;
    case 1:
        c.Line(3);
        RunScript(Script_scr_recomeca_fase, c);
        break;
    case 2: {
        c.Line(4);
        FullGain(c);
        c.Line(5).Set(Global::paused, 0);
        c.Set(Global::contaTempo, 0);
        c.Line(6);
        // The desktop build keeps only the clock; the mobile one the hearts too.
        PlayTimeHost host;
        // The lambda holds c by reference, which is sound because host ends with this case while c
        // lasts to the end of the function.
        if (mobile)
            host.keys = [&c](save::SaveFile& file) { WriteHearts(c, file); };
        else
            host.fileOnly = true;
        PlayTimeRecord(c, host);
        c.Line(7);
        // Done before LeaveForMap, so the snapshot is gone by the time the room change is
        // requested.
        FreeSnapshot(c.Self(), c.Other());
        LeaveForMap(c, true);
        break;
    }
    case 3:
        c.Line(8);
        RunScript(Script_scr_som, c);
        break;
    case 4:
        c.Line(9);
        RunScript(Script_scr_idioma, c);
        break;
    case 5:
        c.Line(10).Set(Global::comoJogar, 1);
        if (!Instance_Exists(c.Self(), c.Other(), object::oTelaAjuda))
            Command_Create(object::oTelaAjuda, static_cast<float>(c.Get(Builtin::view_wview, 0).Real() / 2),
                           static_cast<float>(c.Get(Builtin::view_hview, 0).Real() / 2));
        PlayClick(c);
        break;
    case 6:
        c.Line(11);
        // Off mobile the entry does nothing, not even a click, in keeping with a list that has no
        // such row there.
        if (mobile) ShowOrLogin(c, Fn::achievement_show_leaderboards);
        break;
    case 7:
        c.Line(12);
        if (mobile) ShowOrLogin(c, Fn::achievement_show_achievements);
        break;
    default:
        break;
    }
    return ReturnZero(result);
}

RValue& Script_scr_menu_venceu(CInstance* self, CInstance* other, RValue& result, int, RValue**)
{
    Code c(code::cvl_Script_scr_menu_venceu, self, other);
    switch (Entry(c)) {
    case 0:
        c.Line(2);
        RunScript(Script_scr_proximo, c);
        break;
    case 1:
        c.Line(3);
        RunScript(Script_scr_recomeca_fase, c);
        break;
    case 2:
        c.Line(4);
        FullGain(c);
        c.Line(5).Set(Global::paused, 0);
        c.Line(6);
        LeaveForMap(c, true);
        // Unlike the pause menu's way out, this one records no play time, frees no snapshot and
        // leaves contaTempo as it is.
        break;
    case 3: {
        c.Line(8);
        // Takes the place of the click and follows the same rule: no sound unless the music is
        // audible.
        if (MusicAudible(c)) c.Discard(Fn::audio_play_sound, sound::xEnteringLevel, 0, 0);
        c.Line(9);
        TransitionTo(c, room::room_memory);
        c.Line(10);
        // The entry exists only when the overlay opened a stage now.
        const Value stage = c.Get(Instance::faseBonusLiberada);
        // A value that is not a string names no stage, so nothing is written. Otherwise the string
        // is the key that gets kEntered.
        if (stage.IsString()) {
            save::SaveFile file(c);
            // The string from Text() lasts until the end of this statement, so its c_str() stays
            // valid during the write.
            file.WriteReal(save::kLevels, stage.Text().c_str(), save::kEntered);
        }
        break;
    }
    default:
        break;
    }
    return ReturnZero(result);
}

}  // namespace game
