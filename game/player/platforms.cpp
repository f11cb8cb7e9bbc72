/*
 * The platform events open a Code for their own event and hand over to a few shared helpers, so
 * the kinds differ only in the helpers and sprites they pick. Create clears sprite_index, which
 * leaves mask_index as the sole source of a collision shape: a sprite's mask makes the platform
 * solid, -1 makes it passable. Step chooses between the two from the hero's position, and Draw
 * paints a frame explicitly because the instance has no sprite. The moving kinds also travel, turn
 * round at walls and pull a separate visual after them.
 */
#include "game/player/platforms.h"

#include <cmath>

#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/run_commands.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;

// The hero's lowest mask row lies this far below its y.
constexpr double kHeroFeet = 31;
constexpr double kMovingSpeed = 3;

CInstance* FirstHero(Code& c) { return Instance_FindNth(c.Self(), c.Other(), object::oPlayer, 0); }

// The hero's feet at or above the top edge, down not held.
bool HeroAbove(Code& c, CInstance* hero)
{
    // y grows downwards. Rounding lets a hero resting at a fraction still count: against a top
    // edge at 131, a y of 100.4 gives feet at 131 and passes, while 100.6 gives 132 and fails.
    const double feet = c.Call(Fn::round, hero->m_y + kHeroFeet).Real();
    return feet - Y(c) <= kEpsilon && std::trunc(GetOn(hero, Instance::key_down).Real()) < 1;
}

// Only the first hero decides. With no hero in the room the mask is left alone, so the platform
// stays as solid or passable as the last step made it.
void OneWayStep(Code& c)
{
    c.Line(1);
    CInstance* hero = FirstHero(c);
    if (hero == nullptr) return;
    c.Line(2).Set(Builtin::mask_index, HeroAbove(c, hero) ? sprite::sPlataforma : -1);
}

void Invisible(Code& c) { c.Line(1).Set(Builtin::sprite_index, -1); }

void DrawFrame(Code& c, int which)
{
    c.Line(1);
    SpriteDrawSimple(Sprite_Data(which), 0, static_cast<float>(X(c)), static_cast<float>(Y(c)));
}

CInstance* MakeVisual(Code& c)
{
    return Command_Create(object::oPlataformaObjeto, static_cast<float>(X(c)), static_cast<float>(Y(c)));
}

// The platform sets off leftwards, as dir is -1. With keepVisual the visual's id is stored for
// MovingStep, or -4, GameMaker's noone, if none was made; without it the step finds visuals by
// object instead.
void MovingCreate(Code& c, bool keepVisual)
{
    Invisible(c);
    c.Line(2).Set(Instance::dir, -1);
    c.Set(Instance::moveSpeed, kMovingSpeed);
    c.Set(Instance::hsp, 0);
    c.Line(3);
    CInstance* visual = MakeVisual(c);
    if (keepVisual) c.Set(Instance::desenhoPlataforma, visual != nullptr ? visual->m_id : -4);
}

// The older moving platform drags every visual of the room; the current one
// only its own.
void MovingStep(Code& c, bool ownVisualOnly)
{
    // The last step may have left the mask at -1, and with no sprite the wall test below would
    // then find nothing, so a real mask goes on first.
    c.Line(1).Set(Builtin::mask_index, sprite::sPlataformaMovelHorizontal);
    c.Line(2).Set(Instance::hsp, c.Get(Instance::dir).Real() * c.Get(Instance::moveSpeed).Real());
    c.Line(3);
    const double hsp = c.Get(Instance::hsp).Real();
    if (Meeting(c, X(c) + hsp, Y(c), object::oWall)) {
        const double step = hsp > 0 ? 1 : hsp < 0 ? -1 : 0;
        // Closes the gap to the wall pixel by pixel. With hsp -3 and two free pixels the platform
        // moves twice and stops against the wall; the bound of 4 ends the loop even if no wall is
        // met on the way.
        const int bound = static_cast<int>(std::floor(std::fabs(hsp))) + 1;
        for (int n = 0; n < bound && !Meeting(c, X(c) + step, Y(c), object::oWall); ++n)
            c.Set(Builtin::x, X(c) + step);
        // Zero keeps the move below from pushing into the wall, and a rider is carried by 0 in
        // this step. The flipped dir takes effect at the next one.
        c.Set(Instance::hsp, 0);
        c.Set(Instance::dir, -c.Get(Instance::dir).Real());
    }
    c.Line(4).Set(Builtin::x, X(c) + c.Get(Instance::hsp).Real());
    c.Line(5);
    if (CInstance* hero = FirstHero(c)) {
        if (HeroAbove(c, hero)) {
            c.Set(Builtin::mask_index, sprite::sPlataforma);
            // Tested after the move: one pixel higher, the platform overlaps a hero standing on
            // it. Every hero then gets this step's hsp, though only the first was checked for
            // being above.
            if (Meeting(c, X(c), Y(c) - 1, object::oPlayer)) {
                for (int n = 0; CInstance* each = Instance_FindNth(c.Self(), c.Other(), object::oPlayer, n); ++n)
                    SetOn(each, Instance::hspCarry, c.Get(Instance::hsp));
            }
        } else {
            c.Set(Builtin::mask_index, -1);
        }
    }
    c.Line(6);
    const float x = static_cast<float>(X(c));
    if (ownVisualOnly) {
        const int32_t visual = static_cast<int32_t>(c.Get(Instance::desenhoPlataforma).Real());
        if (CInstance* own = Instance_FindNth(c.Self(), c.Other(), visual, 0)) own->SetPosition(x, own->m_y);
    } else {
        // Each visual takes this platform's x and keeps its own y, so with several such platforms
        // in a room the last to step decides where they all are.
        for (int n = 0; CInstance* each = Instance_FindNth(c.Self(), c.Other(), object::oPlataformaObjeto, n); ++n)
            each->SetPosition(x, each->m_y);
    }
}

}  // namespace

