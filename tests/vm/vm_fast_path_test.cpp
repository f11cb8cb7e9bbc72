// The run loop's inline cases against the general handlers: every operator
// the loop computes itself (add, sub, mul, div, rem, mod and the six
// comparisons over int32 items, double items and variable items) runs once
// through a whole program and once through its handler on the same operands,
// and both must leave the same bits or report the same error. The operand
// table holds the values that decide the inline cases: NaN, both zeros,
// infinities, integral and fractional values, 2^53, int32 and int64 edges,
// and the value kinds that must go the general way (text, undefined, int64,
// bool).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "runner/core/message_pump.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/vm/vm_call.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/variable_access.h"
#include "runner/script/game_math.h"
#include "runner/script/object_base.h"
#include "runner/vm/vm_decoded.h"
#include "tests/support/ending_error_capture.h"
#include "tests/vm/vm_test_support.h"

namespace {

// A fatal report asks the game to quit. Each run here stands for a game of
// its own, so the request is taken back as the ended game's main loop would;
// left pending, a later run's branches would take it and end early.
void TakeBackTheQuit()
{
    while (Platform_PumpEvents()) {
    }
    Runner_QuitTaken();
    g_QuitRequested = false;
}

struct Operand {
    uint32_t type;  // int32 item, double item or variable item
    int32_t i = 0;
    double d = 0;
    RValue v{};
};

RValue TextValue(const char* s)
{
    RValue v = RValue_MakeKind(KIND_STRING);
    v.pRefString = new SharedString(s);
    return v;
}

std::vector<Operand> Operands(uint32_t type)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> reals = {0.0,  -0.0, 1.0,  -1.0, 7.0,   -7.0,  14.0,      -21.0, 2.5,
                                       -2.5, 1e-11, nan, inf,  -inf,  9007199254740992.0, -9007199254740991.0,
                                       9.3e18, 30000000.0, 0.5, 1e300};
    const std::vector<int32_t> ints = {0, 1, -1, 7, -7, 3, std::numeric_limits<int32_t>::max(),
                                       std::numeric_limits<int32_t>::min()};
    std::vector<Operand> out;
    if (type == VM_TYPE_INT32) {
        for (int32_t n : ints) out.push_back({type, n});
    } else if (type == VM_TYPE_DOUBLE) {
        for (double d : reals) out.push_back({type, 0, d});
    } else {
        for (double d : reals) out.push_back({type, 0, 0, RValue_MakeReal(d)});
        out.push_back({type, 0, 0, TextValue("12")});
        out.push_back({type, 0, 0, RValue_MakeKind(KIND_UNDEFINED)});
        out.push_back({type, 0, 0, RValue_MakeInt64(std::numeric_limits<int64_t>::max())});
        out.push_back({type, 0, 0, RValue_MakeInt64(std::numeric_limits<int64_t>::min())});
        out.push_back({type, 0, 0, RValue_MakeInt32(-7)});
        out.push_back({type, 0, 0, RValue_MakeReal(1.0, KIND_BOOL)});
        out.push_back({type, 0, 0, RValue_MakeReal(0.0, KIND_BOOL)});
    }
    return out;
}

// A run ended by an error abandons its stack, and the references the stack
// held with it (the game ends there); the test owns its texts again.
void TakeBack(const Operand& op)
{
    if (RValue_Kind(op.v) == KIND_STRING && op.v.pRefString != nullptr) op.v.pRefString->m_refCount = 1;
}

void Release(std::vector<Operand>& operands)
{
    for (Operand& op : operands) RValue_Release(&op.v);
}

std::string Describe(const Operand& op)
{
    if (op.type == VM_TYPE_INT32) return "int32 " + std::to_string(op.i);
    if (op.type == VM_TYPE_DOUBLE) return "double " + std::to_string(op.d);
    if (RValue_Kind(op.v) == KIND_STRING) return "text value";
    return "value of kind " + std::to_string(RValue_Kind(op.v)) + " " + std::to_string(op.v.val);
}

// The conversion that turns an operator's result into a value: the run
// hands back the top of its stack as one.
uint32_t ResultType(uint32_t opcode, uint32_t right, uint32_t left)
{
    if (opcode == OP_SET) return VM_TYPE_BOOL;
    if (right == VM_TYPE_VARIABLE || left == VM_TYPE_VARIABLE) return VM_TYPE_VARIABLE;
    return (right == VM_TYPE_INT32 && left == VM_TYPE_INT32) ? VM_TYPE_INT32 : VM_TYPE_DOUBLE;
}

struct Outcome {
    std::optional<std::string> error;
    uint8_t bits[16] = {};  // a text's record pointer zeroed, its text kept
    std::string text;
};

void Keep(Outcome& out, RValue& result)
{
    RValue bits = result;
    if (RValue_Kind(result) == KIND_STRING) {
        out.text = result.pRefString != nullptr ? result.pRefString->m_text : "<null>";
        bits.v64 = 0;
    }
    std::memcpy(out.bits, &bits, 16);
    RValue_Release(&result);
}

// Through a program: the operands come from typed constant pushes or from
// the arguments (left is argument 0, right argument 1).
Outcome ThroughProgram(uint32_t word, const Operand& left, const Operand& right, uint32_t resultType)
{
    BytecodeBuilder b;
    for (const auto& [op, argument] : {std::pair{&left, 0}, std::pair{&right, 1}}) {
        if (op->type == VM_TYPE_INT32) b.PushConstInt32(op->i);
        else if (op->type == VM_TYPE_DOUBLE) b.PushDouble(op->d);
        else b.PushVariable(-13, argument);
    }
    b.Word(word);
    if (resultType != VM_TYPE_VARIABLE) b.Op(OP_CONV, resultType, VM_TYPE_VARIABLE);
    BytecodeProgram program(b.Bytes());
    Outcome out;
    EndingErrorCapture capture;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    if (auto e = capture.Run([&] { result = program.Run(nullptr, nullptr, {left.v, right.v}); })) out.error = e->what();
    Keep(out, result);
    return out;
}

// Through the handlers alone, on the same operands.
Outcome ThroughHandler(uint32_t word, const Operand& left, const Operand& right, uint32_t resultType)
{
    StackHarness stack;
    for (const Operand* op : {&left, &right}) {
        if (op->type == VM_TYPE_INT32) {
            stack.Push(op->i);
        } else if (op->type == VM_TYPE_DOUBLE) {
            stack.Push(op->d);
        } else {
            RValue copy = RValue_MakeKind(KIND_UNDEFINED);
            RValue_Copy(&copy, &op->v);
            stack.PushValue(copy);
        }
    }
    Outcome out;
    EndingErrorCapture capture;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    if (auto e = capture.Run([&] {
            stack.Run(word);
            if (resultType != VM_TYPE_VARIABLE) stack.Run(MakeWord(OP_CONV, resultType, VM_TYPE_VARIABLE));
            result = stack.Top<RValue>();
        })) {
        out.error = e->what();
        return out;
    }
    Keep(out, result);
    return out;
}

