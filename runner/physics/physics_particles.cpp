// The particle store and its solver (see physics_particles.h).

#include "runner/physics/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"

namespace {

// The published solver's constants.
constexpr float kPressureStrength = 0.05f;
// The share of a pair's velocity difference passed each way per step at full contact weight.
constexpr float kViscousStrength = 0.25f;
// Multiplied by the group's own strength, this is the share of a spring's length error corrected
// in one step.
constexpr float kSpringStrength = 0.25f;
// A summed weight up to the minimum causes no pressure, so loosely touching particles do not push
// each other. The maximum caps the sum, and with it how hard a dense heap can burst apart.
constexpr float kMinWeight = 1.0f;
constexpr float kMaxWeight = 5.0f;
constexpr float kStrideRatio = 0.75f;  // spacing of a group's particles, in diameters

// Packs a grid cell into one map key, x in the upper half and y in the lower. Both go through an
// unsigned 32-bit type first, or a negative y would spread its sign bits over x: (-1, 2) becomes
// 0xFFFFFFFF00000002.
uint64_t CellKey(int32_t x, int32_t y)
{
    return static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32 | static_cast<uint32_t>(y);
}

}  // namespace

// The mass is worked out on demand, as density times the square of the spacing. A change of radius
// or density therefore reaches existing particles at once.
float CPhysicsParticles::ParticleMass() const
{
    // With a radius of 0.5 the diameter is 1 and the spacing 0.75, so a density of 2 gives 2 *
    // 0.5625 = 1.125.
    const float stride = kStrideRatio * 2.0f * m_radius;
    return m_density * stride * stride;
}

int CPhysicsParticles::Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                              int32_t category, int group)
{
    // A limit of 0 means no limit. Particles marked for removal still take up room until the next
    // step. The arrays below run in parallel and must grow together, or an index would no longer
    // name one particle in each of them.
    if (m_maxCount > 0 && Count() >= m_maxCount) return -1;
    m_flags.push_back(flags);
    m_position.push_back(position);
    m_velocity.push_back(velocity);
    m_colour.push_back(colour);
    m_category.push_back(category);
    m_group.push_back(group);
    return Count() - 1;
}

int CPhysicsParticles::Create(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                              int32_t category)
{
    // One position that is not finite would spread through contacts to its neighbours, so it is
    // turned away at the door. The -1 passed on below means that the particle belongs to no group.
    if (!Physics_Finite(position.x, position.y, velocity.x, velocity.y)) return -1;
    return Append(flags, position, velocity, colour, category, -1);
}

void CPhysicsParticles::Destroy(int index)
{
    // Only marks the particle. Indexes, group ranges and springs stay valid until RemoveZombies
    // runs at the start of the next step, and marking twice does no harm.
    if (index >= 0 && index < Count()) m_flags[static_cast<size_t>(index)] |= PARTICLE_ZOMBIE;
}

void CPhysicsParticles::DestroyInShape(const b2Shape& shape, const b2Transform& transform)
{
    for (int i = 0; i < Count(); ++i) {
        if (shape.TestPoint(transform, m_position[static_cast<size_t>(i)])) Destroy(i);
    }
}

// ---------------------------------------------------------------------------
// Groups

