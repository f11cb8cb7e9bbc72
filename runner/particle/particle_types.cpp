// The type table, the random ranges, a new particle's values and the three
// per-step passes over a system's particles (life and spawning, motion,
// appearance). The passes read each particle's type through a one-entry
// cache, since neighbouring particles nearly always share their type.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "runner/core/random.h"
#include "runner/graphics/colour.h"
#include "runner/particle/particle.h"
#include "runner/particle/particle_math.h"
#include "runner/particle/particle_workers.h"
#include "runner/script/runtime_error.h"

namespace {

std::vector<std::unique_ptr<ParticleType>> g_Types;

constexpr float kPi = 3.1415927f;
constexpr float kDegToRad = kPi / 180.0f;

// The type of each particle, looked up once per run of equal indices.
struct TypeCache {
    int32_t index = INT32_MIN;
    ParticleType* type = nullptr;
    ParticleType* Get(int32_t i)
    {
        if (i != index) {
            index = i;
            type = ParticleType_Get(i);
        }
        return type;
    }
};

// A float truncated towards zero into 32 bits the way the unsigned slots
// read: values beyond the range (and NaN) give their low bits as 0.
uint32_t TruncToU32(float v)
{
    if (!(v > -4294967296.0f && v < 4294967296.0f)) return 0;
    const auto wide = static_cast<int64_t>(v);
    return static_cast<uint32_t>(wide);
}

int32_t TruncToI32(float v)
{
    if (!(v > -2147483648.0f)) return INT32_MIN;
    if (!(v < 2147483648.0f)) return INT32_MAX;
    return static_cast<int32_t>(v);
}

float RangeFromSlots(const ParticleType& t, int low)
{
    return Particle_RandomRange(static_cast<float>(static_cast<uint32_t>(t.colour[low])),
                                static_cast<float>(static_cast<uint32_t>(t.colour[low + 1])), 0);
}

}  // namespace

// ---- particle store ---------------------------------------------------------------

int32_t ParticleStore::Append()
{
    const auto n = Count();
    for (auto* v : {&type, &age, &life, &colour, &frame_start, &seed}) v->push_back(0);
    for (auto* v : {&x, &y, &xprevious, &yprevious, &speed, &direction, &orientation, &alpha, &size}) v->push_back(0.0f);
    alive.push_back(0);
    return n;
}

void ParticleStore::Reserve(size_t n)
{
    for (auto* v : {&type, &age, &life, &colour, &frame_start, &seed}) v->reserve(n);
    for (auto* v : {&x, &y, &xprevious, &yprevious, &speed, &direction, &orientation, &alpha, &size}) v->reserve(n);
    alive.reserve(n);
}

void ParticleStore::Truncate(int32_t n)
{
    const auto count = static_cast<size_t>(n);
    for (auto* v : {&type, &age, &life, &colour, &frame_start, &seed}) v->resize(count);
    for (auto* v : {&x, &y, &xprevious, &yprevious, &speed, &direction, &orientation, &alpha, &size}) v->resize(count);
    alive.resize(count);
}

void ParticleStore::Clear()
{
    // The memory goes too: a system that once held a burst of millions keeps nothing of it.
    ParticleStore empty;
    *this = std::move(empty);
}

namespace {

// The runs of survivors, as [first, end) index pairs, from the first dead one on.
std::vector<std::pair<size_t, size_t>>& SurvivorRuns()
{
    static std::vector<std::pair<size_t, size_t>> runs;
    return runs;
}

// Moves each run down over the dead before it, in order, starting at index kept.
template <typename T>
void KeepRuns(std::vector<T>& v, const std::vector<std::pair<size_t, size_t>>& runs, size_t kept)
{
    T* data = v.data();
    for (const auto& [first, end] : runs) {
        std::memmove(data + kept, data + first, (end - first) * sizeof(T));
        kept += end - first;
    }
    v.resize(kept);
}

}  // namespace

void ParticleStore::KeepAlive(size_t from)
{
    // The survivors move a run at a time, each field in one stream: the dead
    // are mostly the oldest, at the front, so there are few runs and long ones.
    const size_t count = alive.size();
    size_t first = from;
    while (first < count && alive[first] != 0) ++first;
    if (first == count) return;
    std::vector<std::pair<size_t, size_t>>& runs = SurvivorRuns();
    runs.clear();
    for (size_t i = first; i < count;) {
        while (i < count && alive[i] == 0) ++i;
        const size_t start = i;
        while (i < count && alive[i] != 0) ++i;
        if (i > start) runs.emplace_back(start, i);
    }
    std::vector<int32_t>* const whole[] = {&type, &age, &life, &colour, &frame_start, &seed};
    std::vector<float>* const real[] = {&x, &y, &xprevious, &yprevious, &speed, &direction, &orientation, &alpha, &size};
    constexpr size_t kFields = std::size(whole) + std::size(real) + 1;
    const auto keep = [&](size_t field) {
        if (field < std::size(whole)) KeepRuns(*whole[field], runs, first);
        else if (field < kFields - 1) KeepRuns(*real[field - std::size(whole)], runs, first);
        else KeepRuns(alive, runs, first);
    };
    // The fields are apart in memory, so a large store moves them on several threads.
    if (count >= PARTICLE_PARALLEL_MIN) {
        Particle_ParallelTasks(kFields, keep);
    } else {
        for (size_t field = 0; field < kFields; ++field) keep(field);
    }
}

