/*
 * Plays small rooms through the collision stage and checks which events fire and in what order,
 * with the collision tree and with the plain instance lists. Event functions write lines to a
 * shared log; a test creates instances, runs HandleCollision or DoAStep, and compares what TakeLog
 * returns with lines built by Hit. Other tests question the structures directly: tree searches,
 * the dirty queue, the rebuild counter and the grid over one object's boxes. The log, the shove
 * function, the tree and its option are global, so the fixture resets them around a test and tests
 * with several cases clear the room between cases. The crowded scenes take their expected pairs
 * from simple geometry or a nested walk.
 */
#include "runner/object/collision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/engine/game_step.h"
#include "runner/object/collision_grid.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "tests/support/sprite_records.h"
#include "tests/support/test_game.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

// The game of these tests: a killer that destroys the wall it hits, a mover
// and a wall that collide with each other, a peer that collides with its own
// kind and a solid bouncer that turns back when it hits a wall. Every object
// has the 16 x 16 box sprite with its origin at the top left. A shover
// hits walls and then does whatever the test at hand asks of it.
enum Object : int32_t { oKiller = 0, oMover = 1, oWall = 2, oPeer = 3, oBouncer = 4, oShover = 5, kObjectCount = 6 };
// Positions in the code table that Spec fills. MakeObject stores one of them in an object's
// collision event, which ties the event to its function. kCodeCount sizes the table and has to
// stay last.
enum Code : int32_t {
    cKillerHitsWall,
    cMoverHitsWall,
    cWallHitsMover,
    cPeerHitsPeer,
    cBouncerHitsWall,
    cShoverHitsWall,
    kCodeCount
};
// Positions in the list that Sprites returns, so the two must keep the same order.
enum Sprite : int32_t { sBox = 0, sBlink = 1 };  // sBlink: two frames, a mask each

// The event functions receive nothing but the two instances, so they report through this one list.
// SetUp clears it and TakeLog empties it.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// The wording is shared by three places: Hit builds the same text for the expectations, and the
// benchmark-shape test reads the ids back out of it with sscanf. A change here has to be made in
// all of them.
void LogHit(const char* what, CInstance* self, CInstance* other)
{
    Log().push_back(std::string(what) + " " + std::to_string(self->m_id) + " hits " + std::to_string(other->m_id));
}

// Marks the wall in the middle of a stage without removing it, so the stage has to notice the mark
// when it reaches a later pair with that wall. The room's count of destroyed instances is raised
// along with the mark.
void KillerHitsWall(CInstance* self, CInstance* other)
{
    LogHit("killer", self, other);
    other->m_markedDestroyed = true;
    ++g_RoomDestroyedCount;
}
void MoverHitsWall(CInstance* self, CInstance* other) { LogHit("mover", self, other); }
void WallHitsMover(CInstance* self, CInstance* other) { LogHit("wall", self, other); }
void PeerHitsPeer(CInstance* self, CInstance* other) { LogHit("peer", self, other); }
// Turning the speed round is what lets a solid bouncer leave the wall again: put back to 20 with a
// speed of -10 it ends at 10, while an unchanged speed of 10 would carry it into the wall once
// more.
void BouncerHitsWall(CInstance* self, CInstance* other)
{
    LogHit("bouncer", self, other);
    self->m_hspeed = -self->m_hspeed;
}
// Action a test wants carried out inside a shover's event; empty means the event just logs. The
// function may hold references to locals of the test, so it has to be cleared before those go out
// of scope.
std::function<void(CInstance*, CInstance*)>& Shove()
{
    static std::function<void(CInstance*, CInstance*)> shove;
    return shove;
}
void ShoverHitsWall(CInstance* self, CInstance* other)
{
    LogHit("shover", self, other);
    // Calling an empty std::function throws, so the shover asks first whether a test has set one.
    if (Shove()) Shove()(self, other);
}

// Builds the code table with an entry for each Code value. The number that ends a name is the
// index of the object being hit: oKiller_Collision_2 is the killer's event against oWall, which is
// 2.
TestGameSpec Spec()
{
    TestGameSpec spec;
    spec.code.resize(kCodeCount);
    auto event = [&](Code at, const char* name, PFUNC_EVENT fn) {
        spec.code[at].name = name;
        spec.code[at].event = fn;
    };
    event(cKillerHitsWall, "cvl_Object_oKiller_Collision_2", KillerHitsWall);
    event(cMoverHitsWall, "cvl_Object_oMover_Collision_2", MoverHitsWall);
    event(cWallHitsMover, "cvl_Object_oWall_Collision_1", WallHitsMover);
    event(cPeerHitsPeer, "cvl_Object_oPeer_Collision_3", PeerHitsPeer);
    event(cBouncerHitsWall, "cvl_Object_oBouncer_Collision_2", BouncerHitsWall);
    event(cShoverHitsWall, "cvl_Object_oShover_Collision_2", ShoverHitsWall);
    return spec;
}

// A negative collidesWith gives an object without event lists. Otherwise the object gets one
// collision event, against the one object named. It belongs to this object alone: the other one
// gets an event of its own only if its record asks for it.
ObjectRecord MakeObject(const std::string& name, int32_t collidesWith = -1, int32_t code = -1, bool solid = false)
{
    ObjectRecord record;
    record.name = name;
    record.sprite = sBox;
    record.solid = solid;
    if (collidesWith >= 0) {
        // The event lists are indexed by event type, so there must be enough of them for
        // ev_collision to be a valid index; the remaining lists stay empty.
        record.eventLists.resize(13);
        record.eventLists[ev_collision].push_back(ObjectEventRecord{static_cast<uint32_t>(collidesWith), {code}});
    }
    return record;
}

// Movers and walls name each other, so their meeting logs two lines. The killer, the bouncer and
// the shover have an event against the wall while the wall has none against them, so those
// meetings log one. A peer names its own object.
std::vector<uint8_t> Container()
{
    std::vector<std::optional<ObjectRecord>> objects(kObjectCount);
    objects[oKiller] = MakeObject("oKiller", oWall, cKillerHitsWall);
    objects[oMover] = MakeObject("oMover", oWall, cMoverHitsWall);
    objects[oWall] = MakeObject("oWall", oMover, cWallHitsMover);
    objects[oPeer] = MakeObject("oPeer", oPeer, cPeerHitsPeer);
    objects[oBouncer] = MakeObject("oBouncer", oWall, cBouncerHitsWall, true);
    objects[oShover] = MakeObject("oShover", oWall, cShoverHitsWall);
    return TestGame_Container(objects);
}

std::vector<std::optional<SpriteRecord>> Sprites()
{
    SpriteRecord box;
    box.name = "sBox";
    box.width = box.height = 16;
    // The edges are inclusive: a right edge of 15 belongs to a box 16 pixels wide. Two boxes side
    // by side at 0 and 16 therefore do not meet.
    box.bboxRight = box.bboxBottom = 15;
    box.frames = {0};
    // One byte for each pixel, all of them set, so the mask fills the box and a mask test agrees
    // with a box test.
    box.masks = {std::vector<uint8_t>(16 * 16, 1)};
    SpriteRecord blink = box;
    blink.name = "sBlink";
    // Both frames use the same picture and both masks are full, so the shape does not change
    // during the animation. What sets this sprite apart from the box is having a mask for each
    // frame, and the test of animated masks depends on that.
    blink.frames = {0, 0};
    blink.masks = {std::vector<uint8_t>(16 * 16, 1), std::vector<uint8_t>(16 * 16, 1)};
    return {box, blink};
}

