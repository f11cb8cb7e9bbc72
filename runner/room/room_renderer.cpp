/*
 * Draws one frame of the current room: the views, or the whole room when views are off, go into
 * the application surface, then come post-draw, the present, the GUI events and the cursor.
 * DrawRoom drives that order. Views_Update runs first to settle port scales and window mappings,
 * and the view path and the plain path both end in DrawTheRoom. Game events and camera scripts run
 * in between and may take the current room away, so Run_Room is tested again after several of
 * them. The port scales and the current view number are shared state that changes as the frame
 * goes.
 */
#include "runner/room/room_renderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "runner/asset/background.h"
#include "runner/asset/object_table.h"
#include "runner/asset/options.h"
#include "runner/asset/sprite.h"
#include "runner/core/game_data.h"
#include "runner/debugger/profiler.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/display.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/gui_view.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window_geometry.h"
#include "runner/input/input_state.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/game_globals.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/particle/particle.h"
#include "runner/room/layers_draw.h"
#include "runner/room/room.h"
#include "runner/room/views.h"
#include "runner/script/runtime_error.h"

// The legacy room order: backgrounds at depth 12000, then tiles and
// instances merged deepest first, then foregrounds at -12000, each view into
// its port. Layer-format games draw each view through its camera, and a
// room of theirs that has layers draws its layers instead of that order.

bool g_DrawingGUI = false;

namespace {

// Event numbers under ev_draw. kPostDraw is the highest of them and sizes the cache in
// AnyObjectHasDraw, so a higher number used here needs that array to grow with it.
constexpr int kDrawBegin = 72, kDrawEnd = 73, kDrawGui = 64, kDrawGuiBegin = 74, kDrawGuiEnd = 75;
constexpr int kPreDraw = 76, kPostDraw = 77;
// Caps the far side only: an instance at depth 15000 is drawn at 11000, still in front of the
// backgrounds at 12000. The merge order in DrawByDepth compares the uncapped depths.
constexpr float kMaxDrawDepth = 11000.0f;
// Particle depths at or below this mean no more systems.
constexpr float kNoMoreParticles = -1e8f;

// Target pixels per port unit. Views_Update derives them from the visible ports; DrawRoom holds
// them at 1 while the pre-draw and post-draw events run.
float g_PortScaleX = 1.0f, g_PortScaleY = 1.0f;

bool LayerFormat() { return GameData_Get().runtimeVersion2; }

bool Drawable(const CInstance* instance) { return instance->IsLive() && instance->m_visible; }

bool ObjectHas(const CInstance* instance, int number)
{
    // An instance whose object cannot be found counts as having no event, so it falls back to the
    // plain sprite draw.
    CObject* object = Object_DataHeld(instance->m_object, instance->m_objectIndex);
    return object != nullptr && object->HasEvent(ev_draw, number);
}

// Whether any object runs the draw event (own or inherited), kept until
// objects, their events or their parents change: most rooms have no begin,
// end, pre, post or GUI draw at all, and then the walks over every instance
// are skipped.
bool AnyObjectHasDraw(int number)
{
    struct Known {
        uint64_t epoch = 0;
        bool has = false;
    };
    static Known known[kPostDraw + 1];
    // A number outside the cache answers true. That costs only a needless walk over the instances,
    // while a false answer would silently drop the event.
    if (number < 0 || static_cast<size_t>(number) >= std::size(known)) return true;
    Known& entry = known[number];
    // The epoch is the cache key: the object table is scanned again only when it has moved since
    // this entry was filled. The scan stops at the first object with the event.
    if (entry.epoch != g_ObjectEventEpoch) {
        entry.has = false;
        for (int32_t index = 0; index < Object_Count() && !entry.has; ++index) {
            CObject* object = Object_Data(index);
            entry.has = object != nullptr && object->HasEvent(ev_draw, number);
        }
        entry.epoch = g_ObjectEventEpoch;
    }
    return entry.has;
}

void WindowClear() { GR_D3D_Clear(0xFF000000u | GR_Window_GetColour(), 1.0f, 0, 7); }

// Every drawable instance with the event, from the tail; with clearFirst the
// window is cleared once, just before the first one. True when it cleared.
bool PerformDrawEvent(const CullRect& rect, int number, bool clearFirst)
{
    // Set before the early return, so the culling rectangle is in place for the caller even when
    // no event runs.
    GR_Cull_SetRect(rect);
    bool cleared = false;
    if (Run_Room == nullptr || !AnyObjectHasDraw(number)) return false;
    for (CInstance* instance = Run_Room->m_active.m_last; instance != nullptr;) {
        // Read before the event, because the event may destroy the instance or move it in the
        // list.
        CInstance* previous = instance->m_previous;
        if (Drawable(instance) && ObjectHas(instance, number)) {
            // Clearing waits for the first instance that really has the event. If none has, the
            // result is false and the caller still owes the clear.
            if (clearFirst && !cleared) {
                WindowClear();
                cleared = true;
            }
            Event_Perform(instance, instance, ev_draw, number);
        }
        instance = previous;
    }
    return cleared;
}

void DrawBackgrounds(bool foreground, const CullRect& c)
{
    // Slots are drawn in array order, so a later background covers an earlier one in the same
    // pass.
    for (const RoomBackground& slot : Run_Room->m_backgrounds) {
        if (!slot.visible || slot.foreground != foreground) continue;
        const CBackground* background = Background_Data(slot.index);
        if (background == nullptr) continue;
        // The tiling area is the culling rectangle given as a corner and a size: left 100 and
        // right 420 become a start of 100 and a width of 320.
        background->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled, slot.vtiled, static_cast<float>(c.left),
                              static_cast<float>(c.top), static_cast<float>(c.right - c.left),
                              static_cast<float>(c.bottom - c.top), static_cast<uint32_t>(slot.blend), slot.alpha);
    }
}

