/*
 * Moves views and cameras after a target instance, hands a camera's rectangle and matrices to the
 * graphics layer, and works out the window size a room needs. View slots and cameras share one
 * follow path: the target is resolved to a live instance, then each axis is solved on its own.
 * Following a target changes the camera's own state, and Camera_Apply is what passes it on to
 * drawing and culling. Camera scripts run on the manager's dummy instance, so
 * Camera_EnsureDummyInstance has to come before them or they are skipped.
 */
#include "runner/room/views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/matrices.h"
#include "runner/graphics/window_geometry.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/room/room.h"
#include "runner/script/value.h"

int32_t g_ViewCurrent = 0;

namespace {

CInstance* TargetInstance(int32_t target)
{
    if (target < 0) return nullptr;
    if (target >= 100000) {
        CInstance* instance = Instance_Find(target);
        // An instance that is found but no longer live counts as no target.
        return instance != nullptr && instance->IsLive() ? instance : nullptr;
    }
    CObject* object = Object_Data(target);
    if (object == nullptr) return nullptr;
    // With several live instances of the object, the first one in its list is followed.
    for (auto* node = object->m_instances.First(); node != nullptr; node = node->next) {
        if (node->item != nullptr && node->item->IsLive()) return node->item;
    }
    return nullptr;
}

// One axis of the follow: inside the border, then the room, then the speed.
double FollowAxis(double v, double t, double size, double border, double roomSize, double speed)
{
    // Kept so that the speed limit at the end can measure the whole move, clamps included.
    const double start = v;
    // Borders that meet or overlap leave no free band, so the target is centred: size 640 and
    // border 320 with t 1000 give 680. Otherwise the view moves just far enough: size 640, border
    // 100, v 0 and t 600 give 600 + 100 - 640 = 60.
    if (2.0 * border >= size) v = t - size / 2.0;
    else if (v > t - border) v = t - border;
    else if (t + border > v + size) v = t + border - size;
    if (v < 0) v = 0;
    // Runs after the test against 0 and so has the last word: a view of 640 in a room of 500 ends
    // at -140, with the far edges lined up.
    if (v + size > roomSize) v = roomSize - size;
    // Caps the step and not the position: from 0 toward 60 with speed 8 gives 8. Speed 0 holds the
    // view still.
    if (speed >= 0) {
        if (start > v && start - v > speed) v = start - speed;
        else if (start < v && v - start > speed) v = start + speed;
    }
    return v;
}

// The camera stores its top-left corner, but the builders take the centre: x 100 with width 640
// gives 420.
void Rebuild(CCamera* camera)
{
    const float cx = camera->m_viewX + camera->m_viewWidth / 2.0f;
    const float cy = camera->m_viewY + camera->m_viewHeight / 2.0f;
    if (camera->IsPerspective()) camera->Build3DView(cx, cy);
    else camera->Build2DView(cx, cy);
}

}  // namespace

bool View_FollowTarget(int32_t target, double& x, double& y, double w, double h, double borderX, double borderY,
                       double speedX, double speedY)
{
    CInstance* instance = TargetInstance(target);
    if (instance == nullptr) return false;
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
    // Rounds down to whole units, so 10.7 gives 10 and -0.5 gives -1, and movement within one unit
    // does not shift the view.
    const double tx = std::floor(static_cast<double>(instance->m_x));
    const double ty = std::floor(static_cast<double>(instance->m_y));
    const double roomWidth = Run_Room != nullptr ? Run_Room->m_width : 0;
    const double roomHeight = Run_Room != nullptr ? Run_Room->m_height : 0;
    x = FollowAxis(x, tx, w, borderX, roomWidth, speedX);
    y = FollowAxis(y, ty, h, borderY, roomHeight, speedY);
    return true;
}

void View_FollowSlot(RoomView& view)
{
    double x = view.xview, y = view.yview;
    // The follow works on double copies, so without a live target the slot keeps its position
    // untouched.
    if (!View_FollowTarget(view.object, x, y, view.wview, view.hview, view.hborder, view.vborder, view.hspeed, view.vspeed))
        return;
    view.xview = static_cast<float>(x);
    view.yview = static_cast<float>(y);
}

