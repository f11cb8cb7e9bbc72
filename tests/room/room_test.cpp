/*
 * Tests a live room copied straight from a table room, with no game started and therefore no
 * events run. CopyFrom makes the instances, and the tests then deactivate, destroy or delete them.
 * An instance is also reachable through the global id lookup and its object's list, so the checks
 * cover those along with the room's own lists.
 */
#include "runner/room/room.h"

#include "runner/object/object.h"
#include "runner/asset/object_table.h"
#include "tests/room/room_fixture.h"

using namespace roomgame;

TEST_F(RoomGameTest, InstantiatingATemplateCreatesItsInstancesWithoutEvents)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    // The record with object -1 sits in the middle, so skipping it must not stop or reorder the
    // records after it. The last record's colour 0x80102030 splits into blend 0x102030 and alpha
    // 0x80, which is 128 / 255 or about 0.5.
    rooms[rStart]->instances = {RoomInstanceRecord{1, 1, oLogger, 100}, RoomInstanceRecord{2, 2, -1, 999},
                                RoomInstanceRecord{3, 3, oLogger, 101},
                                RoomInstanceRecord{4, 4, oKeeper, 102, -1, 2.0f, 0.5f, 0x80102030, 45.0f, -1}};
    rooms[rStart]->tiles = {RoomTileRecordData{8, 9, 0, 0, 0, 16, 16, 1000, 10000001, 1.0f, 1.0f, 0xFF0000FF}};
    Load(rooms, {0});
    CRoom live;
    live.CopyFrom(Room_Data(rStart), true);
    EXPECT_EQ(live.m_pendingCreationIds, (std::vector<int32_t>{100, 101, 102}))
        << "ids in template order; the record with object -1 makes nothing";
    EXPECT_EQ(live.m_active.m_count, 3);
    EXPECT_TRUE(TakeLog().empty()) << "instantiation runs no event";
    const CInstance* scaled = Instance_Find(102);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->m_imageXScale, 2.0f);
    EXPECT_EQ(scaled->m_imageBlend, 0x102030u);
    EXPECT_FLOAT_EQ(scaled->m_imageAlpha, 128.0f / 255.0f);
    EXPECT_EQ(scaled->m_imageAngle, 45.0f);
    EXPECT_TRUE(Object_Data(oKeeper)->m_instances.Contains(scaled)) << "the instance joins its object's list";
    ASSERT_EQ(live.m_tiles.size(), 1u);
    EXPECT_EQ(live.m_tiles[0].depth, 1000.0f);
    // The tile colour 0xFF0000FF splits the same way: the low three bytes give the blend and the
    // top byte, 255, gives an alpha of 1.
    EXPECT_EQ(live.m_tiles[0].blend, 0x0000FF);
    EXPECT_EQ(live.m_tiles[0].alpha, 1.0f);
    live.DeleteAllInstances();
    EXPECT_EQ(Instance_Find(100), nullptr) << "deleted instances leave the id map";
}

TEST_F(RoomGameTest, DeactivatedInstancesMoveBetweenTheListsAndLeaveTheirObject)
{
    CRoom live;
    live.CopyFrom(Room_Data(rStart), true);
    CInstance* logger = Instance_Find(kLoggerId);
    logger->SetDeactivated(true);
    // One call works in both directions, following each instance's flag. Here it leaves the active
    // list and its object's list but stays in the id lookup; once the flag is cleared, the second
    // call must restore both memberships.
    live.MoveDeactivatedInstances();
    EXPECT_EQ(live.m_active.m_count, 1);
    EXPECT_EQ(live.m_deactivated.m_first, logger);
    EXPECT_FALSE(Object_Data(oLogger)->m_instances.Contains(logger));
    EXPECT_EQ(Instance_Find(kLoggerId), logger) << "a deactivated instance is still found by id";
    logger->SetDeactivated(false);
    live.MoveDeactivatedInstances();
    EXPECT_EQ(live.m_active.m_count, 2);
    EXPECT_EQ(live.m_deactivated.m_count, 0);
    EXPECT_TRUE(Object_Data(oLogger)->m_instances.Contains(logger));
}

TEST_F(RoomGameTest, DestroyedInstancesAreRemovedOnlyWhenAsked)
{
    CRoom live;
    live.CopyFrom(Room_Data(rStart), true);
    // Only the mark is set. The instance stays linked until RemoveDestroyedInstances takes it out
    // of the room and the id lookup together.
    Instance_Find(kLoggerId)->m_markedDestroyed = true;
    EXPECT_EQ(live.m_active.m_count, 2) << "a destroyed instance stays until the next removal";
    live.RemoveDestroyedInstances();
    EXPECT_EQ(live.m_active.m_count, 1);
    EXPECT_EQ(Instance_Find(kLoggerId), nullptr);
    EXPECT_NE(Instance_Find(kKeeperId), nullptr);
}

TEST_F(RoomGameTest, InstanceRecordsAddedToANewRoomAreInstantiated)
{
    const int32_t added = Room_Add();
    // The fractions are cut toward zero, so 12.7 becomes 12 and -3.2 becomes -3, where rounding
    // down would give -4. The id is the header's 100100 plus one.
    const int32_t id = Room_Data(added)->AddInstanceRecord(12.7f, -3.2f, oLogger);
    EXPECT_EQ(id, 100101) << "ids continue after the header's last instance id";
    CRoom live;
    live.CopyFrom(Room_Data(added), true);
    const CInstance* instance = Instance_Find(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_x, 12.0f);
    EXPECT_EQ(instance->m_y, -3.0f);
    EXPECT_EQ(instance->Extra().m_creationCode, nullptr) << "an added record runs no creation code";
    EXPECT_EQ(live.m_speed, 30);
}