TEST(VmFastPath, OperatorsGiveTheGeneralResultsBitForBit)
{
    const uint32_t types[] = {VM_TYPE_INT32, VM_TYPE_DOUBLE, VM_TYPE_VARIABLE};
    struct Operator {
        uint32_t opcode;
        uint32_t variant;
    };
    const Operator operators[] = {{OP_ADD, 0}, {OP_SUB, 0}, {OP_MUL, 0}, {OP_DIV, 0}, {OP_REM, 0}, {OP_MOD, 0},
                                  {OP_SET, 1}, {OP_SET, 2}, {OP_SET, 3}, {OP_SET, 4}, {OP_SET, 5}, {OP_SET, 6}};
    int compared = 0, errors = 0;
    for (uint32_t rightType : types) {
        for (uint32_t leftType : types) {
            std::vector<Operand> lefts = Operands(leftType);
            std::vector<Operand> rights = Operands(rightType);
            for (const Operator& op : operators) {
                const uint32_t word = MakeWord(op.opcode, rightType, leftType, op.variant << 8);
                const uint32_t resultType = ResultType(op.opcode, rightType, leftType);
                for (const Operand& l : lefts) {
                    for (const Operand& r : rights) {
                        const Outcome fast = ThroughProgram(word, l, r, resultType);
                        const Outcome general = ThroughHandler(word, l, r, resultType);
                        const std::string what = std::string(VM_ListingName(word)) + " variant " +
                                                 std::to_string(op.variant) + ": " + Describe(l) + " with " +
                                                 Describe(r);
                        ASSERT_EQ(fast.error.has_value(), general.error.has_value()) << what;
                        if (fast.error) {
                            TakeBack(l);
                            TakeBack(r);
                            EXPECT_EQ(*fast.error, *general.error) << what;
                            ++errors;
                        } else {
                            EXPECT_EQ(std::memcmp(fast.bits, general.bits, 16), 0) << what;
                            EXPECT_EQ(fast.text, general.text) << what;
                        }
                        ++compared;
                    }
                }
            }
            Release(lefts);
            Release(rights);
        }
    }
    EXPECT_GT(errors, 0) << "the table reaches the reported cases";
    EXPECT_GT(compared - errors, 10000);
}

TEST(VmFastPath, IntegralRemainderIsFmodBitForBit)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,  -0.0, 1.0,  -1.0, 6.0,  -6.0, 7.0, -7.0, 49.0, -49.0, 3.5, -3.5, 1e-300,
                             9007199254740991.0, -9007199254740991.0, 9007199254740992.0, 1e300, inf, -inf,
                             std::numeric_limits<double>::quiet_NaN(), 4611686018427387904.0, -3.0, 1e15 + 1,
                             2147483647.0, 2147483648.0, -2147483648.0, -2147483649.0, 65536.0};
    for (double a : values) {
        for (double b : values) {
            if (b == 0) continue;
            const double want = std::fmod(a, b);
            const double got = VM_IntegralFmod(a, b);
            EXPECT_EQ(std::signbit(want), std::signbit(got)) << a << " mod " << b;
            if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << a << " mod " << b;
            else EXPECT_EQ(want, got) << a << " mod " << b;
            if (const uint64_t m = VM_ModMultiplier(b); m != 0) {
                const double multiplied = VM_FmodByMultiplier(a, b, m);
                EXPECT_EQ(std::signbit(want), std::signbit(multiplied)) << a << " mod " << b << " by multiplier";
                if (std::isnan(want)) EXPECT_TRUE(std::isnan(multiplied)) << a << " mod " << b;
                else EXPECT_EQ(want, multiplied) << a << " mod " << b << " by multiplier";
            }
        }
    }
}

