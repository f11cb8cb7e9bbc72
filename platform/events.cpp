/*
 * Turns SDL's events into window messages with Windows-style key codes, and puts made-up key
 * presses and quit requests on the same queue. Platform_PumpEvents drains the queue through the
 * Translate functions; they call Send, which runs the one registered procedure before the next
 * event is taken. Platform_WaitEvents only waits and leaves the events for the next pump. The
 * Shift flags and the finger table change only while events are pumped, so Platform_KeyHeld is as
 * current as the last pump. Platform_SdlKeyOf inverts Platform_VirtualKeyOf by trying keys on it,
 * so a key added to one table may need a range in the other.
 */
#include "platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/sdl_init.h"
#include "platform/window_messages.h"

namespace {

WindowProcedure g_Procedure = nullptr;
// The two Shift keys as the queue last reported them: the window messages
// carry only the generic Shift.
bool g_LeftShiftHeld = false, g_RightShiftHeld = false;

// Fingers on a touch surface take pointer devices 0..9 in the order they
// land; device 0 is the one the mouse also drives.
constexpr int kTouchDevices = 10;
// A finger is known by its touch surface and finger id together; used marks a taken slot, because
// zero ids cannot serve as a sign for empty.
struct FingerSlot {
    bool used = false;
    SDL_TouchID touch = 0;
    SDL_FingerID finger = 0;
};
FingerSlot g_Fingers[kTouchDevices];

// How often a wait looks for events where SDL cannot block on them.
constexpr int64_t kEventLookInterval = 4000;

// Whether SDL's own wait blocks on the window system's connection: on X11
// and Wayland (elsewhere, such as offscreen, it looks every millisecond).
bool SdlBlocksForEvents()
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

// Pumps SDL's sources into its queue; true when an event waits there (the
// marker that closes a poll cycle is none).
bool EventWaiting()
{
    // SDL_HasEvents looks only at what is already queued, so the pump has to come first. The
    // events stay in the queue.
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_POLLSENTINEL - 1) == SDL_TRUE || SDL_HasEvents(SDL_POLLSENTINEL + 1, SDL_LASTEVENT) == SDL_TRUE;
}

void Send(uint32_t message, uint64_t wParam, int64_t lParam)
{
    if (g_Procedure != nullptr) g_Procedure(WindowMessage{message, wParam, lParam});
}

// Puts y in bits 16 to 31 and x in bits 0 to 15. The masks keep a negative x from spilling into y:
// (-1, 2) gives 0x0002FFFF, and the receiver must sign-extend each half to get -1 back.
int64_t PackPoint(int x, int y)
{
    return static_cast<int64_t>((static_cast<uint32_t>(y) & 0xFFFFu) << 16 | (static_cast<uint32_t>(x) & 0xFFFFu));
}

void TranslateKey(const SDL_KeyboardEvent& key)
{
    if (key.keysym.sym == SDLK_LSHIFT) g_LeftShiftHeld = key.type == SDL_KEYDOWN;
    if (key.keysym.sym == SDLK_RSHIFT) g_RightShiftHeld = key.type == SDL_KEYDOWN;
    const uint32_t code = Platform_VirtualKeyOf(key.keysym.sym);
    if (code == 0) return;
    int64_t lParam = 1;
    const SDL_Keycode sym = key.keysym.sym;
    // Several of these share a virtual key with another key, such as keypad Enter and Return (both
    // 0x0D) or right and left Ctrl (both 0x11), so this bit is what tells them apart in the
    // message.
    if (sym == SDLK_RALT || sym == SDLK_RCTRL || sym == SDLK_KP_ENTER || sym == SDLK_INSERT || sym == SDLK_DELETE ||
        sym == SDLK_HOME || sym == SDLK_END || sym == SDLK_PAGEUP || sym == SDLK_PAGEDOWN || sym == SDLK_LEFT ||
        sym == SDLK_RIGHT || sym == SDLK_UP || sym == SDLK_DOWN) {
        lParam |= KEY_EXTENDED_BIT;
    }
    if (key.repeat != 0) lParam |= KEY_REPEAT_BIT;
    // With Alt held (and for Alt itself) the system sends its "system" key messages.
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0 || code == vk::MENU;
    const bool down = key.type == SDL_KEYDOWN;
    Send(down ? (alt ? wm::SYSKEYDOWN : wm::KEYDOWN) : (alt ? wm::SYSKEYUP : wm::KEYUP), code, lParam);
    // Alt+Return sends a system command after its key message. Repeats are left out, so holding
    // the keys gives one command.
    if (down && alt && code == vk::RETURN && key.repeat == 0) Send(wm::SYSCOMMAND, wm::SC_KEYMENU, vk::RETURN);
}

