// The container loader. Every read goes through Reader, whose accessors
// answer false instead of reading outside the container, and every failure
// is built by Malformed, which names the chunk and the container offset.
// Chunks are listed once (ListChunks) before either pass uses them, so both
// passes work on chunks already known to lie inside the container.

#include "runner/engine/container_loader.h"

#include "runner/particle/particle.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>

#include "platform/dialogs.h"
#include "platform/file_dialogs.h"
#include "runner/asset/asset_chunks.h"
#include "runner/asset/font.h"
#include "runner/asset/shader_asset.h"
#include "runner/asset/background.h"
#include "runner/audio/audio.h"
#include "runner/asset/object_table.h"
#include "runner/asset/options.h"
#include "runner/asset/path.h"
#include "runner/asset/script_table.h"
#include "runner/asset/sprite.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/byte_reader.h"
#include "runner/room/room_table.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/extension/extension.h"
#include "runner/engine/function_groups.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_table.h"
#include "runner/script/function_table.h"
#include "runner/script/variable_registry.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_global.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/bytecode_verifier.h"

namespace {

// The size word of the FORM header leaves out these 8 bytes (four for the tag, four for the size
// itself), so a container of 100 bytes must store 92.
constexpr size_t kFormHeaderSize = 8;
constexpr size_t kChunkHeaderSize = 8;
// From this bytecode version on, code entries have 20-byte headers with a relative pointer, VARI
// has a header and 20-byte entries, FUNC starts with a count, and variable chains use 28-bit
// distances. Below it, code headers take 8 bytes, both tables are bare 12-byte entries, and the
// distance has 29 bits.
constexpr int kNewLayoutVersion = 15;
constexpr int kVariableKindAny = -6;
constexpr int kVariableKindInstance = -1;
constexpr int kArgumentsIndex = 10000000;

// ResetGameData and Runner_UnloadGame assign a fresh value to the object instead of replacing it,
// so this reference stays bound for the whole run.
GameData& g_GameData = GameData_Get();

// All three offsets count from the start of the bytes that ListChunks was given, not from the
// chunk, so they can be passed to a Reader or added to the data pointer directly.
struct Chunk {
    char tag[5] = {};
    uint32_t start = 0;   // offset of the tag
    uint32_t data = 0;    // offset of the data
    uint32_t length = 0;  // length of the data

