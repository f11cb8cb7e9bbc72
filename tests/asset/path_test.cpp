/*
 * Tests paths from the inside out: first CPath alone, then the global table of paths with the
 * script built-ins working on it, and last the loading of the table from a PATH chunk. A CPath
 * turns its control points into a polyline of derived points; length, time and position are
 * measured on that polyline, so the tests check it after each kind of change. The CPath tests need
 * no set-up, while the later ones share the path table, the function table and the last error
 * text, which their fixtures reset. Chunks are written into a container in memory, spoiled where a
 * test needs it, and loaded directly or through the loader's chunk walk.
 */
#include "runner/asset/path.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/object_table.h"
#include "runner/asset/path_builtins.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/engine/container_loader.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/variable_registry.h"
#include "tests/script/builtin_call.h"
#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/path_chunks.h"

namespace {

using Bytes = std::vector<uint8_t>;
using ::testing::HasSubstr;

// Serves both as input and as expected result. Speed is a percentage, so 100 is the normal pace
// and points that don't mention it get that.
struct GivenPoint {
    float x;
    float y;
    float speed = 100.0f;
};

// Kind 0 joins the points by straight lines, kind 1 smooths the corners. The settings go in before
// the points, so each AddPoint already derives with the final ones.
CPath MakePath(std::initializer_list<GivenPoint> points, int kind, bool closed, int precision = 4)
{
    CPath path;
    path.SetKind(kind);
    path.SetClosed(closed);
    path.SetPrecision(precision);
    for (const GivenPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
    return path;
}

// Lists the derived points for failure messages, where a wrong count alone would say little about
// what went wrong.
std::string Describe(const CPath& path)
{
    std::string text;
    for (int32_t i = 0; i < path.GetDerivedCount(); ++i) {
        const PathDerivedPoint p = path.GetDerivedPoint(i);
        text.append("(").append(std::to_string(p.x)).append(", ").append(std::to_string(p.y)).append(") ");
    }
    return text;
}

// ---- Derivation ------------------------------------------------------------

TEST(PathDerivation, AStraightClosedSquareReturnsToItsStart)
{
    // Four sides of 100 make 400, so t = 0.5 is 200 along the line: two sides, ending at (100,
    // 100). The closing side exists only because the first corner is derived a second time. The
    // same points left open have three sides, 300.
    const CPath square = MakePath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0, true);
    ASSERT_EQ(square.GetDerivedCount(), 5) << "the four corners and the first corner again";
    EXPECT_EQ(square.GetDerivedPoint(4).x, 0.0f);
    EXPECT_EQ(square.GetDerivedPoint(4).y, 0.0f);
    EXPECT_FLOAT_EQ(square.GetLength(), 400.0f);
    EXPECT_FLOAT_EQ(square.GetX(0.5f), 100.0f) << "half way round is the opposite corner";
    EXPECT_FLOAT_EQ(square.GetY(0.5f), 100.0f);
    EXPECT_FLOAT_EQ(square.GetDerivedPoint(3).length, 300.0f) << "cumulative length at the fourth corner";

    CPath open = MakePath({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 0, false);
    EXPECT_FLOAT_EQ(open.GetLength(), 300.0f) << "an open path does not close the square";
}

// The curve at the inner point runs from S, the middle of the first side, (50, 0), to E, the
// middle of the second, (100, 50), and the corner only pulls on it. At its middle x is (50 + 200 +
// 100) / 4 = 87.5 and y is (0 + 0 + 50) / 4 = 12.5, about 17.7 from the corner and so under the
// limit of 20.
TEST(PathDerivation, ASmoothOpenPathBendsNearItsInnerPointWithoutReachingIt)
{
    const CPath path = MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 4);
    ASSERT_EQ(path.GetDerivedCount(), 17) << "P0, 2^4 - 1 curve points, P2: " << Describe(path);
    EXPECT_EQ(path.GetDerivedPoint(0).x, 0.0f);
    EXPECT_EQ(path.GetDerivedPoint(0).y, 0.0f);
    EXPECT_EQ(path.GetDerivedPoint(16).x, 100.0f);
    EXPECT_EQ(path.GetDerivedPoint(16).y, 100.0f);
    double nearest = 1e9;
    for (int32_t i = 0; i < path.GetDerivedCount(); ++i) {
        const PathDerivedPoint p = path.GetDerivedPoint(i);
        nearest = std::min(nearest, std::hypot(p.x - 100.0, static_cast<double>(p.y)));
    }
    EXPECT_GT(nearest, 0.0) << "the curve never reaches the corner (100, 0): " << Describe(path);
    EXPECT_LT(nearest, 20.0) << "but passes near it: " << Describe(path);
    // Index 8 is the middle of the 17 points: the start, seven curve points, this one, seven more
    // and the end.
    const PathDerivedPoint middle = path.GetDerivedPoint(8);
    EXPECT_FLOAT_EQ(middle.x, 87.5f) << "the curve's middle is (S + 2 P1 + E) / 4";
    EXPECT_FLOAT_EQ(middle.y, 12.5f);
}

// The middle of a curve is emitted first, and only then do the lengths of the pieces decide on
// further splitting. The corner at (4, 0) has S = (2, 0) and E = (4, 2), giving (3.5, 0.5), and
// its speed is mixed the same way: (50 + 0 + 50) / 4 = 25. The pieces are far shorter than 4, so
// precision 8 adds nothing.
TEST(PathDerivation, SmoothPathsSubdivideOnlyWhileThePiecesAreLongerThanFour)
{
    struct Case {
        const char* what;
        CPath path;
        std::vector<GivenPoint> expected;
    };
    // In the closed case the derivation begins at the second control point, so the curve around
    // the first one, with its middle at (0.5, 0.5), comes last before the closing point. An open
    // path keeps its two ends even at precision 0; a closed one is made of curve points alone and
    // is left with none.
    const Case cases[] = {
        {"precision 0: the first and last control points only",
         MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, false, 0), {{0, 0}, {100, 100}}},
        {"a short corner emits its middle point alone even at precision 8",
         MakePath({{0, 0}, {4, 0, 0}, {4, 4}}, 1, false, 8), {{0, 0}, {3.5f, 0.5f, 25}, {4, 4}}},
        {"two points: the straight segment", MakePath({{0, 0}, {10, 0}}, 1, false), {{0, 0}, {10, 0}}},
        {"one point: that point twice", MakePath({{7, 8}}, 1, false), {{7, 8}, {7, 8}}},
        {"no points: nothing", MakePath({}, 1, true), {}},
        {"closed at precision 0: nothing (no curve point to close with)",
         MakePath({{0, 0}, {100, 0}, {100, 100}}, 1, true, 0), {}},
        {"closed with short corners: one middle point per control point and the first again",
         MakePath({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1, true, 3),
         {{3.5f, 0.5f}, {3.5f, 3.5f}, {0.5f, 3.5f}, {0.5f, 0.5f}, {3.5f, 0.5f}}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.path.GetDerivedCount(), static_cast<int32_t>(c.expected.size())) << c.what << ": " << Describe(c.path);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const PathDerivedPoint p = c.path.GetDerivedPoint(static_cast<int32_t>(i));
            EXPECT_FLOAT_EQ(p.x, c.expected[i].x) << c.what << ", point " << i;
            EXPECT_FLOAT_EQ(p.y, c.expected[i].y) << c.what << ", point " << i;
            EXPECT_FLOAT_EQ(p.speed, c.expected[i].speed) << c.what << ", speed of point " << i;
        }
    }
}

