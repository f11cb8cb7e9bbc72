// The geometry of an instance: direction and speed against hspeed and vspeed,
// friction and gravity, the movement stage, paths, the bounding box and the
// shape tests.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/options.h"
#include "runner/asset/path.h"
#include "runner/asset/sprite.h"
#include "runner/engine/game_step.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/collision.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "tests/support/sprite_records.h"
#include "tests/support/test_game.h"
#include "tools/container_reader/container_reader.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/sprite_chunks.h"

namespace {

// The events the probe object has; each logs "<event> <instance id>".
enum ProbeCode : int32_t { cOutside, cBoundary, cPathEnd, cOutsideView0, cBoundaryView0, kProbeCodeCount };
// Index of the only object record that ProbeContainer writes. Make passes it to TestGame::Create,
// so the record has to stay first in the container.
constexpr int32_t oProbe = 0;

// The event handlers are plain functions that receive no fixture, so they share this one list.
// SetUp clears it, because a function-local static would otherwise carry lines from one test into
// the next.
std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

// An event handler gets only the two instances, so the code is built in as a template argument,
// giving one function per ProbeCode. The code also indexes kNames, so that array has to keep the
// order of the enum.
template <ProbeCode code>
void LogEvent(CInstance* self, CInstance*)
{
    static constexpr const char* kNames[] = {"outside", "boundary", "path end", "outside view 0", "boundary view 0"};
    Log().push_back(std::string(kNames[code]) + " " + std::to_string(self->m_id));
}

// Fills one code entry per ProbeCode, with the enum value as its index. ProbeContainer refers to
// the entries by the same index, so names, events and subNumbers must stay in step: entry 2 is
// Other_8, subevent 8, and logs "path end".
TestGameSpec ProbeSpec()
{
    TestGameSpec spec;
    spec.code.resize(kProbeCodeCount);
    const PFUNC_EVENT events[] = {LogEvent<cOutside>, LogEvent<cBoundary>, LogEvent<cPathEnd>, LogEvent<cOutsideView0>,
                                  LogEvent<cBoundaryView0>};
    const char* names[] = {"cvl_Object_oProbe_Other_0", "cvl_Object_oProbe_Other_1", "cvl_Object_oProbe_Other_8",
                           "cvl_Object_oProbe_Other_40", "cvl_Object_oProbe_Other_50"};
    for (int i = 0; i < kProbeCodeCount; ++i) {
        spec.code[static_cast<size_t>(i)].name = names[i];
        spec.code[static_cast<size_t>(i)].event = events[i];
    }
    return spec;
}

std::vector<uint8_t> ProbeContainer()
{
    ObjectRecord probe;
    probe.name = "oProbe";
    // The lists are indexed by event type, so there must be enough of them for ev_other to be a
    // valid index before anything is pushed.
    probe.eventLists.resize(13);
    const uint32_t subNumbers[] = {0, 1, 8, 40, 50};
    for (int i = 0; i < kProbeCodeCount; ++i) {
        // Pairs the subevent number with the index of its code entry. For i = 3 this is subevent
        // 40 running code entry 3, which logs "outside view 0".
        probe.eventLists[ev_other].push_back(ObjectEventRecord{subNumbers[i], {i}});
    }
    return TestGame_Container({probe});
}

// The test sprites.
enum SpriteIndex : int32_t {
    sBlock = 0,   // 32 x 32, whole box, origin (16, 16)
    sOffset = 1,  // 20 x 10, box (2, 3)-(17, 8), origin (5, 4)
    sDots = 2,    // 4 x 4, precise: only (0, 0) and (3, 3) are solid, origin (0, 0)
    sEmpty = 3,   // no frames
};

// The records stand in the order of SpriteIndex, as their place in the table is their sprite
// index. Box edges are inclusive, so a box over a whole 32-pixel image ends at 31.
std::vector<std::optional<SpriteRecord>> TestSprites()
{
    SpriteRecord block;
    block.name = "sBlock";
    block.width = block.height = 32;
    block.bboxRight = block.bboxBottom = 31;
    block.xOrigin = block.yOrigin = 16;
    block.frames = {0};
    // One byte per pixel, non-zero where the pixel is solid.
    block.masks = {std::vector<uint8_t>(32 * 32, 1)};

    SpriteRecord offset;
    offset.name = "sOffset";
    offset.width = 20;
    offset.height = 10;
    offset.bboxLeft = 2;
    offset.bboxTop = 3;
    offset.bboxRight = 17;
    offset.bboxBottom = 8;
    offset.xOrigin = 5;
    offset.yOrigin = 4;
    offset.frames = {0};
    offset.masks = {std::vector<uint8_t>(20 * 10, 1)};

    SpriteRecord dots;
    dots.name = "sDots";
    dots.width = dots.height = 4;
    dots.bboxRight = dots.bboxBottom = 3;
    dots.precise = true;
    dots.frames = {0};
    std::vector<uint8_t> mask(16, 0);
    mask[0] = 1;
    // Row 3, column 3 of the 4 x 4 mask: 3 * 4 + 3 = 15. Together with byte 0 this leaves two
    // opposite corners solid and everything between them empty, so box tests and mask tests can
    // give different answers.
    mask[15] = 1;
    dots.masks = {mask};

    // Has a size and a box but neither frames nor masks. That separates the tests that need only a
    // box from those that need a mask sprite with a frame.
    SpriteRecord empty;
    empty.name = "sEmpty";
    empty.width = empty.height = 8;
    empty.bboxRight = empty.bboxBottom = 7;
    return {block, offset, dots, empty};
}

// Gives each test a loaded probe game and the four test sprites. Options, sprites, paths and the
// collision tree are global to the process, so TearDown resets them one by one; a test may change
// them freely without the next one noticing.
class InstanceGeometry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The game is created afresh from the spec and container for each test, so instances of an
        // earlier test cannot receive events or take part in collisions here.
        Log().clear();
        m_game = std::make_unique<TestGame>(ProbeSpec());
        const LoadResult loaded = m_game->Load(ProbeContainer());
        ASSERT_TRUE(loaded.ok) << "the probe game should load: " << loaded.message;
        std::string error;
        ASSERT_TRUE(LoadSpriteTable(TestSprites(), m_spriteContainer, &error)) << error;
        ASSERT_EQ(Sprite_Data(sDots)->m_frameCount, 1) << "the dotted sprite has one frame";
    }
    void TearDown() override
    {
        // The instances leave the collision structures while the tree is
        // still in use; then the tree goes with the options.
        m_game.reset();
        Collision_FreeTree();
        Option_Init();
        // LoadOptionFlags may have switched the tree on. The flag is a global, so it is switched
        // off here for the tests that expect boxes to round rather than truncate.
        g_UseCollisionTree = false;
        Sprite_Free();
        Path_Free();
    }

    // The game options as a container's OPTN chunk with these flags gives them.
    static void LoadOptionFlags(uint32_t flags)
    {
        ContainerWriter writer;
        OptionsChunk chunk;
        chunk.flags = flags;
        WriteOptnChunk(writer, chunk);
        writer.WriteStringPool();
        const ContainerReader reader(writer.Finish());
        const ReadChunk found = reader.Chunk("OPTN");
        std::string error;
        // A failed ASSERT returns from this helper only. The test is marked as failed but runs on,
        // with g_UseCollisionTree still at its former value.
        ASSERT_TRUE(Option_Load(reader.Bytes(), static_cast<uint32_t>(found.data), found.size, &error)) << error;
        g_UseCollisionTree = (flags & kOptnFastCollision) != 0;  // as the runner keeps it
    }

    // Sprite -1 means no sprite. The sprite goes through its setter and not straight into the
    // field, so the instance reacts as it does to a change during play. The test does not delete
    // the returned pointer.
    CInstance* Make(float x = 0.0f, float y = 0.0f, int32_t sprite = -1)
    {
        CInstance* instance = m_game->Create(oProbe, x, y);
        instance->SetSpriteIndex(sprite);
        return instance;
    }

    // Empties the log as it reads it, so each comparison sees just the events since the previous
    // call.
    static std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log = Log();
        Log().clear();
        return log;
    }

    std::unique_ptr<TestGame> m_game;
    // A member and not a local of SetUp, so the bytes written by LoadSpriteTable last until after
    // Sprite_Free in TearDown.
    std::vector<uint8_t> m_spriteContainer;
};

