// Particle types, systems, emitters, the per-step passes, drawing on the
// recording device and the effect presets, called as the built-ins call them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/random.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/particle/particle.h"
#include "runner/particle/particle_workers.h"
#include "runner/script/runtime_error.h"
#include "tests/graphics/recording_fixture.h"

namespace {

// Drives the particle code through its global functions and integer handles, then reads the
// particle stores or the recorded draw calls to see what happened. The tables of systems and types
// and the random generator are shared by the whole process, so the fixtures empty the tables
// around each test, and tests that compare two systems reseed before filling each one. One fixture
// steps systems without drawing; the other draws on a recording device and decodes the quads from
// its vertices. The last test joins the two: it steps and draws one system beside a twin that is
// never drawn and expects equal stores, compared bit for bit.
bool SameState(const RandomState& a, const RandomState& b)
{
    return std::memcmp(a.words, b.words, sizeof a.words) == 0 && a.index == b.index;
}

// Every field of the first one.Count() particles of `other` is bit for bit one's.
void ExpectSameParticles(const ParticleStore& one, const ParticleStore& other)
{
    // `other` may hold more particles, as a larger system does, but never fewer, or the comparison
    // would read past its end.
    ASSERT_GE(other.Count(), one.Count());
    const auto same = [](const auto& a, const auto& b, const char* field) {
        ASSERT_GE(b.size(), a.size()) << field;
        // Comparing bytes rather than values also tells -0.0 from 0.0 and accepts no rounding
        // difference, however small.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]), 0) << field << " differs";
    };
    same(one.type, other.type, "type");
    same(one.age, other.age, "age");
    same(one.life, other.life, "life");
    same(one.x, other.x, "x");
    same(one.y, other.y, "y");
    same(one.xprevious, other.xprevious, "xprevious");
    same(one.yprevious, other.yprevious, "yprevious");
    same(one.speed, other.speed, "speed");
    same(one.direction, other.direction, "direction");
    same(one.orientation, other.orientation, "orientation");
    same(one.colour, other.colour, "colour");
    same(one.alpha, other.alpha, "alpha");
    same(one.size, other.size, "size");
    same(one.frame_start, other.frame_start, "frame_start");
    same(one.seed, other.seed, "seed");
}

// Gives each test empty tables, one system and one type, so the type's handle is 0 and the handles
// that follow can be predicted.
class Particles : public ::testing::Test {
protected:
    void SetUp() override
    {
        Particle_ClearAll();
        // The fixed seed makes the tests that count random outcomes give the same counts on every
        // run.
        Random_SetSeed(1234);
        ps = ParticleSystem_Create(-1, true);
        type = ParticleType_Create();
    }
    void TearDown() override { Particle_ClearAll(); }
    // Looks the system up again on each call, so it follows `ps` when a test changes it; the
    // system must exist, as the result is dereferenced unchecked.
    ParticleStore& Store() { return ParticleSystem_Get(ps)->particles; }

