// The world: its creation and settings, the step that replaces the motion
// stage, the contacts recorded during the library's steps and the collision
// events made from them afterwards, and the collision categories that decide
// which fixtures meet.

#include <cmath>
#include <cstdio>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/frame_clock.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/physics/physics_particles.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"

// Records the contacts the step's collision events come from: sensors when
// they begin touching, solid contacts whenever they are solved.
class CPhysicsWorld::Listener : public b2ContactListener {
public:
    explicit Listener(CPhysicsWorld* world) : m_owner(world) {}
    void BeginContact(b2Contact* contact) override
    {
        // The library never solves sensor contacts, so PostSolve would not see them and they have
        // to be caught here. Solid contacts are left to PostSolve, or their first touch would be
        // stored twice.
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) m_owner->m_contacts.Add(contact);
    }
    // This runs again in each library step that solves the contact, so a resting pair keeps
    // producing collision events, while a sensor is recorded once when the touch begins.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { m_owner->m_contacts.Add(contact); }

private:
    CPhysicsWorld* m_owner;
};

// The library's filter rule over the 32-bit filters of our fixture records.
class CPhysicsWorld::Filter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
    {
        const PhysicsFixtureData* da = Physics_FixtureData(a);
        const PhysicsFixtureData* db = Physics_FixtureData(b);
        // A fixture without a record of ours has no 32-bit filter to compare, so the pair falls
        // back to the library's own filter data.
        if (da == nullptr || db == nullptr) return b2ContactFilter::ShouldCollide(a, b);
        return Physics_FiltersMeet(da->filter, db->filter);
    }
};

bool Physics_FiltersMeet(const PhysicsFilter& a, const PhysicsFilter& b)
{
    // A shared non-zero group settles the matter before the masks: positive always meets, negative
    // never does. Otherwise both sides must agree: category 1 with mask 2 meets category 2 with
    // mask 1, but not category 2 with mask 0.
    if (a.group == b.group && a.group != 0) return a.group > 0;
    return (a.mask & b.category) != 0 && (a.category & b.mask) != 0;
}

PhysicsFixtureData* Physics_FixtureData(const b2Fixture* fixture)
{
    // The user data holds the record's address as an integer, and zero comes back as null. The
    // const_cast is there because the library's GetUserData is not a const method.
    return reinterpret_cast<PhysicsFixtureData*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
}

CInstance* Physics_BodyInstance(const b2Body* body)
{
    return body != nullptr ? reinterpret_cast<CInstance*>(const_cast<b2Body*>(body)->GetUserData().pointer) : nullptr;
}

// ---------------------------------------------------------------------------
// Contact stack

void CPhysicsContactStack::Add(b2Contact* contact)
{
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    // The world points are worked out now, from the transforms of this moment. Events run after
    // the last step, when the bodies may have moved and the library may have reused the contact,
    // so copies are kept and not the pointer.
    world.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                     b->GetBody()->GetTransform(), b->GetShape()->m_radius);
    auto store = [&](CPhysicsContact& entry, int at) {
        entry.manifolds[at] = *contact->GetManifold();
        entry.worldManifolds[at].normal = world.normal;
        entry.worldManifolds[at].points[0] = world.points[0];
        entry.worldManifolds[at].points[1] = world.points[1];
    };
    for (int i = 0; i < m_count; ++i) {
        CPhysicsContact& entry = m_entries[static_cast<size_t>(i)];
        // A pair of fixtures has one entry, whichever way round it is reported. Later reports in
        // the same frame add manifolds to it, so several library steps still lead to one pair of
        // events.
        if ((entry.fixtureA == a && entry.fixtureB == b) || (entry.fixtureA == b && entry.fixtureB == a)) {
            if (entry.manifoldCount >= PHYSICS_MANIFOLDS_PER_CONTACT) {
                DebugConsole->Output("WARNING: Too many manifolds in collision\n");
                return;
            }
            store(entry, entry.manifoldCount++);
            return;
        }
    }
    // The array grows by ten entries when full and is not shrunk by Pop. The reference below must
    // be taken after the resize, which can move the entries.
    if (m_count == Capacity()) m_entries.resize(m_entries.size() + 10);
    CPhysicsContact& entry = m_entries[static_cast<size_t>(m_count++)];
    entry.manifoldCount = 1;
    entry.fixtureA = a;
    entry.fixtureB = b;
    store(entry, 0);
}

