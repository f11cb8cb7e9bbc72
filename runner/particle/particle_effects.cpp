// The twelve ready-made effects: two systems of the runner's own (one behind
// everything, one in front) and 35 private types, tuned for 30 steps a second
// and scaled by a time factor at faster room speeds. Each preset configures
// its type again before it creates particles, so live particles of that type
// follow the latest call.

#include <cmath>

#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/random.h"
#include "runner/core/timing.h"
#include "runner/particle/particle.h"
#include "runner/room/room.h"

namespace {

// Turns an effect request into particles. Effect_Create first makes sure that the two systems and
// the types exist, then picks a system, reduces the size to a class from 0 to 2, works out the
// time factor and passes all this to one preset. The presets take their type ids from g_Effects,
// so they must not run before that setup. The factor shortens movement per step and lengthens life
// to match, which keeps an effect looking alike at higher frame rates.
struct EffectState {
    int32_t below = -1;
    int32_t above = -1;
    // Tells whether the ids in types may be used. A separate flag is needed because the array
    // starts as zeros, which do not mark themselves as unset.
    bool typesMade = false;
    int32_t types[35] = {};
};
EffectState g_Effects;

// Offsets of each kind's first type in the 35.
enum : int {
    // Explosions take two types for each size, rain and snow one type in all, and the nine kinds
    // between them three each: 6 + 27 + 2 = 35, the length of the types array.
    kExplosion = 0,  // small, small second, medium, medium second, large, large second
    kRing = 6,
    kEllipse = 9,
    kFirework = 12,
    kSmoke = 15,
    kSmokeUp = 18,
    kStar = 21,
    kSpark = 24,
    kFlare = 27,
    kCloud = 30,
    kRain = 33,
    kSnow = 34,
};

// 0 small, 1 medium, 2 large.
int SizeClass(int32_t size) { return size == 0 ? 0 : size == 2 ? 2 : 1; }

// k / e rounded to the nearest integer, halves to even.
int32_t Life(float k, float e)
{
    // Life is counted in steps, so dividing by the factor stretches it: 15 steps at a factor of
    // 0.5 become 30.
    const double v = std::nearbyint(static_cast<double>(k / e));
    // Converting an out-of-range double to an integer is undefined, so such values are clamped.
    // The test is written as a negation so that NaN lands here too and gives INT32_MIN.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return v > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int32_t>(v);
}

void Emit(int32_t ps, float x, float y, int32_t type, int32_t colour, int32_t n)
{
    // The colour goes with the creation call and is not set on the type, so one type can serve
    // requests of different colours.
    ParticleSystem_CreateParticlesColour(ps, x, y, type, colour, n);
}

void Explosion(int32_t ps, float x, float y, int size, int32_t colour, float e)
{
    static constexpr float kSize[3] = {0.1f, 0.3f, 0.4f}, kIncr[3] = {0.05f, 0.1f, 0.2f}, kIncr2[3] = {0.1f, 0.2f, 0.4f};
    static constexpr float kSpeed[3] = {2, 4, 7}, kSpeedIncr[3] = {-0.1f, -0.18f, -0.2f};
    static constexpr float kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20}, kLife2[3] = {15, 17, 20};
    // The types lie in pairs, so medium, size 1, uses entries 2 and 3.
    const int32_t first = g_Effects.types[kExplosion + 2 * size], second = g_Effects.types[kExplosion + 2 * size + 1];
    ParticleType_Shape(first, 10);
    // Growth per step shrinks by the same factor that lengthens life. A medium particle living 12
    // steps grows by 12 * 0.1 = 1.2; at a factor of 0.5 it grows by 24 * 0.05, again 1.2.
    ParticleType_Size(first, kSize[size], kSize[size], kIncr[size] * e, 0);
    ParticleType_Orientation(first, 0, 360, 0, 0, false);
    ParticleType_Direction(first, 0, 360, 0, 0);
    ParticleType_Speed(first, kSpeed[size] * e, kSpeed[size] * e, kSpeedIncr[size] * e, 0);
    ParticleType_Alpha2(first, 0.6f, 0);
    ParticleType_Life(first, Life(kLifeMin[size], e), Life(kLifeMax[size], e));
    Emit(ps, x, y, first, colour, 20);
    ParticleType_Shape(second, 10);
    ParticleType_Size(second, kSize[size], kSize[size], kIncr2[size] * e, 0);
    ParticleType_Orientation(second, 0, 360, 0, 0, false);
    ParticleType_Alpha2(second, 0.8f, 0);
    ParticleType_Life(second, Life(kLife2[size], e), Life(kLife2[size], e));
    // A single particle in colour 0, black, whatever colour was asked for; the caller's colour
    // goes only to the 20 flying ones.
    Emit(ps, x, y, second, 0, 1);
}