// ---- type table -------------------------------------------------------------------

// A field added to the type is compared here too.
static_assert(sizeof(ParticleType) == 164);

bool ParticleType_Same(const ParticleType& a, const ParticleType& b)
{
    const auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.sprite, b.sprite) && same(a.sprite_animate, b.sprite_animate) && same(a.sprite_stretch, b.sprite_stretch) &&
           same(a.sprite_random, b.sprite_random) && same(a.shape, b.shape) && same(a.size_min, b.size_min) &&
           same(a.size_max, b.size_max) && same(a.size_incr, b.size_incr) && same(a.size_wiggle, b.size_wiggle) &&
           same(a.xscale, b.xscale) && same(a.yscale, b.yscale) && same(a.life_min, b.life_min) && same(a.life_max, b.life_max) &&
           same(a.death_type, b.death_type) && same(a.death_number, b.death_number) && same(a.step_type, b.step_type) &&
           same(a.step_number, b.step_number) && same(a.speed_min, b.speed_min) && same(a.speed_max, b.speed_max) &&
           same(a.speed_incr, b.speed_incr) && same(a.speed_wiggle, b.speed_wiggle) && same(a.dir_min, b.dir_min) &&
           same(a.dir_max, b.dir_max) && same(a.dir_incr, b.dir_incr) && same(a.dir_wiggle, b.dir_wiggle) &&
           same(a.gravity_amount, b.gravity_amount) && same(a.gravity_direction, b.gravity_direction) &&
           same(a.ang_min, b.ang_min) && same(a.ang_max, b.ang_max) && same(a.ang_incr, b.ang_incr) &&
           same(a.ang_wiggle, b.ang_wiggle) && same(a.ang_relative, b.ang_relative) && same(a.colour_mode, b.colour_mode) &&
           same(a.colour, b.colour) && same(a.alpha1, b.alpha1) && same(a.alpha2, b.alpha2) && same(a.alpha3, b.alpha3) &&
           same(a.additive, b.additive);
}

ParticleType* ParticleType_Get(int32_t type)
{
    if (type < 0 || static_cast<size_t>(type) >= g_Types.size()) return nullptr;
    return g_Types[static_cast<size_t>(type)].get();
}

int32_t ParticleType_Create()
{
    size_t slot = 0;
    while (slot < g_Types.size() && g_Types[slot] != nullptr) ++slot;
    if (slot == g_Types.size()) g_Types.emplace_back();
    // A zeroed record before the reset, so colour slots 4 to 6 start at 0.
    auto record = std::make_unique<ParticleType>();
    record->colour[3] = record->colour[4] = record->colour[5] = 0;
    g_Types[slot] = std::move(record);
    ParticleType_Reset(static_cast<int32_t>(slot));
    return static_cast<int32_t>(slot);
}

void ParticleType_Destroy(int32_t type)
{
    if (ParticleType_Get(type) == nullptr) return;
    g_Types[static_cast<size_t>(type)].reset();
}

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }

void ParticleType_Reset(int32_t type)
{
    ParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    // Colour slots 4 to 6 keep what they hold.
    const int32_t kept[3] = {t->colour[3], t->colour[4], t->colour[5]};
    *t = ParticleType{};
    t->colour[3] = kept[0];
    t->colour[4] = kept[1];
    t->colour[5] = kept[2];
}

void ParticleType_FreeAll()
{
    g_Types.clear();
    g_Types.shrink_to_fit();
    // The presets' types went with the rest.
    Effect_ForgetTypes();
}

#define WITH_TYPE                             \
    ParticleType* t = ParticleType_Get(type); \
    if (t == nullptr) return

void ParticleType_Shape(int32_t type, int32_t shape)
{
    WITH_TYPE;
    t->shape = shape;
    t->sprite = -1;
}

void ParticleType_Sprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random)
{
    WITH_TYPE;
    t->sprite = sprite;
    t->sprite_animate = animate;
    t->sprite_stretch = stretch;
    t->sprite_random = random;
}

void ParticleType_Size(int32_t type, float min, float max, float incr, float wiggle)
{
    WITH_TYPE;
    t->size_min = min;
    t->size_max = max;
    t->size_incr = incr;
    t->size_wiggle = wiggle;
}

