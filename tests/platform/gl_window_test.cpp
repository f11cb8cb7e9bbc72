/*
 * Opens small windows and checks their OpenGL contexts by drawing a colour and reading pixels
 * back, then checks window sizes, full screen and what remains after shutdown. Most tests start
 * from the same hidden 64 by 48 settings and change a copy where they need something else. Drawing
 * goes through the window's own function table but lands in whichever context is current, so a
 * test with two windows must switch before it draws or reads. Windows are destroyed before the
 * platform shuts down, either by scope or by an explicit reset.
 */
#include "platform/gl_window.h"

#include "platform/displays.h"
#include "platform/gl_driver_pin.h"
#include "platform/gl_functions.h"
#include "platform/sdl_init.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 4>;

// Reads from the current context, with y counted from the bottom as OpenGL does. The window's
// context must already be current.
Rgba ReadPixel(const GlFunctions& gl, int x, int y)
{
    Rgba pixel{};
    gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

// Within one step of 8-bit rounding per channel.
bool Near(const Rgba& got, const Rgba& want)
{
    // The slack is needed because a value can fall between two steps: 0.5 of 255 is 127.5, and a
    // driver may store 127 or 128.
    for (size_t i = 0; i < got.size(); ++i) {
        if (std::abs(int(got[i]) - int(want[i])) > 1) return false;
    }
    return true;
}

std::string Text(const Rgba& c)
{
    // The longest result, four channels of 255, takes 20 characters and the terminator, so 32
    // bytes suffice.
    char text[32];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", c[0], c[1], c[2], c[3]);
    return text;
}

GlWindowSettings SmallHiddenWindow()
{
    GlWindowSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.caption = "gl window test";
    settings.hidden = true;
    return settings;
}

} // namespace

class PlatformGlWindow : public testing::Test {
protected:
    void TearDown() override { Platform_Shutdown(); }
};

TEST_F(PlatformGlWindow, ClearedColourReadsBack)
{
    std::string error;
    const std::unique_ptr<GlWindow> window = GlWindow::Create(SmallHiddenWindow(), &error);
    ASSERT_NE(window, nullptr) << "the offscreen window should open: " << error;
    const GlFunctions& gl = window->Gl();

    // The drawable is measured in pixels and can differ from the window size on a scaled display;
    // here the two must agree, since the pixel positions below rely on it.
    const PixelSize size = window->DrawableSize();
    EXPECT_EQ(size.width, 64);
    EXPECT_EQ(size.height, 48);

    struct ClearCase {
        float r, g, b;
        Rgba expected;
    };
    // Two different colours in turn, so a stale or never-written buffer cannot pass.
    const ClearCase cases[] = {
        {1.0f, 0.5f, 0.25f, {255, 128, 64, 255}},
        {0.0f, 0.75f, 1.0f, {0, 191, 255, 255}},
    };
    for (const ClearCase& c : cases) {
        gl.ClearColor(c.r, c.g, c.b, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.Finish();
        // The two opposite corners and the middle show that the clear reached the whole buffer; 63
        // and 47 are the last column and row of 64 by 48.
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{32, 24}, std::pair{63, 47}}) {
            const Rgba got = ReadPixel(gl, x, y);
            EXPECT_TRUE(Near(got, c.expected)) << "pixel (" << x << ", " << y << ") after clearing to "
                                               << Text(c.expected) << " reads " << Text(got);
        }
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        // The swap comes after the reads because OpenGL in general leaves the back buffer
        // undefined once it has been swapped.
        window->Swap();
    }
}

