/*
 * Slides the map cursor by keeping its working position in origemX and origemY and copying that to
 * x and y as the last act of each step. Create puts origin and destination on the same point, so a
 * first step with nothing changed only raises liberaNavegacao; writing a different destination
 * starts a glide.
 */
#include "game/world_map/map_cursor.h"

#include <cmath>

namespace game {

namespace {

namespace sprite = game_assets::sprite;

constexpr double kCursorSpeed = 16;
constexpr double kAnimation = 0.06;

void Glide(Code& c, Instance at, double by)
{
    c.Set(at, Real(c, at) + by);
    c.Set(Global::liberaNavegacao, 0);
}

}  // namespace

void SelecionaFase_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaFase_Create_0, self, other);
    c.Line(1).Set(Instance::origemX, c.Get(Builtin::x));
    c.Set(Instance::origemY, c.Get(Builtin::y));
    c.Set(Instance::destinoX, c.Get(Builtin::x));
    c.Set(Instance::destinoY, c.Get(Builtin::y));
    c.Line(2).Set(Instance::velocidade, kCursorSpeed);
    c.Line(3).Set(Builtin::image_speed, kAnimation);
    c.Line(4);
    const Value hero = c.Global(Global::player);
    if (hero.Equals(0))
        c.Set(Builtin::sprite_index, sprite::sSelecionaFase);
    else if (hero.Equals(1))
        c.Set(Builtin::sprite_index, sprite::sSelecionaFase2);
}

void SelecionaFase_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaFase_Step_0, self, other);
    const double speed = Real(c, Instance::velocidade);
    const double ox = Real(c, Instance::origemX), oy = Real(c, Instance::origemY);
    const double dx = Real(c, Instance::destinoX), dy = Real(c, Instance::destinoY);
    c.Line(1);
    // Arrival is found by comparison, with no clamping, so the distance on each axis must be a
    // whole multiple of velocidade. At speed 16 a gap of 48 takes three steps and the fourth
    // raises liberaNavegacao; a gap of 40 would run 16, 32, 48 and pass the target.
    if (Less(ox, dx)) {
        Glide(c, Instance::origemX, speed);
    } else if (std::abs(oy - dy) > kEpsilon) {
        c.Line(2);
        Glide(c, Instance::origemY, Less(dy, oy) ? -speed : speed);
    } else {
        c.Line(3).Set(Instance::origemY, dy);
        if (Less(dx, ox)) {
            Glide(c, Instance::origemX, -speed);
        } else {
            c.Set(Instance::origemX, dx);
            c.Set(Global::liberaNavegacao, 1);
        }
    }
    c.Line(4).Set(Builtin::x, c.Get(Instance::origemX));
    c.Set(Builtin::y, c.Get(Instance::origemY));
}

}  // namespace game
