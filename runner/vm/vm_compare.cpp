// Operand reading and result placement shared by the operators, and the two
// remaining operator instructions: conv (one item becomes an item of another
// type) and set (comparisons leaving a 32-bit boolean item).

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/script/arg_readers.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_string.h"
#include "runner/script/value_convert.h"
#include "runner/script/value_text.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_operands.h"
#include "runner/vm/vm_objects.h"

// The kind sits in the last four bytes of a 16-byte value item, so it can be tested without
// loading the payload before it.
uint32_t VM_ValueKindAt(const uint8_t* p) { return VM_Load<uint32_t>(p + 12); }

// Copies one stack item without popping it; the caller moves past it by op.size. A value item is
// unwrapped to the type it carries, and fromValue and valueKind keep the fact that it came
// wrapped. A value of KIND_INT32 holding 7 therefore reads as type VM_TYPE_INT32 with i = 7.
VMOperand VM_ReadOperand(uint32_t type, const uint8_t* p)
{
    VMOperand op;
    op.type = type;
    // The size is taken before the switch rewrites op.type, so it stays the size of the item on
    // the stack and not that of the number inside a value.
    op.size = VM_ItemSize(type);
    switch (type) {
    case VM_TYPE_DOUBLE: op.d = VM_Load<double>(p); break;
    case VM_TYPE_FLOAT: op.f = VM_Load<float>(p); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: op.i = VM_Load<int32_t>(p); break;
    case VM_TYPE_INT64: op.l = VM_Load<int64_t>(p); break;
    case VM_TYPE_STRING: op.s = VM_Load<SharedString*>(p); break;
    case VM_TYPE_VARIABLE: {
        const RValue v = VM_Load<RValue>(p);
        op.fromValue = true;
        op.valueKind = v.kind;
        switch (v.kind) {
        case KIND_NUMBER:
        // A boolean inside a value keeps its payload as a double, so both kinds are read through
        // val.
        case KIND_BOOL: op.type = VM_TYPE_DOUBLE; op.d = v.val; break;
        case KIND_STRING: op.type = VM_TYPE_STRING; op.s = v.pRefString; break;
        case KIND_INT32: op.type = VM_TYPE_INT32; op.i = v.v32; break;
        case KIND_INT64: op.type = VM_TYPE_INT64; op.l = v.v64; break;
        // Undefined, arrays and the other kinds keep VM_TYPE_VARIABLE as their type; valueKind
        // tells the caller which one it met.
        default: break;
        }
        break;
    }
    default: break;
    }
    return op;
}

// The stack grows towards lower addresses, so sp + consumed is the end of the operands and the
// result is written to finish there. Two int32 items (8 bytes) leaving an int32 return sp + 4;
// leaving a value they return sp - 8. The store overwrites the operands, so they must have been
// read already.
uint8_t* VM_PlaceResult(uint8_t* sp, int32_t consumed, bool asValue, const VMResult& result)
{
    if (asValue) {
        RValue v = RValue_MakeKind(KIND_NUMBER);
        switch (result.type) {
        case VM_TYPE_DOUBLE: v.val = result.d; break;
        case VM_TYPE_INT32: v.v32 = result.i; v.kind = KIND_INT32; break;
        case VM_TYPE_INT64: v.v64 = result.l; v.kind = KIND_INT64; break;
        // The 0 or 1 is widened to a double to match how VM_ReadOperand takes a KIND_BOOL payload
        // back.
        case VM_TYPE_BOOL: v.val = result.i; v.kind = KIND_BOOL; break;
        case VM_TYPE_STRING: v.pRefString = result.s; v.kind = KIND_STRING; break;
        default: break;
        }
        uint8_t* at = sp + consumed - 16;
        VM_Store(at, v);
        return at;
    }
    uint8_t* at = sp + consumed - VM_ItemSize(result.type);
    switch (result.type) {
    case VM_TYPE_DOUBLE: VM_Store(at, result.d); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: VM_Store(at, result.i); break;
    case VM_TYPE_INT64: VM_Store(at, result.l); break;
    case VM_TYPE_STRING: VM_Store(at, result.s); break;
    default: break;
    }
    return at;
}