void DrawRoomInstance(CInstance* instance, SpriteDrawRun& run)
{
    if (GR_D3D_Get3DMode()) GR_SetDrawDepth(std::min(instance->m_depth, kMaxDrawDepth));
    // An own draw event replaces the default sprite draw altogether. The run is reset afterwards,
    // since the event may have drawn or changed state behind its back.
    if (ObjectHas(instance, 0)) {
        Event_Perform(instance, instance, ev_draw, 0);
        run.Reset();
        return;
    }
    const CSprite* sprite = Sprite_Data(instance->m_spriteIndex);
    if (sprite == nullptr) return;
    // A skeleton is posed as the instance's own (its events run), never as a run.
    if (sprite->m_kind == SPRITE_KIND_BITMAP && instance->m_imageXScale == 1.0f && instance->m_imageYScale == 1.0f &&
        instance->m_imageAngle == 0.0f && instance->m_imageBlend == 0xFFFFFF && instance->m_imageAlpha == 1.0f) {
        // Floor, not a cast alone: image index 2.9 shows frame 2, and -0.5 gives frame -1 where
        // truncation would give 0.
        run.Draw(sprite, static_cast<int>(std::floor(instance->m_imageIndex)), instance->m_x, instance->m_y);
    } else {
        GR_Draw_Self(instance);
    }
}

void DrawRoomTile(const RoomTile& tile, const CullRect& c)
{
    GR_SetDrawDepth(std::min(tile.depth, kMaxDrawDepth));
    const CBackground* background = Background_Data(tile.backgroundIndex);
    if (background == nullptr) return;
    // The opposite corner lies to the left of or above the tile's position when a scale is
    // negative: x 100, width 16 and xscale -1 give x1 84. The overlap test therefore takes the min
    // and max of both corners. A tile that only touches the rectangle's edge still counts as
    // visible.
    const float x1 = tile.x + static_cast<float>(tile.width) * tile.xscale;
    const float y1 = tile.y + static_cast<float>(tile.height) * tile.yscale;
    if (!(c.right >= std::min(tile.x, x1) && c.bottom >= std::min(tile.y, y1) && std::max(tile.x, x1) >= c.left &&
          std::max(tile.y, y1) >= c.top))
        return;
    background->DrawPart(static_cast<float>(tile.sourceX), static_cast<float>(tile.sourceY), static_cast<float>(tile.width),
                         static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale,
                         static_cast<uint32_t>(tile.blend), tile.alpha);
}

