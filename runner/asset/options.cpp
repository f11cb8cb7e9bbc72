/*
 * Parses the OPTN and LANG chunks into two process-wide records, the options and the language
 * table. Both loaders read through a ChunkReader, build their result in a local object and move it
 * into the global only once the whole chunk has parsed, so an early return leaves the earlier
 * values in place. Option_Load starts from a copy of the current options, which is why Option_Init
 * has to set the defaults first. After the move it passes the values on to the window, collision
 * and frame timing code.
 */
#include "runner/asset/options.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "runner/core/byte_reader.h"
#include "runner/core/command_line.h"
#include "runner/core/game_data.h"
#include "runner/core/frame_clock.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/window_proc.h"
#include "runner/object/object.h"

namespace {

GameOptions g_Options;
LanguageTable g_Languages;

// Options on before the chunk is read: show cursor, Alt+Enter and the stored
// options of old offsets 64..80, 92 and 116.
constexpr uint32_t kDefaultFlags = OPTION_SHOW_CURSOR | OPTION_ALT_ENTER_FULLSCREEN | 0x400 | 0x800 | 0x1000 |
                                   0x2000 | 0x4000 | 0x10000 | 0x40000;
// Bit 0x80000 of the new layout's flag word is not an option.
constexpr uint32_t kUnreadFlagBits = 0x80000;
// The old layout's option of offset 136, taken from this bytecode version on.
constexpr uint32_t kOldFlag136 = 0x800000;
constexpr uint8_t kOldFlag136Version = 5;

// The old layout: the byte offset of each option word that is a flag bit.
struct OldFlagWord {
    uint32_t offset;
    uint32_t bit;
};
// A nonzero word at the offset sets the bit: one at offset 16 sets 0x10, show cursor. Offsets
// missing here are either read through kOldWordOffsets, such as 20 for the scale, or not read at
// all.
constexpr OldFlagWord kOldFlagWords[] = {
    {0, 0x1},       {4, 0x2},       {8, 0x4},        {12, 0x8},       {16, 0x10},     {24, 0x20},
    {28, 0x40},     {36, 0x80},     {52, 0x100},     {60, 0x200},     {64, 0x400},    {68, 0x800},
    {72, 0x1000},   {76, 0x2000},   {80, 0x4000},    {88, 0x8000},    {92, 0x10000},  {108, 0x20000},
    {116, 0x40000}, {124, 0x100000}, {128, 0x200000}, {132, 0x400000}, {136, kOldFlag136},
};

// Where each layout keeps the option words both layouts have.
struct OptionWordOffsets {
    uint32_t scale, windowColour, colourDepth, resolution, frequency, word36, word40, containerOffset, flag56;
};
// The values are matched to the fields by position, so both rows must follow the order of
// OptionWordOffsets. Each offset must also lie inside its layout's header size, since ReadWords
// does not check its reads.
constexpr OptionWordOffsets kNewWordOffsets = {16, 20, 24, 28, 32, 36, 40, 52, 56};
constexpr OptionWordOffsets kOldWordOffsets = {20, 32, 40, 44, 48, 56, 84, 104, 112};

constexpr uint32_t kNewHeaderSize = 64;    // words up to the constant count, then the constants
// The count is the last word of the 64-byte header, so the first constant's name reference is at
// 64. The old layout does the same with 140 and 144.
constexpr uint32_t kNewConstantCount = 60;
constexpr uint32_t kOldHeaderSize = 144;
constexpr uint32_t kOldConstantCount = 140;
constexpr uint32_t kLangHeaderSize = 12;

std::string Hex(uint64_t value)
{
    // The longest result is "0x", 16 digits and the ending 0, 19 characters in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Bounds-checked reads of one chunk of the container.
class ChunkReader {
public:
    ChunkReader(std::span<const uint8_t> container, uint32_t offset, uint32_t length, const char* tag)
        : m_container(container), m_offset(offset), m_length(length), m_tag(tag)
    {
    }

    // The subtraction is reached only when the offset is inside, so it cannot wrap, as adding
    // offset and length in 32 bits could. With 100 bytes, offset 90 and length 20, the test is 20
    // <= 10 and fails.
    bool InsideContainer() const { return m_offset <= m_container.size() && m_length <= m_container.size() - m_offset; }
    uint32_t Length() const { return m_length; }

    // Here the position counts from the chunk's start and the read may not leave the chunk,
    // whereas Text takes an offset into the whole container.
    bool U32(uint64_t at, uint32_t& out) const
    {
        return InsideContainer() && ByteReader(m_container.subspan(m_offset, m_length)).U32(at, out);
    }

    // A text of the container: the bytes at offset, their u32 length just
    // before them and a 0 byte just after.
    bool Text(uint32_t offset, std::string& out) const
    {
        const ByteReader container(m_container);
        uint32_t length = 0;
        // An offset below 4 has no room for the length word before it, and offset - 4 would wrap.
        if (offset < 4 || !container.U32(offset - 4, length)) return false;
        // The sum is made in 64 bits so that a length of 0xFFFFFFFF does not become 0. A text of
        // length 5 at offset 104 has its length at 100 and needs bytes 104 to 109, the last being
        // 0; the range check must come before that byte is read.
        if (!container.Has(offset, uint64_t{length} + 1) || m_container[offset + length] != 0) return false;
        out.assign(reinterpret_cast<const char*>(m_container.data() + offset), length);
        return true;
    }

    // "chunk OPTN at offset 0x...: what", the offset being the container's.
    std::string Error(uint64_t at, std::string_view what) const
    {
        std::string message = std::string("chunk ") + m_tag + " at offset " + Hex(m_offset + at) + ": ";
        message.append(what);
        return message;
    }

private:
    std::span<const uint8_t> m_container;
    uint32_t m_offset;
    uint32_t m_length;
    const char* m_tag;
};

bool Fail(std::string* error, std::string message)
{
    // Callers may pass no error string; they return this function's false directly as their own
    // result.
    if (error != nullptr) *error = std::move(message);
    return false;
}

// atoi: blanks, a sign, decimal digits up to the first other character; a
// value beyond 32 bits saturates.
int32_t ParseDecimal(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping just past 2^31 keeps the 64-bit value from overflowing on long digit strings,
        // while 2147483648 itself still passes, so that "-2147483648" comes out exact.
        // "3000000000" stops here and becomes INT32_MAX below.
        if (value > int64_t{INT32_MAX} + 1) break;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// strtoul with base 0 as a 32-bit C library reads it: 0x for hexadecimal, a
// leading 0 for octal, else decimal; a minus sign negates modulo 2^32; a value
// beyond 32 bits gives 0xFFFFFFFF.
uint32_t ParseUnsigned(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // The prefix counts only with a hexadecimal digit after it: "0xFF" gives 255, but "0x" alone
    // falls to the octal branch, reads the 0 and stops at the x, giving 0.
    const bool hexPrefix = i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    if (hexPrefix) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == '0') {
        // The leading 0 is not skipped, as it adds nothing as a digit. "017" gives 15, and "08"
        // gives 0 because 8 is no octal digit.
        base = 8;
    }
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0 || digit >= base) break;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // Returns before the sign is applied, so a magnitude that is too large gives 0xFFFFFFFF
        // with or without a minus. The early exit also keeps the 64-bit value from wrapping.
        if (value > UINT32_MAX) return UINT32_MAX;
    }
    const uint32_t magnitude = static_cast<uint32_t>(value);
    // "-1" gives 0xFFFFFFFF.
    return negative ? 0u - magnitude : magnitude;
}