    // One past the last data byte. For container chunks the 32-bit sum cannot wrap, because
    // Runner_ScanHeaders refuses anything longer than 32 bits can count and ListChunks has checked
    // that the data lies inside.
    uint32_t End() const { return data + length; }
};

std::string Hex(uint64_t value)
{
    // The longest result is "0x", sixteen digits and the closing 0, 19 bytes in all, so nothing is
    // cut off.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

// Both overloads end here and give the form "Malformed game data: chunk VARI at offset 0x1f4:
// ...". RunInstalled recognises errors that already carry the "chunk TAG at offset " part, so a
// change of wording here has to be made there too.
LoadResult Malformed(std::string_view where, uint64_t offset, std::string_view what)
{
    std::string message = "Malformed game data: ";
    message.append(where).append(" at offset ").append(Hex(offset)).append(": ").append(what);
    return LoadResult::Failure(std::move(message));
}

LoadResult Malformed(const Chunk& chunk, uint64_t offset, std::string_view what)
{
    return Malformed(std::string("chunk ") + chunk.tag, offset, what);
}

// The text goes through "%.*s" with its length because a string_view need not end in a 0 byte, and
// because a % in a file or variable name must not be taken for a conversion.
void StartupLog(std::string_view line)
{
    if (StartupConsole != nullptr) StartupConsole->Output("%.*s", static_cast<int>(line.size()), line.data());
}

void DebugLog(std::string_view line)
{
    if (DebugConsole != nullptr) DebugConsole->Output("%.*s", static_cast<int>(line.size()), line.data());
}

void OutputLog(std::string_view line)
{
    if (OutputConsole != nullptr) OutputConsole->Output("%.*s", static_cast<int>(line.size()), line.data());
}

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    // Longer results are cut to 511 characters, which can happen with long paths or names. The
    // arguments go straight to snprintf, so strings must be passed as C strings and integers in
    // the type the format names.
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

using Reader = GameDataReader;

Reader ContainerReader() { return GameData_Reader(); }

// Writes the low byte first, one byte at a time, so the offset needs no alignment. There is no
// bounds check here: WalkChain has already tested the 8 bytes of the instruction, whose last 4 are
// the word written.
void Poke32(uint64_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) g_GameData.container[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Lists the chunks in file order. The size field must match the container and
// every chunk must lie inside it.
LoadResult ListChunks(const Reader& reader, std::vector<Chunk>& chunks, std::string_view what)
{
    chunks.clear();
    uint32_t formSize = 0;
    // The size word stands at offset 4, after the tag. The tag itself is not examined here;
    // Runner_ScanHeaders records separately whether it is FORM or MROF.
    if (!reader.U32(4, formSize)) {
        return Malformed(what, 0, "only " + std::to_string(reader.Size()) + " bytes, too short for the FORM header");
    }
    // The sum is taken in 64 bits, so a stored size near the 32-bit limit cannot wrap round to a
    // small number and match a short file.
    if (uint64_t{formSize} + kFormHeaderSize != reader.Size()) {
        return Malformed(what, 4, "the FORM header gives a size of " + std::to_string(formSize) + " (" +
                                      std::to_string(uint64_t{formSize} + kFormHeaderSize) + " bytes in all) but it is " +
                                      std::to_string(reader.Size()) + " bytes long");
    }
    uint64_t at = kFormHeaderSize;
    while (at < reader.Size()) {
        Chunk chunk;
        uint32_t length = 0;
        // Chunks follow each other without gaps, so 1 to 7 bytes left over after the last chunk
        // are an error and not padding.
        if (!reader.Has(at, kChunkHeaderSize) || !reader.U32(at + 4, length)) {
            return Malformed(what, at, "a chunk header is cut short by the end of the data");
        }
        for (int i = 0; i < 4; ++i) {
            uint8_t c = 0;
            reader.U8(at + i, c);
            // The tag is printed in logs and error messages, so bytes outside printable ASCII
            // become '?'. The raw bytes remain in the container, where TagValue reads them.
            chunk.tag[i] = (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        }
        chunk.start = static_cast<uint32_t>(at);
        chunk.data = static_cast<uint32_t>(at + kChunkHeaderSize);
        chunk.length = length;
        if (!reader.Has(chunk.data, length)) {
            return Malformed(std::string("chunk ") + chunk.tag, at,
                             "its length " + std::to_string(length) + " runs past the end of the data (" +
                                 std::to_string(reader.Size()) + " bytes)");
        }
        chunks.push_back(chunk);
        // A chunk at 8 with length 20 has its data at 16, so the next header is expected at 36.
        // Each step moves on by at least the 8 header bytes, so the loop ends even on a run of
        // empty chunks.
        at = uint64_t{chunk.data} + length;
    }
    return LoadResult::Success();
}

// A u32 count followed by count u32 words must fit the chunk.
LoadResult ReadCountedList(const Reader& reader, const Chunk& chunk, uint32_t& count, uint64_t limit)
{
    // The read alone proves too little: in a chunk shorter than 4 bytes it could succeed on bytes
    // of the next chunk. The length test also keeps the subtraction below from wrapping.
    if (!reader.U32(chunk.data, count) || chunk.length < 4) {
        return Malformed(chunk, chunk.data, "no room for the entry count");
    }
    // Dividing the space instead of multiplying the count avoids overflow. A chunk of 20 bytes has
    // 16 after the count and so holds at most 4 entries. The separate limit serves callers that
    // need the count to fit a narrower type, as TXTR_Load does with int.
    if (uint64_t{count} > (chunk.length - 4) / 4 || count > limit) {
        return Malformed(chunk, chunk.data,
                         "its count of " + std::to_string(count) + " entries is too large for the chunk's " +
                             std::to_string(chunk.length) + " bytes");
    }
    return LoadResult::Success();
}

bool InChunk(const Chunk& chunk, uint64_t at, uint64_t count)
{
    // The middle test must come before the last one, since it keeps End() - at from wrapping. With
    // data at 100 and length 20, at = 116 with count 4 passes and count 5 fails; at = 120 passes
    // only with count 0.
    return at >= chunk.data && at <= chunk.End() && count <= chunk.End() - at;
}

// ---- header ----------------------------------------------------------------

constexpr uint32_t kHeaderRoomCount = 0x80;
// This is also the smallest header length that ParseHeader accepts, since everything before the
// room order lies at fixed offsets.
constexpr uint32_t kHeaderRoomOrder = 0x84;
// Two head words, eight pair words and the game speed: 8 + 32 + 4 = 44 bytes, with the speed at
// offset 40 of the tail.
constexpr uint32_t kIntegrityTailSize = 2 * 4 + 4 * 8 + 4;

// Offset 0 stands for an absent text and gives an empty string, while a nonzero offset that leads
// to no text fails the load. The read of the field is not tested, so the field must lie in the
// fixed part whose length ParseHeader has checked.
LoadResult ReadHeaderText(const Reader& reader, const Chunk& chunk, uint32_t field, std::string& out)
{
    uint32_t offset = 0;
    reader.U32(chunk.data + field, offset);
    if (offset == 0) {
        out.clear();
        return LoadResult::Success();
    }
    const char* text = reader.Text(offset);
    if (text == nullptr) {
        return Malformed(chunk, chunk.data + field, "text offset " + Hex(offset) + " leads to no text of the container");
    }
    out = text;
    return LoadResult::Success();
}

// Integrity values of runtime-version-2 headers: nothing reads them, they
// only have to be derived from the header, its check data and the stored
// pairs. Each is an FNV-1a digest of those words, the pairs in opposite orders.
void DeriveIntegrity(GameHeader& header, const uint32_t head[2], const uint32_t pairs[8])
{
    // Feeds the four bytes of a word into the hash, lowest byte first, so the digest does not
    // depend on the byte order of the machine.
    auto mix = [](uint32_t hash, uint32_t word) {
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * 16777619u;
        return hash;
    };
    uint32_t first = 2166136261u ^ head[0];
    uint32_t second = 2166136261u ^ head[1];
    // The second and third check values are read as 64-bit fields, and only their low 32 bits
    // enter the digest. These fields must be filled in before this runs, which is why ParseHeader
    // calls it last.
    const uint32_t common[] = {header.gameId, header.checkFirst, static_cast<uint32_t>(header.checkSecond),
                               static_cast<uint32_t>(header.checkThird), header.checkFourth, header.checkFifth};
    for (const uint32_t word : common) {
        first = mix(first, word);
        second = mix(second, word);
    }
    for (int i = 0; i < 8; ++i) {
        // The first digest takes the pair words as 0, 1, ... 7 and the second as 7, 6, ... 0.
        first = mix(first, pairs[i]);
        second = mix(second, pairs[7 - i]);
    }
    header.integrity[0] = first;
    header.integrity[1] = second;
}

// Works on the caller's header and touches no global state, so Header_Load can drop a header that
// fails halfway. Fields that the bytecode version does not have yet keep the defaults of
// GameHeader.
LoadResult ParseHeader(const Reader& reader, const Chunk& chunk, GameHeader& header)
{
    header = GameHeader{};
    // This one test covers all the fixed-offset reads below, whose results are therefore ignored.
    // Moving a field beyond 0x84 would need a check of its own.
    if (chunk.length < kHeaderRoomOrder) {
        return Malformed(chunk, chunk.data, "the header needs " + std::to_string(kHeaderRoomOrder) +
                                                " bytes before its room order but has " + std::to_string(chunk.length));
    }
    const uint64_t h = chunk.data;
    reader.U8(h + 0x00, header.debuggerOff);
    reader.U8(h + 0x01, header.bytecodeVersion);
    const int version = header.bytecodeVersion;
    if (LoadResult r = ReadHeaderText(reader, chunk, 0x08, header.configName); !r.ok) return r;
    reader.U32(h + 0x0C, header.lastObjectId);
    reader.U32(h + 0x10, header.lastTileId);
    reader.U32(h + 0x14, header.gameId);
    reader.U64(h + 0x18, header.gameGuid[0]);
    reader.U64(h + 0x20, header.gameGuid[1]);
    if (LoadResult r = ReadHeaderText(reader, chunk, 0x28, header.gameName); !r.ok) return r;
    reader.U32(h + 0x2C, header.majorVersion);
    reader.U32(h + 0x30, header.minorVersion);
    reader.U32(h + 0x34, header.release);
    reader.U32(h + 0x38, header.build);
    // The version tests follow the growth of the header. A header older than version 8 leaves
    // infoFlags at its default, and Header_Load then takes the fullscreen and script-object
    // choices from that default.
    if (version >= 8) {
        reader.U32(h + 0x3C, header.windowWidth);
        reader.U32(h + 0x40, header.windowHeight);
        reader.U32(h + 0x44, header.infoFlags);
    }
    reader.U32(h + 0x48, header.checkFirst);
    reader.U64(h + 0x4C, header.checkSecond);
    reader.U64(h + 0x54, header.checkThird);
    reader.U32(h + 0x5C, header.checkFourth);
    reader.U32(h + 0x60, header.checkFifth);
    if (version >= 10) {
        if (LoadResult r = ReadHeaderText(reader, chunk, 0x64, header.displayName); !r.ok) return r;
    }
    if (version >= 11) reader.U64(h + 0x68, header.targetFlags);
    if (version >= 12) reader.U64(h + 0x70, header.functionGroupFlags);
    if (version >= 13) reader.U32(h + 0x78, header.steamAppId);
    if (version >= 14) reader.U32(h + 0x7C, header.debuggerPort);

    uint32_t roomCount = 0;
    reader.U32(h + kHeaderRoomCount, roomCount);
    // Cannot wrap, because the length was checked against the same constant above. A header of 152
    // bytes leaves 20 for the room order, so a count above 5 is refused before the vector is
    // sized.
    const uint64_t roomSpace = chunk.length - kHeaderRoomOrder;
    if (uint64_t{roomCount} > roomSpace / 4) {
        return Malformed(chunk, h + kHeaderRoomCount,
                         "its room-order count of " + std::to_string(roomCount) + " is too large for the header's " +
                             std::to_string(chunk.length) + " bytes");
    }
    header.roomOrder.resize(roomCount);
    for (uint32_t i = 0; i < roomCount; ++i) reader.U32(h + kHeaderRoomOrder + 4 * uint64_t{i}, header.roomOrder[i]);

    if (header.majorVersion >= 2 && version >= 14) {
        // The tail has no fixed offset, as it follows the room order: with 3 rooms it starts at
        // 0x84 + 12 = 0x90 from the start of the chunk data.
        const uint64_t tail = h + kHeaderRoomOrder + 4 * uint64_t{roomCount};
        if (!InChunk(chunk, tail, kIntegrityTailSize)) {
            return Malformed(chunk, tail, "the integrity data and game speed are cut short by the end of the header");
        }
        uint32_t head[2];
        uint32_t pairs[8];
        for (int i = 0; i < 2; ++i) reader.U32(tail + 4 * i, head[i]);
        for (int i = 0; i < 8; ++i) reader.U32(tail + 8 + 4 * i, pairs[i]);
        uint32_t speed = 0;
        reader.U32(tail + 40, speed);
        float gameSpeed = 0;
        // The file stores the speed as the bit pattern of a float, so the word is copied bit for
        // bit; a cast would convert its integer value instead.
        std::memcpy(&gameSpeed, &speed, sizeof gameSpeed);
        header.gameSpeed = gameSpeed;
        DeriveIntegrity(header, head, pairs);
    }
    return LoadResult::Success();
}

// ---- STRG, GLOB, TXTR ------------------------------------------------------

LoadResult STRG_Load(const Reader& reader, const Chunk& chunk)
{
    uint32_t count = 0;
    // The limit is the largest u32, so only the size of the chunk restricts the count here.
    if (LoadResult r = ReadCountedList(reader, chunk, count, std::numeric_limits<uint32_t>::max()); !r.ok) return r;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t field = chunk.data + 4 + 4 * uint64_t{i};
        uint32_t entry = 0;
        uint32_t length = 0;
        reader.U32(field, entry);
        // An entry is a u32 length, the text and a closing 0 byte. An entry at 0x200 with length 5
        // needs the 10 bytes 0x200 to 0x209. The sums are made in 64 bits so that a huge length
        // cannot wrap back into the chunk.
        if (!InChunk(chunk, entry, 4) || !reader.U32(entry, length) || !InChunk(chunk, uint64_t{entry} + 4, uint64_t{length} + 1) ||
            reader.Text(uint64_t{entry} + 4) == nullptr) {
            return Malformed(chunk, field, "text " + std::to_string(i) + " at " + Hex(entry) +
                                               " does not lie whole inside the chunk with its closing 0 byte");
        }
    }
    // The table starts at the first offset word, after the count, and is published only once each
    // entry has passed, so a failed load leaves no half-checked table behind.
    g_GameData.strgTable = chunk.data + 4;
    g_GameData.strgCount = count;
    return LoadResult::Success();
}

LoadResult GLOB_Load(const Reader& reader, const Chunk& chunk)
{
    uint32_t count = 0;
    if (LoadResult r = ReadCountedList(reader, chunk, count, std::numeric_limits<uint32_t>::max()); !r.ok) return r;
    // The count has been held against the chunk's size by now, so a false count cannot make this
    // reserve more memory than the chunk itself would take.
    g_GameData.globalInitCode.resize(count);
    for (uint32_t i = 0; i < count; ++i) reader.U32(chunk.data + 4 + 4 * uint64_t{i}, g_GameData.globalInitCode[i]);
    return LoadResult::Success();
}

LoadResult TPAG_Keep(const Reader&, const Chunk& chunk)
{
    // Only the position is noted. The page entries name textures by their index in TXTR, and
    // TXTR_Load rewrites them once it has the ids, so TPAG has to stand ahead of TXTR for that to
    // happen.
    g_GameData.tpagChunk = chunk.data;
    g_GameData.tpagLength = chunk.length;
    return LoadResult::Success();
}

constexpr uint32_t kTPageEntrySize = 22;
constexpr uint32_t kTPagePageField = 20;

// Creates the textures first, then replaces the texture index in each TPAG entry with the id the
// texture got. The header must have been read before, since it decides the size of a texture
// entry.
LoadResult TXTR_Load(const Reader& reader, const Chunk& chunk)
{
    uint32_t count = 0;
    // The count is held to the range of int, because it is cast to int below when page numbers are
    // compared with it.
    if (LoadResult r = ReadCountedList(reader, chunk, count, std::numeric_limits<int32_t>::max()); !r.ok) return r;
    const bool mips = g_GameData.runtimeVersion2;
    // The longer entry is flags, mip count, image offset; the shorter one is flags, image offset.
    // The image offset is the last word in both, hence the entrySize - 4 further down.
    const uint32_t entrySize = mips ? 12 : 8;
    std::vector<int> ids(count, -1);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t field = chunk.data + 4 + 4 * uint64_t{i};
        uint32_t entry = 0;
        reader.U32(field, entry);
        if (!InChunk(chunk, entry, entrySize)) {
            return Malformed(chunk, field, "texture entry " + std::to_string(i) + " at " + Hex(entry) +
                                               " does not lie inside the chunk");
        }
        uint32_t flags = 0;
        uint32_t mipCount = 0;
        uint32_t image = 0;
        reader.U32(entry, flags);
        if (mips) reader.U32(uint64_t{entry} + 4, mipCount);
        reader.U32(uint64_t{entry} + entrySize - 4, image);
        // The entry gives no length for the image, so the only demand is that it starts inside the
        // chunk. The distance to the chunk's end is handed on as the upper bound for the decoder.
        if (!InChunk(chunk, image, 1)) {
            return Malformed(chunk, uint64_t{entry} + entrySize - 4,
                             "the image data of texture entry " + std::to_string(i) + " at " + Hex(image) +
                                 " does not lie inside the chunk");
        }
        const size_t available = chunk.End() - image;
        ids[i] = GR_Texture_CreateFromChunk(g_GameData.container.data() + image, available, (flags & 1) != 0, mipCount);
    }
    g_GameData.textureIds = std::move(ids);

    if (g_GameData.tpagChunk == 0) return LoadResult::Success();
    // Rebuilds the chunk record from the two values TPAG_Keep stored, so that the same bounds
    // checks and error messages work for it. The 8 is the size of the chunk header before the
    // data.
    const Chunk tpag{{'T', 'P', 'A', 'G', 0}, g_GameData.tpagChunk - 8, g_GameData.tpagChunk, g_GameData.tpagLength};
    uint32_t pages = 0;
    if (LoadResult r = ReadCountedList(reader, tpag, pages, std::numeric_limits<uint32_t>::max()); !r.ok) return r;
    for (uint32_t i = 0; i < pages; ++i) {
        const uint64_t field = tpag.data + 4 + 4 * uint64_t{i};
        uint32_t entry = 0;
        reader.U32(field, entry);
        if (entry == 0) continue;  // an absent entry
        if (!InChunk(tpag, entry, kTPageEntrySize)) {
            return Malformed(tpag, field, "texture-page entry " + std::to_string(i) + " at " + Hex(entry) +
                                              " does not lie inside the chunk");
        }
        uint16_t raw = 0;
        reader.U16(uint64_t{entry} + kTPagePageField, raw);
        // The field is signed, so 0xFFFF reads as -1 and is left as it stands by the range test
        // below.
        const int page = static_cast<int16_t>(raw);
        if (page < 0 || page >= static_cast<int>(count)) {
            DebugLog("what!!!!\n");
            continue;
        }
        // The field has room for 16 bits, so only the low half of the id is stored: id 17 becomes
        // the bytes 0x11 and 0x00, and -1 becomes 0xFFFF. From here on the field holds a texture
        // id and no longer an index into textureIds.
        const auto id = static_cast<uint16_t>(static_cast<uint32_t>(g_GameData.textureIds[page]) & 0xFFFF);
        g_GameData.container[uint64_t{entry} + kTPagePageField] = static_cast<uint8_t>(id);
        g_GameData.container[uint64_t{entry} + kTPagePageField + 1] = static_cast<uint8_t>(id >> 8);
    }
    return LoadResult::Success();
}

// ---- CODE ------------------------------------------------------------------


struct CodeEntry {
    // Offset of the entry's header in the container.
    uint32_t entry = 0;
    // Offset in the container of the first instruction byte, not a number of instructions.
    uint32_t instructions = 0;
    // Length of the instructions in bytes, without the header.
    uint32_t length = 0;
};

// The CODE chunk of the header pass, kept for the occurrence chains and the walk.
std::optional<Chunk> g_CodeChunk;
// Each instruction names at most one variable or function and takes at least
// 8 bytes with its operand, so all chains together have at most (instruction
// bytes of the code entries) / 8 occurrences. The budget keeps a container of many long chains from making
// the load quadratic.
uint64_t g_OccurrenceBudget = 0;
// The instructions the occurrence chains may rewrite, read by Code_Scan before
// the walk converts old-numbering code.
VMInstructionMap g_CodeMap;

// Checks one entry completely: its header, its name and its range of instructions. Code_Scan and
// Code_ConvertChunk pass the result on as raw pointers and lengths without further tests, so
// nothing may be dropped here.
LoadResult ReadCodeEntry(const Reader& reader, const Chunk& chunk, uint32_t index, CodeEntry& out)
{
    const uint64_t field = chunk.data + 4 + 4 * uint64_t{index};
    reader.U32(field, out.entry);
    const uint32_t headerSize = g_GameData.newLayout ? 20 : 8;
    if (!InChunk(chunk, out.entry, headerSize)) {
        return Malformed(chunk, field, "code entry " + std::to_string(index) + " at " + Hex(out.entry) +
                                           " does not lie inside the chunk");
    }
    uint32_t name = 0;
    reader.U32(out.entry, name);
    reader.U32(uint64_t{out.entry} + 4, out.length);
    // Code_Scan hands this text to the instruction map without testing it for null again, which
    // holds because of this check.
    if (reader.Text(name) == nullptr) {
        return Malformed(chunk, out.entry, "the name of code entry " + std::to_string(index) + " (text offset " +
                                               Hex(name) + ") leads to no text of the container");
    }
    // In the old layout the instructions follow directly on the 8-byte header; the new layout
    // replaces this value below.
    uint64_t start = uint64_t{out.entry} + 8;
    if (g_GameData.newLayout) {
        int32_t relative = 0;
        reader.I32(uint64_t{out.entry} + 12, relative);
        // The distance counts from the field that holds it, not from the entry. For an entry at
        // 0x1000 and a distance of -0x200 the instructions start at 0x100C - 0x200 = 0xE0C.
        const int64_t target = static_cast<int64_t>(out.entry) + 12 + relative;
        // A target before the start of the container becomes the largest u64, which the InChunk
        // test below is sure to refuse.
        start = target < 0 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(target);
    }
    if (!InChunk(chunk, start, out.length)) {
        return Malformed(chunk, out.entry, "the " + std::to_string(out.length) + " bytes of instructions of code entry " +
                                               std::to_string(index) + " do not lie inside the chunk");
    }
    out.instructions = static_cast<uint32_t>(start);
    return LoadResult::Success();
}

// Validates each code entry and records its instructions in g_CodeMap, without changing the
// container. It can run twice in one header pass, once from WalkChain when VARI stands first and
// once for the CODE chunk itself, so it has to give a usable result both times.
LoadResult Code_Scan(const Reader& reader, const Chunk& chunk)
{
    uint32_t count = 0;
    if (LoadResult r = ReadCountedList(reader, chunk, count, std::numeric_limits<uint32_t>::max()); !r.ok) return r;
    CodeEntry entry;
    uint64_t instructionBytes = 0;
    // Starts the map over, so a second scan does not add the same blocks twice. The range given
    // here is what WalkChain asks for through Covers.
    g_CodeMap.Reset(chunk.data, chunk.length);
    for (uint32_t i = 0; i < count; ++i) {
        if (LoadResult r = ReadCodeEntry(reader, chunk, i, entry); !r.ok) return r;
        instructionBytes += entry.length;
        uint32_t name = 0;
        reader.U32(entry.entry, name);
        g_CodeMap.AddBlock(entry.instructions, g_GameData.container.data() + entry.instructions, entry.length,
                           !g_GameData.newLayout, reader.Text(name));
    }
    // Lowers the budget from the chunk's size to the size of the instructions: 800 bytes allow 100
    // occurrences. Taking the minimum means that a second scan cannot give back what chains have
    // already used, and that entries sharing the same bytes cannot raise it.
    g_OccurrenceBudget = std::min<uint64_t>(g_OccurrenceBudget, instructionBytes / 8);
    g_GameData.codePresent = true;
    g_GameData.codeTable = chunk.data + 4;
    g_GameData.codeCount = count;
    g_CodeChunk = chunk;
    return LoadResult::Success();
}

// Renumbers the old opcodes where they stand in the container. The chains are checked against
// g_CodeMap, which was read before this, so FUNC can be patched either before or after the CODE
// chunk is converted.
LoadResult Code_ConvertChunk(const Reader& reader, const Chunk& chunk)
{
    if (g_GameData.newLayout) return LoadResult::Success();
    uint32_t count = 0;
    if (LoadResult r = ReadCountedList(reader, chunk, count, std::numeric_limits<uint32_t>::max()); !r.ok) return r;
    CodeEntry entry;
    for (uint32_t i = 0; i < count; ++i) {
        if (LoadResult r = ReadCodeEntry(reader, chunk, i, entry); !r.ok) return r;
        VM_ConvertOldOpcodes(g_GameData.container.data() + entry.instructions, entry.length);
    }
    return LoadResult::Success();
}

// ---- occurrence chains -----------------------------------------------------

// Walks count occurrences from first. Each patched word is the second word
// of an instruction inside the CODE chunk; patch returns the distance to the
// next occurrence and writes the word.
template <typename Patch>
LoadResult WalkChain(const Chunk& owner, uint64_t entryAt, const char* name, uint32_t count, uint32_t first,
                     VMOccurrence use, Patch patch)
{
    // With no occurrences the first offset is not looked at, so an unused name may carry any value
    // there.
    if (count == 0) return LoadResult::Success();
    const std::string what = std::string("\"") + name + "\"";
    if (!g_CodeChunk) {
        return Malformed(owner, entryAt, what + " has " + std::to_string(count) + " occurrences but there is no CODE chunk");
    }
    const Chunk& code = *g_CodeChunk;
    // The full count is charged before the walk begins, so a false count fails at once instead of
    // after many steps. The budget is shared by the variable and function chains.
    if (count > g_OccurrenceBudget) {
        return Malformed(owner, entryAt, what + " claims " + std::to_string(count) +
                                             " occurrences, more than the CODE chunk can hold");
    }
    g_OccurrenceBudget -= count;
    // A VARI chunk ahead of the CODE chunk is walked before Code_Scan has read it.
    if (!g_CodeMap.Covers(code.data, code.length)) {
        // The map must be filled before CheckOccurrence can judge an instruction, and the scan
        // also lowers the budget for the chains that follow.
        if (LoadResult r = Code_Scan(ContainerReader(), code); !r.ok) return r;
    }
    // Signed, because distances can lead backwards and a bad one can lead below 0, which the first
    // test in the loop catches.
    int64_t at = first;
    const Reader reader = ContainerReader();
    for (uint32_t i = 0; i < count; ++i) {
        // Eight bytes are needed: the instruction word and the operand word that is about to be
        // rewritten.
        if (at < 0 || !InChunk(code, static_cast<uint64_t>(at), 8)) {
            return Malformed(owner, entryAt, "occurrence " + std::to_string(i) + " of " + what + " at " + Hex(static_cast<uint64_t>(at)) +
                                                 " is not an instruction inside the CODE chunk");
        }
        // Being inside the chunk is not enough, as the offset might fall in the middle of an
        // instruction or on one of another kind. The map gives an empty string when the occurrence
        // may be rewritten and the reason otherwise.
        if (const std::string why = g_CodeMap.CheckOccurrence(static_cast<uint64_t>(at), use); !why.empty()) {
            return Malformed(owner, entryAt, "occurrence " + std::to_string(i) + " of " + what + " at " +
                                                 Hex(static_cast<uint64_t>(at)) + " cannot be rewritten: " + why);
        }
        uint32_t word = 0;
        reader.U32(static_cast<uint64_t>(at) + 4, word);
        // The old word is read first because patch overwrites it, and it holds the only link to
        // the next occurrence. The distance counts from the instruction, not from its operand: at
        // 0x500 a distance of 0x30 leads to 0x530. The loop ends by count, so the distance in the
        // last occurrence is added but not followed.
        at += patch(static_cast<uint64_t>(at) + 4, word);
    }
    return LoadResult::Success();
}

// Reads the low bits of value as a two's complement number; bits must be from 1 to 32. With 28
// bits, 0x0FFFFFF0 has its sign bit 0x08000000 set and gives 0x0FFFFFF0 - 0x10000000 = -16. Bits
// above the field are ignored.
int64_t SignExtend(uint32_t value, int bits)
{
    // Shifting a 32-bit value by 32 is undefined in C++, so the full width has its own case.
    const uint32_t mask = (bits == 32) ? 0xFFFFFFFFu : ((1u << bits) - 1);
    const uint32_t sign = 1u << (bits - 1);
    const uint32_t field = value & mask;
    return (field & sign) ? static_cast<int64_t>(field) - (int64_t{1} << bits) : static_cast<int64_t>(field);
}

// The caller gives the width of the distance, since the two layouts differ. Both callers reject a
// negative id first, because the mask below would turn it into some other variable.
LoadResult PatchVariableChain(const Chunk& owner, uint64_t entryAt, const char* name, int id, uint32_t count,
                              uint32_t first, int distanceBits)
{
    return WalkChain(owner, entryAt, name, count, first, VMOccurrence::Variable, [&](uint64_t wordAt, uint32_t word) {
        // The top four bits belong to the instruction's operand and are kept; the id takes the low
        // 28. With id 5 the word 0xA0000018 becomes 0xA0000005, and its old low bits give a
        // distance of 24.
        Poke32(wordAt, (word & 0xF0000000u) | (static_cast<uint32_t>(id) & 0x0FFFFFFFu));
        return SignExtend(word, distanceBits);
    });
}

LoadResult PatchFunctionChain(const Chunk& owner, uint64_t entryAt, const char* name, int id, uint32_t count, uint32_t first)
{
    return WalkChain(owner, entryAt, name, count, first, VMOccurrence::Function, [&](uint64_t wordAt, uint32_t word) {
        // A function operand has no bits to keep: the whole word was the distance and the whole
        // word becomes the id.
        Poke32(wordAt, static_cast<uint32_t>(id));
        return SignExtend(word, 32);
    });
}

// Unlike ReadHeaderText, this gives offset 0 no meaning of its own: each entry must have a
// readable name, because the name is what it is looked up by.
LoadResult NameOf(const Reader& reader, const Chunk& chunk, uint64_t field, const char*& name)
{
    uint32_t offset = 0;
    reader.U32(field, offset);
    name = reader.Text(offset);
    if (name == nullptr) return Malformed(chunk, field, "text offset " + Hex(offset) + " leads to no text of the container");
    return LoadResult::Success();
}

// A chain entry of 12 bytes (functions, and variables of the old layout):
// {name, occurrence count, first occurrence}.
struct ChainEntry {
    const char* name = nullptr;
    uint32_t count = 0;
    uint32_t first = 0;
};

// Reads 12 bytes from at without testing them, so callers step only through ranges already known
// to hold whole entries. The count and the first occurrence are judged later, in WalkChain.
LoadResult ReadChainEntry(const Reader& reader, const Chunk& chunk, uint64_t at, ChainEntry& entry)
{
    if (LoadResult r = NameOf(reader, chunk, at, entry.name); !r.ok) return r;
    reader.U32(at + 4, entry.count);
    reader.U32(at + 8, entry.first);
    return LoadResult::Success();
}

LoadResult VARI_PatchOld(const Reader& reader, const Chunk& chunk)
{
    // The loop below runs in steps of 12 up to the chunk's end, so a remainder would make the last
    // entry read into the next chunk.
    if (chunk.length % 12 != 0) {
        return Malformed(chunk, chunk.data, "its length " + std::to_string(chunk.length) + " is not a whole number of 12-byte entries");
    }
    if (chunk.length == 0) return LoadResult::Success();
    // This layout carries no counts, and its names share one id space: every
    // name must find a slot in the global object and in every instance, or no
    // variable of the game could hold a value.
    const auto names = static_cast<int32_t>(chunk.length / 12);
    g_GameData.globalVariableCount = names;
    // At least 2 even for a chunk with a single name. A chunk of 36 bytes has 3 names, and both
    // counts become 3; one of 12 bytes gives 1 global and 2 instance slots.
    g_GameData.instanceVariableCount = std::max(names, 2);
    for (uint64_t at = chunk.data; at < chunk.End(); at += 12) {
        ChainEntry entry;
        if (LoadResult r = ReadChainEntry(reader, chunk, at, entry); !r.ok) return r;
        // The registry always has an id for a name unless it is full.
        const int id = Code_Variable_IdOf(entry.name);
        if (id < 0) {
            return LoadResult::Failure(Format("Error on load\nUnable to find variable %s\n", entry.name),
                                       LoadReport::UnknownVariable);
        }
        // The old layout uses 29 bits for the distance, one more than the id takes when it is
        // written back.
        if (LoadResult r = PatchVariableChain(chunk, at, entry.name, id, entry.count, entry.first, 29); !r.ok) return r;
    }
    return LoadResult::Success();
}

// Three u32 counts: global, instance and local variables, in that order.
constexpr uint32_t kVariHeaderSize = 12;
// Five words: name, kind, index, number of occurrences and first occurrence.
constexpr uint32_t kVariEntrySize = 20;

// Reads the counts, sizes the registry with them, then defines each variable and patches its id
// into the code. It belongs to the header pass, so the counts are already known when WalkGameData
// creates the global object.
LoadResult VARI_Load(const Reader& reader, const Chunk& chunk)
{
    // Cleared first, so that an old-layout chunk of length 0 or a refused chunk leaves zeros and
    // not the counts of an earlier VARI chunk.
    g_GameData.globalVariableCount = 0;
    g_GameData.instanceVariableCount = 0;
    g_GameData.localVariableCount = 0;
    if (!g_GameData.newLayout) return VARI_PatchOld(reader, chunk);
    // The first test protects the subtraction in the second one from wrapping.
    if (chunk.length < kVariHeaderSize || (chunk.length - kVariHeaderSize) % kVariEntrySize != 0) {
        return Malformed(chunk, chunk.data, "its length " + std::to_string(chunk.length) +
                                                " is not a 12-byte header and a whole number of 20-byte entries");
    }
    const uint32_t entries = (chunk.length - kVariHeaderSize) / kVariEntrySize;
    uint32_t counts[3] = {};
    for (int i = 0; i < 3; ++i) reader.U32(chunk.data + 4 * i, counts[i]);
    // A stored instance count of 0 is raised to the two internal slots.
    if (counts[1] == 0) counts[1] = 2;
    // The registry reserves room for these counts; more names than the chunk
    // holds entries for would only reserve memory for names that never come.
    // A script-object game counts its two internal slots (0 and 1) as well.
    constexpr uint32_t kInternalSlots = 2;
    // A chunk of 72 bytes has (72 - 12) / 20 = 3 entries, so each of the counts may be at most 5.
    const uint32_t limit = entries + kInternalSlots;
    const uint32_t limits[3] = {limit, limit, limit};
    static const char* const kCountNames[3] = {"global", "instance", "local"};
    for (int i = 0; i < 3; ++i) {
        if (counts[i] > limits[i]) {
            return Malformed(chunk, chunk.data + 4 * i, std::string("its ") + kCountNames[i] + " count of " +
                                                            std::to_string(counts[i]) + " is larger than its " +
                                                            std::to_string(entries) + " entries and " +
                                                            std::to_string(kInternalSlots) + " internal slots");
        }
    }
    g_GameData.globalVariableCount = static_cast<int32_t>(counts[0]);
    g_GameData.instanceVariableCount = static_cast<int32_t>(counts[1]);
    g_GameData.localVariableCount = static_cast<int32_t>(counts[2]);
    // Must come before the first Code_Variable_Define and after the limit checks, as the counts
    // decide how much room the registry takes.
    Code_Variable_Init(static_cast<int>(counts[0]), static_cast<int>(counts[1]), static_cast<int>(counts[2]));
    for (int i = 0; i < 3; ++i) {
        StartupLog(Format("got %d %s variables\n", static_cast<int>(counts[i]), kCountNames[i]));
    }
    // Defined for each game of this layout, whether or not the chunk names it. If it does with the
    // open index, the loop below asks for the same kind and index again.
    Code_Variable_Define("arguments", kVariableKindInstance, kArgumentsIndex);
    for (uint64_t at = chunk.data + kVariHeaderSize; at < chunk.End(); at += kVariEntrySize) {
        const char* name = nullptr;
        if (LoadResult r = NameOf(reader, chunk, at, name); !r.ok) return r;
        int32_t kind = 0;
        int32_t index = 0;
        uint32_t count = 0;
        uint32_t first = 0;
        reader.I32(at + 4, kind);
        reader.I32(at + 8, index);
        reader.U32(at + 12, count);
        reader.U32(at + 16, first);
        int id = 0;
        // It is the index, not the kind, that marks a variable without a fixed slot. The kind read
        // from the entry is then ignored, and "arguments" gets its reserved index instead of an
        // open one.
        if (index == kVariableKindAny) {
            id = std::strcmp(name, "arguments") == 0 ? Code_Variable_Define(name, kVariableKindInstance, kArgumentsIndex)
                                                     : Code_Variable_Define(name, kVariableKindAny, kVariableKindAny);
        } else {
            id = Code_Variable_Define(name, kind, index);
        }
        // The name is defined before its chain is looked at, so a full registry stops the load
        // even for a variable with no occurrences.
        if (id < 0) {
            return LoadResult::Failure(Format("Error on load\nUnable to find variable %s\n", name), LoadReport::UnknownVariable);
        }
        if (LoadResult r = PatchVariableChain(chunk, at, name, id, count, first, 28); !r.ok) return r;
    }
    return LoadResult::Success();
}

// The range must be a whole number of 12-byte entries, which both callers make sure of. A name the
// function table does not know fails the load even if the code never uses it, because the lookup
// comes before the chain.
LoadResult PatchFunctions(const Reader& reader, const Chunk& chunk, uint64_t from, uint64_t to)
{
    for (uint64_t at = from; at < to; at += 12) {
        ChainEntry entry;
        if (LoadResult r = ReadChainEntry(reader, chunk, at, entry); !r.ok) return r;
        int id = -1;
        if (!Function_Find(entry.name, &id)) {
            return LoadResult::Failure(Format("Error on load\nUnable to find function %s\n", entry.name),
                                       LoadReport::UnknownFunction);
        }
        if (LoadResult r = PatchFunctionChain(chunk, at, entry.name, id, entry.count, entry.first); !r.ok) return r;
    }
    return LoadResult::Success();
}

LoadResult FUNC_PatchOld(const Reader& reader, const Chunk& chunk)
{
    if (chunk.length % 12 != 0) {
        return Malformed(chunk, chunk.data, "its length " + std::to_string(chunk.length) + " is not a whole number of 12-byte entries");
    }
    return PatchFunctions(reader, chunk, chunk.data, chunk.End());
}

LoadResult FUNC_Load(const Reader& reader, const Chunk& chunk)
{
    if (!g_GameData.newLayout) return FUNC_PatchOld(reader, chunk);
    uint32_t count = 0;
    if (!reader.U32(chunk.data, count) || chunk.length < 4) return Malformed(chunk, chunk.data, "no room for the function count");
    // A chunk of 40 bytes has 36 after the count and so holds at most 3 functions. This also keeps
    // localsAt, computed below, within the chunk.
    if (uint64_t{count} > (chunk.length - 4) / 12) {
        return Malformed(chunk, chunk.data, "its function count of " + std::to_string(count) +
                                                " is too large for the chunk's " + std::to_string(chunk.length) + " bytes");
    }
    const uint64_t localsAt = chunk.data + 4 + 12 * uint64_t{count};
    if (LoadResult r = PatchFunctions(reader, chunk, chunk.data + 4, localsAt); !r.ok) return r;
    // The local-variable names are optional: a chunk that ends with its last function entry is
    // complete.
    if (localsAt == chunk.End()) return LoadResult::Success();
    std::string error;
    // Captures nothing and asks for the reader anew on each call, so it does not depend on the
    // reader passed in.
    const auto textAt = [](uint32_t offset) { return ContainerReader().Text(offset); };
    if (!Code_Variable_LoadLocals(g_GameData.container.data() + localsAt, chunk.End() - localsAt, textAt, &error)) {
        return Malformed(chunk, localsAt, "the local-variable names are unreadable: " + error);
    }
    return LoadResult::Success();
}

// ---- the two passes --------------------------------------------------------

std::vector<Chunk> g_Chunks;

// The walk runs once after a successful header pass: it patches the
// container, and patching twice would read ids as chain distances.
enum class LoadStage { Empty, HeadersScanned, Walked };
// ResetGameData and Runner_UnloadGame set it back to Empty, a complete header pass moves it to
// HeadersScanned, and WalkGameData moves it to Walked.
LoadStage g_Stage = LoadStage::Empty;

// Runs in both passes, as the header tags are in the chunk table too, so it must give the same
// result when repeated. It sets newLayout and runtimeVersion2, which the CODE, VARI, FUNC and TXTR
// loaders read, so the header has to come before them in the container.
LoadResult Header_Load(const Reader& reader, const Chunk& chunk)
{
    GameHeader header;
    if (LoadResult r = ParseHeader(reader, chunk, header); !r.ok) return r;
    // The command-line switch wins over the game's own wish for fullscreen. It is applied here so
    // that the second reading of the header does not bring the flag back.
    if (Runner_Switches().inAWindow) header.infoFlags &= ~GEN8_FULLSCREEN;
    // The script-object runtime and the collector are on for games that ask.
    g_GCEnabled = (header.infoFlags & GEN8_SCRIPT_OBJECTS) != 0;
    g_GameData.header = std::move(header);
    g_GameData.hasHeader = true;
    // GEN7 and GENL count as level 700, GEN8 as 800.
    g_GameData.headerVersion = std::strcmp(chunk.tag, "GEN8") == 0 ? 800 : 700;
    g_GameData.runtimeVersion2 = g_GameData.header.majorVersion >= 2;
    g_GameData.newLayout = g_GameData.header.bytecodeVersion >= kNewLayoutVersion;
    return LoadResult::Success();
}

// Gives a known tag a handler that does nothing. Without it the walk would report the chunk as
// unknown and fail the load at the end.
LoadResult Nothing(const Reader&, const Chunk&) { return LoadResult::Success(); }

// SOND and AUDO go to the newer audio engine when the game's options (read
// before them) select it, else to the legacy sound system; AGRP is read only
// for the newer engine.
bool SoundChunk_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    // The three sound loaders each set the choice anew, so none of them relies on another having
    // run first.
    Audio_SetNewSystem(Option_Get().Has(OPTION_NEW_AUDIO));
    if (!Audio_NewSystem()) return Sound_Init(container, dataOffset, length, error);
    return Audio_Load(container, dataOffset, length, error);
}

bool AudioChunk_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    Audio_SetNewSystem(Option_Get().Has(OPTION_NEW_AUDIO));
    if (!Audio_NewSystem()) return Wave_Init(container, dataOffset, length, error);
    return Audio_WAVs(container, dataOffset, length, 0, error);
}

