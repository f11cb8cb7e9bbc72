// The physics world, bodies, fixtures and joints, driven in process: worlds
// on their own for the step arithmetic, and writer-made bytecode games
// started by the runner harness for what needs rooms, objects and
// instances.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "runner/object/instance.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/physics/physics_particles.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/script_calls.h"
#include "tools/container_writer/png_image.h"

namespace {

using ::testing::HasSubstr;

// The bits of both sides must agree unless a shared non-zero group settles it first. In the second
// case a's mask 2 holds b's category 2, but b's mask 0 holds nothing, so the pair does not meet.
// In the last case groups -3 and 4 differ, so 1 & 1 on both sides lets them through.
TEST(PhysicsFilters, TheSharedGroupDecidesFirstThenCategoryAndMaskBothWays)
{
    struct Case {
        PhysicsFilter a, b;
        bool meet;
    };
    const Case cases[] = {
        {{1, 2, 0}, {2, 1, 0}, true},            // each in the other's mask
        {{1, 2, 0}, {2, 0, 0}, false},           // one side refuses
        {{1u << 31, 1u << 20, 0}, {1u << 20, 1u << 31, 0}, true},  // high bits count: 32-bit filters
        {{0, 0, 3}, {0, 0, 3}, true},            // a positive shared group always meets
        {{1, 1, -3}, {1, 1, -3}, false},         // a negative shared group never does
        {{1, 1, -3}, {1, 1, 4}, true},           // different groups: the bits decide
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Physics_FiltersMeet(c.a, c.b), c.meet) << c.a.category << "/" << c.a.mask << "/" << c.a.group;
        EXPECT_EQ(Physics_FiltersMeet(c.b, c.a), c.meet);
    }
}

// A world of 0.1 m per pixel with one free dynamic body at the origin.
b2Body* FreeBody(CPhysicsWorld& world)
{
    // The definition starts at the origin with no angle, and no instance is tied to the body, so
    // tests read its motion from the library itself.
    b2BodyDef def;
    def.type = b2_dynamicBody;
    b2Body* body = world.Library()->CreateBody(&def);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    body->CreateFixture(&circle, 1.0f);
    return body;
}

// One update covers 1 / roomSpeed seconds in steps of at most 1 / updateSpeed. At 90 and 60 that
// is 90 / 60 = 1.5 steps: a whole one of 1/90 and a half one of 0.5/90, together 1/60. An update
// speed of zero or below, or a room speed of zero, takes no step, so velocity and position stay 0.
TEST(PhysicsWorldStep, TheUpdateSpeedSplitsTheStepIntoSubStepsOfTheRoomsFrame)
{
    struct Case {
        int updateSpeed, roomSpeed;
        std::vector<float> steps;  // the library steps one update takes
    };
    const Case cases[] = {
        {60, 60, {1.0f / 60}},
        {60, 30, {1.0f / 60, 1.0f / 60}},
        {120, 60, {1.0f / 120, 1.0f / 120}},
        {30, 60, {0.5f / 30}},
        {90, 60, {1.0f / 90, 0.5f / 90}},
        {0, 60, {}},
        {-5, 60, {}},
        {60, 0, {}},
    };
    for (const Case& c : cases) {
        CPhysicsWorld world(0.1f, c.updateSpeed);
        b2Body* body = FreeBody(world);
        world.Update(c.roomSpeed, false);
        // Semi-implicit Euler under gravity (0, 10), as the library steps.
        float v = 0.0f, y = 0.0f;
        // The position tells the steps apart where the velocity cannot: one step of 1/60 and two
        // of 1/120 both end at v = 0.1667, but y is 0.00278 after the one and 0.00208 after the
        // two.
        for (float dt : c.steps) {
            v += dt * 10.0f;
            y += dt * v;
        }
        EXPECT_FLOAT_EQ(body->GetLinearVelocity().y, v) << c.updateSpeed << " at room speed " << c.roomSpeed;
        EXPECT_FLOAT_EQ(body->GetPosition().y, y) << c.updateSpeed << " at room speed " << c.roomSpeed;
    }
}

TEST(PhysicsWorldStep, APausedWorldStandsStillAndGravityWakesSleepers)
{
    CPhysicsWorld world(0.1f, 60);
    b2Body* body = FreeBody(world);
    world.m_paused = true;
    world.Update(60, false);
    EXPECT_EQ(body->GetPosition().y, 0.0f);
    world.m_paused = false;
    world.SetGravity(0.0f, 0.0f);
    body->SetAwake(false);
    world.SetGravity(0.0f, 0.0f);
    EXPECT_FALSE(body->IsAwake()) << "no gravity wakes nothing";
    world.SetGravity(1.0f, 0.0f);
    EXPECT_TRUE(body->IsAwake());
}