// The multiplier's remainder over whole ranges of int32 dividends, every
// small divisor and the divisors at the ends of its range, both signs.
TEST(VmFastPath, RemainderByMultiplierIsFmodOverInt32)
{
    EXPECT_EQ(VM_ModMultiplier(1), 0u) << "1 divides without a multiplier";
    EXPECT_EQ(VM_ModMultiplier(2.5), 0u);
    EXPECT_EQ(VM_ModMultiplier(2147483648.0), 0u);
    EXPECT_EQ(VM_ModMultiplier(std::numeric_limits<double>::quiet_NaN()), 0u);
    std::vector<double> divisors;
    for (int b = 2; b <= 300; ++b) divisors.insert(divisors.end(), {double(b), -double(b)});
    for (double b : {65535.0, 65536.0, 65537.0, 1e9 + 7, 2147483646.0, 2147483647.0}) {
        divisors.insert(divisors.end(), {b, -b});
    }
    std::vector<double> dividends;
    for (int a = -3000; a <= 3000; ++a) dividends.push_back(a);
    for (int64_t a : {int64_t{INT32_MIN}, int64_t{INT32_MIN} + 1, int64_t{INT32_MAX}, int64_t{INT32_MAX} - 1,
                      int64_t{1} << 30, -(int64_t{1} << 30), int64_t{1000000007}, int64_t{-999999999}}) {
        dividends.push_back(static_cast<double>(a));
    }
    dividends.push_back(-0.0);
    // No int32: fractions (whose truncation is one) and magnitudes past 2^31.
    for (double a : {0.5, 2.5, 7.75, 1e-300, 2147483647.5, 2147483648.0, 3e9 + 0.5, 1e300}) {
        dividends.insert(dividends.end(), {a, -a});
    }
    int64_t mismatches = 0;
    for (double b : divisors) {
        const uint64_t m = VM_ModMultiplier(b);
        ASSERT_NE(m, 0u) << b;
        for (double a : dividends) {
            const double want = std::fmod(a, b);
            const double got = VM_FmodByMultiplier(a, b, m);
            if (want != got || std::signbit(want) != std::signbit(got)) {
                if (++mismatches <= 5) ADD_FAILURE() << a << " mod " << b << ": " << got << ", not " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Locals and arguments read inline only while they hold plain numbers: a
// local that becomes a text, an argument the call did not pass and a local
// that was never set all take the general way, with its results and report.
TEST(VmFastPath, LocalsAndArgumentsOfOtherKindsTakeTheGeneralWay)
{
    BytecodeProgram numbers(R"(
        push.d 5
        conv.d.v
        pop.v.v -7 100000
        push.v -7 100000
        push.v -7 100000
        add.v.v
        pop.v.v -7 100001
        push.v -7 100001
        push.v -13 0
        mul.v.v
        ret.v
    )");
    RValue text = TextValue("ab");
    RValue result = numbers.Run(nullptr, nullptr, {RValue_MakeReal(3)});
    EXPECT_EQ(result.kind, KIND_NUMBER);
    EXPECT_EQ(result.val, 30.0);

    // The same local holds a number, then a text: the store and the read
    // after it keep the text's reference counted.
    BytecodeProgram mixed(R"(
        push.d 5
        conv.d.v
        pop.v.v -7 100000
        push.v -13 0
        pop.v.v -7 100000
        push.v -7 100000
        push.v -7 100000
        add.v.v
        ret.v
    )");
    result = mixed.Run(nullptr, nullptr, {text});
    ASSERT_EQ(RValue_Kind(result), KIND_STRING);
    EXPECT_STREQ(result.pRefString->m_text, "abab");
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "every copy the run took was released";
    RValue_Release(&result);
    RValue_Release(&text);

    EndingErrorCapture capture;
    BytecodeProgram unset("push.v -7 100002\nret.v");
    auto e = capture.Run([&] { unset.Run(); });
    ASSERT_TRUE(e.has_value());
    EXPECT_NE(std::string(e->what()).find("not set before reading it"), std::string::npos) << e->what();
}

// The joined runs (local, constant, operator; the same then a store into a
// local; an operator on values then a store; local, constant, comparison,
// branch) against the same instructions with the local read replaced by an
// argument read through instance code -13, which never joins. The built-in
// argument0 joins as a local does.
TEST(VmFastPath, JoinedRunsGiveTheResultsOfTheirInstructions)
{
    struct Tail {
        std::string text;
        std::string name;
        bool compares = false;
    };
    // {A} is the operand read: push.v -7 100000 (joined) or push.v -13 0;
    // {S} a local stored into: 100001 (joined) or one above the locals the
    // loop reads inline.
    std::vector<Tail> tails = {
        {"{A}\npush.i 7\nmod.i.v\nret.v", "mod by an int32"},
        {"{A}\npush.i -3\nrem.i.v\nret.v", "rem by an int32"},
        {"{A}\npush.d -3\nmod.d.v\nret.v", "mod by an integral double"},
        {"{A}\npush.d 0.75\nmod.d.v\nret.v", "mod by a fraction"},
        {"{A}\npush.d 2.5\nsub.d.v\nret.v", "sub of a double"},
        {"{A}\npush.i 0\ndiv.i.v\nret.v", "div by zero"},
        {"{A}\npush.i 1\nadd.i.v\npop.v.v -7 {S}\npush.v -7 {S}\nret.v", "add then store"},
    };
    for (const char* op : {"add", "sub", "mul", "div", "rem", "mod"}) {
        tails.push_back({std::string("{A}\n{A}\n") + op + ".v.v\npop.v.v -7 {S}\npush.v -7 {S}\nret.v",
                         std::string(op) + " of values then store"});
    }
    // x = a op (b op constant), every operator outside and inside.
    for (const char* outer : {"add", "sub", "mul", "div", "rem", "mod"}) {
        for (const char* inner : {"add.i", "sub.d", "mul.i", "div.i", "rem.i", "mod.i"}) {
            const std::string constant = inner[4] == 'd' ? "push.d -2.5\n" : "push.i 7\n";
            tails.push_back({"{A}\n{A}\n" + constant + inner + ".v\n" + outer +
                                 ".v.v\npop.v.v -7 {S}\npush.v -7 {S}\nret.v",
                             std::string(outer) + " of a value and " + inner + " then store"});
        }
    }
    // y op (b op constant) for a y computed before, then returned or stored.
    for (const char* outer : {"add", "sub", "mul", "div", "rem", "mod"}) {
        tails.push_back({std::string("{A}\npush.i 2\nmul.i.v\n{A}\npush.i 7\nmod.i.v\n") + outer + ".v.v\nret.v",
                         std::string(outer) + " of a computed value and mod.i"});
        tails.push_back({std::string("{A}\npush.d 0.5\nadd.d.v\n{A}\npush.d -2.5\nsub.d.v\n") + outer +
                             ".v.v\npop.v.v -7 {S}\npush.v -7 {S}\nret.v",
                         std::string(outer) + " of a computed value and sub.d then store"});
    }
    // Every comparison and both branches, against an int32 and a double.
    for (const char* kind : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* constant : {"push.i 3\nset.i.v", "push.d 3.5\nset.d.v"}) {
                tails.push_back({std::string("{A}\n") + constant + " " + kind + "\n" + branch +
                                     " yes\npush.d 1\nconv.d.v\nret.v\nyes:\npush.d 2\nconv.d.v\nret.v",
                                 std::string(kind) + " " + branch + " " + constant, true});
            }
        }
    }
    // A local against another local (slot 100002, holding 3.5 or 3), the
    // operand on either side: two pushes of locals, set.v.v, a branch.
    for (const char* kind : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* bound : {"push.d 3.5\nconv.d.v", "push.i 3\nconv.i.v"}) {
                for (const char* pair : {"{A}\npush.v -7 100002", "push.v -7 100002\n{A}"}) {
                    tails.push_back({std::string(bound) + "\npop.v.v -7 100002\n" + pair + "\nset.v.v " + kind + "\n" +
                                         branch + " yes\npush.d 1\nconv.d.v\nret.v\nyes:\npush.d 2\nconv.d.v\nret.v",
                                     std::string(kind) + " " + branch + " of two locals " + pair + " " + bound, true});
                }
            }
        }
    }
    std::vector<Operand> values = Operands(VM_TYPE_VARIABLE);
    const auto expand = [](std::string text, const std::string& read, bool joined) {
        for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}")) text.replace(at, 3, read);
        const std::string store = std::to_string(100000 + (joined ? 1 : VM_CACHED_LOCALS + 1));
        for (size_t at = text.find("{S}"); at != std::string::npos; at = text.find("{S}")) text.replace(at, 3, store);
        return text;
    };
    const auto run = [](const std::string& text, const RValue& argument) {
        BytecodeProgram program(text);
        Outcome out;
        EndingErrorCapture capture;
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        if (auto e = capture.Run([&] { result = program.Run(nullptr, nullptr, {argument}); })) {
            out.error = e->what();
            TakeBackTheQuit();
        }
        Keep(out, result);
        return out;
    };
    if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
    const std::string argument0 = "push.v -1 " + std::to_string(Variable_BuiltIn_Find("argument0"));
    const double defaultEpsilon = g_MathEpsilon;
    for (const Tail& tail : tails) {
        const std::string joined = "push.v -13 0\npop.v.v -7 100000\n" + expand(tail.text, "push.v -7 100000", true);
        const std::string byBuiltin = "push.v -13 0\npop.v.v -7 100000\n" + expand(tail.text, argument0, true);
        const std::string apart = "push.v -13 0\npop.v.v -7 100000\n" + expand(tail.text, "push.v -13 0", false);
        // Comparisons also under the epsilons a game may set: none, a
        // negative one and NaN.
        std::vector<double> epsilons = {defaultEpsilon};
        if (tail.compares) epsilons.insert(epsilons.end(), {0.0, 0.5, -2.0, std::nan("")});
        for (double epsilon : epsilons) {
            g_MathEpsilon = epsilon;
            for (const Operand& value : values) {
                const Outcome a = run(joined, value.v);
                const Outcome b = run(apart, value.v);
                const Outcome c = run(byBuiltin, value.v);
                const std::string what = tail.name + " with " + Describe(value) + " epsilon " + std::to_string(epsilon);
                ASSERT_EQ(a.error.has_value(), b.error.has_value()) << what;
                ASSERT_EQ(c.error.has_value(), b.error.has_value()) << what << " (argument0)";
                if (a.error) {
                    EXPECT_EQ(*a.error, *b.error) << what;
                    EXPECT_EQ(*c.error, *b.error) << what << " (argument0)";
                    TakeBack(value);
                } else {
                    EXPECT_TRUE(std::memcmp(a.bits, b.bits, 16) == 0 && a.text == b.text) << what;
                    EXPECT_TRUE(std::memcmp(c.bits, b.bits, 16) == 0 && c.text == b.text) << what << " (argument0)";
                }
            }
        }
    }
    g_MathEpsilon = defaultEpsilon;
    Release(values);
}

