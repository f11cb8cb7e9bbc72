/*
 * Reads joysticks and game controllers through SDL and turns their values into the ranges the
 * callers use; it also wraps SDL's clipboard. Devices are listed first, then opened by instance id
 * into a shared table, and the read, rumble and close functions look them up there. The read
 * functions return the state of the last SDL update, so Platform_JoysticksUpdate has to run before
 * each round of reads. The legacy interface goes by position in SDL's list instead and works
 * without an entry in the table.
 */
#include "platform/joysticks.h"

#include <SDL.h>

#include <algorithm>
#include <map>

#include "platform/sdl_init.h"

namespace {

// When controller is set, it owns the device and joystick is only borrowed from it; otherwise
// joystick is the handle to close.
struct OpenDevice {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;
};
// Keyed by SDL instance id. An entry is stored only after a successful open, so its joystick is
// not null.
std::map<int32_t, OpenDevice> g_Open;

// -32768 gives -1 and 32767 gives about 0.99997, so the positive end stays just short of 1.
float Axis(Sint16 value) { return std::max(-1.0f, static_cast<float>(value) / 32768.0f); }
// Dividing by 32767 lets a fully pressed trigger reach exactly 1; negative values become 0.
float Trigger(Sint16 value) { return std::clamp(static_cast<float>(value) / 32767.0f, 0.0f, 1.0f); }

}  // namespace

bool Platform_JoysticksStart()
{
    // Pads are read whether or not the window has the focus (a game that
    // should stop when it loses the focus says so with its own option).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    return Platform_InitSubsystems(kPlatformGameController);
}

std::vector<PlatformJoystick> Platform_JoysticksAttached()
{
    std::vector<PlatformJoystick> devices;
    if (!Platform_SubsystemsRunning(kPlatformGameController)) return devices;
    // Lets SDL notice devices that were plugged in or removed before they are counted.
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        PlatformJoystick device;
        device.id = SDL_JoystickGetDeviceInstanceID(i);
        // SDL answers -1 for an index that no longer has a device.
        if (device.id < 0) continue;
        char guid[64] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
        device.guid = guid;
        const char* name = SDL_JoystickNameForIndex(i);
        device.name = name != nullptr ? name : "";
        device.controller = SDL_IsGameController(i) == SDL_TRUE;
        devices.push_back(device);
    }
    return devices;
}

void Platform_JoysticksUpdate()
{
    if (Platform_SubsystemsRunning(kPlatformGameController)) SDL_JoystickUpdate();
}

// An id that is already open succeeds at once and keeps the mode it was first opened in, whatever
// asController says; close it first to change the mode.
bool Platform_JoystickOpen(int32_t id, bool asController)
{
    if (g_Open.count(id) != 0) return true;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        // SDL opens by list index, which shifts as devices come and go, so the index for the id is
        // searched anew.
        if (SDL_JoystickGetDeviceInstanceID(i) != id) continue;
        OpenDevice device;
        // A device without a controller mapping is opened as a plain joystick even when a
        // controller was asked for. Platform_ControllerRead then answers false for it, but
        // Platform_JoystickRead works.
        if (asController && SDL_IsGameController(i) == SDL_TRUE) {
            device.controller = SDL_GameControllerOpen(i);
            if (device.controller != nullptr) device.joystick = SDL_GameControllerGetJoystick(device.controller);
        } else {
            device.joystick = SDL_JoystickOpen(i);
        }
        if (device.joystick == nullptr) return false;
        g_Open[id] = device;
        return true;
    }
    return false;
}

void Platform_JoystickClose(int32_t id)
{
    const auto it = g_Open.find(id);
    if (it == g_Open.end()) return;
    // Closing the controller also closes the joystick that belongs to it, so only one of the two
    // calls may be made.
    if (it->second.controller != nullptr) SDL_GameControllerClose(it->second.controller);
    else SDL_JoystickClose(it->second.joystick);
    g_Open.erase(it);
}

// Takes the first entry each time because closing erases it, which would invalidate an iterator
// held across the call.
void Platform_JoysticksCloseAll()
{
    while (!g_Open.empty()) Platform_JoystickClose(g_Open.begin()->first);
}

// Resizes the vectors to what the device has, so one raw object can serve different devices. When
// it returns false, raw is left as it was.
bool Platform_JoystickRead(int32_t id, PlatformJoystickRaw& raw)
{
    const auto it = g_Open.find(id);
    if (it == g_Open.end() || SDL_JoystickGetAttached(it->second.joystick) != SDL_TRUE) return false;
    SDL_Joystick* joystick = it->second.joystick;
    raw.buttons.resize(static_cast<size_t>(std::max(0, SDL_JoystickNumButtons(joystick))));
    for (size_t b = 0; b < raw.buttons.size(); ++b) raw.buttons[b] = SDL_JoystickGetButton(joystick, static_cast<int>(b)) != 0 ? 1.0f : 0.0f;
    raw.axes.resize(static_cast<size_t>(std::max(0, SDL_JoystickNumAxes(joystick))));
    for (size_t a = 0; a < raw.axes.size(); ++a) raw.axes[a] = Axis(SDL_JoystickGetAxis(joystick, static_cast<int>(a)));
    raw.hats.resize(static_cast<size_t>(std::max(0, SDL_JoystickNumHats(joystick))));
    // SDL's own hat bits already match the documented ones, so they pass through unchanged: up and
    // right together read 3.
    for (size_t h = 0; h < raw.hats.size(); ++h) raw.hats[h] = SDL_JoystickGetHat(joystick, static_cast<int>(h));
    return true;
}

