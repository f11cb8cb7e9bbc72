/*
 * Checks what one game step does and in which order, using the log that the fixture's objects
 * write from their events. Each test builds room records, loads them, starts the game and then
 * runs whole steps or a single stage. TakeLog also empties the log, so it is called once after the
 * start to drop the start events and again after each part under test.
 */
#include "runner/engine/game_step.h"

#include "runner/object/instance.h"
#include "tests/room/room_fixture.h"

using namespace roomgame;
using ::testing::ElementsAre;

namespace {

// The start room with its logger standing left of the room.
std::vector<std::optional<RoomRecord>> OutsideRooms(bool withGoer)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    rooms[rStart]->instances[0].x = -10;
    rooms[rStart]->creationCode = -1;
    // The goer is added last, so its begin step runs after the logger's and the log shows both
    // before the step is cut short.
    if (withGoer) rooms[rStart]->instances.push_back(RoomInstanceRecord{0, 0, oGoer, kGoerId});
    return rooms;
}

}  // namespace

TEST_F(RoomGameTest, OneStepRunsItsStagesInOrder)
{
    Load(OutsideRooms(false), {0, 1, 2});
    StartGame();
    TakeLog();
    DoAStep();
    EXPECT_THAT(TakeLog(), ElementsAre("animation end 100001", "begin step 100001", "alarm 0 100001", "step 100001",
                                       "outside room 100001", "end step 100001"))
        << "the alarm set to 1 by the create event fires in the first step";
    EXPECT_EQ(g_StepCounter, 1);
    DoAStep();
    EXPECT_THAT(TakeLog(), ElementsAre("animation end 100001", "begin step 100001", "step 100001", "end step 100001"))
        << "the alarm ran out and the outside-room event fires once per leaving";
    // A fired alarm rests at -1, so it does not fire again until something sets it.
    EXPECT_EQ(Instance_Find(kLoggerId)->GetAlarm(0), -1);
    EXPECT_EQ(g_StepCounter, 2);
}

TEST_F(RoomGameTest, ARoomChangeInBeginStepEndsTheStepThere)
{
    Load(OutsideRooms(true), {0, 1, 2});
    StartGame();
    TakeLog();
    GoerTarget() = rSecond;
    // The position is kept to show that the movement stage is skipped too when the step ends
    // early.
    const float x = Instance_Find(kLoggerId)->m_x;
    DoAStep();
    EXPECT_THAT(TakeLog(), ElementsAre("animation end 100001", "begin step 100001", "goer begin step 100004"))
        << "no alarm, step or end step once a room change is pending";
    EXPECT_EQ(g_PendingRoom, rSecond);
    EXPECT_EQ(g_StepCounter, 0) << "a step that ends early is not counted";
    EXPECT_EQ(Instance_Find(kLoggerId)->m_x, x);
    // The main loop then switches at the end of the frame.
    SwitchRoom(g_PendingRoom);
    EXPECT_EQ(Run_RoomIndex, rSecond);
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(RoomGameTest, SpeedsMoveInstancesAndBackgroundsScrollEachStep)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    rooms[rStart]->backgrounds[0].hspeed = 3;
    Load(rooms, {0, 1, 2});
    StartGame();
    CInstance* keeper = Instance_Find(kKeeperId);
    // The keeper starts at 30, so one step takes it to 32 and leaves 30 as its previous position;
    // the background goes from 0 to 3 in the same step.
    keeper->m_hspeed = 2.0f;
    DoAStep();
    EXPECT_EQ(keeper->m_x, 32.0f);
    EXPECT_EQ(keeper->m_xprevious, 30.0f);
    EXPECT_EQ(Run_Room->m_backgrounds[0].x, 3.0f);
}

TEST_F(RoomGameTest, OutsideViewFollowsTheEdgesOfATurnedView)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    rooms[rStart]->flags = 1;
    rooms[rStart]->views[0] = RoomViewRecord{true, 0, 0, 100, 100, 0, 0, 100, 100, 32, 32, -1, -1, -1};
    rooms[rStart]->instances = {RoomInstanceRecord{50, 50, oLogger, 100001}, RoomInstanceRecord{2, 2, oLogger, 100006},
                                RoomInstanceRecord{300, 300, oLogger, 100007}};
    Load(rooms, {0});
    StartGame();
    TakeLog();
    // Calling this stage directly keeps movement and the other events out of the log. Unlike the
    // outside-room event, the outside-view event comes back on each call, so 100007 is logged both
    // times.
    HandleOther();
    EXPECT_THAT(TakeLog(), ElementsAre("outside view 0 100007")) << "an unturned view: only the far instance is outside";
    // The view is 100 by 100 with its centre at (50, 50). The point (2, 2) is about 67.9 from the
    // centre along the diagonal. Unturned, the corner lies 70.7 away in that direction; turned by
    // 45 degrees, the flat side is there, only 50 away, so the point falls outside.
    Run_Room->m_views[0].angle = 45.0f;
    HandleOther();
    EXPECT_THAT(TakeLog(), ElementsAre("outside view 0 100006", "outside view 0 100007"))
        << "turned by 45 degrees the view's corner no longer covers (2, 2); its centre stays inside";
}