// A joined run counts its instructions one by one: with any budget the run
// stops at the same instruction, with the same stores made, as the single
// instructions would.
TEST(VmFastPath, JoinedRunsSpendTheBudgetInstructionByInstruction)
{
    // i = 0; while (i < 100) i = i + 1  -- 3 instructions, then 9 a turn.
    BytecodeProgram program(R"(
        push.i 0
        conv.i.v
        pop.v.v -7 100000
    loop:
        push.v -7 100000
        push.i 100
        set.i.v lt
        bf done
        push.v -7 100000
        push.i 1
        add.i.v
        pop.v.v -7 100000
        b loop
    done:
    )");
    for (uint64_t budget = 0; budget < 120; ++budget) {
        ZBObjectBase* locals = VM_CreateLocals(4);
        EndingErrorCapture capture;
        VM_SetInstructionBudget(budget);
        auto e = capture.Run([&] {
            VM_ExecCode(program.Code(), nullptr, nullptr, nullptr, locals, 0, nullptr, nullptr);
        });
        VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
        ASSERT_TRUE(e.has_value()) << budget;
        EXPECT_STREQ(e->what(), "The instruction budget is spent");
        const RValue* i = locals->FindSlot(0);
        if (budget < 3) {
            EXPECT_TRUE(i == nullptr || RValue_Kind(*i) == KIND_UNSET) << budget;
        } else {
            ASSERT_NE(i, nullptr);
            const int64_t stores = budget >= 11 ? static_cast<int64_t>(budget - 11) / 9 + 1 : 0;
            EXPECT_EQ(i->val, static_cast<double>(stores)) << "budget " << budget;
        }
        ZBObjectBase_Free(locals);
    }
}


// The same for the longest run, x = x + i mod 7 (six instructions as one),
// for i mod 7 taken as an int32 index (four as one), and for x * 1 + i mod 7
// under a test through conv.v.d (the loop's branch back entering its test
// directly), and for the sum under a test of two locals, each against a twin
// whose locals sit above the slots the loop reads inline (so nothing joins):
// with every budget both stop at the same point with the same locals and
// report.
TEST(VmFastPath, LongerRunsSpendTheBudgetAsTheirInstructions)
{
    const std::string sumLoop = R"(
        push.i 0
        conv.i.v
        pop.v.v -7 {X}
        push.i 1
        conv.i.v
        pop.v.v -7 {I}
    loop:
        push.v -7 {I}
        push.i 20
        set.i.v le
        bf done
        push.v -7 {X}
        push.v -7 {I}
        push.i 7
        mod.i.v
        add.v.v
        pop.v.v -7 {X}
        push.v -7 {I}
        push.i 1
        add.i.v
        pop.v.v -7 {I}
        b loop
    done:
    )";
    const auto expand = [](std::string text, int32_t x, int32_t i) {
        for (size_t at = text.find("{X}"); at != std::string::npos; at = text.find("{X}")) {
            text.replace(at, 3, std::to_string(100000 + x));
        }
        for (size_t at = text.find("{I}"); at != std::string::npos; at = text.find("{I}")) {
            text.replace(at, 3, std::to_string(100000 + i));
        }
        for (size_t at = text.find("{N}"); at != std::string::npos; at = text.find("{N}")) {
            text.replace(at, 3, std::to_string(100000 + i + 1));
        }
        return text;
    };
    std::string indexLoop = sumLoop;
    const std::string mod = "mod.i.v\n";
    indexLoop.insert(indexLoop.find(mod) + mod.size(), "conv.v.i\nconv.i.v\n");
    // x = x * 1 + i mod 7 (the sum of a computed value and a constant run),
    // under a test that reads i through conv.v.d.
    std::string computedLoop = sumLoop;
    const std::string sumRead = "push.v -7 {X}\n        push.v -7 {I}\n";
    computedLoop.replace(computedLoop.find(sumRead), sumRead.size(),
                         "push.v -7 {X}\npush.i 1\nmul.i.v\npush.v -7 {I}\n");
    const std::string test = "push.i 20\n        set.i.v le\n";
    computedLoop.replace(computedLoop.find(test), test.size(), "conv.v.d\npush.d 20\nset.d.d le\n");
    // The same under a test of i against a local bound n (the slot after i).
    std::string boundLoop = sumLoop;
    boundLoop.replace(boundLoop.find(test), test.size(), "push.v -7 {N}\nset.v.v le\n");
    boundLoop.insert(0, "push.i 20\nconv.i.v\npop.v.v -7 {N}\n");
    struct Stop {
        std::string error;
        double x = -1, i = -1;
    };
    const auto run = [](BytecodeProgram& program, uint64_t budget, int32_t x, int32_t i) {
        ZBObjectBase* locals = VM_CreateLocals(VM_CACHED_LOCALS + 4);
        EndingErrorCapture capture;
        VM_SetInstructionBudget(budget);
        auto e = capture.Run([&] {
            VM_ExecCode(program.Code(), nullptr, nullptr, nullptr, locals, 0, nullptr, nullptr);
        });
        VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
        Stop stop;
        if (e) {
            stop.error = e->what();
            TakeBackTheQuit();
        }
        for (const auto& [slot, value] : {std::pair{x, &stop.x}, std::pair{i, &stop.i}}) {
            const RValue* cell = locals->FindSlot(slot);
            if (cell != nullptr && RValue_Kind(*cell) == KIND_NUMBER) *value = cell->val;
        }
        ZBObjectBase_Free(locals);
        return stop;
    };
    const std::pair<std::string, int> loops[] = {
        {sumLoop, 15}, {indexLoop, 17}, {computedLoop, 18}, {boundLoop, 16}};
    for (const auto& [loop, perTurn] : loops) {
        BytecodeProgram joined(expand(loop, 0, 1));
        BytecodeProgram apart(expand(loop, VM_CACHED_LOCALS + 1, VM_CACHED_LOCALS + 2));
        for (uint64_t budget = 0; budget < 20 * static_cast<uint64_t>(perTurn) + 12; ++budget) {
            const Stop a = run(joined, budget, 0, 1);
            const Stop b = run(apart, budget, VM_CACHED_LOCALS + 1, VM_CACHED_LOCALS + 2);
            EXPECT_EQ(a.error, b.error) << budget << " " << perTurn;
            EXPECT_EQ(a.x, b.x) << budget << " " << perTurn;
            EXPECT_EQ(a.i, b.i) << budget << " " << perTurn;
        }
        const Stop whole = run(joined, VM_UNLIMITED_INSTRUCTIONS, 0, 1);
        EXPECT_EQ(whole.error, "");
        EXPECT_EQ(whole.x, 63.0);
    }
}

