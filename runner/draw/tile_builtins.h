#pragma once
// The legacy tile built-ins over the current room's tiles.

void Graphics_RegisterTileFunctions();
