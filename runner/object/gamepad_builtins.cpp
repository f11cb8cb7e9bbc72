/*
 * Gives game scripts access to the pads. The functions read their arguments, find the pad, ask or
 * change the CGamepad and put a number or text in the result; the table near the end ties them to
 * their script names. A pad index that finds nothing is not an error: queries answer 0 or empty
 * text and setters leave everything as it is. Separately, Gamepad_PostNotices turns connection
 * changes into asynchronous events.
 */
#include "runner/object/gamepad_builtins.h"

#include <cstdio>

#include "runner/core/console.h"
#include "runner/data/async_requests.h"
#include "runner/data/ds_tables.h"
#include "runner/input/gamepad.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

constexpr int EV_SYSTEM_EVENT = 75;

// The old content is released before it is overwritten; a string held there would otherwise lose
// its owner without being freed.
void Number(RValue& result, double value)
{
    RValue_Release(&result);
    result = RValue_MakeReal(value);
}
void Text(RValue& result, const char* text)
{
    RValue_Release(&result);
    RValue_SetString(&result, text);
}

// Reads the pad index from the first argument. The result can be null, so callers test it before
// use.
CGamepad* PadArg(RValue* args) { return Gamepad_Get(Code_GetArgInt32(args, 0)); }

// The system's controller back end is always there.
void F_IsSupported(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, 1); }
void F_DeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*) { Number(result, Gamepad_Count()); }
void F_IsConnected(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Number(result, pad != nullptr && pad->Connected() ? 1 : 0);
}
void F_Description(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Text(result, pad != nullptr ? pad->Description().c_str() : "");
}
void F_GetThreshold(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Number(result, pad != nullptr ? pad->m_buttonThreshold : 0);
}
// Changes the pad's own threshold and leaves the result value untouched.
void F_SetThreshold(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CGamepad* pad = PadArg(args);
    const float value = Code_GetArgFloat(args, 1);
    if (pad == nullptr) return;
    // Written as a negated range test so that NaN, which fails both comparisons, is refused as
    // well. For 1.5 the error is shown and the old threshold stays.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Show_Error("Button threshold is outside the accepted range", false);
        return;
    }
    pad->m_buttonThreshold = value;
}
void F_GetDeadzone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Number(result, pad != nullptr ? pad->m_axisDeadzone : 0);
}
void F_SetDeadzone(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CGamepad* pad = PadArg(args);
    const float value = Code_GetArgFloat(args, 1);
    if (pad == nullptr) return;
    // Same form as the threshold check: 0 and 1 are accepted, while NaN and values outside them
    // leave the old dead zone in place.
    if (!(value >= 0.0f && value <= 1.0f)) {
        Show_Error("Axis dead zone is outside the accepted range", false);
        return;
    }
    pad->m_axisDeadzone = value;
}
void F_ButtonCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Number(result, pad != nullptr ? pad->GetButtonCount() : 0);
}
void F_AxisCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const CGamepad* pad = PadArg(args);
    Number(result, pad != nullptr ? pad->GetAxisCount() : 0);
}

