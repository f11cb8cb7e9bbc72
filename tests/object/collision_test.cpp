#include "runner/object/collision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "tests/support/test_game.h"

namespace {

// The game of these tests: a mover that collides with walls, a peer that
// collides with its own kind, a solid bouncer that turns back when it hits a
// wall, a killer that destroys the wall it hits, and the walls.
enum Object : int32_t { oMover = 0, oWall = 1, oPeer = 2, oBouncer = 3, oKiller = 4, kObjectCount = 5 };
enum Code : int32_t { cMoverHitsWall, cPeerHitsPeer, cBouncerHitsWall, cKillerHitsWall, kCodeCount };

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

void LogHit(const char* what, CInstance* self, CInstance* other)
{
    Log().push_back(std::string(what) + " " + std::to_string(self->m_id) + " hits " + std::to_string(other->m_id));
}

void MoverHitsWall(CInstance* self, CInstance* other) { LogHit("mover", self, other); }
void PeerHitsPeer(CInstance* self, CInstance* other) { LogHit("peer", self, other); }
void BouncerHitsWall(CInstance* self, CInstance* other)
{
    LogHit("bouncer", self, other);
    self->m_hspeed = -self->m_hspeed;
}
void KillerHitsWall(CInstance* self, CInstance* other)
{
    LogHit("killer", self, other);
    other->m_markedDestroyed = true;
    ++g_RoomDestroyedCount;
}

TestGameSpec Spec()
{
    TestGameSpec spec;
    spec.code.resize(kCodeCount);
    auto event = [&](Code at, const char* name, PFUNC_EVENT fn) {
        spec.code[at].name = name;
        spec.code[at].event = fn;
    };
    event(cMoverHitsWall, "cvl_Object_oMover_Collision_1", MoverHitsWall);
    event(cPeerHitsPeer, "cvl_Object_oPeer_Collision_2", PeerHitsPeer);
    event(cBouncerHitsWall, "cvl_Object_oBouncer_Collision_1", BouncerHitsWall);
    event(cKillerHitsWall, "cvl_Object_oKiller_Collision_1", KillerHitsWall);
    return spec;
}

ObjectRecord MakeObject(const std::string& name, int32_t collidesWith = -1, int32_t code = -1, bool solid = false)
{
    ObjectRecord record;
    record.name = name;
    record.solid = solid;
    if (collidesWith >= 0) {
        record.eventLists.resize(13);
        record.eventLists[ev_collision].push_back(ObjectEventRecord{static_cast<uint32_t>(collidesWith), {code}});
    }
    return record;
}

std::vector<uint8_t> Container()
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    objects[oMover] = MakeObject("oMover", oWall, cMoverHitsWall);
    objects[oWall] = MakeObject("oWall");
    objects[oPeer] = MakeObject("oPeer", oPeer, cPeerHitsPeer);
    objects[oBouncer] = MakeObject("oBouncer", oWall, cBouncerHitsWall, true);
    objects[oKiller] = MakeObject("oKiller", oWall, cKillerHitsWall);
    return TestGame_Container(objects);
}

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        m_game = std::make_unique<TestGame>(Spec());
        const LoadResult loaded = m_game->Load(Container());
        ASSERT_TRUE(loaded.ok) << "the collision game should load: " << loaded.message;
        g_UseCollisionTree = false;
    }
    void TearDown() override
    {
        Collision_FreeTree();
        g_UseCollisionTree = false;
        m_game.reset();
    }

    // A new instance of the room, entered in the collision structures as the
    // room enters every instance it creates.
    static CInstance* Create(int32_t object, float x, float y) { return Run_Room->CreateInstance(x, y, object); }

    static void MoveTo(CInstance* instance, float x, float y)
    {
        instance->SetPosition(x, y);
        Collision_MarkDirty(instance);
    }

    std::unique_ptr<TestGame> m_game;
};

