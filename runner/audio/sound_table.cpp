/*
 * Keeps the game's sounds in a table by index, filled from the data container or, at run time,
 * from files. Sound_Init parses the records, Wave_Init attaches the audio bytes they refer to, and
 * Sound_Prepare turns the preloaded ones into hardware slots; the order matters, as each step
 * works on what the one before left in the table. A sound that is not preloaded gets its slot at
 * the first GetSoundId. Three parallel vectors hold the record, its name and whether the name
 * counts, and have to stay equal in length.
 */
#include "runner/audio/sound_table.h"

#include <cstring>

#include "runner/audio/audio_engine.h"
#include "runner/audio/sound_hardware.h"
#include "runner/core/byte_reader.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

// A null record marks an unused index, which keeps the sounds after it at their own numbers.
std::vector<std::unique_ptr<CSound>> g_SoundTable;
std::vector<std::string> g_SoundNames;
std::vector<bool> g_Named;

// Nine 32-bit words, as ParseEntry reads them.
constexpr uint32_t kSoundEntryBytes = 36;

// The zero-terminated text at a container offset; false when it runs off the end.
bool SoundTextAt(std::span<const uint8_t> container, uint32_t offset, std::string& out)
{
    // Tested first, because container.size() - offset would wrap round to a huge length for an
    // offset past the end.
    if (offset >= container.size()) return false;
    const void* end = std::memchr(container.data() + offset, 0, container.size() - offset);
    if (end == nullptr) return false;
    out.assign(reinterpret_cast<const char*>(container.data() + offset),
               static_cast<const char*>(end) - reinterpret_cast<const char*>(container.data() + offset));
    return true;
}

// Lets a caller set the message and fail in one return statement; error may be null.
bool FailSoundTable(std::string* error, std::string message)
{
    if (error != nullptr) *error = std::move(message);
    return false;
}

// Takes over the text: it is copied before being freed, and null gives an empty string.
std::string OwnedText(char* text)
{
    std::string copy = text != nullptr ? text : "";
    MemoryManager_Free(text);
    return copy;
}

struct ParsedEntry {
    std::string name;
    std::unique_ptr<CSound> sound;
};

// The words are, in order, the offsets of the name, the extension and the file name with the kind
// after the first, then effects, volume, pan, the preload flag and the audio index. out.sound is
// set only once the whole record has been read, so a non-null sound marks a complete entry.
bool ParseEntry(std::span<const uint8_t> container, uint32_t at, ParsedEntry& out, std::string* error)
{
    const ByteReader reader(container);
    uint32_t words[9];
    for (uint32_t i = 0; i < 9; ++i) {
        // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap
        // round to a small one.
        if (!reader.U32(uint64_t{at} + 4 * i, words[i])) {
            return FailSoundTable(error, "sound entry at " + std::to_string(at) + " runs past the container");
        }
    }
    auto sound = std::make_unique<CSound>();
    sound->Free();
    if (!SoundTextAt(container, words[0], out.name)) return FailSoundTable(error, "sound entry at " + std::to_string(at) + " has no name");
    sound->m_kind = static_cast<int32_t>(words[1]);
    // An offset of 0 means there is no text, and the string stays empty.
    if (words[2] != 0 && !SoundTextAt(container, words[2], sound->m_extension)) {
        return FailSoundTable(error, "sound \"" + out.name + "\" has an unreadable extension");
    }
    if (words[3] != 0 && !SoundTextAt(container, words[3], sound->m_fileName)) {
        return FailSoundTable(error, "sound \"" + out.name + "\" has an unreadable file name");
    }
    sound->m_effects = static_cast<int32_t>(words[4]);
    float volume = 0.0f, pan = 0.0f;
    // The words hold the bits of 32-bit floats, so they are copied and not converted: 0x3F800000
    // becomes 1.0.
    std::memcpy(&volume, &words[5], 4);
    std::memcpy(&pan, &words[6], 4);
    sound->m_volume = volume;
    sound->m_pan = pan;
    sound->m_preload = words[7] != 0;
    sound->m_audioIndex = static_cast<int32_t>(words[8]);
    out.sound = std::move(sound);
    return true;
}

}  // namespace

