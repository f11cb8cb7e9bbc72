/*
 * Lets native code call the runner's random built-ins and a few instance and room functions with
 * plain C++ types. The two draws build runner arguments, call the built-in and hand its result to
 * a Value, which converts it to a double.
 */
#include "game/screen/ambience.h"

#include <vector>

#include "runner/object/instance.h"
#include "runner/object/instance_operations.h"
#include "runner/script/math_builtins.h"

namespace game::ambience {

double IRandom(double n)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    RValue argument = RValue_MakeReal(n);
    F_IRandom(result, nullptr, nullptr, 1, &argument);
    return Value::Adopt(result).Real();
}

double Choose(std::initializer_list<double> values)
{
    // The built-in takes its arguments as one contiguous array with a count, which the vector
    // supplies.
    std::vector<RValue> arguments;
    arguments.reserve(values.size());
    for (const double v : values) arguments.push_back(RValue_MakeReal(v));
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    F_Choose(result, nullptr, nullptr, static_cast<int>(arguments.size()), arguments.data());
    return Value::Adopt(result).Real();
}

void Randomize(Code& c) { c.Discard(Fn::randomize); }

void DestroySelf(Code& c) { Instance_DestroyTarget(c.Self(), c.Other(), c.Self()->m_id, true); }

std::string RoomName(Code& c) { return c.Call(Fn::room_get_name, c.Get(Builtin::room)).Text(); }

}  // namespace game::ambience
