// The system table, particle creation, emitters, the per-step update and the
// two ways systems meet the room: by depth (data version 1) and as
// particle-system layer elements (version 2), which each system re-attaches
// at every room start and leaves at every room end.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/random.h"
#include "runner/debugger/profiler.h"
#include "runner/particle/particle.h"
#include "runner/particle/particle_workers.h"
#include "runner/room/layers.h"
#include "runner/room/room.h"

namespace {

// A system's number is its index here. A null entry is the free slot of a destroyed system, which
// the next create may take again. Each system has its own heap block, so pointers to one stay
// valid when the table grows.
std::vector<std::unique_ptr<ParticleSystem>> g_Systems;

// What the depth queries below return when no automatically drawn system qualifies.
constexpr float kNoDepth = -1e9f;

bool Version2() { return GameData_Get().runtimeVersion2; }

void DebugText(const char* text)
{
    // The text goes in as an argument rather than as the format, so a percent sign in it prints as
    // it stands.
    if (DebugConsole != nullptr) DebugConsole->Output("%s\n", text);
}

// Finds the slot whether or not it is in use. The pointer goes into the emitters vector, so
// creating an emitter or clearing them may leave it dangling.
ParticleEmitter* EmitterOf(ParticleSystem* system, int32_t em)
{
    if (system == nullptr || em < 0 || static_cast<size_t>(em) >= system->emitters.size()) return nullptr;
    return &system->emitters[static_cast<size_t>(em)];
}

// Treats a destroyed emitter like a missing one, since destroying only drops the in_use flag and
// leaves the record in its slot.
ParticleEmitter* EmitterInUse(int32_t ps, int32_t em)
{
    ParticleEmitter* e = EmitterOf(ParticleSystem_Get(ps), em);
    return e != nullptr && e->in_use ? e : nullptr;
}

// A new element that draws the system.
CLayerParticleElement* NewElement(int32_t ps)
{
    // The caller has to attach the element to a layer or give it back to the pool; every path
    // below ends in one or the other.
    CLayerParticleElement* element = Layer_NewParticleSystemElement();
    element->m_systemIndex = ps;
    return element;
}

void RemoveElement(ParticleSystem& system)
{
    // With no current room there is nothing to take the element out of, and only the id is
    // forgotten. The id of -1 also tells ParticleSystem_AddToRoomLayers that the system needs a
    // new element.
    if (system.element_id != -1 && Run_Room != nullptr) Layer_RemoveElementById(Run_Room, system.element_id, false, false);
    system.element_id = -1;
}

// Puts the element at the system's depth in the current room; the element
// goes back to its pool when there is no room.
void AddAtDepth(ParticleSystem& system, CLayerParticleElement* element)
{
    if (Run_Room == nullptr) {
        Layer_GiveBackElement(element);
        return;
    }
    // The cast drops the fraction, so a depth of 10.7 places the element at 10, while system.depth
    // keeps 10.7.
    system.element_id = Layer_AddElementAtDepth(Run_Room, static_cast<int32_t>(system.depth), element, true, true);
    if (system.element_id == -1) Layer_GiveBackElement(element);
}

// How many of n fit in the system.
int32_t Fit(const ParticleSystem& system, int64_t n)
{
    // With room for 5 more, n = 8 gives 5 and n = -3 gives 0. The count must not exceed
    // PARTICLE_SYSTEM_MAX, or the bounds of the clamp would cross.
    return static_cast<int32_t>(std::clamp<int64_t>(n, 0, PARTICLE_SYSTEM_MAX - system.particles.Count()));
}

}  // namespace

// ---- systems ----------------------------------------------------------------------

ParticleSystem* ParticleSystem_Get(int32_t ps)
{
    // Whoever asks may change any system: the step worked out ahead is done first.
    Particle_WaitBackground();
    if (ps < 0 || static_cast<size_t>(ps) >= g_Systems.size()) return nullptr;
    // Null as well for the slot of a destroyed system, so callers need just one test.
    return g_Systems[static_cast<size_t>(ps)].get();
}

// Counts slots, the empty ones included: a bound for loops over system numbers, not the number of
// systems that exist.
int32_t ParticleSystem_Count() { return static_cast<int32_t>(g_Systems.size()); }

bool ParticleSystem_Exists(int32_t ps) { return ParticleSystem_Get(ps) != nullptr; }