bool AudioGroupChunk_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    Audio_SetNewSystem(Option_Get().Has(OPTION_NEW_AUDIO));
    // Leaving the chunk unread is a success here, since the legacy system has no use for it.
    if (!Audio_NewSystem()) return true;
    return AudioGroup_Load(container, dataOffset, length, error);
}

// A tag has either the loader's own load or a subsystem's ownerLoad; where load is set, it wins
// and cannot be replaced through ContainerLoader_SetChunkLoader.
struct ChunkHandler {
    const char* tag;
    // Shown only in the log line for a chunk whose loader is null.
    const char* owner;  // the loader routine's name
    LoadResult (*load)(const Reader& reader, const Chunk& chunk);  // the loader's own reading, or null
    ChunkLoader ownerLoad;  // the owning subsystem's loader; null: its owner is not built yet
};

// The embedded images, then the particle shapes some of them may replace.
bool EmbeddedImages_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    const bool loaded = GR_Texture_LoadEmbeddedImages(container, dataOffset, length, error);
    // Runs whether or not the images could be read; the result of the load is returned unchanged.
    Particle_FindShapeTextures();
    return loaded;
}

// The chunk walk's dispatch, one line per tag. STRG and VARI were read by the
// header pass.
constexpr ChunkHandler kChunkHandlers[] = {
    {"GEN7", "Runner_ReadGEN8", Header_Load, nullptr},
    {"GENL", "Runner_ReadGEN8", Header_Load, nullptr},
    {"GEN8", "Runner_ReadGEN8", Header_Load, nullptr},
    {"GLOB", "GLOB_Load", GLOB_Load, nullptr},
    {"FUNC", "FUNC_Load", FUNC_Load, nullptr},
    {"BGND", "Background_Load", nullptr, Background_Load},
    {"SOND", "Audio_Load / Sound_Init", nullptr, SoundChunk_Load},
    {"CODE", "Code_ConvertChunk", Code_ConvertChunk, nullptr},
    {"TPAG", "TPAG_Keep", TPAG_Keep, nullptr},
    {"LANG", "Language_Load", nullptr, Language_Load},
    {"STRG", "", Nothing, nullptr},
    {"VARI", "", Nothing, nullptr},
    {"DAFL", "", Nothing, nullptr},
    {"HELP", "", Nothing, nullptr},
    {"RASP", "", Nothing, nullptr},
    {"PSPS", "", Nothing, nullptr},
    {"STAT", "", Nothing, nullptr},
    {"PATH", "Path_Load", nullptr, Path_Load},
    {"EMBI", "GR_Texture_LoadEmbeddedImages", nullptr, EmbeddedImages_Load},
    {"ROOM", "Room_Load", nullptr, Room_Load},
    {"TMLN", "TimeLine_Load", nullptr, AssetTableLoader<TimeLine_Load>},
    {"OPTN", "Option_Load", nullptr, Option_Load},
    {"EXTN", "Extension_Load", nullptr, AssetTableLoader<Extension_Load>},
    {"AUDO", "Audio_WAVs / Wave_Init", nullptr, AudioChunk_Load},
    {"AGRP", "AudioGroup_Load", nullptr, AudioGroupChunk_Load},
    {"SHDR", "Shader_Load", nullptr, Shader_Load},
    {"TXTR", "TXTR_Load", TXTR_Load, nullptr},
    {"OBJT", "Object_Load", nullptr, AssetTableLoader<Object_Load>},
    {"FONT", "Font_Load", nullptr, Font_Load},
    {"SCPT", "Script_Load", nullptr, AssetTableLoader<Script_Load>},
    {"SPRT", "Sprite_Load", nullptr, Sprite_Load},
};

