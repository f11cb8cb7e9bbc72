#pragma once
// The stand-in game data used until the game's own container is built: the
// header with the game's name, this game's options, an empty language table
// and the string pool, in the chunk order of the real container.

#include <cstdint>
#include <string_view>
#include <vector>

std::vector<uint8_t> BuildPlaceholderContainer(std::string_view gameName);
