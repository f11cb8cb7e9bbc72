// The physics built-ins: each reads its arguments, checks the room's world
// and the bodies it needs in the order listed, reporting the first failure
// without ending the game, and calls the world, body, fixture or joint
// operation. Lengths go in multiplied by the world's scale and come out
// divided by it; angles in degrees.

#include <cstdio>

#include "runner/object/instance.h"
#include "runner/object/instance_iterator.h"
#include "runner/object/object.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/room/room.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"

namespace {

// The one signature that the handlers in the table at the end share. The argument macros below
// expand to a use of the parameter name args, so they work only inside a function that has a
// parameter of that name.
#define BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
// Handlers open with this whether or not they use the parameters afterwards. It only quiets
// unused-parameter warnings, so a handler may still read self or write result after it.
#define UNUSED_ARGS \
    (void)result;   \
    (void)self;     \
    (void)other;    \
    (void)argc;     \
    (void)args
// Each use calls the reader again with a zero-based argument index. The names are single letters,
// so they are undefined again at the end to keep them from replacing other identifiers.
#define I(n) Code_GetArgInt32(args, n)
#define U(n) Code_GetArgUInt32(args, n)
#define R(n) Code_GetArgFloat(args, n)
#define B(n) Code_GetArgBool(args, n)

constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoTemplate = "The physics fixture does not exist";
// Serves removal as well as binding: physics_remove_fixture reports this same text when the room
// has no world.
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
constexpr const char* kNoJoint = "A joint does not exist";

// The false keeps the game running, so control comes back to the handler. Every caller has to
// leave or skip its work itself after reporting.
void Report(const char* text) { Runtime_Error(text, false); }

// Ids, counts and yes/no answers all go back to the script as reals, so -1 can stand for failure
// beside valid ids.
void SetNumber(RValue& result, double d) { RValue_SetReal(&result, d); }

// The current room's world, or null after reporting the text.
CPhysicsWorld* WorldOr(const char* text)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) Report(text);
    return world;
}

// The instance's body, or null after reporting.
CPhysicsObject* BodyOr(CInstance* instance)
{
    // A null instance, an instance without a physics object and an object whose body is gone all
    // end in the same report. A non-null return therefore means that both the object and its
    // m_body can be used.
    CPhysicsObject* object = instance != nullptr ? instance->m_physicsObject : nullptr;
    if (object == nullptr || object->m_body == nullptr) {
        Report(kNoBody);
        return nullptr;
    }
    return object;
}

CPhysicsFixture* TemplateOr(int id)
{
    // The lookup needs no room or world, so scripts can create templates and set their material
    // before any world exists. Only the shape setters that take lengths need a world as well.
    CPhysicsFixture* fixture = PhysicsFixture_Find(id);
    if (fixture == nullptr) Report(kNoTemplate);
    return fixture;
}

CPhysicsJoint* JointOr(int id)
{
    CPhysicsJoint* joint = PhysicsJoint_Find(id);
    // A wrapper can still be found under its id while its library joint is null. It counts as
    // missing here, so callers may use joint->joint without another test.
    if (joint == nullptr || joint->joint == nullptr) {
        Report(kNoJoint);
        return nullptr;
    }
    return joint;
}

// Calls visit on every live instance of the target.
template <typename Visit>
void ForTarget(int32_t target, CInstance* self, CInstance* other, Visit visit)
{
    // The target is resolved once against self and other, then walked. When nothing matches, or no
    // match is live, visit is never called and whatever the caller set beforehand stands as its
    // answer.
    CInstanceIterator it;
    it.Init(target, self, other);
    for (CInstance* instance = it.Current(); instance != nullptr; it.Next(), instance = it.Current()) {
        if (instance->IsLive()) visit(instance);
    }
}

// ---------------------------------------------------------------------------
// The world

BUILTIN(F_PhysicsWorldCreate)
{
    UNUSED_ARGS;
    const float scale = R(0);
    if (Run_Room == nullptr) {
        Report(kNoRoom);
        return;
    }
    // The speed is taken at the moment of this call. A script that wants another rate has to call
    // physics_world_update_speed afterwards.
    const int speed = Physics_RoomSpeed();
    // A second call on the same room keeps the world with its bodies and joints and changes only
    // these two fields. Positions in metres stay put, so going from scale 0.1 to 0.05 makes a body
    // at 10 metres stand for pixel 200 instead of pixel 100.
    if (Run_Room->m_physicsWorld != nullptr) {
        Run_Room->m_physicsWorld->m_scale = scale;
        Run_Room->m_physicsWorld->m_updateSpeed = speed;
    } else {
        Run_Room->m_physicsWorld = std::make_unique<CPhysicsWorld>(scale, speed);
    }
}

