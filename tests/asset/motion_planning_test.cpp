/*
 * Checks the three planners of the runner: searches over a grid of cells, straight-line stepping,
 * and potential stepping that turns gradually around obstacles. Grids and potential settings are
 * held by the planner between calls, so the fixtures free or reset them around the tests. The
 * first tests work on bare instances without a game, and the last group loads a small game built
 * in memory so that real collisions decide the result. Planned paths are compared through shared
 * helpers, which also check the point speed and the path's flags. Several expected values pin a
 * tie-break, a rounding or a step count, so a planner change can fail here even when its route is
 * still valid.
 */
#include "runner/asset/motion_planning.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/path.h"
#include "runner/script/runtime_error.h"
#include "runner/object/instance.h"
#include "runner/object/run_commands.h"
#include "runner/room/room.h"
#include "tests/support/sprite_records.h"
#include "tests/support/test_game.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

using ::testing::HasSubstr;

// Holds no speed, because ExpectPoints demands the same speed of 100 from every planned point.
struct PlannedPoint {
    float x;
    float y;
};

// Used in failure messages only. A googletest assertion evaluates its streamed text when it fails,
// so passing checks do not pay for building this string.
std::string Points(const CPath& path)
{
    std::string text;
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        text.append("(").append(std::to_string(path.GetPoint(i).x)).append(", ");
        text.append(std::to_string(path.GetPoint(i).y)).append(") ");
    }
    return text;
}

// The fatal count check returns from this helper alone; the calling test carries on with its next
// statement. The function must stay void for ASSERT_EQ to compile.
void ExpectPoints(const CPath& path, const std::vector<PlannedPoint>& expected, const char* what)
{
    // Must come before the loop: with a shorter path the loop would ask for points past its end.
    ASSERT_EQ(path.GetCount(), static_cast<int32_t>(expected.size())) << what << ": " << Points(path);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(path.GetPoint(static_cast<int32_t>(i)).x, expected[i].x, 1e-3) << what << ", point " << i << ": " << Points(path);
        EXPECT_NEAR(path.GetPoint(static_cast<int32_t>(i)).y, expected[i].y, 1e-3) << what << ", point " << i << ": " << Points(path);
        EXPECT_EQ(path.GetPoint(static_cast<int32_t>(i)).speed, 100.0f) << what << ", point " << i;
    }
    // ALinearPathRecordsTheStepsAndPutsTheInstanceBack hands in a path of kind 1, so this fails if
    // a planner leaves the old kind in place.
    EXPECT_EQ(path.GetKind(), 0) << what << ": the path is straight";
    EXPECT_FALSE(path.GetClosed()) << what << ": the path is open";
}

// Every cell of the grid is free or forbidden (no search distances left).
void ExpectOnlyFreeOrForbidden(int32_t grid, int32_t h, int32_t v, const char* what)
{
    // h and v must be the grid's real size. Cells outside the grid read -1 and would pass
    // unnoticed, while too small a size leaves cells unchecked.
    for (int32_t i = 0; i < h; ++i) {
        for (int32_t j = 0; j < v; ++j) {
            const int32_t cell = Motion_Grid_GetCell(grid, i, j);
            EXPECT_TRUE(cell == 0 || cell == -1) << what << ": cell (" << i << ", " << j << ") holds " << cell;
        }
    }
}

class MotionGrid : public ::testing::Test {
protected:
    // Grid numbers are handed out from the lowest free slot, and the first test expects 0 and 1. A
    // grid left over from another test in the same process would shift them.
    void TearDown() override { Motion_Grid_Free(); }
};

// ---- Cells and rectangles --------------------------------------------------

