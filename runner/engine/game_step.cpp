/*
 * Runs one frame of the game: DoAStep measures the time since the last step, animates each active
 * instance, then runs the event stages, the particles and the drawing in a fixed order. Stages
 * find their instances through the listed-instance walk, or through the room's active list for
 * movement, and perform the event on each. StageEnds between them applies list changes and stops
 * the step once a room change is pending, so later stages can count on up-to-date lists.
 * HandleOther tests boxes or positions against the room and then the views, using the area helpers
 * of the first unnamed namespace.
 */
#include "runner/maker/maker.h"
#include "runner/engine/game_step.h"

#include <cmath>

#include "platform/gl_window.h"
#include "platform/headless.h"
#include "runner/asset/object_table.h"
#include "runner/asset/options.h"
#include "runner/asset/sprite.h"
#include "runner/engine/room_switch.h"
#include "runner/core/frame_clock.h"
#include "runner/core/game_data.h"
#include "runner/core/timing.h"
#include "runner/debugger/profiler.h"
#include "runner/data/async_requests.h"
#include "runner/net/network.h"
#include "runner/particle/particle.h"
#include "runner/physics/physics.h"
#include "runner/object/platform_stubs.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/display.h"
#include "runner/graphics/render_state.h"
#include "runner/input/input_state.h"
#include "runner/object/game_save.h"
#include "runner/object/gamepad_builtins.h"
#include "runner/object/collision.h"
#include "runner/object/input_events.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/instance.h"
#include "runner/object/listed_instances.h"
#include "runner/object/object.h"
#include "runner/object/timeline.h"
#include "runner/object/with_iterator.h"
#include "runner/room/room.h"
#include "runner/room/room_renderer.h"
#include "runner/room/views.h"
#include "runner/steam/steam.h"

uint64_t g_StepPreviousTime = 0;

