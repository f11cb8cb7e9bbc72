#include <cstring>
#include <memory>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/core/byte_reader.h"
#include "runner/core/chash_map.h"

// The sprite table: one record and one owned name per index (both null for
// an empty slot), and a name-to-index map whose keys are the table's own
// name copies. A name's bytes never move while it is in the map, and it is
// taken out of the map before it is freed.

namespace {

std::vector<std::unique_ptr<CSprite>> g_sprites;
std::vector<std::unique_ptr<char[]>> g_names;
// Made by the first load and deleted by Sprite_Free, so that it never
// outlives the memory manager.
CHashMap<const char*, int32_t>* g_nameMap = nullptr;

std::unique_ptr<char[]> CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    auto copy = std::make_unique<char[]>(length + 1);
    std::memcpy(copy.get(), name, length + 1);
    return copy;
}

bool InTable(int32_t index) { return index >= 0 && static_cast<size_t>(index) < g_sprites.size(); }

}  // namespace

void Sprite_Init() { Sprite_Free(); }

bool Sprite_Load(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "The SPRT chunk is malformed: " + why;
        return false;
    };
    const ByteReader reader(container);
    if (!reader.Has(dataOffset, length)) return fail("it runs past the container");
    uint32_t count = 0;
    if (length < 4 || !reader.U32(dataOffset, count)) return fail("it is too short for its sprite count");
    if (count > (length - 4) / 4) {
        return fail("it claims " + std::to_string(count) + " sprites, more than its " + std::to_string(length) +
                    " bytes hold");
    }
    // Everything is read into new tables first, so a malformed entry leaves
    // the current ones as they were.
    std::vector<std::unique_ptr<CSprite>> sprites(count);
    std::vector<std::unique_ptr<char[]>> names(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, entry);
        if (entry == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        std::string why;
        if (!sprite->LoadFromChunk(container, entry, &why)) {
            return fail("sprite " + std::to_string(i) + " at offset " + std::to_string(entry) + ": " + why);
        }
        names[i] = CopyName(sprite->m_name);
        sprite->m_name = names[i].get();
        sprite->m_index = static_cast<int32_t>(i);
        sprites[i] = std::move(sprite);
    }
    Sprite_Free();
    g_sprites = std::move(sprites);
    g_names = std::move(names);
    g_nameMap = new CHashMap<const char*, int32_t>();
    for (size_t i = 0; i < g_names.size(); ++i) {
        if (g_names[i] != nullptr) g_nameMap->Insert(g_names[i].get(), static_cast<int32_t>(i));
    }
    return true;
}

int32_t Sprite_Count() { return static_cast<int32_t>(g_sprites.size()); }

bool Sprite_Exists(int32_t index) { return Sprite_Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) { return InTable(index) ? g_sprites[static_cast<size_t>(index)].get() : nullptr; }

const char* Sprite_Name(int32_t index)
{
    if (!Sprite_Exists(index) || g_names[static_cast<size_t>(index)] == nullptr) return "<undefined>";
    return g_names[static_cast<size_t>(index)].get();
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr || g_nameMap == nullptr) return -1;
    const int32_t* index = g_nameMap->FindValue(name);
    return index != nullptr && Sprite_Exists(*index) ? *index : -1;
}

void Sprite_Free()
{
    delete g_nameMap;
    g_nameMap = nullptr;
    g_sprites.clear();
    g_names.clear();
}
