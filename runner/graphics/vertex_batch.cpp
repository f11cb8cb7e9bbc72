/*
 * Collects vertices in one system-memory array and passes them to the device in as few draw calls
 * as the drawing order allows. A reservation either extends the open batch or flushes it and
 * starts another; the caller fills the returned memory, and the vertices are drawn when
 * GraphicsFlush runs. The open batch is shared state in g_Batch, so a returned pointer holds only
 * until the next reservation or GR_Batch_FreeAll, either of which may free the array. Unwritten
 * vertices have to be given back before a flush, which would draw them.
 */
#include "runner/graphics/vertex_batch.h"

#include <algorithm>
#include <cstdlib>

#include "runner/core/memory_manager.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/graphics_device.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/vertex_format.h"

namespace {

constexpr int kMaxVerts = 65536;
// Room for the most vertices one draw may take in the sprite format, so a
// run of quads of one texture and state is one draw call.
constexpr size_t kInitialCapacity = size_t{kMaxVerts} * 24;

// No texture record has this address: the texture of no open batch.
DeviceTexture g_NoBatchTexture;

// A kind of -1 means no batch is open. The array and its capacity outlive a batch, so memory is
// reused from one batch and frame to the next.
struct Batch {
    int kind = -1;
    DeviceTexture* texture = &g_NoBatchTexture;
    uint32_t key = 0;
    uint32_t fvf = 0;
    int stride = 0;
    bool mustStartNew = true;
    uint8_t* array = nullptr;
    size_t capacity = kInitialCapacity;
    int count = 0;  // vertices in the array
    uint64_t frame = 10;
    uint32_t last3DFormat = 0;
    int drawCalls = 0;
    int drawCallsLastFrame = 0;
};
Batch g_Batch;

// Turns the vertex count into a primitive count, rounding down: 7 vertices of a triangle list make
// 2 triangles and the last vertex is ignored, while a strip of 5 makes 3.
void Draw()
{
    int primitives = 0;
    uint32_t type = D3DPT_POINTLIST;
    const int n = g_Batch.count;
    switch (g_Batch.kind) {
    case PRIM_LINELIST: type = D3DPT_LINELIST; primitives = n / 2; break;
    case PRIM_LINESTRIP: type = D3DPT_LINESTRIP; primitives = n - 1; break;
    case PRIM_TRIANGLELIST: type = D3DPT_TRIANGLELIST; primitives = n / 3; break;
    case PRIM_TRIANGLESTRIP: type = D3DPT_TRIANGLESTRIP; primitives = n - 2; break;
    case PRIM_TRIANGLEFAN: type = D3DPT_TRIANGLEFAN; primitives = n - 2; break;
    case PRIM_QUADLIST:
    case PRIM_QUADLIST_ACROSS: primitives = n / 4; break;
    case PRIM_SPRITELIST:
    case PRIM_PAGESPRITELIST: primitives = n; break;
    default: type = D3DPT_POINTLIST; primitives = n; break;
    }
    // Also catches the negative counts of short strips, such as 1 - 2 = -1, which would become
    // huge once cast to unsigned.
    if (primitives < 1) return;
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    if (g_Batch.kind == PRIM_SPRITELIST) {
        device->DrawSpritesUP(static_cast<uint32_t>(primitives), reinterpret_cast<const DeviceSprite*>(g_Batch.array));
    } else if (g_Batch.kind == PRIM_PAGESPRITELIST) {
        device->DrawPageSpritesUP(static_cast<uint32_t>(primitives), reinterpret_cast<const DevicePageSprite*>(g_Batch.array));
    } else if (g_Batch.kind == PRIM_QUADLIST || g_Batch.kind == PRIM_QUADLIST_ACROSS) {
        if (VertexFormat_IsId(g_Batch.key)) return;
        device->DrawQuadsUP(static_cast<uint32_t>(primitives), g_Batch.array, static_cast<uint32_t>(g_Batch.stride), g_Batch.fvf,
                            g_Batch.kind == PRIM_QUADLIST_ACROSS);
    } else if (VertexFormat_IsId(g_Batch.key)) {
        const VertexFormat* format = VertexFormat_Get(static_cast<int>(g_Batch.key));
        if (format == nullptr) return;
        device->DrawPrimitiveLayout(type, static_cast<uint32_t>(primitives), g_Batch.array, static_cast<uint32_t>(g_Batch.stride),
                                    format->layout);
    } else {
        device->DrawPrimitiveUP(type, static_cast<uint32_t>(primitives), g_Batch.array, static_cast<uint32_t>(g_Batch.stride),
                                g_Batch.fvf);
    }
    ++g_Batch.drawCalls;
}

}  // namespace