namespace {

// Applies the stage's deferred changes; true when the step must stop.
bool StageEnds()
{
    // The lists are updated before the pending room is read, so what the stage created or
    // destroyed is applied even when the step ends here.
    UpdateActiveLists();
    return g_PendingRoom != ROOM_PENDING_NONE;
}

int ImageNumber(const CInstance* instance) { return instance->GetImageNumber(); }

// Whether the instance has a box (its sprite or its mask exists); the box is
// then brought up to date.
bool HasBox(CInstance* instance)
{
    // On false the callers fall back to the instance's position, or, for the view boundary,
    // perform nothing.
    if (!Sprite_Exists(instance->m_spriteIndex) && !Sprite_Exists(instance->m_maskIndex)) return false;
    if (instance->m_bboxDirty) instance->Compute_BoundingBox(true);
    return true;
}

struct Box {
    double left, top, right, bottom;
};

// Reads the bounds as they stand; call HasBox first, since only it refreshes a dirty box.
Box BoxOf(const CInstance* instance)
{
    return {static_cast<double>(instance->m_bboxLeft), static_cast<double>(instance->m_bboxTop),
            static_cast<double>(instance->m_bboxRight), static_cast<double>(instance->m_bboxBottom)};
}

// The rectangle counts for every area, the corners only when turned is set. A turned area's
// rectangle is a quick first test, and the edges then decide.
struct ViewArea {
    bool turned = false;
    float corners[4][2] = {};
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A turned area's bounding rectangle: its smallest and largest corners.
void Bound(ViewArea& area)
{
    area.left = area.right = area.corners[0][0];
    area.top = area.bottom = area.corners[0][1];
    for (const auto& corner : area.corners) {
        area.left = std::fmin(area.left, corner[0]);
        area.right = std::fmax(area.right, corner[0]);
        area.top = std::fmin(area.top, corner[1]);
        area.bottom = std::fmax(area.bottom, corner[1]);
    }
}

ViewArea AreaOf(const RoomView& view)
{
    ViewArea area;
    // An unturned view needs no corners. Its sides are rounded to whole numbers, with halves going
    // to the even one in the default rounding mode: 2.5 becomes 2.
    if (view.angle <= 0.0001f) {
        area.left = std::nearbyint(view.xview);
        area.top = std::nearbyint(view.yview);
        area.right = std::nearbyint(view.xview + view.wview);
        area.bottom = std::nearbyint(view.yview + view.hview);
        return area;
    }
    area.turned = true;
    // Degrees become radians, negated because y grows downwards. The corners go round the centre
    // in order, which the edge tests need. A 100 by 50 view at (0, 0) turned by 90 has its centre
    // at (50, 25), s = -1 and c = 0, which gives (25, -25), (25, 75), (75, 75), (75, -25): a
    // rectangle of 25 to 75 across and -25 to 75 down.
    const float a = -view.angle * 0.0174532924f;
    const float s = std::sin(a), c = std::cos(a);
    const float hw = view.wview / 2.0f, hh = view.hview / 2.0f;
    const float cx = view.xview + hw, cy = view.yview + hh;
    const float xs[4] = {cx - hw * c + hh * s, cx + hw * c + hh * s, cx + hw * c - hh * s, cx - hw * c - hh * s};
    const float ys[4] = {cy + hw * s + hh * c, cy - hw * s + hh * c, cy - hw * s - hh * c, cy + hw * s - hh * c};
    for (int i = 0; i < 4; ++i) {
        // Truncation goes towards zero, so 10.9 becomes 10 and -10.9 becomes -10.
        area.corners[i][0] = std::trunc(xs[i]);
        area.corners[i][1] = std::trunc(ys[i]);
    }
    Bound(area);
    return area;
}

// Layer-format games: the rectangle the view's camera shows, from its
// inverse view-projection (half-axes in its first two rows, the centre in
// its fourth); a camera that moved since it was last built is updated first.
ViewArea CameraAreaOf(const RoomView& view)
{
    ViewArea area;
    CCamera* camera = Camera_Manager().GetCamera(view.cameraId);
    // Without a camera the area stays unturned and all zero, a single point at the origin: a box
    // that does not reach (0, 0) is then outside the view.
    if (camera == nullptr) return area;
    if (camera->m_viewChanged) Camera_Update(camera);
    const float* m = camera->m_invViewProjection.m;
    const float ux = m[0], uy = m[1], vx = m[4], vy = m[5], cx = m[12], cy = m[13];
    // Centre plus or minus each half-axis, in order round the area. With the centre (100, 80) and
    // half-axes (50, 0) and (0, 40) the corners are (50, 120), (150, 120), (150, 40), (50, 40).
    const float xs[4] = {cx - ux + vx, cx + ux + vx, cx + ux - vx, cx - ux - vx};
    const float ys[4] = {cy - uy + vy, cy + uy + vy, cy + uy - vy, cy - uy - vy};
    // Set even for a camera that is not rotated, so the edge tests run for each camera area, and a
    // box or point that only touches the border counts as outside.
    area.turned = true;
    for (int i = 0; i < 4; ++i) {
        area.corners[i][0] = std::trunc(xs[i]);
        area.corners[i][1] = std::trunc(ys[i]);
    }
    Bound(area);
    return area;
}

// Whether a point lies strictly on the inner side of every edge of a turned
// area (corners in order, either winding).
bool StrictlyInside(const ViewArea& area, float x, float y)
{
    // The cross product's sign tells the side of each edge. A point inside gets the same sign four
    // times, which sign depending on the winding; a zero means it is on an edge's line, and that
    // is not inside.
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const float* p = area.corners[i];
        const float* q = area.corners[(i + 1) % 4];
        const double cross = (static_cast<double>(q[0]) - p[0]) * (static_cast<double>(y) - p[1]) -
                             (static_cast<double>(q[1]) - p[1]) * (static_cast<double>(x) - p[0]);
        if (cross > 0) ++positive;
        else if (cross < 0) ++negative;
        else return false;
    }
    return positive == 4 || negative == 4;
}

// The side of edge i (corner i to corner i + 1) a point is on: positive on
// the area's inner side, 0 on the edge's line, negative beyond it.
double EdgeSide(const ViewArea& area, int i, double x, double y)
{
    // The sign of the summed area gives the winding, and the result is flipped to make the inner
    // side positive. For the corners (50, 120), (150, 120), (150, 40), (50, 40) the sum is -16000;
    // the centre (100, 80) has a cross product of -4000 on edge 0, returned as 4000.
    double twiceArea = 0.0;
    for (int k = 0; k < 4; ++k) {
        const float* p = area.corners[k];
        const float* q = area.corners[(k + 1) % 4];
        twiceArea += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
    }
    const float* p = area.corners[i];
    const float* q = area.corners[(i + 1) % 4];
    const double cross = (static_cast<double>(q[0]) - p[0]) * (y - p[1]) - (static_cast<double>(q[1]) - p[1]) * (x - p[0]);
    return twiceArea < 0.0 ? -cross : cross;
}

bool BoxMissesRectangle(const ViewArea& area, const Box& box)
{
    // The comparisons are strict, so a box that shares just a border with the rectangle does not
    // miss it.
    return box.right < area.left || box.left > area.right || box.bottom < area.top || box.top > area.bottom;
}

bool OutsideViewBox(const ViewArea& area, const Box& box)
{
    if (BoxMissesRectangle(area, box)) return true;
    if (!area.turned) return false;
    const double xs[4] = {box.left, box.right, box.right, box.left};
    const double ys[4] = {box.top, box.top, box.bottom, box.bottom};
    for (int edge = 0; edge < 4; ++edge) {
        // A box can overlap the bounding rectangle and still lie past a slanted edge. One edge
        // with all four box corners on or beyond its line is enough to separate the two.
        bool allBeyond = true;
        for (int c = 0; c < 4 && allBeyond; ++c) allBeyond = EdgeSide(area, edge, xs[c], ys[c]) <= 0.0;
        if (allBeyond) return true;
    }
    return false;
}

// Whether the box crosses the area's boundary (it overlaps the bounding
// rectangle and is not wholly inside).
bool CrossesViewBoundary(const ViewArea& area, const Box& box)
{
    if (BoxMissesRectangle(area, box)) return false;
    if (!area.turned) {
        // A box must be strictly inside on all four sides to escape: in an area from 0 to 100, a
        // box from 0 to 10 touches the left side and so crosses.
        return !(box.right < area.right && box.left > area.left && box.bottom < area.bottom && box.top > area.top);
    }
    const double xs[4] = {box.left, box.right, box.right, box.left};
    const double ys[4] = {box.top, box.top, box.bottom, box.bottom};
    bool someBeyond = false;
    for (int edge = 0; edge < 4; ++edge) {
        bool someInner = false;
        for (int c = 0; c < 4; ++c) {
            const double side = EdgeSide(area, edge, xs[c], ys[c]);
            someBeyond = someBeyond || side < 0.0;
            someInner = someInner || side > 0.0;
        }
        // No corner on the inner side of this edge means the box is wholly outside, not crossing.
        // All four edges must be checked before someBeyond can be trusted, because a later edge
        // may still separate the box.
        if (!someInner) return false;
    }
    return someBeyond;
}

bool OutsideView(const ViewArea& area, const CInstance* instance)
{
    const float x = instance->m_x, y = instance->m_y;
    // A point on the border is inside an unturned area but outside a turned one, where
    // StrictlyInside rejects it.
    if (x < area.left || x > area.right || y < area.top || y > area.bottom) return true;
    return area.turned && !StrictlyInside(area, x, y);
}

}  // namespace