TEST_F(MotionGrid, CellsAreFreeUntilAddedAndSlotsAreReused)
{
    const int32_t a = Motion_Grid_Create(0, 0, 4, 3, 10, 10);
    const int32_t b = Motion_Grid_Create(0, 0, 2, 2, 10, 10);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Motion_Grid_GetCell(a, 3, 2), 0) << "a new grid is free";
    Motion_Grid_AddCell(a, 3, 2);
    EXPECT_EQ(Motion_Grid_GetCell(a, 3, 2), -1);
    // Forbidden and outside both read as -1, so a caller cannot tell them apart by the value.
    EXPECT_EQ(Motion_Grid_GetCell(a, 2, 3), -1) << "row 3 lies outside a grid of 3 rows";
    Motion_Grid_AddCell(a, 4, 0);
    Motion_Grid_AddCell(a, -1, 0);
    Motion_Grid_ClearCell(a, 3, 2);
    EXPECT_EQ(Motion_Grid_GetCell(a, 3, 2), 0);
    Motion_Grid_AddCell(a, 1, 1);
    Motion_Grid_ClearAll(a);
    EXPECT_EQ(Motion_Grid_GetCell(a, 1, 1), 0);

    Motion_Grid_Destroy(a);
    EXPECT_EQ(Motion_Grid_GetCell(a, 0, 0), -1) << "a destroyed grid reads -1";
    Motion_Grid_AddCell(a, 0, 0);
    Motion_Grid_Destroy(7);
    // Slot 0 is empty again while slot 1 is still held by b, so the next two grids get 0 and then
    // 2.
    EXPECT_EQ(Motion_Grid_Create(0, 0, 1, 1, 10, 10), a) << "the destroyed slot is taken first";
    EXPECT_EQ(Motion_Grid_Create(0, 0, 1, 1, 10, 10), 2);
    EXPECT_EQ(Motion_Grid_GetCell(-1, 0, 0), -1);
}

TEST_F(MotionGrid, RectanglesCoverTheCellsTheirCornersFallIn)
{
    const int32_t g = Motion_Grid_Create(100, 50, 5, 4, 10, 10);
    // Offsets from the origin (100, 50) are 31 and 12 across, giving columns 3 and 1, and 18 and 5
    // down, giving rows 1 and 0. The corners have to be sorted before the cells are walked.
    Motion_Grid_AddRectangle(g, 131, 68, 112, 55);  // corners in either order
    std::string forbidden;
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t i = 0; i < 5; ++i) forbidden += Motion_Grid_GetCell(g, i, j) == -1 ? '#' : '.';
        forbidden += '/';
    }
    EXPECT_EQ(forbidden, ".###./.###./...../...../") << "columns 1..3 and rows 0..1";

    // Offset 25 starts at column 2, so column 1 keeps its forbidden cells. The far corner lies at
    // offsets 400 and 450 and has to be limited to column 4 and row 3.
    Motion_Grid_ClearRectangle(g, 125, 50, 500, 500);
    EXPECT_EQ(Motion_Grid_GetCell(g, 1, 0), -1);
    EXPECT_EQ(Motion_Grid_GetCell(g, 2, 1), 0) << "clearing reaches to the grid's edge";
    EXPECT_EQ(Motion_Grid_GetCell(g, 3, 0), 0);

    Motion_Grid_ClearAll(g);
    // This one spans columns -10 to -4. Limiting both ends to the grid without first testing for
    // overlap would turn it into column 0 and wrongly forbid cell (0, 0).
    Motion_Grid_AddRectangle(g, 0, 0, 60, 40);
    Motion_Grid_AddRectangle(g, 200, 0, 300, 40);
    ExpectOnlyFreeOrForbidden(g, 5, 4, "rectangles beside the grid");
    EXPECT_EQ(Motion_Grid_GetCell(g, 0, 0), 0) << "a rectangle wholly beside the grid covers nothing";
    Motion_Grid_AddRectangle(g, 95, 45, 104, 54);
    EXPECT_EQ(Motion_Grid_GetCell(g, 0, 0), -1) << "offsets truncate towards zero: -5 / 10 is column 0";
    EXPECT_EQ(Motion_Grid_GetCell(g, 1, 0), 0);

    // A width of 0 would be a divisor when a position is turned into a column, so rectangles and
    // searches must both turn such a grid down before dividing. Its cells still exist and can be
    // read.
    const int32_t flat = Motion_Grid_Create(0, 0, 3, 3, 0, 10);
    Motion_Grid_AddRectangle(flat, 0, 0, 100, 100);
    EXPECT_EQ(Motion_Grid_GetCell(flat, 0, 0), 0) << "cells of width 0 cover no room position";
    CPath path;
    EXPECT_FALSE(Motion_Grid_Path(flat, &path, 0, 0, 0, 0, true));
    const int32_t none = Motion_Grid_Create(0, 0, -3, 70000, 10, 10);
    EXPECT_EQ(Motion_Grid_GetCell(none, 0, 0), -1) << "a negative cell count makes a grid without cells";
}

