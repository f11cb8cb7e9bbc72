// The alien's energy ray and aimed shot.

#include "game/bosses/alien.h"

#include <utility>

#include "game/bosses/boss_common.h"
#include "game/enemies/hero_hurt.h"
#include "game/link/instances.h"
#include "game/screen/ambience.h"
#include "runner/object/instance.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// Both amplitudes are multiplied by 0.9 a step once nothing renews them, so a hit's 30 falls below
// 1 after 33 steps.
constexpr double kHurtShake = 30;
constexpr double kBeamShake = 5;
constexpr double kShakeDecay = 0.9;
constexpr double kShotSpeed = 6;
// How far outside the room a shot may fly before it goes.
constexpr double kShotMargin = 128;

// True once the level is won or while the alien's hit flag is up. With no alien in the room the
// flag reads false, so the weapons still hurt.
bool Harmless(Code& c) { return True(c, Global::ganhou) || bosses::BossHit(c, object::oInimigoBoss5); }

// The hero hurt by the weapon running c: thrown a quarter of his jump away
// from the weapon's origin (the sides taken from the hero given), the
// weapon's shake raised; the last life ends the game.
template <typename Sides>
void HurtByWeapon(Code& c, const Sides& heroPosition)
{
    enemies::HurtStyle style;
    // Y grows downward, so a hero above the weapon gets a negative vsp and is thrown up. With a
    // jumpSpeed of 12, a hero above and to the left gets -3 on both axes; one exactly level on an
    // axis is thrown right or down.
    style.knockBack = [&c, &heroPosition](CInstance* hero) {
        const auto [hx, hy] = heroPosition(hero);
        const double quarter = GetOn(hero, Instance::jumpSpeed).Real() / 4;
        SetOn(hero, Instance::hsp, Less(hx, Real(c, Builtin::x)) ? -quarter : quarter);
        SetOn(hero, Instance::vsp, Less(hy, Real(c, Builtin::y)) ? -quarter : quarter);
    };
    style.cameraReaction = [&c] { c.Set(Instance::shake, kHurtShake); };
    enemies::HurtHero(c, style);
}

// Shows the amplitude before shrinking it, so a value raised earlier in the same step is seen at
// full strength.
void Shake(Code& c, Instance amplitude)
{
    bosses::ShakeView(c, Real(c, amplitude));
    c.Set(amplitude, Real(c, amplitude) * kShakeDecay);
}

}  // namespace

void RaioEnergia_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaioEnergia_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.3);
    // Alarm 0 comes four seconds after creation and starts the ray's leaving animation.
    c.Line(2).Set(Builtin::alarm, Real(c, Builtin::room_speed) * 4, 0);
    c.Line(3).Set(Instance::shake, 0);
    c.Set(Instance::shakeRaio, 0);
}

void RaioEnergia_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaioEnergia_Other_7, self, other);
    c.Line(1);
    const Value shown = c.Get(Builtin::sprite_index);
    // The arriving sprite gives way to the formed one and the leaving sprite ends the ray. The
    // formed sprite matches neither test, so it loops until alarm 0 changes it.
    if (shown.Equals(sprite::sRaioEnergiaChegando)) {
        c.Line(2).Set(Builtin::sprite_index, sprite::sRaioEnergia);
        c.Set(Builtin::image_index, 0);
    } else if (shown.Equals(sprite::sRaioEnergiaSaindo)) {
        c.Line(3);
        ambience::DestroySelf(c);
    }
}

void RaioEnergia_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaioEnergia_Alarm_0, self, other);
    c.Line(1).Set(Builtin::sprite_index, sprite::sRaioEnergiaSaindo);
    // Restarting at frame 0 lets the leaving animation play in full before its end destroys the
    // ray.
    c.Set(Builtin::image_index, 0);
}

void RaioEnergia_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaioEnergia_Step_0, self, other);
    c.Line(1);
    // Only the formed sprite hurts; the ray can be touched freely while it arrives or leaves.
    if (!Harmless(c) && Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y), object::oPlayer) &&
        c.Get(Builtin::sprite_index).Equals(sprite::sRaioEnergia) && !True(c, Global::tocouInimigo)) {
        c.Line(2);
        HurtByWeapon(c, [](CInstance* hero) { return std::pair<double, double>{hero->m_x, hero->m_y}; });
    }
    c.Line(10);
    Shake(c, Instance::shake);
    c.Line(11);
    // Renewed every step while the ray is formed, so the view shakes steadily at 5; when it
    // leaves, the shake fades through 4.5 and 4.05. It has its own variable so that it neither
    // cuts short nor prolongs the shake of a hit.
    if (c.Get(Builtin::sprite_index).Equals(sprite::sRaioEnergia)) c.Set(Instance::shakeRaio, kBeamShake);
    c.Line(12);
    Shake(c, Instance::shakeRaio);
}

void Projetil_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oProjetil_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.3);
    c.Line(2).Set(Instance::shake, 0);
    c.Line(3);
    CInstance* hero = First(c, object::oPlayer);
    // Direction and speed are set once, so the shot doesn't follow the hero afterwards. With no
    // hero it is given no speed here.
    if (hero != nullptr) c.Discard(Fn::move_towards_point, hero->m_x, hero->m_y, kShotSpeed);
}

void Projetil_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oProjetil_Step_0, self, other);
    c.Line(1);
    const double x = Real(c, Builtin::x), y = Real(c, Builtin::y);
    // In a room 1000 wide the shot is outside once its x passes 1128 or drops below -128.
    const bool outside = x - kShotMargin > Real(c, Builtin::room_width) + kEpsilon || x + kShotMargin < -kEpsilon ||
        y - kShotMargin > Real(c, Builtin::room_height) + kEpsilon || y + kShotMargin < -kEpsilon;
    // A shot that has hit stays until its shake has died down, because its own step is what moves
    // the view.
    if (outside && Real(c, Instance::shake) <= kEpsilon) ambience::DestroySelf(c);
    c.Line(2);
    if (!Harmless(c) && Meeting(c, x, y, object::oPlayer) && !True(c, Global::tocouInimigo)) {
        CInstance* first = First(c, object::oPlayer);
        // The first hero's position is copied before anyone is thrown, so all heroes go the same
        // way; the ray uses each hero's own position instead.
        const std::pair<double, double> firstAt{first->m_x, first->m_y};
        c.Line(3);
        HurtByWeapon(c, [&firstAt](CInstance*) { return firstAt; });
    }
    c.Line(10);
    Shake(c, Instance::shake);
}

}  // namespace game
