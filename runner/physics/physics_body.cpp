// Fixture templates and their table, binding a template to an instance (the
// body made at the first binding), the body's fixtures, forces and impulses,
// mass, the body setters behind the physics variables, the overlap test and
// body destruction.
//
// Box2D asserts on shapes it cannot use (too few or coincident polygon
// points, chains with points closer than its slop, boxes without area), so
// those are refused here before they reach it.

#include <cmath>
#include <cstdio>
#include <map>

#include "runner/asset/object_table.h"
#include "runner/asset/sprite.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"

namespace {

// The table owns the templates. Each is a separate heap object, so a pointer from
// PhysicsFixture_Create or PhysicsFixture_Find stays good while other templates come and go, until
// its own id is deleted or the table is cleared.
std::map<int, std::unique_ptr<CPhysicsFixture>>& Templates()
{
    static std::map<int, std::unique_ptr<CPhysicsFixture>> templates;
    return templates;
}
// Raised before use, so the first id is 1. Deleting templates, even all of them, does not lower
// it, so a stale id finds nothing instead of a newer template.
int g_templateCounter = 0;

// Gives the error texts a printable string even for a null instance or an object without a name,
// since the result goes straight to a %s.
const char* NameOf(const CInstance* instance)
{
    const char* name = instance != nullptr ? Object_Name(instance->m_objectIndex) : nullptr;
    return name != nullptr ? name : "<undefined>";
}

// Twice the largest triangle area over the points: zero for points that
// are all coincident or on one line.
float LargestTriangle(const std::vector<b2Vec2>& points)
{
    float best = 0.0f;
    const size_t n = points.size();
    // Cubic in the point count, which stays cheap because Physics_PolygonUsable has already
    // refused lists longer than the library's polygon limit.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                best = std::max(best, std::fabs(b2Cross(points[j] - points[i], points[k] - points[i])));
            }
    return best;
}

}  // namespace

