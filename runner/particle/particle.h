#pragma once
// Particles: types (recipes), systems that hold particles and emitters, the
// per-step passes, drawing, the effect presets and the runner's hooks.
//
// A system keeps its particles as a structure of arrays, one array per field,
// all of one length: the live particles, oldest first. The life pass appends
// spawned particles behind the ones it visits and then closes the gaps of the
// dead ones keeping the survivors' order, so index order is always creation
// order. A system never holds more than PARTICLE_SYSTEM_MAX particles: a
// request for more makes as many as fit. Type, system and emitter indices are
// slots of growable tables; a free slot is reused by the next creation. Every
// random number comes from the runner's own generator, so a seeded game gives
// the same particles every run. Main thread only (the passes of large
// systems hand chunks to helper threads of their own: particle_workers.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The most particles one system holds.
inline constexpr int32_t PARTICLE_SYSTEM_MAX = 1 << 20;
inline constexpr int PARTICLE_SHAPE_COUNT = 14;

struct ParticleType {
    int32_t sprite = -1;
    bool sprite_animate = true;
    bool sprite_stretch = false;
    bool sprite_random = false;
    int32_t shape = 0;
    float size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t life_min = 100, life_max = 100;
    int32_t death_type = 0, death_number = 0;
    int32_t step_type = 0, step_number = 0;
    float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
    float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
    float gravity_amount = 0, gravity_direction = 270;
    float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
    bool ang_relative = false;
    int32_t colour_mode = 0;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

// Whether two types hold the same bits in every field (so -0 is not 0, and a NaN is itself).
bool ParticleType_Same(const ParticleType& a, const ParticleType& b);

// The particles of one system, one array per field (see the file's note).
struct ParticleStore {
    std::vector<int32_t> type, age, life;
    std::vector<float> x, y, xprevious, yprevious;
    std::vector<float> speed, direction, orientation;
    std::vector<int32_t> colour;
    std::vector<float> alpha, size;
    std::vector<int32_t> frame_start, seed;
    std::vector<uint8_t> alive;

    int32_t Count() const { return static_cast<int32_t>(type.size()); }
    // Appends one zeroed particle and returns its index.
    int32_t Append();
    void Reserve(size_t n);
    void Clear();
    // Keeps the first n.
    void Truncate(int32_t n);
    // Drops the particles whose alive flag is clear (none is before `from`);
    // the others keep their order.
    void KeepAlive(size_t from = 0);
};

struct ParticleEmitter {
    bool in_use = false;
    int32_t stream_number = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t stream_type = 0;
};

// The next step of a large system's first `count` particles, worked out by
// the helpers while the frame that drew them is being drawn: the survivors
// of their life pass, aged, moved and changed, in order. The next step takes
// it when no type it was worked out with has changed (the particles that
// spawn still spawn then, in their order); particles made since go through
// the whole step then.
struct ParticleAhead {
    struct Run {
        int32_t index;
        std::optional<ParticleType> type;  // as it was; none for a missing type
    };
    ParticleStore next;
    std::vector<Run> runs;         // each type of the particles once
    std::vector<size_t> places;    // where each chunk's survivors begin in `next`, and their count last
    int32_t count = 0;             // 0: nothing worked out
};

struct ParticleSystem {
    ParticleStore particles;
    ParticleAhead ahead;
    std::vector<ParticleEmitter> emitters;
    bool old_to_new = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automatic_update = true;
    bool automatic_draw = true;
    int32_t element_id = -1;
    int32_t layer_id = -1;
    bool destroy_at_room_end = false;
};

// ---- types ------------------------------------------------------------------------

int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
void ParticleType_Reset(int32_t type);
void ParticleType_FreeAll();
// The record of a type, null for a bad index or a free slot.
ParticleType* ParticleType_Get(int32_t type);

void ParticleType_Shape(int32_t type, int32_t shape);
void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t type, float xscale, float yscale);
void ParticleType_Life(int32_t type, int32_t min, int32_t max);
void ParticleType_Step(int32_t type, int32_t number, int32_t stepType);
void ParticleType_Death(int32_t type, int32_t number, int32_t deathType);
void ParticleType_Speed(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t type, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t type, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t type, float amount, float direction);
void ParticleType_Colour1(int32_t type, int32_t c1);
void ParticleType_Colour2(int32_t type, int32_t c1, int32_t c2);
void ParticleType_Colour3(int32_t type, int32_t c1, int32_t c2, int32_t c3);
void ParticleType_ColourMix(int32_t type, int32_t c1, int32_t c2);
void ParticleType_ColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax);
void ParticleType_ColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax);
void ParticleType_Alpha1(int32_t type, float alpha);
void ParticleType_Alpha2(int32_t type, float alpha1, float alpha2);
void ParticleType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void ParticleType_Blend(int32_t type, bool additive);

