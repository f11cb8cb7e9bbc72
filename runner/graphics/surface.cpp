#include "runner/graphics/surface.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/memory_manager.h"
#include "runner/graphics/bitmap.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/pixel_readback.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/texture_table.h"
#include "runner/graphics/tpage_draw.h"
#include "runner/graphics/vertex_batch.h"

namespace {

constexpr int kSlots = 4;
constexpr float kSurfacePi180 = 0.01745329238474369f;
// The original keeps the saved frames in 516 words, 14 a frame, and
// refuses a push once more than 496 are used: at most 36 frames.
constexpr int kFrameWords = 14;
constexpr int kStackLimitWords = 496;

// A snapshot taken before a change on slot 0. It holds surface ids for all four slots, so one
// reset puts the records of slots 1 to 3 back as well.
struct SavedSurfaceFrame {
    DeviceViewport viewport;
    float view[5] = {};
    int targets[kSlots] = {-1, -1, -1, -1};
};

struct SurfaceState {
    // Ordered by id, so freeing all walks them in a fixed order.
    std::map<int, std::unique_ptr<CSurface>> table;
    // Only counts up, so a freed id is not handed out again and an old handle finds nothing.
    // Emptying the table leaves it alone; GR_Surface_Reset starts it again at 0.
    int nextId = 0;
    int targets[kSlots] = {-1, -1, -1, -1};
    std::vector<SavedSurfaceFrame> stack;
    bool depth = true;

    int appId = -1;
    int appWidth = 0;
    int appHeight = 0;
    int rememberedWidth = 0;
    int rememberedHeight = 0;
    bool appEnabled = true;
    bool appEnabledLastFrame = false;
    bool appDrawEnabled = true;
    bool keepAspect = false;
    bool resizePending = false;
    int pendingWidth = 0;
    int pendingHeight = 0;
};
// Surfaces hold texture slots: never destroyed (see the texture table's header).
SurfaceState& g_Surfaces = *new SurfaceState;

// Both values for "none" are negative, the -1 of the start state and APP_SURFACE_NONE, so neither
// passes for the application surface.
bool IsApp(int id) { return id == g_Surfaces.appId && id != APP_SURFACE_NONE && id >= 0; }

bool OnTargetSlot(int id)
{
    return std::find(std::begin(g_Surfaces.targets), std::end(g_Surfaces.targets), id) != std::end(g_Surfaces.targets);
}

int TextureOf(int id)
{
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->texture : -1;
}

// The texture a draw of the surface uses: -1 also when the device could not
// make it, so such a surface draws nothing rather than a blank quad.
int DrawnTexture(int id)
{
    const int texture = TextureOf(id);
    return GR_Texture_Get(texture) != nullptr ? texture : -1;
}

// The application surface's texture on the device, or null without one.
const DeviceTexture* AppSurfaceTexture() { return GR_Texture_Get(TextureOf(g_Surfaces.appId)); }

}  // namespace

std::vector<int> GR_Surface_Ids()
{
    std::vector<int> ids;
    ids.reserve(g_Surfaces.table.size());
    for (const auto& entry : g_Surfaces.table) ids.push_back(entry.first);
    return ids;
}

// The table owns the record. The pointer survives later insertions and a resize, which reuses the
// record, but not GR_Surface_Free or a call that empties the table.
CSurface* GR_Surface_Find(int id)
{
    auto it = g_Surfaces.table.find(id);
    return it == g_Surfaces.table.end() ? nullptr : it->second.get();
}

bool GR_Surface_Exists(int id) { return GR_Surface_Find(id) != nullptr; }

// A negative id makes a new record; any other id must exist already and only gets a new texture.
// The old slot is not freed here, so a caller that re-creates a surface frees it first, as
// GR_Surface_Resize does.
int GR_Surface_CreateSpecial(int width, int height, int id, int kind)
{
    CSurface* surface = nullptr;
    if (id < 0) {
        id = g_Surfaces.nextId;
        while (GR_Surface_Exists(id)) ++id;
        g_Surfaces.nextId = id + 1;
        auto made = std::make_unique<CSurface>();
        surface = made.get();
        g_Surfaces.table.emplace(id, std::move(made));
    } else {
        surface = GR_Surface_Find(id);
        if (surface == nullptr) return -1;
    }
    // The slot is made even when the device refuses the texture: such a
    // surface exists but cannot be a target.
    surface->texture = kind < 0 ? GR_Texture_Create(width, height, true, false, 4) : GR_Texture_Create(width, height, true, true, kind);
    surface->id = id;
    surface->width = width;
    surface->height = height;
    if (IsApp(id)) {
        g_Surfaces.appWidth = width;
        g_Surfaces.appHeight = height;
    }
    return id;
}

