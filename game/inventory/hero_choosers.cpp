/*
 * Lets the player pick a hero and keeps the figures of the choosers in step with that choice. The
 * Create events pick a walking figure for the hero in global player and a standing one for the
 * others; the first two also load the costume and the lock through ReadSave. A Step waits for
 * click, stores the hero through Choose, makes its own figure walk, puts the other choosers back
 * through ResetAll and clears the flag. HeroFigure turns a hero and a costume into a sprite using
 * the kFigures table.
 */
#include "game/inventory/hero_choosers.h"

#include "game/progress/save_file.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"

namespace game {

namespace {

namespace object = game_assets::object;
namespace sprite = game_assets::sprite;

// The sprites of one costume: stand and walk are the pose, the digit is the hero. Hero 2 has no
// column, so its sprites are named directly in the events.
struct Figures {
    const char* costume;
    int stand0, walk0, stand1, walk1;
};
// The first row is the plain costume, also for any text not listed.
constexpr Figures kFigures[] = {
    {"power0", sprite::sPlayer, sprite::sPlayerAndando, sprite::sPlayer2, sprite::sPlayerAndando2},
    {"power1", sprite::sPlayerMacaco, sprite::sPlayerMacacoAndando, sprite::sPlayerMacaco2,
     sprite::sPlayerMacacoAndando2},
    {"power2", sprite::sPlayerTigre, sprite::sPlayerTigreAndando, sprite::sPlayerTigre2, sprite::sPlayerTigreAndando2},
    {"power3", sprite::sPlayerAbelha, sprite::sPlayerAbelhaAndando, sprite::sPlayerAbelha2,
     sprite::sPlayerAbelhaAndando2},
    {"power4", sprite::sPlayerTartaruga, sprite::sPlayerTartarugaAndando, sprite::sPlayerTartaruga2,
     sprite::sPlayerTartarugaAndando2},
};

// The speed is set along with the sprite so that a chooser put back by another one animates at the
// normal rate.
void Show(CInstance* instance, int figure)
{
    instance->m_imageSpeed = 1.0f;
    instance->SetSpriteIndex(figure);
}

// Every chooser of the object stands again with the figure.
template <typename FigureOf>
void ResetAll(Code& c, int chooser, const FigureOf& figure)
{
    // Counts n upwards until no instance is found, so an object without instances is simply passed
    // over. The body neither creates nor destroys choosers, which keeps the numbering valid during
    // the loop.
    for (int n = 0; CInstance* each = Instance_FindNth(c.Self(), c.Other(), chooser, n); ++n) Show(each, figure(each));
}

// The saved costume becomes the one worn; the lock is read with it.
void ReadSave(Code& c)
{
    {
        save::SaveFile file(c);
        c.Set(Instance::powerUpPlayer, file.ReadString(save::key::powerup));
        c.Set(Instance::SegundoPersonagem, file.ReadReal(save::key::Menina));
    }
    // Both choosers that wear costumes copy the saved one to the global themselves, so neither
    // depends on the other having been created first.
    c.Set(Global::playerPoweredUp, c.Get(Instance::powerUpPlayer));
}

bool Chosen(const Code& c, int hero) { return c.Global(Global::player).Equals(hero); }

void Choose(Code& c, int hero)
{
    // The temporary SaveFile lives until the end of this statement. The save and the global get
    // the same number, which is what Chosen compares when the choosers are next created.
    save::SaveFile(c).WriteReal(save::kPreferencias, save::key::player.name, hero);
    c.Set(Global::player, hero);
}

// Hero 1 stands in the costume, or shows its secret figure while its own lock holds.
int Hero1Standing(CInstance* chooser, const Value& costume)
{
    // The lock is read from the chooser being put back, not from the one running the event,
    // because SegundoPersonagem is a variable of that instance, filled by its own ReadSave.
    return GetOn(chooser, Instance::SegundoPersonagem).IsTrue() ? HeroFigure(1, costume, false)
                                                                : sprite::sPlayer2Secreto;
}

}  // namespace

// The search starts on the plain row and a match replaces it, so an unknown costume needs no case
// of its own. Hero 1 walking in "power2" gives sPlayerTigreAndando2. Any hero number other than 1
// falls to hero 0's columns, so hero 2 should not be asked for here.
int HeroFigure(int hero, const Value& costume, bool walking)
{
    const Figures* row = &kFigures[0];
    for (const Figures& f : kFigures) {
        if (costume.Is(f.costume)) row = &f;
    }
    if (hero == 1) return walking ? row->walk1 : row->stand1;
    return walking ? row->walk0 : row->stand0;
}

void SelecionaPlayer_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer_Create_0, self, other);
    c.Line(1);
    // Must come before the figure is chosen below, which reads the playerPoweredUp that this call
    // fills.
    ReadSave(c);
    c.Line(3).Set(Builtin::image_speed, 1);
    c.Line(4).Set(Builtin::sprite_index, HeroFigure(0, c.Global(Global::playerPoweredUp), Chosen(c, 0)));
    c.Line(5).Set(Instance::click, 0);
}

