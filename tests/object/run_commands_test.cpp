/*
 * Tests the runner's commands for creating, changing, destroying, counting, querying and moving
 * instances, for switching rooms and for saving screenshots. A small game is built in memory as a
 * container, loaded by the fixture before each test, and driven by calling the commands directly.
 * Its life events append to one shared log, so a test can check which events ran and in what
 * order; other results are read from instance fields and from globals such as g_PendingRoom and
 * error_last. Those globals outlive a test, so SetUp puts them in a known state and TearDown
 * restores or clears several of them. Queries and moves against other instances run twice, with
 * and without the collision tree.
 */
#include "runner/object/run_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>


#include <filesystem>

#include "platform/sdl_init.h"
#include "runner/engine/room_switch.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/script/runtime_error.h"
#include "runner/object/game_globals.h"
#include "runner/object/collision.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/object.h"
#include "runner/room/room_table.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"
#include "tests/support/sprite_records.h"
#include "tests/support/test_game.h"
#include "tests/support/png_file.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/room_chunks.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

// The game of these tests: objects whose life events log what ran, a parent
// chain, solid and non-solid scenery, and three rooms in the order
// [rC, rA, rB] (so "next" is not "index + 1").
enum Object : int32_t {
    oLife = 0,   // no sprite
    oChild = 1,  // parent oLife
    oOther = 2,
    oWall = 3,   // solid
    oDecor = 4,
    oMover = 5,
    oRing = 6,   // a precise sprite, solid only on its border
    oBrick = 7,  // parent oWall, solid
    // Sizes the record list in Container(). Tests use 50, 55, 77 and 99 as objects that do not
    // exist, so the count must stay at or below 50 for them to keep their meaning.
    kObjectCount = 8,
};
// Indexes into the sprite records that Container() writes, so the order must match that of
// BlockAndRingSprites().
enum Sprite : int32_t { sBlock = 0, sRing = 1 };
// The values are positions in the room list, not places in the play order, which Container() gives
// separately in the header.
enum Room : int32_t { rA = 0, rB = 1, rC = 2 };

// The event functions are plain functions without access to the fixture, so they reach the log
// through this static. It lives as long as the process, which is why SetUp clears it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// Names only the four life events. Any other event is logged as "other", so one that runs
// unexpectedly breaks the exact log comparisons instead of passing unseen.
const char* EventName(int type)
{
    switch (type) {
    case ev_pre_create: return "pre-create";
    case ev_create: return "create";
    case ev_destroy: return "destroy";
    case ev_cleanup: return "clean-up";
    default: return "other";
    }
}

// Builds entries such as "oLife create". The object is read when the event runs, so during a
// change of object the entry shows which object the instance had at that moment.
void LogEvent(CInstance* self)
{
    Log().push_back(std::string(Object_Name(self->m_objectIndex)) + " " + EventName(Current_Event_Type));
}

// The destroy event destroys its own instance again, as game code may.
void DestroyAgain(CInstance* self, CInstance*)
{
    // Logging comes before the nested destruction: if that call ran the events again, a second
    // "oLife destroy" would appear in the log.
    LogEvent(self);
    Command_Destroy(self);
}

void Logged(CInstance* self, CInstance*) { LogEvent(self); }

// The values serve both as positions in the spec's code table and as the code numbers in the event
// records, so the two stay matched as long as both use these names.
enum Code : int32_t { cLogged, cDestroyAgain, kCodeCount };

// Binds each code number to a native function, which is what the event records of the container
// end up calling.
TestGameSpec Spec()
{
    TestGameSpec spec;
    spec.code.resize(kCodeCount);
    spec.code[cLogged].name = "cvl_Object_Logged";
    spec.code[cLogged].event = Logged;
    spec.code[cDestroyAgain].name = "cvl_Object_oLife_Destroy_0";
    spec.code[cDestroyAgain].event = DestroyAgain;
    return spec;
}

// Builds the event lists of one object, indexed by event type, with one record of subtype 0 for
// each life event. Only the destroy code varies, so oLife can destroy itself again while oOther
// just logs.
std::vector<std::vector<ObjectEventRecord>> LifeEvents(int32_t destroyCode)
{
    // There is a list for every event type; the ones not filled below stay empty, which means the
    // object has no such event.
    std::vector<std::vector<ObjectEventRecord>> lists(EVENT_TYPE_COUNT);
    lists[ev_pre_create].push_back(ObjectEventRecord{0, {cLogged}});
    lists[ev_create].push_back(ObjectEventRecord{0, {cLogged}});
    lists[ev_destroy].push_back(ObjectEventRecord{0, {destroyCode}});
    lists[ev_cleanup].push_back(ObjectEventRecord{0, {cLogged}});
    return lists;
}

