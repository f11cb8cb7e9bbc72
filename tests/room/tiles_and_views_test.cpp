// A live room's legacy tiles (ordering, look-ups by point, layer edits) and
// the view following and camera book-keeping behind the renderer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runner/graphics/camera.h"
#include "runner/object/instance.h"
#include "runner/room/room.h"
#include "runner/room/views.h"
#include "tests/room/room_fixture.h"

using namespace roomgame;
using ::testing::ElementsAre;

namespace {

// Fills only the fields the tests vary, so the rest keep the defaults of RoomTile. The layer test
// below relies on that for visible, which has to start out true.
RoomTile Tile(float x, float y, float depth, int32_t id, int w = 10, int h = 10, float xscale = 1.0f)
{
    RoomTile t;
    t.x = x;
    t.y = y;
    t.depth = depth;
    t.id = id;
    t.width = w;
    t.height = h;
    t.xscale = xscale;
    return t;
}

// Reads the ids in array order, so one comparison checks both which tiles are left and how they
// are ordered.
std::vector<int32_t> Ids(const CRoom& room)
{
    std::vector<int32_t> ids;
    for (const RoomTile& t : room.m_tiles) ids.push_back(t.id);
    return ids;
}

// SortTiles has to be a stable sort by falling depth: ids 2 and 3 share depth 10 and must not
// swap. SetTileLayerDepth then gives both depth -3 but leaves them at the front. Only the next
// sort, over depths 5, 1, -3, -3, yields 1, 4, 2, 3.
TEST(RoomTiles, SortingGoesDeepestFirstAndKeepsEqualDepthsInOrder)
{
    CRoom room;
    room.m_tiles = {Tile(0, 0, 5, 1), Tile(0, 0, 10, 2), Tile(0, 0, 10, 3), Tile(0, 0, 1, 4)};
    room.SortTiles();
    EXPECT_THAT(Ids(room), ElementsAre(2, 3, 1, 4));
    room.SetTileLayerDepth(10, -3);
    EXPECT_THAT(Ids(room), ElementsAre(2, 3, 1, 4)) << "moving a layer re-sorts only at the next sort";
    room.SortTiles();
    EXPECT_THAT(Ids(room), ElementsAre(1, 4, 2, 3));
}

// FindTileAt returns an index into m_tiles, not an id, so a want of 0 means the tile with id 1. In
// the first case the centres lie at x = 5 and x = 10, both 2.5 away from 7.5, and the tie goes to
// the lower index. The mirrored tile at x = 40 covers 30 up to but not including 40.
TEST(RoomTiles, FindingAtAPointUsesHalfOpenRectanglesAndTheNearestCentre)
{
    CRoom room;
    // Two overlapping tiles whose centres are equally far from (7.5, 5).
    room.m_tiles = {Tile(0, 0, 7, 1), Tile(5, 0, 7, 2), Tile(40, 0, 7, 3, 10, 10, -1.0f), Tile(0, 0, 8, 4)};
    struct Case {
        float x, y;
        int want;
        const char* why;
    } const cases[] = {
        {7.5f, 5, 0, "equal distances: the earlier tile"},
        {0, 0, 0, "the left and top edges are inside"},
        {15, 5, -1, "the right edge is outside"},
        {2, 10, -1, "the bottom edge is outside"},
        {35, 5, 2, "a negative xscale covers x + w * xscale .. x"},
        {40, 5, -1, "... up to x itself"},
    };
    for (const Case& c : cases) EXPECT_EQ(room.FindTileAt(7, c.x, c.y), c.want) << c.why;
    // Tile 1 also contains (2, 2) but lies at depth 7, so the depth filter alone leads to index 3.
    EXPECT_EQ(room.FindTileAt(8, 2, 2), 3) << "another depth";
    // Tile 4 contains this point too and survives because it is at depth 8.
    room.DeleteTilesAt(7, 7.5f, 5);
    EXPECT_THAT(Ids(room), ElementsAre(3, 4)) << "both tiles containing the point go";
    room.DeleteTileLayer(8);
    EXPECT_THAT(Ids(room), ElementsAre(3));
}

// The id counter is a global that outlives the room, so the test reads it first and checks ids
// relative to it, never as fixed numbers.
TEST(RoomTiles, AddingNumbersTilesAndDeletingTheLastFreesTheArray)
{
    CRoom room;
    const int32_t last = g_RoomLastTileId;
    // The id of 0 passed in is replaced by the next number from the counter.
    const int first = room.AddTile(Tile(0, 0, 1, 0));
    EXPECT_EQ(room.m_tiles[static_cast<size_t>(first)].id, last + 1);
    EXPECT_EQ(room.FindTileIndex(last + 1), 0);
    room.DeleteTile(-1);
    room.DeleteTile(1);
    EXPECT_EQ(room.m_tiles.size(), 1u) << "indices outside the array change nothing";
    room.DeleteTile(0);
    // Zero capacity means the storage itself was released, not just the elements cleared. The next
    // AddTile then starts over with room for ten.
    EXPECT_EQ(room.m_tiles.capacity(), 0u);
    room.AddTile(Tile(0, 0, 1, 0));
    EXPECT_EQ(room.m_tiles.capacity(), 10u);
    // The counter moves on after a delete, so an id held by a script cannot come to mean a newer
    // tile.
    EXPECT_EQ(room.m_tiles[0].id, last + 2);
    EXPECT_EQ(room.FindTileIndex(last + 1), -1);
    // Pushing straight into the array bypasses AddTile, so this tile keeps id 77.
    room.m_tiles.push_back(Tile(0, 0, 4, 77));
    room.HideTileLayer(4);
    room.ShiftTileLayer(4, 2, 3);
    EXPECT_FALSE(room.m_tiles[1].visible);
    EXPECT_EQ(room.m_tiles[1].x, 2.0f);
    EXPECT_EQ(room.m_tiles[1].y, 3.0f);
    EXPECT_TRUE(room.m_tiles[0].visible) << "other depths are left alone";
}

// The three cameras get ids 0, 1 and 2. After camera 1 is gone, look-ups must go by id and not by
// position, and the next camera gets 3 instead of the freed 1.
TEST(Cameras, IdsGrowAndLookUpsSurviveDestroyingTheMiddleOne)
{
    CCameraManager manager;
    for (int i = 0; i < 3; ++i) manager.CreateCamera();
    manager.SetActiveCamera(1);
    EXPECT_EQ(manager.DestroyCamera(1), 1);
    EXPECT_EQ(manager.GetActiveCamera(), nullptr) << "destroying the active camera clears it";
    EXPECT_NE(manager.GetCamera(0), nullptr);
    EXPECT_NE(manager.GetCamera(2), nullptr);
    EXPECT_EQ(manager.GetCamera(1), nullptr);
    EXPECT_EQ(manager.CreateCamera()->m_id, 3);
    manager.SetActiveCamera(2);
    manager.SetActiveCamera(9);
    EXPECT_EQ(manager.GetActiveCamera()->m_id, 2) << "an unknown id leaves the active camera";
}

TEST(Cameras, A2DViewIsCentredOnItsRectangleAndASingularMatrixIsItsOwnInverse)
{
    CCamera camera;
    camera.Init();
    camera.m_viewWidth = 320;
    camera.m_viewHeight = 240;
    // The arguments are the centre of the view, so a 320 x 240 view at (160, 120) covers the room
    // from (0, 0). The inverse view matrix holds that centre in its translation, elements 12 and
    // 13.
    camera.Build2DView(160, 120);
    EXPECT_TRUE(camera.Is2D());
    EXPECT_FALSE(camera.IsPerspective());
    EXPECT_FLOAT_EQ(camera.m_invView.m[12], 160.0f);
    EXPECT_FLOAT_EQ(camera.m_invView.m[13], 120.0f);
    // The room point (0, 0) lands on a corner of clip space: room y runs
    // along the camera's up, and applying the camera adds the y-flip.
    const float* m = camera.m_viewProjection.m;
    EXPECT_NEAR(m[12], -1.0f, 1e-5);
    EXPECT_NEAR(m[13], -1.0f, 1e-5);
    // A zero matrix has no inverse, so the matrix passed in is what ends up stored as the inverse.
    Matrix44 zero{};
    camera.SetProjMat(zero);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(camera.m_invProjection.m[i], 0.0f);
}

// Following through the live logger instance in a room 800 wide.
class ViewFollow : public RoomGameTest {};

// The order of the steps decides the results: border first, then the room's left and right ends,
// with speed as a cap on the move. In the third case 500 - 480 gives 20, but the right end allows
// at most 800 - 960 = -160. In the fifth the border asks for 300 + 32 - 200 = 132, and a speed of
// 5 stops the view at 5. A speed of -1 sets no limit.
TEST_F(ViewFollow, TheTargetStaysInsideTheBordersTheRoomAndTheSpeed)
{
    StartGame();
    Run_Room->m_width = 800;
    Run_Room->m_height = 600;
    CInstance* logger = Instance_Find(kLoggerId);
    ASSERT_NE(logger, nullptr);
    struct Case {
        float targetX;
        double x, width, border, speed;
        double want;
        const char* why;
    } const cases[] = {
        {100.7f, 200, 400, 32, -1, 68, "the floor of the target less the border"},
        {20.5f, 200, 400, 32, -1, 0, "clamped to the room's left"},
        {500.0f, 0, 960, 480, -1, -160, "a border of half the width centres, then the room's right end wins"},
        {500.0f, 0, 1000, 0, -1, -200, "wider than the room: ends at a negative x"},
        {300.0f, 0, 200, 32, 5, 5, "the speed limits the jump"},
        {300.0f, 150, 200, 32, -1, 150, "inside the borders: unchanged"},
    };
    for (const Case& c : cases) {
        logger->m_x = c.targetX;
        // A target at 0 with no vertical border and no speed limit keeps the y axis out of the
        // horizontal cases.
        logger->m_y = 0;
        double x = c.x, y = 0;
        ASSERT_TRUE(View_FollowTarget(kLoggerId, x, y, c.width, 100, c.border, 0, c.speed, -1)) << c.why;
        EXPECT_EQ(x, c.want) << c.why;
    }
    double x = 0, y = 0;
    EXPECT_FALSE(View_FollowTarget(oKeeper + 50, x, y, 100, 100, 0, 0, -1, -1)) << "an object that does not exist";
    logger->m_x = 700;
    RoomView view;
    view.object = oLogger;
    view.xview = 0;
    view.wview = 200;
    view.hborder = 32;
    // The right border gives 700 + 32 - 200 = 532, which is below the room's limit of 800 - 200 =
    // 600 and so is not clamped.
    View_FollowSlot(view);
    EXPECT_EQ(view.xview, 532.0f) << "a slot follows the first instance of its object";
}

}  // namespace

