/*
 * Gives the map's decor its starting frame and animation speed, after which the runner animates it
 * unaided. Tiles and torches share one random set-up and the water pieces share a fixed one.
 * Clouds are the exception: they draw their looks and drift at creation and check their position
 * in each step.
 */
#include "game/world_map/map_decor.h"

#include "game/startup/gamepad_hotplug.h"
#include "game/world_map/map_random.h"
#include "runner/script/game_math.h"

namespace game {

namespace {

using world_map::WholeUpTo;

constexpr double kTileSpeed = 0.3, kWaterSpeed = 0.5, kTorchSpeed = 0.5;

// The random frame keeps neighbouring copies from animating in step. lastFrame is itself a
// possible result, so 14 gives one of fifteen frames, 0 to 14.
void RandomStart(Code& c, int lastFrame, double speed)
{
    c.Line(1).Discard(Fn::randomize);
    c.Line(2).Set(Builtin::image_index, WholeUpTo(lastFrame));
    c.Line(3).Set(Builtin::image_speed, speed);
}

// Water starts on frame 0 so that every piece animates in step.
void Water(Code& c)
{
    c.Line(1).Set(Builtin::image_index, 0);
    c.Set(Builtin::image_speed, kWaterSpeed);
}

}  // namespace

void TileAnimadoFundoMapa_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTileAnimadoFundoMapa_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, kTileSpeed);
}

void TilesAnimadosMapaCreate(int codeIndex, CInstance* self, CInstance* other)
{
    Code c(codeIndex, self, other);
    RandomStart(c, 14, kTileSpeed);
}

void AguaTopoAnimadaMapa_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaTopoAnimadaMapa_Create_0, self, other);
    Water(c);
}

void AguaAnimadaMapa_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaAnimadaMapa_Create_0, self, other);
    Water(c);
}

void AguaAnimadaMapaSemTopo_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaAnimadaMapaSemTopo_Create_0, self, other);
    Water(c);
}

void AguaBaixoAnimadaMapa_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oAguaBaixoAnimadaMapa_Create_0, self, other);
    Water(c);
}

void Tocha_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oTocha_Create_0, self, other);
    RandomStart(c, 29, kTorchSpeed);
}

void NuvensMapa_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNuvensMapa_Create_0, self, other);
    c.Line(1).Set(Builtin::image_index, 0);
    c.Set(Builtin::image_speed, 0);
    c.Line(2).Discard(Fn::randomize);
    // The draw of 0 to 50 becomes a scale of 0.5 to 1: 20 gives (20 + 50) / 100 = 0.7. The same
    // number serves as alpha below, so smaller clouds are also fainter.
    c.Line(3).Set(Instance::tamanho, (WholeUpTo(50) + 50) / 100);
    c.Line(4).Set(Builtin::image_index, WholeUpTo(2));
    c.Line(5).Set(Instance::lado, WholeUpTo(2));
    const double size = c.Get(Instance::tamanho).Real();
    // Two clouds in three are mirrored.
    c.Set(Builtin::image_xscale, c.Get(Instance::lado).Real() > 1 + kEpsilon ? size : -size);
    c.Line(6).Set(Builtin::image_yscale, size);
    c.Set(Builtin::image_alpha, size);
    c.Line(7).Discard(Fn::randomize);
    // The draw gives -2 to 2, and 0 is replaced by 1 so that no cloud stands still. Divided by 4,
    // the drift is -0.5, -0.25, 0.25 or 0.5 pixels a step.
    c.Line(8).Set(Instance::anda, WholeUpTo(4) - 2);
    if (c.Get(Instance::anda).Equals(0)) c.Set(Instance::anda, 1);
    c.Line(9).Set(Builtin::hspeed, c.Get(Instance::anda).Real() / 4);
}

void NuvensMapa_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oNuvensMapa_Step_0, self, other);
    const double x = X(c);
    c.Line(1);
    // Turning round relies on one step back bringing the cloud inside again, which holds because
    // the speed keeps its size. A cloud that begins well outside the room would flip its direction
    // in every step.
    if (x < -kEpsilon || x - c.Get(Builtin::room_width).Real() > kEpsilon)
        c.Set(Builtin::hspeed, -c.Get(Builtin::hspeed).Real());
}

void Mundo1_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMundo1_Create_0, self, other);
    GamepadSetUp(c);
}

void Mundo1_SystemEvent(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oMundo1_Other_75, self, other);
    GamepadHotPlug(c);
}

}  // namespace game
