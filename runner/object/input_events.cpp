/*
 * Turns the polled keyboard, joystick and mouse state into instance events, and window points into
 * room points. The handlers walk the input state and perform the matching sub-events on the listed
 * instances, taking a new number from g_DispatchCounter for each dispatch. HandleMouse stores
 * device 0's room position before its own events, and the hit tests of that pass use the stored
 * point instead of asking the device again. The window functions share the same conversion but
 * compute their result on each call.
 */
#include "runner/object/input_events.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "runner/asset/object_table.h"
#include "runner/core/game_data.h"
#include "runner/graphics/display.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/window_geometry.h"
#include "platform/joysticks.h"
#include "runner/core/command_line.h"
#include "runner/debugger/profiler.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/event_dispatch.h"
#include "runner/object/gestures.h"
#include "runner/object/instance.h"
#include "runner/object/listed_instances.h"
#include "runner/object/object.h"
#include "runner/room/room.h"

namespace {

constexpr int FIRST_EVENT_KEY = 8;
constexpr int KEY_COUNT = 256;
constexpr int EV_NO_BUTTON = 3;
constexpr int EV_MOUSE_ENTER = 10;
constexpr int EV_MOUSE_LEAVE = 11;
constexpr int EV_GLOBAL_PRESS = 12;
constexpr int EV_GLOBAL_RELEASE = 13;
constexpr int EV_WHEEL_UP = 60;
constexpr int EV_WHEEL_DOWN = 61;
constexpr uint32_t JOYSTICK_LOW = 20000, JOYSTICK_HIGH = 44000;

void PerformAllListed(int type, int subNumber)
{
    // The post-increment separates old instances from new ones. With the counter at 10 the stamp
    // is 10, and an instance constructed by one of these events records 11 as its creation stamp,
    // while those that existed before hold 10 or less.
    const uint64_t stamp = g_DispatchCounter++;
    Object_ForListedInstances(type, subNumber, stamp, [type, subNumber](CInstance* instance) { Event_Perform(instance, instance, type, subNumber); });
}

// Written only by HandleMouse, so between its calls both the hit tests and Input_MouseRoomX/Y see
// the position of the last pass.
int g_MouseRoomX = 0, g_MouseRoomY = 0;

bool UnderMouse(CInstance* instance)
{
    return instance->CollisionPoint(static_cast<float>(g_MouseRoomX), static_cast<float>(g_MouseRoomY), true);
}

void PerformUnderCursor(int subNumber)
{
    const uint64_t stamp = g_DispatchCounter++;
    // The hit test runs at each instance's turn, so an event that moves a later instance can
    // change whether that one is hit.
    Object_ForListedInstances(ev_mouse, subNumber, stamp, [subNumber](CInstance* instance) {
        if (UnderMouse(instance)) Event_Perform(instance, instance, ev_mouse, subNumber);
    });
}

// Works in two stages: first every listed instance gets its new over/outside state, then the
// events are performed from the stored bits. An enter event that moves instances therefore can't
// alter which leave events follow.
void PerformEnterLeave()
{
    const uint64_t test = g_DispatchCounter++;
    // An instance whose object has both events is tested once.
    auto visit = [](CInstance* instance) {
        // Bits 0 and 1 hold the state (1 over, 2 outside), bits 2 and 3 what changed. Going from
        // outside to over gives ((1 ^ 2) << 2) | 1 = 13, which passes the enter test; staying over
        // gives 1, which passes neither; moving out again gives 14, which passes the leave test.
        const int32_t s = UnderMouse(instance) ? 1 : 2;
        instance->m_mouseOverState = static_cast<uint8_t>(((s ^ (instance->m_mouseOverState & 3)) << 2) | s);
    };
    // A second visit in the same pass would compare the new state with itself and wipe the change
    // bits, turning 13 into 1 and losing the enter event.
    std::unordered_set<CInstance*> tested;
    for (const int sub : {EV_MOUSE_ENTER, EV_MOUSE_LEAVE}) {
        Object_ForListedInstances(ev_mouse, sub, test, [&](CInstance* instance) {
            if (tested.insert(instance).second) visit(instance);
        });
    }
    const uint64_t enter = g_DispatchCounter++;
    Object_ForListedInstances(ev_mouse, EV_MOUSE_ENTER, enter, [](CInstance* instance) {
        if ((instance->m_mouseOverState & 4) != 0 && (instance->m_mouseOverState & 1) != 0) Event_Perform(instance, instance, ev_mouse, EV_MOUSE_ENTER);
    });
    const uint64_t leave = g_DispatchCounter++;
    Object_ForListedInstances(ev_mouse, EV_MOUSE_LEAVE, leave, [](CInstance* instance) {
        if ((instance->m_mouseOverState & 8) != 0 && (instance->m_mouseOverState & 2) != 0) Event_Perform(instance, instance, ev_mouse, EV_MOUSE_LEAVE);
    });
}

// For button 1 this performs sub-event 0 under the cursor and 50 on all listed instances; for
// button 3 it is 2 and 52.
bool HeldButtonEvents()
{
    bool any = false;
    for (int button = 1; button <= 3; ++button) {
        // A press counts as held even if the button is already up again, so a quick click still
        // gets its held events.
        if (IO_ButtonDown(button, 0) == 0 && IO_ButtonPressed(button, 0) == 0) continue;
        any = true;
        PerformUnderCursor(button - 1);
        PerformAllListed(ev_mouse, 49 + button);
    }
    if (!any) PerformUnderCursor(EV_NO_BUTTON);
    return any;
}

}  // namespace

