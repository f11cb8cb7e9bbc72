/*
 * Serialises bytecode and the tables that refer back into it. WriteCodeChunk returns the absolute
 * offset of each record's first instruction, the base from which occurrence offsets can be worked
 * out. WriteVariChunk and WriteFuncChunk then store the head of each occurrence list and have
 * LinkChain overwrite operand words at those offsets, so the instructions must already be in the
 * writer. The bytecode version picks the layout at the same threshold in all three, so one
 * container needs one version throughout.
 */
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/chunk_count.h"

#include <limits>

namespace {

// Links the occurrences: every occurrence's operand word becomes distance
// (masked) | top, the last one's distance 0.
void LinkChain(ContainerWriter& writer, const std::string& name, const std::vector<uint32_t>& occurrences,
               uint32_t distanceMask, uint32_t top)
{
    for (size_t i = 0; i < occurrences.size(); ++i) {
        int64_t distance = 0;
        if (i + 1 < occurrences.size()) {
            // Widened to 64 bits so that a next occurrence at a lower offset gives a negative
            // distance instead of wrapping.
            distance = static_cast<int64_t>(occurrences[i + 1]) - static_cast<int64_t>(occurrences[i]);
        }
        // Half the mask is the largest positive signed distance the field can hold. For 0x0FFFFFFF
        // that is 134217727, so distances from -134217728 to 134217727 pass and others throw.
        const int64_t limit = static_cast<int64_t>(distanceMask >> 1);
        if (distance > limit || distance < -limit - 1) {
            throw ContainerWriterError("occurrences of \"" + name + "\" are too far apart for their chain");
        }
        // With mask 0x0FFFFFFF and top 0xA0000000, occurrences at 100 and 160 give the first one
        // 0xA000003C. A distance of -8 gives 0xAFFFFFF8: the mask cuts the sign extension so that
        // it can't spill into the top bits.
        const uint32_t word = (static_cast<uint32_t>(distance) & distanceMask) | (top & ~distanceMask);
        // The whole second word is replaced; nothing of the operand written with the code is
        // merged in.
        writer.PatchU32(occurrences[i] + 4, word);
    }
}

}  // namespace

std::vector<uint32_t> WriteCodeChunk(ContainerWriter& writer, int bytecodeVersion, const std::vector<CodeRecord>& records)
{
    std::vector<uint32_t> starts;
    writer.BeginChunk("CODE");
    const std::vector<Label> entries = writer.PutPointerList(ChunkCountOf(records.size(), "CODE"), "code entry");
    if (bytecodeVersion < kCodeNewLayoutVersion) {
        for (size_t i = 0; i < records.size(); ++i) {
            writer.DefineLabel(entries[i]);
            writer.PutStringRef(records[i].name);
            // The length is in bytes, so three words are stored as 12.
            writer.PutU32(ChunkCountOf(records[i].words.size() * 4, "code entry"));
            // Taken after the name and length, so it marks the first instruction and not the
            // entry.
            starts.push_back(static_cast<uint32_t>(writer.Position()));
            for (const uint32_t word : records[i].words) writer.PutU32(word);
        }
    } else {
        const size_t block = writer.Position();
        for (const CodeRecord& record : records) {
            // A record without words gets the same start as the record after it.
            starts.push_back(static_cast<uint32_t>(writer.Position()));
            for (const uint32_t word : record.words) writer.PutU32(word);
        }
        for (size_t i = 0; i < records.size(); ++i) {
            writer.DefineLabel(entries[i]);
            writer.PutStringRef(records[i].name);
            writer.PutU32(ChunkCountOf(records[i].words.size() * 4, "code entry"));
            writer.PutU16(records[i].localsCount);
            writer.PutU16(records[i].argumentWord);
            // Position() is read before the field is appended, so it is this field's own offset.
            // With the block at 1000 and records of 3 and 2 words, the entries begin at 1020 and
            // this field of the first lies at 1032, giving 1000 - 1032 = -32. It is negative
            // because the instructions come first.
            writer.PutI32(static_cast<int32_t>(static_cast<int64_t>(starts[i]) - static_cast<int64_t>(writer.Position())));
            writer.PutU32(static_cast<uint32_t>(starts[i] - block));
        }
    }
    writer.EndChunk();
    return starts;
}

void WriteVariChunk(ContainerWriter& writer, int bytecodeVersion, const VariablesChunk& variables)
{
    const bool newLayout = bytecodeVersion >= kCodeNewLayoutVersion;
    writer.BeginChunk("VARI");
    if (newLayout) {
        // These three totals are the caller's and are not compared with the records. Neither
        // layout stores the number of entries itself.
        writer.PutU32(variables.globalCount);
        writer.PutU32(variables.instanceCount);
        writer.PutU32(variables.localCount);
    }
    for (const VariableRecord& variable : variables.variables) {
        writer.PutStringRef(variable.name);
        if (newLayout) {
            writer.PutI32(variable.kind);
            writer.PutI32(variable.index);
        }
        writer.PutU32(ChunkCountOf(variable.occurrences.size(), "occurrence list"));
        writer.PutU32(variable.occurrences.empty() ? 0 : variable.occurrences.front());
    }
    writer.EndChunk();
    for (const VariableRecord& variable : variables.variables) {
        // The mask also decides how much of operandTopBits survives: four bits in the new layout,
        // but three in the old one, where bit 28 belongs to the distance.
        LinkChain(writer, variable.name, variable.occurrences, newLayout ? 0x0FFFFFFFu : 0x1FFFFFFFu,
                  variable.operandTopBits);
    }
}

void WriteFuncChunk(ContainerWriter& writer, int bytecodeVersion, const FunctionsChunk& functions)
{
    const bool newLayout = bytecodeVersion >= kCodeNewLayoutVersion;
    writer.BeginChunk("FUNC");
    if (newLayout) writer.PutU32(ChunkCountOf(functions.functions.size(), "FUNC"));
    for (const FunctionRecord& function : functions.functions) {
        writer.PutStringRef(function.name);
        writer.PutU32(ChunkCountOf(function.occurrences.size(), "occurrence list"));
        writer.PutU32(function.occurrences.empty() ? 0 : function.occurrences.front());
    }
    // Below the new layout any locals given are left out without an error.
    if (newLayout) {
        writer.PutU32(ChunkCountOf(functions.locals.size(), "locals section"));
        for (const CodeLocals& record : functions.locals) {
            writer.PutU32(ChunkCountOf(record.names.size(), "locals record"));
            writer.PutStringRef(record.codeName);
            for (size_t j = 0; j < record.names.size(); ++j) {
                writer.PutU32(static_cast<uint32_t>(j));
                writer.PutStringRef(record.names[j]);
            }
        }
    }
    writer.EndChunk();
    for (const FunctionRecord& function : functions.functions) {
        // A full mask leaves no room for top bits, so the distance may span the whole signed
        // 32-bit range.
        LinkChain(writer, function.name, function.occurrences, 0xFFFFFFFFu, 0);
    }
}

// Writes a flat list in the order given; an empty span still produces a chunk, holding a count of
// 0.
void WriteGlobChunk(ContainerWriter& writer, std::span<const uint32_t> codeIndices)
{
    writer.BeginChunk("GLOB");
    writer.PutU32(ChunkCountOf(codeIndices.size(), "GLOB"));
    for (const uint32_t index : codeIndices) writer.PutU32(index);
    writer.EndChunk();
}
