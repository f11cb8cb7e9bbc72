// The placed and spawned decor through the game turn: clouds that pick their
// look once and turn back beyond the room's edges, the two ray overlays on
// the view, falling flakes and drops that sway, spin and leave, and liquid
// tiles and splashes that animate.

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/game/ambience_fixture.h"

namespace ambience_test {
namespace {

class DecorTest : public AmbienceTest { };

TEST_F(DecorTest, EveryCloudPicksSizeMirroringAlphaAndDriftOnce)
{
    Enter(room::room_level1);
    std::set<double> speeds;
    int clouds = 0;
    // Nth gives null past the last cloud, which ends the loop, so clouds leaves it as the number
    // found and can be held against the room's 30.
    for (CInstance* cloud; (cloud = Nth(object::oNuvens, clouds)) != nullptr; ++clouds) {
        const double size = Var(cloud, Instance::tamanho);
        EXPECT_GE(size, 0.5);
        EXPECT_LE(size, 1.0);
        EXPECT_NEAR(size * 100, std::round(size * 100), 1e-9) << "hundredths";
        const double side = Var(cloud, Instance::lado);
        // A lado above 1 keeps the picture's way round, and other values mirror it through a
        // negative x scale. With size 0.8 and lado 1 the scales are -0.8 and 0.8, and the alpha is
        // 0.8 too.
        EXPECT_FLOAT_EQ(Read(cloud, Builtin::image_xscale), side > 1 ? size : -size) << "lado " << side;
        EXPECT_FLOAT_EQ(Read(cloud, Builtin::image_yscale), size);
        EXPECT_FLOAT_EQ(Read(cloud, Builtin::image_alpha), size);
        EXPECT_DOUBLE_EQ(Read(cloud, Builtin::image_speed), 0);
        EXPECT_LT(Read(cloud, Builtin::image_index), 2) << "index 2 has wrapped to frame 0";
        const double drift = Var(cloud, Instance::anda);
        EXPECT_NE(drift, 0);
        // Magnitudes are compared, so the sign of anda is left open. The speeds allowed below,
        // 0.25 and 0.5, mean an anda of 1 or 2 either way.
        EXPECT_DOUBLE_EQ(std::fabs(Read(cloud, Builtin::hspeed)), std::fabs(drift) / 4);
        speeds.insert(std::fabs(drift) / 4);
    }
    EXPECT_EQ(clouds, 30) << "room_level1 places 30 clouds";
    for (const double s : speeds) EXPECT_TRUE(s == 0.25 || s == 0.5) << s;
}

// One step of a cloud placed at x with a speed: the turn comes only beyond
// an edge, and motion follows the turn.
struct TurnCase {
    float x;
    double hspeed, turned, after;
};
// The turn flips the sign whichever way the cloud was heading. At -0.25 with speed -0.25 the speed
// becomes 0.25 and the same step moves the cloud to 0; at -64 with speed 0.5 it becomes -0.5, and
// the cloud goes further out to -64.5. These values are exact in binary, so the speeds can be
// compared exactly.
const TurnCase kTurns[] = {
    {0, -0.25, -0.25, -0.25},  // on the left edge: inside
    {14000, 0.5, 0.5, 14000.5},  // on the right edge: inside
    {-0.25f, -0.25, 0.25, 0},  // just beyond the left edge: back in
    {14000.25f, 0.25, -0.25, 14000},  // just beyond the right edge
    {-64, 0.5, -0.5, -64.5},  // far outside: it hovers, turning every step
    {700, 0.5, 0.5, 700.5},
};

TEST_F(DecorTest, ACloudTurnsBackOnlyBeyondTheRoomsLeftOrRightEdge)
{
    Enter(room::room_level1);
    CInstance* cloud = First(object::oNuvens);
    ASSERT_NE(cloud, nullptr);
    // One cloud serves all cases, so each case writes both position and speed and neither carries
    // over from the one before.
    for (const TurnCase& t : kTurns) {
        Write(cloud, Builtin::x, t.x);
        Write(cloud, Builtin::hspeed, t.hspeed);
        m_harness->Step(1);
        EXPECT_DOUBLE_EQ(Read(cloud, Builtin::hspeed), t.turned) << "a cloud at x " << t.x;
        EXPECT_FLOAT_EQ(static_cast<float>(Read(cloud, Builtin::x)), static_cast<float>(t.after)) << "at x " << t.x;
    }
}

struct RayCase {
    int room, object;
    // True when the rays take the view's y as well as its x; otherwise they keep the y they had on
    // entering the room.
    bool followsY;
};
const RayCase kRays[] = {
    {room::room_level1, object::oRaiosDeSol, true},
    {room::room_level21, object::oRaiosDeSolAgua, false},
};

TEST_F(DecorTest, TheRaysFollowTheViewAndAreLeftOutWithoutDetails)
{
    for (const RayCase& r : kRays) {
        Enter(r.room, Options{.detalhes = 0});
        EXPECT_EQ(Count(r.object), 0) << "no rays without details in room " << r.room;
        // The game is torn down here so that the second entry starts fresh with the default
        // options, not with details off.
        TearDown();

        Enter(r.room);
        CInstance* rays = First(r.object);
        ASSERT_NE(rays, nullptr) << "room " << r.room;
        EXPECT_FLOAT_EQ(Read(rays, Builtin::image_speed), 0.3);
        const double placedY = Read(rays, Builtin::y);
        // Turning details off later leaves them in the room. The hero walks
        // far right, and the rays stand where the camera has brought the view.
        game::SetGlobal(Global::detalhes, 0);
        CInstance* hero = First(object::oPlayer);
        ASSERT_NE(hero, nullptr);
        Write(hero, Builtin::x, 5000);
        m_harness->Step(150);
        EXPECT_EQ(Count(r.object), 1);
        EXPECT_GT(Read(rays, Builtin::view_xview, 0), 4000) << "the view went after the hero";
        // View and rays are read after the same step, so rays that trailed a moving view by a
        // frame would not match exactly.
        const double viewX = Read(rays, Builtin::view_xview, 0), viewY = Read(rays, Builtin::view_yview, 0);
        EXPECT_DOUBLE_EQ(Read(rays, Builtin::x), viewX) << "room " << r.room;
        EXPECT_DOUBLE_EQ(Read(rays, Builtin::y), r.followsY ? viewY : placedY) << "room " << r.room;
        TearDown();
    }
}

struct FallCase {
    int object;
    double fallSpeed;
    bool flake;
};
const FallCase kFalls[] = {
    {object::oFlocoNeveGrande, 2, true},
    {object::oFlocoNevePequeno, 2, true},
    {object::oGotaChuvaGrande, 8, false},
    {object::oGotaChuvaPequena, 6, false},
};

TEST_F(DecorTest, FlakesZigzagAndSpinDropsFallStraightAndBothLeaveTheRoom)
{
    // The counts below expect exactly the one instance made here, so nothing else may spawn the
    // same object during the run.
    Enter(room::room_level12, Options{.detalhes = 0});
    for (const FallCase& f : kFalls) {
        CInstance* it = Create(f.object, 5000, 0);
        ASSERT_NE(it, nullptr);
        const double scale = Var(it, Instance::escala);
        EXPECT_TRUE(scale == 0.7 || scale == 0.8 || scale == 0.9 || scale == 1.0) << scale;
        EXPECT_FLOAT_EQ(Read(it, Builtin::image_xscale), scale);
        EXPECT_FLOAT_EQ(Read(it, Builtin::image_yscale), scale);
        EXPECT_DOUBLE_EQ(Read(it, Builtin::image_speed), 0);
        EXPECT_DOUBLE_EQ(Read(it, Builtin::vspeed), f.fallSpeed);
        const double startX = Read(it, Builtin::x);
        if (f.flake) {
            EXPECT_DOUBLE_EQ(Read(it, Builtin::alarm, 0), 30);
        }
        m_harness->Step(1);
        ASSERT_EQ(Count(f.object), 1) << "object " << f.object << " has entered the room";
        if (f.flake) {
            const double firstWay = Var(it, Instance::lado) == 0 ? -1 : 1;
            EXPECT_DOUBLE_EQ(Read(it, Builtin::hspeed), firstWay);
            m_harness->Step(29);
            EXPECT_DOUBLE_EQ(Read(it, Builtin::hspeed), -firstWay) << "the sway turned after half a second";
            EXPECT_DOUBLE_EQ(Read(it, Builtin::image_angle), 30) << "a degree a step";
            // 29 steps the first way, then the first step back.
            EXPECT_DOUBLE_EQ(Read(it, Builtin::x), startX + 28 * firstWay);
            // Sixty steps in all: 29 the first way, 30 back from step 30 to step 59, and step 60
            // the first way again. That is a net 0, well inside the bound of 30.
            m_harness->Step(30);
            EXPECT_DOUBLE_EQ(Read(it, Builtin::hspeed), firstWay);
            EXPECT_LE(std::fabs(Read(it, Builtin::x) - startX), 30);
        } else {
            EXPECT_DOUBLE_EQ(Read(it, Builtin::hspeed), 0);
            m_harness->Step(59);
            EXPECT_DOUBLE_EQ(Read(it, Builtin::x), startX) << "a drop never moves sideways";
        }
        // Both branches have taken 60 steps by now. A big drop is at y 480, so the wait that
        // follows is (864 - 480) / 8 = 48 steps and one more; a flake at y 120 needs 372 and one
        // more.
        EXPECT_DOUBLE_EQ(Read(it, Builtin::y), 60 * f.fallSpeed);
        // Gone once the box is past the bottom of the 768-pixel room.
        m_harness->Step(static_cast<int>(std::ceil((768 + 96 - 60 * f.fallSpeed) / f.fallSpeed)) + 1);
        EXPECT_EQ(Count(f.object), 0) << "object " << f.object << " left the room";
    }
}

TEST_F(DecorTest, LiquidTilesAnimateTogetherAndASplashPlaysOnceAndGoes)
{
    Enter(room::room_level21);
    CInstance* surface = First(object::oAguaTopoAnimada);
    CInstance* body = First(object::oAguaBaixoAnimada);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Count(object::oAguaTopoAnimada), 21);
    EXPECT_EQ(Count(object::oAguaBaixoAnimada), 63) << "three rows of water above each pool's floor";
    const double frame = Read(surface, Builtin::image_index);
    EXPECT_DOUBLE_EQ(Read(surface, Builtin::image_speed), 0.5);
    for (int step = 1; step <= 60; ++step) {
        m_harness->Step(1);
        // Half a frame a step wraps at 30: from frame 0, step 59 gives 29.5 and step 60 gives 0
        // again, so the loop covers one whole animation. Halves are exact in binary, so the sum
        // does not drift.
        const double now = std::fmod(frame + 0.5 * step, 30);
        for (int n = 0; n < 21; ++n)
            EXPECT_DOUBLE_EQ(Read(Nth(object::oAguaTopoAnimada, n), Builtin::image_index), now);
        EXPECT_DOUBLE_EQ(Read(body, Builtin::image_index), now) << "body and surface show one frame";
    }

    for (const int splash : {object::oSplashWater, object::oSplashSoda}) {
        CInstance* it = Create(splash, 640, 448);
        ASSERT_NE(it, nullptr);
        EXPECT_DOUBLE_EQ(Read(it, Builtin::image_index), 0);
        EXPECT_DOUBLE_EQ(Read(it, Builtin::image_speed), 1);
        // At speed 1 the index equals the steps taken, so step 59 shows frame 59 and step 60
        // reaches the end and removes the instance. After that the count is read, not the pointer.
        m_harness->Step(59);
        EXPECT_EQ(Count(splash), 1) << "frames 0 to 59 are shown";
        EXPECT_DOUBLE_EQ(Read(it, Builtin::image_index), 59);
        m_harness->Step(1);
        EXPECT_EQ(Count(splash), 0) << "gone at the animation's end";
    }
}

}  // namespace
}  // namespace ambience_test