int CPhysicsParticles::CreateGroup(const PhysicsGroupDef& def)
{
    // The shape stays null when the definition gives nothing usable. The group is still created
    // and gets a slot, but without particles.
    std::unique_ptr<b2Shape> shape;
    if (def.shape == PhysicsGroupDef::Shape::Circle) {
        auto circle = std::make_unique<b2CircleShape>();
        circle->m_radius = def.radius;
        shape = std::move(circle);
    } else if (def.shape == PhysicsGroupDef::Shape::Polygon && Physics_PolygonUsable(def.vertices)) {
        auto polygon = std::make_unique<b2PolygonShape>();
        polygon->Set(def.vertices.data(), static_cast<int32>(def.vertices.size()));
        shape = std::move(polygon);
    }
    if (!Physics_Finite(def.position.x, def.position.y, def.angle, def.linearVelocity.x, def.linearVelocity.y,
                        def.angularVelocity, def.radius)) {
        shape.reset();
    }
    // The slot: the first free one, else the first of a grown table.
    int slot = -1;
    // The lowest free slot is taken first, so the id of a group that is gone can soon name a new
    // one.
    for (size_t i = 0; i < m_table.size(); ++i) {
        if (m_table[i] == nullptr) {
            slot = static_cast<int>(i);
            break;
        }
    }
    if (slot < 0) {
        slot = static_cast<int>(m_table.size());
        // Grows by about half: 0, 1, 3, 6, 10, 16 entries. The added 3 makes even an empty table
        // grow, so the slot chosen above exists.
        m_table.resize((m_table.size() * 3 + 3) / 2);
    }
    auto group = std::make_unique<Group>();
    group->groupFlags = def.groupFlags;
    group->strength = def.strength;
    group->destroyAutomatically = def.destroyAutomatically;
    group->position = group->startPosition = def.position;
    group->angle = group->startAngle = def.angle;
    // The range runs from first up to but not including last, and starts out empty at the end of
    // the store, where the new particles will go.
    group->first = group->last = Count();

    if (shape != nullptr) {
        const b2Transform identity = b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        const b2Transform placed(def.position, b2Rot(def.angle));
        b2AABB box;
        shape->ComputeAABB(&box, identity, 0);
        const float stride = kStrideRatio * 2.0f * m_radius;
        // A shape far larger than the particles would never finish filling.
        const float cells = (box.upperBound.x - box.lowerBound.x) / stride * (box.upperBound.y - box.lowerBound.y) / stride;
        // The estimate is the number of grid points in the bounding box. A radius of 0 gives no
        // spacing, and the loops would then never advance.
        if (stride > 0.0f && cells < 4.0e6f) {
            // The grid is aligned to the shape's origin and not to its edge. For a box reaching 1
            // each way and a spacing of 0.75, the start is floor(-1.33) * 0.75 = -1.5. The points
            // -0.75, 0 and 0.75 lie inside on each axis, which makes 9 particles.
            for (float y = std::floor(box.lowerBound.y / stride) * stride; y < box.upperBound.y; y += stride) {
                for (float x = std::floor(box.lowerBound.x / stride) * stride; x < box.upperBound.x; x += stride) {
                    const b2Vec2 local(x, y);
                    // The test is made in the shape's own space; only points that pass are turned
                    // and moved to the group's place.
                    if (!shape->TestPoint(identity, local)) continue;
                    const b2Vec2 p = b2Mul(placed, local);
                    // The spin adds a velocity that grows with the distance from the group's
                    // position, which need not be the centre of its particles.
                    const b2Vec2 v = def.linearVelocity + b2Cross(def.angularVelocity, p - def.position);
                    // A full store ends this row, and in later rows the first point inside fails
                    // the same way, so the group keeps what fitted.
                    if (Append(def.flags, p, v, def.colour, def.category, slot) < 0) break;
                }
            }
        }
    }
    group->last = Count();
    // Springs between the spring and elastic particles of the group that
    // start within a diameter of each other.
    if (def.flags & (PARTICLE_SPRING | PARTICLE_ELASTIC)) {
        // Grid neighbours lie 0.75 diameters apart and are joined, while diagonal ones at about
        // 1.06 are not. Each pair remembers its starting distance as the length to hold.
        const float diameter = 2.0f * m_radius;
        for (int a = group->first; a < group->last; ++a) {
            for (int b = a + 1; b < group->last; ++b) {
                const float d = b2Distance(m_position[static_cast<size_t>(a)], m_position[static_cast<size_t>(b)]);
                if (d < diameter) m_pairs.push_back({a, b, d, def.strength});
            }
        }
    }
    float mass = 0.0f;
    b2Vec2 centre(0.0f, 0.0f);
    for (int i = group->first; i < group->last; ++i) {
        centre += m_position[static_cast<size_t>(i)];
        mass += 1.0f;
    }
    // The plain average is enough because the particles weigh the same. SolveRigid later needs
    // this centre to find the group's position; a group without particles uses its own position
    // instead.
    group->startCentre = mass > 0.0f ? (1.0f / mass) * centre : def.position;
    m_table[static_cast<size_t>(slot)] = std::move(group);
    return slot;
}

const CPhysicsParticles::Group* CPhysicsParticles::FindGroup(int group) const
{
    // Rejects ids outside the table, while an id inside it may still give null for a freed slot.
    // The other group functions rely on both cases coming back as null.
    if (group < 0 || group >= static_cast<int>(m_table.size())) return nullptr;
    return m_table[static_cast<size_t>(group)].get();
}