void ParticleType_Scale(int32_t type, float xscale, float yscale)
{
    WITH_TYPE;
    t->xscale = xscale;
    t->yscale = yscale;
}

void ParticleType_Life(int32_t type, int32_t min, int32_t max)
{
    WITH_TYPE;
    t->life_min = min;
    t->life_max = max;
}

void ParticleType_Step(int32_t type, int32_t number, int32_t stepType)
{
    WITH_TYPE;
    t->step_number = number;
    t->step_type = stepType;
}

void ParticleType_Death(int32_t type, int32_t number, int32_t deathType)
{
    WITH_TYPE;
    t->death_number = number;
    t->death_type = deathType;
}

void ParticleType_Speed(int32_t type, float min, float max, float incr, float wiggle)
{
    WITH_TYPE;
    t->speed_min = min;
    t->speed_max = max;
    t->speed_incr = incr;
    t->speed_wiggle = wiggle;
}

void ParticleType_Direction(int32_t type, float min, float max, float incr, float wiggle)
{
    WITH_TYPE;
    t->dir_min = min;
    t->dir_max = max;
    t->dir_incr = incr;
    t->dir_wiggle = wiggle;
}

void ParticleType_Orientation(int32_t type, float min, float max, float incr, float wiggle, bool relative)
{
    WITH_TYPE;
    t->ang_min = min;
    t->ang_max = max;
    t->ang_incr = incr;
    t->ang_wiggle = wiggle;
    t->ang_relative = relative;
}

void ParticleType_Gravity(int32_t type, float amount, float direction)
{
    WITH_TYPE;
    t->gravity_amount = amount;
    t->gravity_direction = direction;
}

void ParticleType_Colour1(int32_t type, int32_t c1)
{
    WITH_TYPE;
    t->colour_mode = 0;
    t->colour[0] = c1;
}

void ParticleType_Colour2(int32_t type, int32_t c1, int32_t c2)
{
    WITH_TYPE;
    t->colour_mode = 1;
    t->colour[0] = c1;
    t->colour[1] = c2;
}

void ParticleType_Colour3(int32_t type, int32_t c1, int32_t c2, int32_t c3)
{
    WITH_TYPE;
    t->colour_mode = 2;
    t->colour[0] = c1;
    t->colour[1] = c2;
    t->colour[2] = c3;
}

void ParticleType_ColourMix(int32_t type, int32_t c1, int32_t c2)
{
    WITH_TYPE;
    t->colour_mode = 5;
    t->colour[0] = c1;
    t->colour[1] = c2;
}

void ParticleType_ColourRGB(int32_t type, int32_t rmin, int32_t rmax, int32_t gmin, int32_t gmax, int32_t bmin, int32_t bmax)
{
    WITH_TYPE;
    t->colour_mode = 3;
    const int32_t slots[6] = {rmin, rmax, gmin, gmax, bmin, bmax};
    for (int i = 0; i < 6; ++i) t->colour[i] = slots[i];
}

void ParticleType_ColourHSV(int32_t type, int32_t hmin, int32_t hmax, int32_t smin, int32_t smax, int32_t vmin, int32_t vmax)
{
    WITH_TYPE;
    t->colour_mode = 4;
    const int32_t slots[6] = {hmin, hmax, smin, smax, vmin, vmax};
    for (int i = 0; i < 6; ++i) t->colour[i] = slots[i];
}

void ParticleType_Alpha1(int32_t type, float alpha)
{
    WITH_TYPE;
    t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

void ParticleType_Alpha2(int32_t type, float alpha1, float alpha2)
{
    WITH_TYPE;
    t->alpha1 = alpha1;
    t->alpha2 = (alpha1 + alpha2) / 2.0f;
    t->alpha3 = alpha2;
}

void ParticleType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3)
{
    WITH_TYPE;
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
}

void ParticleType_Blend(int32_t type, bool additive)
{
    WITH_TYPE;
    t->additive = additive;
}

#undef WITH_TYPE

// ---- particles --------------------------------------------------------------------

float Particle_RandomRange(float min, float max, int32_t distribution)
{
    const float span = max - min;
    if (span <= 0.0f) return min;
    constexpr float k = 1.0f / 6.0f;
    if (distribution == 1 || distribution == 2) {
        float g = 0.0f;
        for (;;) {
            g = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
            const double r = Random_Real(1.0);
            if (r < static_cast<double>(std::exp(-0.5f * g * g))) break;
        }
        if (distribution == 1) return (g + 3.0f) * k * span + min;
        if (g < 0.0f) g += 6.0f;
        return g * k * span + min;
    }
    return static_cast<float>(Random_Real(1.0)) * span + min;
}