// Loops of nothing but runs over kept cells -- the test (two locals either
// way round, a local against an int32 constant, one read through conv.v.d
// against a real), x = a + b mod 7 and x = b mod 7 in the body, and the step
// before the branch back -- run in their own small loop without a budget,
// the step, the branch and the test as one. Against a twin whose locals sit
// above the slots the loop keeps (so nothing joins), each leaves the same
// bits in every local, the same branch count past the 2047th, 2048th and
// 4096th branch (where the messages are pumped) and the same stop under a
// budget, with counters going up and down through negative remainders (-0
// among them), real steps, and the epsilons a game may set.
TEST(VmFastPath, LoopsOfCellRunsGiveTheGeneralLocalsAndCounts)
{
    struct Shape {
        std::string test;  // the loop's test and its branch to done
        std::string step;  // the step of i before the branch back
        int start;         // i's first value; the limit n follows from it
        int direction;     // 1: n = start + limit, -1: n = start - limit
        // Also run under the other epsilons a game may set: those under which
        // the loop still ends (a NaN one makes every comparison false).
        std::vector<double> epsilons;
    };
    const double nan = std::nan("");
    const std::vector<double> any = {0.0, 0.5, -2.0, nan};
    const std::vector<Shape> shapes = {
        {"push.v -7 {I}\npush.v -7 {N}\nset.v.v lt\nbf done", "push.i 1\nadd.i.v", 0, 1, any},
        {"push.v -7 {N}\npush.v -7 {I}\nset.v.v gt\nbf done", "push.i 1\nadd.i.v", -9, 1, any},
        {"push.v -7 {I}\npush.v -7 {N}\nset.v.v ge\nbt done", "push.i 1\nadd.i.v", 0, 1, {0.0, 0.5, -2.0}},
        {"push.v -7 {I}\npush.v -7 {N}\nset.v.v ne\nbf done", "push.i 1\nadd.i.v", 0, 1, {}},
        {"push.v -7 {I}\npush.v -7 {N}\nset.v.v gt\nbf done", "push.i 1\nsub.i.v", 0, -1, any},
        {"push.v -7 {I}\npush.v -7 {N}\nset.v.v le\nbf done", "push.d 0.5\nadd.d.v", 0, 1, any},
        {"push.v -7 {I}\npush.i {L}\nset.i.v lt\nbf done", "push.i 1\nadd.i.v", 0, 1, any},
        {"push.v -7 {I}\nconv.v.d\npush.d {L}\nset.d.d lt\nbf done", "push.i 1\nadd.i.v", 0, 1, any},
        {"push.v -7 {I}\nconv.v.d\npush.d -{L}\nset.d.d gt\nbf done", "push.i -1\nadd.i.v", 0, -1, any},
    };
    const auto replace = [](std::string text, const std::string& what, const std::string& with) {
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what)) text.replace(at, what.size(), with);
        return text;
    };
    // Slots: s, i, n, x from `first` on.
    const auto listing = [&](const Shape& shape, int limit, int32_t first) {
        const int n = shape.start + shape.direction * limit;
        std::string text = "push.i " + std::to_string(shape.start) + "\nconv.i.v\npop.v.v -7 {I}\n" +
                           "push.i " + std::to_string(n) + "\nconv.i.v\npop.v.v -7 {N}\n" +
                           "push.i 0\nconv.i.v\npop.v.v -7 {S}\npush.i 5\nconv.i.v\npop.v.v -7 {X}\nloop:\n" +
                           shape.test +
                           "\npush.v -7 {S}\npush.v -7 {I}\npush.i 7\nmod.i.v\nadd.v.v\npop.v.v -7 {S}\n"
                           "push.v -7 {I}\npush.i 7\nmod.i.v\npop.v.v -7 {X}\n"
                           "push.v -7 {I}\n" +
                           shape.step + "\npop.v.v -7 {I}\nb loop\ndone:\n";
        text = replace(text, "{L}", std::to_string(limit));
        const char* names[] = {"{S}", "{I}", "{N}", "{X}"};
        for (int k = 0; k < 4; ++k) text = replace(text, names[k], std::to_string(100000 + first + k));
        return text;
    };
    struct Stop {
        std::string error;
        uint64_t branches = 0;
        uint64_t bits[4] = {};
        uint32_t kinds[4] = {};
    };
    const auto run = [](BytecodeProgram& program, int32_t first, uint64_t budget) {
        ZBObjectBase* locals = VM_CreateLocals(VM_CACHED_LOCALS + 8);
        EndingErrorCapture capture;
        const uint64_t before = g_VMBranchCount;
        VM_SetInstructionBudget(budget);
        auto e = capture.Run([&] { VM_ExecCode(program.Code(), nullptr, nullptr, nullptr, locals, 0, nullptr, nullptr); });
        VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
        Stop stop;
        stop.branches = g_VMBranchCount - before;
        if (e) {
            stop.error = e->what();
            TakeBackTheQuit();
        }
        for (int k = 0; k < 4; ++k) {
            if (const RValue* cell = locals->FindSlot(first + k)) {
                std::memcpy(&stop.bits[k], &cell->val, sizeof stop.bits[k]);
                stop.kinds[k] = RValue_Kind(*cell);
            }
        }
        ZBObjectBase_Free(locals);
        return stop;
    };
    const auto hasOp = [](BytecodeProgram& program, uint8_t op) {
        VMBuffer* buffer = program.Code()->m_bytecode;
        buffer->Decode();
        for (int32_t k = 0; k < buffer->m_instructionCount; ++k) {
            if (buffer->m_decoded[k].op == op) return true;
        }
        return false;
    };
    const double defaultEpsilon = g_MathEpsilon;
    constexpr int32_t kApart = VM_CACHED_LOCALS + 1;
    for (const Shape& shape : shapes) {
        // 8 ends the loops going down at i = -7, whose remainder is -0.
        for (const int limit : {8, 10, 2047, 2048, 4096, 5000}) {
            BytecodeProgram joined(listing(shape, limit, 0));
            BytecodeProgram apart(listing(shape, limit, kApart));
            ASSERT_TRUE(hasOp(joined, VMF_BRANCH_TO_CELL_LOOP) && hasOp(joined, VMF_LOCAL_LOCAL_MOD_ADD_POP) &&
                        (hasOp(joined, VMF_STEP_TO_CELL_LOOP) || hasOp(joined, VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP)))
                << shape.test;
            ASSERT_FALSE(hasOp(apart, VMF_BRANCH_TO_CELL_LOOP)) << shape.test;
            std::vector<double> epsilons = {defaultEpsilon};
            epsilons.insert(epsilons.end(), shape.epsilons.begin(), shape.epsilons.end());
            // Budgets only at the smallest limit: each turn is 19 or 20 instructions.
            std::vector<uint64_t> budgets = {VM_UNLIMITED_INSTRUCTIONS};
            if (limit == 10) budgets.insert(budgets.end(), {0, 13, 14, 33, 52, 100, 151});
            for (const double epsilon : epsilons) {
                g_MathEpsilon = epsilon;
                for (const uint64_t budget : budgets) {
                    const Stop a = run(joined, 0, budget);
                    const Stop b = run(apart, kApart, budget);
                    const std::string what = shape.test + " / " + shape.step + " limit " + std::to_string(limit) +
                                             " epsilon " + std::to_string(epsilon) + " budget " + std::to_string(budget);
                    EXPECT_EQ(a.error, b.error) << what;
                    EXPECT_EQ(a.branches, b.branches) << what;
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_EQ(a.kinds[k], b.kinds[k]) << what << " local " << k;
                        EXPECT_EQ(a.bits[k], b.bits[k]) << what << " local " << k;
                    }
                }
            }
            g_MathEpsilon = defaultEpsilon;
        }
    }
    // The sum itself, for one loop of each direction.
    BytecodeProgram up(listing(shapes[0], 5000, 0));
    const Stop sum = run(up, 0, VM_UNLIMITED_INSTRUCTIONS);
    double total = 0;
    std::memcpy(&total, &sum.bits[0], sizeof total);
    int64_t expected = 0;
    for (int64_t i = 0; i < 5000; ++i) expected += i % 7;
    EXPECT_EQ(total, static_cast<double>(expected));
    EXPECT_EQ(sum.branches, 2u * 5000 + 1);
    BytecodeProgram down(listing(shapes[4], 5000, 0));
    const Stop sumDown = run(down, 0, VM_UNLIMITED_INSTRUCTIONS);
    std::memcpy(&total, &sumDown.bits[0], sizeof total);
    expected = 0;
    for (int64_t i = 0; i > -5000; --i) expected += i % 7;
    EXPECT_EQ(total, static_cast<double>(expected));
    double x = 0;
    std::memcpy(&x, &sumDown.bits[3], sizeof x);
    // The last turn (i = -4999) leaves x = -4999 mod 7 = -1.
    EXPECT_EQ(x, -1.0);
    BytecodeProgram toMinusSeven(listing(shapes[4], 8, 0));
    const Stop zero = run(toMinusSeven, 0, VM_UNLIMITED_INSTRUCTIONS);
    std::memcpy(&x, &zero.bits[3], sizeof x);
    EXPECT_TRUE(x == 0 && std::signbit(x)) << "-7 mod 7 is -0";
}

}  // namespace

