/*
 * Checks loading objects and time lines from a built container, and the calls that look them up,
 * add and delete them. The first tests run on the game GameTest sets up; the AssetLoading ones
 * load containers themselves, some of them damaged on purpose. The loaded tables are read through
 * free functions such as Object_Data, so a load has to come before the lookups. Refused loads are
 * judged by the text of LoadResult::message as well as by ok.
 */
#include "runner/asset/object_table.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/object/timeline.h"
#include "tests/object/fixture_game.h"

using namespace fixture;

namespace {

using AssetTablesTest = GameTest;

TEST_F(AssetTablesTest, ObjectsLoadWithParentsNamesAndAddedOnes)
{
    EXPECT_EQ(Object_Count(), kObjectCount);
    EXPECT_STREQ(Object_Name(oBrick), "oBrick");
    EXPECT_EQ(Object_Data(oBrick)->m_parent, Object_Data(oWall));
    EXPECT_EQ(Object_Data(oBase)->m_parent, nullptr) << "parent -100 is no parent";
    EXPECT_EQ(Object_Data(oOrphan)->m_parent, nullptr) << "a parent index naming no object leaves no parent";
    EXPECT_EQ(Object_Find("oHero"), oHero);
    EXPECT_STREQ(Object_Name(999), "<undefined>");
    // The new index follows the last loaded object. The suffix 12 is a literal while the index is
    // compared with kObjectCount, so a change in the number of fixture objects touches both.
    const int32_t added = Object_Add();
    EXPECT_EQ(added, kObjectCount);
    EXPECT_STREQ(Object_Name(added), "__newobject12");
    EXPECT_EQ(Object_Find("__newobject12"), added);
    // Deleting an index far past the last object still answers true, unlike TimeLine_Delete, which
    // answers false for an empty slot.
    EXPECT_TRUE(Object_Delete(4321));
}

TEST_F(AssetTablesTest, CollisionPairsAreStoredOncePerUnorderedPair)
{
    const auto& pairs = Object_Lists_CollisionPairs();
    ASSERT_EQ(pairs.size(), 2u) << "oHero collides with oWall and, through its parent, oBrick";
    EXPECT_EQ(pairs[0].a, oHero);
    EXPECT_EQ(pairs[0].b, oWall);
    EXPECT_EQ(pairs[1].b, oBrick);
    EXPECT_EQ(Object_Lists_Row(ev_step, 0), (std::vector<int32_t>{oBase, oChild, oGrandChild, oSpawner, oTarget1, oTarget2}));
}

TEST_F(AssetTablesTest, DeletingATimeLineClosesTheGap)
{
    ASSERT_EQ(TimeLine_Count(), 1);
    EXPECT_EQ(TimeLine_Data(0)->GetMomentCount(), 3);
    const int32_t b = TimeLine_Add();
    const int32_t c = TimeLine_Add();
    EXPECT_STREQ(TimeLine_Name(b), "__newtimeline1");
    // With one loaded time line, b is 1 and c is 2. Deleting 1 moves c's entry down to 1 and
    // empties slot 2, but the count stays 3, so index c is stale and the next add gives 3.
    ASSERT_TRUE(TimeLine_Delete(b));
    EXPECT_EQ(TimeLine_Count(), 3);
    EXPECT_STREQ(TimeLine_Name(1), "__newtimeline2") << "the later time line moves down";
    EXPECT_FALSE(TimeLine_Exists(c));
    EXPECT_EQ(TimeLine_Add(), 3) << "an added time line goes after the empty slot";
    EXPECT_FALSE(TimeLine_Delete(c));
}

TEST(AssetLoading, OlderFormatsReadTheirPhysicsBlockAndMalformedEntriesAreRefused)
{
    for (const int version : {5, 8, 16}) {
        fixture::Log().clear();
        TestGame game(fixture::Spec());
        fixture::Game() = &game;
        ASSERT_TRUE(game.Load(fixture::Container(version)).ok) << "format version " << version;
        EXPECT_STREQ(Object_Name(oHero), "oHero");
        EXPECT_NE(Object_Data(oHero)->FindEvent(ev_collision, oBrick), nullptr) << "format version " << version;
        EXPECT_FLOAT_EQ(Object_Data(oHero)->m_friction, 0.2f);
        // game ends with this pass of the loop, so the shared pointer is cleared before it would
        // dangle.
        fixture::Game() = nullptr;
    }
    TestGame game(fixture::Spec());
    std::vector<uint8_t> bytes = fixture::Container();
    bytes.resize(bytes.size() - 200);  // cuts into the strings, then FORM size no longer matches
    const LoadResult loaded = game.Load(bytes);
    EXPECT_FALSE(loaded.ok) << "a cut container must not load";
}

TEST(AssetLoading, AMalformedAssetChunkFailsTheWalkNamingTheChunkAndItsOffset)
{
    TestGame game(fixture::Spec());
    std::vector<uint8_t> bytes = fixture::Container();
    // Reads four bytes, lowest first: 10 01 00 00 in hex gives 0x110. The casts come before the
    // shifts so that a high byte moved by 24 stays unsigned, and at() throws past the end.
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
               static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
    };
    size_t objt = 0;
    // Chunks start after the 8-byte FORM header, with a 4-byte name and a 4-byte data length
    // before the data. A chunk at 8 holding 100 bytes puts the next one at 8 + 8 + 100 = 116.
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::memcmp(&bytes[at], "OBJT", 4) == 0) objt = at + 8;
    }
    ASSERT_NE(objt, 0u) << "the fixture has an OBJT chunk";
    for (int i = 0; i < 4; ++i) bytes[objt + 4 + i] = 0xF0;  // the first object's offset lies past the container

    const LoadResult loaded = game.Load(bytes);
    EXPECT_FALSE(loaded.ok);
    char where[48];
    // objt is where the chunk's data starts, 8 bytes past the start of its name, and that is the
    // offset the message has to give.
    std::snprintf(where, sizeof where, "chunk OBJT at offset 0x%zx", objt);
    EXPECT_NE(loaded.message.find(where), std::string::npos) << "expected the message to name " << where << ": " << loaded.message;
    EXPECT_NE(loaded.message.find("entry 0 lies outside the container"), std::string::npos) << loaded.message;
}

