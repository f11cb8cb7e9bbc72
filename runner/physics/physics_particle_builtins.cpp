// The physics particle built-ins: creating and deleting particles and
// groups, their flags, the system's settings, the group queries, particle
// data copied into buffers and drawing particles with a sprite. Each needs
// the current room's world; without one it reports with its own name and
// does nothing (those with a result answer -1).

#include <algorithm>
#include <cmath>
#include <string>

#include "runner/asset/sprite.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_tables.h"
#include "runner/draw/sprite_draw.h"
#include "runner/physics/physics.h"
#include "runner/physics/physics_internal.h"
#include "runner/physics/physics_particles.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/ibuffer.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"

namespace {

// Turns script calls on particles into calls on the current world's particle store. A handler
// fetches the world through WorldFor, reads its arguments, multiplies room lengths by m_scale to
// get library units and passes them on; lengths and velocities that go back out are divided by the
// scale again. A group is built over several calls that share the store's m_pending: begin fills
// the settings, one of circle, box or polygon picks the shape, add_point extends a polygon, and
// end creates the group. Physics_RegisterParticleFunctions publishes the handlers by name from one
// table.
#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int, [[maybe_unused]] RValue* args)
// These three readers expand to the parameter named args, so they work only inside a BUILTIN body.
// Helpers such as WriteData and Draw therefore take values that are already read.
#define I(n) Code_GetArgInt32(args, n)
#define U(n) Code_GetArgUInt32(args, n)
#define R(n) Code_GetArgFloat(args, n)

// Results leave as a double, which holds any 32-bit index, count or flag word exactly.
void SetNumber(RValue& result, double d) { RValue_SetReal(&result, d); }

// The world, or null after "<name>() The current room does not have a
// physics world representation".
CPhysicsWorld* WorldFor(const char* name)
{
    // The error is reported and control still comes back here, so a caller has to test the
    // returned pointer before it touches the world.
    CPhysicsWorld* world = Physics_CurrentWorld();
    if (world == nullptr) {
        const std::string text = std::string(name) + "() The current room does not have a physics world representation";
        Runtime_Error(text.c_str(), false);
    }
    return world;
}

PhysicsParticleColour ColourOf(int32_t colour, float alpha)
{
    PhysicsParticleColour c;
    const auto bits = static_cast<uint32_t>(colour);
    c.r = static_cast<uint8_t>(bits & 0xFF);
    c.g = static_cast<uint8_t>(bits >> 8 & 0xFF);
    c.b = static_cast<uint8_t>(bits >> 16 & 0xFF);
    const float scaled = alpha * 255.0f;
    // Alpha wraps here and is not clamped: 1.0 gives 255, 0.5 gives 127 (127.5 cut), and 2.0 gives
    // 510, whose low byte is 254. The test comes first because converting a float that is not
    // finite or does not fit the integer is undefined; such an alpha becomes 0.
    c.a = static_cast<uint8_t>(std::isfinite(scaled) && std::fabs(scaled) < 2.0e9f ? static_cast<int64_t>(scaled) & 0xFF : 0);
    return c;
}

// The order for buffers: alpha on top, then red, green and blue. Red 0x11, green 0x22, blue 0x33
// with alpha 0xFF becomes 0xFF112233, so this word cannot be handed to ColourOf, which expects red
// at the bottom.
uint32_t WordOf(const PhysicsParticleColour& c)
{
    return static_cast<uint32_t>(c.a) << 24 | static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b;
}

// ---------------------------------------------------------------------------
// Particles

BUILTIN(F_ParticleCreate)
{
    // The answer is set before the world is looked up, so the early return leaves -1 behind.
    SetNumber(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_create");
    if (world == nullptr) return;
    const float k = world->m_scale;
    // Position and velocity are both scaled, since a velocity is a length per second. The answer
    // is the new particle's index, or -1 when a value is not finite or the store is full. That
    // index holds only until a step removes particles or two groups are joined, because both
    // renumber the store.
    SetNumber(result, world->Particles().Create(U(0), b2Vec2(R(1) * k, R(2) * k), b2Vec2(R(3) * k, R(4) * k),
                                                ColourOf(I(5), R(6)), I(7)));
}

BUILTIN(F_ParticleDelete)
{
    (void)result;
    // Destroy ignores an index out of range and otherwise only marks the particle, which still
    // counts until the next step.
    if (CPhysicsWorld* world = WorldFor("physics_particle_delete")) world->Particles().Destroy(I(0));
}

BUILTIN(F_ParticleDeleteRegionCircle)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_circle");
    if (world == nullptr) return;
    const float k = world->m_scale;
    b2CircleShape circle;
    circle.m_radius = R(2) * k;
    // The circle shape is centred on its own origin, so the transform carries the region's
    // position. A particle is taken when its centre lies in the circle; its own radius does not
    // matter.
    world->Particles().DestroyInShape(circle, b2Transform(b2Vec2(R(0) * k, R(1) * k), b2Rot(0.0f)));
}

BUILTIN(F_ParticleDeleteRegionBox)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_box");
    if (world == nullptr) return;
    const float k = world->m_scale;
    // SetAsBox takes half extents, so arguments 2 and 3 reach from the centre to the sides: 10 and
    // 5 cover 20 by 10 pixels. The absolute value lets a negative size mean the same box.
    const float hw = std::fabs(R(2) * k), hh = std::fabs(R(3) * k);
    // A box without area holds no particle (and the library takes none).
    if (!(hw > 0.0f && hh > 0.0f) || !Physics_Finite(hw, hh)) return;
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    world->Particles().DestroyInShape(box, b2Transform(b2Vec2(R(0) * k, R(1) * k), b2Rot(0.0f)));
}

