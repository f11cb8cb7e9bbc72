// The arithmetic and logic instructions, one handler call per case on a
// stack of typed items.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "tests/support/ending_error_capture.h"
#include "tests/vm/vm_test_support.h"

namespace {

// type selects the member that counts: d for doubles and floats, l for integers and bools, s for
// text items, v for values. The others keep their defaults and are ignored.
struct Item {
    uint32_t type = VM_TYPE_DOUBLE;
    double d = 0;
    int64_t l = 0;
    const char* s = nullptr;
    RValue v{};
};
Item D(double d) { Item i; i.type = VM_TYPE_DOUBLE; i.d = d; return i; }
Item F(float f) { Item i; i.type = VM_TYPE_FLOAT; i.d = f; return i; }
Item I(int32_t n) { Item i; i.type = VM_TYPE_INT32; i.l = n; return i; }
Item L(int64_t n) { Item i; i.type = VM_TYPE_INT64; i.l = n; return i; }
Item B(bool b) { Item i; i.type = VM_TYPE_BOOL; i.l = b ? 1 : 0; return i; }
Item S(const char* s) { Item i; i.type = VM_TYPE_STRING; i.s = s; return i; }
// The value is stored as given, and Item has no destructor, so a string inside it must be released
// by whoever ends up owning it.
Item V(RValue v) { Item i; i.type = VM_TYPE_VARIABLE; i.v = v; return i; }
// Makes a string value, as opposed to the plain string item of S. PushItem returns null for it, so
// the error test reaches its string through the item itself.
Item VText(const char* s) { RValue v = RValue_MakeKind(KIND_STRING); v.pRefString = new SharedString(s); return V(v); }

// Returns the string record an item of type string was given, for the cases
// that end in an error before consuming it.
SharedString* PushItem(StackHarness& stack, const Item& item)
{
    if (item.type == VM_TYPE_STRING) return stack.PushText(item.s);
    switch (item.type) {
    case VM_TYPE_DOUBLE: stack.Push(item.d); break;
    // Item keeps a float as a double, so it has to be narrowed again; pushing item.d directly
    // would put 8 bytes on the stack instead of 4.
    case VM_TYPE_FLOAT: stack.Push(static_cast<float>(item.d)); break;
    case VM_TYPE_INT32:
    // Bools travel as 32-bit items, which is why CheckResult reads both types the same way.
    case VM_TYPE_BOOL: stack.Push(static_cast<int32_t>(item.l)); break;
    case VM_TYPE_INT64: stack.Push(item.l); break;
    case VM_TYPE_VARIABLE: stack.PushValue(item.v); break;
    default: break;
    }
    return nullptr;
}

// The expected result: an item of a type, or a value of a kind.
struct Expect {
    uint32_t type;      // item type; VM_TYPE_VARIABLE for a value
    uint32_t kind = 0;  // for a value
    double d = 0;
    int64_t l = 0;
    const char* s = nullptr;
};
Expect ED(double d) { return {VM_TYPE_DOUBLE, 0, d}; }
Expect EI(int32_t n) { return {VM_TYPE_INT32, 0, 0, n}; }
Expect EL(int64_t n) { return {VM_TYPE_INT64, 0, 0, n}; }
// Stores 0 or 1, so a bool item holding another number can't be expressed with this helper.
Expect EB(bool b) { return {VM_TYPE_BOOL, 0, 0, b ? 1 : 0}; }
Expect ES(const char* s) { return {VM_TYPE_STRING, 0, 0, 0, s}; }
Expect EV(uint32_t kind, double d, int64_t l = 0, const char* s = nullptr) { return {VM_TYPE_VARIABLE, kind, d, l, s}; }

// Checks the depth before reading the top, so a result of the wrong size isn't read as the
// expected type and a leftover operand is noticed. A failed ASSERT leaves only this function, and
// the caller's loop goes on with the next case. String results are released here, so a result can
// be checked once.
void CheckResult(const StackHarness& stack, const Expect& e, const std::string& what)
{
    SCOPED_TRACE(what);
    switch (e.type) {
    case VM_TYPE_DOUBLE:
        ASSERT_EQ(stack.Depth(), 8u) << "an 8-byte double item";
        // NaN compares unequal to itself, so it needs its own test.
        if (std::isnan(e.d)) EXPECT_TRUE(std::isnan(stack.Top<double>()));
        else EXPECT_EQ(stack.Top<double>(), e.d);
        break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        ASSERT_EQ(stack.Depth(), 4u) << "a 4-byte item";
        EXPECT_EQ(stack.Top<int32_t>(), e.l);
        break;
    case VM_TYPE_INT64:
        ASSERT_EQ(stack.Depth(), 8u);
        EXPECT_EQ(stack.Top<int64_t>(), e.l);
        break;
    case VM_TYPE_STRING: {
        ASSERT_EQ(stack.Depth(), sizeof(void*));
        SharedString* s = stack.Top<SharedString*>();
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s->m_text, e.s);
        // The stack item must hold the one reference to its text. A higher count would mean that
        // the instruction kept a reference, and the text would outlive the release below.
        EXPECT_EQ(s->m_refCount, 1);
        s->Release();
        break;
    }
    case VM_TYPE_VARIABLE: {
        ASSERT_EQ(stack.Depth(), 16u) << "a 16-byte value";
        RValue v = stack.Top<RValue>();
        EXPECT_EQ(v.kind, e.kind);
        // Compares the member that belongs to the kind; bools are held in val as a double, like
        // numbers. For a kind without a case, the match of the kind itself is the whole check.
        switch (e.kind) {
        case KIND_NUMBER:
        case KIND_BOOL: EXPECT_EQ(v.val, e.d); break;
        case KIND_INT32: EXPECT_EQ(v.v32, e.l); break;
        case KIND_INT64: EXPECT_EQ(v.v64, e.l); break;
        case KIND_STRING: EXPECT_STREQ(RValue_GetString(&v), e.s); break;
        default: break;
        }
        RValue_Free(&v);
        break;
    }
    default: break;
    }
}

