#pragma once
// The values the game's description fixes about its data, collated in
// gamedata/stated_values.json with the place each comes from, and their
// comparison with the manifest. Entries name the asset; only the fields an
// entry gives are compared, so two sources may each state part of an asset.
//
//   sprites, backgrounds, fonts, sounds, scripts: index, size, frames,
//     origin, box, precise
//   objects: index, sprite, mask, depth, parent, visible, solid, persistent,
//     events ("Create_0", "Other_75", ...: the whole set)
//   rooms: index, size, speed, colour, views, background slots, and placed
//     instances: "instances" the whole list in placement order, "includes"
//     some of them in that order, "counts" per object, "after" objects all
//     placed after all instances of others
//   extension: its name and its functions in id order with argument kinds
//   codeTable: the compiled-code table's size and parts (functions,
//     scripts, objectEvents, rooms, firstRoomCode)
//   rules: what the description says in prose about many rooms: an object
//     placed once in each of a list of rooms and nowhere else ("oneIn"), in
//     a number of rooms ("inRooms"), and the background slots every one of
//     those rooms has ("slots"), where its instances lie in one "room"
//     ("xRange", "yRange", the "rows" they take, a "border" of grid cells);
//     or the objects that
//     carry an event, and no other ("event" with "objects")

#include <string>
#include <vector>

#include "tools/gamedata_generator/manifest.h"

// One collation file: where it was read from and its text.
struct StatedCollation {
    std::string path;
    std::string text;
};

// One line per stated value the manifest does not hold, naming the source,
// the asset, the value, what is stated and what the manifest has; empty when
// all hold. Throws ManifestError when the collation cannot be read or names
// an asset or field the manifest does not have.
std::vector<std::string> StatedValues_Mismatches(const std::string& collation, const GameManifest& manifest);
// The same over several collation files, in turn; an error names the file.
std::vector<std::string> StatedValues_Mismatches(const std::vector<StatedCollation>& collations, const GameManifest& manifest);
std::string StatedValues_Read(const std::string& path);

// The collation is kept in two files: the one named ("stated_values.json")
// and, if present, its continuation beside it with "_more" added to its
// stem ("stated_values_more.json"). Returns both, the named one first;
// throws ManifestError when the named one cannot be read.
std::vector<StatedCollation> StatedValues_ReadAll(const std::string& path);
std::string StatedValues_MorePath(const std::string& path);