// The room and then its world, reporting the first that is missing.
CPhysicsWorld* RoomWorldOr()
{
    // Testing the room first lets the report name the real cause; WorldOr alone would blame a
    // missing world even when there is no room.
    if (Run_Room == nullptr) {
        Report(kNoRoom);
        return nullptr;
    }
    return WorldOr(kNoWorld);
}

BUILTIN(F_PhysicsWorldGravity)
{
    UNUSED_ARGS;
    const float gx = R(0), gy = R(1);
    // The world is tested before the values, so a missing world is reported even for bad input,
    // while values that Physics_Finite rejects are dropped without a report. Gravity is passed on
    // unscaled, unlike lengths.
    if (CPhysicsWorld* world = RoomWorldOr(); world != nullptr && Physics_Finite(gx, gy)) world->SetGravity(gx, gy);
}

BUILTIN(F_PhysicsWorldUpdateSpeed)
{
    UNUSED_ARGS;
    const int32_t speed = I(0);
    // Replaces the speed stored when the world was made. A later physics_world_create in the same
    // room overwrites it again with the room's speed.
    if (CPhysicsWorld* world = RoomWorldOr()) world->m_updateSpeed = speed;
}

BUILTIN(F_PhysicsWorldUpdateIterations)
{
    UNUSED_ARGS;
    const int32_t iterations = I(0);
    // Unlike the update speed, this setting survives a repeated physics_world_create, which does
    // not touch it on an existing world.
    if (CPhysicsWorld* world = RoomWorldOr()) world->m_iterations = iterations;
}

BUILTIN(F_PhysicsWorldDrawDebug)
{
    UNUSED_ARGS;
    const uint32_t flags = U(0);
    if (CPhysicsWorld* world = WorldOr(kNoWorld)) world->DrawDebug(flags);
}

BUILTIN(F_PhysicsPauseEnable)
{
    UNUSED_ARGS;
    const bool pause = B(0);
    if (CPhysicsWorld* world = WorldOr("physics_pause_enable() The current room does not have a physics world representation")) {
        // Only the flag changes here; the world, its bodies and their velocities are left as they
        // are, so clearing it needs no rebuilding.
        world->m_paused = pause;
    }
}

// ---------------------------------------------------------------------------
// Fixture templates

BUILTIN(F_PhysicsFixtureCreate)
{
    UNUSED_ARGS;
    // The script gets only the id, and each later call looks the template up again by it. The
    // template lives until physics_fixture_delete or program end.
    SetNumber(result, PhysicsFixture_Create()->m_id);
}

// The statement sees the template as f. Argument 0 is read and checked first, so the other
// arguments are read only once the template is known to exist.
#define TEMPLATE_SETTER(name, statement)                          \
    BUILTIN(name)                                                 \
    {                                                             \
        UNUSED_ARGS;                                              \
        if (CPhysicsFixture* f = TemplateOr(I(0))) { statement; } \
    }