bool CPhysicsContactStack::Pop(CPhysicsContact& out)
{
    if (m_count == 0) return false;
    // The newest entry comes off first. It is copied out, so the slot can be reused by a later
    // Add.
    out = m_entries[static_cast<size_t>(--m_count)];
    return true;
}

void CPhysicsContactStack::ForgetFixture(const b2Fixture* fixture)
{
    // The entry stays in place with a null fixture, which keeps the count and order intact.
    // DispatchCollisions later skips entries that lack either fixture.
    for (int i = 0; i < m_count; ++i) {
        CPhysicsContact& entry = m_entries[static_cast<size_t>(i)];
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Creation and settings

CPhysicsWorld::CPhysicsWorld(float scale, int updateSpeed)
    : m_scale(scale), m_updateSpeed(updateSpeed), m_world(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f)))
{
    Setup();
}

// Copies the settings only: scale, update speed, iterations and gravity. Bodies, joints, recorded
// contacts and categories are not carried over, since the new object gets its own empty library
// world.
CPhysicsWorld::CPhysicsWorld(const CPhysicsWorld& other)
    : m_scale(other.m_scale),
      m_updateSpeed(other.m_updateSpeed),
      m_iterations(other.m_iterations),
      m_world(std::make_unique<b2World>(other.m_world->GetGravity()))
{
    Setup();
}

void CPhysicsWorld::Setup()
{
    m_paused = false;
    m_hasCurrent = false;
    // The library stores plain pointers to the listener, filter and debug renderer. Members own
    // these objects, and they must stay alive for as long as the library world can call them.
    m_listener = std::make_unique<Listener>(this);
    m_world->SetContactListener(m_listener.get());
    m_filter = std::make_unique<Filter>();
    m_world->SetContactFilter(m_filter.get());
    for (Category& c : m_categories) c = Category{};
    m_debugRender = std::make_unique<CPhysicsDebugRender>(this);
    m_world->SetDebugDraw(m_debugRender.get());
    m_particles = std::make_unique<CPhysicsParticles>(this);
}

CPhysicsWorld::~CPhysicsWorld()
{
    m_world->SetContactListener(nullptr);
    // Every instance with a body here loses it; the bodies and their joints
    // die with the library world below.
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        // An instance may by now hold a different body, or none. The physics object is deleted
        // only if it still refers to the body being visited.
        if (instance == nullptr || instance->m_physicsObject == nullptr || instance->m_physicsObject->m_body != body) continue;
        CPhysicsObject* object = instance->m_physicsObject;
        // The body and fixture references are emptied before the delete, so the object's
        // destructor finds none to act on while this loop is still walking the body list.
        object->m_body = nullptr;
        object->m_fixtures.clear();
        delete object;
        instance->m_physicsObject = nullptr;
    }
    for (int id : PhysicsJoint_Ids()) {
        CPhysicsJoint* joint = PhysicsJoint_Find(id);
        // Joint records are kept outside the world and cover other worlds too, so only those
        // belonging to this one are forgotten.
        if (joint != nullptr && joint->world == this) Physics_JointForget(id);
    }
    m_world->SetDebugDraw(nullptr);
    // Destroying the library world here, before the members are torn down, means the filter,
    // listener and debug renderer outlive it whatever their order of declaration.
    m_world.reset();
}

void CPhysicsWorld::SetGravity(float gx, float gy)
{
    m_world->SetGravity(b2Vec2(gx, gy));
    // A sleeping body does not take part in the simulation and would ignore the new pull, so
    // dynamic bodies are woken. With zero gravity there is nothing new to react to, and sleepers
    // are left asleep.
    if (gx == 0.0f && gy == 0.0f) return;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
    }
}

// ---------------------------------------------------------------------------
// The step

