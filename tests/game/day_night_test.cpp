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

namespace ambience_test {
namespace {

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
    {299, 0, 0, 1},  // the day hold's last step
    {300, 0.005, 0, 1},  // dusk: a tick a step
    {380, 0.405, 0, 1}, {459, 0.8, 0, 1},  // 160 ticks reach full night
    {460, 0.8, 1, 299},  // one step finds it and holds the night
    {758, 0.8, 1, 1},   {759, 0.795, 1, 1},  // dawn
    {918, 0, 1, 1},     {919, 0, 0, 300},  // the next day hold
    {1218, 0, 0, 1},    {1219, 0.005, 0, 1},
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
    EXPECT_FALSE(GR_Surface_Exists(before) && GR_Surface_GetWidth(before) == 14000)
        << "the old room's surface was freed";
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));
    EXPECT_EQ(GR_Surface_GetWidth(SurfaceOf(cycle)), 3000);
    // The dusk went on through the change, a tick a step, without a jump.
    const double ticks = (Var(cycle, Instance::alpha) - alpha) / 0.005;
    EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2);

    // Made as a room starts, the cycle makes its surface in Create and again
    // in its room-start alarm: the first one is let go, not lost.
    const int made = SurfaceOf(cycle);
    Write(cycle, Builtin::alarm, 1, 2);
    m_harness->Step(1);
    EXPECT_FALSE(GR_Surface_Exists(made) && SurfaceOf(cycle) != made) << "one surface held at a time";
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));

    // A lost surface is made again at the next draw.
    GR_Surface_Free(SurfaceOf(cycle), true);
    m_harness->Step(1);
    ASSERT_TRUE(GR_Surface_Exists(SurfaceOf(cycle)));
    EXPECT_EQ(GR_Surface_GetWidth(SurfaceOf(cycle)), 3000);
}

TEST_F(DayNightTest, LampGlowsWanderWithinTwoPercentAndTheSecondPostAnimates)
{
    DrawForReal();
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

// A frame's pixels as red + green + blue per pixel of the 960 x 540 window.
std::vector<int> Brightness()
{
    const std::vector<uint32_t> screen = ReadScreen(960, 540);
    std::vector<int> out;
    out.reserve(screen.size());
    for (const uint32_t p : screen) out.push_back(static_cast<int>(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)));
    return out;
}

// The same room by day and at full night: away from the lamps the picture
// keeps a fifth of its light, under a lamp's glow much more.
TEST_F(DayNightTest, AtFullNightTheRoomKeepsAFifthOfItsLightExceptUnderTheLamps)
{
    DrawForReal();
    Enter(room::room_level0, Options{.cicloTemporal = 1});
    CInstance* cycle = MakeCycle();
    m_harness->Step(2);
    game::SetGlobal(Global::cicloTemporal, 0);
    m_harness->Step(1);
    const std::vector<int> day = Brightness();
    ASSERT_EQ(day.size(), 960u * 540u);

    game::SetGlobal(Global::cicloTemporal, 1);
    game::SetOn(cycle, Instance::alpha, 0.8);
    m_harness->Step(1);
    const std::vector<int> night = Brightness();
    ASSERT_EQ(night.size(), day.size());

    // The glows' boxes in window pixels: the 350 x 350 glow sprite hangs
    // from its origin (175, 120) at the post; its disc's centre lies 55
    // pixels below the origin.
    const double viewX = Read(cycle, Builtin::view_xview, 0), viewY = Read(cycle, Builtin::view_yview, 0);
    struct Glow {
        double left, top, right, bottom, cx, cy;
    };
    std::vector<Glow> glows;
    for (int n = 0; n < Count(object::oPoste); ++n) {
        CInstance* post = Nth(object::oPoste, n);
        const double x = Read(post, Builtin::x) - viewX, y = Read(post, Builtin::y) - viewY;
        const double scale = Var(post, Instance::glowSize);
        glows.push_back({x - 175 * scale, y - 120 * scale, x + 175 * scale, y + 230 * scale, x, y + 55 * scale});
    }
    ASSERT_EQ(glows.size(), 8u);

    double darkDay = 0, darkNight = 0;
    double glowDay = 0, glowNight = 0;
    for (int y = 0; y < 540; ++y) {
        for (int x = 0; x < 960; ++x) {
            const size_t i = static_cast<size_t>(y * 960 + x);
            if (day[i] < 60) continue;
            bool covered = false, central = false;
            for (const Glow& g : glows) {
                covered = covered || (x > g.left - 3 && x < g.right + 3 && y > g.top - 3 && y < g.bottom + 3);
                central = central || std::hypot(x - g.cx, y - g.cy) < 20;
            }
            if (!covered) {
                darkDay += day[i];
                darkNight += night[i];
            } else if (central) {
                glowDay += day[i];
                glowNight += night[i];
            }
        }
    }
    ASSERT_GT(darkDay, 0) << "lit pixels away from the lamps";
    EXPECT_NEAR(darkNight / darkDay, 0.2, 0.03) << "80 % black away from the lamps";
    ASSERT_GT(glowDay, 0) << "a lamp's glow in view";
    EXPECT_GT(glowNight / glowDay, darkNight / darkDay + 0.15) << "less darkness under a glow";

    // Paused, the overlay is left out. (The pause overlay's own darkening is
    // its own to test: the level's pause object stays out of this frame.)
    if (CInstance* pause = First(object::oPause)) pause->m_visible = false;
    game::SetGlobal(Global::paused, 1);
    m_harness->Step(1);
    const std::vector<int> paused = Brightness();
    double pausedSum = 0, daySum = 0;
    for (size_t i = 0; i < day.size(); ++i) {
        pausedSum += paused[i];
        daySum += day[i];
    }
    EXPECT_NEAR(pausedSum / daySum, 1, 0.02);
}

}  // namespace
}  // namespace ambience_test