    int32_t ps = -1;
    int32_t type = -1;
};

TEST_F(Particles, ARangeWithoutWidthDrawsNoRandomNumberAndTheOthersStayInTheirRange)
{
    // A copy of the whole generator state; comparing it afterwards shows a single draw, even one
    // whose result was thrown away.
    const RandomState before = Random_GetState();
    // The lower bound 0.4 lies above the upper 0.3, and the first argument comes back as it is,
    // just as when both are equal.
    EXPECT_EQ(Particle_RandomRange(0.4f, 0.3f, 0), 0.4f);
    EXPECT_EQ(Particle_RandomRange(2.0f, 2.0f, 1), 2.0f);
    EXPECT_TRUE(SameState(before, Random_GetState())) << "an empty range consumes nothing";

    struct Case {
        int distribution;
        double middleShare;  // of the values in the middle half of the range
        double low, high;
    };
    // Linear: about half; gaussian: most; inverse gaussian: few.
    const Case cases[] = {{0, 0.5, 0.45, 0.55}, {1, 0.8, 0.7, 0.95}, {2, 0.2, 0.0, 0.3}};
    for (const Case& c : cases) {
        int middle = 0;
        for (int i = 0; i < 4000; ++i) {
            const float v = Particle_RandomRange(10.0f, 20.0f, c.distribution);
            ASSERT_GE(v, 10.0f) << "distribution " << c.distribution;
            ASSERT_LE(v, 20.0f) << "distribution " << c.distribution;
            // The middle half of 10 to 20 is 12.5 to 17.5. For the linear case the limits 0.45 and
            // 0.55 allow between 1800 and 2200 of the 4000 values.
            middle += v > 12.5f && v < 17.5f ? 1 : 0;
        }
        EXPECT_GT(middle / 4000.0, c.low) << "distribution " << c.distribution;
        EXPECT_LT(middle / 4000.0, c.high) << "distribution " << c.distribution;
    }
}

TEST_F(Particles, ANewParticleTakesItsRangesAndAReversedSizeRangeGivesItsMinimum)
{
    ParticleType_Size(type, 0.4f, 0.3f, 0, 0);
    ParticleType_Speed(type, 2, 2, 0, 0);
    ParticleType_Life(type, 10, 19);
    ParticleType_Colour3(type, 0x0000FF, 0x00FF00, 0xFF0000);
    ParticleType_Alpha3(type, 0.25f, 1, 0);
    // The particles are read straight after creation, before any pass, so these are the starting
    // values with no increment or ageing applied.
    ParticleSystem_CreateParticles(ps, 5, 6, type, 3);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 3);
    const ParticleStore& s = Store();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(s.size[i], 0.4f);
        EXPECT_EQ(s.speed[i], 2.0f);
        EXPECT_GE(s.life[i], 10);
        EXPECT_LE(s.life[i], 18) << "the life is truncated from [10, 19)";
        EXPECT_EQ(s.colour[i], 0x0000FF) << "three colours start at the first";
        EXPECT_EQ(s.alpha[i], 0.25f);
        EXPECT_EQ(s.x[i], 5.0f);
        // The previous position starts at the creation point, not at 0.
        EXPECT_EQ(s.yprevious[i], 6.0f);
        EXPECT_GE(s.seed[i], 0);
        EXPECT_LT(s.seed[i], 100000);
    }
    // Creation with a missing type or system changes nothing.
    ParticleSystem_CreateParticles(ps, 0, 0, 99, 5);
    ParticleSystem_CreateParticles(77, 0, 0, type, 5);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 3);
}

TEST_F(Particles, ColourAlphaAndSizeFollowTheLife)
{
    ParticleType_Life(type, 10, 10);
    ParticleType_Alpha2(type, 1, 0);
    ParticleType_Colour2(type, 0x0000FF, 0xFF0000);
    // Falling by 0.3 from 1, the size would be -0.2 after the fourth step, so the later steps test
    // the lower limit.
    ParticleType_Size(type, 1, 1, -0.3f, 0);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    const float alphas[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f};
    for (int step = 1; step <= 9; ++step) {
        ParticleSystem_Update(ps);
        ASSERT_EQ(ParticleSystem_ParticleCount(ps), 1) << "alive at age " << step;
        EXPECT_NEAR(Store().alpha[0], alphas[step - 1], 1e-6) << "a linear fade at age " << step;
        // Colours are 0xBBGGRR, so red is the low byte and blue the third. At age 3 red should be
        // near 178.5, and the tolerance of 1 accepts 178 or 179.
        const auto red = static_cast<int>(Store().colour[0] & 0xFF), blue = static_cast<int>(Store().colour[0] >> 16 & 0xFF);
        EXPECT_NEAR(red, 255 * (1 - step / 10.0), 1.0) << "age " << step;
        EXPECT_NEAR(blue, 255 * (step / 10.0), 1.0) << "age " << step;
        EXPECT_GE(Store().size[0], 0.0f) << "the size never goes below 0";
    }
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0) << "gone in the step its age reaches its life";
}

TEST_F(Particles, DeathAndStepSpawningAppendInTheSamePassAndASelfSpawnIsAnError)
{
    const int32_t spark = ParticleType_Create();
    ParticleType_Life(spark, 5, 5);
    ParticleType_Life(type, 1, 1);
    ParticleType_Death(type, 3, spark);
    ParticleSystem_CreateParticles(ps, 7, 8, type, 1);
    // The pass raises the age to 1, which equals the life, so the particle dies and its three
    // sparks are appended behind it. The same pass then reaches them, which is why their age is
    // already 1.
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 3) << "a life-1 particle dies in its first pass, leaving three";
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Store().type[i], spark);
        EXPECT_EQ(Store().age[i], 1) << "spawned particles are aged in the same pass";
        EXPECT_EQ(Store().x[i], 7.0f);
    }

    ParticleSystem_ClearParticles(ps);
    ParticleType_Life(type, 100, 100);
    // Appended particles are visited in the pass that makes them, so a type that spawned itself at
    // every step would keep feeding its own pass; the refusal prevents that.
    ParticleType_Step(type, 1, type);
    // Emptied first so that the text found below can only come from this update.
    error_last.clear();
    ParticleSystem_CreateParticles(ps, 0, 0, type, 2);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 2) << "nothing spawned, the particles live on";
    EXPECT_NE(error_last.find("a particle cannot spawn another of the same type"), std::string::npos) << error_last;

    // A chance of one in five: about a fifth of the steps spawn one.
    ParticleSystem_ClearParticles(ps);
    // The parent has to outlive all 2000 steps, or the count of sparks would stop early.
    ParticleType_Life(type, 100000, 100000);
    ParticleType_Step(type, -5, spark);
    // Sparks live through the pass that makes them and die in the next.
    ParticleType_Life(spark, 2, 2);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    int spawned = 0;
    for (int step = 0; step < 2000; ++step) {
        // Runs the ageing and spawning pass alone; motion and streaming have no part in this
        // count.
        ParticleSystem_LifeAndSpawn(ps);
        // Taking away the parent leaves the sparks made in this pass, since the ones from the pass
        // before have just died. About 400 are expected over the 2000 steps.
        spawned += ParticleSystem_ParticleCount(ps) - 1;
    }
    EXPECT_GT(spawned, 320);
    EXPECT_LT(spawned, 480);
}