// Produces the bytes of a complete game container that SetUp can load without any file from disk.
std::vector<uint8_t> Container()
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    // Resets the slot to a fresh record and returns a reference into the vector, which stays valid
    // because the vector is sized once and never grows. Calling it twice for one object would
    // discard the fields set before, so further fields are set through objects[...] instead.
    auto object = [&](Object index, const char* name) -> ObjectRecord& {
        objects[index] = ObjectRecord{};
        objects[index]->name = name;
        return *objects[index];
    };
    object(oLife, "oLife").eventLists = LifeEvents(cDestroyAgain);
    // Has no event lists of its own. It exists for the parent link, which makes its instances
    // count as oLife's.
    object(oChild, "oChild").parent = oLife;
    object(oOther, "oOther").eventLists = LifeEvents(cLogged);
    objects[oOther]->sprite = sBlock;
    object(oWall, "oWall").solid = true;
    objects[oWall]->sprite = sBlock;
    object(oDecor, "oDecor").sprite = sBlock;
    object(oMover, "oMover").sprite = sBlock;
    // The solid flag is not set here: the ring's solid border is a matter of its sprite's pixels
    // and shows only in precise queries.
    object(oRing, "oRing").sprite = sRing;
    object(oBrick, "oBrick").sprite = sBlock;
    objects[oBrick]->solid = true;
    // With a solid parent and its own solid flag, a brick is found when a query asks for oWall,
    // while a wall is not found when it asks for oBrick.
    objects[oBrick]->parent = oWall;

    std::vector<std::optional<RoomRecord>> rooms(3);
    rooms[rA] = RoomRecord{};
    rooms[rA]->name = "rA";
    rooms[rB] = RoomRecord{};
    rooms[rB]->name = "rB";
    rooms[rC] = RoomRecord{};
    rooms[rC]->name = "rC";

    ContainerWriter writer;
    Gen8Header header;
    // Makes rC the first room and rB the last. From rA the next room is rB and the previous one is
    // rC, although rC has the highest index.
    header.roomOrder = {rC, rA, rB};
    WriteGen8Chunk(writer, header);
    WriteSprtChunk(writer, false, BlockAndRingSprites());
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, 16, objects);
    WriteRoomChunk(writer, 16, rooms);
    // The names are handed over while the chunks are written, so the pool of strings comes after
    // all of them.
    writer.WriteStringPool();
    return writer.Finish();
}


}  // namespace

// Gives each test a freshly loaded game, an empty log and known values in the globals that the
// commands read and write.
class RunCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        m_game = std::make_unique<TestGame>(Spec());
        const LoadResult loaded = m_game->Load(Container());
        // A failed assertion here ends SetUp and keeps the test body from running, but TearDown
        // still runs.
        ASSERT_TRUE(loaded.ok) << "the test game should load: " << loaded.message;
        const MappedFile& copy = GameData_Get().container;
        // The room table is loaded by offset and size within the container, so the ROOM chunk is
        // looked up again in the bytes the game data holds.
        const ReadChunk rooms = ContainerReader({copy.begin(), copy.end()}).Chunk("ROOM");
        Room_Init();
        std::string error;
        ASSERT_TRUE(Room_Load(copy, static_cast<uint32_t>(rooms.data), rooms.size, &error)) << error;
        // Must follow the header's loading, since the play order comes from there; the next and
        // previous room commands depend on it.
        Room_LoadOrder(GameData_Get().header);
        m_savedRoomIndex = Run_RoomIndex;
        m_savedLastId = g_RoomLastInstanceId;
        // A fixed starting point makes ids predictable: the first instance a command creates in a
        // test gets INSTANCE_ID_FIRST + 501.
        g_RoomLastInstanceId = INSTANCE_ID_FIRST + 500;
        g_RoomDestroyedCount = 0;
        // Many tests look for a piece of text in error_last, so a message left by an earlier test
        // could satisfy them wrongly.
        error_last.clear();
        error_occurred = false;
    }
    void TearDown() override
    {
        // The fatal room cases leave the abort state set, and it would carry over into the next
        // test.
        RuntimeError_ClearAbort();
        // The room table was loaded from this game's container, so it is released while the game
        // still exists.
        Room_Free();
        m_game.reset();
        Run_RoomIndex = m_savedRoomIndex;
        g_RoomLastInstanceId = m_savedLastId;
        g_RoomDestroyedCount = 0;
    }
    // Swaps the log with an empty one, so each check sees only the events since the previous call.
    // An IsEmpty check after an earlier TakeLog therefore proves that the commands in between ran
    // no event.
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(Log());
        return log;
    }
    // Inside the fixture this name hides the enum Room, but rA, rB and rC remain usable because
    // the enum is unscoped.
    CInstanceList& Room() { return m_game->Room(); }

    std::unique_ptr<TestGame> m_game;
    // These initial values are what TearDown writes back if SetUp stops before saving the real
    // ones.
    int32_t m_savedRoomIndex = -1;
    int32_t m_savedLastId = 0;
};

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Uses no fixture, since formatting a message needs no loaded game.
TEST(CommandMessageTest, WritesThePrefixAndTheNumberInDecimal)
{
    EXPECT_STREQ(Command_Message("Creating instance for non-existing object: ", 12),
                 "Creating instance for non-existing object: 12");
    EXPECT_STREQ(Command_Message("Unexisting room number: ", -7), "Unexisting room number: -7");
}

// ---- Instance life ------------------------------------------------------

TEST_F(RunCommandsTest, CreateRunsPreCreateThenCreateOnANewRoomInstance)
{
    CInstance* instance = Command_Create(oLife, 10.0f, 20.0f);
    ASSERT_NE(instance, nullptr);
    EXPECT_THAT(TakeLog(), ElementsAre("oLife pre-create", "oLife create"));
    EXPECT_EQ(instance->m_id, INSTANCE_ID_FIRST + 501) << "a new instance takes the next instance id";
    EXPECT_EQ(Instance_Find(instance->m_id), instance) << "the new instance is in the id map";
    EXPECT_TRUE(Room().Contains(instance)) << "the new instance is in the room";
    EXPECT_EQ(instance->m_x, 10.0f);
    EXPECT_EQ(instance->m_y, 20.0f);

    CInstance* deep = Command_CreateDepth(oOther, 0.0f, 0.0f, -40);
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(deep->m_depth, -40.0f) << "instance_create_depth places the instance at the depth asked for";
    EXPECT_THAT(TakeLog(), ElementsAre("oOther pre-create", "oOther create"));
}

