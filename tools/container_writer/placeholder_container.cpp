#include "tools/container_writer/placeholder_container.h"

#include <string>

#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/option_chunks.h"

std::vector<uint8_t> BuildPlaceholderContainer(std::string_view gameName)
{
    ContainerWriter writer;
    Gen8Header header;
    header.fileName = std::string(gameName);
    header.gameName = std::string(gameName);
    header.displayName = std::string(gameName);
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});
    writer.WriteStringPool();
    return writer.Finish();
}
