/*
 * Serves drawing calls from memory alone: Find turns a handle into an image, where 0 is the back
 * buffer, and clears, writes, copies and reads work on that image's pixels. Draw calls end in
 * Drawn, which adds to the counts and marks the bound targets as drawn. That mark decides what
 * ReadPixels may answer: CopyRect passes it on, and a clear, write or reset of the whole image
 * removes it. SetRenderTarget fills the slots that Clear and Drawn go through, and binding slot 0
 * also sets the viewport that bounds Clear.
 */
#include "runner/graphics/null/null_device.h"

#include <algorithm>
#include <cstring>

#include "runner/core/console.h"
#include "runner/graphics/uniform_declarations.h"

NullDevice::NullDevice(int width, int height)
{
    m_backBuffer.renderTarget = true;
    // Reset makes the pixels, empties the slots and sets the viewport, so start-up and a later
    // resize take the same path.
    Reset(width, height);
}

NullDevice::~NullDevice()
{
    // The casts match %llu on platforms where uint64_t is unsigned long rather than unsigned long
    // long.
    DebugConsole->Output("Null graphics device: %llu frames presented, %llu draws of %llu primitives, none rasterised\n",
                         static_cast<unsigned long long>(m_counts.presents), static_cast<unsigned long long>(m_counts.draws),
                         static_cast<unsigned long long>(m_counts.primitives));
}

DeviceCaps NullDevice::Caps()
{
    // What a GL 3.3 device of shader model 3 offers at least; nothing drawn
    // means any sample count can be honoured.
    DeviceCaps caps;
    // Both texture creators refuse a side above these, so the largest image takes 8192 x 8192 x 4
    // bytes, 256 MiB.
    caps.maxTextureWidth = 8192;
    caps.maxTextureHeight = 8192;
    caps.simultaneousRenderTargets = kSlots;
    caps.fogTable = true;
    caps.fogVertex = true;
    caps.vertexShaderVersion = 0xFFFE0300;
    caps.pixelShaderVersion = 0xFFFF0300;
    caps.description = "Null graphics device (nothing rasterised)";
    // Each level is its own bit, so the set is the value 30.
    caps.multisampleLevels = 2 | 4 | 8 | 16;
    return caps;
}

// Null for a handle that was not created or is already released; 0 always succeeds. The pointer
// stays valid while other textures are added, since unordered_map does not move its elements, and
// ends when its own texture is erased.
NullDevice::Image* NullDevice::Find(GpuTexture texture)
{
    if (texture == 0) return &m_backBuffer;
    auto it = m_textures.find(texture);
    return it == m_textures.end() ? nullptr : &it->second;
}

// A refused size changes nothing. Otherwise the old picture is dropped for zeroed pixels, which
// are true again, so the drawn mark goes too. Textures keep their pixels but are unbound.
bool NullDevice::Reset(int width, int height)
{
    if (width < 1 || height < 1) return false;
    m_backBuffer.width = width;
    m_backBuffer.height = height;
    m_backBuffer.drawn = false;
    m_backBuffer.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    for (GpuTexture& slot : m_slots) slot = 0;
    m_viewport = DeviceViewport{0, 0, width, height, 0.0f, 1.0f};
    return true;
}

bool NullDevice::Present()
{
    ++m_counts.presents;
    return true;
}

void NullDevice::Clear(uint32_t flags, uint32_t colour, float, uint32_t)
{
    // Only colour is stored, so a clear of depth or stencil alone has nothing to do.
    if ((flags & D3DCLEAR_TARGET) == 0) return;
    // The viewport of every bound target; further slots only beside a texture.
    for (int slot = 0; slot < kSlots; ++slot) {
        // In a slot above 0, handle 0 means empty; without this test Find would answer the back
        // buffer for it.
        if (slot > 0 && (m_slots[0] == 0 || m_slots[slot] == 0)) continue;
        Image* image = Find(m_slots[slot]);
        if (image == nullptr) continue;
        // Clipped for each target, as their sizes may differ: a viewport at x -10 of width 50
        // clears columns 0 to 39.
        const int x0 = std::max(m_viewport.x, 0), y0 = std::max(m_viewport.y, 0);
        const int x1 = std::min(m_viewport.x + m_viewport.width, image->width);
        const int y1 = std::min(m_viewport.y + m_viewport.height, image->height);
        if (x0 >= x1 || y0 >= y1) continue;
        // One row filled and copied to the others: a copy is one checked
        // range under the sanitizers, where a fill is a check per pixel.
        const size_t stride = static_cast<size_t>(image->width);
        uint32_t* first = &image->pixels[static_cast<size_t>(y0) * stride + static_cast<size_t>(x0)];
        const size_t span = static_cast<size_t>(x1 - x0);
        std::fill(first, first + span, colour);
        for (int y = y0 + 1; y < y1; ++y)
            std::memcpy(first + static_cast<size_t>(y - y0) * stride, first, span * sizeof(uint32_t));
        // A partial clear keeps the mark, because pixels outside the rectangle may still be
        // untrue.
        if (x0 == 0 && y0 == 0 && x1 == image->width && y1 == image->height) image->drawn = false;
    }
}