void TranslateText(const char* text)
{
    // Each UTF-8 sequence becomes one character message.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0;) {
        uint32_t c = *p;
        // The lead byte tells how many bytes follow, and the mask keeps its payload bits. For C3
        // A9, extra is 1 and C3 & 0x1F is 3; the next byte then gives 3 << 6 | 0x29 = 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= extra == 0 ? 0x7Fu : (0x3Fu >> extra);
        ++p;
        // Stops at a byte that is no continuation, the closing zero included, so a cut-off
        // sequence is not read past the end of the text.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = c << 6 | (*p & 0x3Fu);
        // The whole code point goes in one message, also above 0xFFFF, where no surrogate pair is
        // made.
        Send(wm::CHAR, c, 1);
    }
}

// Gives the finger's device number, or -1. A finger already in the table keeps its number; a new
// one takes the lowest free slot, so when the finger on 0 lifts while 1 stays down, the next to
// land gets 0. With all ten slots taken a new finger gets none.
int FingerDevice(const SDL_TouchFingerEvent& f, bool allocate)
{
    for (int d = 0; d < kTouchDevices; ++d) {
        if (g_Fingers[d].used && g_Fingers[d].touch == f.touchId && g_Fingers[d].finger == f.fingerId) return d;
    }
    if (!allocate) return -1;
    for (int d = 0; d < kTouchDevices; ++d) {
        if (!g_Fingers[d].used) {
            g_Fingers[d] = FingerSlot{true, f.touchId, f.fingerId};
            return d;
        }
    }
    return -1;
}

// Finger positions come normalised to the window; the messages carry pixels.
void TranslateFinger(const SDL_TouchFingerEvent& f)
{
    const bool down = f.type == SDL_FINGERDOWN;
    // Only a landing finger may take a slot. Moves and lifts of a finger that got none, such as an
    // eleventh, are dropped here, even if a slot has become free since.
    const int device = FingerDevice(f, down);
    if (device < 0) return;
    SDL_Window* window = f.windowID != 0 ? SDL_GetWindowFromID(f.windowID) : nullptr;
    if (window == nullptr) window = SDL_GL_GetCurrentWindow();
    int width = 0, height = 0;
    if (window != nullptr) SDL_GetWindowSize(window, &width, &height);
    // With no window to measure, the size is still 0 and the point becomes (0, 0); otherwise 0.5
    // across a width of 800 gives 400.
    const int x = static_cast<int>(std::lround(f.x * static_cast<float>(width)));
    const int y = static_cast<int>(std::lround(f.y * static_cast<float>(height)));
    const uint32_t message = down ? wm::POINTERDOWN : f.type == SDL_FINGERUP ? wm::POINTERUP : wm::POINTERUPDATE;
    // The slot is freed before the message goes out; device still holds the number that the
    // message needs.
    if (f.type == SDL_FINGERUP) g_Fingers[device] = FingerSlot{};
    Send(message, static_cast<uint64_t>(device), PackPoint(x, y));
}

