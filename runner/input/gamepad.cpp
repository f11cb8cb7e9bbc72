/*
 * Keeps a fixed table of pads and fills it from the attached devices, so that game code can read
 * buttons and axes by pad number. A rescan pairs each new device with a mapping line and a pad;
 * the update then polls the open devices, brings their raw values into the pad's layout and stores
 * them beside the previous ones for press and release tests. Changes of connection queue up as
 * notices until they are taken. Mappings should be loaded before the first update, because a
 * device takes its mapping when it is opened.
 */
#include "runner/input/gamepad.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/headless.h"
#include "platform/joysticks.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/core/files.h"
#include "runner/core/memory_manager.h"

namespace {

constexpr int FIRST_PADS = 4;     // the pads the controllers fill first
constexpr int MORE_PADS = 8;      // then these, shared with the unmapped devices
constexpr size_t DESCRIPTION_BYTES = 511;

// ---- mappings ----------------------------------------------------------------

constexpr int TARGETS = 21;
// The order is part of the layout: a target's position here indexes GamepadMapping::targets, the
// first 16 become buttons 0 to 15, leftx to righty become the axes, and back, though last, becomes
// button 16. TARGET_LEFTX and TARGET_BACK must follow any change.
constexpr const char* kTargetNames[TARGETS] = {
    "a",     "b",        "x",       "y",      "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger", "guide", "start", "leftstick",
    "rightstick", "dpup", "dpdown", "dpleft", "dpright",      "leftx",         "lefty",       "rightx",       "righty", "back"};
constexpr int TARGET_LEFTX = 16, TARGET_BACK = 20;

enum TargetKind { TARGET_NONE = 0, TARGET_AXIS = 1, TARGET_BUTTON = 2, TARGET_HAT = 3 };
// One source on the raw device: index is the number of the axis, button or hat, and hatMask is
// used by hats alone.
struct Target {
    int kind = TARGET_NONE;
    int index = -1;
    int hatMask = -1;
};

constexpr int PLATFORM_NONE = -1, PLATFORM_WINDOWS = 0, PLATFORM_MAC = 1, PLATFORM_LINUX = 6;

struct GamepadMapping {
    std::string guid;
    std::string name;
    int platform = PLATFORM_NONE;
    std::array<Target, TARGETS> targets{};
};
// Newest first.
std::vector<GamepadMapping> g_Mappings;

// The lines the runner knows without any file.
constexpr const char* kBuiltinMappings =
    "# Windows - DINPUT\n"
    "6d0416c2000000000000504944564944,Generic DirectInput Controller,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,"
    "rightstick:b11,righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b0,y:b3,platform:Windows,\n";

bool SameText(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        // The casts matter: tolower is undefined for negative char values, which bytes above 127
        // can be.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Digits after a letter: false when there are none or anything follows them.
bool Number(const std::string& text, size_t from, int& value)
{
    // At most nine digits are accepted, so atoi cannot overflow an int.
    if (from >= text.size() || from + 9 < text.size()) return false;
    for (size_t i = from; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    value = std::atoi(text.c_str() + from);
    return true;
}

// Reads a2 as axis 2, b10 as button 10 and h0.4 as hat 0 with mask 4. Other forms fail and leave
// the target untouched.
bool ParseTarget(const std::string& value, Target& target)
{
    int n = 0;
    if (value.size() >= 2 && value[0] == 'a' && Number(value, 1, n)) {
        target = Target{TARGET_AXIS, n, -1};
        return true;
    }
    if (value.size() >= 2 && value[0] == 'b' && Number(value, 1, n)) {
        target = Target{TARGET_BUTTON, n, -1};
        return true;
    }
    // A hat has a single-digit number, so its mask starts at position 3.
    if (value.size() >= 4 && value[0] == 'h' && std::isdigit(static_cast<unsigned char>(value[1])) && Number(value, 3, n)) {
        target = Target{TARGET_HAT, value[1] - '0', n};
        return true;
    }
    return false;
}

// The mapping of a device: the newest line for its GUID of a platform this
// runner plays as (it reports itself as Windows and runs on Linux).
const GamepadMapping* FindMapping(const std::string& guid)
{
    // The list runs newest first, so the first match wins. Lines for the Mac or without a platform
    // field never match. The pointer lasts only until the list changes, which is why a rescan
    // copies the mapping.
    for (const GamepadMapping& mapping : g_Mappings) {
        if ((mapping.platform == PLATFORM_WINDOWS || mapping.platform == PLATFORM_LINUX) && SameText(guid, mapping.guid.c_str())) return &mapping;
    }
    return nullptr;
}

// ---- pads and devices ----------------------------------------------------------

std::vector<std::unique_ptr<CGamepad>> g_Pads;
std::vector<int> g_FreeMorePads;  // the last freed is used first
// Pairs of pad number and new connection state, in the order they happened.
std::vector<std::pair<int, bool>> g_Notices;
// Whether the platform's joystick support came up; without it a rescan does nothing.
bool g_Started = false;
// Set by Gamepad_Init so that the first update opens the devices; cleared by the rescan.
bool g_ScanDue = false;
// A headless run starts the controllers when something first reads them:
// discovery walks the system's device lists, and most such runs never look.
bool g_StartDeferred = false;

// An open device and the pad it feeds. A mapping line takes precedence, and controller then stays
// false; with neither, the raw values are passed through.
struct Device {
    int32_t id = -1;
    int pad = -1;
    bool controller = false;            // read through the system's own mapping
    std::unique_ptr<GamepadMapping> mapping;  // read raw through this line
    std::string name;
    // False until the first successful read, when the pad gets its description.
    bool polled = false;
};
std::vector<Device> g_Devices;

bool Mapped(const Device& device) { return device.controller || device.mapping != nullptr; }

// Gives a mapped device the lowest unheld pad of the first four: with 0 and 2 held, it gets 1.
// When those are full, and for unmapped devices, the free list decides; -1 means no pad is left.
int TakePad(bool mapped)
{
    // The first pads have no free list. Whether one is held is read from g_Devices, so a device
    // must be added there before the next pad is taken.
    for (int pad = 0; mapped && pad < FIRST_PADS && pad < Gamepad_Count(); ++pad) {
        const bool used = std::any_of(g_Devices.begin(), g_Devices.end(), [pad](const Device& d) { return d.pad == pad; });
        if (!used) return pad;
    }
    if (g_FreeMorePads.empty()) return -1;
    const int pad = g_FreeMorePads.back();
    g_FreeMorePads.pop_back();
    return pad;
}

void ReleasePad(int pad)
{
    // A pad below FIRST_PADS becomes free by its device leaving g_Devices, so it must not enter
    // the list.
    if (pad >= FIRST_PADS) g_FreeMorePads.push_back(pad);
}

// The mapped layout from raw values through a mapping line: 17 buttons and four
// axes from the targets, then the raw buttons and axes no target used.
void ApplyMapping(const GamepadMapping& mapping, const PlatformJoystickRaw& raw, std::vector<float>& buttons, std::vector<float>& axes)
{
    // Tracks which raw inputs found a place, so the rest can be appended at the end.
    std::vector<bool> buttonUsed(raw.buttons.size()), axisUsed(raw.axes.size());
    auto hat = [&raw](const Target& t) {
        return t.index >= 0 && static_cast<size_t>(t.index) < raw.hats.size() && (raw.hats[static_cast<size_t>(t.index)] & t.hatMask) != 0 ? 1.0f : 0.0f;
    };
    auto source = [&](const Target& t, bool forButton) {
        const auto i = static_cast<size_t>(t.index);
        switch (t.kind) {
        case TARGET_AXIS:
            if (t.index < 0 || i >= raw.axes.size()) return 0.0f;
            // An axis counts as used only when it feeds an axis. One that drives a trigger button
            // is therefore also appended to the axes.
            if (!forButton) axisUsed[i] = true;
            // Read as a button, an axis goes from -1..1 to 0..1: a trigger resting at -1 gives 0,
            // and a centred axis gives 0.5.
            return forButton ? (raw.axes[i] + 1.0f) * 0.5f : raw.axes[i];
        case TARGET_BUTTON:
            if (t.index < 0 || i >= raw.buttons.size()) return 0.0f;
            if (forButton) buttonUsed[i] = true;
            return raw.buttons[i];
        case TARGET_HAT: return hat(t);
        default: return 0.0f;
        }
    };
    buttons.assign(CONTROLLER_BUTTONS, 0.0f);
    for (int k = 0; k < 16; ++k) buttons[static_cast<size_t>(k)] = source(mapping.targets[static_cast<size_t>(k)], true);
    buttons[16] = source(mapping.targets[TARGET_BACK], true);
    axes.assign(CONTROLLER_AXES, 0.0f);
    for (int k = 0; k < CONTROLLER_AXES; ++k) axes[static_cast<size_t>(k)] = source(mapping.targets[static_cast<size_t>(TARGET_LEFTX + k)], false);
    // Appended inputs follow the fixed ones. With the built-in line, which uses b0 to b11, a
    // device of 14 buttons has b12 and b13 appear as buttons 17 and 18.
    for (size_t b = 0; b < raw.buttons.size(); ++b) {
        if (!buttonUsed[b]) buttons.push_back(raw.buttons[b]);
    }
    for (size_t a = 0; a < raw.axes.size(); ++a) {
        if (!axisUsed[a]) axes.push_back(raw.axes[a]);
    }
}

// Pads 0..3 keep their first layout: d-pad up, down, left, right, start, back,
// left and right stick, left and right shoulder, the triggers, A, B, X, Y; the
// vertical axes point upwards.
void FirstPadLayout(std::vector<float>& buttons, std::vector<float>& axes)
{
    // Each entry is the mapped button that the new position takes: position 0 takes 12, d-pad up.
    // Guide (8) and the appended buttons are dropped. The input must hold at least 17 buttons and
    // 4 axes, which holds because only mapped devices get these pads.
    constexpr int kFrom[16] = {12, 13, 14, 15, 9, 16, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3};
    std::vector<float> layout(16);
    for (size_t b = 0; b < 16; ++b) layout[b] = buttons[static_cast<size_t>(kFrom[b])];
    buttons = std::move(layout);
    axes.resize(4);
    axes[1] = -axes[1];
    axes[3] = -axes[3];
}

// Reads one device and publishes the result to its pad, by way of the system's mapping, the
// device's own mapping line, or the raw values.
void Poll(Device& device)
{
    CGamepad* pad = Gamepad_Get(device.pad);
    if (pad == nullptr) return;
    std::vector<float> buttons, axes;
    bool ok = false;
    if (device.controller) {
        float b[CONTROLLER_BUTTONS] = {}, a[CONTROLLER_AXES] = {};
        ok = Platform_ControllerRead(device.id, b, a);
        buttons.assign(b, b + CONTROLLER_BUTTONS);
        axes.assign(a, a + CONTROLLER_AXES);
    } else {
        PlatformJoystickRaw raw;
        ok = Platform_JoystickRead(device.id, raw);
        if (ok && device.mapping != nullptr) {
            ApplyMapping(*device.mapping, raw, buttons, axes);
        } else if (ok) {
            buttons = raw.buttons;
            // Without a mapping, each hat adds four buttons after the real ones: 10 buttons and
            // one hat make 14, with bit 1 of the hat as button 10.
            for (const uint8_t hat : raw.hats) {
                for (const uint8_t bit : {1, 2, 4, 8}) buttons.push_back((hat & bit) != 0 ? 1.0f : 0.0f);
            }
            axes = raw.axes;
        }
    }
    // A failed read only marks the pad as disconnected. The device keeps its pad, and a later good
    // read connects it again; a rescan removes it once it is no longer attached.
    if (!ok) {
        pad->SetConnected(false);
        return;
    }
    if (device.pad < FIRST_PADS) FirstPadLayout(buttons, axes);
    // The counts go first, because SetValues copies as many values as the pad has room for.
    pad->SetCounts(static_cast<int>(buttons.size()), static_cast<int>(axes.size()));
    pad->SetValues(buttons.data(), axes.data());
    if (!device.polled) pad->SetDescription(device.name.c_str());
    device.polled = true;
    pad->SetConnected(true);
    if (pad->LeftMotor() > 0.0f || pad->RightMotor() > 0.0f) Platform_JoystickRumble(device.id, pad->LeftMotor(), pad->RightMotor());
}

// Closes a device and empties its pad, which stays in the table so that other pads keep their
// numbers. The caller must then erase the device from g_Devices.
void Forget(Device& device)
{
    if (CGamepad* pad = Gamepad_Get(device.pad)) {
        pad->SetDescription("");
        pad->SetConnected(false);
        ReleasePad(device.pad);
    }
    Platform_JoystickClose(device.id);
}

}  // namespace

// ---- CGamepad ----------------------------------------------------------------------

void CGamepad::SetCounts(int buttons, int axes)
{
    // Negative counts become 0. Current and previous values are sized together, and an unchanged
    // count keeps them, so polling with the same layout does not lose the press history.
    const auto b = static_cast<size_t>(std::max(0, buttons)), a = static_cast<size_t>(std::max(0, axes));
    if (b != m_buttons.size()) {
        m_buttons.assign(b, 0.0f);
        m_previousButtons.assign(b, 0.0f);
    }
    if (a != m_axes.size()) {
        m_axes.assign(a, 0.0f);
        m_previousAxes.assign(a, 0.0f);
    }
}

void CGamepad::Clear()
{
    for (auto* values : {&m_previousButtons, &m_buttons, &m_axes, &m_previousAxes}) std::fill(values->begin(), values->end(), 0.0f);
}

void CGamepad::SetConnected(bool connected)
{
    // Compared before the flag is stored: polling calls this each time, and only a real change may
    // queue a notice.
    if (connected != m_connected) g_Notices.emplace_back(m_index, connected);
    m_connected = connected;
    // Current and previous values are both zeroed, so a button held at the moment of unplugging
    // does not linger as down.
    if (!connected) Clear();
}

void CGamepad::SetDescription(const char* text)
{
    // Null is taken as an empty text, and longer texts are cut at the byte limit.
    std::string description = text != nullptr ? text : "";
    if (description.size() > DESCRIPTION_BYTES) description.resize(DESCRIPTION_BYTES);
    if (description != m_description) m_description = std::move(description);
}

// Both arrays must hold at least as many values as the pad's counts. What was current becomes
// previous first, so presses and releases are judged between two polls.
void CGamepad::SetValues(const float* buttons, const float* axes)
{
    m_previousButtons = m_buttons;
    m_previousAxes = m_axes;
    std::copy(buttons, buttons + m_buttons.size(), m_buttons.begin());
    std::copy(axes, axes + m_axes.size(), m_axes.begin());
}

// Reads a button, or one direction of an axis as a button when bit 0x1000 is set. Codes that are
// negative or beyond the counts read as 0.
float CGamepad::Button(int32_t code, bool previous) const
{
    if (code < 0) return 0.0f;
    if ((code & 0x1000) != 0) {
        const auto i = static_cast<size_t>(code & 0xFFF);
        const std::vector<float>& axes = previous ? m_previousAxes : m_axes;
        if (i >= axes.size()) return 0.0f;
        const float a = axes[i];
        // Bit 0x2000 selects the negative direction: code 0x3001 with axis 1 at -0.8 and a
        // deadzone of 0.2 gives 0.8. Unlike AxisValue, the result is not rescaled.
        if ((code & 0x2000) != 0) return a < -m_axisDeadzone ? std::fabs(a) : 0.0f;
        return a > m_axisDeadzone ? a : 0.0f;
    }
    const std::vector<float>& buttons = previous ? m_previousButtons : m_buttons;
    return static_cast<size_t>(code) < buttons.size() ? buttons[static_cast<size_t>(code)] : 0.0f;
}

// The test for a negative code is needed here too: its value of 0 would pass as down with a
// threshold of 0.
bool CGamepad::ButtonCheck(int32_t code) const { return code >= 0 && Button(code, false) >= m_buttonThreshold; }
bool CGamepad::ButtonPressed(int32_t code) const { return code >= 0 && Button(code, false) >= m_buttonThreshold && Button(code, true) < m_buttonThreshold; }
bool CGamepad::ButtonReleased(int32_t code) const { return code >= 0 && Button(code, false) < m_buttonThreshold && Button(code, true) >= m_buttonThreshold; }
float CGamepad::ButtonValue(int32_t code) const { return Button(code, false); }

float CGamepad::AxisValue(int32_t code) const
{
    if (code < 0) return 0.0f;
    // The reverse of the axis case in Button: bit 0x1000 makes a button serve as an axis, without
    // a deadzone.
    if ((code & 0x1000) != 0) {
        const auto i = static_cast<size_t>(code & ~0x1000 & ~0x8000);
        return i < m_buttons.size() ? m_buttons[i] : 0.0f;
    }
    // Bit 0x8000 asks for the negated value, as Gamepad_TranslateAxis does, and is not part of the
    // axis number.
    const auto i = static_cast<size_t>(code & ~0x8000);
    float a = i < m_axes.size() ? m_axes[i] : 0.0f;
    const float d = m_axisDeadzone;
    // What lies beyond the deadzone is stretched back over the full range: at -0.6 with a deadzone
    // of 0.2 the result is (0.6 - 0.2) / 0.8 = 0.5, so -0.5. A deadzone of 1 or more is handled
    // apart, since it would divide by zero.
    if (d > 0.0f) {
        const float size = std::fabs(a);
        if (size < d) a = 0.0f;
        else if (d >= 1.0f) a = a < 0.0f ? -1.0f : 1.0f;
        else a = std::copysign((size - d) / (1.0f - d), a);
    }
    return (code & 0x8000) != 0 ? -a : a;
}

// Only stores the strengths, held to 0..1; polling passes them to the device.
void CGamepad::SetVibration(float left, float right)
{
    m_leftMotor = std::clamp(left, 0.0f, 1.0f);
    m_rightMotor = std::clamp(right, 0.0f, 1.0f);
}

// ---- the table --------------------------------------------------------------------

int Gamepad_Count()
{
    // Asking for the count is a first use, so it starts controllers whose start was deferred;
    // Gamepad_Get does the same through this call.
    Gamepad_StartOnNeed();
    return static_cast<int>(g_Pads.size());
}

CGamepad* Gamepad_Get(int pad) { return pad >= 0 && pad < Gamepad_Count() ? g_Pads[static_cast<size_t>(pad)].get() : nullptr; }

// Turns a button constant into an index for this pad's layout; codes below 0x8000 are indices
// already. 0x8001 becomes 12 on pads 0 to 3, where FirstPadLayout puts A, and 0 on the others.
int32_t Gamepad_TranslateButton(int pad, int32_t code)
{
    if (code < 0x8000) return code;
    const bool first = pad >= 0 && pad < FIRST_PADS;
    if (code >= 0x8001 && code <= 0x8010) {
        constexpr int32_t kFirst[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
        return first ? kFirst[code - 0x8001] : code - 0x8001;
    }
    // A constant outside the range becomes button 0 on the first pads and -1 elsewhere, which
    // reads as 0.
    return first ? 0 : -1;
}

// The same for axes. 0x8012 on pad 0 becomes axis 1 with bit 0x8000, so AxisValue undoes the sign
// change of FirstPadLayout; on pad 4 it is plain axis 1.
int32_t Gamepad_TranslateAxis(int pad, int32_t code)
{
    if (code < 0x8000) return code;
    const bool first = pad >= 0 && pad < FIRST_PADS;
    if (code >= 0x8011 && code <= 0x8014) {
        const int32_t axis = code - 0x8011;
        // The first pads' vertical axes point upwards: read them negated.
        return first && (axis == 1 || axis == 3) ? (axis | 0x8000) : axis;
    }
    return first ? 0 : -1;
}

// Goes from weakest to strongest: each parsed line is put in front, so the file overrides the
// built-in line and the environment variable overrides both.
void Gamepad_LoadMappings()
{
    Gamepad_ParseMappingText(kBuiltinMappings, std::strlen(kBuiltinMappings));
    Gamepad_LoadMappingFile("gamecontrollerdb.txt");
    if (const char* line = std::getenv("SDL_GAMECONTROLLERCONFIG"); line != nullptr) {
        if (!Gamepad_ParseMappingLine(line)) OutputConsole->Output("Unable to parse mapping string - %s\n", line);
    }
}

void Gamepad_Init()
{
    // Makes a second call start afresh, with old devices closed before the table is rebuilt.
    Gamepad_Shutdown();
    Joystick_Presence() = JoystickPresence{};
    const int count = FIRST_PADS + (Runner_Switches().noDirectInput ? 0 : MORE_PADS);
    OutputConsole->Output("Attempting to set gamepadcount to %d\n", count);
    for (int pad = 0; pad < count; ++pad) g_Pads.push_back(std::make_unique<CGamepad>(pad));
    // Pushed from the highest down, because pads are taken from the back: pad 4 is handed out
    // first.
    for (int pad = count - 1; pad >= FIRST_PADS; --pad) g_FreeMorePads.push_back(pad);
    // Gamepad_Shutdown leaves the notices alone, so old ones are dropped here.
    g_Notices.clear();
    g_StartDeferred = Platform_IsHeadless();
    if (!g_StartDeferred) g_Started = Platform_JoysticksStart();
    // The devices are opened at the first step, when the game's mappings are in.
    g_ScanDue = true;
}

void Gamepad_StartOnNeed()
{
    if (!g_StartDeferred) return;
    // Cleared before anything else: the rescan and the check below reach this function again
    // through Gamepad_Count and directly, and must return at once.
    g_StartDeferred = false;
    g_Started = Platform_JoysticksStart();
    StartupConsole->Output("Game controllers started on first use\n");
    // Started at start-up, the devices found then would have announced
    // themselves before the first step, and been opened and checked at once.
    if (g_Started && !Platform_JoysticksAttached().empty()) {
        Gamepad_Rescan();
        Joystick_CheckConnected();
    }
}

void Gamepad_Rescan()
{
    // The scan stays due in this case, so updates keep trying until the start has succeeded.
    if (!g_Started) return;
    g_ScanDue = false;
    const std::vector<PlatformJoystick> attached = Platform_JoysticksAttached();
    // Devices that are gone are dropped first, which lets new ones take their pads in the same
    // pass.
    for (auto it = g_Devices.begin(); it != g_Devices.end();) {
        const bool present = std::any_of(attached.begin(), attached.end(), [&](const PlatformJoystick& j) { return j.id == it->id; });
        if (present) {
            ++it;
            continue;
        }
        Forget(*it);
        it = g_Devices.erase(it);
    }
    for (const PlatformJoystick& joystick : attached) {
        // A device already open keeps its pad and its mapping, even if newer mapping lines have
        // been loaded since.
        if (std::any_of(g_Devices.begin(), g_Devices.end(), [&](const Device& d) { return d.id == joystick.id; })) continue;
        Device device;
        device.id = joystick.id;
        device.name = joystick.name;
        if (const GamepadMapping* mapping = FindMapping(joystick.guid)) {
            // A copy, because a later parsed line moves the entries of g_Mappings.
            device.mapping = std::make_unique<GamepadMapping>(*mapping);
            device.name = mapping->name;
        } else {
            device.controller = joystick.controller;
        }
        // A device that cannot be opened, or that finds no pad below, is not recorded, so the next
        // rescan tries it again.
        if (!Platform_JoystickOpen(device.id, device.controller)) continue;
        device.pad = TakePad(Mapped(device));
        if (device.pad < 0) {
            Platform_JoystickClose(device.id);
            continue;
        }
        g_Devices.push_back(std::move(device));
    }
}

void Gamepad_Update()
{
    Gamepad_StartOnNeed();
    // The due scan comes before polling, so devices found by it are read in the same step.
    if (g_ScanDue) Gamepad_Rescan();
    if (!g_Devices.empty()) Platform_JoysticksUpdate();
    for (Device& device : g_Devices) Poll(device);
}

void Gamepad_PostDiscovered()
{
    for (const auto& pad : g_Pads) {
        // Queues a notice though the state has not changed, for a listener that has yet to hear of
        // these pads. The pad number is the entry's place in the table.
        if (pad->Connected()) g_Notices.emplace_back(static_cast<int>(&pad - g_Pads.data()), true);
    }
}

void Gamepad_Shutdown()
{
    // Closed directly and not through Forget, so shutting down queues no disconnect notices.
    for (const Device& device : g_Devices) Platform_JoystickClose(device.id);
    g_Devices.clear();
    g_Pads.clear();
    g_FreeMorePads.clear();
    g_Started = false;
    g_ScanDue = false;
    g_StartDeferred = false;
}

// Hands over the queue and leaves it empty, so a notice is delivered once.
std::vector<std::pair<int, bool>> Gamepad_TakeNotices() { return std::exchange(g_Notices, {}); }

bool Gamepad_ParseMappingLine(const char* line)
{
    if (line == nullptr) return false;
    const std::string text = line;
    const size_t first = text.find(',');
    const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
    // Both the GUID and the name must end in a comma; a line without them is refused and adds
    // nothing.
    if (second == std::string::npos) return false;
    GamepadMapping mapping;
    mapping.guid = text.substr(0, first);
    mapping.name = text.substr(first + 1, second - first - 1);
    size_t at = second + 1;
    while (at < text.size()) {
        size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        const std::string field = text.substr(at, end - at);
        at = end + 1;
        const size_t colon = field.find(':');
        // A field without a colon ends the line: what was read before it is kept, and what follows
        // is ignored.
        if (colon == std::string::npos) break;
        const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
        if (SameText(key, "platform")) {
            // A platform other than these two counts as Windows.
            mapping.platform = SameText(value, "mac os x") ? PLATFORM_MAC : SameText(value, "linux") ? PLATFORM_LINUX : PLATFORM_WINDOWS;
            continue;
        }
        if (value.empty()) continue;
        for (int t = 0; t < TARGETS; ++t) {
            if (!SameText(key, kTargetNames[t])) continue;
            Target target;
            // A bad value is reported and leaves its target as it was; the rest of the line still
            // counts. If a key comes twice, the later good value wins.
            if (ParseTarget(value, target)) mapping.targets[static_cast<size_t>(t)] = target;
            else OutputConsole->Output("Unable to parse gamepad mapping value - %s", value.c_str());
            break;
        }
    }
    // Older lines for the same GUID stay in the list, hidden behind this one.
    g_Mappings.insert(g_Mappings.begin(), std::move(mapping));
    return true;
}

int Gamepad_ParseMappingText(const char* text, size_t length)
{
    if (text == nullptr) return 0;
    const std::string all(text, length);
    int accepted = 0;
    size_t at = 0;
    // Text that begins with a line end starts with an empty line.
    bool firstLine = !all.empty() && (all[0] == '\r' || all[0] == '\n');
    while (at < all.size() || firstLine) {
        size_t end = all.find_first_of("\r\n", at);
        if (end == std::string::npos) end = all.size();
        // For a text of one line end and then a mapping, the first pass gives an empty line, which
        // is reported as unparsable, and the second gives the mapping. Later blank lines vanish
        // with the line ends around them.
        const std::string line = all.substr(at, end - at);
        // A run of line ends ends one line.
        at = all.find_first_not_of("\r\n", end);
        if (at == std::string::npos) at = all.size();
        firstLine = false;
        // Comment lines are neither counted nor reported.
        if (!line.empty() && line[0] == '#') continue;
        if (Gamepad_ParseMappingLine(line.c_str())) ++accepted;
        else OutputConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
    }
    return accepted;
}

int Gamepad_LoadMappingFile(const char* name)
{
    if (name == nullptr) return 0;
    size_t size = 0;
    void* bytes = nullptr;
    // A file in the save area takes the place of a bundled one of the same name.
    if (LoadSave_SaveFileExists(name)) bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) bytes = LoadSave_ReadBundleFile(name, &size);
    if (bytes == nullptr) return 0;
    const int accepted = Gamepad_ParseMappingText(static_cast<const char*>(bytes), size);
    // The parser works on its own copy of the text, so the buffer can be released as soon as it
    // returns.
    MemoryManager_Free(bytes);
    return accepted;
}

// Writes the mappings in the form the parser accepts, newest first. Parsing this text again
// reverses their order, since each line read goes to the front.
std::string Gamepad_GetMappingsText()
{
    std::string text;
    for (const GamepadMapping& mapping : g_Mappings) {
        text += mapping.guid;
        text += ',';
        text += mapping.name;
        text += ",platform:";
        // A mapping without a platform is written as Windows, so it can match a device once it is
        // read back.
        text += mapping.platform == PLATFORM_MAC ? "Mac OS X" : mapping.platform == PLATFORM_LINUX ? "linux" : "Windows";
        text += ",";
        for (int t = 0; t < TARGETS; ++t) {
            const Target& target = mapping.targets[static_cast<size_t>(t)];
            if (target.kind == TARGET_NONE) continue;
            text += kTargetNames[t];
            text += ":";
            text += target.kind == TARGET_AXIS ? 'a' : target.kind == TARGET_BUTTON ? 'b' : 'h';
            text += std::to_string(target.index);
            if (target.kind == TARGET_HAT) {
                text += '.';
                text += std::to_string(target.hatMask);
            }
            text += ',';
        }
        text += "\n";
    }
    return text;
}

// Open devices hold their own copies and keep working with them.
void Gamepad_ClearMappings() { g_Mappings.clear(); }

JoystickPresence& Joystick_Presence()
{
    static JoystickPresence presence;
    return presence;
}

void Joystick_CheckConnected()
{
    Gamepad_StartOnNeed();
    JoystickPresence& presence = Joystick_Presence();
    // The two legacy joysticks are probed only if the game has events for them; otherwise the
    // stored presence stays as it is.
    if (!presence.gameHasEvents) return;
    for (int system = 0; system < 2; ++system) {
        PlatformLegacyJoystick joystick;
        presence.present[system] = Platform_LegacyJoystick(system, joystick);
    }
}
