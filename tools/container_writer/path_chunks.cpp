/*
 * Writes the chunk in two passes: a count with one offset word per slot, then the bodies of the
 * filled slots in the same order. The label made for a slot in the first pass is defined in the
 * second, which ties the offset word to its body.
 */
#include "tools/container_writer/path_chunks.h"
#include "tools/container_writer/chunk_count.h"

#include <limits>

void WritePathChunk(ContainerWriter& writer, const std::vector<std::optional<PathRecord>>& paths)
{
    writer.BeginChunk("PATH");
    writer.PutU32(ChunkCountOf(paths.size(), "PATH"));
    std::vector<Label> entries;
    for (const std::optional<PathRecord>& path : paths) {
        // An empty slot still gets a blank label, so entries[i] and paths[i] stay paired.
        entries.push_back(path ? writer.NewLabel("path") : Label{});
        if (path) {
            writer.PutOffsetTo(entries.back());
        } else {
            writer.PutU32(0);
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!paths[i]) continue;
        const PathRecord& path = *paths[i];
        writer.DefineLabel(entries[i]);
        writer.PutStringRef(path.name);
        writer.PutU32(path.kind);
        writer.PutU32(path.closed ? 1 : 0);
        writer.PutU32(path.precision);
        writer.PutU32(ChunkCountOf(path.points.size(), "a path's point list"));
        for (const PathPointRecord& point : path.points) {
            writer.PutF32(point.x);
            writer.PutF32(point.y);
            writer.PutF32(point.speed);
        }
    }
    writer.EndChunk();
}
