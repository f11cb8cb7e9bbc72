#include "runner/graphics/graphics_device.h"

#include <algorithm>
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

namespace {

DevicePageSprite PageOf(const DeviceSprite& s) { return DevicePageSprite{s, 0.0f, 0.0f, 1.0f, 1.0f}; }
const DevicePageSprite& PageOf(const DevicePageSprite& s) { return s; }

// Sends sprite records as the quads they describe, a chunk at a time.
template <typename Record>
void SpritesAsQuads(GraphicsDevice& device, uint32_t count, const Record* sprites)
{
    if (count == 0 || sprites == nullptr) return;
    // Position, colour and texture coordinates, as the textured batch format lays them out.
    struct Corner {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    static_assert(sizeof(Corner) == 24);
    constexpr uint32_t kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    constexpr uint32_t kChunk = 16384;
    static std::vector<Corner> corners;
    corners.resize(size_t{std::min(count, kChunk)} * 4);
    for (uint32_t done = 0; done < count;) {
        const uint32_t n = std::min(count - done, kChunk);
        for (uint32_t i = 0; i < n; ++i) {
            const DevicePageSprite& r = PageOf(sprites[done + i]);
            const DeviceSprite& s = r.sprite;
            const float dx[4] = {-s.halfWidth, s.halfWidth, s.halfWidth, -s.halfWidth};
            const float dy[4] = {-s.halfHeight, -s.halfHeight, s.halfHeight, s.halfHeight};
            const float us[4] = {r.u0, r.u1, r.u1, r.u0};
            const float vs[4] = {r.v0, r.v0, r.v1, r.v1};
            Corner* c = &corners[size_t{i} * 4];
            for (int k = 0; k < 4; ++k) {
                c[k] = Corner{s.x + dx[k] * s.cosine + dy[k] * s.sine, s.y - dx[k] * s.sine + dy[k] * s.cosine, s.z, s.colour, us[k], vs[k]};
            }
        }
        device.DrawQuadsUP(n, corners.data(), sizeof(Corner), kFvf, false);
        done += n;
    }
}

}  // namespace

void GraphicsDevice::DrawSpritesUP(uint32_t count, const DeviceSprite* sprites) { SpritesAsQuads(*this, count, sprites); }

void GraphicsDevice::DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites) { SpritesAsQuads(*this, count, sprites); }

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