TEST_F(MotionGrid, InstancesForbidTheCellsTheirBoxCovers)
{
    const int32_t g = Motion_Grid_Create(0, 0, 4, 4, 10, 10);
    CInstance wall(20, 10, INSTANCE_ID_FIRST, -1, false);
    wall.m_bboxLeft = 12;
    wall.m_bboxRight = 27;
    wall.m_bboxTop = 3;
    wall.m_bboxBottom = 14;
    // Marks the box set by hand as current, so that it is used as it stands and not worked out
    // again for an instance that has no sprite here. Left 12 and right 27 give columns 1 and 2;
    // top 3 and bottom 14 give rows 0 and 1.
    wall.m_bboxDirty = false;
    Motion_Grid_AddInstances(g, &wall, false);
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            const bool covered = i >= 1 && i <= 2 && j <= 1;
            EXPECT_EQ(Motion_Grid_GetCell(g, i, j), covered ? -1 : 0) << "cell (" << i << ", " << j << ")";
        }
    }
    // A missing instance and a grid number that was never created must both be ignored; returning
    // normally is all that is asked of these two calls.
    Motion_Grid_AddInstances(g, nullptr, false);
    Motion_Grid_AddInstances(5, &wall, false);
}

TEST_F(MotionGrid, ThereIsNoDsGridToCopyTheCellsInto)
{
    const int32_t g = Motion_Grid_Create(0, 0, 2, 2, 10, 10);
    // Emptied first so that the text matched below can only come from this call.
    error_last.clear();
    EXPECT_FALSE(Motion_Grid_ToDSGrid(g, 0));
    EXPECT_THAT(error_last, HasSubstr("Invalid source or destination grid"));
}

// ---- Grid paths ------------------------------------------------------------

TEST_F(MotionGrid, AnOpenGridIsCrossedDiagonallyOrAlongTheEdges)
{
    const int32_t g = Motion_Grid_Create(0, 0, 3, 3, 10, 10);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 5, 5, 25, 25, true));
    ExpectPoints(path, {{5, 5}, {15, 15}, {25, 25}}, "with diagonals: start, the centre cell, goal");
    ExpectOnlyFreeOrForbidden(g, 3, 3, "after the search with diagonals");
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 5, 5, 25, 25, false));
    // Six routes of four steps are equally short here. The expected one goes down first and then
    // right, which pins how the way back chooses between equal neighbours.
    ExpectPoints(path, {{5, 5}, {5, 15}, {5, 25}, {15, 25}, {25, 25}}, "without diagonals");
    ExpectOnlyFreeOrForbidden(g, 3, 3, "after the search without diagonals");
    // Both positions fall in cell (0, 0). The path keeps the exact positions given and does not
    // visit the cell's centre at (5, 5).
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 3, 4, 7, 8, true));
    ExpectPoints(path, {{3, 4}, {7, 8}}, "start and goal in one cell");

    // Half of 7 is 3 in integers, so the middle cell's centre is 100 + 7 + 3 = 110 across and 200
    // + 3 = 203 down. Start and goal stay as passed, not moved to centres.
    const int32_t shifted = Motion_Grid_Create(100, 200, 3, 1, 7, 7);
    ASSERT_TRUE(Motion_Grid_Path(shifted, &path, 101, 201, 119, 205, false));
    ExpectPoints(path, {{101, 201}, {110, 203}, {119, 205}}, "centres use integer halves of the cell size");
}

TEST_F(MotionGrid, DiagonalStepsNeverCutAForbiddenCorner)
{
    // Two forbidden cells meeting at a corner: the free cells at the other
    // corner are not joined.
    const int32_t pinch = Motion_Grid_Create(0, 0, 2, 2, 10, 10);
    Motion_Grid_AddCell(pinch, 1, 0);
    Motion_Grid_AddCell(pinch, 0, 1);
    CPath path;
    EXPECT_FALSE(Motion_Grid_Path(pinch, &path, 5, 5, 15, 15, true));
    ExpectOnlyFreeOrForbidden(pinch, 2, 2, "after a failed search");

    // Here the goal's distance comes from an up-left step, while the cell
    // down-left of it is as close to the start: the way back must not take
    // that one past the forbidden cell (3, 2).
    const int32_t g = Motion_Grid_Create(0, 0, 4, 3, 10, 10);
    Motion_Grid_AddCell(g, 1, 1);
    Motion_Grid_AddCell(g, 3, 2);
    // Counting steps from the start cell (0, 1), both (2, 0) and (2, 2) are 3 away and the goal
    // (3, 1) is 4 away. Only (2, 0) may lead into the goal, since the step from (2, 2) would brush
    // the forbidden cell (3, 2). The way back therefore needs the same corner test as the search
    // itself.
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 5, 15, 35, 15, true));
    ExpectPoints(path, {{5, 15}, {5, 5}, {15, 5}, {25, 5}, {35, 15}}, "round the top, not cutting (3, 2)");
}

