#pragma once

#include <cstdint>
// The window message pump: drains the system's event queue. Only the closing
// of the program is acted on here; the input layer, when it comes, takes the
// rest from this pump.

// Drains the queue; true when a request to quit was among the events. Does
// nothing (false) when no event source has been started.
bool Platform_PumpEvents();

// Blocks until an event waits in the queue or about that many microseconds
// have passed, taking nothing out of the queue; true when an event waits.
// On X11 and Wayland SDL blocks on the window system's connection (in whole
// milliseconds, and may end up to one late); elsewhere the queue is looked
// at every few milliseconds; with no event source it is a plain sleep.
bool Platform_WaitEvents(int64_t micros);

// Whether the left (0xA0) or right (0xA1) Shift key is held, as the events
// pumped so far tell; false for every other key.
bool Platform_KeyHeld(uint32_t virtualKey);

// The SDL key code of a virtual-key code (0 for codes without one).
int32_t Platform_SdlKeyOf(uint32_t virtualKey);
// Whether the system reports the key down at this moment.
bool Platform_KeyDownNow(uint32_t virtualKey);
bool Platform_NumLockOn();
// Sets the NumLock state the system keeps for the window's keyboard.
void Platform_SetNumLock(bool on);
// Puts a synthetic key-down or key-up of the key into the queue, to arrive as
// typed keys do; false when the key has no SDL code.
bool Platform_SendKey(uint32_t virtualKey, bool down);

// Puts a quit request in the queue, as closing the window does.
void Platform_PostQuit();
