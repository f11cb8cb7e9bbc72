/*
 * Keeps a fixed array of scored names in memory and converts it to and from a small binary image.
 * Loading passes from a save-area path through HighScore_Read to HighScore_Deserialise; saving
 * runs the other way through HighScore_Serialise and is skipped while g_Dirty is false. Entries
 * own their name blocks, so replacing one normally goes through SetEntry, while HighScore_Add
 * moves the pointers itself. HighScore_Init must run before the table holds default names, because
 * static initialisation leaves them null.
 */
#include "runner/core/high_score.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr size_t kHeaderSize = 8;
// Written only to align the score; the reader steps over these bytes without checking their value.
constexpr uint8_t kPadding = 0xF0;

struct HighScoreEntry {
    char* name = nullptr;
    int32_t score = 0;
};

// Place p lives at index p - 1, and no two entries may share a name block, since each one is freed
// separately.
HighScoreEntry g_Entries[HIGHSCORE_PLACES];
bool g_Dirty = false;

// The texts of the window settings; never null once set.
std::string g_DefaultName = "<nobody>";
std::string g_Caption = "Top Ten Players";
std::string g_ClosingText = "press <Escape> to close";
std::string g_FontName = "Times New Roman";
HighScoreWindowSettings g_Window;

char* CopyText(const char* bytes, size_t length)
{
    // Only length bytes are copied below, so the zero that ends the text has to come from the
    // allocation itself.
    char* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, __FILE__, __LINE__, true));
    if (length != 0) std::memcpy(copy, bytes, length);
    return copy;
}

char* CopyText(const char* text)
{
    return text != nullptr ? CopyText(text, std::strlen(text)) : nullptr;
}

// Takes ownership of name, which must be a memory-manager block or null, and releases the one it
// replaces.
void SetEntry(HighScoreEntry& entry, char* name, int32_t score)
{
    MemoryManager_Free(entry.name);
    entry.name = name;
    entry.score = score;
}

bool ValidPlace(int place) { return place >= 1 && place <= HIGHSCORE_PLACES; }

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

bool ReadU32(std::span<const uint8_t> bytes, size_t at, uint32_t& out)
{
    // Testing at first keeps the subtraction from wrapping below zero; on failure out is left
    // untouched.
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    out = 0;
    for (int i = 3; i >= 0; --i) out = (out << 8) | bytes[at + i];
    return true;
}

// The outer remainder turns 4 into 0: length 5 needs 3 bytes, length 8 needs none.
size_t PaddingOf(size_t length) { return (4 - length % 4) % 4; }

// The stored form of a name: at most HIGHSCORE_MAX_NAME bytes, so that the
// file always reads back whole. A longer name is cut at a character boundary.
size_t StoredNameLength(const char* name)
{
    size_t length = std::strlen(name);
    if (length <= HIGHSCORE_MAX_NAME) return length;
    // name[length] is the first byte dropped. If it is a UTF-8 continuation byte (10xxxxxx), the
    // cut moves back to that character's lead byte: a three-byte character at 255 to 257 gives
    // length 255.
    length = HIGHSCORE_MAX_NAME;
    while (length > 0 && (static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) --length;
    return length;
}

}  // namespace

void HighScore_Add(const char* name, int32_t score)
{
    int place = 0;
    while (place < HIGHSCORE_PLACES && g_Entries[place].score >= score) ++place;
    // With every place at 0, a new score of 0 or less ends here and leaves the table unmarked.
    if (place == HIGHSCORE_PLACES) return;
    MemoryManager_Free(g_Entries[HIGHSCORE_PLACES - 1].name);
    // Moves the name pointers down without copying texts. The slot at place is then overwritten
    // without a free, because its old name now belongs to the next entry or, at the last place,
    // was just freed.
    for (int i = HIGHSCORE_PLACES - 1; i > place; --i) g_Entries[i] = g_Entries[i - 1];
    g_Entries[place] = {CopyText(name), score};
    g_Dirty = true;
}

void HighScore_Set(int place, const char* name, int32_t score)
{
    if (!ValidPlace(place)) return;
    // The copy is made before SetEntry frees the old name, so name may be the entry's own text.
    SetEntry(g_Entries[place - 1], CopyText(name != nullptr ? name : ""), score);
}

int32_t HighScore_GetScore(int place)
{
    return ValidPlace(place) ? g_Entries[place - 1].score : 0;
}

// The table keeps ownership; the pointer lasts until that name is replaced or pushed off the end.
const char* HighScore_GetName(int place)
{
    return ValidPlace(place) ? g_Entries[place - 1].name : nullptr;
}

void HighScore_Clear()
{
    for (HighScoreEntry& entry : g_Entries) SetEntry(entry, CopyText(g_DefaultName.c_str()), 0);
}