TEST(PhysicsFixtures, TemplatesTakeClockwiseConvexPolygonsOfUpToEightPointsAndChainsOfAny)
{
    CPhysicsFixture* first = PhysicsFixture_Create();
    const int firstId = first->m_id;
    EXPECT_TRUE(PhysicsFixture_Delete(firstId));
    EXPECT_FALSE(PhysicsFixture_Delete(firstId));
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    EXPECT_EQ(fixture->m_id, firstId + 1) << "ids are never reused";

    fixture->SetPolygonShape();
    // Clockwise on screen (y down).
    EXPECT_TRUE(fixture->AddPoint(0, 0));
    EXPECT_TRUE(fixture->AddPoint(1, 0));
    EXPECT_TRUE(fixture->AddPoint(1, 1));
    // Choosing the shape again starts an empty polygon. Were the triangle's three points kept, the
    // loop would be refused at i = 5, the ninth point.
    fixture->SetPolygonShape();
    for (int i = 0; i < 8; ++i) {
        // The two minus signs cancel, so y is sin(i x 45 degrees): (1, 0), (0.71, 0.71), (0, 1)
        // and so on, which runs clockwise because y points down.
        const float a = -static_cast<float>(i) * 2.0f * PHYSICS_PI / 8.0f;
        EXPECT_TRUE(fixture->AddPoint(std::cos(a), -std::sin(a))) << i;
    }
    EXPECT_FALSE(fixture->AddPoint(0, 0)) << "a ninth point";

    fixture->SetBoxShape(1, 1);
    EXPECT_FALSE(fixture->AddPoint(0, 0)) << "a box takes no points";
    fixture->SetCircleShape(1);
    EXPECT_FALSE(fixture->AddPoint(0, 0));
    fixture->SetChainShape(false);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(fixture->AddPoint(static_cast<float>(i), 0));
    EXPECT_EQ(fixture->m_points.size(), 20u);

    fixture->SetPolygonShape();
    fixture->AddPoint(0, 0);
    fixture->AddPoint(0, 1);
    EndingErrorCapture capture;
    // The third point is the first that makes a turn. The edges (0, 1) and (1, 0) have the cross
    // product 0 x 0 - 1 x 1 = -1, where the accepted triangle's (1, 0) and (0, 1) gave +1. The
    // capture catches the error so that its text can be read.
    const auto ended = capture.Run([&] { fixture->AddPoint(1, 1); });
    ASSERT_TRUE(ended.has_value()) << "an anti-clockwise point ends the game";
    EXPECT_THAT(ended->what(), HasSubstr("is concave or ordered anti-clockwise"));
    PhysicsFixture_Delete(fixture->m_id);
}

// ---------------------------------------------------------------------------
// Games in the harness

// A game whose room (speed 60, 0.1 m per pixel, no gravity unless given) has
// instances of oBody, which has a 16-pixel sprite, no events and no
// physics block of its own; bodies are bound by the tests.
struct BodiesGame {
    BytecodeGame game;
    // oBody is the first object added, so its index is 0; PairGame builds its own indexes on that.
    int body = -1;
    int room = -1;

    explicit BodiesGame(float gravityY = 0.0f)
    {
        const std::vector<uint8_t> white(16 * 16 * 4, 0xFF);
        const int sprite = game.AddPictureSprite("sBody", 16, 16, EncodePng(16, 16, white));
        body = game.AddObject("oBody");
        game.Object(body).sprite = sprite;
        room = game.AddRoom("rm_bodies");
        // With this set, loading the room makes the world that Physics_CurrentWorld returns, so
        // tests can bind bodies only after harness.Load.
        game.Room(room).physicsWorld = true;
        game.Room(room).gravityY = gravityY;
        game.Room(room).pixelsToMetres = 0.1f;
    }
};

// Walks the running room's active list and keeps its order, which the tests rely on when they take
// bodies[0] for the first instance added. Only the exact object matches, not its children. With no
// room running the result is empty, so callers that index it need an instance to be there.
std::vector<CInstance*> InstancesOf(int object)
{
    std::vector<CInstance*> found;
    for (CInstance* i = Run_Room != nullptr ? Run_Room->m_active.m_first : nullptr; i != nullptr; i = i->m_next) {
        if (i->m_objectIndex == object) found.push_back(i);
    }
    return found;
}

// Binds a circle of the radius in pixels (density as given) and returns
// the fixture id.
int BindCircle(CInstance* instance, float radius, float density, float ox = 0, float oy = 0)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    // The shape is held in metres: 8 pixels at a scale of 0.1 is a radius of 0.8. The offset below
    // goes in unscaled, as pixels.
    fixture->SetCircleShape(radius * world->m_scale);
    fixture->m_density = density;
    // This id is the fixture's number on its body, counted from 0 for each body; it is not the
    // template's m_id. On the first binding the density also picks the body type: 0 gives a static
    // body, 1 a dynamic one.
    const int id = world->BindFixture(fixture, instance, ox, oy);
    // The body keeps a fixture of its own, so the template can go at once.
    PhysicsFixture_Delete(fixture->m_id);
    return id;
}