// The two components to write and the polar pair expected from them. The expectations are doubles,
// narrowed to float only when compared, so that roots and angles can be written in full.
struct Components {
    float hspeed;
    float vspeed;
    double direction;
    double speed;
};

// y grows downwards while directions turn counter-clockwise, so the angle comes from the negated
// vspeed: (3, -3) faces up and right at 45 with speed sqrt(9 + 9), and (3, 4) faces down and right
// at 360 - 53.13 = 306.87. In the case with vspeed 1e-6 the true angle is about 359.99994, which a
// float can hold, so the expected 0 comes from snapping and not from storage rounding.
TEST_F(InstanceGeometry, HSpeedAndVSpeedGiveDirectionAndSpeed)
{
    const Components cases[] = {
        {0, 3, 270, 3},              // straight down
        {0, -3, 90, 3},              // straight up
        {0, 0, 0, 0},                // at rest faces right
        {3, -3, 45, std::sqrt(18.0)},
        {-2, 0, 180, 2},
        {-1, 1, 225, std::sqrt(2.0)},
        {1, 1e-6f, 0, 1},            // a hair under 360 snaps to a whole turn, kept below 360
        {3, 4, 360 - 53.13010235415598, 5},
    };
    for (const Components& c : cases) {
        CInstance* instance = Make();
        instance->SetHSpeed(c.hspeed);
        instance->SetVSpeed(c.vspeed);
        const std::string what = "hspeed " + std::to_string(c.hspeed) + ", vspeed " + std::to_string(c.vspeed);
        EXPECT_FLOAT_EQ(instance->m_direction, static_cast<float>(c.direction)) << what << ": direction";
        EXPECT_FLOAT_EQ(instance->m_speed, static_cast<float>(c.speed)) << what << ": speed";
        EXPECT_EQ(instance->m_hspeed, c.hspeed) << what << ": the components stay as written";
        EXPECT_EQ(instance->m_vspeed, c.vspeed) << what;
    }
}

// The direction and speed to write, the direction expected to be read back, and the components
// that follow from them.
struct Polar {
    float direction;
    float speed;
    double storedDirection;
    float hspeed;
    float vspeed;
};

// The components are speed * cos(direction) and -speed * sin(direction). The direction 765 is two
// turns and 45, giving hspeed 0.7071 and vspeed -0.7071. With 270 and speed -2 the stored
// direction stays 270, facing down, and the sign of the speed alone makes vspeed -2, which is
// upwards.
TEST_F(InstanceGeometry, DirectionAndSpeedGiveComponentsSnappedToWholeNumbers)
{
    const Polar cases[] = {
        {90, 2, 90, 0, -2},          // cos(90°) in single precision is a hair off 0: snapped
        {180, 4, 180, -4, 0},
        {-90, 1, 270, 0, 1},         // negative directions wrap up
        {765, 1, 45, static_cast<float>(std::sqrt(0.5)), static_cast<float>(-std::sqrt(0.5))},
        {360, 3, 0, 3, 0},           // a whole turn is 0
        {270, -2, 270, 0, -2},       // a negative speed moves backwards
    };
    for (const Polar& c : cases) {
        CInstance* instance = Make();
        instance->SetDirection(c.direction);
        instance->SetSpeed(c.speed);
        const std::string what = "direction " + std::to_string(c.direction) + ", speed " + std::to_string(c.speed);
        EXPECT_FLOAT_EQ(instance->m_direction, static_cast<float>(c.storedDirection)) << what;
        EXPECT_FLOAT_EQ(instance->m_hspeed, c.hspeed) << what << ": hspeed";
        EXPECT_FLOAT_EQ(instance->m_vspeed, c.vspeed) << what << ": vspeed";
        EXPECT_TRUE(instance->m_bboxDirty) << what << ": a change of motion marks the box for recomputation";
    }
}

TEST_F(InstanceGeometry, HugeOrEndlessDirectionsComeIntoRangeWithoutHanging)
{
    CInstance* instance = Make();
    // Bringing this into range by subtracting 360 again and again would not end: floats near 1e30
    // lie so far apart that 1e30 - 360 is 1e30 again.
    instance->SetDirection(1e30f);
    EXPECT_GE(instance->m_direction, 0.0f);
    EXPECT_LT(instance->m_direction, 360.0f);
    // Here -7200090 is still exact in single precision, so the result can be checked closely:
    // adding 20000 * 360 leaves -90, which wraps to 270.
    instance->SetDirection(-7.2e6f - 90.0f);
    EXPECT_FLOAT_EQ(instance->m_direction, 270.0f) << "-20000 turns and a quarter face down";
    // Infinity has no remainder by 360, so the result is not a number rather than some arbitrary
    // angle.
    instance->SetDirection(INFINITY);
    EXPECT_TRUE(std::isnan(instance->m_direction)) << "an endless direction names no direction";
}

TEST_F(InstanceGeometry, UnchangedSpeedsLeaveTheOtherPairAlone)
{
    CInstance* instance = Make();
    // The fields are written directly, going round the setters. A recomputation in SetSpeed would
    // replace the 7, and one in SetVSpeed would turn the speed into 7, the length of (7, 0), so
    // either would show.
    instance->m_speed = 2;  // inconsistent on purpose: nothing may recompute
    instance->m_hspeed = 7;
    instance->SetSpeed(2);
    instance->SetVSpeed(0);
    EXPECT_EQ(instance->m_hspeed, 7.0f) << "setting the speed it already has recomputes nothing";
    EXPECT_EQ(instance->m_speed, 2.0f) << "setting the vspeed it already has recomputes nothing";
}

struct FrictionCase {
    float speed;
    float friction;
    float after;
};