TEST_F(Particles, MotionClampsSpeedAddsGravityAndLeavesDirectionUnwrapped)
{
    struct Case {
        float speed, speedIncr, dirIncr, gravity;
        int steps;
        float speedAfter, directionAfter;
        const char* what;
    };
    // Worked through: the speed goes 1, 0.6, 0.2 and then stays at 0; gravity gives 4 x 0.5 = 2;
    // five turns of 100 degrees give 500, not 140.
    const Case cases[] = {
        {1, -0.4f, 0, 0, 5, 0, 0, "the increment never takes the speed below 0"},
        {0, 0, 0, 0.5f, 4, 2, 270, "gravity 0.5 down from rest: 270 degrees, 0.5 faster each step"},
        {0, 0, 100, 0, 5, 0, 500, "without gravity the direction is never wrapped"},
    };
    for (const Case& c : cases) {
        ParticleSystem_ClearParticles(ps);
        ParticleType_Speed(type, c.speed, c.speed, c.speedIncr, 0);
        ParticleType_Direction(type, 0, 0, c.dirIncr, 0);
        ParticleType_Gravity(type, c.gravity, 270);
        ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
        for (int i = 0; i < c.steps; ++i) ParticleSystem_Update(ps);
        EXPECT_NEAR(Store().speed[0], c.speedAfter, 1e-4) << c.what;
        EXPECT_NEAR(Store().direction[0], c.directionAfter, 1e-3) << c.what;
    }
    // The gravity case fell 0.5 + 1 + 1.5 + 2 = 5 pixels.
    ParticleSystem_ClearParticles(ps);
    ParticleType_Speed(type, 0, 0, 0, 0);
    ParticleType_Direction(type, 0, 0, 0, 0);
    ParticleType_Gravity(type, 0.5f, 270);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    for (int i = 0; i < 4; ++i) ParticleSystem_Update(ps);
    // Downwards is positive y. The sum shows that gravity is added before the move within a step:
    // moving first would give 0 + 0.5 + 1 + 1.5 = 3.
    EXPECT_NEAR(Store().y[0], 5.0f, 1e-4);
    EXPECT_NEAR(Store().x[0], 0.0f, 1e-4);
}

// Gives `type` gravity, three colours and alphas and lives short enough that
// some die within a few steps (a large store then closes its gaps on several
// threads too), and makes a second type with wiggles, a turn and two colours
// that lives long; returns the second.
int32_t GravityAndWigglyTypes(int32_t type)
{
    const int32_t wiggly = ParticleType_Create();
    ParticleType_Speed(type, 0.5f, 2.5f, 0.01f, 0);
    ParticleType_Direction(type, 0, 360, 1.5f, 0);
    ParticleType_Gravity(type, 0.2f, 250);
    ParticleType_Colour3(type, 0x102030, 0xF0E0D0, 0x00FF80);
    ParticleType_Alpha3(type, 1, 0.25f, 0.5f);
    ParticleType_Size(type, 0.5f, 1.5f, -0.01f, 0);
    // The shortest lives end within the six steps of the thread test, so survivors have to move
    // down over the gaps.
    ParticleType_Life(type, 2, 40);
    ParticleType_Speed(wiggly, 1, 2, 0, 0.7f);
    ParticleType_Direction(wiggly, 0, 360, 0, 20);
    ParticleType_Orientation(wiggly, 0, 360, 3, 0, false);
    ParticleType_Colour2(wiggly, 0xFF0000, 0x0000FF);
    ParticleType_Alpha2(wiggly, 1, 0);
    // Far longer than any test here runs, so this type's particles do not die of age while two
    // systems are compared.
    ParticleType_Life(wiggly, 400, 700);
    return wiggly;
}