TEST_F(RunCommandsTest, CreatingAMissingObjectReportsAndTouchesNothing)
{
    const int32_t lastId = g_RoomLastInstanceId;
    // The two calls cover both ends of the range: 77 lies past the last object and -1 before the
    // first. Each message carries its own number, so the second check cannot pass on the first
    // call's text.
    EXPECT_EQ(Command_Create(77, 0.0f, 0.0f), nullptr);
    EXPECT_THAT(error_last, HasSubstr("Creating instance for non-existing object: 77"));
    EXPECT_EQ(Command_CreateDepth(-1, 0.0f, 0.0f, 0), nullptr);
    EXPECT_THAT(error_last, HasSubstr("Creating instance for non-existing object: -1"));
    EXPECT_EQ(Room().m_count, 0) << "no instance may enter the room";
    EXPECT_EQ(g_RoomLastInstanceId, lastId) << "no instance id may be used up";
    EXPECT_THAT(TakeLog(), IsEmpty()) << "no event may run";
    EXPECT_EQ(g_PendingRoom, -1) << "the report is not fatal";
}

TEST_F(RunCommandsTest, LayerCreationFindsNoLayerInARoomWithoutLayers)
{
    // Creation by layer id quietly returns null when the layer is not there, whereas creation by
    // layer name below raises a runtime error that ends the game.
    EXPECT_EQ(Command_CreateLayer(oLife, 0.0f, 0.0f, 3), nullptr);
    EXPECT_EQ(Room().m_count, 0);
    EXPECT_THAT(TakeLog(), IsEmpty());

    // The error would end the game, so the command runs inside a capture that hands the error back
    // for checking.
    EndingErrorCapture capture;
    auto ended = capture.Run([] { Command_CreateLayerByName(oLife, 0.0f, 0.0f, "Instances"); });
    ASSERT_TRUE(ended.has_value()) << "a layer name that names no layer is a runtime error";
    EXPECT_THAT(ended->what(), HasSubstr("instance_create_layer :: specified layer \"Instances\" does not exist"));
    EXPECT_EQ(Room().m_count, 0);
}

TEST_F(RunCommandsTest, DestroyRunsDestroyAndCleanUpOnceAndMarksTheInstance)
{
    // The test game's own Create runs no life events, so the log starts with what Command_Destroy
    // does.
    CInstance* instance = m_game->Create(oLife);
    Command_Destroy(instance);
    // The destroy event's own Command_Destroy of its instance does nothing.
    EXPECT_THAT(TakeLog(), ElementsAre("oLife destroy", "oLife clean-up"));
    EXPECT_TRUE(instance->m_markedDestroyed);
    EXPECT_EQ(g_RoomDestroyedCount, 1);
    EXPECT_TRUE(Room().Contains(instance)) << "the room removes destroyed instances itself, between stages";

    Command_Destroy(instance);
    EXPECT_THAT(TakeLog(), IsEmpty()) << "a second destruction runs no event";
    EXPECT_EQ(g_RoomDestroyedCount, 1) << "a second destruction is not counted";
    // No check follows, because the only demand is that the call returns for a null instance.
    Command_Destroy(nullptr);
}

TEST_F(RunCommandsTest, ChangeObjectRunsTheOldObjectsEndAndTheNewObjectsStart)
{
    CInstance* instance = m_game->Create(oOther);
    Command_ChangeObject(instance, oLife, true);
    EXPECT_THAT(TakeLog(), ElementsAre("oOther destroy", "oOther clean-up", "oLife pre-create", "oLife create"));
    EXPECT_EQ(instance->m_objectIndex, oLife);
    EXPECT_FALSE(instance->m_markedDestroyed) << "a change is not a destruction";

    Command_ChangeObject(instance, oOther, false);
    EXPECT_THAT(TakeLog(), IsEmpty()) << "without events only the object changes";
    EXPECT_EQ(instance->m_objectIndex, oOther);

    // If the command did not compare the objects first, this call would log four events: oOther's
    // destroy and clean-up, then its pre-create and create.
    Command_ChangeObject(instance, oOther, true);
    EXPECT_THAT(TakeLog(), IsEmpty()) << "changing into its own object runs nothing";

    Command_ChangeObject(instance, 99, true);
    EXPECT_THAT(error_last, HasSubstr("Asking to change into non-existing object: 99"));
    EXPECT_EQ(instance->m_objectIndex, oOther);
    EXPECT_THAT(TakeLog(), IsEmpty());

    // An instance being destroyed does not get its end events a second time.
    instance->m_destroying = true;
    Command_ChangeObject(instance, oLife, true);
    EXPECT_THAT(TakeLog(), ElementsAre("oLife pre-create", "oLife create"));
}

TEST_F(RunCommandsTest, SettingAMissingSpriteReportsAndKeepsTheSprite)
{
    CInstance* instance = m_game->Create(oLife);
    // Sets a known value to compare with, so an index of 42 written in spite of the error would be
    // noticed.
    instance->m_spriteIndex = -1;
    Command_SetSprite(instance, 42);
    EXPECT_THAT(error_last, HasSubstr("Setting instance to non-existing sprite: 42"));
    EXPECT_EQ(instance->m_spriteIndex, -1);
}

// ---- Rooms and the game -------------------------------------------------

TEST_F(RunCommandsTest, GotoRoomAsksForTheRoomAndResetsTheTransition)
{
    // Starts from a value other than 0, so that the reset by the command can be seen.
    Runner_GameGlobals().transitionKind = 5;
    Command_GotoRoom(rB);
    EXPECT_EQ(g_PendingRoom, rB);
    EXPECT_EQ(Runner_GameGlobals().transitionKind, 0);
    EXPECT_FALSE(error_occurred);
}

