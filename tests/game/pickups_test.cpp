// The hero's pickups in room_level1 through the game's turn: coins with the
// coin-count achievements, the level's special coins and their save keys,
// and the four costume power-ups.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/link/game_code.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/room/room.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "tests/game/level_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;
namespace sprite = game_assets::sprite;
using game::Global;
using game::Instance;

using level_test::g_granted;

// Each test enters the level itself instead of in a SetUp, because the loops enter it once per row
// and the special coin test enters it twice, the second time on the save the first visit wrote.
class PickupsTest : public level_test::LevelTest {
protected:
    void Enter(const std::string& save = "") { EnterLevel(save); }
    // A new instance right on the hero, so the next step's collisions see it.
    CInstance* OnHero(int objectIndex) { return Create(objectIndex, Hero()->m_x, Hero()->m_y); }
    // Reads one element of an array variable, which GetOn as called here has no index for. The
    // variable's number is its enum value plus VARIABLE_ID_BASE, and v starts as undefined so that
    // the read has a well-formed value to write into.
    double Element(CInstance* instance, Instance variable, int index)
    {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), index, &v);
        return game::Value::Adopt(v).Real();
    }
};

TEST_F(PickupsTest, ACoinCountsOnceShowsItsPointsAndGrantsTheCoinAchievementsReached)
{
    // From 99 the count becomes 100 and grants one achievement; from 9999 it becomes 10000 and
    // grants the fourth as well. The 5000 row lands on 5001 and still grants three together, so an
    // achievement is due at any count from its threshold up, not just on it. In the last row a
    // fader is in the room and the coin is not taken.
    const struct {
        double before;
        bool details;
        bool fader;
        double after;
        int sparkles;
        std::vector<std::string> granted;
    } cases[] = {
        {5, true, false, 6, 1, {}},
        {99, false, false, 100, 0, {"GotSomeCoins"}},
        {5000, true, false, 5001, 1, {"GotSomeCoins", "GotManyCoins", "GotalotofCoins"}},
        {9999, true, false, 10000, 1, {"GotSomeCoins", "GotManyCoins", "GotalotofCoins", "GotRich"}},
        {5, true, true, 5, 0, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.before);
        Enter();
        game::SetGlobal(Global::moedas, k.before);
        game::SetGlobal(Global::detalhes, k.details ? 1 : 0);
        if (k.fader) {
            // Both the global and the fader's own targetRoom name the level the hero is already
            // in, so a room change made by the fader would not lead elsewhere.
            game::SetGlobal(Global::targetRoom, room::room_level1);
            game::SetOn(Create(object::oTransicao), Instance::targetRoom, room::room_level1);
        }
        // Counted before the test's own coin is added, since the level may hold coins of its own;
        // the coin is gone when the count is back at this number, not at zero.
        const int placed = Count(object::oMoeda);
        CInstance* coin = OnHero(object::oMoeda);
        const double frame = game::GetOn(coin, Instance::mostraPontos).Real();
        EXPECT_EQ(frame, 0);
        Steps(1);
        EXPECT_EQ(Global("moedas").Real(), k.after);
        // The whole list is compared, order included, so g_granted has to be empty again when each
        // row starts.
        EXPECT_EQ(g_granted, k.granted);
        // The sparkle depends on detalhes: the 99 row turns it off and expects none, though its
        // coin counts all the same.
        EXPECT_EQ(Count(object::oPegaMoeda), k.sparkles);
        if (!k.fader) {
            EXPECT_EQ(coin->m_spriteIndex, -1) << "no sprite, no mask: no second pickup";
            EXPECT_EQ(game::GetOn(coin, Instance::mostraPontos).Real(), 1);
            // The coin still exists in these steps, showing its points where the hero took it, so
            // a second count would show here.
            Steps(5);
            EXPECT_EQ(Global("moedas").Real(), k.after);
            Steps(60);
            EXPECT_EQ(Count(object::oMoeda), placed) << "gone a second after the pickup";
        } else {
            EXPECT_EQ(coin->m_spriteIndex, sprite::sMoeda);
        }
        // Called by hand so that the next row enters a fresh level. The framework calls TearDown
        // once more after the test body, so it must bear being run twice in a row.
        TearDown();
    }
}

