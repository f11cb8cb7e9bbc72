/*
 * Lays out the shader chunk in two passes, first a table of offsets that still await their targets
 * and then the entries, and hands back where each entry landed.
 */
#include "tools/container_writer/shader_chunks.h"

std::vector<uint32_t> WriteShdrChunk(ContainerWriter& writer, const std::vector<std::optional<ShaderRecord>>& shaders)
{
    writer.BeginChunk("SHDR");
    writer.PutU32(static_cast<uint32_t>(shaders.size()));
    std::vector<Label> labels;
    for (const auto& shader : shaders) {
        if (shader) {
            labels.push_back(writer.NewLabel("shader " + shader->name));
            writer.PutOffsetTo(labels.back());
        } else {
            // An unused placeholder keeps labels and shaders on the same index.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    std::vector<uint32_t> offsets;
    for (size_t i = 0; i < shaders.size(); ++i) {
        if (!shaders[i]) {
            offsets.push_back(0);
            continue;
        }
        const ShaderRecord& s = *shaders[i];
        writer.DefineLabel(labels[i]);
        offsets.push_back(static_cast<uint32_t>(writer.Position()));
        writer.PutStringRef(s.name);
        // The kind keeps its low 31 bits and the extended flag takes the top one: kind 1,
        // extended, gives 0x80000001.
        writer.PutU32((s.kind & 0x7FFFFFFFu) | (s.extended ? 0x80000000u : 0u));
        for (const std::string& text : s.texts) {
            if (text.empty()) writer.PutU32(0);
            else writer.PutStringRef(text);
        }
        writer.PutU32(static_cast<uint32_t>(s.attributes.size()));
        for (const std::string& attribute : s.attributes) writer.PutStringRef(attribute);
        if (!s.extended) continue;
        writer.PutU32(s.version);
        // The two thresholds add up, so version 2 writes 32 and then 16 zero bytes, six empty
        // pairs.
        if (s.version >= 1) writer.PutZeros(8 * 4);
        if (s.version >= 2) writer.PutZeros(4 * 4);
    }
    writer.EndChunk();
    return offsets;
}