TEST_F(MotionGrid, ASearchThatCannotStartLeavesThePathAlone)
{
    const int32_t g = Motion_Grid_Create(0, 0, 3, 3, 10, 10);
    Motion_Grid_AddCell(g, 2, 2);
    Motion_Grid_AddRectangle(g, 10, 0, 19, 29);  // column 1 walls the goal off
    struct Case {
        const char* what;
        float xs, ys, xg, yg;
    };
    // A start at x -1 has to be refused by its position: -1 / 10 truncates to column 0, from where
    // this goal can be reached. On the other side, x 30 is already column 3 of a grid whose last
    // column is 2.
    const Case cases[] = {
        {"forbidden goal", 5, 5, 25, 25},
        {"forbidden start", 25, 25, 5, 5},
        {"start left of the grid", -1, 5, 5, 15},
        {"goal on the grid's far edge", 5, 5, 30, 5},
        {"goal below the grid", 5, 5, 5, 30},
        {"goal walled off", 5, 5, 25, 5},
        {"NaN start", std::numeric_limits<float>::quiet_NaN(), 5, 5, 5},
    };
    for (const Case& c : cases) {
        CPath path;
        // A marker point with values no search here would produce, so a path that was cleared or
        // refilled before the refusal shows up.
        path.AddPoint(1, 2, 3);
        EXPECT_FALSE(Motion_Grid_Path(g, &path, c.xs, c.ys, c.xg, c.yg, true)) << c.what;
        ASSERT_EQ(path.GetCount(), 1) << c.what << ": the path is unchanged";
        EXPECT_EQ(path.GetPoint(0).x, 1.0f) << c.what;
        ExpectOnlyFreeOrForbidden(g, 3, 3, c.what);
    }
    CPath path;
    // The goal at (5, 15) can be reached from the start, so only the missing path, and below it
    // the unknown grid number, can cause the refusal.
    EXPECT_FALSE(Motion_Grid_Path(g, nullptr, 5, 5, 5, 15, true));
    EXPECT_FALSE(Motion_Grid_Path(9, &path, 5, 5, 5, 15, true));
}

TEST_F(MotionGrid, ALargeSearchKeepsItsQueueInOrderWhileItGrows)
{
    // From the centre of an open grid the search front grows past the
    // queue's first 4096 entries.
    const int32_t n = 1101;
    // The odd size gives cell 550 exactly 550 cells on each side. With diagonals the cells at
    // distance d form a square ring of 8 * d, so the outermost ring holds 4400 cells, more than
    // the first 4096 entries.
    const int32_t g = Motion_Grid_Create(0, 0, n, n, 1, 1);
    CPath path;
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 550.5f, 550.5f, 0.5f, 0.5f, true));
    ASSERT_EQ(path.GetCount(), 551) << "550 diagonal steps: start, 549 cell centres, goal";
    // Point i lies in cell 550 - i, so point 1 is in cell 549 and point 549 in cell 1.
    EXPECT_EQ(path.GetPoint(1).x, 549.0f) << "centres of cells of width 1 are their left edges (1 / 2 is 0)";
    EXPECT_EQ(path.GetPoint(549).y, 1.0f);
    ASSERT_TRUE(Motion_Grid_Path(g, &path, 550.5f, 550.5f, 0.5f, 1100.5f, false));
    EXPECT_EQ(path.GetCount(), 1101) << "550 steps left and 550 down, then start and goal";
    // Two samples stand in for a scan of more than a million cells: the cell the search started
    // from and a far corner.
    EXPECT_EQ(Motion_Grid_GetCell(g, 550, 550), 0);
    EXPECT_EQ(Motion_Grid_GetCell(g, 1100, 1100), 0) << "cells the search reached are free again";
}

// ---- Linear and potential planning in an empty room -------------------------

