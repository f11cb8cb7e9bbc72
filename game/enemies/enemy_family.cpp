/*
 * Gives enemies their starting variables. InimigoComum_Create writes the whole shared record, and
 * VariantCreate runs that inherited event before it writes the flags of one constexpr Variant row,
 * so the variants differ in data rather than in code. The order cannot be swapped: flags written
 * first would be put back to 0 by the inherited record.
 */
#include "game/enemies/enemy_family.h"

#include "game/link/game_code.h"
#include "game/screen/ambience.h"

namespace game {

namespace {

// The flags a variant writes after the family record, in the order it
// writes them; a chaser also starts idle.
struct Variant {
    int codeIndex;
    double fearOfHeights;
    double chaser;
    double marinho;
    double atravessa;
};

constexpr Variant kEsperto{code::cvl_Object_oInimigoEsperto_Create_0, 1, 0, 0, 0};
// Both fearOfHeights and chaser are 1 here, so code that tells the kinds apart has to ask for
// chaser first.
constexpr Variant kPersegue{code::cvl_Object_oInimigoPersegue_Create_0, 1, 1, 0, 0};
constexpr Variant kMarinhoComum{code::cvl_Object_oInimigoMarinhoComum_Create_0, 0, 0, 1, 1};
constexpr Variant kMarinhoEsperto{code::cvl_Object_oInimigoMarinhoEsperto_Create_0, 0, 0, 1, 0};
constexpr Variant kMarinhoPersegue{code::cvl_Object_oInimigoMarinhoPersegue_Create_0, 0, 1, 1, 0};

void VariantCreate(const Variant& variant, CInstance* self, CInstance* other)
{
    Code c(variant.codeIndex, self, other);
    c.Line(1).Discard(Fn::action_inherited);
    c.Line(2).Set(Instance::fearOfHeights, variant.fearOfHeights);
    c.Set(Instance::chaser, variant.chaser);
    // The flags are doubles holding 0 or 1, and 0.5 splits them. The base record does not write
    // state, so for a non-chaser it stays unset.
    if (variant.chaser > 0.5) c.Set(Instance::state, 0);
    c.Set(Instance::boss, 0);
    c.Set(Instance::marinho, variant.marinho);
    c.Set(Instance::atravessa, variant.atravessa);
}

}  // namespace

void InimigoComum_Create(CInstance* self, CInstance* other)
{
    Code c(code::cvl_Object_oInimigoComum_Create_0, self, other);
    c.Line(1).Set(Builtin::image_speed, 0.7);
    c.Line(2).Set(Instance::dir, -1);
    c.Set(Instance::vira, 0);
    c.Set(Instance::hsp, 0);
    c.Set(Instance::vsp, 0);
    c.Set(Instance::fearOfHeights, 0);
    c.Set(Instance::chaser, 0);
    c.Set(Instance::boss, 0);
    c.Set(Instance::energia, 3);
    c.Set(Instance::selfCollide, 1);
    c.Set(Instance::imgSpin, 0);
    c.Set(Instance::imgScale, 1);
    c.Line(3);
    // Randomize comes before Choose so that the spin direction is drawn from the fresh seed.
    ambience::Randomize(c);
    c.Set(Instance::randomSpinDir, ambience::Choose({0, 1}));
    c.Line(4).Set(Instance::pontosComum, 50);
    c.Set(Instance::pontosEsperto, 100);
    c.Set(Instance::pontosPersegue, 200);
    // The record is shared with the bosses, so common enemies carry these five awards too, all
    // starting at 1000.
    for (Instance points : {Instance::pontosBossUm, Instance::pontosBossDois, Instance::pontosBossTres,
                            Instance::pontosBossQuatro, Instance::pontosBossCinco})
        c.Set(points, 1000);
    // vivo 1 with mostraPontos 0 is the living state; a stomp turns the pair into 0 and 1.
    c.Line(5).Set(Instance::vivo, 1);
    c.Set(Instance::mostraPontos, 0);
    c.Set(Instance::pontosExtra, 0);
    c.Set(Instance::ALPHA, 1);
    // A starting value, the place of creation; a stomp replaces it with the place of the touch.
    c.Set(Instance::posicaoPontosX, c.Get(Builtin::x));
    c.Set(Instance::posicaoPontosY, c.Get(Builtin::y));
    c.Line(6).Set(Instance::marinho, 0);
    c.Set(Instance::atravessa, 0);
    c.Set(Instance::grav, 0.4);
    c.Set(Instance::moveSpeed, 2);
}

void InimigoEsperto_Create(CInstance* self, CInstance* other) { VariantCreate(kEsperto, self, other); }
void InimigoPersegue_Create(CInstance* self, CInstance* other) { VariantCreate(kPersegue, self, other); }
void InimigoMarinhoComum_Create(CInstance* self, CInstance* other) { VariantCreate(kMarinhoComum, self, other); }
void InimigoMarinhoEsperto_Create(CInstance* self, CInstance* other) { VariantCreate(kMarinhoEsperto, self, other); }
void InimigoMarinhoPersegue_Create(CInstance* self, CInstance* other) { VariantCreate(kMarinhoPersegue, self, other); }

}  // namespace game
