// The arithmetic and logic instructions. Each resolves its operands in place,
// computes by the resolved type pair and puts the result where the operands
// were. The script-object variants (bits 8..11) need that runtime's
// conversions and report its absence.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_operands.h"
#include "runner/vm/vm_objects.h"

namespace {

// The messages of one instruction, by the failing side and cause.
struct OperatorTexts {
    // Printed when the stack is too short; its first letter also picks the divide-by-zero text in
    // Binary, so the names of div, rem and mod must keep different first letters.
    const char* name;
    // When true, Resolve lets a text operand through and the compute function decides what to do
    // with it, so the four string texts below may be null. When false, all four must be set, since
    // Resolve prints them.
    bool acceptsStrings;
    // "Item" texts are for an operand the instruction itself types as a string, "value" texts for
    // a string found inside a 16-byte value.
    const char* stringItemRight;
    const char* stringItemLeft;
    const char* stringValueRight;
    const char* stringValueLeft;
    // Indexed by the VM_RESOLVE_ constants, so the order of the four texts must match them.
    const char* right[4];  // array, pointer, undefined, malformed
    const char* left[4];
    const char* badPair;
};

// Starts with a space and joins the literal before it: "DoSub ::" ENGINE_STRING becomes one string
// at compile time.
#define ENGINE_STRING " Execution Engine - Cannot operate on string type"
// Builds one side's four texts in the order Resolve indexes them. SIDE("DoAdd", ":1:") begins with
// "DoAdd :1: illegal array use".
#define SIDE(op, side) {op " " side " illegal array use", op " " side " illegal pointer use", op " " side " undefined value", op " " side " Malformed variable"}

constexpr OperatorTexts kAdd{"add", true, nullptr, nullptr, nullptr, nullptr, SIDE("DoAdd", ":1:"), SIDE("DoAdd", ":2:"), "DoAdd :: Execution Error"};
constexpr OperatorTexts kSub{"sub", false, "DoSub ::" ENGINE_STRING, "DoSub ::" ENGINE_STRING, "DoSub ::" ENGINE_STRING, "DoSub ::" ENGINE_STRING, SIDE("DoSub", ":1:"), SIDE("DoSub", ":2:"), "DoSub:: Execution Error"};
// Written out instead of using SIDE because these texts carry no operator prefix.
constexpr OperatorTexts kMul{"mul", true, nullptr, nullptr, nullptr, nullptr,
                             {"illegal array use", "illegal pointer use", "undefined value", "Variable is malformed"},
                             {"Variable is malformed", "illegal pointer use", "undefined value", "Variable is malformed"},
                             "DoMul :: Execution Error"};
constexpr OperatorTexts kDiv{"div", false, "DoDiv ::" ENGINE_STRING, "DoDiv ::" ENGINE_STRING, "DoDiv :1:" ENGINE_STRING, "DoDiv ::" ENGINE_STRING, SIDE("DoDiv", ":1:"), SIDE("DoDiv", ":2:"), "DoDiv :: Execution Error"};
constexpr OperatorTexts kRem{"rem", false, "DoRem ::" ENGINE_STRING, "DoRem ::" ENGINE_STRING, "DoRem :1:" ENGINE_STRING, "DoRem ::" ENGINE_STRING, SIDE("DoRem", ":1:"), SIDE("DoRem", ":2:"), "DoRem :: Execution Error"};
constexpr OperatorTexts kMod{"mod", false, "DoMod ::" ENGINE_STRING, "DoMod ::" ENGINE_STRING, "DoMod :1:" ENGINE_STRING, "DoMod ::" ENGINE_STRING, SIDE("DoMod", ":1:"), SIDE("DoMod", ":2:"), "DoMod :: Execution Error"};
constexpr OperatorTexts kAnd{"and", false, "DoAnd ::" ENGINE_STRING, "DoAnd ::" ENGINE_STRING, "DoAnd :1:" ENGINE_STRING, "DoAnd :2:" ENGINE_STRING, SIDE("DoAnd", ":1:"), SIDE("DoAnd", ":2:"), "DoAnd :: Execution Error"};
constexpr OperatorTexts kOr{"or", false, "DoOr ::" ENGINE_STRING, "DoOr ::" ENGINE_STRING, "DoOr :1:" ENGINE_STRING, "DoOr :2:" ENGINE_STRING, SIDE("DoOr", ":1:"), SIDE("DoOr", ":2:"), "DoOr :: Execution Error"};
constexpr OperatorTexts kXor{"xor", false, "DoXor :1:" ENGINE_STRING, "DoXor :2:" ENGINE_STRING, "DoXor :1:" ENGINE_STRING, "DoXor :2:" ENGINE_STRING, SIDE("DoXor", ":1:"), SIDE("DoXor", ":2:"), "DoXor :: Execution Error"};
constexpr OperatorTexts kShl{"shl", false, "DoShl ::" ENGINE_STRING, "DoShl :2:" ENGINE_STRING, "DoShl ::" ENGINE_STRING, "DoShl :2:" ENGINE_STRING, SIDE("DoShl", "::"), SIDE("DoShl", ":2:"), "DoShl :: Execution Error"};
constexpr OperatorTexts kShr{"shr", false, "DoShr :1:" ENGINE_STRING, "DoShr :2:" ENGINE_STRING, "DoShr :1:" ENGINE_STRING, "DoShr :2:" ENGINE_STRING, SIDE("DoShr", ":1:"), SIDE("DoShr", ":2:"), "DoShr :: Execution Error"};

#undef SIDE

// Resolves a variable operand by its whole kind word; reports and leaves
// type 5 when it cannot be used.
void Resolve(VMOperand& op, const OperatorTexts& texts, bool right, VMFrame* f)
{
    const char* const* side = right ? texts.right : texts.left;
    // A refused text is retyped as a variable before the report. Should the report return, the
    // pair then holds a 5, which no compute function accepts, and Binary takes its failure path.
    if (op.type == VM_TYPE_STRING && !texts.acceptsStrings) {
        const char* message = op.fromValue ? (right ? texts.stringValueRight : texts.stringValueLeft)
                                           : (right ? texts.stringItemRight : texts.stringItemLeft);
        op.type = VM_TYPE_VARIABLE;
        VM_Error(f, "%s", message);
        return;
    }
    // Any other type is already a plain item the compute function can judge. Type 5 here means the
    // value's kind gave no usable operand, and the kind only selects the text.
    if (op.type != VM_TYPE_VARIABLE) return;
    switch (op.valueKind) {
    case KIND_ARRAY: VM_Error(f, "%s", side[VM_RESOLVE_ARRAY]); break;
    case KIND_PTR: VM_Error(f, "%s", side[VM_RESOLVE_POINTER]); break;
    case KIND_UNDEFINED: VM_Error(f, "%s", side[VM_RESOLVE_UNDEFINED]); break;
    default: VM_Error(f, "%s", side[VM_RESOLVE_MALFORMED]); break;
    }
}

// A pair has the left type in the high four bits and the right type in the low four: 0x20 is int32
// on the left, double on the right. Accepted here are double with double, int32 or int64, in
// either order; a bool beside a double is not.
bool IsDoublePair(uint32_t pair) { return pair == 0x00 || pair == 0x02 || pair == 0x20 || pair == 0x03 || pair == 0x30; }
bool Is64Pair(uint32_t pair) { return pair == 0x23 || pair == 0x32 || pair == 0x33; }

// A bool is read from the int32 field. An int64 beyond 2^53 may lose its low bits here, so the
// pairs of integers alone are never computed through doubles.
double AsDouble(const VMOperand& op)
{
    switch (op.type) {
    case VM_TYPE_DOUBLE: return op.d;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return op.i;
    case VM_TYPE_INT64: return static_cast<double>(op.l);
    default: return 0;
    }
}
// Types that are not numbers give 0, so a caller that tests for a zero divisor has to check the
// pair first.
int64_t AsInt64(const VMOperand& op)
{
    switch (op.type) {
    case VM_TYPE_DOUBLE: return Real_ToInt64(op.d);
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return op.i;
    case VM_TYPE_INT64: return op.l;
    default: return 0;
    }
}

// Keeps the low 32 bits: 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// These three compute in unsigned arithmetic, where overflow wraps; the same overflow in signed
// arithmetic is undefined. The largest int64 plus 1 gives the smallest.
int64_t Add64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul64(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
// Truncating quotient and remainder; the one unrepresentable quotient wraps.
int64_t Div64(int64_t a, int64_t b) { return (b == -1) ? Sub64(0, a) : a / b; }
// Any remainder by -1 is 0, and answering it directly avoids the smallest int64 % -1, which is
// undefined. As in Div64, b must not be 0; callers test that first.
int64_t Rem64(int64_t a, int64_t b) { return (b == -1) ? 0 : a % b; }
// Dividing in 64 bits lets -2147483648 / -1 reach 2147483648, which then wraps back to
// -2147483648.
int32_t Div32(int32_t a, int32_t b) { return Wrap32(Div64(a, b)); }

// Each builder sets the type together with the one field that belongs to it; a bool travels in the
// int32 field as 0 or 1.
VMResult DoubleResult(double d) { VMResult r; r.type = VM_TYPE_DOUBLE; r.d = d; return r; }
VMResult Int32Result(int32_t i) { VMResult r; r.type = VM_TYPE_INT32; r.i = i; return r; }
VMResult Int64Result(int64_t l) { VMResult r; r.type = VM_TYPE_INT64; r.l = l; return r; }
VMResult BoolResult(bool b) { VMResult r; r.type = VM_TYPE_BOOL; r.i = b ? 1 : 0; return r; }

// How a compute function answers Binary. With Ok the result is filled in and any text operands
// have been released. With the other two the operands must be left untouched, because Binary
// releases them itself.
enum class Outcome { Ok, BadPair, DivideByZero };

using Compute = Outcome (*)(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t word, VMResult& out);

// Integer-pair helper: 0x22 in 32 bits, the 64-bit pairs in 64.
template <typename Op32, typename Op64>
bool IntegerPair(const VMOperand& l, const VMOperand& r, uint32_t pair, VMResult& out, Op32 op32, Op64 op64)
{
    if (pair == 0x22) { out = Int32Result(op32(l.i, r.i)); return true; }
    // An int32 on one side is widened first, so int32 with int64 gives int64.
    if (Is64Pair(pair)) { out = Int64Result(op64(AsInt64(l), AsInt64(r))); return true; }
    return false;
}

Outcome ComputeAdd(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    if (IsDoublePair(pair)) { out = DoubleResult(AsDouble(l) + AsDouble(r)); return Outcome::Ok; }
    // The int32 sum is formed in 64 bits and then wrapped: 2147483647 + 1 gives -2147483648.
    if (IntegerPair(l, r, pair, out, [](int32_t a, int32_t b) { return Wrap32(int64_t{a} + b); }, Add64)) return Outcome::Ok;
    // Two texts join, left before right. The new text is made before the operands are released, as
    // it is built from them; Binary releases operands only on failure, so both references are
    // dropped here.
    if (pair == 0x66) {
        SharedString* s = SharedString_Concat(l.s, r.s);
        SharedString_Release(l.s);
        SharedString_Release(r.s);
        out.type = VM_TYPE_STRING;
        out.s = s;
        return Outcome::Ok;
    }
    return Outcome::BadPair;
}

Outcome ComputeSub(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    if (IsDoublePair(pair)) { out = DoubleResult(AsDouble(l) - AsDouble(r)); return Outcome::Ok; }
    if (IntegerPair(l, r, pair, out, [](int32_t a, int32_t b) { return Wrap32(int64_t{a} - b); }, Sub64)) return Outcome::Ok;
    return Outcome::BadPair;
}

Outcome ComputeMul(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    if (IsDoublePair(pair)) { out = DoubleResult(AsDouble(l) * AsDouble(r)); return Outcome::Ok; }
    // The product of two int32 always fits 64 bits, and its low 32 bits are kept: 65536 * 65536
    // gives 0.
    if (IntegerPair(l, r, pair, out, [](int32_t a, int32_t b) { return Wrap32(Mul64(a, b)); }, Mul64)) return Outcome::Ok;
    // The count must be on the left and be a double or an int32. A text on the left, or an int64
    // count, is a bad pair.
    if (pair == 0x06 || pair == 0x26) {
        // A count times a text: the text repeated.
        const int64_t count = pair == 0x06 ? Real_ToInt64(l.d) : l.i;
        // A null text counts as empty.
        const char* text = r.s != nullptr && r.s->m_text != nullptr ? r.s->m_text : "";
        const size_t length = std::strlen(text);
        // A count of zero or less gives an empty text. An empty text also sets times to 0, or a
        // huge count would run the copy loop for nothing.
        const int64_t times = count > 0 && length > 0 ? count : 0;
        // Compared before multiplying: a count near 2^63 would wrap the product.
        if (length > 0 && static_cast<uint64_t>(times) > uint64_t{0x7fffffffu} / length) {
            // Too long for an int32 length: with 3 bytes of text the limit is 715827882 repeats.
            // Should the report return, the outcome is Ok with a null text, so Binary does not
            // release the operand a second time.
            SharedString_Release(r.s);
            VM_RuntimeError("String repeated %lld times is too long", static_cast<long long>(count));
            out.type = VM_TYPE_STRING;
            out.s = nullptr;
            return Outcome::Ok;
        }
        // The check above keeps the product within an int32. Repeating "ab" 3 times gives 6, with
        // copies at 0, 2 and 4 and the terminator at 6.
        const uint64_t total = static_cast<uint64_t>(times) * length;
        SharedString* s = SharedString_New(static_cast<int32_t>(total));
        for (int64_t k = 0; k < times; ++k) std::memcpy(s->m_text + k * static_cast<int64_t>(length), text, length);
        s->m_text[total] = '\0';
        // Released only after the copying, since text points into it.
        SharedString_Release(r.s);
        out.type = VM_TYPE_STRING;
        out.s = s;
        return Outcome::Ok;
    }
    return Outcome::BadPair;
}

// Integer division of div and rem: int32 by int32 stays int32, any 64-bit side
// gives int64; anything else is not an integer pair.
Outcome IntegerQuotient(const VMOperand& l, const VMOperand& r, uint32_t pair, VMResult& out)
{
    // The pair is checked before the divisor: AsInt64 gives 0 for a text, which would otherwise be
    // reported as a division by zero.
    if (pair != 0x22 && !Is64Pair(pair)) return Outcome::BadPair;
    if (AsInt64(r) == 0) return Outcome::DivideByZero;
    if (pair == 0x22) out = Int32Result(Div32(l.i, r.i));
    else out = Int64Result(Div64(AsInt64(l), AsInt64(r)));
    return Outcome::Ok;
}

Outcome ComputeDiv(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    // With a double on either side there is no zero check: 1.0 / 0 follows floating-point rules
    // and gives infinity. Only integer pairs report a division by zero.
    if (IsDoublePair(pair)) { out = DoubleResult(AsDouble(l) / AsDouble(r)); return Outcome::Ok; }
    return IntegerQuotient(l, r, pair, out);
}

Outcome ComputeRem(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    // With a double involved, both sides are still turned into int64 and divided as integers, so
    // 7.0 rem 2 gives 3.0.
    if (IsDoublePair(pair)) {
        // A double divisor smaller than 1 in magnitude, such as 0.5, counts as zero; an integer
        // divisor only when it is exactly 0.
        if (r.type == VM_TYPE_DOUBLE ? std::fabs(r.d) < 1.0 : AsInt64(r) == 0) return Outcome::DivideByZero;
        const int64_t q = Div64(AsInt64(l), AsInt64(r));
        // Only double by int64 leaves an int64; the other double pairs, int64 by double included,
        // leave a double.
        if (pair == 0x03) out = Int64Result(q);
        else out = DoubleResult(static_cast<double>(q));
        return Outcome::Ok;
    }
    return IntegerQuotient(l, r, pair, out);
}

Outcome ComputeMod(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    if (IsDoublePair(pair)) {
        const double divisor = AsDouble(r);
        // A double divisor counts as zero below 1e-10 in magnitude, an integer one only at exactly
        // 0.
        if (r.type == VM_TYPE_DOUBLE ? std::fabs(divisor) < 1e-10 : divisor == 0) return Outcome::DivideByZero;
        // The result takes the sign of the left side: -7.0 mod 3.0 is -1.0. Rem64 below behaves
        // the same way for integers.
        out = DoubleResult(std::fmod(AsDouble(l), divisor));
        return Outcome::Ok;
    }
    if (pair == 0x22 || Is64Pair(pair)) {
        if (AsInt64(r) == 0) return Outcome::DivideByZero;
        if (pair == 0x22) out = Int32Result(Wrap32(Rem64(l.i, r.i)));
        else out = Int64Result(Rem64(AsInt64(l), AsInt64(r)));
        return Outcome::Ok;
    }
    return Outcome::BadPair;
}

// One 64-bit operation serves every pair; the pair only decides how the operands are widened and
// which type the result gets.
template <typename Op>
Outcome Bitwise(const VMOperand& l, const VMOperand& r, uint32_t pair, VMResult& out, Op op, bool boolWithDouble)
{
    if (IsDoublePair(pair) || (boolWithDouble && (pair == 0x04 || pair == 0x40))) {
        out = DoubleResult(static_cast<double>(op(AsInt64(l), AsInt64(r))));
        return Outcome::Ok;
    }
    // Sign extension does not disturb the low 32 bits, so the wrapped result equals a 32-bit
    // operation: -1 & 5 gives 5.
    if (pair == 0x22) { out = Int32Result(Wrap32(op(int64_t{l.i}, int64_t{r.i}))); return Outcome::Ok; }
    if (Is64Pair(pair)) { out = Int64Result(op(AsInt64(l), AsInt64(r))); return Outcome::Ok; }
    // Each bool is reduced to 0 or 1 first. Stored numbers 2 and 1 are both true, yet 2 & 1 would
    // be 0.
    if (pair == 0x44) { out = BoolResult(op(l.i != 0 ? 1 : 0, r.i != 0 ? 1 : 0) != 0); return Outcome::Ok; }
    return Outcome::BadPair;
}

Outcome ComputeAnd(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    return Bitwise(l, r, pair, out, [](int64_t a, int64_t b) { return a & b; }, true);
}
Outcome ComputeOr(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    return Bitwise(l, r, pair, out, [](int64_t a, int64_t b) { return a | b; }, true);
}
Outcome ComputeXor(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    // The false makes a bool beside a double a bad pair for xor, while and and or accept it and
    // leave a double.
    return Bitwise(l, r, pair, out, [](int64_t a, int64_t b) { return a ^ b; }, false);
}

// 64-bit shifts take the low 8 bits of the count; 64 and more shift
// everything out.
int64_t Shl64(int64_t v, int64_t count)
{
    // A count of 256 becomes 0 and leaves the number unchanged; -1 becomes 255 and shifts
    // everything out.
    const uint32_t c = static_cast<uint32_t>(count) & 0xff;
    // The test for 64 is needed because C++ leaves such shifts undefined.
    return c >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(v) << c);
}
int64_t Shr64(int64_t v, int64_t count)
{
    const uint32_t c = static_cast<uint32_t>(count) & 0xff;
    // The sign fills in from the left, so a large count leaves -1 for a negative number and 0
    // otherwise.
    return c >= 64 ? (v < 0 ? -1 : 0) : (v >> c);
}

Outcome ComputeShl(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t, VMResult& out)
{
    // Must come before the double test, which also accepts 0x20. An int32 shifts in 32 bits with
    // the count taken modulo 32: 1 shl 33.0 gives 2.0, where the 64-bit path would give
    // 8589934592.0.
    if (pair == 0x20) {
        const uint32_t c = static_cast<uint32_t>(AsInt64(r)) & 31;
        out = DoubleResult(static_cast<int32_t>(static_cast<uint32_t>(l.i) << c));
        return Outcome::Ok;
    }
    if (IsDoublePair(pair)) { out = DoubleResult(static_cast<double>(Shl64(AsInt64(l), AsInt64(r)))); return Outcome::Ok; }
    // The count is taken modulo 32, so 1 shl 32 gives 1, whereas a 64-bit shift by 64 gives 0.
    if (pair == 0x22) { out = Int32Result(static_cast<int32_t>(static_cast<uint32_t>(l.i) << (r.i & 31))); return Outcome::Ok; }
    if (Is64Pair(pair)) { out = Int64Result(Shl64(AsInt64(l), AsInt64(r))); return Outcome::Ok; }
    return Outcome::BadPair;
}

Outcome ComputeShr(const VMOperand& l, const VMOperand& r, uint32_t pair, uint32_t word, VMResult& out)
{
    // Bit 15 of the instruction asks for the top bit of the result to be cleared, after a shift
    // that copies the sign. For int32, -8 shr 1 is -4 without it and 2147483644 with it.
    const bool clearSign = (word & 0x8000u) != 0;
    if (pair == 0x20) {
        // As in the other double pairs below, the shifted bits are read as unsigned before
        // becoming a double: -8 shr 1.0 gives 4294967292.0 when bit 15 is clear.
        uint32_t bits = static_cast<uint32_t>(l.i >> (static_cast<uint32_t>(AsInt64(r)) & 31));
        if (clearSign) bits &= 0x7fffffffu;
        out = DoubleResult(static_cast<double>(bits));
        return Outcome::Ok;
    }
    if (IsDoublePair(pair)) {
        uint64_t bits = static_cast<uint64_t>(Shr64(AsInt64(l), AsInt64(r)));
        if (clearSign) bits &= 0x7fffffffffffffffu;
        out = DoubleResult(static_cast<double>(bits));
        return Outcome::Ok;
    }
    if (pair == 0x22) {
        int32_t v = l.i >> (r.i & 31);
        if (clearSign) v &= 0x7fffffff;
        out = Int32Result(v);
        return Outcome::Ok;
    }
    if (Is64Pair(pair)) {
        int64_t v = Shr64(AsInt64(l), AsInt64(r));
        if (clearSign) v &= 0x7fffffffffffffff;
        out = Int64Result(v);
        return Outcome::Ok;
    }
    return Outcome::BadPair;
}

// Releases what an operand item holds: a text, or a value's reference.
void ReleaseOperand(uint32_t itemType, uint8_t* at, const VMOperand& op)
{
    // Goes by the item's type in the instruction, not op.type, which Resolve may have changed. The
    // slot is overwritten after the release so that no dead reference stays on the stack.
    if (itemType == VM_TYPE_VARIABLE) {
        RValue v = VM_Load<RValue>(at);
        RValue_Free(&v);
        VM_Store(at, RValue_MakeKind(KIND_UNDEFINED));
    } else if (itemType == VM_TYPE_STRING) {
        SharedString_Release(op.s);
        VM_Store(at, static_cast<SharedString*>(nullptr));
    }
}

uint8_t* Binary(uint32_t word, uint8_t* sp, VMFrame* f, const OperatorTexts& texts, Compute compute)
{
    // The stack grows downward and the right operand was pushed last, so it lies at sp with the
    // left one directly above it. An int32 on the right and a value on the left make consumed 4 +
    // 16 = 20.
    const uint32_t rightType = VM_Type1(word);
    const uint32_t leftType = VM_Type2(word);
    VMOperand right = VM_ReadOperand(rightType, sp);
    VMOperand left = VM_ReadOperand(leftType, sp + right.size);
    const int32_t consumed = right.size + left.size;
    // The distance from sp up to the base is what the stack holds. When it is too short, nothing
    // is released and sp does not move.
    if (f->m_stackBase - sp < consumed) {
        VM_Error(f, "%s with operands below the bottom of the stack", texts.name);
        return sp;
    }
    // The right side goes first, so its fault is reported first when both are unusable.
    Resolve(right, texts, true, f);
    Resolve(left, texts, false, f);
    // One operand from a value is enough to make the result a value; on failure this also decides
    // whether 16 bytes stay on the stack.
    const bool asValue = right.fromValue || left.fromValue;
    VMResult result;
    // Formed after Resolve, which may have changed a type to 5. Int32 on the left and double on
    // the right give 0x20.
    const uint32_t pair = (left.type << 4) | right.type;
    const Outcome outcome = compute(left, right, pair, word, result);
    if (outcome == Outcome::Ok) return VM_PlaceResult(sp, consumed, asValue, result);
    if (outcome == Outcome::DivideByZero) {
        // Only the compute functions of div, rem and mod return this outcome, so the last choice
        // can only be mod.
        const char* message = texts.name[0] == 'd' ? "DoDiv :: Divide by zero"
                              : texts.name[0] == 'r' ? "DoRem :: Divide by zero" : "DoMod :: Divide by zero";
        VM_Error(f, "%s", message);
    } else {
        VM_Error(f, "%s", texts.badPair);
    }
    // Should the report return, the stack stays whole: the failed operator
    // consumed nothing, so its operands are released as they leave the
    // stack, and a value result keeps only its kind, undefined.
    ReleaseOperand(rightType, sp, right);
    ReleaseOperand(leftType, sp + right.size, left);
    // The value ends where the operands ended. With an int32 on the right and a value on the left
    // it starts at sp + 20 - 16 = sp + 4; without a value nothing is left.
    uint8_t* at = sp + consumed - (asValue ? 16 : 0);
    // This may overlap both operands: a value on the right with an int32 on the left spans sp to
    // sp + 20, and the write begins at sp + 4. It therefore has to follow both releases.
    if (asValue) VM_Store(at, RValue_MakeKind(KIND_UNDEFINED));
    return at;
}

// The script-object variants follow the object runtime's conversions.
uint8_t* Variant(uint32_t word, uint8_t* sp, VMFrame* f, const char*) { return VM_ObjectOperator(word, sp, f); }

}  // namespace