namespace {

// Most objects have no animation-end event, yet a one-frame sprite wraps
// every step: the object's event mask answers before any dispatch.
void AnimationEnded(CInstance* instance)
{
    // Only a definite lack of the event skips it; without object data the event is performed as
    // usual.
    CObject* object = Object_DataHeld(instance->m_object, instance->m_objectIndex);
    if (object != nullptr && object->SurelyLacks(ev_other, 7)) return;
    Event_Perform(instance, instance, ev_other, 7);
}

}  // namespace

void Instance_AnimateStep(CInstance* instance)
{
    // The sprite's own playback speed applies only in version 2 games. Otherwise, or when the
    // sprite does not exist, the image speed alone is added.
    const CSprite* sprite = GameData_Get().runtimeVersion2 && Sprite_Exists(instance->m_spriteIndex)
                                ? Sprite_Data(instance->m_spriteIndex)
                                : nullptr;
    if (sprite == nullptr) {
        instance->m_imageIndex += instance->m_imageSpeed;
    } else if (sprite->m_playbackSpeedType == 1) {  // frames per game frame
        instance->m_imageIndex += instance->m_imageSpeed * sprite->m_playbackSpeed;
    } else {  // frames per second: a game running at 0 frames per second stands still
        const double fps = Timing_Source().GetFPS();
        if (fps != 0.0) {
            // A sprite at 15 frames per second in a game running at 60, with an image speed of 1,
            // advances by 0.25 a step.
            instance->m_imageIndex += static_cast<float>(sprite->m_playbackSpeed / fps * instance->m_imageSpeed);
        }
    }
    const auto n = static_cast<float>(ImageNumber(instance));
    // The wrap happens once per step, whatever the speed.
    if (std::trunc(instance->m_imageIndex) >= n) {
        // The index is wrapped before the event, so the event sees the new value. With 4 frames,
        // 4.25 becomes 0.25; 9.5 becomes 5.5 and is still past the end until later steps bring it
        // back.
        instance->m_imageIndex -= n;
        AnimationEnded(instance);
    } else if (instance->m_imageIndex < 0.0f) {
        // Backward play wraps to the end: with 4 frames, -0.25 becomes 3.75.
        instance->m_imageIndex += n;
        AnimationEnded(instance);
    }
}