void TranslateButton(const SDL_MouseButtonEvent& button)
{
    // The mouse SDL makes up from the first finger: the finger itself is fed.
    if (button.which == SDL_TOUCH_MOUSEID) return;
    const bool down = button.type == SDL_MOUSEBUTTONDOWN;
    uint32_t message = 0;
    switch (button.button) {
    case SDL_BUTTON_LEFT: message = down ? wm::LBUTTONDOWN : wm::LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? wm::RBUTTONDOWN : wm::RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? wm::MBUTTONDOWN : wm::MBUTTONUP; break;
    default: return;
    }
    Send(message, 0, PackPoint(button.x, button.y));
}

void TranslateWindow(const SDL_WindowEvent& window)
{
    switch (window.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        Send(wm::SIZE, wm::SIZE_RESTORED, PackPoint(window.data1, window.data2));
        break;
    case SDL_WINDOWEVENT_MAXIMIZED: Send(wm::SIZE, wm::SIZE_MAXIMIZED, 0); break;
    // Activation comes before focus here and goes after it on loss, so the procedure sees itself
    // focused only while the application is active.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        Send(wm::ACTIVATEAPP, 1, 0);
        Send(wm::SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        Send(wm::KILLFOCUS, 0, 0);
        Send(wm::ACTIVATEAPP, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE: Send(wm::CLOSE, 0, 0); break;
    default: break;
    }
}

}  // namespace

void Platform_SetWindowProcedure(WindowProcedure procedure) { g_Procedure = procedure; }

// The window procedure has to pass a message on to get this default. Alt+F4 posts a quit, which a
// pump reports once it reaches it in the queue; the other messages, wm::CLOSE among them, have no
// default action.
int64_t Platform_DefWindowProc(const WindowMessage& message)
{
    if (message.message == wm::SYSKEYDOWN && message.wParam == vk::F4) Platform_PostQuit();
    return 0;
}

// Letters, digits, F1 to F12 and keypad 1 to 9 are consecutive in SDL and are mapped by offset, so
// F5 gives 0x70 + 4 = 0x74. Keypad 0 follows 9 in SDL's order and so needs a table entry. Left and
// right Shift, Ctrl and Alt fall together on one code, and 0 means the key has none.
uint32_t Platform_VirtualKeyOf(int32_t sdlKey)
{
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<uint32_t>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<uint32_t>('0' + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return static_cast<uint32_t>(0x70 + (sdlKey - SDLK_F1));
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return static_cast<uint32_t>(0x61 + (sdlKey - SDLK_KP_1));
    struct Pair {
        int32_t sdl;
        uint32_t code;
    };
    static constexpr Pair kKeys[] = {
        {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09},       {SDLK_RETURN, 0x0D},    {SDLK_KP_ENTER, 0x0D},  {SDLK_LSHIFT, 0x10},
        {SDLK_RSHIFT, 0x10},    {SDLK_LCTRL, 0x11},     {SDLK_RCTRL, 0x11},     {SDLK_LALT, 0x12},      {SDLK_RALT, 0x12},
        {SDLK_PAUSE, 0x13},     {SDLK_CAPSLOCK, 0x14},  {SDLK_ESCAPE, 0x1B},    {SDLK_SPACE, 0x20},     {SDLK_PAGEUP, 0x21},
        {SDLK_PAGEDOWN, 0x22},  {SDLK_END, 0x23},       {SDLK_HOME, 0x24},      {SDLK_LEFT, 0x25},      {SDLK_UP, 0x26},
        {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},      {SDLK_PRINTSCREEN, 0x2C}, {SDLK_INSERT, 0x2D},  {SDLK_DELETE, 0x2E},
        {SDLK_LGUI, 0x5B},      {SDLK_RGUI, 0x5C},      {SDLK_APPLICATION, 0x5D}, {SDLK_KP_0, 0x60},    {SDLK_KP_MULTIPLY, 0x6A},
        {SDLK_KP_PLUS, 0x6B},   {SDLK_KP_MINUS, 0x6D},  {SDLK_KP_PERIOD, 0x6E}, {SDLK_KP_DIVIDE, 0x6F}, {SDLK_NUMLOCKCLEAR, 0x90},
        {SDLK_SCROLLLOCK, 0x91}, {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},   {SDLK_COMMA, 0xBC},     {SDLK_MINUS, 0xBD},
        {SDLK_PERIOD, 0xBE},    {SDLK_SLASH, 0xBF},     {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC},
        {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
    };
    for (const Pair& pair : kKeys) {
        if (pair.sdl == sdlKey) return pair.code;
    }
    return 0;
}

bool Platform_PumpEvents()
{
    if (!Platform_SubsystemsRunning(kPlatformEvents) && !Platform_SubsystemsRunning(kPlatformVideo)) return false;
    SDL_Event event;
    bool quit = false;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
        case SDL_QUIT: quit = true; break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: TranslateKey(event.key); break;
        case SDL_TEXTINPUT: TranslateText(event.text.text); break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID) Send(wm::MOUSEMOVE, 0, PackPoint(event.motion.x, event.motion.y));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: TranslateFinger(event.tfinger); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: TranslateButton(event.button); break;
        case SDL_MOUSEWHEEL:
            // One notch is 120, held as a signed 16-bit number in bits 16 to 31. Going through
            // uint16_t keeps a negative turn out of the higher bits: y = -1 gives 0xFF88, so
            // wParam is 0xFF880000.
            Send(wm::MOUSEWHEEL, static_cast<uint64_t>(static_cast<uint16_t>(static_cast<int16_t>(event.wheel.y * 120))) << 16, 0);
            break;
        case SDL_WINDOWEVENT: TranslateWindow(event.window); break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED: Send(wm::DEVICECHANGE, 0, 0); break;
        default: break;
        }
        // The quit request ends the pump; what follows waits for the next one.
        if (quit) break;
    }
    return quit;
}

