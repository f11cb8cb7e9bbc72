// A physics room in a saved game: the world's settings and categories, every
// body with its fixtures (shapes, material, filters) by its instance's id,
// and the joints by their ids. Read back into the loaded room's own world;
// the joints join the joint table only once the loaded rooms have replaced
// the running ones (their ids may still be in use until then).
//
// Everything read is checked before it reaches the library, which asserts
// on shapes and values it cannot use.

#include <algorithm>
#include <cmath>
#include <map>

#include "runner/object/instance.h"
#include "runner/object/instance_state.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/room/room.h"

namespace {

// The largest counts ReadShape, ReadBody and Physics_ReadRoom accept through in.Count, so a
// damaged save cannot ask for an endless number of items. kMaxBodies is 1048576 and also limits
// the joints; the other two are 65536. The writer does not apply them.
constexpr int32_t kMaxBodies = 1 << 20;
constexpr int32_t kMaxFixtures = 1 << 16;
constexpr int32_t kMaxChain = 1 << 16;

// Writes x, then y, with no check on the values; the reading overload below does the checking and
// expects the same order.
void Vec(SaveWriter& out, const b2Vec2& v)
{
    out.F32(v.x);
    out.F32(v.y);
}

// False when either half cannot be read or the pair is not finite. NaN and infinity are valid bit
// patterns for a float, so they read without error and have to be turned away here, before a body,
// shape or joint is built from them.
bool Vec(SaveReader& in, b2Vec2* v)
{
    if (!(in.F32(&v->x) && in.F32(&v->y))) return false;
    return Physics_Finite(v->x, v->y) || in.Fail("a physics value that is not a number");
}

bool Real(SaveReader& in, float* f)
{
    if (!in.F32(f)) return false;
    return Physics_Finite(*f) || in.Fail("a physics value that is not a number");
}

// These numbers are what the save holds, set apart from the library's own shape enum. WriteShape
// and ReadShape must agree on them, and giving a kind a new number would make existing saves read
// as another shape.
enum ShapeKind : int32_t { kCircle = 0, kEdge = 1, kPolygon = 2, kChain = 3 };

// Writes the kind, then just the numbers ReadShape needs to build the shape again. Normals and
// centroids are left out, since the library works them out when the polygon is set. The field
// order in each case is the read order of the matching case in ReadShape.
void WriteShape(SaveWriter& out, const b2Shape* shape)
{
    switch (shape->GetType()) {
    case b2Shape::e_circle: {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        out.S32(kCircle);
        out.F32(circle->m_radius);
        Vec(out, circle->m_p);
        break;
    }
    // Only the two end points go in, because the reading side makes a two-sided edge, which needs
    // no neighbouring vertices.
    case b2Shape::e_edge: {
        const auto* edge = static_cast<const b2EdgeShape*>(shape);
        out.S32(kEdge);
        Vec(out, edge->m_vertex1);
        Vec(out, edge->m_vertex2);
        break;
    }
    case b2Shape::e_polygon: {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        out.S32(kPolygon);
        out.F32(polygon->m_radius);
        out.S32(polygon->m_count);
        for (int32 i = 0; i < polygon->m_count; ++i) Vec(out, polygon->m_vertices[i]);
        break;
    }
    // The library has four shape types, so what is left here is a chain. A closed loop needs no
    // kind of its own: the library stores a loop A, B, C as the four vertices A, B, C, A with C as
    // the previous vertex and B as the next, and CreateChain given those same values builds the
    // same loop.
    default: {
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        out.S32(kChain);
        out.S32(chain->m_count);
        for (int32 i = 0; i < chain->m_count; ++i) Vec(out, chain->m_vertices[i]);
        Vec(out, chain->m_prevVertex);
        Vec(out, chain->m_nextVertex);
        break;
    }
    }
}

// Null means the read failed, and the caller must stop there, as the reader then stands somewhere
// inside the shape's data. Otherwise the caller owns the shape.
std::unique_ptr<b2Shape> ReadShape(SaveReader& in)
{
    int32_t kind = 0;
    if (!in.S32(&kind)) return nullptr;
    switch (kind) {
    case kCircle: {
        auto circle = std::make_unique<b2CircleShape>();
        if (!(Real(in, &circle->m_radius) && Vec(in, &circle->m_p))) return nullptr;
        // A negative radius is taken by its size, so -0.5 becomes 0.5.
        circle->m_radius = std::fabs(circle->m_radius);
        return circle;
    }
    case kEdge: {
        b2Vec2 a, b;
        if (!(Vec(in, &a) && Vec(in, &b))) return nullptr;
        auto edge = std::make_unique<b2EdgeShape>();
        edge->SetTwoSided(a, b);
        return edge;
    }
    case kPolygon: {
        float radius = 0.0f;
        int32_t count = 0;
        if (!(Real(in, &radius) && in.S32(&count))) return nullptr;
        // This test has to come before the vector is sized: a count of -1 cast to size_t would ask
        // for an enormous allocation. The upper bound is the size of the library's fixed vertex
        // array, which Set asserts on.
        if (count < 3 || count > b2_maxPolygonVertices) {
            in.Fail("a polygon of " + std::to_string(count) + " points");
            return nullptr;
        }
        std::vector<b2Vec2> points(static_cast<size_t>(count));
        for (b2Vec2& p : points) {
            if (!Vec(in, &p)) return nullptr;
        }
        if (!Physics_PolygonUsable(points)) {
            in.Fail("a polygon without area");
            return nullptr;
        }
        auto polygon = std::make_unique<b2PolygonShape>();
        // Set builds the convex hull, normals and centroid from the points, so the stored order of
        // the vertices need not survive. It leaves the radius alone, which is why the saved one is
        // put in separately.
        polygon->Set(points.data(), count);
        polygon->m_radius = std::fabs(radius);
        return polygon;
    }
    case kChain: {
        int32_t count = 0;
        if (!in.Count(&count, 8, kMaxChain)) return nullptr;
        std::vector<b2Vec2> points(static_cast<size_t>(count));
        for (b2Vec2& p : points) {
            if (!Vec(in, &p)) return nullptr;
        }
        b2Vec2 before, after;
        if (!(Vec(in, &before) && Vec(in, &after))) return nullptr;
        // CreateChain asserts on fewer than two points and on neighbours no further apart than the
        // linear slop. Distances are compared squared to avoid a root: with a slop of 0.005,
        // points 0.004 apart give 0.000016 against 0.000025 and the chain is refused. Only
        // consecutive points are compared, so a loop's repeated first point is fine.
        bool spaced = count >= 2;
        for (size_t i = 1; spaced && i < points.size(); ++i) {
            spaced = b2DistanceSquared(points[i - 1], points[i]) > b2_linearSlop * b2_linearSlop;
        }
        if (!spaced) {
            in.Fail("a chain whose points are too few or too close");
            return nullptr;
        }
        auto chain = std::make_unique<b2ChainShape>();
        chain->CreateChain(points.data(), count, before, after);
        return chain;
    }
    default:
        in.Fail("a shape of kind " + std::to_string(kind));
        return nullptr;
    }
}

// The joints of one world, each with what its kind needs to be made again.
void WriteJoint(SaveWriter& out, const CPhysicsJoint& wrapper)
{
    b2Joint* joint = wrapper.joint;
    // Bodies have no id of their own in the save; a joint names them by their instances' ids,
    // which ReadJoint looks up again. A body without an instance is written as -1.
    const auto idOf = [](b2Body* body) {
        const CInstance* instance = Physics_BodyInstance(body);
        return instance != nullptr ? instance->m_id : -1;
    };
    out.S32(wrapper.id);
    // This is the library's own joint type number, and ReadJoint switches on the same enum, so the
    // numbering of b2JointType is part of the save format.
    out.S32(joint->GetType());
    out.S32(idOf(joint->GetBodyA()));
    out.S32(idOf(joint->GetBodyB()));
    out.Bool(joint->GetCollideConnected());
    // The wrapper's frequency and damping ratio are stored beside the joint's stiffness and
    // damping, which the cases below write where the kind has them. ReadJoint restores both sets
    // as they stand and does not work one out from the other.
    out.F32(wrapper.frequency);
    out.F32(wrapper.dampingRatio);
    out.Bool(wrapper.rope);
    switch (joint->GetType()) {
    case e_distanceJoint: {
        auto* j = static_cast<b2DistanceJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        for (float f : {j->GetLength(), j->GetMinLength(), j->GetMaxLength(), j->GetStiffness(), j->GetDamping()}) out.F32(f);
        break;
    }
    case e_revoluteJoint: {
        auto* j = static_cast<b2RevoluteJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        for (float f : {j->GetReferenceAngle(), j->GetLowerLimit(), j->GetUpperLimit(), j->GetMaxMotorTorque(), j->GetMotorSpeed()}) {
            out.F32(f);
        }
        out.Bool(j->IsLimitEnabled());
        out.Bool(j->IsMotorEnabled());
        break;
    }
    case e_prismaticJoint: {
        auto* j = static_cast<b2PrismaticJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        Vec(out, j->GetLocalAxisA());
        for (float f : {j->GetReferenceAngle(), j->GetLowerLimit(), j->GetUpperLimit(), j->GetMaxMotorForce(), j->GetMotorSpeed()}) {
            out.F32(f);
        }
        out.Bool(j->IsLimitEnabled());
        out.Bool(j->IsMotorEnabled());
        break;
    }
    case e_pulleyJoint: {
        auto* j = static_cast<b2PulleyJoint*>(joint);
        Vec(out, j->GetGroundAnchorA());
        Vec(out, j->GetGroundAnchorB());
        // The pulley joint gives its body anchors only in world coordinates, while its definition
        // wants them local to each body, so they are converted here. The ground anchors are world
        // points in both places and go in unchanged.
        Vec(out, j->GetBodyA()->GetLocalPoint(j->GetAnchorA()));
        Vec(out, j->GetBodyB()->GetLocalPoint(j->GetAnchorB()));
        // These are the reference lengths the joint was made with, not the current rope lengths.
        // The library keeps lengthA + ratio * lengthB constant: with lengths 3 and 2 and a ratio
        // of 2 the total is 3 + 2 * 2 = 7. Saving the current lengths instead could change that
        // total on loading.
        for (float f : {j->GetLengthA(), j->GetLengthB(), j->GetRatio()}) out.F32(f);
        break;
    }
    case e_wheelJoint: {
        auto* j = static_cast<b2WheelJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        Vec(out, j->GetLocalAxisA());
        for (float f : {j->GetLowerLimit(), j->GetUpperLimit(), j->GetMaxMotorTorque(), j->GetMotorSpeed(), j->GetStiffness(),
                        j->GetDamping()}) {
            out.F32(f);
        }
        out.Bool(j->IsLimitEnabled());
        out.Bool(j->IsMotorEnabled());
        break;
    }
    case e_weldJoint: {
        auto* j = static_cast<b2WeldJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        for (float f : {j->GetReferenceAngle(), j->GetStiffness(), j->GetDamping()}) out.F32(f);
        break;
    }
    case e_frictionJoint: {
        auto* j = static_cast<b2FrictionJoint*>(joint);
        Vec(out, j->GetLocalAnchorA());
        Vec(out, j->GetLocalAnchorB());
        out.F32(j->GetMaxForce());
        out.F32(j->GetMaxTorque());
        break;
    }
    case e_gearJoint: {
        auto* j = static_cast<b2GearJoint*>(joint);
        // A gear refers to two other joints, which are saved by their ids in the joint table, or
        // -1 when the table has no entry for one. ReadJoint resolves the ids against the joints it
        // has already made.
        const CPhysicsJoint* one = PhysicsJoint_FindByJoint(j->GetJoint1());
        const CPhysicsJoint* two = PhysicsJoint_FindByJoint(j->GetJoint2());
        out.S32(one != nullptr ? one->id : -1);
        out.S32(two != nullptr ? two->id : -1);
        out.F32(j->GetRatio());
        break;
    }
    default:
        break;
    }
}

}  // namespace

