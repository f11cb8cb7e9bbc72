#pragma once
// The window message pump: drains the system's event queue. Only the closing
// of the program is acted on here; the input layer, when it comes, takes the
// rest from this pump.

// Drains the queue; true when a request to quit was among the events. Does
// nothing (false) when no event source has been started.
bool Platform_PumpEvents();

// Puts a quit request in the queue, as closing the window does.
void Platform_PostQuit();
