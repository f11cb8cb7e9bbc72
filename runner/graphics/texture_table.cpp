/*
 * Resolves the ids, handles and container offsets that drawing code holds into texture slots and
 * page entries. The creating functions take a slot from GR_Texture_NewSlot and mark it used
 * through FillSlot; freeing puts the id on a heap from which the lowest is reused. An entry handle
 * is checked against the run-time set, then against a sorted index of the TPAG offsets, and its
 * page field leads back into the slot table. GR_Texture_DeleteAll empties slots, index and
 * run-time set together, while the embedded image list has its own load and free.
 */
#include "runner/graphics/texture_table.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <queue>
#include <unordered_set>

#include "runner/core/game_data.h"
#include "runner/graphics/bitmap32.h"
#include "runner/graphics/surface.h"

namespace {

// Never destroyed, as no table holding texture ids is (see the header): a
// holder destroyed at exit still finds its slots.
std::vector<std::unique_ptr<TextureSlot>>& g_Slots = *new std::vector<std::unique_ptr<TextureSlot>>;
// Slots freed since the table was last emptied, lowest on top.
using FreeSlotHeap = std::priority_queue<int, std::vector<int>, std::greater<int>>;
FreeSlotHeap& g_FreeSlots = *new FreeSlotHeap;
// GR_Texture_FindEmbeddedImage hands out pointers into this vector, so they last until the next
// load or free of the list.
std::vector<EmbeddedImage>& g_Embedded = *new std::vector<EmbeddedImage>;
// Holds addresses alone and owns nothing: an entry has to be removed before its storage goes away,
// or its old address would still pass as a handle.
std::unordered_set<const TPageEntry*>& g_RuntimeEntries = *new std::unordered_set<const TPageEntry*>;

// The loaded container's entry offsets, sorted, for checking handles; made
// on first use after each load.
struct EntryIndex {
    // The base, size and chunk offset together are the key by which Entries tells whether the
    // offsets belong to the container now loaded.
    const uint8_t* base = nullptr;
    size_t size = 0;
    uint32_t tpag = 0;
    std::vector<uint32_t> offsets;
};
EntryIndex& g_EntryIndex = *new EntryIndex;

// Copies the bytes because a word in the container need not be aligned; the caller must know that
// four bytes are there.
uint32_t ReadTableWord(const uint8_t* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// Returns the shared index, rebuilding it when the key differs. GR_Texture_FreeSlots resets the
// key, so a later container at the same address and of the same size is still indexed afresh.
const EntryIndex& Entries()
{
    const GameData& game = GameData_Get();
    const uint8_t* base = game.container.data();
    if (g_EntryIndex.base == base && g_EntryIndex.size == game.container.size() && g_EntryIndex.tpag == game.tpagChunk) return g_EntryIndex;
    // The key is stored before the checks, so a container with no usable table is remembered as
    // having no entries and isn't parsed again at each lookup.
    g_EntryIndex = EntryIndex{base, game.container.size(), game.tpagChunk, {}};
    // Summed in 64 bits, since a 32-bit offset plus length could wrap and pass the bounds check.
    const uint64_t start = game.tpagChunk, end = uint64_t{game.tpagChunk} + game.tpagLength;
    if (start == 0 || end > game.container.size() || game.tpagLength < 4) return g_EntryIndex;
    const uint32_t count = ReadTableWord(base + start);
    // Dividing the room avoids overflow in count * 4: a chunk of 20 bytes has room for (20 - 4) /
    // 4 = 4 offsets.
    if (count > (game.tpagLength - 4) / 4) return g_EntryIndex;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadTableWord(base + start + 4 + 4 * uint64_t{i});
        // Offsets count from the start of the container, and all 22 bytes of the entry must lie
        // inside the chunk; others are left out, so they never resolve.
        if (offset >= start && uint64_t{offset} + sizeof(TPageEntry) <= end) g_EntryIndex.offsets.push_back(offset);
    }
    // GR_TPage_FromOffset searches by halving and needs this order.
    std::sort(g_EntryIndex.offsets.begin(), g_EntryIndex.offsets.end());
    return g_EntryIndex;
}

// Takes the texel size from the device texture, which may be larger than the image. A null texture
// still makes the slot live, with a texel size of 1.
void FillSlot(TextureSlot* slot, DeviceTexture* texture, int width, int height)
{
    slot->texture = texture;
    slot->width = static_cast<uint16_t>(width);
    slot->height = static_cast<uint16_t>(height);
    slot->texelWidth = texture != nullptr && texture->width > 0 ? 1.0f / static_cast<float>(texture->width) : 1.0f;
    slot->texelHeight = texture != nullptr && texture->height > 0 ? 1.0f / static_cast<float>(texture->height) : 1.0f;
    slot->inUse = true;
}

}  // namespace

