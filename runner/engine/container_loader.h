#pragma once
// The game-data container and its loader.
//
// A container is "FORM" (or the same four bytes reversed, "MROF"), a u32 size
// (the container's length - 8) and then tagged chunks {tag, u32 length, data};
// every integer is little-endian and every text field is the u32 offset of a
// STRG entry's bytes. The loader keeps its own writable copy of the container,
// because binding code patches it in place (the VARI and FUNC occurrence
// chains rewrite instruction words), so a relaunch always starts from the
// bytes as they were read.
//
// The container is untrusted. Before anything is used every chunk must lie
// inside the container, and every offset, count and text reference is checked
// against its chunk and the container when it is read. A malformed container
// ends the load with a LoadResult naming the chunk and the offset; start-up
// reports it to the player as its LoadReport says.
//
// Loading runs in two passes over the chunks in file order: the header pass
// (Runner_ScanHeaders: the header, CODE, STRG, VARI, and the registration of
// the built-in functions) and the chunk walk (LoadGameData), which hands each
// chunk to the loader of the subsystem that owns it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/game_data.h"

// A subsystem's loader for one chunk of the walk: the loader's copy of the
// container and the offset and length of the chunk's data, which the walk has
// already checked to lie inside it. Text references are container offsets.
// True: loaded. False with an empty error: the owner refused the chunk and
// changed nothing; the walk goes on. False with an error: the chunk is
// malformed and the load fails with the error. An error that begins
// "chunk TAG at offset ..." stands as it is; any other is placed at the
// chunk's data offset.
using ChunkLoader = bool (*)(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length,
                             std::string* error);
// The walk's table names every owner's loader and reset; a test puts its own
// in their place. Replaces the owner's loader for one tag (null takes it
// out; the tag is then skipped with one log line). False, and nothing
// installed, for a tag the table does not have or one the loader reads itself.
bool ContainerLoader_SetChunkLoader(std::string_view tag, ChunkLoader load);
// Replaces one of the start-of-load resets the walk makes before any chunk
// ("initialise everything"), by its routine's name: they run in the table's
// fixed order, whatever the order of replacement. False for a name the
// table does not have.
bool ContainerLoader_SetReset(std::string_view routine, void (*reset)());
// Puts the table's loaders and resets back.
void ContainerLoader_RestoreDefaults();

// Where the game comes from: a container built into the executable, else the
// file of "-game", else "data.win" beside the executable.
struct GameLaunch {
    std::span<const uint8_t> embedded;
    std::string gameFile;
    std::string executablePath;
    RunnerOptions options;  // as the command line set them
};
// The game file given (the "data.win" beside the executable when none was),
// or for a built-in container its executable, which stands in
// PREFIX/share/NAME/ when the executable is PREFIX/bin/NAME and that folder
// exists (the game's other files are there); "" when there is neither.
std::string Runner_FindGameFile(const GameLaunch& launch);
// Asks for a game file in the open-file dialog: the path chosen (made
// absolute), or none when it was cancelled or, *shown false, could not be
// shown at all.
std::optional<std::string> Runner_AskForGameFile(bool* shown);

// Finds the container and reads it (with "options.ini" and the debug file
// beside it) into the loader's own copy: a private mapping of the game file,
// or of the executable holding a built-in container.
LoadResult RunnerLoadGame(const GameLaunch& launch);
// Copies a container held in memory and runs the header pass over it.
LoadResult Runner_ScanHeaders(const uint8_t* container, size_t length);
// The header pass over a container image the loader takes as its copy.
LoadResult Runner_ScanHeaders(MappedFile container);
// The chunk walk over the container of the header pass. Fails on a malformed
// chunk, and after the walk when an unknown chunk was met.
LoadResult LoadGameData();
LoadResult DebugFile_Scan(const uint8_t* bytes, size_t length);
// The failure of a load whose game file another program shortened while the
// runner read it: in one of the passes, or while the game was prepared.
LoadResult Runner_GameFileCutShort();
void Runner_UnloadGame();