// Instances from the deepest (the list's tail) merged with the tiles (deepest
// first); at one depth the instance goes first.
void DrawByDepth(const CullRect& c)
{
    CInstance* instance = Run_Room->m_active.m_last;
    size_t tile = 0;
    // Skips dead and hidden instances here, so the merge below compares only the depths of things
    // that will be drawn.
    const auto nextInstance = [](CInstance* i) {
        while (i != nullptr && !Drawable(i)) i = i->m_previous;
        return i;
    };
    const auto nextTile = [](size_t t) {
        while (t < Run_Room->m_tiles.size() && !Run_Room->m_tiles[t].visible) ++t;
        return t;
    };
    instance = nextInstance(instance);
    tile = nextTile(tile);
    // Particle systems join at their depths: after an instance of the same
    // depth, before a tile of it.
    float particles = ParticleSystem_GetMaxDepth();
    SpriteDrawRun run;
    // Three sorted sources are merged until all are used up, or until an event leaves no current
    // room.
    while (Run_Room != nullptr && (instance != nullptr || tile < Run_Room->m_tiles.size() || particles > kNoMoreParticles)) {
        const bool tiles = tile < Run_Room->m_tiles.size();
        // With an instance, a particle system and a tile all at depth 100, the strict test against
        // the instance fails and the instance is drawn. If the next instance is at 50, the
        // particles pass both tests, and the tile follows them.
        if (particles > kNoMoreParticles && (instance == nullptr || particles > instance->m_depth) &&
            (!tiles || particles >= Run_Room->m_tiles[tile].depth)) {
            GR_SetDrawDepth(std::min(particles, kMaxDrawDepth));
            ParticleSystem_DrawAtDepth(particles);
            run.Reset();
            // Moves on to the next system depth. A result at or below kNoMoreParticles takes
            // particles out of the merge.
            particles = ParticleSystem_GetNextDepth(particles);
        } else if (instance == nullptr || (tiles && Run_Room->m_tiles[tile].depth > instance->m_depth)) {
            const RoomTile copy = Run_Room->m_tiles[tile];
            DrawRoomTile(copy, c);
            tile = nextTile(tile + 1);
        } else {
            // The draw event may destroy or move it; take the next one first.
            CInstance* previous = instance->m_previous;
            DrawRoomInstance(instance, run);
            instance = nextInstance(previous);
        }
    }
}

void DrawTheRoom(const CullRect& c)
{
    GR_Cull_SetRect(c);
    // Cameras of layer-format games draw at depths the last frame left behind.
    uint32_t flags = GR_D3D_Get3DMode() || LayerFormat() ? 2u : 0u;
    uint32_t colour = 0;
    if (Run_Room->m_showColour) {
        flags |= 1u;
        colour = Run_Room->m_colour | 0xFF000000u;
    }
    // The flags end up as 0, 6 or 7. Nothing is cleared for 0, a request without a room colour
    // gives 6, and showing the colour gives 7.
    if (flags != 0) GR_D3D_Clear(colour, 1.0f, 0, flags | 2u | 4u);
    PerformDrawEvent(c, kDrawBegin, false);
    if (Run_Room == nullptr) return;
    // Set again because the draw-begin events ran game code since the last time, and the draws
    // below count on c.
    GR_Cull_SetRect(c);
    if (LayerFormat() && Run_Room->m_layers.m_layers.m_count > 0) {
        Room_DrawLayers(c);
    } else {
        // Depths beyond kMaxDrawDepth and array order together keep these behind the room's
        // instances and tiles.
        GR_SetDrawDepth(12000.0f);
        DrawBackgrounds(false, c);
        DrawByDepth(c);
        if (Run_Room == nullptr) return;
        GR_SetDrawDepth(-12000.0f);
        DrawBackgrounds(true, c);
    }
    if (Run_Room == nullptr) return;
    // Nearer than the foregrounds at -12000, so what the draw-end events draw lands in front of
    // them.
    GR_SetDrawDepth(-13000.0f);
    PerformDrawEvent(c, kDrawEnd, false);
}