TEST(PathDerivation, TheTimeMeasureWeighsEachSegmentByItsMeanSpeed)
{
    // Time is length divided by the mean of the two end speeds as a fraction: 100 / 0.75 is about
    // 133.3. In the next path the first segment has no length and speed 0, and dividing there
    // would give 0 / 0, which is not a number, so it has to be skipped. The second takes 10 / 0.5
    // = 20.
    const CPath slow = MakePath({{0, 0, 100}, {100, 0, 50}}, 0, false);
    EXPECT_FLOAT_EQ(slow.GetTime(), 100.0f / 0.75f) << "100 pixels at a mean speed of 75 %";
    const CPath stop = MakePath({{0, 0, 0}, {0, 0, 0}, {10, 0, 100}}, 0, false);
    EXPECT_FLOAT_EQ(stop.GetTime(), 20.0f) << "a segment of no length takes no time, even at speed 0";
    const CPath never = MakePath({{0, 0, 0}, {10, 0, 0}}, 0, false);
    EXPECT_TRUE(std::isinf(never.GetTime())) << "a length at speed 0 is never covered";
}

// ---- Position --------------------------------------------------------------

// Points added one at a time derive and measure exactly what a derivation
// of the whole path gives, for every kind, closed or open, at precisions
// 0, 1, 4 and the largest, with repeated points (segments of no length) and
// speeds of 0 (a segment that takes forever) among them.
TEST(PathDerivation, AddingPointsOneByOneDerivesAsTheWholePath)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        for (const int32_t kind : {0, 1}) {
            for (const bool closed : {false, true}) {
                // The largest value stands for "as fine as possible", since SetPrecision limits it
                // to 8.
                for (const int32_t precision : {0, 1, 4, 1000000000}) {
                    // Seeded again for each combination, so every kind, closing and precision gets
                    // the same points for a given seed, and a failure can be repeated.
                    std::mt19937 random(seed);
                    CPath added;
                    added.SetKind(kind);
                    added.SetClosed(closed);
                    added.SetPrecision(precision);
                    for (int i = 0; i < 40; ++i) {
                        const float x = static_cast<float>(random() % 4 == 0 ? 0 : random() % 200);
                        const float y = static_cast<float>(random() % 200) * 0.37f;
                        const float speed = random() % 5 == 0 ? 0.0f : static_cast<float>(random() % 300);
                        added.AddPoint(x, y, speed);
                        CPath whole;
                        // The copy carries over the points and settings, and setting the precision
                        // makes it derive from scratch. The comparison is therefore between a
                        // polyline grown step by step and one built in a single pass, after each
                        // of the 40 points.
                        whole.Assign(&added);
                        whole.SetPrecision(added.GetPrecision());  // derived afresh
                        const std::string where = "kind " + std::to_string(kind) + (closed ? " closed" : " open") +
                                                  " precision " + std::to_string(precision) + " points " + std::to_string(i + 1);
                        ASSERT_EQ(added.GetDerivedCount(), whole.GetDerivedCount()) << where;
                        for (int32_t k = 0; k < whole.GetDerivedCount(); ++k) {
                            // Compared exactly, not within a tolerance. The step-by-step way has
                            // to do the same float operations in the same order; a sum built
                            // differently could differ in its last bit and fail here.
                            const PathDerivedPoint a = added.GetDerivedPoint(k);
                            const PathDerivedPoint b = whole.GetDerivedPoint(k);
                            ASSERT_EQ(a.x, b.x) << where << " derived " << k;
                            ASSERT_EQ(a.y, b.y) << where << " derived " << k;
                            ASSERT_EQ(a.speed, b.speed) << where << " derived " << k;
                            ASSERT_EQ(a.length, b.length) << where << " derived " << k;
                        }
                        ASSERT_EQ(added.GetLength(), whole.GetLength()) << where;
                        // Two infinite times compare equal, so points with speed 0 are no
                        // obstacle, while a time that is not a number would fail, as it equals
                        // nothing.
                        ASSERT_EQ(added.GetTime(), whole.GetTime()) << where;
                    }
                }
            }
        }
    }
}