int GR_Surface_Create(int width, int height, int id) { return GR_Surface_CreateSpecial(width, height, id, -1); }

// Frees the texture but leaves the record, which still holds the old slot number until the caller
// erases or refills it. If the surface is on a target slot, the target is reset first, while the
// texture still exists.
CSurface* GR_Surface_FreeTexture(int id)
{
    CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) return nullptr;
    if (OnTargetSlot(id)) GR_Surface_ResetTarget();
    GR_Texture_Free(surface->texture);
    return surface;
}

bool GR_Surface_IsSavedTarget(int id)
{
    const int texture = TextureOf(id);
    return texture >= 0 && GR_D3D_IsSavedTarget(GR_Texture_Get(texture));
}

// The refusals come before the first change, so false means nothing was touched. A forced free of
// the application surface leaves appId as it was; while the surface is enabled, the next
// GR_AppSurface_Prepare finds the record gone and makes a new one.
bool GR_Surface_Free(int id, bool force)
{
    if (IsApp(id) && !force) return false;
    if (!GR_Surface_Exists(id)) return false;
    // Its texture would stay on the target stack while the table forgot it.
    if (GR_Surface_IsSavedTarget(id)) return false;
    GraphicsFlush();
    GR_Surface_FreeTexture(id);
    g_Surfaces.table.erase(id);
    return true;
}

// Keeps the record and the id, so handles stay good, but the texture is a new one and the old
// picture is gone. False means only an unknown id: creation on an existing record returns the id
// even if the device refused the texture.
bool GR_Surface_Resize(int id, int width, int height)
{
    CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr) return false;
    GraphicsFlush();
    GR_Surface_FreeTexture(id);
    surface->texture = -1;
    surface->width = 0;
    surface->height = 0;
    if (IsApp(id)) g_Surfaces.appWidth = g_Surfaces.appHeight = 1;
    return GR_Surface_Create(width, height, id) >= 0;
}

int GR_Surface_GetWidth(int id)
{
    if (IsApp(id)) return g_Surfaces.appWidth;
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->width : -1;
}

int GR_Surface_GetHeight(int id)
{
    if (IsApp(id)) return g_Surfaces.appHeight;
    const CSurface* surface = GR_Surface_Find(id);
    return surface != nullptr ? surface->height : -1;
}

int GR_Surface_GetTexture(int id) { return TextureOf(id); }

// Only slot 0 saves a frame and moves the viewport and view; slots 1 to 3 just change a target.
// Set slot 0 first and the others after it, so that the one reset brings back the slots as they
// were before.
SurfaceTargetResult GR_Surface_SetTargetExt(int slot, int id)
{
    if (slot < 0 || slot >= kSlots || GR_Device() == nullptr) return SurfaceTargetResult::Refused;
    GraphicsFlush();
    const CSurface* surface = GR_Surface_Find(id);
    DeviceTexture* texture = surface != nullptr ? GR_Texture_Get(surface->texture) : nullptr;
    if (texture == nullptr) return SurfaceTargetResult::Refused;
    // With 35 frames saved, 35 * 14 = 490 passes and a 36th is pushed; after that 504 is over 496.
    // Slots 1 to 3 push nothing but are refused at that depth too.
    if (static_cast<int>(g_Surfaces.stack.size()) * kFrameWords > kStackLimitWords) return SurfaceTargetResult::Refused;
    if (slot != 0) {
        g_Surfaces.targets[slot] = id;
        return GR_D3D_SetRenderTarget(slot, texture) ? SurfaceTargetResult::Set : SurfaceTargetResult::Refused;
    }
    SavedSurfaceFrame frame;
    frame.viewport = GR_D3D_GetViewport();
    GR_D3D_GetView(frame.view);
    std::copy(std::begin(g_Surfaces.targets), std::end(g_Surfaces.targets), frame.targets);
    g_Surfaces.stack.push_back(frame);
    // The frame stays pushed when the device's stack is full, as the
    // original leaves it: the matching reset then restores one frame early.
    if (!GR_D3D_PushRenderTargets()) return SurfaceTargetResult::StackFull;
    if (!GR_D3D_SetRenderTarget(0, texture)) return SurfaceTargetResult::Refused;
    GR_D3D_SetViewport(0, 0, surface->width, surface->height);
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(surface->width), static_cast<float>(surface->height), 0.0f);
    g_Surfaces.targets[0] = id;
    GR_Cull_Invalidate();
    return SurfaceTargetResult::Set;
}