namespace {

SharedString* NewText(const char* text) { return SharedString_Copy(text); }

// The attribute lets the compiler check arguments against the format. It needs a declaration of
// its own, because GCC does not accept it after the parameter list of a definition.
SharedString* FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
SharedString* FormatText(const char* format, ...)
{
    char text[64];
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most 63 characters and a terminator. The formats used below stay well
    // under that: a 64-bit integer needs at most 20 characters.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return NewText(text);
}

// A null record and a record with null text both read as the empty text, so strtod and strcmp are
// given a real pointer.
const char* TextOf(const SharedString* s) { return s != nullptr && s->m_text != nullptr ? s->m_text : ""; }

// The conversion's source, resolved: a number carried as a double, an
// integer, a text, or a value of another kind for the argument readers.
struct ConvSource {
    uint32_t type;  // 0, 1, 2, 3, 4, 6, or 5 for a value read by the argument readers
    double d = 0;
    float f = 0;
    int64_t l = 0;  // int32, int64 and bool sources
    SharedString* s = nullptr;
    // Filled for a value source only, and used again only when the kind has no simpler type to
    // resolve to.
    RValue value{};
};

}  // namespace

// Gives the same result as DoConv for an int32 turned into a value: a real, so 7 becomes 7.0 and
// not a KIND_INT32.
uint8_t* DoConvIntToValue(uint32_t, uint8_t* sp, const uint8_t*, VMFrame*)
{
    const int32_t n = VM_Load<int32_t>(sp);
    // The item grows from 4 to 16 bytes while its upper end stays put, so the top moves down by
    // 12. The integer has to be loaded first, since the store covers it.
    sp -= 12;
    VM_Store(sp, RValue_MakeReal(n));
    return sp;
}