TEST(PhysicsBodies, TheFirstBindingMakesTheBodyAtTheRotatedOffsetAndLaterOnesAddFixtures)
{
    BodiesGame g;
    g.game.AddInstance(g.room, g.body, 100, 100);
    g.game.AddInstance(g.room, g.body, 200, 100);
    g.game.AddInstance(g.room, g.body, 300, 100);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(g.game.Build()).ok);
    CPhysicsWorld* world = Physics_CurrentWorld();
    ASSERT_NE(world, nullptr) << "the room's record makes the world";
    const std::vector<CInstance*> bodies = InstancesOf(g.body);
    ASSERT_EQ(bodies.size(), 3u);

    CInstance* turned = bodies[0];
    // The turn comes before the binding because the new body takes its angle and place from the
    // instance at that moment.
    turned->SetImageAngle(90.0f);
    // The body sits at the instance less the turned offset. The library angle is -90 degrees,
    // which takes (10, 0) to (0, -10), so the body is at (100, 100) - (0, -10) = (100, 110)
    // pixels, or (10, 11) metres.
    EXPECT_EQ(BindCircle(turned, 4, 1, 10, 0), 0);
    const b2Body* body = turned->m_physicsObject->m_body;
    EXPECT_NEAR(body->GetPosition().x, 10.0f, 1e-5f);
    EXPECT_NEAR(body->GetPosition().y, 11.0f, 1e-5f);
    EXPECT_NEAR(body->GetAngle(), -PHYSICS_PI / 2, 1e-6f);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);
    // A second template on the same body: the next id, the first's type.
    EXPECT_EQ(BindCircle(turned, 2, 0), 1);
    EXPECT_EQ(turned->m_physicsObject->m_body, body);
    EXPECT_EQ(body->GetType(), b2_dynamicBody);

    EXPECT_EQ(BindCircle(bodies[1], 4, 0), 0);
    EXPECT_EQ(bodies[1]->m_physicsObject->m_body->GetType(), b2_staticBody);
    CPhysicsFixture* kinematic = PhysicsFixture_Create();
    kinematic->SetBoxShape(0.5f, 0.5f);
    kinematic->m_kinematic = true;
    world->BindFixture(kinematic, bodies[2], 0, 0);
    PhysicsFixture_Delete(kinematic->m_id);
    EXPECT_EQ(bodies[2]->m_physicsObject->m_body->GetType(), b2_kinematicBody);

    // The step writes the body back to the instance by adding the offset again: (100, 110) + (0,
    // -10) = (100, 100). Copying the bare body position would leave the instance at y = 110.
    harness.Step(1);
    EXPECT_NEAR(turned->m_x, 100.0f, 1e-3f) << "the instance follows its body back through the offset";
    EXPECT_NEAR(turned->m_y, 100.0f, 1e-3f);
    EXPECT_NEAR(turned->m_imageAngle, 90.0f, 1e-3f);
}

TEST(PhysicsBodies, ForcesMoveOnlyDynamicBodiesAndAStaticBodyGivenVelocityTurnsKinematic)
{
    BodiesGame g;
    g.game.AddInstance(g.room, g.body, 100, 100);
    g.game.AddInstance(g.room, g.body, 200, 100);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(g.game.Build()).ok);
    const std::vector<CInstance*> bodies = InstancesOf(g.body);
    BindCircle(bodies[0], 8, 1);
    BindCircle(bodies[1], 8, 0);
    CPhysicsObject* dynamic = bodies[0]->m_physicsObject;
    CPhysicsObject* still = bodies[1]->m_physicsObject;
    // Density 1 x pi x 0.8 squared, about 2.01. It is kept from before the changes below, as the
    // last check compares with it.
    const float mass = dynamic->m_body->GetMass();

    // Impulse points are in metres, so the instance at (100, 100) pixels has its centre at (10,
    // 10). The next impulse acts 1 metre lower and turns the body by that arm.
    dynamic->ApplyImpulse(10.0f, 10.0f, 2.0f, 0.0f);  // through the centre
    EXPECT_FLOAT_EQ(dynamic->m_body->GetLinearVelocity().x, 2.0f / mass);
    EXPECT_FLOAT_EQ(dynamic->m_body->GetAngularVelocity(), 0.0f);
    dynamic->ApplyImpulse(10.0f, 11.0f, 2.0f, 0.0f);  // below it: a turn as well
    EXPECT_NE(dynamic->m_body->GetAngularVelocity(), 0.0f);

    still->m_body->SetAwake(false);
    still->ApplyForce(20.0f, 10.0f, 100.0f, 0.0f);
    still->ApplyImpulse(20.0f, 10.0f, 100.0f, 0.0f);
    EXPECT_FALSE(still->m_body->IsAwake()) << "forces leave a static body asleep";
    // The library ignores a velocity set on a static body, so the type has to change before the
    // value can hold.
    still->SetLinearVelocity(1.0f, 0.0f);
    EXPECT_EQ(still->m_body->GetType(), b2_kinematicBody);
    EXPECT_FLOAT_EQ(still->m_body->GetLinearVelocity().x, 1.0f);

    // Values the library would assert on are refused.
    dynamic->SetMassProperties(1.0f, 5.0f, 0.0f, 1.0f);  // inertia below mass x centre²
    EXPECT_FLOAT_EQ(dynamic->m_body->GetMass(), 1.0f);
    dynamic->SetFixtureDensity(0, -1.0f);
    EXPECT_FLOAT_EQ(dynamic->GetFixtureDensity(0), 1.0f);
    // The mass is worked out afresh from the fixtures, which also drops the 1 set by
    // SetMassProperties.
    dynamic->SetFixtureDensity(0, 2.0f);
    EXPECT_FLOAT_EQ(dynamic->m_body->GetMass(), 2.0f * mass) << "density resets the mass at once";
}

