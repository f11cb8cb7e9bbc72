/*
 * Serialises texture pages and the entries that place pictures on them as two chunks of one
 * ContainerWriter. Both functions write a table of offsets before the things it points at, so each
 * offset refers to a label that is defined later, when the writer reaches its target. The order of
 * the loops is therefore the layout of the chunk.
 */
#include "tools/container_writer/texture_chunks.h"

#include <limits>

void WriteTxtrChunk(ContainerWriter& writer, bool runtimeVersion2, const std::vector<TextureRecord>& textures)
{
    if (textures.size() > std::numeric_limits<uint32_t>::max()) throw ContainerWriterError("too many TXTR entries");
    writer.BeginChunk("TXTR");
    const std::vector<Label> entries = writer.PutPointerList(textures.size(), "texture entry");
    std::vector<Label> images;
    for (size_t i = 0; i < textures.size(); ++i) {
        writer.DefineLabel(entries[i]);
        writer.PutU32(textures[i].flags);
        if (runtimeVersion2) writer.PutU32(textures[i].mipCount);
        // Kept by texture index, because the images are written in a second loop, after the last
        // entry.
        images.push_back(writer.NewLabel("texture image " + std::to_string(i)));
        writer.PutOffsetTo(images.back());
    }
    for (size_t i = 0; i < textures.size(); ++i) {
        writer.DefineLabel(images[i]);
        writer.PutBytes(textures[i].image);
    }
    writer.EndChunk();
}

std::vector<uint32_t> WriteTpagChunk(ContainerWriter& writer, const std::vector<std::optional<TexturePageEntry>>& entries)
{
    if (entries.size() > std::numeric_limits<uint32_t>::max()) throw ContainerWriterError("too many TPAG entries");
    writer.BeginChunk("TPAG");
    writer.PutU32(static_cast<uint32_t>(entries.size()));
    std::vector<Label> labels;
    for (const auto& entry : entries) {
        if (entry) {
            labels.push_back(writer.NewLabel("texture-page entry"));
            writer.PutOffsetTo(labels.back());
        } else {
            // Keeps labels parallel to entries, so labels[i] below belongs to entries[i]. This
            // blank one is never defined, as the second loop skips absent entries.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i]) {
            offsets.push_back(0);
            continue;
        }
        writer.DefineLabel(labels[i]);
        // Taken before the fields go out, so it is where x starts. For {A, absent, B} with A at
        // 1000 the result is {1000, 0, 1022}.
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        const TexturePageEntry& e = *entries[i];
        for (const int16_t field : {e.x, e.y, e.width, e.height, e.xOffset, e.yOffset, e.cropWidth, e.cropHeight,
                                    e.fullWidth, e.fullHeight, e.page}) {
            // The cast keeps the bit pattern: -1 is written as 0xFFFF.
            writer.PutU16(static_cast<uint16_t>(field));
        }
    }
    writer.EndChunk();
    return offsets;
}