void HandleStep(int row)
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleStep);
    // The stage keeps the old counter value and leaves the counter one higher. A stage with stamp
    // 41 leaves 42 behind, so that an instance created during it can be told from those already
    // there.
    const uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_step, row, stamp, [row](CInstance* instance) { Event_Perform(instance, instance, ev_step, row); });
}

void HandleAlarm()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleAlarm);
    // One stamp serves all the alarms, so an instance created by alarm 0's event waits for the
    // next step even for the later alarms.
    const uint64_t stamp = g_DispatchCounter++;
    for (int i = 0; i < INSTANCE_ALARM_COUNT; ++i) {
        Object_ForListedInstances(ev_alarm, i, stamp, [i](CInstance* instance) {
            // An instance without the record has every alarm off.
            if (!instance->HasExtra()) return;
            int32_t& alarm = instance->EditExtra().m_alarm[i];
            // An alarm set to 3 counts 2, 1, 0 and fires on the third step. It then rests at 0,
            // drops to -1 on the next step without firing, and stays there, switched off.
            if (alarm >= 0) alarm -= 1;
            if (alarm == 0) Event_Perform(instance, instance, ev_alarm, i);
        });
    }
}

// True means the physics world did the moving; DoAStep then leaves out HandleCollision.
bool HandleInstanceMovement(bool pathFlag)
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleInstanceMovement);
    if (Run_Room == nullptr) return false;
    // A physics room's world moves its instances instead.
    if (PhysicsWorldUpdate(pathFlag)) return true;
    const uint64_t stamp = g_DispatchCounter++;
    for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr;) {
        CInstance* next = instance->m_next;
        // Friction and gravity come first, so the move below already uses this step's changed
        // speeds.
        if (instance->m_friction != 0.0f || instance->m_gravity != 0.0f) instance->ApplyFrictionGravity();
        // AdvancePath comes before the stamp test so that a newly created instance still moves
        // along its path; the stamp holds back only its event.
        if (instance->Extra().m_pathIndex >= 0 && instance->AdvancePath() && instance->m_creationStamp64 <= stamp) {
            Event_Perform(instance, instance, ev_other, 8);
        }
        // The speeds are read after the path event, so a change that event makes to them takes
        // effect in the same step.
        instance->SetPosition(instance->m_x + instance->m_hspeed, instance->m_y + instance->m_vspeed);
        instance = next;
    }
    return false;
}

