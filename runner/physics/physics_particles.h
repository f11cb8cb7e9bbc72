#pragma once
// Physics particles: liquid and soft matter on a world's bodies. Box2D 2.4
// has no particle system, so this is our own, stepped after each of the
// world's library steps with the same time step. It follows the published
// particle-solver methods: neighbours within a particle diameter weighted by
// 1 - distance / diameter, a pressure from each particle's summed weight,
// contact damping, viscosity between viscous particles, springs between the
// spring and elastic particles of a group, rigid groups moving as one body,
// wall particles that never move, and collision with the world's fixtures by
// casting each particle's motion against them (pushing dynamic bodies back).
//
// Indices: particles are kept in one array; a group's particles are
// contiguous [first, last). Destroyed particles go at the start of the next
// step, later indices moving down, as in the published system.

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

class CPhysicsWorld;

// Particle flags.
inline constexpr uint32_t PARTICLE_ZOMBIE = 1u << 1;
inline constexpr uint32_t PARTICLE_WALL = 1u << 2;
inline constexpr uint32_t PARTICLE_SPRING = 1u << 3;
inline constexpr uint32_t PARTICLE_ELASTIC = 1u << 4;
inline constexpr uint32_t PARTICLE_VISCOUS = 1u << 5;
// Group flags.
inline constexpr uint32_t PARTICLE_GROUP_SOLID = 1u << 0;
inline constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// What a new group is made of: a shape (circle, box or polygon) filled on a
// grid of the particle spacing, placed and moving as given.
struct PhysicsGroupDef {
    enum class Shape { None, Circle, Polygon };
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    int32_t category = 0;
    Shape shape = Shape::None;
    float radius = 0.0f;
    std::vector<b2Vec2> vertices;  // a polygon's, up to 8
};

class CPhysicsParticles {
public:
    struct Group {
        int first = 0, last = 0;  // particle indices [first, last)
        uint32_t groupFlags = 0;
        float strength = 1.0f;
        bool destroyAutomatically = true;
        b2Vec2 position{0.0f, 0.0f};
        float angle = 0.0f;
        // A rigid group's transform follows its particles from these.
        b2Vec2 startCentre{0.0f, 0.0f};
        b2Vec2 startPosition{0.0f, 0.0f};
        float startAngle = 0.0f;
    };

    explicit CPhysicsParticles(CPhysicsWorld* world) : m_world(world) {}

    // -1 when the maximum count is reached.
    int Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t category);
    void Destroy(int index);
    void DestroyInShape(const b2Shape& shape, const b2Transform& transform);
    // A new group's slot in the group table (or -1 when nothing could be made).
    int CreateGroup(const PhysicsGroupDef& def);
    void JoinGroups(int into, int from);
    void DestroyGroup(int group);
    const Group* FindGroup(int group) const;
    void SetGroupFlags(int group, uint32_t flags);
    // The step after each library step.
    void Step(float dt);

    int Count() const { return static_cast<int>(m_flags.size()); }
    uint32_t Flags(int i) const { return m_flags[static_cast<size_t>(i)]; }
    void SetFlags(int i, uint32_t flags) { m_flags[static_cast<size_t>(i)] = flags; }
    b2Vec2 Position(int i) const { return m_position[static_cast<size_t>(i)]; }
    b2Vec2 Velocity(int i) const { return m_velocity[static_cast<size_t>(i)]; }
    PhysicsParticleColour Colour(int i) const { return m_colour[static_cast<size_t>(i)]; }
    int32_t Category(int i) const { return m_category[static_cast<size_t>(i)]; }

    // Group queries (0 for a group not in the table).
    int GroupCount(int group) const;
    float GroupMass(int group) const;
    float GroupInertia(int group) const;
    b2Vec2 GroupCentre(int group) const;
    b2Vec2 GroupLinearVelocity(int group) const;
    float GroupAngularVelocity(int group) const;

    float ParticleMass() const;
    float m_radius = 1.0f;  // metres
    float m_density = 1.0f;
    float m_gravityScale = 1.0f;
    float m_damping = 1.0f;
    int32_t m_maxCount = 0;  // 0: no limit
    PhysicsGroupDef m_pending;

private:
    struct Pair {
        int a, b;
        float distance, strength;
    };
    struct Contact {
        int a, b;
        float weight;
        b2Vec2 normal;  // from a to b
    };

    int Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t category, int group);
    void RemoveZombies();
    void FindContacts();
    void SolveCollision(float dt);
    void SolveRigid(Group& group, float dt);
    void Reorder(const std::vector<int>& order);
    void RecomputeRanges();

    CPhysicsWorld* m_world;
    std::vector<uint32_t> m_flags;
    std::vector<b2Vec2> m_position, m_velocity;
    std::vector<PhysicsParticleColour> m_colour;
    std::vector<int32_t> m_category;
    std::vector<int> m_group;  // group slot, -1 for none
    std::vector<std::unique_ptr<Group>> m_table;  // the group table: slots, null when free
    std::vector<Pair> m_pairs;
    std::vector<Contact> m_contacts;
    std::vector<float> m_weight;
};