// Friction works on the size of the speed and keeps its sign: -5 under friction 1 becomes -4.
// Where the subtraction would cross zero, as 1 - 3 does, the result is 0. Direction 0 makes hspeed
// equal to the speed, so one expected value serves for both fields.
TEST_F(InstanceGeometry, FrictionSlowsTowardsRestAndNeverReverses)
{
    const FrictionCase cases[] = {
        {5, 1, 4},
        {-5, 1, -4},
        {1, 3, 0},     // more friction than speed stops
        {-1, 3, 0},
        {2, -1, 3},    // negative friction speeds up
        {0, 1, 0},
    };
    for (const FrictionCase& c : cases) {
        CInstance* instance = Make();
        instance->SetDirection(0);
        instance->SetSpeed(c.speed);
        instance->m_friction = c.friction;
        instance->ApplyFrictionGravity();
        const std::string what = "speed " + std::to_string(c.speed) + " under friction " + std::to_string(c.friction);
        EXPECT_EQ(instance->m_speed, c.after) << what;
        EXPECT_EQ(instance->m_hspeed, c.after) << what << ": hspeed follows the speed";
    }
}

// Gravity is a vector added to the components, from which speed and direction are then derived.
// After two steps the motion is (2, 1): speed sqrt(5), about 2.236, and direction 360 - 26.57 =
// 333.43. The hspeed is compared with a tolerance because cos(270) is not exactly 0 in floating
// point.
TEST_F(InstanceGeometry, GravityAddsAlongItsDirectionEveryStep)
{
    CInstance* instance = Make();
    instance->SetHSpeed(2);
    instance->m_gravity = 0.5f;
    instance->m_gravityDirection = 270;
    instance->ApplyFrictionGravity();
    instance->ApplyFrictionGravity();
    EXPECT_NEAR(instance->m_hspeed, 2.0, 1e-6) << "downward gravity leaves hspeed";
    EXPECT_FLOAT_EQ(instance->m_vspeed, 1.0f) << "two steps of 0.5 downwards";
    EXPECT_FLOAT_EQ(instance->m_speed, static_cast<float>(std::sqrt(5.0)));
    EXPECT_FLOAT_EQ(instance->m_direction, static_cast<float>(360.0 - std::atan2(1.0, 2.0) * 180.0 / M_PI));
}

// The first call tells the two orders apart. With gravity first the speed would go 0 + 1 - 1 = 0;
// with friction first it goes 0, then 1. The second call goes 1 - 1 + 1 and stays at 1.
TEST_F(InstanceGeometry, FrictionActsBeforeGravity)
{
    CInstance* instance = Make();
    instance->m_friction = 1;
    instance->m_gravity = 1;
    instance->m_gravityDirection = 0;
    instance->ApplyFrictionGravity();
    EXPECT_EQ(instance->m_speed, 1.0f) << "at rest friction does nothing, then gravity adds 1";
    instance->ApplyFrictionGravity();
    EXPECT_EQ(instance->m_speed, 1.0f) << "friction takes 1 away before gravity adds it again";
}

// The mover has the components 3 and -4, hence a speed of 5, which friction 5 uses up before the
// position changes. The faller gains 2 per stage before moving: vspeed 2 brings y to 2, then
// vspeed 4 brings it to 6.
TEST_F(InstanceGeometry, MovementStageAppliesFrictionThenMovesBySpeed)
{
    CInstance* mover = Make(10, 20);
    mover->SetHSpeed(3);
    mover->SetVSpeed(-4);
    mover->m_friction = 5;
    CInstance* faller = Make(0, 0);
    faller->m_gravity = 2;
    faller->m_gravityDirection = 270;
    EXPECT_FALSE(HandleInstanceMovement(false)) << "no physics world was stepped";
    EXPECT_EQ(mover->m_x, 10.0f) << "friction 5 stopped the speed of 5 before it moved";
    EXPECT_EQ(mover->m_y, 20.0f);
    EXPECT_EQ(faller->m_y, 2.0f) << "gravity is added before the move";
    HandleInstanceMovement(false);
    EXPECT_EQ(faller->m_y, 6.0f);
}

TEST_F(InstanceGeometry, PathPositionsAreClampedToTheirRange)
{
    CInstance* instance = Make();
    // NAN compares false with every bound, so a clamp made of plain comparisons could let it
    // through. The expected result for it is 0, for both the current and the previous position.
    const float written[] = {-0.5f, 0.25f, 1.5f, NAN};
    const float stored[] = {0.0f, 0.25f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        instance->SetPathPosition(written[i]);
        instance->SetPathPositionPrevious(written[i]);
        EXPECT_EQ(instance->Extra().m_pathPosition, stored[i]) << "path_position = " << written[i];
        EXPECT_EQ(instance->Extra().m_pathPositionPrevious, stored[i]) << "path_positionprevious = " << written[i];
    }
    instance->SetPathSpeed(-3.5f);
    EXPECT_EQ(instance->Extra().m_pathSpeed, -3.5f) << "the path speed is stored as given";
}

// ---- Boxes and tests of instances without sprites ---------------------------

TEST_F(InstanceGeometry, WithoutSpriteTheBoxIsThePixelUnderThePosition)
{
    // The negative values separate truncation from the other roundings: -3.7 gives -3, where
    // rounding down or to nearest would give -4, and -0.5 gives 0, where rounding down would give
    // -1.
    const float xs[] = {10.7f, -3.7f, 0.5f};
    const float ys[] = {-3.7f, 10.2f, -0.5f};
    const int32_t left[] = {10, -3, 0};
    const int32_t top[] = {-3, 10, 0};
    for (int i = 0; i < 3; ++i) {
        CInstance* instance = Make(xs[i], ys[i]);
        // Set beforehand so that the check below proves that Compute_BoundingBox clears the flag,
        // and not merely that it was never set.
        instance->m_preciseCopy = true;
        instance->Compute_BoundingBox(false);
        EXPECT_EQ(instance->m_bboxLeft, left[i]) << "x " << xs[i] << " truncates toward zero";
        EXPECT_EQ(instance->m_bboxRight, left[i]);
        EXPECT_EQ(instance->m_bboxTop, top[i]) << "y " << ys[i] << " truncates toward zero";
        EXPECT_EQ(instance->m_bboxBottom, top[i]);
        EXPECT_FALSE(instance->m_preciseCopy) << "no sprite, nothing precise";
        EXPECT_FALSE(instance->m_bboxDirty);
    }
}

