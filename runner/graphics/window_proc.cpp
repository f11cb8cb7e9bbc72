/*
 * Routes window messages to the input state, the focus flag and the pending-resize countdown, then
 * either answers them itself or lets the default procedure finish. Flags in g_Proc carry what one
 * message must tell a later one. A drag of the window border is gathered into one reset request at
 * its end, while other size changes ask for one directly. Both only record a size and start the
 * countdown; the reset itself happens elsewhere.
 */
#include "runner/graphics/window_proc.h"

#include <algorithm>

#include "platform/events.h"
#include "platform/window_messages.h"
#include "runner/core/pending_room.h"
#include "runner/graphics/window_geometry.h"
#include "runner/graphics/display.h"
#include "runner/graphics/pause_event.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"

namespace {

struct ProcState {
    // True from the first SIZING of a border drag to EXITSIZEMOVE; SIZE messages in between are
    // ignored.
    bool inSizeMove = false;
    // The first SIZE that would otherwise count is swallowed, so it starts no reset.
    bool firstSize = true;
    int captures = 0;
    bool allowFullscreenSwitch = false;
    bool altF4EndsGame = false;
};
ProcState g_Proc;

// The 16-bit cast keeps the sign, since a position can lie left of or above the client area: an
// lParam of 0x0005FFFF gives x -1 and y 5.
int LowX(int64_t lParam) { return static_cast<int16_t>(lParam & 0xFFFF); }
int HighY(int64_t lParam) { return static_cast<int16_t>((lParam >> 16) & 0xFFFF); }

void RequestReset()
{
    // At least 1 by 1, so a window dragged flat never requests a zero size.
    const int width = std::max(GR_Window_GetWidth(), 1), height = std::max(GR_Window_GetHeight(), 1);
    GR_Window_SetRequestedSize(width, height);
    g_PendingWindowCountdown = 10;
}

// Alt and Ctrl are forwarded as themselves and then as their left or right key.
void ForwardKey(bool down, const WindowMessage& m)
{
    const auto key = static_cast<uint32_t>(m.wParam);
    const bool right = (m.lParam & KEY_EXTENDED_BIT) != 0;
    const bool repeat = (m.lParam & KEY_REPEAT_BIT) != 0;
    auto send = [&](uint32_t code) {
        if (down) IO_OnKeyDown(code, repeat);
        else IO_OnKeyUp(code);
    };
    send(key);
    // The extended bit tells the sides apart: right Alt arrives as MENU and goes out as MENU, then
    // RMENU.
    if (key == vk::MENU) send(right ? vk::RMENU : vk::LMENU);
    else if (key == vk::CONTROL) send(right ? vk::RCONTROL : vk::LCONTROL);
}

void ButtonDown(int button, int64_t lParam)
{
    ++g_Proc.captures;
    IO_OnMouseDown(button, static_cast<int>(lParam & 0xFFFF), HighY(lParam));
}

void ButtonUp(int button, int64_t lParam)
{
    // A release can arrive without a counted press, so the count is held at 0 rather than going
    // negative.
    if (--g_Proc.captures <= 0) g_Proc.captures = 0;
    IO_OnMouseUp(button, static_cast<int>(lParam & 0xFFFF), HighY(lParam));
}

// Device 0 is the mouse whether a finger or the mouse drives it.
void Pointer(const WindowMessage& m)
{
    const auto device = static_cast<int>(m.wParam & 0xFFFF);
    const int x = LowX(m.lParam), y = HighY(m.lParam);
    if (device == 0) {
        // The position is stored before the button is reported, so a press by finger does not act
        // at the old mouse position.
        IO_SetWindowMouse(x, y);
        if (m.message == wm::POINTERDOWN) ButtonDown(1, m.lParam);
        else if (m.message == wm::POINTERUP) ButtonUp(1, m.lParam);
        return;
    }
    if (m.message == wm::POINTERDOWN) IO_OnTouchDown(device, x, y);
    else if (m.message == wm::POINTERUP) IO_OnTouchUp(device, x, y);
    else IO_OnTouchMove(device, x, y);
}

}  // namespace