class MotionPlanner : public ::testing::Test {
protected:
    // The settings outlive a single test. They are set before each one because the expected turns
    // and steps rely on them, and again afterwards because some tests change them.
    void SetUp() override { Motion_Potential_Settings(30, 10, 3, true); }
    void TearDown() override { Motion_Potential_Settings(30, 10, 3, true); }

    // A bare instance with no room and no object. Each test gets a fresh one at the origin, facing
    // 0, since googletest builds a new fixture object per test.
    CInstance m_walker{0.0f, 0.0f, INSTANCE_ID_FIRST, -1, false};
};

TEST_F(MotionPlanner, PointDirectionsAreCounterClockwiseWithYDown)
{
    struct Case {
        float x2, y2;
        float expected;
    };
    // Up the room is negative y, so (0, -1) is 90 and (0, 1) is 270. Two equal points have no
    // direction and give 0.
    const Case cases[] = {
        {1, 0, 0}, {0, -1, 90}, {-1, 0, 180}, {0, 1, 270}, {0, 0, 0}, {1, -1, 45}, {1, 1, 315}, {-1, 1, 225},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Motion_PointDirection(0, 0, c.x2, c.y2), c.expected, 1e-4) << "towards (" << c.x2 << ", " << c.y2 << ")";
    }
}

TEST_F(MotionPlanner, PotentialSettingsHaveAFloorOfOne)
{
    Motion_Potential_Settings(0, 0, 0, false);
    float rotation = 0;
    float step = 0;
    float ahead = 0;
    // The outputs start at values that differ from the expected ones, so each check also proves
    // that the getter wrote its result.
    bool onSpot = true;
    Motion_Potential_GetSettings(&rotation, &step, &ahead, &onSpot);
    EXPECT_EQ(rotation, 1.0f);
    EXPECT_EQ(step, 1.0f);
    EXPECT_EQ(ahead, 1.0f);
    EXPECT_FALSE(onSpot);
    // Comparisons with NaN are false, so whether a floor catches it depends on which way round the
    // comparison is written. This pins that it does.
    Motion_Potential_Settings(std::numeric_limits<float>::quiet_NaN(), 45, 2.5f, true);
    Motion_Potential_GetSettings(&rotation, &step, &ahead, &onSpot);
    EXPECT_EQ(rotation, 1.0f) << "NaN takes the floor";
    EXPECT_EQ(step, 45.0f);
    EXPECT_EQ(ahead, 2.5f);
}

TEST_F(MotionPlanner, LinearStepsWalkStraightToTheGoalFacingIt)
{
    EXPECT_FALSE(Motion_Linear_Step(&m_walker, 10, 0, 4, -3, false));
    EXPECT_EQ(m_walker.m_x, 4.0f);
    EXPECT_FALSE(Motion_Linear_Step(&m_walker, 10, 0, 4, -3, false));
    // The walker stands at 8 and has 2 left with a step of 4. It must land on 10 exactly and not
    // overshoot to 12.
    EXPECT_TRUE(Motion_Linear_Step(&m_walker, 10, 0, 4, -3, false)) << "the goal within one step is reached";
    EXPECT_EQ(m_walker.m_x, 10.0f);
    EXPECT_TRUE(Motion_Linear_Step(&m_walker, 10, 0, 4, -3, false)) << "standing on the goal";
    EXPECT_FALSE(Motion_Linear_Step(&m_walker, 10, 30, 3, -3, true));
    EXPECT_EQ(m_walker.m_y, 3.0f);
    EXPECT_NEAR(m_walker.m_direction, 270.0f, 1e-4) << "it faces down the room towards the goal";
    EXPECT_FALSE(Motion_Linear_Step(&m_walker, std::numeric_limits<float>::quiet_NaN(), 0, 3, -3, true));
    EXPECT_EQ(m_walker.m_x, 10.0f) << "a NaN goal moves nothing";
}

