/*
 * Builds a complete container with two chunks, DBGI for offset pairs and SCPT for source texts,
 * both indexed like the input vector. Each chunk is written in two passes: first the count and a
 * table with a label or 0 per record, then the data of the records that have some, defining those
 * labels. The texts are stored inline rather than as string references, so Finish asks for no STRG
 * chunk.
 */
#include "tools/container_writer/debug_chunks.h"

#include "tools/container_writer/container_writer.h"

std::vector<uint8_t> BuildDebugFile(const std::vector<DebugCodeRecord>& codes)
{
    ContainerWriter writer;

    writer.BeginChunk("DBGI");
    writer.PutU32(static_cast<uint32_t>(codes.size()));
    std::vector<Label> pairLists;
    for (const DebugCodeRecord& code : codes) {
        if (code.pairs.empty()) {
            writer.PutU32(0);
            // An unused default label keeps pairLists[i] in step with codes[i]; the second loop
            // skips the same records and never defines it.
            pairLists.emplace_back();
        } else {
            pairLists.push_back(writer.NewLabel("pairs"));
            writer.PutOffsetTo(pairLists.back());
        }
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        if (codes[i].pairs.empty()) continue;
        writer.DefineLabel(pairLists[i]);
        writer.PutU32(static_cast<uint32_t>(codes[i].pairs.size()));
        for (const auto& [offset, position] : codes[i].pairs) {
            writer.PutI32(offset);
            writer.PutI32(position);
        }
    }
    writer.EndChunk();

    writer.BeginChunk("SCPT");
    writer.PutU32(static_cast<uint32_t>(codes.size()));
    std::vector<Label> texts;
    for (const DebugCodeRecord& code : codes) {
        if (!code.source) {
            writer.PutU32(0);
            texts.emplace_back();
        } else {
            texts.push_back(writer.NewLabel("source"));
            writer.PutOffsetTo(texts.back());
        }
    }
    for (size_t i = 0; i < codes.size(); ++i) {
        if (!codes[i].source) continue;
        const std::string& text = *codes[i].source;
        writer.PutU32(static_cast<uint32_t>(text.size()));
        // Defined after the length, so the table points at the first text byte and a reader finds
        // the length four bytes before it.
        writer.DefineLabel(texts[i]);
        writer.PutBytes({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        writer.PutU8(0);
        // Keeps the next length field on a multiple of 4: five text bytes and the 0 byte make 6,
        // so two zeros follow.
        writer.AlignTo(4);
    }
    writer.EndChunk();

    return writer.Finish();
}
