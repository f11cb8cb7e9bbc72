#pragma once
// The interpreter's internal form of a code buffer, made once when the buffer
// is decoded: one entry per instruction with its operands already resolved
// (constants read, local slots and argument numbers taken out of variable
// references, branch targets turned into instruction ordinals). The run loop
// executes the common cases of the hot instructions from here and hands
// every other case, unchanged, to the instruction's general handler.

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

class VMBuffer;
struct VMFrame;
struct RValue;

enum VMFastOp : uint8_t {
    VMF_GENERIC = 0,  // the general handler
    VMF_TRUNCATED,    // reads past the end of the code
    VMF_PUSH_IMMEDIATE,
    VMF_PUSH4,        // a 4-byte constant item
    VMF_PUSH8,        // an 8-byte constant item
    VMF_CONV_INT_VALUE,
    VMF_PUSH_LOCAL,   // push.v of a local, whole
    VMF_PUSH_LOCAL_SHORT,  // push.l
    VMF_PUSH_ARGUMENT,     // push.v of argument0 .. argument15
    VMF_POP_LOCAL,    // pop.v.v into a local, whole
    VMF_ARITH,        // add, sub, mul, div, rem, mod (variant 0)
    VMF_SET,          // comparisons
    VMF_BRANCH,
    VMF_BRANCH_TRUE,
    VMF_BRANCH_FALSE,
    VMF_END,          // the entry past the last instruction
    // Runs of instructions as compilers emit them, run as one when all their
    // inline cases hold (else their first instruction goes the general way):
    VMF_LOCAL_CONST_ARITH,      // push.v local; push constant; arithmetic
    VMF_LOCAL_CONST_ARITH_POP,  // the same, then pop.v.v into a local
    VMF_ARITH_POP,              // arithmetic on a value; pop.v.v into a local
    VMF_LOCAL_CONST_BRANCH,     // push.v local; push constant; set; bt or bf
    VMF_ARGUMENT_CONST_ARITH,   // push.v argumentN; push constant; arithmetic
    VMF_ARGUMENT_CONST_BRANCH,  // push.v argumentN; push constant; set; bt or bf
    VMF_CALL_SCRIPT,  // call of a script by number (the callee noted on first run)
    VMF_RETURN_VALUE, // ret.v
    VMF_ARITH_VV,     // arithmetic on two values (variant 0)
    VMF_ARITH_VV_POP, // the same, then pop.v.v into a local
    // push.v local; a local-constant-arithmetic run; arithmetic on the two
    // values; pop.v.v into a local (x = a op (b op constant)).
    VMF_LOCAL_LOCAL_CONST_ARITH_POP,
    VMF_RETURN_ARGUMENT,  // push.v argumentN; ret.v
    VMF_ARITH_VV_RETURN,  // arithmetic on two values (variant 0); ret.v
    VMF_PUSH_BUILTIN, // push.v of a built-in variable of self, whole
    VMF_POP_BUILTIN,  // pop.v.v into a built-in variable of self, whole
    VMF_BUILTIN_CONST_BRANCH,  // push.v built-in of self; push constant; set; bt or bf
    VMF_POP_GLOBAL,   // pop.v.v into a global, whole (the cell keeps its flags)
    VMF_CONV_VALUE_REAL,  // conv.v.d
    VMF_CONV_VALUE_INT,   // conv.v.i
    VMF_CONV_REAL_VALUE,  // conv.d.v
    // push.v variable; conv.v.d; push constant; set; bt or bf
    VMF_LOCAL_CONV_CONST_BRANCH,
    // push.v variable; conv.v.d; push constant; arithmetic (a real item)
    VMF_LOCAL_CONV_CONST_ARITH,
    VMF_POPENV_NEXT,  // popenv of a with over instances: on to the next one
    VMF_PUSH_LOCAL_ELEMENT,  // push.v of a local's element (the index on the stack)
    VMF_POP_LOCAL_ELEMENT,   // pop.v.v into a local's element
    VMF_EXIT,         // exit
    // push.s of a text of the game's string table: the buffer's record of it
    // (in `constant`, one reference the buffer's) gains a reference.
    VMF_PUSH_TEXT,
    VMF_PUSH_TEXT_VALUE,  // the same, then conv.s.v: a value holding the text
    VMF_LOCAL_CONST_ARITH_INT,  // push.v local; push constant; arithmetic; conv.v.i
    // push.v argumentN; push.v argumentM; arithmetic on the two values
    // (variant 0); ret.v
    VMF_ARGUMENTS_ARITH_RETURN,
    // A local-constant-arithmetic-to-int32 run, then push.v of a local's
    // element at that index (a[i op constant]).
    VMF_LOCAL_INDEX_PUSH_ELEMENT,
    // The same run, then pop.v.v of the value beneath into a local's element.
    VMF_LOCAL_INDEX_POP_ELEMENT,
    // A branch back to a joined comparison of a variable with a constant
    // (the test of a loop), entered without a dispatch: to a run that
    // converts the variable first, and to one that does not.
    VMF_BRANCH_TO_CONV_TEST,
    VMF_BRANCH_TO_LOCAL_TEST,
    // A local-constant-arithmetic run, then arithmetic (variant 0) of the
    // value beneath with its result (x op (local op constant)).
    VMF_LOCAL_CONST_ARITH_VV,
    // push.v argumentN; conv.v.d; push constant; set; bt or bf
    VMF_ARGUMENT_CONV_CONST_BRANCH,
    // push.v local; push.v local; set (two values); bt or bf: the test of a
    // counter against a local bound.
    VMF_LOCAL_LOCAL_BRANCH,
    // A branch back to that test, entered without a dispatch.
    VMF_BRANCH_TO_LOCAL_LOCAL_TEST,
    // A branch back to one of those three tests whose loop holds nothing but
    // runs over kept cells (its tests, constant arithmetic stored into a
    // variable, branches): without a budget the loop runs in a small loop
    // of its own.
    VMF_BRANCH_TO_CELL_LOOP,
    // A local-constant-arithmetic-pop run followed by such a branch (i += 1
    // at the end of the loop): in that small loop the step, the branch and
    // the test run as one; elsewhere it is the run alone.
    VMF_STEP_TO_CELL_LOOP,
    // The same step adding its constant, where the branch goes back to a
    // test of two locals (for (i = 0; i < n; i += 1)).
    VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP,
    // A local-local-constant-arithmetic-pop run in such a loop that adds a
    // remainder by a constant with a remainder multiplier (x = x + i mod 7).
    VMF_LOCAL_LOCAL_MOD_ADD_POP,
    VMF_OP_COUNT
};

