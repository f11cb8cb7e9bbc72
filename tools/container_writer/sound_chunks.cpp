/*
 * Writes the three audio chunks, each as a counted table of offsets followed by the records they
 * point to; a sound finds its audio by index alone, so the order of the image list matters.
 */
#include "tools/container_writer/sound_chunks.h"

void WriteSondChunk(ContainerWriter& writer, const std::vector<std::optional<SoundRecord>>& sounds)
{
    writer.BeginChunk("SOND");
    writer.PutU32(static_cast<uint32_t>(sounds.size()));
    std::vector<Label> labels;
    for (const auto& sound : sounds) {
        if (sound) {
            labels.push_back(writer.NewLabel("sound " + sound->name));
            writer.PutOffsetTo(labels.back());
        } else {
            // An empty slot still takes a place here, so that labels[i] belongs to sounds[i] in
            // the second loop.
            labels.emplace_back();
            writer.PutU32(0);
        }
    }
    for (size_t i = 0; i < sounds.size(); ++i) {
        if (!sounds[i]) continue;
        const SoundRecord& s = *sounds[i];
        writer.DefineLabel(labels[i]);
        writer.PutStringRef(s.name);
        writer.PutI32(s.kind);
        writer.PutStringRef(s.type);
        writer.PutStringRef(s.fileName);
        writer.PutI32(s.effects);
        writer.PutF32(s.volume);
        writer.PutF32(s.pitch);
        writer.PutI32(s.group);
        writer.PutI32(s.audioIndex);
    }
    writer.EndChunk();
}

void WriteAgrpChunk(ContainerWriter& writer, const std::vector<std::string>& groups)
{
    writer.BeginChunk("AGRP");
    // This table has no empty slots, so each label it returns is defined in the loop below.
    const std::vector<Label> labels = writer.PutPointerList(groups.size(), "audio group");
    for (size_t i = 0; i < groups.size(); ++i) {
        writer.DefineLabel(labels[i]);
        writer.PutStringRef(groups[i]);
    }
    writer.EndChunk();
}

void WriteAudoChunk(ContainerWriter& writer, const std::vector<std::vector<uint8_t>>& images)
{
    writer.BeginChunk("AUDO");
    const std::vector<Label> labels = writer.PutPointerList(images.size(), "audio");
    for (size_t i = 0; i < images.size(); ++i) {
        // Blocks start on a word boundary, as the runner maps them in place.
        writer.AlignTo(4);
        // Defined only after the alignment, so that the offset names the size word and not the
        // filler before it.
        writer.DefineLabel(labels[i]);
        // The size leaves out the filler: a 5-byte image at offset 0 stores 5, ends at 9, and the
        // next block starts at 12.
        writer.PutU32(static_cast<uint32_t>(images[i].size()));
        writer.PutBytes(images[i]);
    }
    writer.EndChunk();
}