// One body for the pressed, held and released queries. The CGamepad method is a template argument,
// so each table entry gets its own plain function.
template <bool (CGamepad::*Check)(int32_t) const>
void F_ButtonFlag(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = Code_GetArgInt32(args, 0);
    const CGamepad* pad = Gamepad_Get(index);
    // Scripts pass button constants, and the translation depends on the pad index as well as the
    // constant. It runs before the null test, so it must cope with an index that has no pad.
    const int32_t code = Gamepad_TranslateButton(index, Code_GetArgInt32(args, 1));
    Number(result, pad != nullptr && (pad->*Check)(code) ? 1 : 0);
}
void F_ButtonValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = Code_GetArgInt32(args, 0);
    const CGamepad* pad = Gamepad_Get(index);
    // Here the translation happens just when the pad exists; without one the answer is 0.
    Number(result, pad != nullptr ? pad->ButtonValue(Gamepad_TranslateButton(index, Code_GetArgInt32(args, 1))) : 0);
}
void F_AxisValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const int index = Code_GetArgInt32(args, 0);
    const CGamepad* pad = Gamepad_Get(index);
    Number(result, pad != nullptr ? pad->AxisValue(Gamepad_TranslateAxis(index, Code_GetArgInt32(args, 1))) : 0);
}
// The strengths are read and passed on if the pad exists. The result is 0 either way, so a script
// cannot tell from it whether the pad was found.
void F_SetVibration(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CGamepad* pad = PadArg(args)) pad->SetVibration(Code_GetArgFloat(args, 1), Code_GetArgFloat(args, 2));
    Number(result, 0);
}
void F_SetColour(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const uint32_t colour = Code_GetArgUInt32(args, 1);
    // Swaps the lowest and third bytes, since script colours keep red lowest, and sets bit 24. For
    // 0x112233 the 0x33 moves up, 0x22 stays and 0x11 moves down, giving 0x01332211.
    const uint32_t rgb = 0x01000000u | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | (colour >> 16 & 0xFFu);
    DebugConsole->Output("setting pad color to 0x%x\n", rgb);
    // A pad's light cannot be set on this platform.
}
// A line that cannot be parsed is reported on the console, and the script gets no result to test.
// A null text is replaced by an empty one for the message.
void F_AddMappingFromString(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText line = Code_GetArgString(args, 0);
    if (!Gamepad_ParseMappingLine(line.get())) OutputConsole->Output("Unable to parse mapping string - %s\n", line.get() != nullptr ? line.get() : "");
}
void F_AddMappingFromFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const ArgText name = Code_GetArgString(args, 0);
    Number(result, Gamepad_LoadMappingFile(name.get()));
}
void F_GetMappings(RValue& result, CInstance*, CInstance*, int, RValue*) { Text(result, Gamepad_GetMappingsText().c_str()); }

// The first number in an entry is how many arguments its function reads, and must change with it,
// as the functions do not look at the count they are passed. Both spellings of colour lead to the
// same function.
constexpr FunctionRegistration kGamepadBuiltins[] = {
    {"gamepad_is_supported", F_IsSupported, 0, 1},
    {"gamepad_get_device_count", F_DeviceCount, 0, 1},
    {"gamepad_is_connected", F_IsConnected, 1, 1},
    {"gamepad_get_description", F_Description, 1, 1},
    {"gamepad_get_button_threshold", F_GetThreshold, 1, 1},
    {"gamepad_set_button_threshold", F_SetThreshold, 2, 1},
    {"gamepad_get_axis_deadzone", F_GetDeadzone, 1, 1},
    {"gamepad_set_axis_deadzone", F_SetDeadzone, 2, 1},
    {"gamepad_button_count", F_ButtonCount, 1, 1},
    {"gamepad_button_check", F_ButtonFlag<&CGamepad::ButtonCheck>, 2, 1},
    {"gamepad_button_check_pressed", F_ButtonFlag<&CGamepad::ButtonPressed>, 2, 1},
    {"gamepad_button_check_released", F_ButtonFlag<&CGamepad::ButtonReleased>, 2, 1},
    {"gamepad_button_value", F_ButtonValue, 2, 1},
    {"gamepad_axis_count", F_AxisCount, 1, 1},
    {"gamepad_axis_value", F_AxisValue, 2, 1},
    {"gamepad_set_vibration", F_SetVibration, 3, 1},
    {"gamepad_set_colour", F_SetColour, 2, 1},
    {"gamepad_set_color", F_SetColour, 2, 1},
    {"gamepad_add_hardware_mapping_from_string", F_AddMappingFromString, 1, 1},
    {"gamepad_add_hardware_mapping_from_file", F_AddMappingFromFile, 1, 1},
    {"gamepad_get_hardware_mappings", F_GetMappings, 0, 1},
};

}  // namespace

void InitGamepadFunctions()
{
    FunctionTable_AddAll(kGamepadBuiltins);
    // Cleared before loading, so a repeated call starts from an empty set instead of adding to the
    // old one.
    Gamepad_ClearMappings();
    Gamepad_LoadMappings();
}

// Posts one event per queued change. If pad 2 is unplugged, scripts see event_type "gamepad lost"
// and pad_index 2.
void Gamepad_PostNotices()
{
    for (const auto& [pad, connected] : Gamepad_TakeNotices()) {
        // Held while the map is made, filled and posted, and released again before the next
        // notice.
        DS_AutoMutex lock;
        const int32_t map = DS_MapCreate();
        DS_MapAddString(map, "event_type", connected ? "gamepad discovered" : "gamepad lost");
        DS_MapAddDouble(map, "pad_index", pad);
        // The map is handed over with the event and is not destroyed here.
        Async_PostEvent(map, EV_SYSTEM_EVENT);
    }
}