TEST_F(RunCommandsTest, RoomNavigationFollowsTheRoomOrder)
{
    Run_RoomIndex = rA;  // order rC, rA, rB
    Command_NextRoom();
    EXPECT_EQ(g_PendingRoom, rB) << "the room after rA in the order";
    // The commands only record a request in g_PendingRoom and leave Run_RoomIndex alone. The
    // answer is therefore still counted from rA and gives rC; counted from the rB just asked for,
    // it would be rA.
    Command_PreviousRoom();
    EXPECT_EQ(g_PendingRoom, rC) << "the room before rA in the order";
    Command_RestartRoom();
    EXPECT_EQ(g_PendingRoom, rA);
    EXPECT_FALSE(error_occurred);
    // Ending and restarting go through the same variable with reserved values in place of a room
    // index, and each new request replaces the one before.
    Command_EndGame();
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_END_GAME);
    Command_RestartGame();
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_RESTART);
}

struct FatalRoomCase {
    const char* what;
    int32_t current;
    // A plain function pointer, so the commands without arguments fit directly, and
    // Command_GotoRoom is wrapped in a lambda that captures nothing.
    void (*command)();
    const char* message;
};

TEST_F(RunCommandsTest, RoomNavigationPastTheOrderIsFatalAndQuits)
{
    // "Last" and "first" refer to the play order rC, rA, rB, so the first two cases start from rB
    // and rC rather than from the highest and lowest index.
    const FatalRoomCase cases[] = {
        {"next after the last room", rB, Command_NextRoom, "Moving to next room after the last room."},
        {"previous before the first room", rC, Command_PreviousRoom, "Moving to previous room before the first room."},
        {"a room that does not exist", rA, [] { Command_GotoRoom(9); }, "Unexisting room number: 9"},
    };
    for (const FatalRoomCase& c : cases) {
        // Each case leaves an abort, a message and a quit request behind. Without clearing all
        // three, a later case could pass on the results of the one before.
        RuntimeError_ClearAbort();
        error_last.clear();
        g_PendingRoom = -1;
        Run_RoomIndex = c.current;
        c.command();
        EXPECT_THAT(error_last, HasSubstr(c.message)) << c.what;
        EXPECT_TRUE(RuntimeError_Aborted()) << c.what << " is fatal";
        EXPECT_EQ(g_PendingRoom, ROOM_PENDING_QUIT) << c.what << " quits at the end of the frame";
    }
}

// ---- Counting and distances ---------------------------------------------

TEST_F(RunCommandsTest, InstanceNumberCountsLiveInstancesOfTheTarget)
{
    CInstance* life = m_game->Create(oLife);
    CInstance* child = m_game->Create(oChild);
    CInstance* gone = m_game->Create(oLife);
    CInstance* asleep = m_game->Create(oOther);
    m_game->Create(oOther);
    // Set directly rather than through Command_Destroy, so no events run and only the flag decides
    // whether the instance counts.
    gone->m_markedDestroyed = true;
    asleep->SetDeactivated(true);

    // Five instances exist, less one destroyed and one deactivated, which leaves life, child and
    // the second oOther. For oLife the count is life and child, as gone is skipped.
    EXPECT_EQ(Command_InstanceNumber(-3), 3) << "all: the live instances of the room";
    EXPECT_EQ(Command_InstanceNumber(oLife), 2) << "an object counts its descendants' instances";
    EXPECT_EQ(Command_InstanceNumber(oChild), 1);
    EXPECT_EQ(Command_InstanceNumber(oOther), 1);
    EXPECT_EQ(Command_InstanceNumber(child->m_id), 1);
    EXPECT_EQ(Command_InstanceNumber(gone->m_id), 0) << "a destroyed instance is not counted";
    EXPECT_EQ(Command_InstanceNumber(asleep->m_id), 0) << "a deactivated instance is not counted";
    EXPECT_EQ(Command_InstanceNumber(55), 0) << "no such object";
    EXPECT_EQ(Command_InstanceNumber(INSTANCE_ID_FIRST + 9999), 0) << "no such instance";
    (void)life;
}

TEST_F(RunCommandsTest, InstanceNumberCountsAnInstanceChangedIntoTheObjectWithinTheStage)
{
    CInstance* instance = m_game->Create(oLife);
    Command_ChangeObject(instance, oOther, false);
    EXPECT_EQ(Command_InstanceNumber(oOther), 1) << "the changed instance already counts for its new object";
    EXPECT_EQ(Command_InstanceNumber(oLife), 1) << "the object it left counts it until the stage ends";
    // Changing the object adds the instance to the new object's list at once but leaves it in the
    // old one. This call, which ends the stage, removes the stale entry, so the count for oLife
    // falls from 1 to 0.
    UpdateActiveLists();
    EXPECT_EQ(Command_InstanceNumber(oOther), 1);
    EXPECT_EQ(Command_InstanceNumber(oLife), 0);
}