void SelecionaPlayer_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer_Step_0, self, other);
    if (!c.Get(Instance::click).IsTrue()) return;
    c.Line(1);
    Choose(c, 0);
    c.Line(3);
    const Value costume = c.Global(Global::playerPoweredUp);
    c.Set(Builtin::sprite_index, HeroFigure(0, costume, true));
    c.Line(4);
    ResetAll(c, object::oSelecionaPlayer2, [&](CInstance* each) { return Hero1Standing(each, costume); });
    c.Line(5);
    ResetAll(c, object::oSelecionaPlayer3, [](CInstance*) { return sprite::sPlayer3; });
    c.Line(6).Set(Builtin::image_speed, 1);
    // Cleared once the request is done; left at 1, it would write the choice to the save again on
    // each step.
    c.Set(Instance::click, 0);
}

void SelecionaPlayer2_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer2_Create_0, self, other);
    c.Line(1);
    ReadSave(c);
    c.Line(3).Set(Builtin::image_speed, 1);
    c.Line(4);
    const Value costume = c.Global(Global::playerPoweredUp);
    // While locked, the secret figure is shown even if global player is already 1.
    if (c.Get(Instance::SegundoPersonagem).IsTrue())
        c.Set(Builtin::sprite_index, HeroFigure(1, costume, Chosen(c, 1)));
    else
        c.Set(Builtin::sprite_index, sprite::sPlayer2Secreto);
    c.Line(5).Set(Instance::click, 0);
}

void SelecionaPlayer2_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer2_Step_0, self, other);
    // Locked, a request stays pending and changes nothing.
    if (!c.Get(Instance::SegundoPersonagem).IsTrue() || !c.Get(Instance::click).IsTrue()) return;
    c.Line(1);
    Choose(c, 1);
    c.Line(3);
    const Value costume = c.Global(Global::playerPoweredUp);
    c.Set(Builtin::sprite_index, HeroFigure(1, costume, true));
    c.Line(4);
    ResetAll(c, object::oSelecionaPlayer, [&](CInstance*) { return HeroFigure(0, costume, false); });
    c.Line(5);
    ResetAll(c, object::oSelecionaPlayer3, [](CInstance*) { return sprite::sPlayer3; });
    c.Line(6).Set(Builtin::image_speed, 1);
    c.Set(Instance::click, 0);
}

void SelecionaPlayer3_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer3_Create_0, self, other);
    // There is no ReadSave here: with neither costume nor lock, global player alone decides the
    // figure.
    c.Line(1).Set(Builtin::sprite_index, Chosen(c, 2) ? sprite::sPlayerAndando3 : sprite::sPlayer3);
    c.Set(Builtin::image_speed, 1);
    c.Set(Instance::click, 0);
}

void SelecionaPlayer3_Step(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oSelecionaPlayer3_Step_0, self, other);
    if (!c.Get(Instance::click).IsTrue()) return;
    c.Line(1);
    Choose(c, 2);
    c.Line(3).Set(Builtin::sprite_index, sprite::sPlayerAndando3);
    c.Set(Builtin::image_speed, 1);
    c.Line(4);
    ResetAll(c, object::oSelecionaPlayer2, [](CInstance*) { return sprite::sPlayer2; });
    c.Line(5);
    ResetAll(c, object::oSelecionaPlayer, [](CInstance*) { return sprite::sPlayer; });
    c.Line(6).Set(Instance::click, 0);
}

}  // namespace game