// The joined read of a built-in, comparison and branch counts as its four
// instructions, and its store through the built-in's setter lands or not as
// the single instructions would: with every budget the run stops with the
// same score (a built-in the run reads and writes as self's).
TEST(VmFastPath, BuiltInRunsSpendTheBudgetInstructionByInstruction)
{
    if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
    const std::string score = std::to_string(Variable_BuiltIn_Find("score"));
    // score = 0; while (score < 3) score = score + 1  -- 3 instructions, then 9 a turn, then 4.
    BytecodeProgram program("push.i 0\nconv.i.v\npop.v.v -1 " + score + "\nloop:\npush.v -1 " + score +
                            "\npush.i 3\nset.i.v lt\nbf done\npush.v -1 " + score +
                            "\npush.i 1\nadd.i.v\npop.v.v -1 " + score + "\nb loop\ndone:\n");
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("score"));
    ASSERT_NE(entry, nullptr);
    for (uint64_t budget = 0; budget < 40; ++budget) {
        RValue start = RValue_MakeReal(-5);
        entry->setter(nullptr, ARRAY_INDEX_NONE, &start);
        EndingErrorCapture capture;
        VM_SetInstructionBudget(budget);
        auto e = capture.Run([&] { program.Run(); });
        VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
        const bool finished = budget >= 3 + 3 * 9 + 4;
        ASSERT_EQ(e.has_value(), !finished) << budget;
        if (e) {
            EXPECT_STREQ(e->what(), "The instruction budget is spent") << budget;
        }
        RValue now = RValue_MakeKind(KIND_UNDEFINED);
        ASSERT_TRUE(entry->getter(nullptr, ARRAY_INDEX_NONE, &now));
        const int64_t stores = budget >= 11 ? std::min<int64_t>(static_cast<int64_t>(budget - 11) / 9 + 1, 3) : 0;
        const double expected = budget < 3 ? -5.0 : static_cast<double>(stores);
        EXPECT_EQ(now.val, expected) << "budget " << budget;
    }
}

namespace {

// One conversion of an operand of the given type, its result made a value
// (conv.d.v / conv.i.v), through a program or through the handlers alone.
Outcome ConvertThroughProgram(uint32_t word, const Operand& op, uint32_t resultType)
{
    BytecodeBuilder b;
    if (op.type == VM_TYPE_DOUBLE) b.PushDouble(op.d);
    else b.PushVariable(-13, 0);
    b.Word(word);
    if (resultType != VM_TYPE_VARIABLE) b.Op(OP_CONV, resultType, VM_TYPE_VARIABLE);
    BytecodeProgram program(b.Bytes());
    Outcome out;
    EndingErrorCapture capture;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    if (auto e = capture.Run([&] { result = program.Run(nullptr, nullptr, {op.v}); })) {
        out.error = e->what();
        TakeBackTheQuit();
    }
    Keep(out, result);
    return out;
}

Outcome ConvertThroughHandler(uint32_t word, const Operand& op, uint32_t resultType)
{
    StackHarness stack;
    if (op.type == VM_TYPE_DOUBLE) {
        stack.Push(op.d);
    } else {
        RValue copy = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Copy(&copy, &op.v);
        stack.PushValue(copy);
    }
    Outcome out;
    EndingErrorCapture capture;
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    if (auto e = capture.Run([&] {
            stack.Run(word);
            if (resultType != VM_TYPE_VARIABLE) stack.Run(MakeWord(OP_CONV, resultType, VM_TYPE_VARIABLE));
            result = stack.Top<RValue>();
        })) {
        out.error = e->what();
        TakeBackTheQuit();
        return out;
    }
    Keep(out, result);
    return out;
}

}  // namespace