void CPhysicsParticles::SetGroupFlags(int group, uint32_t flags)
{
    if (FindGroup(group) != nullptr) m_table[static_cast<size_t>(group)]->groupFlags = flags;
}

void CPhysicsParticles::JoinGroups(int into, int from)
{
    if (into == from || FindGroup(into) == nullptr || FindGroup(from) == nullptr) return;
    const Group& a = *m_table[static_cast<size_t>(into)];
    const Group& b = *m_table[static_cast<size_t>(from)];
    // The joined particles move to just after the group's own.
    std::vector<int> order;
    // Builds the new sequence of old indexes, first without the moving group. With particles 0-1
    // in the target, 2 in neither and 3-4 moving, the order goes from 0, 1, 2 to 0, 1, 3, 4, 2.
    order.reserve(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        if (i < b.first || i >= b.last) order.push_back(i);
    }
    auto at = order.end();
    // Looks up the target's last particle by value, since its place in the list has shifted if the
    // moving group stood before it. An empty target gets the particles at the very end.
    if (a.first < a.last) at = std::find(order.begin(), order.end(), a.last - 1) + 1;
    std::vector<int> joined;
    for (int k = b.first; k < b.last; ++k) joined.push_back(k);
    order.insert(at, joined.begin(), joined.end());
    // The labels must change while b still exists and before Reorder, which rebuilds the ranges
    // from them.
    for (int k = b.first; k < b.last; ++k) m_group[static_cast<size_t>(k)] = into;
    m_table[static_cast<size_t>(from)].reset();
    Reorder(order);
}

void CPhysicsParticles::DestroyGroup(int group)
{
    const Group* g = FindGroup(group);
    if (g == nullptr) return;
    // The group's pointer is used up to the end of both loops, so the slot is reset last. Clearing
    // the labels matters because a new group may take the slot before the next step, and the
    // marked particles would then count as its own.
    for (int i = g->first; i < g->last; ++i) Destroy(i);
    // Its particles go with the next step; the slot is free now.
    for (int i = g->first; i < g->last; ++i) m_group[static_cast<size_t>(i)] = -1;
    m_table[static_cast<size_t>(group)].reset();
}

void CPhysicsParticles::Reorder(const std::vector<int>& order)
{
    // The reverse map from old index to new, with -1 for particles that the order leaves out and
    // so removes. For the order 0, 2, 3 out of four it holds 0, -1, 1, 2.
    std::vector<int> where(m_flags.size(), -1);
    for (size_t n = 0; n < order.size(); ++n) where[static_cast<size_t>(order[n])] = static_cast<int>(n);
    auto permute = [&](auto& values) {
        // Each array is rebuilt in the new order and swapped in. A new array kept per particle has
        // to be added to the calls below; contacts and weights are not, since Step builds them
        // afresh.
        std::remove_reference_t<decltype(values)> out;
        out.reserve(order.size());
        for (int i : order) out.push_back(values[static_cast<size_t>(i)]);
        values.swap(out);
    };
    permute(m_flags);
    permute(m_position);
    permute(m_velocity);
    permute(m_colour);
    permute(m_category);
    permute(m_group);
    std::vector<Pair> pairs;
    for (const Pair& p : m_pairs) {
        // Springs follow their particles to the new indexes, and a spring that lost an end is
        // dropped. With the map above, a spring from 2 to 3 becomes 1 to 2.
        const int a = where[static_cast<size_t>(p.a)], b = where[static_cast<size_t>(p.b)];
        if (a >= 0 && b >= 0) pairs.push_back({a, b, p.distance, p.strength});
    }
    m_pairs.swap(pairs);
    RecomputeRanges();
}

void CPhysicsParticles::RecomputeRanges()
{
    // Clears the ranges and finds them again from the labels in one pass. Only the first and last
    // index of a group are kept, so a stranger between them would count as a member; callers must
    // keep groups in one piece.
    for (auto& group : m_table) {
        if (group != nullptr) group->first = group->last = -1;
    }
    for (int i = 0; i < Count(); ++i) {
        const int slot = m_group[static_cast<size_t>(i)];
        if (slot < 0 || m_table[static_cast<size_t>(slot)] == nullptr) continue;
        Group& g = *m_table[static_cast<size_t>(slot)];
        if (g.first < 0) g.first = i;
        g.last = i + 1;
    }
    for (size_t s = 0; s < m_table.size(); ++s) {
        Group* group = m_table[s].get();
        if (group == nullptr || group->first >= 0) continue;
        // An emptied group goes by itself when it was made to.
        if (group->destroyAutomatically) m_table[s].reset();
        else group->first = group->last = Count();
    }
}