TEST_F(Particles, ALargeSystemStepsShareOutAmongThreadsAndGiveWhatOneThreadGives)
{
    // Two types, one with gravity and three colours, one with wiggles and
    // two; the same seed gives the small system the large one's first
    // particles. The small one's steps run on one thread, the large one's in
    // chunks on several, whose edges fall inside the compared particles.
    const int32_t wiggly = GravityAndWigglyTypes(type);
    // Each type takes a turn at the front, because only the particles at the front of the large
    // store have a counterpart in the small one.
    for (const int32_t first : {type, wiggly}) {
        SCOPED_TRACE(first == type ? "gravity first" : "wiggles first");
        const int32_t other = first == type ? wiggly : type;
        // The small system: 16000 of the first type; the large one: 20000 of
        // it and 20000 of the other.
        ParticleSystem_ClearParticles(ps);
        const int32_t large = ParticleSystem_Create(-1, true);
        Random_SetSeed(77);
        ParticleSystem_CreateParticles(ps, 10, 5, first, 16000);
        // Reseeding makes the first 16000 particles of the large system draw the same numbers as
        // the small system's; the further ones come after them and disturb nothing.
        Random_SetSeed(77);
        ParticleSystem_CreateParticles(large, 10, 5, first, 20000);
        ParticleSystem_CreateParticles(large, 10, 5, other, 20000);
        // Guards the premise: if the limit for sharing out work fell to 16000 or less, the small
        // system would no longer show what one thread gives.
        ASSERT_LT(ParticleSystem_ParticleCount(ps), static_cast<int32_t>(PARTICLE_PARALLEL_MIN));
        for (int step = 0; step < 6; ++step) {
            // The two systems step in turn with no reseeding, so a step that drew from the shared
            // generator would make them differ. Neither type spawns anything here.
            ParticleSystem_Update(ps);
            ParticleSystem_Update(large);
        }
        const ParticleStore& one = Store();
        const ParticleStore& many = ParticleSystem_Get(large)->particles;
        // Only the gravity type has lives short enough to end within six steps; the wiggly one
        // lives at least 400.
        if (first == type) {
            EXPECT_LT(one.Count(), 16000) << "some died";
        }
        ASSERT_GT(many.Count(), one.Count());
        ExpectSameParticles(one, many);
        ParticleSystem_Destroy(large);
    }
}

TEST_F(Particles, ParticlesOfADestroyedTypeAgeButNeitherMoveNorSpawn)
{
    const int32_t other = ParticleType_Create();
    ParticleType_Speed(type, 3, 3, 0, 0);
    ParticleType_Life(type, 2, 2);
    ParticleType_Death(type, 4, other);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    // The particle stays in the store and keeps the life it was given at creation, but its type's
    // speed of 3 and its death spawning can no longer be looked up.
    ParticleType_Destroy(type);
    EXPECT_FALSE(ParticleType_Exists(type));
    ParticleSystem_Update(ps);
    EXPECT_EQ(Store().x[0], 0.0f);
    EXPECT_EQ(Store().age[0], 1);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 0) << "it died and spawned nothing";
    // The slot is reused by the next type.
    EXPECT_EQ(ParticleType_Create(), type);
}

TEST_F(Particles, DeadParticlesLeaveTheSurvivorsInCreationOrder)
{
    const int32_t brief = ParticleType_Create();
    ParticleType_Life(brief, 1, 1);
    // Lasting and brief particles alternate, with x recording the creation index. After one pass
    // 1, 3 and 5 are gone, and filling a gap with the last particle would show as a wrong order.
    for (int i = 0; i < 6; ++i) ParticleSystem_CreateParticles(ps, static_cast<float>(i), 0, i % 2 == 0 ? type : brief, 1);
    ParticleSystem_Update(ps);
    ASSERT_EQ(ParticleSystem_ParticleCount(ps), 3);
    EXPECT_EQ(Store().x[0], 0.0f);
    EXPECT_EQ(Store().x[1], 2.0f);
    EXPECT_EQ(Store().x[2], 4.0f);
}

