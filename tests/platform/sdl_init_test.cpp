/*
 * Checks the life cycle of the SDL subsystems: starting them, asking again for ones that run,
 * stopping them and starting over. The running set is shared by the whole process, so both tests
 * shut down first and last to begin from nothing and leave nothing running.
 */
#include "platform/sdl_init.h"

#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

TEST(PlatformSdlInit, StartsOnceAndStopsOnceAndCanStartAgain)
{
    Platform_Shutdown();
    // The second turn shows that a shutdown leaves the subsystems able to start again.
    for (int turn = 0; turn < 2; ++turn) {
        std::string error;
        ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo | kPlatformEvents, &error)) << error;
        ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo, &error)) << "asking again for running video: " << error;
        EXPECT_TRUE(Platform_SubsystemsRunning(kPlatformVideo | kPlatformEvents));
        EXPECT_FALSE(Platform_SubsystemsRunning(kPlatformVideo | kPlatformGameController))
            << "game controllers were never asked for in turn " << turn;
        Platform_Shutdown();
        // A second shutdown with nothing running must do no harm.
        Platform_Shutdown();
        EXPECT_FALSE(Platform_SubsystemsRunning(kPlatformVideo)) << "video should stop at shutdown in turn " << turn;
    }
}

TEST(PlatformSdlInit, UnknownVideoDriverFailsWithAReason)
{
    Platform_Shutdown();
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "no_such_driver");
    // Events start on their own first, so that the failed video start has something running that
    // it could wrongly take down.
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    std::string error;
    EXPECT_FALSE(Platform_InitSubsystems(kPlatformVideo, &error));
    EXPECT_NE(error.find("video"), std::string::npos) << "the reason should name video, got: " << error;
    EXPECT_TRUE(Platform_SubsystemsRunning(kPlatformEvents)) << "events started before the failure stay up";
    EXPECT_FALSE(Platform_SubsystemsRunning(kPlatformVideo));
    Platform_Shutdown();
}