TEST_F(RunCommandsTest, NearestAndFurthestKeepTheFirstOfEqualDistances)
{
    // From the origin a and b are 10 away, and c and d are 30 away. The ties are settled by
    // creation order, so reordering these lines changes the expected results.
    CInstance* a = m_game->Create(oLife, 10.0f, 0.0f);
    CInstance* b = m_game->Create(oOther, -10.0f, 0.0f);
    CInstance* c = m_game->Create(oOther, 0.0f, 30.0f);
    CInstance* d = m_game->Create(oChild, 0.0f, -30.0f);
    EXPECT_EQ(Command_InstanceNearest(0.0f, 0.0f, -3), a) << "a and b are equally near; a comes first";
    EXPECT_EQ(Command_InstanceFurthest(0.0f, 0.0f, -3), c) << "c and d are equally far; c comes first";
    EXPECT_EQ(Command_InstanceNearest(0.0f, 0.0f, oOther), b);
    // Measured from (1, 0), a is 9 away and d about 30.02. c is just as far as d but is an oOther,
    // so it is not considered.
    EXPECT_EQ(Command_InstanceFurthest(1.0f, 0.0f, oLife), d) << "oLife's list holds its child's instance";
    // Differs from Command_InstanceNumber, which does accept an instance id.
    EXPECT_EQ(Command_InstanceNearest(0.0f, 0.0f, a->m_id), nullptr) << "an instance id is not a target here";
    EXPECT_EQ(Command_InstanceFurthest(0.0f, 0.0f, a->m_id), nullptr);
    a->m_markedDestroyed = true;
    EXPECT_EQ(Command_InstanceNearest(0.0f, 0.0f, -3), b) << "destroyed instances are passed over";
    EXPECT_EQ(Command_InstanceNearest(0.0f, 0.0f, oWall), nullptr) << "an object without instances";
}

// ---- Position moves that need no other instance --------------------------

TEST_F(RunCommandsTest, SnapGoesToTheNearestMultipleWithHalvesToEven)
{
    struct Case {
        // Each coordinate is divided by its grid size, rounded and multiplied back: 17 / 10 = 1.7
        // gives 2, so 20, and -15 / 10 = -1.5 gives -2, so -20. Likewise 5 / 10 = 0.5 rounds to
        // the even 0. A grid size of zero or less leaves its coordinate as it was.
        float x, y, hsnap, vsnap, expectedX, expectedY;
    } const cases[] = {
        {17.0f, 23.0f, 10.0f, 10.0f, 20.0f, 20.0f},
        {15.0f, 25.0f, 10.0f, 10.0f, 20.0f, 20.0f},  // 1.5 -> 2, 2.5 -> 2
        {-15.0f, 5.0f, 10.0f, 10.0f, -20.0f, 0.0f},
        {17.0f, 23.0f, 0.0f, -4.0f, 17.0f, 23.0f},   // no grid: unchanged
        {7.5f, 3.0f, 2.5f, 2.0f, 7.5f, 4.0f},
    };
    CInstance* instance = m_game->Create(oMover);
    for (const Case& c : cases) {
        instance->SetPosition(c.x, c.y);
        Command_MoveSnap(instance, c.hsnap, c.vsnap);
        EXPECT_EQ(instance->m_x, c.expectedX) << "x " << c.x << " on a grid of " << c.hsnap;
        EXPECT_EQ(instance->m_y, c.expectedY) << "y " << c.y << " on a grid of " << c.vsnap;
    }
}

TEST_F(RunCommandsTest, WrapMovesAnInstanceLeavingTheRoomToTheOtherSide)
{
    // The room is 640 x 480; the mover's sprite is 16 x 16 (w and h below).
    struct Case {
        // An instance wraps only if it is outside and its speed carries it further out.
        // Vertically, -1 becomes 480 - 1 + 16 = 495, and 500 becomes 500 - 480 - 16 = 4. Placing
        // it a full sprite size beyond the edge lets it come in from out of view.
        float x, y, hspeed, vspeed;
        bool horizontal, vertical;
        float xscale;
        float expectedX, expectedY;
    } const cases[] = {
        {-5.0f, 10.0f, -2.0f, 0.0f, true, true, 1.0f, 651.0f, 10.0f},     // 640 + x + w
        {-5.0f, 10.0f, -2.0f, 0.0f, true, true, 2.0f, 667.0f, 10.0f},     // w doubles with the scale
        {645.0f, 10.0f, 3.0f, 0.0f, true, false, 1.0f, -11.0f, 10.0f},    // x - 640 - w
        {640.0f, 10.0f, 3.0f, 0.0f, true, false, 1.0f, -16.0f, 10.0f},    // the room's width is outside
        {645.0f, 10.0f, -3.0f, 0.0f, true, false, 1.0f, 645.0f, 10.0f},   // moving back in: stays
        {10.0f, -1.0f, 0.0f, -1.0f, true, true, 1.0f, 10.0f, 495.0f},
        {10.0f, 500.0f, 0.0f, 1.0f, false, true, 1.0f, 10.0f, 4.0f},
        {10.0f, 500.0f, 0.0f, 1.0f, true, false, 1.0f, 10.0f, 500.0f},    // vertical not asked
    };
    CInstance* instance = m_game->Create(oMover);
    for (const Case& c : cases) {
        // The one instance serves all cases, so every value a case depends on is set again;
        // otherwise the x scale of 2 from the second case would spoil the third.
        instance->SetPosition(c.x, c.y);
        instance->SetImageXScale(c.xscale);
        instance->m_hspeed = c.hspeed;
        instance->m_vspeed = c.vspeed;
        Command_MoveWrap(instance, c.horizontal, c.vertical);
        EXPECT_EQ(instance->m_x, c.expectedX) << "from (" << c.x << ", " << c.y << ") at x scale " << c.xscale;
        EXPECT_EQ(instance->m_y, c.expectedY) << "from (" << c.x << ", " << c.y << ") at x scale " << c.xscale;
    }
}

// ---- Screenshots --------------------------------------------------------

