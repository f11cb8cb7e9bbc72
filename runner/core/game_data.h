#pragma once
// The loaded game-data container: the loader's own writable copy of the
// bytes, what its header says, where its chunks lie, and the texts they refer
// to. The engine's loader fills it; every subsystem reads it.
//
// A container is "FORM" (or the same four bytes reversed, "MROF"), a u32 size
// (the container's length - 8) and then tagged chunks {tag, u32 length, data};
// every integer is little-endian and every text field is the u32 offset of a
// STRG entry's bytes. The loader's copy is a private mapping of the file
// where possible: only the pages read or patched cost anything, and a chunk
// no loader claims is never touched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runner/core/byte_reader.h"
#include "runner/core/ini_file.h"
#include "runner/core/mapped_file.h"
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

// The loader's results, valid until Runner_UnloadGame.
struct GameData {
    MappedFile container;  // the loader's own writable copy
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

// The header's bytecode version (0 before a header was read); below 15 the
// code uses the old layout. The variable-name registry asks for it.
int GameData_BytecodeVersion();

// A text of the container by its offset (0 gives null), or by its index in
// the STRG table; null when the reference leads nowhere valid.
const char* GameData_TextAt(uint32_t offset);
const char* GameData_String(uint32_t index);

// Bounds-checked reads of a container, and its texts.
class GameDataReader : public ByteReader {
public:
    using ByteReader::ByteReader;

    // A STRG entry's text: offset names the bytes, the u32 before them their
    // length, and a 0 byte must follow them.
    const char* Text(uint64_t offset) const;
};
// A reader over the loaded container.
GameDataReader GameData_Reader();