TEST_F(InstanceGeometry, WithoutSpriteShapesTestThePointBoxAndPointsNeverHit)
{
    CInstance* instance = Make(10.5f, 20.5f);  // box (10, 20)-(10, 20)
    EXPECT_FALSE(instance->CollisionPoint(10.5f, 20.5f, false)) << "a point needs a mask sprite with frames";
    EXPECT_TRUE(instance->CollisionRectangle(12, 22, 10, 20, true)) << "corners in any order; no precise copy";
    EXPECT_TRUE(instance->CollisionRectangle(10.9f, 20.9f, 15, 25, false)) << "[left, right + 1) reaches 10.9";
    // A box pixel covers the half-open range from its edge to edge + 1. Column 10 therefore takes
    // in 10.9 but not 11, which belongs to the next column.
    EXPECT_FALSE(instance->CollisionRectangle(11, 20, 15, 25, false)) << "right + 1 itself is outside";
    EXPECT_FALSE(instance->CollisionRectangle(0, 0, 9.99f, 30, false));
    // The line rises by 2 in y for each 1 in x, so at x = 10 it is at y = 20. The line in the next
    // check is at y = 40 there.
    EXPECT_TRUE(instance->CollisionLine(0, 0, 20, 40, false)) << "the diagonal passes through (10, 20)";
    EXPECT_FALSE(instance->CollisionLine(0, 30, 20, 50, false)) << "a parallel line passes below";
    EXPECT_TRUE(instance->CollisionEllipse(5, 15, 15, 25, false)) << "the box is at the ellipse's centre";
    // The ellipse has its centre at (20.25, 30.25) and radii of 9.75. Even the box corner nearest
    // to it, (11, 21), is 9.25 away on each axis, and 2 * (9.25 / 9.75)^2 is about 1.8, which is
    // more than 1 and so outside.
    EXPECT_FALSE(instance->CollisionEllipse(10.5f, 20.5f, 30, 40, false))
        << "the box is in the corner of the ellipse's rectangle, outside the ellipse";
    // The centre is (15, 25) and the radii are 10. The corner (11, 21) gives 2 * (4 / 10)^2 =
    // 0.32, below 1 and so inside. Testing only the centre against the box would miss this hit.
    EXPECT_TRUE(instance->CollisionEllipse(5, 15, 25, 35, false))
        << "the centre is off the box on both axes, but the box's corner lies in the ellipse";
    EXPECT_TRUE(instance->CollisionEllipse(10, 0, 10.2f, 40, false)) << "a flat ellipse is its rectangle";
    instance->m_markedDestroyed = true;
    EXPECT_FALSE(instance->CollisionRectangle(0, 0, 100, 100, false)) << "a destroyed instance is never hit";
}

TEST_F(InstanceGeometry, InstancesWithoutSpritesNeverCollide)
{
    CInstance* a = Make(5, 5);
    CInstance* b = Make(5, 5);
    // Both instances stand at the same position, so their point boxes coincide. The refusals thus
    // come from the rules on identity and mask sprites and not from distance.
    EXPECT_FALSE(Collision_Instance(a, a, false)) << "never an instance against itself";
    EXPECT_FALSE(Collision_Instance(a, b, false)) << "both need a mask sprite with frames";
    EXPECT_FALSE(a->m_bboxDirty) << "the boxes were brought up to date for the test";
    EXPECT_FALSE(b->m_bboxDirty);
}

// ---- Boxes of sprites ---------------------------------------------------------

struct BoxCase {
    // Printed with each failed expectation, to tell which row of the table it came from.
    const char* what;
    int32_t sprite;
    float x, y, xscale, yscale, angle;
    // The expected edges in room pixels, all inclusive: a box 32 pixels wide runs from 84 to 115.
    int32_t left, top, right, bottom;
};

// The box is taken relative to the origin with exclusive right and bottom edges, then scaled,
// turned, moved to the position and rounded, and only then is 1 taken off the right and bottom.
// For sOffset the relative x range is 2 - 5 = -3 to 18 - 5 = 13, which at x 100 gives 97 to 113,
// stored as 97 to 112.
TEST_F(InstanceGeometry, BoxesFollowTheSpriteUnderScaleRotationAndMirroring)
{
    // Mirroring turns the range -3 to 13 into -13 to 3, so the edges are 87 and 103, stored as 87
    // to 102. Taking the 1 off before the swap would shift the box by a pixel. A quarter turn
    // sends the y range -1 to 5 to x, giving 99 to 104, and the negated x range to y, giving 87 to
    // 102.
    const BoxCase cases[] = {
        {"32 x 32 centred at (100, 100)", sBlock, 100, 100, 1, 1, 0, 84, 84, 115, 115},
        {"a box inside the image, moved by its origin", sOffset, 100, 100, 1, 1, 0, 97, 99, 112, 104},
        {"mirrored: left and right swap before the inclusive -1", sOffset, 100, 100, -1, 1, 0, 87, 99, 102, 104},
        {"flipped", sOffset, 100, 100, 1, -1, 0, 97, 95, 112, 100},
        {"doubled", sOffset, 100, 100, 2, 2, 0, 94, 98, 125, 109},
        {"x 84.5 rounds half to even, down", sBlock, 100.5f, 100, 1, 1, 0, 84, 84, 115, 115},
        {"x 85.5 rounds half to even, up", sBlock, 101.5f, 100, 1, 1, 0, 86, 84, 117, 115},
        {"turned a quarter counter-clockwise", sOffset, 100, 100, 1, 1, 90, 99, 87, 104, 102},
        {"turned half round", sOffset, 100, 100, 1, 1, 180, 87, 95, 102, 100},
        {"a sprite without frames still has its box", sEmpty, 10, 10, 1, 1, 0, 10, 10, 17, 17},
    };
    for (const BoxCase& c : cases) {
        CInstance* instance = Make(c.x, c.y, c.sprite);
        instance->SetImageXScale(c.xscale);
        instance->SetImageYScale(c.yscale);
        instance->SetImageAngle(c.angle);
        instance->Compute_BoundingBox(true);
        EXPECT_EQ(instance->m_bboxLeft, c.left) << c.what << ": left";
        EXPECT_EQ(instance->m_bboxTop, c.top) << c.what << ": top";
        EXPECT_EQ(instance->m_bboxRight, c.right) << c.what << ": right";
        EXPECT_EQ(instance->m_bboxBottom, c.bottom) << c.what << ": bottom";
        EXPECT_FALSE(instance->m_bboxDirty) << c.what;
    }
}

TEST_F(InstanceGeometry, UnderTheCollisionTreeBoxesTruncateUnlessCompatibilityKeepsRounding)
{
    // The raw left edges are 101.5 - 16 = 85.5 and -21.5 - 16 = -37.5. Half to even gives 86 and
    // -38, truncation gives 85 and -37. The turned sprite shows what truncation does to a tiny
    // trigonometric error: an edge a hair below 99 drops a whole pixel to 98.
    struct TreeCase {
        uint32_t flags;
        const char* what;
        int32_t fractionalLeft;  // sBlock at x = 101.5
        int32_t negativeLeft;    // sBlock at x = -21.5
        int32_t turnedLeft;      // sOffset at (100, 100) turned 90: left 98.9999994
        int32_t turnedTop;       //                                 top 86.9999998
    } cases[] = {
        {0, "no tree: half to even", 86, -38, 99, 87},
        {kOptnFastCollision, "tree: toward zero", 85, -37, 98, 86},
        {kOptnFastCollision | kOptnBoundingBoxCompatibility, "tree with compatibility: half to even", 86, -38, 99, 87},
    };
    for (const TreeCase& c : cases) {
        // The options decide how a box is rounded, so they are loaded before the boxes of this
        // case are computed.
        LoadOptionFlags(c.flags);
        CInstance* fractional = Make(101.5f, 100, sBlock);
        CInstance* negative = Make(-21.5f, 100, sBlock);
        CInstance* turned = Make(100, 100, sOffset);
        turned->SetImageAngle(90);
        for (CInstance* i : {fractional, negative, turned}) i->Compute_BoundingBox(false);
        EXPECT_EQ(fractional->m_bboxLeft, c.fractionalLeft) << c.what;
        // Both edges are rounded the same way, so the box stays 32 wide: 117.5 becomes 118 or 117,
        // and less the inclusive 1 that is 117 or 116, in both cases left + 31.
        EXPECT_EQ(fractional->m_bboxRight, c.fractionalLeft + 31) << c.what;
        EXPECT_EQ(negative->m_bboxLeft, c.negativeLeft) << c.what;
        EXPECT_EQ(turned->m_bboxLeft, c.turnedLeft) << c.what;
        EXPECT_EQ(turned->m_bboxTop, c.turnedTop) << c.what;
        EXPECT_EQ(turned->m_bboxRight, 104) << c.what;
    }
}

