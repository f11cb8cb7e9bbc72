#pragma once
// The input state the window procedure feeds: which keys and mouse buttons
// are held, the wheel, the last character typed and the mouse position in
// the window. Only what the window procedure hands over is kept yet; the
// pressed and released edges, the key maps and the built-ins come with the
// input module. Main thread only.

#include <cstdint>

// key: a virtual-key code; repeat: the key was already down.
void IO_OnKeyDown(uint32_t key, bool repeat);
void IO_OnKeyUp(uint32_t key);
// button 1 left, 2 right, 3 middle; the position in client pixels.
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();
void IO_OnChar(uint32_t character);
void IO_SetWindowMouse(int x, int y);
// Forgets every key and button held (the window lost the application's focus).
void IO_Clear();

bool IO_KeyHeld(uint32_t key);
bool IO_ButtonHeld(int button);
int IO_WindowMouseX();
int IO_WindowMouseY();
// Wheel steps since the last clear.
int IO_WheelUps();
int IO_WheelDowns();
uint32_t IO_LastChar();