// The culling rectangle of the view just set.
CullRect ViewCull()
{
    // Has to follow the setting of the view or camera: the rectangle is worked out afresh for
    // whatever view is current.
    GR_Cull_Update();
    return GR_Cull_ViewRect();
}

void DrawViews()
{
    if (Run_Room->m_clearViewBackground) WindowClear();
    for (int i = 0; i < ROOM_VIEW_COUNT && Run_Room != nullptr; ++i) {
        // Set before the visibility test, so the number also moves on over hidden views.
        g_ViewCurrent = i;
        const RoomView view = Run_Room->m_views[i];
        if (!view.visible) continue;
        const float keptX = g_PortScaleX, keptY = g_PortScaleY;
        bool onSurface = false;
        if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
            // Draws still waiting in the batch belong to the old target and must go out before the
            // view's own surface is bound.
            GraphicsFlush();
            onSurface = GR_Surface_SetTarget(view.surfaceId);
        }
        if (onSurface) {
            GR_D3D_SetViewport(0, 0, GR_Surface_GetWidth(view.surfaceId), GR_Surface_GetHeight(view.surfaceId));
        } else {
            // Ports are scaled to the target and truncated to whole pixels: with a scale of 2, a
            // port at 320 that is 320 wide becomes 640 and 640. A view on its own surface uses the
            // full surface instead and ignores its port.
            GR_D3D_SetViewport(static_cast<int>(view.xport * g_PortScaleX), static_cast<int>(view.yport * g_PortScaleY),
                               static_cast<int>(view.wport * g_PortScaleX), static_cast<int>(view.hport * g_PortScaleY));
        }
        CCamera* camera = nullptr;
        if (LayerFormat()) {
            // A layer-format view without a usable camera falls through to the plain view
            // rectangle below.
            Camera_Manager().SetActiveCamera(view.cameraId);
            camera = Camera_Manager().GetActiveCamera();
        }
        if (camera != nullptr) {
            Camera_RunScript(camera, camera->m_beginScript);
            // The active camera is fetched again, since the begin script may have switched or
            // destroyed the one held in camera. The end script below looks it up anew for the same
            // reason.
            Camera_Apply(Camera_Manager().GetActiveCamera());
        } else {
            GR_D3D_SetView(view.xview, view.yview, view.wview, view.hview, view.angle);
        }
        DrawTheRoom(ViewCull());
        if (onSurface) GR_Surface_ResetTarget();
        // Keeps the ports of the remaining views on the same scale whatever ran during this view's
        // draw.
        g_PortScaleX = keptX;
        g_PortScaleY = keptY;
        if (LayerFormat()) {
            if (CCamera* active = Camera_Manager().GetActiveCamera()) Camera_RunScript(active, active->m_endScript);
            Camera_Manager().SetActiveCamera(-1);
        }
    }
    GraphicsFlush();
}

// The view of a rectangle: through the default camera in layer-format games.
void SetWholeView(int x, int y, int width, int height)
{
    const auto fx = static_cast<float>(x), fy = static_cast<float>(y);
    const auto fw = static_cast<float>(width), fh = static_cast<float>(height);
    // DrawRoom creates the default camera before it first calls this; without that camera the
    // rectangle is set directly.
    if (LayerFormat() && Camera_Manager().GetCamera(g_DefaultCameraId) != nullptr) Camera_SetDefaultViewArea(fx, fy, fw, fh, 0.0f);
    else GR_D3D_SetView(fx, fy, fw, fh, 0.0f);
}