// A mask index takes the place of the sprite for the box, including the origin. sDots has its
// origin at (0, 0), so the box starts at 100, while sBlock would have given 84 to 115. An index
// that names no sprite does not fall back to sBlock.
TEST_F(InstanceGeometry, TheMaskSpriteGivesTheBoxAndThePreciseCopy)
{
    CInstance* instance = Make(100, 100, sBlock);
    instance->SetMaskIndex(sDots);
    EXPECT_TRUE(instance->m_bboxDirty) << "a new mask marks the box";
    instance->Compute_BoundingBox(false);
    EXPECT_EQ(instance->m_bboxLeft, 100);
    EXPECT_EQ(instance->m_bboxRight, 103) << "the 4 x 4 mask, not the 32 x 32 sprite";
    EXPECT_TRUE(instance->m_preciseCopy) << "the mask sprite is precise";
    instance->SetMaskIndex(77);
    instance->Compute_BoundingBox(false);
    EXPECT_EQ(instance->m_bboxLeft, 100);
    EXPECT_EQ(instance->m_bboxRight, 100) << "a mask naming no sprite gives the point box, not the sprite's";
    EXPECT_FALSE(instance->m_preciseCopy);
}

TEST_F(InstanceGeometry, SpriteSizeVariablesAreScaledAndImageNumberCountsFrames)
{
    // Fills the table of built-in variables, which the lookups by name below depend on.
    Variable_BuiltIn_Init();
    CInstance* instance = Make(0, 0, sOffset);
    instance->SetImageXScale(0.5f);
    instance->SetImageYScale(-3);
    // Reads through the same name lookup and getter that scripts use. That way the values worked
    // out on reading, such as the scaled width or a box that is still dirty, are tested along with
    // the stored ones.
    auto read = [&](const char* name) {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        EXPECT_TRUE(Variable_GetValue(instance, Variable_BuiltIn_Find(name), ARRAY_INDEX_NONE, &result)) << name;
        return result.val;
    };
    EXPECT_EQ(read("sprite_width"), 10.0) << "20 wide at half scale";
    EXPECT_EQ(read("sprite_height"), -30.0) << "10 high flipped and tripled";
    // The origin is scaled with its sign: 5 * 0.5 = 2.5 here, and 4 * -3 = -12 for the vertical
    // one.
    EXPECT_EQ(read("sprite_xoffset"), 2.5);
    EXPECT_EQ(read("sprite_yoffset"), -12.0);
    EXPECT_EQ(read("image_number"), 1.0);
    // The exclusive right edge is (18 - 5) * 0.5 = 6.5, which rounds half to even to 6, and less
    // the inclusive 1 that is 5. The left edge, -1.5, rounds to -2.
    EXPECT_EQ(read("bbox_right"), 5.0) << "the dirty box is recomputed for the read: left -2, 16 columns at half scale";
    instance->SetSpriteIndex(sEmpty);
    EXPECT_EQ(read("image_number"), 0.0);
    instance->SetSpriteIndex(-1);
    EXPECT_EQ(read("sprite_width"), 0.0) << "no sprite, no width";
}

// ---- Shape tests against sprites --------------------------------------------------

TEST_F(InstanceGeometry, PointRectangleLineAndEllipseTestsUseTheMaskWhenPreciseIsAsked)
{
    CInstance* dots = Make(10, 10, sDots);  // box (10, 10)-(13, 13), solid at (10, 10) and (13, 13)
    CInstance* block = Make(100, 100, sBlock);
    struct ShapeCase {
        const char* what;
        bool precise;
        bool dotsHit;
    };
    // Compares one result on sDots with its case and adds the shape, the wording and the kind of
    // test to the message, as the same spot is tried both by mask and by box.
    auto check = [](const char* shape, bool hit, const ShapeCase& c) {
        EXPECT_EQ(hit, c.dotsHit) << shape << " " << c.what << (c.precise ? " (precise)" : " (box)");
    };
    const ShapeCase pointCases[] = {
        {"on the solid corner", true, true},
        {"inside the box on an empty pixel", true, false},
        {"inside the box on an empty pixel", false, true},
    };
    // The point lies within the pixel that starts at (10, 10), which is mask pixel (0, 0). The
    // point (11, 10) below falls on mask pixel (1, 0), which is empty but still inside the box.
    check("point", dots->CollisionPoint(10.2f, 10.4f, pointCases[0].precise), pointCases[0]);
    check("point", dots->CollisionPoint(11, 10, pointCases[1].precise), pointCases[1]);
    check("point", dots->CollisionPoint(11, 10, pointCases[2].precise), pointCases[2]);
    EXPECT_FALSE(dots->CollisionPoint(14, 10, false)) << "right + 1 is past the box";
    EXPECT_FALSE(dots->CollisionPoint(NAN, 10, false)) << "a point that is not a number touches nothing";
    EXPECT_FALSE(dots->CollisionRectangle(0, NAN, 20, 20, false)) << "nor does such a rectangle";

    // Covers mask pixels (1, 1) to (2, 2), all of them empty. The next check gives the same area
    // with its corners reversed and without the mask, so the box alone makes it a hit.
    check("rectangle", dots->CollisionRectangle(11, 11, 12, 12, true), {"over the empty middle", true, false});
    check("rectangle", dots->CollisionRectangle(12, 12, 11, 11, false), {"over the empty middle", false, true});
    check("rectangle", dots->CollisionRectangle(12, 12, 20, 20, true), {"over the solid corner", true, true});
    // Passes over mask pixels (3, 0), (2, 1), (1, 2) and (0, 3), none of them solid. The other
    // diagonal runs through both solid corners.
    check("line", dots->CollisionLine(13, 10, 10, 13, true), {"along the empty diagonal", true, false});
    check("line", dots->CollisionLine(0, 0, 20, 20, true), {"along the solid diagonal", true, true});
    check("line", dots->CollisionLine(13, 10, 10, 13, false), {"along the empty diagonal", false, true});
    check("ellipse", dots->CollisionEllipse(10.6f, 10.6f, 12.4f, 12.4f, true), {"in the empty middle", true, false});
    // The centre of this ellipse is (10, 10), right on the solid corner, while the ellipse before
    // it is only 0.9 in radius round (11.5, 11.5) and stays between the solid pixels.
    check("ellipse", dots->CollisionEllipse(8, 8, 12, 12, true), {"round the solid corner", true, true});

    EXPECT_TRUE(block->CollisionPoint(84, 84, true)) << "a sprite that is not precise answers from its box";
    EXPECT_TRUE(block->CollisionLine(0, 84, 200, 84, true));
    CInstance* empty = Make(10, 10, sEmpty);
    EXPECT_FALSE(empty->CollisionPoint(12, 12, false)) << "a sprite without frames is never hit by a point";
    EXPECT_TRUE(empty->CollisionRectangle(12, 12, 13, 13, false)) << "but its box answers a rectangle";
}