void Ring(int32_t ps, float x, float y, int size, int32_t colour, float e, bool ellipse)
{
    static constexpr float kRingIncr[3] = {0.15f, 0.25f, 0.4f}, kEllipseIncr[3] = {0.2f, 0.35f, 0.6f};
    static constexpr float kLifeMin[3] = {10, 13, 18}, kLifeMax[3] = {12, 15, 20};
    // The ellipse needs types of its own because it sets a vertical scale of 0.5 that the ring
    // branch does not set back. With shared types, rings would come out flattened after an
    // ellipse.
    const int32_t type = g_Effects.types[(ellipse ? kEllipse : kRing) + size];
    ParticleType_Shape(type, 6);
    ParticleType_Alpha2(type, 1, 0);
    ParticleType_Size(type, 0, 0, (ellipse ? kEllipseIncr : kRingIncr)[size] * e, 0);
    if (ellipse) ParticleType_Scale(type, 1, 0.5f);
    ParticleType_Life(type, Life(kLifeMin[size], e), Life(kLifeMax[size], e));
    Emit(ps, x, y, type, colour, 1);
}

void Firework(int32_t ps, float x, float y, int size, int32_t colour, float e)
{
    static constexpr float kSpeedMax[3] = {3, 6, 8}, kGravity[3] = {0.1f, 0.15f, 0.17f};
    static constexpr float kLifeMin[3] = {15, 20, 30}, kLifeMax[3] = {25, 30, 40};
    static constexpr int32_t kCount[3] = {75, 150, 250};
    // Only the middle type serves every size.
    const int32_t type = g_Effects.types[kFirework + 1];
    ParticleType_Shape(type, 8);
    ParticleType_Size(type, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(type, 0.5f * e, kSpeedMax[size] * e, 0, 0);
    ParticleType_Direction(type, 0, 360, 0, 0);
    ParticleType_Alpha2(type, 1, 0.4f);
    ParticleType_Life(type, Life(kLifeMin[size], e), Life(kLifeMax[size], e));
    // Direction 270 pulls down the screen, opposite to the 90 used by rising smoke.
    ParticleType_Gravity(type, kGravity[size] * e, 270);
    Emit(ps, x, y, type, colour, kCount[size]);
}

void Smoke(int32_t ps, float x, float y, int size, int32_t colour, float e, bool up)
{
    static constexpr float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1.0f}, kLife[3] = {25, 30, 50};
    static constexpr float kSpeedMin[3] = {3, 5, 6}, kSpeedMax[3] = {4, 6, 7};
    static constexpr int32_t kCount[3] = {6, 11, 16}, kSpread[3] = {5, 15, 30};
    const int32_t type = g_Effects.types[(up ? kSmokeUp : kSmoke) + size];
    ParticleType_Shape(type, 10);
    ParticleType_Size(type, kMin[size], kMax[size], -0.01f * e, 0);
    ParticleType_Alpha2(type, 0.4f, 0);
    ParticleType_Life(type, Life(kLife[size], e), Life(kLife[size], e));
    // Only the rising variant sets speed and direction. Its types are separate, so plain smoke
    // does not pick up that movement.
    if (up) {
        ParticleType_Speed(type, kSpeedMin[size] * e, kSpeedMax[size] * e, 0, 0);
        ParticleType_Direction(type, 90, 90, 0, 0);
    }
    const int32_t h = kSpread[size];
    for (int32_t i = 0; i < kCount[size]; ++i) {
        // Subtracting h spreads the puffs to both sides of the point. The vertical offset is drawn
        // first; swapping the two lines would change the picture a given random sequence produces.
        const float dy = static_cast<float>(Random_Int(2 * h) - h);
        const float dx = static_cast<float>(Random_Int(2 * h) - h);
        Emit(ps, x + dx, y + dy, type, colour, 1);
    }
}