// Counts one draw however many targets are bound, and marks whole images, whatever the viewport.
// The slot rule must stay the same as in Clear.
void NullDevice::Drawn(uint64_t primitives)
{
    ++m_counts.draws;
    m_counts.primitives += primitives;
    if (Image* image = Find(m_slots[0])) image->drawn = true;
    for (int slot = 1; slot < kSlots; ++slot) {
        if (m_slots[0] == 0 || m_slots[slot] == 0) continue;
        if (Image* image = Find(m_slots[slot])) image->drawn = true;
    }
}

void NullDevice::DrawPrimitiveUP(uint32_t, uint32_t primitiveCount, const void* vertices, uint32_t, uint32_t)
{
    // An empty draw is neither counted nor marked, so the targets stay readable.
    if (primitiveCount == 0 || vertices == nullptr) return;
    Drawn(primitiveCount);
}

void NullDevice::DrawPrimitiveLayout(uint32_t, uint32_t primitiveCount, const void* vertices, uint32_t,
                                     const std::vector<VertexAttributeLayout>&)
{
    if (primitiveCount == 0 || vertices == nullptr) return;
    Drawn(primitiveCount);
}

void NullDevice::DrawQuadsUP(uint32_t quadCount, const void* vertices, uint32_t, uint32_t, bool)
{
    if (quadCount == 0 || vertices == nullptr) return;
    // Widened before doubling: 3,000,000,000 quads give 6,000,000,000 triangles, too many for 32
    // bits.
    Drawn(uint64_t{quadCount} * 2);
}

void NullDevice::DrawSpritesUP(uint32_t count, const DeviceSprite* sprites)
{
    if (count == 0 || sprites == nullptr) return;
    Drawn(uint64_t{count} * 2);
}

void NullDevice::DrawPageSpritesUP(uint32_t count, const DevicePageSprite* sprites)
{
    if (count == 0 || sprites == nullptr) return;
    Drawn(uint64_t{count} * 2);
}

GpuTexture NullDevice::CreateTexture(int width, int height, bool renderTarget)
{
    const DeviceCaps caps = Caps();
    if (width < 1 || height < 1 || width > caps.maxTextureWidth || height > caps.maxTextureHeight) return 0;
    // Handles start at 1, which keeps 0 free to mean failure here and the back buffer elsewhere.
    const GpuTexture id = m_nextTexture++;
    Image& image = m_textures[id];
    image.width = width;
    image.height = height;
    image.renderTarget = renderTarget;
    image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return id;
}

// The pixels must be width x height with no gap between rows. The image keeps renderTarget false,
// so SetRenderTarget refuses it.
GpuTexture NullDevice::CreateTextureWithPixels(int width, int height, bool, const uint32_t* pixels)
{
    const DeviceCaps caps = Caps();
    if (pixels == nullptr || width < 1 || height < 1 || width > caps.maxTextureWidth || height > caps.maxTextureHeight) return 0;
    const GpuTexture id = m_nextTexture++;
    Image& image = m_textures[id];
    image.width = width;
    image.height = height;
    image.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
    return id;
}

void NullDevice::ReleaseTexture(GpuTexture texture)
{
    if (texture == 0) return;
    // Unbound before the erase, so no slot names a missing image. If slot 0 held it, drawing goes
    // back to the back buffer and the further slots are passed over.
    for (GpuTexture& slot : m_slots) {
        if (slot == texture) slot = 0;
    }
    m_textures.erase(texture);
}

