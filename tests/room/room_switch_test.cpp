/*
 * Drives starting, switching, ending and restarting a game by direct calls, without the main loop,
 * and compares the logged events with the expected order. Most tests drain the log just before the
 * step they examine, so that only its own events remain. Instance lookups by id and the running
 * room's counts then show who survived. The closing tests give the game an unusable room order and
 * expect a reported error.
 */
#include "runner/engine/room_switch.h"

#include <algorithm>

#include "runner/object/game_globals.h"
#include "runner/object/instance.h"
#include "tests/room/room_fixture.h"
#include "tests/support/ending_error_capture.h"
#include "runner/engine/game_step.h"

using namespace roomgame;
using ::testing::ElementsAre;

namespace {

bool Has(const std::vector<std::string>& log, const std::string& line)
{
    return std::find(log.begin(), log.end(), line) != log.end();
}

}  // namespace

// Each instance is completed before the next one begins, in the order pre-create, pre-creation
// code, create, creation code. Game start, the room's code and room start follow once both
// instances exist, so those handlers can rely on finding every template instance.
TEST_F(RoomGameTest, GameStartCreatesTemplateInstancesInOrderThenGameStartRoomCodeAndRoomStart)
{
    StartGame();
    EXPECT_THAT(TakeLog(), ElementsAre("pre-create 100001", "pre-creation code 100001", "create 100001",
                                       "creation code 100001", "pre-create 100002", "create 100002", "game start 100001",
                                       "game start 100002", "room creation code", "room start 100001", "room start 100002"));
    EXPECT_EQ(Run_RoomIndex, rStart) << "the game starts in the first room of the order";
    EXPECT_EQ(g_PendingRoom, -1);
    EXPECT_TRUE(Run_Room->m_pendingCreationIds.empty()) << "the creation order is consumed by the room start";
}

// Both instances get room end, the persistent one included. In the new room its own logger is
// created and gets room start first, and the carried keeper comes after it. The list is exact, so
// it also pins that the dropped logger logs no clean up on a switch. The final count of 2 is the
// new logger plus the keeper.
TEST_F(RoomGameTest, SwitchingCarriesPersistentInstancesAndDropsTheOthers)
{
    StartGame();
    Instance_Find(kKeeperId)->SetPosition(77.0f, 40.0f);
    TakeLog();
    SwitchRoom(rSecond);
    EXPECT_THAT(TakeLog(), ElementsAre("room end 100001", "room end 100002", "pre-create 100003", "create 100003",
                                       "room start 100003", "room start 100002"))
        << "the keeper gets no creation events in the next room, only its room start";
    ASSERT_NE(Instance_Find(kKeeperId), nullptr) << "the persistent keeper lives on";
    EXPECT_EQ(Instance_Find(kKeeperId)->m_x, 77.0f) << "the keeper keeps the position it had";
    EXPECT_EQ(Instance_Find(kLoggerId), nullptr) << "the first room's logger died with its room";
    EXPECT_EQ(Run_Room->m_active.m_count, 2);
    EXPECT_EQ(Room_CarriedCount(), 0);
}

// The template of rPersistent places the keeper at x 1, while the carried one stands at 77.
// Reading 77 afterwards proves that the carried values won over the template's.
TEST_F(RoomGameTest, PersistentInstanceInTheNextTemplateKeepsItsValuesAndIsNotCreatedAgain)
{
    StartGame();
    Instance_Find(kKeeperId)->SetPosition(77.0f, 40.0f);
    TakeLog();
    SwitchRoom(rPersistent);
    const std::vector<std::string> log = TakeLog();
    EXPECT_FALSE(Has(log, "create 100002")) << "the carried keeper must not be created a second time";
    EXPECT_TRUE(Has(log, "create 100005"));
    EXPECT_TRUE(Has(log, "room creation code"));
    EXPECT_EQ(Instance_Find(kKeeperId)->m_x, 77.0f) << "the template's keeper takes the carried values";
    EXPECT_EQ(Run_Room->m_active.m_count, 2) << "one keeper, one logger";
}

TEST_F(RoomGameTest, ReenteringAPersistentRoomRunsRoomStartButNoCreation)
{
    StartGame();
    SwitchRoom(rPersistent);
    // The template puts this logger at x 2, so finding 99 after the return shows that the instance
    // was kept and not rebuilt.
    Instance_Find(kPersistentLoggerId)->SetPosition(99.0f, 2.0f);
    SwitchRoom(rSecond);
    EXPECT_EQ(Instance_Find(kPersistentLoggerId), nullptr) << "a left persistent room's instances are out of reach";
    TakeLog();
    SwitchRoom(rPersistent);
    const std::vector<std::string> log = TakeLog();
    EXPECT_TRUE(Has(log, "room start 100005"));
    EXPECT_FALSE(Has(log, "create 100005"));
    EXPECT_FALSE(Has(log, "room creation code")) << "a kept room runs no creation code again";
    ASSERT_NE(Instance_Find(kPersistentLoggerId), nullptr);
    EXPECT_EQ(Instance_Find(kPersistentLoggerId)->m_x, 99.0f);
}