// The boxes are compared first, and the masks come in only when a precise test is asked for and a
// sprite is precise. The block at x 131 begins at 131 - 16 = 115, the last column of the first
// block; the one at x 132 begins at 116 and misses it.
TEST_F(InstanceGeometry, InstancesCollideByBoxesThenByMasks)
{
    CInstance* a = Make(100, 100, sBlock);  // (84, 84)-(115, 115)
    CInstance* touching = Make(131, 100, sBlock);
    CInstance* beside = Make(132, 100, sBlock);
    EXPECT_TRUE(Collision_Instance(a, touching, false)) << "boxes sharing column 115 overlap";
    EXPECT_FALSE(Collision_Instance(a, beside, false)) << "a box starting at right + 1 does not";
    EXPECT_TRUE(Collision_Instance(a, touching, true)) << "neither sprite is precise: the boxes decide";

    CInstance* d1 = Make(10, 10, sDots);
    CInstance* d2 = Make(11, 11, sDots);
    EXPECT_TRUE(Collision_Instance(d1, d2, false));
    EXPECT_FALSE(Collision_Instance(d1, d2, true)) << "the solid pixels are (10,10), (13,13) and (11,11), (14,14)";
    // Moves the upper-left solid pixel of d2 onto the lower-right one of d1. The boxes now share
    // only that one pixel, and it is solid in both masks.
    d2->SetPosition(13, 13);
    EXPECT_TRUE(Collision_Instance(d1, d2, true)) << "both have (13, 13) solid";
    d2->m_markedDestroyed = true;
    EXPECT_FALSE(Collision_Instance(d1, d2, false)) << "a destroyed instance collides with nothing";
    CInstance* empty = Make(10, 10, sEmpty);
    EXPECT_FALSE(Collision_Instance(d1, empty, false)) << "both mask sprites need frames";
}

// At 12.6 the mask of d2 is placed at 13 when rounded, and its solid corner meets (13, 13) of d1.
// Placed at 12 its solid pixels are (12, 12) and (15, 15), which miss (10, 10) and (13, 13). The
// boxes overlap either way, so it is the masks that decide.
TEST_F(InstanceGeometry, UnderTheCollisionTreePrecisePositionsTruncate)
{
    CInstance* d1 = Make(10, 10, sDots);
    CInstance* d2 = Make(12.6f, 12.6f, sDots);
    EXPECT_TRUE(Collision_Instance(d1, d2, true)) << "rounded to (13, 13) the solid corners meet";
    LoadOptionFlags(kOptnFastCollision);
    // The first collision test left the box clean, rounded under the old options. Loading options
    // does not move the instance, so the box is recomputed by hand. d1 stands on whole numbers,
    // where both roundings agree.
    d2->Compute_BoundingBox(false);
    EXPECT_FALSE(Collision_Instance(d1, d2, true)) << "truncated to (12, 12) they miss";
}

TEST_F(InstanceGeometry, UnderTheCollisionTreeBoxChangesReachTheTreeAndADeletedInstanceLeavesIt)
{
    // Loaded before the instance is made, so that its first box is already handled under the tree.
    LoadOptionFlags(kOptnFastCollision);
    auto found = [](const CollisionRect& rect) {
        std::vector<CInstance*> hits;
        // Box changes are queued and not written to the tree at once. Without this call the search
        // would answer from the entries as they were before the latest change.
        Collision_UpdateDirty();
        Collision_Search(
            rect,
            [](CInstance* hit, void* context) {
                static_cast<std::vector<CInstance*>*>(context)->push_back(hit);
                return true;
            },
            &hits);
        return hits;
    };
    CInstance* instance = Make(100, 100, sBlock);  // (84, 84)-(115, 115)
    EXPECT_EQ(found({90, 90, 95, 95}), std::vector<CInstance*>{instance}) << "a new instance's box is queued";
    instance->SetPosition(300, 300);
    EXPECT_TRUE(found({90, 90, 95, 95}).empty()) << "moved away from (100, 100)";
    EXPECT_EQ(found({300, 300, 301, 301}), std::vector<CInstance*>{instance});
    // The box grows round the origin: 300 - 4 * 16 = 236 to 300 + 4 * 16 - 1 = 363. The area
    // searched next starts at 240, which the unscaled box from 284 to 315 does not reach.
    instance->SetImageXScale(4);  // (236, 284)-(363, 315)
    EXPECT_EQ(found({240, 300, 241, 301}), std::vector<CInstance*>{instance}) << "a wider scale widens the entry";
    instance->SetHSpeed(5);
    EXPECT_EQ(found({240, 300, 241, 301}), std::vector<CInstance*>{instance}) << "a speed change alone keeps the box";
    // The id is read from the instance, so the map entry has to go before Delete ends the
    // instance.
    InstanceMap_Remove(instance->m_id);
    m_game->Room().Delete(instance);
    EXPECT_TRUE(found({0, 0, 1000, 1000}).empty()) << "the deleted instance left the tree";
}

// ---- The outside and boundary events with boxes -----------------------------------

TEST_F(InstanceGeometry, OutsideAndBoundaryEventsUseTheBoxOfInstancesWithSprites)
{
    Run_Room->m_width = 200;
    Run_Room->m_height = 200;
    CInstance* boxed = Make(-10, 50, sBlock);  // box (-26, 34)-(5, 65)
    CInstance* point = Make(-10, 60);
    // Works through the outside events of all instances first and then the boundary events, as the
    // log order shows. An instance that is wholly out gets both.
    HandleOther();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outside " + std::to_string(point->m_id),
                                                   "boundary " + std::to_string(boxed->m_id),
                                                   "boundary " + std::to_string(point->m_id)}))
        << "the boxed instance still reaches into the room; its box crosses the edge";
    // The right edge is now -5, so no column reaches the room. The point instance has not moved
    // and logs no second outside event, yet its boundary event comes again: outside fires on
    // leaving, boundary fires at each pass while the instance is not wholly inside.
    boxed->SetPosition(-20, 50);  // box (-36, 34)-(-5, 65)
    HandleOther();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outside " + std::to_string(boxed->m_id),
                                                   "boundary " + std::to_string(boxed->m_id),
                                                   "boundary " + std::to_string(point->m_id)}))
        << "once wholly out it is outside (once) and still not wholly inside";
    // Both come back in, so neither condition holds any more and the pass logs nothing.
    boxed->SetPosition(100, 100);
    point->SetPosition(100, 100);
    HandleOther();
    EXPECT_TRUE(TakeLog().empty()) << "both back inside";
}