BUILTIN(F_ParticleDeleteRegionPoly)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_delete_region_poly");
    if (world == nullptr) return;
    CDS_List* list = DS_Lists().Get(I(0));
    if (list == nullptr) {
        Runtime_Error("Data structure with index does not exist.", false);
        return;
    }
    if (list->Size() < 1) return;
    std::vector<b2Vec2> points;
    // The list is flat, x then y, and a last value without a partner is dropped: 7 entries make 3
    // points. Points after the eighth are left out because the library's polygons hold no more
    // than 8.
    const int count = std::min(list->Size() / 2, 8);
    for (int i = 0; i < count; ++i) {
        const float x = static_cast<float>(RValue_ToReal(list->GetValue(2 * i)));
        const float y = static_cast<float>(RValue_ToReal(list->GetValue(2 * i + 1)));
        points.emplace_back(x * world->m_scale, y * world->m_scale);
    }
    // Fewer than three usable points enclose nothing.
    if (!Physics_PolygonUsable(points)) return;
    b2PolygonShape polygon;
    polygon.Set(points.data(), static_cast<int32>(points.size()));
    // The points are already positions in the room, so the shape is tested with a transform that
    // neither moves nor turns it.
    world->Particles().DestroyInShape(polygon, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)));
}

BUILTIN(F_ParticleSetFlags)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_flags");
    if (world == nullptr) return;
    const int32_t index = I(0);
    // The index is checked here, before SetFlags is reached; an index outside the store does
    // nothing.
    if (index >= 0 && index < world->Particles().Count()) world->Particles().SetFlags(index, U(1));
}

BUILTIN(F_ParticleSetCategoryFlags)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_set_category_flags");
    if (world == nullptr) return;
    const int32_t category = I(0);
    const uint32_t flags = U(1);
    CPhysicsParticles& p = world->Particles();
    for (int i = 0; i < p.Count(); ++i) {
        // Category 0 stands for every particle, whatever its own category. Particles with category
        // 0 can therefore not be picked out by themselves.
        if (category == 0 || p.Category(i) == category) p.SetFlags(i, flags);
    }
}

