/*
 * Decides what a landing or a touch does to the boss and to the hero. StompBoss takes one unit of
 * energia through Hit or ends the fight through Defeat, and both test and set acertouChefe, so one
 * landing cannot count twice. Hit arms alarm 4 for the end of the recovery; Defeat sets ganhou and
 * arms alarm 3 to save and alarm 2 to leave, all on the boss running c, whose own events answer
 * them. A touch goes to BossHurtHero, which passes the boss's throw to HurtHero as callbacks.
 */
#include "game/enemies/boss_defeat.h"

#include <string>

#include "game/bosses/boss_common.h"
#include "game/enemies/hero_hurt.h"
#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/player/level_common.h"
#include "game/progress/high_score.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/script/math_builtins.h"

namespace game::enemies {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;
namespace sprite = game_assets::sprite;

constexpr double kRecoverySeconds = 4;
constexpr double kRiseSeconds = 10;
constexpr double kSaveDelaySeconds = 1;
constexpr double kLeaveDelaySeconds = 14;
constexpr double kDefeatFadeMs = 1000;
constexpr double kMostHearts = 5;
constexpr double kDefeatHurtShake = 30;
constexpr double kShakeDecay = 0.9;
// Where the reward notice starts: above the room, in its middle.
constexpr double kNoticeY = -128;

Instance PointsOf(Boss boss)
{
    switch (boss) {
    case Boss::Frog: return Instance::pontosBossUm;
    case Boss::Eagle: return Instance::pontosBossDois;
    case Boss::Octopus: break;
    }
    return Instance::pontosBossTres;
}

// A hit or the defeat grounds the eagle: it stops flying and climbing and
// its next landing does not shake the screen.
void GroundEagle(Code& c)
{
    c.Set(Instance::voa, 0);
    c.Set(Instance::sobe, 0);
    c.Set(Instance::tremeTela, 0);
}

// The signs of the frog's and eagle's throw, from the first hero's place
// against the boss's, taken once before any hero is pushed.
struct Away {
    double h, v;
};

Away AwayFromBoss(Code& c)
{
    Away away{1, 1};
    if (CInstance* hero = First(c, object::oPlayer)) {
        // y grows downwards, so a hero above the boss gets v -1 and flies up. A hero at (90, 40)
        // against a boss at (100, 80) gives -1 on both axes; with no hero both stay 1.
        if (Less(static_cast<double>(hero->m_x), X(c))) away.h = -1;
        if (Less(static_cast<double>(hero->m_y), Y(c))) away.v = -1;
    }
    return away;
}

void Push(CInstance* hero, double h, double v)
{
    // jumpSpeed gives the strength on both axes. The speeds are replaced, not added to, so
    // repeated throws do not build up.
    const double jump = GetOn(hero, Instance::jumpSpeed).Real();
    SetOn(hero, Instance::vsp, v * jump);
    SetOn(hero, Instance::hsp, h * jump);
}

void Hit(Code& c, Boss boss)
{
    // While the flag is set, a landing costs no energia and does not restart the recovery, but the
    // sprite change and the throw below still happen.
    if (!True(c.Line(20).Get(Instance::acertouChefe))) {
        c.Line(21).Set(Instance::energia, c.Get(Instance::energia).Real() - 1);
        c.Line(22);
        level::PlayIfAudible(c, sound::xEnemy);
        c.Line(23).Set(Instance::acertouChefe, 1);
        if (boss == Boss::Eagle) GroundEagle(c);
        c.Line(24);
        SetAlarm(c, 4, RoomSpeed(c) * kRecoverySeconds);
    }
    c.Line(25);
    switch (boss) {
    case Boss::Frog: c.Set(Builtin::sprite_index, sprite::sSapoDanoLeve); break;
    case Boss::Eagle: c.Set(Builtin::sprite_index, sprite::sAguiaDanoLeve); break;
    case Boss::Octopus:
        c.Set(Instance::sobe, 1);
        c.Set(Builtin::sprite_index, sprite::sPolvoDanoLeve);
        // Each landing that reaches Hit sets this alarm back to the full ten seconds, even during
        // the recovery.
        SetAlarm(c, 0, RoomSpeed(c) * kRiseSeconds);
        break;
    }
    c.Line(26);
    ThrowHero(c, boss);
}

// The heart bonus of the frog and the octopus: one more heart up to five,
// the hero's hearts filled to it, both saved.
void ExtraHeart(Code& c)
{
    const double hearts = c.Global(Global::maxHearts).Real();
    // 3 hearts become 4, 5 stay 5, and a larger number comes down to 5.
    c.Set(Global::maxHearts, Less(hearts, kMostHearts) ? hearts + 1 : kMostHearts);
    c.Set(Builtin::lives, c.Global(Global::maxHearts));
    save::SaveFile file(c);
    file.Write(save::key::MaximoCoracoes, c.Global(Global::maxHearts));
    file.Write(save::key::hearts, c.Get(Builtin::lives));
}

void Defeat(Code& c, Boss boss)
{
    // The third hit leaves energia at 0, so a landing during that recovery comes here as well and
    // ends without even a throw.
    if (True(c.Line(30).Get(Instance::acertouChefe))) return;
    c.Line(31).Set(Builtin::score, c.Get(Builtin::score).Real() + c.Get(PointsOf(boss)).Real());
    c.Line(32);
    KeepBestScore(c);
    c.Line(33).Set(Instance::acertouChefe, 1);
    if (boss == Boss::Eagle) GroundEagle(c);
    c.Line(34);
    ThrowHero(c, boss);
    if (MusicAudible(c)) {
        c.Line(35).Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, kDefeatFadeMs);
        c.Discard(Fn::audio_play_sound, sound::xBossSuccess, 0, false);
    }
    c.Line(36);
    SetAlarm(c, 2, RoomSpeed(c) * kLeaveDelaySeconds);
    // The save comes well before the exit: at a room_speed of 60, alarm 3 fires after 60 steps and
    // alarm 2 after 840.
    SetAlarm(c, 3, RoomSpeed(c) * kSaveDelaySeconds);
    c.Line(37);
    Instance_Create(static_cast<float>(c.Get(Builtin::room_width).Real() / 2), static_cast<float>(kNoticeY),
                    boss == Boss::Eagle ? object::oNado : object::oCoracaoExtra);
    c.Line(38).Set(Global::controles, 0);
    c.Set(Global::ganhou, 1);
    if (boss != Boss::Eagle) {
        c.Line(39);
        ExtraHeart(c);
    }
    c.Line(40).Set(Instance::posicaoPontosX, c.Get(Builtin::x));
    c.Set(Instance::posicaoPontosY, c.Get(Builtin::y));
    c.Set(Instance::mostraPontos, 1);
    c.Set(Instance::vivo, 0);
    // Raised before DefeatPlayTime, which writes and posts this count; raised later, the record
    // would miss the boss.
    c.Line(41).Set(Global::enemiesKilled, c.Global(Global::enemiesKilled).Real() + 1);
    // The clock stopped, the level's best time chosen and the play-time
    // record with the best time, the enemy count and the enemies leaderboard.
    c.Line(42);
    bosses::DefeatPlayTime(c, false);
}

}  // namespace