void HandleOther()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleOther);
    if (Run_Room == nullptr) return;
    const auto width = static_cast<double>(Run_Room->m_width);
    const auto height = static_cast<double>(Run_Room->m_height);
    auto positionOutside = [&](const CInstance* instance) {
        const auto x = static_cast<double>(instance->m_x), y = static_cast<double>(instance->m_y);
        return x < 0.0 || x > width || y < 0.0 || y > height;
    };

    uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_other, 0, stamp, [&](CInstance* instance) {
        bool outside;
        if (HasBox(instance)) {
            const Box box = BoxOf(instance);
            // The box must be wholly past a side: one whose right side is exactly 0 is still in
            // the room.
            outside = box.right < 0.0 || box.left > width || box.bottom < 0.0 || box.top > height;
        } else {
            outside = positionOutside(instance);
        }
        if (outside) {
            // The latch makes the event fire once per departure. It is cleared only when this pass
            // finds the instance back in the room, after which leaving fires the event again.
            if (!instance->m_outsideLatch) {
                instance->m_outsideLatch = true;
                Event_Perform(instance, instance, ev_other, 0);
            }
        } else {
            instance->m_outsideLatch = false;
        }
    });

    stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_other, 1, stamp, [&](CInstance* instance) {
        bool crossing;
        if (HasBox(instance)) {
            const Box box = BoxOf(instance);
            // There is no latch here, so the event repeats every step while the condition holds. A
            // box wholly outside meets it too: in a room 640 wide, a box from 700 to 720 has its
            // right side past the width.
            crossing = box.left < 0.0 || box.right > width || box.top < 0.0 || box.bottom > height;
        } else {
            crossing = positionOutside(instance);
        }
        if (crossing) Event_Perform(instance, instance, ev_other, 1);
    });

    if (!Run_Room->m_viewsEnabled) return;
    for (int n = 0; n < ROOM_VIEW_COUNT; ++n) {
        const RoomView& view = Run_Room->m_views[n];
        if (!view.visible) continue;
        // Worked out once per view, ahead of both its passes, so an event that moves the view does
        // not change the area its remaining instances are tested against.
        const ViewArea area = GameData_Get().runtimeVersion2 ? CameraAreaOf(view) : AreaOf(view);
        stamp = g_DispatchCounter++;
        // View n uses sub-events 40 + n for outside and 50 + n for the boundary, so view 2 has 42
        // and 52. Neither has a latch; both repeat each step.
        Object_ForListedInstances(ev_other, 40 + n, stamp, [&](CInstance* instance) {
            const bool outside = HasBox(instance) ? OutsideViewBox(area, BoxOf(instance)) : OutsideView(area, instance);
            if (outside) Event_Perform(instance, instance, ev_other, 40 + n);
        });
        stamp = g_DispatchCounter++;
        Object_ForListedInstances(ev_other, 50 + n, stamp, [&](CInstance* instance) {
            if (HasBox(instance) && CrossesViewBoundary(area, BoxOf(instance))) {
                Event_Perform(instance, instance, ev_other, 50 + n);
            }
        });
    }
}

void Async_PerformEvent(int subNumber)
{
    // Any other sub-event, such as 65, 66 or 68, is dropped here before a stamp is used up.
    const bool served = (subNumber >= 60 && subNumber <= 64) || subNumber == 67 || (subNumber >= 69 && subNumber <= 75);
    if (!served) return;
    const uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(ev_other, subNumber, stamp, [subNumber](CInstance* instance) {
        PerformEvent(instance, instance, instance->m_objectIndex, ev_other, subNumber);
    });
}

void Async_ProcessRequests()
{
    Zorbit_RunQueuedCallbacks();
    // The pads that came or went since the last stage post their events first.
    Gamepad_PostNotices();
    Push_Process();
    Async_DispatchRequests(Async_PerformEvent);
}

