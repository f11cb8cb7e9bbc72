#pragma once
// Moving pixels between the device and memory. Pixel blocks are width x
// height 32-bit pixels, rows top to bottom with no padding, in device byte
// order (B, G, R, A in memory), allocated with MemoryManager_Alloc; the
// caller frees them. Each transfer flushes the batch first.

#include <cstdint>

struct DeviceTexture;

// The rectangle (x, y, *width, *height) of the surface on target slot 0, or
// of the back buffer, clipped to the limit size and to the source; the
// clipped size is reported back. Null when nothing is left or there is no device.
uint32_t* GR_D3D_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height);
// A width x height block of a texture at (x, y); what lies outside the
// texture stays 0. Null when nothing of it lies inside.
uint32_t* GR_D3D_ReadTexturePixels(DeviceTexture* texture, int x, int y, int width, int height);
uint32_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int width, int height);
// Writes the part of a width x height block that falls inside the texture.
void GR_D3D_WriteTexturePixels(const uint32_t* pixels, DeviceTexture* texture, int x, int y, int width, int height);
// Copies a rectangle between render targets, clipped to both; 0 on success.
int GR_D3D_CopyTextureRegion(DeviceTexture* destination, int x, int y, DeviceTexture* source, int sx, int sy, int width,
                             int height);