void Particle_UpdateColour(ParticleStore& s, int32_t i, const ParticleType& t)
{
    const auto n = static_cast<size_t>(i);
    const int32_t age = s.age[n], life = s.life[n];
    if (age > 0 && life > 0) {
        if (t.colour_mode == 1) {
            float f = static_cast<float>(age) / static_cast<float>(life);
            if (f > 1.0f) f = 1.0f;
            s.colour[n] = static_cast<int32_t>(GR_MergeColour(static_cast<uint32_t>(t.colour[0]), static_cast<uint32_t>(t.colour[1]), f));
        } else if (t.colour_mode == 2) {
            float f = 2.0f * static_cast<float>(age) / static_cast<float>(life);
            if (f > 2.0f) f = 2.0f;
            const auto c1 = static_cast<uint32_t>(t.colour[0]), c2 = static_cast<uint32_t>(t.colour[1]),
                       c3 = static_cast<uint32_t>(t.colour[2]);
            s.colour[n] = static_cast<int32_t>(f >= 1.0f ? GR_MergeColour(c2, c3, f - 1.0f) : GR_MergeColour(c1, c2, f));
        }
        return;
    }
    switch (t.colour_mode) {
    case 0:
    case 1:
    case 2: s.colour[n] = t.colour[0]; break;
    case 3:
    case 4: {
        const auto a = static_cast<uint8_t>(TruncToU32(RangeFromSlots(t, 0)));
        const auto b = static_cast<uint8_t>(TruncToU32(RangeFromSlots(t, 2)));
        const auto c = static_cast<uint8_t>(TruncToU32(RangeFromSlots(t, 4)));
        if (t.colour_mode == 3) {
            ColourRecord record{};
            GR_Colour_SetRGB(record, a, b, c);
            s.colour[n] = static_cast<int32_t>(GR_Colour_ToInt(record));
        } else {
            HSVRecord record{};
            GR_MakeHSV(record, a, b, c);
            s.colour[n] = static_cast<int32_t>(GR_HSVToColour(record));
        }
        break;
    }
    case 5:
        s.colour[n] = static_cast<int32_t>(
            GR_MergeColour(static_cast<uint32_t>(t.colour[0]), static_cast<uint32_t>(t.colour[1]), Random_Real(1.0)));
        break;
    default: break;
    }
}

void Particle_Init(float x, float y, int32_t type, ParticleStore& s, int32_t i)
{
    const ParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    const auto n = static_cast<size_t>(i);
    s.alive[n] = 1;
    s.type[n] = type;
    s.x[n] = s.xprevious[n] = x;
    s.y[n] = s.yprevious[n] = y;
    s.speed[n] = Particle_RandomRange(t->speed_min, t->speed_max, 0);
    s.direction[n] = Particle_RandomRange(t->dir_min, t->dir_max, 0);
    s.orientation[n] = Particle_RandomRange(t->ang_min, t->ang_max, 0);
    s.life[n] = TruncToI32(Particle_RandomRange(static_cast<float>(t->life_min), static_cast<float>(t->life_max), 0));
    s.age[n] = 0;
    Particle_UpdateColour(s, i, *t);
    s.alpha[n] = t->alpha1;
    s.size[n] = Particle_RandomRange(t->size_min, t->size_max, 0);
    s.frame_start[n] = t->sprite_random ? Random_Int(10000) : 0;
    s.seed[n] = Random_Int(100000);
}

void Particle_SetMotionFromVector(float vx, float vy, float& direction, float& speed)
{
    if (vx == 0.0f && vy == 0.0f) {
        // No motion at all: the direction stays as it was.
        speed = 0.0f;
        return;
    }
    if (vx != 0.0f) {
        const float a = std::atan2(vy, vx) * 180.0f / kPi;
        direction = a <= 0.0f ? -a : 360.0f - a;
    } else {
        direction = vy > 0.0f ? 270.0f : 90.0f;
    }
    direction = direction - std::floor(direction / 360.0f) * 360.0f;
    speed = std::sqrt(vx * vx + vy * vy);
}

// ---- the per-step passes ----------------------------------------------------------------

namespace {

// How many to spawn for a count: n itself, or for a negative n one with
// chance 1/|n|.
int32_t SpawnCount(int32_t n)
{
    if (n >= 0) return n;
    const double m = -static_cast<double>(n);
    return static_cast<int64_t>(Random_Real(1.0) * m) == 0 ? 1 : 0;
}

}  // namespace