int GR_Texture_NewSlot()
{
    // The lowest free slot, from a heap of freed ones (an entry whose slot
    // was taken again since is stale and dropped): no scan of the table.
    while (!g_FreeSlots.empty()) {
        const int i = g_FreeSlots.top();
        g_FreeSlots.pop();
        if (static_cast<size_t>(i) < g_Slots.size() && !g_Slots[static_cast<size_t>(i)]->inUse) return i;
    }
    // Each slot is allocated by itself, so pointers from GR_Texture_Slot stay good when the vector
    // grows.
    g_Slots.push_back(std::make_unique<TextureSlot>());
    return static_cast<int>(g_Slots.size() - 1);
}

int GR_Texture_Create(int width, int height, bool renderTarget, bool special, int formatKind)
{
    const int id = GR_Texture_NewSlot();
    uint32_t usage = 0;
    if (renderTarget) usage = special ? 10 : 2;
    const int kind = formatKind == 1 ? 12 : formatKind == 2 ? 13 : TEXTURE_KIND_ARGB;
    FillSlot(g_Slots[static_cast<size_t>(id)].get(), GR_D3D_CreateTexture(width, height, 1, usage, kind), width, height);
    return id;
}

// Puts a texture made elsewhere into a slot. The texel size is then taken from the given size
// instead of the device's, so the full image spans 0 to 1.
int GR_Texture_Register(DeviceTexture* texture, int width, int height)
{
    const int id = GR_Texture_NewSlot();
    TextureSlot* slot = g_Slots[static_cast<size_t>(id)].get();
    FillSlot(slot, texture, width, height);
    slot->texelWidth = width > 0 ? 1.0f / static_cast<float>(width) : 1.0f;
    slot->texelHeight = height > 0 ? 1.0f / static_cast<float>(height) : 1.0f;
    return id;
}

// Tells pixels from a file by size alone: 16 x 16 is read as pixels at exactly 1024 bytes and as
// an image file at any other length. The slot keeps the caller's width and height in both cases.
int GR_Texture_CreateFromData(int width, int height, const void* data, size_t size)
{
    const int id = GR_Texture_NewSlot();
    TextureDescription description;
    DeviceTexture* texture = nullptr;
    if (width > 0 && height > 0 && size == static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
        texture = GR_D3D_CreateTextureFromRGBA(static_cast<const uint32_t*>(data), width, height, &description);
    } else {
        // The decoder of a "RAW " blob converts it in place, so it works on a copy.
        std::vector<uint8_t> copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        texture = GR_D3D_CreateTextureFromData(copy.data(), copy.size(), &description, TEXTURE_KIND_ARGB);
    }
    FillSlot(g_Slots[static_cast<size_t>(id)].get(), texture, width, height);
    return id;
}

int GR_Texture_CreateFromChunk(const uint8_t* data, size_t size, bool, uint32_t)
{
    const int id = GR_Texture_NewSlot();
    TextureDescription description;
    // A PNG page is made when first needed, from the file where it lies in
    // the container; other files are decoded now (on a copy, as a "RAW "
    // blob is converted in place).
    DeviceTexture* texture = GR_D3D_CreatePageTexture(data, size, &description);
    if (texture == nullptr) {
        std::vector<uint8_t> copy(data, data + size);
        texture = GR_D3D_CreateTextureFromData(copy.data(), copy.size(), &description, TEXTURE_KIND_ARGB);
    }
    TextureSlot* slot = g_Slots[static_cast<size_t>(id)].get();
    // A page that can't be decoded still takes its slot, at size 0 x 0, so the pages after it keep
    // ids that follow the chunk order.
    FillSlot(slot, texture, texture != nullptr ? description.width : 0, texture != nullptr ? description.height : 0);
    return id;
}