int64_t GR_Window_Proc(const WindowMessage& m)
{
    switch (m.message) {
    case wm::DESTROY:
        Platform_PostQuit();
        return Platform_DefWindowProc(m);
    case wm::SIZE:
        if (!g_Proc.inSizeMove && !GR_Window_GetFullscreen() && (m.wParam == wm::SIZE_RESTORED || m.wParam == wm::SIZE_MAXIMIZED)) {
            if (g_Proc.firstSize) {
                g_Proc.firstSize = false;
            } else {
                const int width = GR_Window_GetWidth(), height = GR_Window_GetHeight();
                // If either side is 0, both are recorded as -1, the value for no requested size.
                GR_Window_SetRequestedSize(width != 0 && height != 0 ? width : -1, width != 0 && height != 0 ? height : -1);
                g_PendingWindowCountdown = 10;
            }
        }
        return Platform_DefWindowProc(m);
    case wm::SETFOCUS: GR_Window_SetFocusFlag(true); return 0;
    case wm::KILLFOCUS: GR_Window_SetFocusFlag(false); return 0;
    // The default procedure would destroy the window here; returning 0 leaves it standing while
    // the quit request is handled.
    case wm::CLOSE: Platform_PostQuit(); return 0;
    case wm::ACTIVATEAPP:
        // Releases made while another application is active never arrive here, so held keys and
        // buttons are dropped on both activation and deactivation.
        IO_Clear();
        GR_Window_SetFocusFlag(m.wParam != 0);
        // Another application took the activation: the game sees one paused step.
        if (m.wParam == 0) OS_RegisterPauseEvent();
        return Platform_DefWindowProc(m);
    case wm::NCACTIVATE:
        if (!GR_Window_HasFocus() && m.wParam == 1) GR_Window_SetFocusFlag(true);
        return Platform_DefWindowProc(m);
    case wm::NCLBUTTONUP: ButtonUp(1, m.lParam); return Platform_DefWindowProc(m);
    case wm::NCRBUTTONUP: ButtonUp(2, m.lParam); return Platform_DefWindowProc(m);
    case wm::NCMBUTTONUP: ButtonUp(3, m.lParam); return Platform_DefWindowProc(m);
    case wm::KEYDOWN:
    case wm::SYSKEYDOWN:
        if (m.message == wm::SYSKEYDOWN && m.wParam == vk::F4) {
            // A relaunched game ends and hands back to the game that started
            // it; any other game's window closes, as the system does.
            if (!g_Proc.altF4EndsGame) return Platform_DefWindowProc(m);
            // The message is not passed on from here, so the window stays open; F4 still reaches
            // the input state below.
            g_PendingRoom = ROOM_PENDING_END_GAME;
        }
        ForwardKey(true, m);
        return 0;
    case wm::KEYUP:
    case wm::SYSKEYUP: ForwardKey(false, m); return 0;
    case wm::CHAR: IO_OnChar(static_cast<uint32_t>(m.wParam)); return 0;
    case wm::SYSCOMMAND:
        // For SC_KEYMENU the lParam holds the character pressed with Alt, so Enter arrives as
        // RETURN.
        if (m.wParam == wm::SC_KEYMENU && m.lParam == vk::RETURN && g_Proc.allowFullscreenSwitch) {
            GR_Window_SetFullscreen(!GR_Window_GetFullscreen());
        }
        return Platform_DefWindowProc(m);
    case wm::MOUSEMOVE: IO_SetWindowMouse(LowX(m.lParam), HighY(m.lParam)); return Platform_DefWindowProc(m);
    case wm::LBUTTONDOWN: ButtonDown(1, m.lParam); return Platform_DefWindowProc(m);
    case wm::RBUTTONDOWN: ButtonDown(2, m.lParam); return Platform_DefWindowProc(m);
    case wm::MBUTTONDOWN: ButtonDown(3, m.lParam); return Platform_DefWindowProc(m);
    case wm::LBUTTONUP: ButtonUp(1, m.lParam); return Platform_DefWindowProc(m);
    case wm::RBUTTONUP: ButtonUp(2, m.lParam); return Platform_DefWindowProc(m);
    case wm::MBUTTONUP: ButtonUp(3, m.lParam); return Platform_DefWindowProc(m);
    case wm::POINTERDOWN:
    case wm::POINTERUP:
    case wm::POINTERUPDATE: Pointer(m); return 0;
    case wm::MOUSEWHEEL: {
        // The high word is a signed distance; only its sign is used, so one message is one wheel
        // step however large it is.
        const auto delta = static_cast<int16_t>((m.wParam >> 16) & 0xFFFF);
        if (delta > 0) IO_OnWheelUp();
        else if (delta < 0) IO_OnWheelDown();
        return delta == 0 ? 1 : 0;
    }
    case wm::DEVICECHANGE:
        Gamepad_Rescan();
        Joystick_CheckConnected();
        return Platform_DefWindowProc(m);
    // A plain move sends no SIZING, so the flag stays false and EXITSIZEMOVE then requests no
    // reset.
    case wm::SIZING: g_Proc.inSizeMove = true; return 0;
    case wm::EXITSIZEMOVE:
        if (g_Proc.inSizeMove) {
            g_Proc.inSizeMove = false;
            RequestReset();
        }
        return 0;
    default: return Platform_DefWindowProc(m);
    }
}

void GR_Window_InstallProc() { Platform_SetWindowProcedure(GR_Window_Proc); }
void GR_Window_SetAllowFullscreenSwitch(bool allow) { g_Proc.allowFullscreenSwitch = allow; }
void GR_Window_SetAltF4EndsGame(bool ends) { g_Proc.altF4EndsGame = ends; }

void GR_Window_ResetProc()
{
    // The two options come from the game rather than from the window's life, so they are carried
    // over the reset.
    const bool allow = g_Proc.allowFullscreenSwitch, endsGame = g_Proc.altF4EndsGame;
    g_Proc = ProcState{};
    g_Proc.allowFullscreenSwitch = allow;
    g_Proc.altF4EndsGame = endsGame;
}