// The offscreen driver draws into a pbuffer, which a swap leaves as it is:
// the runner keeps a surface's pixels there from frame to frame.
TEST_F(PlatformGlWindow, TheOffscreenBackBufferKeepsItsPixelsAcrossASwap)
{
    std::string error;
    const std::unique_ptr<GlWindow> window = GlWindow::Create(SmallHiddenWindow(), &error);
    ASSERT_NE(window, nullptr) << error;
    ASSERT_TRUE(window->KeepsBackBuffer()) << "the offscreen driver's back buffer should count as kept";
    const GlFunctions& gl = window->Gl();
    // Scaled to 255 the channels are 51, 102, 153 and 127.5. The half alpha matters: a buffer
    // without an alpha channel would read back 255 there.
    gl.ClearColor(0.2f, 0.4f, 0.6f, 0.5f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    window->Swap();
    window->Swap();
    const Rgba got = ReadPixel(gl, 10, 10);
    EXPECT_TRUE(Near(got, {51, 102, 153, 128})) << "after two swaps the cleared pixel, alpha too, reads " << Text(got);
}

// Mesa has the compatibility profile, and the window takes it; told to make
// only forward-compatible core contexts (as a driver without that profile
// does), it takes the core one instead.
TEST_F(PlatformGlWindow, ContextIsThreeThreeOrLaterOfTheCompatibilityProfileWhereTheDriverHasIt)
{
    const char* version = std::getenv("MESA_GL_VERSION_OVERRIDE");
    // An override such as "3.3FC" asks for forward-compatible core contexts. The null test comes
    // first because a std::string must not be built from a null pointer.
    const bool coreOnly = version != nullptr && std::string(version).ends_with("FC");
    std::string error;
    const std::unique_ptr<GlWindow> window = GlWindow::Create(SmallHiddenWindow(), &error);
    ASSERT_NE(window, nullptr) << error;
    const GlFunctions& gl = window->Gl();
    // Zero is neither a passing version nor a profile bit, so a query that writes nothing fails
    // the checks below.
    GLint major = 0, minor = 0, profile = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    gl.GetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Folds the version into one number, so 4.6 becomes 46 and passes while 3.2 becomes 32 and
    // fails.
    EXPECT_GE(major * 10 + minor, 33) << "OpenGL " << major << "." << minor << " is older than 3.3";
    EXPECT_EQ(profile, coreOnly ? GL_CONTEXT_CORE_PROFILE_BIT : GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
}

TEST_F(PlatformGlWindow, TwoWindowsKeepTheirOwnContexts)
{
    const std::unique_ptr<GlWindow> first = GlWindow::Create(SmallHiddenWindow());
    GlWindowSettings bigger = SmallHiddenWindow();
    bigger.width = 80;
    const std::unique_ptr<GlWindow> second = GlWindow::Create(bigger);
    ASSERT_TRUE(first && second);

    // Creating the second window may have changed the current context, so each window is made
    // current explicitly before it is cleared.
    ASSERT_TRUE(first->MakeCurrent());
    first->Gl().ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    first->Gl().Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(second->MakeCurrent());
    second->Gl().ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    second->Gl().Clear(GL_COLOR_BUFFER_BIT);

    // The second window was cleared blue in the meantime; if the two shared a buffer, this read
    // would give blue instead of red.
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_TRUE(Near(ReadPixel(first->Gl(), 1, 1), {255, 0, 0, 255})) << "the first window should still be red";
    EXPECT_EQ(second->DrawableSize().width, 80);
}

TEST_F(PlatformGlWindow, OpensAgainAfterAFullShutdown)
{
    // The second turn is the real check, as it needs video to start again after a full stop. The
    // window is reset before the shutdown because its context cannot outlive video, and the
    // fixture's own shutdown afterwards must cope with nothing running.
    for (int turn = 0; turn < 2; ++turn) {
        std::string error;
        std::unique_ptr<GlWindow> window = GlWindow::Create(SmallHiddenWindow(), &error);
        ASSERT_NE(window, nullptr) << "turn " << turn << ": " << error;
        window.reset();
        Platform_Shutdown();
    }
}

// SDL unloads the driver when video stops; a block the driver still holds
// would then belong to no mapped module and read as a leak.
TEST_F(PlatformGlWindow, TheDriverStaysLoadedAfterAFullShutdown)
{
    // Three snapshots are compared: before the window, while its context exists, and after
    // shutdown.
    const std::vector<std::string> before = Platform_LoadedModules();
    std::vector<std::string> withContext;
    {
        // The inner scope destroys the window before the shutdown, so that what stays mapped is
        // not held by a living context.
        std::string error;
        const std::unique_ptr<GlWindow> window = GlWindow::Create(SmallHiddenWindow(), &error);
        ASSERT_NE(window, nullptr) << error;
        withContext = Platform_LoadedModules();
    }
    Platform_Shutdown();
    const std::vector<std::string> after = Platform_LoadedModules();
    auto loaded = [](const std::vector<std::string>& modules, const std::string& path) {
        return std::find(modules.begin(), modules.end(), path) != modules.end();
    };

    // The pinned list outlives a shutdown, so it is filled even when an earlier test in this
    // process made the first context.
    EXPECT_FALSE(GlDriver_PinnedModules().empty()) << "the first context pins the modules that came with it";
    for (const std::string& path : GlDriver_PinnedModules()) {
        EXPECT_TRUE(loaded(after, path)) << path << " was pinned but is unloaded";
    }
    // In a process of its own this test made the first context: everything
    // the window brought in is still mapped.
    for (const std::string& path : withContext) {
        // A module mapped before the window opened says nothing about the pinning. After earlier
        // tests the driver itself falls in this group, and the loop above is then what checks it.
        if (loaded(before, path)) continue;
        EXPECT_TRUE(loaded(after, path)) << path << " came with the context and went with video";
    }
}

TEST_F(PlatformGlWindow, RefusesSizesOutsideTheRange)
{
    // Each pair breaks one limit while the other side stays valid: zero width, zero height, a
    // negative width, and a height above the maximum.
    const std::pair<int, int> sizes[] = {{0, 48}, {64, 0}, {-1, 48}, {64, 16385}};
    for (const auto& [width, height] : sizes) {
        GlWindowSettings settings = SmallHiddenWindow();
        settings.width = width;
        settings.height = height;
        std::string error;
        EXPECT_EQ(GlWindow::Create(settings, &error), nullptr) << "a " << width << "x" << height << " window";
        EXPECT_NE(error.find("window size"), std::string::npos) << "the reason should name the size: " << error;
    }
}

TEST_F(PlatformGlWindow, FullScreenTakesTheDisplayModeSetOnlyWhenTheDisplayListsIt)
{
    GlWindowSettings settings = SmallHiddenWindow();
    // Shown, unlike in the other tests, because a hidden window does not take its full-screen
    // size.
    settings.hidden = false;
    auto window = GlWindow::Create(settings);
    ASSERT_NE(window, nullptr);
    const std::vector<PlatformDisplay> displays = Platform_Displays();
    ASSERT_FALSE(displays.empty());
    ASSERT_FALSE(displays.front().modes.empty());
    const PlatformDisplayMode listed = displays.front().modes.front();

    // Changing one field at a time shows that size and colour depth are both compared. The copy is
    // restored from the listed mode before the depth is altered, so the wrong width cannot cause
    // the second refusal.
    PlatformDisplayMode unlisted = listed;
    unlisted.width += 3;
    EXPECT_FALSE(window->SetDisplayMode(&unlisted)) << "a mode the display does not list";
    unlisted = listed;
    unlisted.bitsPerPixel = 8;
    EXPECT_FALSE(window->SetDisplayMode(&unlisted)) << "nor one of other bits";

    // A refused mode must not prevent a valid one from being taken afterwards. While windowed it
    // is merely remembered, and full screen is what applies it.
    ASSERT_TRUE(window->SetDisplayMode(&listed));
    EXPECT_FALSE(window->IsFullscreen()) << "a window keeps the mode for full screen";
    ASSERT_TRUE(window->SetFullscreen(true));
    EXPECT_TRUE(window->IsFullscreen());

    // Back to the desktop's own mode, still in full screen and covering the
    // display, then out of it.
    EXPECT_TRUE(window->SetDisplayMode(nullptr));
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_EQ(window->Size().width, displays.front().desktop.width);
    ASSERT_TRUE(window->SetFullscreen(false));
    EXPECT_FALSE(window->IsFullscreen());
    // The displays are asked again because the earlier list is a snapshot; the current mode must
    // be back at the desktop's width after leaving full screen.
    EXPECT_EQ(Platform_Displays().front().current.width, displays.front().desktop.width);
}
