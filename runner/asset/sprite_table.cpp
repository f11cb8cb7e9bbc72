/*
 * Keeps the sprites in one table, where a sprite's index is its slot. Sprites come either from the
 * container, read as a whole and swapped in at the end, or from calls made while the game runs.
 * Adding appends a slot first, fills it, and takes the slot back if a local file fails to load.
 * Replacing and assigning keep the index, so instances already showing that sprite must be told to
 * find their boxes again. An image named by a URL is only started here, and its slot exists before
 * the image arrives.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <memory>
#include <string>
#include <vector>

#include "runner/asset/named_asset_table.h"
#include "runner/asset/sprite.h"
#include "runner/data/http_image_loads.h"
#include "runner/core/byte_reader.h"
#include "runner/core/chash_map.h"
#include "runner/core/files.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/collision.h"
#include "runner/room/room.h"

namespace {

// Never destroyed (see the table's header).
NamedAssetTable<CSprite>& g_table = *new NamedAssetTable<CSprite>("__newsprite");

// Used where a slot may be empty but its index must already belong to the table, as when replacing
// or assigning.
bool InTable(int32_t index) { return g_table.InTable(index); }

// A sprite record knows its own index and name.
CSprite* Named(int32_t index)
{
    CSprite* sprite = &g_table.Ensure(index);
    sprite->m_index = index;
    sprite->m_name = g_table.NameOf(index);
    return sprite;
}

}  // namespace

void Sprite_Init() { Sprite_Free(); }

// Replaces the whole table from the container, or returns false with a reason in error, if one was
// given, and the old table intact.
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
    // Each sprite takes a 4-byte offset after the 4-byte count, so a length of 20 allows at most
    // 4. Dividing the length instead of multiplying the count avoids overflow, and the check comes
    // before count sizes the tables.
    if (count > (length - 4) / 4) {
        return fail("it claims " + std::to_string(count) + " sprites, more than its " + std::to_string(length) +
                    " bytes hold");
    }
    // Everything is read into new tables first, so a malformed entry leaves
    // the current ones as they were.
    NamedAssetTable<CSprite>::Records sprites(count);
    NamedAssetTable<CSprite>::Names names(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = 0;
        // The sum is done in 64 bits so that a large offset cannot wrap. The result needs no
        // check, because the range and count tests above already cover these bytes.
        reader.U32(uint64_t{dataOffset} + 4 + 4 * uint64_t{i}, entry);
        // A zero offset marks an unused slot; it stays empty so that later sprites keep their
        // indexes.
        if (entry == 0) continue;
        auto sprite = std::make_unique<CSprite>();
        std::string why;
        if (!sprite->LoadFromChunk(container, entry, &why)) {
            return fail("sprite " + std::to_string(i) + " at offset " + std::to_string(entry) + ": " + why);
        }
        // The table keeps its own copy of the name, and the record is pointed at that copy. Both
        // lists therefore have to be adopted together.
        names[i] = NamedAssetTable<CSprite>::CopyName(sprite->m_name);
        sprite->m_name = names[i].get();
        sprite->m_index = static_cast<int32_t>(i);
        sprites[i] = std::move(sprite);
    }
    g_table.Adopt(std::move(sprites), std::move(names));
    return true;
}

int32_t Sprite_Count() { return g_table.Count(); }

// An empty slot inside the table counts as not existing, just like an index outside it.
bool Sprite_Exists(int32_t index) { return g_table.Data(index) != nullptr; }

CSprite* Sprite_Data(int32_t index) { return g_table.Data(index); }

const char* Sprite_Name(int32_t index) { return g_table.Name(index); }

int32_t Sprite_Find(const char* name) { return g_table.Find(name); }

void Sprite_Free() { g_table.Free(); }

namespace {

// Appends a slot named "__newsprite<index>" holding a new empty sprite.
CSprite* Append() { return Named(g_table.Append()); }

// Undoes the latest Append, so it may be called only while the new slot is still the last one.
void Unappend() { g_table.Unappend(); }

// Instances showing the sprite find their boxes again.
void InvalidateUsers(int32_t index)
{
    // Without a room there are no instances to update.
    if (Run_Room == nullptr) return;
    for (CInstanceList* list : {&Run_Room->m_active, &Run_Room->m_deactivated}) {
        for (CInstance* instance = list->m_first; instance != nullptr; instance = instance->m_next) {
            // Deactivated instances are visited too, so their boxes are not stale once they become
            // active again.
            if (instance->m_spriteIndex != index) continue;
            instance->m_bboxDirty = true;
            Collision_MarkDirty(instance);
        }
    }
}

}  // namespace

// Returns the new sprite's index, or -1 with the table as it was. For a URL the index comes back
// at once, while the sprite is still empty.
int32_t Sprite_Add(const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr) return -1;
    CSprite* sprite = Append();
    // Tested before the file checks, which look only in the save area and the bundle and would
    // turn a URL away.
    if (Asset_IsURL(name)) {
        Sprite_StartUrlLoad(sprite->m_index, name, {imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin});
        return sprite->m_index;
    }
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) {
        Unappend();
        return -1;
    }
    // Only the text after the last dot decides, in either case: "a.b.ZBS" is loaded as a vector
    // file. Other names, including those without a dot, go to LoadFromFile, which keeps the
    // image's own alpha when transparent is off.
    const char* dot = std::strrchr(name, '.');
    const bool loaded = dot != nullptr && strcasecmp(dot, ".zbs") == 0
                            ? sprite->LoadVectorFile(name, xOrigin, yOrigin)
                            : sprite->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent);
    if (!loaded) {
        Unappend();
        return -1;
    }
    return sprite->m_index;
}

void Sprite_InvalidateUsers(int32_t index) { InvalidateUsers(index); }

int32_t Sprite_AddEmpty() { return Append()->m_index; }

namespace {

// Loads a file into a slot of the table, making the record and its name
// when the slot is empty; false when the file is in neither place.
bool ReplaceFromFile(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                     bool preload, int32_t xOrigin, int32_t yOrigin, bool keepAlpha)
{
    if (!LoadSave_SaveFileExists(name) && !LoadSave_BundleFileExists(name)) return false;
    // The name has to exist before Named runs, because Named copies the table's name pointer into
    // the record.
    g_table.EnsureName(index);
    CSprite* sprite = Named(index);
    const bool loaded = sprite->LoadFromFile(name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, keepAlpha);
    // Index and name are set again after loading, so they match the table whatever the load did to
    // the record.
    Named(index);
    g_table.EnterName(index);
    // Done even when the load fails, as the record may have changed by then.
    InvalidateUsers(index);
    return loaded;
}

}  // namespace

bool Sprite_Replace(int32_t index, const char* name, int32_t imageCount, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (!InTable(index) || name == nullptr) return false;
    if (Asset_IsURL(name)) {
        g_table.Ensure(index).m_index = index;
        Sprite_StartUrlLoad(index, name, {imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin});
        // False here means that the slot does not hold the new image yet, not that the request was
        // dropped.
        return false;
    }
    return ReplaceFromFile(index, name, imageCount, precise, transparent, smooth, preload, xOrigin, yOrigin, !transparent);
}

int32_t Sprite_AddAlpha(const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin)
{
    if (name == nullptr) return -1;
    CSprite* sprite = Append();
    // The fixed arguments are transparent on, smoothing off and keepAlpha on, so the edges come
    // from the file's own alpha. Sprite_ReplaceAlpha passes the same.
    if (!sprite->LoadFromFile(name, imageCount, precise, true, false, preload, xOrigin, yOrigin, true)) {
        Unappend();
        return -1;
    }
    return sprite->m_index;
}

bool Sprite_ReplaceAlpha(int32_t index, const char* name, int32_t imageCount, bool precise, bool preload, int32_t xOrigin,
                         int32_t yOrigin)
{
    if (!InTable(index) || name == nullptr) return false;
    return ReplaceFromFile(index, name, imageCount, precise, true, false, preload, xOrigin, yOrigin, true);
}

// Returns the index of a new sprite with the source's frames, or -1 when there is no source.
int32_t Sprite_Duplicate(int32_t index)
{
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    CSprite* copy = Append();
    copy->Copy(source);
    // Pixels are read back only if Copy brought no bitmaps. Should that fail, the copy goes on
    // drawing from the entries it shares with the source.
    if (copy->m_bitmaps.empty() && copy->GrabFrameBitmaps()) {
        // The copy draws its own textures from now on, at the source's frame
        // size whatever scale the page holds the frames at.
        std::vector<TPageEntry> saved;
        // Taken by value before m_frames is cleared, since FrameEntry answers from the sprite's
        // own entries after that. No entry is null here, because GrabFrameBitmaps would have
        // failed on it.
        for (int32_t f = 0; f < copy->m_frameCount; ++f) saved.push_back(*copy->FrameEntry(f));
        copy->m_frames.clear();
        copy->RebuildRuntimeFrames();
        for (size_t i = 0; i < copy->m_ownedEntries.size() && i < saved.size(); ++i) {
            // If the page held a 64-wide frame at 32, k is 2: the new entry starts with a
            // cropWidth of 32 and is raised to 64, while its width stays 32, so it is still drawn
            // at 64.
            const int k = saved[i].width > 0 ? std::max(saved[i].cropWidth / saved[i].width, 1) : 1;
            TPageEntry& e = *copy->m_ownedEntries[i];
            // A scaled entry is no longer what RebuildRuntimeFrames would make, so the flag is
            // dropped and a later Merge rebuilds all frames.
            if (k != 1) copy->m_framesDerived = false;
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
    // Only an empty target gets a new name; an existing sprite keeps its own, as well as its
    // index, and takes over just the contents.
    if (g_table.Data(target) == nullptr) g_table.EnsureName(target);
    CSprite* sprite = &g_table.Ensure(target);
    sprite->Copy(from);
    Named(target);
    InvalidateUsers(target);
    return true;
}

bool Sprite_Delete(int32_t index) { return g_table.Delete(index); }
