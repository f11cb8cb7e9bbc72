#pragma once
// Device textures: DeviceTexture is the record behind every texture slot,
// particle shape and splash image. It holds the device's texture, its size
// (rounded up to powers of two unless it is a render target) and a memory
// copy of the pixels the game may change (0xAARRGGBB, width x height). Also
// the binding of textures to stages, the stage-0 blend mode, the four render
// target slots with their 8-deep stack of saved frames, and the freeing of
// everything. Textures are made on the device at once; the on-demand mode of
// the original (made on first use, released by the flush built-ins) is not
// kept, as a GL texture costs nothing while unused. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/graphics/graphics_device.h"

// Format kinds (6 = 32-bit ARGB; 1..5 DXT1..5; 11 = 16-bit ARGB 4444).
inline constexpr int TEXTURE_KIND_ARGB = 6;
inline constexpr int TEXTURE_KIND_ARGB4444 = 11;

inline constexpr uint32_t TEXTURE_NEEDS_RESOLVE = 1u << 0;
inline constexpr uint32_t TEXTURE_MIPS_FROM_DATA = 1u << 4;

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
    DeviceTexture* next = nullptr;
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
bool GR_D3D_UploadPixels(DeviceTexture* texture, int level, int width, int height, const void* pixels);
bool GR_D3D_UpdateTextureRegion(DeviceTexture* texture, int x, int y, int width, int height);
void GR_D3D_SetTexture(int stage, DeviceTexture* texture);
void GR_D3D_SetTextureStageMode(bool modulate);
bool GR_D3D_SetRenderTarget(int slot, DeviceTexture* texture);
DeviceTexture* GR_D3D_GetRenderTarget(int slot);
bool GR_D3D_PushRenderTargets();
bool GR_D3D_PopRenderTargets();
void GR_D3D_PopAllRenderTargets();
// The frame's end: a stack of other than one frame is emptied unrestored,
// then one pop.
void GR_D3D_EndFrameTargets();
void GR_D3D_ResolveRenderTarget(DeviceTexture* texture);
// Makes the device copy of a record that has none (from its memory copy);
// false when the device refuses.
bool GR_D3D_EnsureTexture(DeviceTexture* texture);
// The prefetch and flush of sprite and background textures. Textures are
// never made on demand here, so every record already has its device copy:
// the prefetch finds it made and the release keeps it.
void GR_D3D_PrefetchTexture(DeviceTexture* texture);
void GR_D3D_ReleaseDeviceTexture(DeviceTexture* texture);
void GR_D3D_FreeTexture(DeviceTexture* texture);
// Releases every record (graphics shutdown).
void GR_D3D_FreeAllTextures();
// Texture changes counted since the frame began (for the debug overlay).
int GR_D3D_TextureChanges();