int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap)
{
    if (bitmap == nullptr || !bitmap->IsValid()) return -1;
    return GR_Texture_CreateFromData(bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetData(), bitmap->GetByteSize());
}

int GR_Texture_CreateFromAlpha8(int width, int height, const uint8_t* coverage)
{
    if (width < 1 || height < 1 || coverage == nullptr) return -1;
    std::vector<uint32_t> block(static_cast<size_t>(width) * static_cast<size_t>(height));
    // White with the coverage as alpha: 0x80 becomes 0x80FFFFFF, so a draw colour tints it freely.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint32_t>(coverage[i]) << 24 | 0xFFFFFFu;
    DeviceTexture* texture = GR_D3D_CreateTexture(width, height, 1, 0, TEXTURE_KIND_ARGB);
    if (texture == nullptr || !GR_D3D_UploadPixels(texture, 0, width, height, block.data())) {
        GR_D3D_FreeTexture(texture);
        return -1;
    }
    // The slot is taken last, so a failed upload uses up no id.
    const int id = GR_Texture_NewSlot();
    FillSlot(g_Slots[static_cast<size_t>(id)].get(), texture, width, height);
    return id;
}

bool GR_Texture_Exists(int id) { return id >= 0 && static_cast<size_t>(id) < g_Slots.size() && g_Slots[static_cast<size_t>(id)].get()->inUse; }

TextureSlot* GR_Texture_Slot(int id) { return GR_Texture_Exists(id) ? g_Slots[static_cast<size_t>(id)].get() : nullptr; }

// Null can also mean a live slot whose texture could not be made, so it doesn't prove that the id
// is free.
DeviceTexture* GR_Texture_Get(int id) { return GR_Texture_Exists(id) ? g_Slots[static_cast<size_t>(id)].get()->texture : nullptr; }

// A second free of the same id does nothing, which keeps it from entering the heap twice. An id
// kept after this may later name another image.
void GR_Texture_Free(int id)
{
    if (!GR_Texture_Exists(id)) return;
    TextureSlot* slot = g_Slots[static_cast<size_t>(id)].get();
    GR_D3D_FreeTexture(slot->texture);
    slot->texture = nullptr;
    slot->inUse = false;
    g_FreeSlots.push(id);
}

void GR_Texture_Preload(int id) { GR_D3D_EnsureTexture(GR_Texture_Get(id)); }

void GR_Texture_SetPriority(int id, int priority)
{
    if (DeviceTexture* texture = GR_Texture_Get(id)) texture->priority = priority;
}

int GR_Texture_GetPriority(int id)
{
    const DeviceTexture* texture = GR_Texture_Get(id);
    return texture != nullptr ? texture->priority : 0;
}

// The share of the device texture that the image covers, not pixels: 100 pixels on a texture 128
// wide give 0.78125. A bad id gives 1.
double GR_Texture_GetWidth(int id)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    return slot == nullptr ? 1.0 : static_cast<double>(slot->texelWidth * static_cast<float>(slot->width));
}

double GR_Texture_GetHeight(int id)
{
    const TextureSlot* slot = GR_Texture_Slot(id);
    return slot == nullptr ? 1.0 : static_cast<double>(slot->texelHeight * static_cast<float>(slot->height));
}

int GR_Texture_Count() { return static_cast<int>(g_Slots.size()); }

// Drops the slots without releasing their device textures, which GR_Texture_DeleteAll has done by
// then. Every TextureSlot pointer ends here.
void GR_Texture_FreeSlots()
{
    g_Slots.clear();
    g_FreeSlots = {};
    g_EntryIndex = EntryIndex{};
}

void GR_Texture_DeleteAll()
{
    // Surfaces live in texture slots: they go with them.
    GR_Surface_ClearTable();
    for (const auto& slot : g_Slots) {
        if (!slot->inUse) continue;
        GR_D3D_FreeTexture(slot->texture);
        slot->texture = nullptr;
        slot->inUse = false;
    }
    GR_Texture_FreeSlots();
    g_RuntimeEntries.clear();
}

void GR_Texture_Shutdown() { GR_Texture_DeleteAll(); }