TEST(PathPosition, FractionsOfTheLengthInterpolatePositionAndSpeed)
{
    // The first two points share one place, so the length of 10 lies wholly in the second segment,
    // where the speed falls from 20 to 0. t = 0.5 is 5 pixels along at speed 10, and t = 0.25 is
    // 2.5 along at 15. At t = 0 or below the very first point answers, with its speed of 100.
    // Values of t beyond 1 stop at the last point.
    const CPath path = MakePath({{0, 0, 100}, {0, 0, 20}, {10, 0, 0}}, 0, false);
    struct Case {
        float t;
        GivenPoint expected;
    };
    const Case cases[] = {
        {-1.0f, {0, 0, 100}}, {0.0f, {0, 0, 100}}, {0.5f, {5, 0, 10}}, {0.25f, {2.5f, 0, 15}},
        {1.0f, {10, 0, 0}},   {2.0f, {10, 0, 0}},
    };
    for (const Case& c : cases) {
        // Filled with -1, which no case expects, to show that GetPosition writes all three
        // results.
        float x = -1.0f;
        float y = -1.0f;
        float speed = -1.0f;
        path.GetPosition(c.t, &x, &y, &speed);
        EXPECT_FLOAT_EQ(x, c.expected.x) << "x at t = " << c.t;
        EXPECT_FLOAT_EQ(y, c.expected.y) << "y at t = " << c.t;
        EXPECT_FLOAT_EQ(speed, c.expected.speed) << "speed at t = " << c.t << " (the zero-length first segment is skipped)";
    }
    const CPath empty;
    EXPECT_EQ(empty.GetSpeed(0.5f), 100.0f) << "an empty path answers speed 100";
    EXPECT_EQ(empty.GetX(0.5f), 0.0f);
    const CPath single = MakePath({{3, 4, 60}}, 0, false);
    EXPECT_EQ(single.GetX(0.7f), 3.0f) << "one point: that point whatever t";
    EXPECT_EQ(single.GetSpeed(0.7f), 60.0f);
    // With a total length of 0 there is no fraction of the way to work out, so any t gives the
    // first point, not the last.
    const CPath still = MakePath({{3, 4, 60}, {3, 4, 10}}, 0, false);
    EXPECT_EQ(still.GetSpeed(0.7f), 60.0f) << "no length: the first point";
}

// ---- Control points and transforms ----------------------------------------