// ---- CSound ------------------------------------------------------------------------

void CSound::Free()
{
    m_kind = -1;
    m_extension.clear();
    m_fileName.clear();
    m_volume = 1.0;
    m_pan = 0.0;
    m_effects = 0;
    m_preload = true;
    m_stream.clear();
    // clear alone would keep the capacity, and a loaded file can be large.
    m_stream.shrink_to_fit();
    // Makes GetSoundId prepare the sound again; the hardware layer keeps the old slot.
    m_slot = -1;
}

bool CSound::LoadFromFile(const char* path, int kind, bool preload)
{
    // Done before anything can fail, so a failed load leaves kind -1, for which Prepare makes no
    // slot.
    Free();
    if (path == nullptr) return false;
    // The file is looked for where it is read from, the save area first and
    // then the game's bundle, so a name relative to the game's folder loads
    // whatever the working folder is.
    size_t size = 0;
    void* bytes = LoadSave_SaveFileExists(path) ? LoadSave_ReadSaveFile(path, &size) : nullptr;
    if (bytes == nullptr && LoadSave_BundleFileExists(path)) bytes = LoadSave_ReadBundleFile(path, &size);
    if (bytes == nullptr) return false;
    m_extension = OwnedText(File_ExtractExt(path));
    m_fileName = OwnedText(File_ExtractName(path));
    const auto* begin = static_cast<const uint8_t*>(bytes);
    // The stream gets its own copy, so the block that was read can be freed at once.
    m_stream.assign(begin, begin + size);
    MemoryManager_Free(bytes);
    m_kind = kind;
    m_preload = preload;
    if (preload) Prepare();
    return true;
}

void CSound::Prepare()
{
    // Set before the load, which names the new buffer with it.
    SoundHW_State().debugLabel = m_fileName;
    // An .mp3 of any kind but 0 gets a bare slot, since SoundHW_Play hands such files to the music
    // player by name.
    if (m_kind != 0 && m_extension.compare(0, 4, ".mp3") == 0) {
        m_slot = SoundHW_AddSlot(m_kind);
        return;
    }
    if (m_kind >= 0 && m_kind != 3) {
        if (m_wave.empty() && m_stream.empty()) return;
        // Bytes from the container win over those read from a file.
        m_slot = !m_wave.empty() ? SoundHW_LoadWave(m_wave.data(), m_wave.size(), m_kind)
                                 : SoundHW_LoadStream(m_stream.data(), m_stream.size(), m_kind);
    } else if (m_kind == 3) {
        m_slot = SoundHW_AddSlot(3);
    }
    // A time of 0 becomes a fade of one step: for a volume of 0.25 the step is -0.75, and the next
    // Tick applies it. On a music slot this changes the volume shared by all music.
    if (m_slot >= 0) SoundHW_SetVolume(m_slot, static_cast<float>(m_volume), 0);
}

int CSound::GetSoundId()
{
    // Prepare takes a new slot each time it makes one, so it is called here only while there is
    // none.
    if (m_slot < 0) Prepare();
    return m_slot;
}

void CSound::Preload()
{
    if (m_preload) Prepare();
}

// ---- the table ---------------------------------------------------------------------

void Sound_Reset()
{
    g_SoundTable.clear();
    g_SoundNames.clear();
    g_Named.clear();
}

// Parses everything into entries before touching the table, so a bad container leaves the old
// table whole.
bool Sound_Init(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    DebugConsole->Output("Sound_Init()\n");
    const ByteReader reader(container);
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return FailSoundTable(error, "no room for the sound count");
    // Dividing the length avoids an overflow in multiplying the count. A length of 20 leaves room
    // for (20 - 4) / 4 = 4 offsets.
    if (uint64_t{count} > (length - 4) / 4) return FailSoundTable(error, "the sound count " + std::to_string(count) + " is too large for the chunk");
    std::vector<ParsedEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, offset);
        if (offset == 0) continue;
        if (uint64_t{offset} + kSoundEntryBytes > container.size()) {
            return FailSoundTable(error, "sound " + std::to_string(i) + " lies outside the container");
        }
        if (!ParseEntry(container, offset, entries[i], error)) return false;
    }
    Sound_Reset();
    g_SoundTable.resize(count);
    g_SoundNames.resize(count);
    g_Named.assign(count, false);
    for (uint32_t i = 0; i < count; ++i) {
        if (!entries[i].sound) continue;
        g_SoundTable[i] = std::move(entries[i].sound);
        g_SoundNames[i] = std::move(entries[i].name);
        g_Named[i] = true;
    }
    return true;
}