// Tells whether b2PolygonShape::Set can build a polygon from the points, so that FinaliseShape can
// report an error where the library would assert. The thinned list is for this test alone; the
// caller hands its full list to the library.
bool Physics_PolygonUsable(const std::vector<b2Vec2>& points)
{
    if (points.size() < 3 || points.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
    std::vector<b2Vec2> kept;
    for (const b2Vec2& p : points) {
        if (!Physics_Finite(p.x, p.y)) return false;
        bool near = false;
        // The factors cancel to the slop squared: a point less than one slop (0.005 m by default)
        // from any kept point counts as the same corner. Unlike ChainPoints, this looks at every
        // kept point, as a polygon may come back near an earlier corner.
        for (const b2Vec2& k : kept) near = near || b2DistanceSquared(k, p) < 0.25f * b2_linearSlop * b2_linearSlop * 4.0f;
        if (!near) kept.push_back(p);
    }
    // Three distinct corners are not enough, as they may lie on one line. The limit is on twice
    // the area: legs of 0.01 m at a right angle give 0.0001 and pass, while points in a row give
    // about 0 and fail.
    return kept.size() >= 3 && LargestTriangle(kept) > 1e-5f;
}

namespace {

// Points in order with those closer than the library's slop to the one kept
// before them dropped.
std::vector<b2Vec2> ChainPoints(const std::vector<b2Vec2>& points, bool closed)
{
    std::vector<b2Vec2> kept;
    for (const b2Vec2& p : points) {
        // The limit is twice the slop, 0.01 m by default, measured from the last kept point and
        // not from the last one read. With x at 0, 0.006 and 0.012, the second is dropped and the
        // third kept, so a run of tiny steps still leaves points behind.
        if (!kept.empty() && b2DistanceSquared(kept.back(), p) <= b2_linearSlop * b2_linearSlop * 4.0f) continue;
        kept.push_back(p);
    }
    if (closed) {
        // A loop joins its last point to its first by itself, so a closing point that repeats the
        // first would make an edge of almost no length. At least one point stays; the caller
        // checks whether enough are left.
        while (kept.size() > 1 && b2DistanceSquared(kept.front(), kept.back()) <= b2_linearSlop * b2_linearSlop * 4.0f) {
            kept.pop_back();
        }
    }
    return kept;
}

// SetTransform does not wake a sleeping body, and the velocity calls wake it only for a nonzero
// value, so the setters below call this themselves.
void Wake(b2Body* body)
{
    // SetAwake(true) also restarts the sleep time.
    body->SetAwake(true);
}

}  // namespace

// ---------------------------------------------------------------------------
// Templates

CPhysicsFixture* PhysicsFixture_Create()
{
    auto fixture = std::make_unique<CPhysicsFixture>();
    fixture->m_id = ++g_templateCounter;
    // Taken before the move, which leaves the local pointer empty.
    CPhysicsFixture* made = fixture.get();
    Templates()[made->m_id] = std::move(fixture);
    return made;
}

// Null for an id that was not given out or whose template has been deleted.
CPhysicsFixture* PhysicsFixture_Find(int id)
{
    auto it = Templates().find(id);
    return it != Templates().end() ? it->second.get() : nullptr;
}

// Frees the template, so pointers to it end here. Bodies made from it are unaffected: the library
// cloned the shape when the fixture was created, and the material was copied. False when the id is
// unknown.
bool PhysicsFixture_Delete(int id) { return Templates().erase(id) != 0; }

void PhysicsFixture_DeleteAll() { Templates().clear(); }

namespace {

// Each shape setter starts here, so a template can change shape without keeping old points.
// Radius, half sizes, edge ends and the closed flag may stay stale, because FinaliseShape reads
// each only for the shape whose setter writes it. Material and damping are kept.
void ClearShape(CPhysicsFixture& f)
{
    f.m_shape = CPhysicsFixture::Shape::None;
    f.m_points.clear();
    f.m_pointCapacity = 0;
    f.m_hasPointList = false;
}

}  // namespace

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape(*this);
    m_shape = Shape::Circle;
    // Kept as given, in metres. A mirrored instance can bring a negative value; FinaliseShape
    // takes its absolute value.
    m_radius = radius;
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape(*this);
    m_shape = Shape::Box;
    m_half = b2Vec2(halfWidth, halfHeight);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape(*this);
    m_shape = Shape::Edge;
    m_edge[0] = b2Vec2(x1, y1);
    m_edge[1] = b2Vec2(x2, y2);
    // A copy for the point list; FinaliseShape builds the edge from m_edge, and AddPoint refuses
    // further points for this shape.
    m_points = {m_edge[0], m_edge[1]};
    m_pointCapacity = 2;
    m_hasPointList = true;
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape(*this);
    m_shape = Shape::Polygon;
    // AddPoint limits a polygon by the library's vertex maximum, not by this number.
    m_pointCapacity = 8;
    m_hasPointList = true;
}

void CPhysicsFixture::SetChainShape(bool closed)
{
    ClearShape(*this);
    m_shape = Shape::Chain;
    m_chainClosed = closed;
    m_pointCapacity = 8;
    m_hasPointList = true;
}

// Points are in metres and in outline order. Circles, boxes, edges and templates without a shape
// refuse them.
bool CPhysicsFixture::AddPoint(float x, float y)
{
    if (m_shape == Shape::Polygon) {
        if (static_cast<int>(m_points.size()) >= b2_maxPolygonVertices) return false;
        m_points.emplace_back(x, y);
        // The point is already stored when the check runs. As the check follows every point, the
        // outline must be convex and clockwise at each stage from the third point on, not just
        // when finished.
        return CheckConvex();
    }
    if (m_shape == Shape::Chain) {
        // The vector manages its own memory, so this is only a count kept beside it, going 8, 12,
        // 18, 27 as points arrive. Chains have no upper limit here.
        if (static_cast<int>(m_points.size()) >= m_pointCapacity) m_pointCapacity = m_pointCapacity * 3 / 2;
        m_points.emplace_back(x, y);
        return true;
    }
    return false;
}