void DrawCursor(int backWidth, int backHeight)
{
    const int32_t cursor = Runner_GameGlobals().cursorSprite;
    if (!Sprite_Exists(cursor)) return;
    Matrix44 view = Matrix44::Identity();
    // Moves the middle of the back buffer to the origin: on a 1280 by 720 buffer, a mouse at (640,
    // 360) ends at (0, 0). Dividing by 2.0f keeps the half pixel of odd sizes.
    view.m[12] = -backWidth / 2.0f;
    view.m[13] = -backHeight / 2.0f;
    view.m[14] = 16000.0f;
    GR_D3D_SetMatrix(MATRIX_VIEW, view);
    // Wide enough that the culling left over from the GUI pass cannot drop the cursor.
    const CullRect everything{-1000000, -1000000, 1000000, 1000000};
    GR_Cull_SetRect(everything);
    SpriteDraw(Sprite_Data(cursor), 0, static_cast<float>(IO_DeviceMouseX(0)), static_cast<float>(IO_DeviceMouseY(0)), 1.0f,
               1.0f, 0.0f, 0xFFFFFF, 1.0f);
}

}  // namespace

void Views_Update()
{
    // Without views the old mappings are removed, and the port scales stay as the caller left
    // them.
    if (Run_Room == nullptr || !Run_Room->m_viewsEnabled) {
        for (int i = 0; i < ROOM_VIEW_COUNT; ++i) GR_Window_ClearViewMapping(i);
        return;
    }
    // All views are moved first and recorded in a second loop, so the mappings hold this frame's
    // final positions.
    for (RoomView& view : Run_Room->m_views) {
        if (!view.visible) continue;
        if (!LayerFormat()) View_FollowSlot(view);
        else if (CCamera* camera = Camera_Manager().GetCamera(view.cameraId)) Camera_Update(camera);
        if (Run_Room == nullptr) return;
    }
    // The bounding box of the visible ports starts inside out. If no view is visible, right stays
    // below left and the scales are left alone.
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < ROOM_VIEW_COUNT; ++i) {
        GR_Window_ClearViewMapping(i);
        const RoomView& v = Run_Room->m_views[i];
        if (!v.visible) continue;
        GR_Window_SetViewMapping(i, static_cast<float>(v.xport), static_cast<float>(v.yport), static_cast<float>(v.wport),
                                 static_cast<float>(v.hport), v.xview, v.yview, v.wview, v.hview, v.angle, v.surfaceId,
                                 v.cameraId);
        // Summed in 64 bits, so a large port position plus its width cannot overflow.
        right = std::max(right, static_cast<float>(int64_t{v.xport} + v.wport));
        bottom = std::max(bottom, static_cast<float>(int64_t{v.yport} + v.hport));
        left = std::min(left, static_cast<float>(v.xport));
        top = std::min(top, static_cast<float>(v.yport));
    }
    // Ports spanning 640 by 240 on a 1280 by 480 surface give scales of 2 and 2. The test also
    // keeps the divisions away from zero.
    if (right > left && bottom > top) {
        g_PortScaleX = static_cast<float>(GR_AppSurface_Width()) / (right - left);
        g_PortScaleY = static_cast<float>(GR_AppSurface_Height()) / (bottom - top);
    }
    GR_Window_SetPortScales(g_PortScaleX, g_PortScaleY);
}

