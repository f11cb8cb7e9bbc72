#include "game/enemies/common_enemy.h"

#include <cmath>
#include <iterator>
#include <string>

#include "game/enemies/enemy_contact.h"
#include "game/link/game_code.h"
#include "game/link/instances.h"
#include "game/player/level_common.h"
#include "game/link/gml_constants.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

constexpr double kLandGravity = 0.4, kLandSpeed = 2;
constexpr double kMarineGravity = 0, kMarineSpeed = 1;
// How far below its bottom a ledge-aware enemy looks for ground.
constexpr double kLedgeDrop = 8;
// A chaser wakes nearer than this to the hero and gives up beyond the other.
constexpr double kChaseStart = 192, kChaseEnd = 256;
// Deep water: water just below the enemy's centre and 72 pixels above it.
constexpr double kDeepWaterAbove = 72;

// The flags the movement reads as whole numbers.
bool WholeTrue(const Value& value) { return value.IsNumber() && std::trunc(value.Real()) > 0; }

// Moves self one pixel at a time along (dx, dy), a unit step, until the next
// pixel meets a wall; the move that found the wall was no further than
// span, so the walk never takes more steps than that.
void ApproachWall(Code& c, double dx, double dy, double span)
{
    const int bound = static_cast<int>(std::ceil(std::fabs(span))) + 1;
    for (int n = 0; n < bound; ++n) {
        const double x = Real(c, Builtin::x), y = Real(c, Builtin::y);
        if (Meeting(c, x + dx, y + dy, object::oWall)) return;
        c.Set(Builtin::x, x + dx);
        c.Set(Builtin::y, y + dy);
    }
}

// Steps 1 to 9: speed class, walking speed, gravity, walls, other enemies,
// floors, ledges and the vertical move.
void Move(Code& c)
{
    const bool marine = True(c.Line(1).Get(Instance::marinho));
    c.Set(Instance::grav, marine ? kMarineGravity : kLandGravity);
    c.Set(Instance::moveSpeed, marine ? kMarineSpeed : kLandSpeed);
    const bool chaser = True(c.Get(Instance::chaser));
    c.Line(2);
    if (True(c.Global(Global::ganhou)))
        c.Set(Instance::hsp, 0);
    else if (!chaser)
        c.Set(Instance::hsp, Real(c, Instance::dir) * Real(c, Instance::moveSpeed));
    c.Line(3).Set(Instance::vsp, Real(c, Instance::vsp) + Real(c, Instance::grav));

    c.Line(4);
    if (!True(c.Get(Instance::atravessa))) {
        const double hsp = Real(c, Instance::hsp);
        if (Meeting(c, Real(c, Builtin::x) + hsp, Real(c, Builtin::y), object::oWall)) {
            ApproachWall(c, Sign(hsp), 0, hsp);
            c.Set(Instance::hsp, 0);
            c.Set(Instance::dir, -Real(c, Instance::dir));
        }
    }
    c.Line(5).Set(Builtin::x, Real(c, Builtin::x) + Real(c, Instance::hsp));
    c.Line(6);
    if (!chaser && WholeTrue(c.Get(Instance::selfCollide)) &&
        Meeting(c, Real(c, Builtin::x) + Real(c, Instance::dir), Real(c, Builtin::y), object::oInimigoComum))
        c.Set(Instance::dir, -Real(c, Instance::dir));

    c.Line(7);
    const double vsp = Real(c, Instance::vsp);
    if (Meeting(c, Real(c, Builtin::x), Real(c, Builtin::y) + vsp, object::oWall)) {
        ApproachWall(c, 0, Sign(vsp), vsp);
        c.Set(Instance::vsp, 0);
    }

    c.Line(8);
    if (WholeTrue(c.Get(Instance::fearOfHeights))) {
        const double dir = Real(c, Instance::dir), x = Real(c, Builtin::x);
        const double half = Real(c, Builtin::sprite_width) / 2;
        const double px = dir < -kEpsilon ? x + half * dir : x - half * dir;
        const double py = Real(c, Builtin::y) + Real(c, Builtin::sprite_height) / 2 + kLedgeDrop;
        if (!Instance_PositionMeeting(c.Self(), c.Other(), static_cast<float>(px), static_cast<float>(py),
                                      object::oWall))
            c.Set(Instance::dir, -dir);
    }
    c.Line(9).Set(Builtin::y, Real(c, Builtin::y) + Real(c, Instance::vsp));
}

