#pragma once
// What a test program resets before each test. Programs of the foundation,
// the platform and the graphics layer have no game state to reset; those of
// the game's runtime link the resets of what a run of the game leaves in the
// process (its error state, pending room, tables, script objects, devices),
// so that each test starts as it would in a process of its own.

void TestSupport_InstallStateResets();