TEST(PathPoints, IndicesOutsideThePointsChangeNothing)
{
    // Traces one path through its changes. After the insertions the points lie at -10, 0, 10 and
    // 20, a length of 30. Moving the last to 40 gives 50, and deleting the first leaves 0 to 40.
    // Calls with a bad index in between must leave both count and length alone.
    CPath path = MakePath({{0, 0}, {10, 0}}, 0, false);
    path.InsertPoint(2, 20, 0, 100);
    EXPECT_EQ(path.GetCount(), 3) << "inserting at the count appends";
    path.InsertPoint(4, 30, 0, 100);
    path.InsertPoint(-1, 30, 0, 100);
    EXPECT_EQ(path.GetCount(), 3) << "inserting past the count or before 0 does nothing";
    path.InsertPoint(0, -10, 0, 100);
    EXPECT_EQ(path.GetPoint(0).x, -10.0f) << "inserting at 0 goes before the first point";
    EXPECT_FLOAT_EQ(path.GetLength(), 30.0f) << "an insertion derives the polyline again";
    path.ChangePoint(4, 99, 99, 99);
    path.DeletePoint(4);
    path.DeletePoint(-1);
    EXPECT_EQ(path.GetCount(), 4);
    path.ChangePoint(3, 40, 0, 50);
    EXPECT_FLOAT_EQ(path.GetLength(), 50.0f);
    path.DeletePoint(0);
    EXPECT_EQ(path.GetPoint(0).x, 0.0f) << "later points move down";
    EXPECT_FLOAT_EQ(path.GetLength(), 40.0f);
    // A missing point is not the same as a default one: its speed is 1, whereas an empty path
    // asked for a position answers speed 100.
    const PathPoint missing = path.GetPoint(7);
    EXPECT_EQ(missing.x, 0.0f);
    EXPECT_EQ(missing.y, 0.0f);
    EXPECT_EQ(missing.speed, 1.0f) << "a missing point has speed 1";
    path.SetPrecision(12);
    EXPECT_EQ(path.GetPrecision(), 8);
    path.SetPrecision(-3);
    EXPECT_EQ(path.GetPrecision(), 0);
    path.SetKind(2);
    EXPECT_EQ(path.GetKind(), 0) << "a kind above 1 is straight";
    // Only the upper side is limited, so code that reads the kind back can meet negative numbers.
    // They derive like kind 0, with one derived point for each control point on this open path.
    path.SetKind(-1);
    EXPECT_EQ(path.GetKind(), -1) << "only a kind above 1 is changed; a negative kind is kept";
    EXPECT_EQ(path.GetDerivedCount(), path.GetCount()) << "and derives the straight polyline";
    EXPECT_FLOAT_EQ(path.GetLength(), 40.0f);
    path.Clear();
    EXPECT_EQ(path.GetDerivedCount(), 0);
    EXPECT_EQ(path.GetLength(), 0.0f);
}

// The box is 100 by 50, its centre (50, 25). Mirroring takes x to 100 - x, flipping takes y to 50
// - y. A turn by 90 moves an offset (dx, dy) from the centre to (dy, -dx): (0, 0), offset (-50,
// -25), goes to (25, 75). Rescaling by 2 and 0.5 puts x at 50 ± 100 and y at 25 ± 12.5. Shifting,
// reversing and appending don't use the centre.
TEST(PathPoints, TransformsWorkAboutTheCentreOfThePointsBox)
{
    struct Case {
        const char* what;
        std::function<void(CPath&)> transform;
        std::vector<GivenPoint> expected;
    };
    // Appending a path to itself must copy just the points it had at the start, 3 becoming 6; a
    // loop running to the growing end would not stop.
    const Case cases[] = {
        {"mirror", [](CPath& p) { p.Mirror(); }, {{100, 0}, {0, 0}, {0, 50}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{0, 50}, {100, 50}, {100, 0}}},
        {"rotate 90", [](CPath& p) { p.Rotate(90); }, {{25, 75}, {25, -25}, {75, -25}}},
        {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{-50, 12.5f}, {150, 12.5f}, {150, 37.5f}}},
        {"shift", [](CPath& p) { p.Shift(5, -5); }, {{5, -5}, {105, -5}, {105, 45}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{100, 50}, {100, 0}, {0, 0}}},
        {"append itself", [](CPath& p) { p.Append(&p); }, {{0, 0}, {100, 0}, {100, 50}, {0, 0}, {100, 0}, {100, 50}}},
        {"append nothing", [](CPath& p) { p.Append(nullptr); }, {{0, 0}, {100, 0}, {100, 50}}},
    };
    for (const Case& c : cases) {
        CPath path = MakePath({{0, 0}, {100, 0}, {100, 50}}, 0, false);
        c.transform(path);
        ASSERT_EQ(path.GetCount(), static_cast<int32_t>(c.expected.size())) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(path.GetPoint(static_cast<int32_t>(i)).x, c.expected[i].x, 1e-3) << c.what << ", point " << i;
            EXPECT_NEAR(path.GetPoint(static_cast<int32_t>(i)).y, c.expected[i].y, 1e-3) << c.what << ", point " << i;
        }
        // Position 1.0 is read from the derived points, so this fails if a transform changes the
        // control points without deriving again.
        EXPECT_NEAR(path.GetX(1.0f), c.expected.back().x, 1e-3) << c.what << ": the derived points follow";
    }
}

// ---- The table and the built-ins -------------------------------------------

class PathTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts each test with an empty path table, so the first path added has index 0, and with
        // a function table holding the path built-ins. The error text is a global that earlier
        // tests may have filled, and several tests require it to be empty.
        Path_Init();
        FunctionTable_Free();
        Path_RegisterFunctions();
        error_last.clear();
    }
    void TearDown() override
    {
        Path_Free();
        FunctionTable_Free();
    }

    // Calls a built-in by its script name, as found in the function table, and returns its numeric
    // result. Tests that want only the effect ignore the result; those needing a text use
    // BuiltinCall directly.
    static double Call(const char* name, std::initializer_list<BuiltinArg> args)
    {
        BuiltinCall call(RegisteredRoutine(name), args);
        return call.Number();
    }
};

// An index is what a script holds on to, so a deleted slot stays empty for good and its number is
// not given to another path. After deleting 1 of 0 to 3, the next path is 4 and the count is 5,
// empty slot included. Loops up to the count must therefore check that a path exists.
TEST_F(PathTable, AddedPathsAreNamedByTheirIndexAndIndicesAreNeverReused)
{
    EXPECT_EQ(Path_Add(), 0);
    EXPECT_EQ(Path_Add(), 1);
    EXPECT_EQ(Path_Add(), 2);
    const int32_t added = Path_Add();
    EXPECT_EQ(added, 3);
    EXPECT_STREQ(Path_Name(added), "__newpath3");
    EXPECT_EQ(Path_Find("__newpath3"), 3);
    const CPath* fresh = Path_Data(added);
    EXPECT_EQ(fresh->GetKind(), 0) << "a new path is straight";
    EXPECT_TRUE(fresh->GetClosed()) << "a new path is closed";
    EXPECT_EQ(fresh->GetPrecision(), 4);

    EXPECT_TRUE(Path_Delete(1));
    EXPECT_FALSE(Path_Delete(1)) << "an empty slot cannot be deleted twice";
    EXPECT_FALSE(Path_Exists(1));
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_EQ(Path_Find("__newpath1"), -1);
    EXPECT_EQ(Path_Add(), 4) << "the deleted index stays empty";
    EXPECT_EQ(Path_Count(), 5);
    EXPECT_FALSE(Path_Exists(-1));
    EXPECT_EQ(Path_Data(5), nullptr);
}

TEST_F(PathTable, DuplicatingAndAssigningCopyTheShapeButNotTheName)
{
    const int32_t source = Path_Add();
    // This pointer is used again after Path_Duplicate has made the table longer, so growing the
    // table must not move the records themselves.
    CPath* path = Path_Data(source);
    path->SetKind(1);
    path->SetClosed(false);
    path->SetPrecision(2);
    path->AddPoint(0, 0, 100);
    path->AddPoint(50, 0, 100);
    path->AddPoint(50, 50, 100);
    const int32_t copy = Path_Duplicate(source);
    ASSERT_EQ(copy, 1);
    EXPECT_STREQ(Path_Name(copy), "__newpath1");
    EXPECT_EQ(Path_Data(copy)->GetCount(), 3);
    EXPECT_EQ(Path_Data(copy)->GetKind(), 1);
    EXPECT_FALSE(Path_Data(copy)->GetClosed());
    // Length comes from the derived points, so equal lengths show that the copy has its polyline
    // as well as its control points.
    EXPECT_FLOAT_EQ(Path_Data(copy)->GetLength(), path->GetLength());
    EXPECT_EQ(Path_Duplicate(7), -1);

    // A deleted slot within the table is a valid target and gets a new record, while an index past
    // the end is refused and doesn't make the table grow.
    const int32_t other = Path_Add();
    ASSERT_TRUE(Path_Delete(other));
    EXPECT_TRUE(Path_Assign(other, source)) << "an empty slot gets a new record";
    EXPECT_EQ(Path_Data(other)->GetCount(), 3);
    EXPECT_FALSE(Path_Assign(9, source)) << "a target outside the table";
    EXPECT_FALSE(Path_Assign(copy, 9)) << "a missing source";
    EXPECT_TRUE(error_last.empty()) << "those fail silently: " << error_last;
    // Of these refusals only the self-assignment leaves a message at this level, so it comes after
    // the check that the others stayed silent.
    EXPECT_FALSE(Path_Assign(source, source));
    EXPECT_THAT(error_last, HasSubstr("ERROR: Can not assign a path to itself!"));
}

