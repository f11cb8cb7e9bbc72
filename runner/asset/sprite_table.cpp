#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/sprite.h"
#include "runner/data/http_image_loads.h"
#include "runner/core/byte_reader.h"
#include "runner/core/chash_map.h"
#include "runner/core/files.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/collision.h"
#include "runner/room/room.h"

// The sprite table: one record and one owned name per index (both null for
// an empty slot), and a name-to-index map whose keys are the table's own
// name copies. A name's bytes never move while it is in the map, and it is
// taken out of the map before it is freed.

namespace {

// Never destroyed: records release texture slots, and the texture table
// may already be gone when static objects are destroyed at exit.
std::vector<std::unique_ptr<CSprite>>& g_sprites = *new std::vector<std::unique_ptr<CSprite>>();
std::vector<std::unique_ptr<char[]>>& g_names = *new std::vector<std::unique_ptr<char[]>>();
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

bool Asset_IsURL(const char* name)
{
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

namespace {

CHashMap<const char*, int32_t>& NameMap()
{
    if (g_nameMap == nullptr) g_nameMap = new CHashMap<const char*, int32_t>();
    return *g_nameMap;
}

// Appends a slot named "__newsprite<index>" holding a new empty sprite; its
// name is not in the map yet.
CSprite* Append()
{
    const auto index = static_cast<int32_t>(g_sprites.size());
    char name[256];
    std::snprintf(name, sizeof name, "__newsprite%d", index);
    g_names.push_back(CopyName(name));
    g_sprites.push_back(std::make_unique<CSprite>());
    CSprite* sprite = g_sprites.back().get();
    sprite->m_index = index;
    sprite->m_name = g_names.back().get();
    return sprite;
}

void Unappend()
{
    g_sprites.pop_back();
    g_names.pop_back();
}

void EnterName(int32_t index)
{
    NameMap().Insert(g_names[static_cast<size_t>(index)].get(), index);
}

// Instances showing the sprite find their boxes again.
void InvalidateUsers(int32_t index)
{
    if (Run_Room == nullptr) return;
    for (CInstanceList* list : {&Run_Room->m_active, &Run_Room->m_deactivated}) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->m_spriteIndex != index) continue;
            instance->m_bboxDirty = true;
            Collision_MarkDirty(instance);
        }
    }
}

}  // namespace

int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr) return -1;
    CSprite* sprite = Append();
    if (Asset_IsURL(name)) {
        Sprite_StartUrlLoad(sprite->m_index, name, {imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin});
        EnterName(sprite->m_index);
        return sprite->m_index;
    }
    if (!sprite->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent)) {
        Unappend();
        return -1;
    }
    EnterName(sprite->m_index);
    return sprite->m_index;
}

void Sprite_InvalidateUsers(int32_t index) { InvalidateUsers(index); }

int32_t Sprite_AddEmpty()
{
    CSprite* sprite = Append();
    EnterName(sprite->m_index);
    return sprite->m_index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (!InTable(index) || name == nullptr) return false;
    auto& slot = g_sprites[static_cast<size_t>(index)];
    if (Asset_IsURL(name)) {
        if (slot == nullptr) slot = std::make_unique<CSprite>();
        slot->m_index = index;
        Sprite_StartUrlLoad(index, name, {imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin});
        return false;
    }
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return false;
    if (slot == nullptr) slot = std::make_unique<CSprite>();
    if (g_names[static_cast<size_t>(index)] == nullptr) {
        char fresh[256];
        std::snprintf(fresh, sizeof fresh, "__newsprite%d", index);
        g_names[static_cast<size_t>(index)] = CopyName(fresh);
    }
    const bool loaded = slot->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent);
    slot->m_index = index;
    slot->m_name = g_names[static_cast<size_t>(index)].get();
    EnterName(index);
    InvalidateUsers(index);
    return loaded;
}

int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    CSprite* copy = Append();
    EnterName(copy->m_index);
    copy->Copy(source);
    if (copy->m_bitmaps.empty() && copy->GrabFrameBitmaps()) {
        // The copy draws its own textures from now on, at the source's frame
        // size whatever scale the page holds the frames at.
        std::vector<TPageEntry> saved;
        for (int32_t f = 0; f < copy->m_frameCount; ++f) saved.push_back(*copy->FrameEntry(f));
        copy->m_frames.clear();
        copy->RebuildRuntimeFrames();
        for (size_t i = 0; i < copy->m_ownedEntries.size() && i < saved.size(); ++i) {
            const int k = saved[i].width > 0 ? std::max(saved[i].cropWidth / saved[i].width, 1) : 1;
            TPageEntry& e = *copy->m_ownedEntries[i];
            e.cropWidth = static_cast<int16_t>(e.cropWidth * k);
            e.cropHeight = static_cast<int16_t>(e.cropHeight * k);
            e.fullWidth = e.cropWidth;
            e.fullHeight = e.cropHeight;
        }
    }
    return copy->m_index;
}

bool Sprite_Assign(int32_t target, int32_t source)
{
    const CSprite* from = Sprite_Data(source);
    if (from == nullptr || !InTable(target)) return false;
    auto& slot = g_sprites[static_cast<size_t>(target)];
    if (slot == nullptr) {
        slot = std::make_unique<CSprite>();
        if (g_names[static_cast<size_t>(target)] == nullptr) {
            char fresh[256];
            std::snprintf(fresh, sizeof fresh, "__newsprite%d", target);
            g_names[static_cast<size_t>(target)] = CopyName(fresh);
            EnterName(target);
        }
    }
    slot->Copy(from);
    slot->m_index = target;
    slot->m_name = g_names[static_cast<size_t>(target)].get();
    InvalidateUsers(target);
    return true;
}

bool Sprite_Delete(int32_t index)
{
    if (!Sprite_Exists(index)) return false;
    g_sprites[static_cast<size_t>(index)].reset();
    auto& name = g_names[static_cast<size_t>(index)];
    if (name != nullptr && g_nameMap != nullptr) {
        const int32_t* found = g_nameMap->FindValue(name.get());
        if (found != nullptr && *found == index) g_nameMap->Delete(name.get());
    }
    name.reset();
    return true;
}