// Takes each edge in turn, the closing one included, and asks that every other point lie on its
// inner side. That catches dents and the wrong winding with one test.
bool CPhysicsFixture::CheckConvex()
{
    const int count = static_cast<int>(m_points.size());
    // One or two points have no winding yet.
    if (count <= 2) return true;
    for (int i = 0; i < count; ++i) {
        const int n = (i + 1) % count;
        const b2Vec2 pi = m_points[static_cast<size_t>(i)], pn = m_points[static_cast<size_t>(n)];
        for (int j = 0; j < count; ++j) {
            if (j == i || j == n) continue;
            const b2Vec2 pj = m_points[static_cast<size_t>(j)];
            // The cross product of the edge with the line to the third point; with y pointing
            // down, positive means clockwise on screen. For (0,0), (1,0), (1,1) the first edge
            // gives 1 and passes; in the order (0,0), (1,1), (1,0) it gives -1 and fails.
            const float c = (pj.y - pi.y) * (pn.x - pi.x) - (pj.x - pi.x) * (pn.y - pi.y);
            // The small negative margin lets points on a straight side through despite rounding.
            if (c <= -0.00001f) {
                VM_RuntimeError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", m_id);
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Binding

namespace {

// The library shape of a template, made ready for binding; null when the
// template has none or the library could not use it (reported).
std::unique_ptr<b2Shape> FinaliseShape(const CPhysicsFixture& f, const CInstance* instance, bool& reported)
{
    // Tells BindFixture whether the user has already been shown an error, so that one failure does
    // not raise two.
    reported = false;
    char text[512];
    switch (f.m_shape) {
    case CPhysicsFixture::Shape::None:
        return nullptr;
    case CPhysicsFixture::Shape::Circle: {
        auto circle = std::make_unique<b2CircleShape>();
        circle->m_radius = Physics_Finite(f.m_radius) ? std::fabs(f.m_radius) : 0.0f;
        return circle;
    }
    case CPhysicsFixture::Shape::Box: {
        // A box without area has no mass to give; the library's slop is the
        // smallest half size it takes.
        const float least = b2_linearSlop * 0.5f;
        // With the default slop the least half size is 0.0025 m. A negative size, as from
        // mirroring, turns positive, and a NaN or infinite one falls back to the least.
        const float hx = Physics_Finite(f.m_half.x) ? std::max(std::fabs(f.m_half.x), least) : least;
        const float hy = Physics_Finite(f.m_half.y) ? std::max(std::fabs(f.m_half.y), least) : least;
        auto box = std::make_unique<b2PolygonShape>();
        box->SetAsBox(hx, hy);
        return box;
    }
    case CPhysicsFixture::Shape::Edge: {
        auto edge = std::make_unique<b2EdgeShape>();
        edge->SetTwoSided(f.m_edge[0], f.m_edge[1]);
        return edge;
    }
    case CPhysicsFixture::Shape::Polygon: {
        // Points on one line (or all in one place) make no polygon.
        if (!Physics_PolygonUsable(f.m_points)) {
            std::snprintf(text, sizeof text, "Too few vertices in polygon shape fixture for %s", NameOf(instance));
            Runtime_Error(text, true);
            reported = true;
            return nullptr;
        }
        auto polygon = std::make_unique<b2PolygonShape>();
        // The skin round the polygon, in metres. Set works out hull, normals and centroid but
        // leaves the radius alone, so it can be given first.
        polygon->m_radius = 0.01f;
        polygon->Set(f.m_points.data(), static_cast<int32>(f.m_points.size()));
        return polygon;
    }
    case CPhysicsFixture::Shape::Chain: {
        bool finite = true;
        for (const b2Vec2& p : f.m_points) finite = finite && Physics_Finite(p.x, p.y);
        // Non-finite points do no harm in the thinning, and the test below then refuses the whole
        // chain. That refusal is silent: reported stays false, and BindFixture shows a message
        // only for a template without a shape.
        const std::vector<b2Vec2> points = ChainPoints(f.m_points, f.m_chainClosed);
        // A chain needs two points, a loop three.
        if (!finite || points.size() < (f.m_chainClosed ? 3u : 2u)) return nullptr;
        auto chain = std::make_unique<b2ChainShape>();
        if (f.m_chainClosed) {
            chain->CreateLoop(points.data(), static_cast<int32>(points.size()));
        } else {
            // An open chain needs a neighbour beyond each end for smooth collision there. Each end
            // segment is continued in a straight line: from (0,0) and (1,0) the point before is
            // (-1,0). The size test above guarantees that points[1] exists.
            const b2Vec2 before = points.front() + (points.front() - points[1]);
            const b2Vec2 after = points.back() + (points.back() - points[points.size() - 2]);
            chain->CreateChain(points.data(), static_cast<int32>(points.size()), before, after);
        }
        return chain;
    }
    }
    return nullptr;
}

// Turns an offset by a library angle in radians: (10, 0) at a quarter turn gives (0, 10).
b2Vec2 RotateOffset(float ox, float oy, float a)
{
    // Besides saving work, this keeps a zero offset exactly zero when the angle is not finite,
    // where the products below would be NaN.
    if (ox == 0.0f && oy == 0.0f) return b2Vec2(0.0f, 0.0f);
    const float c = std::cos(a), s = std::sin(a);
    return b2Vec2(ox * c - oy * s, ox * s + oy * c);
}

}  // namespace

// Works in three stages: the template's shape and material become a library fixture definition,
// the fixture joins the instance's body, and the body is made first if there is none. The id
// returned counts within that body. On failure it returns -1 with the instance unchanged.
int CPhysicsWorld::BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY)
{
    bool reported = false;
    std::unique_ptr<b2Shape> shape = FinaliseShape(*fixture, instance, reported);
    if (shape == nullptr) {
        if (!reported && fixture->m_shape == CPhysicsFixture::Shape::None) {
            char text[512];
            std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", NameOf(instance));
            Show_Error(text, true);
        }
        return -1;
    }
    // The category and mask come from the object's slot in this world; of the template's own
    // filter only the group is used. A negative slot gives zero for both.
    const int slot = GetCategory(instance->m_objectIndex);
    auto data = std::make_unique<PhysicsFixtureData>();
    data->filter.category = slot >= 0 ? m_categories[slot].category : 0;
    data->filter.mask = slot >= 0 ? m_categories[slot].mask : 0;
    data->filter.group = fixture->m_filter.group;

    b2FixtureDef definition;
    // CreateFixture clones the shape, so the local one may be freed on return.
    definition.shape = shape.get();
    definition.friction = Physics_Finite(fixture->m_friction) ? fixture->m_friction : 0.2f;
    definition.restitution = Physics_Finite(fixture->m_restitution) ? fixture->m_restitution : 0.0f;
    // A negative density becomes 0, and on a first binding that also decides the body type below.
    definition.density = Physics_Finite(fixture->m_density) ? std::max(fixture->m_density, 0.0f) : 0.0f;
    definition.isSensor = fixture->m_sensor;
    // The address stays right after data is moved into the fixture table, because moving a
    // unique_ptr does not move what it points at.
    definition.userData.pointer = reinterpret_cast<uintptr_t>(data.get());

    // With a body already there, the template's damping, kinematic and awake settings and the
    // offset are not used, and the body type stays. A dense fixture added to a static body leaves
    // it static.
    if (CPhysicsObject* object = instance->m_physicsObject; object != nullptr && object->m_body != nullptr) {
        b2Fixture* made = object->m_body->CreateFixture(&definition);
        return object->AddFixture(made, std::move(data));
    }

    // image_angle runs the opposite way to the library's angle, hence the minus: 90 degrees
    // becomes about -1.571 radians.
    const float angle = -instance->m_imageAngle * PHYSICS_PI / 180.0f;
    const b2Vec2 offset = RotateOffset(offsetX, offsetY, angle);
    b2BodyDef body;
    // Density wins over the kinematic flag, which matters only for a template of zero density.
    if (definition.density > 0.0f) body.type = b2_dynamicBody;
    else body.type = fixture->m_kinematic ? b2_kinematicBody : b2_staticBody;
    body.angle = Physics_Finite(angle) ? angle : 0.0f;
    // The offset is in pixels, so it is taken off before scaling. An instance at (100, 50) with
    // offset (-16, -16), no rotation and scale 0.1 puts the body at (11.6, 6.6).
    body.position = b2Vec2((instance->m_x - offset.x) * m_scale, (instance->m_y - offset.y) * m_scale);
    // The library asserts on a position that is not finite.
    if (!Physics_Finite(body.position.x, body.position.y)) body.position = b2Vec2(0.0f, 0.0f);
    body.linearDamping = Physics_Finite(fixture->m_linearDamping) ? fixture->m_linearDamping : 0.0f;
    body.angularDamping = Physics_Finite(fixture->m_angularDamping) ? fixture->m_angularDamping : 0.0f;
    body.allowSleep = true;
    body.awake = fixture->m_awake;
    body.userData.pointer = reinterpret_cast<uintptr_t>(instance);

    // Held by the instance through m_physicsObject until Physics_DestroyInstanceBody deletes it.
    auto* object = new CPhysicsObject();
    object->m_world = this;
    object->m_body = m_world->CreateBody(&body);
    object->m_offsetX = offsetX;
    object->m_offsetY = offsetY;
    // Starting from the body's own position means no movement is on record before its first step.
    object->m_previousX = object->m_body->GetPosition().x;
    object->m_previousY = object->m_body->GetPosition().y;
    object->m_categorySlot = slot;
    instance->m_physicsObject = object;
    b2Fixture* made = object->m_body->CreateFixture(&definition);
    const int id = object->AddFixture(made, std::move(data));
    RefreshFilters();
    return id;
}

// ---------------------------------------------------------------------------
// The physics object

int CPhysicsObject::AddFixture(b2Fixture* fixture, std::unique_ptr<PhysicsFixtureData> data)
{
    // Ids start at 0 for each body and are not reused, since RemoveFixture leaves the counter
    // alone. After a removal it is therefore more than the number of fixtures held.
    const int id = m_fixtureCount++;
    data->owner = this;
    data->id = id;
    Fixture& entry = m_fixtures[id];
    entry.fixture = fixture;
    entry.data = std::move(data);
    return id;
}

b2Fixture* CPhysicsObject::FindFixture(int id) const
{
    auto it = m_fixtures.find(id);
    return it != m_fixtures.end() ? it->second.fixture : nullptr;
}

// Order matters: recorded contacts drop the fixture first, then the library destroys it, and the
// table entry goes last. Destroying a touching fixture can call the contact listener, and the
// fixture's user data points into that entry. The body remains even without fixtures.
bool CPhysicsObject::RemoveFixture(int id)
{
    auto it = m_fixtures.find(id);
    if (it == m_fixtures.end() || it->second.fixture == nullptr || m_body == nullptr) return false;
    if (CPhysicsWorld* world = Physics_CurrentWorld()) world->ForgetFixture(it->second.fixture);
    // When both are the same world, the second call finds nothing left to clear.
    if (m_world != nullptr) m_world->ForgetFixture(it->second.fixture);
    m_body->DestroyFixture(it->second.fixture);
    m_fixtures.erase(it);
    return true;
}

// An unknown id reads as 0, here and in the two getters below, so a caller cannot tell it from a
// real zero.
float CPhysicsObject::GetFixtureFriction(int id) const
{
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetFixtureDensity(int id) const
{
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFixtureRestitution(int id) const
{
    const b2Fixture* f = FindFixture(id);
    return f != nullptr ? f->GetRestitution() : 0.0f;
}
void CPhysicsObject::SetFixtureFriction(int id, float value)
{
    // The library mixes friction into a contact when that contact begins, so pairs already
    // touching keep the old value. Restitution below behaves the same way.
    if (b2Fixture* f = FindFixture(id); f != nullptr && Physics_Finite(value)) f->SetFriction(value);
}
void CPhysicsObject::SetFixtureRestitution(int id, float value)
{
    if (b2Fixture* f = FindFixture(id); f != nullptr && Physics_Finite(value)) f->SetRestitution(value);
}
void CPhysicsObject::SetFixtureDensity(int id, float value)
{
    b2Fixture* f = FindFixture(id);
    // The library takes no negative density.
    if (f == nullptr || !Physics_Finite(value) || value < 0.0f) return;
    f->SetDensity(value);
    // SetDensity alone leaves the body's mass as it was. Recomputing it from the fixtures also
    // replaces values set through SetMassProperties.
    m_body->ResetMassData();
}

namespace {

// Forces and impulses act on dynamic bodies alone; this also covers an object whose body is gone.
bool Dynamic(const b2Body* body) { return body != nullptr && body->GetType() == b2_dynamicBody; }

}  // namespace

// Point and force are in world axes, the point in metres. A force gathers until the next world
// step, and one applied off the centre of mass also turns the body.
void CPhysicsObject::ApplyForce(float px, float py, float fx, float fy)
{
    if (!Dynamic(m_body) || !Physics_Finite(px, py, fx, fy)) return;
    m_body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}

// Unlike a force, this changes the velocity at once, whatever the step length.
void CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy)
{
    if (!Dynamic(m_body) || !Physics_Finite(px, py, ix, iy)) return;
    m_body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
}

void CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy)
{
    if (!Dynamic(m_body) || !Physics_Finite(px, py, fx, fy)) return;
    // Both the force and its point are given in the body's frame. On a body turned by a library
    // angle of 90 degrees, a local force of (1, 0) pushes along world (0, 1).
    m_body->ApplyForce(m_body->GetWorldVector(b2Vec2(fx, fy)), m_body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy)
{
    if (!Dynamic(m_body) || !Physics_Finite(px, py, ix, iy)) return;
    m_body->ApplyLinearImpulse(m_body->GetWorldVector(b2Vec2(ix, iy)), m_body->GetWorldPoint(b2Vec2(px, py)), true);
}

void CPhysicsObject::ApplyTorque(float torque)
{
    if (!Dynamic(m_body) || !Physics_Finite(torque)) return;
    m_body->ApplyTorque(torque, true);
}

void CPhysicsObject::ApplyAngularImpulse(float impulse)
{
    if (!Dynamic(m_body) || !Physics_Finite(impulse)) return;
    m_body->ApplyAngularImpulse(impulse, true);
}

// The centre is in the body's own coordinates and the inertia is about the body's origin, not the
// centre of mass. The library ignores the call for bodies that are not dynamic.
void CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia)
{
    if (m_body == nullptr || !Physics_Finite(mass, cx, cy, inertia)) return;
    b2MassData data;
    data.mass = mass;
    data.center = b2Vec2(cx, cy);
    // The inertia about the centre must stay positive for the library; one
    // that would not is taken as none (the rotation is then fixed).
    const float effectiveMass = mass > 0.0f ? mass : 1.0f;
    // Mirrors the library's shift of the inertia to the centre, which treats a mass of zero or
    // less as 1. With mass 2 and centre (1, 0) the shift takes off 2: an inertia of 3 is kept, one
    // of 2 becomes 0.
    data.I = inertia - effectiveMass * b2Dot(data.center, data.center) > 0.0f ? inertia : 0.0f;
    m_body->SetMassData(&data);
}

void CPhysicsObject::SetPosition(float x, float y)
{
    if (m_body == nullptr || !Physics_Finite(x, y)) return;
    // x and y are metres, and the angle is passed back unchanged because SetTransform sets both
    // together.
    m_body->SetTransform(b2Vec2(x, y), m_body->GetAngle());
    Wake(m_body);
}

void CPhysicsObject::SetRotation(float degrees)
{
    if (m_body == nullptr || !Physics_Finite(degrees)) return;
    // Degrees in the library's direction: there is no sign change here, unlike in BindFixture, so
    // a caller starting from image_angle has to negate it.
    m_body->SetTransform(m_body->GetPosition(), degrees * PHYSICS_PI / 180.0f);
    Wake(m_body);
}

void CPhysicsObject::SetLinearVelocity(float vx, float vy)
{
    if (m_body == nullptr || !Physics_Finite(vx, vy)) return;
    // A static body cannot move, so a nonzero velocity makes it kinematic. The change lasts:
    // setting the velocity back to zero does not make it static again.
    if (vx * vx + vy * vy > 0.0f && m_body->GetType() == b2_staticBody) m_body->SetType(b2_kinematicBody);
    if (m_body->GetType() != b2_staticBody) m_body->SetLinearVelocity(b2Vec2(vx, vy));
    Wake(m_body);
}

void CPhysicsObject::SetAngularVelocity(float degreesPerSecond)
{
    if (m_body == nullptr || !Physics_Finite(degreesPerSecond)) return;
    // Spin does not convert a static body as SetLinearVelocity does; there the value is dropped.
    if (m_body->GetType() != b2_staticBody) m_body->SetAngularVelocity(degreesPerSecond * PHYSICS_PI / 180.0f);
    Wake(m_body);
}

// Joints go first, through their wrappers, so that no script-held id is left with a freed joint.
// The body follows, and the fixture data its user pointers refer to goes last. A second call finds
// no body and does nothing more.
void CPhysicsObject::Destroy()
{
    if (m_body != nullptr && m_world != nullptr) {
        // Collect first: deleting a joint changes the body's joint list.
        std::vector<int> joints;
        for (b2JointEdge* edge = m_body->GetJointList(); edge != nullptr; edge = edge->next) {
            if (const CPhysicsJoint* wrapper = PhysicsJoint_FindByJoint(edge->joint)) joints.push_back(wrapper->id);
        }
        for (int id : joints) m_world->DeleteJoint(id);
        m_world->DestroyBody(this);
    }
    m_body = nullptr;
    m_fixtures.clear();
}

void CPhysicsWorld::DestroyBody(CPhysicsObject* object)
{
    if (object->m_body == nullptr) return;
    // Must come before the library call, which frees the fixtures that recorded contacts may still
    // point at.
    for (b2Fixture* f = object->m_body->GetFixtureList(); f != nullptr; f = f->GetNext()) ForgetFixture(f);
    // A wrapper-less joint (none are made) would die with the body too.
    m_world->DestroyBody(object->m_body);
    object->m_body = nullptr;
}

void CPhysicsWorld::ForgetFixture(const b2Fixture* fixture)
{
    m_contacts.ForgetFixture(fixture);
    // The current contact is held apart from the stack, so it needs its own clearing. Code that
    // reads it has to expect null on either side.
    if (m_hasCurrent) {
        if (m_current.fixtureA == fixture) m_current.fixtureA = nullptr;
        if (m_current.fixtureB == fixture) m_current.fixtureB = nullptr;
    }
}

// Asks whether a's fixtures would touch b's if a's body stood at (x, y) in metres, turned by angle
// in radians; b is tested where it is. No body is moved, and collision filters and sensor flags
// play no part.
bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle)
{
    if (a->m_physicsObject == nullptr || b->m_physicsObject == nullptr) return false;
    const b2Body* bodyA = a->m_physicsObject->m_body;
    const b2Body* bodyB = b->m_physicsObject->m_body;
    if (bodyA == nullptr || bodyB == nullptr || !Physics_Finite(x, y, angle)) return false;
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    for (const b2Fixture* fa = bodyA->GetFixtureList(); fa != nullptr; fa = fa->GetNext()) {
        for (const b2Fixture* fb = bodyB->GetFixtureList(); fb != nullptr; fb = fb->GetNext()) {
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, placed, bodyB->GetTransform())) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Instances

void Physics_DestroyInstanceBody(CInstance* instance)
{
    CPhysicsObject* object = instance->m_physicsObject;
    if (object == nullptr) return;
    // CPhysicsObject has no destructor that releases its body, so deleting it without this would
    // leave the body in the world with a user pointer to the instance.
    object->Destroy();
    delete object;
    instance->m_physicsObject = nullptr;
}

void Physics_CreateInstanceFixture(CInstance* instance, CRoom* room)
{
    CObject* object = instance->m_object;
    // The room must already own its world; creating the world later does not give this instance a
    // body by itself.
    if (object == nullptr || !object->m_usesPhysics || room == nullptr || room->m_physicsWorld == nullptr) return;
    if (Sprite_Data(instance->m_spriteIndex) == nullptr) return;
    CPhysicsWorld* world = room->m_physicsWorld.get();
    const float k = world->m_scale;
    // A throwaway template: filled from the object's physics block, bound once and deleted at the
    // end. Each call therefore uses up one template id.
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    float offsetX = 0.0f, offsetY = 0.0f;
    char text[512];
    const char* name = object->m_name != nullptr ? object->m_name : "<undefined>";
    const std::vector<ObjectShapePoint>& points = object->m_shapePoints;
    // Kind 0 is a circle: the first point is its centre in pixels from the instance's origin, and
    // the second point's x is the radius. Other kinds are read as a polygon outline.
    if (object->m_shapeKind == 0) {
        if (points.size() < 2) {
            std::snprintf(text, sizeof text, "Corrupt shape data for %s\n", name);
            Show_Error(text, false);
        }
        float scale = instance->m_imageXScale;
        if (std::fabs(instance->m_imageXScale - instance->m_imageYScale) >= 0.0001f) {
            std::snprintf(text, sizeof text, "Image scale for physics object using circle collision should not vary across axes: %s\n",
                          name);
            Show_Error(text, false);
            // A circle cannot be stretched, so unequal scales are reported and both dropped:
            // scales of 1 and 2 give a circle at scale 1.
            scale = 1.0f;
        }
        if (!points.empty()) {
            // The negated centre, so that BindFixture, which subtracts the offset, puts the body's
            // origin on the circle's centre. A centre of (16, 16) at scale 2 gives (-32, -32), in
            // pixels, while the radius below is in metres: 16 at scale 2 and 0.1 metres per pixel
            // is 3.2.
            offsetX = -points[0].x * scale;
            offsetY = -points[0].y * scale;
        }
        fixture->SetCircleShape(points.size() >= 2 ? points[1].x * k * scale : 0.0f);
    } else {
        fixture->SetPolygonShape();
        const float sx = instance->m_imageXScale, sy = instance->m_imageYScale;
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i) {
            // Mirroring along one axis reverses the winding, which CheckConvex would reject, so
            // the points are then read backwards. Two negative scales amount to a half turn and
            // keep the order.
            const ObjectShapePoint& p = sx * sy >= 0.0f ? points[i] : points[n - 1 - i];
            fixture->AddPoint(p.x * k * sx, p.y * k * sy);
        }
    }
    fixture->m_linearDamping = object->m_linearDamping;
    fixture->m_angularDamping = object->m_angularDamping;
    fixture->m_friction = object->m_friction;
    fixture->m_restitution = object->m_restitution;
    fixture->m_density = object->m_density;
    fixture->m_sensor = object->m_sensor;
    // Narrowed to the signed 16 bits the filter holds.
    fixture->m_filter.group = static_cast<int16_t>(object->m_collisionGroup);
    fixture->m_awake = object->m_awake;
    if (object->m_kinematic) fixture->m_kinematic = true;
    world->BindFixture(fixture, instance, offsetX, offsetY);
    // Safe to drop at this point, as the body has its own copies. If binding failed, the instance
    // simply stays without a body.
    PhysicsFixture_Delete(fixture->m_id);
}