TEST_F(RunCommandsTest, ScreenshotWritesTheBackBufferAsAPngOfTheWindowSize)
{
    TempWorld world;
    // The cases before the window is opened come first, because the second one depends on there
    // being no back buffer to read.
    Command_SaveScreenshot("");
    EXPECT_THAT(error_last, HasSubstr("Trying to save screen to empty image file name."));
    Command_SaveScreenshot("before.png");
    EXPECT_FALSE(std::filesystem::exists(world.save + "before.png")) << "without a window the read fails and nothing is written";

    // The order matters: the device is set up on the window's handle, and the frame must be
    // started before it is cleared and read. Both are given 32 x 24, the size the PNG must have.
    ASSERT_TRUE(GR_Window_Create(32, 24)) << "the main window opens on the offscreen driver";
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 32, 24, 0));
    Start_Frame();
    GR_D3D_Clear(0xFFFF8000u, 1.0f, 0, 7);  // 0xBBGGRR: blue 255, green 128, red 0
    Command_SaveScreenshot("shots/frame.png");
    // The window is closed before the file is read, so the pixels checked below can come only from
    // the PNG.
    GR_Window_Destroy();
    GR_Window_Reset();
    Platform_Shutdown();

    PngPixels image;
    ASSERT_TRUE(ReadPngFile(world.save + "shots/frame.png", image)) << "the screenshot is a PNG in the save area";
    const std::vector<uint8_t>& pixels = image.rgba;
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
    // Checks the first and last pixel. With four bytes each, 32 x 24 pixels take 3072 bytes, so
    // the last one starts at 3068.
    for (size_t at : {size_t{0}, pixels.size() - 4}) {
        EXPECT_EQ(pixels[at], 0) << "red, with red and blue in file order";
        EXPECT_EQ(pixels[at + 1], 128) << "green";
        EXPECT_EQ(pixels[at + 2], 255) << "blue";
    }
}

// ---- Queries and moves against other instances ---------------------------

// Each case runs with the lists scanned and with the collision tree.
class RunCommandsQueryTest : public RunCommandsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        RunCommandsTest::SetUp();
        // Chosen after the game is loaded but before any instance is made, so that instances
        // created through Make are entered in the tree when it is in use.
        g_UseCollisionTree = GetParam();
    }
    void TearDown() override
    {
        // The tree refers to the room's instances, so it is freed before the base class tears the
        // game down. The flag is cleared so that the other tests run without the tree.
        Collision_FreeTree();
        g_UseCollisionTree = false;
        RunCommandsTest::TearDown();
    }
    // Created by the room, which enters the instance in the collision tree.
    static CInstance* Make(int32_t object, float x, float y) { return Run_Room->CreateInstance(x, y, object); }
};

