/*
 * Reads the event type and pad slot from the async_load map, logs both, and configures a newly
 * discovered pad.
 */
#include "game/screen/gamepad_hotplug.h"

#include "runner/object/misc_builtins.h"

namespace game {

namespace {

void Log(const std::string& text)
{
    const Value message(text);
    Debug_ShowMessage(&message.Raw());
}

}  // namespace

void GamepadHotPlug(Code& c)
{
    c.Line(1);
    // Tested before the map is touched, so a carrier with the switch off does nothing at all.
    if (!c.Get(Instance::ligaDetectaControle).IsTrue()) return;
    const Value map = c.Get(Builtin::async_load);
    const Value type = c.Line(2).Call(Fn::ds_map_find_value, map, "event_type");
    // A type that is no text (or none) adds nothing to the line.
    Log("Event = " + type.Text());
    const Value pad = c.Line(3).Call(Fn::ds_map_find_value, map, "pad_index");
    Log("Pad = " + c.Call(Fn::string, pad).Text());
    c.Line(4);
    // Other types, such as a lost pad, end with the two log lines.
    if (type.Is("gamepad discovered")) {
        c.Line(5).Discard(Fn::gamepad_set_axis_deadzone, pad, 0.5);
        c.Line(6).Discard(Fn::gamepad_set_button_threshold, pad, 0.1);
    }
}

}  // namespace game