// Reads the constant list {u32 count, count x {name, value}} at offset `at`.
bool ReadConstants(const ChunkReader& reader, uint32_t at, std::vector<std::pair<std::string, std::string>>& out,
                   std::string* error)
{
    uint32_t count = 0;
    if (!reader.U32(at, count)) return Fail(error, reader.Error(at, "the constant count lies past the chunk's end"));
    const uint64_t first = uint64_t{at} + 4;
    // Dividing the space left avoids a product that could overflow, and the successful read of the
    // count shows that Length() is at least first. In a chunk of 80 bytes with the count at 60, 16
    // bytes remain, enough for 2 constants. The check also bounds the reserve below.
    if (count > (reader.Length() - first) / 8) {
        return Fail(error, reader.Error(at, std::to_string(count) + " constants do not fit in the " +
                                                std::to_string(reader.Length() - first) + " bytes after the count"));
    }
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t field = first + uint64_t{i} * 8;
        uint32_t nameOffset = 0;
        uint32_t valueOffset = 0;
        // The results of these two reads can be ignored because the count check has already shown
        // that every pair lies inside the chunk.
        reader.U32(field, nameOffset);
        reader.U32(field + 4, valueOffset);
        std::string name;
        std::string value;
        if (!reader.Text(nameOffset, name)) {
            return Fail(error, reader.Error(field, "the name of constant " + std::to_string(i) + " (" +
                                                       Hex(nameOffset) + ") is not a text of the game data"));
        }
        if (!reader.Text(valueOffset, value)) {
            return Fail(error, reader.Error(field + 4, "the value of constant \"" + name + "\" (" + Hex(valueOffset) +
                                                           ") is not a text of the game data"));
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    return true;
}

// The words both layouts have; the caller has checked that the chunk holds them.
void ReadWords(const ChunkReader& reader, const OptionWordOffsets& at, GameOptions& options)
{
    uint32_t word = 0;
    reader.U32(at.scale, word);
    options.scale = static_cast<int32_t>(word);
    reader.U32(at.windowColour, options.windowColour);
    reader.U32(at.colourDepth, options.colourDepth);
    reader.U32(at.resolution, options.resolution);
    reader.U32(at.frequency, options.frequency);
    reader.U32(at.word36, options.storedWord36);
    reader.U32(at.word40, options.storedWord40);
    reader.U32(at.containerOffset, options.containerOffset);
    reader.U32(at.flag56, word);
    options.storedFlag56 = word != 0;
}

bool ReadNewLayout(const ChunkReader& reader, GameOptions& options, std::string* error)
{
    // This check covers each fixed offset read below, so those reads need no tests of their own.
    // The constant count at 60 is inside too, but the constants after it are checked in
    // ReadConstants.
    if (reader.Length() < kNewHeaderSize) {
        return Fail(error, reader.Error(0, "the options need " + std::to_string(kNewHeaderSize) +
                                               " bytes, the chunk has " + std::to_string(reader.Length())));
    }
    uint32_t word = 0;
    reader.U32(8, word);
    options.flags = word & ~kUnreadFlagBits;
    ReadWords(reader, kNewWordOffsets, options);
    return true;
}

bool ReadOldLayout(const ChunkReader& reader, GameOptions& options, std::string* error)
{
    if (reader.Length() < kOldHeaderSize) {
        return Fail(error, reader.Error(0, "the old-layout options need " + std::to_string(kOldHeaderSize) +
                                               " bytes, the chunk has " + std::to_string(reader.Length())));
    }
    const bool takes136 = GameData_Get().header.bytecodeVersion >= kOldFlag136Version;
    // Options the old layout has no word for (0x1000000 and up) start off; the
    // two collision options keep their defaults.
    options.flags &= OPTION_FAST_COLLISION | OPTION_BOUNDING_BOX_COMPATIBILITY;
    for (const OldFlagWord& flag : kOldFlagWords) {
        if (flag.bit == kOldFlag136 && !takes136) continue;
        uint32_t word = 0;
        reader.U32(flag.offset, word);
        // The mask above cleared every bit the table can set, so a zero word turns its option off
        // even where the default was on.
        if (word != 0) options.flags |= flag.bit;
    }
    ReadWords(reader, kOldWordOffsets, options);
    return true;
}

}  // namespace

