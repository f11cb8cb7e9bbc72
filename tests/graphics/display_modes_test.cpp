/*
 * Checks what the display layer reports and accepts: queries with no display, the desktop mode and
 * work area, the trip into full screen and back, and the option setters. The functions under test
 * share state across the process, so the fixture tears down the window, options and platform after
 * each test. Tests that need a display must create the window first, and the full-screen test
 * needs the device as well. A full-screen request only records the change; the display reset
 * carries it out.
 */
#include "runner/graphics/display_modes.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl_init.h"
#include "runner/graphics/display.h"
#include "runner/graphics/window_geometry.h"

namespace {

class DisplayModes : public ::testing::Test {
protected:
    // The window goes before the platform layer it was opened on is shut down. The options are put
    // back because the setters tested below change values that outlast a test.
    void TearDown() override
    {
        GR_Window_Destroy();
        GR_Window_Reset();
        GR_Display_ResetOptions();
        Platform_Shutdown();
    }
};

// No window is created here, and that is the condition being tested. Unknown is 0 for the width
// but -1 for colour depth and frequency.
TEST_F(DisplayModes, WithoutADisplayTheQueriesAnswerUnknown)
{
    EXPECT_EQ(GR_Display_GetWidth(), 0);
    EXPECT_EQ(GR_Display_GetColourDepth(), -1);
    EXPECT_EQ(GR_Display_GetFrequency(), -1);
    EXPECT_FALSE(GR_Display_TestMode(640, 480, 0, 0));
    EXPECT_FALSE(GR_Display_SetSize(640, 480));
    EXPECT_TRUE(GR_Window_GetVisibleRects(0, 0, 10, 10).empty());
}

TEST_F(DisplayModes, TheDesktopModeIsOfferedAndVisibleRectsAreCutAtTheWorkArea)
{
    ASSERT_TRUE(GR_Window_Create(32, 24));
    const int w = GR_Display_GetWidth(), h = GR_Display_GetHeight();
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    const DisplayAdapter& primary = GR_Display_Adapters().front();
    EXPECT_EQ((primary.flags & ADAPTER_PORTRAIT) != 0, w < h);
    for (const DisplayMode& mode : primary.modes) EXPECT_TRUE(mode.bitsPerPixel == 16 || mode.bitsPerPixel == 32);

    EXPECT_TRUE(GR_Display_TestMode(w, h, 0, 0));
    EXPECT_TRUE(GR_Display_TestMode(w, -1, -1, GR_Display_GetColourDepth())) << "values of 0 or less are left out";
    // One pixel wider than the desktop is enough to be refused, so the size must match a listed
    // mode exactly.
    EXPECT_FALSE(GR_Display_TestMode(w + 1, h, 0, 0));
    EXPECT_TRUE(GR_Display_SetMode(w, h, 0, 0)) << "the desktop is already in that mode";
    EXPECT_FALSE(GR_Display_SetSize(w / 2, h / 2)) << "a mode the display does not list";
    EXPECT_FALSE(GR_Display_SetColourDepth(8));

    const int left = primary.workLeft, top = primary.workTop, right = primary.workRight, bottom = primary.workBottom;
    // The corners asked for and the part of them expected inside the primary work area. In the
    // second case the rectangle starts 5 pixels outside the left and top edges, so its first
    // corner moves to (left, top) while the second stays where it was.
    struct Case {
        int x1, y1, x2, y2;
        std::vector<double> inside;
    } const cases[] = {
        {left + 1, top + 2, left + 11, top + 12, {double(left + 1), double(top + 2), double(left + 11), double(top + 12)}},
        {left - 5, top - 5, left + 10, top + 10, {double(left), double(top), double(left + 10), double(top + 10)}},
        {right - 4, bottom - 4, right + 100, bottom + 100, {double(right - 4), double(bottom - 4), double(right), double(bottom)}},
        {right, top, right + 10, top + 10, {0, 0, 0, 0}},  // touching is not overlapping
    };
    for (const Case& c : cases) {
        const std::vector<double> got = GR_Window_GetVisibleRects(c.x1, c.y1, c.x2, c.y2);
        // Eight numbers for each display: the overlap as two corners, then that display's work
        // area. Only the first display's eight are compared, as the cases are built from its
        // edges.
        ASSERT_EQ(got.size(), 8 * GR_Display_Adapters().size());
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 4), c.inside) << c.x1 << ", " << c.y1;
        EXPECT_EQ(std::vector<double>(got.begin() + 4, got.begin() + 8),
                  (std::vector<double>{double(left), double(top), double(right), double(bottom)}));
    }
}