TEST_F(MotionPlanner, ALinearPathRecordsTheStepsAndPutsTheInstanceBack)
{
    // The heading and the path kind are set to unusual values so that a missed restore or a missed
    // reset becomes visible.
    m_walker.m_direction = 123.0f;
    CPath path;
    path.SetKind(1);
    ASSERT_TRUE(Motion_Linear_Path(&m_walker, &path, 10, 0, 4, -3, false));
    ExpectPoints(path, {{0, 0}, {4, 0}, {8, 0}, {10, 0}}, "linear path");
    EXPECT_EQ(m_walker.m_x, 0.0f) << "the instance is back at its start";
    EXPECT_EQ(m_walker.m_direction, 123.0f) << "facing as before";
    // With a step of 0 the instance would never get closer, so the request has to be refused
    // before any walking starts.
    EXPECT_FALSE(Motion_Linear_Path(&m_walker, &path, 10, 0, 0, -3, false)) << "a step of 0";
    EXPECT_FALSE(Motion_Linear_Path(&m_walker, nullptr, 10, 0, 4, -3, false));
}

TEST_F(MotionPlanner, PotentialStepsTurnByAtMostTheMaximumRotation)
{
    EXPECT_FALSE(Motion_Potential_Step(&m_walker, 100, 0, 10, -3, false));
    EXPECT_FLOAT_EQ(m_walker.m_x, 10.0f) << "straight ahead is free";
    EXPECT_EQ(m_walker.m_y, 0.0f);

    // A new instance is needed because the walker already stands at (10, 0). The goal lies at 180
    // degrees, but one step may turn only 30, so the move is 10 * cos 30 = 8.66 across and 10 *
    // sin 30 = 5 up.
    CInstance turner(0.0f, 0.0f, INSTANCE_ID_FIRST + 1, -1, false);
    EXPECT_FALSE(Motion_Potential_Step(&turner, -100, 0, 10, -3, false));
    EXPECT_NEAR(turner.m_direction, 30.0f, 1e-4) << "the goal is behind: the first turn is 30 degrees";
    EXPECT_NEAR(turner.m_x, 8.6602540f, 1e-4);
    EXPECT_NEAR(turner.m_y, -5.0f, 1e-4) << "30 degrees is up the room";

    // From (10, 0) the goal is about 5.8 away, but nearly 31 degrees off the heading. Arrival
    // within one step is therefore not held back by the rotation limit of 30.
    EXPECT_TRUE(Motion_Potential_Step(&m_walker, 15, 3, 10, -3, false));
    EXPECT_EQ(m_walker.m_x, 15.0f) << "a goal within one step is reached at once";
    EXPECT_EQ(m_walker.m_y, 3.0f);
}

TEST_F(MotionPlanner, APotentialPathEndsAtTheGoalOrAtItsLengthLimit)
{
    CPath path;
    ASSERT_TRUE(Motion_Potential_Path(&m_walker, &path, 100, 0, 10, 2, -3, false));
    // The steps stand at 10 to 90, then 100 is recorded once on arrival and once more as the goal.
    // The doubled last point adds nothing to the length.
    ASSERT_EQ(path.GetCount(), 12) << "the start, nine steps, the goal reached and the goal: " << Points(path);
    EXPECT_FLOAT_EQ(path.GetLength(), 100.0f);
    EXPECT_EQ(path.GetPoint(11).x, 100.0f);
    EXPECT_EQ(m_walker.m_x, 0.0f) << "the instance is back at its start";

    EXPECT_FALSE(Motion_Potential_Path(&m_walker, &path, -50, 0, 10, 1, -3, false))
        << "turning round costs more than the straight distance allows";
    // The path of a failed plan is kept as far as it got, so callers must go by the returned value
    // and not by whether the path has points.
    EXPECT_GT(path.GetLength(), 50.0f);
    EXPECT_EQ(m_walker.m_x, 0.0f);
    EXPECT_EQ(m_walker.m_direction, 0.0f);
    EXPECT_TRUE(Motion_Potential_Path(&m_walker, &path, -50, 0, 10, 3, -3, false)) << "with room for the turn";

    EXPECT_FALSE(Motion_Potential_Path(&m_walker, &path, 100, 0, 10, 0.5f, -3, false)) << "a factor below 1";
    EXPECT_FALSE(Motion_Potential_Path(&m_walker, &path, 100, 0, -1, 2, -3, false)) << "a negative step";
    EXPECT_FALSE(Motion_Potential_Path(&m_walker, &path, 100, 0, 10, std::numeric_limits<float>::infinity(), -3, false))
        << "an endless limit";
    // The distance from a NaN position is NaN and never compares as near enough, so a loop that
    // waits only for arrival would not end.
    CInstance lost(std::numeric_limits<float>::quiet_NaN(), 0.0f, INSTANCE_ID_FIRST + 2, -1, false);
    EXPECT_FALSE(Motion_Potential_Path(&lost, &path, 100, 0, 10, 2, -3, false)) << "an instance at no number never arrives";
    EXPECT_FALSE(Motion_Linear_Path(&lost, &path, 100, 0, 10, -3, false)) << "an instance at no number never arrives";
}