TEST_F(Particles, EmittersBurstIntoTheirShapesAndStreamEveryStep)
{
    const int32_t em = ParticleSystem_EmitterCreate(ps);
    ASSERT_EQ(em, 0);
    struct Case {
        int shape, distribution;
        const char* what;
    };
    const Case cases[] = {{1, 0, "ellipse"}, {1, 2, "ellipse, inverse gaussian"}, {2, 1, "diamond, gaussian"}, {3, 0, "line"}};
    for (const Case& c : cases) {
        ParticleSystem_ClearParticles(ps);
        // The region runs from x 100 to 200 and y 50 to 70; the different width and height would
        // reveal an axis that is mixed up.
        ParticleSystem_EmitterRegion(ps, em, 100, 200, 50, 70, c.shape, c.distribution);
        ParticleSystem_EmitterBurst(ps, em, type, 500);
        ASSERT_EQ(ParticleSystem_ParticleCount(ps), 500) << c.what;
        for (size_t i = 0; i < 500; ++i) {
            // Maps the region to the unit square, so each shape has one simple test. On the line,
            // for example, x 150 goes with y 60, and both u and v are 0.5.
            const float u = (Store().x[i] - 100) / 100, v = (Store().y[i] - 50) / 20;
            if (c.shape == 1) {
                ASSERT_LE((u - 0.5f) * (u - 0.5f) + (v - 0.5f) * (v - 0.5f), 0.2501f) << c.what;
            } else if (c.shape == 2) {
                ASSERT_LE(std::fabs(u - 0.5f) + std::fabs(v - 0.5f), 0.5001f) << c.what;
            } else {
                ASSERT_NEAR(u, v, 1e-4) << c.what;
            }
        }
    }
    // A burst of -3: one particle about a third of the time.
    ParticleSystem_ClearParticles(ps);
    // A negative count is a chance, so 3000 bursts of -3 should give about 1000 particles.
    for (int i = 0; i < 3000; ++i) ParticleSystem_EmitterBurst(ps, em, type, -3);
    EXPECT_GT(ParticleSystem_ParticleCount(ps), 850);
    EXPECT_LT(ParticleSystem_ParticleCount(ps), 1150);

    ParticleSystem_ClearParticles(ps);
    ParticleSystem_EmitterStream(ps, em, type, 4);
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 8);
    // Index 4 is the first particle of the second update's stream; the four before it have already
    // been aged once.
    EXPECT_EQ(Store().age[4], 0) << "streamed particles are born after the passes";
    // A destroyed emitter keeps its slot and stream but streams no more; the next create takes it.
    ParticleSystem_EmitterDestroy(ps, em);
    EXPECT_FALSE(ParticleSystem_EmitterExists(ps, em));
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), 8);
    // The freed slot 0 is taken before a new one is added, so the emitter after it gets 1.
    EXPECT_EQ(ParticleSystem_EmitterCreate(ps), em);
    EXPECT_EQ(ParticleSystem_EmitterCreate(ps), 1);
    ParticleSystem_EmitterDestroyAll(ps);
    EXPECT_FALSE(ParticleSystem_EmitterExists(ps, 0));
    // There is no system 77, and -1 stands for no emitter.
    EXPECT_EQ(ParticleSystem_EmitterCreate(77), -1);
}

TEST_F(Particles, HugeCountsAreCutToWhatASystemHolds)
{
    ParticleSystem_CreateParticles(ps, 0, 0, type, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), PARTICLE_SYSTEM_MAX);
    const int32_t em = ParticleSystem_EmitterCreate(ps);
    // The system is already full, so the count has to be cut to the room left, here none; simply
    // adding the two numbers would overflow 32 bits.
    ParticleSystem_EmitterBurst(ps, em, type, INT32_MAX);
    EXPECT_EQ(ParticleSystem_ParticleCount(ps), PARTICLE_SYSTEM_MAX);
    ParticleSystem_ClearParticles(ps);
    ParticleType_Life(type, 1, 1);
    // The type names itself as the one to spawn at death, with the largest count possible. Only
    // the upper limit is checked afterwards, not how many particles remain.
    ParticleType_Death(type, INT32_MAX, type);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 1);
    ParticleSystem_Update(ps);
    EXPECT_LE(ParticleSystem_ParticleCount(ps), PARTICLE_SYSTEM_MAX);
}

TEST_F(Particles, DepthQueriesSeeOnlySystemsThatDrawThemselves)
{
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 0.0f);
    ParticleSystem_SetDepth(ps, 10);
    const int32_t b = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(b, -5);
    const int32_t hidden = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(hidden, 50);
    ParticleSystem_SetAutoDraw(hidden, false);
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 10.0f);
    // The next depth is the greatest one strictly below the argument: -5 after 10, and after -5
    // the value -1e9, which stands for none.
    EXPECT_EQ(ParticleSystem_GetNextDepth(10), -5.0f);
    EXPECT_EQ(ParticleSystem_GetNextDepth(-5), -1e9f);
    ParticleSystem_Destroy(ps);
    ParticleSystem_Destroy(b);
    // The hidden system still exists at depth 50, yet the answer is the one for no system at all.
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), -1e9f);
    // Clearing puts the defaults back.
    ParticleSystem_Clear(hidden);
    // The answer 0 shows that both the depth and the automatic drawing were reset; with drawing
    // still off it would be -1e9.
    EXPECT_EQ(ParticleSystem_GetMaxDepth(), 0.0f);
}

