/*
 * Carries the game's calls and variable accesses to the runner, using values that own what they
 * hold. A call goes through Invoke, which turns the Fn into its link number and picks the built-in
 * or extension path; the result is then adopted into a Value or dropped through one shared slot.
 * The game's own variables get their id by adding their slot to VARIABLE_ID_BASE, while built-in
 * variables take theirs from a link entry. Calls and built-in accesses therefore need the runner
 * to have filled those entries first.
 */
#include "game/link/game_code.h"

#include <cmath>

#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/script/variable_registry.h"

namespace game {

namespace {

// The value every call whose result the game discards receives it into. It
// is released after each such call, so it holds nothing between calls; the
// program's exit releases whatever a call that never returned left in it.
struct DiscardedResult {
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    ~DiscardedResult() { RValue_Release(&value); }
};
DiscardedResult g_discarded;

RValue& Invoke(Fn function, CInstance* self, CInstance* other, RValue& result, Value* args, int argc)
{
    // The pointers lead into the caller's array, which must outlive the call. The templates in
    // Code check at compile time that argc fits here.
    RValue* pointers[Code::kMaxArguments];
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i].Raw();
    const int32_t number = FunctionNumber(function);
    if (IsExtensionFunction(function)) return VM_CallExtension(self, other, result, argc, number, pointers);
    return VM_CallBuiltin(self, other, result, argc, number, pointers);
}

// The default index of -1 becomes the runner's no-index marker, while 0 stays 0, so view 0 and
// alarm 0 are real elements.
int32_t ElementIndex(int32_t index) { return index < 0 ? ARRAY_INDEX_NONE : index; }

}  // namespace

StackTraceFrame* g_StackTraceHead = nullptr;

Value::Value(const char* text) : m_value(RValue_MakeKind(KIND_UNDEFINED)) { RValue_SetString(&m_value, text); }

Value Value::Of(const RValue& value)
{
    Value copy;
    RValue_Copy(&copy.m_value, &value);
    return copy;
}

Value Value::Adopt(RValue& value)
{
    Value taken;
    // No new reference is taken. Leaving the source undefined keeps two owners from releasing the
    // same string or array.
    taken.m_value = std::exchange(value, RValue_MakeKind(KIND_UNDEFINED));
    return taken;
}

Value& Value::operator=(const Value& other)
{
    // Without this test a self-assignment would release the value before copying it.
    if (this == &other) return *this;
    RValue_Release(&m_value);
    m_value = RValue_MakeKind(KIND_UNDEFINED);
    RValue_Copy(&m_value, &other.m_value);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept
{
    if (this == &other) return *this;
    RValue_Release(&m_value);
    m_value = std::exchange(other.m_value, RValue_MakeKind(KIND_UNDEFINED));
    return *this;
}

bool Value::IsNumber() const
{
    const uint32_t kind = Kind();
    return kind == KIND_NUMBER || kind == KIND_INT32 || kind == KIND_INT64 || kind == KIND_BOOL;
}

double Value::Real() const { return RValue_ToReal(&m_value); }

// The kind is tested first, so Real is not asked to convert a string or an unset value. With the
// tolerance, 3 equals 3.00000000001 but not 3.001.
bool Value::Equals(double number) const { return IsNumber() && std::fabs(Real() - number) <= kEpsilon; }

std::string Value::Text() const
{
    if (!IsString()) return std::string();
    const char* text = RValue_GetString(&m_value);
    return text != nullptr ? text : "";
}

Value GetGlobal(Global variable)
{
    Value value;
    Variable_GetGlobal(VARIABLE_ID_BASE + static_cast<int>(variable), ARRAY_INDEX_NONE, &value.Raw());
    return value;
}

void SetGlobal(Global variable, const Value& value)
{
    Variable_SetGlobal(VARIABLE_ID_BASE + static_cast<int>(variable), ARRAY_INDEX_NONE,
                       const_cast<RValue*>(&value.Raw()));
}

Value GetOn(CInstance* instance, Instance variable)
{
    Value value;
    Variable_GetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), ARRAY_INDEX_NONE, &value.Raw());
    return value;
}

void SetOn(CInstance* instance, Instance variable, const Value& value)
{
    Variable_SetValue(instance, VARIABLE_ID_BASE + static_cast<int>(variable), ARRAY_INDEX_NONE,
                      const_cast<RValue*>(&value.Raw()));
}

Value Code::Get(Instance variable) const { return GetOn(m_self, variable); }

void Code::Set(Instance variable, const Value& value) { SetOn(m_self, variable, value); }

Value Code::Get(Builtin variable, int32_t index) const
{
    Value value;
    Variable_GetValue(m_self, BuiltinVariableId(variable), ElementIndex(index), &value.Raw());
    return value;
}

void Code::Set(Builtin variable, const Value& value, int32_t index)
{
    Variable_SetValue(m_self, BuiltinVariableId(variable), ElementIndex(index), const_cast<RValue*>(&value.Raw()));
}

Value Code::CallWith(Fn function, Value* args, int argc)
{
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    Invoke(function, m_self, m_other, result, args, argc);
    return Value::Adopt(result);
}

void Code::DiscardWith(Fn function, Value* args, int argc)
{
    Invoke(function, m_self, m_other, g_discarded.value, args, argc);
    RValue_Release(&g_discarded.value);
    // The next discarded call and the destructor at exit both use this value again, so it must not
    // keep what was just released.
    g_discarded.value = RValue_MakeKind(KIND_UNDEFINED);
}

}  // namespace game