TEST_F(DisplayModes, FullScreenIsCarriedOutAtTheResetAndEndsAtTheWindowedSize)
{
    ASSERT_TRUE(GR_Window_Create(48, 32));
    ASSERT_TRUE(GR_D3D_Init(GR_Window_Handle(), 48, 32, 0));
    GR_Window_SetFullscreen(true);
    EXPECT_TRUE(GR_Window_GetFullscreen());
    EXPECT_EQ(g_PendingWindowCountdown, 1) << "the reset is deferred to the next frame";
    EXPECT_EQ(GR_Window_GetWidth(), 48);
    // The test calls the reset itself instead of running frames until the countdown ends. Up to
    // this call the window still has its old width of 48.
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    EXPECT_EQ(GR_Window_GetWidth(), GR_Display_GetWidth());
    int sw = 0, sh = 0;
    GR_D3D_GetScreenSize(sw, sh);
    EXPECT_EQ(sw, GR_Display_GetWidth()) << "the back buffer follows";

    GR_Window_SetFullscreen(false);
    ASSERT_TRUE(GR_D3D_ResetDisplay());
    EXPECT_FALSE(GR_Window_GetFullscreen());
    // The size from before full screen was kept through the switch, so leaving it needs no size
    // from the caller.
    EXPECT_EQ(GR_Window_GetWidth(), 48);
    EXPECT_EQ(GR_Window_GetHeight(), 32);
    GR_D3D_GetScreenSize(sw, sh);
    EXPECT_EQ(sw, 48);
    // The countdown is a global that the full-screen requests set, so it is cleared here to leave
    // no pending reset for a later test.
    g_PendingWindowCountdown = 0;
}

TEST_F(DisplayModes, OptionsKeepOnlyTheValuesTheyAccept)
{
    // The rows run in order and each depends on the one before: a refused value leaves the last
    // accepted one in place. After 1 is set, both 3 and -1 still read back as 1.
    struct Case {
        int set;
        int expected;
    } const methods[] = {{0, 0}, {2, 2}, {1, 1}, {3, 1}, {-1, 1}, {0, 0}};
    for (const Case& c : methods) {
        GR_Display_SetVertexBufferMethod(c.set);
        EXPECT_EQ(GR_Display_GetVertexBufferMethod(), c.expected) << c.set;
    }
    const Case timings[] = {{1, 1}, {5, 1}, {0, 0}, {-2, 0}};
    for (const Case& c : timings) {
        GR_Display_SetTimingMethod(c.set);
        EXPECT_EQ(GR_Display_GetTimingMethod(), c.expected) << c.set;
    }
    EXPECT_FLOAT_EQ(GR_Display_GetVectorAALevel(), 1.0f);
    // A negative level is raised to 0, not refused: a refusal would have left the earlier 1.0 in
    // place.
    GR_Display_SetVectorAALevel(-2.0f);
    EXPECT_FLOAT_EQ(GR_Display_GetVectorAALevel(), 0.0f);
    GR_Display_SetVectorAALevel(0.5f);
    EXPECT_FLOAT_EQ(GR_Display_GetVectorAALevel(), 0.5f);
}

}  // namespace
