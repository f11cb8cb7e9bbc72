/*
 * Checks the room table from several sides: walking the order, lookup by name, adding and copying
 * rooms, decoding a room entry, and refusing damaged chunks. The order test sets its orders
 * directly and needs no loaded game, while the others begin with the fixture's three rooms. The
 * damage test patches one value at a time in a good container and expects the table loaded earlier
 * to survive each attempt.
 */
#include "runner/room/room_table.h"

#include <cstring>

#include "runner/core/game_data.h"
#include "runner/room/room.h"
#include "tests/room/room_fixture.h"

using namespace roomgame;

namespace {

// Passes a header that carries only an order, since Room_LoadOrder can be tested without any room
// being loaded. Each call replaces the previous order.
void SetOrder(std::vector<uint32_t> order)
{
    GameHeader header;
    header.roomOrder = std::move(order);
    Room_LoadOrder(header);
}

// Reads a little-endian value without a bounds check, so four bytes must remain at the offset.
uint32_t U32(const std::vector<uint8_t>& c, uint32_t at)
{
    return c[at] | c[at + 1] << 8 | c[at + 2] << 16 | static_cast<uint32_t>(c[at + 3]) << 24;
}

// Writes the low byte first, the counterpart of U32: 0x40000000 is stored as 00 00 00 40.
void Poke(std::vector<uint8_t>& c, uint32_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) c[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

TEST(RoomOrder, NextAndPreviousFollowTheOrder)
{
    struct Case {
        std::vector<uint32_t> order;
        const char* ask;
        int32_t room;
        int32_t expected;
    };
    // Room 9 is not in its order and has no neighbour on either side. In 1, 2, 1, 3 room 1 is
    // followed by 2 and later by 3, and the answer is 3; in 2, 1, 3, 1 it is preceded by 2 and
    // later by 3, and the answer is 2.
    const Case cases[] = {
        {{3, 5, 7}, "next", 5, 7},      {{3, 5, 7}, "next", 7, -1},     {{3, 5, 7}, "previous", 3, -1},
        {{3, 5, 7}, "previous", 7, 5},  {{3, 5, 7}, "next", 9, -1},     {{3, 5, 7}, "previous", 9, -1},
        {{4}, "next", 4, -1},           {{4}, "previous", 4, -1},
        // A room listed twice: "next" takes the later pair, "previous" the earlier.
        {{1, 2, 1, 3}, "next", 1, 3},   {{2, 1, 3, 1}, "previous", 1, 2},
        {{}, "next", 0, -1},            {{}, "previous", 0, -1},
    };
    for (const Case& c : cases) {
        SetOrder(c.order);
        const int32_t got = std::strcmp(c.ask, "next") == 0 ? Room_Next(c.room) : Room_Previous(c.room);
        EXPECT_EQ(got, c.expected) << "the " << c.ask << " room of " << c.room << " in an order of " << c.order.size();
    }
    SetOrder({4});
    EXPECT_EQ(Room_First(), 4);
    EXPECT_EQ(Room_Last(), 4);
    SetOrder({});
    EXPECT_EQ(Room_First(), -1) << "an empty order has no first room to read";
    EXPECT_EQ(Room_Last(), -1);
    // No fixture cleans up after this test, so the table is freed by hand.
    Room_Free();
}

TEST_F(RoomGameTest, LoadedRoomsAreNamedAndFoundByName)
{
    EXPECT_EQ(Room_Count(), 3);
    EXPECT_STREQ(Room_Name(rSecond), "rSecond");
    // An index without a room yields a placeholder text and not null, unlike Room_Data, which
    // returns null for an empty slot.
    EXPECT_STREQ(Room_Name(7), "<undefined>");
    EXPECT_EQ(Room_Find("rPersistent"), rPersistent);
    EXPECT_EQ(Room_Find("rNowhere"), -1);
    EXPECT_EQ(Room_Next(rSecond), rPersistent);
    const CRoom* start = Room_Data(rStart);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->m_active.m_first == nullptr) << "a template room holds no instances";
    EXPECT_EQ(start->m_template->instances.size(), 2u);
    EXPECT_TRUE(Room_Data(rPersistent)->m_persistent);
}

TEST_F(RoomGameTest, AddedAndDuplicatedRoomsStayOutOfTheOrder)
{
    // Tried before any room is added, so that the index 3 handed out next also shows that the
    // failed attempt used up no slot.
    EXPECT_EQ(Room_Duplicate(42), -1) << "duplicating a missing room fails";
    EXPECT_EQ(Room_Count(), 3) << "and leaves the table unchanged";
    const int32_t added = Room_Add();
    EXPECT_EQ(added, 3);
    EXPECT_STREQ(Room_Name(added), "__newroom3");
    EXPECT_EQ(Room_Next(added), -1) << "an added room is reached only by index";
    // rPersistent is last in the order and still has no successor, so the new room was not
    // appended behind it.
    EXPECT_EQ(Room_Next(rPersistent), -1);
    const int32_t copy = Room_Duplicate(rStart);
    EXPECT_EQ(copy, 4);
    EXPECT_STREQ(Room_Name(copy), "__newroom4");
    const CRoom* duplicate = Room_Data(copy);
    EXPECT_TRUE(duplicate->m_ownsTemplate);
    EXPECT_NE(duplicate->m_template, Room_Data(rStart)->m_template) << "a duplicate keeps its own template";
    EXPECT_EQ(duplicate->m_template->instances.size(), 2u);
    // Assigning makes the target point to the source's template, whereas duplicating made a
    // separate copy. After this call a change to that template would show in both rooms.
    EXPECT_TRUE(Room_Assign(rSecond, rStart));
    EXPECT_EQ(Room_Data(rSecond)->m_template, Room_Data(rStart)->m_template);
    EXPECT_EQ(Room_Data(rSecond)->m_active.m_count, 0) << "an assigned table room holds no live instances";
    EXPECT_FALSE(Room_Assign(rSecond, 99));
}

TEST_F(RoomGameTest, RoomEntryFieldsAreReadAsStored)
{
    // Slot 0 stays empty on purpose, which is why the order passed to Load names room 1 alone.
    std::vector<std::optional<RoomRecord>> rooms(2);
    RoomRecord room;
    room.name = "rFields";
    room.caption = "A caption";
    room.width = 14000;
    room.height = 768;
    room.speed = 60;
    room.colour = 0x00112233;
    room.showColour = true;
    room.flags = 1;  // views on, view background not cleared, display buffer cleared
    room.physicsWorld = true;
    room.gravityX = 0.5f;
    room.gravityY = 9.8f;
    // Slot 1 is used and not slot 0, so the checks also prove that a background lands at its own
    // index. The negative x and the differing tiling flags would expose a wrong sign or swapped
    // fields.
    room.backgrounds[1] = RoomBackgroundRecord{true, true, 4, -3, 7, false, true, 2, -1, false};
    room.views[0] = RoomViewRecord{true, 100, 50, 960, 540, 0, 0, 960, 540, 400, 250, -1, -1, 0};
    room.tiles = {RoomTileRecordData{1, 2, 3, 4, 5, 6, 7, 8, 10000001, 1.0f, 2.0f, 0x80FFFFFF}};
    rooms[1] = room;
    Load(rooms, {1});

    EXPECT_EQ(Room_Data(0), nullptr) << "an offset of 0 is an empty slot";
    const CRoom* r = Room_Data(1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->m_name, "rFields");
    EXPECT_EQ(r->m_caption, "A caption");
    EXPECT_EQ(r->m_width, 14000);
    EXPECT_EQ(r->m_height, 768);
    EXPECT_EQ(r->m_colour, 0x00112233u);
    EXPECT_TRUE(r->m_showColour);
    EXPECT_TRUE(r->m_viewsEnabled);
    EXPECT_FALSE(r->m_clearViewBackground);
    EXPECT_TRUE(r->m_clearDisplayBuffer) << "flag bit 2 clear means the display buffer is cleared";
    EXPECT_TRUE(r->m_physicsWorldEnabled);
    EXPECT_EQ(r->m_gravityX, 0) << "gravity 0.5 truncates toward zero";
    EXPECT_EQ(r->m_gravityY, 9);
    const RoomBackground& b = r->m_backgrounds[1];
    EXPECT_TRUE(b.visible && b.foreground && !b.htiled && b.vtiled);
    EXPECT_EQ(b.index, 4);
    EXPECT_EQ(b.x, -3.0f);
    EXPECT_EQ(b.hspeed, 2.0f);
    // The record above sets no blend, so this is the white that a loaded background starts with.
    EXPECT_EQ(b.blend, 0xFFFFFF);
    const RoomView& v = r->m_views[0];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.xview, 100.0f);
    EXPECT_EQ(v.wport, 960);
    EXPECT_EQ(v.hborder, 400);
    EXPECT_EQ(v.object, 0);
    EXPECT_EQ(v.angle, 0.0f);
    EXPECT_EQ(v.cameraId, -1) << "a legacy game makes no cameras";
    EXPECT_FALSE(r->m_template->hasInstances) << "an empty instance list leaves no template instances";
    ASSERT_EQ(r->m_template->tiles.size(), 1u);
    EXPECT_EQ(r->m_template->tiles[0].id, 10000001);
    // The template keeps the packed colour as stored; a live room's tile holds it split into blend
    // and alpha.
    EXPECT_EQ(r->m_template->tiles[0].colour, 0x80FFFFFFu);
}