// ---- particles --------------------------------------------------------------------

float Particle_RandomRange(float min, float max, int32_t distribution);
// Fills particle i of the store as a new particle of the type at (x, y).
void Particle_Init(float x, float y, int32_t type, ParticleStore& store, int32_t i);
void Particle_UpdateColour(ParticleStore& store, int32_t i, const ParticleType& type);
void Particle_SetMotionFromVector(float vx, float vy, float& direction, float& speed);
void ParticleSystem_LifeAndSpawn(int32_t ps);
void ParticleSystem_MoveParticles(int32_t ps);
void ParticleSystem_UpdateAppearance(int32_t ps);
// One step of a system: life and spawning, motion, appearance, taking the
// step worked out ahead when it holds.
void ParticleSystem_Step(int32_t ps);
// Has the helpers work out the next step of a large system that updates
// itself, in the background; called once its particles are drawn.
void ParticleSystem_WorkAhead(int32_t ps);
// The wiggle wave: runs between -1 and 1 as q goes from 0 to 4.
inline float Particle_Tri(float q) { return (q > 2.0f ? 4.0f - q : q) - 1.0f; }

// ---- systems ----------------------------------------------------------------------

int32_t ParticleSystem_Create(int32_t layerId, bool persistent);
void ParticleSystem_Destroy(int32_t ps);
bool ParticleSystem_Exists(int32_t ps);
ParticleSystem* ParticleSystem_Get(int32_t ps);
int32_t ParticleSystem_Count();  // table slots
void ParticleSystem_Clear(int32_t ps);
void ParticleSystem_SetDrawOrder(int32_t ps, bool oldToNew);
void ParticleSystem_SetDepth(int32_t ps, float depth);
void ParticleSystem_SetPosition(int32_t ps, float x, float y);
void ParticleSystem_SetAutoUpdate(int32_t ps, bool on);
void ParticleSystem_SetAutoDraw(int32_t ps, bool on);
void ParticleSystem_SetLayer(int32_t ps, int32_t layerId);
int32_t ParticleSystem_GetLayer(int32_t ps);
void ParticleSystem_Update(int32_t ps);
void ParticleSystem_UpdateAll();
void ParticleSystem_DrawIt(int32_t ps);
void ParticleSystem_Draw(int32_t ps);
float ParticleSystem_GetMaxDepth();
float ParticleSystem_GetNextDepth(float depth);
void ParticleSystem_DrawAtDepth(float depth);
void ParticleSystem_FreeAll();

void ParticleSystem_CreateParticles(int32_t ps, float x, float y, int32_t type, int32_t n);
void ParticleSystem_CreateParticlesColour(int32_t ps, float x, float y, int32_t type, int32_t colour, int32_t n);
void ParticleSystem_ClearParticles(int32_t ps);
int32_t ParticleSystem_ParticleCount(int32_t ps);

int32_t ParticleSystem_EmitterCreate(int32_t ps);
void ParticleSystem_EmitterDestroy(int32_t ps, int32_t em);
void ParticleSystem_EmitterDestroyAll(int32_t ps);
bool ParticleSystem_EmitterExists(int32_t ps, int32_t em);
void ParticleSystem_EmitterClear(int32_t ps, int32_t em);
void ParticleSystem_EmitterRegion(int32_t ps, int32_t em, float xmin, float xmax, float ymin, float ymax, int32_t shape,
                                  int32_t distribution);
void ParticleSystem_EmitterStream(int32_t ps, int32_t em, int32_t type, int32_t number);
void ParticleSystem_EmitterBurst(int32_t ps, int32_t em, int32_t type, int32_t n);

// ---- room and runner hooks -------------------------------------------------------------

void ParticleSystem_AddToRoomLayers();
void ParticleSystem_RoomEnd();
void Particle_ClearAll();
void Particle_ResetShapeTextures();
void Particle_FindShapeTextures();
void Particle_Shutdown();

// ---- effect presets ----------------------------------------------------------------

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
void Effect_CreateSystems();
void Effect_CreateTypes();
void Effect_Clear();
float Effect_TimeScale();
// The systems' indices (-1 before the first effect) and the types-made flag.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
void Effect_ForgetTypes();
// Forgets the systems and the types, as after Particle_ClearAll.
void Effect_Reset();

// ---- built-ins --------------------------------------------------------------------

// Registers the particle built-ins in their order ("Particle..").
void InitParticleFunctions();
