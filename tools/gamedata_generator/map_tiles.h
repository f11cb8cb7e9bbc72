#pragma once
// The world map's stand-in backdrop: a dotted path joining the markers in
// the order they lie along the map, and over each level's marker a plate
// with its number as the map's captions write it ("1-2" for level 11), a
// star under each bonus stage. Both are room tiles drawn from one
// background picture, the map's atlas, behind every instance.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"
#include "tools/gamedata_generator/placeholder_art.h"

// The tiles of the path and the plates for the markers the room places, of
// the atlas background given; appended to the room's tiles.
void MapTiles_Place(ManifestRoom& room, const std::vector<std::string>& objectNames, int32_t atlas);

// The atlas picture: the plates in 64 x 16 cells, row by row, and the path's dot.
RgbaImage MapTiles_Atlas(int32_t width, int32_t height, const std::string& fontFile);

// The caption of level N's plate: its place, "-" and its world.
std::string MapTiles_Label(int32_t level);
