#include "game/menus/menu_machine.h"

#include <algorithm>
#include <cmath>

#include "game/startup/gamepad_hotplug.h"
#include "runner/object/instance_operations.h"
#include "runner/object/variable_access.h"
#include "runner/script/variable_registry.h"

namespace game::menu {

namespace {

constexpr double kVkLeft = 37, kVkRight = 39, kKeyA = 65, kKeyD = 68, kVkEnter = 13, kVkSpace = 32;
constexpr double kGpPadL = 32783, kGpPadR = 32784, kGpFace1 = 32769, kGpStart = 32778, kGpAxisLH = 32785,
                 kGpAxisLV = 32786;

struct Latch {
    Instance move;
    Instance held;
    double axis;
    int sign;
};

const Latch kLatches[] = {
    {Instance::moveAnalogicoEsquerda, Instance::apertaAnalogicoEsquerda, kGpAxisLH, -1},
    {Instance::moveAnalogicoDireita, Instance::apertaAnalogicoDireita, kGpAxisLH, 1},
    {Instance::moveAnalogicoCima, Instance::apertaAnalogicoCima, kGpAxisLV, -1},
    {Instance::moveAnalogicoBaixo, Instance::apertaAnalogicoBaixo, kGpAxisLV, 1},
};

int VariableId(Instance variable) { return VARIABLE_ID_BASE + static_cast<int>(variable); }

double Pressed(Code& c, double key) { return c.Call(Fn::keyboard_check_pressed, key).Real(); }
double PadPressed(Code& c, double button)
{
    return c.Call(Fn::gamepad_button_check_pressed, c.Get(Instance::pad), button).Real();
}

int Direction(Code& c, double key, double letter, double button, Instance latch)
{
    const double most = std::max({Pressed(c, key), Pressed(c, letter), PadPressed(c, button), c.Get(latch).Real()});
    return most > 0.5 ? 1 : 0;
}

}  // namespace

Value GetAt(const Code& c, Instance variable, int index)
{
    Value value;
    Variable_GetValue(c.Self(), VariableId(variable), index, &value.Raw());
    return value;
}

void SetAt(Code& c, Instance variable, int index, const Value& value)
{
    Variable_SetValue(c.Self(), VariableId(variable), index, const_cast<RValue*>(&value.Raw()));
}

void SetUp(Code& c, double space)
{
    c.Set(Instance::space, space);
    c.Set(Instance::mpos, 0);
    GamepadSetUp(c);
    for (const Latch& latch : kLatches) {
        c.Set(latch.move, 0);
        c.Set(latch.held, 0);
    }
}

void StickLatches(Code& c)
{
    for (const Latch& latch : kLatches) {
        const double value = c.Call(Fn::gamepad_axis_value, c.Get(Instance::pad), latch.axis).Real();
        const bool pushed = latch.sign < 0 ? value < -kEpsilon : value > kEpsilon;
        if (pushed) {
            if (!c.Get(latch.held).IsTrue()) {
                c.Set(latch.move, 1);
                c.Set(latch.held, 1);
            } else {
                c.Set(latch.move, 0);
            }
        } else {
            c.Set(latch.move, 0);
            c.Set(latch.held, 0);
        }
    }
}

int HorizontalStep(Code& c)
{
    return Direction(c, kVkRight, kKeyD, kGpPadR, Instance::moveAnalogicoDireita) -
        Direction(c, kVkLeft, kKeyA, kGpPadL, Instance::moveAnalogicoEsquerda);
}

void ParkPointer(Code& c)
{
    c.Discard(Fn::window_mouse_set, c.Get(Builtin::view_wport, 0), c.Get(Builtin::view_hport, 0));
}

void MoveCursor(Code& c, int step, int count)
{
    if (step == 0) return;
    double mpos = c.Get(Instance::mpos).Real() + step;
    if (mpos < -kEpsilon) mpos = count - 1;
    if (mpos > count - 1 + kEpsilon) mpos = 0;
    c.Set(Instance::mpos, mpos);
}

bool AcceptPressed(Code& c)
{
    const double accept =
        std::max({Pressed(c, kVkEnter), Pressed(c, kVkSpace), PadPressed(c, kGpFace1), PadPressed(c, kGpStart)});
    return std::fabs(accept - 1) <= kEpsilon;
}

void PointerSelection(Code& c, int count, bool clicked, const std::function<void()>& action)
{
    const float x = static_cast<float>(c.Get(Builtin::mouse_x).Real());
    const float y = static_cast<float>(c.Get(Builtin::mouse_y).Real());
    auto under = [&](int k) {
        return Instance_PositionMeeting(c.Self(), c.Other(), x, y,
                                        static_cast<int32_t>(GetAt(c, Instance::botao, k).Real()));
    };
    if (clicked) {
        for (int k = 0; k < count; ++k) {
            if (!under(k)) continue;
            c.Set(Instance::mpos, k);
            action();
        }
    }
    for (int k = 0; k < count; ++k) {
        if (under(k)) c.Set(Instance::mpos, k);
    }
}

}  // namespace game::menu
