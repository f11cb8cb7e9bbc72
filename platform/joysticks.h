#pragma once
// The game controllers and joysticks of the system, through SDL: what is
// attached, each device's raw buttons, axes and hats, the standard controller
// layout of the devices SDL itself knows how to map, rumble, and the clipboard
// (the other SDL service the input built-ins use). Devices are named by their
// SDL instance id. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct PlatformJoystick {
    int32_t id = -1;      // SDL instance id
    std::string guid;     // 32 lower-case hexadecimal digits
    std::string name;
    bool controller = false;  // SDL has a controller mapping for it
};

// Starts SDL's controller subsystem; false when it cannot run.
bool Platform_JoysticksStart();
// The devices attached now, in SDL's order (empty when not started).
std::vector<PlatformJoystick> Platform_JoysticksAttached();
// Reads every open device's state anew (each poll of the pads).
void Platform_JoysticksUpdate();
// Opens a device (as a controller when asked and possible); false on failure.
bool Platform_JoystickOpen(int32_t id, bool asController);
void Platform_JoystickClose(int32_t id);
void Platform_JoysticksCloseAll();

// Raw values: buttons 0 or 1, axes -1..1, hats as direction bits (1 up,
// 2 right, 4 down, 8 left). False when the device is gone.
struct PlatformJoystickRaw {
    std::vector<float> buttons;
    std::vector<float> axes;
    std::vector<uint8_t> hats;
};
bool Platform_JoystickRead(int32_t id, PlatformJoystickRaw& raw);

// The standard layout of a device opened as a controller: 17 buttons in the
// order a, b, x, y, left and right shoulder, left and right trigger (0..1),
// guide, start, left and right stick, d-pad up, down, left, right, back; and
// the axes left x, left y, right x, right y (-1..1, y positive downwards).
// False when the device is gone or was not opened as a controller.
inline constexpr int CONTROLLER_BUTTONS = 17;
inline constexpr int CONTROLLER_AXES = 4;
bool Platform_ControllerRead(int32_t id, float (&buttons)[CONTROLLER_BUTTONS], float (&axes)[CONTROLLER_AXES]);

// Motor strengths 0..1; devices without rumble ignore it.
void Platform_JoystickRumble(int32_t id, float left, float right);

// The legacy joystick interface over the same devices: system joystick n is
// the n-th attached device. Positions read 0..65535 (32768 centred), the
// buttons as a mask of the first 32, the point of view in hundredths of a
// degree clockwise from up (65535 centred). False when there is no such device.
struct PlatformLegacyJoystick {
    std::string name;
    int axes = 0, buttons = 0;
    bool hasPov = false;
    uint32_t position[6] = {32768, 32768, 32768, 32768, 32768, 32768};  // x, y, z, r, u, v
    uint32_t buttonMask = 0;
    uint32_t pov = 65535;
};
bool Platform_LegacyJoystick(int system, PlatformLegacyJoystick& joystick);

// The system clipboard (needs the video subsystem; false or empty without it).
bool Platform_ClipboardHasText();
std::string Platform_ClipboardText();
bool Platform_SetClipboardText(const char* text);
