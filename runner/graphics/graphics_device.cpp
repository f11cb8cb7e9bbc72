#include "runner/graphics/graphics_device.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A raw pointer, released by an exit handler rather than by a static
// destructor: a process that ends from inside the game (an error report, a
// headless end) must give the device back while its window still exists,
// and the handler, registered after the window's holder was made, runs
// before that holder is destroyed.
GraphicsDevice* g_Device = nullptr;

void ReleaseAtExit()
{
    delete g_Device;
    g_Device = nullptr;
}

}  // namespace

GraphicsDevice* GR_Device() { return g_Device; }

void GR_Device_Install(std::unique_ptr<GraphicsDevice> device)
{
    static const bool registered = (std::atexit(ReleaseAtExit), true);
    (void)registered;
    delete g_Device;
    g_Device = device.release();
}

GpuTexture GraphicsDevice::CreateTextureWithPixels(int width, int height, bool compressed, const uint32_t* pixels)
{
    const GpuTexture texture = compressed ? CreateCompressedTexture(width, height) : CreateTexture(width, height, false);
    if (texture != 0 && !WriteTexture(texture, 0, 0, width, height, pixels, width)) {
        ReleaseTexture(texture);
        return 0;
    }
    return texture;
}

void GraphicsDevice::DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t stride, uint32_t fvf, bool otherDiagonal)
{
    if (quadCount == 0 || vertices == nullptr || stride == 0) return;
    static std::vector<uint8_t> triangles;
    triangles.resize(size_t{quadCount} * 6 * stride);
    const auto* from = static_cast<const uint8_t*>(vertices);
    uint8_t* to = triangles.data();
    constexpr int kCorners[2][6] = {{0, 1, 2, 2, 3, 0}, {0, 1, 3, 1, 2, 3}};
    for (uint32_t q = 0; q < quadCount; ++q, from += size_t{4} * stride) {
        for (const int corner : kCorners[otherDiagonal ? 1 : 0]) {
            std::memcpy(to, from + size_t(corner) * stride, stride);
            to += stride;
        }
    }
    DrawPrimitiveUP(D3DPT_TRIANGLELIST, quadCount * 2, triangles.data(), stride, fvf);
}