// The element is placed before a slot is taken, so that a missing layer can return -1 without
// leaving a half-made system in the table.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent)
{
    CLayerParticleElement* element = nullptr;
    CLayer* layer = nullptr;
    int32_t elementId = -1;
    if (Version2()) {
        element = Layer_NewParticleSystemElement();
        if (layerId == -1) {
            elementId = Run_Room != nullptr ? Layer_AddElementAtDepth(Run_Room, 0, element, true, true) : -1;
        } else {
            CRoom* target = Layer_GetTargetRoom();
            layer = Layer_GetById(target, layerId);
            if (layer == nullptr) {
                Layer_GiveBackElement(element);
                return -1;
            }
            if (target == Run_Room) {
                elementId = Layer_AddElement(target, layer, element, true);
                if (elementId == -1) {
                    Layer_GiveBackElement(element);
                    return -1;
                }
            } else {
                // The target is not the running room, so the element goes to depth 0 in the
                // running room. The layer was only checked for existence; its number is still
                // stored below, and its depth is not taken over.
                elementId = Run_Room != nullptr ? Layer_AddElementAtDepth(Run_Room, 0, element, true, true) : -1;
                layer = nullptr;
            }
        }
        if (elementId == -1) {
            // No room is running or the placing failed. The system is created all the same, and
            // ParticleSystem_AddToRoomLayers gives it an element later.
            Layer_GiveBackElement(element);
            element = nullptr;
        }
    }
    size_t slot = 0;
    while (slot < g_Systems.size() && g_Systems[slot] != nullptr) ++slot;
    // Growing moves only the owning pointers, so a step being worked out in the background keeps a
    // valid pointer to its system.
    if (slot == g_Systems.size()) g_Systems.emplace_back();
    g_Systems[slot] = std::make_unique<ParticleSystem>();
    ParticleSystem& system = *g_Systems[slot];
    const auto index = static_cast<int32_t>(slot);
    if (element != nullptr) {
        element->m_systemIndex = index;
        system.element_id = elementId;
        system.destroy_at_room_end = !persistent;
        if (layerId != -1) {
            system.layer_id = layerId;
            if (layer != nullptr) system.depth = static_cast<float>(layer->m_depth);
        }
    } else if (Version2()) {
        // Without an element the layer number and lifetime are still recorded, for the next time
        // the systems join a room.
        system.destroy_at_room_end = !persistent;
        system.layer_id = layerId;
    }
    return index;
}

// Empties the system and restores its settings, but its number stays taken. In version 2 it is
// left without an element until a depth or layer is set or the systems next join a room.
void ParticleSystem_Clear(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    system->particles.Clear();
    // The step worked out ahead belongs to the particles just removed. ParticleSystem_Get has
    // waited for the background work, so no helper is still writing to these arrays.
    system->ahead = ParticleAhead{};
    system->emitters.clear();
    system->emitters.shrink_to_fit();
    system->old_to_new = true;
    system->depth = 0;
    system->x = system->y = 0;
    system->automatic_update = true;
    system->automatic_draw = true;
    if (Version2()) {
        RemoveElement(*system);
        system->layer_id = -1;
        // From here on the system outlives room ends, even if it was created as not persistent.
        system->destroy_at_room_end = false;
    }
}

void ParticleSystem_Destroy(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    ParticleSystem_Clear(ps);
    // A version-1 system may still own an element a version-2 game made.
    RemoveElement(*system);
    // Only the slot is emptied. The table keeps its length, so the numbers of the other systems
    // stay valid.
    g_Systems[static_cast<size_t>(ps)].reset();
}

void ParticleSystem_SetDrawOrder(int32_t ps, bool oldToNew)
{
    if (ParticleSystem* s = ParticleSystem_Get(ps)) s->old_to_new = oldToNew;
}

void ParticleSystem_SetDepth(int32_t ps, float depth)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    // In version 1 this is enough, because ParticleSystem_DrawAtDepth compares the stored depth at
    // each draw. Version 2 has to move the element too.
    system->depth = depth;
    if (!Version2()) return;
    RemoveElement(*system);
    // Otherwise the next room start would put the system back on its old layer instead of at this
    // depth.
    system->layer_id = -1;
    AddAtDepth(*system, NewElement(ps));
}