BUILTIN(F_ParticleSetGroupFlags)
{
    (void)result;
    if (CPhysicsWorld* world = WorldFor("physics_particle_set_group_flags")) world->Particles().SetGroupFlags(I(0), U(1));
}

BUILTIN(F_ParticleGetGroupFlags)
{
    SetNumber(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_get_group_flags");
    if (world == nullptr) return;
    const CPhysicsParticles::Group* group = world->Particles().FindGroup(I(0));
    // An unknown group answers 0, the same as a group without flags; -1 is left for a room without
    // a world.
    SetNumber(result, group != nullptr ? group->groupFlags : 0);
}

BUILTIN(F_ParticleCount)
{
    SetNumber(result, -1);
    if (CPhysicsWorld* world = WorldFor("physics_particle_count")) SetNumber(result, world->Particles().Count());
}

// ---------------------------------------------------------------------------
// Particle data into buffers

void WriteData(CPhysicsWorld* world, int32_t bufferIndex, uint32_t flags, int first, int end)
{
    // Writes the chosen fields of the particles from first up to but not including end, one
    // particle after the other. The fields follow the order of the mask bits: flags 1, position 2,
    // velocity 4, colour 8, category 16. With mask 31 a particle takes 4 + 8 + 8 + 4 + 4 = 28
    // bytes of values.
    Buffer_Standard* buffer = Buffer_Get(bufferIndex);
    if (buffer == nullptr) {
        Runtime_Error("Illegal Buffer Index", false);
        return;
    }
    const CPhysicsParticles& p = world->Particles();
    // Refuses the whole range when part of it lies outside the store. An empty store fails too,
    // since first must be below the count, and so does an empty group whose range starts at the
    // end.
    if (!(first >= 0 && first < p.Count() && first <= end && end <= p.Count())) return;
    const float inverse = 1.0f / world->m_scale;
    // Writing starts at the buffer's current position, which is remembered here and restored after
    // the loop, so the script can read the data back without seeking.
    const int32_t cursor = buffer->Cursor();
    auto put = [&](int32_t type, double value) {
        RValue v = RValue_MakeReal(value);
        buffer->Write(type, &v);
    };
    for (int i = first; i < end; ++i) {
        if (flags & 1) put(buffer_u32, p.Flags(i));
        if (flags & 2) {
            put(buffer_f32, p.Position(i).x * inverse);
            put(buffer_f32, p.Position(i).y * inverse);
        }
        if (flags & 4) {
            put(buffer_f32, p.Velocity(i).x * inverse);
            put(buffer_f32, p.Velocity(i).y * inverse);
        }
        if (flags & 8) put(buffer_u32, WordOf(p.Colour(i)));
        if (flags & 16) put(buffer_s32, p.Category(i));
    }
    buffer->Seek(buffer_seek_start, cursor);
}

BUILTIN(F_ParticleGetData)
{
    SetNumber(result, -1);
    if (CPhysicsWorld* world = WorldFor("physics_particle_data")) WriteData(world, I(0), U(1), 0, world->Particles().Count());
}

BUILTIN(F_ParticleGetDataParticle)
{
    SetNumber(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_get_data_particle");
    if (world == nullptr) return;
    const int32_t index = I(0);
    // The largest int is refused here because index + 1 below would overflow; other indexes past
    // the end are left to the range check in WriteData.
    if (index < 0 || index == INT32_MAX) return;
    WriteData(world, I(1), U(2), index, index + 1);
}

BUILTIN(F_ParticleGroupGetData)
{
    SetNumber(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_group_get_data");
    if (world == nullptr) return;
    const CPhysicsParticles::Group* group = world->Particles().FindGroup(I(0));
    if (group == nullptr) return;
    // This relies on a group's particles lying side by side in the store, which the store keeps up
    // when it joins groups or removes particles.
    WriteData(world, I(1), U(2), group->first, group->last);
}

// ---------------------------------------------------------------------------
// Drawing

// Draws each particle the masks select with a frame of the sprite; colour
// and alpha from the particle unless given.
void Draw(CPhysicsWorld* world, uint32_t typeMask, int32_t category, int32_t spriteIndex, int32_t frame, float xscale,
          float yscale, float degrees, const PhysicsParticleColour* fixed)
{
    const CSprite* sprite = Sprite_Data(spriteIndex);
    if (sprite == nullptr || sprite->m_frameCount <= 0) return;
    const int count = sprite->m_frameCount;
    // Wraps the frame into 0..count-1 for negative numbers too, where % alone would stay negative.
    // With 4 frames, 6 becomes 2 and -1 becomes (-1 + 4) % 4 = 3. The check above keeps count from
    // being zero.
    const int f = ((frame % count) + count) % count;
    const CPhysicsParticles& p = world->Particles();
    const float inverse = 1.0f / world->m_scale;
    // Angles too small to turn a pixel are not turned.
    const float angle = std::fabs(degrees * PHYSICS_PI / 180.0f) >= 0.001f ? degrees : 0.0f;
    for (int i = 0; i < p.Count(); ++i) {
        const uint32_t flags = p.Flags(i);
        // A particle without flags is drawn whatever the mask says; one with flags needs at least
        // one bit in common with the mask. Category 0 in the next test again means no restriction.
        if (flags != 0 && (flags & typeMask) == 0) continue;
        if (category != 0 && p.Category(i) != category) continue;
        const PhysicsParticleColour c = fixed != nullptr ? *fixed : p.Colour(i);
        // Puts red back in the low byte, the order ColourOf reads, as alpha travels separately as
        // a fraction.
        const uint32_t colour = static_cast<uint32_t>(c.b) << 16 | static_cast<uint32_t>(c.g) << 8 | c.r;
        SpriteDraw(sprite, f, p.Position(i).x * inverse, p.Position(i).y * inverse, xscale, yscale, angle, colour,
                   static_cast<float>(c.a) / 255.0f);
    }
}

BUILTIN(F_ParticleDraw)
{
    (void)result;
    // The null colour makes Draw take each particle's own colour and alpha.
    if (CPhysicsWorld* world = WorldFor("physics_particles_draw")) Draw(world, U(0), I(1), I(2), I(3), 1.0f, 1.0f, 0.0f, nullptr);
}

BUILTIN(F_ParticleDrawExt)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particles_draw");
    if (world == nullptr) return;
    float alpha = R(8);
    // Alpha is clamped here, where ColourOf would let it wrap: 2.0 draws opaque and a value that
    // is not finite draws with alpha 0. That is why ColourOf gets 0 below and the alpha byte is
    // filled in afterwards.
    alpha = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    PhysicsParticleColour colour = ColourOf(I(7), 0.0f);
    colour.a = static_cast<uint8_t>(alpha * 255.0f);
    Draw(world, U(0), I(1), I(2), I(3), R(4), R(5), R(6), &colour);
}

// ---------------------------------------------------------------------------
// Groups

BUILTIN(F_GroupBegin)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_begin");
    if (world == nullptr) return;
    const float k = world->m_scale;
    // Fills the settings that the end call will use. Shape, radius and vertices are not touched
    // here, so a shape call has to follow before the group is ended. The definition lives in the
    // world's particle store, so only one group can be under construction in a world at a time.
    PhysicsGroupDef& def = world->Particles().m_pending;
    def.flags = U(0);
    def.groupFlags = U(1);
    def.position = b2Vec2(R(2) * k, R(3) * k);
    // The angle changes sign as it turns into radians, so 90 degrees is stored as about -1.571.
    // The angular velocity below keeps its sign.
    def.angle = -R(4) * PHYSICS_PI / 180.0f;
    def.linearVelocity = b2Vec2(R(5) * k, R(6) * k);
    def.angularVelocity = R(7) * PHYSICS_PI / 180.0f;
    def.colour = ColourOf(I(8), R(9));
    def.strength = R(10);
    def.destroyAutomatically = true;
    def.category = I(11);
}

BUILTIN(F_GroupCircle)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_circle");
    if (world == nullptr) return;
    PhysicsGroupDef& def = world->Particles().m_pending;
    // The circle stays centred on the group's own origin; the position from begin is applied when
    // the group is created. Clearing the vertices drops what an earlier polygon or box left.
    def.shape = PhysicsGroupDef::Shape::Circle;
    def.radius = std::fabs(R(0) * world->m_scale);
    def.vertices.clear();
}