const GameOptions& Option_Get() { return g_Options; }

void Option_Init()
{
    g_Options = GameOptions{};
    g_Options.flags = kDefaultFlags;
    // Kept in step with kDefaultFlags, which leaves OPTION_FAST_COLLISION off.
    g_UseCollisionTree = false;
    Runner_Switches().showErrors = true;
}

bool Option_Load(std::span<const uint8_t> container, uint32_t chunkOffset, uint32_t chunkLength, std::string* error)
{
    // Cleared first because an empty text next to a false result has a meaning of its own: the
    // layout version was a different one.
    if (error != nullptr) error->clear();
    const ChunkReader reader(container, chunkOffset, chunkLength, "OPTN");
    if (!reader.InsideContainer()) {
        return Fail(error, reader.Error(0, "the chunk's " + std::to_string(chunkLength) +
                                               " bytes run past the end of the game data"));
    }
    uint32_t marker = 0;
    if (!reader.U32(0, marker)) return Fail(error, reader.Error(0, "the chunk is too short to hold any option"));

    // The copy carries the present flags into ReadOldLayout, which keeps the two collision bits
    // from it, and takes all changes until the chunk has been accepted.
    GameOptions options = g_Options;
    uint32_t constantsAt = kOldConstantCount;
    // The sign bit of the first word picks the layout: 0xFFFFFFFF means new. In the old layout the
    // same word is the full screen option, so 0 or 1 there leads to ReadOldLayout.
    if (static_cast<int32_t>(marker) < 0) {
        uint32_t version = 0;
        if (!reader.U32(4, version)) {
            return Fail(error, reader.Error(4, "the layout version lies past the chunk's end"));
        }
        if (version != OPTION_LAYOUT_VERSION) return false;
        if (!ReadNewLayout(reader, options, error)) return false;
        constantsAt = kNewConstantCount;
    } else if (!ReadOldLayout(reader, options, error)) {
        return false;
    }

    std::vector<std::pair<std::string, std::string>> constants;
    if (!ReadConstants(reader, constantsAt, constants, error)) return false;
    // The copy may still hold what an earlier load found; without these resets a constant missing
    // from this chunk would keep its old value.
    options.constantNames.clear();
    options.constantValues.clear();
    options.versionMajor.reset();
    options.versionMinor.reset();
    options.sleepMargin.reset();
    options.drawColour.reset();
    for (auto& [name, value] : constants) {
        if (name == "@@SleepMargin") {
            options.sleepMargin = ParseDecimal(value);
            // Skips the push below, which keeps this name out of the constant lists. If a name
            // occurs twice, the later value replaces the parsed one.
            continue;
        }
        if (name == "@@DrawColour") {
            options.drawColour = ParseUnsigned(value);
            continue;
        }
        // The version constants are parsed and also stay in the lists, so this has to come before
        // value is moved away.
        if (name == "VersionMajor") options.versionMajor = ParseDecimal(value);
        if (name == "VersionMinor") options.versionMinor = ParseDecimal(value);
        options.constantNames.push_back(std::move(name));
        options.constantValues.push_back(std::move(value));
    }
    // Has to follow the layout read, which sets the flags, and precede the move into g_Options, so
    // that readers never see full screen on under this switch.
    if (Runner_Switches().inAWindow) options.flags &= ~OPTION_FULLSCREEN;

    g_Options = std::move(options);
    // The collision code reads the option through the runner's flag.
    g_UseCollisionTree = g_Options.Has(OPTION_FAST_COLLISION);
    GR_Window_SetColour(g_Options.windowColour);
    GR_Window_SetShowCursor(g_Options.Has(OPTION_SHOW_CURSOR));
    GR_Window_SetAllowFullscreenSwitch(g_Options.Has(OPTION_ALT_ENTER_FULLSCREEN));
    // Without the constant, g_SleepMargin keeps the value it had.
    if (g_Options.sleepMargin) g_SleepMargin = *g_Options.sleepMargin;
    return true;
}