TEST_F(Particles, EffectPresetsMakeTheirSystemsAndTypesAndTheirCounts)
{
    Effect_Create(true, 99, 0, 0, 1, 0);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem())) << "an unknown kind still makes the systems";
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000.0f);
    // The fixture's type took slot 0; the presets' 35 follow it.
    EXPECT_TRUE(ParticleType_Exists(35));
    EXPECT_FALSE(ParticleType_Exists(36));
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 0);

    struct Case {
        int kind, size, count;
    };
    // Explosions add a black second particle; size 5 is medium.
    const Case cases[] = {{0, 0, 21},  {1, 2, 1},  {2, 1, 1},  {3, 0, 75}, {3, 5, 150}, {3, 2, 250}, {4, 0, 6},
                          {5, 2, 16},  {6, 1, 1},  {7, 1, 1},  {8, 1, 1},  {9, 0, 1},   {10, 0, 2},  {10, 2, 9},
                          {11, 1, 3},  {11, 2, 7}};
    for (const Case& c : cases) {
        // Empties the effect systems between cases, so each count belongs to one effect alone.
        Effect_Clear();
        Effect_Create(false, c.kind, 10, 10, c.size, 0xFFFFFF);
        EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), c.count) << "kind " << c.kind << " size " << c.size;
    }
    EXPECT_EQ(Effect_TimeScale(), 1.0f) << "no room, no frames counted: factor 1";
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 0);
    // Emptying the tables forgets the systems and the types.
    Particle_ClearAll();
    // Handles kept past the emptying would point at systems that are gone, or at whatever takes
    // their slots next.
    EXPECT_EQ(Effect_BelowSystem(), -1);
    Effect_Create(false, 6, 0, 0, 1, 0);
    EXPECT_EQ(Effect_BelowSystem(), 0);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), 1);
}

// ---- drawing on the recording device ------------------------------------------------------

class ParticleDrawing : public RecordingTest {
protected:
    void SetUp() override
    {
        // The recording device is set up before any particle call, and TearDown goes the other way
        // round, emptying the particle tables while the device is still there.
        RecordingTest::SetUp();
        Particle_ClearAll();
        ps = ParticleSystem_Create(-1, true);
        type = ParticleType_Create();
        ParticleType_Shape(type, 2);
    }
    void TearDown() override
    {
        Particle_ClearAll();
        RecordingTest::TearDown();
    }
    std::vector<RecordedCall> Draws()
    {
        // Quads wait in the batch until it is flushed; without this the last ones would not be
        // among the recorded calls.
        GraphicsFlush();
        return Device().CallsOf(RecordedKind::Draw);
    }
    // A view into the call's own bytes, valid only while that RecordedCall lives.
    static const BatchVertex* Vertices(const RecordedCall& draw) { return reinterpret_cast<const BatchVertex*>(draw.vertices.data()); }

    int32_t ps = -1;
    int32_t type = -1;
};

TEST_F(ParticleDrawing, ASystemOfOneShapeIsOneDrawOfQuadsInItsColourAndTurn)
{
    ParticleType_Size(type, 0.5f, 0.5f, 0, 0);
    ParticleSystem_CreateParticlesColour(ps, 100.7f, 50.2f, type, 0x3366FF, 1);
    // Set after the first particle was made, and so is the alpha below: the first stays upright
    // and opaque, while the 999 that follow are turned and half transparent.
    ParticleType_Orientation(type, 90, 90, 0, 0, false);
    ParticleType_Alpha1(type, 0.5f);
    ParticleSystem_CreateParticles(ps, 10, 10, type, 999);
    ParticleSystem_DrawIt(ps);
    const std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 1u) << "a thousand particles of one shape: one batch";
    // The device gets the quads as two triangles each: (0, 1, 2) and (0, 2, 3).
    ASSERT_EQ(draws[0].b, 2000u);
    ASSERT_EQ(draws[0].vertices.size(), 6000u * sizeof(BatchVertex));
    const BatchVertex* v = Vertices(draws[0]);
    // Centre truncated to (100, 50), half size 32 x 0.5.
    EXPECT_EQ(v[0].x, 84.0f);
    EXPECT_EQ(v[0].y, 34.0f);
    EXPECT_EQ(v[2].x, 116.0f);
    EXPECT_EQ(v[2].y, 66.0f);
    EXPECT_EQ(v[0].colour, 0xFFFF6633u) << "0xBBGGRR as 0xAARRGGBB, opaque";
    EXPECT_EQ(v[0].u, 0.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    // Turned 90 degrees counter-clockwise: the top-left corner goes to the bottom-left.
    const BatchVertex* turned = v + 6;
    EXPECT_NEAR(turned[0].x, 10 - 16, 1e-3);
    EXPECT_NEAR(turned[0].y, 10 + 16, 1e-3);
    EXPECT_EQ(turned[0].colour >> 24, 127u) << "alpha 0.5 truncated to a byte";
}