bool GR_Surface_SetTarget(int id) { return GR_Surface_SetTargetExt(0, id) == SurfaceTargetResult::Set; }

// Flushes first, so that waiting drawing still goes to the old target. If the device cannot pop,
// the saved frames stay untouched. An empty frame stack also gives false, though the device has
// been popped by then.
bool GR_Surface_ResetTarget()
{
    if (GR_Device() == nullptr) return false;
    GraphicsFlush();
    if (!GR_D3D_PopRenderTargets()) return false;
    if (g_Surfaces.stack.empty()) {
        g_Surfaces.targets[0] = -1;
        return false;
    }
    const SavedSurfaceFrame frame = g_Surfaces.stack.back();
    g_Surfaces.stack.pop_back();
    std::copy(std::begin(frame.targets), std::end(frame.targets), g_Surfaces.targets);
    GR_D3D_SetViewport(frame.viewport.x, frame.viewport.y, frame.viewport.width, frame.viewport.height);
    GR_D3D_SetView(frame.view[0], frame.view[1], frame.view[2], frame.view[3], frame.view[4]);
    GR_Cull_Invalidate();
    return true;
}

int GR_Surface_TargetOf(int slot) { return slot >= 0 && slot < kSlots ? g_Surfaces.targets[slot] : -1; }
int GR_Surface_StackDepth() { return static_cast<int>(g_Surfaces.stack.size()); }

bool GR_Surface_Draw(int id, float x, float y)
{
    const int texture = DrawnTexture(id);
    return texture >= 0 && GR_Texture_Draw(texture, x, y);
}

bool GR_Surface_DrawExt(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour, float alpha)
{
    const int texture = DrawnTexture(id);
    return texture >= 0 && GR_Texture_DrawExt(texture, 0.0f, 0.0f, x, y, xScale, yScale, angle * kSurfacePi180, colour, alpha);
}

// Turns the wanted size into scales: a surface 320 wide drawn 640 wide gets 640 / 320 = 2. Testing
// the record's size keeps zero out of the division, and a target size of zero or less draws
// nothing.
bool GR_Surface_DrawStretched(int id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr || DrawnTexture(id) < 0) return false;
    if (width <= 0.0f || height <= 0.0f || surface->width <= 0 || surface->height <= 0) return false;
    return GR_Texture_DrawExt(surface->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(surface->width),
                              height / static_cast<float>(surface->height), 0.0f, colour, alpha);
}