// Every test starts with an empty log, no shove function and the tree option off. A test that
// wants the tree turns the option on itself; instances created before that are entered by calling
// Collision_BuildTree.
class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        Shove() = nullptr;
        m_game = std::make_unique<TestGame>(Spec());
        const LoadResult loaded = m_game->Load(Container());
        ASSERT_TRUE(loaded.ok) << "the collision game should load: " << loaded.message;
        std::string error;
        // The container bytes are held in a member, so they last beyond SetUp and are still there
        // when TearDown calls Sprite_Free.
        ASSERT_TRUE(LoadSpriteTable(Sprites(), m_spriteContainer, &error)) << error;
        g_UseCollisionTree = false;
    }
    void TearDown() override
    {
        // The instances leave the tree as they go; then the tree goes.
        m_game.reset();
        Collision_FreeTree();
        g_UseCollisionTree = false;
        Sprite_Free();
        Shove() = nullptr;
    }

    // Swapping hands over the lines and leaves the shared log empty in one go. Tests also call
    // this without using the result, to discard lines from before the stage they want to look at.
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(Log());
        return log;
    }

    // A new instance of the room, entered in the collision structures as the
    // room enters every instance it creates.
    static CInstance* Create(int32_t object, float x, float y) { return Run_Room->CreateInstance(x, y, object); }

    // A mover of the sprite against a wall at (100, 0), put there behind the
    // tree's back: the tree holds it at its place, but no move queued it.
    static CInstance* MoverRestingOnWall(int32_t sprite)
    {
        CInstance* mover = Create(oMover, 0, 0);
        mover->SetSpriteIndex(sprite);
        Create(oWall, 100, 0);
        // This stage uses up the queue entries that creation made, while the two are still apart.
        // Without it the mover would be searched in the stage under test simply for being new.
        HandleCollision();
        // Written straight to the field so that nothing queues the mover. Its box becomes 92 to
        // 107 and overlaps the wall's 100 to 115; the dirty flag has the box computed afresh when
        // the tree is built again below.
        mover->m_x = 92.0f;
        mover->m_bboxDirty = true;
        Collision_DeleteTree();
        Collision_BuildTree();
        return mover;
    }

    // The explicit mark puts the instance into the dirty queue. The tree keeps the old box until
    // Collision_UpdateDirty or the next stage applies it. The tests that run without the tree call
    // SetPosition alone.
    static void MoveTo(CInstance* instance, float x, float y)
    {
        instance->SetPosition(x, y);
        Collision_MarkDirty(instance);
    }

    std::unique_ptr<TestGame> m_game;
    std::vector<uint8_t> m_spriteContainer;
};

std::string Hit(const char* what, const CInstance* self, const CInstance* other)
{
    return std::string(what) + " " + std::to_string(self->m_id) + " hits " + std::to_string(other->m_id);
}

// The callback answers true, which keeps the search going to its end. A set hides the order of the
// visits and any repeated visit, so this helper shows which instances are found and nothing more.
std::set<int32_t> SearchIds(const CollisionRect& rect)
{
    std::set<int32_t> ids;
    Collision_Search(
        rect,
        [](CInstance* instance, void* context) {
            // The lambda captures nothing, so that it converts to a plain function pointer; the
            // set reaches it through the context argument instead.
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
    // Empty although the wall at (10, 10) lies inside the rectangle: the search asks the tree and
    // does not fall back on the instance lists.
    EXPECT_TRUE(SearchIds(CollisionRect{0, 0, 100, 100}).empty());
}

TEST_F(CollisionTest, TheTreeFindsInstancesUnderARectangleOrASegment)
{
    // Has to be on before the first Create, because entering that instance is what makes the tree.
    g_UseCollisionTree = true;
    const int32_t a = Create(oWall, 10, 10)->m_id;
    const int32_t b = Create(oWall, 50, 10)->m_id;
    const int32_t c = Create(oMover, 50, 60)->m_id;
    ASSERT_NE(Collision_GetTree(), nullptr) << "the first instance made the tree";
    EXPECT_EQ(Collision_GetTree()->EntryCount(), 3);

    // Wall a covers 10 to 25 both ways, wall b covers 50 to 65 across and 10 to 25 down, and mover
    // c covers 50 to 65 across and 60 to 75 down. The strip from 26 to 49 passes between them, and
    // the one from (50, 10) to (50, 60) touches b and c at their edges, which counts as a hit.
    struct RectCase {
        CollisionRect rect;
        std::set<int32_t> ids;
    } rects[] = {
        {{0, 0, 100, 100}, {a, b, c}},
        {{10, 10, 10, 10}, {a}},
        {{100, 100, 0, 0}, {a, b, c}},  // corners in either order
        {{26, 0, 49, 100}, {}},
        {{50, 10, 50, 60}, {b, c}},
    };
    for (const RectCase& r : rects) {
        EXPECT_EQ(SearchIds(r.rect), r.ids) << "rectangle (" << r.rect.left << ", " << r.rect.top << ")-(" << r.rect.right
                                            << ", " << r.rect.bottom << ")";
    }

    // For segments a box reaches one pixel further than for rectangles: b and c end at 65, yet x
    // 65.5 still hits them and 66.5 does not. The diagonal enters a at (10, 10) and c at (60, 60),
    // but at b's columns, 50 to 65, it is already below b's last row, 25.
    struct LineCase {
        float x1, y1, x2, y2;
        std::set<int32_t> ids;
        const char* why;
    } lines[] = {
        {0, 10, 100, 10, {a, b}, "a horizontal segment through both walls"},
        {0, 0, 100, 100, {a, c}, "the diagonal crosses the boxes on it and passes beside the other"},
        {65.5f, 0, 65.5f, 100, {b, c}, "a vertical segment inside the extra pixel past the right edges"},
        {66.5f, 0, 66.5f, 100, {}, "a vertical segment past that extra pixel"},
        {100, 60, 0, 60, {c}, "endpoints in either order"},
    };
    for (const LineCase& l : lines) EXPECT_EQ(SearchLineIds(l.x1, l.y1, l.x2, l.y2), l.ids) << l.why;

    // The callback counts a visit and answers whether fewer than two were made: true for the
    // first, false for the second. Three instances lie in the rectangle, so a result of 2 shows
    // that the search stopped and that the stopping visit is counted.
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

    // Marked before the move, so the update that follows finds a dirty instance that is already
    // destroyed and has to leave its entry alone.
    wall->m_markedDestroyed = true;
    MoveTo(wall, 0, 0);
    Collision_UpdateDirty();
    EXPECT_EQ(SearchIds(CollisionRect{200, 300, 200, 300}), std::set<int32_t>{wall->m_id})
        << "a destroyed instance's box is not recomputed";

    // The tree still holds the wall at (200, 300) although the instance now stands at (0, 0). The
    // removal has to find the entry all the same, which a search by the current position would not
    // do.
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
    // Left unapplied on purpose: the build has to compute this box itself, or it would enter the
    // wall at its old place (40, 10).
    MoveTo(moved, 40, 90);
    // Read before the tree is deleted. Deleting and building together raise the number by one, so
    // it counts builds and not deletions.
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
        // The inner block sets the lifetime of the second room: its destructor runs at the closing
        // brace, while the test still goes on, and takes its tree along.
        CRoom other;
        Run_Room = &other;
        const int32_t there = other.CreateInstance(10, 10, oWall)->m_id;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{there})
            << "the tree follows the current room";
        Run_Room = first;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{here})
            << "coming back rebuilds it from this room's instances";
        // Leaves the tree belonging to the second room, so that the end of the block is what drops
        // it.
        Run_Room = &other;
        EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{there});
    }
    EXPECT_EQ(Collision_GetTree(), nullptr) << "the room that owned the tree dropped it when it went away";
    // Run_Room still points at the room that has just gone, so it has to be set back before the
    // next search uses it.
    Run_Room = first;
    EXPECT_EQ(SearchIds(CollisionRect{0, 0, 100, 100}), std::set<int32_t>{here});
}