void ParticleSystem_SetPosition(int32_t ps, float x, float y)
{
    if (ParticleSystem* s = ParticleSystem_Get(ps)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetAutoUpdate(int32_t ps, bool on)
{
    // Switching this off also stops ParticleSystem_WorkAhead from preparing steps. A direct call
    // of ParticleSystem_Update still steps the system.
    if (ParticleSystem* s = ParticleSystem_Get(ps)) s->automatic_update = on;
}

void ParticleSystem_SetAutoDraw(int32_t ps, bool on)
{
    if (ParticleSystem* s = ParticleSystem_Get(ps)) s->automatic_draw = on;
}

void ParticleSystem_SetLayer(int32_t ps, int32_t layerId)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    RemoveElement(*system);
    // Stored even if the layer cannot be found now, so that ParticleSystem_AddToRoomLayers can
    // look for it at the next room start. The system's depth stays as it was.
    system->layer_id = layerId;
    CLayerParticleElement* element = NewElement(ps);
    CRoom* target = Layer_GetTargetRoom();
    if (target == nullptr) {
        Layer_GiveBackElement(element);
        return;
    }
    if (target == Run_Room) {
        if (CLayer* layer = Layer_GetById(target, layerId)) {
            system->element_id = Layer_AddElement(target, layer, element, true);
            if (system->element_id == -1) {
                Layer_GiveBackElement(element);
                return;
            }
        }
    }
    // Still without an element when the target is another room or has no such layer: the system
    // then draws at its own depth in the running room.
    if (system->element_id == -1) AddAtDepth(*system, element);
}

int32_t ParticleSystem_GetLayer(int32_t ps)
{
    const ParticleSystem* s = ParticleSystem_Get(ps);
    return s != nullptr ? s->layer_id : -1;
}

void ParticleSystem_Update(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    // The step comes before the emitters, so particles streamed below keep their starting place
    // and age 0 until the next update.
    ParticleSystem_Step(ps);
    // Bursts may not create systems or emitters, but the table is re-read each time all the same.
    for (size_t em = 0; ParticleSystem_Get(ps) != nullptr && em < ParticleSystem_Get(ps)->emitters.size(); ++em) {
        const ParticleEmitter e = ParticleSystem_Get(ps)->emitters[em];
        // A negative number counts as a stream too; ParticleSystem_EmitterBurst makes at most one
        // particle of it.
        if (e.in_use && e.stream_number != 0) {
            ParticleSystem_EmitterBurst(ps, static_cast<int32_t>(em), e.stream_type, e.stream_number);
        }
    }
}

void ParticleSystem_UpdateAll()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_ParticleSystem_UpdateAll);
    for (size_t ps = 0; ps < g_Systems.size(); ++ps) {
        const ParticleSystem* system = g_Systems[ps].get();
        if (system != nullptr && system->automatic_update) ParticleSystem_Update(static_cast<int32_t>(ps));
    }
}

void ParticleSystem_Draw(int32_t ps)
{
    const ParticleSystem* system = ParticleSystem_Get(ps);
    if (system != nullptr && system->automatic_draw) ParticleSystem_DrawIt(ps);
}

// Starts a walk from the highest depth down, which ParticleSystem_GetNextDepth continues. Systems
// at 10, 5, 5 and -3 give 10, then 5, then -3, then kNoDepth; the strict comparison visits the
// shared 5 once.
float ParticleSystem_GetMaxDepth()
{
    float best = kNoDepth;
    for (const auto& system : g_Systems) {
        if (system != nullptr && system->automatic_draw) best = std::max(best, system->depth);
    }
    return best;
}

float ParticleSystem_GetNextDepth(float depth)
{
    float best = kNoDepth;
    for (const auto& system : g_Systems) {
        if (system != nullptr && system->automatic_draw && system->depth < depth) best = std::max(best, system->depth);
    }
    return best;
}

void ParticleSystem_DrawAtDepth(float depth)
{
    // Systems that share a depth draw in the order of their numbers.
    for (size_t ps = 0; ps < g_Systems.size(); ++ps) {
        const ParticleSystem* system = g_Systems[ps].get();
        if (system != nullptr && system->automatic_draw && std::fabs(system->depth - depth) < 0.01f) {
            ParticleSystem_DrawIt(static_cast<int32_t>(ps));
        }
    }
}

