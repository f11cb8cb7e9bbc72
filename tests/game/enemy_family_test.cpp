// The enemy family's record: every common enemy is created with the family's
// defaults, then its own flags, through the variant's Create running the
// family's first.

#include <gtest/gtest.h>

#include "game/link/game_code.h"
#include "runner/object/instance.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
using game::GetOn;
using game::Instance;

class EnemyFamilyTest : public level_test::LevelTest { };

// The expected values of the flags in which the variants differ. The chaser column also decides
// which initial state is expected.
struct VariantRow {
    int object;
    double fearOfHeights, chaser, marinho, atravessa;
};

TEST_F(EnemyFamilyTest, EveryVariantStartsFromTheFamilyRecordThenSetsItsFlags)
{
    EnterLevel("");
    // The marine rows do not mirror the land ones: oInimigoEsperto and oInimigoPersegue have
    // fearOfHeights set while their marine counterparts do not, and atravessa is set for
    // oInimigoMarinhoComum alone.
    const VariantRow rows[] = {
        {object::oInimigoComum, 0, 0, 0, 0},        {object::oInimigoEsperto, 1, 0, 0, 0},
        {object::oInimigoPersegue, 1, 1, 0, 0},     {object::oInimigoMarinhoComum, 0, 0, 1, 1},
        {object::oInimigoMarinhoEsperto, 0, 0, 1, 0}, {object::oInimigoMarinhoPersegue, 0, 1, 1, 0},
    };
    for (const VariantRow& row : rows) {
        SCOPED_TRACE(row.object);
        // Two different nonzero coordinates let the posicaoPontos checks below tell a copied
        // position from a default of 0 and from swapped axes.
        CInstance* enemy = Create(row.object, 321, 123);
        auto real = [enemy](Instance variable) { return GetOn(enemy, variable).Real(); };
        EXPECT_FLOAT_EQ(enemy->m_imageSpeed, 0.7f);
        EXPECT_EQ(real(Instance::dir), -1);
        EXPECT_EQ(real(Instance::vira), 0);
        EXPECT_EQ(real(Instance::hsp), 0);
        EXPECT_EQ(real(Instance::vsp), 0);
        EXPECT_EQ(real(Instance::boss), 0);
        EXPECT_EQ(real(Instance::energia), 3);
        EXPECT_EQ(real(Instance::selfCollide), 1);
        EXPECT_EQ(real(Instance::imgSpin), 0);
        EXPECT_EQ(real(Instance::imgScale), 1);
        const double spin = real(Instance::randomSpinDir);
        EXPECT_TRUE(spin == 0 || spin == 1) << spin;
        EXPECT_EQ(real(Instance::pontosComum), 50);
        EXPECT_EQ(real(Instance::pontosEsperto), 100);
        EXPECT_EQ(real(Instance::pontosPersegue), 200);
        // The boss scores belong to the shared record, so common enemies carry them too, although
        // their boss flag is 0.
        for (Instance boss : {Instance::pontosBossUm, Instance::pontosBossDois, Instance::pontosBossTres,
                              Instance::pontosBossQuatro, Instance::pontosBossCinco})
            EXPECT_EQ(real(boss), 1000);
        EXPECT_EQ(real(Instance::vivo), 1);
        EXPECT_EQ(real(Instance::mostraPontos), 0);
        EXPECT_EQ(real(Instance::pontosExtra), 0);
        EXPECT_EQ(real(Instance::ALPHA), 1);
        EXPECT_EQ(real(Instance::posicaoPontosX), 321);
        EXPECT_EQ(real(Instance::posicaoPontosY), 123);
        // A variant sets no movement values of its own: a marine one holds the
        // land values until its first step.
        EXPECT_DOUBLE_EQ(real(Instance::grav), 0.4);
        EXPECT_EQ(real(Instance::moveSpeed), 2);
        EXPECT_EQ(real(Instance::fearOfHeights), row.fearOfHeights);
        EXPECT_EQ(real(Instance::chaser), row.chaser);
        EXPECT_EQ(real(Instance::marinho), row.marinho);
        EXPECT_EQ(real(Instance::atravessa), row.atravessa);
        // Only the chasers start idle; the others have no state.
        const game::Value state = GetOn(enemy, Instance::state);
        // A state that was never set must not read as the number 0, or a plain enemy would look
        // like an idle chaser. That is why the other branch asks for the kind of value and not for
        // its amount.
        if (row.chaser == 1) EXPECT_TRUE(state.Equals(0));
        else EXPECT_FALSE(state.IsNumber());
    }
}

// The loop stops as soon as both directions have turned up. With even draws, the chance that 64
// enemies all get the same one is 2 to the power of -63, so a failure points to a fixed direction
// and not to bad luck.
TEST_F(EnemyFamilyTest, TheSpinDirectionIsDrawnAnewForEachEnemy)
{
    EnterLevel("");
    bool seen[2] = {false, false};
    for (int n = 0; n < 64 && !(seen[0] && seen[1]); ++n) {
        const double spin = GetOn(Create(object::oInimigoComum), Instance::randomSpinDir).Real();
        // Anything other than 1 lands in the first slot; the test above is the one that limits the
        // value to 0 or 1.
        seen[spin == 1] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

}  // namespace
