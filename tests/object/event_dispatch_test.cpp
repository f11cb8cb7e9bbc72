/*
 * Checks how the runner finds an event's code and performs it, on the small fixture game whose
 * events write a line to Log() when they run. Several tests create instances, run one stage
 * through RunStage and compare the log, which shows both what ran and in what order; others call
 * Event_Find or Event_Perform directly. GameTest loads a new game and clears the log before each
 * test, so the expected ids and lines start from the same point.
 */
#include "runner/object/event_dispatch.h"

#include <gmock/gmock.h>

#include "runner/engine/game_step.h"
#include "runner/engine/room_switch.h"
#include "runner/script/runtime_error.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using EventDispatchTest = GameTest;

// One step stage as the step runs it: the stage, then the deferred changes.
void RunStage(int row)
{
    HandleStep(row);
    UpdateActiveLists();
}

TEST_F(EventDispatchTest, EventsAreFoundThroughParentsAndCollisionsThroughTheOtherObjectsParents)
{
    struct Case {
        int32_t object;
        int type;
        int sub;
        int32_t owner;  // -1: not found
    } cases[] = {
        {oGrandChild, ev_step, 0, oGrandChild},
        {oChild, ev_step, 0, oBase},
        {oOrphan, ev_step, 0, -1},
        {oHero, ev_collision, oWall, oHero},
        {oHero, ev_collision, oBrick, oHero},
        {oHero, ev_collision, oHero, -1},
        {oBrick, ev_collision, oHero, -1},
    };
    for (const Case& c : cases) {
        // Event_Find hands back the object that holds the event, which may be an ancestor of the
        // one asked: oChild has no step, so its lookup ends at oBase. A collision lookup also
        // climbs the other object's parents, so oHero's oWall event answers for oBrick. It is not
        // symmetric: oBrick against oHero finds nothing.
        int32_t owner = -1;
        CEvent* event = Event_Find(c.object, c.type, c.sub, &owner);
        EXPECT_EQ(event != nullptr ? owner : -1, c.owner)
            << "event (" << c.type << ", " << c.sub << ") of " << Object_Name(c.object) << " should be found on object " << c.owner;
    }
}

TEST_F(EventDispatchTest, EventInheritedRunsTheParentsEventWithTheOwnerAsEventObject)
{
    m_game->Create(oGrandChild);
    // 77 is no object of the fixture, whose indices end at 11, so reading it again afterwards
    // shows a restore and not a value left by one of the events.
    Current_Event_Object = 77;
    RunStage(ev_step_normal);
    // oGrandChild's direct parent oChild has no step, so the inherited call passes over it and
    // runs with oBase, index 0, as the event object.
    EXPECT_EQ(Log(), (std::vector<std::string>{"grandchild step, event_object 2", "base step, event_object 0"}));
    EXPECT_EQ(Current_Event_Object, 77) << "the event globals are restored after the event";
}

TEST_F(EventDispatchTest, ARunawayRecursionStopsAtDepth32WithTheFatalReport)
{
    CInstance* self = m_game->Create(oRecurse);
    // The event performs itself with no end condition of its own, so the dispatcher's limit is
    // what ends this call.
    Event_Perform(self, self, ev_other, ev_user0);
    ASSERT_EQ(Log().size(), 32u) << "32 nested events run, the 33rd is refused";
    EXPECT_THAT(error_last, ::testing::HasSubstr("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting"));
    EXPECT_EQ(Event_RecursionDepth(), 0);
}

TEST_F(EventDispatchTest, InstancesCreatedDuringAStageWaitForTheNextStage)
{
    m_game->Create(oSpawner);
    RunStage(ev_step_normal);
    EXPECT_EQ(Log(), (std::vector<std::string>{"spawner step 100000"}));
    Log().clear();
    RunStage(ev_step_normal);
    // Two spawners exist by now, so the count check in SpawnerStep keeps both from creating a
    // third.
    EXPECT_EQ(Log(), (std::vector<std::string>{"spawner step 100000", "spawner step 100001"}));
}