bool GR_Surface_DrawPart(int id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha)
{
    const int texture = DrawnTexture(id);
    return texture >= 0 && GR_Texture_DrawPart(texture, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

bool GR_Surface_DrawGeneral(int id, float left, float top, float width, float height, float x, float y, float xScale,
                            float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                            uint32_t colour4, float alpha)
{
    const int texture = DrawnTexture(id);
    return texture >= 0 && GR_Texture_DrawGeneral(texture, left, top, width, height, x, y, xScale, yScale, angle * kSurfacePi180,
                                                  colour1, colour2, colour3, colour4, alpha);
}

bool GR_Surface_DrawTiled(int id, float x, float y, float xScale, float yScale, bool tileAcross, bool tileDown,
                          float regionX, float regionY, float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    const int texture = DrawnTexture(id);
    return texture >= 0 && GR_Texture_DrawTiled(texture, 0.0f, 0.0f, x, y, xScale, yScale, tileAcross, tileDown, regionX,
                                                regionY, regionWidth, regionHeight, colour, alpha);
}

// A rectangle fully inside is read straight from the device; one that crosses an edge is read
// clipped and copied into a zeroed block. The size limits come first because they bound the
// allocation. The caller frees the block with MemoryManager_Free.
uint32_t* GR_Surface_ReadPixels(int id, int x, int y, int width, int height)
{
    if (GR_Device() == nullptr || width < 1 || height < 1) return nullptr;
    if (width > GR_D3D_GetMaxTextureSize() || height > GR_D3D_GetMaxTextureSize()) return nullptr;
    DeviceTexture* texture = GR_Texture_Get(TextureOf(id));
    if (texture == nullptr) return nullptr;
    GraphicsFlush();
    // The ends in 64 bits: x and y may lie anywhere in the int range.
    const int64_t xEnd = int64_t{x} + width, yEnd = int64_t{y} + height;
    if (x >= 0 && y >= 0 && xEnd <= texture->width && yEnd <= texture->height) {
        return GR_D3D_ReadTexturePixels(texture, x, y, width, height);
    }
    DebugConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width, height);
    auto* block = static_cast<uint32_t*>(
        MemoryManager_Alloc(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, __FILE__, __LINE__, true));
    std::memset(block, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Example: x = -10 and width = 100 on a texture 64 wide give xEnd = 90, left = 0 and right =
    // 64. The pixels then start at column left - x = 10 of each row, and columns 0 to 9 and 74 to
    // 99 stay 0. A rectangle fully outside skips the read.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = static_cast<int>(std::min<int64_t>(xEnd, texture->width));
    const int bottom = static_cast<int>(std::min<int64_t>(yEnd, texture->height));
    if (right > left && bottom > top) {
        uint32_t* part = GR_D3D_ReadTexturePixels(texture, left, top, right - left, bottom - top);
        if (part != nullptr) {
            for (int r = 0; r < bottom - top; ++r) {
                std::memcpy(block + static_cast<size_t>(top - y + r) * static_cast<size_t>(width) + static_cast<size_t>(left - x),
                            part + static_cast<size_t>(r) * static_cast<size_t>(right - left), static_cast<size_t>(right - left) * 4);
            }
            MemoryManager_Free(part);
        }
    }
    return block;
}

TBitmap* GR_Surface_GrabBitmap(int id, int x, int y, int width, int height)
{
    uint32_t* block = GR_Surface_ReadPixels(id, x, y, width, height);
    if (block == nullptr) return nullptr;
    TBitmap* bitmap = TBitmap_New();
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // Rows are locked one at a time, so the bitmap's rows need not lie end to end in memory as
    // those of the block do.
    for (int row = 0; row < height; ++row) {
        int pitch = 0;
        uint8_t* line = nullptr;
        bitmap->Lock(row, &line, &pitch);
        std::memcpy(line, block + static_cast<size_t>(row) * static_cast<size_t>(width), static_cast<size_t>(width) * 4);
        bitmap->Unlock();
    }
    MemoryManager_Free(block);
    return bitmap;
}

// True says that both surfaces exist, not that pixels moved: without one of the textures the copy
// is skipped. States are pushed after the target is set and popped before it is reset, so the two
// pairs nest. A reset without a successful set could undo an earlier target.
bool GR_Surface_Copy(int dest, int x, int y, int source, int sx, int sy, int width, int height)
{
    DeviceTexture* to = GR_Texture_Get(TextureOf(dest));
    DeviceTexture* from = GR_Texture_Get(TextureOf(source));
    if (!GR_Surface_Exists(dest) || !GR_Surface_Exists(source)) return false;
    const bool set = GR_Surface_SetTarget(dest);
    g_RenderStateManager.PushStates();
    if (to != nullptr && from != nullptr) GR_D3D_CopyTextureRegion(to, x, y, from, sx, sy, width, height);
    g_RenderStateManager.PopStates();
    if (set) GR_Surface_ResetTarget();
    return true;
}

// Frees the application surface too, without the refusals of GR_Surface_Free. The table is cleared
// after the loop, since erasing entries inside it would break the iteration.
void GR_Surface_FreeAll()
{
    for (auto& [id, surface] : g_Surfaces.table) {
        if (OnTargetSlot(id)) GR_Surface_ResetTarget();
        GR_Texture_Free(surface->texture);
    }
    g_Surfaces.table.clear();
    g_Surfaces.appId = APP_SURFACE_NONE;
}

void GR_Surface_ClearTable()
{
    g_Surfaces.table.clear();
    std::fill(std::begin(g_Surfaces.targets), std::end(g_Surfaces.targets), -1);
    g_Surfaces.appId = APP_SURFACE_NONE;
}

void GR_Surface_SetDepthEnabled(bool on) { g_Surfaces.depth = on; }
bool GR_Surface_GetDepthEnabled() { return g_Surfaces.depth; }

int GR_AppSurface_Id() { return g_Surfaces.appId; }

// The size is remembered only while the surface is on. If a 320 x 240 surface is switched off in a
// 1280 x 720 window, the next Prepare sets the cached size to 1280 x 720; the call that switches
// it on again leaves 320 x 240 remembered.
void GR_AppSurface_SetEnabled(bool on)
{
    if (g_Surfaces.appEnabled) {
        g_Surfaces.rememberedWidth = g_Surfaces.appWidth;
        g_Surfaces.rememberedHeight = g_Surfaces.appHeight;
    }
    g_Surfaces.appEnabled = on;
}

bool GR_AppSurface_GetEnabled() { return g_Surfaces.appEnabled; }
void GR_AppSurface_SetDrawEnabled(bool on) { g_Surfaces.appDrawEnabled = on; }
bool GR_AppSurface_GetDrawEnabled() { return g_Surfaces.appDrawEnabled; }
void GR_AppSurface_SetKeepAspect(bool on) { g_Surfaces.keepAspect = on; }
bool GR_AppSurface_GetKeepAspect() { return g_Surfaces.keepAspect; }

// A second request before the next Prepare replaces the first. While the surface is disabled the
// request waits, since only the enabled branch of Prepare takes it up.
void GR_AppSurface_RequestResize(int width, int height)
{
    g_Surfaces.pendingWidth = width;
    g_Surfaces.pendingHeight = height;
    g_Surfaces.resizePending = true;
}

void GR_AppSurface_Prepare(int backBufferWidth, int backBufferHeight)
{
    SurfaceState& s = g_Surfaces;
    if (s.appEnabled) {
        // Runs on the first enabled frame and after each spell of being off. The size has to be
        // settled here, because the creation below uses it.
        if (!s.appEnabledLastFrame) {
            if (s.rememberedWidth <= 0 || s.rememberedHeight <= 0) {
                s.rememberedWidth = backBufferWidth;
                s.rememberedHeight = backBufferHeight;
            }
            s.appWidth = s.rememberedWidth;
            s.appHeight = s.rememberedHeight;
        }
        if (s.appId < 0 || !GR_Surface_Exists(s.appId)) {
            // The cached size is the one asked for; creation keeps it.
            const int width = s.appWidth, height = s.appHeight;
            s.appId = GR_Surface_Create(width, height, -1);
            s.appWidth = width;
            s.appHeight = height;
        }
        if (s.resizePending) {
            s.resizePending = false;
            GR_Surface_Resize(s.appId, s.pendingWidth, s.pendingHeight);
            s.appWidth = s.pendingWidth;
            s.appHeight = s.pendingHeight;
        }
    } else {
        s.appWidth = backBufferWidth;
        s.appHeight = backBufferHeight;
        if (s.appId >= 0 && GR_Surface_Exists(s.appId)) {
            GR_Surface_Free(s.appId, true);
            s.appId = APP_SURFACE_NONE;
        }
    }
    s.appEnabledLastFrame = s.appEnabled;
}

// Also answers while the surface is off, with the back buffer's size as of the last Prepare;
// GR_Surface_GetWidth on the missing id gives -1 then.
int GR_AppSurface_Width() { return g_Surfaces.appWidth; }
int GR_AppSurface_Height() { return g_Surfaces.appHeight; }

// The states are set to 0 on the device directly, and the state manager's FlushAll ends that
// afterwards. The flushes fence it off: earlier drawing goes out under its own states, and the
// quad goes out before those states return.
void GR_AppSurface_DrawLetterboxed(int id, float x, float y, float width, float height, bool keepAspect, bool resetStates)
{
    GraphicsFlush();
    const CSurface* surface = GR_Surface_Find(id);
    if (surface == nullptr || GR_Texture_Get(surface->texture) == nullptr) return;
    if (resetStates) {
        for (int state : {RS_CULLMODE, RS_ZENABLE, RS_LIGHTING, RS_FOGENABLE, RS_ALPHABLENDENABLE, RS_ALPHATESTENABLE, RS_STENCILENABLE}) {
            GR_D3D_ApplyRenderState(state, 0);
        }
    }
    // Example: a 320 x 240 surface in 1920 x 1080 has aspect 1.333 and fitted = 1440. The height
    // 1080 is smaller, so the width becomes 1440 and x moves in by 240. The offset is worked out
    // first in both branches, as it needs the old width or height.
    if (keepAspect && surface->height > 0) {
        const float aspect = static_cast<float>(surface->width) / static_cast<float>(surface->height);
        const float fitted = width / aspect;
        if (height > fitted) {
            y += (height - fitted) / 2.0f;
            height = fitted;
        } else if (height < fitted) {
            x += (width - height * aspect) / 2.0f;
            width = height * aspect;
        }
    }
    GR_Surface_DrawStretched(id, x, y, width, height, 0xFFFFFF, 1.0f);
    GraphicsFlush();
    if (resetStates) g_RenderStateManager.FlushAll();
}

// Colour writes and shaders are tested because GR_AppSurface_DrawLetterboxed does not switch them
// off; 15 means all four channel bits are set. keepAspect needs no test, since equal sizes leave
// no border.
bool GR_AppSurface_PresentIsCopy(int backBufferWidth, int backBufferHeight)
{
    if (!g_Surfaces.appEnabled || !g_Surfaces.appDrawEnabled || AppSurfaceTexture() == nullptr) return false;
    const CSurface* surface = GR_Surface_Find(g_Surfaces.appId);
    if (surface->width != backBufferWidth || surface->height != backBufferHeight) return false;
    // The present switches off everything else that could change a texel on
    // its way (blending, tests, fog, lighting); at 1:1 each pixel samples its
    // texel's centre, which either filter returns unchanged.
    return (g_RenderStateManager.GetRenderState(RS_COLORWRITEENABLE) & 15u) == 15u && Shader_Pending() == nullptr &&
           Shader_Bound() == nullptr;
}

void GR_AppSurface_ChooseStandIn(int backBufferWidth, int backBufferHeight, bool allowed)
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr) return;
    const bool standIn = allowed && GR_AppSurface_PresentIsCopy(backBufferWidth, backBufferHeight);
    device->SetBackBufferStandIn(standIn ? AppSurfaceTexture()->texture : 0);
}