// The outside event fires once and is then held back until the instance returns. That latch is
// part of the instance's state, so a copy made while the source is outside must take it over, or
// the event would be signalled twice for one departure.
TEST_F(InstanceGeometry, ACopyKeepsTheOutsideLatchOfTheInstanceItCopies)
{
    Run_Room->m_width = 200;
    Run_Room->m_height = 200;
    CInstance* source = Make(-50, 50);
    CInstance* copy = Make(50, 50);
    HandleOther();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outside " + std::to_string(source->m_id),
                                                   "boundary " + std::to_string(source->m_id)}));
    // As a persistent instance is carried into the next room: the copy stands
    // where its source stood, having already had its outside event there.
    const int32_t copyId = copy->m_id;
    copy->CopyFrom(source, true);
    // Puts the copy's own id back after the copying, so that the two instances stay distinct and
    // the log line names the copy.
    copy->m_id = copyId;
    // With the source back inside, any event in the next pass can come only from the copy.
    source->SetPosition(50, 50);
    HandleOther();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"boundary " + std::to_string(copyId)})
        << "the copy is still outside: no second outside event until it comes back in";
}

// The view covers 0 to 100 on both axes. Its boundary event differs from the room's: the box
// starting at 114, wholly out, gets only the outside event, while the box from 94 to 125 crosses
// the edge and gets only the boundary event. The instance without a sprite is judged by its
// position alone.
TEST_F(InstanceGeometry, ViewEventsUseTheBoxOfInstancesWithSprites)
{
    Run_Room->m_viewsEnabled = true;
    Run_Room->m_views[0].visible = true;
    Run_Room->m_views[0].xview = Run_Room->m_views[0].yview = 0;
    Run_Room->m_views[0].wview = Run_Room->m_views[0].hview = 100;
    CInstance* across = Make(110, 50, sBlock);  // box (94, 34)-(125, 65)
    CInstance* out = Make(130, 50, sBlock);     // box (114, 34)-(145, 65)
    CInstance* in = Make(50, 50, sBlock);       // box (34, 34)-(65, 65)
    CInstance* point = Make(110, 50);
    HandleOther();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outside view 0 " + std::to_string(out->m_id),
                                                   "outside view 0 " + std::to_string(point->m_id),
                                                   "boundary view 0 " + std::to_string(across->m_id)}))
        << "a box reaching into the view is not outside it; only boxes get the boundary event";
    EXPECT_TRUE(in->CollisionPoint(50, 50, false)) << "the instance wholly inside got neither event";
}

TEST_F(InstanceGeometry, ATurnedViewTestsTheBoxCornersAgainstItsEdges)
{
    // The view's square of 100 turns about its centre (150, 150), so its edges stay 50 away from
    // there. The far corner of the small box has x + y = 210 and falls short of the upper-left
    // edge; that of the large one has 117 + 117 = 234 and passes it.
    Run_Room->m_viewsEnabled = true;
    RoomView& view = Run_Room->m_views[0];
    view.visible = true;
    view.xview = view.yview = 100;
    view.wview = view.hview = 100;
    view.angle = 45;  // a diamond round (150, 150); its upper-left edge runs along x + y = 230
    CInstance* small = Make(102, 102, sDots);   // box (102, 102)-(105, 105): wholly beyond that edge
    CInstance* large = Make(102, 102, sBlock);  // box (86, 86)-(117, 117): its corner (117, 117) is inside
    HandleOther();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"outside view 0 " + std::to_string(small->m_id),
                                                   "boundary view 0 " + std::to_string(large->m_id)}))
        << "both boxes lie in the view's bounding rectangle; only the large one reaches into the diamond";
}

// ---- Paths --------------------------------------------------------------------------

class InstancePaths : public InstanceGeometry {
protected:
    // An open straight path from (100, 100) to (200, 100): length 100.
    static int32_t Line()
    {
        // Each call adds a new path, so tests may call this repeatedly and get independent ones;
        // TearDown frees them all. With 100 as the last argument of both points, a path speed of
        // 10 moves 10 pixels a step, which is 0.1 of the path.
        const int32_t index = Path_Add();
        CPath* path = Path_Data(index);
        path->SetKind(0);
        path->SetClosed(false);
        path->AddPoint(100, 100, 100);
        path->AddPoint(200, 100, 100);
        return index;
    }
};

TEST_F(InstancePaths, StartingUnusablePathsLeavesNoPath)
{
    CInstance* instance = Make(5, 5);
    const int32_t line = Line();
    const int32_t empty = Path_Add();
    // The arguments are the path, the speed, the scale, the angle, whether the path is relative to
    // the instance, and the end action.
    instance->StartPath(line, 1, -1, 0, false, 0);
    EXPECT_EQ(instance->Extra().m_pathIndex, -1) << "a negative scale";
    instance->StartPath(empty, 1, 1, 0, false, 0);
    EXPECT_EQ(instance->Extra().m_pathIndex, -1) << "a path without length";
    instance->StartPath(99, 1, 1, 0, false, 0);
    EXPECT_EQ(instance->Extra().m_pathIndex, -1) << "no such path";
    // A negative index is kept as it is, unlike the unusable paths above, which are replaced by
    // -1. StartPath goes no further then, so the instance is not moved.
    instance->StartPath(-5, 1, 1, 0, false, 0);
    EXPECT_EQ(instance->Extra().m_pathIndex, -5) << "a negative index is stored and nothing more";
    EXPECT_EQ(instance->m_x, 5.0f);
    EXPECT_FALSE(instance->AdvancePath()) << "no path to follow";
}

// A step adds speed / length to the position: 10 / 100 = 0.1, hence x 110. A negative speed starts
// from position 1 and goes to 0.9, hence x 190. Following a path sets the place directly and
// leaves speed at 0, so the movement stage does not add a second movement on top.
TEST_F(InstancePaths, AnAbsolutePathStartsAtItsPointAndFacesAlongItWithoutSpeed)
{
    CInstance* instance = Make(5, 5);
    instance->StartPath(Line(), 10, 1, 0, false, 0);
    EXPECT_EQ(instance->m_x, 100.0f) << "moved to the path's start";
    EXPECT_EQ(instance->Extra().m_pathOriginX, 100.0f);
    EXPECT_FALSE(instance->AdvancePath());
    EXPECT_FLOAT_EQ(instance->Extra().m_pathPosition, 0.1f);
    EXPECT_FLOAT_EQ(instance->m_x, 110.0f);
    EXPECT_EQ(instance->m_direction, 0.0f) << "facing along the path";
    EXPECT_EQ(instance->m_speed, 0.0f) << "no motion of its own";
    EXPECT_EQ(instance->m_hspeed, 0.0f);

    CInstance* backwards = Make(5, 5);
    backwards->StartPath(Line(), -10, 1, 0, false, 0);
    EXPECT_EQ(backwards->m_x, 200.0f) << "a negative speed starts at the end";
    EXPECT_EQ(backwards->Extra().m_pathPosition, 1.0f);
    backwards->AdvancePath();
    EXPECT_FLOAT_EQ(backwards->m_x, 190.0f);
    EXPECT_EQ(backwards->m_direction, 180.0f);
}

// Scale 2 makes the path 200 long, so one step of 50 is 0.25 of it. At 0.25 the unscaled path is
// 25 from its start; doubled that is 50, and turned by 90 it points up, taking y from 50 to 0. The
// tolerance allows for the trigonometry of the turn.
TEST_F(InstancePaths, ARelativePathIsTurnedAndScaledAroundThePosition)
{
    CInstance* instance = Make(50, 50);
    instance->StartPath(Line(), 50, 2, 90, true, 0);
    EXPECT_EQ(instance->m_x, 50.0f) << "a relative path starts where the instance is";
    instance->AdvancePath();
    EXPECT_FLOAT_EQ(instance->Extra().m_pathPosition, 0.25f) << "50 per step over twice the length";
    EXPECT_NEAR(instance->m_x, 50.0, 1e-4);
    EXPECT_NEAR(instance->m_y, 0.0, 1e-4) << "a quarter of 200, turned to point up";
    EXPECT_EQ(instance->m_direction, 90.0f);
}