bool Platform_ControllerRead(int32_t id, float (&buttons)[CONTROLLER_BUTTONS], float (&axes)[CONTROLLER_AXES])
{
    const auto it = g_Open.find(id);
    if (it == g_Open.end() || it->second.controller == nullptr) return false;
    SDL_GameController* pad = it->second.controller;
    if (SDL_GameControllerGetAttached(pad) != SDL_TRUE) return false;
    auto button = [pad](SDL_GameControllerButton b) { return SDL_GameControllerGetButton(pad, b) != 0 ? 1.0f : 0.0f; };
    // The position in this table is the button number callers see. Slots 6 and 7 are the triggers,
    // which SDL reports as axes, so they are marked invalid here and filled in after the loop.
    const SDL_GameControllerButton order[CONTROLLER_BUTTONS] = {
        SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
        SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_INVALID,
        SDL_CONTROLLER_BUTTON_INVALID, SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,
        SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
        SDL_CONTROLLER_BUTTON_BACK};
    for (int b = 0; b < CONTROLLER_BUTTONS; ++b) buttons[b] = order[b] == SDL_CONTROLLER_BUTTON_INVALID ? 0.0f : button(order[b]);
    buttons[6] = Trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    buttons[7] = Trigger(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    axes[0] = Axis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTX));
    axes[1] = Axis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_LEFTY));
    axes[2] = Axis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTX));
    axes[3] = Axis(SDL_GameControllerGetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY));
    return true;
}

// Strengths are clamped and scaled to 16 bits: 0.5 becomes 32767, and anything above 1 becomes
// 65535. Zero for both stops the motors.
void Platform_JoystickRumble(int32_t id, float left, float right)
{
    const auto it = g_Open.find(id);
    if (it == g_Open.end()) return;
    // Renewed at every poll while it lasts, so a long duration is only an upper bound.
    SDL_JoystickRumble(it->second.joystick, static_cast<Uint16>(std::clamp(left, 0.0f, 1.0f) * 65535.0f),
                       static_cast<Uint16>(std::clamp(right, 0.0f, 1.0f) * 65535.0f), 1000);
}

// Here system is a position in SDL's current list, not an instance id, so it may mean another
// device after one is unplugged. When it returns false, joystick is left unchanged.
bool Platform_LegacyJoystick(int system, PlatformLegacyJoystick& joystick)
{
    if (!Platform_SubsystemsRunning(kPlatformGameController) || system < 0 || system >= SDL_NumJoysticks()) return false;
    // Looked up by id each time: whoever opened the device may have closed it.
    SDL_Joystick* handle = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(system));
    // Opens the device only when no open handle for its instance id exists.
    if (handle == nullptr) handle = SDL_JoystickOpen(system);
    if (handle == nullptr) return false;
    const char* name = SDL_JoystickName(handle);
    joystick.name = name != nullptr ? name : "";
    joystick.axes = std::max(0, SDL_JoystickNumAxes(handle));
    joystick.buttons = std::max(0, SDL_JoystickNumButtons(handle));
    joystick.hasPov = SDL_JoystickNumHats(handle) > 0;
    for (int a = 0; a < 6; ++a) {
        // Shifts SDL's signed range up: -32768 becomes 0, 0 becomes 32768 and 32767 becomes 65535.
        // Axes the device lacks read as centred.
        joystick.position[a] = a < joystick.axes ? static_cast<uint32_t>(SDL_JoystickGetAxis(handle, a) + 32768) : 32768u;
    }
    joystick.buttonMask = 0;
    // The mask has 32 bits, and a shift by 32 or more would be undefined. Buttons 0 and 3 held
    // together give 1 + 8 = 9.
    for (int b = 0; b < std::min(32, joystick.buttons); ++b) {
        if (SDL_JoystickGetButton(handle, b) != 0) joystick.buttonMask |= 1u << b;
    }
    // Stays at 65535 without a hat, with a centred one, or for a combination not listed. Only the
    // first hat counts, and each eighth of a turn adds 4500, so right and down gives 13500.
    joystick.pov = 65535;
    if (joystick.hasPov) {
        switch (SDL_JoystickGetHat(handle, 0)) {
        case SDL_HAT_UP: joystick.pov = 0; break;
        case SDL_HAT_RIGHTUP: joystick.pov = 4500; break;
        case SDL_HAT_RIGHT: joystick.pov = 9000; break;
        case SDL_HAT_RIGHTDOWN: joystick.pov = 13500; break;
        case SDL_HAT_DOWN: joystick.pov = 18000; break;
        case SDL_HAT_LEFTDOWN: joystick.pov = 22500; break;
        case SDL_HAT_LEFT: joystick.pov = 27000; break;
        case SDL_HAT_LEFTUP: joystick.pov = 31500; break;
        default: break;
        }
    }
    return true;
}

bool Platform_ClipboardHasText() { return Platform_SubsystemsRunning(kPlatformVideo) && SDL_HasClipboardText() == SDL_TRUE; }

std::string Platform_ClipboardText()
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return {};
    char* text = SDL_GetClipboardText();
    std::string result = text != nullptr ? text : "";
    // SDL allocates the text, so it is copied first and then released with SDL's own free.
    SDL_free(text);
    return result;
}

// A null text is treated as an empty one.
bool Platform_SetClipboardText(const char* text)
{
    if (!Platform_SubsystemsRunning(kPlatformVideo)) return false;
    return SDL_SetClipboardText(text != nullptr ? text : "") == 0;
}