BUILTIN(F_GroupBox)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_box");
    if (world == nullptr) return;
    const float k = world->m_scale;
    float hw = R(0), hh = R(1);
    // A zero half size becomes one pixel before scaling, so the box keeps an area and a usable
    // polygon: 0 by 10 is built as 1 by 10.
    if (hw == 0.0f) hw = 1.0f;
    if (hh == 0.0f) hh = 1.0f;
    hw = std::fabs(hw * k);
    hh = std::fabs(hh * k);
    PhysicsGroupDef& def = world->Particles().m_pending;
    def.shape = PhysicsGroupDef::Shape::Polygon;
    // Clockwise as the fixtures take them, a box is open to more points.
    def.vertices = {b2Vec2(-hw, -hh), b2Vec2(hw, -hh), b2Vec2(hw, hh), b2Vec2(-hw, hh)};
}

BUILTIN(F_GroupPolygon)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_polygon");
    if (world == nullptr) return;
    PhysicsGroupDef& def = world->Particles().m_pending;
    def.shape = PhysicsGroupDef::Shape::Polygon;
    // Starts an empty outline. Points have to be added after this call, as those added before it
    // are lost, and at least 3 usable ones are needed for the group to get particles.
    def.vertices.clear();
}

BUILTIN(F_GroupAddPoint)
{
    (void)result;
    CPhysicsWorld* world = WorldFor("physics_particle_group_add_point");
    if (world == nullptr) return;
    PhysicsGroupDef& def = world->Particles().m_pending;
    // Points count only for a polygon or box and only up to 8 in total, so a box, which starts
    // with 4 corners, takes 4 more. Further points are ignored without an error.
    if (def.shape != PhysicsGroupDef::Shape::Polygon || def.vertices.size() >= 8) return;
    // Points are relative to the group's position, since the group's angle and position are
    // applied to the whole shape later.
    def.vertices.emplace_back(R(0) * world->m_scale, R(1) * world->m_scale);
}

