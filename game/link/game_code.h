#pragma once
// What the game's compiled functions are written with: an owned script value,
// the function's frame in the stack-trace chain, and calls and variable
// accesses by number. Nothing here looks a name up: a built-in is called
// through its link entry's number, a built-in variable through its entry's
// id, and the game's own variables are slots (variable::Global and
// variable::Instance, generated from the manifest).
//
// A function opens with a Code object, which links its frame under its
// code-table name and holds self and other:
//
//     void Example_Create(CInstance* self, CInstance* other)
//     {
//         Code c(code::cvl_Object_oExample_Create_0, self, other);
//         c.Set(Instance::fade, 1);
//         if (c.Global(Global::limpaTextura).IsTrue()) c.Discard(Fn::draw_texture_flush);
//     }

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "game/link/references.h"
#include "gamedata/game_assets.h"
#include "runner/object/compiled_game_link.h"
#include "runner/script/value.h"

class CInstance;

namespace game {

namespace code = game_assets::code;
using Global = game_assets::variable::Global;
using Instance = game_assets::variable::Instance;

// The comparison tolerance of the game's numbers.
inline constexpr double kEpsilon = 1e-10;

// A script value that owns what it holds.
class Value {
public:
    Value() : m_value(RValue_MakeKind(KIND_UNDEFINED)) { }
    Value(double number) : m_value(RValue_MakeReal(number)) { }
    Value(int number) : m_value(RValue_MakeReal(number)) { }
    Value(const char* text);
    Value(const std::string& text) : Value(text.c_str()) { }
    // A copy of the value (a new reference to a string or array).
    static Value Of(const RValue& value);
    // Takes over what the value holds; the source is left undefined.
    static Value Adopt(RValue& value);
    Value(const Value& other) : Value() { *this = other; }
    Value(Value&& other) noexcept : m_value(std::exchange(other.m_value, RValue_MakeKind(KIND_UNDEFINED))) { }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() { RValue_Release(&m_value); }

    RValue& Raw() { return m_value; }
    const RValue& Raw() const { return m_value; }
    uint32_t Kind() const { return RValue_Kind(m_value); }
    bool IsNumber() const;
    bool IsString() const { return Kind() == KIND_STRING; }

    // As a number (an unset value is a runtime error, as in any script).
    double Real() const;
    // True when above 0.5 as a number.
    bool IsTrue() const { return Real() > 0.5; }
    // Equal to the number within the tolerance; a value of no number kind
    // equals no number.
    bool Equals(double number) const;
    // The text of a string value; "" for any other kind.
    std::string Text() const;
    // Exactly this text (a value of another kind matches no text).
    bool Is(const char* text) const { return IsString() && Text() == text; }

private:
    RValue m_value;
};

// The head of the game's stack-trace chain (the link's cell).
extern StackTraceFrame* g_StackTraceHead;

// A compiled function's frame, linked under its code-table name while the
// function runs.
class Frame {
public:
    explicit Frame(int codeIndex) : m_frame{g_StackTraceHead, code::kNames[codeIndex], 0}
    {
        g_StackTraceHead = &m_frame;
    }
    ~Frame() { g_StackTraceHead = m_frame.previous; }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
    // The source line now running, for error reports.
    void Line(int32_t line) { m_frame.line = line; }

private:
    StackTraceFrame m_frame;
};

// A global variable's value (a copy) and its assignment.
Value GetGlobal(Global variable);
void SetGlobal(Global variable, const Value& value);

// Self, other and the frame of a running compiled function.
class Code {
public:
    static constexpr int kMaxArguments = 16;

    Code(int codeIndex, CInstance* self, CInstance* other) : m_frame(codeIndex), m_self(self), m_other(other) { }

    CInstance* Self() const { return m_self; }
    CInstance* Other() const { return m_other; }
    Code& Line(int32_t line)
    {
        m_frame.Line(line);
        return *this;
    }

    // A built-in (or, for the analytics functions, an extension function)
    // by its link number, with self and other as the callers.
    template <typename... Args>
    Value Call(Fn function, const Args&... args)
    {
        static_assert(sizeof...(Args) <= kMaxArguments);
        std::array<Value, sizeof...(Args)> values{Value(args)...};
        return CallWith(function, values.data(), static_cast<int>(values.size()));
    }
    // The same, its result received into the discarded-result value and
    // released at once.
    template <typename... Args>
    void Discard(Fn function, const Args&... args)
    {
        static_assert(sizeof...(Args) <= kMaxArguments);
        std::array<Value, sizeof...(Args)> values{Value(args)...};
        DiscardWith(function, values.data(), static_cast<int>(values.size()));
    }

    // The game's variables of self, and of global (GetGlobal above).
    Value Get(Instance variable) const;
    void Set(Instance variable, const Value& value);
    Value Global(game::Global variable) const { return GetGlobal(variable); }
    void Set(game::Global variable, const Value& value) { SetGlobal(variable, value); }
    // A built-in variable of self, an element of an array one when index >= 0.
    Value Get(Builtin variable, int32_t index = -1) const;
    void Set(Builtin variable, const Value& value, int32_t index = -1);

private:
    Value CallWith(Fn function, Value* args, int argc);
    void DiscardWith(Fn function, Value* args, int argc);

    Frame m_frame;
    CInstance* m_self;
    CInstance* m_other;
};

// The game's variables of another instance (an instance the caller holds).
Value GetOn(CInstance* instance, Instance variable);
void SetOn(CInstance* instance, Instance variable, const Value& value);

// ---- the small tests the game's code is written with ----

// A value is true when it holds a number above 0.5; a value of no number
// kind is false.
inline bool True(const Value& value) { return value.IsNumber() && value.IsTrue(); }
inline bool True(const Code& c, Instance variable) { return True(c.Get(variable)); }
inline bool True(const Code& c, game::Global variable) { return True(c.Global(variable)); }

// Numbers compare within the tolerance.
inline bool Less(double a, double b) { return b - a > kEpsilon; }
inline bool Greater(double a, double b) { return a - b > kEpsilon; }
inline bool Same(double a, double b) { return std::fabs(a - b) <= kEpsilon; }
inline bool AtLeast(double a, double b) { return a - b >= -kEpsilon; }

// sign(v): -1, 0 or 1.
inline double Sign(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

// A variable of self as a number (an element of a built-in array when
// index >= 0), and view 0's element of a view built-in.
inline double Real(const Code& c, Instance variable) { return c.Get(variable).Real(); }
inline double Real(const Code& c, Builtin variable, int32_t index = -1) { return c.Get(variable, index).Real(); }
inline double View(const Code& c, Builtin variable) { return c.Get(variable, 0).Real(); }
// Steps a second.
inline double RoomSpeed(const Code& c) { return c.Get(Builtin::room_speed).Real(); }

// Self's alarm set to a number of steps.
inline void SetAlarm(Code& c, int alarm, double steps) { c.Set(Builtin::alarm, steps, alarm); }

// Self's position.
inline double X(const Code& c) { return c.Get(Builtin::x).Real(); }
inline double Y(const Code& c) { return c.Get(Builtin::y).Real(); }

// place_meeting(x, y, object) of self.
inline bool Meeting(Code& c, double x, double y, int object)
{
    return c.Call(Fn::place_meeting, x, y, object).IsTrue();
}

}  // namespace game
