#pragma once
// The window's events as the messages the runner's window procedure was
// written against: the pump turns each SDL event into Win32-style messages
// (numbers and parameter packing as Win32 has them; keys as virtual-key
// codes, the extended-key bit 24 telling right Alt and Ctrl from left, the
// repeat bit 30) and hands them to the procedure the window class installs.
// Main thread only.

#include <cstdint>

namespace wm {
inline constexpr uint32_t DESTROY = 0x0002, SIZE = 0x0005, ACTIVATE = 0x0006, SETFOCUS = 0x0007, KILLFOCUS = 0x0008,
                          CLOSE = 0x0010, QUIT = 0x0012, ACTIVATEAPP = 0x001C, SETCURSOR = 0x0020, GETMINMAXINFO = 0x0024,
                          NCACTIVATE = 0x0086, NCLBUTTONUP = 0x00A2, NCRBUTTONUP = 0x00A5, NCMBUTTONUP = 0x00A8,
                          KEYDOWN = 0x0100, KEYUP = 0x0101, CHAR = 0x0102, SYSKEYDOWN = 0x0104, SYSKEYUP = 0x0105,
                          SYSCOMMAND = 0x0112, MOUSEMOVE = 0x0200, LBUTTONDOWN = 0x0201, LBUTTONUP = 0x0202,
                          RBUTTONDOWN = 0x0204, RBUTTONUP = 0x0205, MBUTTONDOWN = 0x0207, MBUTTONUP = 0x0208,
                          MOUSEWHEEL = 0x020A, SIZING = 0x0214, DEVICECHANGE = 0x0219, EXITSIZEMOVE = 0x0232;
// Touch points: wParam holds the pointer device (0..9), lParam the point.
inline constexpr uint32_t POINTERUPDATE = 0x0245, POINTERDOWN = 0x0246, POINTERUP = 0x0247;
inline constexpr uint64_t SIZE_RESTORED = 0, SIZE_MAXIMIZED = 2;
inline constexpr uint64_t SC_KEYMENU = 0xF100;
inline constexpr int64_t HTCLIENT = 1;
}  // namespace wm

namespace vk {
inline constexpr uint32_t RETURN = 0x0D, SHIFT = 0x10, CONTROL = 0x11, MENU = 0x12, F4 = 0x73, LCONTROL = 0xA2,
                          RCONTROL = 0xA3, LMENU = 0xA4, RMENU = 0xA5;
}  // namespace vk

inline constexpr int64_t KEY_EXTENDED_BIT = int64_t{1} << 24;
inline constexpr int64_t KEY_REPEAT_BIT = int64_t{1} << 30;

struct WindowMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
};

using WindowProcedure = int64_t (*)(const WindowMessage& message);

// The procedure of the main window's class (null: messages are dropped).
void Platform_SetWindowProcedure(WindowProcedure procedure);
// What the system does with a message nobody handled: Alt+F4 closes the
// window (a quit request); everything else answers 0.
int64_t Platform_DefWindowProc(const WindowMessage& message);
// The virtual-key code of an SDL key code (0 for keys without one).
uint32_t Platform_VirtualKeyOf(int32_t sdlKey);