namespace {

RoomView Port(int x, int y, int w, int h, bool visible = true)
{
    RoomView v;
    v.visible = visible;
    v.xport = x;
    v.yport = y;
    v.wport = w;
    v.hport = h;
    return v;
}

// The size is the largest x + w and y + h over the visible ports, measured from 0. The second case
// gives max(200, 150 + 100) = 250 by max(100, 40 + 120) = 160.
TEST(RoomWindowSize, TheWindowFitsTheVisiblePortsOrElseTheRoom)
{
    struct Case {
        bool views;
        std::vector<RoomView> ports;
        int wantWidth, wantHeight;
        const char* why;
    } const cases[] = {
        {false, {Port(0, 0, 1000, 1000)}, 320, 200, "views off: the room's size"},
        {true, {Port(0, 0, 200, 100), Port(150, 40, 100, 120)}, 250, 160, "the far edges of both ports"},
        {true, {Port(0, 0, 200, 100), Port(0, 0, 900, 900, false)}, 200, 100, "a hidden view does not count"},
        {true, {Port(0, 0, 2, 3)}, 8, 8, "at least 8 each way"},
        {true, {}, 8, 8, "no visible view at all"},
    };
    for (const Case& c : cases) {
        CRoom room;
        room.m_width = 320;
        room.m_height = 200;
        room.m_viewsEnabled = c.views;
        // Slots past the listed ports keep their defaults and must not count, which the case with
        // no ports confirms by ending at the minimum of 8.
        for (size_t i = 0; i < c.ports.size(); ++i) room.m_views[i] = c.ports[i];
        int width = 0, height = 0;
        Room_WantedWindowSize(room, width, height);
        EXPECT_EQ(width, c.wantWidth) << c.why;
        EXPECT_EQ(height, c.wantHeight) << c.why;
    }
}

}  // namespace