namespace {

// Ages every particle, marks the dead and makes what they spawn; the dead
// stay in the store. The particles below `known` of types that spawn
// nothing are left alone: their step is worked out ahead.
void LifePass(int32_t ps, size_t known = 0)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    TypeCache types;
    // Spawning appends to the store, so the count is read again every time
    // and the arrays are only reached by index.
    for (int32_t i = 0; i < system->particles.Count();) {
        ParticleStore& s = system->particles;
        const auto n = static_cast<size_t>(i);
        const int32_t own = s.type[n];
        const ParticleType* t = types.Get(own);
        if (t == nullptr || (t->death_number == 0 && t->step_number == 0)) {
            // A run of a type that spawns nothing draws no random numbers and
            // appends nothing: each particle only ages and maybe dies, in a
            // loop the compiler keeps in vector registers. (Too little work
            // to hand to the helpers: waking them costs more.)
            const auto count = static_cast<size_t>(s.Count());
            size_t end = n + 1;
            while (end < count && s.type[end] == own) ++end;
            if (n < known) {
                i = static_cast<int32_t>(std::min(end, known));
                continue;
            }
            int32_t* __restrict age = s.age.data();
            const int32_t* __restrict life = s.life.data();
            uint8_t* __restrict alive = s.alive.data();
            for (size_t j = n; j < end; ++j) {
                const int32_t older = age[j] + 1;
                age[j] = older;
                alive[j] = older >= life[j] ? uint8_t{0} : alive[j];
            }
            i = static_cast<int32_t>(end);
            continue;
        }
        ++i;
        const int32_t age = ++s.age[n];
        const float x = s.x[n], y = s.y[n];
        if (age >= s.life[n]) {
            s.alive[n] = 0;
            if (t->death_number != 0) {
                const int32_t count = SpawnCount(t->death_number);
                if (count > 0) ParticleSystem_CreateParticles(ps, x, y, t->death_type, count);
            }
            continue;
        }
        if (t->step_number == 0) continue;
        const int32_t count = SpawnCount(t->step_number);
        if (count == 0) continue;
        if (t->step_type == own) {
            Runtime_Error("Error: a particle cannot spawn another of the same type", false);
            continue;
        }
        ParticleSystem_CreateParticles(ps, x, y, t->step_type, count);
    }
}

}  // namespace

void ParticleSystem_LifeAndSpawn(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    system->ahead.count = 0;
    LifePass(ps);
    // Spawning may have made the store larger, never the system anew.
    ParticleSystem_Get(ps)->particles.KeepAlive();
}

