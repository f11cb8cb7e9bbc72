/*
 * Decides what a touch between an enemy and the hero leads to. SettleContact first drops the
 * situations in which nothing may happen, then compares heights and hands over to Stomp or
 * HurtHero. Stomp turns the enemy into its dying state and takes the award from Points, which
 * ranks it by the flags its Create event wrote.
 */
#include "game/enemies/enemy_contact.h"

#include "game/enemies/hero_hurt.h"
#include "game/link/game_code.h"
#include "game/link/instances.h"
#include "game/player/level_common.h"
#include "game/progress/high_score.h"
#include "game/progress/save_file.h"

namespace game::enemies {

namespace {

namespace object = game_assets::object;
namespace sound = game_assets::sound;

// The hero must be more than this above the enemy's centre to stomp it.
constexpr double kStompMargin = 32;
constexpr double kDyingDepth = -11;
constexpr double kDyingLift = 50;

// The order of the tests matters: a land chaser has both chaser and fearOfHeights at 1, and must
// earn pontosPersegue (200) rather than pontosEsperto (100).
double Points(Code& c)
{
    if (True(c.Get(Instance::chaser))) return c.Get(Instance::pontosPersegue).Real();
    if (True(c.Get(Instance::fearOfHeights))) return c.Get(Instance::pontosEsperto).Real();
    return c.Get(Instance::pontosComum).Real();
}

void Stomp(Code& c)
{
    c.Line(20);
    EachOf(c, object::oPlayer,
           [](CInstance* hero) { SetOn(hero, Instance::vsp, -GetOn(hero, Instance::jumpSpeed).Real()); });
    c.Line(21).Set(Builtin::score, c.Get(Builtin::score).Real() + Points(c));
    c.Line(22);
    KeepBestScore(c);
    c.Line(23);
    level::PlayIfAudible(c, sound::xEnemy);
    // The place is stored before y is raised by kDyingLift further down, so the points stay where
    // the stomp happened.
    c.Line(24).Set(Instance::posicaoPontosX, c.Get(Builtin::x));
    c.Set(Instance::posicaoPontosY, c.Get(Builtin::y));
    c.Set(Builtin::depth, kDyingDepth);
    c.Set(Builtin::sprite_index, -1);
    c.Set(Instance::mostraPontos, 1);
    c.Set(Instance::vivo, 0);
    c.Set(Builtin::y, Y(c) - kDyingLift);
    c.Line(25).Set(Global::enemiesKilled, c.Global(Global::enemiesKilled).Real() + 1);
    save::SaveFile file(c);
    file.Write(save::key::InimigosEliminados, c.Global(Global::enemiesKilled));
}

}  // namespace

void SettleContact(Code& c)
{
    if (level::FaderExists(c.Line(16))) return;
    if (True(c.Line(17).Global(Global::perdeu)) || True(c.Global(Global::ganhou))) return;
    const double x = X(c), y = Y(c);
    if (!Meeting(c.Line(18), x, y, object::oPlayer)) return;
    CInstance* hero = First(c, object::oPlayer);
    const double heroY = hero->m_y;
    c.Line(19);
    // y grows downwards. With the enemy at y = 300 the limit is 268: a hero at 267 stomps, one at
    // 268 is hurt. An enemy with marinho set is not stomped from any height.
    if (heroY - (y - kStompMargin) < -kEpsilon && !True(c.Get(Instance::marinho)))
        Stomp(c);
    else
        HurtHero(c);
}

}  // namespace game::enemies
