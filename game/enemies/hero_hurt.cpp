/*
 * Turns a foe's touch into a lost life or the game over, working on global flags, the saved hearts
 * and the oPlayer instances. HurtHero picks the branch, and each branch changes the flag that lets
 * it run, so a touch lasting many steps is not charged at every step. The style's callbacks run
 * before HurtHero returns, so they may capture the caller's locals by reference.
 */
#include "game/enemies/hero_hurt.h"

#include "game/link/game_code.h"
#include "game/link/instances.h"
#include "game/menu_scripts/menu_common.h"
#include "game/player/level_common.h"
#include "game/progress/play_time.h"
#include "game/progress/save_file.h"

namespace game::enemies {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;

constexpr double kKnockBack = -0.25;
constexpr double kHurtFadeMs = 1000;
// Hearts above this are kept for the next room; fewer start it with the
// maximum.
constexpr double kHeartsKept = 2;

void DefaultKnockBack(CInstance* hero)
{
    const double jump = GetOn(hero, Instance::jumpSpeed).Real();
    // A jumpSpeed of 8 gives -2 on both axes; which side the foe stands on plays no part.
    SetOn(hero, Instance::vsp, jump * kKnockBack);
    SetOn(hero, Instance::hsp, jump * kKnockBack);
}

void DefaultShake(Code& c)
{
    CInstance* screen = First(c, object::oScreenResize);
    if (screen == nullptr) return;
    // Read from the first instance and given to all, so they shake with the same strength.
    const Value strength = GetOn(screen, Instance::maxShake);
    EachOf(c, object::oScreenResize, [&](CInstance* each) { SetOn(each, Instance::camShake, strength); });
}

void LoseLife(Code& c, const HurtStyle& style)
{
    // Shuts out further touches: HurtHero returns at its first test while this is set.
    c.Line(3).Set(Global::tocouInimigo, 1);
    const double lives = c.Get(Builtin::lives).Real() - 1;
    c.Line(4).Set(Builtin::lives, lives);
    {
        c.Line(5);
        save::SaveFile file(c);
        // Uses the count after the loss: 3 left writes 3, 2 left writes 0.
        file.Write(save::key::hearts, lives - kHeartsKept > kEpsilon ? lives : 0.0);
    }
    const double roomSpeed = c.Get(Builtin::room_speed).Real();
    c.Line(6);
    EachOf(c, object::oPlayer, [&](CInstance* hero) {
        // Calling an empty std::function throws, hence the test before the default.
        if (style.knockBack) style.knockBack(hero);
        else DefaultKnockBack(hero);
        level::SetBuiltinOn(hero, Builtin::alarm, roomSpeed * 2, 2);
        level::SetBuiltinOn(hero, Builtin::alarm, 1, 3);
    });
    c.Line(7);
    level::PlayIfAudible(c, sound::xDamage);
    c.Line(8);
    if (style.cameraReaction) style.cameraReaction();
    else DefaultShake(c);
}

void GameOver(Code& c, const HurtStyle& style)
{
    if (MusicAudible(c)) {
        c.Line(10).Discard(Fn::audio_sound_gain, c.Global(Global::musica), 0, kHurtFadeMs);
        c.Discard(Fn::audio_play_sound, sound::xGameOver, 0, false);
    }
    {
        c.Line(11);
        save::SaveFile file(c);
        file.Write(save::key::hearts, 0);
    }
    c.Line(12).Set(Builtin::lives, 0);
    // Makes this run once: with lives at 0 a later touch fails the lives test and then stops at
    // this flag.
    c.Set(Global::tocaDead, 0);
    c.Set(Global::perdeu, 1);
    c.Set(Global::controles, 0);
    c.Set(Global::contaTempo, 0);
    const double roomSpeed = c.Get(Builtin::room_speed).Real();
    c.Line(13);
    EachOf(c, object::oPlayer, [&](CInstance* hero) {
        SetOn(hero, Instance::move, 0);
        level::SetBuiltinOn(hero, Builtin::alarm, roomSpeed * 7, 1);
    });
    if (style.gameOverExtra) style.gameOverExtra();
    c.Line(14);
    PlayTimeRecord(c);
}

}  // namespace

void HurtHero(Code& c, const HurtStyle& style)
{
    if (True(c.Line(1).Global(Global::tocouInimigo))) return;
    // With 2 lives one is lost; with 1 the touch goes on to the game over.
    if (c.Line(2).Get(Builtin::lives).Real() - 1 > kEpsilon) {
        LoseLife(c, style);
    } else if (True(c.Line(9).Global(Global::tocaDead))) {
        GameOver(c, style);
    }
}

}  // namespace game::enemies