TEST_F(ParticleDrawing, RunsOfOneShapeKeepTheDrawingOrderAcrossTypesAllocationsAndBothDirections)
{
    // More of one shape than one allocation of the batch holds, then other
    // shapes between and a run of the first again; each particle's x is its
    // creation index, so the quads' left edges spell out the order drawn.
    const int32_t disk = ParticleType_Create(), line = ParticleType_Create();
    ParticleType_Shape(disk, 1);
    ParticleType_Shape(line, 3);
    // At this size the half width is 32 / 32 = 1, so a quad's left edge is its particle's x minus
    // 1; the 1.0f added below restores the index.
    for (const int32_t t : {type, disk, line}) ParticleType_Size(t, 1.0f / 32, 1.0f / 32, 0, 0);
    // More particles than an allocation has vertices, so this run has to be split whatever number
    // of vertices a quad takes.
    const int32_t many = GR_Batch_MaxVerts() + 5;
    std::vector<int32_t> types(static_cast<size_t>(many), type);
    for (const int32_t t : {disk, disk, line, type, type, disk, type}) types.push_back(t);
    for (size_t i = 0; i < types.size(); ++i) ParticleSystem_CreateParticles(ps, static_cast<float>(i), 0, types[i], 1);
    const auto total = static_cast<int32_t>(types.size());
    for (const bool oldToNew : {true, false}) {
        SCOPED_TRACE(oldToNew ? "oldest first" : "newest first");
        ParticleSystem_SetDrawOrder(ps, oldToNew);
        Device().ClearCalls();
        ParticleSystem_DrawIt(ps);
        std::vector<float> lefts;
        for (const RecordedCall& draw : Draws()) {
            const BatchVertex* v = Vertices(draw);
            for (size_t q = 0; q < draw.vertices.size() / sizeof(BatchVertex) / 6; ++q) lefts.push_back(v[q * 6].x + 1.0f);
        }
        ASSERT_EQ(lefts.size(), types.size());
        int32_t wrong = 0;
        for (int32_t k = 0; k < total; ++k) {
            // Newest first mirrors the index: with ten particles, quad 0 would be particle 9.
            const int32_t expected = oldToNew ? k : total - 1 - k;
            // The counter goes up only on a mismatch, and only the first five are reported, so one
            // shift in the order does not print thousands of lines.
            if (lefts[static_cast<size_t>(k)] != static_cast<float>(expected) && ++wrong <= 5) {
                ADD_FAILURE() << "quad " << k << " is particle " << lefts[static_cast<size_t>(k)] << ", not " << expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ParticleDrawing, AParticleWithoutLifeFirstInOrderEndsTheDrawingAndBlendingEndsNormal)
{
    // With an ordinary type the blend state could stay normal throughout, and the checks on it
    // would show nothing.
    ParticleType_Blend(type, true);
    ParticleSystem_CreateParticles(ps, 0, 0, type, 2);
    // Written straight into the store, so particle 0 has no life left while particle 1 is
    // untouched.
    ParticleSystem_Get(ps)->particles.life[0] = 0;
    ParticleSystem_DrawIt(ps);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), 6u) << "an early end sets the normal blend mode too";
    // Drawn newest first, the life-0 particle comes last: one quad.
    ParticleSystem_SetDrawOrder(ps, false);
    Device().ClearCalls();
    ParticleSystem_DrawIt(ps);
    const std::vector<RecordedCall> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].b, 2u) << "one quad";
    EXPECT_EQ(g_RenderStateManager.GetRenderState(RS_DESTBLEND), 6u) << "the drawing ends with the normal blend mode";
}

}  // namespace

