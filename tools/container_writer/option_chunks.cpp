/*
 * Serialises the two option layouts and the language table. Both option writers emit a fixed run
 * of words and end with the same constant list from PutConstants, while WriteLangChunk checks its
 * table's shape before it opens a chunk. Counts go through OptionCountOf, so one that doesn't fit
 * in 32 bits throws instead of being cut short.
 */
#include "tools/container_writer/option_chunks.h"

namespace {

// The text in what leads the message, hence the colon callers put in it: "languages: too many for
// a u32 count".
uint32_t OptionCountOf(size_t size, const char* what)
{
    if (size > std::numeric_limits<uint32_t>::max()) {
        throw ContainerWriterError(std::string(what) + " too many for a u32 count");
    }
    return static_cast<uint32_t>(size);
}

// Values are text references just like names, so each constant takes 8 bytes.
void PutConstants(ContainerWriter& writer, const std::vector<OptionConstant>& constants)
{
    writer.PutU32(OptionCountOf(constants.size(), "option constants:"));
    for (const OptionConstant& constant : constants) {
        writer.PutStringRef(constant.name);
        writer.PutStringRef(constant.value);
    }
}

}  // namespace

void OldOptionsChunk::SetWord(uint32_t byteOffset, uint32_t value)
{
    // Byte offset 8 selects words[2]; 6 is refused as it falls inside a word, and so is kWordCount
    // * 4, the first offset past the end.
    if (byteOffset % 4 != 0 || byteOffset / 4 >= kWordCount) {
        throw ContainerWriterError("old options have no word at byte offset " + std::to_string(byteOffset));
    }
    words[byteOffset / 4] = value;
}

// The fixed part is fifteen 4-byte fields, so the constant count lands at byte 60. Members with a
// number in their name sit at that byte offset, which holds only while the order here is kept.
void WriteOptnChunk(ContainerWriter& writer, const OptionsChunk& options)
{
    writer.BeginChunk("OPTN");
    writer.PutI32(options.marker);
    writer.PutU32(options.layoutVersion);
    writer.PutU32(options.flags);
    writer.PutU32(options.unread12);
    writer.PutI32(options.scale);
    writer.PutU32(options.windowColour);
    writer.PutU32(options.colourDepth);
    writer.PutU32(options.resolution);
    writer.PutU32(options.frequency);
    writer.PutU32(options.stored36);
    writer.PutU32(options.stored40);
    writer.PutU32(options.unread44);
    writer.PutU32(options.unread48);
    writer.PutU32(options.containerOffset);
    writer.PutU32(options.storedFlag56);
    PutConstants(writer, options.constants);
    writer.EndChunk();
}

void WriteOldOptnChunk(ContainerWriter& writer, const OldOptionsChunk& options)
{
    writer.BeginChunk("OPTN");
    for (const uint32_t word : options.words) writer.PutU32(word);
    PutConstants(writer, options.constants);
    writer.EndChunk();
}

void WriteLangChunk(ContainerWriter& writer, const LanguageChunk& languages)
{
    const size_t entryCount = languages.entryNames.size();
    // Checked first so that a mismatch throws before any byte of the chunk is written.
    for (const LanguageRecord& language : languages.languages) {
        if (language.texts.size() != entryCount) {
            throw ContainerWriterError("language \"" + language.name + "\" has " + std::to_string(language.texts.size()) +
                                       " texts for " + std::to_string(entryCount) + " entries");
        }
    }
    writer.BeginChunk("LANG");
    writer.PutU32(languages.unread0);
    writer.PutU32(OptionCountOf(languages.languages.size(), "languages:"));
    writer.PutU32(OptionCountOf(entryCount, "language entries:"));
    for (const std::string& name : languages.entryNames) writer.PutStringRef(name);
    for (const LanguageRecord& language : languages.languages) {
        writer.PutStringRef(language.name);
        writer.PutStringRef(language.region);
        // Texts are matched to entry names by position alone. With 3 entries each language is 5
        // references, 20 bytes, and one text too few would shift every language after it.
        for (const std::string& text : language.texts) writer.PutStringRef(text);
    }
    writer.EndChunk();
}
