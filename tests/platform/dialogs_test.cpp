// The dialogs' headless answers and the text-field window, driven with the
// events SDL would deliver, on the offscreen video driver.

#include "platform/dialogs.h"

#include "platform/headless.h"
#include "platform/sdl_init.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Headless mode and the SDL subsystems belong to the whole process, so both are reset after each
// test, even one stopped by a failed ASSERT. The dialogs are locals of the test bodies and are
// destroyed before TearDown runs, so no window outlives the video subsystem.
class PlatformDialogs : public testing::Test {
protected:
    void TearDown() override
    {
        Platform_SetHeadless(false);
        Platform_Shutdown();
    }
};

// The event starts zeroed and the copy stops one byte short of the array, so the text ends in a
// null however long the argument is. SDL 2 has 32 bytes there, which leaves 31 for text.
SDL_Event TextInput(uint32_t window, const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = window;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

// Just the key symbol is set; scancode and modifiers stay zero, so a dialog driven by these events
// has to decide by symbol.
SDL_Event Key(uint32_t window, SDL_Keycode key)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window;
    e.key.keysym.sym = key;
    return e;
}

// Aims at the middle of the rectangle, in window coordinates: x 10 and width 80 give 50. Pass a
// rectangle taken from the open dialog, since the layout decides where the buttons are.
SDL_Event Click(uint32_t window, const SDL_Rect& r)
{
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = r.x + r.w / 2;
    e.button.y = r.y + r.h / 2;
    return e;
}

}  // namespace

TEST_F(PlatformDialogs, HeadlessOrWithoutADisplayEveryDialogAnswersAtOnceUnshown)
{
    ScopedEnv env;
    env.Set("SDL_VIDEODRIVER", "x11");
    env.Set("DISPLAY", ":987");
    Platform_SetHeadless(true);
    std::string text = "default";
    EXPECT_EQ(Platform_AskQuestion("Game", "Quit?"), DialogResult::NotShown);
    EXPECT_EQ(Platform_AskText("Game", "Name?", &text, false), DialogResult::NotShown);
    EXPECT_EQ(text, "default") << "an unshown dialog leaves the text";
    // The message dialog is the one that leaves a trace when unshown, as title, colon and text on
    // stderr. Capture begins right before the call so that nothing printed earlier enters the
    // exact comparison.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Platform_ShowMessageDialog("Game", "Saved."), DialogResult::NotShown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Game: Saved.\n");
    // With the headless flag off, the offscreen driver alone must give the same answer, or the
    // call would wait for a player who cannot see it. That is why the tests below drive
    // DrawnDialog directly instead of going through the asking functions.
    Platform_SetHeadless(false);
    env.Set("SDL_VIDEODRIVER", "offscreen");
    EXPECT_EQ(Platform_AskQuestion("Game", "Quit?"), DialogResult::NotShown);
    EXPECT_EQ(Platform_AskText("Game", "Name?", &text, false), DialogResult::NotShown);
}

