/*
 * Assembles a minimal container in memory from default records plus one coloured, otherwise nearly
 * empty room. The chunks are written in sequence into one writer, then the string pool, and Finish
 * returns the bytes.
 */
#include "tools/container_writer/placeholder_container.h"

#include <string>

#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"

std::vector<uint8_t> BuildPlaceholderContainer(std::string_view gameName)
{
    ContainerWriter writer;
    Gen8Header header;
    header.fileName = std::string(gameName);
    header.gameName = std::string(gameName);
    header.displayName = std::string(gameName);
    // Index 0 is the single room written below, so the two must change together.
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});
    // One empty room, so the runner has somewhere to start.
    RoomRecord room;
    room.name = "room_placeholder";
    room.caption = std::string(gameName);
    room.colour = 0x402010;
    room.showColour = true;
    WriteRoomChunk(writer, 16, {room});
    // Comes after the chunks because they are what adds the text references.
    writer.WriteStringPool();
    return writer.Finish();
}