void DrawRoom()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_DrawRoom);
    GraphicsDevice* device = GR_Device();
    // Runs only directly inside one open scene, with a device and a current room; otherwise the
    // frame is skipped without a message.
    if (device == nullptr || GR_D3D_GetSceneDepth() != 1 || Run_Room == nullptr) return;
    const int backWidth = device->BackBufferWidth(), backHeight = device->BackBufferHeight();
    const CullRect whole{0, 0, backWidth, backHeight};
    GR_AppSurface_Prepare(backWidth, backHeight);
    const bool appSurface = GR_AppSurface_GetEnabled() && GR_Surface_Exists(GR_AppSurface_Id());
    // The back buffer may hold the application surface's pixels while nothing
    // else is drawn there before the present: no pre- or post-draw event.
    GR_AppSurface_ChooseStandIn(backWidth, backHeight, !AnyObjectHasDraw(kPreDraw) && !AnyObjectHasDraw(kPostDraw));

    // Layer-format games keep a default camera for drawing without views.
    if (LayerFormat() && Camera_Manager().GetCamera(g_DefaultCameraId) == nullptr) Camera_CreateDefault();
    SetWholeView(0, 0, backWidth, backHeight);
    g_PortScaleX = g_PortScaleY = 1.0f;
    // Only with the application surface in use. Without it the room goes straight into the back
    // buffer, and the later clear would wipe it out.
    const bool clearFirst = Run_Room->m_clearDisplayBuffer && appSurface;
    // The pre-draw event runs in every frame, clearing or not.
    const bool clearedByPreDraw = PerformDrawEvent(whole, kPreDraw, clearFirst);
    const bool clearLater = clearFirst && !clearedByPreDraw;
    if (Run_Room == nullptr) return;

    // Remembered, because the target is reset after the room only if it was really set here.
    const bool onSurface = appSurface && GR_Surface_SetTargetExt(0, GR_AppSurface_Id()) == SurfaceTargetResult::Set;
    Views_Update();
    const GameOptions& options = Option_Get();
    Debug_SetOverlayRoom(Run_Room->m_width, Run_Room->m_height, options.versionMajor.value_or(0),
                         options.versionMinor.value_or(0));
    Run_Room->SortTiles();
    if (Run_Room->m_viewsEnabled) {
        DrawViews();
    } else if (Run_Room != nullptr) {
        g_ViewCurrent = 0;
        GraphicsFlush();
        GR_D3D_SetViewport(0, 0, GR_AppSurface_Width(), GR_AppSurface_Height());
        // Without views the whole room is stretched over the full surface.
        SetWholeView(0, 0, Run_Room->m_width, Run_Room->m_height);
        DrawTheRoom(ViewCull());
    }
    if (onSurface) GR_Surface_ResetTarget();

    // Switching 3-D off and on again resets the perspective wish: keep the game's.
    const bool kept3D = GR_D3D_Get3DMode(), keptPerspective = GR_D3D_GetPerspective();
    // Shared by both ways out of this function, the surface error and the normal end.
    const auto restore3D = [&] {
        GR_D3D_Set3DMode(kept3D);
        GR_D3D_SetPerspective(keptPerspective);
    };
    GR_D3D_Set3DMode(false);
    GR_D3D_SetViewport(0, 0, backWidth, backHeight);
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(backWidth), static_cast<float>(backHeight), 0.0f);
    if (LayerFormat()) Camera_Manager().SetActiveCamera(-1);
    // Post-draw works in back buffer pixels, so the scales are set aside and return just before
    // the present.
    const float keptScaleX = g_PortScaleX, keptScaleY = g_PortScaleY;
    g_PortScaleX = g_PortScaleY = 1.0f;
    // The present's copy covers the clear wholly, and nothing drawn between
    // them: the back buffer already holds the surface's pixels.
    const bool presentedAlready =
        GR_Surface_StackDepth() == 0 && !AnyObjectHasDraw(kPostDraw) && GR_AppSurface_AlreadyPresented(backWidth, backHeight);
    if (clearLater && !presentedAlready) WindowClear();
    PerformDrawEvent(whole, kPostDraw, false);
    // A target left set by the game ends the frame here, without present, GUI events or cursor.
    if (GR_Surface_StackDepth() != 0) {
        // No present: the surface's pixels go where they belong.
        device->SetBackBufferStandIn(0);
        Show_Error("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        restore3D();
        g_ViewCurrent = 0;
        return;
    }
    g_PortScaleX = keptScaleX;
    g_PortScaleY = keptScaleY;
    GR_AppSurface_Present(backWidth, backHeight);

    GR_SetDrawDepth(0.0f);
    g_DrawingGUI = true;
    GUI_SetupProjection();
    CullRect gui;
    // The GUI projection has just replaced the view, so the culling rectangle must be renewed
    // before the GUI events use it.
    GR_Cull_Update();
    gui = GR_Cull_ViewRect();
    PerformDrawEvent(gui, kDrawGuiBegin, false);
    PerformDrawEvent(gui, kDrawGui, false);
    PerformDrawEvent(gui, kDrawGuiEnd, false);
    g_DrawingGUI = false;
    // Comes after the GUI events so that the cursor lies on top, and before the 3-D state is
    // restored.
    DrawCursor(backWidth, backHeight);
    restore3D();
    g_ViewCurrent = 0;
}