namespace {

// The arrays the motion and appearance passes read and write. The values
// they write may go to other arrays than the store's (the next step's,
// worked out ahead), each particle's from its own entries alone; `ageAhead`
// is added to each age read, 1 when the ages are not yet counted up.
struct Fields {
    float *x, *y, *xprevious, *yprevious, *speed, *direction, *orientation, *size, *alpha;
    int32_t* colour;
    const int32_t *age, *life, *seed;
    int32_t ageAhead;
};

Fields FieldsOf(ParticleStore& s)
{
    return Fields{s.x.data(),     s.y.data(),           s.xprevious.data(), s.yprevious.data(), s.speed.data(),
                  s.direction.data(), s.orientation.data(), s.size.data(),  s.alpha.data(),     s.colour.data(),
                  s.age.data(),   s.life.data(),        s.seed.data(),      0};
}

// Calls pass(first, end, type) for every run of neighbouring particles of
// one existing type in [from, count), so the passes' inner loops see one type throughout.
template <typename Pass>
void ForEachTypeRun(const ParticleStore& s, size_t from, Pass&& pass)
{
    const int32_t* type = s.type.data();
    const auto count = static_cast<size_t>(s.Count());
    for (size_t first = from; first < count;) {
        size_t end = first + 1;
        while (end < count && type[end] == type[first]) ++end;
        if (const ParticleType* t = ParticleType_Get(type[first])) pass(first, end, *t);
        first = end;
    }
}

// Speed, direction and gravity for particles [first, end) of type t, and
// with Step the move itself, which without wiggles is the motion vector.
template <bool Step>
void GravityRun(const Fields& s, size_t first, size_t end, const ParticleType& t)
{
    float* __restrict x = s.x;
    float* __restrict y = s.y;
    float* __restrict speed = s.speed;
    float* __restrict direction = s.direction;
    const float speedIncr = t.speed_incr, dirIncr = t.dir_incr;
    const float g = t.gravity_direction * kDegToRad;
    const float gx = t.gravity_amount * std::cos(g), gy = t.gravity_amount * std::sin(g);
    for (size_t i = first; i < end; ++i) {
        float u = speed[i] + speedIncr;
        u = u < 0.0f ? 0.0f : u;
        const float d = direction[i] + dirIncr;
        float sine = 0.0f, cosine = 0.0f;
        particle_math::SinCosDeg(d, sine, cosine);
        const float vx = u * cosine + gx;
        const float vy = -u * sine - gy;
        // Particle_SetMotionFromVector without branches.
        const float a = particle_math::Atan2Deg(vy, vx);
        float turned = a <= 0.0f ? -a : 360.0f - a;
        turned = turned >= 360.0f ? turned - 360.0f : turned;
        const float upright = vy > 0.0f ? 270.0f : vy < 0.0f ? 90.0f : d;
        direction[i] = vx != 0.0f ? turned : upright;
        speed[i] = std::sqrt(vx * vx + vy * vy);
        if (Step) {
            x[i] += vx;
            y[i] += vy;
        }
    }
}

// Speed and direction without gravity, and with Step the move.
template <bool Step>
void PlainRun(const Fields& s, size_t first, size_t end, const ParticleType& t)
{
    float* __restrict x = s.x;
    float* __restrict y = s.y;
    float* __restrict speed = s.speed;
    float* __restrict direction = s.direction;
    const float speedIncr = t.speed_incr, dirIncr = t.dir_incr;
    for (size_t i = first; i < end; ++i) {
        float u = speed[i] + speedIncr;
        u = u < 0.0f ? 0.0f : u;
        const float d = direction[i] + dirIncr;
        speed[i] = u;
        direction[i] = d;
        if (Step) {
            float sine = 0.0f, cosine = 0.0f;
            particle_math::SinCosDeg(d, sine, cosine);
            x[i] += cosine * u;
            y[i] -= sine * u;
        }
    }
}

// One step of motion for particles [first, end) of type t.
void MoveRun(const Fields& s, size_t first, size_t end, const ParticleType& t)
{
    float* __restrict x = s.x;
    float* __restrict y = s.y;
    std::copy(x + first, x + end, s.xprevious + first);
    std::copy(y + first, y + end, s.yprevious + first);
    float* __restrict orientation = s.orientation;
    const float angIncr = t.ang_incr;
    for (size_t i = first; i < end; ++i) orientation[i] += angIncr;
    const bool wiggle = t.dir_wiggle != 0.0f || t.speed_wiggle != 0.0f;
    if (t.gravity_amount != 0.0f) {
        if (wiggle) GravityRun<false>(s, first, end, t);
        else GravityRun<true>(s, first, end, t);
    } else {
        if (wiggle) PlainRun<false>(s, first, end, t);
        else PlainRun<true>(s, first, end, t);
    }
    float* __restrict speed = s.speed;
    float* __restrict direction = s.direction;
    if (!wiggle) return;
    const int32_t* age = s.age;
    const int32_t* seed = s.seed;
    for (size_t i = first; i < end; ++i) {
        const int64_t a = int64_t{age[i]} + s.ageAhead, k = seed[i];
        const float w1 = Particle_Tri(static_cast<float>((a + 3 * k) % 24) / 6.0f);
        const float w2 = Particle_Tri(static_cast<float>((a + 4 * k) % 20) / 5.0f);
        const float m = direction[i] + t.dir_wiggle * w1;
        const float u = speed[i] + t.speed_wiggle * w2;
        float sine = 0.0f, cosine = 0.0f;
        particle_math::SinCosDeg(m, sine, cosine);
        x[i] += cosine * u;
        y[i] -= sine * u;
    }
}

// GR_MergeColour for t in [0, 1], where each channel's rounding is a floor
// of the value plus a half (the library's rounding call costs more than the rest).
uint32_t MergeForward(uint32_t a, uint32_t b, double t)
{
    const double inverse = static_cast<float>(1.0 - t);
    const auto channel = [inverse, t](uint32_t ca, uint32_t cb) {
        return static_cast<uint32_t>(static_cast<int32_t>(static_cast<double>(ca) * inverse + static_cast<double>(cb) * t + 0.5));
    };
    return channel(a & 0xFF, b & 0xFF) | channel(a >> 8 & 0xFF, b >> 8 & 0xFF) << 8 | channel(a >> 16 & 0xFF, b >> 16 & 0xFF) << 16;
}

// The colour of a two- or three-colour type at an age, as the colour rule
// gives it (colour 1 at birth or without life).
int32_t ColourOverLife(const ParticleType& t, int32_t age, int32_t life)
{
    if (age <= 0 || life <= 0) return t.colour[0];
    const auto c1 = static_cast<uint32_t>(t.colour[0]), c2 = static_cast<uint32_t>(t.colour[1]),
               c3 = static_cast<uint32_t>(t.colour[2]);
    if (t.colour_mode == 1) {
        float f = static_cast<float>(age) / static_cast<float>(life);
        if (f > 1.0f) f = 1.0f;
        return static_cast<int32_t>(MergeForward(c1, c2, f));
    }
    float f = 2.0f * static_cast<float>(age) / static_cast<float>(life);
    if (f > 2.0f) f = 2.0f;
    return static_cast<int32_t>(f >= 1.0f ? MergeForward(c2, c3, f - 1.0f) : MergeForward(c1, c2, f));
}

// One step of size, colour and alpha for particles [first, end) of type t.
void AppearRun(const Fields& s, size_t first, size_t end, const ParticleType& t)
{
    float* __restrict size = s.size;
    float* __restrict alpha = s.alpha;
    int32_t* __restrict colour = s.colour;
    const int32_t* age = s.age;
    const int32_t* life = s.life;
    const int32_t ahead = s.ageAhead;
    const float sizeIncr = t.size_incr;
    for (size_t i = first; i < end; ++i) {
        const float v = size[i] + sizeIncr;
        size[i] = v < 0.0f ? 0.0f : v;
    }
    // Neighbours are mostly born in the same step with the same life, so one
    // remembered age and life spares most of the merges.
    if (t.colour_mode == 1 || t.colour_mode == 2) {
        int32_t lastAge = INT32_MIN, lastLife = INT32_MIN, last = 0;
        for (size_t i = first; i < end; ++i) {
            if (age[i] + ahead != lastAge || life[i] != lastLife) {
                lastAge = age[i] + ahead;
                lastLife = life[i];
                last = ColourOverLife(t, lastAge, lastLife);
            }
            colour[i] = last;
        }
    }
    const float a1 = t.alpha1, a2 = t.alpha2, a3 = t.alpha3;
    for (size_t i = first; i < end; ++i) {
        const float c = 2.0f * static_cast<float>(age[i] + ahead) / static_cast<float>(life[i] > 0 ? life[i] : 1);
        const float faded = c < 1.0f ? (1.0f - c) * a1 + c * a2 : (2.0f - c) * a2 + (c - 1.0f) * a3;
        alpha[i] = life[i] > 0 ? faded : a2;
    }
}

}  // namespace

