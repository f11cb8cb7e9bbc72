/*
 * Supplies the event bodies for four kinds of falling instance. Each exported function opens a
 * Code scope with its event's own code index, then hands it to a helper that the large and small
 * kinds share, so a change in a helper reaches both sizes. The flakes live on alarm 0: creation
 * arms it, and each firing flips the drift and arms it again. The drops need no alarm, since the
 * vspeed set at creation carries them down.
 */
#include "game/screen/falling_weather.h"

#include "game/screen/ambience.h"

namespace game {

using namespace ambience;

namespace {

// Scale 0.7, 0.8, 0.9 or 1.0, both ways.
void PickScale(Code& c)
{
    // One draw is stored and read back for both axes, so the picture keeps its proportions.
    c.Set(Instance::escala, Choose({7, 8, 9, 10}) / 10);
    c.Set(Builtin::image_xscale, c.Get(Instance::escala));
    c.Set(Builtin::image_yscale, c.Get(Instance::escala));
}

// Half of room_speed is half a second in steps: at 60 the alarm is set to 30. An alarm fires once,
// so FlakeSway must call this again to keep the zigzag going.
void SwayAlarm(Code& c) { SetAlarm(c, 0, Real(c, Builtin::room_speed) / 2); }

void FlakeCreate(Code& c)
{
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Line(2);
    Randomize(c);
    c.Line(3).Set(Builtin::image_index, IRandom(1));
    c.Line(4);
    PickScale(c);
    c.Line(5).Set(Instance::lado, IRandom(1));
    c.Line(6).Set(Instance::velocidadeVertical, 2);
    c.Set(Instance::velocidadeHorizontal, 1);
    c.Line(7).Set(Builtin::vspeed, c.Get(Instance::velocidadeVertical));
    c.Line(8);
    const double sideways = Real(c, Instance::velocidadeHorizontal);
    // lado 0 drifts left at hspeed -1, lado 1 right at +1.
    c.Set(Builtin::hspeed, c.Get(Instance::lado).Equals(0) ? -sideways : sideways);
    c.Line(9);
    SwayAlarm(c);
}

// The sideways drift turns the other way.
void FlakeSway(Code& c)
{
    c.Line(1);
    const double sideways = Real(c, Instance::velocidadeHorizontal);
    // lado and hspeed change together, so the next alarm still reads the side the flake is moving
    // to.
    if (c.Get(Instance::lado).Equals(0)) {
        c.Set(Instance::lado, 1);
        c.Set(Builtin::hspeed, sideways);
    } else {
        c.Set(Instance::lado, 0);
        c.Set(Builtin::hspeed, -sideways);
    }
    c.Line(2);
    SwayAlarm(c);
}

// The angle is not wrapped at 360; it simply keeps growing while the flake lives.
void FlakeSpin(Code& c) { c.Line(1).Set(Builtin::image_angle, Real(c, Builtin::image_angle) + 1); }

// fallSpeed is in pixels a step, 8 for the large drop and 6 for the small one.
void DropCreate(Code& c, double fallSpeed)
{
    c.Line(1).Set(Builtin::image_speed, 0);
    c.Line(2);
    Randomize(c);
    c.Line(3).Set(Builtin::image_index, IRandom(2));
    c.Line(4);
    PickScale(c);
    c.Line(5).Set(Instance::velocidadeVertical, fallSpeed);
    c.Line(6).Set(Builtin::vspeed, c.Get(Instance::velocidadeVertical));
}

void Leave(Code& c)
{
    c.Line(1);
    DestroySelf(c);
}

}  // namespace

void FlocoNeveGrande_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNeveGrande_Create_0, self, other);
    FlakeCreate(c);
}

void FlocoNeveGrande_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNeveGrande_Alarm_0, self, other);
    FlakeSway(c);
}

void FlocoNeveGrande_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNeveGrande_Step_0, self, other);
    FlakeSpin(c);
}

void FlocoNeveGrande_OutsideRoom(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNeveGrande_Other_0, self, other);
    Leave(c);
}

void FlocoNevePequeno_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNevePequeno_Create_0, self, other);
    FlakeCreate(c);
}

void FlocoNevePequeno_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNevePequeno_Alarm_0, self, other);
    FlakeSway(c);
}

void FlocoNevePequeno_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNevePequeno_Step_0, self, other);
    FlakeSpin(c);
}

void FlocoNevePequeno_OutsideRoom(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oFlocoNevePequeno_Other_0, self, other);
    Leave(c);
}

void GotaChuvaGrande_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGotaChuvaGrande_Create_0, self, other);
    DropCreate(c, 8);
}

void GotaChuvaGrande_OutsideRoom(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGotaChuvaGrande_Other_0, self, other);
    Leave(c);
}

void GotaChuvaPequena_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGotaChuvaPequena_Create_0, self, other);
    DropCreate(c, 6);
}

void GotaChuvaPequena_OutsideRoom(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oGotaChuvaPequena_Other_0, self, other);
    Leave(c);
}

}  // namespace game