void ParticleSystem_FreeAll()
{
    // Destroying each one first takes its element out of the room, which clearing the table alone
    // would not do.
    for (size_t ps = 0; ps < g_Systems.size(); ++ps) ParticleSystem_Destroy(static_cast<int32_t>(ps));
    g_Systems.clear();
    g_Systems.shrink_to_fit();
}

// ---- particles --------------------------------------------------------------------

namespace {

// Appends n particles of the type at (x, y); false when system or type are missing.
bool Create(int32_t ps, float x, float y, int32_t type, int32_t n, bool coloured, int32_t colour)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) {
        DebugText("part_particles_create :: particle system does not exist!");
        return false;
    }
    // Tested before anything is appended: Particle_Init returns early for a missing type and would
    // leave zeroed records in the store.
    if (!ParticleType_Exists(type)) {
        DebugText("part_particles_create :: particle type does not exist!");
        return false;
    }
    ParticleStore& s = system->particles;
    // What does not fit is dropped silently, and the result is still true.
    const int32_t count = Fit(*system, n);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = s.Append();
        Particle_Init(x, y, type, s, i);
        // Has to follow Particle_Init, which sets the type's own colour. For types with colour
        // mode 1 or 2 the next appearance pass overwrites it again.
        if (coloured) s.colour[static_cast<size_t>(i)] = colour;
    }
    return true;
}

}  // namespace

void ParticleSystem_CreateParticles(int32_t ps, float x, float y, int32_t type, int32_t n)
{
    Create(ps, x, y, type, n, false, 0);
}

void ParticleSystem_CreateParticlesColour(int32_t ps, float x, float y, int32_t type, int32_t colour, int32_t n)
{
    Create(ps, x, y, type, n, true, colour);
}

void ParticleSystem_ClearParticles(int32_t ps)
{
    if (ParticleSystem* s = ParticleSystem_Get(ps)) {
        // The emitters and settings stay, unlike in ParticleSystem_Clear, so streams go on filling
        // the system.
        s->particles.Clear();
        s->ahead = ParticleAhead{};
    }
}

int32_t ParticleSystem_ParticleCount(int32_t ps)
{
    const ParticleSystem* s = ParticleSystem_Get(ps);
    return s != nullptr ? s->particles.Count() : 0;
}

// ---- emitters ---------------------------------------------------------------------

int32_t ParticleSystem_EmitterCreate(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return -1;
    size_t slot = 0;
    while (slot < system->emitters.size() && system->emitters[slot].in_use) ++slot;
    if (slot == system->emitters.size()) system->emitters.emplace_back();
    // A reused slot must not pass on the region or stream of the emitter that had it before.
    system->emitters[slot] = ParticleEmitter{};
    system->emitters[slot].in_use = true;
    return static_cast<int32_t>(slot);
}

void ParticleSystem_EmitterDestroy(int32_t ps, int32_t em)
{
    // The record stays in the vector so that the numbers of later emitters do not shift.
    if (ParticleEmitter* e = EmitterOf(ParticleSystem_Get(ps), em)) e->in_use = false;
}

void ParticleSystem_EmitterDestroyAll(int32_t ps)
{
    // Drops the slots themselves, so the next emitter created gets number 0 again.
    if (ParticleSystem* s = ParticleSystem_Get(ps)) s->emitters.clear();
}

bool ParticleSystem_EmitterExists(int32_t ps, int32_t em) { return EmitterInUse(ps, em) != nullptr; }

void ParticleSystem_EmitterClear(int32_t ps, int32_t em)
{
    if (ParticleEmitter* e = EmitterInUse(ps, em)) {
        *e = ParticleEmitter{};
        // Set again after the reset, so that the number stays taken and
        // ParticleSystem_EmitterCreate does not hand it out.
        e->in_use = true;
    }
}