// The path runs (0, 0), (100, 0), (100, 100) and is 200 long, so 0.25 is 50 pixels along: half way
// through the first segment, where speed goes from 100 to 50 and stands at 75. Inserting at index
// 2 with two points appends; index 4 with three points is one too far.
TEST_F(PathTable, BuiltInsReadAndChangePaths)
{
    const double p = Call("path_add", {});
    ASSERT_EQ(p, 0.0);
    EXPECT_EQ(Call("path_add_point", {p, 0.0, 0.0, 100.0}), 0.0);
    EXPECT_EQ(Call("path_add_point", {p, 100.0, 0.0, 50.0}), 1.0);
    Call("path_set_closed", {p, 0});
    Call("path_insert_point", {p, 2, 100.0, 100.0, 100.0});
    Call("path_insert_point", {p, 4, 0.0, 0.0, 100.0});
    EXPECT_EQ(Call("path_get_number", {p}), 3.0) << "inserting at count + 1 does nothing";
    EXPECT_EQ(Call("path_get_length", {p}), 200.0);
    EXPECT_EQ(Call("path_get_x", {p, 0.25}), 50.0);
    EXPECT_EQ(Call("path_get_speed", {p, 0.25}), 75.0);
    EXPECT_EQ(Call("path_get_point_speed", {p, 1}), 50.0);
    EXPECT_EQ(Call("path_get_point_speed", {p, 9}), 1.0);
    EXPECT_EQ(Call("path_get_closed", {p}), 0.0);
    Call("path_set_precision", {p, 12});
    EXPECT_EQ(Call("path_get_precision", {p}), 8.0);
    Call("path_set_precision", {p, -3});
    EXPECT_EQ(Call("path_get_precision", {p}), 0.0);
    // The precision is still 0 from the step before, so the smooth path consists of its first and
    // last points alone, and position 1.0 ends at y = 100.
    Call("path_set_kind", {p, 1});
    EXPECT_EQ(Call("path_get_kind", {p}), 1.0);
    EXPECT_EQ(Call("path_get_y", {p, 1.0}), 100.0);
    Call("path_shift", {p, 10.0, 0.0});
    EXPECT_EQ(Call("path_get_point_x", {p, 0}), 10.0);
    Call("path_clear_points", {p});
    EXPECT_EQ(Call("path_get_speed", {p, 0.5}), 100.0) << "an empty path's speed";
    BuiltinCall name(RegisteredRoutine("path_get_name"), {p});
    EXPECT_EQ(name.Text(), "__newpath0");
    EXPECT_TRUE(error_last.empty()) << error_last;
}

TEST_F(PathTable, BuiltInsOnMissingPathsAnswerTheirMissingValueOrReportAnError)
{
    const double p = Path_Add();
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
        const char* message;  // null: no error
    };
    // Asking about a missing path is silent and mostly gives -1, while path_exists and
    // path_get_closed give 0, their plain "no". Changing one reports an error. The rows depend on
    // their order: path p is deleted successfully once, and the same call right after it must
    // fail.
    const Case cases[] = {
        {"path_exists", {9}, 0, nullptr},
        {"path_get_length", {9}, -1, nullptr},
        {"path_get_time", {9, 2}, -1, nullptr},
        {"path_get_kind", {9}, -1, nullptr},
        {"path_get_closed", {9}, 0, nullptr},
        {"path_get_precision", {9}, -1, nullptr},
        {"path_get_number", {9}, -1, nullptr},
        {"path_get_point_x", {9, 0}, -1, nullptr},
        {"path_get_x", {9, 0.5}, -1, nullptr},
        {"path_get_speed", {9, 0.5}, -1, nullptr},
        {"path_duplicate", {9}, -1, "Trying to duplicate non-existing path."},
        {"path_delete", {9}, 0, "Trying to delete non-existing path."},
        {"path_delete", {p}, 1, nullptr},
        {"path_delete", {p}, 0, "Trying to delete non-existing path."},
    };
    for (const Case& c : cases) {
        error_last.clear();
        std::vector<RValue> values;
        for (double a : c.args) values.push_back(Num(a));
        // Begins as undefined, so the check of the kind proves that the built-in itself stored a
        // number, even where that number is 0.
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        RegisteredRoutine(c.name)(result, nullptr, nullptr, static_cast<int>(values.size()), values.data());
        EXPECT_EQ(RValue_Kind(result), static_cast<uint32_t>(KIND_NUMBER)) << c.name;
        EXPECT_EQ(result.val, c.expected) << c.name << " of path " << c.args[0];
        if (c.message != nullptr) {
            EXPECT_THAT(error_last, HasSubstr(c.message)) << c.name;
        } else {
            EXPECT_TRUE(error_last.empty()) << c.name << " reported " << error_last;
        }
    }
    BuiltinCall name(RegisteredRoutine("path_name"), {9});
    EXPECT_EQ(name.Text(), "<undefined>");
}