TEST_F(EventDispatchTest, DestroyedAndDeactivatedInstancesGetNoStage)
{
    m_game->Create(oTarget1);
    m_game->Create(oTarget1)->m_markedDestroyed = true;
    m_game->Create(oTarget1)->SetDeactivated(true);
    RunStage(ev_step_normal);
    // The three instances share one object and one step, so a single line shows that the marked
    // and the deactivated one were passed over.
    EXPECT_EQ(Log(), (std::vector<std::string>{"plain step of 9"}));
}

TEST_F(EventDispatchTest, AnObjectChangedTwiceInAStageJoinsTheLastObjectsListsOnceAfterTheStage)
{
    CInstance* changer = m_game->Create(oChanger);
    RunStage(ev_step_end);
    EXPECT_EQ(Log(), (std::vector<std::string>{"changer step"}));
    EXPECT_EQ(Object_Data(oChanger)->m_instances.GetCount(), 0) << "the old object's list is left after the stage";
    EXPECT_EQ(Object_Data(oTarget1)->m_instances.GetCount(), 0) << "the intermediate object never gets the instance";
    ASSERT_EQ(Object_Data(oTarget2)->m_instances.GetCount(), 1) << "the new object lists the instance once";
    EXPECT_EQ(Object_Data(oTarget2)->m_instances.First()->item, changer);
    EXPECT_EQ(Instance_ObjectChangedList().GetCount(), 0);
    Log().clear();
    RunStage(ev_step_normal);
    // Both targets run the same code, and the logged object index, 10, tells that oTarget2 was
    // stepped.
    EXPECT_EQ(Log(), (std::vector<std::string>{"plain step of 10"}));
}

TEST_F(EventDispatchTest, APendingRoomChangeLetsOnlyPersistentInstancesRunTheirOtherEvents)
{
    CInstance* child = m_game->Create(oChild);
    g_PendingRoom = 3;
    Event_Perform(child, child, ev_step, ev_step_normal);
    EXPECT_TRUE(Log().empty()) << "a step is dropped while a room change is pending";
    child->m_persistent = true;
    Event_Perform(child, child, ev_step, ev_step_normal);
    EXPECT_TRUE(Log().empty()) << "a persistent instance's step is dropped too";
    g_PendingRoom = -1;
    Event_Perform(child, child, ev_step, ev_step_normal);
    // The same call logs its inherited step once no room is pending, so the silence before came
    // from g_PendingRoom.
    EXPECT_EQ(Log().size(), 1u);
}

TEST_F(EventDispatchTest, TheStackTraceChainIsPrintedInnermostFirst)
{
    CInstance* base = m_game->Create(oBase);
    Event_Perform(base, base, ev_draw, 0);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0], "called from - cvl_Script_scr_trace (line 7)\ncalled from - cvl_Object_oBase_Draw_0 (line 3)\n");
    EXPECT_EQ(TestGame::s_stackTraceHead, nullptr) << "every frame is unlinked on the way out";
}

TEST_F(EventDispatchTest, EventNamesForReports)
{
    struct Case {
        int type;
        int sub;
        const char* name;
    } cases[] = {
        {ev_step, 1, " Step Event1"},
        {ev_collision, oWall, " Step EventoWall"},
        {ev_alarm, 3, "Alarm Event for alarm 3"},
        {ev_keyboard, 65, "Keyboard Event for A-key Key"},
        {ev_keypress, 100, "Key Press Event for Keypad-4 Key"},
        {ev_keyrelease, 115, "Key Release Event for F4 Key"},
        {ev_mouse, 22, "Mouse Event for Joystick 1 Button 2"},
        {ev_other, 12, "Other Event: User Defined 2"},
        {ev_other, 62, "Async Event: HTTP"},
        {ev_other, 64, "Async Event: <unknown>"},
        {ev_trigger, 0, "<Unknown Event>"},
        {ev_pre_create, 0, "PreCreate Event"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Event_GetName(c.type, c.sub), c.name);
}

}  // namespace