// The record asks for a physics world, but a version 5 room must come up without one and with zero
// gravity. Rooms sets no width, so 960 is the record's default, and reading it back shows that the
// earlier fields keep their places.
TEST_F(RoomGameTest, DataVersionFiveIgnoresThePhysicsBlock)
{
    std::vector<std::optional<RoomRecord>> rooms = Rooms();
    rooms[rStart]->physicsWorld = true;
    Load(rooms, {0}, 5);
    EXPECT_FALSE(Room_Data(rStart)->m_physicsWorldEnabled);
    EXPECT_EQ(Room_Data(rStart)->m_gravityY, 0);
    EXPECT_EQ(Room_Data(rStart)->m_width, 960) << "the fields before the physics block still read";
}

TEST_F(RoomGameTest, MalformedRoomChunksAreRefusedAndChangeNothing)
{
    const std::vector<uint8_t> good(GameData_Get().container.begin(), GameData_Get().container.end());
    const auto [data, length] = FindChunk(good, "ROOM");
    ASSERT_NE(data, 0u);
    // The chunk data begins with the room count, followed by one container offset per room; this
    // is the offset of the entry for room 0.
    const uint32_t entry = U32(good, data + 4);
    // Lies past the end whatever the container's size, so any offset overwritten with it must be
    // caught.
    const uint32_t beyond = static_cast<uint32_t>(good.size()) + 16;
    struct Case {
        const char* what;
        uint32_t at;     // container offset to overwrite (0: none)
        uint32_t value;
        uint32_t length; // chunk length handed over
        const char* expected;
    };
    // Each case damages one link in the chain from count to entry to list to record. An entry
    // holds its name offset at 0 and the offsets of its background, view and instance lists at 40,
    // 44 and 48; each list opens with its count, so the first view record's offset sits 4 bytes
    // into the view list. The second case passes the whole container's size as the length, which
    // overruns because the data does not start at 0.
    const Case cases[] = {
        {"a chunk too short for its count", 0, 0, 2, "too short"},
        {"a chunk longer than the container", 0, 0, static_cast<uint32_t>(good.size()), "runs past the container"},
        {"a room count beyond the chunk", data, 0x40000000, length, "claims 1073741824 rooms"},
        {"an entry beyond the container", data + 4, beyond, length, "runs past the container"},
        {"a name beyond the container", entry, beyond, length, "name text lies outside"},
        {"an instance list beyond the container", entry + 48, beyond, length, "instance list lies outside"},
        {"an instance count beyond the container", U32(good, entry + 48), 0x7FFFFFFF, length, "instance list claims"},
        {"a view record beyond the container", U32(good, entry + 44) + 4, beyond, length, "view record 0 lies outside"},
        {"nine backgrounds", U32(good, entry + 40), 9, length, "more than the 8 slots"},
    };
    for (const Case& c : cases) {
        // Patched from a new copy each time, so damage from one case cannot cause the refusal
        // expected in the next.
        std::vector<uint8_t> bad = good;
        if (c.at != 0) Poke(bad, c.at, c.value);
        std::string error;
        EXPECT_FALSE(Room_Load(bad, data, c.length, &error)) << c.what << " must be refused";
        EXPECT_NE(error.find("ROOM"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
        // Requires the loader to finish checking before it replaces anything: even a fault deep
        // inside the first entry must leave the old table usable.
        EXPECT_EQ(Room_Count(), 3) << c.what << " must leave the loaded rooms in place";
        EXPECT_STREQ(Room_Name(rStart), "rStart");
    }
}