TEST(PhysicsJoints, IdsGrowAndValuesReadBackInPixelsAndDegrees)
{
    BodiesGame g;
    for (int i = 0; i < 4; ++i) g.game.AddInstance(g.room, g.body, 100 + 50 * i, 100);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(g.game.Build()).ok);
    CPhysicsWorld* world = Physics_CurrentWorld();
    const std::vector<CInstance*> bodies = InstancesOf(g.body);
    for (CInstance* b : bodies) BindCircle(b, 8, 1);
    CPhysicsObject* a = bodies[0]->m_physicsObject;
    CPhysicsObject* b = bodies[1]->m_physicsObject;
    CPhysicsObject* c = bodies[2]->m_physicsObject;

    const int revolute = world->CreateRevoluteJoint(a, b, 125, 100, -45, 45, true, 0, 0, false, false);
    const int distance = world->CreateDistanceJoint(b, c, 150, 100, 200, 100, false);
    EXPECT_EQ(distance, revolute + 1);
    world->DeleteJoint(distance);
    EXPECT_EQ(PhysicsJoint_Find(distance), nullptr);
    const int again = world->CreateDistanceJoint(b, c, 150, 100, 200, 100, false);
    EXPECT_EQ(again, distance + 1) << "ids are never reused";

    CPhysicsJoint* r = PhysicsJoint_Find(revolute);
    EXPECT_NEAR(r->GetValue(19), -45.0f, 1e-4f);
    EXPECT_NEAR(r->GetValue(20), 45.0f, 1e-4f);
    EXPECT_EQ(r->GetValue(21), 1.0f);
    EXPECT_NEAR(r->GetValue(0), 125.0f, 1e-3f);
    EXPECT_EQ(r->GetValue(4), 0.0f) << "no impulse before a step";
    r->SetValue(19, 60.0f);  // above the upper limit: the library takes no crossed limits
    EXPECT_NEAR(r->GetValue(19), -45.0f, 1e-4f);

    CPhysicsJoint* d = PhysicsJoint_Find(again);
    EXPECT_NEAR(d->GetValue(15), 50.0f, 1e-3f);
    // Setting takes metres while reading gives pixels: 100 / 0.1 = 1000. The 50 read before was
    // the gap between the anchors, 200 - 150.
    d->SetValue(15, 100.0f);  // metres
    EXPECT_NEAR(d->GetValue(15), 1000.0f, 1e-2f);

    const int prismatic = world->CreatePrismaticJoint(c, bodies[3]->m_physicsObject, 225, 100, 1, 0, 0, 10, true, 0, 0,
                                                      false, false);
    EXPECT_GT(world->CreateGearJoint(b, bodies[3]->m_physicsObject, r, PhysicsJoint_Find(prismatic), 1.0f), 0);
    EXPECT_EQ(world->CreateGearJoint(b, c, r, d, 1.0f), -1) << "a distance joint has no gear";
    EXPECT_EQ(world->CreateDistanceJoint(a, a, 0, 0, 1, 1, false), -1) << "a body is not joined to itself";
    EXPECT_EQ(world->CreatePulleyJoint(a, b, 0, 0, 10, 0, 0, 0, 0, 0, 0.0f, false), -1) << "a pulley needs a ratio";

    // The revolute joint goes with the body of instance 1, and the gear
    // that coupled it goes first.
    const std::vector<int> before = PhysicsJoint_Ids();
    Physics_DestroyInstanceBody(bodies[1]);
    EXPECT_EQ(PhysicsJoint_Find(revolute), nullptr);
    EXPECT_EQ(PhysicsJoint_Find(again), nullptr);
    EXPECT_NE(PhysicsJoint_Find(prismatic), nullptr);
    EXPECT_EQ(PhysicsJoint_Ids().size(), before.size() - 3);
    // A gear in the library points at the two joints it couples, so one that outlived the revolute
    // joint would lead the solver to a destroyed joint in these steps.
    harness.Step(2);
}

