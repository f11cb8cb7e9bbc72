// The two transitions the game keeps but never creates, created here as any
// other means would: the white fade and the tile wipe change the room held in
// the global targetRoom, and the wipe's tiles play out on their own.

#include <gtest/gtest.h>

#include "game/link/game_code.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "tests/game/game_fixture.h"

namespace {

namespace object = game_assets::object;
namespace room = game_assets::room;

class RetiredTransitions : public GameTest { };

TEST_F(RetiredTransitions, TheWipeCoversTheViewColumnByColumnThenChangesTheRoom)
{
    Start();
    // The first room's view 0 is 960 x 540 at (0, 0): 15 cells wide, 8.4375 high.
    game::SetGlobal(game::Global::targetRoom, room::room_intro2);
    CInstance* wipe = Create(object::oTransicaoQUAD);
    ASSERT_NE(wipe, nullptr);
    EXPECT_TRUE(game::GetOn(wipe, game::Instance::width).Equals(15));
    EXPECT_TRUE(game::GetOn(wipe, game::Instance::height).Equals(8.4375));
    m_harness->Step(1);
    EXPECT_EQ(Count(object::oObjetoTransicao), 9) << "one column of nine rows on the first step";
    m_harness->Step(15);
    EXPECT_EQ(Count(object::oObjetoTransicao), 16 * 9) << "sixteen columns, x 0 to 960";
    m_harness->Step(30);
    EXPECT_EQ(Run_RoomIndex, room::room_intro);
    EXPECT_EQ(Count(object::oTransicaoQUAD), 1);
    m_harness->Step(1);
    EXPECT_EQ(Run_RoomIndex, room::room_intro2) << "the room changes on step 47";
    EXPECT_EQ(Count(object::oTransicaoQUAD), 0) << "the wipe does not reach the next room";
    EXPECT_EQ(Count(object::oObjetoTransicao), 16 * 9) << "its tiles do";
}

TEST_F(RetiredTransitions, ATileGrowsHoldsTwiceAndShrinksAway)
{
    Start();
    CInstance* tile = Create(object::oObjetoTransicao);
    ASSERT_NE(tile, nullptr);
    m_harness->Step(130);
    ASSERT_EQ(Count(object::oObjetoTransicao), 1) << "alive through step 130";
    m_harness->Step(1);
    EXPECT_EQ(Count(object::oObjetoTransicao), 0) << "destroyed on step 131";
}

TEST_F(RetiredTransitions, TheFadeCoversInTwentyDrawsAndClearsInTwentyMore)
{
    Start();
    game::SetGlobal(game::Global::targetRoom, room::room_intro2);
    game::SetGlobal(game::Global::controles, 0);
    Create(object::oTransicaoANTIGA);
    EXPECT_TRUE(Global("auxCheckpoint").Equals(0));
    m_harness->Step(19);
    EXPECT_EQ(Run_RoomIndex, room::room_intro);
    m_harness->Step(1);
    EXPECT_EQ(Run_RoomIndex, room::room_intro2) << "full cover on the twentieth draw";
    m_harness->Step(19);
    ASSERT_EQ(Count(object::oTransicaoANTIGA), 1) << "the persistent fade clears in the new room";
    EXPECT_TRUE(Global("controles").Equals(0));
    m_harness->Step(1);
    EXPECT_EQ(Count(object::oTransicaoANTIGA), 0);
    EXPECT_TRUE(Global("controles").Equals(1));
    EXPECT_TRUE(Global("auxCheckpoint").Equals(1));
}

}  // namespace
