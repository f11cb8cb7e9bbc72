/*
 * Runs the night overlay and the lamp posts that pierce it. The alarms change only alpha and
 * schedule each other, while the draw event reads alpha and the posts' glowSize to compose the
 * picture. Both sides share nightCycleSurf, whose surface must match the current room and be freed
 * before its handle is overwritten. Room end, room start and alarm 2 hand it over between rooms,
 * and drawing recreates it if it has vanished.
 */
#include "game/screen/day_night.h"

#include "game/screen/ambience.h"
#include "runner/asset/sprite.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/surface.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/object/with_iterator.h"

namespace game {

using namespace ambience;

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// Opacity change per step: from 0 to the 0.8 set in Tempo_Create takes about 160 steps, under
// three seconds at 60 steps a second.
constexpr double kStep = 0.005;
constexpr int kBlendNormal = 0, kBlendSubtract = 3;
// nightCycleSurf while the object holds no surface.
constexpr double kNoSurface = -1;

// Reads a built-in variable of a given instance, needed for the posts because the event's Code
// reads from oTempo.
double BuiltinOn(CInstance* instance, Builtin variable)
{
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(instance, BuiltinVariableId(variable), ARRAY_INDEX_NONE, &value);
    return Value::Adopt(value).Real();
}

bool SurfaceExists(Code& c, const Value& surface) { return c.Call(Fn::surface_exists, surface).IsTrue(); }

// Overwrites the handle without freeing the old surface, so callers must first make sure none is
// held. Creation can fail, which is why Tempo_Draw tests again afterwards.
void MakeRoomSurface(Code& c)
{
    c.Set(Instance::nightCycleSurf,
          c.Call(Fn::surface_create, c.Get(Builtin::room_width), c.Get(Builtin::room_height)));
}

// A soft hole of light under every post of the object.
void WipeGlows(CInstance*& self, CInstance*& other, int postObject)
{
    const CSprite* glow = Sprite_Data(sprite::sGlow);
    // The loop works on the caller's self and other through references, so Tempo_Draw passes local
    // copies.
    With(self, other, postObject, [&](CInstance* post, CInstance*) {
        const auto scale = static_cast<float>(GetOn(post, Instance::glowSize).Real());
        // Subtracting the white-tinted glow removes the overlay where the sprite is bright, so the
        // room shows through there. Normal blending is restored after each post, so that nothing
        // drawn later subtracts too.
        GR_Draw_SetBlendMode(kBlendSubtract);
        if (glow != nullptr) {
            SpriteDraw(glow, 0, static_cast<float>(BuiltinOn(post, Builtin::x)),
                       static_cast<float>(BuiltinOn(post, Builtin::y)), scale, scale, 0, static_cast<uint32_t>(kWhite),
                       1);
        }
        GR_Draw_SetBlendMode(kBlendNormal);
    });
}

void GlowFlicker(Code& c)
{
    // Each step moves the scale by 0.003 up, down or not at all. The clamp stops the walk from
    // drifting away: 1.019 plus 0.003 is cut to 1.02.
    c.Line(1).Set(Instance::glowSize, Real(c, Instance::glowSize) + Choose({0.003, -0.003, 0}));
    c.Line(2).Set(Instance::glowSize, c.Call(Fn::clamp, c.Get(Instance::glowSize), 0.98, 1.02));
}

void PostDraw(Code& c)
{
    c.Line(1);
    GR_Draw_Self(c.Self());
}

}  // namespace

void Tempo_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Create_0, self, other);
    c.Line(1).Set(Instance::alpha, 0);
    c.Line(2).Set(Instance::nivelEscuro, 0.8);
    c.Line(3).Set(Instance::dayLength, 5);
    c.Line(4).Set(Instance::nightLength, 5);
    c.Line(5);
    // dayLength counts seconds, since room_speed is steps per second: at 60 the day holds for 300
    // steps.
    SetAlarm(c, 0, Real(c, Builtin::room_speed) * Real(c, Instance::dayLength));
    c.Line(6);
    MakeRoomSurface(c);
}

// Serves both as the end of the day hold and as each step of dusk. While alpha is below
// nivelEscuro it raises it and rearms itself for the next step; after that it hands over to alarm
// 1 for the night.
void Tempo_Alarm0(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Alarm_0, self, other);
    c.Line(1);
    if (!c.Global(Global::cicloTemporal).IsTrue()) return;
    c.Line(2);
    const double alpha = Real(c, Instance::alpha);
    if (Less(alpha, Real(c, Instance::nivelEscuro))) {
        c.Line(3).Set(Instance::alpha, alpha + kStep);
        SetAlarm(c, 0, 1);
    } else {
        c.Line(5);
        SetAlarm(c, 1, Real(c, Builtin::room_speed) * Real(c, Instance::nightLength));
    }
}

