// The weather controller through the game turn: the state drawn at creation
// and every 20 seconds while random weather is on, the runner's rain and
// snow effects fed at their medium size (read as the upper effect system's
// particle count), the intro and title left dry, and with random weather off
// the fixed flakes and drops of the snowy and rainy levels, and the effects
// cleared everywhere else.

#include <gtest/gtest.h>

#include "tests/game/ambience_fixture.h"

namespace ambience_test {
namespace {

class WeatherTest : public AmbienceTest {
protected:
    // The one controller, made as the start-up makes it.
    CInstance* MakeWeather()
    {
        if (CInstance* existing = First(object::oClima)) return existing;
        return Create(object::oClima);
    }
    void SetState(double state) { game::SetGlobal(Global::clima, state); }
    int ParticlesOfOneFrame()
    {
        const int before = AboveParticles();
        m_harness->Step(1);
        return AboveParticles() - before;
    }
};

TEST_F(WeatherTest, CreationDrawsAStateAndArmsTheTwentySecondDraw)
{
    Enter(room::room_level1, Options{.particulas = 1});
    CInstance* weather = MakeWeather();
    ASSERT_NE(weather, nullptr);
    const double state = Global("clima").Real();
    EXPECT_TRUE(state == 0 || state == 1 || state == 2) << state;
    EXPECT_DOUBLE_EQ(Var(weather, Instance::intervaloClima), 20);
    EXPECT_DOUBLE_EQ(Var(weather, Instance::redutor), 1);
    EXPECT_DOUBLE_EQ(Read(weather, Builtin::alarm, 0), 1200);

    // The draw re-arms itself while random weather stays on...
    SetState(7);
    m_harness->Step(1200);
    const double drawn = Global("clima").Real();
    EXPECT_TRUE(drawn == 0 || drawn == 1 || drawn == 2) << "a new state was drawn, not " << drawn;
    EXPECT_DOUBLE_EQ(Read(weather, Builtin::alarm, 0), 1200);
    // ...and the chain ends, keeping the state, when it fires with it off.
    game::SetGlobal(Global::particulas, 0);
    SetState(1);
    m_harness->Step(1201);
    EXPECT_TRUE(Global("clima").Equals(1));
    EXPECT_DOUBLE_EQ(Read(weather, Builtin::alarm, 0), -1);
    // The controller is persistent.
    Goto(room::room_level2);
    EXPECT_EQ(Count(object::oClima), 1);
}

struct RandomCase {
    int room;
    double state;
    int particlesPerFrame;
};
// Medium effects: 5 rain or 3 snow particles a frame; none in the intro
// and title, none while clear.
const RandomCase kRandom[] = {
    {room::room_level1, 1, 5},  {room::room_level1, 2, 3}, {room::room_level1, 0, 0},
    {room::room_level12, 1, 5}, {room::room_title, 1, 0},  {room::room_title, 2, 0},
};

TEST_F(WeatherTest, RandomWeatherFeedsTheRunnersRainOrSnowEveryFrame)
{
    for (const RandomCase& r : kRandom) {
        Enter(r.room, Options{.particulas = 1});
        MakeWeather();
        SetState(r.state);
        m_harness->Step(1);
        EXPECT_EQ(ParticlesOfOneFrame(), r.particlesPerFrame) << "state " << r.state << " in room " << r.room;
        if (r.particlesPerFrame > 0) {
            EXPECT_EQ(Count(object::oFlocoNevePequeno) + Count(object::oGotaChuvaPequena), 0)
                << "random weather only, no fixed flakes or drops";
            // Paused: nothing added.
            game::SetGlobal(Global::paused, 1);
            EXPECT_EQ(ParticlesOfOneFrame(), 0);
        }
        TearDown();
    }
}

struct FixedCase {
    int room;
    int smallFlakes, largeFlakes, smallDrops, largeDrops;  // made in one frame with redutor at 1
    bool alternates;
};
const FixedCase kFixed[] = {
    {room::room_level12, 5, 1, 0, 0, true},  {room::room_level19, 5, 1, 0, 0, true},
    {room::room_level13, 8, 1, 0, 0, false}, {room::room_level18, 8, 1, 0, 0, false},
    {room::room_level42, 0, 0, 8, 8, false}, {room::room_level47, 0, 0, 8, 8, false},
};

TEST_F(WeatherTest, WithoutRandomWeatherTheSnowyAndRainyLevelsSpawnTheirOwn)
{
    const int kinds[] = {object::oFlocoNevePequeno, object::oFlocoNeveGrande, object::oGotaChuvaPequena,
                         object::oGotaChuvaGrande};
    for (const FixedCase& f : kFixed) {
        Enter(f.room);
        CInstance* weather = MakeWeather();
        for (const int kind : kinds) Clear(kind);
        game::SetOn(weather, Instance::redutor, 1);
        // Made in the Draw event, so none has moved or left yet.
        m_harness->Step(1);
        const int made[] = {f.smallFlakes, f.largeFlakes, f.smallDrops, f.largeDrops};
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Count(kinds[k]), made[k]) << "object " << kinds[k] << " in room " << f.room;
        EXPECT_DOUBLE_EQ(Var(weather, Instance::redutor), f.alternates ? 0 : 1) << "room " << f.room;
        for (int k = 0; k < 4 && First(kinds[k]) != nullptr; ++k) {
            for (int n = 0; n < Count(kinds[k]); ++n) {
                CInstance* it = Nth(kinds[k], n);
                EXPECT_DOUBLE_EQ(Read(it, Builtin::y), 0) << "on the room's top edge";
                EXPECT_GE(Read(it, Builtin::x), 0);
                EXPECT_LE(Read(it, Builtin::x), 14000);
            }
        }
        for (const int kind : kinds) Clear(kind);
        m_harness->Step(1);
        EXPECT_EQ(Count(object::oFlocoNeveGrande), f.alternates ? 0 : made[1]) << "the next frame, room " << f.room;
        EXPECT_DOUBLE_EQ(Var(weather, Instance::redutor), 1) << "room " << f.room;
        TearDown();
    }
}

TEST_F(WeatherTest, OtherRoomsHaveTheEffectsClearedUnlessBothOptionsAreOff)
{
    Enter(room::room_level1, Options{.particulas = 1});
    MakeWeather();
    SetState(1);
    m_harness->Step(10);
    ASSERT_GE(AboveParticles(), 50);

    // Both off: nothing drawn, nothing cleared.
    SetOptions(Options{.detalhes = 0});
    const int left = AboveParticles();
    m_harness->Step(1);
    EXPECT_EQ(AboveParticles(), left);
    EXPECT_EQ(Count(object::oFlocoNevePequeno), 0);

    // Details on: a room without its own weather is cleared in its first frame.
    SetOptions(Options{});
    m_harness->Step(1);
    EXPECT_EQ(AboveParticles(), 0);
}

}  // namespace
}  // namespace ambience_test
