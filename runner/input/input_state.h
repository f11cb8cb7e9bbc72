#pragma once
// The keyboard and mouse state of the game. The window procedure writes a
// pending copy as messages arrive; IO_Update, once at the start of each step,
// folds it into the current copy, which the event stages and the built-ins
// read for the whole step. Down flags and the held key mirror the window
// procedure at poll time; pressed and released flags gather between two
// polls, so a key pressed and released in between reads both in one step.
// Key codes are virtual-key codes 0..255 after the keyboard map; mouse
// buttons are 1 left, 2 right, 3 middle; mouse devices 0..9, 0 the system
// mouse. Main thread only.

#include <cstdint>
#include <string>

inline constexpr int IO_MOUSE_DEVICES = 10;

// Window procedure: each writes only the pending state.
// key: a virtual-key code; repeat: the key was already down.
void IO_OnKeyDown(uint32_t key, bool repeat);
void IO_OnKeyUp(uint32_t key);
// button 1..3; the position in client pixels.
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// One UTF-16 code unit.
void IO_OnChar(uint32_t character);
// The mouse position of the last mouse-move message.
void IO_SetWindowMouse(int x, int y);

// Start-up: the keyboard map back to the identity, the input cleared, and
// the file of "-record" or "-playback" opened (playback wins).
void IO_Init();
// Closes the recording or playback file.
void IO_Shutdown();
// Once per step: clears this step's edges, then polls the pending state or
// reads the next played-back frame; when recording, writes the result.
void IO_Update();
// Forgets the keyboard and device 0's buttons in both states (io_clear,
// activation, room start).
void IO_Clear();

int32_t IO_KeyDown(int32_t key);
int32_t IO_KeyPressed(int32_t key);
int32_t IO_KeyReleased(int32_t key);
// keyboard_clear: one key in both states.
void IO_KeyClear(int32_t key);
void IO_ClearKeyboard();

int32_t IO_GetKeyboardKey();
void IO_SetKeyboardKey(int32_t key);
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
uint16_t IO_GetLastChar();
// Takes one byte and widens it with its sign.
void IO_SetLastChar(int32_t character);
// UTF-8; each UTF-16 unit is encoded on its own.
std::string IO_GetKeyboardString();
// At most 1024 characters; null empties the string.
void IO_SetKeyboardString(const char* text);

int32_t IO_GetMouseButton(int device);
void IO_SetMouseButton(int32_t button, int device);
int32_t IO_GetMouseLastButton(int device);
void IO_SetMouseLastButton(int32_t button, int device);
int32_t IO_ButtonDown(int32_t button, int device);
int32_t IO_ButtonPressed(int32_t button, int device);
int32_t IO_ButtonReleased(int32_t button, int device);
void IO_ButtonClear(int32_t button, int device);
int32_t IO_WheelUp(int device);
int32_t IO_WheelDown(int device);

int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// Device 0's position in client pixels as of the last poll.
int IO_WindowMouseX();
int IO_WindowMouseY();
int IO_DeviceMouseX(int device);
int IO_DeviceMouseY(int device);