bool NullDevice::WriteTexture(GpuTexture texture, int x, int y, int w, int h, const uint32_t* pixels, int pitch)
{
    // Handle 0 is refused, so the back buffer cannot be written this way.
    Image* image = texture == 0 ? nullptr : Find(texture);
    if (image == nullptr || pixels == nullptr || x < 0 || y < 0 || w < 0 || h < 0 || x + w > image->width || y + h > image->height)
        return false;
    for (int r = 0; r < h; ++r) {
        // The pitch counts pixels, not bytes: with a pitch of 5, row 2 starts at pixels + 10.
        std::memcpy(&image->pixels[static_cast<size_t>(y + r) * static_cast<size_t>(image->width) + static_cast<size_t>(x)],
                    pixels + static_cast<size_t>(r) * static_cast<size_t>(pitch), static_cast<size_t>(w) * 4);
    }
    // Every pixel was replaced, so earlier draws no longer matter; a smaller write leaves the
    // mark.
    if (x == 0 && y == 0 && w == image->width && h == image->height) image->drawn = false;
    return true;
}

bool NullDevice::ReadPixels(GpuTexture source, int x, int y, int w, int h, uint32_t* out)
{
    Image* image = Find(source);
    // The mark covers the whole image, so even an area no draw reached is refused. On failure out
    // is left untouched; on success its rows are packed w pixels apart.
    if (image == nullptr || image->drawn || x < 0 || y < 0 || w < 0 || h < 0 || x + w > image->width || y + h > image->height)
        return false;
    for (int r = 0; r < h; ++r) {
        std::memcpy(out + static_cast<size_t>(r) * static_cast<size_t>(w),
                    &image->pixels[static_cast<size_t>(y + r) * static_cast<size_t>(image->width) + static_cast<size_t>(x)],
                    static_cast<size_t>(w) * 4);
    }
    return true;
}

bool NullDevice::CopyRect(GpuTexture destination, int x, int y, GpuTexture source, int sx, int sy, int w, int h)
{
    Image* from = Find(source);
    Image* to = Find(destination);
    if (from == nullptr || to == nullptr || w < 0 || h < 0) return false;
    // A rectangle reaching outside either image is refused whole rather than clipped, before any
    // pixel moves.
    if (sx < 0 || sy < 0 || sx + w > from->width || sy + h > from->height) return false;
    if (x < 0 || y < 0 || x + w > to->width || y + h > to->height) return false;
    // Row by row through a copy, so a source overlapping its destination reads its old pixels.
    std::vector<uint32_t> block(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int r = 0; r < h; ++r) {
        std::memcpy(&block[static_cast<size_t>(r) * static_cast<size_t>(w)],
                    &from->pixels[static_cast<size_t>(sy + r) * static_cast<size_t>(from->width) + static_cast<size_t>(sx)],
                    static_cast<size_t>(w) * 4);
    }
    for (int r = 0; r < h; ++r) {
        std::memcpy(&to->pixels[static_cast<size_t>(y + r) * static_cast<size_t>(to->width) + static_cast<size_t>(x)],
                    &block[static_cast<size_t>(r) * static_cast<size_t>(w)], static_cast<size_t>(w) * 4);
    }
    // Untrue pixels make the destination untrue as well. An empty copy marks nothing, and a copy
    // of true pixels leaves the destination's mark as it was.
    if (from->drawn && w > 0 && h > 0) to->drawn = true;
    return true;
}

bool NullDevice::SetRenderTarget(uint32_t slot, GpuTexture texture)
{
    if (slot >= static_cast<uint32_t>(kSlots)) return false;
    if (texture != 0) {
        Image* image = Find(texture);
        if (image == nullptr || !image->renderTarget) return false;
    }
    m_slots[slot] = texture;
    // Binding slot 0 replaces the viewport with the full target, so a smaller one must be set
    // afterwards. Find cannot be null here: the handle is 0 or was checked above.
    if (slot == 0) {
        const Image* target = Find(texture);
        m_viewport = DeviceViewport{0, 0, target->width, target->height, 0.0f, 1.0f};
    }
    return true;
}

// Nothing is compiled, so any pair of texts gets a program. Both scans fill one list, the vertex
// text's uniforms first, and the handle is just a number with nothing stored behind it.
ProgramBuild NullDevice::CreateProgram(const std::string& vertex, const std::string& fragment,
                                       const std::vector<std::pair<std::string, uint32_t>>&)
{
    ProgramBuild build;
    GR_ScanUniformDeclarations(vertex, build.uniforms);
    GR_ScanUniformDeclarations(fragment, build.uniforms);
    build.program = m_nextProgram++;
    return build;
}
