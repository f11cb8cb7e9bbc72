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
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/ini_file.h"
#include "runner/core/options_file.h"

// How a failed load reaches the player (start-up reports it).
enum class LoadReport {
    Error,            // unreadable game data or an unknown chunk: a fatal error report; start-up stops
    GameNotFound,     // no container to read: "Unable to find game!!", then the process ends
    UnknownVariable,  // a variable name the registry cannot define: a runtime error report, then the process ends
    UnknownFunction,  // a function name nothing defines: a fatal error report, then the process ends
};

struct LoadResult {
    bool ok = true;
    std::string message;  // why the load failed; empty on success
    LoadReport report = LoadReport::Error;

    static LoadResult Success() { return {}; }
    static LoadResult Failure(std::string message, LoadReport report = LoadReport::Error)
    {
        return {false, std::move(message), report};
    }
};

// The GEN8 header (GEN7 and GENL share its layout), field by field. Fields
// that the bytecode version does not provide keep these defaults.
struct GameHeader {
    uint8_t debuggerOff = 1;
    uint8_t bytecodeVersion = 0;
    std::string configName;
    std::string gameName;
    std::string displayName;
    uint32_t lastObjectId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    uint64_t gameGuid[2] = {0, 0};  // the 16-byte identifier as two little-endian halves
    uint32_t majorVersion = 0;
    uint32_t minorVersion = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    uint32_t windowWidth = 0;   // bytecode version 8 or more
    uint32_t windowHeight = 0;  // bytecode version 8 or more
    uint32_t infoFlags = 0;     // bytecode version 8 or more
    uint32_t checkFirst = 0;
    uint64_t checkSecond = 0;
    uint64_t checkThird = 0;
    uint32_t checkFourth = 0;
    uint32_t checkFifth = 0;
    uint64_t targetFlags = 0;                    // bytecode version 11 or more
    uint64_t functionGroupFlags = ~uint64_t{0};  // bytecode version 12 or more, else all ones
    uint32_t steamAppId = 0;                     // bytecode version 13 or more
    uint32_t debuggerPort = 0;                   // bytecode version 14 or more
    std::vector<uint32_t> roomOrder;
    uint32_t integrity[2] = {0, 0};   // runtime version 2 and bytecode version 14 or more
    std::optional<float> gameSpeed;   // as above
};

// Bits of GameHeader::infoFlags.
inline constexpr uint32_t GEN8_FULLSCREEN = 0x1;
inline constexpr uint32_t GEN8_NO_EXTERNAL_LIBRARIES = 0x1000;
inline constexpr uint32_t GEN8_SCRIPT_OBJECTS = 0x8000;

// What the loader asks of the modules around it. The loader starts with
// ContainerLoader_DefaultLinks (the variable-name registry, the consoles);
// tests put recorders in their place. Each link may be null.
struct ContainerLoaderLinks {
    // The variable-name registry (Code_Variable_*). Without it a container
    // that names variables cannot load.
    void (*variableInit)(int globalCount, int instanceCount, int localCount) = nullptr;
    int (*variableDefine)(const char* name, int kind, int index) = nullptr;
    int (*variableIdOf)(const char* name) = nullptr;
    bool (*variableLoadLocals)(const uint8_t* section, size_t size,
                               const std::function<const char*(uint32_t offset)>& textAt, std::string* error) = nullptr;
    // Graphics: makes a texture from one TXTR entry's image data (the bytes
    // from the image to the end of the chunk) and returns its id. Null: the
    // entries get ids 0, 1, 2... in order, as a fresh texture table would.
    int (*textureCreate)(const uint8_t* image, size_t length, bool flag, uint32_t mipCount) = nullptr;
    // Consoles.
    void (*startupLog)(std::string_view line) = nullptr;
    void (*debugLog)(std::string_view line) = nullptr;
    void (*outputLog)(std::string_view line) = nullptr;
};
void ContainerLoader_SetLinks(const ContainerLoaderLinks& links);
// The variable-name registry, the texture table's page creation and the
// start-up, debug and output consoles.
ContainerLoaderLinks ContainerLoader_DefaultLinks();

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
// Installs the owner's loader for one tag of the walk's table (null takes it
// out again; the tag is then skipped with one log line). False, and nothing
// installed, for a tag the table does not have or one the loader reads itself.
bool ContainerLoader_SetChunkLoader(std::string_view tag, ChunkLoader load);
// Installs one of the start-of-load resets the walk makes before any chunk
// ("initialise everything"), by its routine's name: they run in the table's
// fixed order, whatever the order of installation. False for a name the
// table does not have.
bool ContainerLoader_SetReset(std::string_view routine, void (*reset)());