// The owners' loaders, by position in kChunkHandlers; they serve the tags
// whose table entry has no handler of the loader's own. They start as the
// table's; tests put recorders in their place.
std::array<ChunkLoader, std::size(kChunkHandlers)> DefaultLoaders()
{
    std::array<ChunkLoader, std::size(kChunkHandlers)> loaders{};
    for (size_t i = 0; i < loaders.size(); ++i) loaders[i] = kChunkHandlers[i].ownerLoad;
    return loaders;
}
std::array<ChunkLoader, std::size(kChunkHandlers)> g_InstalledLoaders = DefaultLoaders();

// Compares exactly four bytes. A tag in which ListChunks put a '?' matches no entry and so ends up
// as an unknown chunk. The returned pointer lies inside kChunkHandlers, and callers subtract the
// table's start to get the index into g_InstalledLoaders.
const ChunkHandler* FindHandler(std::string_view tag)
{
    if (tag.size() != 4) return nullptr;
    for (const ChunkHandler& handler : kChunkHandlers) {
        if (std::memcmp(handler.tag, tag.data(), 4) == 0) return &handler;
    }
    return nullptr;
}

LoadResult RunInstalled(ChunkLoader load, const Chunk& chunk)
{
    std::string error;
    // A loader that returns false without a message is taken as a success, so a subsystem has to
    // fill in error to stop the load.
    if (load(g_GameData.container, chunk.data, chunk.length, &error) || error.empty()) return LoadResult::Success();
    // An error that already says where in the chunk it lies is kept as it is.
    const std::string located = std::string("chunk ") + chunk.tag + " at offset ";
    // A loader of the SPRT chunk that reports "chunk SPRT at offset 0x40: ..." only gets the
    // opening words put before it. Any other message is given the start of the chunk's data as its
    // place.
    if (error.compare(0, located.size(), located) == 0) return LoadResult::Failure("Malformed game data: " + error);
    return Malformed(chunk, chunk.data, error);
}