void CPhysicsWorld::Update(int roomSpeed, bool anyOnPath)
{
    // This also guards the division by roomSpeed below. Physics_RoomSpeed can answer 0, for
    // example when there is no room.
    if (roomSpeed <= 0) return;
    // Paths come before the pause test, so instances keep following them while the simulation is
    // paused.
    if (anyOnPath) UpdatePaths();
    if (m_paused) return;
    StorePreviousPositions();
    const float dt = 1.0f / static_cast<float>(m_updateSpeed);
    // t is the number of library steps in one frame, and may be fractional. With an update speed
    // of 60, a room speed of 30 gives 2 steps of 1/60 second; a room speed of 40 gives 1.5, a full
    // step and then a half one, 1/40 second in total.
    float t = static_cast<float>(m_updateSpeed) / static_cast<float>(roomSpeed);
    while (t > 0.0f) {
        const float step = t > 1.0f ? dt : t * dt;
        m_world->Step(step, m_iterations, m_iterations);
        m_particles->Step(step);
        t -= 1.0f;
    }
    m_world->ClearForces();
    // Instances are moved first so that collision events see the positions after the step. Events
    // wait until the stepping is over because the library does not allow bodies to be created or
    // destroyed during a step.
    UpdateInstancesFromBodies();
    DispatchCollisions();
}

void CPhysicsWorld::UpdatePaths()
{
    if (Run_Room == nullptr) return;
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr;) {
        // The next link is read before the path event runs, as that event may take this instance
        // out of the list.
        CInstance* next = instance->m_next;
        if (!instance->IsLive() || instance->Extra().m_pathIndex < 0) {
            instance = next;
            continue;
        }
        if (instance->AdvancePath()) Event_Perform(instance, instance, ev_other, 8);
        // Read after the event, which may have given the instance a physics object or taken it
        // away.
        CPhysicsObject* object = instance->m_physicsObject;
        // Dynamic bodies are left to the simulation. The others follow the path: the instance's
        // room position is multiplied by the scale to get library units.
        if (object != nullptr && object->m_body != nullptr && object->m_body->GetType() != b2_dynamicBody) {
            object->SetPosition(instance->m_x * m_scale, instance->m_y * m_scale);
        }
        instance = next;
    }
}

void CPhysicsWorld::StorePreviousPositions()
{
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        if (instance == nullptr || instance->m_physicsObject == nullptr) continue;
        instance->m_physicsObject->m_previousX = body->GetPosition().x;
        instance->m_physicsObject->m_previousY = body->GetPosition().y;
    }
}

void CPhysicsWorld::UpdateInstancesFromBodies()
{
    const float inverse = 1.0f / m_scale;
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        if (instance == nullptr || instance->m_physicsObject == nullptr) continue;
        const CPhysicsObject* object = instance->m_physicsObject;
        const float a = body->GetAngle();
        float ox = object->m_offsetX, oy = object->m_offsetY;
        // The offset is in room units and fixed to the body, so it is turned by the body's angle
        // and added after the scaling. An offset of (10, 0) at an angle of pi / 2 becomes (0, 10).
        if (ox != 0.0f || oy != 0.0f) {
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s, ry = ox * s + oy * c;
            ox = rx;
            oy = ry;
        }
        instance->SetPosition(body->GetPosition().x * inverse + ox, body->GetPosition().y * inverse + oy);
        // Image angles run the other way from body angles and are in degrees, so a body at pi / 2
        // gives -90.
        instance->SetImageAngle(-a * 180.0f / PHYSICS_PI);
    }
}

