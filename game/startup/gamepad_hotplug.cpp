/*
 * Applies one dead zone and button threshold to pads, at creation for the slot the instance reads
 * and later for pads reported by system events.
 */
#include "game/startup/gamepad_hotplug.h"

#include "runner/object/misc_builtins.h"

namespace game {

void DebugMessage(const Value& text) { Debug_ShowMessage(&text.Raw()); }

void GamepadSetUp(Code& c)
{
    // GamepadHotPlug does nothing while this is 0.
    c.Set(Instance::ligaDetectaControle, 1);
    c.Set(Instance::pad, c.Get(Builtin::os_type).Equals(0) ? 0 : 1);
    c.Discard(Fn::gamepad_set_axis_deadzone, c.Get(Instance::pad), kAxisDeadzone);
    c.Discard(Fn::gamepad_set_button_threshold, c.Get(Instance::pad), kButtonThreshold);
}

void GamepadHotPlug(Code& c)
{
    c.Line(1);
    if (!c.Get(Instance::ligaDetectaControle).IsTrue()) return;
    // async_load is filled only during the event, so the lookups must happen inside the handler.
    auto find = [&c](const char* key) { return c.Call(Fn::ds_map_find_value, c.Get(Builtin::async_load), key); };
    c.Line(2);
    const Value type = find("event_type");
    DebugMessage(std::string("Event = ") + type.Text());
    c.Line(3);
    DebugMessage(std::string("Pad = ") + c.Call(Fn::string, find("pad_index")).Text());
    c.Line(4);
    if (find("event_type").Is("gamepad discovered")) {
        // The slot the event names, which may differ from the instance's pad.
        const Value pad = find("pad_index");
        c.Discard(Fn::gamepad_set_axis_deadzone, pad, kAxisDeadzone);
        c.Discard(Fn::gamepad_set_button_threshold, pad, kButtonThreshold);
    }
}

}  // namespace game