// ---- Planning among other instances ---------------------------------------

// A room of 16 x 16 blocks (origin at the top left: an instance at (x, y)
// covers x .. x + 15 and y .. y + 15): a solid wall, a walker, and a hollow
// precise ring.
enum BlockObject : int32_t { oWall = 0, oWalker = 1, oRing = 2, kBlockObjects = 3 };

// Builds a whole game container in memory. The enum values are the indices into the object list,
// so both must stay in step. Wall and walker share the block sprite, and only the wall is solid.
std::vector<uint8_t> BlockContainer()
{
    std::vector<std::optional<ObjectRecord>> objects(kBlockObjects);
    objects[oWall] = ObjectRecord{};
    objects[oWall]->name = "oWall";
    objects[oWall]->sprite = 0;
    objects[oWall]->solid = true;
    objects[oWalker] = ObjectRecord{};
    objects[oWalker]->name = "oWalker";
    objects[oWalker]->sprite = 0;
    objects[oRing] = ObjectRecord{};
    objects[oRing]->name = "oRing";
    objects[oRing]->sprite = 1;

    ContainerWriter writer;
    WriteGen8Chunk(writer, Gen8Header{});
    WriteSprtChunk(writer, false, BlockAndRingSprites());
    WriteScptChunk(writer, {});
    WriteTmlnChunk(writer, {});
    WriteObjtChunk(writer, 16, objects);
    writer.WriteStringPool();
    return writer.Finish();
}

class MotionAmongInstances : public ::testing::Test {
protected:
    // A fatal failure here makes googletest skip the test body, so the tests can rely on a loaded
    // game and a current room. TearDown still runs in that case.
    void SetUp() override
    {
        Motion_Potential_Settings(30, 10, 3, true);
        m_game = std::make_unique<TestGame>(TestGameSpec{});
        const LoadResult loaded = m_game->Load(BlockContainer());
        ASSERT_TRUE(loaded.ok) << "the block room should load: " << loaded.message;
    }
    void TearDown() override
    {
        Motion_Grid_Free();
        m_game.reset();
    }
    // Needs the room that loading the game has made current.
    static CInstance* Make(int32_t object, float x, float y) { return Run_Room->CreateInstance(x, y, object); }

    std::unique_ptr<TestGame> m_game;
};

TEST_F(MotionAmongInstances, AGoalWithinReachButOccupiedIsReachedWithoutMoving)
{
    CInstance* walker = Make(oWalker, 0, 0);
    Make(oWall, 20, 0);
    // At x 10 the walker covers 10 to 25 and the wall covers 20 to 35, so they share 20 to 25.
    EXPECT_FALSE(Motion_IsFree(walker, 10, 0, -3, false)) << "at x 10 the walker overlaps the solid wall at 20";
    EXPECT_FALSE(Motion_IsFree(walker, 10, 0, oWall, false)) << "against the wall's object too";
    EXPECT_TRUE(Motion_IsFree(walker, 10, 0, oRing, false)) << "no ring is there";
    // True means that the goal is within one step, not that the instance stands on it. Code that
    // needs to know whether it arrived has to compare positions.
    EXPECT_TRUE(Motion_Linear_Step(walker, 10, 0, 20, -3, false)) << "the goal is within the step";
    EXPECT_EQ(walker->m_x, 0.0f) << "but occupied: the walker stays";
    EXPECT_TRUE(Motion_Potential_Step(walker, 10, 0, 20, -3, false));
    EXPECT_EQ(walker->m_x, 0.0f);
}

TEST_F(MotionAmongInstances, ALinearPathStopsAtTheWall)
{
    CInstance* walker = Make(oWalker, 0, 0);
    Make(oWall, 20, 0);
    CPath path;
    // At x 4 the walker covers 4 to 19 and just touches the wall at 20; the next step to 8 would
    // cover up to 23. The goal is not added to a path that fails.
    EXPECT_FALSE(Motion_Linear_Path(walker, &path, 100, 0, 4, -3, false));
    ExpectPoints(path, {{0, 0}, {4, 0}}, "the walk up to the wall");
    EXPECT_EQ(walker->m_x, 0.0f) << "the walker is back at its start";
}

