#include "runner/input/input_state.h"

#include <array>
#include <cstddef>

namespace {

struct InputState {
    std::array<bool, 256> keys{};
    std::array<bool, 4> buttons{};
    int mouseX = 0;
    int mouseY = 0;
    int wheelUps = 0;
    int wheelDowns = 0;
    uint32_t lastChar = 0;
};
InputState g_Input;

}  // namespace

void IO_OnKeyDown(uint32_t key, bool)
{
    if (key < g_Input.keys.size()) g_Input.keys[key] = true;
}

void IO_OnKeyUp(uint32_t key)
{
    if (key < g_Input.keys.size()) g_Input.keys[key] = false;
}

void IO_OnMouseDown(int button, int x, int y)
{
    if (button >= 1 && button <= 3) g_Input.buttons[static_cast<size_t>(button)] = true;
    IO_SetWindowMouse(x, y);
}

void IO_OnMouseUp(int button, int x, int y)
{
    if (button >= 1 && button <= 3) g_Input.buttons[static_cast<size_t>(button)] = false;
    IO_SetWindowMouse(x, y);
}

void IO_OnWheelUp() { ++g_Input.wheelUps; }
void IO_OnWheelDown() { ++g_Input.wheelDowns; }
void IO_OnChar(uint32_t character) { g_Input.lastChar = character; }

void IO_SetWindowMouse(int x, int y)
{
    g_Input.mouseX = x;
    g_Input.mouseY = y;
}

void IO_Clear()
{
    const int x = g_Input.mouseX, y = g_Input.mouseY;
    g_Input = InputState{};
    g_Input.mouseX = x;
    g_Input.mouseY = y;
}

bool IO_KeyHeld(uint32_t key) { return key < g_Input.keys.size() && g_Input.keys[key]; }
bool IO_ButtonHeld(int button) { return button >= 1 && button <= 3 && g_Input.buttons[static_cast<size_t>(button)]; }
int IO_WindowMouseX() { return g_Input.mouseX; }
int IO_WindowMouseY() { return g_Input.mouseY; }
int IO_WheelUps() { return g_Input.wheelUps; }
int IO_WheelDowns() { return g_Input.wheelDowns; }
uint32_t IO_LastChar() { return g_Input.lastChar; }
