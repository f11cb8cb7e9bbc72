/*
 * Checks how window messages turn into input state, display resets, full-screen switches and the
 * end of the game. Most tests hand messages straight to the window procedure; the last two push
 * SDL events and let the platform pump translate them first, which needs the event subsystem
 * started and the procedure installed. Key and mouse messages fill a pending state that a poll
 * makes current, so the helpers poll before they answer. Input, countdown and pending room are
 * global and are put back around each test.
 */
#include "runner/graphics/window_proc.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"
#include "runner/core/pending_room.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/input/input_state.h"

namespace {

// The window procedure writes the pending input; a step's poll makes it current.
bool KeyHeld(uint32_t key)
{
    // Each question is thus a step of its own: whatever was sent since the previous poll becomes
    // current here.
    IO_Update();
    return IO_KeyDown(static_cast<int32_t>(key)) != 0;
}
bool ButtonHeld(int button)
{
    IO_Update();
    return IO_ButtonDown(button, 0) != 0;
}
int MouseX()
{
    IO_Update();
    return IO_WindowMouseX();
}
int MouseY()
{
    IO_Update();
    return IO_WindowMouseY();
}

class WindowProc : public ::testing::Test {
protected:
    void SetUp() override
    {
        IO_Clear();
        // Clearing the input keeps the mouse where it was; each test starts
        // with it where a process starts, not where the last moved it.
        IO_SetWindowMouse(0, 0);
        // The procedure remembers whether it has seen a size yet. Without this reset the
        // first-size test would depend on which tests ran before it.
        GR_Window_ResetProc();
        g_PendingWindowCountdown = 0;
    }
    void TearDown() override
    {
        GR_Window_SetAllowFullscreenSwitch(false);
        GR_Window_SetAltF4EndsGame(false);
        g_PendingRoom = ROOM_PENDING_NONE;
        GR_Window_SetFullscreen(false);
        // Zeroed after the full-screen change, since a switch can itself set the countdown, as the
        // Alt+Enter test shows.
        g_PendingWindowCountdown = 0;
        GR_Window_Reset();
    }
    // Goes round the pump and the SDL translation, and returns the procedure's own answer, which
    // the wheel test checks.
    static int64_t Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0)
    {
        return GR_Window_Proc(WindowMessage{message, wParam, lParam});
    }
};

TEST_F(WindowProc, AltAndCtrlReachTheInputStateAsThemselvesAndTheirSide)
{
    // The message names plain Alt; the extended bit in lParam is what marks the right-hand key.
    // The Ctrl message below has the bit clear and so counts as left.
    Send(wm::SYSKEYDOWN, vk::MENU, KEY_EXTENDED_BIT);
    EXPECT_TRUE(KeyHeld(vk::MENU));
    EXPECT_TRUE(KeyHeld(vk::RMENU)) << "right Alt: 18 then 165";
    EXPECT_FALSE(KeyHeld(vk::LMENU));
    Send(wm::KEYDOWN, vk::CONTROL, 0);
    EXPECT_TRUE(KeyHeld(vk::CONTROL));
    EXPECT_TRUE(KeyHeld(vk::LCONTROL)) << "left Ctrl: 17 then 162";
    // One key-up has to release both codes that the key-down set, or the side's code would stay
    // held.
    Send(wm::SYSKEYUP, vk::MENU, KEY_EXTENDED_BIT);
    EXPECT_FALSE(KeyHeld(vk::MENU));
    EXPECT_FALSE(KeyHeld(vk::RMENU));
    // The repeat bit is set although no first press was seen, and the key still counts as held.
    Send(wm::KEYDOWN, 'A', KEY_REPEAT_BIT);
    EXPECT_TRUE(KeyHeld('A'));
    Send(wm::CHAR, 'a');
    IO_Update();
    EXPECT_EQ(IO_GetLastChar(), 'a');
    // A wParam of 0 means that the application is being deactivated.
    Send(wm::ACTIVATEAPP, 0);
    EXPECT_FALSE(KeyHeld('A')) << "losing the application's focus clears the input";
    EXPECT_FALSE(GR_Window_HasFocus());
    Send(wm::SETFOCUS);
    EXPECT_TRUE(GR_Window_HasFocus());
}

TEST_F(WindowProc, OnlyTheSecondSizeAndTheEndOfASizingAskForAReset)
{
    Send(wm::SIZE, wm::SIZE_RESTORED, 0);
    EXPECT_EQ(g_PendingWindowCountdown, 0) << "the first size after start is swallowed";
    Send(wm::SIZE, wm::SIZE_RESTORED, 0);
    EXPECT_EQ(g_PendingWindowCountdown, 10);

    g_PendingWindowCountdown = 0;
    Send(wm::SIZING);
    Send(wm::SIZE, wm::SIZE_RESTORED, 0);
    EXPECT_EQ(g_PendingWindowCountdown, 0) << "no reset per size while the user drags";
    Send(wm::EXITSIZEMOVE);
    EXPECT_EQ(g_PendingWindowCountdown, 10);
    // The sizes sent above were 0 by 0, yet the request is at least one pixel each way.
    EXPECT_GE(GR_Window_RequestedWidth(), 1);
    EXPECT_GE(GR_Window_RequestedHeight(), 1);
}