void Star(int32_t ps, float x, float y, int size, int32_t colour, float e, int first, int32_t shape)
{
    static constexpr float kSize[3] = {0.4f, 0.75f, 1.2f}, kIncr[3] = {-0.02f, -0.03f, -0.04f}, kLife[3] = {20, 25, 30};
    const int32_t type = g_Effects.types[first + size];
    ParticleType_Shape(type, shape);
    // Shrinking is matched to life, so the shape reaches size zero as it dies: 1.2 - 30 * 0.04 = 0
    // for large, 0.75 - 25 * 0.03 = 0 for medium.
    ParticleType_Size(type, kSize[size], kSize[size], kIncr[size] * e, 0);
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
    ParticleType_Life(type, Life(kLife[size], e), Life(kLife[size], e));
    Emit(ps, x, y, type, colour, 1);
}

void Cloud(int32_t ps, float x, float y, int size, int32_t colour, float e)
{
    static constexpr float kSize[3] = {2, 4, 8};
    const int32_t type = g_Effects.types[kCloud + size];
    ParticleType_Shape(type, 10);
    ParticleType_Size(type, kSize[size], kSize[size], 0, 0);
    ParticleType_Scale(type, 1, 0.5f);
    // Opacity runs from 0 up to 0.3 and back to 0, so a cloud fades in and out instead of popping.
    ParticleType_Alpha3(type, 0, 0.3f, 0);
    ParticleType_Life(type, Life(100, e), Life(100, e));
    Emit(ps, x, y, type, colour, 1);
}

// Without a current room both sizes are 0, which gives rain and snow a life of 0 steps.
float RoomWidth() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_width) : 0.0f; }
float RoomHeight() { return Run_Room != nullptr ? static_cast<float>(Run_Room->m_height) : 0.0f; }

void Rain(int32_t ps, int size, int32_t colour, float e)
{
    static constexpr int32_t kCount[3] = {2, 5, 9};
    const int32_t type = g_Effects.types[kRain];
    ParticleType_Shape(type, 3);
    ParticleType_Size(type, 0.2f, 0.3f, 0, 0);
    // The last argument makes the angle relative to the direction of travel, so each streak lies
    // along its fall.
    ParticleType_Orientation(type, 0, 0, 0, 0, true);
    ParticleType_Speed(type, 7 * e, 7 * e, 0, 0);
    ParticleType_Direction(type, 260, 260, 0, 0);
    ParticleType_Alpha1(type, 0.4f);
    // The life is long enough to cross the room: at height 480 it is 96 steps of 7 pixels, 672 in
    // all. At a factor of 0.5 it is 192 steps of 3.5, the same distance.
    const int32_t life = Life(0.2f * RoomHeight(), e);
    ParticleType_Life(type, life, life);
    for (int32_t i = 0; i < kCount[size]; ++i) {
        const auto y = static_cast<float>(Random_Real(20.0) - 30.0);
        // Direction 260 leans to the left, so drops also start up to a fifth of the width beyond
        // the right edge; otherwise the lower right corner would stay dry.
        const auto x = static_cast<float>(Random_Real(1.0) * 1.2 * RoomWidth());
        Emit(ps, x, y, type, colour, 1);
    }
}

void Snow(int32_t ps, int size, int32_t colour, float e)
{
    static constexpr int32_t kCount[3] = {1, 3, 7};
    const int32_t type = g_Effects.types[kSnow];
    ParticleType_Shape(type, 13);
    ParticleType_Size(type, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(type, 0.6f);
    ParticleType_Orientation(type, 0, 360, 0, 0, false);
    ParticleType_Speed(type, 2.5f * e, 3 * e, 0, 0);
    ParticleType_Direction(type, 240, 300, 0, 20);
    // Flakes cover at least 2.5 * 0.5 = 1.25 room heights, which leaves room for their slanting
    // paths.
    const int32_t life = Life(0.5f * RoomHeight(), e);
    ParticleType_Life(type, life, life);
    for (int32_t i = 0; i < kCount[size]; ++i) {
        const auto y = static_cast<float>(Random_Real(20.0) - 30.0);
        // Flakes drift both ways, so the range starts 60 pixels left of the room. At width 640 it
        // runs from -60 to 708.
        const auto x = static_cast<float>(Random_Real(1.0) * 1.2 * RoomWidth() - 60.0);
        Emit(ps, x, y, type, colour, 1);
    }
}

}  // namespace