// Through the views the renderer mapped last; without one, the room spans
// the letterboxed window.
void Input_WindowToRoom(int x, int y, int& roomX, int& roomY)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    GR_Window_GetAppSurfaceRect(left, top, right, bottom);
    // This offset from the surface's corner is the result when there is no room, and it stays in
    // place when an extent below isn't positive.
    roomX = x - left;
    roomY = y - top;
    if (Run_Room == nullptr || GR_Window_MouseToRoom(x, y, roomX, roomY)) return;
    int width = 0, height = 0;
    GR_D3D_GetScreenSize(width, height);
    // The border is taken to be equal on both sides. With a screen 1000 wide, left at 100 and a
    // room 1600 wide, x = 300 gives 200 * 1600 / 800 = 400. The double keeps the product from
    // overflowing an int, and points left of the surface come out negative or zero.
    if (width - 2 * left > 0) roomX = static_cast<int>(std::trunc(static_cast<double>(x - left) * Run_Room->m_width / (width - 2 * left)));
    if (height - 2 * top > 0) roomY = static_cast<int>(std::trunc(static_cast<double>(y - top) * Run_Room->m_height / (height - 2 * top)));
}

bool Input_WindowToView(int view, int x, int y, int& roomX, int& roomY)
{
    return Run_Room != nullptr && GR_Window_WindowToView(view, x, y, roomX, roomY);
}

int GR_Window_MouseX() { return IO_DeviceMouseX(0); }
int GR_Window_MouseY() { return IO_DeviceMouseY(0); }

void GR_Window_DeviceMouseToRoom(int& x, int& y, int device)
{
    // Cleared first so that a device out of range yields (0, 0).
    x = y = 0;
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;
    Input_WindowToRoom(IO_DeviceMouseX(device), IO_DeviceMouseY(device), x, y);
}
int GR_Window_ViewsMouseX(int device)
{
    int x = 0, y = 0;
    GR_Window_DeviceMouseToRoom(x, y, device);
    return x;
}
int GR_Window_ViewsMouseY(int device)
{
    int x = 0, y = 0;
    GR_Window_DeviceMouseToRoom(x, y, device);
    return y;
}
int GR_Window_ViewMouseX(int view)
{
    // The return value can be ignored: on failure the outputs are left alone, and these zeros
    // become the answer.
    int x = 0, y = 0;
    Input_WindowToView(view, IO_DeviceMouseX(0), IO_DeviceMouseY(0), x, y);
    return x;
}
int GR_Window_ViewMouseY(int view)
{
    int x = 0, y = 0;
    Input_WindowToView(view, IO_DeviceMouseX(0), IO_DeviceMouseY(0), x, y);
    return y;
}

int Input_MouseRoomX() { return g_MouseRoomX; }
int Input_MouseRoomY() { return g_MouseRoomY; }

