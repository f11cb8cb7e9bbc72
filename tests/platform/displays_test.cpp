/*
 * Checks what is reported about the displays and the mouse, first with no video running and then
 * through a small window. Creating the window is what starts video here, so the tests that read a
 * display create one first and keep it alive while they ask. The fixture then shuts the platform
 * down, so that the first test's empty answers do not depend on the order in which tests run.
 */
#include "platform/displays.h"

#include "platform/gl_window.h"
#include "platform/sdl_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

class PlatformDisplays : public testing::Test {
protected:
    void TearDown() override { Platform_Shutdown(); }
};

TEST_F(PlatformDisplays, NothingIsReportedBeforeVideoRuns)
{
    EXPECT_TRUE(Platform_Displays().empty());
    // Starting at 7 shows that the failing call still writes both coordinates, setting them to
    // zero.
    int x = 7, y = 7;
    EXPECT_FALSE(Platform_GlobalMouse(x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST_F(PlatformDisplays, AWindowsDisplayHasADesktopModeInsideItsBounds)
{
    GlWindowSettings settings;
    settings.width = 40;
    settings.height = 30;
    settings.hidden = true;
    const std::unique_ptr<GlWindow> window = GlWindow::Create(settings);
    ASSERT_NE(window, nullptr);
    const std::vector<PlatformDisplay> displays = Platform_Displays();
    ASSERT_FALSE(displays.empty());
    const PlatformDisplay& primary = displays.front();
    EXPECT_GT(primary.desktop.width, 0);
    EXPECT_GT(primary.desktop.height, 0);
    // Right and bottom lie one past the last pixel, so the plain difference is the size: left 0
    // and width 1024 give right 1024.
    EXPECT_EQ(primary.bounds.right - primary.bounds.left, primary.desktop.width);
    EXPECT_EQ(primary.bounds.bottom - primary.bounds.top, primary.desktop.height);
    EXPECT_TRUE(primary.desktop.bitsPerPixel == 16 || primary.desktop.bitsPerPixel == 32) << primary.desktop.bitsPerPixel;
    EXPECT_GE(primary.workArea.left, primary.bounds.left);
    EXPECT_LE(primary.workArea.right, primary.bounds.right);
}

TEST_F(PlatformDisplays, FullScreenCoversTheDisplayAndGivesTheWindowBack)
{
    GlWindowSettings settings;
    settings.width = 40;
    settings.height = 30;
    // Shown: a hidden window takes its full-screen size only when shown.
    const std::unique_ptr<GlWindow> window = GlWindow::Create(settings);
    ASSERT_NE(window, nullptr);
    const PlatformDisplay primary = Platform_Displays().front();
    EXPECT_FALSE(window->IsFullscreen());
    ASSERT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_EQ(window->Size().width, primary.desktop.width);
    EXPECT_EQ(window->Size().height, primary.desktop.height);
    ASSERT_TRUE(window->SetFullscreen(false));
    EXPECT_FALSE(window->IsFullscreen());
    // The -1 start values make the minimum below fail if any of the four borders is left
    // unwritten.
    int left = -1, top = -1, right = -1, bottom = -1;
    window->BorderSizes(left, top, right, bottom);
    EXPECT_GE(std::min({left, top, right, bottom}), 0);
}

}  // namespace