// The run loop keeps the cells of the variables its fast instructions read
// and write, once looked up, in one table: locals below slot
// VM_CACHED_LOCALS by slot, then the first VM_CACHED_GLOBALS globals and the
// first VM_CACHED_SELF variables of self each code names, by the index its
// decoding gave them (VMBuffer::m_cachedSlots holds their slots). Other
// variables go the general way.
inline constexpr int32_t VM_CACHED_LOCALS = 32;
inline constexpr int32_t VM_CACHED_GLOBALS = 32;
inline constexpr int32_t VM_CACHED_SELF = 32;
inline constexpr int32_t VM_CACHE_GLOBAL_BASE = VM_CACHED_LOCALS;
inline constexpr int32_t VM_CACHE_SELF_BASE = VM_CACHE_GLOBAL_BASE + VM_CACHED_GLOBALS;
inline constexpr int32_t VM_CACHE_SIZE = VM_CACHE_SELF_BASE + VM_CACHED_SELF;

// What an instruction's general handler may do to the cells the run loop
// keeps (VMBuffer::m_cellEffects, one per instruction).
enum VMCellEffect : uint8_t {
    VM_CELLS_KEPT = 0,          // nothing: every kept cell stays valid
    VM_CELLS_SELF_CHANGED = 1,  // self (or what stands in for it) may change
    VM_CELLS_ALL_CHANGED = 2,   // calls, returns, deletes, code of its own
    // a built-in call by number: everything, unless the call reports that
    // it left every variable alone (g_VMBuiltinKeptCells)
    VM_CELLS_BUILTIN_CALL = 3,
};

struct VMDecoded {
    uint8_t op = VMF_GENERIC;
    uint8_t opcode = 0;  // the bytecode opcode (arithmetic)
    uint8_t right = 0;   // first data type: the right-hand operand
    uint8_t left = 0;    // second data type: the left-hand operand
    int32_t offset = 0;  // of the instruction word
    int32_t next = 0;    // offset of the instruction after it
    // Cache index of a variable (a local's slot), argument number,
    // comparison kind; for a script call the ordinal its noted callee starts at.
    int32_t a = 0;
    // Branch target as an ordinal (the count for the end). A script call:
    // the buffer epoch its callee was noted in (VM_BUFFER_EPOCH_NONE: none).
    int32_t target = 0;
    // A joined comparison and branch: bit n set when the branch is taken on
    // outcome n (0 less, 1 equal within epsilon, 2 greater, 3 unordered).
    // A joined argument arithmetic run: non-zero when a script call follows.
    uint8_t takenOn = 0;
    // A joined arithmetic run's constant is a divisor VM_IntegralFmodByInteger
    // takes (kept in the conversion's entry for a run across conv.v.d).
    bool integralConstant = false;
    // A script call's argument count. A joined comparison of an argument
    // with a constant: 1 when the return of that same argument follows it
    // (where the branch is not taken).
    uint16_t argc = 0;
    // Constant item bits (a real for a joined comparison). The operator of a
    // joined constant run that is a mod by an integral constant keeps here
    // the divisor's VM_ModMultiplier, and in `a` the divisor's magnitude. A
    // script call keeps its noted callee's code object here.
    int64_t constant = 0;
};
static_assert(sizeof(VMDecoded) == 32, "entries are found by shifting the ordinal");