TEST(PhysicsJoints, AWeldHoldsItsReferenceAngleAndARopeItsLength)
{
    BodiesGame g(10.0f);
    for (int i = 0; i < 4; ++i) g.game.AddInstance(g.room, g.body, 100 + 40 * i, 100);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(g.game.Build()).ok);
    CPhysicsWorld* world = Physics_CurrentWorld();
    const std::vector<CInstance*> bodies = InstancesOf(g.body);
    BindCircle(bodies[0], 8, 0);
    for (size_t i = 1; i < bodies.size(); ++i) BindCircle(bodies[i], 8, 1);
    CPhysicsObject* a = bodies[1]->m_physicsObject;
    CPhysicsObject* b = bodies[2]->m_physicsObject;
    // Both bodies start at angle 0, and the solver has to turn them until b is 90 degrees from a,
    // which is -pi/2 in the library's angles. The pair falls freely meanwhile, so only the
    // difference of the angles is checked.
    world->CreateWeldJoint(a, b, 160, 100, 90, 0, 0, false);
    // A ball 50 pixels under a point of the static body, on a 60-pixel rope.
    world->CreateRopeJoint(bodies[0]->m_physicsObject, bodies[3]->m_physicsObject, 220, 50, 220, 100, 60, false);
    // Two seconds at room speed 60. The ball starts with 10 pixels of slack and is stopped at 50 +
    // 60 = 110; without the rope it would have fallen about 20 metres, or 200 pixels.
    harness.Step(120);
    EXPECT_NEAR(b->m_body->GetAngle() - a->m_body->GetAngle(), -PHYSICS_PI / 2, 0.02f);
    EXPECT_NEAR(bodies[3]->m_x, 220.0f, 0.5f);
    EXPECT_NEAR(bodies[3]->m_y, 110.0f, 0.5f) << "the rope holds it at its length";
}

}  // namespace

namespace {

// Counts collision events in global.hits and keeps the contact's point
// count in global.points.
int CountingCollision(BytecodeGame& game, const std::string& name)
{
    // The code adds to hits, so a game has to set it to 0 before the first collision; the floor's
    // create code does that. Points is overwritten by each event and so holds the count of the
    // latest one.
    BytecodeGame::Code& hit = game.AddCode("gml_Object_" + name + "_Collision");
    hit.PushVar(kGlobal, "hits").PushInt(1).Add().PopVar(kGlobal, "hits");
    hit.PushBuiltin("phy_collision_points").PopVar(kGlobal, "points");
    return hit.Index();
}

// A missing global reads as -1, which no counter here reaches, so a check fails instead of passing
// on 0.
double Global(RunnerHarness& harness, const char* name)
{
    RValue value{};
    if (!harness.ReadGlobal(name, value)) return -1.0;
    const double d = RValue_ToReal(&value);
    RValue_Release(&value);
    return d;
}

// The floor's top is at 200 - 8 = 192 pixels, so a ball of radius 8 rests at 184. The ball has the
// only collision event, with the floor; oBody has none and falls through the same box.
TEST(PhysicsContacts, OnlyObjectsWithACollisionEventMeetAndEachTouchingPairGivesOneEventAStep)
{
    BodiesGame g(10.0f);
    BytecodeGame& game = g.game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oFloor_Create_0");
    create.PushInt(0).PopVar(kGlobal, "hits");
    create.PushInt(0).PopVar(kGlobal, "points");
    const int floor = game.AddObject("oFloor", {{ev_create, 0, create.Index()}});
    game.Object(floor).sprite = game.Object(g.body).sprite;
    const int ball = game.AddObject("oBall", {{ev_collision, floor, CountingCollision(game, "oBall")}});
    game.Object(ball).sprite = game.Object(g.body).sprite;
    game.AddInstance(g.room, floor, 160, 200);
    game.AddInstance(g.room, ball, 100, 150);
    game.AddInstance(g.room, g.body, 200, 150);  // oBody has no collision event
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(game.Build()).ok);
    CPhysicsWorld* world = Physics_CurrentWorld();
    CPhysicsFixture* box = PhysicsFixture_Create();
    box->SetBoxShape(20.0f, 0.8f);
    world->BindFixture(box, InstancesOf(floor)[0], 0, 0);
    PhysicsFixture_Delete(box->m_id);
    CInstance* theBall = InstancesOf(ball)[0];
    CInstance* ghost = InstancesOf(g.body)[0];
    BindCircle(theBall, 8, 1);
    BindCircle(ghost, 8, 1);
    // A resting body would fall asleep, and the exact count of one more event after the next step
    // needs a pair that stays awake.
    theBall->m_physicsObject->m_body->SetSleepingAllowed(false);
    // 120 updates against room speed 60 gives two sub-steps a step, so the same pair touches twice
    // within one step.
    world->m_updateSpeed = 120;