// Mirrors alarm 0: the first firing ends the night hold, later ones lower alpha step by step, and
// once it is no longer above 0 alarm 0 is armed for the next day.
void Tempo_Alarm1(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Alarm_1, self, other);
    c.Line(1);
    if (!c.Global(Global::cicloTemporal).IsTrue()) return;
    c.Line(2);
    const double alpha = Real(c, Instance::alpha);
    if (Greater(alpha, 0)) {
        c.Line(3).Set(Instance::alpha, alpha - kStep);
        SetAlarm(c, 1, 1);
    } else {
        c.Line(5);
        SetAlarm(c, 0, Real(c, Builtin::room_speed) * Real(c, Instance::dayLength));
    }
}

void Tempo_Alarm2(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Alarm_2, self, other);
    c.Line(1);
    // A surface still held (the object was made as the room started, so its
    // Create made one already) is let go rather than lost.
    const Value held = c.Get(Instance::nightCycleSurf);
    // After a normal room end the handle is kNoSurface, so nothing is freed here.
    if (!held.Equals(kNoSurface) && SurfaceExists(c, held)) c.Discard(Fn::surface_free, held);
    MakeRoomSurface(c);
}

void Tempo_RoomStart(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Other_4, self, other);
    c.Line(1);
    // Postpones the surface to alarm 2 on the next step instead of making it inside the room start
    // event.
    SetAlarm(c, 2, 1);
}

void Tempo_RoomEnd(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Other_5, self, other);
    c.Line(1).Discard(Fn::surface_free, c.Get(Instance::nightCycleSurf));
    // Its number may go to another surface of the next room.
    c.Set(Instance::nightCycleSurf, kNoSurface);
}

void Tempo_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTempo_Draw_0, self, other);
    c.Line(1);
    if (c.Global(Global::paused).IsTrue() || !c.Global(Global::cicloTemporal).IsTrue()) return;
    const std::string room = RoomName(c);
    if (room == "room_intro" || room == "room_title") return;
    c.Line(2);
    // Surfaces live in video memory and can disappear at any time, so existence is tested on every
    // draw.
    if (!SurfaceExists(c, c.Get(Instance::nightCycleSurf))) {
        MakeRoomSurface(c);
        if (!SurfaceExists(c, c.Get(Instance::nightCycleSurf))) return;
    }
    const Value surface = c.Get(Instance::nightCycleSurf);
    // Leaving here is harmless to later drawing, because the target has not been switched. Past
    // this point each path must reach the reset below.
    if (!GR_Surface_SetTarget(static_cast<int>(surface.Real()))) return;
    // Starts each frame from solid black, otherwise the holes of earlier frames would remain and
    // build up as the glows flicker.
    c.Line(3).Discard(Fn::draw_clear, 0);
    c.Line(4);
    CInstance* runSelf = self;
    CInstance* runOther = other;
    // Post positions are room coordinates and the surface covers the room from 0,0, so they serve
    // as surface coordinates without any offset.
    WipeGlows(runSelf, runOther, object::oPoste);
    WipeGlows(runSelf, runOther, object::oPoste2);
    c.Line(12);
    // The target must be back on the screen before the surface is drawn, since it cannot be drawn
    // onto itself.
    GR_Surface_ResetTarget();
    // Alpha is applied to the whole overlay here, not while composing it: at 0.8 a spot away from
    // the posts keeps about a fifth of its brightness, and at 0 the overlay is invisible.
    c.Line(13).Discard(Fn::draw_surface_ext, surface, 0, 0, 1, 1, 0, kWhite, c.Get(Instance::alpha));
}

void Poste_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste_Create_0, self, other);
    // Sets the scale before the first step, as GlowFlicker adds to the value already there.
    c.Line(1).Set(Instance::glowSize, 1);
}

void Poste_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste_Step_0, self, other);
    GlowFlicker(c);
}

void Poste_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste_Draw_0, self, other);
    PostDraw(c);
}

void Poste2_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste2_Create_0, self, other);
    c.Line(1).Set(Instance::glowSize, 1);
    // Apart from this half-speed animation, the second post behaves like the first.
    c.Line(2).Set(Builtin::image_speed, 0.5);
}

void Poste2_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste2_Step_0, self, other);
    GlowFlicker(c);
}

void Poste2_Draw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oPoste2_Draw_0, self, other);
    PostDraw(c);
}

}  // namespace game