struct Case {
    const char* what;
    VMOpcode opcode;
    Item left;
    Item right;
    Expect expected;
    // Added to the word after the opcode and types. The shr case uses 0x8000 to shift zeros in: -8
    // is 0xFFFFFFF8, which becomes 0x7FFFFFFC, or 2147483644, instead of -4.
    uint32_t extraBits = 0;
};

// The right operand's type goes first. For an int shifted by a double this is MakeWord(OP_SHR,
// VM_TYPE_DOUBLE, VM_TYPE_INT32).
uint32_t BinaryWord(const Case& c) { return MakeWord(c.opcode, c.right.type, c.left.type) | c.extraBits; }

TEST(VMArithmetic, ResultsByTypePair)
{
    // -8 shifted right by 1 is -4, which read as unsigned 64-bit is 2^64 - 4. A double can't hold
    // that number and rounds it to 2^64.
    const double two64 = 18446744073709551616.0;
    // rem is the whole-number quotient and mod the remainder: rem of 7.9 and 2.9 truncates both
    // and gives 7 / 2 = 3, while mod of -7 and 3 gives -1. Shift counts depend on the width: an
    // int count of 33 acts as 1, but an int64 shifted left by 64 gives 0. The most negative int
    // divided by -1 has no 32-bit result and is expected to wrap to itself.
    const Case cases[] = {
        {"add double double", OP_ADD, D(1.5), D(2.25), ED(3.75)},
        {"add double int", OP_ADD, D(0.5), I(2), ED(2.5)},
        {"add int double", OP_ADD, I(2), D(0.5), ED(2.5)},
        {"add int64 double", OP_ADD, L(3), D(0.5), ED(3.5)},
        {"add int int wraps", OP_ADD, I(INT32_MAX), I(1), EI(INT32_MIN)},
        {"add int int64", OP_ADD, I(-1), L(5), EL(4)},
        {"add int64 int64 wraps", OP_ADD, L(INT64_MAX), L(1), EL(INT64_MIN)},
        {"add strings", OP_ADD, S("ab"), S("cd"), ES("abcd")},
        {"add null string", OP_ADD, S(nullptr), S("cd"), ES("cd")},
        {"add int and int32 value", OP_ADD, I(2), V(RValue_MakeInt32(40)), EV(KIND_INT32, 0, 42)},
        {"add number values", OP_ADD, V(RValue_MakeReal(1)), V(RValue_MakeReal(2, KIND_BOOL)), EV(KIND_NUMBER, 3)},
        {"add string values", OP_ADD, VText("x"), VText("y"), EV(KIND_STRING, 0, 0, "xy")},
        {"sub", OP_SUB, D(1), I(3), ED(-2)},
        {"sub int wraps", OP_SUB, I(INT32_MIN), I(1), EI(INT32_MAX)},
        {"sub int64", OP_SUB, L(10), I(3), EL(7)},
        {"mul", OP_MUL, D(1.5), D(4), ED(6)},
        {"mul int wraps low 32 bits", OP_MUL, I(0x10000), I(0x10000), EI(0)},
        {"mul count times text", OP_MUL, I(3), VText("ab"), EV(KIND_STRING, 0, 0, "ababab")},
        {"mul negative count", OP_MUL, I(-2), VText("ab"), EV(KIND_STRING, 0, 0, "")},
        {"mul double count times text item", OP_MUL, D(2.9), S("xy"), ES("xyxy")},
        {"div double", OP_DIV, D(1), D(4), ED(0.25)},
        {"div by double zero", OP_DIV, D(1), D(0), ED(std::numeric_limits<double>::infinity())},
        {"div int truncates", OP_DIV, I(-7), I(2), EI(-3)},
        {"div most negative by -1", OP_DIV, I(INT32_MIN), I(-1), EI(INT32_MIN)},
        {"div int64", OP_DIV, L(9), I(2), EL(4)},
        {"rem truncates both", OP_REM, D(7.9), D(2.9), ED(3)},
        {"rem double by int64", OP_REM, D(9.5), L(2), EL(4)},
        {"rem ints", OP_REM, I(7), I(2), EI(3)},
        {"mod ints keep the left sign", OP_MOD, I(-7), I(3), EI(-1)},
        {"mod doubles", OP_MOD, D(-7.5), D(2), ED(-1.5)},
        {"mod by half", OP_MOD, D(2), D(0.5), ED(0)},
        {"mod most negative by -1", OP_MOD, I(INT32_MIN), I(-1), EI(0)},
        {"and doubles", OP_AND, D(6.9), D(3), ED(2)},
        {"and ints", OP_AND, I(12), I(10), EI(8)},
        {"and double bool", OP_AND, D(3), B(true), ED(1)},
        {"and bools", OP_AND, B(true), B(false), EB(false)},
        {"or bools", OP_OR, B(true), B(false), EB(true)},
        {"or int64", OP_OR, L(1), I(2), EL(3)},
        {"xor ints", OP_XOR, I(12), I(10), EI(6)},
        {"xor bools", OP_XOR, B(true), B(true), EB(false)},
        {"shl ints count mod 32", OP_SHL, I(1), I(33), EI(2)},
        {"shl double", OP_SHL, D(3), D(4), ED(48)},
        {"shl int by double", OP_SHL, I(1), D(31), ED(-2147483648.0)},
        {"shl int64 past 63", OP_SHL, L(1), I(64), EL(0)},
        {"shr double reads unsigned", OP_SHR, D(-8), D(1), ED(two64)},
        {"shr int", OP_SHR, I(-8), I(1), EI(-4)},
        {"shr int clearing the sign", OP_SHR, I(-8), I(1), EI(2147483644), 0x8000},
        {"shr int64 past 63 fills the sign", OP_SHR, L(-5), I(200), EL(-1)},
        {"shr int by double", OP_SHR, I(-8), D(1), ED(4294967292.0)},
    };
    for (const Case& c : cases) {
        // A fresh stack per case, because CheckResult compares the total depth with the size of
        // one result.
        StackHarness stack;
        PushItem(stack, c.left);
        PushItem(stack, c.right);
        stack.Run(BinaryWord(c));
        CheckResult(stack, c.expected, c.what);
    }
}

