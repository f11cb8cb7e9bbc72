/*
 * Checks pixel collision and mask building on CSprite with tiny images drawn as rows of text. The
 * point, rectangle, ellipse and line tests take a placement and room coordinates, map room pixels
 * back to image pixels through position, scale, angle and origin, and look those up in a mask.
 * PreciseCollision does the same for two placed sprites at once, and a one-pixel probe turns it
 * into a per-pixel question. The later tests cover the masks themselves: whether they are ready,
 * shared between frames, expanded on demand from a data file, or built by CollisionMask and
 * BuildPreciseMasks. Changes to a sprite's settings must come before the call that builds its
 * masks.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "tests/asset/sprite_fixture.h"

namespace {

using namespace spritefixture;

// 8 x 4 with origin (2, 1): a 2 x 2 block at (2..3, 1..2), one pixel in the
// last column and one in the bottom-left corner.
const std::vector<std::string> kShape = {
    "........",
    "..##....",
    "..##...#",
    "#.......",
};

// 9 x 9 with origin (4, 4): one 3 x 3 block right of and above the origin,
// at (5..7, 0..2). Rotated tests aim at the block's middle pixel (6, 1), so
// that the rounding of sine and cosine cannot move them off the block.
const std::vector<std::string> kCorner = {
    ".....###.",
    ".....###.",
    ".....###.",
    ".........",
    ".........",
    ".........",
    ".........",
    ".........",
    ".........",
};

// The sprite's origin lands on room point (x, y). Arguments are positional, so a call that only
// wants a frame still spells out scale and angle, as in At(0, 0, 1, 1, 0, -1). The box ignores
// scale and angle: a placement reaching more than 40 pixels from its position would be cut by the
// tests that clip to the box.
SpritePlacement At(int32_t x, int32_t y, float xscale = 1.0f, float yscale = 1.0f, float angle = 0.0f, int32_t frame = 0)
{
    SpritePlacement p;
    p.frame = frame;
    p.x = x;
    p.y = y;
    p.xscale = xscale;
    p.yscale = yscale;
    p.angle = angle;
    // Wide enough for every placement used here; the tests that show the box
    // clipping set their own.
    p.bbox = {x - 40, y - 40, x + 40, y + 40};
    return p;
}

// One row of a table: px and py are room coordinates, not image ones, and what is printed when the
// row fails.
struct PointCase {
    const char* what;
    SpritePlacement placement;
    int32_t px, py;
    bool hit;
};

// Without rotation, the local coordinate is (room - position) / scale + origin, rounded down. For
// the doubled shape, x 111 gives (111 - 100) / 2 + 2 = 7.5, so column 7, and y 51 gives 51 - 50 +
// 1 = row 2, where the last column is solid.
TEST(SpriteCollision, PointTestMapsThroughPositionOriginScaleAndRotation)
{
    auto shape = Masked({kShape}, 2, 1);
    auto corner = Masked({kCorner}, 4, 4);
    const PointCase shapeCases[] = {
        {"the origin pixel, solid", At(100, 50), 100, 50, true},
        {"left of the block", At(100, 50), 99, 50, false},
        {"the last column", At(100, 50), 105, 51, true},
        {"one past the last column (local x = width)", At(100, 50), 106, 51, false},
        {"the bottom-left corner", At(100, 50), 98, 52, true},
        {"below the image", At(100, 50), 98, 53, false},
        {"mirrored: the corner appears on the right", At(100, 50, -1.0f), 102, 52, true},
        {"mirrored: nothing left of the origin", At(100, 50, -1.0f), 98, 52, false},
        {"doubled: 11 right is local 7.5, the last column", At(100, 50, 2.0f), 111, 51, true},
        {"doubled: 9 right is local 6.5, empty", At(100, 50, 2.0f), 109, 51, false},
        {"doubled: 12 right is past the image", At(100, 50, 2.0f), 112, 51, false},
        {"mirrored and doubled: 3 right is local 0.5", At(100, 50, -2.0f), 103, 52, true},
        {"mirrored and doubled: 1 right is local 1.5, empty", At(100, 50, -2.0f), 101, 52, false},
        {"half height: one down is local row 3", At(100, 50, 1.0f, 0.5f), 100, 51, false},
        {"half height: the origin row", At(100, 50, 1.0f, 0.5f), 100, 50, true},
    };
    for (const PointCase& c : shapeCases) {
        EXPECT_EQ(shape->PointCollision(c.placement, c.px, c.py), c.hit) << c.what;
    }
    // Positive angles turn anticlockwise on screen, where y grows downwards: at 90 degrees a local
    // offset (u, v) lands at (v, -u). The block's middle pixel (6, 1) is offset (2, -3) from the
    // origin, so it moves to (-3, -2), which is room pixel (47, 48) for a sprite at (50, 50).
    const PointCase cornerCases[] = {
        {"unrotated, the block is up and right", At(50, 50), 52, 47, true},
        {"unrotated, nothing up and left", At(50, 50), 47, 48, false},
        {"turned 90 degrees the block is up and left", At(50, 50, 1, 1, 90.0f), 47, 48, true},
        {"turned 90 degrees nothing up and right", At(50, 50, 1, 1, 90.0f), 52, 47, false},
        {"turned 180 degrees the block is down and left", At(50, 50, 1, 1, 180.0f), 48, 53, true},
        {"turned -90 degrees the block is down and right", At(50, 50, 1, 1, -90.0f), 53, 52, true},
        {"turned 90 and doubled", At(50, 50, 2, 2, 90.0f), 44, 46, true},
    };
    for (const PointCase& c : cornerCases) {
        EXPECT_EQ(corner->PointCollision(c.placement, c.px, c.py), c.hit) << c.what;
    }
}

// Rectangle edges are inclusive on both ends: {101, 48, 101, 49} stops at image row 0 and misses,
// while a bottom of 50 reaches row 1 of the block and hits.
TEST(SpriteCollision, RectangleTestCoversTheOverlapWithTheBox)
{
    auto shape = Masked({kShape}, 2, 1);
    auto corner = Masked({kCorner}, 4, 4);
    // The sprite pointer is borrowed from shape or corner, so both must outlive the table.
    struct Case {
        const char* what;
        CSprite* sprite;
        SpritePlacement placement;
        SpriteRect rect;
        bool hit;
    };
    // The image covers x 98 to 105, and this box keeps only 98 and 99 of it. The rectangle from x
    // 100 then has no overlap left, while the one from x 98 still meets the corner pixel at (98,
    // 52). The box has to be set before the table is built, because each row holds its own copy of
    // the placement.
    SpritePlacement clipped = At(100, 50);
    clipped.bbox = {96, 49, 99, 52};
    const Case cases[] = {
        {"above the block's right column", shape.get(), At(100, 50), {101, 48, 101, 49}, false},
        {"reaching down into it", shape.get(), At(100, 50), {101, 48, 101, 50}, true},
        {"a rectangle around the whole image but empty columns only", shape.get(), At(100, 50), {99, 40, 99, 60}, false},
        {"solid pixels outside the instance's box do not count", shape.get(), clipped, {100, 50, 105, 52}, false},
        {"inside the box they do", shape.get(), clipped, {98, 50, 105, 52}, true},
        {"doubled: columns 10 and 11 right reach the last column", shape.get(), At(100, 50, 2.0f), {110, 51, 111, 51}, true},
        {"doubled: past the image", shape.get(), At(100, 50, 2.0f), {112, 51, 115, 51}, false},
        {"turned 90 degrees: up and left", corner.get(), At(50, 50, 1, 1, 90.0f), {47, 48, 47, 48}, true},
        {"turned 90 degrees: up and right", corner.get(), At(50, 50, 1, 1, 90.0f), {51, 44, 56, 49}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.sprite->RectangleCollision(c.placement, c.rect), c.hit) << c.what;
    }
}

TEST(SpriteCollision, EllipseTestSkipsPixelsOutsideTheEllipse)
{
    // 5 x 5 at (0, 0): the ellipse {0, 0, 4, 4} has centre (2, 2), radii 2.
    const std::vector<std::string> empty(5, ".....");
    // Builds a sprite whose only solid pixel is column x of row y. Both must lie in 0 to 4, since
    // the indexing is unchecked.
    auto frameWith = [&](int x, int y) {
        std::vector<std::string> rows = empty;
        rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        return Masked({rows});
    };
    struct Case {
        int x, y;
        bool hit;
        const char* what;
    };
    // A pixel counts when (dx / 2)^2 + (dy / 2)^2 is at most 1. Pixel (1, 1) gives 0.25 + 0.25 =
    // 0.5 and hits, (0, 2) gives exactly 1 and still hits, and (0, 0) gives 2 and misses.
    const Case cases[] = {
        {0, 0, false, "a corner lies outside the ellipse"},
        {2, 2, true, "the centre lies inside"},
        {0, 2, true, "the end of the horizontal axis is on the ellipse, which counts"},
        {1, 1, true, "a pixel half way to the corner is inside"},
        {4, 4, false, "the far corner lies outside"},
    };
    for (const Case& c : cases) {
        auto sprite = frameWith(c.x, c.y);
        EXPECT_EQ(sprite->EllipseCollision(At(0, 0), {0, 0, 4, 4}), c.hit) << c.what;
        // The control for each row: the pixel is within reach of the same bounds, so a miss above
        // comes from the ellipse's shape and not from a misplaced sprite.
        EXPECT_TRUE(sprite->RectangleCollision(At(0, 0), {0, 0, 4, 4})) << "the rectangle test meets every pixel";
    }
    auto corner = Masked({kCorner}, 4, 4);
    // The ellipse is centred on (47, 48), where the turned block's middle pixel lies. Unturned,
    // the same bounds map to image columns -1 to 3, all left of the block.
    EXPECT_TRUE(corner->EllipseCollision(At(50, 50, 1, 1, 90.0f), {45, 46, 49, 50})) << "rotated through the common mapping";
    EXPECT_FALSE(corner->EllipseCollision(At(50, 50), {45, 46, 49, 50})) << "the same ellipse unrotated is on empty pixels";
}

TEST(SpriteCollision, LineTestWalksTheLongerAxis)
{
    // 9 x 9 at (0, 0), one solid pixel per sprite.
    auto pixelAt = [](int x, int y) {
        // Rows are indexed by y first, so the solid pixel (6, 5) is character 6 of row 5.
        std::vector<std::string> rows(9, ".........");
        rows[static_cast<size_t>(y)][static_cast<size_t>(x)] = '#';
        return Masked({rows});
    };
    struct Case {
        const char* what;
        int px, py;  // the solid pixel
        int x1, y1, x2, y2;
        bool hit;
    };
    // The walk takes one pixel per step along the longer axis and works out the other coordinate,
    // rounded down. From (0, 0) to (8, 4), x 5 gives 5 * 4 / 8 = 2.5, so row 2 is tested and row 3
    // is not. From (0, 0) to (2, 8) the steps go along y, and y 4 gives x 1. Swapping the ends
    // must not change the answer.
    const Case cases[] = {
        {"a horizontal line is a one-row rectangle", 6, 5, 1, 5, 8, 5, true},
        {"a horizontal line one row off", 6, 4, 1, 5, 8, 5, false},
        {"a vertical line with its ends in either order", 3, 2, 3, 7, 3, 0, true},
        {"shallow: x 5 is y 2.5, row 2", 5, 2, 0, 0, 8, 4, true},
        {"shallow: row 3 is not reached at x 5", 5, 3, 0, 0, 8, 4, false},
        {"shallow, drawn backwards", 5, 2, 8, 4, 0, 0, true},
        {"steep: y 4 is x 1", 1, 4, 0, 0, 2, 8, true},
        {"steep: column 2 is not reached at y 4", 2, 4, 0, 0, 2, 8, false},
        {"steep, rising: y 4 is x 1", 1, 4, 0, 8, 2, 0, true},
    };
    for (const Case& c : cases) {
        auto sprite = pixelAt(c.px, c.py);
        EXPECT_EQ(sprite->LineCollision(At(0, 0), c.x1, c.y1, c.x2, c.y2), c.hit) << c.what;
    }
    auto corner = Masked({kCorner}, 4, 4);
    // At x 47 the line is at y 48, the turned block's middle pixel.
    EXPECT_TRUE(corner->LineCollision(At(50, 50, 1, 1, 90.0f), 45, 49, 49, 47)) << "a line through the turned block";
    EXPECT_FALSE(corner->LineCollision(At(50, 50), 45, 49, 49, 47)) << "the same line misses it unturned";
}

TEST(SpriteCollision, MasksAndFramesDecideBeforeAnyPixel)
{
    // The frame is fully transparent, so a hit cannot come from its pixels. Precise is turned off
    // before BuildPreciseMasks, which therefore leaves the sprite without masks.
    CSprite unmasked;
    GiveFrames(unmasked, {{"....", "...."}});
    unmasked.m_precise = false;
    unmasked.BuildPreciseMasks();
    ASSERT_FALSE(unmasked.m_masksReady);
    EXPECT_TRUE(unmasked.PointCollision(At(0, 0), 3, 1)) << "without masks the bounding boxes decide";
    EXPECT_TRUE(unmasked.RectangleCollision(At(0, 0), {0, 0, 1, 1}));
    EXPECT_TRUE(unmasked.EllipseCollision(At(0, 0), {0, 0, 1, 1}));
    EXPECT_TRUE(unmasked.LineCollision(At(0, 0), 0, 0, 3, 1));

    // The masks stay solid and only the count is cleared, so it is the count that makes each test
    // answer false.
    auto frameless = Masked({{"##", "##"}});
    frameless->m_frameCount = 0;
    EXPECT_FALSE(frameless->PointCollision(At(0, 0), 0, 0)) << "a sprite without frames meets nothing";
    EXPECT_FALSE(frameless->RectangleCollision(At(0, 0), {0, 0, 1, 1}));
    EXPECT_FALSE(frameless->LineCollision(At(0, 0), 0, 0, 1, 1));

    // Each frame has its solid pixel in a different corner, which shows which mask was read.
    // Negative frames need care when wrapping: in C++ -1 % 2 is -1, not 1, so a plain remainder
    // would not reach the last frame.
    auto twoFrames = Masked({{"#.", ".."}, {"..", ".#"}});
    EXPECT_TRUE(twoFrames->PointCollision(At(0, 0, 1, 1, 0, -1), 1, 1)) << "frame -1 is the last frame";
    EXPECT_FALSE(twoFrames->PointCollision(At(0, 0, 1, 1, 0, -1), 0, 0));
    EXPECT_TRUE(twoFrames->PointCollision(At(0, 0, 1, 1, 0, 2), 0, 0)) << "frame 2 wraps to frame 0";
}

// A 1 x 1 sprite without masks: against it PreciseCollision answers whether
// the other sprite is solid at one room pixel.
struct Probe {
    CSprite sprite;
    Probe()
    {
        // The count must be at least one, because a sprite without frames meets nothing and every
        // probe would then answer false.
        sprite.m_frameCount = 1;
        sprite.m_precise = false;
    }
    // The angle turns only the probe; the other sprite keeps the one in its own placement.
    bool Hits(CSprite& other, const SpritePlacement& placement, int32_t x, int32_t y, float angle = 0.0f)
    {
        SpritePlacement p = At(x, y, 1, 1, angle);
        // Replaces the wide box from At with a single pixel. The two boxes can then share no more
        // than (x, y), so the answer is about that pixel alone.
        p.bbox = {x, y, x, y};
        return PreciseCollision(&other, placement, &sprite, p);
    }
};

// The solid pixel (3, 3) of a, placed at (10, 10), and the solid pixel (0, 0) of b, placed at (13,
// 13), both land on room pixel (13, 13), the only one the two boxes share. The pixels of c
// surround its own (0, 0) but leave it empty.
TEST(SpriteCollision, PreciseCollisionUnscaledMeetsOnlyWhereBothAreSolid)
{
    auto a = Masked({{"....", "....", "....", "...#"}});
    auto b = Masked({{"#...", "....", "....", "...."}});
    auto c = Masked({{".#..", "#...", "....", "...."}});
    SpritePlacement pa = At(10, 10);
    pa.bbox = {10, 10, 13, 13};
    SpritePlacement pb = At(13, 13);
    pb.bbox = {13, 13, 16, 16};
    EXPECT_TRUE(PreciseCollision(a.get(), pa, b.get(), pb)) << "boxes touching in one pixel, solid in both";
    EXPECT_FALSE(PreciseCollision(a.get(), pa, c.get(), pb)) << "the touching pixel is empty in one of them";
    EXPECT_FALSE(PreciseCollision(a.get(), pa, nullptr, pb)) << "no other sprite";
    CSprite frameless;
    frameless.m_frameCount = 0;
    EXPECT_FALSE(PreciseCollision(a.get(), pa, &frameless, pb)) << "a sprite without frames meets nothing";

    Probe probe;
    auto shape = Masked({kShape}, 2, 1);
    EXPECT_TRUE(probe.Hits(*shape, At(100, 50), 105, 51)) << "the last column";
    EXPECT_FALSE(probe.Hits(*shape, At(100, 50), 106, 51)) << "one past it";
    EXPECT_TRUE(probe.Hits(*shape, At(100, 50, 1, 1, 0, 3), 98, 52)) << "frame 3 of a one-mask sprite uses mask 0";
    CSprite unmasked;
    GiveFrames(unmasked, {{"...", "..."}});
    unmasked.m_precise = false;
    EXPECT_TRUE(probe.Hits(unmasked, At(0, 0), 2, 1)) << "a sprite without masks is solid over its whole image";
    // The box from At reaches x 40, so it is the image's width of 3 that rules out x 3.
    EXPECT_FALSE(probe.Hits(unmasked, At(0, 0), 3, 1)) << "but only over its image";
}

TEST(SpriteCollision, PreciseCollisionScaledAndRotatedRoads)
{
    Probe probe;
    // Scaled road: a local coordinate between -1 and 0 truncates to column 0,
    // where the point test rounds it down and misses.
    auto leftColumn = Masked({{"#..."}});
    // Room x 101 maps to (101 - 100) / -2 = -0.5. Truncation gives column 0, which is solid, and
    // rounding down gives -1, which is outside the image. The two expectations below pin that
    // difference.
    const SpritePlacement mirrored = At(100, 0, -2.0f);
    EXPECT_TRUE(probe.Hits(*leftColumn, mirrored, 101, 0)) << "local -0.5 reads column 0";
    EXPECT_FALSE(leftColumn->PointCollision(mirrored, 101, 0)) << "the point test floors -0.5 to -1";
    EXPECT_TRUE(probe.Hits(*leftColumn, At(100, 0, -1.0f), 100, 0)) << "mirrored at scale -1";
    // At scale -1, x 99 maps to column 1, which is empty.
    EXPECT_FALSE(probe.Hits(*leftColumn, At(100, 0, -1.0f), 99, 0));

    auto shape = Masked({kShape}, 2, 1);
    EXPECT_TRUE(probe.Hits(*shape, At(100, 50, 2.0f), 111, 51)) << "doubled: local 7.5 truncates to the last column";
    EXPECT_FALSE(probe.Hits(*shape, At(100, 50, 2.0f), 109, 51)) << "doubled: local 6.5 is empty";

    // Rotated road.
    auto corner = Masked({kCorner}, 4, 4);
    EXPECT_TRUE(probe.Hits(*corner, At(50, 50, 1, 1, 90.0f), 47, 48)) << "turned 90 degrees: the block is up and left";
    EXPECT_FALSE(probe.Hits(*corner, At(50, 50, 1, 1, 90.0f), 52, 47));
    EXPECT_TRUE(probe.Hits(*corner, At(50, 50, 1, 1, 180.0f), 48, 53)) << "turned 180 degrees";

    // A turned probe sends both sprites down the rotated road: an unturned
    // sprite must answer there as it does on the unscaled road.
    for (int y = 44; y <= 52; ++y) {
        // The range takes in the whole block, at x 51 to 53 and y 46 to 48, as well as empty image
        // pixels and room pixels left of, right of and above the image, which starts at 46 and
        // ends at 54. Both roads are thus compared on hits, misses and points off the image.
        for (int x = 44; x <= 56; ++x) {
            EXPECT_EQ(probe.Hits(*corner, At(50, 50), x, y, 45.0f), probe.Hits(*corner, At(50, 50), x, y))
                << "room pixel (" << x << ", " << y << ") on the rotated and the unscaled road";
        }
    }
}

TEST(SpriteCollision, DataFileMasksAreSharedByEveryFrameWhenThereIsOne)
{
    SpriteRecord record;
    record.name = "sprWalk";
    record.width = 4;
    record.height = 2;
    // Five frames but a single mask below, solid only at (3, 1), so each frame has to fall back on
    // mask 0.
    record.frames = {0, 0, 0, 0, 0};
    record.masks = {MaskOf(4, 2, [](int x, int y) { return x == 3 && y == 1; })};
    record.precise = true;
    auto loaded = LoadOne(record);
    // A reference into loaded, which must stay alive for the rest of the test.
    CSprite& sprite = loaded->sprite;
    EXPECT_FALSE(sprite.m_separateMasks);
    for (int32_t frame = 0; frame < 5; ++frame) {
        EXPECT_TRUE(sprite.PointCollision(At(0, 0, 1, 1, 0, frame), 3, 1)) << "frame " << frame << " uses mask 0";
        EXPECT_FALSE(sprite.PointCollision(At(0, 0, 1, 1, 0, frame), 2, 1)) << "frame " << frame;
    }
    ASSERT_TRUE(sprite.m_masksReady) << "the first test expanded the masks";

    // Masks are rebuilt only for sprites that own their frames: a data-file
    // sprite just drops its expanded masks and expands them again.
    sprite.CollisionMask(true, 1, {}, 1, 0);
    EXPECT_FALSE(sprite.m_masksReady);
    // Mode 1 on a sprite that owns its frames takes the whole image, which would have put the
    // right edge at 3 here.
    EXPECT_EQ(sprite.m_bbox.right, 0) << "the box is not touched";
    EXPECT_FALSE(sprite.PointCollision(At(0, 0), 0, 0)) << "the next test reads the chunk's mask, not a rectangle";
    EXPECT_TRUE(sprite.m_masksReady);

    sprite.SetPrecise(false);
    EXPECT_FALSE(sprite.m_masksReady) << "no alpha masks for a data-file sprite";
    // Pixel (3, 1) is the one the record's mask marks solid, so turning precise off does not take
    // away masks that came with the data file.
    EXPECT_TRUE(sprite.PointCollision(At(0, 0), 3, 1)) << "its chunk masks come back at the next test";
}

TEST(SpriteMasks, KindsFillTheBoundingBox)
{
    CSprite sprite;
    // The frame is wholly transparent, so each solid pixel found below was put there by the mask
    // kind and not by the image.
    GiveFrames(sprite, {std::vector<std::string>(32, std::string(32, '.'))});
    // The arguments are separate masks, box mode, manual box, mask kind and tolerance. As used in
    // these tests, mode 0 fits the box to the solid pixels, 1 takes the whole image and 2 takes
    // the given box; kind 0 reads alpha, 1 is a rectangle, 2 an ellipse and 3 a diamond.
    sprite.CollisionMask(true, 1, {}, 2, 0);
    ASSERT_TRUE(sprite.m_masksReady);
    ASSERT_EQ(sprite.m_masks.size(), 1u);
    const Mask& ellipse = sprite.m_masks[0].pixels;
    auto at = [](const Mask& m, int x, int y) { return m[static_cast<size_t>(y * 32 + x)]; };
    EXPECT_EQ(at(ellipse, 15, 15), 1) << "the centre (15, 15)";
    EXPECT_EQ(at(ellipse, 0, 15), 1) << "15 left of the centre is inside radius 15.5";
    EXPECT_EQ(at(ellipse, 30, 15), 1);
    // The centre is the whole number 15 while the radius is 15.5, so the shape is not symmetric in
    // the image: column 0 is 15 away and can be solid, column 31 is 16 away and cannot.
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(at(ellipse, 31, i), 0) << "column 31 is 16 right of the centre, row " << i;
        EXPECT_EQ(at(ellipse, i, 31), 0) << "row 31, column " << i;
    }
    EXPECT_EQ(at(ellipse, 0, 0), 0) << "corners stay empty";
    EXPECT_EQ(at(ellipse, 4, 4), 0) << "(11/15.5)^2 * 2 > 1";
    EXPECT_EQ(at(ellipse, 5, 5), 1) << "(10/15.5)^2 * 2 < 1";

    sprite.CollisionMask(true, 1, {}, 3, 0);
    // Take a fresh reference after each CollisionMask call: the masks are rebuilt, and one bound
    // earlier may no longer be valid.
    const Mask& diamond = sprite.m_masks[0].pixels;
    EXPECT_EQ(at(diamond, 15, 0), 1) << "the top of the diamond";
    // The diamond adds the two distances from (15, 15) instead of their squares, and a pixel is
    // solid while the sum stays within 15.5.
    EXPECT_EQ(at(diamond, 8, 8), 1) << "7 + 7 < 15.5";
    EXPECT_EQ(at(diamond, 7, 7), 0) << "8 + 8 > 15.5";
    EXPECT_EQ(at(diamond, 0, 0), 0);

    // The box is given as left, top, right, bottom, so {-5, 2, 40, 3} becomes {0, 2, 31, 3}: only
    // the horizontal edges lie outside the image.
    sprite.CollisionMask(true, 2, {-5, 2, 40, 3}, 1, 0);
    EXPECT_EQ(sprite.m_bbox.left, 0) << "a manual box is clamped into the image";
    EXPECT_EQ(sprite.m_bbox.right, 31);
    EXPECT_EQ(sprite.m_bbox.top, 2);
    EXPECT_EQ(sprite.m_bbox.bottom, 3);
    const Mask& rect = sprite.m_masks[0].pixels;
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(at(rect, 0, y), y == 2 || y == 3 ? 1 : 0) << "a rectangle mask fills rows 2 and 3 only, row " << y;
    }
}

TEST(SpriteMasks, PreciseKindComparesTheAlphaByteInItsPlace)
{
    CSprite sprite;
    GiveFrames(sprite, {{"12#."}});
    struct Case {
        // Unsigned, because 0xFE000000 and 0xFF000000 would not fit a signed 32-bit value and
        // would compare as negative.
        uint32_t tolerance;
        Mask expected;
        const char* what;
    };
    // Alpha is compared while still in the top byte of the pixel, so alpha 1 counts as 0x01000000.
    // That is far above a tolerance of 128, and a tolerance only starts to drop pixels once it
    // reaches the top byte. The comparison is strict: an equal value is not solid.
    const Case cases[] = {
        {0, {1, 1, 1, 0}, "every alpha above 0"},
        {128, {1, 1, 1, 0}, "a small tolerance is below alpha 1 in its place"},
        {0x01000000, {0, 1, 1, 0}, "alpha 1 is not above 0x01000000"},
        {0xFE000000, {0, 0, 1, 0}, "only alpha 255 is above 254"},
    };
    for (const Case& c : cases) {
        sprite.CollisionMask(true, 0, {}, 0, c.tolerance);
        EXPECT_EQ(sprite.m_masks.at(0).pixels, c.expected) << c.what;
    }
    sprite.CollisionMask(true, 0, {}, 0, 0x01000000);
    EXPECT_EQ(sprite.m_bbox.left, 1) << "an automatic box takes the pixels solid by the tolerance";
    EXPECT_EQ(sprite.m_bbox.right, 2);
    // Even alpha 255 is only equal to this tolerance, so nothing is solid and the automatic box
    // has no pixel to fit.
    sprite.CollisionMask(true, 0, {}, 0, 0xFF000000);
    EXPECT_EQ(sprite.m_bbox.left, 0) << "no solid pixel gives a point box";
    EXPECT_EQ(sprite.m_bbox.right, 0);
}

TEST(SpriteMasks, SharedMasksAddFrameZeroToEveryFrame)
{
    CSprite sprite;
    GiveFrames(sprite, {{"#.."}, {".#."}, {"..#"}});
    // With separate masks off there is still one mask per frame, each holding its own pixels plus
    // those of frame 0. Adding up frame after frame would give {1, 1, 1} for the last one.
    sprite.CollisionMask(false, 1, {}, 0, 0);
    ASSERT_EQ(sprite.m_masks.size(), 3u);
    EXPECT_EQ(sprite.m_masks[0].pixels, (Mask{1, 0, 0}));
    EXPECT_EQ(sprite.m_masks[1].pixels, (Mask{1, 1, 0}));
    EXPECT_EQ(sprite.m_masks[2].pixels, (Mask{1, 0, 1})) << "frame 0 is added, not the previous frame";
    sprite.CollisionMask(true, 1, {}, 0, 0);
    // Pixel 0 is gone again, so the masks are built afresh from the frames and not from the masks
    // of the call before.
    EXPECT_EQ(sprite.m_masks[2].pixels, (Mask{0, 0, 1})) << "separate masks hold their own frame only";
    EXPECT_EQ(sprite.m_bboxMode, 0) << "the mode argument is not stored";
}

TEST(SpriteMasks, AlphaMasksOnlyForPreciseTransparentSprites)
{
    CSprite sprite;
    GiveFrames(sprite, {{"#1."}});
    sprite.BuildPreciseMasks();
    ASSERT_TRUE(sprite.m_masksReady);
    EXPECT_EQ(sprite.m_masks.at(0).pixels, (Mask{1, 1, 0})) << "any alpha above 0 is solid";

    sprite.SetPrecise(false);
    EXPECT_FALSE(sprite.m_masksReady) << "an imprecise sprite has no masks";
    // SetPrecise rebuilds the masks by itself. Writing a field such as m_transparent directly does
    // not, which is why BuildPreciseMasks is called after it below.
    sprite.SetPrecise(true);
    EXPECT_TRUE(sprite.m_masksReady) << "turning precise on builds them again";
    sprite.m_transparent = false;
    sprite.BuildPreciseMasks();
    EXPECT_FALSE(sprite.m_masksReady) << "an opaque sprite has no masks";
}

}  // namespace