// The speed a chaser sets on one axis: toward the hero, or, with another
// enemy 2 pixels that way, backing off from it.
double Steer(Code& c, Instance speed, double direction, double probeX, double probeY)
{
    const double moveSpeed = Real(c, Instance::moveSpeed);
    if (WholeTrue(c.Get(Instance::selfCollide)) && Meeting(c, probeX, probeY, object::oInimigoComum))
        return Real(c, speed) - direction * moveSpeed;
    return direction * moveSpeed;
}

// Step 10: the chasers' idle and chase states.
void Chase(Code& c)
{
    c.Line(30);
    if (!True(c.Get(Instance::chaser)) || !True(c.Get(Instance::vivo))) return;
    if (True(c.Global(Global::perdeu)) || True(c.Global(Global::ganhou))) {
        c.Set(Instance::hsp, 0);
        c.Set(Instance::vsp, 0);
        return;
    }
    const bool marine = True(c.Get(Instance::marinho));
    const double state = std::trunc(Real(c, Instance::state));
    if (state == 0) {
        c.Line(31).Set(Instance::hsp, 0);
        if (marine) c.Set(Instance::vsp, 0);
        if (c.Call(Fn::distance_to_object, object::oPlayer).Real() - kChaseStart < -kEpsilon) c.Set(Instance::state, 1);
    } else if (state == 1) {
        c.Line(32);
        // Without a hero there is nowhere to steer: the speeds stay, and the
        // distance test below sends the chaser back to idle.
        if (CInstance* hero = First(c, object::oPlayer)) {
            const double x = Real(c, Builtin::x), y = Real(c, Builtin::y);
            const double dir = Sign(hero->m_x - x);
            c.Set(Instance::dir, dir);
            if (marine) {
                const bool deep =
                    Meeting(c, x + 1, y + 1, object::oWater) && Meeting(c, x - 1, y - kDeepWaterAbove, object::oWater);
                const double towards = Sign(hero->m_y - y);
                c.Set(Instance::dirV, deep ? towards : (towards > 0 ? 1 : 0));
            }
            c.Line(33).Set(Instance::hsp, Steer(c, Instance::hsp, dir, x + 2 * dir, y));
            if (marine) {
                const double dirV = Real(c, Instance::dirV);
                c.Line(34).Set(Instance::vsp, Steer(c, Instance::vsp, dirV, x, y + 2 * dirV));
            }
        }
        c.Line(35);
        if (c.Call(Fn::distance_to_object, object::oPlayer).Real() - kChaseEnd > kEpsilon) c.Set(Instance::state, 0);
    }
}

// Step 11: an enemy below the room is gone (the event still runs to its end).
void FallOut(Code& c)
{
    c.Line(40);
    if (Real(c, Builtin::y) - (Real(c, Builtin::room_height) + Real(c, Builtin::sprite_height)) > kEpsilon) {
        c.Set(Instance::vivo, 0);
        Instance_DestroyTarget(c.Self(), c.Other(), c.Self()->m_id, true);
    }
}

// Step 12: the sprite faces the way the enemy goes; a chaser's facing holds
// for a fifth of a second after each turn.
void Face(Code& c)
{
    c.Line(41);
    const double dir = Real(c, Instance::dir);
    if (Same(dir, 0)) return;
    if (True(c.Get(Instance::chaser))) {
        if (!c.Get(Instance::vira).Equals(0) || Same(Real(c, Instance::hsp), 0)) return;
        c.Set(Builtin::image_xscale, -dir);
        c.Set(Instance::vira, 1);
        c.Set(Builtin::alarm, Real(c, Builtin::room_speed) / 5, 2);
    } else {
        c.Set(Builtin::image_xscale, -dir);
    }
}

// The defeated look of each kind: its sprite and the points it shows.
struct Look {
    int sprite;
    Instance points;
};