bool HighScore_IsDirty() { return g_Dirty; }

std::vector<uint8_t> HighScore_Serialise()
{
    std::vector<uint8_t> out(kMagic, kMagic + 4);
    PutU32(out, 0);  // the length, known at the end
    for (const HighScoreEntry& entry : g_Entries) {
        const size_t length = entry.name != nullptr ? StoredNameLength(entry.name) : 0;
        PutU32(out, static_cast<uint32_t>(length));
        out.insert(out.end(), entry.name, entry.name + length);
        out.insert(out.end(), PaddingOf(length), kPadding);
        // A nameless entry keeps its score: writing 0 would lose it at the next save.
        PutU32(out, static_cast<uint32_t>(entry.score));
    }
    // The length counts the header too: ten entries named "<nobody>" take 16 bytes each, giving
    // 168.
    const size_t total = out.size();
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}

void HighScore_Deserialise(std::span<const uint8_t> bytes)
{
    uint32_t claimed = 0;
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, 4) != 0) return;
    if (!ReadU32(bytes, 4, claimed) || claimed > bytes.size()) return;
    // Bytes beyond the claimed length are ignored.
    const std::span<const uint8_t> file = bytes.first(claimed);

    // Entries are read in order; the first that is over-long or runs past the
    // file's end stops the reading, and it and the entries after it keep what
    // they had.
    size_t at = kHeaderSize;
    for (HighScoreEntry& entry : g_Entries) {
        uint32_t length = 0;
        uint32_t score = 0;
        if (!ReadU32(file, at, length) || length > HIGHSCORE_MAX_NAME) break;
        const size_t nameAt = at + 4;
        const size_t scoreAt = nameAt + length + PaddingOf(length);
        // A score that fits proves the name and padding before it fit as well, so the entry is
        // replaced only once all of it is known to be present.
        if (!ReadU32(file, scoreAt, score)) break;
        char* name = length != 0 ? CopyText(reinterpret_cast<const char*>(file.data() + nameAt), length) : nullptr;
        SetEntry(entry, name, static_cast<int32_t>(score));
        at = scoreAt + 4;
    }
    // Reached after a partial read too, so entries kept from before no longer count as unsaved.
    g_Dirty = false;
}

void HighScore_Read(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    size_t size = 0;
    void* bytes = LoadSave_ReadWholeFile(path, &size);
    if (bytes == nullptr) return;
    HighScore_Deserialise({static_cast<const uint8_t*>(bytes), size});
    MemoryManager_Free(bytes);
}

void HighScore_Write(const char* path)
{
    if (path == nullptr || path[0] == '\0') return;
    // Written beside the old file and renamed over it: a writer killed
    // mid-write leaves the old table, never a truncated one.
    const std::vector<uint8_t> bytes = HighScore_Serialise();
    if (File_WriteWhole(path, bytes.data(), bytes.size())) g_Dirty = false;
}

void HighScore_Load()
{
    const std::string path = LoadSave_SaveFileName(HIGHSCORE_FILE_NAME);
    HighScore_Read(path.c_str());
}

void HighScore_SaveIfDirty()
{
    if (!g_Dirty) return;
    const std::string path = LoadSave_SaveFileName(HIGHSCORE_FILE_NAME);
    HighScore_Write(path.c_str());
}

const char* HighScore_DefaultName() { return g_DefaultName.c_str(); }
const char* HighScore_Caption() { return g_Caption.c_str(); }
const char* HighScore_ClosingText() { return g_ClosingText.c_str(); }

void HighScore_SetStrings(const char* caption, const char* defaultName, const char* closingText)
{
    if (caption != nullptr) g_Caption = caption;
    if (defaultName != nullptr) g_DefaultName = defaultName;
    if (closingText != nullptr) g_ClosingText = closingText;
}

HighScoreWindowSettings& HighScore_WindowSettings() { return g_Window; }

const char* HighScore_FontName() { return g_FontName.c_str(); }

void HighScore_SetFontName(const char* name)
{
    if (name != nullptr) g_FontName = name;
}

void HighScore_Reset()
{
    // Leaves null names rather than default ones; HighScore_Clear has to follow to fill them.
    for (HighScoreEntry& entry : g_Entries) SetEntry(entry, nullptr, 0);
    g_Dirty = false;
    g_DefaultName = "<nobody>";
    g_Caption = "Top Ten Players";
    g_ClosingText = "press <Escape> to close";
    g_FontName = "Times New Roman";
    g_Window = {};
}

void HighScore_Init()
{
    HighScore_Reset();
    // Runs after the reset so that the copies come from the restored default name.
    HighScore_Clear();
}
