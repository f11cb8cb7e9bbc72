// The keyboard and mouse built-ins: checks of the step's input state, the
// keyboard map and the clears.

#include "platform/events.h"
#include "platform/joysticks.h"
#include "runner/core/message_pump.h"
#include "runner/core/timing.h"
#include "runner/graphics/display.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_state.h"
#include "runner/object/dialog_builtins.h"
#include "runner/object/input_events.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// Valid key codes run from 0 to 255. KeyCheck gives 0 and 1 a special meaning, so only 2 to 255
// can be asked for singly.
constexpr int KEY_COUNT = 256;

// Releases what result held before overwriting it, so result must already be a valid value on
// entry. The caller's value argument is computed before the release, so a check has finished
// reading its arguments by the time result changes.
void Number(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}

// Key 0 asks that no key has the flag, 1 that some key has it.
int32_t KeyCheck(int32_t key, int32_t (*flag)(int32_t))
{
    // With no key flagged, any is false: key 0 compares false with false and answers 1, key 1
    // compares true with false and answers 0. One flagged key swaps both answers.
    if (key == 0 || key == 1) {
        bool any = false;
        // The scan stops at the first flagged key and covers codes 0 and 1 too, so a flag on
        // either of them counts as some key.
        for (int k = 0; k < KEY_COUNT && !any; ++k) any = flag(k) != 0;
        return (key == 1) == any ? 1 : 0;
    }
    // The range test keeps codes such as -1 or 300 away from the flag function and answers 0 for
    // them. A single key returns the flag's own value, not one reduced to 0 or 1.
    return key >= 2 && key < KEY_COUNT ? flag(key) : 0;
}

// Button 0 asks that no button has the flag, -1 that some button has it.
int32_t ButtonCheck(int32_t button, int device, int32_t (*flag)(int32_t, int))
{
    // The device is passed on without a check here, so the flag function has to cope with whatever
    // device number a script gives.
    if (button >= 1 && button <= 3) return flag(button, device);
    if (button != 0 && button != -1) return 0;
    const bool any = flag(1, device) != 0 || flag(2, device) != 0 || flag(3, device) != 0;
    // With only button 2 flagged, any is true, so -1 answers 1 and 0 answers 0.
    return (button == -1) == any ? 1 : 0;
}

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, IO_WheelUp(0)); }
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, IO_WheelDown(0)); }
// The three keyboard checks differ only in the flag function they hand to KeyCheck, so a change to
// the rules for keys 0 and 1 reaches them all.
void F_KeyboardCheck(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyDown)); }
void F_KeyboardCheckPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyPressed)); }
void F_KeyboardCheckReleased(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, KeyCheck(Code_GetArgInt32(args, 0), IO_KeyReleased)); }
void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int, RValue* args) { IO_SetKeyMap(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1)); }
void F_KeyboardGetMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, IO_GetKeyMap(Code_GetArgInt32(args, 0))); }
void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int, RValue*) { IO_ResetKeyMap(); }

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t key = Code_GetArgInt32(args, 0);
    // Pumping comes before the clear so that input already queued is taken in first; in the other
    // order it would be delivered after the clear.
    ProcessMessages();
    IO_KeyClear(key);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int32_t button = Code_GetArgInt32(args, 0);
    ProcessMessages();
    // Here -1 means all three buttons, as in ButtonCheck, but 0 has no special meaning and goes to
    // IO_ButtonClear like any other number. Only device 0 is cleared.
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

// Pumps the messages in the middle of a step and clears nothing, unlike io_clear.
void F_IoHandle(RValue&, CInstance*, CInstance*, int, RValue*) { ProcessMessages(); }

void F_MouseCheckButton(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonDown)); }
void F_MouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonPressed)); }
void F_MouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, ButtonCheck(Code_GetArgInt32(args, 0), 0, IO_ButtonReleased)); }

// ---- the system's keyboard ------------------------------------------------------

