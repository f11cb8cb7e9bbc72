#include "platform/message_box.h"

#include "platform/headless.h"
#include "platform/sdl_init.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs body with standard error captured and returns what it wrote.
template <typename Body>
std::string CapturedStderr(Body body)
{
    testing::internal::CaptureStderr();
    body();
    return testing::internal::GetCapturedStderr();
}

// A message box SDL cannot build is drawn by the platform's own window,
// which starts video: each test leaves none running for the next.
class PlatformMessageBox : public testing::Test {
protected:
    void TearDown() override { Platform_Shutdown(); }
};

} // namespace

TEST_F(PlatformMessageBox, HeadlessLogsToStandardErrorWithoutADialog)
{
    // A display is claimed so that only the headless switch keeps the dialog away.
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Set("DISPLAY", ":987");
    Platform_SetHeadless(true);
    MessageBoxOutcome outcome{};
    const std::string logged = CapturedStderr(
        [&] { outcome = Platform_ShowMessageBox(MessageBoxKind::Error, "Fatal Memory Error", "Out of Memory!"); });
    Platform_SetHeadless(false);
    EXPECT_EQ(outcome, MessageBoxOutcome::Logged) << "a headless run must never show a dialog";
    EXPECT_EQ(logged, "Fatal Memory Error: Out of Memory!\n");
}

TEST_F(PlatformMessageBox, NoDisplayLogsEvenWhenNotHeadless)
{
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "offscreen");
    Platform_SetHeadless(false);
    MessageBoxOutcome outcome{};
    const std::string logged = CapturedStderr(
        [&] { outcome = Platform_ShowMessageBox(MessageBoxKind::Information, "", "Unable to find game!!: a.win"); });
    EXPECT_EQ(outcome, MessageBoxOutcome::Logged) << "with no display the message must go to standard error";
    EXPECT_EQ(logged, "Unable to find game!!: a.win\n") << "an empty caption adds no prefix";
}

TEST_F(PlatformMessageBox, DialogThatCannotOpenStillLogsTheMessage)
{
    // A display is named but no server answers there.
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", std::nullopt);
    env.Set("DISPLAY", ":987");
    env.Set("WAYLAND_DISPLAY", std::nullopt);
    env.Set("GDK_BACKEND", "x11"); // keeps a helper dialog program off any real Wayland session
    Platform_SetHeadless(false);
    MessageBoxOutcome outcome{};
    const std::string logged =
        CapturedStderr([&] { outcome = Platform_ShowMessageBox(MessageBoxKind::Warning, "Game", "Saved."); });
    EXPECT_EQ(outcome, MessageBoxOutcome::LoggedAfterFailure) << "an unopenable dialog must be reported as failed";
    EXPECT_NE(logged.find("Game: Saved.\n"), std::string::npos) << "the message must not be lost, got: " << logged;
}
