/*
 * Writes the BGND chunk in two passes: first a table with one word per slot, then the entries that
 * the table points at. Labels join the passes, because an entry's position is not yet known while
 * the table is written.
 */
#include "tools/container_writer/background_chunks.h"

std::vector<uint32_t> WriteBgndChunk(ContainerWriter& writer, bool layerFormat,
                                     const std::vector<std::optional<BackgroundRecord>>& backgrounds)
{
    writer.BeginChunk("BGND");
    writer.PutU32(static_cast<uint32_t>(backgrounds.size()));
    std::vector<Label> labels;
    for (const auto& background : backgrounds) {
        if (background) {
            labels.push_back(writer.NewLabel("background " + background->name));
            writer.PutOffsetTo(labels.back());
        } else {
            // A default label holds the empty slot's place, so labels[i] still belongs to
            // backgrounds[i] in the second pass.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < backgrounds.size(); ++i) {
        if (!backgrounds[i]) {
            offsets.push_back(0);
            continue;
        }
        const BackgroundRecord& b = *backgrounds[i];
        if (b.tileSet && !layerFormat) throw ContainerWriterError("background " + b.name + ": tile sets are layer-format data");
        writer.DefineLabel(labels[i]);
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        writer.PutStringRef(b.name);
        for (const bool flag : {b.transparent, b.smooth, b.preload}) writer.PutU32(flag ? 1 : 0);
        writer.PutU32(b.pageEntry);
        if (!layerFormat) continue;
        // Without a tile set the entry ends at version 1, below the version from which tile set
        // fields follow.
        if (!b.tileSet) {
            writer.PutU32(1);
            continue;
        }
        const BackgroundTileSet& t = *b.tileSet;
        // Zero or negative frames count as 1, which keeps the modulo and division below defined.
        // With 3 frames, 12 ids give a tile count of 4, while 13 ids throw.
        const size_t frames = t.framesPerTile > 0 ? static_cast<size_t>(t.framesPerTile) : 1;
        if (t.tileIds.size() % frames != 0) throw ContainerWriterError("background " + b.name + ": tile ids do not fill whole tiles");
        writer.PutU32(t.version);
        for (const int32_t field : {t.tileWidth, t.tileHeight, t.borderX, t.borderY, t.columns, t.framesPerTile})
            writer.PutI32(field);
        writer.PutU32(static_cast<uint32_t>(t.tileIds.size() / frames));
        writer.PutU32(0);
        writer.PutU32(static_cast<uint32_t>(t.frameTime));
        writer.PutU32(static_cast<uint32_t>(t.frameTime >> 32));
        for (const uint32_t id : t.tileIds) writer.PutU32(id);
    }
    writer.EndChunk();
    return offsets;
}
