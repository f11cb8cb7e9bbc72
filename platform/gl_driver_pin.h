#pragma once
// Keeps the GL driver loaded for the rest of the process once a context has
// existed. SDL unloads its GL library when video stops and the driver's
// modules go with it; a block the driver still points to is then held by
// memory no module owns, and a leak checker reports it from an address it
// cannot name. A game keeps its driver for its whole run anyway, so the
// modules that came with the first window and its context stay mapped.
// Main thread only.

#include <string>
#include <vector>

// Notes the modules loaded before the first window is made; only the first
// call counts.
void GlDriver_NoteModulesBeforeWindow();

// Pins every module loaded since the note for the life of the process (the
// driver and what it brought in). Runs once, after the first context exists;
// later calls do nothing.
void GlDriver_PinLoadedModules();

// The paths of the modules pinned so far.
const std::vector<std::string>& GlDriver_PinnedModules();

// The paths of the shared modules mapped now (the program itself left out).
std::vector<std::string> Platform_LoadedModules();