void HandleKeyboard()
{
    bool anyDown = false, anyPressed = false, anyReleased = false;
    // Starting at 8 keeps sub-numbers 0 and 1 free for the summary events after the loop. Keys
    // below 8 count for neither.
    for (int key = FIRST_EVENT_KEY; key < KEY_COUNT; ++key) {
        const bool pressed = IO_KeyPressed(key) != 0;
        // A pressed key also gets the keyboard event when it is no longer down, so a tap between
        // two polls is not lost.
        if (IO_KeyDown(key) != 0 || pressed) {
            PerformAllListed(ev_keyboard, key);
            anyDown = true;
            if (pressed) {
                PerformAllListed(ev_keypress, key);
                anyPressed = true;
            }
        }
        if (IO_KeyReleased(key) != 0) {
            PerformAllListed(ev_keyrelease, key);
            anyReleased = true;
        }
    }
    // Each type ends with one summary: 1 if some key qualified, else 0. A key held without a new
    // press gives keyboard 1, but keypress 0 and keyrelease 0.
    PerformAllListed(ev_keyboard, anyDown ? 1 : 0);
    PerformAllListed(ev_keypress, anyPressed ? 1 : 0);
    PerformAllListed(ev_keyrelease, anyReleased ? 1 : 0);
}

void HandleJoystick()
{
    if (Runner_Switches().noDirectInput) return;
    JoystickPresence& presence = Joystick_Presence();
    // The event lists are searched once and the answer is kept, so a game without joystick events
    // returns early from then on.
    if (!presence.checked) {
        presence.checked = true;
        // These must match the numbers computed below: base + 0..3 for directions and base + 5..12
        // for buttons, with base 16 or 31.
        constexpr int kJoystickEvents[] = {16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28,
                                           31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 43};
        for (const int sub : kJoystickEvents) presence.gameHasEvents = presence.gameHasEvents || !Object_Lists_Row(ev_mouse, sub).empty();
    }
    if (!presence.gameHasEvents) return;
    if (presence.checkDue) {
        presence.checkDue = false;
        Joystick_CheckConnected();
    }
    for (int system = 0; system < 2; ++system) {
        if (!presence.present[system]) continue;
        PlatformLegacyJoystick joystick;
        if (!Platform_LegacyJoystick(system, joystick)) continue;
        const int base = system == 0 ? 16 : 31;
        const uint32_t x = joystick.position[0], y = joystick.position[1];
        // Both limits are exclusive, so 20000 and 44000 still count as centred. The axes are
        // tested separately: x = 10000 with y = 50000 on the first joystick performs both 16 and
        // 19.
        if (x < JOYSTICK_LOW) PerformAllListed(ev_mouse, base);
        if (x > JOYSTICK_HIGH) PerformAllListed(ev_mouse, base + 1);
        if (y < JOYSTICK_LOW) PerformAllListed(ev_mouse, base + 2);
        if (y > JOYSTICK_HIGH) PerformAllListed(ev_mouse, base + 3);
        for (int n = 1; n <= 8; ++n) {
            // Button n is bit n - 1, so a mask of 5 means buttons 1 and 3, which are events 21 and
            // 23 on the first joystick.
            if ((joystick.buttonMask >> (n - 1) & 1u) != 0) PerformAllListed(ev_mouse, base + 4 + n);
        }
    }
}

void HandleMouse()
{
    ProfileScope section(PROFILE_ENGINE, PROFILE_HandleMouse);
    const bool version2 = GameData_Get().runtimeVersion2;
    // Runs before the room position is refreshed, so Input_MouseRoomX/Y still give the previous
    // pass's point during it.
    Gesture_Process();
    Input_WindowToRoom(IO_DeviceMouseX(0), IO_DeviceMouseY(0), g_MouseRoomX, g_MouseRoomY);
    // The runtime version decides the order: held events come before the presses here, or between
    // presses and releases when version2 is set.
    if (!version2) HeldButtonEvents();
    for (int button = 1; button <= 3; ++button) {
        if (IO_ButtonPressed(button, 0) == 0) continue;
        // Button 1 gives 4 under the cursor, then the global press, then 53. The global press is
        // repeated for each button pressed in the same step.
        PerformUnderCursor(3 + button);
        PerformAllListed(ev_mouse, EV_GLOBAL_PRESS);
        PerformAllListed(ev_mouse, 52 + button);
    }
    if (version2) HeldButtonEvents();
    for (int button = 1; button <= 3; ++button) {
        if (IO_ButtonReleased(button, 0) == 0) continue;
        PerformUnderCursor(6 + button);
        PerformAllListed(ev_mouse, EV_GLOBAL_RELEASE);
        PerformAllListed(ev_mouse, 55 + button);
    }
    // Comes after the button events, so instances are tested where those events left them.
    PerformEnterLeave();
    if (IO_WheelUp(0) != 0) PerformAllListed(ev_mouse, EV_WHEEL_UP);
    if (IO_WheelDown(0) != 0) PerformAllListed(ev_mouse, EV_WHEEL_DOWN);
}