// The conversions the loop runs itself (a value to a real or an int32, a
// real to a value) against their handler, on every operand of the table;
// the others (to a bool, an int64, a text) run the handler both ways.
TEST(VmFastPath, ConversionsGiveTheGeneralResultsBitForBit)
{
    struct Conversion {
        uint32_t from, to, resultType;
    };
    const Conversion conversions[] = {
        {VM_TYPE_VARIABLE, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE}, {VM_TYPE_VARIABLE, VM_TYPE_INT32, VM_TYPE_INT32},
        {VM_TYPE_VARIABLE, VM_TYPE_BOOL, VM_TYPE_INT32},    {VM_TYPE_VARIABLE, VM_TYPE_INT64, VM_TYPE_INT64},
        {VM_TYPE_VARIABLE, VM_TYPE_STRING, VM_TYPE_STRING}, {VM_TYPE_DOUBLE, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE},
        {VM_TYPE_DOUBLE, VM_TYPE_INT32, VM_TYPE_INT32},     {VM_TYPE_DOUBLE, VM_TYPE_STRING, VM_TYPE_STRING},
    };
    int compared = 0;
    for (const Conversion& c : conversions) {
        std::vector<Operand> operands = Operands(c.from);
        const uint32_t word = MakeWord(OP_CONV, c.from, c.to);
        for (const Operand& op : operands) {
            // A text converted to a text is its own record moving on: the
            // result and the operand would share it.
            if (c.to == VM_TYPE_STRING && RValue_Kind(op.v) == KIND_STRING) continue;
            const Outcome fast = ConvertThroughProgram(word, op, c.resultType);
            const Outcome general = ConvertThroughHandler(word, op, c.resultType);
            const std::string what = std::string("conv") + VM_TypeSuffix(c.from) + VM_TypeSuffix(c.to) + ": " + Describe(op);
            ASSERT_EQ(fast.error.has_value(), general.error.has_value()) << what;
            if (fast.error) {
                EXPECT_EQ(*fast.error, *general.error) << what;
                TakeBack(op);
            } else {
                EXPECT_EQ(std::memcmp(fast.bits, general.bits, 16), 0) << what;
                EXPECT_EQ(fast.text, general.text) << what;
            }
            ++compared;
        }
        Release(operands);
    }
    EXPECT_GT(compared, 150);
}

// Runs joined across a conversion (variable; conv.v.d; constant; set and a
// branch, or an operator) against the same instructions with the variable in
// a local slot the loop does not keep, which never joins: every comparison,
// both branches, both constant types, every operator, under several epsilons.
// The built-in argument0 read the same way (as scripts compare their
// arguments) joins its comparisons too, and must agree as well.
TEST(VmFastPath, RunsJoinedAcrossAConversionGiveTheResultsOfTheirInstructions)
{
    std::vector<std::pair<std::string, bool>> tails;  // {text, compares}
    for (const char* kind : {"lt", "le", "eq", "ne", "ge", "gt"}) {
        for (const char* branch : {"bt", "bf"}) {
            for (const char* constant : {"push.i 3\nset.i.d", "push.d 3.5\nset.d.d"}) {
                tails.push_back({std::string("{A}\nconv.v.d\n") + constant + " " + kind + "\n" + branch +
                                     " yes\npush.d 1\nconv.d.v\nret.v\nyes:\npush.d 2\nconv.d.v\nret.v",
                                 true});
            }
        }
    }
    for (const char* op : {"add", "sub", "mul", "div", "rem", "mod"}) {
        for (const char* constant : {"push.i 7\n{OP}.i.d", "push.d -2.5\n{OP}.d.d", "push.i -3\n{OP}.i.d"}) {
            std::string text = std::string("{A}\nconv.v.d\n") + constant + "\nconv.d.v\nret.v";
            text.replace(text.find("{OP}"), 4, op);
            tails.push_back({text, false});
        }
    }
    const auto expand = [](std::string text, int32_t slot) {
        const std::string read = "push.v -7 " + std::to_string(100000 + slot);
        for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}")) text.replace(at, 3, read);
        return "push.v -13 0\npop.v.v -7 " + std::to_string(100000 + slot) + "\n" + text;
    };
    if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
    const std::string argument0 = "push.v -1 " + std::to_string(Variable_BuiltIn_Find("argument0"));
    const auto byArgument = [&](std::string text) {
        for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}")) text.replace(at, 3, argument0);
        return text;
    };
    const auto run = [](const std::string& text, const RValue& argument) {
        BytecodeProgram program(text, VM_CACHED_LOCALS + 4);
        Outcome out;
        EndingErrorCapture capture;
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        if (auto e = capture.Run([&] { result = program.Run(nullptr, nullptr, {argument}); })) {
            out.error = e->what();
            TakeBackTheQuit();
        }
        Keep(out, result);
        return out;
    };
    std::vector<Operand> values = Operands(VM_TYPE_VARIABLE);
    const double defaultEpsilon = g_MathEpsilon;
    for (const auto& [tail, compares] : tails) {
        const std::string joined = expand(tail, 0);
        const std::string apart = expand(tail, VM_CACHED_LOCALS + 1);
        const std::string argument = byArgument(tail);
        std::vector<double> epsilons = {defaultEpsilon};
        if (compares) epsilons.insert(epsilons.end(), {0.0, 0.5, -2.0, std::nan("")});
        for (double epsilon : epsilons) {
            g_MathEpsilon = epsilon;
            for (const Operand& value : values) {
                const Outcome a = run(joined, value.v);
                const Outcome b = run(apart, value.v);
                const Outcome c = run(argument, value.v);
                const std::string what = tail + "\nwith " + Describe(value) + " epsilon " + std::to_string(epsilon);
                ASSERT_EQ(a.error.has_value(), b.error.has_value()) << what;
                ASSERT_EQ(c.error.has_value(), b.error.has_value()) << what << " (argument0)";
                if (a.error) {
                    EXPECT_EQ(*a.error, *b.error) << what;
                    EXPECT_EQ(*c.error, *b.error) << what << " (argument0)";
                    TakeBack(value);
                } else {
                    EXPECT_TRUE(std::memcmp(a.bits, b.bits, 16) == 0 && a.text == b.text) << what;
                    EXPECT_TRUE(std::memcmp(c.bits, b.bits, 16) == 0 && c.text == b.text) << what << " (argument0)";
                }
            }
        }
    }
    g_MathEpsilon = defaultEpsilon;
    Release(values);
}