void ParticleSystem_EmitterRegion(int32_t ps, int32_t em, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                                  int32_t distribution)
{
    // The bounds need no order, because a burst interpolates between them: xmin 10 and xmax 4 with
    // u = 0.5 give x = 7.
    if (ParticleEmitter* e = EmitterInUse(ps, em)) {
        e->xmin = xmin;
        e->xmax = xmax;
        e->ymin = ymin;
        e->ymax = ymax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleSystem_EmitterStream(int32_t ps, int32_t em, int32_t type, int32_t number)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) {
        DebugText("part_emitter_stream :: particle system does not exist!");
        return;
    }
    ParticleEmitter* e = EmitterOf(system, em);
    if (e == nullptr) {
        DebugText("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    // Takes effect at the next ParticleSystem_Update, which bursts this type and number each time;
    // a number of 0 stops the stream.
    e->stream_type = type;
    e->stream_number = number;
}

void ParticleSystem_EmitterBurst(int32_t ps, int32_t em, int32_t type, int32_t n)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    const ParticleEmitter* e = EmitterInUse(ps, em);
    if (system == nullptr || e == nullptr) return;
    if (n < 0) {
        // A negative n makes a single particle, and only when the draw comes out as 0.
        if (Random_Int(n) != 0) return;
        n = 1;
    }
    if (n == 0) return;
    const ParticleEmitter region = *e;
    const int32_t count = Fit(*system, n);
    // The loop below adds particles one at a time, so room for all of them is made once here.
    system->particles.Reserve(static_cast<size_t>(system->particles.Count()) + static_cast<size_t>(count));
    // Distribution 2 gathers values near 0 and 1, which for two independent axes means the
    // corners. Shape 3 uses a single value and needs no correction.
    const bool inverse = region.distribution == 2 && region.shape != 3;
    for (int32_t made = 0; made < count;) {
        float u = Particle_RandomRange(0.0f, 1.0f, region.distribution);
        float v = Particle_RandomRange(0.0f, 1.0f, region.distribution);
        if (inverse) {
            // Points gather along the edges, not only in the corners.
            if (Random_Real(1.0) < 0.5) u = static_cast<float>(Random_Real(1.0));
            else v = static_cast<float>(Random_Real(1.0));
        }
        // Keeps the circle of radius 0.5 around the middle of the unit square. The point (0.9,
        // 0.9) gives 0.16 + 0.16 = 0.32, above 0.25, and is drawn anew without being counted.
        if (region.shape == 1 && (u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f) > 0.25f) continue;
        // Keeps the diamond that touches the middle of each side: (0.6, 0.8) gives 0.1 + 0.3 = 0.4
        // and stays, (0.9, 0.9) gives 0.8 and is drawn anew.
        if (region.shape == 2 && std::fabs(u - 0.5f) + std::fabs(v - 0.5f) > 0.5f) continue;
        // One value for both axes puts the points on the line from (xmin, ymin) to (xmax, ymax).
        if (region.shape == 3) v = u;
        const float x = region.xmin + u * (region.xmax - region.xmin);
        const float y = region.ymin + v * (region.ymax - region.ymin);
        ParticleSystem_CreateParticles(ps, x, y, type, 1);
        // Counted even if the type is missing and nothing was appended; otherwise the loop would
        // not end.
        ++made;
    }
}

// ---- room and runner hooks -------------------------------------------------------------

void ParticleSystem_RoomEnd()
{
    if (!Version2()) return;
    for (size_t ps = 0; ps < g_Systems.size(); ++ps) {
        ParticleSystem* system = g_Systems[ps].get();
        if (system == nullptr) continue;
        // Elements are removed through Run_Room, so this has to run while the room being left is
        // still the current one.
        RemoveElement(*system);
        if (system->destroy_at_room_end) ParticleSystem_Destroy(static_cast<int32_t>(ps));
    }
}

void ParticleSystem_AddToRoomLayers()
{
    if (!Version2() || Run_Room == nullptr) return;
    for (size_t ps = 0; ps < g_Systems.size(); ++ps) {
        ParticleSystem* system = g_Systems[ps].get();
        // Systems that already have an element, such as those created since the room became
        // current, must not get a second one.
        if (system == nullptr || system->element_id != -1) continue;
        CLayerParticleElement* element = NewElement(static_cast<int32_t>(ps));
        if (system->layer_id != -1) {
            if (CLayer* layer = Layer_GetById(Run_Room, system->layer_id)) {
                system->element_id = Layer_AddElement(Run_Room, layer, element, true);
            }
        }
        // The room has no such layer, or none was set. The layer number is kept, so a later room
        // that has the layer gets the system back on it.
        if (system->element_id == -1) AddAtDepth(*system, element);
    }
}

void Particle_ClearAll()
{
    // The types can go before the systems, because a step still being worked out in the background
    // reads the copies of the types kept with it, not the type table.
    ParticleType_FreeAll();
    ParticleSystem_FreeAll();
    Effect_Reset();
}
