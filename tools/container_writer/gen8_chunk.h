#pragma once
// The container header chunk (GEN8; GEN7 and GENL share its layout).
//
// Every field up to the room order sits at a fixed offset whatever the
// bytecode version: the version only decides which of them a reader takes.
// The integrity data and the game speed after the room order exist only in
// runtime-version-2 headers (major version 2 or more) of bytecode version 14
// or more, and are written exactly then. Defaults are this game's own values.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/container_writer/container_writer.h"

// Bits of Gen8Header::infoFlags.
inline constexpr uint32_t kGen8FullScreen = 0x1;
inline constexpr uint32_t kGen8ResizableWindow = 0x40;
inline constexpr uint32_t kGen8NoExternalLibraries = 0x1000;
inline constexpr uint32_t kGen8SaveUnderAppData = 0x2000;
inline constexpr uint32_t kGen8BorderlessWindow = 0x4000;
inline constexpr uint32_t kGen8ScriptObjects = 0x8000;
inline constexpr uint32_t kGen8BuiltInSplash = 0x10000;

// Bit of Gen8Header::functionGroupFlags: the game uses gamepads.
inline constexpr uint64_t kGen8UsesGamepads = 0x4;

struct Gen8CheckData {
    uint32_t first = 0;
    uint64_t second = 0;
    uint64_t third = 0;
    uint32_t fourth = 0;
    uint32_t fifth = 0;
};

struct Gen8Header {
    uint8_t debuggerOff = 1;
    uint8_t bytecodeVersion = 16;
    uint16_t reserved = 0;
    std::optional<std::string> fileName = "Zorbit";
    std::optional<std::string> configName = "Default";
    uint32_t lastObjectId = 100000;
    uint32_t lastTileId = 10000000;
    uint32_t gameId = 0;
    std::array<uint8_t, 16> gameGuid{};
    std::optional<std::string> gameName = "Zorbit";
    uint32_t majorVersion = 1;
    uint32_t minorVersion = 0;
    uint32_t release = 0;
    uint32_t build = 0;
    uint32_t windowWidth = 960;
    uint32_t windowHeight = 540;
    uint32_t infoFlags = 0;
    Gen8CheckData checkData;
    std::optional<std::string> displayName = "Zorbit";
    uint64_t targetFlags = 0;
    uint64_t functionGroupFlags = kGen8UsesGamepads;
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 0;
    std::vector<uint32_t> roomOrder;
    // Written only when Gen8_HasIntegrityTail.
    std::array<uint32_t, 2> integrityHead{};
    std::array<std::array<uint32_t, 2>, 4> integrityPairs{};
    float gameSpeed = 60.0f;
};

// Whether the header carries the integrity data and the game speed.
bool Gen8_HasIntegrityTail(const Gen8Header& header);

// Writes the header as one chunk (tag "GEN8", "GEN7" or "GENL").
void WriteGen8Chunk(ContainerWriter& writer, const Gen8Header& header, std::string_view tag = "GEN8");
