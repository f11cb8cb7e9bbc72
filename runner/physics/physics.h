#pragma once
// Physics rooms: a room may own one world of rigid bodies (Box2D 2.4 under
// it). Instances get bodies by binding fixture templates (from their object's
// physics block or from the fixture built-ins), joints tie bodies together,
// and the world replaces the motion and collision stages of the step while
// the room has one.
//
// Units: library metres = room pixels x scale (the world's metres per pixel);
// the library's y axis is the room's (down); a body's library angle is the
// negated image_angle in radians.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

class CInstance;
class CRoom;
class CPhysicsObject;
class CPhysicsWorld;
class CPhysicsDebugRender;
class CPhysicsParticles;

inline constexpr float PHYSICS_PI = 3.1415927410125732f;
inline constexpr int PHYSICS_CATEGORY_SLOTS = 32;
inline constexpr int PHYSICS_MANIFOLDS_PER_CONTACT = 8;

// The filter of one bound fixture: 32-bit category and mask bits (the
// library's own are 16 bits wide, so the world filters contacts itself) and
// the signed 16-bit group.
struct PhysicsFilter {
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;
};

// What a bound fixture's user data points at.
struct PhysicsFixtureData {
    PhysicsFilter filter;
    CPhysicsObject* owner = nullptr;
    int id = 0;
};

// One fixture pair's contacts recorded during a world update.
struct CPhysicsContact {
    struct WorldManifold {
        b2Vec2 normal{0.0f, 0.0f};
        b2Vec2 points[2]{};
    };
    int manifoldCount = 0;
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    b2Manifold manifolds[PHYSICS_MANIFOLDS_PER_CONTACT];
    WorldManifold worldManifolds[PHYSICS_MANIFOLDS_PER_CONTACT];
};

// The contacts of one update, one entry per fixture pair; reused from update
// to update (popping only lowers the count), growing 10 entries at a time.
class CPhysicsContactStack {
public:
    CPhysicsContactStack() { m_entries.resize(10); }
    void Add(b2Contact* contact);
    bool Pop(CPhysicsContact& out);
    // Entries holding the fixture get null in its place.
    void ForgetFixture(const b2Fixture* fixture);
    int Count() const { return m_count; }
    int Capacity() const { return static_cast<int>(m_entries.size()); }

private:
    std::vector<CPhysicsContact> m_entries;
    int m_count = 0;
};

// A fixture template: a shape and material, bound to instances later.
class CPhysicsFixture {
public:
    enum class Shape { None, Circle, Box, Edge, Polygon, Chain };

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    // False when the shape refuses the point; a polygon point that makes
    // the outline concave or anti-clockwise ends the game.
    bool AddPoint(float x, float y);
    bool CheckConvex();
    bool HasPointList() const { return m_hasPointList; }

    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_chainClosed = false;
    int m_id = 0;
    // The fixture definition's material.
    float m_friction = 0.2f;
    float m_restitution = 0.0f;
    float m_density = 0.0f;
    bool m_sensor = false;
    PhysicsFilter m_filter;

    Shape m_shape = Shape::None;
    float m_radius = 0.0f;
    b2Vec2 m_half{0.0f, 0.0f};
    b2Vec2 m_edge[2]{};
    std::vector<b2Vec2> m_points;  // metres
    int m_pointCapacity = 0;
    bool m_hasPointList = false;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int id);
bool PhysicsFixture_Delete(int id);
// Every template, at program end.
void PhysicsFixture_DeleteAll();

// A joint wrapper: the id scripts hold.
struct CPhysicsJoint {
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int id = 0;
    // The spring settings as scripts gave them (the library keeps stiffness
    // and damping); distance, wheel and weld joints.
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    // A rope's maximum length as given, metres.
    bool rope = false;

    void EnableMotor(bool enable);
    float GetValue(int field) const;
    void SetValue(int field, float value);
};

CPhysicsJoint* PhysicsJoint_Find(int id);
CPhysicsJoint* PhysicsJoint_FindByJoint(b2Joint* joint);
bool PhysicsJoint_Delete(CPhysicsWorld* world, int id);
// Every wrapper, at program end (their joints die with their worlds).
void PhysicsJoint_DeleteAll();
// The ids in use, ascending (tests and saved games).
std::vector<int> PhysicsJoint_Ids();

// The body of one instance and the fixtures bound to it.
class CPhysicsObject {
public:
    struct Fixture {
        b2Fixture* fixture = nullptr;
        std::unique_ptr<PhysicsFixtureData> data;
    };

    int AddFixture(b2Fixture* fixture, std::unique_ptr<PhysicsFixtureData> data);
    bool RemoveFixture(int id);
    b2Fixture* FindFixture(int id) const;
    float GetFixtureFriction(int id) const;
    float GetFixtureDensity(int id) const;
    float GetFixtureRestitution(int id) const;
    void SetFixtureFriction(int id, float value);
    void SetFixtureDensity(int id, float value);
    void SetFixtureRestitution(int id, float value);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);
    void SetMassProperties(float mass, float cx, float cy, float inertia);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    // Deletes the joints of the body and the body itself (in its world).
    void Destroy();
    void DrawDebug(float inverseScale);

    CPhysicsWorld* m_world = nullptr;
    b2Body* m_body = nullptr;
    float m_offsetX = 0.0f, m_offsetY = 0.0f;  // pixels
    float m_previousX = 0.0f, m_previousY = 0.0f;  // metres
    int m_categorySlot = -1;
    int m_fixtureCount = 0;
    std::map<int, Fixture> m_fixtures;
};