void CPhysicsWorld::DispatchCollisions()
{
    CPhysicsContact entry;
    while (m_contacts.Pop(entry)) {
        // Looks at m_current and not at the local entry, because the check is repeated after an
        // event has run and must see what that event did to the pair.
        auto usable = [this] {
            return m_current.fixtureA != nullptr && m_current.fixtureB != nullptr &&
                   m_current.fixtureA->GetBody() != nullptr && m_current.fixtureB->GetBody() != nullptr;
        };
        m_current = entry;
        // While this flag is set the collision point and normal variables have a contact to read.
        // It is cleared on both ways out of the loop body, so nothing stale can be read between
        // events.
        m_hasCurrent = true;
        if (!usable()) {
            m_hasCurrent = false;
            continue;
        }
        CInstance* a = Physics_BodyInstance(m_current.fixtureA->GetBody());
        CInstance* b = Physics_BodyInstance(m_current.fixtureB->GetBody());
        if (a != nullptr && b != nullptr) {
            // Each instance gets the event filed under the other's object index, with the other
            // instance as the second party.
            Event_Perform(a, b, ev_collision, b->m_objectIndex);
            // The first event may have removed either fixture (and with it,
            // perhaps, its instance): the pair's second event needs both.
            if (usable()) Event_Perform(b, a, ev_collision, a->m_objectIndex);
        }
        m_hasCurrent = false;
    }
}

// ---------------------------------------------------------------------------
// Collision points of the current contact

namespace {

// The manifold holding point n and n's index inside it; false when none.
bool FindPoint(const CPhysicsContact& contact, int n, int& manifold, int& point)
{
    // Points are numbered straight through the manifolds. With point counts 2 and 1, n = 2 is
    // point 0 of manifold 1, and n = 3 is not found.
    if (n < 0) return false;
    int first = 0;
    for (int i = 0; i < contact.manifoldCount; ++i) {
        const int count = contact.manifolds[i].pointCount;
        if (n < first + count) {
            manifold = i;
            point = n - first;
            return true;
        }
        first += count;
    }
    return false;
}

}  // namespace

// Only the two instances in the contact may read it. The fixtures are tested for null first
// because an event can remove one while the contact is still current.
static bool InCurrent(const CPhysicsContact* contact, const CInstance* instance)
{
    if (contact == nullptr || contact->fixtureA == nullptr || contact->fixtureB == nullptr) return false;
    return Physics_BodyInstance(contact->fixtureA->GetBody()) == instance ||
           Physics_BodyInstance(contact->fixtureB->GetBody()) == instance;
}

int CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const
{
    const CPhysicsContact* contact = CurrentContact();
    if (!InCurrent(contact, instance)) return 0;
    int count = 0;
    for (int i = 0; i < contact->manifoldCount; ++i) count += contact->manifolds[i].pointCount;
    return count;
}

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int n, float& x, float& y) const
{
    const CPhysicsContact* contact = CurrentContact();
    int manifold = 0, point = 0;
    if (!InCurrent(contact, instance) || !FindPoint(*contact, n, manifold, point)) return false;
    const float inverse = 1.0f / m_scale;
    x = contact->worldManifolds[manifold].points[point].x * inverse;
    y = contact->worldManifolds[manifold].points[point].y * inverse;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int n, float& x, float& y) const
{
    const CPhysicsContact* contact = CurrentContact();
    int manifold = 0, point = 0;
    if (!InCurrent(contact, instance) || !FindPoint(*contact, n, manifold, point)) return false;
    // The normal is a direction of unit length, so it is not scaled. Points of the same manifold
    // share it, and it runs from fixture A to fixture B whichever of the two instances asks.
    x = contact->worldManifolds[manifold].normal.x;
    y = contact->worldManifolds[manifold].normal.y;
    return true;
}

// ---------------------------------------------------------------------------
// Collision categories

namespace {

// The partners of every collision pair naming the object (-1 skipped;
// duplicates kept).
std::vector<int32_t> Partners(int32_t objectIndex)
{
    // The size of this list is what FindCategoryOwner compares, so dropping duplicates here would
    // change which objects share a category. An object paired with itself is listed once for that
    // pair.
    std::vector<int32_t> partners;
    for (const CollisionPair& pair : Object_Lists_CollisionPairs()) {
        int32_t partner = -1;
        if (pair.a == objectIndex) partner = pair.b;
        else if (pair.b == objectIndex) partner = pair.a;
        else continue;
        if (partner != -1) partners.push_back(partner);
    }
    return partners;
}

}  // namespace