TEST_F(PathTable, CopyingBuiltInsReportMissingTargetsAndSources)
{
    const double a = Path_Add();
    const double b = Path_Add();
    Path_Data(static_cast<int32_t>(b))->AddPoint(1, 2, 3);
    struct Case {
        const char* name;
        double target;
        double source;
        const char* message;
    };
    // Index 9 is outside the table, and a copied onto itself is the remaining refusal. Target a
    // must come out of all four rows with no points.
    const Case cases[] = {
        {"path_append", 9, a, "Appending to non-existing path."},
        {"path_append", a, 9, "Appending a non-existing path."},
        {"path_assign", a, 9, "Error assigning a path."},
        {"path_assign", a, a, "Error assigning a path."},
    };
    for (const Case& c : cases) {
        error_last.clear();
        Call(c.name, {c.target, c.source});
        EXPECT_THAT(error_last, HasSubstr(c.message)) << c.name << "(" << c.target << ", " << c.source << ")";
    }
    EXPECT_EQ(Path_Data(static_cast<int32_t>(a))->GetCount(), 0) << "the failed copies changed nothing";
    error_last.clear();
    // The single point of b is appended twice, so a has 2. Assigning a to b then replaces b's own
    // point instead of adding to it: b has 2 as well, not 3.
    Call("path_append", {a, b});
    Call("path_append", {a, b});
    EXPECT_EQ(Path_Data(static_cast<int32_t>(a))->GetCount(), 2);
    Call("path_assign", {b, a});
    EXPECT_EQ(Path_Data(static_cast<int32_t>(b))->GetCount(), 2);
    EXPECT_TRUE(error_last.empty()) << error_last;
}

// ---- The PATH chunk --------------------------------------------------------

struct WrittenPaths {
    // Keeps the whole container, since the chunk refers to its entries and names by offsets from
    // the container's start.
    Bytes bytes;
    uint32_t offset = 0;
    uint32_t length = 0;

    uint32_t U32(uint32_t at) const { return ContainerReader(bytes).U32(at); }
    // Counts from the container's start, so callers add the chunk's offset themselves. That suits
    // entry offsets read out of the chunk, which are already container offsets.
    void Poke(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
    }
};

// Four slots with three paths. The empty slot must keep its index, the first and last share a name
// to show which one a search finds, and 99 is a precision beyond the limit. The last path has no
// points.
std::vector<std::optional<PathRecord>> ThreePaths()
{
    PathRecord loop{"pth_loop", 0, true, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}}};
    PathRecord curve{"pth_curve", 1, false, 99, {{0, 0, 100}, {100, 0, 50}, {100, 100, 100}}};
    PathRecord twin{"pth_loop", 0, false, 4, {}};
    return {loop, std::nullopt, curve, twin};
}

// A direct load needs only the PATH chunk. The chunk walk begins with a scan of the headers, so
// its tests ask for a GEN8 chunk in front.
WrittenPaths WritePaths(const std::vector<std::optional<PathRecord>>& paths, bool withHeader = false)
{
    ContainerWriter writer;
    if (withHeader) WriteGen8Chunk(writer, Gen8Header{});
    WritePathChunk(writer, paths);
    writer.WriteStringPool();
    const ContainerReader reader(writer.Finish());
    const ReadChunk chunk = reader.Chunk("PATH");
    return {reader.Bytes(), static_cast<uint32_t>(chunk.data), chunk.size};
}

bool LoadPaths(const WrittenPaths& w, std::string* error) { return Path_Load(w.bytes, w.offset, w.length, error); }

// A slot's position in the chunk becomes its index, so the empty second slot still counts and the
// curve is found at 2. The curve's last derived point being its last control point shows that
// loading derives the polyline too.
TEST_F(PathTable, ThePathChunkFillsTheTable)
{
    std::string error;
    ASSERT_TRUE(LoadPaths(WritePaths(ThreePaths()), &error)) << error;
    ASSERT_EQ(Path_Count(), 4);
    EXPECT_FALSE(Path_Exists(1)) << "offset 0 is an empty slot";
    EXPECT_STREQ(Path_Name(1), "<undefined>");
    EXPECT_EQ(Path_Find("pth_loop"), 0) << "the lower of two equal names";
    EXPECT_EQ(Path_Find("pth_curve"), 2);
    const CPath* loop = Path_Data(0);
    EXPECT_TRUE(loop->GetClosed());
    EXPECT_FLOAT_EQ(loop->GetLength(), 400.0f);
    const CPath* curve = Path_Data(2);
    EXPECT_EQ(curve->GetKind(), 1);
    EXPECT_FALSE(curve->GetClosed());
    EXPECT_EQ(curve->GetPrecision(), 8) << "a precision beyond 8 is read as 8";
    EXPECT_EQ(curve->GetPoint(1).speed, 50.0f);
    EXPECT_EQ(curve->GetDerivedPoint(curve->GetDerivedCount() - 1).y, 100.0f);
    EXPECT_EQ(Path_Data(3)->GetCount(), 0);
    EXPECT_EQ(Path_Add(), 4) << "added paths go after the loaded ones";
}