void F_KeyboardGetNumlock(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, Platform_NumLockOn() ? 1 : 0); }
void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const bool on = Code_GetArgBool(args, 0);
    // The setter is called only when the current state differs, so asking for the state already in
    // force does nothing.
    if (Platform_NumLockOn() != on) Platform_SetNumLock(on);
}
// Sends only the down half of a key stroke; the script must call keyboard_key_release with the
// same code for the up half.
void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int, RValue* args) { Platform_SendKey(Code_GetArgUInt32(args, 0), true); }
void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int, RValue* args) { Platform_SendKey(Code_GetArgUInt32(args, 0), false); }
void F_KeyboardCheckDirect(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Asks the platform directly and bypasses KeyCheck, so codes 0 and 1 are passed on as they are
    // and do not mean no key or some key.
    Number(result, Platform_KeyDownNow(Code_GetArgUInt32(args, 0)) ? 1 : 0);
}

// Pumps until the window procedure reports a press; a request to quit ends
// the wait too, so the runner can still shut down.
template <typename Arrived>
void WaitFor(Arrived arrived)
{
    constexpr int64_t PAUSE = 50000;
    // If a quit was requested before the call, the wait ends without pumping at all.
    while (!g_QuitRequested) {
        ProcessMessages();
        // The pump itself may raise the quit request, so it is tested again here and the wait ends
        // without one more sleep.
        if (arrived() || g_QuitRequested) return;
        // Sleeping between pumps keeps the wait from spinning the processor while nothing happens.
        Timing_CoarseSleep(PAUSE);
    }
}
void F_KeyboardWait(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The wait treats any nonzero key as an arrival, so the last key is reset before pumping
    // starts; a leftover from earlier could otherwise end the wait at once.
    IO_SetLastKey(0);
    WaitFor([] { return IO_PendingLastKey() != 0; });
}
void F_MouseWait(RValue&, CInstance*, CInstance*, int, RValue*)
{
    IO_ResetLastButton();
    // Tests the pending button, which can change as messages are pumped within this call. The
    // button itself is not returned, and result is left untouched.
    WaitFor([] { return IO_PendingLastButton() != 0; });
}

// ---- the legacy joysticks ----------------------------------------------------------
// Id 2 is system joystick 1, every other id system joystick 0; a failed query
// answers the failure value.

bool Joystick(RValue* args, PlatformLegacyJoystick& joystick)
{
    // Runs before every query, so whichever joystick built-in a script calls first does the
    // starting. Callers may read the joystick fields only when the query returned true.
    Gamepad_StartOnNeed();
    return Platform_LegacyJoystick(Code_GetArgInt32(args, 0) == 2 ? 1 : 0, joystick);
}