TEST_F(PlatformDialogs, TheTextFieldTakesTypingAndEndsOnReturnButtonsOrClosing)
{
    ScopedEnv env("SDL_VIDEODRIVER", std::string("offscreen"));
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo));
    {
        // The block destroys this dialog before the loop below opens its own.
        DrawnDialog dialog("Game", "Your name?", "Bo", false);
        ASSERT_TRUE(dialog.Open()) << SDL_GetError();
        const uint32_t w = dialog.WindowId();
        // The two bytes after the b are one UTF-8 character. "Bo" grows to "Bob" plus that
        // character, Backspace removes both of its bytes, and the later "!" gives "Bob!". Removing
        // a single byte would leave a broken sequence in the text.
        EXPECT_FALSE(dialog.Handle(TextInput(w, "b\xC3\xA9")));
        EXPECT_FALSE(dialog.Handle(Key(w, SDLK_BACKSPACE))) << "one whole character goes";
        // Handle returns false for an ignored event just as for one it took, so the text compared
        // below is what shows that this one was dropped.
        EXPECT_FALSE(dialog.Handle(TextInput(w + 1, "ignored: another window")));
        EXPECT_FALSE(dialog.Handle(TextInput(w, "!")));
        EXPECT_EQ(dialog.Text(), "Bob!");
        dialog.Render();
        EXPECT_TRUE(dialog.Handle(Key(w, SDLK_RETURN)));
        EXPECT_TRUE(dialog.Accepted());
        // The return value says whether the dialog has ended, not whether the event was used, so
        // it stays true for later events.
        EXPECT_TRUE(dialog.Handle(TextInput(w, "x"))) << "an ended dialog takes nothing more";
        EXPECT_EQ(dialog.Text(), "Bob!");
    }
    struct Ending {
        const char* name;
        bool accepted;
    };
    // An ended dialog takes no more events, so each ending needs a dialog of its own. The last
    // constructor argument masks the typing: Shown gives one star per character, "***" for "abc".
    for (const Ending& ending : {Ending{"ok", true}, Ending{"cancel", false}, Ending{"escape", false}, Ending{"close", false}}) {
        DrawnDialog dialog("Game", "Password", "", true);
        ASSERT_TRUE(dialog.Open());
        const uint32_t w = dialog.WindowId();
        dialog.Handle(TextInput(w, "abc"));
        EXPECT_EQ(dialog.Shown(), "***");
        SDL_Event e{};
        if (std::string(ending.name) == "ok") e = Click(w, dialog.OkButton());
        if (std::string(ending.name) == "cancel") e = Click(w, dialog.CancelButton());
        if (std::string(ending.name) == "escape") e = Key(w, SDLK_ESCAPE);
        if (std::string(ending.name) == "close") {
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = w;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
        }
        EXPECT_TRUE(dialog.Handle(e)) << ending.name;
        EXPECT_EQ(dialog.Accepted(), ending.accepted) << ending.name;
    }
}

TEST_F(PlatformDialogs, TheAnswerIsCappedAndALongPromptPushesFieldAndButtonsDown)
{
    ScopedEnv env("SDL_VIDEODRIVER", std::string("offscreen"));
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo));
    // The cap holds for the default text too: 50 bytes too many are cut off by the constructor,
    // before any typing.
    DrawnDialog shortPrompt("Game", "Name?", std::string(DrawnDialog::kMaxTextBytes + 50, 'a'), false);
    EXPECT_EQ(shortPrompt.Text().size(), DrawnDialog::kMaxTextBytes);
    shortPrompt.Handle(TextInput(0, "b"));
    EXPECT_EQ(shortPrompt.Text().size(), DrawnDialog::kMaxTextBytes) << "typing past the cap is refused";

    std::string longText;
    // Sixty words of five characters make 300 in a row without a line break, so the prompt has to
    // wrap; the explicit newline adds one more line.
    for (int i = 0; i < 60; ++i) longText += "word ";
    DrawnDialog longPrompt("Game", longText + "\nlast line", "", false);
    ASSERT_TRUE(longPrompt.Open());
    ASSERT_TRUE(shortPrompt.Open());
    // The long prompt must move the buttons down by more than 45 pixels, not merely by some
    // rounding difference.
    EXPECT_GT(longPrompt.OkButton().y, shortPrompt.OkButton().y + 3 * 15);
    EXPECT_EQ(longPrompt.OkButton().y, longPrompt.CancelButton().y);

    // The prompt's text is drawn: dark pixels on the light face above the field.
    longPrompt.Render();
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(longPrompt.Renderer(), &w, &h);
    // Sized from the renderer's output, not from the requested window size, because the read below
    // fills w times h pixels of four bytes each, with a pitch of w * 4.
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    ASSERT_EQ(SDL_RenderReadPixels(longPrompt.Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4), 0);
    int dark = 0;
    for (int y = 0; y < 40; ++y) {
        // The low byte of an ARGB8888 pixel is blue, enough to tell dark text from a light face:
        // 0xFF202020 gives 32 and counts, 0xFFF0F0F0 gives 240 and does not. The loop indexes rows
        // 0 to 39, so the output must be at least 40 rows high.
        for (int x = 0; x < w; ++x) dark += (pixels[static_cast<size_t>(y * w + x)] & 0xFF) < 100 ? 1 : 0;
    }
    EXPECT_GT(dark, 50);
}