    // Long enough for both: the ball's 34 pixels take about 0.83 s of these 1.5 s, and the ghost
    // drops about 112 pixels, to y = 262.
    harness.Step(90);
    EXPECT_NEAR(theBall->m_y, 184.0f, 0.5f) << "the ball rests on the floor";
    EXPECT_GT(ghost->m_y, 240.0f) << "a body whose object has no collision event meets nothing";
    const double hits = Global(harness, "hits");
    EXPECT_GT(hits, 0.0);
    harness.Step(1);
    EXPECT_EQ(Global(harness, "hits"), hits + 1) << "two sub-steps, one pair: one event";
    EXPECT_EQ(Global(harness, "points"), 2.0) << "one point in each of the two manifolds";
    EXPECT_EQ(world->GetCollisionPointCount(theBall), 0) << "outside a collision event";
    float x = 0, y = 0;
    EXPECT_FALSE(world->GetCollisionPoint(theBall, 0, x, y));
}

TEST(PhysicsContacts, CategoriesGoToOwnerObjectsAndTheThirtyThirdIsRefused)
{
    BytecodeGame game;
    BytecodeGame::Code& hit = game.AddCode("gml_Object_hit");
    hit.Exit();
    const int hub = game.AddObject("oHub");
    std::vector<int> objects;
    // There is one slot for each of 32 category bits. The hub takes one and o0 to o30 take 31, so
    // o31 is the thirty-third to ask. The child shares o0's slot; with one of its own, o30 would
    // already be refused.
    for (int i = 0; i < 33; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "o%d", i);
        objects.push_back(game.AddObject(name, {{ev_collision, hub, hit.Index()}}));
    }
    const int child = game.AddObject("oChild");
    game.Object(child).parent = objects[0];
    const int room = game.AddRoom("rm");
    game.Room(room).physicsWorld = true;
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(game.Build()).ok);
    CPhysicsWorld* world = Physics_CurrentWorld();

    const int first = world->GetCategory(objects[0]);
    EXPECT_EQ(world->GetCategory(child), first) << "a child that only inherits its events shares its parent's category";
    const int hubSlot = world->GetCategory(hub);
    // Only o0 has an event with the hub, yet each slot's mask must hold the other's category,
    // since Physics_FiltersMeet wants both sides to agree.
    EXPECT_NE(world->CategorySlot(first).mask & world->CategorySlot(hubSlot).category, 0u);
    EXPECT_NE(world->CategorySlot(hubSlot).mask & world->CategorySlot(first).category, 0u);
    for (int i = 1; i < 31; ++i) EXPECT_GE(world->GetCategory(objects[i]), 0) << i;
    // Emptied so that the text checked below can only come from the refused call.
    error_last.clear();
    EXPECT_EQ(world->GetCategory(objects[31]), -1);
    EXPECT_THAT(error_last, HasSubstr("Unable to assign a collision category for object o31."));
    EXPECT_EQ(world->GetCategory(hub), hubSlot) << "slots already held stay";
}

}  // namespace