// Writes a flag for whether the room has a world, then settings, category slots, bodies and
// joints. Physics_ReadRoom takes them in exactly this order, without field names or markers to
// recover by, so a change to one function needs the same change in the other.
void Physics_WriteRoom(const CRoom* room, SaveWriter& out)
{
    CPhysicsWorld* world = room->m_physicsWorld.get();
    out.Bool(world != nullptr);
    if (world == nullptr) return;
    b2World* library = world->Library();
    out.F32(world->m_scale);
    out.S32(world->m_updateSpeed);
    out.S32(world->m_iterations);
    out.Bool(world->m_paused);
    Vec(out, library->GetGravity());
    // No count is written for the slots. Both sides loop to PHYSICS_CATEGORY_SLOTS, so changing
    // that constant shifts everything that follows in an existing save.
    for (int i = 0; i < PHYSICS_CATEGORY_SLOTS; ++i) {
        out.S32(world->CategorySlot(i).object);
        out.U32(world->CategorySlot(i).category);
        out.U32(world->CategorySlot(i).mask);
    }
    // The bodies are gathered first because their number has to be written ahead of them.
    // Deactivated instances are included, as their bodies belong to the world too and joints may
    // refer to them.
    std::vector<const CInstance*> bodies;
    for (const CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (const CInstance* at = list->m_first; at != nullptr; at = at->m_next) {
            if (at->m_physicsObject != nullptr && at->m_physicsObject->m_body != nullptr) bodies.push_back(at);
        }
    }
    out.S32(static_cast<int32_t>(bodies.size()));
    for (const CInstance* instance : bodies) {
        const CPhysicsObject* object = instance->m_physicsObject;
        b2Body* body = object->m_body;
        out.S32(instance->m_id);
        out.S32(body->GetType());
        Vec(out, body->GetPosition());
        out.F32(body->GetAngle());
        Vec(out, body->GetLinearVelocity());
        for (float f : {body->GetAngularVelocity(), body->GetLinearDamping(), body->GetAngularDamping(), body->GetGravityScale()}) {
            out.F32(f);
        }
        for (bool b : {body->IsAwake(), body->IsSleepingAllowed(), body->IsBullet(), body->IsFixedRotation(), body->IsEnabled()}) {
            out.Bool(b);
        }
        b2MassData mass;
        // The library gives this inertia about the body's origin, not its centre of mass, and
        // SetMassData expects it the same way when the body is read back.
        body->GetMassData(&mass);
        out.F32(mass.mass);
        Vec(out, mass.center);
        out.F32(mass.I);
        out.F32(object->m_offsetX);
        out.F32(object->m_offsetY);
        out.F32(object->m_previousX);
        out.F32(object->m_previousY);
        out.S32(object->m_categorySlot);
        // Two different numbers: m_fixtureCount is the bound that fixture ids stay below, and the
        // map's size is how many fixtures follow. With ids 0, 2 and 4 left out of 5, this writes 5
        // and then 3, and ReadBody accepts the gaps.
        out.S32(object->m_fixtureCount);
        out.S32(static_cast<int32_t>(object->m_fixtures.size()));
        for (const auto& [id, entry] : object->m_fixtures) {
            const b2Fixture* f = entry.fixture;
            out.S32(id);
            for (float v : {f->GetFriction(), f->GetRestitution(), f->GetDensity()}) out.F32(v);
            out.Bool(f->IsSensor());
            out.U32(entry.data->filter.category);
            out.U32(entry.data->filter.mask);
            out.S32(entry.data->filter.group);
            WriteShape(out, f->GetShape());
        }
    }
    // Joints in id order: a gear's joints come before it.
    std::vector<const CPhysicsJoint*> joints;
    // The joint table is not limited to one room, so joints of other worlds are passed over, as
    // are entries whose library joint is gone.
    for (int id : PhysicsJoint_Ids()) {
        const CPhysicsJoint* joint = PhysicsJoint_Find(id);
        if (joint != nullptr && joint->world == world && joint->joint != nullptr) joints.push_back(joint);
    }
    out.S32(static_cast<int32_t>(joints.size()));
    for (const CPhysicsJoint* joint : joints) WriteJoint(out, *joint);
}