void ParticleSystem_MoveParticles(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    system->ahead.count = 0;
    ParticleStore& s = system->particles;
    const Fields f = FieldsOf(s);
    ForEachTypeRun(s, 0, [&f](size_t first, size_t end, const ParticleType& t) {
        Particle_Parallel(end - first, [&](size_t from, size_t to) { MoveRun(f, first + from, first + to, t); });
    });
}

void ParticleSystem_UpdateAppearance(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    system->ahead.count = 0;
    ParticleStore& s = system->particles;
    const Fields f = FieldsOf(s);
    ForEachTypeRun(s, 0, [&f](size_t first, size_t end, const ParticleType& t) {
        Particle_Parallel(end - first, [&](size_t from, size_t to) { AppearRun(f, first + from, first + to, t); });
    });
}

// ---- the next step worked out ahead ---------------------------------------------------

namespace {

// Every field of two stores, side by side.
template <typename Each>
void ForEachField(ParticleStore& a, ParticleStore& b, Each&& each)
{
    each(a.type, b.type);
    each(a.age, b.age);
    each(a.life, b.life);
    each(a.x, b.x);
    each(a.y, b.y);
    each(a.xprevious, b.xprevious);
    each(a.yprevious, b.yprevious);
    each(a.speed, b.speed);
    each(a.direction, b.direction);
    each(a.orientation, b.orientation);
    each(a.colour, b.colour);
    each(a.alpha, b.alpha);
    each(a.size, b.size);
    each(a.frame_start, b.frame_start);
    each(a.seed, b.seed);
    each(a.alive, b.alive);
}

// The type a run was worked out with, null for a missing one.
const ParticleType* AheadType(const ParticleAhead& ahead, int32_t index)
{
    for (const ParticleAhead::Run& run : ahead.runs) {
        if (run.index == index) return run.type.has_value() ? &*run.type : nullptr;
    }
    return nullptr;
}

// Chunk c of the particles: the survivors of the next step's life pass go
// to their places in the arrays ahead, one older, then move and change there.
void AheadChunk(void* context, size_t first, size_t end)
{
    auto& system = *static_cast<ParticleSystem*>(context);
    ParticleAhead& ahead = system.ahead;
    ParticleStore& s = system.particles;
    ParticleStore& next = ahead.next;
    const size_t from = ahead.places[first / PARTICLE_CHUNK], to = ahead.places[first / PARTICLE_CHUNK + 1];
    // A run of survivors at a time, each field in one stream: the dying are
    // mostly the oldest, together at the front.
    const int32_t* age = s.age.data();
    const int32_t* life = s.life.data();
    size_t out = from;
    for (size_t i = first; i < end;) {
        while (i < end && age[i] + 1 >= life[i]) ++i;
        const size_t start = i;
        while (i < end && age[i] + 1 < life[i]) ++i;
        if (i == start) continue;
        ForEachField(s, next, [start, i, out](auto& now, auto& later) {
            std::copy(now.data() + start, now.data() + i, later.data() + out);
        });
        out += i - start;
    }
    int32_t* __restrict older = next.age.data();
    for (size_t k = from; k < to; ++k) ++older[k];
    const Fields f = FieldsOf(next);
    for (size_t run = from; run < to;) {
        size_t runEnd = run + 1;
        while (runEnd < to && next.type[runEnd] == next.type[run]) ++runEnd;
        if (const ParticleType* t = AheadType(ahead, next.type[run])) {
            MoveRun(f, run, runEnd, *t);
            AppearRun(f, run, runEnd, *t);
        }
        run = runEnd;
    }
}

// Whether the step worked out ahead is still the next step of the system's
// first particles: no type of theirs has changed since.
bool AheadHolds(const ParticleSystem& system)
{
    const ParticleAhead& ahead = system.ahead;
    if (ahead.count <= 0 || ahead.count > system.particles.Count()) return false;
    return std::all_of(ahead.runs.begin(), ahead.runs.end(), [](const ParticleAhead::Run& run) {
        const ParticleType* now = ParticleType_Get(run.index);
        return run.type.has_value() ? now != nullptr && ParticleType_Same(*now, *run.type) : now == nullptr;
    });
}

}  // namespace