void F_JoystickExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    Number(result, Joystick(args, joystick) ? 1 : 0);
}
void F_JoystickName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    // The outcome is kept in ok because the name may be read only after a successful query; a
    // failure answers an empty string.
    const bool ok = Joystick(args, joystick);
    RValue_Release(&result);
    RValue_SetString(&result, ok ? joystick.name.c_str() : "");
}
// One body serves joystick_axes and joystick_buttons: the member pointer picks the field at
// compile time, and each instance is a separate function that the table can point to.
template <int PlatformLegacyJoystick::*Field>
void F_JoystickCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    Number(result, Joystick(args, joystick) ? joystick.*Field : 0);
}
void F_JoystickHasPov(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    // The && binds tighter than the ?:, so a failed query skips hasPov and answers 0.
    Number(result, Joystick(args, joystick) && joystick.hasPov ? 1 : 0);
}
void F_JoystickCheckButton(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    const int32_t n = Code_GetArgInt32(args, 1);
    // The range test comes first, which keeps the shift below within 0 to 31 and spares the query
    // for a button number that cannot exist.
    if (n < 1 || n > 32 || !Joystick(args, joystick)) {
        Number(result, 0);
        return;
    }
    // Button n is bit n - 1. With a mask of 5, button 3 shifts by 2 and answers 1, while button 2
    // shifts by 1 and answers 0.
    Number(result, (joystick.buttonMask >> (n - 1) & 1u) != 0 ? 1 : 0);
}
template <int Axis>
void F_JoystickPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    // Maps a position of 0 to -1, 32767 to 0 and 65534 to 1. A failed query answers 0, the same as
    // a centred axis.
    Number(result, Joystick(args, joystick) ? joystick.position[Axis] / 32767.0 - 1.0 : 0.0);
}
void F_JoystickPov(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    // A reading above 36000 is no direction and answers -1, as a failed query does; 36000 itself
    // still passes.
    if (!Joystick(args, joystick) || joystick.pov > 36000) {
        Number(result, -1);
        return;
    }
    // The reading is in hundredths of a degree, so 9000 answers 90.
    Number(result, joystick.pov / 100.0);
}
void F_JoystickDirection(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    PlatformLegacyJoystick joystick;
    if (!Joystick(args, joystick)) {
        // 101 is also the answer for a centred stick, 97 + 1 + 3 * 1, so a failed query looks like
        // no movement.
        Number(result, 101);
        return;
    }
    // Splits an axis into three bands: below 20000, 20000 to 44000 inclusive, and above 44000. The
    // middle band is the dead zone.
    auto band = [](uint32_t p) { return p < 20000 ? 0 : p <= 44000 ? 1 : 2; };
    const int column = band(joystick.position[0]);
    // The vertical band is flipped, so a low second axis gives the highest row. Positions 0 and 0
    // give column 0 and row 2, answering 103; 60000 and 32767 give column 2 and row 1, answering
    // 102. Results span 97 to 105.
    const int row = 2 - band(joystick.position[1]);
    Number(result, 97 + column + 3 * row);
}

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
    {"mouse_wait", F_MouseWait, 0, 0},
};

// The system's keyboard, the legacy joysticks and the file dialogs.
constexpr FunctionRegistration kSystemInputBuiltins[] = {
    {"keyboard_get_numlock", F_KeyboardGetNumlock, 0, 0},
    {"keyboard_set_numlock", F_KeyboardSetNumlock, 1, 0},
    {"keyboard_key_press", F_KeyboardKeyPress, 1, 0},
    {"keyboard_key_release", F_KeyboardKeyRelease, 1, 0},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1, 0},
    {"keyboard_wait", F_KeyboardWait, 0, 0},
    {"joystick_exists", F_JoystickExists, 1, 0},
    {"joystick_name", F_JoystickName, 1, 0},
    {"joystick_axes", F_JoystickCount<&PlatformLegacyJoystick::axes>, 1, 0},
    {"joystick_buttons", F_JoystickCount<&PlatformLegacyJoystick::buttons>, 1, 0},
    {"joystick_has_pov", F_JoystickHasPov, 1, 0},
    {"joystick_direction", F_JoystickDirection, 1, 0},
    {"joystick_check_button", F_JoystickCheckButton, 2, 0},
    {"joystick_xpos", F_JoystickPos<0>, 1, 0},
    {"joystick_ypos", F_JoystickPos<1>, 1, 0},
    {"joystick_zpos", F_JoystickPos<2>, 1, 0},
    {"joystick_rpos", F_JoystickPos<3>, 1, 0},
    {"joystick_upos", F_JoystickPos<4>, 1, 0},
    {"joystick_vpos", F_JoystickPos<5>, 1, 0},
    {"joystick_pov", F_JoystickPov, 1, 0},
    {"get_open_filename", F_GetOpenFilename, 2, 0},
    {"get_open_filename_ext", F_GetOpenFilenameExt, 4, 0},
    {"get_save_filename", F_GetSaveFilename, 2, 0},
    {"get_save_filename_ext", F_GetSaveFilenameExt, 4, 0},
};

}  // namespace