TEST_F(CollisionTest, UseCollisionTreeChoosesBetweenTheTreeAndTheLists)
{
    // Created with the option off, so none of the walls is in a tree until a case below builds
    // one. Forty of them make the tree more than one level high, which the answer for few
    // instances depends on.
    for (int i = 0; i < 40; ++i) Create(oWall, static_cast<float>(i * 10), 0);
    // In the answers, 1 chooses the tree, 2 the lists, and -1 means there is no such object. The
    // object record is expected just for the targets that name an existing object, even one
    // without instances such as oMover.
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
        // A pointer that is not null and is never followed. If the call left it alone for a target
        // without an object record, the check below would still see it, so the call has to write
        // null.
        CObject* object = reinterpret_cast<CObject*>(1);
        EXPECT_EQ(Command_UseCollisionTree(c.target, &object), c.answer)
            << "target " << c.target << " with the option " << (c.option ? "on" : "off");
        EXPECT_EQ(object != nullptr, c.gotObject) << "object record of target " << c.target;
    }
    EXPECT_GE(Collision_GetTree()->RootLevel(), 1) << "40 entries need more than one level";
}

}  // namespace

// ---- The stage ---------------------------------------------------------------

TEST_F(CollisionTest, APairGetsBothEventsInEitherMode)
{
    for (const bool tree : {false, true}) {
        g_UseCollisionTree = tree;
        CInstance* mover = Create(oMover, 0, 0);
        CInstance* wall = Create(oWall, 8, 8);
        // Out of reach of both others. In tree mode it is also the last one queued, so it is
        // searched first and must add nothing to the log before the wall at (8, 8) gets its turn.
        Create(oWall, 100, 100);
        TakeLog();
        HandleCollision();
        if (!tree) {
            EXPECT_THAT(TakeLog(), ::testing::ElementsAre(Hit("mover", mover, wall), Hit("wall", wall, mover)))
                << "the pair's first object's instance is handled first, then the other gets its event";
        } else {
            EXPECT_THAT(TakeLog(), ::testing::ElementsAre(Hit("wall", wall, mover), Hit("mover", mover, wall)))
                << "the most recently queued instance is searched first and gets its event first";
        }
        // The second mode has to start from an empty room, or the instances of the first would
        // join its pairs.
        Run_Room->DeleteAllInstances();
        Collision_FreeTree();
    }
}

TEST_F(CollisionTest, WithoutTheTreeTwoOverlappingInstancesOfOneObjectEachGetTheEventTwice)
{
    CInstance* a = Create(oPeer, 0, 0);
    CInstance* b = Create(oPeer, 4, 4);
    CInstance* far = Create(oPeer, 200, 0);
    HandleCollision();
    EXPECT_THAT(TakeLog(), ::testing::ElementsAre(Hit("peer", a, b), Hit("peer", b, a), Hit("peer", b, a), Hit("peer", a, b)))
        << "both ordered pairs are handled, each with the events of both instances; " << far->m_id << " touches nothing";

    g_UseCollisionTree = true;
    // The peers were created while the option was off, so the tree has to be built by hand.
    // Building enters them without queuing them, which is why one is queued explicitly; otherwise
    // the stage would search nobody.
    Collision_BuildTree();
    Collision_QueueInstance(a);
    HandleCollision();
    EXPECT_THAT(TakeLog(), ::testing::ElementsAre(Hit("peer", a, b), Hit("peer", b, a)))
        << "the tree finds the couple once";
}

TEST_F(CollisionTest, DestroyedInstancesGetNoFurtherCollisionEvents)
{
    for (const bool tree : {false, true}) {
        g_UseCollisionTree = tree;
        // The boxes run from 0 to 15, 8 to 23 and 12 to 27, so the killer also overlaps the mover.
        // That pair logs nothing because neither object has an event against the other, and the
        // killer's only meeting is with the wall.
        CInstance* killer = Create(oKiller, 0, 0);
        CInstance* wall = Create(oWall, 8, 0);
        CInstance* mover = Create(oMover, 12, 0);
        // Overlaps all three others and would meet the wall if the mark were ignored.
        Create(oMover, 10, 0)->m_markedDestroyed = true;
        if (tree) {
            // Only the wall and the killer are queued, the killer at the head
            // as if it had just moved: it finds the wall, the wall then finds
            // the mover, and that second pair must come to nothing once the
            // killer's event destroyed the wall.
            Collision_FreeTree();
            // Freeing the tree before this also forgets the instances queued by their creation.
            // The two calls that follow then decide alone who is searched, the last one queued
            // coming first.
            Collision_BuildTree();
            Collision_QueueInstance(wall);
            Collision_QueueInstance(killer);
        }
        TakeLog();
        HandleCollision();
        EXPECT_THAT(TakeLog(), ::testing::ElementsAre(Hit("killer", killer, wall)))
            << "the wall destroyed by the first event meets mover " << mover->m_id << " no more ("
            << (tree ? "with" : "without") << " the tree); the instance destroyed before the stage meets nobody";
        Run_Room->DeleteAllInstances();
        Collision_FreeTree();
    }
}

TEST_F(CollisionTest, ASolidInstanceEndsAtItsPreviousPlaceUnlessItsEventSendsItAway)
{
    struct Case {
        int32_t object;
        float endX;
        const char* why;
    } cases[] = {
        {oBouncer, 10.0f, "the bouncer's event turns its speed round, and the move from its previous place leaves the wall"},
        {oMover, 20.0f, "the event keeps the speed, the move runs into the wall again, and it goes back"},
    };
    for (const bool tree : {false, true}) {
        for (const Case& c : cases) {
            g_UseCollisionTree = tree;
            CInstance* wall = Create(oWall, 40, 0);
            CInstance* self = Create(c.object, 30, 0);
            self->m_solid = true;
            // The box at 30 to 45 overlaps the wall at 40 to 55, so the instance goes back to 20
            // and is then moved by its speed. The bouncer's -10 takes it to 10, clear of the wall,
            // and it stays there. The mover's +10 takes it to 30, into the wall again, and it
            // returns to 20.
            self->m_xprevious = 20.0f;
            self->m_hspeed = 10.0f;
            HandleCollision();
            EXPECT_EQ(self->m_x, c.endX) << c.why << (tree ? " (with the tree)" : "");
            EXPECT_EQ(wall->m_x, 40.0f) << "the wall's previous place is where it stands";
            EXPECT_FALSE(TakeLog().empty());
            Run_Room->DeleteAllInstances();
            Collision_FreeTree();
        }
    }
}