// The loader's results, valid until Runner_UnloadGame.
struct GameData {
    std::vector<uint8_t> container;  // the loader's own writable copy
    std::string gameFile;
    // The command line's settings with "options.ini" read over them; the file
    // stays loaded for the whole run (the virtual buttons are read from it).
    RunnerOptions options;
    std::unique_ptr<IniFile> optionsFile;
    bool iffFound = false;           // starts with "FORM" or "MROF"

    bool hasHeader = false;
    GameHeader header;
    int headerVersion = 0;           // 800 for GEN8, 700 for GEN7 and GENL
    bool runtimeVersion2 = false;    // major version 2 or more
    bool newLayout = false;          // bytecode version 15 or more
    bool externalLibrariesOff = false;

    uint32_t strgTable = 0;          // container offset of the STRG offset table
    uint32_t strgCount = 0;
    bool codePresent = false;
    uint32_t codeTable = 0;          // container offset of the CODE offset table
    uint32_t codeCount = 0;
    std::vector<uint32_t> globalInitCode;  // GLOB: code indices of the global initialisation
    uint32_t tpagChunk = 0;          // container offset of the TPAG data (0: none)
    uint32_t tpagLength = 0;
    std::vector<int> textureIds;     // one per TXTR entry
    uint32_t variData = 0;           // container offset of the VARI data
    uint32_t variWords = 0;          // its length in 32-bit words
    // The variable counts of VARI (a compiled link may raise them): the
    // global object has the larger of the first two, every instance the
    // instance count.
    int32_t globalVariableCount = 0;
    int32_t instanceVariableCount = 0;
    int32_t localVariableCount = 0;
    bool unknownChunk = false;

    // The ".zbdebug" file beside the game file, when there is one.
    std::vector<uint8_t> debugFile;
    std::optional<uint32_t> debugInfo;    // DBGI data + 4
    std::optional<uint32_t> debugSource;  // SCPT data + 4
    std::optional<uint32_t> debugInstances;  // INST data + 4
    uint32_t debugInstanceCount = 0;
};
GameData& GameData_Get();

// Where the game comes from: a container built into the executable, else the
// file of "-game", else "data.win" beside the executable.
struct GameLaunch {
    std::span<const uint8_t> embedded;
    std::string gameFile;
    std::string executablePath;
    RunnerOptions options;  // as the command line set them
};
std::string Runner_FindGameFile(const GameLaunch& launch);

// Finds the container and reads it (with "options.ini" and the debug file
// beside it) into the loader's own copy.
LoadResult RunnerLoadGame(const GameLaunch& launch);
// Copies a container held in memory and runs the header pass over it.
LoadResult Runner_ScanHeaders(const uint8_t* container, size_t length);
// The chunk walk over the container of the header pass. Fails on a malformed
// chunk, and after the walk when an unknown chunk was met.
LoadResult LoadGameData();
LoadResult DebugFile_Scan(const uint8_t* bytes, size_t length);

// What the debug file holds for one code entry. Its DBGI and SCPT chunks are
// each {u32 count, count x u32 file offsets} indexed by code index (0: none).
// A DBGI offset leads to {u32 pair count, pairs of i32 code offset and i32
// source position, sorted by code offset}; an SCPT offset to the bytes of a
// text, its u32 length before them and a 0 byte after. An entry that leads
// outside the file is taken as absent.
struct DebugFileCode {
    std::span<const uint8_t> pairs;  // 8 bytes a pair, inside the kept file
    const char* source = nullptr;
};
DebugFileCode DebugFile_Code(int32_t codeIndex);
void Runner_UnloadGame();

// The header's bytecode version (0 before a header was read); below 15 the
// code uses the old layout. The variable-name registry asks for it.
int GameData_BytecodeVersion();

// A text of the container by its offset (0 gives null), or by its index in
// the STRG table; null when the reference leads nowhere valid.
const char* GameData_TextAt(uint32_t offset);
const char* GameData_String(uint32_t index);

// Rewrites a block of instructions from the old opcode numbering to the
// current one, in place. A last instruction claiming an operand past the
// end is converted and the walk stops.
void VM_ConvertOldOpcodes(uint8_t* code, size_t length);
