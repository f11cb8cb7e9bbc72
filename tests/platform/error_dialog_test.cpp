// The "Code Error" dialog's buttons and what each press does, on the
// offscreen video driver (whose clipboard SDL keeps itself).

#include "platform/error_dialog.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include "platform/sdl_init.h"

namespace {

using D = CodeErrorDialog;

// Press returns an answer when the dialog should end and nullopt when it should stay open. Closing
// the window takes the mildest way out on offer: Ignore where that is allowed, otherwise Abort. A
// press of the Ignore button that is not offered does nothing.
TEST(CodeErrorDialog, ButtonsAreAbortIgnoreCopyClearWithIgnoreOnlyForAnErrorThatMayGoOn)
{
    EXPECT_EQ(D("x", true).Buttons(), (std::vector<int>{D::kAbort, D::kIgnore, D::kCopy, D::kClear}));
    EXPECT_EQ(D("x", false).Buttons(), (std::vector<int>{D::kAbort, D::kCopy, D::kClear}));

    const struct {
        bool ignoreAllowed;
        int button;
        std::optional<ErrorDialogAnswer> answer;
    } presses[] = {
        {true, D::kAbort, ErrorDialogAnswer::Abort},   {false, D::kAbort, ErrorDialogAnswer::Abort},
        {true, D::kIgnore, ErrorDialogAnswer::Ignore}, {false, D::kIgnore, std::nullopt},
        {true, D::kClosed, ErrorDialogAnswer::Ignore}, {false, D::kClosed, ErrorDialogAnswer::Abort},
        {true, D::kClear, std::nullopt},
    };
    for (const auto& p : presses) {
        D dialog("x", p.ignoreAllowed);
        EXPECT_EQ(dialog.Press(p.button), p.answer) << "button " << p.button << ", ignore allowed " << p.ignoreAllowed;
    }
}

TEST(CodeErrorDialog, CopyPutsTheTextOnTheClipboardAndClearForgetsIt)
{
    // SDL's clipboard belongs to the video subsystem, so video must run before the first Copy.
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo)) << SDL_GetError();
    D dialog("ERROR in\r\naction number 1\r\n", true);
    EXPECT_EQ(dialog.Press(D::kCopy), std::nullopt) << "the dialog stays open";
    // SDL hands out an allocated string, which is released with SDL_free before the pointer is
    // used again.
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "ERROR in\r\naction number 1\r\n");
    SDL_free(copied);

    EXPECT_EQ(dialog.Press(D::kClear), std::nullopt);
    // Clearing leaves one space, not an empty string. SDL_GetClipboardText returns an empty string
    // when it fails, so the space also proves that the second copy took place.
    EXPECT_EQ(dialog.Text(), " ");
    dialog.Press(D::kCopy);
    copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, " ") << "a cleared report is not copied any more";
    SDL_free(copied);
    EXPECT_EQ(dialog.Press(D::kAbort), ErrorDialogAnswer::Abort);
    Platform_Shutdown();
}

}  // namespace