bool Wave_Init(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    DebugConsole->Output("Wave_Init()\n");
    const ByteReader reader(container);
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return FailSoundTable(error, "no room for the audio count");
    if (uint64_t{count} > (length - 4) / 4) return FailSoundTable(error, "the audio count " + std::to_string(count) + " is too large for the chunk");
    std::vector<std::span<const uint8_t>> images(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0, size = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, offset);
        if (offset == 0) continue;
        if (!reader.U32(offset, size) || !reader.Has(uint64_t{offset} + 4, size)) {
            return FailSoundTable(error, "audio " + std::to_string(i) + " runs past the container");
        }
        // An image is a 32-bit size followed by that many bytes. images holds views into the
        // container, not copies.
        images[i] = container.subspan(offset + 4, size);
    }
    // An audio index outside the list, or one whose offset was 0, gives an empty span, and Prepare
    // then turns to m_stream.
    for (const std::unique_ptr<CSound>& sound : g_SoundTable) {
        if (!sound) continue;
        const int32_t index = sound->m_audioIndex;
        sound->m_wave = index >= 0 && static_cast<uint32_t>(index) < count ? images[static_cast<size_t>(index)]
                                                                          : std::span<const uint8_t>();
    }
    return true;
}

bool Sound_Prepare()
{
    // With audio off no record is prepared.
    if (Audio_Off()) return true;
    for (const std::unique_ptr<CSound>& sound : g_SoundTable) {
        if (sound) sound->Preload();
    }
    return true;
}

void Sound_Free() { Sound_Reset(); }

int Sound_Count() { return static_cast<int>(g_SoundTable.size()); }

bool Sound_Exists(int index) { return Sound_Data(index) != nullptr; }

const char* Sound_GetName(int index)
{
    if (!Sound_Exists(index)) return "<undefined>";
    // Points into the table's own string, so it is good only until that name or the table changes.
    return g_SoundNames[static_cast<size_t>(index)].c_str();
}

// When several sounds share a name, the lowest index wins.
int Sound_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_SoundTable.size(); ++i) {
        if (g_SoundTable[i] && g_Named[i] && g_SoundNames[i] == name) return static_cast<int>(i);
    }
    return -1;
}

// Gives null both for an index out of range and for an unused one, which is why Sound_Exists can
// rest on it.
CSound* Sound_Data(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= g_SoundTable.size()) return nullptr;
    return g_SoundTable[static_cast<size_t>(index)].get();
}

int Sound_Add(const char* path, int kind, bool preload)
{
    g_SoundTable.push_back(std::make_unique<CSound>());
    // The whole path serves as the name, so Sound_Find looks an added sound up by its path.
    g_SoundNames.emplace_back(path != nullptr ? path : "");
    g_Named.push_back(true);
    return g_SoundTable.back()->LoadFromFile(path, kind, preload) ? static_cast<int>(g_SoundTable.size()) - 1 : -1;
}

bool Sound_Replace(int index, const char* path, int kind, bool preload)
{
    if (index < 0 || static_cast<size_t>(index) >= g_SoundTable.size()) return false;
    // A fresh record matters here: Prepare prefers m_wave, which Free does not clear, so reusing
    // the old record could play the old bytes. The index keeps its name.
    auto sound = std::make_unique<CSound>();
    const bool loaded = sound->LoadFromFile(path, kind, preload);
    g_SoundTable[static_cast<size_t>(index)] = std::move(sound);
    return loaded;
}

bool Sound_Delete(int index)
{
    if (!Sound_Exists(index)) return false;
    // The entry is emptied and not erased, so the indices above it still mean the same sounds.
    g_SoundTable[static_cast<size_t>(index)].reset();
    g_SoundNames[static_cast<size_t>(index)].clear();
    g_Named[static_cast<size_t>(index)] = false;
    return true;
}