void ParticleSystem_WorkAhead(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr || !system->automatic_update || system->ahead.count > 0) return;
    ParticleStore& s = system->particles;
    const int32_t count = s.Count();
    if (static_cast<size_t>(count) < PARTICLE_PARALLEL_MIN) return;
    ParticleAhead& ahead = system->ahead;
    ahead.runs.clear();
    const int32_t* type = s.type.data();
    for (int32_t first = 0; first < count;) {
        int32_t end = first + 1;
        while (end < count && type[end] == type[first]) ++end;
        if (std::none_of(ahead.runs.begin(), ahead.runs.end(), [&](const ParticleAhead::Run& run) { return run.index == type[first]; })) {
            const ParticleType* t = ParticleType_Get(type[first]);
            ahead.runs.push_back({type[first], t != nullptr ? std::optional<ParticleType>(*t) : std::nullopt});
        }
        first = end;
    }
    // Where each chunk's survivors go: whether a particle outlives the next
    // life pass depends on its age and life alone.
    const auto n = static_cast<size_t>(count);
    const size_t chunks = (n + PARTICLE_CHUNK - 1) / PARTICLE_CHUNK;
    ahead.places.assign(chunks + 1, 0);
    const int32_t* age = s.age.data();
    const int32_t* life = s.life.data();
    for (size_t c = 0; c < chunks; ++c) {
        size_t kept = 0;
        for (size_t i = c * PARTICLE_CHUNK, end = std::min(n, i + PARTICLE_CHUNK); i < end; ++i) kept += age[i] + 1 < life[i] ? 1 : 0;
        ahead.places[c + 1] = ahead.places[c] + kept;
    }
    ForEachField(s, ahead.next, [&ahead, chunks](auto&, auto& next) { next.resize(ahead.places[chunks]); });
    ahead.count = count;
    Particle_BeginBackground(n, PARTICLE_CHUNK, AheadChunk, system);
}

void ParticleSystem_Step(int32_t ps)
{
    ParticleSystem* system = ParticleSystem_Get(ps);
    if (system == nullptr) return;
    if (!AheadHolds(*system)) {
        system->ahead.count = 0;
        ParticleSystem_LifeAndSpawn(ps);
        ParticleSystem_MoveParticles(ps);
        ParticleSystem_UpdateAppearance(ps);
        return;
    }
    // The particles worked out ahead that spawn still spawn, in their order
    // among the others; their survivors are already aged, moved and changed.
    const auto known = static_cast<size_t>(system->ahead.count);
    LifePass(ps, known);
    system = ParticleSystem_Get(ps);
    ParticleStore& s = system->particles;
    ParticleAhead& ahead = system->ahead;
    const size_t kept = ahead.places.back(), count = static_cast<size_t>(s.Count());
    // Those made since the step ahead began, and those spawned just now,
    // follow the survivors, to be moved now.
    ForEachField(s, ahead.next, [known, count, kept](auto& now, auto& next) {
        next.resize(kept + (count - known));
        std::copy(now.begin() + static_cast<std::ptrdiff_t>(known), now.begin() + static_cast<std::ptrdiff_t>(count),
                  next.begin() + static_cast<std::ptrdiff_t>(kept));
        now.swap(next);
    });
    ahead.count = 0;
    const Fields f = FieldsOf(s);
    ForEachTypeRun(s, kept, [&f](size_t first, size_t end, const ParticleType& t) {
        Particle_Parallel(end - first, [&](size_t from, size_t to) {
            MoveRun(f, first + from, first + to, t);
            AppearRun(f, first + from, first + to, t);
        });
    });
    s.KeepAlive(kept);
}