TEST_F(PathTable, AMalformedPathChunkIsRefusedAndTheTableStaysAsItWas)
{
    std::string error;
    // One path is loaded first, so a refused load can be told both from one that emptied the table
    // and from one that filled part of it.
    ASSERT_TRUE(LoadPaths(WritePaths({PathRecord{"pth_kept", 0, true, 4, {{1, 2, 3}}}}), &error)) << error;
    const WrittenPaths good = WritePaths(ThreePaths());
    // The chunk begins with its count, followed by one offset for each slot: slot 0 at 4, slot 2
    // at 12. These places also hold in the spoiled copies, which start as exact copies of the good
    // container.
    const uint32_t first = good.U32(good.offset + 4);
    const uint32_t curve = good.U32(good.offset + 12);
    struct Case {
        const char* what;
        std::function<void(WrittenPaths&)> spoil;
        const char* expected;
    };
    // The big counts are chosen to wrap in 32 bits. 0x40000000 slot offsets of 4 bytes come to
    // 2^32, which is 0, and 0x15555556 points of 12 bytes come to 2^32 + 8, which is 8. Either
    // would seem to fit if sizes were worked out in 32 bits. Offset 8 lies inside the container
    // but before the chunk, and that is refused as well.
    const Case cases[] = {
        {"count beyond the chunk", [&](WrittenPaths& w) { w.Poke(w.offset, 0x40000000); }, "claims 1073741824 entries"},
        {"entry past the container", [&](WrittenPaths& w) { w.Poke(w.offset + 4, 0xFFFFFFF0); }, "entry 0"},
        {"entry before the chunk", [&](WrittenPaths& w) { w.Poke(w.offset + 4, 8); }, "entry 0 lies outside the chunk"},
        {"point count beyond the chunk", [&](WrittenPaths& w) { w.Poke(curve + 16, 0x15555556); }, "entry 2: the entry claims"},
        {"name leading nowhere", [&](WrittenPaths& w) { w.Poke(first, 0xFFFFFF00); }, "entry 0 has no valid name"},
        {"chunk cut inside an entry", [&](WrittenPaths& w) { w.length = curve + 10 - w.offset; }, "entry 2"},
        {"chunk too short for its count", [&](WrittenPaths& w) { w.length = 2; }, "too short"},
    };
    for (const Case& c : cases) {
        WrittenPaths bad = good;
        c.spoil(bad);
        error.clear();
        EXPECT_FALSE(LoadPaths(bad, &error)) << c.what;
        EXPECT_THAT(error, HasSubstr("PATH")) << c.what << ": the error names the chunk";
        EXPECT_THAT(error, HasSubstr(c.expected)) << c.what;
        EXPECT_EQ(Path_Count(), 1) << c.what << ": the loaded table stays";
        EXPECT_STREQ(Path_Name(0), "pth_kept") << c.what;
    }
}

// Adds the loader's walk to the path table tests. The walk fills object, script, timeline and
// variable tables too, so they are freed here before the base class frees the paths and functions.
class PathChunkWalk : public PathTable {
protected:
    void TearDown() override
    {
        Runner_UnloadGame();
        Object_Free();
        Script_Free();
        TimeLine_Free();
        Code_Variable_Free();
        PathTable::TearDown();
    }

    LoadResult Walk(const Bytes& container)
    {
        // SetUp has already registered the path built-ins. Emptying the table first means that any
        // built-in found after the walk was registered by the walk.
        FunctionTable_Free();
        const LoadResult scanned = Runner_ScanHeaders(container.data(), container.size());
        // A failed scan is returned as it is, so the caller's check prints its message. The load
        // is not tried, as it builds on the scan.
        if (!scanned.ok) return scanned;
        return LoadGameData();
    }
};

TEST_F(PathChunkWalk, TheWalkLoadsPathsThatTheBuiltInsThenRead)
{
    // With the old path still there, the count would not be the 4 slots of the chunk, and the
    // names and lengths read below could belong to the wrong slots.
    Path_Add();  // a path of an earlier game, forgotten by the walk's reset
    const LoadResult walked = Walk(WritePaths(ThreePaths(), true).bytes);
    ASSERT_TRUE(walked.ok) << walked.message;
    EXPECT_EQ(Path_Count(), 4);
    BuiltinCall name(RegisteredRoutine("path_get_name"), {2});
    EXPECT_EQ(name.Text(), "pth_curve") << "the walk registered the path built-ins and read the chunk";
    EXPECT_EQ(Call("path_get_length", {0}), 400.0);
}

TEST_F(PathChunkWalk, AMalformedPathChunkFailsTheWalkNamingIt)
{
    // The same fault as in the table of bad chunks, slot 0 pointing far past the container, now
    // met through the walk. The failure must reach the final result with the chunk's name in it,
    // not just stop the path loader.
    WrittenPaths bad = WritePaths(ThreePaths(), true);
    bad.Poke(bad.offset + 4, 0xFFFFFFF0);
    const LoadResult walked = Walk(bad.bytes);
    EXPECT_FALSE(walked.ok);
    EXPECT_THAT(walked.message, HasSubstr("chunk PATH at offset")) << walked.message;
}

}  // namespace