namespace {

// Makes one body and its fixtures and hangs them on the instance with the saved id. The instance
// must already be in the room and have no physics object yet. A false return ends the whole load.
bool ReadBody(SaveReader& in, CRoom* room, CPhysicsWorld* world, const std::map<int32_t, CInstance*>& byId)
{
    int32_t id = 0, type = 0;
    if (!(in.S32(&id) && in.S32(&type))) return false;
    auto found = byId.find(id);
    if (found == byId.end()) return in.Fail("a body of no instance of its room");
    CInstance* instance = found->second;
    if (instance->m_physicsObject != nullptr) return in.Fail("two bodies for one instance");
    // Checked before the cast to b2BodyType below. Static, kinematic and dynamic are 0, 1 and 2,
    // so a 3 is refused.
    if (type < b2_staticBody || type > b2_dynamicBody) return in.Fail("a body of an unknown type");
    b2BodyDef def;
    def.type = static_cast<b2BodyType>(type);
    bool awake = true, sleep = true, bullet = false, fixed = false, enabled = true;
    b2MassData mass;
    // Held by a unique_ptr while the body's values are read, so each early return up to the
    // release below frees it.
    auto object = std::make_unique<CPhysicsObject>();
    int32_t fixtureCount = 0, fixtures = 0;
    if (!(Vec(in, &def.position) && Real(in, &def.angle) && Vec(in, &def.linearVelocity) && Real(in, &def.angularVelocity) &&
          Real(in, &def.linearDamping) && Real(in, &def.angularDamping) && Real(in, &def.gravityScale) && in.Bool(&awake) &&
          in.Bool(&sleep) && in.Bool(&bullet) && in.Bool(&fixed) && in.Bool(&enabled) && Real(in, &mass.mass) &&
          Vec(in, &mass.center) && Real(in, &mass.I) && Real(in, &object->m_offsetX) && Real(in, &object->m_offsetY) &&
          Real(in, &object->m_previousX) && Real(in, &object->m_previousY) && in.S32(&object->m_categorySlot) &&
          in.S32(&fixtureCount) && in.Count(&fixtures, 20, kMaxFixtures))) {
        return false;
    }
    // Slot -1 is let through along with the real slots 0 to PHYSICS_CATEGORY_SLOTS - 1.
    if (object->m_categorySlot < -1 || object->m_categorySlot >= PHYSICS_CATEGORY_SLOTS || fixtureCount < 0) {
        return in.Fail("a body's category or fixture count is out of range");
    }
    def.awake = awake;
    def.allowSleep = sleep;
    def.bullet = bullet;
    def.fixedRotation = fixed;
    def.enabled = enabled;
    def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
    object->m_world = world;
    object->m_body = world->Library()->CreateBody(&def);
    object->m_fixtureCount = fixtureCount;
    // From here the object is reached through the instance, and a fixture that fails to read
    // leaves it there with the fixtures made so far.
    CPhysicsObject* held = object.release();
    instance->m_physicsObject = held;
    for (int32_t k = 0; k < fixtures; ++k) {
        int32_t fixtureId = 0, group = 0;
        auto data = std::make_unique<PhysicsFixtureData>();
        b2FixtureDef fd;
        bool sensor = false;
        if (!(in.S32(&fixtureId) && Real(in, &fd.friction) && Real(in, &fd.restitution) && Real(in, &fd.density) &&
              in.Bool(&sensor) && in.U32(&data->filter.category) && in.U32(&data->filter.mask) && in.S32(&group))) {
            return false;
        }
        // Refusing a repeated id matters because the map entry would be reused: its earlier
        // PhysicsFixtureData would be freed while the first library fixture still pointed to it.
        if (fixtureId < 0 || fixtureId >= fixtureCount || held->m_fixtures.count(fixtureId) != 0) {
            return in.Fail("a fixture id out of its body's range");
        }
        std::unique_ptr<b2Shape> shape = ReadShape(in);
        if (shape == nullptr) return false;
        fd.density = std::max(fd.density, 0.0f);
        fd.isSensor = sensor;
        // The library clones the shape in CreateFixture, so the local one may go at the end of
        // each pass. The user data is only a pointer and is not cloned: the PhysicsFixtureData has
        // to live as long as the fixture, which is why it moves into the map entry. Moving the
        // unique_ptr does not change the address.
        fd.shape = shape.get();
        data->filter.group = static_cast<int16_t>(group);
        data->owner = held;
        data->id = fixtureId;
        fd.userData.pointer = reinterpret_cast<uintptr_t>(data.get());
        CPhysicsObject::Fixture& entry = held->m_fixtures[fixtureId];
        entry.fixture = held->m_body->CreateFixture(&fd);
        entry.data = std::move(data);
    }
    // A mass set by the game: the library needs a positive inertia about the centre.
    if (def.type == b2_dynamicBody && mass.mass > 0.0f) {
        if (mass.I - mass.mass * b2Dot(mass.center, mass.center) <= 0.0f) mass.I = 0.0f;
        held->m_body->SetMassData(&mass);
    }
    (void)room;
    return true;
}

// Makes one joint and its wrapper. The bodies must have been read already, and for a gear its two
// joints as well. The wrapper goes to restored, which owns it, while made indexes the same
// wrappers by id for later gears and for spotting repeated ids.
bool ReadJoint(SaveReader& in, CPhysicsWorld* world, const std::map<int32_t, CInstance*>& byId,
               std::map<int, CPhysicsJoint*>& made, std::vector<std::unique_ptr<CPhysicsJoint>>& restored)
{
    int32_t id = 0, type = 0, a = 0, b = 0;
    bool collide = false, rope = false;
    float frequency = 0.0f, ratio = 0.0f;
    if (!(in.S32(&id) && in.S32(&type) && in.S32(&a) && in.S32(&b) && in.Bool(&collide) && Real(in, &frequency) &&
          Real(in, &ratio) && in.Bool(&rope))) {
        return false;
    }
    auto bodyOf = [&](int32_t instance) -> b2Body* {
        auto found = byId.find(instance);
        if (found == byId.end() || found->second->m_physicsObject == nullptr) return nullptr;
        return found->second->m_physicsObject->m_body;
    };
    b2Body* bodyA = bodyOf(a);
    b2Body* bodyB = bodyOf(b);
    if (id <= 0 || made.count(id) != 0) return in.Fail("a joint id out of range");
    // The library asserts that a joint's two bodies differ, and it needs both to exist.
    if (bodyA == nullptr || bodyB == nullptr || bodyA == bodyB) return in.Fail("a joint without its two bodies");
    b2Joint* joint = nullptr;
    b2World* library = world->Library();
    // Fills in what the joint kinds share. The joint's user data holds the id itself, not a
    // pointer to the wrapper, which does not exist yet.
    const auto prepare = [&](b2JointDef& def) {
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        def.collideConnected = collide;
        def.userData.pointer = static_cast<uintptr_t>(id);
    };
    bool limit = false, motor = false;
    switch (type) {
    case e_distanceJoint: {
        b2DistanceJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Real(in, &def.length) && Real(in, &def.minLength) &&
              Real(in, &def.maxLength) && Real(in, &def.stiffness) && Real(in, &def.damping))) {
            return false;
        }
        joint = library->CreateJoint(&def);
        break;
    }
    case e_revoluteJoint: {
        b2RevoluteJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Real(in, &def.referenceAngle) &&
              Real(in, &def.lowerAngle) && Real(in, &def.upperAngle) && Real(in, &def.maxMotorTorque) &&
              Real(in, &def.motorSpeed) && in.Bool(&limit) && in.Bool(&motor))) {
            return false;
        }
        // Limits in the wrong order are swapped rather than refused: 1.5 and -0.5 become a range
        // from -0.5 to 1.5.
        if (def.lowerAngle > def.upperAngle) std::swap(def.lowerAngle, def.upperAngle);
        def.enableLimit = limit;
        def.enableMotor = motor;
        joint = library->CreateJoint(&def);
        break;
    }
    case e_prismaticJoint: {
        b2PrismaticJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Vec(in, &def.localAxisA) &&
              Real(in, &def.referenceAngle) && Real(in, &def.lowerTranslation) && Real(in, &def.upperTranslation) &&
              Real(in, &def.maxMotorForce) && Real(in, &def.motorSpeed) && in.Bool(&limit) && in.Bool(&motor))) {
            return false;
        }
        if (def.lowerTranslation > def.upperTranslation) std::swap(def.lowerTranslation, def.upperTranslation);
        def.enableLimit = limit;
        def.enableMotor = motor;
        joint = library->CreateJoint(&def);
        break;
    }
    case e_pulleyJoint: {
        b2PulleyJointDef def;
        prepare(def);
        if (!(Vec(in, &def.groundAnchorA) && Vec(in, &def.groundAnchorB) && Vec(in, &def.localAnchorA) &&
              Vec(in, &def.localAnchorB) && Real(in, &def.lengthA) && Real(in, &def.lengthB) && Real(in, &def.ratio))) {
            return false;
        }
        // The library asserts on a ratio of zero and divides by it; negative ratios are refused
        // here too.
        if (def.ratio <= b2_epsilon) return in.Fail("a pulley without a ratio");
        joint = library->CreateJoint(&def);
        break;
    }
    case e_wheelJoint: {
        b2WheelJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Vec(in, &def.localAxisA) &&
              Real(in, &def.lowerTranslation) && Real(in, &def.upperTranslation) && Real(in, &def.maxMotorTorque) &&
              Real(in, &def.motorSpeed) && Real(in, &def.stiffness) && Real(in, &def.damping) && in.Bool(&limit) &&
              in.Bool(&motor))) {
            return false;
        }
        if (def.lowerTranslation > def.upperTranslation) std::swap(def.lowerTranslation, def.upperTranslation);
        def.enableLimit = limit;
        def.enableMotor = motor;
        joint = library->CreateJoint(&def);
        break;
    }
    case e_weldJoint: {
        b2WeldJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Real(in, &def.referenceAngle) &&
              Real(in, &def.stiffness) && Real(in, &def.damping))) {
            return false;
        }
        joint = library->CreateJoint(&def);
        break;
    }
    case e_frictionJoint: {
        b2FrictionJointDef def;
        prepare(def);
        if (!(Vec(in, &def.localAnchorA) && Vec(in, &def.localAnchorB) && Real(in, &def.maxForce) && Real(in, &def.maxTorque))) {
            return false;
        }
        // The library requires these two to be zero or more, so a negative value becomes 0, a
        // joint that applies no friction.
        def.maxForce = std::max(def.maxForce, 0.0f);
        def.maxTorque = std::max(def.maxTorque, 0.0f);
        joint = library->CreateJoint(&def);
        break;
    }
    case e_gearJoint: {
        int32_t one = 0, two = 0;
        b2GearJointDef def;
        prepare(def);
        if (!(in.S32(&one) && in.S32(&two) && Real(in, &def.ratio))) return false;
        // Only joints read before this gear can be found. A gear with id 5 on joints 3 and 4 works
        // because they come earlier in the save; one naming a later joint is refused. The kind is
        // tested too, as the library couples only revolute and prismatic joints.
        auto coupled = [&](int32_t j) -> b2Joint* {
            auto found = made.find(j);
            if (found == made.end()) return nullptr;
            return Physics_GearCouplable(found->second->joint) ? found->second->joint : nullptr;
        };
        def.joint1 = coupled(one);
        def.joint2 = coupled(two);
        if (def.joint1 == nullptr || def.joint2 == nullptr || def.joint1 == def.joint2) {
            return in.Fail("a gear without its two joints");
        }
        joint = library->CreateJoint(&def);
        break;
    }
    default:
        return in.Fail("a joint of kind " + std::to_string(type));
    }
    auto wrapper = std::make_unique<CPhysicsJoint>();
    wrapper->world = world;
    wrapper->joint = joint;
    wrapper->id = id;
    wrapper->frequency = frequency;
    wrapper->dampingRatio = ratio;
    // The flag is kept for distance joints only; on another kind it is dropped without failing the
    // load.
    wrapper->rope = rope && type == e_distanceJoint;
    // The raw pointer stays good after the move and when restored grows, since only the unique_ptr
    // changes place and not the wrapper.
    made[id] = wrapper.get();
    restored.push_back(std::move(wrapper));
    return true;
}

}  // namespace

