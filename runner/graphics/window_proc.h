#pragma once
// The main window's procedure: turns the window's messages into input for the
// input state, keeps the focus flag, asks for the deferred display reset
// after the user resized the window, toggles full screen on Alt+Enter when
// the game allows it, and asks to quit when the window is closed (Alt+F4 of
// a relaunched game ends that game instead).

#include <cstdint>

struct WindowMessage;

int64_t GR_Window_Proc(const WindowMessage& message);
// Makes GR_Window_Proc the procedure of the window class (window creation).
void GR_Window_InstallProc();
// The game's option allowing Alt+Enter to switch full screen.
void GR_Window_SetAllowFullscreenSwitch(bool allow);
// Whether Alt+F4 ends the game instead of closing the window: set for a game
// started by another that waits for it to end.
void GR_Window_SetAltF4EndsGame(bool ends);
// Back to the start state (first size not yet seen, no capture).
void GR_Window_ResetProc();