void DoAStep()
{
    const uint64_t now = Timing_Time();
    // In microseconds. The difference is made signed, so a clock reading before the previous one
    // gives a small negative delta instead of a huge positive one.
    g_DeltaTime = static_cast<int64_t>(now - g_StepPreviousTime);
    g_StepPreviousTime = now;
    Debug_TimingBegin(0xFF808080u, "Garbage Collector");
    GC_Collect();
    Debug_TimingEnd();
    // Whatever touched the device behind the cache's back is put right once a step.
    g_RenderStateManager.FlushAll();
    Game_ApplyQueuedLoad();
    Debug_TimingBegin(0xFF00FF00u, "IO&Zorbit");
    IO_Update();
    Zorbit_Tick();
    Debug_TimingEnd();
    // Without a display (or headless) no other window can be in front, and an
    // unattended run must not stop for good.
    if (Option_Get().Has(OPTION_FREEZE_WHEN_INACTIVE) && !Platform_IsHeadless() && Platform_HasDisplay()) {
        const GlWindow* window = GR_Window_Handle();
        // Leaving here freezes the game but not its input or clock: IO_Update has run and the
        // previous time is set, so the first step after focus returns has no delta covering the
        // whole pause. Nothing is drawn and g_StepCounter stands still.
        if (window != nullptr && !window->HasKeyboardFocus()) return;
    }

    // A step that ends early leaves "Update" open; the frame's end closes it.
    Debug_TimingBegin(0xFF0000FFu, "Update");
    // Both flags are gathered before the begin-step events. A timeline first started in one of the
    // stages therefore waits for the next step, unless another instance's was already running.
    bool anyTimeLine = false;
    bool anyPath = false;
    if (Run_Room != nullptr) {
        for (CInstance* instance = Run_Room->m_active.m_first; instance != nullptr;) {
            CInstance* next = instance->m_next;
            // Saved before animation and the event stages, either of which can run events that
            // move the instance.
            instance->m_xprevious = instance->m_x;
            instance->m_yprevious = instance->m_y;
            // A solid collision puts a path follower back here.
            if (instance->HasExtra()) {
                CInstanceExtra& extra = instance->EditExtra();
                extra.m_pathPositionPrevious = extra.m_pathPosition;
            }
            Instance_AnimateStep(instance);
            // Read after the animation step, whose event may have started a timeline or a path on
            // this instance.
            anyTimeLine = anyTimeLine || instance->Extra().m_timelineRunning;
            anyPath = anyPath || instance->Extra().m_pathIndex >= 0;
            instance = next;
        }
        Run_Room->UpdateLayers();
    }

    HandleStep(ev_step_begin);
    if (StageEnds()) return;
    Network_Process();
    Steam_Tick();
    if (StageEnds()) return;
    if (anyTimeLine) HandleTimeLines();
    if (StageEnds()) return;
    HandleAlarm();
    if (StageEnds()) return;
    HandleKeyboard();
    if (StageEnds()) return;
    HandleJoystick();
    if (StageEnds()) return;
    HandleMouse();
    if (StageEnds()) return;
    HandleStep(ev_step_normal);
    if (StageEnds()) return;
    // The path flag goes only to the physics update; without a physics world, each instance's own
    // path index decides.
    const bool physicsStepped = HandleInstanceMovement(anyPath);
    if (StageEnds()) return;
    HandleOther();
    if (StageEnds()) return;
    Async_ProcessRequests();
    if (StageEnds()) return;
    // A stepped physics world has already dealt with its contacts.
    if (!physicsStepped) HandleCollision();
    if (StageEnds()) return;
    HandleStep(ev_step_end);
    if (StageEnds()) return;
    // Reached only when no room change is pending, so particles stand still in a frame that
    // switches rooms.
    ParticleSystem_UpdateAll();
    Debug_TimingEnd();

    Debug_TimingBegin(0xFF00FFFFu, "Draw");
    // Destroyed instances leave the room before it is drawn.
    if (Run_Room != nullptr) Run_Room->RemoveDestroyedInstances();
    if (g_AutomaticDrawing) {
        DrawRoom();
        // Drawing can run events that create or destroy instances. A room change they ask for no
        // longer stops this step; the main loop acts on it at the end of the frame.
        UpdateActiveLists();
    }
    Debug_TimingEnd();
    Debug_TimingBegin(0xFF008080u, "Scroll");
    // Scrolling after the drawing means the new background offsets first show in the next frame.
    if (Run_Room != nullptr) Run_Room->ScrollBackgrounds();
    UpdateActiveLists();
    // Counts only steps that got this far; one ended early by a room change or lost focus is not
    // counted.
    ++g_StepCounter;
    Debug_TimingEnd();
}