uint32_t GR_Batch_FormatFvf(uint32_t formatKey)
{
    switch (formatKey) {
    case BATCH_FORMAT_COLOUR: return D3DFVF_XYZ | D3DFVF_DIFFUSE;
    case BATCH_FORMAT_TEXTURED: return D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    case BATCH_FORMAT_NORMAL: return D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    default: return formatKey;
    }
}

// Adds up the sizes of the parts whose bits are set: position, diffuse colour and one texture
// coordinate pair, 0x142, give 12 + 4 + 8 = 24 bytes, the size of BatchVertex.
int GR_FVF_GetStride(uint32_t fvf)
{
    int stride = 0;
    if ((fvf & 0x2) != 0) stride += 12;
    if ((fvf & 0x4) != 0) stride += 16;
    if ((fvf & 0x4000) != 0 && (fvf & 0x2) != 0) stride += 16;
    if ((fvf & 0x10) != 0) stride += 12;
    if ((fvf & 0x40) != 0) stride += 4;
    if ((fvf & 0x100) != 0) stride += 8;
    return stride;
}

int GR_Batch_MaxVerts() { return kMaxVerts; }
int GR_Batch_MaxBytes() { return kMaxVerts * 36; }

void* GR_Batch_AllocVerts(int kind, DeviceTexture* texture, uint32_t formatKey, int count)
{
    if (count < 0) count = 0;
    // A pending state change must not reach vertices already in the batch, so it ends the batch
    // even when kind, texture and format all match.
    if (kind == g_Batch.kind && texture == g_Batch.texture && formatKey == g_Batch.key && !g_RenderStateManager.AnyPending() &&
        !g_Batch.mustStartNew &&
        static_cast<size_t>(g_Batch.count + count) * static_cast<size_t>(g_Batch.stride) <= g_Batch.capacity) {
        void* at = g_Batch.array + static_cast<size_t>(g_Batch.count) * static_cast<size_t>(g_Batch.stride);
        g_Batch.count += count;
        return at;
    }
    // This has to come before the fields below change, because Draw reads the old batch's kind,
    // key and stride from them. It also sends the pending states, which the new batch is to be
    // drawn under.
    GraphicsFlush();
    g_Batch.kind = kind;
    g_Batch.texture = texture;
    g_Batch.key = formatKey;
    g_Batch.fvf = GR_Batch_FormatFvf(formatKey);
    g_Batch.stride = GR_FVF_GetStride(g_Batch.fvf);
    if (VertexFormat_IsId(formatKey)) {
        // A game's vertex format: its own stride, drawn through its layout.
        const VertexFormat* format = VertexFormat_Get(static_cast<int>(formatKey));
        // GR_Batch_FormatFvf passed the id through as if it were an FVF code, so both values
        // worked out from it are replaced.
        g_Batch.fvf = 0;
        g_Batch.stride = format != nullptr ? format->stride : 0;
    }
    if (kind == PRIM_SPRITELIST || kind == PRIM_PAGESPRITELIST) {
        g_Batch.fvf = 0;
        g_Batch.stride = kind == PRIM_SPRITELIST ? sizeof(DeviceSprite) : sizeof(DevicePageSprite);
    }
    if (formatKey == BATCH_FORMAT_NORMAL) g_Batch.last3DFormat = g_Batch.fvf;
    const size_t needed = static_cast<size_t>(g_Batch.stride) * static_cast<size_t>(count);
    // The old vertices were drawn by the flush above, so nothing is copied. 65536 vertices of 36
    // bytes need 2359296 bytes, which doubles the initial 1572864 once.
    if (g_Batch.capacity < needed) {
        MemoryManager_Free(g_Batch.array);
        g_Batch.array = nullptr;
        while (g_Batch.capacity < needed) g_Batch.capacity *= 2;
    }
    if (g_Batch.array == nullptr) {
        g_Batch.array = static_cast<uint8_t*>(MemoryManager_Alloc(g_Batch.capacity, __FILE__, __LINE__, false));
    }
    // Appending to one of these kinds would join two separate shapes with stray lines or
    // triangles, so the next request has to start over.
    g_Batch.mustStartNew = kind == PRIM_LINESTRIP || kind == PRIM_TRIANGLESTRIP || kind == PRIM_TRIANGLEFAN;
    g_Batch.count = count;
    return g_Batch.array;
}