// True means something is waiting to be pumped, false that the time ran out or was not positive.
// With neither subsystem running no event can arrive, so the whole time is slept.
bool Platform_WaitEvents(int64_t micros)
{
    if (micros <= 0) return false;
    if (!Platform_SubsystemsRunning(kPlatformEvents) && !Platform_SubsystemsRunning(kPlatformVideo)) {
        Platform_SleepMicros(micros);
        return false;
    }
    if (SdlBlocksForEvents() && micros >= 1000) {
        // SDL counts whole milliseconds, so 2500 microseconds wait at most 2 ms, and less than
        // 1000 would not wait at all, hence the test above. The null event leaves what arrived in
        // the queue.
        return SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min<int64_t>(micros / 1000, INT_MAX))) == 1;
    }
    // Without a window system SDL would look every millisecond; what can
    // arrive here (events pushed by other threads, the pads) is looked for
    // every few, and the caller pumps again when the wait is over.
    const int64_t end = Platform_TimeMicros() + micros;
    for (;;) {
        if (EventWaiting()) return true;
        const int64_t now = Platform_TimeMicros();
        if (now >= end) return false;
        // The last sleep is cut to the time left: 10000 microseconds become 4000, 4000 and 2000.
        // Since the loop looks before it checks the clock, an event arriving in that last sleep is
        // still found.
        Platform_SleepMicros(std::min(kEventLookInterval, end - now));
    }
}