// Drops the marked particles. Those that remain keep their order, so groups stay in one piece, and
// without a marked particle nothing is rebuilt.
void CPhysicsParticles::RemoveZombies()
{
    bool any = false;
    for (uint32_t f : m_flags) any = any || (f & PARTICLE_ZOMBIE) != 0;
    if (!any) return;
    std::vector<int> order;
    for (int i = 0; i < Count(); ++i) {
        if ((m_flags[static_cast<size_t>(i)] & PARTICLE_ZOMBIE) == 0) order.push_back(i);
    }
    Reorder(order);
}

// ---------------------------------------------------------------------------
// Group queries

int CPhysicsParticles::GroupCount(int group) const
{
    const Group* g = FindGroup(group);
    // Marked particles are included until the next step, here and in the queries below.
    return g != nullptr ? g->last - g->first : 0;
}

float CPhysicsParticles::GroupMass(int group) const { return static_cast<float>(GroupCount(group)) * ParticleMass(); }

b2Vec2 CPhysicsParticles::GroupCentre(int group) const
{
    const Group* g = FindGroup(group);
    // An empty group answers the origin, which avoids a division by zero.
    if (g == nullptr || g->first == g->last) return b2Vec2(0.0f, 0.0f);
    b2Vec2 sum(0.0f, 0.0f);
    for (int i = g->first; i < g->last; ++i) sum += m_position[static_cast<size_t>(i)];
    return (1.0f / static_cast<float>(g->last - g->first)) * sum;
}

b2Vec2 CPhysicsParticles::GroupLinearVelocity(int group) const
{
    const Group* g = FindGroup(group);
    if (g == nullptr || g->first == g->last) return b2Vec2(0.0f, 0.0f);
    b2Vec2 sum(0.0f, 0.0f);
    for (int i = g->first; i < g->last; ++i) sum += m_velocity[static_cast<size_t>(i)];
    return (1.0f / static_cast<float>(g->last - g->first)) * sum;
}

float CPhysicsParticles::GroupInertia(int group) const
{
    const Group* g = FindGroup(group);
    if (g == nullptr) return 0.0f;
    const b2Vec2 c = GroupCentre(group);
    float sum = 0.0f;
    // The moment about the group's centre: mass times squared distance, summed. Two particles 2
    // apart each lie 1 from the centre and give twice the particle mass.
    for (int i = g->first; i < g->last; ++i) sum += ParticleMass() * (m_position[static_cast<size_t>(i)] - c).LengthSquared();
    return sum;
}

float CPhysicsParticles::GroupAngularVelocity(int group) const
{
    const Group* g = FindGroup(group);
    const float inertia = GroupInertia(group);
    // A single particle, or several on one spot, has no inertia and answers 0. Otherwise the
    // result is angular momentum over inertia, with the group's mean motion taken out so that
    // drifting does not look like spin.
    if (g == nullptr || inertia <= 0.0f) return 0.0f;
    const b2Vec2 c = GroupCentre(group), v = GroupLinearVelocity(group);
    float sum = 0.0f;
    for (int i = g->first; i < g->last; ++i) {
        sum += ParticleMass() * b2Cross(m_position[static_cast<size_t>(i)] - c, m_velocity[static_cast<size_t>(i)] - v);
    }
    return sum / inertia;
}

// ---------------------------------------------------------------------------
// The step

