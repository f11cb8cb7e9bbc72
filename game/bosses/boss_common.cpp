/*
 * Moves bosses up to walls pixel by pixel, shakes view 0 and keeps the books of a defeat. The
 * movers work on x, y, hsp and vsp of the instance running c, so a caller sets the speeds first
 * and finds the blocked one at 0 afterwards. DefeatPlayTime picks the time to save, then hands
 * PlayTimeRecord two callbacks, one that writes keys and one that posts scores. The enemy count
 * must be raised before that call, because the callbacks use the global as it stands.
 */
#include "game/bosses/boss_common.h"

#include <cstdlib>
#include <string>

#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/player/level_common.h"
#include "game/progress/high_score.h"
#include "game/progress/level_completion.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "game/screen/ambience.h"
#include "game/link/os_type.h"
#include "runner/core/random.h"

namespace game::bosses {

namespace {

namespace object = game_assets::object;

constexpr double kFadeMs = 1000;
// A creep goes pixel by pixel; a mover that never meets the wall it was
// told is there (a mask that skips it) stops after this many.
constexpr int kMaxCreep = 4096;

constexpr const char* kMobileCompletionBoard = "CgkIcompletionTime";

// The two draws pull in opposite directions, so small offsets are commoner than large ones: at
// amplitude 30, draws of 20 and -12 give 8, and the sum stays within 30 either way.
double Offset(Code& c, double amplitude)
{
    const double a = Random_Real(1.0) * amplitude;
    const double b = Random_Real(1.0) * -amplitude;
    return c.Call(Fn::round, a + b).Real();
}

bool MobileService(Code& c)
{
    // The && asks for achievement_available on Android only.
    return c.Get(Builtin::os_type).Equals(kOsAndroid) && c.Call(Fn::achievement_available).IsTrue();
}

}  // namespace

bool BossHit(Code& c, int bossObject)
{
    CInstance* boss = First(c, bossObject);
    return boss != nullptr && True(GetOn(boss, Instance::acertouChefe));
}

void CreepToWall(Code& c, double dx, double dy)
{
    for (int n = 0; n < kMaxCreep; ++n) {
        const double x = X(c), y = Y(c);
        if (Meeting(c, x + dx, y + dy, object::oWall)) return;
        if (dx != 0) c.Set(Builtin::x, x + dx);
        if (dy != 0) c.Set(Builtin::y, y + dy);
    }
}

void StopAtWall(Code& c, double side)
{
    const double hsp = Real(c, Instance::hsp);
    if (!Meeting(c, X(c) + side * hsp, Y(c), object::oWall)) return;
    // With side -1, hsp 3 and two free pixels before the wall on the left, x drops by 2 and hsp
    // becomes 0, so a later move by hsp adds nothing. An hsp of 0 gives step 0, which skips the
    // loop.
    const double step = side * Sign(hsp);
    for (int n = 0; n < kMaxCreep && step != 0 && !Meeting(c, X(c) + step, Y(c), object::oWall); ++n)
        c.Set(Builtin::x, X(c) + step);
    c.Set(Instance::hsp, 0);
}

void MoveVertically(Code& c)
{
    const double vsp = Real(c, Instance::vsp);
    // Falling at 10 with 4 free pixels below, y moves by 4, vsp becomes 0 and the last line adds
    // 0; with no wall y moves by the full 10.
    if (Meeting(c, X(c), Y(c) + vsp, object::oWall)) {
        const double step = Sign(vsp);
        for (int n = 0; n < kMaxCreep && step != 0 && !Meeting(c, X(c), Y(c) + step, object::oWall); ++n)
            c.Set(Builtin::y, Y(c) + step);
        c.Set(Instance::vsp, 0);
    }
    c.Set(Builtin::y, Y(c) + Real(c, Instance::vsp));
}

void ShakeView(Code& c, double amplitude)
{
    ambience::Randomize(c);
    c.Set(Builtin::view_xview, c.Get(Builtin::view_xview, 0).Real() + Offset(c, amplitude), 0);
    c.Set(Builtin::view_yview, c.Get(Builtin::view_yview, 0).Real() + Offset(c, amplitude), 0);
}

void FadeMusicAndPlay(Code& c, int sound)
{
    if (!MusicAudible(c)) return;
    c.Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, kFadeMs);
    c.Discard(Fn::audio_play_sound, sound, 0, false);
}

void ScoreBoss(Code& c, Instance points)
{
    const double score = c.Get(Builtin::score).Real() + c.Get(points).Real();
    c.Set(Builtin::score, score);
    if (!KeepBestScore(c)) return;
    if (MobileService(c)) c.Discard(Fn::achievement_post_score, kMobileScoreBoard, score);
}

void DefeatPlayTime(Code& c, bool finalLevel)
{
    c.Set(Global::contaTempo, 0);
    // Without a clock, tempoAuxiliar keeps its earlier value and that counts as the level's time.
    if (CInstance* clock = First(c, object::oClock)) c.Set(Global::tempoAuxiliar, GetOn(clock, Instance::levelTime));
    const std::string section = ambience::RoomName(c);
    {
        // The block destroys this SaveFile before PlayTimeRecord runs the callback that writes to
        // one.
        save::SaveFile file(c);
        c.Set(Instance::melhorTempoFase, file.ReadReal(save::kTempo, section.c_str(), 0));
    }
    const double best = c.Get(Instance::melhorTempoFase).Real();
    const Value now = c.Global(Global::tempoAuxiliar);
    // A stored 0 means no best yet, so the new time is taken. Otherwise the shorter one is: best
    // 50 and now 60 saves 50, now 40 saves 40.
    const bool keepBest = !c.Get(Instance::melhorTempoFase).Equals(0) && now.Real() - best > kEpsilon;
    c.Set(Instance::salvaTempoFase, keepBest ? Value(best) : now);

    // The callbacks hold c and section by reference, so host must not outlive this call.
    PlayTimeHost host;
    host.keys = [&c, &section](save::SaveFile& file) {
        file.WriteReal(save::kTempo, section.c_str(), c.Get(Instance::salvaTempoFase).Real());
        file.Write(save::key::InimigosEliminados, c.Global(Global::enemiesKilled));
    };
    host.posts = [&c, finalLevel] {
        if (!MobileService(c)) return;
        if (finalLevel) {
            if (CInstance* clock = First(c, object::oClock))
                c.Discard(Fn::achievement_post_score, kMobileCompletionBoard,
                          GetOn(clock, Instance::totalTime).Real() * 1000);
        }
        c.Discard(Fn::achievement_post_score, kMobileEnemiesBoard, c.Global(Global::enemiesKilled));
    };
    PlayTimeRecord(c, host);
}

void SaveLevelFinished(Code& c) { RunScript(Script_scr_salva_fase, c); }

bool HasNextRoom(Code& c) { return c.Call(Fn::room_exists, c.Call(Fn::room_next, c.Get(Builtin::room))).IsTrue(); }

}  // namespace game::bosses
