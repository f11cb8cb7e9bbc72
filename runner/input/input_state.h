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
// Touch points of the pointer devices 1..9 (device 0 is the mouse): each
// acts as that device's left button at its position in client pixels.
void IO_OnTouchDown(int device, int x, int y);
void IO_OnTouchMove(int device, int x, int y);
void IO_OnTouchUp(int device, int x, int y);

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

// What the window procedure has seen since the last poll (keyboard_wait,
// mouse_wait): the pending last key and device 0's pending last button.
int32_t IO_PendingLastKey();
int32_t IO_PendingLastButton();
// Device 0's last button to 0 in both states.
void IO_ResetLastButton();

int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// Device 0's position in client pixels as of the last poll.
int IO_WindowMouseX();
int IO_WindowMouseY();
int IO_DeviceMouseX(int device);
int IO_DeviceMouseY(int device);

// The pointer table: entry 0 is the mouse (its left button), entries 1..9
// the touch devices. State bit 31 is set while the point is down.
inline constexpr int IO_POINTERS = 128;
struct TouchPointer {
    uint32_t state = 0;
    int32_t x = 0, y = 0;
    int32_t reserved0 = 0, reserved1 = 0;
};
// Copies the live table into the frame's snapshot, which the virtual buttons
// read (the main loop, before each frame).
void IO_SnapshotPointers();
const TouchPointer& IO_SnapshotPointer(int index);

// Virtual buttons: screen rectangles (GUI coordinates) that act as a key, or
// as a mouse button of device 0 when the key is 0, while a pointer is down
// inside them. Only slots 0..31 respond to pointers.
inline constexpr int IO_VIRTUAL_KEYS = 128;
inline constexpr uint16_t VIRTUAL_KEY_IN_USE = 1, VIRTUAL_KEY_VISIBLE = 2;
struct VirtualKey {
    uint16_t flags = 0;
    uint16_t index = 0;
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, w = 0, h = 0, u = 0, v = 0;
    int32_t key = 0;
    int32_t button = 0;
};
// The slot, or null before IO_Init or for an index outside 0..127.
VirtualKey* IO_VirtualKey(int slot);
// The first free slot, -1 when none.
int IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int slot);
// Frees every slot (a room ends).
void IO_ClearVirtualKeys();
// The slots of "options.ini"; constantValue gives the value of a built-in
// constant named in it (0 when there is none).
class IniFile;
void IO_LoadVirtualKeys(IniFile& ini, double (*constantValue)(const char* name));
// Sets the edge flags of the keys and buttons the slots drive (part of
// IO_Update; exposed for the frame's order).
void IO_UpdateVirtualKeys();