// The start-of-load resets, in the order they run; null: the owner is not
// built yet.
struct ResetEntry {
    // The key by which ContainerLoader_SetReset finds the entry, so renaming it changes what
    // callers must pass.
    const char* routine;
    void (*reset)();
};
constexpr ResetEntry kResets[] = {
    {"Sound_Reset", Sound_Reset},
    {"Audio_Reset", Audio_Reset},
    {"Sprite_Init", Sprite_Init},
    {"Background_Init", Background_Init},
    {"Path_Init", Path_Init},
    {"Script_Init", Script_Init},
    {"Font_Init", Font_Init},
    {"TimeLine_Init", TimeLine_Init},
    {"Object_Init", Object_Init},
    {"Room_Init", Room_Init},
    {"Option_Init", Option_Init},
    {"Language_Init", Language_Init},
    {"Shader_Init", Shader_Init},
    {"Extension_Init", Extension_Init},
};
std::array<void (*)(), std::size(kResets)> DefaultResets()
{
    std::array<void (*)(), std::size(kResets)> resets{};
    for (size_t i = 0; i < resets.size(); ++i) resets[i] = kResets[i].reset;
    return resets;
}
std::array<void (*)(), std::size(kResets)> g_InstalledResets = DefaultResets();

// Gives the four tag bytes as a number for the log, including bytes that the readable tag shows as
// '?'.
uint32_t TagValue(const Chunk& chunk)
{
    uint32_t value = 0;
    ContainerReader().U32(chunk.start, value);
    return value;
}