int32_t Platform_SdlKeyOf(uint32_t virtualKey)
{
    if (virtualKey == 0) return SDLK_UNKNOWN;
    // The codes 0xA0 to 0xA5 name one side of a pair. Platform_VirtualKeyOf gives only the generic
    // codes, so the searches below could not find these.
    if (virtualKey == 0xA0) return SDLK_LSHIFT;
    if (virtualKey == 0xA1) return SDLK_RSHIFT;
    if (virtualKey == 0xA2) return SDLK_LCTRL;
    if (virtualKey == 0xA3) return SDLK_RCTRL;
    if (virtualKey == 0xA4) return SDLK_LALT;
    if (virtualKey == 0xA5) return SDLK_RALT;
    // The first key of the table with that code (the left one of a pair).
    for (int32_t sym : {int32_t{SDLK_BACKSPACE}, int32_t{SDLK_TAB}, int32_t{SDLK_RETURN}, int32_t{SDLK_LSHIFT}, int32_t{SDLK_LCTRL},
                        int32_t{SDLK_LALT}, int32_t{SDLK_NUMLOCKCLEAR}}) {
        if (Platform_VirtualKeyOf(sym) == virtualKey) return sym;
    }
    // SDL numbers character keys by their unshifted ASCII value, so 0x41 is found at 'a', not at
    // 'A', which has no virtual key.
    for (int32_t sym = 0; sym < 0x80; ++sym) {
        if (Platform_VirtualKeyOf(sym) == virtualKey) return sym;
    }
    // Keys without a character are numbered by scancode in SDL; this run covers the function keys,
    // the arrows and the keypad. The three keys tried after it lie beyond its end.
    for (int32_t sym = SDLK_CAPSLOCK; sym <= SDLK_KP_PERIOD; ++sym) {
        if (Platform_VirtualKeyOf(sym) == virtualKey) return sym;
    }
    for (const int32_t sym : {int32_t{SDLK_LGUI}, int32_t{SDLK_RGUI}, int32_t{SDLK_APPLICATION}}) {
        if (Platform_VirtualKeyOf(sym) == virtualKey) return sym;
    }
    return SDLK_UNKNOWN;
}

// Reads SDL's live key state, which is indexed by scancode, so the key is first turned into its
// place on the current layout. That state moves when SDL pumps its sources, so it can be ahead of
// the messages already delivered; Platform_KeyHeld follows the messages instead.
bool Platform_KeyDownNow(uint32_t virtualKey)
{
    const int32_t sym = Platform_SdlKeyOf(virtualKey);
    if (sym == SDLK_UNKNOWN || !Platform_SubsystemsRunning(kPlatformVideo)) return false;
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    const SDL_Scancode code = SDL_GetScancodeFromKey(sym);
    return state != nullptr && code > 0 && code < count && state[code] != 0;
}

bool Platform_NumLockOn() { return Platform_SubsystemsRunning(kPlatformVideo) && (SDL_GetModState() & KMOD_NUM) != 0; }

void Platform_SetNumLock(bool on)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return;
    const SDL_Keymod mod = SDL_GetModState();
    // Changes only the modifier state SDL keeps, which Platform_NumLockOn reads back, and leaves
    // the other modifiers as they were.
    SDL_SetModState(static_cast<SDL_Keymod>(on ? (mod | KMOD_NUM) : (mod & ~KMOD_NUM)));
}

// The key is queued and becomes a message at a later pump. SDL's key state is not touched, so
// Platform_KeyDownNow does not see it, while a sent 0xA0 or 0xA1 does reach Platform_KeyHeld once
// pumped. The modifiers stay empty, so a key sent after Alt still arrives as a plain key message.
bool Platform_SendKey(uint32_t virtualKey, bool down)
{
    const int32_t sym = Platform_SdlKeyOf(virtualKey);
    if (sym == SDLK_UNKNOWN || !Platform_InitSubsystems(kPlatformEvents)) return false;
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    return SDL_PushEvent(&event) == 1;
}

bool Platform_KeyHeld(uint32_t virtualKey)
{
    if (virtualKey == 0xA0) return g_LeftShiftHeld;
    if (virtualKey == 0xA1) return g_RightShiftHeld;
    return false;
}

// The quit goes behind the events already queued, so those are delivered first. Called from the
// window procedure, it can end the pump that is running.
void Platform_PostQuit()
{
    if (!Platform_InitSubsystems(kPlatformEvents)) return;
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
}
