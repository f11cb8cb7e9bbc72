#pragma once
// Turns the manifest into the game's container and into the header of asset
// indices that the game's code is compiled against, so that the two always
// agree.
//
// Code table: the scripts by script index, then the object events grouped by
// object (objects in index order, each object's events by kind and number),
// then one creation code per room, room r at the table's first room code + r.
// The object events the manifest does not list yet leave places without a
// name before the rooms' codes, which keep their fixed positions.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/gamedata_generator/manifest.h"

struct GameCodeTable {
    // One name per code index ("cvl_Script_...", "cvl_Object_..._Create_0",
    // "cvl_Room_..._Create"); empty where the manifest lists no event yet.
    std::vector<std::string> names;
    // objectEvents[o][e]: the code index of object o's e-th event.
    std::vector<std::vector<int32_t>> objectEvents;
};

GameCodeTable GameData_CodeTable(const GameManifest& manifest);

// The whole container, FORM header included, and the sound files streamed
// from beside it (file name, bytes), made with the fonts rasterised from
// fontFile. Throws on a manifest the container cannot hold.
struct GameDataFiles {
    std::vector<uint8_t> container;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> streamed;
};
GameDataFiles GameData_Build(const GameManifest& manifest, const std::string& fontFile);

// The C++ header of asset indices, counts and the code table's order.
std::string GameData_AssetHeader(const GameManifest& manifest);

// The texture pages' size.
inline constexpr int32_t kGameDataPageSize = 2048;