const LanguageTable& Language_Get() { return g_Languages; }

void Language_Init() { g_Languages = LanguageTable{}; }

bool Language_Load(std::span<const uint8_t> container, uint32_t chunkOffset, uint32_t chunkLength, std::string* error)
{
    if (error != nullptr) error->clear();
    const ChunkReader reader(container, chunkOffset, chunkLength, "LANG");
    if (!reader.InsideContainer()) {
        return Fail(error, reader.Error(0, "the chunk's " + std::to_string(chunkLength) +
                                               " bytes run past the end of the game data"));
    }
    uint32_t languageCount = 0;
    uint32_t entryCount = 0;
    // A successful read at 8 proves that the chunk has at least 12 bytes, so the subtraction of
    // the header size below cannot wrap.
    if (!reader.U32(4, languageCount) || !reader.U32(8, entryCount)) {
        return Fail(error, reader.Error(0, "the chunk is too short for its two counts"));
    }
    // Sizes in 64 bits, each count checked against what is left before it is
    // multiplied, so no product can wrap.
    const uint64_t afterHeader = reader.Length() - kLangHeaderSize;
    if (entryCount > afterHeader / 4) {
        return Fail(error, reader.Error(8, std::to_string(entryCount) + " entry names do not fit in the chunk"));
    }
    // The entry names come first, then one record per language: name, region and one text
    // reference per entry. With 3 entries and 2 languages the names start at 12, the records at
    // 24, each takes 20 bytes, and the chunk needs at least 64.
    const uint64_t recordsAt = kLangHeaderSize + uint64_t{entryCount} * 4;
    const uint64_t recordSize = 8 + uint64_t{entryCount} * 4;
    // The entry check above keeps recordsAt within the chunk, and recordSize is at least 8, so
    // neither the subtraction nor the division can go wrong.
    if (languageCount > (reader.Length() - recordsAt) / recordSize) {
        return Fail(error, reader.Error(4, std::to_string(languageCount) + " languages of " +
                                               std::to_string(entryCount) + " texts do not fit in the chunk"));
    }

    // A reference of 0 is an empty text; any other must be a text of the container.
    auto readText = [&](uint64_t field, const char* what, std::string& out) {
        uint32_t offset = 0;
        reader.U32(field, offset);
        // For a reference of 0 the output is left untouched; it is empty because callers pass
        // strings that have just been created.
        if (offset == 0 || reader.Text(offset, out)) return true;
        return Fail(error,
                    reader.Error(field, std::string(what) + " (" + Hex(offset) + ") is not a text of the game data"));
    };

    LanguageTable table;
    // If either count is 0 the table stays empty with current at -1, even when the chunk does list
    // names or languages.
    if (languageCount > 0 && entryCount > 0) {
        table.entryNames.resize(entryCount);
        for (uint32_t e = 0; e < entryCount; ++e) {
            const std::string what = "the name of entry " + std::to_string(e);
            if (!readText(kLangHeaderSize + uint64_t{e} * 4, what.c_str(), table.entryNames[e])) return false;
        }
        table.languages.resize(languageCount);
        for (uint32_t l = 0; l < languageCount; ++l) {
            GameLanguage& record = table.languages[l];
            const uint64_t at = recordsAt + uint64_t{l} * recordSize;
            const std::string language = "language " + std::to_string(l);
            if (!readText(at, ("the name of " + language).c_str(), record.name)) return false;
            if (!readText(at + 4, ("the region of " + language).c_str(), record.region)) return false;
            record.textOffsets.resize(entryCount);
            for (uint32_t e = 0; e < entryCount; ++e) {
                // With 3 entries, text 1 of language 1 has its record at 24 + 20 = 44 and its
                // reference at 44 + 8 + 4 = 56.
                const uint64_t field = at + 8 + uint64_t{e} * 4;
                // The text is read only to check the reference and then dropped; the table keeps
                // its container offset, so using it later needs the same container.
                std::string text;
                const std::string what = "text " + std::to_string(e) + " of " + language;
                if (!readText(field, what.c_str(), text)) return false;
                reader.U32(field, record.textOffsets[e]);
            }
        }
        table.current = 0;
    }
    // Replaces the whole table at once, including the case of an empty one.
    g_Languages = std::move(table);
    return true;
}