int CPhysicsWorld::FindCategoryOwner(int32_t objectIndex, int partnerCount)
{
    // Climbs to the furthest ancestor reached through parents with the same number of partners, so
    // that a family shares one of the limited slots. With 3 partners for the child, 3 for its
    // parent and 2 for the grandparent, the parent is the owner. Only the counts are compared.
    int32_t current = objectIndex;
    // Bounded by the object count, so a parent loop cannot hold it.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        CObject* object = Object_Data(current);
        if (object == nullptr) break;
        CObject* parent = Object_Data(object->m_parentIndex);
        if (parent == nullptr || object->m_parentIndex == current) break;
        if (static_cast<int>(Partners(object->m_parentIndex).size()) != partnerCount) break;
        current = object->m_parentIndex;
    }
    return current;
}

int CPhysicsWorld::AssignCategory(int32_t owner)
{
    // The whole table is searched for the owner before a free slot is taken, so an owner never
    // gets two slots.
    for (int i = 0; i < PHYSICS_CATEGORY_SLOTS; ++i) {
        if (m_categories[i].object == owner) return i;
    }
    for (int i = 0; i < PHYSICS_CATEGORY_SLOTS; ++i) {
        if (m_categories[i].object != -1) continue;
        // Slot i stands for bit i of the 32-bit category. The mask starts empty, meaning it meets
        // nothing until GetCategory links partners.
        m_categories[i] = Category{owner, 1u << i, 0};
        return i;
    }
    const char* name = Object_Name(owner);
    char text[512];
    std::snprintf(text, sizeof text,
                  "Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
                  "overheads where possible.",
                  name != nullptr ? name : "<undefined>");
    Runtime_Error(text, false);
    return -1;
}

int CPhysicsWorld::GetCategory(int32_t objectIndex)
{
    const std::vector<int32_t> partners = Partners(objectIndex);
    // An object in no collision pair uses up no slot. RefreshFilters leaves the fixtures of bodies
    // with a negative slot as they are.
    if (partners.empty()) return -1;
    const int32_t owner = FindCategoryOwner(objectIndex, static_cast<int>(partners.size()));
    const int slot = AssignCategory(owner);
    if (slot < 0) return -1;
    // Links are written on both sides because Physics_FiltersMeet needs both masks to agree: slots
    // 0 and 2 gain mask bits 4 and 1. A partner without a slot is passed over for now. Fixtures
    // see the new masks once RefreshFilters has copied them.
    for (int32_t partner : partners) {
        for (int k = 0; k < PHYSICS_CATEGORY_SLOTS; ++k) {
            if (m_categories[k].object != partner) continue;
            m_categories[slot].mask |= m_categories[k].category;
            m_categories[k].mask |= m_categories[slot].category;
        }
    }
    return slot;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = m_world->GetBodyList(); body != nullptr; body = body->GetNext()) {
        CInstance* instance = Physics_BodyInstance(body);
        if (instance == nullptr || instance->m_physicsObject == nullptr) continue;
        const int slot = instance->m_physicsObject->m_categorySlot;
        if (slot < 0) continue;
        for (b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
            PhysicsFixtureData* data = Physics_FixtureData(fixture);
            if (data == nullptr) continue;
            data->filter.category = m_categories[slot].category;
            data->filter.mask = m_categories[slot].mask;
            // The library keeps its decision for pairs that already exist. Refilter makes it ask
            // the contact filter again, now with the values just written.
            fixture->Refilter();
        }
    }
}

// ---------------------------------------------------------------------------
// The current room's world

CPhysicsWorld* Physics_CurrentWorld() { return Run_Room != nullptr ? Run_Room->m_physicsWorld.get() : nullptr; }

int Physics_RoomSpeed()
{
    // The clock's rate is cut down to a whole number, so a rate below 1 becomes 0 and Update then
    // does nothing.
    if (GameData_Get().runtimeVersion2) return static_cast<int>(Timing_Source().GetFPS());
    return Run_Room != nullptr ? Run_Room->m_speed : 0;
}

// True means the room has a world, even if that world is paused and made no step.
bool PhysicsWorldUpdate(bool anyOnPath)
{
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) return false;
    world->Update(Physics_RoomSpeed(), anyOnPath);
    return true;
}

void Physics_Shutdown()
{
    PhysicsJoint_DeleteAll();
    PhysicsFixture_DeleteAll();
}