void Camera_Apply(CCamera* camera)
{
    if (camera == nullptr) return;
    float x = 0, y = 0, w = 1, h = 1, angle = 0;
    // A perspective camera gets the whole room as its rectangle, from 0, 0 at angle 0, or 1 by 1
    // without a room.
    if (camera->IsPerspective()) {
        if (Run_Room != nullptr) {
            w = static_cast<float>(Run_Room->m_width);
            h = static_cast<float>(Run_Room->m_height);
        }
    } else {
        // The rectangle is read back from the inverse view-projection.
        const float* m = camera->m_invViewProjection.m;
        // Carries a clip-space point at depth 0 back into the room. There is no division by w,
        // which suits the non-perspective projections handled in this branch.
        const auto p = [m](double u, double v, double out[3]) {
            out[0] = u * m[0] + v * m[4] + m[12];
            out[1] = u * m[1] + v * m[5] + m[13];
            out[2] = u * m[2] + v * m[6] + m[14];
        };
        const auto length = [](const double a[3], const double b[3]) {
            const double d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
            return d <= 0 ? 0.0 : std::sqrt(d);
        };
        double right[3], left[3], down[3], up[3];
        // The four points are the middles of the view's edges. Distances between opposite ones
        // give width and height even when the view is rotated.
        p(1, 0, right);
        p(-1, 0, left);
        p(0, 1, down);
        p(0, -1, up);
        const double width = length(right, left), height = length(down, up);
        w = static_cast<float>(width);
        h = static_cast<float>(height);
        x = static_cast<float>(camera->m_invView.m[12] - width / 2.0);
        y = static_cast<float>(camera->m_invView.m[13] - height / 2.0);
        // A height of 0 would divide by zero, so the angle stays 0 then.
        if (height > 0) {
            const double ux = (down[0] - up[0]) / height, uy = (down[1] - up[1]) / height;
            // Rounding can push uy slightly past 1, where acos gives NaN, hence the clamp. Since
            // acos covers only half a turn, a negative ux selects the other half: ux -1 with uy 0
            // turns 90 degrees into 270.
            double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, uy)));
            if (ux < 0) theta = 2.0 * 3.14159265358979323846 - theta;
            angle = static_cast<float>(theta / 6.2831855 * 360.0);
        }
    }
    GR_D3D_SetViewRect(x, y, w, h, angle);
    GR_Cull_SetView(x, y, w, h, angle);
    GR_D3D_SetMatrix(MATRIX_VIEW, camera->m_view);
    // The y-flip of the target (render targets draw the other way up).
    Matrix44 flip = Matrix44::Identity();
    // Scales y by the negated flip value: 1 negates y and -1 leaves it. The camera's own
    // projection is not changed.
    flip.m[5] = -static_cast<float>(GR_D3D_GetYFlip());
    Matrix44 projection;
    Matrix_Multiply(projection, camera->m_projection, flip);
    GR_D3D_SetMatrix(MATRIX_PROJECTION, projection);
}

void Camera_Update(CCamera* camera)
{
    if (camera == nullptr) return;
    // The script comes before the target, and the target before a plain rebuild, so a camera with
    // a script is not followed here.
    if (camera->m_updateScript >= 0) {
        Camera_RunScript(camera, camera->m_updateScript);
        return;
    }
    if (camera->m_target >= 0) {
        double x = camera->m_viewX, y = camera->m_viewY;
        if (!View_FollowTarget(camera->m_target, x, y, camera->m_viewWidth, camera->m_viewHeight, camera->m_borderX,
                               camera->m_borderY, camera->m_speedX, camera->m_speedY))
            return;
        camera->m_viewX = static_cast<float>(x);
        camera->m_viewY = static_cast<float>(y);
        Rebuild(camera);
        return;
    }
    if (camera->m_viewChanged) Rebuild(camera);
}

void Camera_RunScript(CCamera* camera, int32_t script)
{
    if (camera == nullptr || script < 0) return;
    CInstance* self = Camera_Manager().m_dummyInstance;
    if (self == nullptr) return;
    const int32_t keptObject = Current_Event_Object;
    // Holds the camera's id while the script runs, and is put back afterwards so the event that
    // was running finds its own value again.
    Current_Event_Object = camera->m_id;
    RValue result{};
    Script_Perform(script, self, self, 0, &result, nullptr);
    RValue_Release(&result);
    Current_Event_Object = keptObject;
}

