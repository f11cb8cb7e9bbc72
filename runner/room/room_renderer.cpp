#include "runner/room/room_renderer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runner/asset/background.h"
#include "runner/asset/object_table.h"
#include "runner/draw/sprite_draw.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/script/runtime_error.h"

// What is drawn so far: the room through one view covering the whole room,
// into the application surface when it is on, cleared to the window colour,
// then its background slots, every visible instance from the deepest up (its
// draw event when its object has one, else its sprite's current frame) and
// its foreground slots; then the application surface stretched into the
// window. Tiles, views and the GUI pass come with the rest of the renderer.

namespace {

// The visible slots of one kind, tiled over the culling rectangle.
void DrawBackgrounds(bool foreground)
{
    GR_Cull_Update();
    const CullRect c = GR_Cull_WorldRect();
    for (const RoomBackground& slot : Run_Room->m_backgrounds) {
        if (!slot.visible || slot.foreground != foreground) continue;
        const CBackground* background = Background_Data(slot.index);
        if (background == nullptr) continue;
        background->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.htiled, slot.vtiled, static_cast<float>(c.left),
                              static_cast<float>(c.top), static_cast<float>(c.right - c.left),
                              static_cast<float>(c.bottom - c.top), static_cast<uint32_t>(slot.blend), slot.alpha);
    }
}

}  // namespace

void DrawRoom()
{
    GraphicsDevice* device = GR_Device();
    if (device == nullptr || GR_D3D_GetSceneDepth() != 1) return;
    const int backWidth = device->BackBufferWidth(), backHeight = device->BackBufferHeight();
    GR_AppSurface_Prepare(backWidth, backHeight);
    const int width = Run_Room != nullptr ? Run_Room->m_width : backWidth;
    const int height = Run_Room != nullptr ? Run_Room->m_height : backHeight;
    GR_D3D_SetViewport(0, 0, backWidth, backHeight);
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(backWidth), static_cast<float>(backHeight), 0.0f);
    // The pixel and mouse built-ins map room and window through what is drawn.
    GR_Window_ClearViewMappings();
    GR_Window_SetViewMapping(0, 0.0f, 0.0f, static_cast<float>(backWidth), static_cast<float>(backHeight), 0.0f, 0.0f,
                             static_cast<float>(width), static_cast<float>(height), 0.0f, -1, -1);
    GR_D3D_Clear(0xFF000000u | GR_Window_GetColour(), 1.0f, 0, 7);
    const bool onSurface = GR_AppSurface_GetEnabled() && GR_Surface_SetTarget(GR_AppSurface_Id());
    GR_D3D_SetViewport(0, 0, GR_AppSurface_Width(), GR_AppSurface_Height());
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    if (onSurface) GR_D3D_Clear(0xFF000000u | GR_Window_GetColour(), 1.0f, 0, 7);

    if (Run_Room != nullptr) {
        std::vector<CInstance*> order;
        for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr; instance = instance->m_next) {
            if (instance->IsLive() && instance->m_visible) order.push_back(instance);
        }
        std::stable_sort(order.begin(), order.end(), [](const CInstance* a, const CInstance* b) { return a->m_depth > b->m_depth; });
        DrawBackgrounds(false);
        for (CInstance* instance : order) {
            if (!instance->IsLive()) continue;
            CObject* object = Object_Data(instance->m_objectIndex);
            if (object != nullptr && object->HasEvent(ev_draw, 0)) Event_Perform(instance, instance, ev_draw, 0);
            else GR_Draw_Self(instance);
        }
        if (Run_Room != nullptr) DrawBackgrounds(true);
    }

    if (onSurface) GR_Surface_ResetTarget();
    GR_D3D_SetViewport(0, 0, backWidth, backHeight);
    GR_D3D_SetView(0.0f, 0.0f, static_cast<float>(backWidth), static_cast<float>(backHeight), 0.0f);
    if (GR_Surface_StackDepth() != 0) {
        Show_Error("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        return;
    }
    GR_AppSurface_Present(backWidth, backHeight);
}