TEST_F(WindowProc, AltEnterSwitchesFullScreenOnlyWhenTheGameAllowsIt)
{
    // Alt+Enter arrives as a key-menu system command with the Return key in lParam.
    Send(wm::SYSCOMMAND, wm::SC_KEYMENU, vk::RETURN);
    EXPECT_FALSE(GR_Window_GetFullscreen());
    GR_Window_SetAllowFullscreenSwitch(true);
    Send(wm::SYSCOMMAND, wm::SC_KEYMENU, vk::RETURN);
    EXPECT_TRUE(GR_Window_GetFullscreen());
    EXPECT_EQ(g_PendingWindowCountdown, 1) << "the switch takes effect at the display reset";
}

TEST_F(WindowProc, ButtonsAndTheWheel)
{
    // A mouse message packs the position into lParam, here x = 10 in the low word and y = 20 in
    // the high word.
    const int64_t at = int64_t{(20 << 16) | 10};
    Send(wm::LBUTTONDOWN, 0, at);
    Send(wm::RBUTTONDOWN, 0, at);
    Send(wm::LBUTTONUP, 0, at);
    EXPECT_FALSE(ButtonHeld(1));
    EXPECT_TRUE(ButtonHeld(2));
    EXPECT_EQ(MouseX(), 0) << "only mouse moves set the mouse position";
    // Read as signed 16-bit words, 0xFFFE is -2 and 0xFFFF is -1; a mouse left of or above the
    // client area gives such values.
    Send(wm::MOUSEMOVE, 0, int64_t{(0xFFFF << 16) | 0xFFFE});
    EXPECT_EQ(MouseX(), -2) << "signed low and high words";
    EXPECT_EQ(MouseY(), -1);
    EXPECT_EQ(Send(wm::MOUSEWHEEL, uint64_t{120} << 16), 0);
    // The delta sits in the high word. Casting to 16 bits first turns -240 into 0xFF10; widening
    // it directly would fill the upper bits with ones.
    EXPECT_EQ(Send(wm::MOUSEWHEEL, uint64_t{static_cast<uint16_t>(-240)} << 16), 0);
    EXPECT_EQ(Send(wm::MOUSEWHEEL, 0), 1) << "a zero delta raises no wheel event";
    IO_Update();
    // One poll covers both wheel messages, so up and down are set in the same step. Down answers 1
    // for -240, two notches of 120: it is a yes or no and not a count.
    EXPECT_EQ(IO_WheelUp(0), 1);
    EXPECT_EQ(IO_WheelDown(0), 1);
}

TEST_F(WindowProc, TheEventPumpTranslatesSdlEventsIntoMessages)
{
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    GR_Window_InstallProc();
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_RALT;
    key.key.keysym.mod = KMOD_RALT;
    SDL_PushEvent(&key);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_MIDDLE;
    button.button.x = 7;
    button.button.y = 9;
    SDL_PushEvent(&button);
    // The button event's own coordinates do not move the mouse, so a motion event has to carry the
    // position.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 7;
    motion.motion.y = 9;
    SDL_PushEvent(&motion);
    EXPECT_FALSE(Platform_PumpEvents());
    EXPECT_TRUE(KeyHeld(vk::RMENU));
    // SDL numbers the middle button 2, while the input state has 2 for the right button and 3 for
    // the middle.
    EXPECT_TRUE(ButtonHeld(3));
    EXPECT_EQ(MouseX(), 7);
    EXPECT_EQ(Platform_VirtualKeyOf(SDLK_F4), vk::F4);

    // Closing the window is a quit request.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    EXPECT_FALSE(Platform_PumpEvents()) << "the close posts the quit";
    EXPECT_TRUE(Platform_PumpEvents());
    // The procedure is taken off before the shutdown, so that a later pump in this process does
    // not call it.
    Platform_SetWindowProcedure(nullptr);
    Platform_Shutdown();
}

// Alt+F4 through the real pump: an ordinary game's window closes; a game
// started by another ends (pending end of game) and keeps its window, and
// the key still reaches the input state.
TEST_F(WindowProc, AltF4ClosesTheWindowUnlessTheGameReturnsToAnother)
{
    ASSERT_TRUE(Platform_InitSubsystems(kPlatformEvents));
    GR_Window_InstallProc();
    auto pressAltF4 = [] {
        SDL_Event key{};
        key.type = SDL_KEYDOWN;
        key.key.keysym.sym = SDLK_F4;
        key.key.keysym.mod = KMOD_LALT;
        SDL_PushEvent(&key);
        // The first pump handles the key; a posted quit shows in the next.
        const bool quitAtOnce = Platform_PumpEvents();
        // The second pump runs only if the first did not already report a quit.
        return quitAtOnce || Platform_PumpEvents();
    };
    for (const bool returnsToAnother : {false, true}) {
        SCOPED_TRACE(returnsToAnother ? "relaunched game" : "ordinary game");
        // No key-up is ever sent, so an F4 held in one round would otherwise carry over into the
        // next.
        IO_Clear();
        g_PendingRoom = ROOM_PENDING_NONE;
        GR_Window_SetAltF4EndsGame(returnsToAnother);
        EXPECT_EQ(pressAltF4(), !returnsToAnother) << "the window closes only for an ordinary game";
        EXPECT_EQ(g_PendingRoom, returnsToAnother ? ROOM_PENDING_END_GAME : ROOM_PENDING_NONE);
        // For the ordinary game the key is used up by the close and never shows as held.
        EXPECT_EQ(KeyHeld(vk::F4), returnsToAnother);
    }
    Platform_SetWindowProcedure(nullptr);
    Platform_Shutdown();
}

}  // namespace
