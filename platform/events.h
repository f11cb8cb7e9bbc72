#pragma once
// The window message pump: drains the system's event queue. Only the closing
// of the program is acted on here; the input layers read the rest through
// their own handler.

union SDL_Event;

// Receives every event the pump takes, before the pump looks at it.
using PlatformEventHandler = void (*)(const SDL_Event& event);
void Platform_SetEventHandler(PlatformEventHandler handler);

// Drains the queue; true when a request to quit was among the events. Does
// nothing (false) when no event source has been started.
bool Platform_PumpEvents();

// Puts a quit request in the queue, as closing the window does.
void Platform_PostQuit();
