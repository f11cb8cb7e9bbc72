// The keyboard and mouse built-ins: checks of the step's input state, the
// keyboard map and the clears.

#include "runner/core/message_pump.h"
#include "runner/input/input_state.h"
#include "runner/object/input_events.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/value.h"

namespace {

constexpr int KEY_COUNT = 256;

void Number(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// Key 0 asks that no key has the flag, 1 that some key has it.
int32_t KeyCheck(int32_t key, int32_t (*flag)(int32_t))
{
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < KEY_COUNT && !any; ++k) any = flag(k) != 0;
        return (key == 1) == any ? 1 : 0;
    }
    return key >= 2 && key < KEY_COUNT ? flag(key) : 0;
}

// Button 0 asks that no button has the flag, -1 that some button has it.
int32_t ButtonCheck(int32_t button, int device, int32_t (*flag)(int32_t, int))
{
    if (button >= 1 && button <= 3) return flag(button, device);
    if (button != 0 && button != -1) return 0;
    const bool any = flag(1, device) != 0 || flag(2, device) != 0 || flag(3, device) != 0;
    return (button == -1) == any ? 1 : 0;
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, IO_WheelDown(0)); }
void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyDown)); }
void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyPressed)); }
void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyReleased)); }
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args) { IO_SetKeyMap(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1)); }
void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, IO_GetKeyMap(Code_GetArgInt32(args, 0))); }
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t key = Code_GetArgInt32(args, 0);
    ProcessMessages();
    IO_KeyClear(key);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t button = Code_GetArgInt32(args, 0);
    ProcessMessages();
    if (button == -1) {
        for (int b = 1; b <= 3; ++b) IO_ButtonClear(b, 0);
    } else {
        IO_ButtonClear(button, 0);
    }
}

void F_IoClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    ProcessMessages();
    IO_Clear();
}

void F_IoHandle(RValue&, CInstance*, CInstance*, int, RValue*) { ProcessMessages(); }

void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonDown)); }
void F_MouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonPressed)); }
void F_MouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonReleased)); }

// The step's input state, in the interaction group's order.
constexpr FunctionRegistration kInputStateBuiltins[] = {
    {"mouse_wheel_up", F_MouseWheelUp, 0, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0, 0},
    {"keyboard_check", F_KeyboardCheck, 1, 0},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, 0},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1, 0},
    {"keyboard_set_map", F_KeyboardSetMap, 2, 0},
    {"keyboard_get_map", F_KeyboardGetMap, 1, 0},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0, 0},
    {"keyboard_clear", F_KeyboardClear, 1, 0},
    {"mouse_clear", F_MouseClear, 1, 0},
    {"io_clear", F_IoClear, 0, 0},
    {"io_handle", F_IoHandle, 0, 0},
};

// The mouse checks of device 0.
constexpr FunctionRegistration kMouseBuiltins[] = {
    {"mouse_check_button", F_MouseCheckButton, 1, 0},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, 0},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1, 0},
};

}  // namespace

void Input_RegisterFunctions()
{
    FunctionTable_AddAll(kInputStateBuiltins);
    FunctionTable_AddAll(kMouseBuiltins);
}