TEST_F(MotionAmongInstances, AnInstanceThatCannotSteerTurnsOnTheSpot)
{
    CInstance* walker = Make(oWalker, 0, 0);
    Make(oWall, 20, 0);
    // A single step to x 4 would be free, so it is the look ahead of 3 steps that blocks. It
    // reaches x 12 straight on, or about (10.4, -6) when turned by 30 degrees, and both places
    // overlap the wall.
    EXPECT_FALSE(Motion_Potential_Step(walker, 100, 0, 4, -3, false));
    EXPECT_EQ(walker->m_x, 0.0f) << "every direction within 30 degrees looks into the wall";
    EXPECT_NEAR(walker->m_direction, 30.0f, 1e-4) << "so the walker turns by the maximum rotation";
    Motion_Potential_Settings(30, 10, 3, false);
    // The step above left the walker facing 30. Starting from 0 again gives the same blocked
    // position, with only the setting changed.
    walker->SetDirection(0);
    EXPECT_FALSE(Motion_Potential_Step(walker, 100, 0, 4, -3, false));
    EXPECT_EQ(walker->m_direction, 0.0f) << "without rotating on the spot it keeps its heading";

    CPath path;
    // The path's length stays 0, so the limit of 10 times the distance can never end this walk.
    // Only the count of steps without progress does, and 102 points are the start plus 101 steps.
    EXPECT_FALSE(Motion_Potential_Path(walker, &path, 100, 0, 4, 10, -3, false))
        << "a walker that never moves gives up after 100 steps without progress";
    EXPECT_EQ(path.GetCount(), 102) << "the start and one point per step: " << path.GetCount();
}

TEST_F(MotionAmongInstances, APotentialPathSteersAroundTheWall)
{
    // Both blocks cover rows 40 to 55, so the straight way to the goal is blocked and the walker
    // has to leave its row and come back to it.
    CInstance* walker = Make(oWalker, 0, 40);
    Make(oWall, 60, 40);
    CPath path;
    ASSERT_TRUE(Motion_Potential_Path(walker, &path, 140, 40, 4, 4, -3, false));
    // The exact detour is not pinned. It is enough that the walker's block is free at each
    // recorded point and that the last point is the goal.
    for (int32_t i = 0; i < path.GetCount(); ++i) {
        const PathPoint p = path.GetPoint(i);
        EXPECT_TRUE(Command_PlaceFree(walker, p.x, p.y)) << "point " << i << " (" << p.x << ", " << p.y << ") overlaps the wall";
    }
    EXPECT_EQ(path.GetPoint(path.GetCount() - 1).x, 140.0f);
    EXPECT_EQ(walker->m_x, 0.0f);
    EXPECT_EQ(walker->m_y, 40.0f);
}

TEST_F(MotionAmongInstances, PreciseGridsSpareTheCellsInsideAHollowInstance)
{
    CInstance* ring = Make(oRing, 0, 0);
    const int32_t coarse = Motion_Grid_Create(0, 0, 5, 5, 4, 4);
    // A second grid of the same shape is needed because adding only forbids cells: in a shared
    // grid the box's cells would hide the precise result.
    const int32_t precise = Motion_Grid_Create(0, 0, 5, 5, 4, 4);
    Motion_Grid_AddInstances(coarse, ring, false);
    Motion_Grid_AddInstances(precise, ring, true);
    std::string coarseCells;
    std::string preciseCells;
    for (int32_t j = 0; j < 5; ++j) {
        for (int32_t i = 0; i < 5; ++i) {
            coarseCells += Motion_Grid_GetCell(coarse, i, j) == -1 ? '#' : '.';
            preciseCells += Motion_Grid_GetCell(precise, i, j) == -1 ? '#' : '.';
        }
        coarseCells += '/';
        preciseCells += '/';
    }
    EXPECT_EQ(coarseCells, "####./####./####./####./...../") << "the box covers columns and rows 0..3";
    // Cells 1 and 2 each way span pixels 4 to 11, which the ring's mask leaves empty. The box test
    // forbids them all the same, because it knows only the outer edges 0 to 15.
    EXPECT_EQ(preciseCells, "####./#..#./#..#./####./...../") << "the ring's hollow meets no cell inside it";
}

}  // namespace