void CPhysicsParticles::FindContacts()
{
    m_contacts.clear();
    const float diameter = 2.0f * m_radius;
    // Without a size there are no contacts, and the reciprocal below would divide by zero.
    if (diameter <= 0.0f) return;
    const float inverse = 1.0f / diameter;
    // Particles are sorted into square cells one diameter wide, so a particle can only touch those
    // in its own cell and the 8 around it. This avoids comparing each particle with all the
    // others.
    std::unordered_map<uint64_t, std::vector<int>> cells;
    std::vector<std::pair<int32_t, int32_t>> cellOf(static_cast<size_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        const b2Vec2 p = m_position[static_cast<size_t>(i)];
        // The clamp keeps the cell number within 32 bits, with room left for the neighbour offsets
        // added later.
        const auto cx = static_cast<int32_t>(std::floor(std::clamp(p.x * inverse, -1.0e9f, 1.0e9f)));
        const auto cy = static_cast<int32_t>(std::floor(std::clamp(p.y * inverse, -1.0e9f, 1.0e9f)));
        cellOf[static_cast<size_t>(i)] = {cx, cy};
        cells[CellKey(cx, cy)].push_back(i);
    }
    for (int a = 0; a < Count(); ++a) {
        const auto [cx, cy] = cellOf[static_cast<size_t>(a)];
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                auto found = cells.find(CellKey(cx + dx, cy + dy));
                if (found == cells.end()) continue;
                for (int b : found->second) {
                    // Cells are visited from both sides, so this keeps each pair once, with a
                    // below b, and stops a particle from touching itself.
                    if (b <= a) continue;
                    const b2Vec2 d = m_position[static_cast<size_t>(b)] - m_position[static_cast<size_t>(a)];
                    const float distSq = d.LengthSquared();
                    if (distSq >= diameter * diameter) continue;
                    const float dist = std::sqrt(distSq);
                    // The direction runs from a to b. Two particles on the same spot have none, so
                    // they get a fixed one and can still be pushed apart.
                    const b2Vec2 n = dist > 0.0f ? (1.0f / dist) * d : b2Vec2(0.0f, 1.0f);
                    // The weight falls from 1 on the same spot to 0 at a full diameter; half a
                    // diameter gives 0.5.
                    m_contacts.push_back({a, b, 1.0f - dist * inverse, n});
                }
            }
        }
    }
}

void CPhysicsParticles::SolveCollision(float dt)
{
    // Casts each particle's path for this step against the world's fixtures and shortens its
    // velocity to end at the first hit. Positions are not changed here; Step moves the particles
    // straight afterwards.
    b2World* library = m_world->Library();
    const float mass = ParticleMass();
    for (int i = 0; i < Count(); ++i) {
        if (m_flags[static_cast<size_t>(i)] & PARTICLE_WALL) continue;
        const b2Vec2 p1 = m_position[static_cast<size_t>(i)];
        const b2Vec2 p2 = p1 + dt * m_velocity[static_cast<size_t>(i)];
        b2AABB box;
        // The box around the path narrows the search to fixtures near it, and the ray cast then
        // decides.
        box.lowerBound = b2Min(p1, p2);
        box.upperBound = b2Max(p1, p2);
        struct Query : b2QueryCallback {
            b2RayCastInput input;
            float best = 1.0f;
            b2Vec2 normal{0.0f, 0.0f};
            b2Fixture* hit = nullptr;
            bool ReportFixture(b2Fixture* fixture) override
            {
                if (fixture->IsSensor()) return true;
                for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
                    b2RayCastOutput output;
                    // Keeps the nearest hit over all fixtures and their child shapes, as the query
                    // reports fixtures in no useful order. Returning true lets it go on to the
                    // next fixture.
                    if (fixture->RayCast(&output, input, child) && output.fraction < best) {
                        best = output.fraction;
                        normal = output.normal;
                        hit = fixture;
                    }
                }
                return true;
            }
        } query;
        query.input.p1 = p1;
        query.input.p2 = p2;
        query.input.maxFraction = 1.0f;
        library->QueryAABB(&query, box);
        if (query.hit == nullptr) continue;
        // Stop at the surface, a slop off it; what the particle lost pushes
        // the body.
        const b2Vec2 at = (1.0f - query.best) * p1 + query.best * p2 + b2_linearSlop * query.normal;
        // The velocity that lands exactly on the stopping point in this step. Moving at 10 for 0.1
        // s towards a wall 0.4 away, with a slop of 0.005, stops at 0.395 and leaves 3.95. A
        // dynamic body receives the mass times the other 6.05.
        const b2Vec2 v = (1.0f / dt) * (at - p1);
        b2Body* body = query.hit->GetBody();
        // The impulse needs the old velocity, so it comes before the assignment below.
        if (body->GetType() == b2_dynamicBody) body->ApplyLinearImpulse(mass * (m_velocity[static_cast<size_t>(i)] - v), at, true);
        m_velocity[static_cast<size_t>(i)] = v;
    }
}

