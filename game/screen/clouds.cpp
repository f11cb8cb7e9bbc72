/*
 * Drives the clouds and the two kinds of light rays. A cloud makes its random choices at creation,
 * and its step only reverses the drift that the runner applies through hspeed. Rays make no
 * choices: they check the detalhes global once and then copy view 0's position each step.
 */
#include "game/screen/clouds.h"

#include "game/screen/ambience.h"

namespace game {

using namespace ambience;

void Nuvens_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNuvens_Create_0, self, other);
    c.Line(1).Set(Builtin::image_index, 0);
    c.Set(Builtin::image_speed, 0);
    c.Line(2);
    Randomize(c);
    // A draw of 0 to 50 gives a size from 0.5 to 1 in steps of 0.01; a draw of 20 gives 0.7.
    c.Line(3).Set(Instance::tamanho, (IRandom(50) + 50) / 100);
    const double size = Real(c, Instance::tamanho);
    // Index 2 of the two frames wraps to frame 0 at the next step.
    c.Line(4).Set(Builtin::image_index, IRandom(2));
    // Only a draw of 2 passes the test below, so about one cloud in three keeps its direction and
    // the others are mirrored by a negative xscale.
    c.Line(5).Set(Instance::lado, IRandom(2));
    c.Set(Builtin::image_xscale, Greater(Real(c, Instance::lado), 1) ? size : -size);
    c.Line(6).Set(Builtin::image_yscale, size);
    c.Set(Builtin::image_alpha, size);
    c.Line(7);
    Randomize(c);
    // Draws give -2 to 2, and 0 becomes 1 so that no cloud stands still. Speeds are therefore
    // -0.5, -0.25, 0.25 or 0.5 pixels a step, with 0.25 twice as likely as each other one.
    c.Line(8).Set(Instance::anda, IRandom(4) - 2);
    if (c.Get(Instance::anda).Equals(0)) c.Set(Instance::anda, 1);
    c.Line(9).Set(Builtin::hspeed, Real(c, Instance::anda) / 4);
}

void Nuvens_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNuvens_Step_0, self, other);
    c.Line(1);
    const double x = Real(c, Builtin::x);
    // The runner moves the cloud after this event: at x -0.25 with speed -0.25, the sign flips and
    // the move brings it back to 0, which no longer counts as outside.
    if (Less(x, 0) || Greater(x, Real(c, Builtin::room_width))) c.Set(Builtin::hspeed, -Real(c, Builtin::hspeed));
}

namespace {

// The rays' common set-up: gone without details, else a slow frame speed.
void RaysCreate(Code& c)
{
    c.Line(1);
    if (!c.Global(Global::detalhes).IsTrue()) {
        DestroySelf(c);
        return;
    }
    c.Line(2).Set(Builtin::image_speed, 0.3);
}

}  // namespace

void RaiosDeSol_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaiosDeSol_Create_0, self, other);
    RaysCreate(c);
}

void RaiosDeSol_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaiosDeSol_Step_0, self, other);
    c.Line(1).Set(Builtin::x, c.Get(Builtin::view_xview, 0));
    c.Line(2).Set(Builtin::y, c.Get(Builtin::view_yview, 0));
}

void RaiosDeSolAgua_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaiosDeSolAgua_Create_0, self, other);
    RaysCreate(c);
}

void RaiosDeSolAgua_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oRaiosDeSolAgua_Step_0, self, other);
    c.Line(1).Set(Builtin::x, c.Get(Builtin::view_xview, 0));
}

}  // namespace game