// Works in three steps: the source item is resolved into src, src is converted into the one result
// local that suits the destination, and that local is stored over the source. The early returns
// give back sp unchanged, with the item still on the stack.
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    const uint32_t from = VM_Type1(word);
    const uint32_t to = VM_Type2(word);
    // Words with either of these bits set take another route before the size checks, which
    // therefore do not apply to them.
    if ((word & 0x300u) != 0) return VM_ObjectConv(word, sp, f);
    const int32_t size = VM_ItemSize(from);
    // The check on the destination is what lets the default branches below mean text: after it
    // only types 0 to 6 with a size remain.
    if (size == 0 || to > VM_TYPE_STRING || VM_ItemSize(to) == 0) {
        VM_Error(f, "DoConv :: Execution Error");
        return sp;
    }
    // The stack runs down from m_stackBase, so the difference is the number of bytes in use. A
    // 16-byte value with only 8 bytes in use stops here.
    if (f->m_stackBase - sp < size) {
        VM_Error(f, "DoConv :: operand below the bottom of the stack");
        return sp;
    }
    ConvSource src{from};
    switch (from) {
    case VM_TYPE_DOUBLE: src.d = VM_Load<double>(sp); break;
    case VM_TYPE_FLOAT: src.f = VM_Load<float>(sp); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: src.l = VM_Load<int32_t>(sp); break;
    case VM_TYPE_INT64: src.l = VM_Load<int64_t>(sp); break;
    case VM_TYPE_STRING: src.s = VM_Load<SharedString*>(sp); break;
    case VM_TYPE_VARIABLE: {
        src.value = VM_Load<RValue>(sp);
        switch (src.value.kind) {
        case KIND_NUMBER:
        case KIND_BOOL: src.type = VM_TYPE_DOUBLE; src.d = src.value.val; break;
        case KIND_STRING: src.type = VM_TYPE_STRING; src.s = src.value.pRefString; break;
        case KIND_INT32: src.type = VM_TYPE_INT32; src.l = src.value.v32; break;
        case KIND_INT64: src.type = VM_TYPE_INT64; src.l = src.value.v64; break;
        // Undefined and null carry on as a false boolean: they convert to 0, to the text "false",
        // or to a boolean value holding 0.
        case KIND_UNDEFINED:
        case KIND_NULL: src.type = VM_TYPE_BOOL; src.l = 0; break;
        case KIND_ARRAY: VM_Error(f, "DoConv :1: illegal array use"); break;
        case KIND_PTR: VM_Error(f, "DoConv :1: illegal pointer use"); break;
        // Unlike the other reported kinds, an unset value leaves at once, unconverted.
        case KIND_UNSET: VM_Error(f, "DoConv :1: Could not find variable"); return sp;
        default: VM_Error(f, "DoConv :1: Malformed variable"); break;
        }
        break;
    }
    default: break;
    }
    // Covers a boolean item and the undefined and null values mapped above. A KIND_BOOL value has
    // already become a double, so its true turns into the text "1", not "true".
    const bool wasBool = from == VM_TYPE_BOOL || (from == VM_TYPE_VARIABLE && src.type == VM_TYPE_BOOL);
    if (wasBool) src.l = src.l != 0 ? 1 : 0;

    // The result, in the destination's form only.
    double d = 0;
    float fl = 0;
    int32_t i = 0;
    int64_t l = 0;
    SharedString* s = nullptr;
    RValue v = RValue_MakeKind(KIND_NUMBER);
    // A text item holds a reference that the conversion uses up, whether the text came bare or
    // inside a value. It is given back below unless the result takes it over.
    bool releaseSource = src.type == VM_TYPE_STRING;
    switch (src.type) {
    case VM_TYPE_DOUBLE:
        switch (to) {
        case VM_TYPE_DOUBLE: d = src.d; break;
        case VM_TYPE_FLOAT: fl = Real_ToFloat(src.d); break;
        case VM_TYPE_INT32: i = Real_ToInt32(src.d); break;
        case VM_TYPE_INT64: l = Real_ToInt64(src.d); break;
        // Reals count as true only above one half: 0.5 and -3 give 0, 0.6 gives 1.
        case VM_TYPE_BOOL: i = src.d > 0.5 ? 1 : 0; break;
        case VM_TYPE_VARIABLE: v = RValue_MakeReal(src.d); break;
        default: s = FormatText("%g", src.d); break;
        }
        break;
    case VM_TYPE_FLOAT:
        switch (to) {
        case VM_TYPE_DOUBLE: d = static_cast<double>(Real_ToInt64(src.f)); break;
        case VM_TYPE_FLOAT: fl = src.f; break;
        case VM_TYPE_INT32: i = Real_ToInt32(src.f); break;
        case VM_TYPE_INT64: l = Real_ToInt64(src.f); break;
        case VM_TYPE_BOOL: i = src.f > 0.5f ? 1 : 0; break;
        case VM_TYPE_VARIABLE: v = RValue_MakeReal(src.f); break;
        default: s = FormatText("%g", static_cast<double>(src.f)); break;
        }
        break;
    case VM_TYPE_INT32:
    case VM_TYPE_INT64:
        switch (to) {
        case VM_TYPE_DOUBLE: d = static_cast<double>(src.l); break;
        case VM_TYPE_FLOAT: fl = static_cast<float>(src.l); break;
        // Keeps the low 32 bits, so 4294967297 becomes 1. Going through unsigned types makes the
        // cut explicit.
        case VM_TYPE_INT32: i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(src.l))); break;
        case VM_TYPE_INT64: l = src.l; break;
        // Only positive integers are true here; -1 gives 0.
        case VM_TYPE_BOOL: i = src.l > 0 ? 1 : 0; break;
        case VM_TYPE_VARIABLE:
            // An int64 keeps its kind inside a value, while an int32 becomes a real.
            v = src.type == VM_TYPE_INT64 ? RValue_MakeInt64(src.l) : RValue_MakeReal(static_cast<double>(src.l));
            break;
        default:
            s = src.type == VM_TYPE_INT64 ? FormatText("%" PRId64, src.l) : FormatText("%d", static_cast<int32_t>(src.l));
            break;
        }
        break;
    case VM_TYPE_BOOL:
        switch (to) {
        case VM_TYPE_DOUBLE: d = static_cast<double>(src.l); break;
        case VM_TYPE_FLOAT: fl = static_cast<float>(src.l); break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: i = static_cast<int32_t>(src.l); break;
        case VM_TYPE_INT64: l = src.l; break;
        case VM_TYPE_VARIABLE: v = RValue_MakeReal(static_cast<double>(src.l), KIND_BOOL); break;
        default: s = NewText(src.l != 0 ? "true" : "false"); break;
        }
        break;
    case VM_TYPE_STRING: {
        const char* text = TextOf(src.s);
        switch (to) {
        // strtod reads a leading number and ignores what follows: "12abc" gives 12, and "abc" or
        // an empty text gives 0.
        case VM_TYPE_DOUBLE: d = std::strtod(text, nullptr); break;
        case VM_TYPE_FLOAT: fl = Real_ToFloat(std::strtod(text, nullptr)); break;
        case VM_TYPE_INT32: i = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Text_LeadingInt64(text)))); break;
        case VM_TYPE_INT64: l = Text_LeadingInt64(text); break;
        // Only the exact text "true" counts; "1" and "True" both give 0.
        case VM_TYPE_BOOL: i = std::strcmp(text, "true") == 0 ? 1 : 0; break;
        default:
            // The record moves on unchanged.
            s = src.s;
            v.pRefString = src.s;
            v.kind = KIND_STRING;
            // The source's reference passes to the result. Releasing it as well would leave the
            // result pointing at a record it no longer holds. Only one of s and v is stored, so
            // the reference is not doubled.
            releaseSource = false;
            break;
        }
        break;
    }
    default: {
        // A value of another kind: the argument readers decide.
        RValue* value = &src.value;
        // This return comes before RValue_Free, so the value stays whole on the stack.
        if (to == VM_TYPE_VARIABLE) {
            VM_Error(f, "DoConv :: Execution Error");
            return sp;
        }
        switch (to) {
        // The readers take a list of values and an index; here the list is this single value at
        // index 0.
        case VM_TYPE_DOUBLE: d = Code_GetArgReal(value, 0); break;
        case VM_TYPE_FLOAT: fl = Code_GetArgFloat(value, 0); break;
        case VM_TYPE_INT32: i = Code_GetArgInt32(value, 0); break;
        case VM_TYPE_INT64: l = Code_GetArgInt64(value, 0); break;
        case VM_TYPE_BOOL: i = Code_GetArgBool(value, 0) ? 1 : 0; break;
        default: {
            int32_t capacity = 0;
            char* start = nullptr;
            char* cursor = nullptr;
            RValue_AppendText(&cursor, &start, &capacity, value);
            // A start still null means nothing was appended, which becomes the empty text. The
            // record is made before the buffer is freed, as it is built from that buffer.
            s = NewText(start != nullptr ? start : "");
            MemoryManager_Free(start);
            break;
        }
        }
        // The value is freed only after a reader has used it. Its type is not text here, so the
        // release below does not touch it a second time.
        RValue_Free(value);
        break;
    }
    }
    // Has to wait until the conversion is done, because text points into this record.
    if (releaseSource) SharedString_Release(src.s);

    // Starts at the source's upper end and steps down by the result's size. An int64 turned into
    // an int32 ends up at sp + 4, and an int32 turned into a double at sp - 4.
    uint8_t* at = sp + size;
    switch (to) {
    case VM_TYPE_DOUBLE: at -= 8; VM_Store(at, d); break;
    case VM_TYPE_FLOAT: at -= 4; VM_Store(at, fl); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: at -= 4; VM_Store(at, to == VM_TYPE_BOOL ? (i != 0 ? 1 : 0) : i); break;
    case VM_TYPE_INT64: at -= 8; VM_Store(at, to == VM_TYPE_INT64 && src.type == VM_TYPE_INT32 ? int64_t{static_cast<int32_t>(src.l)} : l); break;
    case VM_TYPE_VARIABLE: at -= 16; VM_Store(at, v); break;
    case VM_TYPE_STRING: at -= sizeof(SharedString*); VM_Store(at, s); break;
    default: break;
    }
    return at;
}