struct EndCase {
    const char* what;
    // 0 stops, 1 restarts, 2 continues from where the path ended, 3 reverses; a number outside
    // these acts like 0.
    int32_t endAction;
    // After the fourth step of 30 over the length 100 (position 1.2).
    float position, x, pathSpeed;
    int32_t pathIndexAfter;  // -2: unchanged
};

// Four steps of 0.3 reach 1.2. Restart and continue keep the excess 0.2: restart measures it from
// 100, giving 120, and continue moves the path's origin to 200, giving 220. Reverse reflects the
// position, 2 - 1.2 = 0.8, and negates the speed. Stop holds the position at 1 and drops the path,
// but leaves the path speed as it was.
TEST_F(InstancePaths, EndActionsStopRestartContinueOrReverse)
{
    const EndCase cases[] = {
        {"stop", 0, 1.0f, 200, 30, -1},
        {"restart", 1, 0.2f, 120, 30, -2},
        {"continue", 2, 0.2f, 220, 30, -2},
        {"reverse", 3, 0.8f, 180, -30, -2},
        {"unknown action", 7, 1.0f, 200, 30, -1},
    };
    for (const EndCase& c : cases) {
        CInstance* instance = Make();
        const int32_t path = Line();
        instance->StartPath(path, 30, 1, 0, false, c.endAction);
        for (int step = 0; step < 3; ++step) EXPECT_FALSE(instance->AdvancePath()) << c.what << ", step " << step;
        // AdvancePath returns true just in the step that reaches an end, which is how the movement
        // stage knows when to signal it.
        EXPECT_TRUE(instance->AdvancePath()) << c.what << ": the end is reached in the fourth step";
        EXPECT_NEAR(instance->Extra().m_pathPosition, c.position, 1e-5) << c.what;
        EXPECT_NEAR(instance->m_x, c.x, 1e-3) << c.what;
        EXPECT_EQ(instance->Extra().m_pathSpeed, c.pathSpeed) << c.what;
        EXPECT_EQ(instance->Extra().m_pathIndex, c.pathIndexAfter == -2 ? path : -1) << c.what;
    }
}

TEST_F(InstancePaths, ReversingBouncesAtBothEnds)
{
    CInstance* instance = Make();
    instance->StartPath(Line(), 40, 1, 0, false, 3);
    std::vector<float> xs;
    int bounces = 0;
    for (int step = 0; step < 7; ++step) {
        bounces += instance->AdvancePath() ? 1 : 0;
        xs.push_back(instance->m_x);
    }
    // x is 100 + 100 * position. The positions are 0.4, 0.8, then 1.2 reflected to 0.8, which is
    // why 180 appears twice in a row; from there 0.4 and 0 on the way back, and 0.4 and 0.8 going
    // forwards again.
    const float expected[] = {140, 180, 180, 140, 100, 140, 180};
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], expected[i], 1e-3) << "x after step " << i + 1;
    EXPECT_EQ(bounces, 2) << "once at the end (1.2 -> 0.8), once at the start (-0.2 -> 0.2)";
    EXPECT_GT(instance->Extra().m_pathSpeed, 0.0f) << "heading forwards again";
}

// At speed 0 the position stays at 0, which is itself an end of the path. Taking the position
// alone as the sign of an arrival would make restart, continue or reverse act in each step, so an
// end counts as reached only by moving towards it.
TEST_F(InstancePaths, AnInstanceHeldStillAtAnEndOfItsPathStaysThere)
{
    for (int32_t action = 1; action <= 3; ++action) {
        CInstance* instance = Make();
        instance->StartPath(Line(), 0, 1, 0, false, action);
        for (int step = 0; step < 3; ++step) {
            EXPECT_FALSE(instance->AdvancePath()) << "end action " << action << ": speed 0 reaches nothing";
            EXPECT_EQ(instance->Extra().m_pathPosition, 0.0f) << "end action " << action;
            EXPECT_EQ(instance->m_x, 100.0f) << "end action " << action << ": no jump to the other end";
        }
    }
}

TEST_F(InstancePaths, TheEndIsReachedWhenTheStoredPositionReachesOne)
{
    CInstance* instance = Make();
    // The step is 4.5e-6 / 100 = 4.5e-8. Added to 0.99999994 it gives about 0.999999985, which is
    // nearer to 1 than to the float below it, so storing it rounds it up to 1. A check on the
    // unrounded sum would miss the end and leave the instance at position 1 with its path still
    // active.
    instance->StartPath(Line(), 4.5e-6f, 1, 0, false, 0);
    instance->SetPathPosition(0.99999994f);  // the last single-precision value below 1
    // One step of 4.5e-8 ends short of 1 but is stored as 1.
    EXPECT_TRUE(instance->AdvancePath()) << "the position as stored is at the end";
    EXPECT_EQ(instance->Extra().m_pathPosition, 1.0f);
    EXPECT_EQ(instance->Extra().m_pathIndex, -1) << "the stop action ended the path in that step";
}

// Steps of 0.6 pass the end in the second stage, where the position is cut from 1.2 to 1. The path
// is dropped in the same stage, so the third one has nothing to advance and signals nothing.
TEST_F(InstancePaths, TheMovementStageSignalsThePathsEnd)
{
    CInstance* instance = Make();
    instance->StartPath(Line(), 60, 1, 0, false, 0);
    HandleInstanceMovement(true);
    EXPECT_TRUE(TakeLog().empty());
    HandleInstanceMovement(true);
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"path end " + std::to_string(instance->m_id)});
    EXPECT_EQ(instance->m_x, 200.0f) << "stopped at the end";
    HandleInstanceMovement(true);
    EXPECT_TRUE(TakeLog().empty()) << "the path ended: no second signal";
}

TEST_F(InstancePaths, AStepRemembersThePathPositionItStartedFrom)
{
    const bool drawing = g_AutomaticDrawing;
    // Runs the steps without drawing. The flag is a global, so its old value is kept and put back
    // at the end; the checks between are EXPECTs, which do not leave the test early.
    g_AutomaticDrawing = false;
    CInstance* instance = Make();
    // Steps of 25 over the length 100 reach 0.25 and then 0.5, both exact in binary, so the
    // positions can be compared for equality. The end action does not come into play.
    instance->StartPath(Line(), 25, 1, 0, false, 1);
    DoAStep();
    EXPECT_EQ(instance->Extra().m_pathPositionPrevious, 0.0f);
    EXPECT_EQ(instance->Extra().m_pathPosition, 0.25f);
    DoAStep();
    EXPECT_EQ(instance->Extra().m_pathPositionPrevious, 0.25f) << "where the step began, for a solid collision to go back to";
    EXPECT_EQ(instance->m_xprevious, 125.0f);
    EXPECT_EQ(instance->m_x, 150.0f);
    g_AutomaticDrawing = drawing;
}

}  // namespace
