#pragma once
// Whether the program may show anything to a person. Two things decide it:
// the headless switch, which the runner sets when it runs unattended (tests,
// servers, batch runs), and whether there is a display at all. Layers that
// would open a dialog ask here first and log instead when nobody could see it.

// Set by the runner from its command line; off at start.
void Platform_SetHeadless(bool headless);
bool Platform_IsHeadless();

// False when video runs (or would run) on a driver without a screen (the
// offscreen and dummy drivers), or when neither DISPLAY nor WAYLAND_DISPLAY
// names a display server.
bool Platform_HasDisplay();

// Dialogs may be shown: not headless and a display exists.
bool Platform_CanShowDialogs();