// Where a message carries a number, 1 is the right operand and 2 the left. The texts are compared
// whole, so uneven spacing such as "DoSub::" beside "DoAdd ::" is part of what is checked.
TEST(VMArithmetic, ErrorsNameTheOperatorAndTheSide)
{
    EndingErrorCapture capture;
    RValue array = RValue_MakeKind(KIND_ARRAY);
    RValue pointer = RValue_MakeKind(KIND_PTR);
    RValue undefined = RValue_MakeKind(KIND_UNDEFINED);
    RValue object = RValue_MakeKind(KIND_OBJECT);
    // A number with a flag bit added to its kind. Add is expected to call it malformed, so the
    // flag may not be masked off before the kind is examined.
    RValue listNumber = RValue_MakeReal(1, KIND_NUMBER | KIND_FLAG_LIST);
    // Two of the zero divisors aren't literally zero: rem truncates 0.5 to 0, and mod treats 1e-11
    // as zero although it accepts 0.5. A double division by zero isn't listed because it gives
    // infinity, as the results test shows.
    struct ErrorCase {
        VMOpcode opcode;
        Item left;
        Item right;
        const char* message;
    } cases[] = {
        {OP_ADD, D(1), V(array), "DoAdd :1: illegal array use"},
        {OP_ADD, V(pointer), D(1), "DoAdd :2: illegal pointer use"},
        {OP_ADD, D(1), V(undefined), "DoAdd :1: undefined value"},
        {OP_ADD, V(object), D(1), "DoAdd :2: Malformed variable"},
        {OP_ADD, D(1), V(listNumber), "DoAdd :1: Malformed variable"},
        {OP_ADD, S("a"), D(1), "DoAdd :: Execution Error"},
        {OP_ADD, F(1), F(2), "DoAdd :: Execution Error"},
        {OP_ADD, B(true), B(true), "DoAdd :: Execution Error"},
        {OP_SUB, D(1), S("a"), "DoSub :: Execution Engine - Cannot operate on string type"},
        {OP_SUB, F(1), D(1), "DoSub:: Execution Error"},
        {OP_MUL, D(1), V(array), "illegal array use"},
        {OP_MUL, V(array), D(1), "Variable is malformed"},
        {OP_MUL, S("a"), S("b"), "DoMul :: Execution Error"},
        {OP_DIV, I(1), I(0), "DoDiv :: Divide by zero"},
        {OP_DIV, L(1), I(0), "DoDiv :: Divide by zero"},
        {OP_DIV, D(1), VText("x"), "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {OP_DIV, S("x"), D(1), "DoDiv :: Execution Engine - Cannot operate on string type"},
        {OP_REM, D(1), D(0.5), "DoRem :: Divide by zero"},
        {OP_REM, I(1), I(0), "DoRem :: Divide by zero"},
        {OP_MOD, D(1), D(1e-11), "DoMod :: Divide by zero"},
        {OP_MOD, I(1), I(0), "DoMod :: Divide by zero"},
        {OP_AND, D(1), VText("x"), "DoAnd :1: Execution Engine - Cannot operate on string type"},
        {OP_OR, VText("x"), D(1), "DoOr :2: Execution Engine - Cannot operate on string type"},
        {OP_XOR, S("x"), D(1), "DoXor :2: Execution Engine - Cannot operate on string type"},
        {OP_XOR, D(1), B(true), "DoXor :: Execution Error"},
        {OP_SHL, D(1), V(array), "DoShl :: illegal array use"},
        {OP_SHL, S("x"), D(1), "DoShl :2: Execution Engine - Cannot operate on string type"},
        {OP_SHR, D(1), V(undefined), "DoShr :1: undefined value"},
    };
    for (const ErrorCase& c : cases) {
        StackHarness stack;
        SharedString* left = PushItem(stack, c.left);
        SharedString* right = PushItem(stack, c.right);
        auto e = capture.Run([&] { stack.Run(MakeWord(c.opcode, c.right.type, c.left.type)); });
        // e is dereferenced below, so a missing report has to end the test here.
        ASSERT_TRUE(e) << "expected the report " << c.message;
        EXPECT_STREQ(e->what(), c.message);
        EXPECT_EQ(e->exitCode, -1);
        // The report comes before the operands are consumed, so their text still belongs to the
        // test. For items other than strings the pointer is null.
        SharedString_Release(left);
        SharedString_Release(right);
        // Strings inside values weren't returned by PushItem, so they are released through the
        // items.
        for (const Item* item : {&c.left, &c.right}) {
            if (item->type == VM_TYPE_VARIABLE && RValue_Kind(item->v) == KIND_STRING) item->v.pRefString->Release();
        }
    }
}

TEST(VMArithmetic, NegAndNotWorkInPlace)
{
    // not depends on how the operand is held: a double is truncated first (5.7 to 5, giving -6), a
    // bool item is negated logically (1 to 0), and a bool value is complemented bitwise (1 to -2)
    // yet keeps its kind.
    struct UnaryCase {
        const char* what;
        VMOpcode opcode;
        Item operand;
        Expect expected;
    } cases[] = {
        {"neg double", OP_NEG, D(2.5), ED(-2.5)},
        {"neg int wraps", OP_NEG, I(INT32_MIN), EI(INT32_MIN)},
        {"neg int64", OP_NEG, L(5), EL(-5)},
        {"neg bool item", OP_NEG, B(true), EB(false) /* -1 below */},
        {"neg int32 value", OP_NEG, V(RValue_MakeInt32(3)), EV(KIND_INT32, 0, -3)},
        {"neg bool value keeps its kind", OP_NEG, V(RValue_MakeReal(1, KIND_BOOL)), EV(KIND_BOOL, -1)},
        {"not double", OP_NOT, D(5.7), ED(-6)},
        {"not int", OP_NOT, I(0), EI(-1)},
        {"not bool item", OP_NOT, B(true), EB(false)},
        {"not bool value", OP_NOT, V(RValue_MakeReal(1, KIND_BOOL)), EV(KIND_BOOL, -2)},
        {"not int64 value", OP_NOT, V(RValue_MakeInt64(0)), EV(KIND_INT64, 0, -1)},
    };
    for (const UnaryCase& c : cases) {
        StackHarness stack;
        PushItem(stack, c.operand);
        stack.Run(MakeWord(c.opcode, c.operand.type));
        Expect e = c.expected;
        // Negating the bool item 1 gives -1, which EB can't hold. EI can stand in because
        // CheckResult reads int and bool items alike.
        if (std::string(c.what) == "neg bool item") e = EI(-1);
        CheckResult(stack, e, c.what);
    }
    // Checked by hand because CheckResult has no case for float items. 2.75 is truncated to 2,
    // whose complement is -3.
    StackHarness stack;
    stack.Push(2.75f);
    stack.Run(MakeWord(OP_NOT, VM_TYPE_FLOAT));
    EXPECT_EQ(stack.Top<float>(), -3.0f) << "a float is complemented as a 32-bit integer";

    EndingErrorCapture capture;
    struct ErrorCase {
        VMOpcode opcode;
        Item operand;
        const char* message;
    } errors[] = {
        {OP_NEG, S("x"), "DoNeg :: Execution Engine - Cannot operate on string type"},
        {OP_NEG, V(RValue_MakeKind(KIND_PTR)), "DoNeg :1: illegal pointer use"},
        {OP_NOT, V(RValue_MakeKind(KIND_ARRAY)), "DoNot :: illegal array use"},
        {OP_NOT, V(RValue_MakeKind(KIND_UNDEFINED)), "DoNot :: Malformed variable"},
    };
    for (const ErrorCase& c : errors) {
        StackHarness s;
        // Null for the value operands; the string case gets its text back and releases it after
        // the report.
        SharedString* text = PushItem(s, c.operand);
        auto e = capture.Run([&] { s.Run(MakeWord(c.opcode, c.operand.type)); });
        ASSERT_TRUE(e) << c.message;
        EXPECT_STREQ(e->what(), c.message);
        SharedString_Release(text);
    }
}

TEST(VMArithmetic, ScriptObjectVariantsFollowTheObjectRuntimesConversions)
{
    // Variant 1 of add: numbers add, and a string on either side concatenates
    // with the number in its shortest form; the result is a value.
    StackHarness numbers;
    numbers.Push(1.0);
    numbers.Push(2.5);
    // The bit 0x100 selects variant 1. Two doubles then leave a 16-byte value, where plain add
    // leaves an 8-byte double.
    numbers.Run(MakeWord(OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 0x100));
    ASSERT_EQ(numbers.Depth(), 16u);
    EXPECT_EQ(numbers.Top<RValue>().val, 3.5);

    StackHarness text;
    text.PushText("ab");
    text.Push(2.0);
    // The types are given right operand first: the double 2 is on top and the text lies below it,
    // so the joined text begins with "ab".
    text.Run(MakeWord(OP_ADD, VM_TYPE_DOUBLE, VM_TYPE_STRING, 0x100));
    ASSERT_EQ(text.Depth(), 16u);
    RValue joined = text.Top<RValue>();
    EXPECT_STREQ(RValue_GetString(&joined), "ab2");
    RValue_Release(&joined);

    // Variant 1 of shr with bit 15: an unsigned shift of ToUint32.
    StackHarness shift;
    shift.Push(-8.0);
    shift.Push(1.0);
    // ToUint32 turns -8 into 4294967288, and half of that is 2147483644. The plain shr of the same
    // two doubles gives 2^64 instead.
    shift.Run(MakeWord(OP_SHR, VM_TYPE_DOUBLE, VM_TYPE_DOUBLE, 0x100 | 0x8000));
    ASSERT_EQ(shift.Depth(), 16u);
    EXPECT_EQ(shift.Top<RValue>().val, 2147483644.0);
}

}  // namespace