constexpr Look kBossLooks[] = {
    {sprite::sSapoDano, Instance::pontosBossUm},     {sprite::sAguiaDano, Instance::pontosBossDois},
    {sprite::sPolvoDano, Instance::pontosBossTres},  {sprite::sUrsoDano, Instance::pontosBossQuatro},
    {sprite::sAlienDano, Instance::pontosBossCinco},
};

Look CommonLook(Code& c)
{
    if (True(c.Get(Instance::chaser))) return {sprite::sInimigoPersegueAbatido, Instance::pontosPersegue};
    if (True(c.Get(Instance::fearOfHeights))) return {sprite::sInimigoEspertoAbatido, Instance::pontosEsperto};
    return {sprite::sInimigoComumAbatido, Instance::pontosComum};
}

// The knocked-out figure, spinning one way and growing up to ten times.
void DrawKnockedOut(Code& c)
{
    const Look look = CommonLook(c);
    c.Line(51).Set(Instance::pontosExtra, c.Get(look.points));
    const double spin = Real(c, Instance::imgSpin), scale = Real(c, Instance::imgScale);
    if (const CSprite* s = Sprite_Data(look.sprite)) {
        SpriteDraw(s, 0, static_cast<float>(Real(c, Builtin::x)), static_cast<float>(Real(c, Builtin::y)),
                   static_cast<float>(scale), static_cast<float>(scale), static_cast<float>(spin), kDrawWhite, 1.0f);
    }
    c.Line(52);
    if (spin - 360 < -kEpsilon)
        c.Set(Instance::imgSpin, c.Get(Instance::randomSpinDir).Equals(0) ? spin + 12 : spin - 12);
    else
        c.Set(Instance::imgSpin, 0);
    c.Line(53).Set(Instance::imgScale, scale - 10 < -kEpsilon ? scale + 0.07 : 10.0);
}

void DrawBossDamage(Code& c, int boss)
{
    const Look& look = kBossLooks[boss - 1];
    c.Line(54).Set(Instance::pontosExtra, c.Get(look.points));
    // The frame is the animation's, cut to a whole number (the draw takes it
    // modulo the frame count); a value no int holds draws the first frame.
    const double index = std::trunc(Real(c, Builtin::image_index));
    const int frame = std::fabs(index) < 1e9 ? static_cast<int>(index) : 0;
    if (const CSprite* s = Sprite_Data(look.sprite))
        SpriteDrawSimple(s, frame, static_cast<float>(Real(c, Builtin::x)), static_cast<float>(Real(c, Builtin::y)));
}

}  // namespace

void InimigoComum_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Step_0, self, other);
    Move(c);
    enemies::SettleContact(c);
    Chase(c);
    FallOut(c);
    Face(c);
}

void InimigoComum_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Draw_0, self, other);
    if (!True(c.Line(50).Get(Instance::mostraPontos))) {
        GR_Draw_Self(self);
        return;
    }
    if (Same(Real(c, Instance::boss), 0)) {
        DrawKnockedOut(c);
    } else {
        for (int n = 1; n <= static_cast<int>(std::size(kBossLooks)); ++n) {
            if (c.Get(Instance::boss).Equals(n)) DrawBossDamage(c, n);
        }
    }
    c.Line(55);
    const std::string points = c.Call(Fn::string, c.Get(Instance::pontosExtra)).Text();
    level::FloatingText(c, points.c_str(), Real(c, Instance::posicaoPontosX), Real(c, Instance::posicaoPontosY) - 32,
                        Real(c, Instance::ALPHA));
    c.Line(56).Set(Instance::posicaoPontosY, Real(c, Instance::posicaoPontosY) - 0.3);
    c.Set(Instance::ALPHA, Real(c, Instance::ALPHA) - 0.02);
}

// No common enemy sets alarms 0, 1 or 3; each boss has its own.
void InimigoComum_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Alarm_0, self, other);
}
void InimigoComum_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Alarm_1, self, other);
}
void InimigoComum_Alarm3(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Alarm_3, self, other);
}

void InimigoComum_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Alarm_2, self, other);
    c.Line(1).Set(Instance::vira, 0);
}

}  // namespace game