TEST_F(PlatformDialogs, AButtonRowIsAnsweredByClicksReturnOnTheFocusedButtonEscapeAndClosing)
{
    ScopedEnv env("SDL_VIDEODRIVER", std::string("offscreen"));
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo));
    // The values differ from the buttons' places in the row (Abort is first but 3), so a dialog
    // answering with an index would fail. None is 0, which the cases below use for no click.
    enum { kAbort = 3, kIgnore = 4, kCopy = 7, kClosed = -1 };
    const std::vector<DrawnDialog::Button> buttons = {{"Abort", kAbort}, {"Ignore", kIgnore}, {"Copy", kCopy}};
    struct Case {
        const char* name;
        std::vector<SDL_Keycode> keys;  // then, when click is set, a click on it
        int click;
        bool close;
        int pressed;
    };
    const Case cases[] = {
        {"Return presses the button focused first", {SDLK_RETURN}, 0, false, kAbort},
        {"Tab moves along", {SDLK_TAB, SDLK_RETURN}, 0, false, kIgnore},
        {"Right twice, then Space", {SDLK_RIGHT, SDLK_RIGHT, SDLK_SPACE}, 0, false, kCopy},
        {"Left from the first wraps to the last", {SDLK_LEFT, SDLK_KP_ENTER}, 0, false, kCopy},
        {"Escape presses the Escape button", {SDLK_TAB, SDLK_ESCAPE}, 0, false, kIgnore},
        {"a click presses what it hits", {}, kCopy, false, kCopy},
        {"closing gives the close answer", {}, 0, true, kClosed},
    };
    for (const Case& c : cases) {
        // The three values in the last argument are, in order, the button focused at first, the
        // one Escape presses, and the answer given when the window is closed.
        DrawnDialog dialog("Code Error", "Something went wrong", buttons, {kAbort, kIgnore, kClosed});
        ASSERT_TRUE(dialog.Open()) << SDL_GetError();
        const uint32_t w = dialog.WindowId();
        EXPECT_EQ(dialog.Focused(), kAbort) << c.name;
        EXPECT_FALSE(dialog.Handle(TextInput(w, "x"))) << "a row of buttons takes no text";
        bool ended = false;
        // Each key overwrites the result, so the last event decides: for Tab then Return, Tab
        // yields false and Return true.
        for (const SDL_Keycode key : c.keys) ended = dialog.Handle(Key(w, key));
        if (c.click != 0) ended = dialog.Handle(Click(w, dialog.ButtonRect(c.click)));
        if (c.close) {
            SDL_Event e{};
            e.type = SDL_WINDOWEVENT;
            e.window.windowID = w;
            e.window.event = SDL_WINDOWEVENT_CLOSE;
            ended = dialog.Handle(e);
        }
        EXPECT_TRUE(ended) << c.name;
        EXPECT_EQ(dialog.Pressed(), c.pressed) << c.name;
        // Accepted stays false whichever button ended the row, so a caller has to read Pressed
        // instead.
        EXPECT_FALSE(dialog.Accepted()) << "only a text question is accepted";
        EXPECT_TRUE(dialog.Text().empty());
    }
}

TEST_F(PlatformDialogs, ANoteUnderTheFieldPushesTheButtonsDownAndButtonsFitTheirLabels)
{
    ScopedEnv env("SDL_VIDEODRIVER", std::string("offscreen"));
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformVideo));
    DrawnDialog dialog("Open", "Open", "missing.txt", false);
    ASSERT_TRUE(dialog.Open());
    // Read before the note is set, because SetNote changes the layout of a dialog that is already
    // open.
    const int before = dialog.OkButton().y;
    dialog.SetNote("No such file: /tmp/missing.txt");
    EXPECT_GT(dialog.OkButton().y, before + 10);
    dialog.Render();
    EXPECT_TRUE(dialog.Handle(Key(dialog.WindowId(), SDLK_RETURN)));
    EXPECT_TRUE(dialog.Accepted());
    EXPECT_EQ(dialog.Text(), "missing.txt");

    // One button may fill all three roles: here 2 has the first focus, answers Escape and answers
    // closing.
    DrawnDialog row("Game", "Saved.", {{"A very long label indeed", 1}, {"OK", 2}}, {2, 2, 2});
    ASSERT_TRUE(row.Open());
    const SDL_Rect wide = row.ButtonRect(1);
    const SDL_Rect ok = row.ButtonRect(2);
    EXPECT_GT(wide.w, ok.w) << "the long label's button is wider";
    // The right edge is x plus width, one past the last column, so buttons that just touch still
    // pass.
    EXPECT_LE(wide.x + wide.w, ok.x) << "buttons do not overlap";
    EXPECT_EQ(row.ButtonRect(99).w, 0) << "an unknown button has no place";
}