// Defines one handler. The variant test comes first, so words it accepts go to the object operator
// and never reach Binary; all others are computed as plain operands.
#define BINARY_HANDLER(handler, texts, compute, variantAllowed)                                    \
    uint8_t* handler(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)                      \
    {                                                                                             \
        if (variantAllowed(word)) return Variant(word, sp, f, #handler);                          \
        return Binary(word, sp, f, texts, compute);                                               \
    }

namespace {
// These choose which variant numbers an operator hands over. A number that is not chosen, such as
// 3 for add, is run by Binary as if it were 0.
bool AddVariant(uint32_t word) { return VM_Variant(word) == 1 || VM_Variant(word) == 2; }
bool OneVariant(uint32_t word) { return VM_Variant(word) == 1; }
bool NoVariant(uint32_t) { return false; }
bool AnyVariant(uint32_t word) { return VM_Variant(word) != 0; }
}  // namespace

// Each line ties a handler to its texts and its compute function; those two must belong to the
// same operator, since Binary reports through the texts what the function returns.
BINARY_HANDLER(DoAdd, kAdd, ComputeAdd, AddVariant)
BINARY_HANDLER(DoSub, kSub, ComputeSub, OneVariant)
BINARY_HANDLER(DoMul, kMul, ComputeMul, OneVariant)
BINARY_HANDLER(DoDiv, kDiv, ComputeDiv, OneVariant)
BINARY_HANDLER(DoRem, kRem, ComputeRem, NoVariant)
BINARY_HANDLER(DoMod, kMod, ComputeMod, OneVariant)
BINARY_HANDLER(DoAnd, kAnd, ComputeAnd, AnyVariant)
BINARY_HANDLER(DoOr, kOr, ComputeOr, AnyVariant)
BINARY_HANDLER(DoXor, kXor, ComputeXor, AnyVariant)
BINARY_HANDLER(DoShl, kShl, ComputeShl, AnyVariant)
BINARY_HANDLER(DoShr, kShr, ComputeShr, AnyVariant)

#undef BINARY_HANDLER

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (VM_Variant(word) == 1 || VM_Variant(word) == 2) return Variant(word, sp, f, "DoNeg");
    switch (VM_Type1(word)) {
    // Flipping the sign bit negates without arithmetic, so 0.0 becomes -0.0.
    case VM_TYPE_DOUBLE: VM_Store(sp, VM_Load<uint64_t>(sp) ^ 0x8000000000000000u); break;
    case VM_TYPE_FLOAT: VM_Store(sp, VM_Load<uint32_t>(sp) ^ 0x80000000u); break;
    case VM_TYPE_INT32:
    // Negated in 64 bits and wrapped, so -2147483648 stays as it is.
    case VM_TYPE_BOOL: VM_Store(sp, Wrap32(-int64_t{VM_Load<int32_t>(sp)})); break;
    case VM_TYPE_INT64: VM_Store(sp, Sub64(0, VM_Load<int64_t>(sp))); break;
    case VM_TYPE_STRING: VM_Error(f, "DoNeg :: Execution Engine - Cannot operate on string type"); break;
    case VM_TYPE_VARIABLE: {
        RValue v = VM_Load<RValue>(sp);
        switch (v.kind) {
        case KIND_NUMBER:
        // The 64 bits are those of a double, for a bool inside a value too, so the sign bit is
        // flipped as for a double item.
        case KIND_BOOL: v.v64 = static_cast<int64_t>(static_cast<uint64_t>(v.v64) ^ 0x8000000000000000u); break;
        case KIND_INT32: v.v32 = Wrap32(-int64_t{v.v32}); break;
        case KIND_INT64: v.v64 = Sub64(0, v.v64); break;
        case KIND_STRING: VM_Error(f, "DoNeg :1: Execution Engine - Cannot operate on string type"); break;
        case KIND_ARRAY: VM_Error(f, "DoNeg :1: illegal array use"); break;
        case KIND_PTR: VM_Error(f, "DoNeg :1: illegal pointer use"); break;
        case KIND_UNDEFINED: VM_Error(f, "DoNeg :1: undefined value"); break;
        default: VM_Error(f, "DoNeg :1: Malformed variable"); break;
        }
        // Should one of the reports return, the value goes back unchanged and keeps the reference
        // it holds.
        VM_Store(sp, v);
        break;
    }
    default: break;
    }
    return sp;
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (VM_Variant(word) == 1 || VM_Variant(word) == 2) return Variant(word, sp, f, "DoNot");
    switch (VM_Type1(word)) {
    // Doubles are complemented as int64 and turned back: 5.0 gives -6.0.
    case VM_TYPE_DOUBLE: VM_Store(sp, static_cast<double>(~Real_ToInt64(VM_Load<double>(sp)))); break;
    case VM_TYPE_FLOAT: VM_Store(sp, static_cast<float>(~Real_ToInt32(VM_Load<float>(sp)))); break;
    case VM_TYPE_INT32: VM_Store(sp, ~VM_Load<int32_t>(sp)); break;
    case VM_TYPE_INT64: VM_Store(sp, ~VM_Load<int64_t>(sp)); break;
    // A bool item is negated logically, unlike the numbers: 0 gives 1 and anything else gives 0,
    // where the complement of 0 would be -1.
    case VM_TYPE_BOOL: VM_Store<int32_t>(sp, VM_Load<int32_t>(sp) == 0 ? 1 : 0); break;
    case VM_TYPE_STRING: VM_Error(f, "DoNot :: Execution Engine - Cannot operate on string type"); break;
    case VM_TYPE_VARIABLE: {
        RValue v = VM_Load<RValue>(sp);
        switch (v.kind) {
        case KIND_NUMBER:
        case KIND_BOOL: v.val = static_cast<double>(~Real_ToInt64(v.val)); break;
        case KIND_INT32: v.v32 = ~v.v32; break;
        case KIND_INT64: v.v64 = ~v.v64; break;
        case KIND_STRING: VM_Error(f, "DoNot :: Execution Engine - Cannot operate on string type"); break;
        case KIND_ARRAY: VM_Error(f, "DoNot :: illegal array use"); break;
        // Pointer and undefined values have no text of their own in this instruction and are
        // reported here.
        default: VM_Error(f, "DoNot :: Malformed variable"); break;
        }
        VM_Store(sp, v);
        break;
    }
    default: break;
    }
    return sp;
}

#undef ENGINE_STRING