BUILTIN(F_GroupEnd)
{
    SetNumber(result, -1);
    CPhysicsWorld* world = WorldFor("physics_particle_group_end");
    if (world == nullptr) return;
    // The answer is the group's slot. A slot is handed out even when the shape is unusable, and
    // the group is then empty. The definition is only read, so it keeps its values for the next
    // group.
    SetNumber(result, world->Particles().CreateGroup(world->Particles().m_pending));
}

BUILTIN(F_GroupJoin)
{
    (void)result;
    // Moves the particles of the second group into the first and frees the second's slot. An
    // unknown group, or the same one twice, changes nothing.
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_join")) world->Particles().JoinGroups(I(0), I(1));
}

BUILTIN(F_GroupDelete)
{
    (void)result;
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_delete")) world->Particles().DestroyGroup(I(0));
}

BUILTIN(F_GroupCount)
{
    SetNumber(result, -1);
    if (CPhysicsWorld* world = WorldFor("physics_particle_group_count")) SetNumber(result, world->Particles().GroupCount(I(0)));
}

// A group query: the value for a group in the table, else 0.
#define GROUP_QUERY(fn, name, expression)                                      \
    BUILTIN(fn)                                                                \
    {                                                                          \
        SetNumber(result, -1);                                                 \
        CPhysicsWorld* world = WorldFor(name);                                 \
        if (world == nullptr) return;                                          \
        const int32_t g = I(0);                                                \
        const CPhysicsParticles& p = world->Particles();                       \
        const CPhysicsParticles::Group* group = p.FindGroup(g);                \
        const float inverse = 1.0f / world->m_scale;                           \
        (void)inverse;                                                         \
        SetNumber(result, group != nullptr ? static_cast<double>(expression) : 0.0); \
    }

