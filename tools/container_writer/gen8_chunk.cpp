/*
 * Serialises a Gen8Header into a single chunk by one long run of put calls, whose order and widths
 * are the chunk's byte layout. The tag and the room count are checked before the chunk is begun,
 * so a rejected header leaves the writer as it was. The same predicate that callers can ask
 * decides at the end whether the integrity words and game speed follow the room order.
 */
#include "tools/container_writer/gen8_chunk.h"

#include <limits>

// Both versions must qualify: major 2 with bytecode 14 gives true, while major 2 with bytecode 13
// gives false, as does the default header (major 1, bytecode 16).
bool Gen8_HasIntegrityTail(const Gen8Header& header)
{
    return header.majorVersion >= 2 && header.bytecodeVersion >= 14;
}

void WriteGen8Chunk(ContainerWriter& writer, const Gen8Header& header, std::string_view tag)
{
    if (tag != "GEN8" && tag != "GEN7" && tag != "GENL") {
        throw ContainerWriterError("a header chunk is GEN8, GEN7 or GENL, not \"" + std::string(tag) + "\"");
    }
    if (header.roomOrder.size() > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError("room order too long for its u32 count");
    }
    writer.BeginChunk(tag);
    writer.PutU8(header.debuggerOff);
    writer.PutU8(header.bytecodeVersion);
    writer.PutU16(header.reserved);
    writer.PutOptionalStringRef(header.fileName);
    writer.PutOptionalStringRef(header.configName);
    writer.PutU32(header.lastObjectId);
    writer.PutU32(header.lastTileId);
    writer.PutU32(header.gameId);
    writer.PutBytes(header.gameGuid);
    writer.PutOptionalStringRef(header.gameName);
    writer.PutU32(header.majorVersion);
    writer.PutU32(header.minorVersion);
    writer.PutU32(header.release);
    writer.PutU32(header.build);
    writer.PutU32(header.windowWidth);
    writer.PutU32(header.windowHeight);
    writer.PutU32(header.infoFlags);
    writer.PutU32(header.checkData.first);
    writer.PutU64(header.checkData.second);
    writer.PutU64(header.checkData.third);
    writer.PutU32(header.checkData.fourth);
    writer.PutU32(header.checkData.fifth);
    writer.PutOptionalStringRef(header.displayName);
    writer.PutU64(header.targetFlags);
    writer.PutU64(header.functionGroupFlags);
    writer.PutU32(header.steamAppId);
    writer.PutU32(header.debuggerPort);
    // The cast cannot truncate because of the size check above. An empty order still writes its
    // count, 0.
    writer.PutU32(static_cast<uint32_t>(header.roomOrder.size()));
    for (const uint32_t room : header.roomOrder) writer.PutU32(room);
    if (Gen8_HasIntegrityTail(header)) {
        // The tail is 2 head words, 4 pairs and one float: 8 + 32 + 4 = 44 bytes.
        for (const uint32_t word : header.integrityHead) writer.PutU32(word);
        for (const auto& pair : header.integrityPairs) {
            writer.PutU32(pair[0]);
            writer.PutU32(pair[1]);
        }
        writer.PutF32(header.gameSpeed);
    }
    writer.EndChunk();
}