void Camera_SetDefaultViewArea(float x, float y, float w, float h, float angle)
{
    CCamera* camera = Camera_Manager().GetCamera(g_DefaultCameraId);
    if (camera == nullptr) return;
    if (camera->Is2D()) {
        camera->m_viewX = x;
        camera->m_viewY = y;
        camera->m_viewWidth = w;
        camera->m_viewHeight = h;
        camera->m_angle = angle;
        camera->Build2DView(x + w / 2.0f, y + h / 2.0f);
        Camera_Apply(camera);
    } else {
        // Turns degrees into radians with the sign reversed; at angle 0 the up vector below is 0,
        // 1, 0.
        const float a = -angle * 0.017453292f;
        const Vec3 centre{x + w / 2.0f, y + h / 2.0f, 0.0f};
        Matrix44 view;
        Matrix44 projection;
        Matrix_BuildLookAt(view, Vec3{centre.x, centre.y, -w}, centre, Vec3{std::sin(a), std::cos(a), 0.0f});
        // A width of 0 gives a height of 0 instead of a division by zero.
        Matrix_BuildPerspective(projection, 1.0f, w != 0 ? -h / w : 0.0f, 1.0f, 32000.0f);
        camera->SetViewMat(view);
        camera->SetProjMat(projection);
        Camera_Apply(camera);
        GR_D3D_SetViewRect(x, y, w, h, angle);
        GR_Cull_SetView(x, y, w, h, angle);
    }
    Camera_Manager().SetActiveCamera(camera->m_id);
    Camera_Apply(camera);
}

void Camera_EnsureDummyInstance()
{
    CCameraManager& manager = Camera_Manager();
    // Creates the instance only when there is none, so repeated calls are harmless. The manager
    // keeps it until Camera_DeleteDummyInstance.
    if (manager.m_dummyInstance == nullptr) manager.m_dummyInstance = new CInstance(0.0f, 0.0f, 0, -1, false);
}

void Camera_DeleteDummyInstance()
{
    CCameraManager& manager = Camera_Manager();
    delete manager.m_dummyInstance;
    // Cleared so that Camera_RunScript does nothing afterwards and the next ensure call makes a
    // new instance.
    manager.m_dummyInstance = nullptr;
}

void Room_WantedWindowSize(const CRoom& room, int& width, int& height)
{
    width = room.m_width;
    height = room.m_height;
    if (room.m_viewsEnabled) {
        // Far edges in 64 bits: a port set by the game may reach past 2^31.
        int64_t right = 8, bottom = 8;
        // Takes the furthest edges and not a sum: ports at 0 and 640, each 640 wide, give 1280.
        for (const RoomView& v : room.m_views) {
            if (!v.visible) continue;
            right = std::max(right, int64_t{v.xport} + v.wport);
            bottom = std::max(bottom, int64_t{v.yport} + v.hport);
        }
        // Limited before the cast, since a larger value would not fit an int.
        width = static_cast<int>(std::min<int64_t>(right, INT32_MAX));
        height = static_cast<int>(std::min<int64_t>(bottom, INT32_MAX));
    }
    // An unknown display (no adapter enumerated) caps nothing.
    if (GR_Display_GetWidth() > 0) width = std::min(width, GR_Display_GetWidth());
    if (GR_Display_GetHeight() > 0) height = std::min(height, GR_Display_GetHeight());
}

void Room_SetWindowSize()
{
    if (Run_Room == nullptr) return;
    int width = 0, height = 0;
    // The wanted size is already capped at the display, so the comparison below uses the capped
    // size.
    Room_WantedWindowSize(*Run_Room, width, height);
    // The back buffer is the window's drawable here, so the size is asked of
    // the window; the pending resize then sets the screen size to match.
    if (width != GR_Window_GetBaseWidth() || height != GR_Window_GetBaseHeight()) GR_Window_SetSize(width, height);
}