// Fills buffer->m_decoded (count entries and an end entry); the handler table and index map
// must already be built.
void VM_DecodeFast(VMBuffer* buffer);
// Releases what the decoded entries hold (the records of pushed texts).
void VM_ReleaseDecoded(VMBuffer* buffer);

// The cell of local slot `slot` of the frame's locals, as every local access
// finds it (created unset when new); null where there is none.
RValue* VM_LocalCell(VMFrame* frame, int32_t slot);

// fmod(a, b) for an integral b (ib) with 0 < |b| < 2^53, bit for bit: the
// remainder of exact integers is exact and takes the dividend's sign (a zero
// one too); a dividend that is no such integer goes to the library.
inline double VM_IntegralFmodByInteger(double a, int64_t ib, double b)
{
    constexpr double kExact = 9007199254740992.0;
    if (std::fabs(a) < kExact) {
        const auto ia = static_cast<int64_t>(a);
        if (static_cast<double>(ia) == a) {
            // A 32-bit division where both fit is the cheaper instruction.
            const bool narrow = ib > 0 && ib <= INT32_MAX && ia >= INT32_MIN && ia <= INT32_MAX;
            const int64_t r = narrow ? static_cast<int32_t>(ia) % static_cast<int32_t>(ib) : ia % ib;
            return r != 0 ? static_cast<double>(r) : std::copysign(0.0, a);
        }
    }
    return std::fmod(a, b);
}

// Whether b is a divisor VM_IntegralFmodByInteger takes.
inline bool VM_IsIntegralDivisor(double b)
{
    constexpr double kExact = 9007199254740992.0;
    return std::fabs(b) < kExact && b != 0 && static_cast<double>(static_cast<int64_t>(b)) == b;
}

// fmod(a, b) for b != 0, bit for bit, without the library call when both are
// integral and below 2^53.
inline double VM_IntegralFmod(double a, double b)
{
    if (VM_IsIntegralDivisor(b)) return VM_IntegralFmodByInteger(a, static_cast<int64_t>(b), b);
    return std::fmod(a, b);
}

// The remainder multiplier of an integral divisor |b| in [2, 2^31), 0 for
// any other: with it VM_FmodByMultiplier takes the remainder of an int32
// dividend by two multiplications (Lemire's direct remainder, exact for all
// 32-bit operands).
inline uint64_t VM_ModMultiplier(double b)
{
    const double magnitude = std::fabs(b);
    if (!(magnitude >= 2 && magnitude <= 2147483647.0)) return 0;
    const auto divisor = static_cast<uint32_t>(magnitude);
    if (static_cast<double>(divisor) != magnitude) return 0;
    return UINT64_MAX / divisor + 1;
}

// fmod(a, b) bit for bit, for b with multiplier m = VM_ModMultiplier(b) != 0:
// the remainder of the magnitudes takes the dividend's sign (a zero one
// too); a dividend that is no int32 goes to VM_IntegralFmod.
// The divisor's magnitude as an integer is given (|b|).
[[gnu::always_inline]] inline double VM_FmodByMultiplier(double a, double b, uint64_t m, uint32_t divisor)
{
#if defined(__SSE2__)
    // The truncation gives INT32_MIN for every dividend out of range (and
    // NaN), which the general way takes with -2^31 itself.
    const int32_t ia = _mm_cvttsd_si32(_mm_set_sd(a));
#else
    // The one bound leaves out -2^31, which the general way takes.
    const bool inRange = std::fabs(a) <= 2147483647.0;
    const int32_t ia = inRange ? static_cast<int32_t>(a) : 0;
#endif
    if (ia > 0 && static_cast<double>(ia) == a) {
        // A positive dividend (the common count) has a positive remainder,
        // +0 included: no sign to take.
        const uint64_t low = m * static_cast<uint32_t>(ia);
        return static_cast<double>(static_cast<uint32_t>((static_cast<unsigned __int128>(low) * divisor) >> 64));
    }
#if defined(__SSE2__)
    const bool exact = ia != INT32_MIN && static_cast<double>(ia) == a;
#else
    const bool exact = inRange && static_cast<double>(ia) == a;
#endif
    if (exact) {
        const auto bits = static_cast<uint32_t>(ia);
        const uint32_t sign = 0u - (bits >> 31);
        const uint32_t magnitude = (bits ^ sign) - sign;
        const uint64_t low = m * magnitude;
        const auto r = static_cast<uint32_t>((static_cast<unsigned __int128>(low) * divisor) >> 64);
        // The remainder takes the dividend's sign, a zero one too.
        return std::copysign(static_cast<double>(r), a);
    }
    return VM_IntegralFmod(a, b);
}

[[gnu::always_inline]] inline double VM_FmodByMultiplier(double a, double b, uint64_t m)
{
    return VM_FmodByMultiplier(a, b, m, static_cast<uint32_t>(std::fabs(b)));
}