void CPhysicsParticles::SolveRigid(Group& group, float dt)
{
    if (group.first >= group.last) return;
    b2Vec2 centre(0.0f, 0.0f), velocity(0.0f, 0.0f);
    // Equal masses cancel out, so the sums here count particles and leave the mass out.
    const float n = static_cast<float>(group.last - group.first);
    for (int i = group.first; i < group.last; ++i) {
        centre += m_position[static_cast<size_t>(i)];
        velocity += m_velocity[static_cast<size_t>(i)];
    }
    centre = (1.0f / n) * centre;
    velocity = (1.0f / n) * velocity;
    float inertia = 0.0f, momentum = 0.0f;
    for (int i = group.first; i < group.last; ++i) {
        const b2Vec2 r = m_position[static_cast<size_t>(i)] - centre;
        inertia += r.LengthSquared();
        momentum += b2Cross(r, m_velocity[static_cast<size_t>(i)] - velocity);
    }
    // A group whose particles share one spot cannot turn, and the division is skipped.
    const float omega = inertia > 0.0f ? momentum / inertia : 0.0f;
    // Every particle moves with the group as one body.
    for (int i = group.first; i < group.last; ++i) {
        m_velocity[static_cast<size_t>(i)] = velocity + b2Cross(omega, m_position[static_cast<size_t>(i)] - centre);
    }
    group.angle += omega * dt;
    const b2Vec2 centreNext = centre + dt * velocity;
    // Follows the point the group was placed at, which may lie off its centre. If that point
    // started 1 to the left of the centre, a quarter turn with the centre at rest puts it 1 below
    // along the negative y axis.
    group.position = centreNext + b2Mul(b2Rot(group.angle - group.startAngle), group.startPosition - group.startCentre);
}