std::set<int32_t> SearchIds(const CollisionRect& rect)
{
    std::set<int32_t> ids;
    Collision_Search(
        rect,
        [](CInstance* instance, void* context) {
            static_cast<std::set<int32_t>*>(context)->insert(instance->m_id);
            return true;
        },
        &ids);
    return ids;
}

std::set<int32_t> SearchLineIds(float x1, float y1, float x2, float y2)
{
    std::set<int32_t> ids;
    Collision_SearchLine(
        x1, y1, x2, y2,
        [](CInstance* instance, void* context) {
            static_cast<std::set<int32_t>*>(context)->insert(instance->m_id);
            return true;
        },
        &ids);
    return ids;
}

TEST_F(CollisionTest, WithoutTheOptionTheBookkeepingIsIdleAndNothingIsSearched)
{
    CInstance* wall = Create(oWall, 10, 10);
    Collision_MarkDirty(wall);
    Collision_UpdateDirty();
    EXPECT_EQ(Collision_GetTree(), nullptr) << "no tree is made while the collision-tree option is off";
    EXPECT_TRUE(SearchIds(CollisionRect{0, 0, 100, 100}).empty());
}

TEST_F(CollisionTest, TheTreeFindsInstancesUnderARectangleOrASegment)
{
    g_UseCollisionTree = true;
    const int32_t a = Create(oWall, 10, 10)->m_id;
    const int32_t b = Create(oWall, 50, 10)->m_id;
    const int32_t c = Create(oMover, 50, 60)->m_id;
    ASSERT_NE(Collision_GetTree(), nullptr) << "the first instance made the tree";
    EXPECT_EQ(Collision_GetTree()->EntryCount(), 3);

    struct RectCase {
        CollisionRect rect;
        std::set<int32_t> ids;
    } rects[] = {
        {{0, 0, 100, 100}, {a, b, c}},
        {{10, 10, 10, 10}, {a}},
        {{100, 100, 0, 0}, {a, b, c}},  // corners in either order
        {{11, 0, 49, 100}, {}},
        {{50, 10, 50, 60}, {b, c}},
    };
    for (const RectCase& r : rects) {
        EXPECT_EQ(SearchIds(r.rect), r.ids) << "rectangle (" << r.rect.left << ", " << r.rect.top << ")-(" << r.rect.right
                                            << ", " << r.rect.bottom << ")";
    }

    struct LineCase {
        float x1, y1, x2, y2;
        std::set<int32_t> ids;
        const char* why;
    } lines[] = {
        {0, 10, 100, 10, {a, b}, "a horizontal segment through both walls"},
        {0, 0, 100, 100, {a}, "the diagonal crosses only the first wall's pixel"},
        {50.5f, 0, 50.5f, 100, {b, c}, "a vertical segment inside the extra pixel of the right edge"},
        {11.5f, 0, 11.5f, 100, {}, "a vertical segment past that extra pixel"},
        {100, 60, 0, 60, {c}, "endpoints in either order"},
    };
    for (const LineCase& l : lines) EXPECT_EQ(SearchLineIds(l.x1, l.y1, l.x2, l.y2), l.ids) << l.why;

    int visits = 0;
    const int visited = Collision_Search(
        CollisionRect{0, 0, 100, 100}, [](CInstance*, void* context) { return ++*static_cast<int*>(context) < 2; }, &visits);
    EXPECT_EQ(visited, 2) << "the second visit answers false and ends the search";
}