namespace {

// A box of static walls in a world of its own: floor at y = 10 m, walls at
// x = 0 and x = 10 m (metres throughout).
void Container(CPhysicsWorld& world)
{
    b2BodyDef def;
    b2Body* walls = world.Library()->CreateBody(&def);
    // CreateFixture copies the shape, so one box serves for all three. SetAsBox takes half sizes:
    // the floor spans y 10 to 11 and x -1 to 11, and so runs under both walls and leaves no gap at
    // the corners.
    b2PolygonShape box;
    box.SetAsBox(6.0f, 0.5f, b2Vec2(5.0f, 10.5f), 0.0f);
    walls->CreateFixture(&box, 0.0f);
    box.SetAsBox(0.5f, 6.0f, b2Vec2(-0.5f, 5.0f), 0.0f);
    walls->CreateFixture(&box, 0.0f);
    box.SetAsBox(0.5f, 6.0f, b2Vec2(10.5f, 5.0f), 0.0f);
    walls->CreateFixture(&box, 0.0f);
}

PhysicsGroupDef BoxGroup(uint32_t flags, b2Vec2 centre, float halfWidth, float halfHeight)
{
    // The vertices are relative to the centre, in metres, and run clockwise on screen. A half
    // width of 2 and a half height of 1.5 give a block of 4 x 3.
    PhysicsGroupDef def;
    def.flags = flags;
    def.position = centre;
    def.shape = PhysicsGroupDef::Shape::Polygon;
    def.vertices = {b2Vec2(-halfWidth, -halfHeight), b2Vec2(halfWidth, -halfHeight), b2Vec2(halfWidth, halfHeight),
                    b2Vec2(-halfWidth, halfHeight)};
    return def;
}

TEST(PhysicsParticles, ADroppedGroupSettlesInABox)
{
    CPhysicsWorld world(0.1f, 60);
    Container(world);
    CPhysicsParticles& particles = world.Particles();
    particles.m_radius = 0.15f;
    const int group = particles.CreateGroup(BoxGroup(0, b2Vec2(5.0f, 3.0f), 2.0f, 1.5f));
    const int count = particles.GroupCount(group);
    ASSERT_GT(count, 100);
    EXPECT_NEAR(particles.GroupCentre(group).y, 3.0f, 0.2f);
    for (int i = 0; i < 300; ++i) world.Update(60, false);
    ASSERT_EQ(particles.Count(), count);
    float speed = 0.0f, lowest = 0.0f;
    for (int i = 0; i < count; ++i) {
        const b2Vec2 p = particles.Position(i);
        EXPECT_TRUE(p.x > 0.0f && p.x < 10.0f && p.y < 10.0f) << i << " at " << p.x << ", " << p.y;
        speed = std::max(speed, particles.Velocity(i).Length());
        // y grows downwards, so the largest y is the lowest particle.
        lowest = std::max(lowest, p.y);
    }
    EXPECT_LT(speed, 0.5f) << "settled";
    EXPECT_GT(lowest, 9.6f) << "on the floor";
    EXPECT_GT(particles.GroupCentre(group).y, 8.0f) << "spread over the floor, not stacked where it was";
}

TEST(PhysicsParticles, AWallGroupHoldsTheWaterPouredOnIt)
{
    CPhysicsWorld world(0.1f, 60);
    CPhysicsParticles& particles = world.Particles();
    particles.m_radius = 0.15f;
    // The wall covers x 2 to 8 and y 7.7 to 8.3; the water starts above its middle, from y 5.2 to
    // 6.8. There is no floor, so water that runs off the ends keeps falling.
    const int wall = particles.CreateGroup(BoxGroup(PARTICLE_WALL, b2Vec2(5.0f, 8.0f), 3.0f, 0.3f));
    const int water = particles.CreateGroup(BoxGroup(0, b2Vec2(5.0f, 6.0f), 0.8f, 0.8f));
    const CPhysicsParticles::Group* w = particles.FindGroup(wall);
    std::vector<b2Vec2> before;
    for (int i = w->first; i < w->last; ++i) before.push_back(particles.Position(i));
    for (int i = 0; i < 120; ++i) world.Update(60, false);
    // Looked up afresh after the updates and compared by offset from first, so the check holds
    // even if the group's range has moved. The positions must match exactly: neither gravity nor
    // the water shifts a wall at all.
    w = particles.FindGroup(wall);
    for (int i = w->first; i < w->last; ++i) EXPECT_EQ(particles.Position(i), before[static_cast<size_t>(i - w->first)]);
    const CPhysicsParticles::Group* g = particles.FindGroup(water);
    int held = 0, through = 0;
    for (int i = g->first; i < g->last; ++i) {
        const b2Vec2 p = particles.Position(i);
        held += p.y < 7.8f ? 1 : 0;
        // Water spreading off the wall's ends falls past them, never through it.
        through += p.y > 8.0f && std::fabs(p.x - 5.0f) < 2.7f ? 1 : 0;
    }
    EXPECT_EQ(through, 0);
    EXPECT_GT(held, (g->last - g->first) / 2) << "the water rests on the wall";
}

TEST(PhysicsParticles, GroupSlotsAreReusedJoinedAndFreedWhenTheirParticlesGo)
{
    CPhysicsWorld world(0.1f, 60);
    world.SetGravity(0, 0);
    CPhysicsParticles& particles = world.Particles();
    particles.m_radius = 0.25f;
    const PhysicsGroupDef def = BoxGroup(0, b2Vec2(0, 0), 1.0f, 1.0f);
    EXPECT_EQ(particles.CreateGroup(def), 0);
    EXPECT_EQ(particles.CreateGroup(def), 1);
    EXPECT_EQ(particles.CreateGroup(def), 2);
    const int each = particles.GroupCount(0);
    ASSERT_GT(each, 0);
    // The slot is free at once, while the particles stay until the next update removes them. So of
    // the five groups made, four are left after it: 4 x each.
    particles.DestroyGroup(1);
    EXPECT_EQ(particles.FindGroup(1), nullptr);
    EXPECT_EQ(particles.CreateGroup(def), 1) << "the freed slot is taken first";
    EXPECT_EQ(particles.CreateGroup(def), 3) << "then the table grows";
    world.Update(60, false);
    EXPECT_EQ(particles.Count(), 4 * each) << "the deleted group's particles went with the step";

    // Group 3's particles go to group 0 and must lie side by side with its own, even though groups
    // 1 and 2 were made in between, because a group is known by its range from first to last.
    particles.JoinGroups(0, 3);
    EXPECT_EQ(particles.FindGroup(3), nullptr);
    EXPECT_EQ(particles.GroupCount(0), 2 * each);
    const CPhysicsParticles::Group* joined = particles.FindGroup(0);
    EXPECT_EQ(joined->last - joined->first, 2 * each) << "a group's particles stay contiguous";

    // Deleting every particle of a group frees its slot with the next step.
    const CPhysicsParticles::Group* two = particles.FindGroup(2);
    for (int i = two->first; i < two->last; ++i) particles.Destroy(i);
    world.Update(60, false);
    EXPECT_EQ(particles.FindGroup(2), nullptr);
    EXPECT_EQ(particles.GroupCount(0), 2 * each);
    EXPECT_EQ(particles.GroupCount(1), each);
}

}  // namespace