// Gives a loaded room its world back. The room's instances must be in its lists before this is
// called, because bodies find their owners there. On a false return the room may already hold a
// partly filled world.
bool Physics_ReadRoom(CRoom* room, SaveReader& in)
{
    bool present = false;
    if (!in.Bool(&present)) return false;
    // A room saved without a world is a success, and its m_physicsWorld is left as it was.
    if (!present) return true;
    float scale = 0.0f;
    int32_t updateSpeed = 0, iterations = 0;
    bool paused = false;
    b2Vec2 gravity;
    if (!(Real(in, &scale) && in.S32(&updateSpeed) && in.S32(&iterations) && in.Bool(&paused) && Vec(in, &gravity))) return false;
    room->m_physicsWorld = std::make_unique<CPhysicsWorld>(scale, updateSpeed);
    CPhysicsWorld* world = room->m_physicsWorld.get();
    world->m_iterations = iterations;
    world->m_paused = paused;
    world->Library()->SetGravity(gravity);
    for (int i = 0; i < PHYSICS_CATEGORY_SLOTS; ++i) {
        CPhysicsWorld::Category c;
        if (!(in.S32(&c.object) && in.U32(&c.category) && in.U32(&c.mask))) return false;
        world->SetCategorySlot(i, c);
    }
    // Maps ids to instances once, so that each body and joint need not walk both lists. If an id
    // appeared twice, emplace would keep the first, with active instances ahead of deactivated
    // ones.
    std::map<int32_t, CInstance*> byId;
    for (CInstanceList* list : {&room->m_active, &room->m_deactivated}) {
        for (CInstance* at = list->m_first; at != nullptr; at = at->m_next) byId.emplace(at->m_id, at);
    }
    int32_t bodies = 0;
    if (!in.Count(&bodies, 100, kMaxBodies)) return false;
    for (int32_t i = 0; i < bodies; ++i) {
        if (!ReadBody(in, room, world, byId)) return false;
    }
    int32_t joints = 0;
    if (!in.Count(&joints, 32, kMaxBodies)) return false;
    // Lives only for this read. The wrappers themselves go into the world's RestoredJoints list.
    std::map<int, CPhysicsJoint*> made;
    for (int32_t i = 0; i < joints; ++i) {
        if (!ReadJoint(in, world, byId, made, world->RestoredJoints())) return false;
    }
    return true;
}