void CPhysicsParticles::Step(float dt)
{
    // Runs before the time check, so marked particles go even when no time passes.
    RemoveZombies();
    // Written as a negated comparison so that a time that is not a number also stops here.
    if (Count() == 0 || !(dt > 0.0f)) return;
    const float inverseDt = 1.0f / dt;
    const float diameter = 2.0f * m_radius;
    const float mass = ParticleMass();
    const b2Vec2 gravity = dt * m_gravityScale * m_world->Library()->GetGravity();
    // Wall particles push on others and take part in contacts, but their own velocity is left
    // alone until the end, where it is cleared.
    auto movable = [&](int i) { return (m_flags[static_cast<size_t>(i)] & PARTICLE_WALL) == 0; };
    for (int i = 0; i < Count(); ++i) {
        if (movable(i)) m_velocity[static_cast<size_t>(i)] += gravity;
    }
    // Positions change only in the last loop, so these contacts hold for the whole step.
    FindContacts();

    // Pressure from each particle's summed neighbour weight.
    m_weight.assign(static_cast<size_t>(Count()), 0.0f);
    // First adds up the weights, then turns the same array into pressures in place; after the
    // conversion below it no longer holds weights.
    for (const Contact& c : m_contacts) {
        m_weight[static_cast<size_t>(c.a)] += c.weight;
        m_weight[static_cast<size_t>(c.b)] += c.weight;
    }
    const float criticalPressure = m_density * diameter * diameter * inverseDt * inverseDt;
    const float pressurePerWeight = kPressureStrength * criticalPressure;
    // A sum of 0.5 gives no pressure, 3 gives twice the unit and 8 is capped at 5 and gives four
    // times.
    for (float& w : m_weight) w = pressurePerWeight * std::max(0.0f, std::min(w, kMaxWeight) - kMinWeight);
    const float velocityPerPressure = mass > 0.0f ? dt / (m_density * diameter) : 0.0f;
    const float inverseMass = mass > 0.0f ? 1.0f / mass : 0.0f;
    for (const Contact& c : m_contacts) {
        const float h = m_weight[static_cast<size_t>(c.a)] + m_weight[static_cast<size_t>(c.b)];
        // Mass and density cancel once the factors are multiplied out, so the push depends on
        // crowding, diameter and time step. Both particles get it in opposite directions.
        const b2Vec2 f = velocityPerPressure * c.weight * mass * h * c.normal;
        if (movable(c.a)) m_velocity[static_cast<size_t>(c.a)] -= inverseMass * f;
        if (movable(c.b)) m_velocity[static_cast<size_t>(c.b)] += inverseMass * f;
    }
    // Contact damping of approaching pairs, and viscosity.
    for (const Contact& c : m_contacts) {
        b2Vec2& va = m_velocity[static_cast<size_t>(c.a)];
        b2Vec2& vb = m_velocity[static_cast<size_t>(c.b)];
        // The speed at which b moves away from a along the contact; a negative value means they
        // approach.
        const float vn = b2Dot(vb - va, c.normal);
        if (vn < 0.0f && movable(c.a) != movable(c.b)) {
            // A particle does not move into a wall particle at all.
            if (movable(c.a)) va += vn * c.normal;
            else vb -= vn * c.normal;
        } else if (vn < 0.0f) {
            // The share of the approach speed taken from each side. At a closing speed of 1 or
            // more it is at least 0.5, so the pair stops approaching; at 0.4 it is 0.2, unless the
            // damping setting times the weight is larger.
            const float damp = std::max(m_damping * c.weight, std::min(-0.5f * vn, 0.5f));
            const b2Vec2 f = damp * mass * vn * c.normal;
            if (movable(c.a)) va += inverseMass * f;
            if (movable(c.b)) vb -= inverseMass * f;
        }
        // One viscous particle is enough to make the contact viscous.
        const uint32_t both = m_flags[static_cast<size_t>(c.a)] | m_flags[static_cast<size_t>(c.b)];
        if (both & PARTICLE_VISCOUS) {
            const b2Vec2 f = kViscousStrength * mass * c.weight * (vb - va);
            if (movable(c.a)) va += inverseMass * f;
            if (movable(c.b)) vb -= inverseMass * f;
        }
    }
    // Springs hold their starting distances.
    for (const Pair& p : m_pairs) {
        // Springs look at where the ends would be after this step, so the velocities set above are
        // already taken into account.
        const b2Vec2 pa = m_position[static_cast<size_t>(p.a)] + dt * m_velocity[static_cast<size_t>(p.a)];
        const b2Vec2 pb = m_position[static_cast<size_t>(p.b)] + dt * m_velocity[static_cast<size_t>(p.b)];
        const b2Vec2 d = pb - pa;
        const float length = d.Length();
        if (length <= 0.0f) continue;
        const float strength = kSpringStrength * p.strength;
        // A stretched spring gives a negative factor and pulls the ends together. With strength 1,
        // a rest length of 0.75 and a length of 0.95, the correction is 0.25 * 0.2 = 0.05, and
        // each end moves 0.025 this step.
        const b2Vec2 f = strength * (p.distance - length) / length * d;
        if (movable(p.a)) m_velocity[static_cast<size_t>(p.a)] -= inverseDt * 0.5f * f;
        if (movable(p.b)) m_velocity[static_cast<size_t>(p.b)] += inverseDt * 0.5f * f;
    }
    // Rigid groups come after contacts and springs, whose effects on single particles are gathered
    // here into one motion of the group.
    for (auto& group : m_table) {
        if (group != nullptr && (group->groupFlags & PARTICLE_GROUP_RIGID)) SolveRigid(*group, dt);
    }
    // No particle crosses more than its diameter in a step.
    const float critical = diameter * inverseDt;
    // A radius of 0.1 at 60 steps a second allows 0.2 * 60 = 12 units per second. Faster particles
    // keep their direction and lose only speed.
    for (b2Vec2& v : m_velocity) {
        const float speedSq = v.LengthSquared();
        if (speedSq > critical * critical) v *= critical / std::sqrt(speedSq);
    }
    // This has to be the last change to the velocities. A later one could carry a particle through
    // the surface it was just stopped at.
    SolveCollision(dt);
    for (int i = 0; i < Count(); ++i) {
        if (!movable(i)) {
            // Clearing the velocity keeps a wall particle from carrying motion into the contacts
            // of the next step.
            m_velocity[static_cast<size_t>(i)].SetZero();
            continue;
        }
        m_position[static_cast<size_t>(i)] += dt * m_velocity[static_cast<size_t>(i)];
    }
}