// The functions in these tables ignore the argument count passed to them and index args directly,
// so the first number of an entry has to cover the highest argument its function reads.
void Input_RegisterFunctions()
{
    Dialog_RegisterFunctions();
    FunctionTable_AddAll(kInputStateBuiltins);
    FunctionTable_AddAll(kMouseBuiltins);
    FunctionTable_AddAll(kSystemInputBuiltins);
}

// ---- virtual buttons and pointer devices (the maker-named group registers them) --------

void F_VirtualKeyAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int slot = IO_FindFreeVirtualKey();
    VirtualKey* key = IO_VirtualKey(slot);
    // The lookup doubles as the test for a free slot: when it yields null nothing is written and
    // the script gets -1.
    if (key == nullptr) {
        Number(result, -1);
        return;
    }
    key->x1 = Code_GetArgInt32(args, 0);
    key->y1 = Code_GetArgInt32(args, 1);
    key->w = Code_GetArgInt32(args, 2);
    key->h = Code_GetArgInt32(args, 3);
    // The far corner is stored beside the size, so code that moves or resizes a key must update
    // both. A key at 10, 20 sized 100 by 50 ends at 110, 70.
    key->x2 = key->x1 + key->w;
    key->y2 = key->y1 + key->h;
    key->key = Code_GetArgInt32(args, 4);
    key->u = key->v = 0;
    key->button = 0;
    // Assigns the flags instead of adding to them, so a new key starts without the visible flag
    // until virtual_key_show's function sets it.
    key->flags = VIRTUAL_KEY_IN_USE;
    // Handles are slots plus one, so slot 0 becomes handle 1 and 0 is never a valid handle.
    // HandleArg undoes the shift.
    Number(result, slot + 1);
}

// Turns a script's handle back into its key. A bad handle raises the error and yields null, on
// which the callers in this group do nothing.
static VirtualKey* HandleArg(RValue* args)
{
    const int32_t handle = Code_GetArgInt32(args, 0);
    if (handle < 1 || handle > IO_VIRTUAL_KEYS || IO_VirtualKey(handle - 1) == nullptr) {
        Runtime_Error("Illegal virtual key handle", false);
        return nullptr;
    }
    return IO_VirtualKey(handle - 1);
}
void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (VirtualKey* key = HandleArg(args)) IO_DeleteVirtualKey(key->index);
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (VirtualKey* key = HandleArg(args)) key->flags |= VIRTUAL_KEY_VISIBLE;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The complement is computed as an int, so it is cast back to the width of the flags; the
    // other bits, in-use among them, survive.
    if (VirtualKey* key = HandleArg(args)) key->flags &= static_cast<uint16_t>(~VIRTUAL_KEY_VISIBLE);
}

void F_DeviceMouseCheckButton(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Scripts pass the device first and the button second, the reverse of ButtonCheck's order.
    // Buttons 0 and -1 keep their special meaning, applied to that device alone.
    Number(result, ButtonCheck(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 0), IO_ButtonDown));
}
void F_DeviceMouseCheckButtonPressed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, ButtonCheck(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 0), IO_ButtonPressed));
}
void F_DeviceMouseCheckButtonReleased(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Number(result, ButtonCheck(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 0), IO_ButtonReleased));
}
// Takes the position from the window's view mapping, while the raw variants below read the device
// position from the input state.
void F_DeviceMouseX(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, GR_Window_ViewsMouseX(Code_GetArgInt32(args, 0))); }
void F_DeviceMouseY(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, GR_Window_ViewsMouseY(Code_GetArgInt32(args, 0))); }
void F_DeviceMouseRawX(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, IO_DeviceMouseX(Code_GetArgInt32(args, 0))); }
void F_DeviceMouseRawY(RValue& result, CInstance*, CInstance*, int, RValue* args) { Number(result, IO_DeviceMouseY(Code_GetArgInt32(args, 0))); }
void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, GR_Window_HasFocus() ? 1 : 0); }