TEST_F(ParticleDrawing, ALargeSystemDrawnBetweenStepsStepsAsOneNeverDrawnWhateverTheGameChanges)
{
    // Two large systems of the same particles, one drawn after each step
    // (the helpers then work out its next step while the frame is drawn),
    // one never drawn; between the steps the game changes the system or its
    // types as each case says. Both must hold the same particles throughout.
    const int32_t wiggly = GravityAndWigglyTypes(type), spawner = ParticleType_Create(), child = ParticleType_Create();
    ParticleType_Life(spawner, 3, 9);
    ParticleType_Speed(spawner, 1, 1, 0, 0);
    ParticleType_Death(spawner, 2, child);
    // Spawning at steps and at death appends particles and draws random numbers, so the twins
    // agree only if both make the same draws in the same order.
    ParticleType_Step(spawner, -3, child);
    ParticleType_Speed(child, 0.5f, 3, 0, 0);
    ParticleType_Life(child, 5, 5);

    // `types` changes the types both share, `each` each system alike.
    struct Case {
        const char* what;
        std::function<void(int step)> types;
        std::function<void(int32_t system, int step)> each;
    };
    const auto none = [](int32_t, int) {};
    const Case cases[] = {
        {"nothing", [](int) {}, none},
        {"a type's motion and look change and change back",
         [&](int step) {
             ParticleType_Gravity(type, step % 2 == 0 ? 0.5f : 0.2f, 250);
             ParticleType_Alpha3(type, 1, step == 3 ? 0.75f : 0.25f, 0.5f);
             // Negative zero turns nothing, yet it is another value.
             ParticleType_Orientation(wiggly, 0, 360, step == 2 ? -0.0f : 3, 0, false);
         },
         none},
        {"particles are made", [](int) {}, [&](int32_t system, int step) { ParticleSystem_CreateParticles(system, 3, 4, wiggly, 500 * step); }},
        {"the particles are cleared and made again", [](int) {},
         [&](int32_t system, int step) {
             if (step != 2) return;
             ParticleSystem_ClearParticles(system);
             ParticleSystem_CreateParticles(system, 7, 8, type, 20000);
         }},
        {"a type goes and another takes its slot",
         [&](int step) {
             if (step != 1) return;
             ParticleType_Destroy(wiggly);
             // The new type has the same handle but other settings, so comparing handles alone
             // would not reveal that the type has changed.
             ASSERT_EQ(ParticleType_Create(), wiggly);
             ParticleType_Speed(wiggly, 3, 3, 0, 0);
         },
         none},
        {"an extra step and a second drawing", [](int) {}, [&](int32_t system, int) { ParticleSystem_Update(system); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem_ClearParticles(ps);
        // Puts the speed range and wiggle back, since the case that replaces this type leaves its
        // speed at 3.
        ParticleType_Speed(wiggly, 1, 2, 0, 0.7f);
        const int32_t drawn = ParticleSystem_Create(-1, true);
        for (const int32_t system : {ps, drawn}) {
            Random_SetSeed(91);
            ParticleSystem_CreateParticles(system, 10, 5, type, 12000);
            ParticleSystem_CreateParticles(system, 10, 5, spawner, 3000);
            ParticleSystem_CreateParticles(system, 10, 5, wiggly, 12000);
        }
        // The premise of the test: the 27000 particles must reach the size from which steps are
        // shared out among threads.
        ASSERT_GE(ParticleSystem_ParticleCount(drawn), static_cast<int32_t>(PARTICLE_PARALLEL_MIN));
        for (int step = 0; step < 5; ++step) {
            // The same random numbers for both: the spawning draws them.
            for (const int32_t system : {ps, drawn}) {
                // Seeded before each system, not once for both; otherwise the second would go on
                // from where the first one's spawning left the generator.
                Random_SetSeed(500 + step);
                ParticleSystem_Update(system);
            }
            // Drawing comes after the update and before the changes below, so work begun here
            // rests on types and particles that may be altered before the next update uses it.
            ParticleSystem_DrawIt(drawn);
            if (std::string(c.what).starts_with("an extra")) ParticleSystem_DrawIt(drawn);
            // Called once per step because both systems share the types, while `each` runs for
            // each system.
            c.types(step);
            for (const int32_t system : {ps, drawn}) {
                Random_SetSeed(900 + step);
                c.each(system, step);
            }
            GraphicsFlush();
            // Drops the recorded vertices, which at 27000 or so quads a drawing would otherwise
            // pile up over all the steps and cases.
            Device().ClearCalls();
        }
        const ParticleStore& one = ParticleSystem_Get(ps)->particles;
        const ParticleStore& ahead = ParticleSystem_Get(drawn)->particles;
        // The comparison below accepts extra particles in the second store, so equal counts are
        // required here first. The last drawing came after the last update, so a step worked out
        // ahead must not show in the store yet.
        ASSERT_EQ(one.Count(), ahead.Count());
        ExpectSameParticles(one, ahead);
        ParticleSystem_Destroy(drawn);
    }
    ParticleSystem_Destroy(ps);
    // A system destroyed while its next step is being worked out waits for it.
    ps = ParticleSystem_Create(-1, true);
    ParticleSystem_CreateParticles(ps, 10, 5, wiggly, 40000);
    ParticleSystem_DrawIt(ps);
    // Follows the drawing with no update or flush between, so the helpers may still be reading
    // this store when it is to be freed.
    ParticleSystem_Destroy(ps);
    Particle_ClearAll();
}
