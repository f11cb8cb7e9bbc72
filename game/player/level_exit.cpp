/*
 * Runs the end of a level in stages driven by the portal's collision, alarms and animation end.
 * The first touch calls Finish, which starts the spin, updates the time records and sets two
 * alarms; later touches skip it because finalizou is cleared. Alarm 1 fires first and runs the
 * saving script, then Alarm 0 reads the save file and picks the next room or overlay. The variable
 * continuando carries what Finish read in level 1 over to that choice.
 */
#include "game/player/level_exit.h"

#include <string>

#include "game/link/compiled_game.h"
#include "game/menu_scripts/menu_common.h"
#include "game/player/level_common.h"
#include "game/progress/achievements.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "game/screen/ambience.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sound = game_assets::sound;

// Every special coin of the map's levels.
constexpr double kAllSpecialCoins = 135;
// Frame index the portal rests on once its turns are done.
constexpr int kLastFrame = 59;

// room_next gives -1 in the last room, which room_exists turns into false, so this tells the last
// room from the others.
bool HasSuccessor(Code& c) { return c.Call(Fn::room_exists, c.Call(Fn::room_next, c.Get(Builtin::room))).IsTrue(); }
bool InRoom(const Code& c, int which) { return c.Get(Builtin::room).Equals(which); }

void Finish(Code& c)
{
    c.Line(3).Set(Builtin::image_speed, 3);
    c.Line(4);
    if (MusicAudible(c)) {
        // The gain slides to 0 over 1000 milliseconds while the jingle already plays.
        c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, 1000);
        c.Discard(Fn::audio_play_sound, HasSuccessor(c) ? sound::xLevelSuccess : sound::xBossSuccess, 0, false);
    }
    c.Line(5);
    // Read at the touch, ahead of Alarm 1's script, so Alarm 0 judges by the value as it stood
    // before that script ran.
    if (InRoom(c, room::room_level1)) {
        save::SaveFile file(c);
        c.Set(Instance::continuando, file.ReadReal(save::kLevels, save::LevelKey(2).c_str(), 0));
    }
    c.Line(6).Set(Instance::finalizou, 0);
    // The collision event repeats on each step the hero overlaps the portal; clearing this keeps
    // the alarms from being restarted.
    c.Line(7);
    // At a room_speed of 60 this is 300 steps, or 600 in the last room, against 60 for Alarm 1, so
    // the saving script runs well before the room changes.
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * (HasSuccessor(c) ? 5 : 10));
    SetAlarm(c, 1, Real(c, Builtin::room_speed));
    c.Line(8).Set(Global::contaTempo, 0);
    CInstance* clock = Instance_FindNth(c.Self(), c.Other(), object::oClock, 0);
    // Without a clock, tempoAuxiliar keeps the value it already had.
    if (clock != nullptr) c.Set(Global::tempoAuxiliar, GetOn(clock, Instance::levelTime));
    const std::string section = ambience::RoomName(c);
    c.Line(9);
    {
        save::SaveFile file(c);
        c.Set(Instance::melhorTempoFase, file.ReadReal(save::kTempo, section.c_str(), 0));
    }
    c.Line(10);
    const double best = Real(c, Instance::melhorTempoFase);
    const double now = c.Global(Global::tempoAuxiliar).Real();
    // A stored 0 means there is no best time yet. With a best of 40, a run of 55 keeps 40 and a
    // run of 35 gives 35; with a best of 0, the run of 55 is taken.
    c.Set(Instance::salvaTempoFase, !c.Get(Instance::melhorTempoFase).Equals(0) && now - best > kEpsilon ? best : now);
    c.Line(11);
    // The callback holds c and section by reference, so it must be called before Finish returns.
    PlayTimeRecord(c, PlayTimeHost{[&c, &section](save::SaveFile& file) {
                                       file.WriteReal(save::kTempo, section.c_str(), Real(c, Instance::salvaTempoFase));
                                   },
                                   {}});
}

}  // namespace

void Portal_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Set(Builtin::image_index, 0);
    c.Line(2).Set(Instance::voltasTotal, 1);
    c.Set(Instance::voltas, 0);
    // Set to 1 while the exit is still untouched; Finish sets it to 0.
    c.Set(Instance::finalizou, 1);
    c.Line(3);
    if (InRoom(c, room::room_level1)) c.Set(Instance::continuando, 0);
}

void Portal_Collision(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Collision_186, self, other);
    c.Line(1);
    if (level::FaderExists(c)) return;
    c.Line(2);
    if (c.Get(Instance::finalizou).IsTrue()) Finish(c);
    // Outside the guard, so these two are set on each touch that no fader blocks, not just on the
    // first.
    c.Line(12).Set(Global::controles, 0);
    c.Set(Global::ganhou, 1);
}

void Portal_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Alarm_1, self, other);
    c.Line(1);
    RunScript(CodeTable()[code::cvl_Script_scr_salva_fase].script, c);
}

void Portal_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Alarm_0, self, other);
    c.Line(1);
    {
        save::SaveFile file(c);
        c.Set(Instance::totalMoedaEspecial, file.ReadReal(save::key::TotalMoedaEspecial));
        c.Set(Instance::finalizouGame, file.ReadReal(save::kLevels, save::LevelKey(50).c_str(), 0));
    }
    c.Line(2);
    // The last room is tested first, so it leads to the ordinary ending whatever the coin total
    // is.
    if (!HasSuccessor(c)) {
        c.Set(Global::finishGame, 1);
        TransitionTo(c, room::room_story_final);
        return;
    }
    c.Line(3);
    // Below 1 means that level 2's entry was not yet set when the portal was touched.
    if (InRoom(c, room::room_level1) && Real(c, Instance::continuando) < 1 - kEpsilon) {
        TransitionTo(c, room::room_map1);
        return;
    }
    c.Line(4);
    // Both conditions must hold: 135 coins and a value of at least 2 under level 50's key. With
    // 134 coins the code goes on to the overlay.
    if (AtLeast(Real(c, Instance::totalMoedaEspecial), kAllSpecialCoins) && AtLeast(Real(c, Instance::finalizouGame), 2)) {
        GrantAchievement(c, "AllClear", "CgkIallClear000000");
        TransitionTo(c, room::room_story_final_special);
        return;
    }
    c.Line(5);
    if (!Instance_Exists(self, other, object::oVenceu)) Command_Create(object::oVenceu, 0, 0);
}

void Portal_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Other_7, self, other);
    c.Line(1);
    // With voltasTotal at 1, the first end finds 0 < 1 and counts to 1, so the animation runs
    // again; the second finds 1 < 1 false and stops it.
    if (Real(c, Instance::voltas) < Real(c, Instance::voltasTotal) - kEpsilon) {
        c.Set(Instance::voltas, Real(c, Instance::voltas) + 1);
    } else {
        c.Set(Builtin::image_speed, 0);
        c.Set(Builtin::image_index, kLastFrame);
    }
}

void Portal_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPortal_Draw_0, self, other);
    c.Line(1);
    GR_Draw_Self(self);
}

}  // namespace game