// The handle is the entry's address, so it is good for as long as the entry stays in place.
int64_t GR_TPage_Handle(const TPageEntry* entry)
{
    return entry == nullptr ? TEXTURE_HANDLE_NONE : static_cast<int64_t>(reinterpret_cast<intptr_t>(entry));
}

const TPageEntry* GR_TPage_FromOffset(uint32_t offset)
{
    const EntryIndex& index = Entries();
    if (!std::binary_search(index.offsets.begin(), index.offsets.end(), offset)) return nullptr;
    return reinterpret_cast<const TPageEntry*>(index.base + offset);
}

// Slot ids are ruled out first, then the run-time set and the container's range are tried. The
// address is compared as a number or a key and not read through.
const TPageEntry* GR_TPage_FromHandle(int64_t handle)
{
    if (handle == TEXTURE_HANDLE_NONE || (handle >= 0 && handle < GR_Texture_Count())) return nullptr;
    const auto* entry = reinterpret_cast<const TPageEntry*>(static_cast<intptr_t>(handle));
    if (g_RuntimeEntries.count(entry) != 0) return entry;
    const EntryIndex& index = Entries();
    const auto address = static_cast<uintptr_t>(handle), base = reinterpret_cast<uintptr_t>(index.base);
    // The lower bound is tested first because the unsigned difference would wrap for an address
    // below the base.
    if (index.base == nullptr || address < base || address - base >= index.size) return nullptr;
    return GR_TPage_FromOffset(static_cast<uint32_t>(address - base));
}

// A number inside the table's range is taken as a slot even when that slot is free, giving -1. A
// negative page field fails in GR_Texture_Exists.
int GR_Texture_FromHandle(int64_t handle)
{
    if (handle >= 0 && handle < GR_Texture_Count()) return GR_Texture_Exists(static_cast<int>(handle)) ? static_cast<int>(handle) : -1;
    const TPageEntry* entry = GR_TPage_FromHandle(handle);
    if (entry == nullptr) return -1;
    const int page = entry->page;
    return GR_Texture_Exists(page) ? page : -1;
}

void GR_TPage_AddRuntime(const TPageEntry* entry)
{
    if (entry != nullptr) g_RuntimeEntries.insert(entry);
}

void GR_TPage_RemoveRuntime(const TPageEntry* entry) { g_RuntimeEntries.erase(entry); }

// Reads a word that must be 1, a count, then pairs of name offset and entry offset: 24 bytes hold
// (24 - 8) / 8 = 2 pairs. The caller must pass a chunk lying inside the container. The old list is
// cleared first, so a refused chunk leaves it empty.
bool GR_Texture_LoadEmbeddedImages(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length, std::string*)
{
    g_Embedded.clear();
    if (length < 8) return false;
    if (ReadTableWord(container.data() + dataOffset) != 1) return false;
    const uint32_t count = ReadTableWord(container.data() + dataOffset + 4);
    if (count > (length - 8) / 8) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* pair = container.data() + dataOffset + 8 + 8 * uint64_t{i};
        const uint32_t name = ReadTableWord(pair), entry = ReadTableWord(pair + 4);
        EmbeddedImage image;
        // An offset of 0 or past the end gives an empty name, and the length is capped so that an
        // unterminated name stops at the container's end.
        if (name != 0 && name < container.size()) {
            const auto* text = reinterpret_cast<const char*>(container.data() + name);
            image.name.assign(text, strnlen(text, container.size() - name));
        }
        // Resolved when asked for: the TPAG chunk may come later in the file.
        image.offset = entry;
        g_Embedded.push_back(std::move(image));
    }
    return true;
}

// Returns the first match in chunk order. Its entry is looked up again on each call and may be
// null though the name was found.
const EmbeddedImage* GR_Texture_FindEmbeddedImage(const char* name, bool substring)
{
    if (name == nullptr) return nullptr;
    for (EmbeddedImage& image : g_Embedded) {
        if (substring ? image.name.find(name) != std::string::npos : image.name == name) {
            image.entry = image.offset != 0 ? GR_TPage_FromOffset(image.offset) : nullptr;
            return &image;
        }
    }
    return nullptr;
}

void GR_Texture_FreeEmbeddedImages() { g_Embedded.clear(); }