TEST_F(CollisionTest, WithTheTreeOnlyInstancesThatMovedOrTouchedLastStepAreTested)
{
    g_UseCollisionTree = true;
    CInstance* mover = Create(oMover, 0, 0);
    CInstance* wall = Create(oWall, 100, 0);
    HandleCollision();
    EXPECT_TRUE(TakeLog().empty()) << "apart, nothing collides";

    // On top of each other without a move the tree has seen, as a rebuilt
    // tree holds them.
    mover->m_x = 92.0f;
    mover->m_bboxDirty = true;
    Collision_DeleteTree();
    Collision_BuildTree();
    for (int step = 0; step < 3; ++step) {
        HandleCollision();
        EXPECT_TRUE(TakeLog().empty()) << "overlapping instances that stand still are not searched (step " << step << ")";
    }

    // From here on the mover has been queued by a move. A meeting queues the instance that was hit
    // for the next stage, so the pair keeps being found in the later rounds without another move.
    MoveTo(mover, 93, 0);
    for (int step = 0; step < 3; ++step) {
        HandleCollision();
        EXPECT_EQ(TakeLog().size(), 2u) << "once one moved into contact, both get their event every step while "
                                           "they touch (step "
                                        << step << ")";
    }
    MoveTo(mover, 0, 0);
    // The first stage searches what is still queued and hits nobody, so nothing carries over into
    // the second. The log is read after both and has to be empty for the two together.
    HandleCollision();
    HandleCollision();
    EXPECT_TRUE(TakeLog().empty()) << "apart again, nothing collides";
    EXPECT_EQ(wall->m_x, 100.0f);
}

TEST_F(CollisionTest, APlaceQuestionAboutNoObjectLeavesAnInstanceAtRestUnqueued)
{
    g_UseCollisionTree = true;
    CInstance* mover = MoverRestingOnWall(sBox);
    HandleCollision();
    ASSERT_TRUE(TakeLog().empty());

    EXPECT_EQ(Command_InstancePlace(mover, 40, 0, 99), nullptr);
    HandleCollision();
    EXPECT_TRUE(TakeLog().empty()) << "asking about an object that does not exist does not try the mover elsewhere, "
                                      "so it is not queued for the next stage";

    // The mover tried at 40 to 55 is clear of the wall at 100, so this answer is null like the one
    // before. The difference between the two questions shows only in the next stage, where the
    // mover at 92 is searched and meets the wall it stands on.
    EXPECT_EQ(Command_InstancePlace(mover, 40, 0, oWall), nullptr);
    HandleCollision();
    EXPECT_EQ(TakeLog().size(), 2u) << "a question about a real object tries the mover at (40, 0) and back, which "
                                       "queues it like any move";
}

TEST_F(CollisionTest, AnInstanceAnimatingSeparateMasksStaysQueued)
{
    g_UseCollisionTree = true;
    for (const int32_t sprite : {sBox, sBlink}) {
        // The helper runs one stage with the two still apart. A mover with one mask has left the
        // queue after it, while one with a mask for each frame stays in, so the next stage finds
        // the wall under it.
        MoverRestingOnWall(sprite);
        HandleCollision();
        EXPECT_EQ(TakeLog().size(), sprite == sBlink ? 2u : 0u)
            << (sprite == sBlink ? "a mover whose frames have their own masks is searched every step"
                                 : "a mover with one mask is searched only after a move");
        Run_Room->DeleteAllInstances();
        Collision_FreeTree();
    }
}

TEST_F(CollisionTest, TheStepRunsTheStageAfterMotion)
{
    for (const bool tree : {false, true}) {
        g_UseCollisionTree = tree;
        CInstance* mover = Create(oMover, 0, 0);
        CInstance* wall = Create(oWall, 30, 0);
        mover->m_hspeed = 10.0f;
        TakeLog();
        DoAStep();
        EXPECT_TRUE(TakeLog().empty()) << "one step moves the mover to 10: still apart";
        DoAStep();
        // Compared without regard to order, because the mode without the tree starts with the
        // mover's event and the one with it may start with the wall's.
        EXPECT_THAT(TakeLog(), ::testing::UnorderedElementsAre(Hit("mover", mover, wall), Hit("wall", wall, mover)))
            << "the second step's motion brings the mover to 20, into the wall" << (tree ? " (with the tree)" : "");
        Run_Room->DeleteAllInstances();
        Collision_FreeTree();
    }
}

TEST_F(CollisionTest, DestroyingMoreThan250InstancesRebuildsTheTreeOnce)
{
    g_UseCollisionTree = true;
    // The two sides of the limit: 250 destroyed instances are taken out one by one, and one more
    // makes the room build the tree anew. The tree has to be exact afterwards either way.
    struct Case {
        int destroyed;
        bool rebuilt;
    } cases[] = {{250, false}, {251, true}};
    for (const Case& c : cases) {
        std::vector<CInstance*> doomed;
        for (int i = 0; i < c.destroyed; ++i) doomed.push_back(Create(oWall, static_cast<float>(i * 20), 0));
        CInstance* survivor = Create(oWall, 0, 500);
        // Read after the creations, so that just the removal below can account for a difference.
        const uint32_t generation = Collision_TreeGeneration();
        for (CInstance* instance : doomed) instance->m_markedDestroyed = true;
        // Setting the marks directly does not count them, so the number is supplied by hand; the
        // removal puts it back to 0.
        g_RoomDestroyedCount = c.destroyed;
        Run_Room->RemoveDestroyedInstances();
        EXPECT_EQ(Collision_TreeGeneration(), generation + (c.rebuilt ? 1 : 0))
            << c.destroyed << " destroyed instances " << (c.rebuilt ? "rebuild" : "do not rebuild") << " the tree";
        EXPECT_EQ(g_RoomDestroyedCount, 0);
        ASSERT_NE(Collision_GetTree(), nullptr);
        EXPECT_EQ(Collision_GetTree()->EntryCount(), 1) << "only the survivor is left in the tree";
        EXPECT_EQ(SearchIds(CollisionRect{-100000, -100000, 100000, 100000}), std::set<int32_t>{survivor->m_id});
        EXPECT_TRUE(Collision_GetTree()->IsConsistent());
        Run_Room->DeleteAllInstances();
    }
}