// Forgets the previous container but keeps what RunnerLoadGame found beside it.
void ResetGameData()
{
    const std::string gameFile = g_GameData.gameFile;
    const RunnerOptions options = g_GameData.options;
    // Moved out before the assignment below, which would otherwise destroy the file object along
    // with the old data. The debug values kept beside debugFile are offsets into it, so they still
    // fit after the bytes have moved.
    std::unique_ptr<IniFile> optionsFile = std::move(g_GameData.optionsFile);
    std::vector<uint8_t> debugFile = std::move(g_GameData.debugFile);
    const auto info = g_GameData.debugInfo;
    const auto source = g_GameData.debugSource;
    const auto instances = g_GameData.debugInstances;
    const uint32_t instanceCount = g_GameData.debugInstanceCount;
    // Also drops the old container, so a new one may be stored only after this call, as
    // Runner_ScanHeaders does.
    g_GameData = GameData{};
    // Off until Header_Load finds the script-object flag in the next game's header.
    g_GCEnabled = false;
    g_GameData.gameFile = gameFile;
    g_GameData.options = options;
    g_GameData.optionsFile = std::move(optionsFile);
    g_GameData.debugFile = std::move(debugFile);
    g_GameData.debugInfo = info;
    g_GameData.debugSource = source;
    g_GameData.debugInstances = instances;
    g_GameData.debugInstanceCount = instanceCount;
    g_CodeChunk.reset();
    g_CodeMap = VMInstructionMap{};
    g_Chunks.clear();
    g_Stage = LoadStage::Empty;
}

