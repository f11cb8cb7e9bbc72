#pragma once
// The application-surface switches: whether the room is drawn into the
// application surface and whether the runner presents that surface itself.

void AppSurface_RegisterFunctions();