// Globals and self's variables read and stored by the loop's own cases: a
// counting loop over both, a global's cell keeping its flags as the general
// store keeps them, and a text stored over a number (and a number over the
// text) keeping its reference counted.
TEST(VmFastPath, GlobalAndSelfVariablesStoreAndReadAsTheGeneralWay)
{
    Variable_CreateGlobalObject(4);
    ZBObjectBase* self = ZBObjectBase_Alloc(4, KIND_UNSET, false);
    // global.i = 0; self.s = 0; while (global.i < 10) { self.s += global.i; global.i += 1 } return self.s
    BytecodeProgram loop(R"(
        push.d 0
        conv.d.v
        pop.v.v -5 100000
        push.d 0
        conv.d.v
        pop.v.v -1 100001
    top:
        push.v -5 100000
        conv.v.d
        push.d 10
        set.d.d lt
        bf done
        push.v -1 100001
        push.v -5 100000
        add.v.v
        pop.v.v -1 100001
        push.v -5 100000
        push.i 1
        add.i.v
        pop.v.v -5 100000
        b top
    done:
        push.v -1 100001
        ret.v
    )");
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    VM_ExecCode(loop.Code(), self, nullptr, &result, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(RValue_Kind(result), KIND_NUMBER);
    EXPECT_EQ(result.val, 45.0);
    EXPECT_EQ(g_pGlobal->FindSlot(0)->val, 10.0);
    EXPECT_EQ(self->FindSlot(1)->val, 45.0);

    // A set cell keeps its flags; self's store takes the value's.
    g_pGlobal->FindSlot(0)->flags = FLAG_ENUMERABLE;
    self->FindSlot(1)->flags = FLAG_ENUMERABLE;
    BytecodeProgram store("push.d 7\nconv.d.v\npop.v.v -5 100000\npush.d 8\nconv.d.v\npop.v.v -1 100001");
    VM_ExecCode(store.Code(), self, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(g_pGlobal->FindSlot(0)->val, 7.0);
    EXPECT_EQ(g_pGlobal->FindSlot(0)->flags, static_cast<uint32_t>(FLAG_ENUMERABLE));
    EXPECT_EQ(self->FindSlot(1)->val, 8.0);
    EXPECT_EQ(self->FindSlot(1)->flags, 0u);

    // A text over the numbers, read twice, then numbers over the text.
    RValue text = TextValue("ab");
    BytecodeProgram mixed(R"(
        push.v -13 0
        pop.v.v -5 100000
        push.v -13 0
        pop.v.v -1 100001
        push.v -5 100000
        push.v -1 100001
        add.v.v
        push.d 1
        conv.d.v
        pop.v.v -5 100000
        push.d 2
        conv.d.v
        pop.v.v -1 100001
        push.v -5 100000
        push.v -1 100001
        add.v.v
        pop.v.v -1 100002
        ret.v
    )");
    result = RValue_MakeKind(KIND_UNDEFINED);
    RValue arguments[] = {text};
    EndingErrorCapture capture;
    auto e = capture.Run([&] { VM_ExecCode(mixed.Code(), self, nullptr, &result, nullptr, 1, arguments, nullptr); });
    ASSERT_FALSE(e.has_value()) << e->what();
    ASSERT_EQ(RValue_Kind(result), KIND_STRING);
    EXPECT_STREQ(result.pRefString->m_text, "abab");
    RValue_Release(&result);
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "every copy the run took was released";
    EXPECT_EQ(g_pGlobal->FindSlot(0)->val, 1.0);
    EXPECT_EQ(self->FindSlot(1)->val, 2.0);
    EXPECT_EQ(self->FindSlot(2)->val, 3.0);
    RValue_Release(&text);
    ZBObjectBase_Free(self);
    Variable_FreeGlobalObject();
}

// Local array elements read and stored by the loop's own cases against the
// same code with the arrays in local slots the loop does not keep: in-place
// stores, a store past the end (the array grows), a store into an array
// another local shares (the store copies it first), texts in elements, and
// reads outside the array or of a local that is no array (reported).
TEST(VmFastPath, LocalArrayElementsAreReadAndStoredAsTheGeneralWay)
{
    // {A} and {B} are two array locals; the argument is a text.
    const std::string body = R"(
        push.i 1
        conv.i.v
        push.i 0
        pop.v.v -7 {A} array
        push.i 2
        conv.i.v
        push.i 1
        pop.v.v -7 {A} array
        push.i 0
        push.v -7 {A} array
        push.i 1
        push.v -7 {A} array
        add.v.v
        push.i 1
        pop.v.v -7 {A} array
        push.v -7 {A}
        pop.v.v -7 {B}
        push.i 9
        conv.i.v
        push.i 0
        pop.v.v -7 {B} array
        push.v -13 0
        push.i 3
        pop.v.v -7 {A} array
        push.i 5
        conv.i.v
        push.i 0
        pop.v.v -7 {A} array
        push.i 0
        push.v -7 {A} array
        push.i 0
        push.v -7 {B} array
        mul.v.v
        push.i 1
        push.v -7 {A} array
        add.v.v
        push.i 3
        push.v -7 {A} array
        push.i 3
        push.v -7 {A} array
        add.v.v
        pop.v.v -7 {C}
        {TAIL}
    )";
    const std::vector<std::pair<std::string, std::string>> tails = {
        {"ret.v", "5 * 9 + 3"},
        {"push.v -7 {C}\nret.v", "the texts"},
        {"popz.v\npush.i 7\npush.v -7 {A} array\nret.v", "a read past the end"},
        {"popz.v\npush.i 0\npush.v -7 {C} array\nret.v", "a text indexed"},
    };
    const auto expand = [&](const std::string& tail, int32_t first) {
        std::string text = body;
        text.replace(text.find("{TAIL}"), 6, tail);
        const std::pair<const char*, int32_t> names[] = {{"{A}", first}, {"{B}", first + 1}, {"{C}", first + 2}};
        for (const auto& [name, slot] : names) {
            const std::string id = std::to_string(100000 + slot);
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) text.replace(at, 3, id);
        }
        return text;
    };
    RValue text = TextValue("ab");
    for (const auto& [tail, what] : tails) {
        Outcome outcomes[2];
        for (int k = 0; k < 2; ++k) {
            BytecodeProgram program(expand(tail, k == 0 ? 0 : VM_CACHED_LOCALS + 1), VM_CACHED_LOCALS + 4);
            EndingErrorCapture capture;
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            if (auto e = capture.Run([&] { result = program.Run(nullptr, nullptr, {text}); })) {
                outcomes[k].error = e->what();
                TakeBackTheQuit();
                text.pRefString->m_refCount = 1;
            }
            Keep(outcomes[k], result);
        }
        ASSERT_EQ(outcomes[0].error.has_value(), outcomes[1].error.has_value()) << what;
        if (outcomes[0].error) {
            // The reports name the variable, which differs: what precedes it must not.
            const auto unnamed = [](const std::string& report) { return report.substr(0, report.rfind(" - ")); };
            const std::string apart = unnamed(*outcomes[1].error);
            EXPECT_EQ(unnamed(*outcomes[0].error), apart) << what;
        } else {
            EXPECT_EQ(std::memcmp(outcomes[0].bits, outcomes[1].bits, 16), 0) << what;
            EXPECT_EQ(outcomes[0].text, outcomes[1].text) << what;
        }
        EXPECT_EQ(text.pRefString->m_refCount, 1) << what << ": every copy the run took was released";
        if (what == "5 * 9 + 3") {
            ASSERT_FALSE(outcomes[0].error.has_value());
            double value = 0;
            std::memcpy(&value, outcomes[0].bits, sizeof value);
            EXPECT_EQ(value, 48.0);
        }
        if (what == "the texts") {
            EXPECT_EQ(outcomes[0].text, "abab");
        }
    }
    RValue_Release(&text);
}