bool GR_AppSurface_AlreadyPresented(int backBufferWidth, int backBufferHeight)
{
    const GraphicsDevice* device = GR_Device();
    return device != nullptr && device->BackBufferHoldsStandIn() && GR_AppSurface_PresentIsCopy(backBufferWidth, backBufferHeight);
}

// Tries the cheapest way first: nothing to do, then the device holding the pixels, then a drawn
// quad. The quad also serves when the sizes differ or the device declines. The flush comes before
// the hold, so that waiting drawing is not left out of the surface.
void GR_AppSurface_Present(int backBufferWidth, int backBufferHeight)
{
    if (!g_Surfaces.appEnabled || !g_Surfaces.appDrawEnabled) return;
    if (GR_AppSurface_AlreadyPresented(backBufferWidth, backBufferHeight)) return;
    // A copy needs no drawing: the device puts the pixels in place itself
    // and keeps them there for the frames that draw nothing new.
    GraphicsDevice* device = GR_Device();
    GraphicsFlush();
    if (GR_AppSurface_PresentIsCopy(backBufferWidth, backBufferHeight) && device != nullptr && device->HoldBackBufferStandIn()) return;
    GR_AppSurface_DrawLetterboxed(g_Surfaces.appId, 0.0f, 0.0f, static_cast<float>(backBufferWidth),
                                  static_cast<float>(backBufferHeight), g_Surfaces.keepAspect, true);
}

// Drops the records without freeing their textures, so GR_Surface_FreeAll has to run first if the
// slots are to be released. Ids start again at 0, so a handle from before may name a new surface.
void GR_Surface_Reset() { g_Surfaces = SurfaceState{}; }