// Kinematic takes no value and can only be switched on. The collision group is cut to 16 bits, so
// 40000 becomes -25536. The shape setters further down convert pixels with the scale of the
// current world at the time of the call: at scale 0.1 a radius of 32 is stored as 3.2 metres, and
// a later change of scale does not convert it again. They therefore need a world first, although
// the material setters do not.
TEMPLATE_SETTER(F_PhysicsFixtureSetKinematic, f->m_kinematic = true)
TEMPLATE_SETTER(F_PhysicsFixtureSetAwake, f->m_awake = B(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetDensity, f->m_density = R(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetRestitution, f->m_restitution = R(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetFriction, f->m_friction = R(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetCollisionGroup, f->m_filter.group = static_cast<int16_t>(I(1)))
TEMPLATE_SETTER(F_PhysicsFixtureSetSensor, f->m_sensor = B(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetLinearDamping, f->m_linearDamping = R(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetAngularDamping, f->m_angularDamping = R(1))
TEMPLATE_SETTER(F_PhysicsFixtureSetPolygonShape, f->SetPolygonShape())
TEMPLATE_SETTER(F_PhysicsFixtureSetChainShape, f->SetChainShape(B(1)))

// A template shape setter whose lengths need the world's scale.
#define SCALED_SHAPE(name, statement)                  \
    BUILTIN(name)                                      \
    {                                                  \
        UNUSED_ARGS;                                   \
        CPhysicsFixture* f = TemplateOr(I(0));         \
        if (f == nullptr) return;                      \
        CPhysicsWorld* world = WorldOr(kNoWorld);      \
        if (world == nullptr) return;                  \
        const float k = world->m_scale;                \
        statement;                                     \
    }

SCALED_SHAPE(F_PhysicsFixtureSetCircleShape, f->SetCircleShape(R(1) * k))
SCALED_SHAPE(F_PhysicsFixtureSetBoxShape, f->SetBoxShape(R(1) * k, R(2) * k))
SCALED_SHAPE(F_PhysicsFixtureSetEdgeShape, f->SetEdgeShape(R(1) * k, R(2) * k, R(3) * k, R(4) * k))
SCALED_SHAPE(F_PhysicsFixtureAddPoint, if (!f->AddPoint(R(1) * k, R(2) * k)) Report(
                                           "The fixture must be a polygon shape, convex, ordered clockwise and have no "
                                           "more than 8 points"))

void Bind(RValue& result, CInstance* self, int32_t target, int fixtureId, float ox, float oy)
{
    // Set before any check so that each early return leaves -1 as the answer.
    SetNumber(result, -1);
    CPhysicsFixture* fixture = TemplateOr(fixtureId);
    if (fixture == nullptr) return;
    CPhysicsWorld* world = WorldOr(kNoBindWorld);
    if (world == nullptr) return;
    // One result has to stand for all bound instances, so the id from the last one visited wins.
    // With no live target it stays -1.
    int last = -1;
    ForTarget(target, self, self, [&](CInstance* instance) { last = world->BindFixture(fixture, instance, ox, oy); });
    SetNumber(result, last);
}

BUILTIN(F_PhysicsFixtureBind)
{
    UNUSED_ARGS;
    // Scripts pass the template first and the target second, the reverse of Bind's parameters,
    // hence the swapped indices.
    Bind(result, self, I(1), I(0), 0.0f, 0.0f);
}

BUILTIN(F_PhysicsFixtureBindExt)
{
    UNUSED_ARGS;
    // The offsets go on in pixels without the world's scale, unlike the lengths given to the shape
    // setters.
    Bind(result, self, I(1), I(0), R(2), R(3));
}

BUILTIN(F_PhysicsFixtureDelete)
{
    UNUSED_ARGS;
    // An unknown id makes the call return false, which is dropped here, so deleting a template
    // twice reports nothing.
    PhysicsFixture_Delete(I(0));
}

// ---------------------------------------------------------------------------
// Forces, mass and the body's fixtures

// self's body in the room's world, reporting what is missing.
CPhysicsObject* WorldBodyOr(CInstance* self, CPhysicsWorld*& world)
{
    // The world goes out through the reference even when the body turns out to be missing. Callers
    // test only the returned body, since a non-null body implies a non-null world.
    world = WorldOr(kNoWorld);
    return world != nullptr ? BodyOr(self) : nullptr;
}

// The call sees body and k, the metres per pixel. The cast to void is there for calls such as the
// angular impulse, which has no length to scale and would otherwise leave k unused.
#define BODY_CALL(name, call)                                   \
    BUILTIN(name)                                               \
    {                                                           \
        UNUSED_ARGS;                                            \
        CPhysicsWorld* world = nullptr;                         \
        CPhysicsObject* body = WorldBodyOr(self, world);        \
        if (body == nullptr) return;                            \
        const float k = world->m_scale;                         \
        (void)k;                                                \
        call;                                                   \
    }

// Only points are scaled; forces, impulses, mass and inertia pass as given. At scale 0.1, a force
// of 50 applied at pixel (200, 100) acts at (20, 10) metres and is still 50.
BODY_CALL(F_PhysicsApplyForce, body->ApplyForce(R(0) * k, R(1) * k, R(2), R(3)))
BODY_CALL(F_PhysicsApplyImpulse, body->ApplyImpulse(R(0) * k, R(1) * k, R(2), R(3)))
BODY_CALL(F_PhysicsApplyLocalForce, body->ApplyLocalForce(R(0) * k, R(1) * k, R(2), R(3)))
BODY_CALL(F_PhysicsApplyLocalImpulse, body->ApplyLocalImpulse(R(0) * k, R(1) * k, R(2), R(3)))
BODY_CALL(F_PhysicsApplyAngularImpulse, body->ApplyAngularImpulse(R(0)))
BODY_CALL(F_PhysicsMassProperties, body->SetMassProperties(R(0), R(1) * k, R(2) * k, R(3)))

BUILTIN(F_PhysicsApplyTorque)
{
    UNUSED_ARGS;
    // Torque involves no length, so no scale and hence no lookup of the room's world is needed;
    // the body alone decides.
    if (CPhysicsObject* body = BodyOr(self)) body->ApplyTorque(R(0));
}

BUILTIN(F_PhysicsDrawDebug)
{
    UNUSED_ARGS;
    CPhysicsWorld* world = WorldOr(kNoWorld);
    // An instance without a physics object is skipped silently, because having nothing to draw is
    // not treated as an error. A missing world is still reported.
    if (world == nullptr || self == nullptr || self->m_physicsObject == nullptr) return;
    // Drawing goes from metres back to pixels, so it takes the inverse: scale 0.1 gives 10 pixels
    // per metre.
    self->m_physicsObject->DrawDebug(1.0f / world->m_scale);
}

BUILTIN(F_PhysicsTestOverlap)
{
    UNUSED_ARGS;
    SetNumber(result, 0);
    const float x = R(0), y = R(1), degrees = R(2);
    const int32_t target = I(3);
    CPhysicsWorld* world = nullptr;
    // Only self is required to have a body here. The target instances are handed to TestOverlap
    // without such a check.
    if (WorldBodyOr(self, world) == nullptr) return;
    bool found = false;
    ForTarget(target, self, other, [&](CInstance* instance) {
        // The walk cannot be stopped from inside the visit, so found acts as a latch: after the
        // first hit, the remaining instances are passed over without a test. The position becomes
        // metres and the angle radians, so 90 degrees goes in as about 1.571.
        if (!found) found = world->TestOverlap(self, instance, x * world->m_scale, y * world->m_scale, degrees * PHYSICS_PI / 180.0f);
    });
    SetNumber(result, found ? 1 : 0);
}

BUILTIN(F_PhysicsRemoveFixture)
{
    UNUSED_ARGS;
    SetNumber(result, -1);
    const int32_t target = I(0), id = I(1);
    // The world itself is not used afterwards; its presence is only a condition for going on.
    if (WorldOr(kNoBindWorld) == nullptr) return;
    int last = -1;
    ForTarget(target, self, other, [&](CInstance* instance) {
        // Instances without a physics object leave the answer alone, so -1 means that no target
        // had one. Otherwise the last such instance decides: if the first removal succeeds and the
        // second instance lacks the id, the script gets 0.
        if (instance->m_physicsObject != nullptr) last = instance->m_physicsObject->RemoveFixture(id) ? 1 : 0;
    });
    SetNumber(result, last);
}

// The -1 stands when self has no body. For an id the body does not know, the answer is whatever
// the body's getter returns.
#define FIXTURE_GETTER(name, getter)                                  \
    BUILTIN(name)                                                     \
    {                                                                 \
        UNUSED_ARGS;                                                  \
        SetNumber(result, -1);                                        \
        const int32_t id = I(0);                                      \
        if (CPhysicsObject* body = BodyOr(self)) SetNumber(result, body->getter(id)); \
    }
// The result is 0 whether or not the value was set, so a script cannot tell success from it.
#define FIXTURE_SETTER(name, setter)                                  \
    BUILTIN(name)                                                     \
    {                                                                 \
        UNUSED_ARGS;                                                  \
        SetNumber(result, 0);                                         \
        const int32_t id = I(0);                                      \
        const float value = R(1);                                     \
        if (CPhysicsObject* body = BodyOr(self)) body->setter(id, value); \
    }

// The id is the one a bind call returned for self's body, not a template id. These calls act on
// the bound fixture and leave the template unchanged.
FIXTURE_GETTER(F_PhysicsGetFriction, GetFixtureFriction)
FIXTURE_GETTER(F_PhysicsGetDensity, GetFixtureDensity)
FIXTURE_GETTER(F_PhysicsGetRestitution, GetFixtureRestitution)
FIXTURE_SETTER(F_PhysicsSetFriction, SetFixtureFriction)
FIXTURE_SETTER(F_PhysicsSetDensity, SetFixtureDensity)
FIXTURE_SETTER(F_PhysicsSetRestitution, SetFixtureRestitution)

// ---------------------------------------------------------------------------
// Joints

// -1 self, -2 other, an id from 100000, else the first instance of an object.
CInstance* JointInstance(int32_t value, CInstance* self, CInstance* other)
{
    // The order matters: the two special values come first, then the instance range, and whatever
    // is left is taken as an object index.
    if (value == -1) return self;
    if (value == -2) return other;
    if (value >= INSTANCE_ID_FIRST) return Instance_Find(value);
    CObject* object = Object_Data(value);
    // An unknown object and an object without instances look the same to the caller, which reports
    // both as an instance that was not found.
    if (object == nullptr || object->m_instances.First() == nullptr) return nullptr;
    // A joint ties exactly two bodies, so an object index stands for its first instance only,
    // where ForTarget would visit them all.
    return object->m_instances.First()->item;
}

// Resolves both instances and their bodies in the room's world; null after
// the first failing check's report.
CPhysicsWorld* JointBodies(const char* creator, RValue* args, CInstance* self, CInstance* other, CPhysicsObject*& a,
                           CPhysicsObject*& b)
{
    char text[256];
    CInstance* instances[2] = {};
    // Both instances are resolved before either body is looked at, so a bad second argument is
    // reported ahead of a missing body on the first.
    for (int i = 0; i < 2; ++i) {
        const int32_t value = I(i);
        instances[i] = JointInstance(value, self, other);
        if (instances[i] == nullptr) {
            std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
            Report(text);
            return nullptr;
        }
    }
    a = instances[0]->m_physicsObject;
    b = instances[1]->m_physicsObject;
    CPhysicsWorld* world = Physics_CurrentWorld();
    // A missing world is the likelier root cause of a missing body, so it takes precedence in the
    // choice of text. The creator's name is put in front only when the world is there and an
    // instance lacks its body.
    if (a == nullptr || b == nullptr || a->m_body == nullptr || b->m_body == nullptr) {
        if (world != nullptr) {
            std::snprintf(text, sizeof text, "%s: An instance does not have an associated physics representation", creator);
            Report(text);
        } else {
            Report(kNoWorld);
        }
        return nullptr;
    }
    // Reached with both bodies present. The null world is then returned as the failure sign, so
    // callers need only one test.
    if (world == nullptr) Report(kNoWorld);
    return world;
}

// The call is pasted after "world->", so it must be a member call, and it may name a and b.
// Arguments 0 and 1 are used up by JointBodies, so the joint's own settings start at index 2. The
// creator may also return -1, which then reaches the script unchanged.
#define JOINT_CREATOR(name, creator, call)                                                  \
    BUILTIN(name)                                                                           \
    {                                                                                       \
        UNUSED_ARGS;                                                                        \
        SetNumber(result, -1);                                                              \
        CPhysicsObject *a = nullptr, *b = nullptr;                                          \
        CPhysicsWorld* world = JointBodies(creator, args, self, other, a, b);              \
        if (world == nullptr) return;                                                       \
        SetNumber(result, world->call);                                                     \
    }

// Coordinates, axes and limits go to the world's creators just as the script gave them. No scale
// is applied on this side, unlike in the force and shape calls, so adding a factor here would
// change what the creators receive.
JOINT_CREATOR(F_PhysicsJointDistanceCreate, "physics_joint_distance_create",
              CreateDistanceJoint(a, b, R(2), R(3), R(4), R(5), B(6)))
JOINT_CREATOR(F_PhysicsJointRopeCreate, "physics_rope_distance_create",
              CreateRopeJoint(a, b, R(2), R(3), R(4), R(5), R(6), B(7)))
JOINT_CREATOR(F_PhysicsJointRevoluteCreate, "physics_joint_revolute_create",
              CreateRevoluteJoint(a, b, R(2), R(3), R(4), R(5), B(6), R(7), R(8), B(9), B(10)))
JOINT_CREATOR(F_PhysicsJointPrismaticCreate, "physics_joint_prismatic_create",
              CreatePrismaticJoint(a, b, R(2), R(3), R(4), R(5), R(6), R(7), B(8), R(9), R(10), B(11), B(12)))
JOINT_CREATOR(F_PhysicsJointPulleyCreate, "physics_joint_pulley_create",
              CreatePulleyJoint(a, b, R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9), R(10), B(11)))
JOINT_CREATOR(F_PhysicsJointWheelCreate, "physics_joint_wheel_create",
              CreateWheelJoint(a, b, R(2), R(3), R(4), R(5), B(6), R(7), R(8), R(9), R(10), B(11)))
JOINT_CREATOR(F_PhysicsJointWeldCreate, "physics_joint_weld_create",
              CreateWeldJoint(a, b, R(2), R(3), R(4), R(5), R(6), B(7)))
JOINT_CREATOR(F_PhysicsJointFrictionCreate, "physics_joint_friction_create",
              CreateFrictionJoint(a, b, R(2), R(3), R(4), R(5), B(6)))

BUILTIN(F_PhysicsJointGearCreate)
{
    // Written out instead of using JOINT_CREATOR because the two joint ids are checked after the
    // bodies but before the final world check, a place that JointBodies does not offer.
    UNUSED_ARGS;
    SetNumber(result, -1);
    CPhysicsObject *a = nullptr, *b = nullptr;
    char text[256];
    CInstance* instances[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int32_t value = I(i);
        instances[i] = JointInstance(value, self, other);
        if (instances[i] == nullptr) {
            std::snprintf(text, sizeof text, "Unable to find instance: %d", value);
            Report(text);
            return;
        }
    }
    a = instances[0]->m_physicsObject;
    b = instances[1]->m_physicsObject;
    if (a == nullptr || b == nullptr || a->m_body == nullptr || b->m_body == nullptr) {
        // The same choice of text as in JointBodies: without a world the report blames the world,
        // not the instance.
        Report(Physics_CurrentWorld() != nullptr
                   ? "physics_joint_gear_create: An instance does not have an associated physics representation"
                   : kNoWorld);
        return;
    }
    // Arguments 2 and 3 are ids of existing joints, so the joints the gear couples must be created
    // before it.
    CPhysicsJoint* joint1 = PhysicsJoint_Find(I(2));
    CPhysicsJoint* joint2 = PhysicsJoint_Find(I(3));
    if (joint1 == nullptr || joint2 == nullptr) {
        Report(kNoJoint);
        return;
    }
    CPhysicsWorld* world = WorldOr(kNoWorld);
    if (world == nullptr) return;
    SetNumber(result, world->CreateGearJoint(a, b, joint1, joint2, R(4)));
}

BUILTIN(F_PhysicsJointEnableMotor)
{
    UNUSED_ARGS;
    const bool enable = B(1);
    // No room world is looked up, since the wrapper is found by id alone and carries a pointer to
    // its own world.
    if (CPhysicsJoint* joint = JointOr(I(0))) joint->EnableMotor(enable);
}

BUILTIN(F_PhysicsJointGetValue)
{
    UNUSED_ARGS;
    const int32_t field = I(1);
    if (CPhysicsJoint* joint = JointOr(I(0))) SetNumber(result, joint->GetValue(field));
}

BUILTIN(F_PhysicsJointSetValue)
{
    UNUSED_ARGS;
    const int32_t field = I(1);
    const float value = R(2);
    // The value is passed on unscaled whatever the field is; this handler does not know which
    // fields are lengths or angles.
    if (CPhysicsJoint* joint = JointOr(I(0))) joint->SetValue(field, value);
}

BUILTIN(F_PhysicsJointDelete)
{
    UNUSED_ARGS;
    const int32_t id = I(0);
    // Deletion goes through the current world instead of JointOr, so this handler itself makes no
    // report for an unknown id.
    if (CPhysicsWorld* world = WorldOr(kNoWorld)) world->DeleteJoint(id);
}

// Each row ties a script name to its handler and argument count. The count has to be one more than
// the highest index the handler reads: the prismatic joint reads up to index 12 and is listed with
// 13. A handler without a row cannot be reached from scripts, so adding a built-in means changing
// both places.
constexpr FunctionRegistration kPhysicsBuiltins[] = {
    {"physics_world_create", F_PhysicsWorldCreate, 1, 0},
    {"physics_world_gravity", F_PhysicsWorldGravity, 2, 0},
    {"physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1, 0},
    {"physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1, 0},
    {"physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1, 0},
    {"physics_pause_enable", F_PhysicsPauseEnable, 1, 0},
    {"physics_fixture_create", F_PhysicsFixtureCreate, 0, 0},
    {"physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1, 0},
    {"physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2, 0},
    {"physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2, 0},
    {"physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2, 0},
    {"physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2, 0},
    {"physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2, 0},
    {"physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2, 0},
    {"physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2, 0},
    {"physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2, 0},
    {"physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2, 0},
    {"physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3, 0},
    {"physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5, 0},
    {"physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1, 0},
    {"physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2, 0},
    {"physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3, 0},
    {"physics_fixture_bind", F_PhysicsFixtureBind, 2, 0},
    {"physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4, 0},
    {"physics_fixture_delete", F_PhysicsFixtureDelete, 1, 0},
    {"physics_apply_force", F_PhysicsApplyForce, 4, 0},
    {"physics_apply_impulse", F_PhysicsApplyImpulse, 4, 0},
    {"physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1, 0},
    {"physics_apply_local_force", F_PhysicsApplyLocalForce, 4, 0},
    {"physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4, 0},
    {"physics_apply_torque", F_PhysicsApplyTorque, 1, 0},
    {"physics_mass_properties", F_PhysicsMassProperties, 4, 0},
    {"physics_draw_debug", F_PhysicsDrawDebug, 0, 0},
    {"physics_test_overlap", F_PhysicsTestOverlap, 4, 0},
    {"physics_remove_fixture", F_PhysicsRemoveFixture, 2, 0},
    {"physics_get_friction", F_PhysicsGetFriction, 1, 0},
    {"physics_get_density", F_PhysicsGetDensity, 1, 0},
    {"physics_get_restitution", F_PhysicsGetRestitution, 1, 0},
    {"physics_set_friction", F_PhysicsSetFriction, 2, 0},
    {"physics_set_density", F_PhysicsSetDensity, 2, 0},
    {"physics_set_restitution", F_PhysicsSetRestitution, 2, 0},
    {"physics_joint_distance_create", F_PhysicsJointDistanceCreate, 7, 0},
    {"physics_joint_rope_create", F_PhysicsJointRopeCreate, 8, 0},
    {"physics_joint_revolute_create", F_PhysicsJointRevoluteCreate, 11, 0},
    {"physics_joint_prismatic_create", F_PhysicsJointPrismaticCreate, 13, 0},
    {"physics_joint_pulley_create", F_PhysicsJointPulleyCreate, 12, 0},
    {"physics_joint_wheel_create", F_PhysicsJointWheelCreate, 12, 0},
    {"physics_joint_gear_create", F_PhysicsJointGearCreate, 5, 0},
    {"physics_joint_weld_create", F_PhysicsJointWeldCreate, 8, 0},
    {"physics_joint_friction_create", F_PhysicsJointFrictionCreate, 7, 0},
    {"physics_joint_enable_motor", F_PhysicsJointEnableMotor, 2, 0},
    {"physics_joint_get_value", F_PhysicsJointGetValue, 2, 0},
    {"physics_joint_set_value", F_PhysicsJointSetValue, 3, 0},
    {"physics_joint_delete", F_PhysicsJointDelete, 1, 0},
};

}  // namespace

// The only function here visible outside the file; the handlers sit in the unnamed namespace and
// are reached through the table.
void InitPhysicsFunctions()
{
    FunctionTable_AddAll(kPhysicsBuiltins);
    // The particle functions are kept in a registration of their own, so this one call has to stay
    // for scripts to find them along with the rest of the physics group.
    Physics_RegisterParticleFunctions();
}

#undef BUILTIN
#undef UNUSED_ARGS
#undef I
#undef U
#undef R
#undef B
#undef TEMPLATE_SETTER
#undef SCALED_SHAPE
#undef BODY_CALL
#undef FIXTURE_GETTER
#undef FIXTURE_SETTER
#undef JOINT_CREATOR