TEST_F(CollisionTest, ManyInstancesComingMovingAndGoingKeepTheTreeAndTheRecordsExact)
{
    // The module's records of instances are looked up by instance in a table
    // that moves entries on every removal: after every round of creations,
    // moves and destructions the tree must hold exactly the live instances,
    // each under its own box, and a search must find each at its place.
    g_UseCollisionTree = true;
    // Fixed seeds make a failing round repeatable with the same library, and the traces name the
    // seed and the round.
    for (const uint32_t seed : {3u, 31u, 777u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> at(0, 1500);
        std::uniform_int_distribution<int> percent(0, 99);
        std::vector<CInstance*> live;
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const int creations = std::uniform_int_distribution<int>(0, 60)(random);
            for (int i = 0; i < creations; ++i) {
                live.push_back(Create(percent(random) < 50 ? oWall : oPeer, static_cast<float>(at(random)), static_cast<float>(at(random))));
            }
            for (CInstance* instance : live) {
                if (percent(random) < 30) MoveTo(instance, static_cast<float>(at(random)), static_cast<float>(at(random)));
            }
            int destroyed = 0;
            for (size_t i = 0; i < live.size();) {
                if (percent(random) < 20) {
                    live[i]->m_markedDestroyed = true;
                    // The last instance takes the freed slot, so the index stays where it is and
                    // that instance gets its own draw next. Advancing here would skip it. The
                    // order of the vector is lost, which does not matter to the checks on sets and
                    // counts.
                    live[i] = live.back();
                    live.pop_back();
                    ++destroyed;
                } else {
                    ++i;
                }
            }
            g_RoomDestroyedCount = destroyed;
            Run_Room->RemoveDestroyedInstances();
            HandleCollision();
            TakeLog();
            // Applies boxes that are still waiting, so that the tree and the instances' own box
            // fields agree before they are compared.
            Collision_UpdateDirty();
            ASSERT_NE(Collision_GetTree(), nullptr);
            ASSERT_TRUE(Collision_GetTree()->IsConsistent());
            ASSERT_EQ(Collision_GetTree()->EntryCount(), static_cast<int>(live.size()));
            std::set<int32_t> ids;
            for (CInstance* instance : live) {
                ids.insert(instance->m_id);
                // A rectangle of a single point, the top left corner of the box. Other instances
                // may cover that point too, so the check asks whether this one is among the
                // answers and not whether it is the only one.
                const CollisionRect box{instance->m_bboxLeft, instance->m_bboxTop, instance->m_bboxLeft, instance->m_bboxTop};
                ASSERT_EQ(SearchIds(box).count(instance->m_id), 1u) << "instance " << instance->m_id << " at its box";
            }
            ASSERT_EQ(SearchIds(CollisionRect{-100000, -100000, 100000, 100000}), ids);
        }
        Run_Room->DeleteAllInstances();
        // With no instances left, a dropped tree and an empty one are both accepted.
        EXPECT_EQ(Collision_GetTree() == nullptr || Collision_GetTree()->EntryCount() == 0, true);
    }
}

// ---- Pairs of objects with many instances on both sides ----------------------

namespace {

// An instance of a scene: its place, its box scaled from 16 x 16, and what
// became of it before the stage.
struct Placed {
    int32_t object;
    int x, y;
    int scale;
    bool destroyed;
    bool deactivated;
    // Filled after the whole scene has been drawn, so creation order equals the order of the
    // vector. The expected order of events relies on that.
    CInstance* instance = nullptr;

    // A destroyed or a deactivated instance takes part in no pair, whichever side it would be on.
    bool Takes() const { return !destroyed && !deactivated; }
};

// Works on whole pixels with the far edge excluded, which matches inclusive boxes: at scale 1,
// places 0 and 15 overlap and 0 and 16 do not. It holds for positive scales and an origin at the
// top left.
bool Overlap(const Placed& a, const Placed& b)
{
    const int aw = 16 * a.scale, bw = 16 * b.scale;
    return a.x < b.x + bw && b.x < a.x + aw && a.y < b.y + bw && b.y < a.y + aw;
}

}  // namespace

TEST_F(CollisionTest, ManyInstancesMeetInTheOrderOfTheNestedWalk)
{
    struct Scene {
        const char* what;
        int32_t first, second;
        const char *firstLabel, *secondLabel;
        int area;
    } scenes[] = {
        {"movers and walls", oMover, oWall, "mover", "wall", 320},
        {"peers among themselves", oPeer, oPeer, "peer", "peer", 200},
    };
    std::mt19937 random(7);
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.what);
        // Instances of both objects made in turn; a few with boxes far larger
        // than the rest, one destroyed and one deactivated.
        std::vector<Placed> placed;
        std::uniform_int_distribution<int> at(0, scene.area);
        for (int i = 0; i < 80; ++i) {
            const int32_t object = i % 2 == 0 ? scene.first : scene.second;
            // Picks instances 5, 42 and 79, whose boxes are 64 x 16 = 1024 pixels wide and high,
            // so they reach across the whole area to the right and below.
            const int scale = i % 37 == 5 ? 64 : 1;
            // Instance 12 is of the first object and 21 of the second, so when the scene has two
            // objects, each side has one that must be passed over.
            placed.push_back(Placed{object, at(random), at(random), scale, i == 12, i == 21});
        }
        for (Placed& p : placed) {
            p.instance = Create(p.object, static_cast<float>(p.x), static_cast<float>(p.y));
            p.instance->SetImageXScale(static_cast<float>(p.scale));
            p.instance->SetImageYScale(static_cast<float>(p.scale));
        }
        for (Placed& p : placed) {
            if (p.destroyed) p.instance->m_markedDestroyed = true;
            if (p.deactivated) p.instance->SetDeactivated(true);
        }
        // Three steps, everyone placed anew between them.
        for (int step = 0; step < 3; ++step) {
            // Built from the places alone, in the order of the walk: instances of the first object
            // outside, those of the second inside, both by creation. In the peer scene a couple is
            // reached from both sides and gives four lines. None of these objects is solid, so the
            // stage moves nobody and the recorded places stay true.
            std::vector<std::string> expected;
            for (const Placed& s : placed) {
                if (s.object != scene.first || !s.Takes()) continue;
                for (const Placed& t : placed) {
                    if (t.object != scene.second || !t.Takes() || &s == &t || !Overlap(s, t)) continue;
                    expected.push_back(Hit(scene.firstLabel, s.instance, t.instance));
                    expected.push_back(Hit(scene.secondLabel, t.instance, s.instance));
                }
            }
            ASSERT_GT(expected.size(), 20u) << "the scene should be crowded enough to show the order";
            TakeLog();
            HandleCollision();
            EXPECT_EQ(TakeLog(), expected) << "step " << step;
            for (Placed& p : placed) {
                p.x = at(random);
                p.y = at(random);
                // Moved without marking anything dirty by hand: the list mode has to notice the
                // new places by itself at the next stage.
                p.instance->SetPosition(static_cast<float>(p.x), static_cast<float>(p.y));
            }
        }
        Run_Room->DeleteAllInstances();
    }
}

