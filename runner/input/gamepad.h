#pragma once
// The gamepads the game reads: a table of pads, each with buttons (0..1) and
// axes (-1..1) polled once per step. One back end, the system's game
// controllers: devices with a controller mapping fill pads 0..3 first, in the
// layout those pads have always had (16 buttons with the triggers as buttons
// 10 and 11, four axes with y positive upwards), then pads 4..11 in the mapped
// layout (17 buttons, four axes, then the device's unused raw buttons and
// axes); devices without a mapping take pads 4..11 with their raw buttons
// (four more per hat) and axes. Mappings are lines of the public
// game-controller database text, from the built-in lines, "gamecontrollerdb.txt",
// SDL_GAMECONTROLLERCONFIG and the game; the newest matching line wins.
// Connection changes are queued for the asynchronous stage of the step.
// Main thread only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CGamepad {
public:
    explicit CGamepad(int index) : m_index(index) {}

    void SetCounts(int buttons, int axes);
    // All four value arrays to 0.
    void Clear();
    // A change queues a "gamepad discovered" or "gamepad lost" notice; a pad
    // that is (or stays) disconnected has its values cleared.
    void SetConnected(bool connected);
    bool Connected() const { return m_connected; }
    void SetDescription(const char* text);
    const std::string& Description() const { return m_description; }
    // The current values become the previous ones.
    void SetValues(const float* buttons, const float* axes);
    int GetButtonCount() const { return m_connected ? static_cast<int>(m_buttons.size()) : 0; }
    int GetAxisCount() const { return m_connected ? static_cast<int>(m_axes.size()) : 0; }

    // Codes already translated (Gamepad_TranslateButton / Axis): an index,
    // with 0x1000 an axis read as a button (0x2000 its negative direction).
    bool ButtonCheck(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    // With 0x1000 a button read as an axis; 0x8000 negates the result.
    float AxisValue(int32_t code) const;

    void SetVibration(float left, float right);
    float LeftMotor() const { return m_leftMotor; }
    float RightMotor() const { return m_rightMotor; }

    float m_buttonThreshold = 0.5f;
    float m_axisDeadzone = 0.0f;

private:
    float Button(int32_t code, bool previous) const;

    int m_index;
    bool m_connected = false;
    std::vector<float> m_previousButtons, m_buttons, m_axes, m_previousAxes;
    float m_leftMotor = 0.0f, m_rightMotor = 0.0f;
    std::string m_description;
};

// Pads in the table: 12 (4 with "-nodirectinput").
int Gamepad_Count();
// Null for an index outside the table.
CGamepad* Gamepad_Get(int pad);
// Button and axis codes of the script interface (gp_face1 and the others)
// for that pad; other codes below 0x8000 address an index as they are.
int32_t Gamepad_TranslateButton(int pad, int32_t code);
int32_t Gamepad_TranslateAxis(int pad, int32_t code);

// The built-in mapping lines, then "gamecontrollerdb.txt", then the
// environment variable (the registration of the gamepad built-ins).
void Gamepad_LoadMappings();
// Makes the pads and opens the attached devices (window creation). Under
// "-headless" the system's controllers start on first need instead: the first
// step, a pad or legacy joystick read (Gamepad_StartOnNeed), as if they had
// started here.
void Gamepad_Init();
void Gamepad_StartOnNeed();
// Once per step (from IO_Update, not during playback).
void Gamepad_Update();
// Devices came or went (the window procedure's device-change message).
void Gamepad_Rescan();
// "gamepad discovered" for every connected pad (a restarted game).
void Gamepad_PostDiscovered();
void Gamepad_Shutdown();
// The connection notices queued since the last call: (pad index, connected).
std::vector<std::pair<int, bool>> Gamepad_TakeNotices();

// Mapping text. A line is refused without two commas; refused lines are
// logged. Each returns the number of lines accepted.
bool Gamepad_ParseMappingLine(const char* line);
int Gamepad_ParseMappingText(const char* text, size_t length);
// From the save area when the file is there, else the bundle; 0 without it.
int Gamepad_LoadMappingFile(const char* name);
// Every mapping, newest first, one line each.
std::string Gamepad_GetMappingsText();
// Forgets every mapping (the runner's shutdown and tests).
void Gamepad_ClearMappings();

// The legacy joysticks (system joysticks 0 and 1) of the joystick events:
// their presence, refreshed when a check is due (at the first step and after
// every device change) and only for a game that has joystick events.
struct JoystickPresence {
    bool checked = false;    // whether the game's events have been looked at
    bool gameHasEvents = false;
    bool checkDue = true;
    bool present[2] = {false, false};
};
JoystickPresence& Joystick_Presence();
// Refreshes the presence of both joysticks when the game has joystick events.
void Joystick_CheckConnected();