bool Won(const Code& c) { return True(c, Global::ganhou); }

void StompBoss(Code& c, Boss boss)
{
    // A boss that starts with energia 3 is hit at 3, 2 and 1; the fourth landing finds 0, and 0 -
    // 1 is below the tolerance, so it is defeated. kEpsilon lets a value a hair under 1 still
    // count as 1.
    if (c.Get(Instance::energia).Real() - 1 >= -kEpsilon) Hit(c, boss);
    else Defeat(c, boss);
}

void ThrowHero(Code& c, Boss boss)
{
    if (boss == Boss::Octopus) {
        EachOf(c, object::oPlayer, [](CInstance* hero) { Push(hero, -1, -1); });
        return;
    }
    const Away away = AwayFromBoss(c);
    EachOf(c, object::oPlayer, [&](CInstance* hero) { Push(hero, away.h, away.v); });
}

void BossHurtHero(Code& c, Boss boss)
{
    HurtStyle style;
    if (boss == Boss::Octopus) {
        style.knockBack = [](CInstance* hero) { Push(hero, -1, -1); };
    } else {
        // The direction is copied into the callback, so it is fixed before HurtHero runs. The
        // game-over callback calls ThrowHero, which works it out afresh.
        const Away away = AwayFromBoss(c);
        style.knockBack = [away](CInstance* hero) { Push(hero, away.h, away.v); };
    }
    style.cameraReaction = [&c] { c.Set(Instance::shakeBoss, kDefeatHurtShake); };
    style.gameOverExtra = [&c, boss] { ThrowHero(c, boss); };
    HurtHero(c, style);
}

void ShakeView(Code& c, Instance amplitude)
{
    const double a = c.Get(amplitude).Real();
    bosses::ShakeView(c, a);
    // 30 becomes 27, then 24.3; after 39 steps it is under 0.5, where both offsets round to 0 and
    // the view is no longer moved.
    c.Set(amplitude, a * kShakeDecay);
}

}  // namespace game::enemies