TEST_F(PickupsTest, SpecialCoinsAreSavedUnderTheLevelAndStayTakenAfterwards)
{
    // The save brings a total of 4 but no section for room_level1, so none of the level's three
    // coins is marked as taken yet.
    Enter("[desbloqueaveis]\r\nTotalMoedaEspecial=\"4.000000\"\r\n");
    // The level's own three are in the room; take the first and the third.
    CInstance* first = FirstOf(object::oMoedaEspecialPrimeira);
    CInstance* third = FirstOf(object::oMoedaEspecialTerceira);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(Global("moedaEspecial").Real(), 4);
    // The level's own coins are moved onto the hero instead of new ones being created, so the
    // counts below can fall to 0.
    first->SetPosition(Hero()->m_x, Hero()->m_y);
    third->SetPosition(Hero()->m_x, Hero()->m_y);
    Steps(1);
    // Both coins are taken in the same step: 4 + 1 + 1 = 6.
    EXPECT_EQ(Global("moedaEspecial").Real(), 6);
    EXPECT_EQ(Count(object::oMoedaEspecialPrimeira), 0);
    EXPECT_EQ(Count(object::oMoedaEspecialSegunda), 1);
    EXPECT_EQ(Count(object::oPegaMoedaEspecial), 2);
    CInstance* screen = FirstOf(object::oScreenResize);
    // The screen controller's array has one element per special coin, in the order first, second,
    // third.
    EXPECT_EQ(Element(screen, Instance::pegouMoeda, 0), 1);
    EXPECT_EQ(Element(screen, Instance::pegouMoeda, 1), 0);
    EXPECT_EQ(Element(screen, Instance::pegouMoeda, 2), 1);
    const std::string save = SaveText();
    EXPECT_NE(save.find("[room_level1]"), std::string::npos) << save;
    EXPECT_NE(save.find("PrimeiraMoedaEspecial=\"1.000000\""), std::string::npos) << save;
    EXPECT_NE(save.find("TerceiraMoedaEspecial=\"1.000000\""), std::string::npos) << save;
    // A coin not taken leaves no key at all, rather than one holding 0.
    EXPECT_EQ(save.find("SegundaMoedaEspecial"), std::string::npos) << save;
    EXPECT_NE(save.find("TotalMoedaEspecial=\"6.000000\""), std::string::npos) << save;
    TearDown();

    // Entered again on that save: the two taken remove themselves.
    Enter(save);
    EXPECT_EQ(Count(object::oMoedaEspecialPrimeira), 0);
    EXPECT_EQ(Count(object::oMoedaEspecialSegunda), 1);
    EXPECT_EQ(Count(object::oMoedaEspecialTerceira), 0);
    // The total comes from the save alone; the two coins that remove themselves are not added
    // again, which would make it 8.
    EXPECT_EQ(Global("moedaEspecial").Real(), 6);
}

TEST_F(PickupsTest, EachCostumeSetsTheHerosValuesSpriteAndCostumeName)
{
    const struct {
        int pickup, sparkle;
        const char* costume;
        // These name the hero's variables and hold no numbers. The expected values are read from
        // the hero at check time, so the test still holds when the speeds are tuned. The fourth
        // costume takes the normal value in all three.
        Instance jumpsMax, moveSpeed, jumpSpeed;
        int sprite;
    } cases[] = {
        {object::oPowerUp, object::oPegaPowerUp, "power1", Instance::jumpsMaxNormal, Instance::moveSpeedNormal,
         Instance::jumpSpeedPowerUp, sprite::sPlayerMacaco},
        {object::oPowerUp2, object::oPegaPowerUp2, "power2", Instance::jumpsMaxNormal, Instance::moveSpeedPowerUp,
         Instance::jumpSpeedNormal, sprite::sPlayerTigre},
        {object::oPowerUp3, object::oPegaPowerUp3, "power3", Instance::jumpsMaxPowerUp, Instance::moveSpeedNormal,
         Instance::jumpSpeedVoa, sprite::sPlayerAbelha},
        {object::oPowerUp4, object::oPegaPowerUp4, "power4", Instance::jumpsMaxNormal, Instance::moveSpeedNormal,
         Instance::jumpSpeedNormal, sprite::sPlayerTartaruga},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.costume);
        Enter();
        CInstance* hero = Hero();
        // Odd values first, so that every copy shows.
        game::SetOn(hero, Instance::jumpsMax, 7);
        game::SetOn(hero, Instance::moveSpeed, 7);
        game::SetOn(hero, Instance::jumpSpeed, 7);
        // The level may hold such a pickup already, so the removal is checked against this count.
        const int placed = Count(k.pickup);
        CInstance* pickup = OnHero(k.pickup);
        Steps(1);
        EXPECT_TRUE(Global("playerPoweredUp").Is(k.costume));
        EXPECT_EQ(game::GetOn(hero, Instance::jumpsMax).Real(), game::GetOn(hero, k.jumpsMax).Real());
        EXPECT_EQ(game::GetOn(hero, Instance::moveSpeed).Real(), game::GetOn(hero, k.moveSpeed).Real());
        EXPECT_EQ(game::GetOn(hero, Instance::jumpSpeed).Real(), game::GetOn(hero, k.jumpSpeed).Real());
        EXPECT_EQ(Count(k.sparkle), 1);
        EXPECT_EQ(pickup->m_spriteIndex, -1);
        EXPECT_EQ(game::GetOn(pickup, Instance::mostraPontos).Real(), 1);
        // At 60 steps a second this is three seconds, where the plain coin is given one.
        Steps(180);
        EXPECT_EQ(Count(k.pickup), placed) << "removed three seconds after";
        TearDown();
    }
}

}  // namespace