namespace {

// Vertices the open batch's array still has room for.
size_t RoomLeft()
{
    return g_Batch.capacity / static_cast<size_t>(g_Batch.stride) - static_cast<size_t>(g_Batch.count);
}

}  // namespace

void* GR_Batch_AllocVertsUpTo(int kind, DeviceTexture* texture, uint32_t formatKey, int wanted, int* got)
{
    if (wanted < 1) wanted = 1;
    // The stride is tested before RoomLeft, which divides by it; it is 0 for a format id that has
    // no format.
    if (GR_Batch_Continues(kind, texture, formatKey) && g_Batch.stride > 0 && RoomLeft() >= 1) {
        *got = static_cast<int>(std::min(RoomLeft(), static_cast<size_t>(wanted)));
        return GR_Batch_AllocVerts(kind, texture, formatKey, *got);
    }
    // A new batch: first started with one vertex, so that it never grows
    // the array beyond what one vertex at a time would have.
    uint8_t* at = static_cast<uint8_t*>(GR_Batch_AllocVerts(kind, texture, formatKey, 1));
    *got = 1;
    // The first vertex is already counted, so only the rest are added: with 24-byte vertices in
    // the initial array, a request for 100000 gets 1 + 65535 = 65536.
    if (wanted > 1 && g_Batch.stride > 0) {
        const int more = static_cast<int>(std::min(RoomLeft(), static_cast<size_t>(wanted - 1)));
        g_Batch.count += more;
        *got += more;
    }
    return at;
}

bool GR_Batch_Continues(int kind, const DeviceTexture* texture, uint32_t formatKey)
{
    return kind == g_Batch.kind && texture == g_Batch.texture && formatKey == g_Batch.key && !g_Batch.mustStartNew &&
           !g_RenderStateManager.AnyPending();
}

// Takes vertices off the end of the batch, so it can only give back the latest reservation, and
// before another one is made.
void GR_Batch_ReturnVerts(int count)
{
    g_Batch.count -= count;
    if (g_Batch.count < 0) g_Batch.count = 0;
}

void GraphicsFlush()
{
    if (g_Batch.kind != -1) {
        // A shader without a base texture takes the batch's texture on no stage.
        const int stage = GR_Shader_BaseTextureStage();
        if (stage >= 0) GR_D3D_SetTexture(stage, g_Batch.texture);
        // The batch is drawn before the pending states are sent below, since its vertices were
        // reserved under the states the device still has.
        Draw();
        g_Batch.count = 0;
        g_Batch.kind = -1;
        g_Batch.mustStartNew = true;
        g_Batch.texture = &g_NoBatchTexture;
        g_Batch.key = 0;
    }
    g_RenderStateManager.Flush();
}

// Vertices still in the batch are dropped without being drawn, so GraphicsFlush has to run first
// for them to appear.
void GR_Batch_EndFrame()
{
    ++g_Batch.frame;
    g_Batch.count = 0;
    g_Batch.kind = -1;
    g_Batch.mustStartNew = true;
    g_Batch.texture = &g_NoBatchTexture;
    g_Batch.key = 0;
    g_Batch.drawCallsLastFrame = g_Batch.drawCalls;
    g_Batch.drawCalls = 0;
}

void GR_Batch_FreeAll()
{
    MemoryManager_Free(g_Batch.array);
    // Resetting the whole record nulls the array pointer and restores the initial capacity, so a
    // later reservation allocates afresh; the draw call counts and last 3-D format are cleared
    // too.
    g_Batch = Batch{};
}

uint32_t GR_Batch_Last3DFormat() { return g_Batch.last3DFormat; }
int GR_Batch_DrawCallsThisFrame() { return g_Batch.drawCalls; }
int GR_Batch_DrawCallsLastFrame() { return g_Batch.drawCallsLastFrame; }
