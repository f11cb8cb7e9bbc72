#pragma once
// The texture table: every image the runner draws lives in a slot addressed
// by a texture id; slots are never removed before shutdown, only marked free
// and reused lowest first. Texture pages come from the container's TXTR
// chunk (one slot each, in chunk order) and TPAG entries place each drawable
// image on a page; at load every entry's page field becomes its page's id.
//
// A texture handle names either a slot (0 .. length - 1), nothing (-1) or a
// page entry by its address. A handle from the game is untrusted: an entry
// handle is used only when it is the address of an entry of the loaded TPAG
// table or of a run-time entry, and its page only when that is a live slot;
// anything else is refused without being read.
//
// Also here: the EMBI chunk's named embedded images and the runner's own
// table of built-in images. Main thread only.
//
// Tear-down has one rule for every table that holds texture ids or device
// textures (this one, fonts, sprites and their skeleton pages, backgrounds,
// surfaces, particle shapes): the game's own end (Runner_FreeGame) empties
// each holder first and this table last, and none of them is ever destroyed
// as a static object. A process that ends from inside the game (a fatal
// report, the headless end) leaves them all to the system, so no holder's
// destructor runs after the table, the batch or the device it frees into.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runner/graphics/device_texture.h"

struct TextureSlot {
    DeviceTexture* texture = nullptr;
    uint16_t width = 0;
    uint16_t height = 0;
    float texelWidth = 1.0f;   // 1 / the device texture's width
    float texelHeight = 1.0f;
    bool inUse = false;
};

// The file layout of a page entry: eleven little-endian i16, read in place
// inside the loaded container (hence packed: entries need not be aligned).
struct __attribute__((packed)) TPageEntry {
    int16_t x, y, width, height;
    int16_t xOffset, yOffset;
    int16_t cropWidth, cropHeight;
    int16_t fullWidth, fullHeight;
    int16_t page;
};
static_assert(sizeof(TPageEntry) == 22);

class CBitmap32;

int GR_Texture_NewSlot();
int GR_Texture_Create(int width, int height, bool renderTarget, bool special, int formatKind);
int GR_Texture_Register(DeviceTexture* texture, int width, int height);
// data: width x height 0xAARRGGBB pixels when size is exactly width x height
// x 4, else an image file.
int GR_Texture_CreateFromData(int width, int height, const void* data, size_t size);
// One TXTR page (the image file with whatever follows it in the chunk).
int GR_Texture_CreateFromChunk(const uint8_t* data, size_t size, bool flag, uint32_t mipCount);
int GR_Texture_CreateFromBitmap(const CBitmap32* bitmap);
int GR_Texture_CreateFromAlpha8(int width, int height, const uint8_t* coverage);
bool GR_Texture_Exists(int id);
TextureSlot* GR_Texture_Slot(int id);
DeviceTexture* GR_Texture_Get(int id);
void GR_Texture_Free(int id);
// Readies the slot's device texture now; sets its eviction priority. Bad ids are ignored.
void GR_Texture_Preload(int id);
void GR_Texture_SetPriority(int id, int priority);
int GR_Texture_GetPriority(int id);
double GR_Texture_GetWidth(int id);
double GR_Texture_GetHeight(int id);
int GR_Texture_Count();
void GR_Texture_FreeSlots();
void GR_Texture_DeleteAll();
void GR_Texture_Shutdown();

// Handles.
inline constexpr int64_t TEXTURE_HANDLE_NONE = -1;
int64_t GR_TPage_Handle(const TPageEntry* entry);
// The entry a handle names, or null (a slot id, -1, or not an entry).
const TPageEntry* GR_TPage_FromHandle(int64_t handle);
// The entry at a container offset (as sprites and fonts keep them), or null.
const TPageEntry* GR_TPage_FromOffset(uint32_t offset);
// The slot id a handle resolves to, or -1.
int GR_Texture_FromHandle(int64_t handle);
// A page entry made while the game runs (its storage is the caller's).
void GR_TPage_AddRuntime(const TPageEntry* entry);
void GR_TPage_RemoveRuntime(const TPageEntry* entry);

// Embedded images.
struct EmbeddedImage {
    std::string name;
    const TPageEntry* entry = nullptr;  // set when found, from the offset
    uint32_t offset = 0;
};
bool GR_Texture_LoadEmbeddedImages(std::span<const uint8_t> container, uint32_t dataOffset, uint32_t length,
                                   std::string* error);
const EmbeddedImage* GR_Texture_FindEmbeddedImage(const char* name, bool substring);
void GR_Texture_FreeEmbeddedImages();