TEST_F(RoomGameTest, RestartEndsTheGameAndRunsGameStartAgain)
{
    StartGame();
    // Every value is moved away from its starting state first, so that the checks below can tell a
    // reset from a value that was never touched.
    g_StepCounter = 5;
    RunnerGameGlobals& globals = Runner_GameGlobals();
    globals.score = 40;
    globals.lives = 2;
    globals.health = 30.0;
    globals.cursorSprite = 3;
    globals.transitionKind = 1;
    globals.captionScore = "Pontos: ";
    TakeLog();
    // What the main loop does for the restart code.
    EndGame();
    StartGame();
    const std::vector<std::string> log = TakeLog();
    // The ending accounts for the first five lines and everything after them belongs to the new
    // start. The keeper's clean up is expected between the room end and game end events, and it
    // still receives its game end.
    const std::vector<std::string> ending(log.begin(), log.begin() + 5);
    EXPECT_THAT(ending, ElementsAre("room end 100001", "room end 100002", "clean up 100002", "game end 100001",
                                    "game end 100002"));
    EXPECT_TRUE(Has(log, "create 100002")) << "after a restart the keeper is made afresh, not carried";
    EXPECT_TRUE(Has(log, "game start 100001"));
    EXPECT_EQ(Run_RoomIndex, rStart);
    EXPECT_EQ(g_StepCounter, 0);
    EXPECT_EQ(globals.score, 0) << "a restarted game begins with no score";
    EXPECT_EQ(globals.lives, -1);
    EXPECT_EQ(globals.cursorSprite, -1);
    EXPECT_EQ(globals.transitionKind, 0);
    EXPECT_EQ(globals.health, 30.0) << "health is the turn's, not the game's";
    EXPECT_EQ(globals.captionScore, "Pontos: ");
    EXPECT_EQ(Run_Room->m_active.m_count, 2) << "no carried keeper doubles the template's";
    // The globals outlive the game, and a restart leaves health and the caption alone. Without
    // this reset they would carry over into later tests.
    globals = RunnerGameGlobals{};
}

TEST_F(RoomGameTest, RoomChangeAskedDuringTheRoomEndDoesNotTakeEffect)
{
    StartGame();
    g_PendingRoom = rSecond;
    EndRoom(false);
    EXPECT_EQ(g_PendingRoom, rSecond) << "the pending room is restored after the room-end events";
    // Entering a room uses up the request. If it stayed at rSecond, it would go on asking for a
    // change already made.
    StartRoom(rSecond, false);
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(RoomGameTest, DeferredDeactivationMovesTheInstanceAtTheStageEnd)
{
    StartGame();
    CInstance* logger = Instance_Find(kLoggerId);
    // Setting the flag moves nothing by itself. The instance is also queued on the changed list,
    // and UpdateActiveLists has to move it and leave that list empty.
    logger->SetDeactivated(true);
    PointerList_AddUnique(Instance_ActivationChangedList(), logger);
    EXPECT_EQ(Run_Room->m_deactivated.m_count, 0) << "nothing moves before the stage ends";
    UpdateActiveLists();
    EXPECT_EQ(Run_Room->m_deactivated.m_count, 1);
    EXPECT_EQ(Run_Room->m_active.m_count, 1);
    EXPECT_EQ(Instance_ActivationChangedList().GetCount(), 0);
}

TEST_F(RoomGameTest, AnEmptyRoomOrderIsReportedNotIndexed)
{
    Load(Rooms(), {});
    EndingErrorCapture capture;
    // The capture hands the ending error back as a value, so the test can inspect its text after
    // StartGame has given up.
    const auto error = capture.Run([] { StartGame(); });
    ASSERT_TRUE(error.has_value()) << "a game without a first room cannot start";
    EXPECT_NE(std::string(error->what()).find("room order lists no room"), std::string::npos) << error->what();
    EXPECT_EQ(Run_RoomIndex, -1);
}

TEST_F(RoomGameTest, AFirstRoomThatDoesNotExistIsReported)
{
    // Room 0 exists and comes second in the order, yet the start must report room 7 and not fall
    // back to the next entry.
    Load(Rooms(), {7, 0});
    EndingErrorCapture capture;
    const auto error = capture.Run([] { StartGame(); });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("first room of its room order, 7, does not exist"), std::string::npos)
        << error->what();
}
