// The geometry of an instance: direction and speed against hspeed and vspeed,
// friction and gravity, the movement stage, the bounding box and the shape
// tests.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runner/asset/options.h"
#include "runner/core/game_step.h"
#include "runner/object/instance.h"
#include "tests/object/fixture_game.h"
#include "tests/tools/container_reader.h"
#include "tools/container_writer/option_chunks.h"

using namespace fixture;

namespace {

class InstanceGeometry : public GameTest {
protected:
    void TearDown() override
    {
        Option_Init();
        GameTest::TearDown();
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
        ASSERT_TRUE(Option_Load(reader.Bytes(), static_cast<uint32_t>(found.data), found.size, &error)) << error;
    }

    CInstance* Make(float x = 0.0f, float y = 0.0f) { return m_game->Create(oBase, x, y); }
};

struct Components {
    float hspeed;
    float vspeed;
    double direction;
    double speed;
};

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

struct Polar {
    float direction;
    float speed;
    double storedDirection;
    float hspeed;
    float vspeed;
};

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
    instance->SetDirection(1e30f);
    EXPECT_GE(instance->m_direction, 0.0f);
    EXPECT_LT(instance->m_direction, 360.0f);
    instance->SetDirection(-7.2e6f - 90.0f);
    EXPECT_FLOAT_EQ(instance->m_direction, 270.0f) << "-20000 turns and a quarter face down";
    instance->SetDirection(INFINITY);
    EXPECT_TRUE(std::isnan(instance->m_direction)) << "an endless direction names no direction";
}

TEST_F(InstanceGeometry, UnchangedSpeedsLeaveTheOtherPairAlone)
{
    CInstance* instance = Make();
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
    const float written[] = {-0.5f, 0.25f, 1.5f, NAN};
    const float stored[] = {0.0f, 0.25f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        instance->SetPathPosition(written[i]);
        instance->SetPathPositionPrevious(written[i]);
        EXPECT_EQ(instance->m_pathPosition, stored[i]) << "path_position = " << written[i];
        EXPECT_EQ(instance->m_pathPositionPrevious, stored[i]) << "path_positionprevious = " << written[i];
    }
    instance->SetPathSpeed(-3.5f);
    EXPECT_EQ(instance->m_pathSpeed, -3.5f) << "the path speed is stored as given";
}

// ---- Boxes and tests of instances without sprites ---------------------------

TEST_F(InstanceGeometry, WithoutSpriteTheBoxIsThePixelUnderThePosition)
{
    const float xs[] = {10.7f, -3.7f, 0.5f};
    const float ys[] = {-3.7f, 10.2f, -0.5f};
    const int32_t left[] = {10, -3, 0};
    const int32_t top[] = {-3, 10, 0};
    for (int i = 0; i < 3; ++i) {
        CInstance* instance = Make(xs[i], ys[i]);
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
    EXPECT_FALSE(instance->CollisionRectangle(11, 20, 15, 25, false)) << "right + 1 itself is outside";
    EXPECT_FALSE(instance->CollisionRectangle(0, 0, 9.99f, 30, false));
    EXPECT_TRUE(instance->CollisionLine(0, 0, 20, 40, false)) << "the diagonal passes through (10, 20)";
    EXPECT_FALSE(instance->CollisionLine(0, 30, 20, 50, false)) << "a parallel line passes below";
    EXPECT_TRUE(instance->CollisionEllipse(5, 15, 15, 25, false)) << "the box is at the ellipse's centre";
    EXPECT_FALSE(instance->CollisionEllipse(10.5f, 20.5f, 30, 40, false))
        << "the box is in the corner of the ellipse's rectangle, outside the ellipse";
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
    EXPECT_FALSE(Collision_Instance(a, a, false)) << "never an instance against itself";
    EXPECT_FALSE(Collision_Instance(a, b, false)) << "both need a mask sprite with frames";
    EXPECT_FALSE(a->m_bboxDirty) << "the boxes were brought up to date for the test";
    EXPECT_FALSE(b->m_bboxDirty);
}

}  // namespace
