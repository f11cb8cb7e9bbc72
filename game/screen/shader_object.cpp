/*
 * Runs a two-pass shader effect over the finished frame. Creation decides whether it runs at all
 * and publishes that in the global shader, which the step and post-draw events test before they
 * use what creation prepared. Creation also looks up the uniform and sampler handles and makes the
 * first copy surface; the step only advances the clock, and post-draw refreshes the copy before
 * the pass that samples it.
 */
#include "game/screen/shader_object.h"

#include "game/screen/ambience.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/surface.h"

namespace game {

using namespace ambience;

namespace {

namespace shader = game_assets::shader;

constexpr double kCopySize = 1024;

// The new id overwrites the old one, so this is called only when no usable copy exists.
void MakeCopySurface(Code& c) { c.Set(Instance::surfWater, c.Call(Fn::surface_create, kCopySize, kCopySize)); }

// The pass's rectangle: view 0's size at the window's top-left corner.
void Cover(Code& c)
{
    // Filled, since the shader runs only on pixels the rectangle covers.
    GR_Draw_Rectangle(0, 0, static_cast<float>(Real(c, Builtin::view_wview, 0)),
                      static_cast<float>(Real(c, Builtin::view_hview, 0)), false);
}

}  // namespace

void Shader_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oShader_Create_0, self, other);
    c.Line(1);
    if (!c.Global(Global::detalhes).IsTrue()) {
        c.Line(2).Set(Global::shader, 0);
        DestroySelf(c);
        return;
    }
    c.Line(5).Set(Global::shader, 1);
    c.Line(6).Discard(Fn::application_surface_draw_enable, 0);
    // Handles belong to one shader, so each shader gets its own pair although the uniform names
    // are the same.
    c.Line(7).Set(Instance::shResolution, c.Call(Fn::shader_get_uniform, shader::shGodRays, "iResolution"));
    c.Line(8).Set(Instance::shGlobalTime, c.Call(Fn::shader_get_uniform, shader::shGodRays, "iGlobalTime"));
    c.Line(9).Set(Instance::shResolutionWater, c.Call(Fn::shader_get_uniform, shader::shUnderWater, "iResolution"));
    c.Line(10).Set(Instance::shGlobalTimeWater, c.Call(Fn::shader_get_uniform, shader::shUnderWater, "iGlobalTime"));
    c.Line(11).Set(Instance::shTexWater, c.Call(Fn::shader_get_sampler_index, shader::shUnderWater, "texWater"));
    c.Line(12);
    MakeCopySurface(c);
    c.Line(13).Set(Instance::seconds, 0);
}

void Shader_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oShader_Step_0, self, other);
    c.Line(1);
    // Counts steps, not real time: at a room speed of 60, 60 steps add 1.
    if (c.Global(Global::shader).IsTrue())
        c.Set(Instance::seconds, Real(c, Instance::seconds) + 1 / Real(c, Builtin::room_speed));
}

void Shader_PostDraw(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oShader_Draw_77, self, other);
    c.Line(1);
    if (!c.Global(Global::shader).IsTrue()) return;
    c.Line(2);
    // A surface can be lost while the game runs, so the copy is checked before each use.
    if (!c.Call(Fn::surface_exists, c.Get(Instance::surfWater)).IsTrue()) MakeCopySurface(c);
    const Value copy = c.Get(Instance::surfWater);
    c.Line(3);
    // Reset only after a successful set, so that a target set earlier is not dropped by mistake.
    if (GR_Surface_SetTarget(static_cast<int>(copy.Real()))) {
        c.Discard(Fn::draw_surface_stretched, c.Get(Builtin::application_surface), 0, 0, kCopySize, kCopySize);
        GR_Surface_ResetTarget();
    }
    const Value width = c.Get(Builtin::view_wview, 0);
    const Value height = c.Get(Builtin::view_hview, 0);
    const Value seconds = c.Get(Instance::seconds);

    c.Line(6).Discard(Fn::shader_set, shader::shUnderWater);
    // Uniforms go to the shader now set, so they follow shader_set.
    c.Discard(Fn::shader_set_uniform_f, c.Get(Instance::shResolutionWater), width, height);
    c.Discard(Fn::shader_set_uniform_f, c.Get(Instance::shGlobalTimeWater), seconds);
    c.Discard(Fn::texture_set_stage, c.Get(Instance::shTexWater), c.Call(Fn::surface_get_texture, copy));
    Cover(c);
    c.Discard(Fn::shader_reset);

    c.Line(12).Discard(Fn::shader_set, shader::shGodRays);
    c.Discard(Fn::shader_set_uniform_f, c.Get(Instance::shResolution), width, height);
    c.Discard(Fn::shader_set_uniform_f, c.Get(Instance::shGlobalTime), seconds);
    Cover(c);
    c.Discard(Fn::shader_reset);
}

}  // namespace game