// One room's world.
class CPhysicsWorld {
public:
    struct Category {
        int32_t object = -1;
        uint32_t category = 0;
        uint32_t mask = 0;
    };

    CPhysicsWorld(float scale, int updateSpeed);
    // The settings and current gravity of another world; no bodies.
    explicit CPhysicsWorld(const CPhysicsWorld& other);
    ~CPhysicsWorld();
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    void SetGravity(float gx, float gy);
    // One game step's physics (the motion stage).
    void Update(int roomSpeed, bool anyOnPath);
    int GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int n, float& x, float& y) const;
    bool GetCollisionNormal(const CInstance* instance, int n, float& x, float& y) const;
    int GetCategory(int32_t objectIndex);
    void RefreshFilters();
    // The fixture id on the instance's body, or -1.
    int BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY);
    void DestroyBody(CPhysicsObject* object);
    // Recorded contacts (and the current one) holding the fixture forget it.
    void ForgetFixture(const b2Fixture* fixture);
    void DeleteJoint(int id);
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);
    void DrawDebug(uint32_t scriptFlags);

    // Joint creators: the new joint's id, or -1.
    int CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, bool collide);
    int CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by, float maxLength,
                        bool collide);
    int CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lower, float upper,
                            bool enableLimit, float maxMotorTorque, float motorSpeed, bool enableMotor, bool collide);
    int CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             float lower, float upper, bool enableLimit, float maxMotorForce, float motorSpeed,
                             bool enableMotor, bool collide);
    int CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float gax, float gay, float gbx, float gby, float lax,
                          float lay, float lbx, float lby, float ratio, bool collide);
    int CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                         bool enableMotor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                         bool collide);
    int CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceAngle, float frequency,
                        float dampingRatio, bool collide);
    int CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce, float maxTorque,
                            bool collide);
    int CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2, float ratio);

    b2World* Library() { return m_world.get(); }
    CPhysicsParticles& Particles() { return *m_particles; }
    const CPhysicsContact* CurrentContact() const { return m_hasCurrent ? &m_current : nullptr; }
    const Category& CategorySlot(int i) const { return m_categories[i]; }
    void SetCategorySlot(int i, const Category& c) { m_categories[i] = c; }
    // Joints read from a saved game, held until the loaded rooms replace the
    // running ones; then they join the joint table.
    std::vector<std::unique_ptr<CPhysicsJoint>>& RestoredJoints() { return m_restoredJoints; }
    void AdoptRestoredJoints();

    float m_scale = 0.1f;
    int m_updateSpeed = 60;
    int m_iterations = 10;
    bool m_paused = false;

private:
    class Listener;
    class Filter;

    void Setup();
    void UpdatePaths();
    void StorePreviousPositions();
    void UpdateInstancesFromBodies();
    void DispatchCollisions();
    int FindCategoryOwner(int32_t objectIndex, int partnerCount);
    int AssignCategory(int32_t owner);
    int AddJoint(const b2JointDef& definition, CPhysicsObject* a, CPhysicsObject* b);

    std::unique_ptr<b2World> m_world;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<Filter> m_filter;
    std::unique_ptr<CPhysicsDebugRender> m_debugRender;
    std::unique_ptr<CPhysicsParticles> m_particles;
    CPhysicsContactStack m_contacts;
    CPhysicsContact m_current;
    bool m_hasCurrent = false;
    Category m_categories[PHYSICS_CATEGORY_SLOTS];
    std::vector<std::unique_ptr<CPhysicsJoint>> m_restoredJoints;
};

// An instance's body from its object's physics block, in the room's world
// (nothing without one); and the body's end, its joints with it.
void Physics_CreateInstanceFixture(CInstance* instance, CRoom* room);
void Physics_DestroyInstanceBody(CInstance* instance);

// A room's world in a saved game (after the room's instances), and its
// reading back into a loaded room; false with the reader's failure.
class SaveWriter;
class SaveReader;
void Physics_WriteRoom(const CRoom* room, SaveWriter& out);
bool Physics_ReadRoom(CRoom* room, SaveReader& in);

// The current room's world, or null.
CPhysicsWorld* Physics_CurrentWorld();
// The motion stage's physics: steps the current room's world, when it has
// one, at the frame rate the room runs at; true when a world was there.
bool PhysicsWorldUpdate(bool anyOnPath);
// The speed divisor of the phy_speed variables: the game speed in
// layer-format games, else the room's speed.
int Physics_RoomSpeed();
// The physics group of the built-in registration.
void InitPhysicsFunctions();
// Program end: the templates and joint wrappers.
void Physics_Shutdown();

// The physics instance variables (getter / setter pairs of the built-in
// variable table, in its order).
bool PhysicsVar_Get(int which, CInstance* instance, int arrayIndex, double& out);
bool PhysicsVar_Set(int which, CInstance* instance, double value);