// The offset of the OBJT chunk's data.
size_t ObjtData(const std::vector<uint8_t>& bytes)
{
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(bytes.at(at)) | static_cast<uint32_t>(bytes.at(at + 1)) << 8 |
               static_cast<uint32_t>(bytes.at(at + 2)) << 16 | static_cast<uint32_t>(bytes.at(at + 3)) << 24;
    };
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + u32(at + 4)) {
        if (std::memcmp(&bytes[at], "OBJT", 4) == 0) return at + 8;
    }
    return 0;
}

TEST(AssetLoading, EventSubNumbersCostOnlyTheEventsTheyName)
{
    // A collision sub-number is an object index; a list sized to it would ask
    // for 16 GiB from this one field.
    ObjectRecord far;
    far.name = "oFar";
    far.eventLists.resize(ev_collision + 1);
    // Sub-number 0x7fffffff as a list index needs 2^31 slots, 16 GiB at 8 bytes each. The small 3
    // comes second, so the lookup is also tried on a list not given in rising order.
    far.eventLists[ev_collision] = {{0x7fffffffu, {cHeroHitsWall}}, {3, {cHeroHitsWall}}};
    // This container holds no script, so the link calls none by number.
    TestGameSpec spec = fixture::Spec();
    spec.functionRefs.clear();
    TestGame game(spec);
    const LoadResult loaded = game.Load(TestGame_Container({far}));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    CObject* object = Object_Data(0);
    EXPECT_NE(object->GetEvent(ev_collision, 0x7fffffff), nullptr) << "oFar's collision with object 0x7fffffff";
    EXPECT_NE(object->GetEvent(ev_collision, 3), nullptr) << "oFar's collision with object 3, listed after it";
    EXPECT_EQ(object->GetEvent(ev_collision, 4), nullptr) << "oFar has no collision with object 4";
}

TEST(AssetLoading, ABadEventTableFailsTheLoadNamingTheObject)
{
    ObjectRecord negative;
    negative.name = "oNegative";
    negative.eventLists.resize(ev_other + 1);
    // 0x80000000 is one more than the largest int32_t; the expected message prints it unsigned, as
    // 2147483648.
    negative.eventLists[ev_other] = {{0x80000000u, {cPlainStep}}};
    ObjectRecord many;
    many.name = "oShared";
    many.eventLists.resize(ev_other + 1);
    for (uint32_t sub = 0; sub < 100; ++sub) many.eventLists[ev_other].push_back({sub, {cPlainStep}});
    std::vector<std::optional<ObjectRecord>> shared(200);
    shared[0] = many;

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"a sub-number no event can have", TestGame_Container({negative}),
         "OBJT entry 0 (object oNegative): its event of type 7 has the sub-number 2147483648"},
        {"200 object slots sharing one entry of 100 events", [&] {
             std::vector<uint8_t> bytes = TestGame_Container(shared);
             const size_t objt = ObjtData(bytes);
             // Slots 1 to 199 get a copy of slot 0's offset, so all 200 objects lead to the same
             // bytes. The 100 events stored once would load as 200 * 100 = 20000.
             for (size_t i = 1; i < shared.size(); ++i) std::memcpy(&bytes[objt + 4 + 4 * i], &bytes[objt + 4], 4);
             return bytes;
         }(),
         "(object oShared): its events are more than the container can hold"},
    };
    for (const auto& c : cases) {
        TestGame game(fixture::Spec());
        const LoadResult loaded = game.Load(c.bytes);
        EXPECT_FALSE(loaded.ok) << c.what;
        EXPECT_NE(loaded.message.find(c.message), std::string::npos) << c.what << ": " << loaded.message;
    }
}

}  // namespace