TEST_F(CollisionTest, MovedInstancesMoveInTheTreeWhenTheDirtyQueueIsApplied)
{
    g_UseCollisionTree = true;
    CInstance* wall = Create(oWall, 10, 10);
    MoveTo(wall, 200, 300);
    EXPECT_EQ(SearchIds(CollisionRect{10, 10, 10, 10}), std::set<int32_t>{wall->m_id})
        << "until the dirty queue is applied the tree keeps the old box";
    Collision_UpdateDirty();
    EXPECT_TRUE(SearchIds(CollisionRect{10, 10, 10, 10}).empty());
    EXPECT_EQ(SearchIds(CollisionRect{200, 300, 200, 300}), std::set<int32_t>{wall->m_id});
    EXPECT_EQ(Collision_GetTree()->EntryCount(), 1) << "the instance was moved, not entered twice";

    wall->m_markedDestroyed = true;
    MoveTo(wall, 0, 0);
    Collision_UpdateDirty();
    EXPECT_EQ(SearchIds(CollisionRect{200, 300, 200, 300}), std::set<int32_t>{wall->m_id})
        << "a destroyed instance's box is not recomputed";

    Collision_RemoveInstance(wall);
    EXPECT_TRUE(SearchIds(CollisionRect{-1000, -1000, 1000, 1000}).empty());
    EXPECT_EQ(Collision_GetTree()->EntryCount(), 0);
}

TEST_F(CollisionTest, BuildingTheTreeTakesTheLiveInstancesOfTheCurrentRoom)
{
    g_UseCollisionTree = true;
    CInstance* wall = Create(oWall, 10, 10);
    CInstance* destroyed = Create(oWall, 20, 10);
    CInstance* asleep = Create(oWall, 30, 10);
    CInstance* moved = Create(oWall, 40, 10);
    destroyed->m_markedDestroyed = true;
    asleep->SetDeactivated(true);
    MoveTo(moved, 40, 90);
    const uint32_t generation = Collision_TreeGeneration();
    Collision_DeleteTree();
    EXPECT_EQ(Collision_GetTree(), nullptr);
    Collision_BuildTree();
    EXPECT_EQ(Collision_TreeGeneration(), generation + 1);
    EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), (std::set<int32_t>{wall->m_id, moved->m_id}))
        << "destroyed and deactivated instances stay out; a dirty box is computed on the way in";
    EXPECT_EQ(SearchIds(CollisionRect{40, 90, 40, 90}), std::set<int32_t>{moved->m_id});
}

TEST_F(CollisionTest, EnteringAnotherRoomRebuildsTheTreeForIt)
{
    g_UseCollisionTree = true;
    CRoom* first = Run_Room;
    const int32_t here = Create(oWall, 10, 10)->m_id;
    {
        CRoom other;
        Run_Room = &other;
        const int32_t there = other.CreateInstance(10, 10, oWall)->m_id;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{there})
            << "the tree follows the current room";
        Run_Room = first;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{here})
            << "coming back rebuilds it from this room's instances";
        Run_Room = &other;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{there});
    }
    EXPECT_EQ(Collision_GetTree(), nullptr) << "the room that owned the tree dropped it when it went away";
    Run_Room = first;
    EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{here});
}

TEST_F(CollisionTest, UseCollisionTreeChoosesBetweenTheTreeAndTheLists)
{
    for (int i = 0; i < 40; ++i) Create(oWall, static_cast<float>(i * 10), 0);
    struct Case {
        bool option;
        int32_t target;
        int32_t answer;
        bool gotObject;
    } cases[] = {
        {false, 100001, 2, false}, {false, -3, 2, false}, {false, oWall, 2, true},  {false, 99, -1, false},
        {true, 100001, 2, false},  {true, -3, 1, false},  {true, oWall, 1, true},   {true, 99, -1, false},
        {true, oMover, 2, true},  // no instance: fewer than the tree has levels
    };
    for (const Case& c : cases) {
        g_UseCollisionTree = c.option;
        if (c.option) Collision_BuildTree();
        CObject* object = reinterpret_cast<CObject*>(1);
        EXPECT_EQ(Command_UseCollisionTree(c.target, &object), c.answer)
            << "target " << c.target << " with the option " << (c.option ? "on" : "off");
        EXPECT_EQ(object != nullptr, c.gotObject) << "object record of target " << c.target;
    }
    EXPECT_GE(Collision_GetTree()->RootLevel(), 1) << "40 entries need more than one level";
}

}  // namespace
