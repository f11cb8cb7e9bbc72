/*
 * Moves rectangles of 32-bit pixels between the device and memory, or from one texture to another.
 * Each transfer flushes the batch first, so that queued draws land before pixels are moved, then
 * clips the rectangle and calls the device. The two functions that change a texture mark it as
 * written before that flush. Reads return a block the caller owns, or null with nothing left to
 * free.
 */
#include "runner/graphics/pixel_readback.h"

#include <algorithm>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/vertex_batch.h"

namespace {

constexpr int kFailed = -1;

uint32_t* NewReadbackBlock(int width, int height)
{
    // Both sides are widened before multiplying, so the byte count is not worked out in int.
    return static_cast<uint32_t*>(MemoryManager_Alloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, __FILE__, __LINE__, true));
}

}  // namespace

uint32_t* GR_D3D_ReadScreenPixels(int limitWidth, int limitHeight, int x, int y, int* width, int* height)
{
    if (width == nullptr || height == nullptr) return nullptr;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return nullptr;
    GraphicsFlush();
    // A negative origin moves to 0 and the size is kept: x = -10 with *width = 100 reads columns 0
    // to 99.
    x = std::max(x, 0);
    y = std::max(y, 0);
    int w = std::min(*width, limitWidth - x);
    int h = std::min(*height, limitHeight - y);
    if (w <= 0 || h <= 0) return nullptr;
    const DeviceTexture* target = GR_D3D_GetRenderTarget(0);
    const int sourceWidth = target != nullptr ? target->width : device->BackBufferWidth();
    const int sourceHeight = target != nullptr ? target->height : device->BackBufferHeight();
    // The limit may be larger than the source, so the size is clipped again. With a limit of 800,
    // a source of 640, x = 600 and a width of 100, the first clip leaves 100 and this one 40.
    w = std::min(w, sourceWidth - x);
    h = std::min(h, sourceHeight - y);
    // Up to here *width and *height are as the caller set them; a device read that fails further
    // down has already changed them.
    if (w <= 0 || h <= 0) return nullptr;
    *width = w;
    *height = h;
    uint32_t* block = NewReadbackBlock(w, h);
    if (!device->ReadPixels(target != nullptr ? target->texture : 0, x, y, w, h, block)) {
        MemoryManager_Free(block);
        return nullptr;
    }
    return block;
}

uint32_t* GR_D3D_ReadTexturePixels(DeviceTexture* texture, int x, int y, int width, int height)
{
    GraphicsDevice* device = GR_Device();
    // A page not made yet is made to be read.
    if (device == nullptr || texture == nullptr || !GR_D3D_EnsureTexture(texture)) return nullptr;
    GraphicsFlush();
    y = std::max(y, 0);
    if (width <= 0 || height <= 0) return nullptr;
    // The block is mostly zeros past the texture; one wider or higher than
    // any texture can be is refused rather than allocated.
    if (width > GR_D3D_GetMaxTextureSize() || height > GR_D3D_GetMaxTextureSize()) return nullptr;
    x = std::max(x, 0);
    const int w = std::min(width, texture->width - x), h = std::min(height, texture->height - y);
    if (w <= 0 || h <= 0) return nullptr;
    // The device fills a tight w x h part, which is then spread over the wider block. For a block
    // 64 wide at x = 100 of a texture 128 wide, w is 28: row r goes from part offset r * 28 to
    // block offset r * 64, and the other 36 pixels keep their zeros.
    std::vector<uint32_t> part(static_cast<size_t>(w) * static_cast<size_t>(h));
    if (!device->ReadPixels(texture->texture, x, y, w, h, part.data())) return nullptr;
    uint32_t* block = NewReadbackBlock(width, height);
    for (int r = 0; r < h; ++r) {
        std::memcpy(block + static_cast<size_t>(r) * static_cast<size_t>(width), part.data() + static_cast<size_t>(r) * static_cast<size_t>(w),
                    static_cast<size_t>(w) * 4);
    }
    return block;
}

uint32_t* GR_Texture_ReadPixels(DeviceTexture* texture, int x, int y, int width, int height)
{
    return GR_D3D_ReadTexturePixels(texture, x, y, width, height);
}

void GR_D3D_WriteTexturePixels(const uint32_t* pixels, DeviceTexture* texture, int x, int y, int width, int height)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || texture == nullptr || pixels == nullptr || !GR_D3D_EnsureTexture(texture)) return;
    // A page written keeps its device texture through a flush: it holds the only copy.
    GR_D3D_MarkWritten(texture);
    GraphicsFlush();
    y = std::max(y, 0);
    if (width < 1 || height < 1) return;
    x = std::max(x, 0);
    const int w = std::min(width, texture->width - x), h = std::min(height, texture->height - y);
    if (w <= 0 || h <= 0) return;
    // The last argument is the block's full width, because its rows are that long even when only w
    // pixels of each are used.
    device->WriteTexture(texture->texture, x, y, w, h, pixels, width);
    // Keep the memory copy the texture is remade from in step.
    if (texture->memoryCopy.size() == static_cast<size_t>(texture->width) * static_cast<size_t>(texture->height)) {
        for (int r = 0; r < h; ++r) {
            std::memcpy(&texture->memoryCopy[static_cast<size_t>(y + r) * static_cast<size_t>(texture->width) + static_cast<size_t>(x)],
                        pixels + static_cast<size_t>(r) * static_cast<size_t>(width), static_cast<size_t>(w) * 4);
        }
    }
    if (texture->renderTarget) texture->flags |= TEXTURE_NEEDS_RESOLVE;
}

int GR_D3D_CopyTextureRegion(DeviceTexture* destination, int x, int y, DeviceTexture* source, int sx, int sy, int width, int height)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || destination == nullptr || source == nullptr) return kFailed;
    if (!GR_D3D_EnsureTexture(destination) || !GR_D3D_EnsureTexture(source)) return kFailed;
    GR_D3D_MarkWritten(destination);
    GraphicsFlush();
    // In 64 bits: a region from the game may lie anywhere in the int range.
    int64_t dx = x, dy = y, fromX = sx, fromY = sy, w = width, h = height;
    // Cutting the source's left edge moves the destination by the same amount: sx = -5, x = 10,
    // width = 20 becomes fromX = 0, dx = 15, w = 15.
    if (fromX < 0) {
        w += fromX;
        dx -= fromX;
        fromX = 0;
    }
    if (fromY < 0) {
        h += fromY;
        dy -= fromY;
        fromY = 0;
    }
    // The same cut from the destination's side. It can only raise fromX, so the source edge
    // settled above stays at 0 or more.
    if (dx < 0) {
        w += dx;
        fromX -= dx;
        dx = 0;
    }
    if (dy < 0) {
        h += dy;
        fromY -= dy;
        dy = 0;
    }
    w = std::min({w, destination->width - dx, source->width - fromX});
    h = std::min({h, destination->height - dy, source->height - fromY});
    // An empty overlap counts as success, and the destination is not flagged for a resolve.
    if (w <= 0 || h <= 0) return 0;
    // Now inside both textures.
    x = static_cast<int>(dx);
    y = static_cast<int>(dy);
    sx = static_cast<int>(fromX);
    sy = static_cast<int>(fromY);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    if (!device->CopyRect(destination->texture, x, y, source->texture, sx, sy, width, height)) return kFailed;
    destination->flags |= TEXTURE_NEEDS_RESOLVE;
    return 0;
}
