#pragma once
// What a test program resets before each test. Programs of the foundation,
// the platform and the graphics layer have no game state to reset; those of
// the game's runtime link the resets of its error state and pending room.

void TestSupport_InstallStateResets();