namespace {

struct SetOperand {
    uint32_t type;  // 0, 2, 3, 4, 6; 1 float; 16: no type
    double d = 0;
    int64_t l = 0;
    SharedString* s = nullptr;
    int32_t size = 0;
    bool fromValue = false;
    RValue value{};
};

constexpr uint32_t kNoType = 16;

// Reads without popping, as VM_ReadOperand does, but widens the integer types into l and both real
// types into d, so DoSet needs fewer cases. The argument right only selects the error text.
SetOperand ReadSetOperand(uint32_t type, const uint8_t* p, bool right, VMFrame* f)
{
    SetOperand op{type};
    op.size = VM_ItemSize(type);
    switch (type) {
    case VM_TYPE_DOUBLE: op.d = VM_Load<double>(p); break;
    case VM_TYPE_FLOAT: op.d = VM_Load<float>(p); break;
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: op.l = VM_Load<int32_t>(p); break;
    case VM_TYPE_INT64: op.l = VM_Load<int64_t>(p); break;
    case VM_TYPE_STRING: op.s = VM_Load<SharedString*>(p); break;
    case VM_TYPE_VARIABLE:
        op.fromValue = true;
        // The whole value is kept as well, because releasing it later depends on its original kind
        // and not on the rewritten op.type.
        op.value = VM_Load<RValue>(p);
        switch (op.value.kind) {
        case KIND_NUMBER:
        case KIND_BOOL: op.type = VM_TYPE_DOUBLE; op.d = op.value.val; break;
        case KIND_STRING: op.type = VM_TYPE_STRING; op.s = op.value.pRefString; break;
        case KIND_INT32:
        case KIND_ARRAY:
        case KIND_PTR:
        case KIND_OBJECT: op.type = VM_TYPE_INT32; op.l = op.value.v32; break;
        case KIND_INT64: op.type = VM_TYPE_INT64; op.l = op.value.v64; break;
        // Undefined is an expected operand and raises no error, unlike the kinds below.
        case KIND_UNDEFINED: op.type = kNoType; break;
        default:
            op.type = kNoType;
            VM_Error(f, right ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
            break;
        }
        break;
    default: op.type = kNoType; break;
    }
    return op;
}

// Value operands are released through the value alone. A text inside one also shows in op.s, so
// testing op.type first would release it by the wrong path.
void ReleaseSetOperand(SetOperand& op)
{
    if (op.fromValue) {
        if (RValue_IsReleasable(op.value)) RValue_Free(&op.value);
    } else if (op.type == VM_TYPE_STRING) {
        SharedString_Release(op.s);
    }
}

// Keeps the low 32 bits as a signed number: 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

// Reduces both operands to a difference d, left minus right, and then reads the answer for the
// comparison kind from a table. For 5 < 7 the kind is 1 and d is -2, which is below -e, so the
// item left is 1.
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    const uint32_t kind = VM_Variant(word);
    SetOperand right = ReadSetOperand(VM_Type1(word), sp, true, f);
    // The right operand was pushed last and lies on top; the left one begins just above it in
    // memory.
    SetOperand left = ReadSetOperand(VM_Type2(word), sp + right.size, false, f);
    const int32_t consumed = right.size + left.size;
    if (f->m_stackBase - sp < consumed) {
        VM_Error(f, "set with operands below the bottom of the stack");
        return sp;
    }
    // Other kinds are handed over with sp as it came and with neither operand released here.
    if (kind < 1 || kind > 6) return VM_ObjectCompare(word, sp, f);
    // One hex digit for each side, the left one high: 0x03 is a real on the left and an int64 on
    // the right.
    const uint32_t pair = (left.type << 4) | right.type;
    const double e = g_MathEpsilon;
    bool compared = true;
    bool exact = false;
    double d = 0;
    switch (pair) {
    case 0x00: case 0x02: case 0x20: case 0x03: case 0x30:
        d = (left.type == VM_TYPE_DOUBLE ? left.d : static_cast<double>(left.l)) -
            (right.type == VM_TYPE_DOUBLE ? right.d : static_cast<double>(right.l));
        break;
    case 0x04: case 0x40: {
        const double diff = (left.type == VM_TYPE_DOUBLE ? left.d : static_cast<double>(left.l)) -
                            (right.type == VM_TYPE_DOUBLE ? right.d : static_cast<double>(right.l));
        d = static_cast<double>(Real_ToInt64(diff));
        break;
    }
    case 0x22: case 0x24: case 0x42: case 0x44: d = Wrap32(left.l - right.l); break;
    case 0x23: case 0x32: case 0x33:
        // Subtracting as unsigned avoids the undefined overflow of signed arithmetic. Turning the
        // result into a double may round it, but its sign holds and a nonzero difference stays
        // nonzero.
        d = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(left.l) - static_cast<uint64_t>(right.l)));
        break;
    case 0x66: {
        exact = true;
        const char* a = left.s != nullptr ? left.s->m_text : nullptr;
        const char* b = right.s != nullptr ? right.s->m_text : nullptr;
        // A missing text equals another missing text or an empty one, and is unequal to any text
        // with characters.
        if (a == nullptr || b == nullptr) {
            const char* other = a == nullptr ? b : a;
            d = (other == nullptr || other[0] == '\0') ? 0 : 1;
        } else {
            const int c = std::strcmp(a, b);  // compares as unsigned characters
            d = c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        break;
    }
    case 0x46: d = static_cast<double>(left.l - (right.s != nullptr ? 1 : 0)); break;
    case 0x64: d = static_cast<double>((left.s != nullptr ? 1 : 0) - right.l); break;
    default: compared = false; break;
    }
    bool result = false;
    if (!compared) {
        // Types with no common comparison, such as a real and a text (0x06), are simply unequal:
        // kind 4 holds and the other five do not.
        result = kind == 4;
    } else if (exact) {
        // Indexed by kind 1 to 6: less, less or equal, equal, not equal, greater or equal,
        // greater. Entry 0 only fills the gap. Texts use no tolerance.
        const bool table[7] = {false, d < 0, d <= 0, d == 0, d != 0, d >= 0, d > 0};
        result = table[kind];
    } else {
        // Differences within e count as equal: with d at half of e, kinds 2, 3 and 5 hold and 1, 4
        // and 6 do not. A NaN difference makes every entry false, kind 4 included.
        const bool table[7] = {false, d < -e, d <= e, d >= -e && d <= e, d < -e || d > e, d >= -e, d > e};
        result = table[kind];
    }
    // Both operands are let go only now, since the text comparison reads their characters.
    ReleaseSetOperand(right);
    ReleaseSetOperand(left);
    // Two 16-byte values give consumed = 32, so the answer goes to sp + 28.
    uint8_t* at = sp + consumed - 4;
    VM_Store<int32_t>(at, result ? 1 : 0);
    return at;
}