TEST_F(CollisionTest, AnEventThatMovesAnInstanceBringsOnlyLaterPairsIntoTheSameStage)
{
    // Shover 0 stands at (0, 0) on walls 1 and 2; the other walls and
    // shovers stand apart from everything. Its event against wall 1 moves
    // instances; the walls come in creation order.
    constexpr int kWalls = 48;
    struct Case {
        const char* what;
        std::function<void(CInstance* shover, std::vector<CInstance*>& walls)> move;
        std::vector<int> met;  // the walls shover 0 meets, in order
    } cases[] = {
        {"the shover steps onto a later wall, off wall 2",
         [](CInstance* shover, std::vector<CInstance*>& walls) { shover->SetPosition(walls[5]->m_x, walls[5]->m_y); },
         {1, 5}},
        {"a later wall is brought onto the shover",
         [](CInstance*, std::vector<CInstance*>& walls) { walls[5]->SetPosition(4, 0); },
         {1, 2, 5}},
        {"an earlier wall brought onto it waits for the next stage",
         [](CInstance*, std::vector<CInstance*>& walls) { walls[0]->SetPosition(4, 0); },
         {1, 2}},
        {"a later wall taken away is not met", [](CInstance*, std::vector<CInstance*>& walls) { walls[2]->SetPosition(3000, 3000); },
         {1}},
        {"both leave the ground every other wall stands on",
         [](CInstance* shover, std::vector<CInstance*>& walls) {
             // The two end up 10 pixels apart and overlap, far outside the area of the other
             // walls. Wall 2 stays behind and is not met, while wall 7 is still to come in the
             // walk and is.
             shover->SetPosition(-50000, -50000);
             walls[7]->SetPosition(-49990, -49990);
         },
         {1, 7}},
        {"most walls move at once, one of them onto the shover",
         [](CInstance*, std::vector<CInstance*>& walls) {
             // Sends walls 3 to 47 away together; wall 40 is then brought back to (-8, 8), where
             // its box reaches x 7 and so touches the shover's.
             for (int k = 3; k < kWalls; ++k) walls[static_cast<size_t>(k)]->SetPosition(static_cast<float>(5000 + 40 * k), 5000);
             walls[40]->SetPosition(-8, 8);
         },
         {1, 2, 40}},
    };
    for (const Case& c : cases) {
        std::vector<CInstance*> walls;
        CInstance* shover = Create(oShover, 0, 0);
        // These shovers stand at y 2000, away from the walls, so they give the shover object many
        // instances without adding meetings.
        for (int k = 1; k < 10; ++k) Create(oShover, static_cast<float>(100 * k), 2000);
        for (int k = 0; k < kWalls; ++k) {
            // Walls 1 and 2 start at 8 and 10, both inside the first shover's box of 0 to 15. The
            // others stand 100 apart from x 1000 on, at y 500, so any line about them comes from
            // the move made during the event.
            const float x = k == 1 ? 8.0f : k == 2 ? 10.0f : static_cast<float>(1000 + 100 * k);
            walls.push_back(Create(oWall, x, k == 1 || k == 2 ? 0.0f : 500.0f));
        }
        bool moved = false;
        Shove() = [&](CInstance* self, CInstance*) {
            // The move happens once, in the first event of shover 0, which is the one against wall
            // 1. Later events of the same case just log, so the list of walls met describes the
            // effect of a single change.
            if (self != shover || moved) return;
            moved = true;
            c.move(shover, walls);
        };
        TakeLog();
        HandleCollision();
        std::vector<std::string> expected;
        // One line for each wall met, because walls have no event against shovers.
        for (const int k : c.met) expected.push_back(Hit("shover", shover, walls[static_cast<size_t>(k)]));
        EXPECT_EQ(TakeLog(), expected) << c.what;
        // The function refers to locals of this round, so it is cleared before they go.
        Shove() = nullptr;
        Run_Room->DeleteAllInstances();
    }
}

// The stage keeps each object's boxes from step to step: whatever happens
// between two stages, the second meets the pairs of the nested walk over
// the instances as they now are.
TEST_F(CollisionTest, KeptBoxesFollowEveryChangeBetweenSteps)
{
    constexpr int kEach = 12;
    struct Case {
        const char* what;
        std::function<void(std::vector<CInstance*>& movers, std::vector<CInstance*>& walls)> change;
    } cases[] = {
        {"a wall moves onto a mover", [](auto& movers, auto& walls) { walls[3]->SetPosition(movers[7]->m_x + 4, movers[7]->m_y); }},
        {"a mover moves onto a wall", [](auto& movers, auto& walls) { movers[2]->SetPosition(walls[9]->m_x, walls[9]->m_y + 8); }},
        {"a wall grows up until it reaches movers",
         [](auto&, auto& walls) {
             // A negative scale turns the box over at its origin: from y 100 it reaches 8 x 16 =
             // 128 pixels upward, past the row of movers at y 0. The wall's position does not
             // change, so kept boxes have to follow the scale as well.
             walls[5]->SetImageXScale(2.0f);
             walls[5]->SetImageYScale(-8.0f);
         }},
        {"a new wall is made on a mover", [](auto& movers, auto&) { Create(oWall, movers[4]->m_x, movers[4]->m_y); }},
        {"a wall that touched a mover is destroyed and removed, and another made",
         [](auto& movers, auto& walls) {
             // One wall goes and one comes between the same two stages, so their number is 12 as
             // before. Kept boxes that were compared by count alone would miss the change.
             walls[0]->m_markedDestroyed = true;
             ++g_RoomDestroyedCount;
             Run_Room->RemoveDestroyedInstances();
             Create(oWall, movers[8]->m_x, movers[8]->m_y + 8);
         }},
        {"every wall moves many times",
         [](auto& movers, auto& walls) {
             // Twenty rounds over 12 walls make 240 moves before the next stage, and just the last
             // place of each wall counts: round 19 puts wall k on mover (k + 19) % 12, shifted by
             // 19 % 5 = 4 pixels.
             for (int round = 0; round < 20; ++round) {
                 for (size_t k = 0; k < walls.size(); ++k) {
                     const CInstance* mover = movers[(k + static_cast<size_t>(round)) % movers.size()];
                     walls[k]->SetPosition(mover->m_x + static_cast<float>(round % 5), mover->m_y);
                 }
             }
         }},
        {"a mover is deactivated and a wall moved onto another", [](auto& movers, auto& walls) {
             // Mover 0 is the one that wall 0 stands on, so its old pair has to vanish while wall
             // 6 and mover 1 form a new one.
             movers[0]->SetDeactivated(true);
             walls[6]->SetPosition(movers[1]->m_x, movers[1]->m_y);
         }},
    };
    // The reference answer: it walks the instance lists of both objects and asks about each live
    // pair singly, so it does not depend on boxes kept for a whole object. Movers are outside and
    // walls inside, which is the order the stage has to show.
    auto nestedWalk = [] {
        std::vector<std::string> expected;
        for (auto* ns = Object_Data(oMover)->m_instances.First(); ns != nullptr; ns = ns->next) {
            for (auto* nt = Object_Data(oWall)->m_instances.First(); nt != nullptr; nt = nt->next) {
                CInstance* s = ns->item;
                CInstance* t = nt->item;
                if (!s->IsLive() || !t->IsLive() || !Collision_Instance(s, t, true)) continue;
                expected.push_back(Hit("mover", s, t));
                expected.push_back(Hit("wall", t, s));
            }
        }
        return expected;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Movers 40 pixels apart in a row; wall 0 on mover 0, the others below.
        std::vector<CInstance*> movers, walls;
        for (int k = 0; k < kEach; ++k) {
            movers.push_back(Create(oMover, static_cast<float>(40 * k), 0));
            // Wall 0 lies 4 pixels into mover 0 and the other walls are at y 100, so the first
            // stage has exactly one meeting.
            walls.push_back(Create(oWall, static_cast<float>(40 * k + (k == 0 ? 4 : 0)), k == 0 ? 0.0f : 100.0f));
        }
        TakeLog();
        HandleCollision();
        EXPECT_EQ(TakeLog(), nestedWalk()) << "the first stage";
        c.change(movers, walls);
        const std::vector<std::string> expected = nestedWalk();
        // A change that left no meeting at all would make the comparison below pass without
        // showing anything.
        ASSERT_FALSE(expected.empty());
        HandleCollision();
        EXPECT_EQ(TakeLog(), expected) << "the stage after the change";
        Run_Room->DeleteAllInstances();
    }
}