LoadResult TooLarge() { return Malformed("the container", 0, "it is larger than 32-bit offsets can address"); }

// Another program shortened the file while it was read.
LoadResult CutShort(const char* file)
{
    return LoadResult::Failure(std::string("Failed to load the game: the ") + file + " was cut short while it was read");
}

// The guard must exist before the bytes are copied and be asked afterwards, because the file can
// shrink during the copy. When ok is false, the returned bytes may be incomplete and are not to be
// used.
std::vector<uint8_t> ReadWholeFile(const std::string& path, bool& ok)
{
    MappedFile file;
    ok = file.Open(path);
    const MappedFileGuard guard(file);
    std::vector<uint8_t> bytes(file.begin(), file.end());
    if (guard.Cut()) ok = false;
    return bytes;
}

}  // namespace

// Refuses unknown tags and those the container loader reads itself, such as CODE or VARI. A null
// loader is accepted and makes the walk skip the chunk with a log line.
bool ContainerLoader_SetChunkLoader(std::string_view tag, ChunkLoader load)
{
    const ChunkHandler* handler = FindHandler(tag);
    if (handler == nullptr || handler->load != nullptr) return false;
    g_InstalledLoaders[static_cast<size_t>(handler - kChunkHandlers)] = load;
    return true;
}

// Null is accepted for reset, and the walk then leaves that step out; the order of the others
// stays the same.
bool ContainerLoader_SetReset(std::string_view routine, void (*reset)())
{
    for (size_t i = 0; i < std::size(kResets); ++i) {
        if (routine == kResets[i].routine) {
            g_InstalledResets[i] = reset;
            return true;
        }
    }
    return false;
}

void ContainerLoader_RestoreDefaults()
{
    g_InstalledLoaders = DefaultLoaders();
    g_InstalledResets = DefaultResets();
}

LoadResult Runner_ScanHeaders(const uint8_t* container, size_t length)
{
    // Tested before the bytes are copied, so an oversized container costs no memory. The previous
    // game is forgotten in this case too, as the other overload does.
    if (length > std::numeric_limits<uint32_t>::max()) {
        ResetGameData();
        return TooLarge();
    }
    MappedFile copy;
    copy.CopyOf({container, length});
    return Runner_ScanHeaders(std::move(copy));
}

LoadResult Runner_ScanHeaders(MappedFile image)
{
    // Comes first, so that each failure below leaves no trace of the earlier container and the
    // stage at Empty.
    ResetGameData();
    if (image.size() > std::numeric_limits<uint32_t>::max()) return TooLarge();
    g_GameData.container = std::move(image);
    const uint8_t* container = g_GameData.container.data();
    const size_t length = g_GameData.container.size();
    // Created only after the image has been moved into g_GameData, because that is the container
    // the reader is built on.
    const Reader reader = ContainerReader();
    if (LoadResult r = ListChunks(reader, g_Chunks, "the container"); !r.ok) return r;
    // Occurrence chains are checked against the CODE chunk wherever it stands.
    for (const Chunk& chunk : g_Chunks) {
        // If there are several CODE chunks, the first one is used for the check.
        if (std::strcmp(chunk.tag, "CODE") == 0 && !g_CodeChunk) g_CodeChunk = chunk;
    }
    // A first upper limit from the size of the chunk alone, 512 occurrences for 4096 bytes.
    // Code_Scan lowers it once the entries are known, and without a CODE chunk it is 0.
    g_OccurrenceBudget = g_CodeChunk ? g_CodeChunk->length / 8 : 0;
    g_GameData.iffFound = length >= 4 && (std::memcmp(container, "FORM", 4) == 0 || std::memcmp(container, "MROF", 4) == 0);

    for (const Chunk& chunk : g_Chunks) {
        // Tags that this pass does not handle leave the result as constructed, so the test at the
        // end of the loop relies on a new LoadResult counting as a success.
        LoadResult result;
        if (chunk.length == 0) continue;
        if (std::strcmp(chunk.tag, "GEN7") == 0 || std::strcmp(chunk.tag, "GEN8") == 0 || std::strcmp(chunk.tag, "GENL") == 0) {
            StartupLog("Get Header Information\n");
            result = Header_Load(reader, chunk);
            if (result.ok) {
                // Set before InitCVLFunctions is called, together with the save name, so that both
                // are in place while functions are registered.
                g_GameData.externalLibrariesOff = (g_GameData.header.infoFlags & GEN8_NO_EXTERNAL_LIBRARIES) != 0;
                // The format level the registration reads: 700 for the older header kinds (Header_Load).
                // The save area is named after the game; the high-score table
                // is read from it while the built-ins register.
                LoadSave_SetSaveName(g_GameData.header.gameName.c_str());
                StartupLog("InitCVLFunctions\n");
                // The functions have to be registered in this pass, because FUNC_Load looks them
                // up by name during the walk.
                InitCVLFunctions(StartupLog);
            }
        } else if (std::strcmp(chunk.tag, "CODE") == 0) {
            StartupLog("Code_Load()\n");
            result = Code_Scan(reader, chunk);
        } else if (std::strcmp(chunk.tag, "STRG") == 0) {
            StartupLog("ID_STRG\n");
            result = STRG_Load(reader, chunk);
        } else if (std::strcmp(chunk.tag, "VARI") == 0) {
            StartupLog("VARI_Load()\n");
            result = VARI_Load(reader, chunk);
            g_GameData.variData = chunk.data;
            // The length in 32-bit words, rounded down.
            g_GameData.variWords = chunk.length / 4;
        }
        if (!result.ok) return result;
    }
    // Reached only if each handled chunk succeeded. An early return leaves the stage at Empty, and
    // LoadGameData then refuses to start.
    g_Stage = LoadStage::HeadersScanned;
    return LoadResult::Success();
}

namespace {

LoadResult WalkGameData()
{
    StartupLog("LoadGameData()");
    StartupLog("initialise everything!\n");
    if (g_Stage != LoadStage::HeadersScanned) {
        return LoadResult::Failure(g_Stage == LoadStage::Walked ? "The game data was already loaded"
                                                                : "No game data passed the header pass, so there is nothing to load");
    }
    // Set before any work is done, so a walk that fails halfway cannot be repeated on a container
    // that is already partly patched.
    g_Stage = LoadStage::Walked;
    // All resets run before the first chunk is read, otherwise they would wipe out what the chunk
    // loaders have just filled in.
    for (void (*reset)() : g_InstalledResets) {
        if (reset != nullptr) reset();
    }
    // A compiled game names its variables through its link, which raises the
    // counts of VARI where it gives any.
    int32_t globals = g_GameData.globalVariableCount;
    int32_t instances = g_GameData.instanceVariableCount;
    // Takes both counts by reference, so the values are written back below and the global object
    // is created with the final ones.
    CompiledGame_ResolveBeforeChunks(globals, instances);
    g_GameData.globalVariableCount = globals;
    g_GameData.instanceVariableCount = instances;
    // Global and instance variables are both addressed by slot, so the global
    // object must have room for either kind.
    g_InstanceVariableCount = instances;
    // With 40 globals and 65 instance variables the object gets 65 slots.
    Variable_CreateGlobalObject(std::max(globals, instances));
    const Reader reader = ContainerReader();
    g_GameData.unknownChunk = false;
    std::string unknown;
    for (const Chunk& chunk : g_Chunks) {
        StartupLog(Format("Process Chunk: %s   %d\n", chunk.tag, static_cast<int>(chunk.length)));
        // An empty chunk is passed over before its tag is looked up, so one with an unknown tag
        // does no harm.
        if (chunk.length == 0) continue;
        const ChunkHandler* handler = FindHandler(std::string_view(chunk.tag, 4));
        if (handler == nullptr) {
            DebugLog(Format("unknown Chunk %s:%d\n", chunk.tag, static_cast<int>(TagValue(chunk))));
            // Only the first unknown chunk is kept for the message. The walk goes on, so the log
            // shows all of them before the load fails at the end.
            if (!g_GameData.unknownChunk) unknown = std::string(chunk.tag) + " at offset " + Hex(chunk.start);
            g_GameData.unknownChunk = true;
            continue;
        }
        // The loader's own reading comes first, then the installed one by its place in the table,
        // and a tag with neither is only logged.
        if (handler->load != nullptr) {
            if (LoadResult r = handler->load(reader, chunk); !r.ok) return r;
        } else if (const ChunkLoader installed = g_InstalledLoaders[static_cast<size_t>(handler - kChunkHandlers)]; installed != nullptr) {
            if (LoadResult r = RunInstalled(installed, chunk); !r.ok) return r;
        } else {
            DebugLog(Format("Chunk %s skipped: %s is not built yet\n", chunk.tag, handler->owner));
        }
    }
    // The global object's properties take their slots from the variable
    // registry, which the VARI chunk fills: they are added after the walk.
    if (g_GameData.hasHeader && (g_GameData.header.infoFlags & GEN8_SCRIPT_OBJECTS) != 0) {
        JS_InitStandardObjects();
        JS_CreateResourceObject();
    }
    // Waits until the chunks are read, as the counterpart of CompiledGame_ResolveBeforeChunks
    // above.
    if (LoadResult resolved = CompiledGame_ResolveAfterChunks(); !resolved.ok) return resolved;
    if (g_GameData.unknownChunk) return LoadResult::Failure("Failed to load the game: unknown chunk " + unknown);
    // Last on purpose: the code is checked in the state it will run in, with opcodes converted and
    // the ids of variables and functions written in.
    return VM_VerifyGameCode();
}

}  // namespace

