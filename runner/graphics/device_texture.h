#pragma once
// Device textures: DeviceTexture is the record behind every texture slot,
// particle shape and splash image. It holds the device's texture, its size
// (rounded up to powers of two unless it is a render target) and a memory
// copy of the pixels the game may change (0xAARRGGBB, width x height). Also
// the binding of textures to stages, the stage-0 blend mode, the four render
// target slots with their 8-deep stack of saved frames, and the freeing of
// everything. Main thread only (page decodes run on worker threads of their
// own, reached only through the functions here).
//
// Texture pages (the container's TXTR images) are made when first needed:
// creating one reads only the size from the PNG header and keeps a pointer
// to the file in the loaded container; the first bind, read, copy or
// prefetch decodes the file straight into the block the upload reads, makes
// the device texture from it and frees the block, so no page keeps a
// memory copy. A prefetch decodes on a worker thread; whatever needs the page
// before the decode is done waits for it (or decodes it itself when no
// worker has begun), and the frame's end uploads the decodes that are done.
// The flush built-ins release a page's device texture, made again from the
// file on its next use. A page whose pixels were written since it was made
// keeps its device texture through a flush (it is their only copy). A page
// whose file cannot be decoded or made is reported once and stays without a
// device texture: drawing it binds nothing. Other textures are made on the
// device at once and keep their device copy through a flush.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runner/graphics/graphics_device.h"

// Format kinds (6 = 32-bit ARGB; 1..5 DXT1..5; 11 = 16-bit ARGB 4444).
inline constexpr int TEXTURE_KIND_ARGB = 6;
inline constexpr int TEXTURE_KIND_ARGB4444 = 11;

inline constexpr uint32_t TEXTURE_NEEDS_RESOLVE = 1u << 0;
inline constexpr uint32_t TEXTURE_MIPS_FROM_DATA = 1u << 4;

struct PageDecode;  // a page's decode handed to a worker thread

struct DeviceTexture {
    int kind = TEXTURE_KIND_ARGB;
    int width = 0;
    int height = 0;
    int mipLevels = 1;
    uint32_t flags = 0;
    bool renderTarget = false;
    bool compressed = false;  // kept block-compressed on the device ("-compresstextures")
    int priority = 0;  // eviction priority; GL has no eviction to steer
    GpuTexture texture = 0;
    std::vector<uint32_t> memoryCopy;
    // A texture page: its image file inside the loaded container (borrowed),
    // null for every other texture.
    const uint8_t* source = nullptr;
    size_t sourceSize = 0;
    bool failed = false;   // a page that could not be made: not tried again
    bool written = false;  // a page whose pixels were changed since it was made
    std::shared_ptr<PageDecode> decode;  // a prefetch not yet uploaded
    // The list of every texture, both ways, so that one leaves it at once.
    DeviceTexture* next = nullptr;
    DeviceTexture* previous = nullptr;
};

struct TextureDescription {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    int mipLevels = 0;
    int kind = TEXTURE_KIND_ARGB;
};

int GR_D3D_GetMaxTextureSize();
// The size a texture of the requested size gets (powers of two up to the maximum).
int GR_D3D_RoundTextureSize(int size);
// usage bit 2 = render target.
DeviceTexture* GR_D3D_CreateTexture(int width, int height, int mipLevels, uint32_t usage, int kind);
// pixels: width x height 0xAARRGGBB values.
DeviceTexture* GR_D3D_CreateTextureFromRGBA(const uint32_t* pixels, int width, int height, TextureDescription* description);
// An image file (PNG, JPEG, GIF, DDS) or a "RAW " blob in memory. A RAW blob
// is converted in place, as the original does.
DeviceTexture* GR_D3D_CreateTextureFromData(uint8_t* data, size_t size, TextureDescription* description, int kind);
// A texture page from a PNG file in the loaded container, which must outlive
// the record; its device texture is made when first needed. Null when the
// header is not a PNG's (the caller then decodes the file at once).
DeviceTexture* GR_D3D_CreatePageTexture(const uint8_t* data, size_t size, TextureDescription* description);
bool GR_D3D_UploadPixels(DeviceTexture* texture, int level, int width, int height, const void* pixels);
bool GR_D3D_UpdateTextureRegion(DeviceTexture* texture, int x, int y, int width, int height);
void GR_D3D_SetTexture(int stage, DeviceTexture* texture);
void GR_D3D_SetTextureStageMode(bool modulate);
bool GR_D3D_SetRenderTarget(int slot, DeviceTexture* texture);
DeviceTexture* GR_D3D_GetRenderTarget(int slot);
// Whether the texture is a target of a saved frame (a surface under the one drawn to now).
bool GR_D3D_IsSavedTarget(const DeviceTexture* texture);
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_PopAllRenderTargets();
// The frame's end: a stack of other than one frame is emptied unrestored,
// then one pop.
void GR_D3D_EndFrameTargets();
void GR_D3D_ResolveRenderTarget(DeviceTexture* texture);
// Makes the device copy of a record that has none (a page from its file,
// waiting for its prefetch; another from its memory copy); false when it
// cannot be made.
bool GR_D3D_EnsureTexture(DeviceTexture* texture);
// The prefetch and flush of sprite and background textures: a page without
// its device texture starts decoding on a worker thread; a page's device
// texture is released (unless written since made). Other records have
// their device copy from creation: the prefetch finds it made and the
// release keeps it.
void GR_D3D_PrefetchTexture(DeviceTexture* texture);
void GR_D3D_ReleaseDeviceTexture(DeviceTexture* texture);
// Uploads the pages whose prefetch decodes are done (the frame's end).
void GR_D3D_UploadPrefetched();
// Marks a page's pixels as changed since it was made.
void GR_D3D_MarkWritten(DeviceTexture* texture);
void GR_D3D_FreeTexture(DeviceTexture* texture);
// Releases every record (graphics shutdown).
void GR_D3D_FreeAllTextures();
// How many times GR_D3D_FreeAllTextures has run: a texture kept from an
// earlier count is gone.
uint32_t GR_D3D_AllTexturesFreedCount();
// Texture changes counted since the frame began (for the debug overlay).
int GR_D3D_TextureChanges();