// Runs each test first with false and then with true, and ends its name in Scan or Tree, so a
// failure shows which way of searching is at fault.
INSTANTIATE_TEST_SUITE_P(ScanAndTree, RunCommandsQueryTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Tree" : "Scan"; });

TEST_P(RunCommandsQueryTest, PlaceFreeIgnoresNonSolidInstancesWherePlaceEmptyDoesNot)
{
    CInstance* mover = Make(oMover, 0.0f, 0.0f);
    // Covers 8..23 in both directions and so overlaps the mover, which covers 0..15.
    Make(oDecor, 8.0f, 8.0f);
    Make(oWall, 100.0f, 0.0f);
    EXPECT_TRUE(Command_PlaceFree(mover, 0.0f, 0.0f)) << "overlapping only a non-solid instance is free";
    EXPECT_FALSE(Command_PlaceEmpty(mover, 0.0f, 0.0f)) << "but not empty";
    EXPECT_FALSE(Command_PlaceFree(mover, 90.0f, 0.0f)) << "at x 90 the mover overlaps the solid wall at 100";
    EXPECT_TRUE(Command_PlaceFree(mover, 84.0f, 0.0f)) << "at x 84 the mover ends at 99, before the wall";
    EXPECT_TRUE(Command_PlaceEmpty(mover, 40.0f, 40.0f));
    EXPECT_EQ(mover->m_x, 0.0f) << "the trial position is taken back";
    EXPECT_EQ(mover->m_y, 0.0f);
}

TEST_P(RunCommandsQueryTest, InstancePlaceFindsTheTargetByObjectAncestorOrId)
{
    CInstance* mover = Make(oMover, 0.0f, 0.0f);
    CInstance* wall = Make(oWall, 100.0f, 0.0f);
    CInstance* brick = Make(oBrick, 200.0f, 0.0f);
    // At x 195 the mover covers 195..210 and meets only the brick at 200..215; at x 95 it covers
    // 95..110 and meets only the wall at 100..115.
    EXPECT_EQ(Command_InstancePlace(mover, 195.0f, 0.0f, oWall), brick) << "a brick is a kind of wall";
    EXPECT_EQ(Command_InstancePlace(mover, 195.0f, 0.0f, oBrick), brick);
    EXPECT_EQ(Command_InstancePlace(mover, 95.0f, 0.0f, oBrick), nullptr) << "a wall is not a brick";
    EXPECT_EQ(Command_InstancePlace(mover, 95.0f, 0.0f, wall->m_id), wall);
    EXPECT_EQ(Command_InstancePlace(mover, 95.0f, 0.0f, brick->m_id), nullptr);
    EXPECT_EQ(Command_InstancePlace(mover, 95.0f, 0.0f, 99), nullptr) << "no such object";
    EXPECT_EQ(Command_InstancePlace(mover, 95.0f, 0.0f, -3), wall);
    EXPECT_TRUE(Command_PlaceMeeting(mover, oWall, 95.0f, 0.0f));
    EXPECT_FALSE(Command_PlaceMeeting(mover, oWall, 40.0f, 0.0f));
    EXPECT_EQ(Command_InstancePlace(mover, 0.0f, 0.0f, mover->m_id), nullptr) << "self never meets itself";
    // The brick stays in the room, merely marked, so the query itself has to pass over marked
    // instances.
    Command_Destroy(brick);
    EXPECT_EQ(Command_InstancePlace(mover, 195.0f, 0.0f, oWall), nullptr) << "a destroyed brick is not met";
}

TEST_P(RunCommandsQueryTest, ShapeQueriesFindTheInstanceTheShapeTouches)
{
    CInstance* wall = Make(oWall, 100.0f, 0.0f);  // covers 100..115 x 0..15
    CInstance* ring = Make(oRing, 0.0f, 100.0f);  // solid only on its border
    // The last two arguments of each query ask for a precise test and for leaving out the caller.
    // The point (8, 108) is pixel (8, 8) of the ring, in its hole, while (0, 108) is pixel (0, 8),
    // on its border. The ellipse is centred on (100, 0), the wall's corner.
    struct Case {
        const char* what;
        CInstance* (*query)(CInstance* self);
        CInstance* expected;
    } const cases[] = {
        {"a rectangle reaching into the wall", [](CInstance*) { return Command_CollisionRectangle(nullptr, 90, 5, 101, 6, -3, false, false); }, wall},
        {"the same rectangle given by its other corners", [](CInstance*) { return Command_CollisionRectangle(nullptr, 101, 6, 90, 5, -3, false, false); }, wall},
        {"a rectangle stopping short of the wall", [](CInstance*) { return Command_CollisionRectangle(nullptr, 90, 5, 99, 6, oWall, false, false); }, nullptr},
        {"a line across the wall", [](CInstance*) { return Command_CollisionLine(nullptr, 0, 8, 300, 8, -3, false, false); }, wall},
        {"a line above the wall", [](CInstance*) { return Command_CollisionLine(nullptr, 0, -4, 300, -4, -3, false, false); }, nullptr},
        {"an ellipse over the wall's corner", [](CInstance*) { return Command_CollisionEllipse(nullptr, 95, -5, 105, 5, oWall, false, false); }, wall},
        {"a point inside the ring's box, imprecisely", [](CInstance*) { return Command_CollisionPoint(nullptr, 8, 108, -3, false, false); }, ring},
        {"a point in the ring's hole, precisely", [](CInstance*) { return Command_CollisionPoint(nullptr, 8, 108, -3, true, false); }, nullptr},
        {"a point on the ring's border, precisely", [](CInstance*) { return Command_CollisionPoint(nullptr, 0, 108, -3, true, false); }, ring},
        {"the ring itself, not me", [](CInstance* self) { return Command_CollisionPoint(self, 0, 108, -3, true, true); }, nullptr},
        {"a rectangle in the ring's hole, precisely", [](CInstance*) { return Command_CollisionRectangle(nullptr, 4, 104, 10, 110, oRing, true, false); }, nullptr},
        {"a rectangle over the ring's border, precisely", [](CInstance*) { return Command_CollisionRectangle(nullptr, 4, 104, 20, 110, oRing, true, false); }, ring},
    };
    // The ring is passed as self to every case, but only the "not me" case uses it; the others
    // query with a null instance.
    for (const Case& c : cases) EXPECT_EQ(c.query(ring), c.expected) << c.what;
}

TEST_P(RunCommandsQueryTest, PositionCommandsActOnEveryInstanceUnderThePoint)
{
    CInstance* other = Make(oOther, 0.0f, 0.0f);
    CInstance* decor = Make(oDecor, 8.0f, 8.0f);
    CInstance* wall = Make(oWall, 100.0f, 0.0f);
    CInstance* ring = Make(oRing, 0.0f, 100.0f);
    // The point lies in both other (0..15) and decor (8..23), and other was created first.
    EXPECT_EQ(Command_InstancePosition(10.0f, 10.0f, -3), other) << "the first instance under the point";
    EXPECT_EQ(Command_InstancePosition(10.0f, 10.0f, oDecor), decor);
    EXPECT_FALSE(Command_PositionMeeting(8.0f, 108.0f, -3)) << "a point in the ring's hole meets nothing";
    EXPECT_TRUE(Command_PositionMeeting(105.0f, 5.0f, oWall));

    // Both instances under the point are destroyed, but only oOther has life events, so decor
    // leaves nothing in the log.
    Command_PositionDestroy(10.0f, 10.0f);
    EXPECT_TRUE(other->m_markedDestroyed);
    EXPECT_TRUE(decor->m_markedDestroyed);
    EXPECT_FALSE(wall->m_markedDestroyed);
    EXPECT_FALSE(ring->m_markedDestroyed);
    EXPECT_THAT(TakeLog(), ElementsAre("oOther destroy", "oOther clean-up"));
    Command_PositionDestroy(10.0f, 10.0f);
    EXPECT_THAT(TakeLog(), IsEmpty()) << "instances already destroyed are not destroyed again";

    // The wall has no events of its own, so only the start events of its new object are logged.
    Command_PositionChange(105.0f, 5.0f, oOther, true);
    EXPECT_EQ(wall->m_objectIndex, oOther);
    EXPECT_THAT(TakeLog(), ElementsAre("oOther pre-create", "oOther create"));
    Command_PositionChange(0.0f, 100.0f, 50, true);
    EXPECT_THAT(error_last, HasSubstr("Asking to change into non-existing object: 50"));
    EXPECT_EQ(ring->m_objectIndex, oRing);
}

TEST_P(RunCommandsQueryTest, MoveContactStopsBeforeWhatItWouldTouch)
{
    CInstance* mover = Make(oMover, 0.0f, 0.0f);
    Make(oWall, 50.0f, 0.0f);
    Make(oDecor, 40.0f, 0.0f);
    // The arguments are direction, maximum distance and whether non-solid instances count; a
    // maximum of 0 means no limit was given. The mover is 16 wide, so at 34 it covers 34..49, just
    // short of the wall at 50. For the decoration at 40 the same sum gives 24.
    Command_MoveContact(mover, 0.0f, 0.0f, false);
    EXPECT_EQ(mover->m_x, 34.0f) << "against solid instances the mover passes the decoration and stops at the wall";

    mover->SetPosition(0.0f, 0.0f);
    Command_MoveContact(mover, 0.0f, 0.0f, true);
    EXPECT_EQ(mover->m_x, 24.0f) << "against all instances it stops at the decoration";

    mover->SetPosition(0.0f, 0.0f);
    Command_MoveContact(mover, 0.0f, 10.0f, false);
    EXPECT_EQ(mover->m_x, 10.0f) << "a maximum of 10 moves at most 10 pixels";

    mover->SetPosition(0.0f, 0.0f);
    Command_MoveContact(mover, 180.0f, 0.0f, false);
    EXPECT_EQ(mover->m_x, -1000.0f) << "with no maximum and nothing in the way, 1000 pixels";
    // Only near 0, since the step for 180 degrees may carry a small rounding error in y.
    EXPECT_NEAR(mover->m_y, 0.0f, 0.001f);

    // Here the mover covers 45..60 and already overlaps the wall, so it stays even though the way
    // to the left would lead it out.
    mover->SetPosition(45.0f, 0.0f);
    Command_MoveContact(mover, 180.0f, 0.0f, false);
    EXPECT_EQ(mover->m_x, 45.0f) << "a mover that already touches the wall does not move";
}

TEST_P(RunCommandsQueryTest, MoveOutsideLeavesWhatItOverlaps)
{
    CInstance* mover = Make(oMover, 45.0f, 0.0f);
    Make(oWall, 50.0f, 0.0f);
    // Moving 5 to the left puts the mover at 40..55, still over the wall at 50. The result is
    // false, yet the distance covered is kept, and the next call goes on from 40 for 6 more
    // pixels.
    EXPECT_FALSE(Command_MoveOutside(mover, 180.0f, 5.0f, false)) << "5 pixels are not enough";
    EXPECT_EQ(mover->m_x, 40.0f);
    EXPECT_TRUE(Command_MoveOutside(mover, 180.0f, 0.0f, false));
    EXPECT_EQ(mover->m_x, 34.0f) << "it stops at the first free place";
}

TEST_P(RunCommandsQueryTest, BounceTurnsTheMotionAwayFromWhatItMeets)
{
    CInstance* mover = Make(oMover, 30.0f, 0.0f);
    Make(oWall, 50.0f, 0.0f);   // straight ahead
    Make(oWall, 50.0f, 40.0f);  // ahead and below a mover at y 20

    // One step of 5 takes the mover to 35..50, which touches the wall's first column at 50.
    mover->SetHSpeed(5.0f);
    mover->SetVSpeed(0.0f);
    Command_MoveBounce(mover, false, false);
    EXPECT_EQ(mover->m_hspeed, -5.0f) << "blocked ahead: the horizontal motion turns back";
    EXPECT_EQ(mover->m_vspeed, 0.0f);

    // From (30, 20) a step right covers 35..50 x 20..35, between the two walls, and a step down
    // covers x 30..45, left of both. Only the combined step, 35..50 x 25..40, touches the lower
    // wall, at its corner (50, 40).
    mover->SetPosition(30.0f, 20.0f);
    mover->SetHSpeed(5.0f);
    mover->SetVSpeed(5.0f);
    Command_MoveBounce(mover, false, false);
    EXPECT_EQ(mover->m_hspeed, -5.0f) << "only the diagonal is blocked: both components turn back";
    EXPECT_EQ(mover->m_vspeed, -5.0f);

    mover->SetPosition(30.0f, 20.0f);
    mover->SetHSpeed(-5.0f);
    mover->SetVSpeed(-2.0f);
    Command_MoveBounce(mover, false, false);
    EXPECT_EQ(mover->m_hspeed, -5.0f) << "nothing in the way: unchanged";
    EXPECT_EQ(mover->m_vspeed, -2.0f);

    // Advanced: head-on, the first free directions are 90 degrees either side.
    mover->SetPosition(34.0f, 0.0f);
    // Drops the motion of (-5, -2) left by the case before, so that the mover then heads straight
    // right at speed 5.
    mover->SetSpeed(0.0f);
    mover->SetDirection(0.0f);
    mover->SetSpeed(5.0f);
    Command_MoveBounce(mover, true, false);
    EXPECT_NEAR(mover->m_direction, 180.0f, 0.001f) << "head-on into the wall the mover turns back";

    // At y 100 the mover is well below both walls, the lower of which ends at 55, so a step of 5
    // meets nothing.
    mover->SetPosition(34.0f, 100.0f);
    mover->SetDirection(30.0f);
    Command_MoveBounce(mover, true, false);
    EXPECT_NEAR(mover->m_direction, 30.0f, 0.001f) << "in the open the direction stays";
}

TEST_F(RunCommandsTest, MoveTowardsPointAimsAtThePointAtTheGivenSpeed)
{
    CInstance* mover = m_game->Create(oMover, 0.0f, 0.0f);
    // The point is 50 away, so the speed of 10 splits into 30 / 50 * 10 = 6 and 40 / 50 * 10 = 8.
    // Since y grows downwards while directions turn counter-clockwise, the angle is 360 - 53.13 =
    // 306.87.
    Command_MoveTowardsPoint(mover, 30.0f, 40.0f, 10.0f);
    EXPECT_NEAR(mover->m_hspeed, 6.0f, 1e-4);
    EXPECT_NEAR(mover->m_vspeed, 8.0f, 1e-4);
    EXPECT_NEAR(mover->m_speed, 10.0f, 1e-4);
    EXPECT_NEAR(mover->m_direction, 306.8699f, 1e-3) << "down and to the right";
}