LoadResult LoadGameData()
{
    // Must be set up before the walk touches the container, as the file behind it may still be
    // mapped.
    const MappedFileGuard guard(g_GameData.container);
    const LoadResult result = WalkGameData();
    // A shortened file outranks the result of the walk, since the errors it causes would describe
    // damage the game file did not have.
    return guard.Cut() ? Runner_GameFileCutShort() : result;
}

LoadResult DebugFile_Scan(const uint8_t* bytes, size_t length)
{
    // Keeps its own copy, since the caller's mapping ends soon after the call. The three positions
    // set below are offsets into this copy, not into the container.
    g_GameData.debugFile.assign(bytes, bytes + length);
    g_GameData.debugInfo.reset();
    g_GameData.debugSource.reset();
    g_GameData.debugInstances.reset();
    g_GameData.debugInstanceCount = 0;
    const Reader reader(g_GameData.debugFile.data(), g_GameData.debugFile.size());
    std::vector<Chunk> chunks;
    // The debug file has the same outer format as the container: a header with the size, then
    // chunks end to end.
    if (LoadResult r = ListChunks(reader, chunks, "the debug file"); !r.ok) return r;
    for (const Chunk& chunk : chunks) {
        StartupLog(Format("Process Chunk: %s   %d\n", chunk.tag, static_cast<int>(chunk.length)));
        if (chunk.length == 0) continue;
        // Keeps the subtraction in the count check below from wrapping. Chunks with other tags are
        // ignored and may have any length.
        if (chunk.length < 4 && (std::strcmp(chunk.tag, "DBGI") == 0 || std::strcmp(chunk.tag, "SCPT") == 0 ||
                                 std::strcmp(chunk.tag, "INST") == 0)) {
            return Malformed(std::string("debug chunk ") + chunk.tag, chunk.data, "too short for its count");
        }
        const bool info = std::strcmp(chunk.tag, "DBGI") == 0;
        const bool source = std::strcmp(chunk.tag, "SCPT") == 0;
        const bool instances = std::strcmp(chunk.tag, "INST") == 0;
        if (!info && !source && !instances) continue;
        // Each of the three is a count and that many 32-bit words.
        uint32_t count = 0;
        reader.U32(chunk.data, count);
        // A chunk of 24 bytes has 20 after the count and so holds at most 5 words.
        if (count > (chunk.length - 4) / 4) {
            return Malformed(std::string("debug chunk ") + chunk.tag, chunk.data,
                             "its count of " + std::to_string(count) + " is too large for the chunk");
        }
        // Each position points past the count to the first word. If a tag appears twice, the later
        // chunk replaces the earlier one.
        if (info) g_GameData.debugInfo = chunk.data + 4;
        if (source) g_GameData.debugSource = chunk.data + 4;
        if (instances) {
            g_GameData.debugInstanceCount = count;
            g_GameData.debugInstances = chunk.data + 4;
        }
    }
    return LoadResult::Success();
}


// The result is the path from which the names of the options and debug files are derived. For an
// embedded container it need not name an existing file.
std::string Runner_FindGameFile(const GameLaunch& launch)
{
    if (launch.embedded.empty()) return launch.gameFile;
    // An executable carrying its container keeps the game's other files
    // beside it, or, installed as PREFIX/bin/NAME, in PREFIX/share/NAME/: the
    // game file it answers for stands in the folder that has them.
    const std::filesystem::path executable(launch.executablePath);
    // For an executable /usr/bin/game this gives /usr/share/game, and the answer below is then
    // /usr/share/game/game.
    const std::filesystem::path shared = executable.parent_path().parent_path() / "share" / executable.filename();
    std::error_code error;
    // Without the test for a name, a path ending in a slash would match the share folder itself.
    // The overload with an error code reports a missing folder as false and does not throw.
    if (!executable.filename().empty() && std::filesystem::is_directory(shared, error)) {
        return (shared / executable.filename()).string();
    }
    return launch.executablePath;
}

// An empty result means either that the user cancelled or that no dialog could be shown; shown
// tells the two apart. It is written without a test, so it must not be null.
std::optional<std::string> Runner_AskForGameFile(bool* shown)
{
    std::string path;
    const DialogResult answer = Platform_AskFileName({false, "All Files (*.*)|*", "", "", "Open"}, &path);
    *shown = answer != DialogResult::NotShown;
    if (answer != DialogResult::Accepted || path.empty()) return std::nullopt;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // If the path cannot be made absolute, the one from the dialog is used as it is.
    return error ? path : absolute.string();
}

LoadResult RunnerLoadGame(const GameLaunch& launch)
{
    StartupLog(Format("RunnerLoadGame: %s\n", launch.gameFile.c_str()));
    const std::string gameFile = Runner_FindGameFile(launch);
    StartupLog(Format("RunnerLoadGame() - %s\n", gameFile.c_str()));
    StartupLog(Format("ZBK Game launching. Game file: %s\n", gameFile.c_str()));
    // Stored before the header pass, because ResetGameData carries the game file, the options and
    // the debug data over into the new state.
    g_GameData.gameFile = gameFile;
    g_GameData.options = launch.options;
    g_GameData.optionsFile.reset();
    if (const std::string optionsName = Options_FileFor(gameFile); !optionsName.empty()) {
        StartupLog(Format("Checking if INIFile exists at %s\n", optionsName.c_str()));
        bool ok = false;
        std::vector<uint8_t> text = ReadWholeFile(optionsName, ok);
        // A missing or unreadable options file is no error: the game then runs with the options of
        // the launch.
        if (ok) {
            StartupLog(Format("INIFile %s Exists, loading....\n", optionsName.c_str()));
            // OpenFromString is given only a pointer, so the text needs a closing 0 byte.
            text.push_back(0);
            g_GameData.optionsFile = std::make_unique<IniFile>();
            g_GameData.optionsFile->OpenFromString(reinterpret_cast<const char*>(text.data()));
            Options_ReadDefault(*g_GameData.optionsFile, g_GameData.options);
        }
    }
    g_GameData.debugFile.clear();
    g_GameData.debugInfo.reset();
    g_GameData.debugSource.reset();
    g_GameData.debugInstances.reset();

    // A game file "demo.win" looks for "demo.zbdebug". Embedded games and names without a dot do
    // not look for one.
    if (const size_t dot = gameFile.rfind('.'); dot != std::string::npos && launch.embedded.empty()) {
        const std::string debugName = gameFile.substr(0, dot) + ".zbdebug";
        if (MappedFile debug; debug.Open(debugName)) {
            const MappedFileGuard guard(debug);
            const LoadResult r = DebugFile_Scan(debug.data(), debug.size());
            // Asked before the result is looked at, because a file cut short would otherwise be
            // reported as malformed. A debug file may be missing, but one that is there and cannot
            // be read stops the load.
            if (guard.Cut()) return CutShort("debug file");
            if (!r.ok) return r;
        }
    }

    StartupLog(Format("Reading File %s\n", gameFile.c_str()));
    MappedFile container;
    if (!launch.embedded.empty()) {
        // An embedded container is already in memory, so no file is opened and the not-found error
        // cannot occur.
        container.ImageOf(launch.embedded);
    } else {
        std::string why;
        if (!container.Open(gameFile, MappedFile::Mode::MapOrRead, &why)) {
            OutputLog(Format("FAILED to load File %s\n", gameFile.c_str()));
            DebugLog(Format("%s: %s\n", gameFile.c_str(), why.c_str()));
            return LoadResult::Failure("Unable to find game!!: " + gameFile, LoadReport::GameNotFound);
        }
        StartupLog(Format("Loaded File %s(%d)\n", gameFile.c_str(), static_cast<int>(container.size())));
    }
    // Another program may shorten the file while the header pass reads it.
    const MappedFileGuard guard(container);
    if (container.size() >= 4 && (std::memcmp(container.data(), "FORM", 4) == 0 || std::memcmp(container.data(), "MROF", 4) == 0)) {
        StartupLog("IFF wad found\n");
    }
    const LoadResult result = Runner_ScanHeaders(std::move(container));
    if (!guard.Cut()) return result;
    // What the header pass took from a shortened file is thrown away, even if the pass itself
    // reported success.
    ResetGameData();
    return Runner_GameFileCutShort();
}

LoadResult Runner_GameFileCutShort() { return CutShort("game file"); }

void Runner_UnloadGame()
{
    // Done first, while the game data it was bound to still exists.
    CompiledGame_Unbind();
    // Unlike ResetGameData, this also drops the game file name, the options and the debug data, so
    // nothing of the game carries over to the next one.
    g_GameData = GameData{};
    g_CodeChunk.reset();
    g_CodeMap = VMInstructionMap{};
    g_Chunks.clear();
    g_Stage = LoadStage::Empty;
}
