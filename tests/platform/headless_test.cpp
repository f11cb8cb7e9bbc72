/*
 * Checks how the platform code decides whether there is a display and whether dialogs may be
 * shown. One test walks a table of environment variables with video stopped, one changes the
 * variables while a driver is already running, and one flips the headless switch. Running video,
 * the environment and the switch belong to the whole process, so what one test leaves behind could
 * change the answers in the next.
 */
#include "platform/headless.h"

#include "platform/sdl_init.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct DisplayCase {
    const char* what;
    // A null value here and in the next two fields stands for a variable that is not set, which is
    // a different case from one set to an empty string.
    std::optional<std::string> videoDriver;
    std::optional<std::string> display;
    std::optional<std::string> waylandDisplay;
    bool hasDisplay;
};

} // namespace

TEST(PlatformHeadless, DisplayExistsOnlyWithAScreenDriverAndADisplayServer)
{
    Platform_Shutdown(); // with video running, the chosen driver would answer instead
    const DisplayCase cases[] = {
        {"X11 display, no driver forced", std::nullopt, ":0", std::nullopt, true},
        {"Wayland display, no driver forced", std::nullopt, std::nullopt, "wayland-0", true},
        {"x11 driver with an X11 display", "x11", ":0", std::nullopt, true},
        {"offscreen driver", "offscreen", ":0", "wayland-0", false},
        {"dummy driver", "dummy", ":0", std::nullopt, false},
        {"screenless drivers only in a list", "offscreen,dummy", ":0", std::nullopt, false},
        {"a screen driver later in a list", "offscreen,x11", ":0", std::nullopt, true},
        {"empty driver variable", "", ":0", std::nullopt, true},
        {"no display server", std::nullopt, std::nullopt, std::nullopt, false},
        {"empty display variables", std::nullopt, "", "", false},
    };
    for (const DisplayCase& c : cases) {
        // Each row sets all three variables, the null ones included, so neither the machine's own
        // environment nor an earlier row decides an answer.
        ScopedEnv env;
        env.Set("SDL_VIDEODRIVER", c.videoDriver);
        env.Set("DISPLAY", c.display);
        env.Set("WAYLAND_DISPLAY", c.waylandDisplay);
        EXPECT_EQ(Platform_HasDisplay(), c.hasDisplay) << "whether there is a display with " << c.what;
    }
}

TEST(PlatformHeadless, RunningOffscreenVideoMeansNoDisplay)
{
    ScopedEnv env;
    // The offscreen driver needs no display server, so video can start here on a machine without a
    // screen.
    env.Set("SDL_VIDEODRIVER", "offscreen");
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo));
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Set("DISPLAY", ":0");
    EXPECT_FALSE(Platform_HasDisplay()) << "the running offscreen driver decides, not the variables set after it";
    Platform_Shutdown();
}

TEST(PlatformHeadless, HeadlessForbidsDialogsEvenWithADisplay)
{
    Platform_Shutdown();
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", std::nullopt);
    env.Set("DISPLAY", ":0");
    EXPECT_TRUE(Platform_CanShowDialogs()) << "a display and no headless switch allow dialogs";
    Platform_SetHeadless(true);
    EXPECT_TRUE(Platform_IsHeadless());
    EXPECT_FALSE(Platform_CanShowDialogs()) << "the headless switch must forbid dialogs";
    // The switch outlives this test, so it is put back for whatever runs later in the same
    // process.
    Platform_SetHeadless(false);
}
