#pragma once
// Reads a built container back and compares it with the manifest: an
// asset's index and name, a sprite's size, frame count, origin, collision
// box and precise flag, a background's size, a font's size, a room's size
// and speed, an object's sprite, parent, depth and flags. The generator
// runs it on what it has just built, so a container that does not hold its
// manifest fails the build rather than a later test.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"

// One line per manifest value the container does not hold; empty when all hold.
std::vector<std::string> GameData_StatedMismatches(const GameManifest& manifest, const std::vector<uint8_t>& container);
