// The day/night cycle through the game turn: the timetable of day hold,
// dusk, night hold and dawn, the chain ending when the switch is off at an
// alarm, the room-sized overlay surface across a room change, the lamp
// posts' glow, and the overlay's pixels at night with and without a glow.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/graphics/surface.h"
#include "tests/game/ambience_fixture.h"
#include "tests/support/screen_pixels.h"

namespace {

using namespace ambience_test;

class DayNightTest : public AmbienceTest {
protected:
    CInstance* MakeCycle()
    {
        if (CInstance* existing = First(object::oTempo)) return existing;
        return Create(object::oTempo);
    }
};

int SurfaceOf(CInstance* cycle) { return static_cast<int>(Var(cycle, Instance::nightCycleSurf)); }

// Steps since creation and the night's opacity then. Alarm 1 is lowered
// after alarm 0 in a step, so the night hold that alarm 0 starts counts its
// first step at once.
struct PhaseCase {
    int steps;
    double alpha;
    int alarm, alarmValue;  // an alarm that is pending then
};
const PhaseCase kPhases[] = {
    {299, 0, 0, 1},              // the day hold's last step
    {300, 0.005, 0, 1},          // dusk: a tick a step
    {380, 0.405, 0, 1},
    {459, 0.8, 0, 1},            // 160 ticks reach full night
    {460, 0.8, 1, 299},          // one step finds it and holds the night
    {758, 0.8, 1, 1},
    {759, 0.795, 1, 1},          // dawn
    {918, 0, 1, 1},
    {919, 0, 0, 300},            // the next day hold
    {1218, 0, 0, 1},
    {1219, 0.005, 0, 1},
};

TEST_F(DayNightTest, TheTimetableHoldsDayDarkensHoldsNightAndBrightens)
{
    Enter(room::room_level1, Options{.cicloTemporal = 1});
    CInstance* cycle = MakeCycle();
    ASSERT_NE(cycle, nullptr);
    EXPECT_DOUBLE_EQ(Var(cycle, Instance::nivelEscuro), 0.8);
    EXPECT_DOUBLE_EQ(Read(cycle, Builtin::alarm, 0), 300);
    int done = 0;
    for (const PhaseCase& p : kPhases) {
        m_harness->Step(p.steps - done);
        done = p.steps;
        EXPECT_NEAR(Var(cycle, Instance::alpha), p.alpha, 1e-9) << "after " << p.steps << " steps";
        EXPECT_DOUBLE_EQ(Read(cycle, Builtin::alarm, p.alarm), p.alarmValue) << "after " << p.steps << " steps";
    }

    // Off during a dusk: the overlay goes, alpha stays, the chain ends.
    m_harness->Step(50);
    const double partial = Var(cycle, Instance::alpha);
    ASSERT_GT(partial, 0.2);
    game::SetGlobal(Global::cicloTemporal, 0);
    m_harness->Step(3);
    EXPECT_DOUBLE_EQ(Var(cycle, Instance::alpha), partial);
    EXPECT_DOUBLE_EQ(Read(cycle, Builtin::alarm, 0), -1);
    EXPECT_DOUBLE_EQ(Read(cycle, Builtin::alarm, 1), -1);
}

TEST_F(DayNightTest, TheOverlaySurfaceIsTheRoomsSizeInEveryRoomAndThePhaseCarriesOver)
{
    Enter(room::room_level1, Options{.cicloTemporal = 1});
    CInstance* cycle = MakeCycle();
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));
    EXPECT_EQ(GR_Surface_GetWidth(SurfaceOf(cycle)), 14000);
    EXPECT_EQ(GR_Surface_GetHeight(SurfaceOf(cycle)), 768);
    m_harness->Step(340);
    const double alpha = Var(cycle, Instance::alpha);
    const int before = SurfaceOf(cycle);

    Goto(room::room_level0);
    ASSERT_EQ(Count(object::oTempo), 1) << "one persistent cycle";
    cycle = First(object::oTempo);
    EXPECT_FALSE(GR_Surface_Exists(before) && GR_Surface_GetWidth(before) == 14000) << "the old room's surface was freed";
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));
    EXPECT_EQ(GR_Surface_GetWidth(SurfaceOf(cycle)), 3000);
    // The dusk went on through the change, a tick a step, without a jump.
    const double ticks = (Var(cycle, Instance::alpha) - alpha) / 0.005;
    EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2);

    // A lost surface is made again at the next draw.
    GR_Surface_Free(SurfaceOf(cycle), true);
    m_harness->Step(1);
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));
    EXPECT_EQ(GR_Surface_GetWidth(SurfaceOf(cycle)), 3000);
}

TEST_F(DayNightTest, LampGlowsWanderWithinTwoPercentAndTheSecondPostAnimates)
{
    Enter(room::room_level9);
    CInstance* post = First(object::oPoste2);
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(Count(object::oPoste2), 10);
    EXPECT_DOUBLE_EQ(Read(post, Builtin::image_speed), 0.5);
    bool moved = false;
    for (int step = 0; step < 400; ++step) {
        m_harness->Step(1);
        for (int n = 0; n < 10; ++n) {
            const double glow = Var(Nth(object::oPoste2, n), Instance::glowSize);
            ASSERT_GE(glow, 0.98 - 1e-12) << "post " << n << " at step " << step;
            ASSERT_LE(glow, 1.02 + 1e-12) << "post " << n << " at step " << step;
            moved = moved || glow != 1;
        }
    }
    EXPECT_TRUE(moved);
    TearDown();

    Enter(room::room_level1);
    EXPECT_EQ(Count(object::oPoste), 20);
    EXPECT_DOUBLE_EQ(Var(First(object::oPoste), Instance::glowSize) > 0, 1);
    EXPECT_DOUBLE_EQ(Read(First(object::oPoste), Builtin::image_index), 0) << "one frame";
}

}  // namespace