float Effect_TimeScale()
{
    // Version-2 games take the whole part of the timing source's rate, others the speed of the
    // current room, or 0 without one, which leads to a factor of 1.
    const double rate = GameData_Get().runtimeVersion2 ? std::trunc(Timing_Source().GetFPS())
                                                       : (Run_Room != nullptr ? Run_Room->m_speed : 0);
    const double fps = g_Fps;
    // While the measured rate is close to the wanted one, the wanted one counts, so small dips do
    // not alter the effect: 60 wanted and 55 measured gives 30 / 60 = 0.5. At 40 measured the
    // ratio is 1.5, and the factor becomes 30 / 40 = 0.75.
    if (rate > 30 && fps > 30) return static_cast<float>(rate / fps < 1.2 ? 30.0 / rate : 30.0 / fps);
    return 1.0f;
}

void Effect_CreateSystems()
{
    const bool v2 = GameData_Get().runtimeVersion2;
    // A stored id may outlive its system, so existence is checked on each call, not just whether
    // the id is -1.
    if (!ParticleSystem_Exists(g_Effects.below)) {
        g_Effects.below = ParticleSystem_Create(-1, true);
        // Greater depths are drawn further back, hence a positive depth here and a negative one
        // for the system in front.
        ParticleSystem_SetDepth(g_Effects.below, v2 ? 50.0f : 100000.0f);
    }
    if (!ParticleSystem_Exists(g_Effects.above)) {
        g_Effects.above = ParticleSystem_Create(-1, true);
        ParticleSystem_SetDepth(g_Effects.above, v2 ? -15000.0f : -100000.0f);
    }
    if (!g_Effects.typesMade) Effect_CreateTypes();
}

void Effect_CreateTypes()
{
    // The old ids are overwritten without destroying their types, so call this only when those
    // types are gone or were never made; typesMade guards the call in Effect_CreateSystems.
    for (int32_t& type : g_Effects.types) type = ParticleType_Create();
    g_Effects.typesMade = true;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour)
{
    // This must come before the system is chosen, since it may replace either id.
    Effect_CreateSystems();
    const int32_t ps = below ? g_Effects.below : g_Effects.above;
    const int s = SizeClass(size);
    const float e = Effect_TimeScale();
    switch (kind) {
    case 0: Explosion(ps, x, y, s, colour, e); break;
    case 1: Ring(ps, x, y, s, colour, e, false); break;
    case 2: Ring(ps, x, y, s, colour, e, true); break;
    case 3: Firework(ps, x, y, s, colour, e); break;
    case 4: Smoke(ps, x, y, s, colour, e, false); break;
    case 5: Smoke(ps, x, y, s, colour, e, true); break;
    case 6: Star(ps, x, y, s, colour, e, kStar, 4); break;
    case 7: Star(ps, x, y, s, colour, e, kSpark, 9); break;
    case 8: Star(ps, x, y, s, colour, e, kFlare, 8); break;
    case 9: Cloud(ps, x, y, s, colour, e); break;
    // Rain and snow ignore the requested position and start above the top edge of the room.
    case 10: Rain(ps, s, colour, e); break;
    case 11: Snow(ps, s, colour, e); break;
    default: break;
    }
}

void Effect_Clear()
{
    // Only the particles go; the systems and types stay for the next effect. An id of -1 means
    // there is nothing to clear yet.
    if (g_Effects.below != -1) ParticleSystem_ClearParticles(g_Effects.below);
    if (g_Effects.above != -1) ParticleSystem_ClearParticles(g_Effects.above);
}

int32_t Effect_BelowSystem() { return g_Effects.below; }
int32_t Effect_AboveSystem() { return g_Effects.above; }
// The systems are kept; the next effect makes 35 new types and replaces the stale ids.
void Effect_ForgetTypes() { g_Effects.typesMade = false; }

// Drops the ids without destroying anything, so systems still alive at this point could no longer
// be reached from here.
void Effect_Reset() { g_Effects = EffectState{}; }