void Plataforma_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataforma_Create_0, self, other);
    Invisible(c);
}
void Plataforma_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataforma_Step_0, self, other);
    OneWayStep(c);
}
void Plataforma_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataforma_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataforma);
}

void PlataformaEspecial_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaEspecial_Create_0, self, other);
    Invisible(c);
    // The visual stays where it is made, since OneWayStep moves nothing; the older moving platform
    // would still drag it along in a shared room.
    CInstance* visual = MakeVisual(c.Line(2));
    c.Set(Instance::desenhoPlataforma, visual != nullptr ? visual->m_id : -4);
}
void PlataformaEspecial_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaEspecial_Step_0, self, other);
    OneWayStep(c);
}
void PlataformaEspecial_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaEspecial_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataformaMovelHorizontal);
}

void PlataformaANTIGO_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_sPlataformaANTIGO_Create_0, self, other);
    Invisible(c);
}
void PlataformaANTIGO_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_sPlataformaANTIGO_Step_0, self, other);
    OneWayStep(c);
}
void PlataformaANTIGO_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_sPlataformaANTIGO_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataforma);
}

void PlataformaANTIGA_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaANTIGA_Create_0, self, other);
    Invisible(c);
}
void PlataformaANTIGA_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaANTIGA_Step_0, self, other);
    OneWayStep(c);
}
void PlataformaANTIGA_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaANTIGA_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataforma);
}

void PlataformaMovelHorizontal_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontal_Create_0, self, other);
    MovingCreate(c, true);
}
void PlataformaMovelHorizontal_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontal_Step_0, self, other);
    MovingStep(c, true);
}
void PlataformaMovelHorizontal_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontal_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataformaMovelHorizontal);
}

void PlataformaMovelHorizontalANTIGO_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Create_0, self, other);
    MovingCreate(c, false);
}
void PlataformaMovelHorizontalANTIGO_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Step_0, self, other);
    MovingStep(c, false);
}
void PlataformaMovelHorizontalANTIGO_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaMovelHorizontalANTIGO_Draw_0, self, other);
    DrawFrame(c, sprite::sPlataformaMovelHorizontal);
}

void PlataformaObjeto_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaObjeto_Create_0, self, other);
    // Higher depths draw earlier, so in the final level the visual lies behind everything of lower
    // depth.
    c.Line(1).Set(Builtin::depth, c.Get(Builtin::room).Equals(room::room_level_final) ? 1000001 : 0);
}

void PlataformaObjeto_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPlataformaObjeto_Draw_0, self, other);
    c.Line(1);
    GR_Draw_Self(self);
}

void Poeira_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoeira_Create_0, self, other);
    c.Line(1).Set(Builtin::image_index, 0);
    c.Set(Builtin::image_speed, 1);
}

void Poeira_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoeira_Step_0, self, other);
    c.Line(1);
    if (CInstance* hero = FirstHero(c)) c.Set(Builtin::x, hero->m_x);
}

// Without this removal the animation would start over, as image_speed stays 1.
void Poeira_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoeira_Other_7, self, other);
    c.Line(1);
    Instance_DestroyTarget(self, other, self->m_id, true);
}

void Water_Create(CInstance* self, CInstance* other) { Code c(code::cvl_Object_oWater_Create_0, self, other); }

}  // namespace game