// The grid of one object's boxes against the plain answer: every entry past
// the given place whose box meets the asked box, once, in list order. Boxes
// of many sizes stand on both sides of 0, so pairs share several cells and,
// in the small scene, cells share buckets.
TEST_F(CollisionTest, TheGridAnswersEveryOverlapOnceInListOrder)
{
    struct Scene {
        const char* what;
        int walls;
        int area;
    } scenes[] = {
        {"a few walls, their cells sharing a small table", 10, 200},
        {"many walls", 400, 1200},
    };
    std::mt19937 random(51);
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.what);
        // Centred on 0, so that places left of and above the origin, with negative coordinates,
        // are asked for as well.
        std::uniform_int_distribution<int> at(-scene.area / 2, scene.area / 2);
        std::uniform_int_distribution<int> scale(1, 9);
        for (int k = 0; k < scene.walls; ++k) {
            CInstance* wall = Create(oWall, static_cast<float>(at(random)), static_cast<float>(at(random)));
            // Most walls keep the plain box, so the cells fit it; the rest
            // span several cells, a few so many they are kept apart.
            if (k % 3 == 0) {
                wall->SetImageXScale(static_cast<float>(scale(random)));
                wall->SetImageYScale(static_cast<float>(-scale(random)));
            }
        }
        CObject* walls = Object_Data(oWall);
        CollisionGrid grid;
        grid.Build(walls->m_instances, walls->m_instancesGeneration);
        std::vector<RTreeRect> boxes;
        // Entries are numbered in list order, so this copy can be searched with the same numbers
        // the grid answers with.
        for (uint32_t e = 0; e < grid.Size(); ++e) boxes.push_back(grid.Box(e));
        // Looks at each box in turn, which gives the entries in rising order. The bound is
        // exclusive: after = 4 starts at entry 5, and -1 includes entry 0. The entry number is
        // widened to a signed type because -1 compared as unsigned would exclude everything.
        auto plain = [&](const RTreeRect& box, int64_t after) {
            std::vector<uint32_t> met;
            for (uint32_t e = 0; e < boxes.size(); ++e) {
                if (static_cast<int64_t>(e) > after && RTreeRect_Overlap(boxes[e], box)) met.push_back(e);
            }
            return met;
        };
        std::uniform_int_distribution<int> side(0, 150);
        // The upper end is the last entry, after which nothing remains, so an empty answer is
        // among the cases.
        std::uniform_int_distribution<int64_t> after(-1, scene.walls - 1);
        std::vector<uint32_t> answer;
        size_t met = 0;
        for (int q = 0; q < 300; ++q) {
            const int x = at(random), y = at(random);
            const RTreeRect box{x, y, x + side(random), y + side(random)};
            const int64_t past = q % 2 == 0 ? -1 : after(random);
            // The same vector is passed for every question, so the comparison also requires the
            // query to replace what the previous one left in it.
            grid.Query(box, past, &answer);
            EXPECT_EQ(answer, plain(box, past)) << "box " << box.minX << "," << box.minY << " to " << box.maxX << "," << box.maxY
                                                << " after " << past;
            met += answer.size();
        }
        EXPECT_GT(met, 300u) << "the boxes should meet often enough to show the answers";
        // Every entry's own box asked at once, against the same grid.
        std::vector<CollisionGrid::Range> ranges;
        std::vector<uint32_t> answers;
        // All answers go into one array, and the range at position e says where those of entry e
        // begin and how many there are. The grid is asked about its own boxes, so an entry also
        // finds itself.
        grid.QueryEach(grid, &ranges, &answers);
        ASSERT_EQ(ranges.size(), boxes.size());
        for (uint32_t e = 0; e < boxes.size(); ++e) {
            const std::vector<uint32_t> own(answers.begin() + ranges[e].begin, answers.begin() + ranges[e].begin + ranges[e].count);
            EXPECT_EQ(own, plain(boxes[e], -1)) << "entry " << e;
        }
        grid.EndAnswers();
        Run_Room->DeleteAllInstances();
    }
}

namespace {

// The rooms of the collision benchmark at a small count: movers and walls,
// each with an event against the other, at whole-pixel places so that two
// 16 x 16 boxes meet exactly when both distances are at most 15.
enum class RoomShape { kSpread, kClustered, kMoving, kPiled };

// Keeps the whole-pixel place beside the instance, so that the expected meetings are worked out
// without the boxes under test.
struct ShapedPlace {
    CInstance* instance;
    int32_t x;
    int32_t y;
};

// Returns the instances in creation order with movers at even positions and walls at odd ones. The
// test steps through the result by two and relies on this.
std::vector<ShapedPlace> BenchShapedRoom(RoomShape shape, int count, std::mt19937& random)
{
    // The side grows with the root of the count, so an instance has about 64 x 64 pixels to itself
    // whatever the count. For 80 instances the side is 572.
    const int side = static_cast<int>(64.0 * std::sqrt(static_cast<double>(count)));
    std::uniform_int_distribution<int> at(0, side);
    // One centre for every 20 instances, four for 80. There is at least one, because the index
    // range below ends at size - 1 and would wrap around for an empty list.
    std::vector<std::pair<int, int>> spots(static_cast<size_t>(std::max(count / 20, 1)));
    for (auto& spot : spots) spot = {at(random), at(random)};
    std::uniform_int_distribution<size_t> anySpot(0, spots.size() - 1);
    std::normal_distribution<double> around(0.0, 40.0);
    std::vector<ShapedPlace> placed;
    for (int i = 0; i < count; ++i) {
        int x = at(random), y = at(random);
        if (shape == RoomShape::kClustered) {
            const auto& spot = spots[anySpot(random)];
            x = spot.first + static_cast<int>(std::lround(around(random)));
            y = spot.second + static_cast<int>(std::lround(around(random)));
        } else if (shape == RoomShape::kPiled) {
            // Fills an 8 x 8 square of places over and over: instances 0 and 64 share (0, 0). No
            // distance exceeds 7, so every mover meets every wall, 40 x 40 = 1600 meetings for a
            // count of 80.
            x = i % 8;
            y = i / 8 % 8;
        }
        CInstance* instance =
            Run_Room->CreateInstance(static_cast<float>(x), static_cast<float>(y), i % 2 == 0 ? oMover : oWall);
        placed.push_back(ShapedPlace{instance, x, y});
    }
    return placed;
}

}  // namespace

