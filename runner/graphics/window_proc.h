#pragma once
// The main window's procedure: turns the window's messages into input for the
// input state, keeps the focus flag, asks for the deferred display reset
// after the user resized the window, toggles full screen on Alt+Enter when
// the game allows it, and asks to quit when the window is closed.

#include <cstdint>

struct WindowMessage;

int64_t GR_Window_Proc(const WindowMessage& message);
// Makes GR_Window_Proc the procedure of the window class (window creation).
void GR_Window_InstallProc();
// The game's option allowing Alt+Enter to switch full screen.
void GR_Window_SetAllowFullscreenSwitch(bool allow);
// Back to the start state (first size not yet seen, no capture).
void GR_Window_ResetProc();
