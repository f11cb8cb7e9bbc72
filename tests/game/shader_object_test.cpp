// The shader object through the game turn: it removes itself and turns the
// pass off without visual details; with them it looks its uniforms up, takes
// over the drawing of the picture, keeps its time, copies the frame into a
// surface made again when lost, and its two passes cover view 0's size at
// the window's top-left corner, animated by the time uniform.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "runner/graphics/surface.h"
#include "tests/game/ambience_fixture.h"
#include "tests/support/screen_pixels.h"

namespace ambience_test {
namespace {

class ShaderObjectTest : public AmbienceTest {
protected:
    void TearDown() override
    {
        // The object turns the runner's own drawing of the picture off for good.
        GR_AppSurface_SetDrawEnabled(true);
        AmbienceTest::TearDown();
    }
};

TEST_F(ShaderObjectTest, WithoutDetailsItTurnsThePassOffAndRemovesItself)
{
    Enter(room::room_level21, Options{.detalhes = 0});
    game::SetGlobal(Global::shader, 1);
    Create(object::oShader);
    EXPECT_EQ(Count(object::oShader), 0);
    EXPECT_TRUE(Global("shader").Equals(0));
    EXPECT_TRUE(GR_AppSurface_GetDrawEnabled());
}

TEST_F(ShaderObjectTest, WithDetailsItSetsUpItsUniformsSurfaceAndTime)
{
    DrawForReal();
    Enter(room::room_level21);
    CInstance* pass = Create(object::oShader);
    ASSERT_EQ(Count(object::oShader), 1);
    EXPECT_TRUE(Global("shader").Equals(1));
    EXPECT_FALSE(GR_AppSurface_GetDrawEnabled());
    for (const Instance handle : {Instance::shResolution, Instance::shGlobalTime, Instance::shResolutionWater,
                                  Instance::shGlobalTimeWater, Instance::shTexWater}) {
        EXPECT_GE(Var(pass, handle), 0) << "handle " << static_cast<int>(handle);
    }
    EXPECT_NE(Var(pass, Instance::shResolution), Var(pass, Instance::shGlobalTime));
    const int copy = static_cast<int>(Var(pass, Instance::surfWater));
    ASSERT_TRUE(GR_Surface_Exists(copy));
    EXPECT_EQ(GR_Surface_GetWidth(copy), 1024);
    EXPECT_EQ(GR_Surface_GetHeight(copy), 1024);
    EXPECT_DOUBLE_EQ(Var(pass, Instance::seconds), 0);
    m_harness->Step(60);
    EXPECT_NEAR(Var(pass, Instance::seconds), 1, 1e-9) << "a second of steps";

    // Lost with the device: made again before the next pass.
    GR_Surface_Free(copy, true);
    m_harness->Step(1);
    const int again = static_cast<int>(Var(pass, Instance::surfWater));
    ASSERT_TRUE(GR_Surface_Exists(again));
    EXPECT_EQ(GR_Surface_GetWidth(again), 1024);

    // Off: the time stands still.
    game::SetGlobal(Global::shader, 0);
    const double seconds = Var(pass, Instance::seconds);
    m_harness->Step(5);
    EXPECT_DOUBLE_EQ(Var(pass, Instance::seconds), seconds);
}

std::vector<uint32_t> Screen(int width, int height)
{
    std::vector<uint32_t> screen = ReadScreen(width, height);

    for (uint32_t& p : screen) p &= 0xFFFFFFu;
    return screen;
}

// The passes cover view 0's size from the window's top-left corner: the
// whole 960 x 540 window, with the view scrolled into the room.
TEST_F(ShaderObjectTest, ThePassesCoverTheViewsSizeAndAnimateWithTime)
{
    DrawForReal();
    Enter(room::room_level21);
    CInstance* hero = First(object::oPlayer);
    ASSERT_NE(hero, nullptr);
    Write(hero, Builtin::x, 3000);
    m_harness->Step(120);
    ASSERT_GT(Read(hero, Builtin::view_xview, 0), 2000) << "the view has scrolled";
    // The picture as the screen controller alone draws it, as it is drawn
    // once the object has turned the runner's own drawing off.
    GR_AppSurface_SetDrawEnabled(false);
    m_harness->Step(1);
    const std::vector<uint32_t> plain = Screen(960, 540);
    ASSERT_EQ(plain.size(), 960u * 540u);

    Create(object::oShader);
    m_harness->Step(1);
    const std::vector<uint32_t> shaded = Screen(960, 540);
    ASSERT_EQ(shaded.size(), plain.size());
    auto at = [](const std::vector<uint32_t>& s, int x, int y) { return s[static_cast<size_t>(y * 960 + x)]; };
    for (const auto& [left, top, right, bottom] :
         {std::array<int, 4>{0, 0, 480, 270}, {480, 0, 960, 270}, {0, 270, 480, 540}, {480, 270, 960, 540}}) {
        int changed = 0, all = 0;
        for (int y = top; y < bottom; y += 3) {
            for (int x = left; x < right; x += 3) {
                ++all;
                changed += at(plain, x, y) != at(shaded, x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(changed, all * 9 / 10) << "the passes drew over the quarter at " << left << ", " << top;
    }

    // The time uniform moves the rays.
    m_harness->Step(40);
    const std::vector<uint32_t> later = Screen(960, 540);
    int moved = 0;
    for (int y = 0; y < 540; y += 4) {
        for (int x = 0; x < 960; x += 4) moved += at(later, x, y) != at(shaded, x, y) ? 1 : 0;
    }
    EXPECT_GT(moved, 0) << "the passes animate";

    // Turned off, the pass draws nothing and the picture is back.
    game::SetGlobal(Global::shader, 0);
    m_harness->Step(1);
    const std::vector<uint32_t> off = Screen(960, 540);
    int differs = 0;
    for (size_t i = 0; i < off.size(); i += 16) differs += off[i] != plain[i] ? 1 : 0;
    // (what moved in the room meanwhile aside)
    EXPECT_LT(differs, static_cast<int>(off.size() / 16 / 20));
}

}  // namespace
}  // namespace ambience_test