TEST_F(CollisionTest, WithTheTreeEveryQueuedInstanceMeetsEachOverlapOnceOnTheBenchmarkShapes)
{
    // Checked against the geometry alone: in each step, every meeting of a
    // mover and a wall of which at least one is queued (all of them in the
    // first step, then those that moved or were hit in the step before)
    // gives exactly one pair of events; the pair's first instance is a
    // queued one, and when both are queued, the one searched first; the
    // events of one searched instance come together.
    const std::pair<RoomShape, const char*> shapes[] = {{RoomShape::kSpread, "spread"},
                                                        {RoomShape::kClustered, "clustered"},
                                                        {RoomShape::kMoving, "moving"},
                                                        {RoomShape::kPiled, "piled"}};
    for (const auto& [shape, name] : shapes) {
        for (const uint32_t seed : {1u, 7u, 2024u}) {
            SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed));
            // Starts a shape with no tree, no queue and no instances left from the one before, so
            // that the queue holds just what is created below.
            Collision_FreeTree();
            if (Run_Room != nullptr) Run_Room->DeleteAllInstances();
            g_UseCollisionTree = true;
            std::mt19937 random(seed);
            std::vector<ShapedPlace> room = BenchShapedRoom(shape, 80, random);
            std::map<int32_t, size_t> byId;
            for (size_t i = 0; i < room.size(); ++i) byId[room[i].instance->m_id] = i;
            // The test's own model of the stage's queue. It starts with everyone, because creation
            // queues an instance.
            std::set<int32_t> queued;
            for (const ShapedPlace& p : room) queued.insert(p.instance->m_id);
            std::uniform_int_distribution<int> step(-3, 3);
            for (int s = 0; s < 5; ++s) {
                SCOPED_TRACE("step " + std::to_string(s));
                // The moving room is laid out like the spread one; the difference is that its
                // movers shift by up to 3 pixels each way before every step but the first, and a
                // shift queues them, even one of 0.
                if (shape == RoomShape::kMoving && s > 0) {
                    for (size_t i = 0; i < room.size(); i += 2) {
                        room[i].x += step(random);
                        room[i].y += step(random);
                        MoveTo(room[i].instance, static_cast<float>(room[i].x), static_cast<float>(room[i].y));
                        queued.insert(room[i].instance->m_id);
                    }
                }
                // Pairs are stored as mover and then wall, whichever of them was searched, so that
                // they compare directly with what the log gives.
                std::set<std::pair<int32_t, int32_t>> expected;
                for (size_t a = 0; a < room.size(); a += 2) {
                    for (size_t b = 1; b < room.size(); b += 2) {
                        const int32_t ma = room[a].instance->m_id, wb = room[b].instance->m_id;
                        if (std::abs(room[a].x - room[b].x) <= 15 && std::abs(room[a].y - room[b].y) <= 15 &&
                            (queued.count(ma) != 0 || queued.count(wb) != 0)) {
                            expected.insert({ma, wb});
                        }
                    }
                }
                HandleCollision();
                const std::vector<std::string> log = TakeLog();
                // A meeting of a mover and a wall gives two lines, so the log is read two lines at
                // a time.
                ASSERT_EQ(log.size() % 2, 0u);
                std::set<std::pair<int32_t, int32_t>> met;
                std::vector<int32_t> searchOrder;
                std::set<int32_t> hitNow;
                for (size_t i = 0; i < log.size(); i += 2) {
                    // The format limits the word to 15 characters, which leaves room for the
                    // closing zero.
                    char first[16] = {}, second[16] = {};
                    int q = 0, p = 0, q2 = 0, p2 = 0;
                    ASSERT_EQ(std::sscanf(log[i].c_str(), "%15s %d hits %d", first, &q, &p), 3) << log[i];
                    // The second line tells the same meeting from the other side, so its two ids
                    // are read in the opposite order: after "mover 5 hits 9" it has to be "wall 9
                    // hits 5".
                    ASSERT_EQ(std::sscanf(log[i + 1].c_str(), "%15s %d hits %d", second, &p2, &q2), 3) << log[i + 1];
                    EXPECT_EQ(p2, p) << "the hit instance's event follows the searched one's";
                    EXPECT_EQ(q2, q);
                    const bool moverFirst = std::string(first) == "mover";
                    // Brings the pair into the order mover, wall before inserting it; the
                    // insertion fails if the same two already met in this step.
                    EXPECT_TRUE(met.insert(moverFirst ? std::make_pair(q, p) : std::make_pair(p, q)).second)
                        << "a meeting gives one pair of events a step: " << log[i];
                    EXPECT_EQ(queued.count(q), 1u) << "only a queued instance is searched: " << log[i];
                    // A new id at the front of a pair means that the next instance is being
                    // searched. If that id is already in the list, its events were split by those
                    // of another.
                    if (searchOrder.empty() || searchOrder.back() != q) {
                        EXPECT_EQ(std::count(searchOrder.begin(), searchOrder.end(), q), 0)
                            << "the events of one searched instance come together: " << log[i];
                        searchOrder.push_back(q);
                    }
                    // Just the hit instance is carried into the next step. One that was searched
                    // and not hit by anyone drops out of the queue unless it moves.
                    hitNow.insert(p);
                }
                EXPECT_EQ(met, expected);
                // Of two queued instances that meet, the first searched takes the pair.
                for (size_t i = 0; i < log.size(); i += 2) {
                    int q = 0, p = 0;
                    char what[16] = {};
                    std::sscanf(log[i].c_str(), "%15s %d hits %d", what, &q, &p);
                    const auto qAt = std::find(searchOrder.begin(), searchOrder.end(), q);
                    const auto pAt = std::find(searchOrder.begin(), searchOrder.end(), p);
                    // Needs the complete search order, hence the second pass over the log. A hit
                    // instance that is missing from the order led no pair itself, so there is
                    // nothing to compare its position with.
                    if (pAt != searchOrder.end()) {
                        EXPECT_LT(qAt, pAt) << log[i];
                    }
                }
                // The questions see the same room: a wall at each mover's place.
                for (size_t i = 0; i < room.size(); i += 2) {
                    bool wallThere = false;
                    for (size_t b = 1; b < room.size(); b += 2) {
                        wallThere = wallThere ||
                                    (std::abs(room[i].x - room[b].x) <= 15 && std::abs(room[i].y - room[b].y) <= 15);
                    }
                    // Asked at the place where the mover already stands, so the question must not
                    // queue it: the next step expects the queue to hold the hit instances and
                    // those that move.
                    EXPECT_EQ(Command_PlaceMeeting(room[i].instance, oWall, static_cast<float>(room[i].x),
                                                   static_cast<float>(room[i].y)),
                              wallThere)
                        << "mover " << room[i].instance->m_id;
                }
                queued = hitNow;
            }
        }
    }
}
