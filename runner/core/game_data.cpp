/*
 * Holds the one game container and debug file, and finds texts and per-code debug records in them
 * by offset or index. Look-ups build a reader over the current bytes and answer null or an empty
 * part on failure. Texts are pointers into those bytes, not copies, so replacing the bytes
 * invalidates them.
 */
#include "runner/core/game_data.h"

namespace {

constexpr size_t kFormHeaderSize = 8;

GameData g_GameData;

}  // namespace

const char* GameDataReader::Text(uint64_t offset) const
{
    uint32_t length = 0;
    // The length sits in the four bytes before the text; the smallest offset, 12, puts it at 8,
    // just past the header.
    if (offset < kFormHeaderSize + 4 || !U32(offset - 4, length)) return nullptr;
    // Adding 1 in 64 bits keeps a length of 0xFFFFFFFF from wrapping to 0.
    if (!Has(offset, uint64_t{length} + 1) || Data()[offset + length] != 0) return nullptr;
    return reinterpret_cast<const char*>(Data() + offset);
}

GameDataReader GameData_Reader() { return GameDataReader(g_GameData.container.data(), g_GameData.container.size()); }

int GameData_BytecodeVersion() { return g_GameData.hasHeader ? g_GameData.header.bytecodeVersion : 0; }

GameData& GameData_Get() { return g_GameData; }

const char* GameData_TextAt(uint32_t offset)
{
    if (offset == 0) return nullptr;
    return GameData_Reader().Text(offset);
}

const char* GameData_String(uint32_t index)
{
    if (index >= g_GameData.strgCount) return nullptr;
    const GameDataReader reader = GameData_Reader();
    uint32_t entry = 0;
    if (!reader.U32(uint64_t{g_GameData.strgTable} + 4 * uint64_t{index}, entry)) return nullptr;
    // The entry points at the length: entry 100 gives text at 104.
    return reader.Text(uint64_t{entry} + 4);
}

DebugFileCode DebugFile_Code(int32_t codeIndex)
{
    DebugFileCode code;
    const GameDataReader reader(g_GameData.debugFile.data(), g_GameData.debugFile.size());
    // The file offset of entry codeIndex of a table kept at its data + 4.
    auto entryOf = [&](const std::optional<uint32_t>& table, uint32_t& offset) {
        uint32_t count = 0;
        return table && codeIndex >= 0 && reader.U32(*table - 4, count) && static_cast<uint32_t>(codeIndex) < count &&
               reader.U32(*table + 4 * uint64_t(codeIndex), offset) && offset != 0;
    };
    uint32_t at = 0;
    uint32_t pairCount = 0;
    if (entryOf(g_GameData.debugInfo, at) && reader.U32(at, pairCount) && reader.Has(uint64_t{at} + 4, uint64_t{pairCount} * 8)) {
        code.pairs = {g_GameData.debugFile.data() + at + 4, size_t{pairCount} * 8};
    }
    // Looked up independently, so either part can be present without the other.
    if (entryOf(g_GameData.debugSource, at)) code.source = reader.Text(at);
    return code;
}