// The expression is evaluated only when the group exists, so it may go through group directly.
// Lengths and speeds are multiplied by inverse: at a scale of 0.1, a centre at 3.2 library units
// answers 32 pixels. Mass and inertia stay in library units, and angles go from radians to
// degrees.
GROUP_QUERY(F_GroupMass, "physics_particle_group_get_mass", p.GroupMass(g))
GROUP_QUERY(F_GroupInertia, "physics_particle_group_get_inertia", p.GroupInertia(g))
GROUP_QUERY(F_GroupCentreX, "physics_particle_group_get_centre_x", p.GroupCentre(g).x * inverse)
GROUP_QUERY(F_GroupCentreY, "physics_particle_group_get_centre_y", p.GroupCentre(g).y * inverse)
GROUP_QUERY(F_GroupVelX, "physics_particle_group_get_vel_x", p.GroupLinearVelocity(g).x * inverse)
GROUP_QUERY(F_GroupVelY, "physics_particle_group_get_vel_y", p.GroupLinearVelocity(g).y * inverse)
GROUP_QUERY(F_GroupAngVel, "physics_particle_group_get_ang_vel", p.GroupAngularVelocity(g) * 180.0f / PHYSICS_PI)
GROUP_QUERY(F_GroupX, "physics_particle_group_get_x", group->position.x * inverse)
GROUP_QUERY(F_GroupY, "physics_particle_group_get_y", group->position.y * inverse)
GROUP_QUERY(F_GroupAngle, "physics_particle_group_get_angle", group->angle * 180.0f / PHYSICS_PI)

// ---------------------------------------------------------------------------
// The system's settings

#define SYSTEM_GET(fn, name, expression)            \
    BUILTIN(fn)                                     \
    {                                               \
        SetNumber(result, -1);                      \
        CPhysicsWorld* world = WorldFor(name);      \
        if (world == nullptr) return;               \
        const CPhysicsParticles& p = world->Particles(); \
        SetNumber(result, expression);              \
    }
#define SYSTEM_SET(fn, name, statement)        \
    BUILTIN(fn)                                \
    {                                          \
        (void)result;                          \
        CPhysicsWorld* world = WorldFor(name); \
        if (world == nullptr) return;          \
        CPhysicsParticles& p = world->Particles(); \
        statement;                             \
    }

SYSTEM_GET(F_GetMaxCount, "physics_particle_max_count", p.m_maxCount)
SYSTEM_GET(F_GetRadius, "physics_particle_radius", p.m_radius / world->m_scale)
SYSTEM_GET(F_GetDensity, "physics_particle_density", p.m_density)
SYSTEM_GET(F_GetDamping, "physics_particle_damping", p.m_damping)
SYSTEM_GET(F_GetGravityScale, "physics_particle_gravity_scale", p.m_gravityScale)
SYSTEM_SET(F_SetMaxCount, "physics_particle_set_max_count", p.m_maxCount = std::max(I(0), 0))
// Values the solver cannot use (not a number, no size, no mass) are refused.
SYSTEM_SET(F_SetRadius, "physics_particle_set_radius",
           if (const float r = R(0) * world->m_scale; Physics_Finite(r) && r > 0.0f) p.m_radius = r)
SYSTEM_SET(F_SetDensity, "physics_particle_set_density",
           if (const float d = R(0); Physics_Finite(d) && d > 0.0f) p.m_density = d)
SYSTEM_SET(F_SetDamping, "physics_particle_set_damping",
           if (const float d = R(0); Physics_Finite(d)) p.m_damping = d)
SYSTEM_SET(F_SetGravityScale, "physics_particle_set_gravity_scale",
           if (const float s = R(0); Physics_Finite(s)) p.m_gravityScale = s)

