/*
 * Sets the animation of liquid tiles and splashes as they are created, and destroys a splash when
 * its animation ends. All the tiles share one helper and the splashes another pair, so the
 * exported functions differ only in the code index they open. After creation the runner advances
 * image_index by image_speed on its own.
 */
#include "game/screen/liquids.h"

#include "game/screen/ambience.h"

namespace game {

using namespace ambience;

namespace {

void TileCreate(Code& c)
{
    // Both values are constants, so tiles created together stay in phase; a random start frame
    // would make neighbours differ.
    c.Line(1).Set(Builtin::image_index, 0);
    // Each frame lasts two steps.
    c.Line(2).Set(Builtin::image_speed, 0.5);
}

void SplashCreate(Code& c)
{
    c.Line(1).Set(Builtin::image_speed, 1);
    c.Line(2).Set(Builtin::image_index, 0);
}

void SplashEnd(Code& c)
{
    // Without this the splash would start over, since a sprite's animation loops.
    c.Line(1);
    DestroySelf(c);
}

}  // namespace

void AguaTopoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaTopoAnimada_Create_0, self, other);
    TileCreate(c);
}

void AguaBaixoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaBaixoAnimada_Create_0, self, other);
    TileCreate(c);
}

void LavaTopoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLavaTopoAnimada_Create_0, self, other);
    TileCreate(c);
}

void LavaBaixoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oLavaBaixoAnimada_Create_0, self, other);
    TileCreate(c);
}

void CaldaTopoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCaldaTopoAnimada_Create_0, self, other);
    TileCreate(c);
}

void CaldaBaixoAnimada_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oCaldaBaixoAnimada_Create_0, self, other);
    TileCreate(c);
}

void SplashWater_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSplashWater_Create_0, self, other);
    SplashCreate(c);
}

void SplashWater_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSplashWater_Other_7, self, other);
    SplashEnd(c);
}

void SplashSoda_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSplashSoda_Create_0, self, other);
    SplashCreate(c);
}

void SplashSoda_AnimationEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSplashSoda_Other_7, self, other);
    SplashEnd(c);
}

}  // namespace game