namespace {

// A floor (oFloor) and a ball (oBall) that have collision events with each
// other, counted in global.ballHits and global.floorHits; both events run
// the extra code first (given the ball's object index).
struct PairGame {
    BodiesGame g{10.0f};
    int floor = -1, ball = -1;

    explicit PairGame(const std::function<void(BytecodeGame::Code&, int)>& extra)
    {
        BytecodeGame& game = g.game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oFloor_Create_0");
        create.PushInt(0).PopVar(kGlobal, "ballHits");
        create.PushInt(0).PopVar(kGlobal, "floorHits");
        BytecodeGame::Code& floorHit = game.AddCode("gml_Object_oFloor_Collision");
        // oBody is object 0, the floor 1, the ball 2.
        extra(floorHit, 2);
        floorHit.PushVar(kGlobal, "floorHits").PushInt(1).Add().PopVar(kGlobal, "floorHits");
        // The floor and the ball need each other's index. The floor is added first so that the
        // ball's event can name it, and the floor's own event is attached once the ball exists.
        // Its code is written before that, which is why the ball's index is given as 2 ahead of
        // time and checked below.
        floor = game.AddObject("oFloor", {{ev_create, 0, create.Index()}});
        BytecodeGame::Code& ballHit = game.AddCode("gml_Object_oBall_Collision");
        extra(ballHit, 2);
        ballHit.PushVar(kGlobal, "ballHits").PushInt(1).Add().PopVar(kGlobal, "ballHits");
        ball = game.AddObject("oBall", {{ev_collision, floor, ballHit.Index()}});
        EXPECT_EQ(ball, 2);
        game.Object(floor).eventLists[ev_collision].push_back({static_cast<uint32_t>(ball), {floorHit.Index()}});
        game.Object(floor).sprite = game.Object(ball).sprite = game.Object(g.body).sprite;
        game.AddInstance(g.room, floor, 160, 200);
        game.AddInstance(g.room, ball, 160, 150);
    }

    // Binds the floor's box and the ball's circle (a sensor when asked).
    void Bind(bool sensorBall)
    {
        CPhysicsWorld* world = Physics_CurrentWorld();
        CPhysicsFixture* box = PhysicsFixture_Create();
        box->SetBoxShape(20.0f, 0.8f);
        world->BindFixture(box, InstancesOf(floor)[0], 0, 0);
        PhysicsFixture_Delete(box->m_id);
        CPhysicsFixture* circle = PhysicsFixture_Create();
        circle->SetCircleShape(0.8f);
        circle->m_density = 1.0f;
        circle->m_sensor = sensorBall;
        world->BindFixture(circle, InstancesOf(ball)[0], 0, 0);
        PhysicsFixture_Delete(circle->m_id);
    }
};

TEST(PhysicsContacts, AFixtureRemovedInTheFirstEventOfAPairSkipsTheSecondAndEveryLaterOne)
{
    // Both events ask to remove fixture 0, the only one on the ball's body, so whichever comes
    // first takes it away. Which one that is stays open, and the test checks the sum of the two
    // counters.
    PairGame pair([](BytecodeGame::Code& code, int ball) {
        Script(code).Keep("removed", "physics_remove_fixture", {Script::R(ball), Script::R(0)});
    });
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(pair.g.game.Build()).ok);
    pair.Bind(false);
    harness.Step(120);
    EXPECT_EQ(Global(harness, "removed"), 1.0) << error_last;
    EXPECT_EQ(Global(harness, "ballHits") + Global(harness, "floorHits"), 1.0)
        << "the pair's second event needs both fixtures";
    CInstance* ball = InstancesOf(pair.ball)[0];
    ASSERT_NE(ball->m_physicsObject, nullptr) << "the body stays without fixtures";
    EXPECT_EQ(ball->m_physicsObject->m_body->GetFixtureList(), nullptr);
}

TEST(PhysicsContacts, ASensorRaisesOnePairOfEventsWhenItStartsTouching)
{
    PairGame pair([](BytecodeGame::Code&, int) {});
    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(pair.g.game.Build()).ok);
    pair.Bind(true);
    // The ball overlaps the floor from about y = 184 to 216, some 19 steps of fall, yet each side
    // counts one event; a solid pair raises one every step it touches.
    harness.Step(120);
    EXPECT_EQ(Global(harness, "ballHits"), 1.0);
    EXPECT_EQ(Global(harness, "floorHits"), 1.0);
    EXPECT_GT(InstancesOf(pair.ball)[0]->m_y, 240.0f) << "a sensor stops nothing";
}

}  // namespace