// In the table's order, after the joints.
constexpr FunctionRegistration kParticleBuiltins[] = {
    {"physics_particle_create", F_ParticleCreate, 8, 0},
    {"physics_particle_delete", F_ParticleDelete, 1, 0},
    {"physics_particle_delete_region_circle", F_ParticleDeleteRegionCircle, 3, 0},
    {"physics_particle_delete_region_box", F_ParticleDeleteRegionBox, 4, 0},
    {"physics_particle_delete_region_poly", F_ParticleDeleteRegionPoly, 1, 0},
    {"physics_particle_set_flags", F_ParticleSetFlags, 2, 0},
    {"physics_particle_set_category_flags", F_ParticleSetCategoryFlags, 2, 0},
    {"physics_particle_draw", F_ParticleDraw, 4, 0},
    {"physics_particle_draw_ext", F_ParticleDrawExt, 9, 0},
    {"physics_particle_count", F_ParticleCount, 0, 0},
    {"physics_particle_get_data", F_ParticleGetData, 2, 0},
    {"physics_particle_get_data_particle", F_ParticleGetDataParticle, 3, 0},
    {"physics_particle_group_begin", F_GroupBegin, 12, 0},
    {"physics_particle_group_circle", F_GroupCircle, 2, 0},
    {"physics_particle_group_box", F_GroupBox, 3, 0},
    {"physics_particle_group_polygon", F_GroupPolygon, 1, 0},
    {"physics_particle_group_add_point", F_GroupAddPoint, 3, 0},
    {"physics_particle_group_end", F_GroupEnd, 0, 0},
    {"physics_particle_group_join", F_GroupJoin, 2, 0},
    {"physics_particle_group_delete", F_GroupDelete, 1, 0},
    {"physics_particle_group_count", F_GroupCount, 1, 0},
    {"physics_particle_group_get_data", F_ParticleGroupGetData, 3, 0},
    {"physics_particle_group_get_mass", F_GroupMass, 1, 0},
    {"physics_particle_group_get_inertia", F_GroupInertia, 1, 0},
    {"physics_particle_group_get_centre_x", F_GroupCentreX, 1, 0},
    {"physics_particle_group_get_centre_y", F_GroupCentreY, 1, 0},
    {"physics_particle_group_get_vel_x", F_GroupVelX, 1, 0},
    {"physics_particle_group_get_vel_y", F_GroupVelY, 1, 0},
    {"physics_particle_group_get_ang_vel", F_GroupAngVel, 1, 0},
    {"physics_particle_group_get_x", F_GroupX, 1, 0},
    {"physics_particle_group_get_y", F_GroupY, 1, 0},
    {"physics_particle_group_get_angle", F_GroupAngle, 1, 0},
    {"physics_particle_set_group_flags", F_ParticleSetGroupFlags, 2, 0},
    {"physics_particle_get_group_flags", F_ParticleGetGroupFlags, 1, 0},
    {"physics_particle_get_max_count", F_GetMaxCount, 0, 0},
    {"physics_particle_get_radius", F_GetRadius, 0, 0},
    {"physics_particle_get_density", F_GetDensity, 0, 0},
    {"physics_particle_get_damping", F_GetDamping, 0, 0},
    {"physics_particle_get_gravity_scale", F_GetGravityScale, 0, 0},
    {"physics_particle_set_max_count", F_SetMaxCount, 1, 0},
    {"physics_particle_set_radius", F_SetRadius, 1, 0},
    {"physics_particle_set_density", F_SetDensity, 1, 0},
    {"physics_particle_set_damping", F_SetDamping, 1, 0},
    {"physics_particle_set_gravity_scale", F_SetGravityScale, 1, 0},
};

}  // namespace

// Until this has run, scripts cannot reach these functions through the function table.
void Physics_RegisterParticleFunctions() { FunctionTable_AddAll(kParticleBuiltins); }

#undef BUILTIN
#undef I
#undef U
#undef R
#undef GROUP_QUERY
#undef SYSTEM_GET
#undef SYSTEM_SET
