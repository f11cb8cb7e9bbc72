#include "runner/vm/vm_exec.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "runner/asset/script_table.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/core/message_pump.h"
#include "runner/debugger/debugger.h"
#include "runner/jsobject/js_exception.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/script/object_base.h"
#include "runner/object/with_iterator.h"
#include "runner/object/variable_access.h"
#include "runner/script/game_math.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "runner/script/vm_error.h"
#include "runner/vm/stack_cell_pool.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_objects.h"

VMFrame* g_pCurrentFrame = nullptr;
RValue* g_VMArguments = nullptr;
int32_t g_VMArgumentCount = 0;
uint64_t g_VMBranchCount = 0;
namespace {
uint64_t g_VMInstructionsLeft = VM_UNLIMITED_INSTRUCTIONS;
// Runs begun: a built-in's getter that ran code shows by it where no budget
// counts the instructions it spent.
uint64_t g_VMRunCount = 0;
}  // namespace

namespace {

constexpr int32_t kArrayIndexLimit = 32000;

// What the run loop's cache of local cells holds for a slot not looked up
// yet: a kind that every fast check turns down. Never written.
RValue g_UnlookedCell = RValue_MakeKind(KIND_PTR);
constexpr uintptr_t kWithListMark = ~uintptr_t{0};

// Releases what a run holds on every way out of it, the unwinding of a
// fatal report included.
struct RunGuard {
    VMFrame* frame;
    VMFrame* previous;
    RValue* savedArguments;
    int32_t savedCount;
    bool ownLocals;
    int32_t argc;

    ~RunGuard()
    {
        if (previous != nullptr) previous->m_callee = nullptr;
        g_pCurrentFrame = previous;
        g_VMArguments = savedArguments;
        g_VMArgumentCount = savedCount;
        // Locals made by nested script calls that never returned (the
        // record at the stack base is an inner one).
        if (frame->m_stackBase != nullptr &&
            VM_Load<int32_t>(frame->m_stackBase + offsetof(VMCallRecord, stackBaseOffset)) >= 0) {
            VM_UnwindCalls(frame);
        }
        // Locals captured by a function made in the run are the collector's.
        if (ownLocals && !frame->m_localsSupplied && frame->m_locals != nullptr) ZBObjectBase_Free(frame->m_locals);
        JS_RunEnded(frame);
        // The run's own copies of its arguments, at the top of the cell
        // wherever growth moved it.
        uint8_t* block = frame->m_stackCell + frame->m_stackCellSize - int64_t{argc} * 16;
        for (int32_t i = 0; i < argc; ++i) {
            RValue v = VM_Load<RValue>(block + i * 16);
            RValue_Release(&v);
        }
        if (!StackCellPool_Give(frame->m_stackCell)) MemoryManager_Free(frame->m_stackCell);
    }
};

inline uintptr_t LoadWord(const uint8_t* p) { return VM_Load<uintptr_t>(p); }
inline uint8_t* PushWord(uint8_t* sp, uintptr_t w)
{
    sp -= sizeof(uintptr_t);
    VM_Store(sp, w);
    return sp;
}

}  // namespace

void VM_SetInstructionBudget(uint64_t instructions) { g_VMInstructionsLeft = instructions; }
uint64_t VM_InstructionBudget() { return g_VMInstructionsLeft; }

void VM_ReportObjectRuntimeMissing(VMFrame* frame, const char* message)
{
    VM_Error(frame, "%s (script-object exceptions and scopes are not available in this runner)", message);
}

uint8_t* VM_Reserve(uint8_t* sp, VMFrame* frame, int32_t bytes)
{
    return VM_GrowStack(sp, frame, bytes);
}

void VM_ExecCode(CCode* code, ZBObjectBase* self, ZBObjectBase* other, RValue* result, ZBObjectBase* locals, int argc,
                 RValue* args, RValue* firstSlotObject)
{
    if (code == nullptr || code->m_bytecode == nullptr) return;
    ++g_VMRunCount;
    if (GameData_Get().options.trace) DebugConsole->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "");
    VMBuffer* buffer = code->m_bytecode;
    if (argc < 0 || args == nullptr) argc = 0;
    VMFrame frame;
    // Large argument lists get a cell big enough to hold them.
    int32_t cellSize = VM_STACK_CELL_SIZE;
    const int64_t needed = int64_t{argc} * 16 + VM_CALL_RECORD_SIZE + VM_STACK_GROW_MARGIN;
    if (needed > VM_STACK_LIMIT) VM_ReportStackOverflow(code->m_name);
    while (cellSize < needed) cellSize *= VM_STACK_GROWTH_FACTOR;
    frame.m_stackCell = cellSize == VM_STACK_CELL_SIZE
                            ? StackCellPool_Take()
                            : static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(cellSize), __FILE__, __LINE__, true));
    frame.m_stackCellSize = cellSize;
    uint8_t* top = frame.m_stackCell + cellSize;
    uint8_t* argumentBlock = top - int64_t{argc} * 16;
    // Counted copies: the run may assign to its arguments, which releases the
    // old value, and the caller still owns (and releases) its own.
    for (int32_t i = 0; i < argc; ++i) {
        RValue copy = RValue_MakeKind(KIND_UNDEFINED);
        RValue_Copy(&copy, &args[i]);
        VM_Store(argumentBlock + i * 16, copy);
    }
    VMCallRecord outermost{};
    outermost.stackBaseOffset = -1;
    frame.m_stackBase = argumentBlock - VM_CALL_RECORD_SIZE;
    VM_Store(frame.m_stackBase, outermost);

    RunGuard guard{&frame, g_pCurrentFrame, g_VMArguments, g_VMArgumentCount, locals == nullptr, argc};
    g_VMArguments = reinterpret_cast<RValue*>(argumentBlock);
    g_VMArgumentCount = argc;

    frame.m_self = self;
    frame.m_other = other;
    frame.m_code = buffer->m_code;
    frame.m_codeSize = buffer->m_size;
    frame.m_buffer = buffer;
    frame.m_name = code->m_name;
    frame.m_debugInfo = code->m_debugInfo;
    frame.m_source = code->m_source;
    frame.m_pc = code->m_entryOffset;
    frame.m_currentCode = code;
    frame.m_previous = g_pCurrentFrame;
    frame.m_traceAtStart = *StackTrace_Head();
    if (g_pCurrentFrame != nullptr) g_pCurrentFrame->m_callee = &frame;
    g_pCurrentFrame = &frame;
    buffer->Decode();
    frame.m_handlers = buffer->m_handlers;
    frame.m_indexMap = buffer->m_indexMap;

    frame.m_localsSupplied = locals != nullptr;
    frame.m_locals = locals;
    // A run's own locals are made when something first asks for them: most
    // event code has none.
    frame.m_pendingLocals = locals != nullptr ? -1 : code->m_localCount;
    if (g_GCEnabled && locals != nullptr && firstSlotObject != nullptr) {
        GC_PushContext(frame.m_locals);
        RValue* slot = frame.m_locals->GetSlotDirect(0);
        RValue_Release(slot);
        RValue_Copy(slot, firstSlotObject);
        GC_PopContext();
    }
    // With a debugger connected the run reads its words from the code, where
    // breakpoints are written.
    if (Debug_InterpreterHooked()) [[unlikely]] {
        VM_ExecLoopDebug(&frame, result);
        return;
    }
    VM_ExecLoop(&frame, result);
}

namespace {

inline bool IsPlainNumberKind(uint32_t kind)
{
    const uint32_t k = kind & KIND_MASK;
    return k == KIND_NUMBER || k == KIND_INT64 || k == KIND_BOOL;
}

inline int32_t FastItemSize(uint32_t type) { return type == VM_TYPE_VARIABLE ? 16 : type == VM_TYPE_DOUBLE ? 8 : 4; }

// A value as the two words it is stored in.
inline void SetReturned(const RValue& v, uint64_t& low, uint64_t& high)
{
    static_assert(sizeof(RValue) == 16, "a value is two words");
    uint64_t words[2];
    std::memcpy(words, &v, sizeof words);
    low = words[0];
    high = words[1];
}

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// An operand of the fast arithmetic: an int32 item, or a number (a double
// item or a variable item holding a plain real). False for anything else.
struct FastOperand {
    bool isInt;
    int32_t i;
    double d;
};
inline bool ReadFastOperand(uint32_t type, const uint8_t* p, FastOperand& op, bool boolAsReal)
{
    if (type == VM_TYPE_INT32) {
        op.isInt = true;
        op.i = VM_Load<int32_t>(p);
        op.d = op.i;
        return true;
    }
    op.isInt = false;
    if (type == VM_TYPE_DOUBLE) {
        op.d = VM_Load<double>(p);
        return true;
    }
    const uint32_t kind = VM_Load<uint32_t>(p + 12);
    if (kind != KIND_NUMBER && !(boolAsReal && kind == KIND_BOOL)) return false;
    op.d = VM_Load<double>(p);
    return true;
}

// The two operands of a binary instruction on top of the stack when both are
// plain numbers: the bytes they take, or -1 (the stack holds fewer bytes, or
// an operand needs the general path).
inline int32_t ReadFastPair(uint32_t rightType, uint32_t leftType, const uint8_t* sp, ptrdiff_t available,
                            bool boolAsReal, FastOperand& l, FastOperand& r)
{
    const int32_t rightSize = FastItemSize(rightType);
    const int32_t consumed = rightSize + FastItemSize(leftType);
    if (available < consumed) return -1;
    if (!ReadFastOperand(rightType, sp, r, boolAsReal) || !ReadFastOperand(leftType, sp + rightSize, l, boolAsReal)) {
        return -1;
    }
    return consumed;
}

inline int64_t AsInt64(const FastOperand& op) { return op.isInt ? int64_t{op.i} : Real_ToInt64(op.d); }
inline int64_t Div64(int64_t a, int64_t b)
{
    return b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
}

// The arithmetic of the general operators for the pairs ReadFastOperand
// accepts; false where the general code reports (division by zero).
inline bool FastArith(uint32_t opcode, const FastOperand& l, const FastOperand& r, bool& isInt, int32_t& i, double& d)
{
    isInt = l.isInt && r.isInt;
    if (isInt) {
        const int64_t a = l.i, b = r.i;
        switch (opcode) {
        case OP_ADD: i = Wrap32(a + b); return true;
        case OP_SUB: i = Wrap32(a - b); return true;
        case OP_MUL: i = Wrap32(a * b); return true;
        case OP_DIV:
        case OP_REM:
            if (b == 0) return false;
            i = Wrap32(Div64(a, b));
            return true;
        case OP_MOD:
            if (b == 0) return false;
            i = Wrap32(b == -1 ? 0 : a % b);
            return true;
        default: return false;
        }
    }
    switch (opcode) {
    case OP_ADD: d = l.d + r.d; return true;
    case OP_SUB: d = l.d - r.d; return true;
    case OP_MUL: d = l.d * r.d; return true;
    case OP_DIV: d = l.d / r.d; return true;
    case OP_REM:
        if (r.isInt ? r.i == 0 : std::fabs(r.d) < 1.0) return false;
        d = static_cast<double>(Div64(AsInt64(l), AsInt64(r)));
        return true;
    case OP_MOD:
        if (r.isInt ? r.i == 0 : std::fabs(r.d) < 1e-10) return false;
        d = VM_IntegralFmod(l.d, r.d);
        return true;
    default: return false;
    }
}

// FastArith for two reals other than add and sub: a NaN-free way to say
// "no result" is not available, so the outcome comes back as a pair.
struct RealOutcome {
    bool ok;
    double v;
};
[[gnu::noinline]] RealOutcome OtherRealArith(uint32_t opcode, double l, double r)
{
    bool isInt = false;
    int32_t i = 0;
    double v = 0;
    const bool ok = FastArith(opcode, FastOperand{false, 0, l}, FastOperand{false, 0, r}, isInt, i, v);
    return {ok, v};
}

// FastArith for two reals, the two commonest operators without the operator
// switch of the general pairs (the others out of line, so the callers' values
// stay in registers).
inline bool RealArith(uint32_t opcode, double l, double r, double& v)
{
    if (opcode == OP_ADD) {
        v = l + r;
        return true;
    }
    if (opcode == OP_SUB) {
        v = l - r;
        return true;
    }
    const RealOutcome outcome = OtherRealArith(opcode, l, r);
    v = outcome.v;
    return outcome.ok;
}

// RealArith with a joined run's constant (run[2] is the run's operator):
// mod by an integral constant skips the divisor's tests, and by one below
// 2^31 multiplies where it would divide.
[[gnu::always_inline]] inline bool ConstantArith(const VMDecoded* run, double l, double constant, double& v)
{
    const uint32_t opcode = run[2].opcode;
    if (opcode == OP_MOD) {
        // A multiplier is there only for an integral constant.
        if (const auto multiplier = static_cast<uint64_t>(run[2].constant); multiplier != 0) {
            v = VM_FmodByMultiplier(l, constant, multiplier, static_cast<uint32_t>(run[2].a));
            return true;
        }
        if (run->integralConstant) {
            v = VM_IntegralFmodByInteger(l, static_cast<int64_t>(constant), constant);
            return true;
        }
    }
    return RealArith(opcode, l, constant, v);
}

// The callee of a script call by number that the run loop may enter itself
// (its code decoded), noted in the call's entry until a buffer is destroyed;
// null for every other case, which the general handler takes. Tracing calls
// are never noted: they always go the general way.
[[gnu::noinline]] CCode* NoteCallee(VMDecoded& call, const uint8_t* code, bool trace)
{
    if (trace) return nullptr;
    const int32_t number = VM_Load<int32_t>(code + call.offset + 4);
    CScript* script = Script_Data(number - VM_SCRIPT_BASE);
    if (script == nullptr) return nullptr;
    CCode* callee = script->GetCode();
    if (callee == nullptr || callee->m_bytecode == nullptr || callee->m_bytecode->m_decoded == nullptr) return nullptr;
    // A callee that starts at its end (or outside its code) goes the general way.
    if (callee->m_entryOffset < 0 || callee->m_entryOffset >= callee->m_bytecode->m_size) return nullptr;
    call.a = VM_EntryOrdinal(callee);
    if (g_VMBufferEpoch != VM_BUFFER_EPOCH_SPENT) {
        call.constant = static_cast<int64_t>(reinterpret_cast<uintptr_t>(callee));
        call.target = static_cast<int32_t>(g_VMBufferEpoch);
    }
    return callee;
}

// The comparison of set for the same pairs.
inline bool FastCompare(int32_t kind, const FastOperand& l, const FastOperand& r)
{
    const double e = g_MathEpsilon;
    const double d = (l.isInt && r.isInt) ? static_cast<double>(Wrap32(int64_t{l.i} - r.i)) : l.d - r.d;
    switch (kind) {
    case 1: return d < -e;
    case 2: return d <= e;
    case 3: return d >= -e && d <= e;
    case 4: return d < -e || d > e;
    case 5: return d >= -e;
    default: return d > e;
    }
}

// Whether a joined comparison of a number with a constant branches:
// `holder` keeps the constant and the outcomes that branch, `compare` the
// comparison's kind, `branch` the branch instruction. With a non-negative
// epsilon exactly one of less, equal and greater holds for ordered values,
// and that outcome picks the bit.
[[gnu::always_inline]] inline bool BranchTakenWithin(double e, double value, double constant, const VMDecoded& holder,
                                                      const VMDecoded& compare, const VMDecoded& branch)
{
    if (e >= 0) [[likely]] {
        const double diff = value - constant;
        // Each outcome tests its own bit.
        if (diff < -e) return (holder.takenOn & 1) != 0;
        if (diff > e) return (holder.takenOn & 4) != 0;
        return (holder.takenOn & (diff <= e ? 2 : 8)) != 0;
    }
    const bool result = FastCompare(compare.a, FastOperand{false, 0, value}, FastOperand{false, 0, constant});
    return branch.op == VMF_BRANCH_TRUE ? result : !result;
}

[[gnu::always_inline]] inline bool BranchTaken(double value, double constant, const VMDecoded& holder,
                                                const VMDecoded& compare, const VMDecoded& branch)
{
    return BranchTakenWithin(g_MathEpsilon, value, constant, holder, compare, branch);
}

[[gnu::always_inline]] inline bool ConstantBranchTaken(double value, const VMDecoded& holder, const VMDecoded& compare, const VMDecoded& branch)
{
    double constant = 0;
    std::memcpy(&constant, &holder.constant, sizeof constant);
    return BranchTaken(value, constant, holder, compare, branch);
}

// The element at index (a plain index into the first row) where it exists.
inline RValue* FirstRowElement(SharedArray* array, int32_t index)
{
    if (array == nullptr || index < 0 || index >= ARRAY_ROW_STRIDE || array->m_rowCount < 1) return nullptr;
    const SharedArrayRow& row = array->m_rows[0];
    return index < row.m_length ? &row.m_items[index] : nullptr;
}

// Real_ToInt32 where the loop can inline it: the same truncation into range,
// INT32_MIN for everything else.
inline int32_t RealToInt32(double d)
{
    if (d > -2147483649.0 && d < 2147483648.0) return static_cast<int32_t>(d);
    return INT32_MIN;
}

// BranchTakenWithin for an epsilon e >= 0 (belowE is -e).
[[gnu::always_inline]] inline bool OrdinaryBranchTaken(double e, double belowE, double value, double constant,
                                                        const VMDecoded& holder)
{
    const double diff = value - constant;
    // Less: the outcome of each turn of a loop counting up to a bound.
    if (diff < belowE) [[likely]] return (holder.takenOn & 1) != 0;
    if (diff > e) return (holder.takenOn & 4) != 0;
    return (holder.takenOn & (diff <= e ? 2 : 8)) != 0;
}

// Where a loop run without a budget stopped: the entry to run next and the
// branch count.
struct CellLoopStop {
    const VMDecoded* d;
    uint64_t branches;
};

// The runs RunCellLoop takes, by their first entry's op (0: none).
enum CellLoopRun : uint8_t {
    kCellLoopStop = 0,
    kCellLoopBranch,
    kCellLoopLocalLocalTest,
    kCellLoopLocalConstTest,
    kCellLoopLocalConvConstTest,
    kCellLoopArithPop,
    kCellLoopLocalArithPop,
    kCellLoopStep,
    kCellLoopStepAdd,
    kCellLoopLocalModAddPop,
    kCellLoopRuns
};
constexpr std::array<uint8_t, 256> kCellLoopRunOf = [] {
    std::array<uint8_t, 256> runs{};
    for (const uint8_t op : {VMF_BRANCH, VMF_BRANCH_TO_CONV_TEST, VMF_BRANCH_TO_LOCAL_TEST,
                             VMF_BRANCH_TO_LOCAL_LOCAL_TEST, VMF_BRANCH_TO_CELL_LOOP}) {
        runs[op] = kCellLoopBranch;
    }
    runs[VMF_LOCAL_LOCAL_BRANCH] = kCellLoopLocalLocalTest;
    runs[VMF_LOCAL_CONST_BRANCH] = kCellLoopLocalConstTest;
    runs[VMF_LOCAL_CONV_CONST_BRANCH] = kCellLoopLocalConvConstTest;
    runs[VMF_LOCAL_CONST_ARITH_POP] = kCellLoopArithPop;
    runs[VMF_LOCAL_LOCAL_CONST_ARITH_POP] = kCellLoopLocalArithPop;
    runs[VMF_STEP_TO_CELL_LOOP] = kCellLoopStep;
    runs[VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP] = kCellLoopStepAdd;
    runs[VMF_LOCAL_LOCAL_MOD_ADD_POP] = kCellLoopLocalModAddPop;
    return runs;
}();

// A loop whose every instruction belongs to a joined run over the cells the
// run loop keeps (its test, constant arithmetic stored into a variable, the
// branch back: VMF_BRANCH_TO_CELL_LOOP marks its branch) runs here when no
// budget is set. A function this small keeps the entry, the cells, the
// epsilon and the branch count in registers, which the whole run loop cannot.
// Each run is taken only in the case the run loop takes it inline, with the
// same result and branch count; at anything else (another instruction, a
// value of another kind, a cell not yet looked up, a branch that pumps the
// messages) it stops before that entry, nothing of it done, for the run loop
// to run. No handler runs here, so the cells and the epsilon stay as they are.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
[[gnu::noinline]] CellLoopStop RunCellLoop(const VMDecoded* d, const VMDecoded* const dec, RValue* const* const cells,
                                           uint64_t branches)
{
    // An epsilon of the ordinary kind (zero or more) picks the outcome of a
    // test by its bit; any other goes the run loop's way.
    const double e = g_MathEpsilon;
    if (!(e >= 0)) return {d, branches};
    const double belowE = -e;
    // Each run ends with a dispatch of its own.
#if defined(__GNUC__) && !defined(ZB_VM_SWITCH_DISPATCH)
    // One label per op, so a dispatch is a single indexed jump.
    static_assert(VMF_OP_COUNT <= 64, "the table below covers 64 ops");
#define VM_CELL_LOOP_RUN(op)                                                                             \
    (kCellLoopRunOf[op] == kCellLoopBranch               ? &&branch                                      \
     : kCellLoopRunOf[op] == kCellLoopLocalLocalTest     ? &&local_local_test                            \
     : kCellLoopRunOf[op] == kCellLoopLocalConstTest     ? &&local_const_test                            \
     : kCellLoopRunOf[op] == kCellLoopLocalConvConstTest ? &&local_conv_const_test                       \
     : kCellLoopRunOf[op] == kCellLoopArithPop           ? &&arith_pop                                   \
     : kCellLoopRunOf[op] == kCellLoopLocalArithPop      ? &&local_arith_pop                             \
     : kCellLoopRunOf[op] == kCellLoopStep               ? &&step                                        \
     : kCellLoopRunOf[op] == kCellLoopStepAdd            ? &&step_add                                    \
     : kCellLoopRunOf[op] == kCellLoopLocalModAddPop     ? &&local_mod_add_pop                           \
                                                         : &&stop)
#define VM_CELL_LOOP_RUNS8(first)                                                                        \
    VM_CELL_LOOP_RUN(first), VM_CELL_LOOP_RUN(first + 1), VM_CELL_LOOP_RUN(first + 2),                  \
        VM_CELL_LOOP_RUN(first + 3), VM_CELL_LOOP_RUN(first + 4), VM_CELL_LOOP_RUN(first + 5),          \
        VM_CELL_LOOP_RUN(first + 6), VM_CELL_LOOP_RUN(first + 7)
    static const void* const kRuns[64] = {
        VM_CELL_LOOP_RUNS8(0),  VM_CELL_LOOP_RUNS8(8),  VM_CELL_LOOP_RUNS8(16), VM_CELL_LOOP_RUNS8(24),
        VM_CELL_LOOP_RUNS8(32), VM_CELL_LOOP_RUNS8(40), VM_CELL_LOOP_RUNS8(48), VM_CELL_LOOP_RUNS8(56),
    };
#undef VM_CELL_LOOP_RUNS8
#undef VM_CELL_LOOP_RUN
#define VM_CELL_LOOP_NEXT() goto* kRuns[d->op]
#else
#define VM_CELL_LOOP_NEXT()                                                                              \
    switch (kCellLoopRunOf[d->op]) {                                                                     \
    case kCellLoopBranch: goto branch;                                                                   \
    case kCellLoopLocalLocalTest: goto local_local_test;                                                 \
    case kCellLoopLocalConstTest: goto local_const_test;                                                 \
    case kCellLoopLocalConvConstTest: goto local_conv_const_test;                                        \
    case kCellLoopArithPop: goto arith_pop;                                                              \
    case kCellLoopLocalArithPop: goto local_arith_pop;                                                   \
    case kCellLoopStep: goto step;                                                                       \
    case kCellLoopStepAdd: goto step_add;                                                                \
    case kCellLoopLocalModAddPop: goto local_mod_add_pop;                                                \
    default: goto stop;                                                                                  \
    }
#endif
    // A branch (of a test or of a loop) that would pump the messages goes the
    // run loop's way.
#define VM_CELL_LOOP_PUMP_DUE() (((branches + 1) & 4095) == 0)
    // A test's branch: in these loops the one taken leaves the loop.
#define VM_CELL_LOOP_TAKE(taken, target, next)                                                           \
    do {                                                                                                 \
        if (taken) [[unlikely]] {                                                                        \
            d = dec + (target);                                                                          \
        } else {                                                                                         \
            d = (next);                                                                                  \
        }                                                                                                \
    } while (0)
    // The joined test at d whose value is real or bool, taking its branch.
#define VM_CELL_LOOP_CONST_TEST(branchAt)                                                     \
    do {                                                                                                 \
        const RValue* const c = cells[d->a];                                                             \
        if (c->kind != KIND_NUMBER && c->kind != KIND_BOOL) goto stop;                                   \
        double constant = 0;                                                                             \
        std::memcpy(&constant, &d->constant, sizeof constant);                                           \
        ++branches;                                                                                      \
        VM_CELL_LOOP_TAKE(OrdinaryBranchTaken(e, belowE, c->val, constant, d[0]), d[branchAt].target,    \
                          d + (branchAt) + 1);                                                           \
    } while (0)
    // The two-local test at `test` just after the step stored v into
    // target, taking its branch; either local not a real goes the branch's
    // own way.
#define VM_CELL_LOOP_LOCAL_LOCAL_TEST(test, v, target)                                                   \
    do {                                                                                                 \
        const RValue* const l = cells[(test)->a];                                                        \
        const RValue* const r = cells[(test)[1].a];                                                      \
        /* The counter just stored is a real: its value needs no reading back. */                       \
        double left = (v);                                                                               \
        if (l != (target)) [[unlikely]] {                                                                \
            if (l->kind != KIND_NUMBER) goto branch;                                                     \
            left = l->val;                                                                               \
        }                                                                                                \
        if (r->kind != KIND_NUMBER) goto branch;                                                         \
        branches += 2;                                                                                   \
        VM_CELL_LOOP_TAKE(OrdinaryBranchTaken(e, belowE, left, r->val, (test)[0]), (test)[3].target,     \
                          (test) + 4);                                                                   \
    } while (0)

    VM_CELL_LOOP_NEXT();

stop:
    return {d, branches};

branch:
    if (VM_CELL_LOOP_PUMP_DUE()) goto stop;
    ++branches;
    d = dec + d->target;
    VM_CELL_LOOP_NEXT();

local_local_test: {
    if (VM_CELL_LOOP_PUMP_DUE()) goto stop;
    const RValue* const l = cells[d->a];
    const RValue* const r = cells[d[1].a];
    if (l->kind != KIND_NUMBER || r->kind != KIND_NUMBER) goto stop;
    ++branches;
    VM_CELL_LOOP_TAKE(OrdinaryBranchTaken(e, belowE, l->val, r->val, d[0]), d[3].target, d + 4);
    VM_CELL_LOOP_NEXT();
}

local_const_test:
    if (VM_CELL_LOOP_PUMP_DUE()) goto stop;
    VM_CELL_LOOP_CONST_TEST(3);
    VM_CELL_LOOP_NEXT();

local_conv_const_test:
    if (VM_CELL_LOOP_PUMP_DUE()) goto stop;
    VM_CELL_LOOP_CONST_TEST(4);
    VM_CELL_LOOP_NEXT();

    // x = y op constant, the value at d stored into the variable at d[3]
    // (c the source's cell, v the value, target the variable's cell).
#define VM_CELL_LOOP_ARITH_POP()                                                                         \
    const RValue* const c = cells[d->a];                                                                 \
    if (c->kind != KIND_NUMBER) goto stop;                                                               \
    double constant = 0;                                                                                 \
    std::memcpy(&constant, &d->constant, sizeof constant);                                               \
    double v = 0;                                                                                        \
    /* A step adds, most often. */                                                                       \
    if (d[2].opcode == OP_ADD) [[likely]] {                                                              \
        v = c->val + constant;                                                                           \
    } else if (!ConstantArith(d, c->val, constant, v)) {                                                 \
        goto stop;                                                                                       \
    }                                                                                                    \
    RValue* const target = cells[d[3].a];                                                                \
    /* The source itself holds a real (i = i + 1). */                                                    \
    if (target != c) [[unlikely]] {                                                                      \
        if (RValue_IsReleasable(*target)) goto stop;                                                     \
    }                                                                                                    \
    *target = RValue_MakeReal(v);                                                                        \
    d += 4

arith_pop: {
    VM_CELL_LOOP_ARITH_POP();
    VM_CELL_LOOP_NEXT();
}

step: {
    // The same, then the branch back and the loop's test as one, where
    // neither pumps (else each on its own).
    VM_CELL_LOOP_ARITH_POP();
    if (((branches + 2) & 4095) < 2) goto branch;
    const VMDecoded* const test = dec + d->target;
    // A counter against a local bound, as a compiler's for loop tests it.
    if (test->op == VMF_LOCAL_LOCAL_BRANCH) [[likely]] {
        VM_CELL_LOOP_LOCAL_LOCAL_TEST(test, v, target);
        VM_CELL_LOOP_NEXT();
    }
    const RValue* const tested = cells[test->a];
    if (tested->kind != KIND_NUMBER && tested->kind != KIND_BOOL) goto branch;
    ++branches;
    d = test;
    if (test->op == VMF_LOCAL_CONV_CONST_BRANCH) {
        VM_CELL_LOOP_CONST_TEST(4);
    } else {
        VM_CELL_LOOP_CONST_TEST(3);
    }
    VM_CELL_LOOP_NEXT();
}
#undef VM_CELL_LOOP_ARITH_POP

step_add: {
    // i = i + constant, the branch back and a test of two locals as one
    // (the decoding saw the add and the test).
    const RValue* const c = cells[d->a];
    if (c->kind != KIND_NUMBER) goto stop;
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    const double v = c->val + constant;
    RValue* const target = cells[d[3].a];
    if (target != c) [[unlikely]] {
        if (RValue_IsReleasable(*target)) goto stop;
    }
    *target = RValue_MakeReal(v);
    d += 4;
    if (((branches + 2) & 4095) < 2) goto branch;
    const VMDecoded* const test = dec + d->target;
    VM_CELL_LOOP_LOCAL_LOCAL_TEST(test, v, target);
    VM_CELL_LOOP_NEXT();
}

local_mod_add_pop: {
    // x = a + b mod constant, the constant's multiplier noted (d[3]).
    const RValue* const a = cells[d->a];
    const RValue* const b = cells[d[1].a];
    if (a->kind != KIND_NUMBER || b->kind != KIND_NUMBER) goto stop;
    double constant = 0;
    std::memcpy(&constant, &d[1].constant, sizeof constant);
    const double v = a->val + VM_FmodByMultiplier(b->val, constant, static_cast<uint64_t>(d[3].constant),
                                                  static_cast<uint32_t>(d[3].a));
    RValue* const target = cells[d[5].a];
    if (target != a) [[unlikely]] {
        if (RValue_IsReleasable(*target)) goto stop;
    }
    *target = RValue_MakeReal(v);
    d += 6;
    VM_CELL_LOOP_NEXT();
}

local_arith_pop: {
    // x = a op (b op constant)
    const RValue* const a = cells[d->a];
    const RValue* const b = cells[d[1].a];
    if (a->kind != KIND_NUMBER || b->kind != KIND_NUMBER) goto stop;
    double constant = 0;
    std::memcpy(&constant, &d[1].constant, sizeof constant);
    double inner = 0, v = 0;
    // Most often a sum of remainders by a small integer (x = x + i mod 7).
    if (const auto multiplier = static_cast<uint64_t>(d[3].constant); d[3].opcode == OP_MOD && multiplier != 0)
        [[likely]] {
        inner = VM_FmodByMultiplier(b->val, constant, multiplier, static_cast<uint32_t>(d[3].a));
    } else if (!ConstantArith(d + 1, b->val, constant, inner)) {
        goto stop;
    }
    if (d[4].opcode == OP_ADD) [[likely]] {
        v = a->val + inner;
    } else if (!RealArith(d[4].opcode, a->val, inner, v)) {
        goto stop;
    }
    RValue* const target = cells[d[5].a];
    // Most often the sum is stored into itself (x = x + i mod 7).
    if (target != a) [[unlikely]] {
        if (RValue_IsReleasable(*target)) goto stop;
    }
    *target = RValue_MakeReal(v);
    d += 6;
    VM_CELL_LOOP_NEXT();
}
#undef VM_CELL_LOOP_NEXT
#undef VM_CELL_LOOP_PUMP_DUE
#undef VM_CELL_LOOP_CONST_TEST
#undef VM_CELL_LOOP_LOCAL_LOCAL_TEST
#undef VM_CELL_LOOP_TAKE
}

// A value holding a text record, as the general instructions make one.
inline RValue TextValue(SharedString* text)
{
    RValue v = RValue_MakeKind(KIND_NUMBER);
    v.pRefString = text;
    v.kind = KIND_STRING;
    return v;
}

// The regions of the run loop's cell table.
constexpr uint32_t kLocalsUsed = 1, kGlobalsUsed = 2, kSelfUsed = 4, kAllUsed = 7;
// The cell tables of one stretch of the run loop: one per call depth below
// the last, which every deeper call shares. A caller's local cells stay in
// its table while its call is active, so neither the call nor the return
// copies them.
constexpr int32_t kCellTables = 8;
inline int32_t CellTableOf(int32_t depth) { return depth < kCellTables ? depth : kCellTables - 1; }

// Forgets the cells of the used regions among `regions`: the entries
// filled[region] marks (bit n: entry n of the region's 32).
static_assert(VM_CACHED_LOCALS == 32 && VM_CACHED_GLOBALS == 32 && VM_CACHED_SELF == 32 &&
                  VM_CACHE_GLOBAL_BASE == 32 && VM_CACHE_SELF_BASE == 64,
              "each region of the cell table is 32 entries, marked by one word");
[[gnu::always_inline]] inline void ForgetCells(RValue** cells, uint32_t& used, uint32_t* filled, uint32_t regions)
{
    const uint32_t forget = used & regions;
    for (uint32_t region = 0; region < 3; ++region) {
        if ((forget & (1u << region)) == 0) continue;
        RValue** first = cells + 32 * region;
        for (uint32_t marks = filled[region]; marks != 0; marks &= marks - 1) {
            first[__builtin_ctz(marks)] = &g_UnlookedCell;
        }
        filled[region] = 0;
    }
    used &= ~forget;
}

// The cell a variable map holds for slot, or null. Maps of few variables
// keep a slot at its home entry, which is looked at before the search.
[[gnu::noinline]] RValue* MapCellSearch(CHashMap<int32_t, RValue*>* map, int32_t slot)
{
    RValue** found = map->FindValue(slot);
    return found != nullptr ? *found : nullptr;
}

[[gnu::always_inline]] inline RValue* MapCellOf(CHashMap<int32_t, RValue*>* map, int32_t slot)
{
    using Map = CHashMap<int32_t, RValue*>;
    const Map::Entry& home =
        map->EntryAt(static_cast<int>(Map::HashOf(slot) & static_cast<uint32_t>(map->GetCapacity() - 1)));
    if (home.hash != 0 && home.key == slot) return home.value;
    return MapCellSearch(map, slot);
}

// The cell of a variable slot of an object (globals, an instance), made
// unset when new, as the general variable accesses find it; null where
// they find none.
RValue* ObjectCellOf(ZBObjectBase* object, int32_t slot)
{
    if (object == nullptr || object->m_slotCount == 0 || slot < 0) return nullptr;
    if (object->m_slots != nullptr && static_cast<uint32_t>(slot) >= object->m_slotCapacity) return nullptr;
    // A variable the object has already: its cell, found here without the
    // calls of the general way (which finds the same cell).
    if (object->m_slots == nullptr && object->m_variables != nullptr) {
        if (RValue* found = MapCellOf(object->m_variables, slot)) return found;
    }
    return object->GetSlotDirect(slot);
}

// The cell a variable slot of an object already has (as ObjectCellOf would
// find it), or null where the general access would make one or find none.
[[gnu::always_inline]] inline RValue* ExistingCellOf(ZBObjectBase* object, int32_t slot)
{
    if (object == nullptr || object->m_slotCount == 0 || slot < 0) return nullptr;
    if (object->m_slots != nullptr) {
        return static_cast<uint32_t>(slot) < object->m_slotCapacity ? &object->m_slots[slot] : nullptr;
    }
    if (object->m_variables == nullptr) return nullptr;
    return MapCellOf(object->m_variables, slot);
}

// Runs the frame's instructions from its program counter until the code's
// end or an error ends the stretch; the ordinary cases of the hot
// instructions run here, every other case in the instruction's handler.
// kCounted: a budget is set, and every instruction is counted against it.
template <bool kCounted>
#if defined(__GNUC__) && !defined(__clang__)
// Each instruction keeps its own dispatch jump (merged jumps predict worse).
__attribute__((optimize("no-crossjumping", "no-gcse")))
#endif
uint8_t* RunInstructions(VMFrame* f, uint8_t* sp)
{
    VMBuffer* buffer = f->m_buffer;
    const VMDecoded* dec = buffer->m_decoded;
    uint8_t* base = f->m_stackBase;
    // The lowest stack position an instruction may push from without growing
    // the cell first (VM_STACK_GROW_MARGIN above the cell's start).
    uint8_t* margin = f->m_stackCell + VM_STACK_GROW_MARGIN;
    uint64_t left = g_VMInstructionsLeft;
    // The branch count lives here while instructions run; it goes back to
    // the global before anything that may read it (a handler, a way out).
    uint64_t branches = g_VMBranchCount;
    // Set with the game's load, so fixed while instructions run.
    const bool trace = GameData_Get().options.trace;
    // The cells of the low local slots once looked up; the others point at a
    // cell no fast path takes, whose failed check looks the slot up. The
    // table of the call depth being run (cellsDepth); each is filled with
    // that cell when first used (bit n of tablesReady: table n).
    RValue* cellTables[kCellTables][VM_CACHE_SIZE];
    int32_t cellsDepth = f->m_callDepth;
    RValue** cells = cellTables[CellTableOf(cellsDepth)];
    std::fill(cells, cells + VM_CACHE_SIZE, &g_UnlookedCell);
    uint32_t tablesReady = 1u << CellTableOf(cellsDepth);
    // The regions of the table holding cells looked up (kLocalsUsed, ...).
    uint32_t cellsUsed = 0;
    // The entries of each region looked up (bit n: entry n).
    uint32_t cellsFilled[3] = {0, 0, 0};
    // What the handler about to run may do to them (VMCellEffect).
    uint8_t cellEffect = VM_CELLS_ALL_CHANGED;
    // The local cells of callers waiting on the script calls this loop
    // entered, by the caller's call depth: a caller's locals object lives,
    // its cells in place, until the call returns, and no callee reaches it.
    // waitingFilled[n]: the entries of table n that hold local cells of the
    // caller at depth n, whose call is still active; 0 for a depth with no
    // caller waiting. The tables of the depths above cellsDepth hold nothing.
    uint32_t waitingFilled[kCellTables] = {};
    // The code whose names and fields the frame holds: calls and returns
    // run here change only the frame's code and buffer (VM_EnterCodeInLoop).
    const CCode* codeOfFields = f->m_currentCode;
    int32_t missSlot = 0;
    bool missWholeForm = false;
    // The value a joined run starts from: an argument or a local's cell.
    const uint8_t* source = nullptr;
    // The value a return gives its caller, in the two words of a value.
    uint64_t returnedLow = 0, returnedHigh = 0;
    // The entry being run; the ordinal of an instruction is its distance from dec.
    const VMDecoded* d = dec + f->m_ordinal;

    // Computed goto where the compiler has it (ZB_VM_SWITCH_DISPATCH forces
    // the portable switch).
#if defined(__GNUC__) && !defined(ZB_VM_SWITCH_DISPATCH)
    static_assert(VMF_LOCAL_LOCAL_MOD_ADD_POP + 1 == VMF_OP_COUNT, "one label per internal instruction");
    static const void* const kLabels[VMF_OP_COUNT] = {
        &&op_generic,      &&op_truncated,  &&op_push_immediate, &&op_push4,       &&op_push8,
        &&op_conv_int,     &&op_push_local, &&op_push_local_short, &&op_push_argument, &&op_pop_local,
        &&op_arith,        &&op_set,        &&op_branch,         &&op_branch_true, &&op_branch_false,
        &&end_of_code,     &&op_local_const_arith, &&op_local_const_arith_pop, &&op_arith_pop,
        &&op_local_const_branch, &&op_argument_const_arith, &&op_argument_const_branch, &&op_call_script,
        &&op_return_value, &&op_arith_vv,   &&op_arith_vv_pop, &&op_local_local_const_arith_pop,
        &&op_return_argument, &&op_arith_vv_return, &&op_push_builtin, &&op_pop_builtin,
        &&op_builtin_const_branch, &&op_pop_global, &&op_conv_value_real, &&op_conv_value_int,
        &&op_conv_real_value, &&op_local_conv_const_branch, &&op_local_conv_const_arith, &&op_popenv_next,
        &&op_push_local_element, &&op_pop_local_element, &&op_exit, &&op_push_text, &&op_push_text_value,
        &&op_local_const_arith_int, &&op_arguments_arith_return, &&op_local_index_push_element,
        &&op_local_index_pop_element, &&op_branch_to_conv_test, &&op_branch_to_local_test,
        &&op_local_const_arith_vv, &&op_argument_conv_const_branch, &&op_local_local_branch,
        &&op_branch_to_local_local_test, &&op_branch_to_cell_loop, &&op_local_const_arith_pop,
        &&op_local_const_arith_pop, &&op_local_local_const_arith_pop,
    };
#define VM_DISPATCH() goto* kLabels[d->op]
#else
#define VM_DISPATCH()                                                                                    \
    switch (d->op) {                                                                                     \
    case VMF_TRUNCATED: goto op_truncated;                                                               \
    case VMF_PUSH_IMMEDIATE: goto op_push_immediate;                                                     \
    case VMF_PUSH4: goto op_push4;                                                                       \
    case VMF_PUSH8: goto op_push8;                                                                       \
    case VMF_CONV_INT_VALUE: goto op_conv_int;                                                           \
    case VMF_PUSH_LOCAL: goto op_push_local;                                                             \
    case VMF_PUSH_LOCAL_SHORT: goto op_push_local_short;                                                 \
    case VMF_PUSH_ARGUMENT: goto op_push_argument;                                                       \
    case VMF_POP_LOCAL: goto op_pop_local;                                                               \
    case VMF_ARITH: goto op_arith;                                                                       \
    case VMF_SET: goto op_set;                                                                           \
    case VMF_BRANCH: goto op_branch;                                                                     \
    case VMF_BRANCH_TRUE: goto op_branch_true;                                                           \
    case VMF_BRANCH_FALSE: goto op_branch_false;                                                         \
    case VMF_END: goto end_of_code;                                                                      \
    case VMF_LOCAL_CONST_ARITH: goto op_local_const_arith;                                               \
    case VMF_LOCAL_CONST_ARITH_POP: goto op_local_const_arith_pop;                                       \
    case VMF_ARITH_POP: goto op_arith_pop;                                                               \
    case VMF_LOCAL_CONST_BRANCH: goto op_local_const_branch;                                             \
    case VMF_ARGUMENT_CONST_ARITH: goto op_argument_const_arith;                                         \
    case VMF_ARGUMENT_CONST_BRANCH: goto op_argument_const_branch;                                       \
    case VMF_CALL_SCRIPT: goto op_call_script;                                                           \
    case VMF_RETURN_VALUE: goto op_return_value;                                                         \
    case VMF_ARITH_VV: goto op_arith_vv;                                                                 \
    case VMF_ARITH_VV_POP: goto op_arith_vv_pop;                                                         \
    case VMF_LOCAL_LOCAL_CONST_ARITH_POP: goto op_local_local_const_arith_pop;                           \
    case VMF_RETURN_ARGUMENT: goto op_return_argument;                                                   \
    case VMF_ARITH_VV_RETURN: goto op_arith_vv_return;                                                   \
    case VMF_PUSH_BUILTIN: goto op_push_builtin;                                                         \
    case VMF_POP_BUILTIN: goto op_pop_builtin;                                                           \
    case VMF_BUILTIN_CONST_BRANCH: goto op_builtin_const_branch;                                         \
    case VMF_POP_GLOBAL: goto op_pop_global;                                                             \
    case VMF_CONV_VALUE_REAL: goto op_conv_value_real;                                                   \
    case VMF_CONV_VALUE_INT: goto op_conv_value_int;                                                     \
    case VMF_CONV_REAL_VALUE: goto op_conv_real_value;                                                   \
    case VMF_LOCAL_CONV_CONST_BRANCH: goto op_local_conv_const_branch;                                   \
    case VMF_LOCAL_CONV_CONST_ARITH: goto op_local_conv_const_arith;                                     \
    case VMF_POPENV_NEXT: goto op_popenv_next;                                                           \
    case VMF_PUSH_LOCAL_ELEMENT: goto op_push_local_element;                                             \
    case VMF_POP_LOCAL_ELEMENT: goto op_pop_local_element;                                               \
    case VMF_EXIT: goto op_exit;                                                                         \
    case VMF_PUSH_TEXT: goto op_push_text;                                                               \
    case VMF_PUSH_TEXT_VALUE: goto op_push_text_value;                                                   \
    case VMF_LOCAL_CONST_ARITH_INT: goto op_local_const_arith_int;                                       \
    case VMF_ARGUMENTS_ARITH_RETURN: goto op_arguments_arith_return;                                     \
    case VMF_LOCAL_INDEX_PUSH_ELEMENT: goto op_local_index_push_element;                                 \
    case VMF_LOCAL_INDEX_POP_ELEMENT: goto op_local_index_pop_element;                                   \
    case VMF_BRANCH_TO_CONV_TEST: goto op_branch_to_conv_test;                                           \
    case VMF_BRANCH_TO_LOCAL_TEST: goto op_branch_to_local_test;                                         \
    case VMF_LOCAL_CONST_ARITH_VV: goto op_local_const_arith_vv;                                         \
    case VMF_ARGUMENT_CONV_CONST_BRANCH: goto op_argument_conv_const_branch;                             \
    case VMF_LOCAL_LOCAL_BRANCH: goto op_local_local_branch;                                             \
    case VMF_BRANCH_TO_LOCAL_LOCAL_TEST: goto op_branch_to_local_local_test;                             \
    case VMF_BRANCH_TO_CELL_LOOP: goto op_branch_to_cell_loop;                                           \
    case VMF_STEP_TO_CELL_LOOP: goto op_local_const_arith_pop;                                           \
    case VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP: goto op_local_const_arith_pop;                                \
    case VMF_LOCAL_LOCAL_MOD_ADD_POP: goto op_local_local_const_arith_pop;                               \
    default: goto op_generic;                                                                            \
    }
#endif
    // The fast cases leave the access flags (g_VariableNotFound,
    // g_ArrayBounds) alone: only the general access that sets them reads
    // them, and every such access clears them first.
    // Every instruction is counted against the budget. The end entry past
    // the last instruction is no instruction: it gets its count back.
#define VM_NEXT()                                                                                        \
    do {                                                                                                 \
        if (left == 0) goto budget_spent;                                                                \
        VM_SPEND(1);                                                                                          \
        VM_DISPATCH();                                                                                   \
    } while (0)
    // Without a budget (the loop's kCounted false) nothing is counted.
#define VM_BUDGET_BELOW(n) (kCounted && left < static_cast<uint64_t>(n))
#define VM_SPEND(n)                                                                                      \
    do {                                                                                                 \
        if constexpr (kCounted) left -= static_cast<uint64_t>(n);                                        \
    } while (0)
    // The end of a run of n joined instructions that checked left >= n at its
    // start: the run and the next instruction are counted together.
#define VM_NEXT_AFTER_RUN(n)                                                                             \
    do {                                                                                                 \
        VM_SPEND(n);                                                                                     \
        VM_DISPATCH();                                                                                   \
    } while (0)
    // Every instruction that may push finds the stack margin it may push
    // into, as the general loop always gave it; the others only pop.
#define VM_MARGIN()                                                                                      \
    if (sp < margin) {                                                                                   \
        VM_CODE_FIELDS();                                                                                \
        sp = VM_GrowStack(sp, f);                                                                        \
        base = f->m_stackBase;                                                                           \
        margin = f->m_stackCell + VM_STACK_GROW_MARGIN;                                                  \
    }
    // Before anything reads the frame's names or code fields.
#define VM_CODE_FIELDS()                                                                                 \
    if (f->m_currentCode != codeOfFields) {                                                              \
        VM_EnterCode(f, f->m_currentCode);                                                               \
        codeOfFields = f->m_currentCode;                                                                 \
    }
    // Before a handler runs: where the instruction is, and the counts the
    // loop keeps in registers, as the general handlers read them.
#define VM_HAND_OVER()                                                                                   \
    do {                                                                                                 \
        VM_CODE_FIELDS();                                                                                \
        f->m_instructionOffset = d->offset;                                                              \
        f->m_pc = d->next;                                                                               \
        f->m_ordinal = static_cast<int32_t>(d - dec) + 1;                                                \
        g_VMInstructionsLeft = left;                                                                     \
        g_VMBranchCount = branches;                                                                      \
    } while (0)
#define VM_SLOT_CELL(c, slot, wholeForm) RValue* c = cells[slot]
    // Argument n of the running level: its arguments lie just above its
    // record at the stack base (the interpreter's current arguments).
#define VM_ARGUMENT(n) (VM_LevelArguments(base) + int64_t{n} * 16)
    // A cell's check failed: an unlooked slot is looked up and the
    // instruction run again (nothing has changed yet), any other goes the
    // general way.
#define VM_CELL_MISS(c, slot, wholeForm)                                                                 \
    do {                                                                                                 \
        if ((c) != &g_UnlookedCell) goto op_generic;                                                     \
        missSlot = (slot);                                                                               \
        missWholeForm = (wholeForm);                                                                     \
        goto look_up_cell;                                                                               \
    } while (0)
#define VM_LOCAL_CELL(c, wholeForm) VM_SLOT_CELL(c, d->a, wholeForm)
#define VM_LOCAL_MISS(c, wholeForm) VM_CELL_MISS(c, d->a, wholeForm)
    // The source of a joined run failed its check.
#define VM_SOURCE_MISS() VM_CELL_MISS(reinterpret_cast<const RValue*>(source), d->a, true)

    VM_NEXT();

op_push_immediate:
    VM_MARGIN();
    sp -= 4;
    VM_Store<int32_t>(sp, d->a);
    ++d;
    VM_NEXT();

op_push4:
    VM_MARGIN();
    sp -= 4;
    VM_Store(sp, static_cast<int32_t>(d->constant));
    ++d;
    VM_NEXT();

op_push8:
    VM_MARGIN();
    sp -= 8;
    VM_Store(sp, d->constant);
    ++d;
    VM_NEXT();

op_push_text: {
    VM_MARGIN();
    auto* text = reinterpret_cast<SharedString*>(static_cast<uintptr_t>(d->constant));
    ++text->m_refCount;
    sp -= sizeof(SharedString*);
    VM_Store(sp, text);
    ++d;
    VM_NEXT();
}

op_push_text_value: {
    // push.s; conv.s.v: the value holding the text, counted as the two.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(2)) goto op_generic;
    auto* text = reinterpret_cast<SharedString*>(static_cast<uintptr_t>(d->constant));
    ++text->m_refCount;
    sp -= 16;
    VM_Store(sp, TextValue(text));
    d += 2;
    VM_NEXT_AFTER_RUN(2);
}

op_conv_int: {
    VM_MARGIN();
    const int32_t n = VM_Load<int32_t>(sp);
    sp -= 12;
    VM_Store(sp, RValue_MakeReal(n));
    ++d;
    VM_NEXT();
}

op_conv_value_real: {
    // A value holding a real (or a bool) becomes a real item.
    if (base - sp < 16) goto op_generic;
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (kind != KIND_NUMBER && kind != KIND_BOOL) goto op_generic;
    const double v = VM_Load<double>(sp);
    sp += 8;
    VM_Store(sp, v);
    ++d;
    VM_NEXT();
}

op_conv_value_int: {
    if (base - sp < 16) goto op_generic;
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (kind != KIND_NUMBER && kind != KIND_BOOL) goto op_generic;
    const int32_t v = RealToInt32(VM_Load<double>(sp));
    sp += 12;
    VM_Store(sp, v);
    ++d;
    VM_NEXT();
}

op_conv_real_value: {
    VM_MARGIN();
    if (base - sp < 8) goto op_generic;
    const double v = VM_Load<double>(sp);
    sp -= 8;
    VM_Store(sp, RValue_MakeReal(v));
    ++d;
    VM_NEXT();
}

op_pop_global: {
    // The value's kind and payload; the cell keeps the flags it has.
    if (base - sp < 16) goto op_generic;
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (!IsPlainNumberKind(kind)) goto op_generic;
    VM_LOCAL_CELL(c, true);
    if (!IsPlainNumberKind(c->kind)) VM_LOCAL_MISS(c, true);
    c->v64 = VM_Load<int64_t>(sp);
    c->kind = kind;
    sp += 16;
    ++d;
    VM_NEXT();
}

op_local_conv_const_arith: {
    // push.v variable; conv.v.d; a constant; arithmetic on two reals: a
    // real item, counted as the four.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(4)) goto op_generic;
    RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER && c->kind != KIND_BOOL) VM_LOCAL_MISS(c, true);
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d + 1, c->val, constant, v)) goto op_generic;
    sp -= 8;
    VM_Store(sp, v);
    d += 4;
    VM_NEXT_AFTER_RUN(4);
}

op_local_conv_const_branch: {
    // push.v variable; conv.v.d; a constant; set; bt or bf: the five as one.
    if (VM_BUDGET_BELOW(5) || ((branches + 1) & 4095) == 0) goto op_generic;
    const RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) [[unlikely]] {
        if (c->kind != KIND_BOOL) VM_LOCAL_MISS(c, true);
    }
    const double value = c->val;
    const bool taken = ConstantBranchTaken(value, d[0], d[3], d[4]);
    ++branches;
    d = taken ? dec + d[4].target : d + 5;
    VM_NEXT_AFTER_RUN(5);
}

op_popenv_next: {
    // The record of a with over collected instances: self becomes the next
    // one and the body runs again. Its end, and every other record, go the
    // general way.
    constexpr ptrdiff_t W = sizeof(uintptr_t);
    if (base - sp < 5 * W || LoadWord(sp) != kWithListMark) goto op_generic;
    auto** cursor = reinterpret_cast<CInstance**>(LoadWord(sp + W)) - 1;
    if (*cursor == nullptr) goto op_generic;
    f->m_self = *cursor;
    VM_Store(sp + W, reinterpret_cast<uintptr_t>(cursor));
    // Self's cells belonged to the instance before: the new one's cells of
    // the same variables, where it has them already, take their places (a
    // variable it lacks is made by the access that needs it, as always).
    if (uint32_t marks = cellsFilled[2]; marks != 0) {
        ZBObjectBase* const self = *cursor;
        const bool selfCells = VM_WithObject(f) == nullptr;
        uint32_t kept = 0;
        if ((marks & (marks - 1)) == 0) {
            // One variable of self, the commonest body, without the loop.
            const int32_t k = __builtin_ctz(marks);
            RValue* found = selfCells ? ExistingCellOf(self, buffer->m_cachedSlots[VM_CACHED_GLOBALS + k]) : nullptr;
            cells[VM_CACHE_SELF_BASE + k] = found != nullptr ? found : &g_UnlookedCell;
            kept = found != nullptr ? marks : 0;
        } else {
            do {
                const int32_t k = __builtin_ctz(marks);
                RValue* found =
                    selfCells ? ExistingCellOf(self, buffer->m_cachedSlots[VM_CACHED_GLOBALS + k]) : nullptr;
                cells[VM_CACHE_SELF_BASE + k] = found != nullptr ? found : &g_UnlookedCell;
                kept |= static_cast<uint32_t>(found != nullptr) << k;
                marks &= marks - 1;
            } while (marks != 0);
        }
        cellsFilled[2] = kept;
        if (kept == 0) cellsUsed &= ~kSelfUsed;
    }
    d = dec + d->target;
    VM_NEXT();
}

op_push_local_element: {
    // An existing element of the first row holding a plain number is copied
    // as the general read copies it; the rest goes the general way.
    VM_MARGIN();
    if (base - sp < 4) goto op_generic;
    VM_LOCAL_CELL(c, true);
    if (c->kind != KIND_ARRAY) VM_LOCAL_MISS(c, true);
    const RValue* element = FirstRowElement(c->pRefArray, VM_Load<int32_t>(sp));
    if (element == nullptr || !IsPlainNumberKind(element->kind)) goto op_generic;
    if (c->pRefArray->m_owner == nullptr) c->pRefArray->m_owner = c;
    sp -= 12;
    std::memcpy(sp, element, 16);
    ++d;
    VM_NEXT();
}

op_pop_local_element: {
    // A plain number over a plain number in an existing element of the
    // first row, where the array is the local's to write in place.
    if (base - sp < 20 || !IsPlainNumberKind(VM_Load<uint32_t>(sp + 16))) goto op_generic;
    VM_LOCAL_CELL(c, true);
    if (c->kind != KIND_ARRAY) VM_LOCAL_MISS(c, true);
    SharedArray* array = c->pRefArray;
    RValue* element = FirstRowElement(array, VM_Load<int32_t>(sp));
    if (element == nullptr || RValue_IsReleasable(*element) || (array->m_owner != c && array->m_refCount != 1)) {
        goto op_generic;
    }
    if (array->m_owner == nullptr) array->m_owner = c;
    std::memcpy(element, sp + 4, 16);
    sp += 20;
    ++d;
    VM_NEXT();
}

op_push_local: {
    VM_MARGIN();
    // A local that was assigned before is a cell that stays put while the
    // locals object does: plain numbers are copied straight from it.
    VM_LOCAL_CELL(c, true);
    if (!IsPlainNumberKind(c->kind)) {
        // A text is copied with its reference counted, as the general read copies it.
        if (RValue_Kind(*c) != KIND_STRING) VM_LOCAL_MISS(c, true);
        if (c->pRefString != nullptr) ++c->pRefString->m_refCount;
    }
    sp -= 16;
    std::memcpy(sp, c, 16);
    ++d;
    VM_NEXT();
}

op_push_local_short: {
    VM_MARGIN();
    VM_LOCAL_CELL(c, false);
    if (!IsPlainNumberKind(c->kind)) VM_LOCAL_MISS(c, false);
    sp -= 16;
    std::memcpy(sp, c, 16);
    ++d;
    VM_NEXT();
}

op_push_argument: {
    VM_MARGIN();
    if (d->a >= g_VMArgumentCount) goto op_generic;
    const uint8_t* argument = VM_ARGUMENT(d->a);
    if (!IsPlainNumberKind(VM_Load<uint32_t>(argument + 12))) goto op_generic;
    sp -= 16;
    std::memcpy(sp, argument, 16);
    ++d;
    VM_NEXT();
}

op_pop_local: {
    if (base - sp < 16) goto op_generic;
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (!IsPlainNumberKind(kind) && (kind & KIND_MASK) != KIND_STRING) goto op_generic;
    VM_LOCAL_CELL(c, true);
    // A number or a text (its reference moving from the stack to the cell)
    // over a number or a text, which is released after.
    if (RValue_IsReleasable(*c) && RValue_Kind(*c) != KIND_STRING) VM_LOCAL_MISS(c, true);
    const RValue old = *c;
    std::memcpy(c, sp, 16);
    if (RValue_Kind(old) == KIND_STRING) SharedString_Release(old.pRefString);
    sp += 16;
    ++d;
    VM_NEXT();
}

op_arith: {
    const uint32_t rightType = d->right;
    const uint32_t leftType = d->left;
    FastOperand l{}, r{};
    const int32_t consumed = ReadFastPair(d->right, d->left, sp, base - sp, false, l, r);
    if (consumed < 0) goto op_generic;
    bool isInt = false;
    int32_t i = 0;
    double v = 0;
    if (!FastArith(d->opcode, l, r, isInt, i, v)) goto op_generic;
    uint8_t* at = sp + consumed;
    if (rightType == VM_TYPE_VARIABLE || leftType == VM_TYPE_VARIABLE) {
        at -= 16;
        VM_Store(at, RValue_MakeReal(v));
    } else if (isInt) {
        at -= 4;
        VM_Store(at, i);
    } else {
        at -= 8;
        VM_Store(at, v);
    }
    sp = at;
    ++d;
    VM_NEXT();
}

op_set: {
    FastOperand l{}, r{};
    const int32_t consumed = ReadFastPair(d->right, d->left, sp, base - sp, true, l, r);
    if (consumed < 0) goto op_generic;
    sp += consumed - 4;
    VM_Store<int32_t>(sp, FastCompare(d->a, l, r) ? 1 : 0);
    ++d;
    VM_NEXT();
}

op_branch:
    if ((++branches & 4095) == 0) goto pump;
    d = dec + d->target;
    VM_NEXT();

    // The test is counted and run as its own dispatch would run it.
    // Without a budget the branch and its test, when neither is a branch that
    // pumps the window's messages and the variable holds a real, run as one
    // (the two branches counted at once).
#define VM_BRANCH_AND_TEST(constantAt, branchAt)                                                         \
    if constexpr (!kCounted) {                                                                           \
        if (((branches + 2) & 4095) >= 2) {                                                              \
            const VMDecoded* const test = dec + d->target;                                               \
            const RValue* const c = cells[test->a];                                                      \
            if (c->kind == KIND_NUMBER) {                                                                \
                branches += 2;                                                                           \
                d = ConstantBranchTaken(c->val, test[0], test[constantAt], test[branchAt])               \
                        ? dec + test[branchAt].target                                                    \
                        : test + (branchAt) + 1;                                                         \
                VM_NEXT();                                                                               \
            }                                                                                            \
        }                                                                                                \
    }

op_branch_to_conv_test:
    VM_BRANCH_AND_TEST(3, 4)
    if ((++branches & 4095) == 0) goto pump;
    d = dec + d->target;
    if constexpr (kCounted) {
        if (left == 0) goto budget_spent;
        --left;
    }
    goto op_local_conv_const_branch;

op_branch_to_local_test:
    VM_BRANCH_AND_TEST(2, 3)
    if ((++branches & 4095) == 0) goto pump;
    d = dec + d->target;
    if constexpr (kCounted) {
        if (left == 0) goto budget_spent;
        --left;
    }
    goto op_local_const_branch;

op_branch_to_local_local_test:
    // The same for a test of two locals, both holding reals.
    if constexpr (!kCounted) {
        if (((branches + 2) & 4095) >= 2) {
            const VMDecoded* const test = dec + d->target;
            const RValue* const l = cells[test->a];
            const RValue* const r = cells[test[1].a];
            if (l->kind == KIND_NUMBER && r->kind == KIND_NUMBER) {
                branches += 2;
                d = BranchTaken(l->val, r->val, test[0], test[2], test[3]) ? dec + test[3].target : test + 4;
                VM_NEXT();
            }
        }
    }
    if ((++branches & 4095) == 0) goto pump;
    d = dec + d->target;
    if constexpr (kCounted) {
        if (left == 0) goto budget_spent;
        --left;
    }
    goto op_local_local_branch;

op_branch_to_cell_loop:
    if constexpr (!kCounted) {
        const CellLoopStop stop = RunCellLoop(d, dec, cells, branches);
        branches = stop.branches;
        if (stop.d != d) {
            d = stop.d;
            VM_DISPATCH();
        }
    }
    // Not even the branch ran there (or the budget counts): the branch back
    // to the loop's test as its kind takes it.
    switch (dec[d->target].op) {
    case VMF_LOCAL_LOCAL_BRANCH: goto op_branch_to_local_local_test;
    case VMF_LOCAL_CONST_BRANCH: goto op_branch_to_local_test;
    default: goto op_branch_to_conv_test;
    }

op_local_local_branch: {
    // push.v local; push.v local; set; bt or bf: the four as one where both
    // hold reals (the comparison subtracts them as set does).
    if (VM_BUDGET_BELOW(4) || ((branches + 1) & 4095) == 0) goto op_generic;
    VM_LOCAL_CELL(l, true);
    if (l->kind != KIND_NUMBER) VM_LOCAL_MISS(l, true);
    VM_SLOT_CELL(r, d[1].a, true);
    if (r->kind != KIND_NUMBER) VM_CELL_MISS(r, d[1].a, true);
    const bool taken = BranchTaken(l->val, r->val, d[0], d[2], d[3]);
    ++branches;
    d = taken ? dec + d[3].target : d + 4;
    VM_NEXT_AFTER_RUN(4);
}

op_branch_true:
    if ((++branches & 4095) == 0) goto pump;
    d = VM_Load<int32_t>(sp) != 0 ? dec + d->target : d + 1;
    sp += 4;
    VM_NEXT();

op_branch_false:
    if ((++branches & 4095) == 0) goto pump;
    d = VM_Load<int32_t>(sp) == 0 ? dec + d->target : d + 1;
    sp += 4;
    VM_NEXT();

op_argument_const_arith: {
    // push.v argumentN; a constant; arithmetic: counted as the three.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(3) || d->a >= g_VMArgumentCount) goto op_generic;
    const uint8_t* argument = VM_ARGUMENT(d->a);
    if (VM_Load<uint32_t>(argument + 12) != KIND_NUMBER) goto op_generic;
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, VM_Load<double>(argument), constant, v)) goto op_generic;
    sp -= 16;
    VM_Store(sp, RValue_MakeReal(v));
    d += 3;
    if (d[-3].takenOn != 0) {
        // The result is the argument of the call that follows, counted with
        // the run (left was at least 3).
        VM_SPEND(3);
        goto op_call_script;
    }
    VM_NEXT_AFTER_RUN(3);
}

op_local_const_arith: {
    // push.v local; a constant; arithmetic: counted as the three.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(3)) goto op_generic;
    RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) VM_LOCAL_MISS(c, true);
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, c->val, constant, v)) goto op_generic;
    sp -= 16;
    VM_Store(sp, RValue_MakeReal(v));
    d += 3;
    VM_NEXT_AFTER_RUN(3);
}

op_local_const_arith_vv: {
    // The run, then the arithmetic of the real value beneath with its
    // result: a real value in place of the one beneath, counted as the four.
    // Anything else runs the run alone.
    if (VM_BUDGET_BELOW(4) || base - sp < 16 || VM_Load<uint32_t>(sp + 12) != KIND_NUMBER) goto op_local_const_arith;
    const RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) goto op_local_const_arith;
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double inner = 0, v = 0;
    if (!ConstantArith(d, c->val, constant, inner) || !RealArith(d[3].opcode, VM_Load<double>(sp), inner, v)) {
        goto op_local_const_arith;
    }
    VM_Store(sp, RValue_MakeReal(v));
    d += 4;
    VM_NEXT_AFTER_RUN(4);
}

op_local_const_arith_int: {
    // The same, then conv.v.i: the int32 item (an index), counted as the four.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(4)) goto op_generic;
    RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) VM_LOCAL_MISS(c, true);
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, c->val, constant, v)) goto op_generic;
    sp -= 4;
    VM_Store(sp, RealToInt32(v));
    d += 4;
    VM_NEXT_AFTER_RUN(4);
}

op_local_index_push_element: {
    // The index run and the element push as one: an existing element of the
    // first row holding a plain number, counted as the five. Anything else
    // runs the index run alone.
    VM_MARGIN();
    if (VM_BUDGET_BELOW(5)) goto op_local_const_arith_int;
    const RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) goto op_local_const_arith_int;
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, c->val, constant, v)) goto op_local_const_arith_int;
    RValue* arrayCell = cells[d[4].a];
    if (arrayCell->kind != KIND_ARRAY) goto op_local_const_arith_int;
    SharedArray* array = arrayCell->pRefArray;
    const RValue* element = FirstRowElement(array, RealToInt32(v));
    if (element == nullptr || !IsPlainNumberKind(element->kind)) goto op_local_const_arith_int;
    if (array->m_owner == nullptr) array->m_owner = arrayCell;
    sp -= 16;
    std::memcpy(sp, element, 16);
    d += 5;
    VM_NEXT_AFTER_RUN(5);
}

op_local_index_pop_element: {
    // The index run and the pop of the plain number beneath it over a plain
    // number in an existing element of the first row, where the array is
    // the local's to write in place, as one (counted as the five).
    if (VM_BUDGET_BELOW(5) || base - sp < 16 || !IsPlainNumberKind(VM_Load<uint32_t>(sp + 12))) {
        goto op_local_const_arith_int;
    }
    const RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) goto op_local_const_arith_int;
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, c->val, constant, v)) goto op_local_const_arith_int;
    RValue* arrayCell = cells[d[4].a];
    if (arrayCell->kind != KIND_ARRAY) goto op_local_const_arith_int;
    SharedArray* array = arrayCell->pRefArray;
    RValue* element = FirstRowElement(array, RealToInt32(v));
    if (element == nullptr || RValue_IsReleasable(*element) || (array->m_owner != arrayCell && array->m_refCount != 1)) {
        goto op_local_const_arith_int;
    }
    if (array->m_owner == nullptr) array->m_owner = arrayCell;
    std::memcpy(element, sp, 16);
    sp += 16;
    d += 5;
    VM_NEXT_AFTER_RUN(5);
}

op_local_const_arith_pop: {
    // The same, then pop.v.v into a local: the value never reaches the stack.
    if (VM_BUDGET_BELOW(4)) goto op_generic;
    RValue* c = cells[d->a];
    if (c->kind != KIND_NUMBER) VM_LOCAL_MISS(c, true);
    double constant = 0;
    std::memcpy(&constant, &d->constant, sizeof constant);
    double v = 0;
    if (!ConstantArith(d, c->val, constant, v)) goto op_generic;
    RValue* target = cells[d[3].a];
    if (RValue_IsReleasable(*target)) VM_CELL_MISS(target, d[3].a, true);
    *target = RValue_MakeReal(v);
    d += 4;
    VM_NEXT_AFTER_RUN(4);
}

op_arith_vv_return: {
    // Two values holding reals; their real sum (difference, ...) is returned.
    if (f->m_callDepth <= 0 || VM_BUDGET_BELOW(1) || base - sp < 32) goto op_generic;
    if (VM_Load<uint32_t>(sp + 12) != KIND_NUMBER || VM_Load<uint32_t>(sp + 28) != KIND_NUMBER) goto op_generic;
    double v = 0;
    if (!RealArith(d->opcode, VM_Load<double>(sp + 16), VM_Load<double>(sp), v)) goto op_generic;
    SetReturned(RValue_MakeReal(v), returnedLow, returnedHigh);
    VM_SPEND(1);
    ++d;
    goto return_returned;
}

op_arguments_arith_return: {
    // Two arguments holding reals; their real sum (difference, ...) is
    // returned: the four instructions as one.
    if (f->m_callDepth <= 0 || VM_BUDGET_BELOW(3)) goto op_generic;
    if (d->a >= g_VMArgumentCount || d[1].a >= g_VMArgumentCount) goto op_generic;
    const uint8_t* first = VM_ARGUMENT(d->a);
    const uint8_t* second = VM_ARGUMENT(d[1].a);
    if (VM_Load<uint32_t>(first + 12) != KIND_NUMBER || VM_Load<uint32_t>(second + 12) != KIND_NUMBER) goto op_generic;
    double v = 0;
    if (!RealArith(d[2].opcode, VM_Load<double>(first), VM_Load<double>(second), v)) goto op_generic;
    SetReturned(RValue_MakeReal(v), returnedLow, returnedHigh);
    VM_SPEND(3);
    d += 3;
    goto return_returned;
}

op_arith_vv:
op_arith_vv_pop: {
    // Two values holding reals: the result is a real value.
    const bool store = d->op == VMF_ARITH_VV_POP;
    if ((store && VM_BUDGET_BELOW(1)) || base - sp < 32) goto op_generic;
    if (VM_Load<uint32_t>(sp + 12) != KIND_NUMBER || VM_Load<uint32_t>(sp + 28) != KIND_NUMBER) {
        if (d->opcode == OP_ADD && VM_Load<uint32_t>(sp + 12) == KIND_STRING &&
            VM_Load<uint32_t>(sp + 28) == KIND_STRING) {
            goto join_texts;
        }
        goto op_generic;
    }
    double v = 0;
    if (!RealArith(d->opcode, VM_Load<double>(sp + 16), VM_Load<double>(sp), v)) goto op_generic;
    if (store) {
        VM_SLOT_CELL(target, d[1].a, true);
        if (RValue_IsReleasable(*target)) VM_CELL_MISS(target, d[1].a, true);
        *target = RValue_MakeReal(v);
        sp += 32;
        VM_SPEND(1);
        d += 2;
    } else {
        sp += 16;
        VM_Store(sp, RValue_MakeReal(v));
        ++d;
    }
    VM_NEXT();
}

join_texts: {
    // Two values holding texts: a value holding the joined text, as the
    // general add makes it, both operands' references given up.
    const bool store = d->op == VMF_ARITH_VV_POP;
    RValue* target = nullptr;
    if (store) {
        target = cells[d[1].a];
        if (RValue_IsReleasable(*target) && RValue_Kind(*target) != KIND_STRING) VM_CELL_MISS(target, d[1].a, true);
    }
    SharedString* right = VM_Load<SharedString*>(sp);
    SharedString* leftText = VM_Load<SharedString*>(sp + 16);
    // s = s + t with no holder of s's text but the local and the operand:
    // no one else can see the text change, so it is extended in place.
    if (store && leftText != nullptr && leftText != right && leftText->m_refCount == 2 &&
        RValue_Kind(*target) == KIND_STRING && target->pRefString == leftText && SharedString_Append(leftText, right)) {
        --leftText->m_refCount;
        // The right operand is most often a text of the code, which stays.
        if (right != nullptr && right->m_refCount > 1) {
            --right->m_refCount;
        } else {
            SharedString_Release(right);
        }
        // The local ends as the joined value would leave it.
        target->flags = 0;
        target->kind = KIND_STRING;
        sp += 32;
        VM_SPEND(1);
        d += 2;
        VM_NEXT();
    }
    SharedString* joined = SharedString_Concat(leftText, right);
    SharedString_Release(leftText);
    SharedString_Release(right);
    if (store) {
        // The local's text, if any, goes after it is replaced, as pop.v.v lets it go.
        const RValue old = *target;
        *target = TextValue(joined);
        if (RValue_Kind(old) == KIND_STRING) SharedString_Release(old.pRefString);
        sp += 32;
        VM_SPEND(1);
        d += 2;
    } else {
        sp += 16;
        VM_Store(sp, TextValue(joined));
        ++d;
    }
    VM_NEXT();
}

op_local_local_const_arith_pop: {
    // Six instructions; the two values they push never reach the stack.
    if (VM_BUDGET_BELOW(6)) goto op_generic;
    VM_LOCAL_CELL(a, true);
    if (a->kind != KIND_NUMBER) VM_LOCAL_MISS(a, true);
    VM_SLOT_CELL(b, d[1].a, true);
    if (b->kind != KIND_NUMBER) VM_CELL_MISS(b, d[1].a, true);
    double constant = 0;
    std::memcpy(&constant, &d[1].constant, sizeof constant);
    double inner = 0, v = 0;
    if (!ConstantArith(d + 1, b->val, constant, inner) || !RealArith(d[4].opcode, a->val, inner, v)) {
        goto op_generic;
    }
    VM_SLOT_CELL(target, d[5].a, true);
    if (RValue_IsReleasable(*target)) VM_CELL_MISS(target, d[5].a, true);
    *target = RValue_MakeReal(v);
    d += 6;
    VM_NEXT_AFTER_RUN(6);
}

op_arith_pop: {
    if (VM_BUDGET_BELOW(1)) goto op_generic;
    FastOperand l{}, r{};
    const int32_t consumed = ReadFastPair(d->right, d->left, sp, base - sp, false, l, r);
    if (consumed < 0) goto op_generic;
    bool isInt = false;
    int32_t i = 0;
    double v = 0;
    if (!FastArith(d->opcode, l, r, isInt, i, v)) goto op_generic;
    VM_SLOT_CELL(target, d[1].a, true);
    if (RValue_IsReleasable(*target)) VM_CELL_MISS(target, d[1].a, true);
    *target = RValue_MakeReal(v);
    sp += consumed;
    VM_SPEND(1);
    d += 2;
    VM_NEXT();
}

op_argument_const_branch: {
    if (VM_BUDGET_BELOW(4) || ((branches + 1) & 4095) == 0) goto op_generic;
    if (d->a >= g_VMArgumentCount) goto op_generic;
    const uint8_t* argument = VM_ARGUMENT(d->a);
    const uint32_t argumentKind = VM_Load<uint32_t>(argument + 12);
    if (argumentKind != KIND_NUMBER && argumentKind != KIND_BOOL) goto op_generic;
    const bool taken = ConstantBranchTaken(VM_Load<double>(argument), d[0], d[2], d[3]);
    ++branches;
    if (!taken && d->argc != 0 && !VM_BUDGET_BELOW(5) && f->m_callDepth > 0) {
        // if (argumentN < constant) return argumentN: the argument just
        // compared, a plain number, is the result, without a dispatch.
        VM_SPEND(4);
        d += 4;
        goto return_compared_argument;
    }
    d = taken ? dec + d[3].target : d + 4;
    VM_NEXT_AFTER_RUN(4);
}

op_argument_conv_const_branch: {
    // push.v argumentN; conv.v.d; a constant; set; bt or bf: the five as
    // one, and as the run without the conversion, the return of the argument
    // just compared when it follows.
    if (VM_BUDGET_BELOW(5) || ((branches + 1) & 4095) == 0) goto op_generic;
    if (d->a >= g_VMArgumentCount) goto op_generic;
    const uint8_t* argument = VM_ARGUMENT(d->a);
    const uint32_t argumentKind = VM_Load<uint32_t>(argument + 12);
    if (argumentKind != KIND_NUMBER && argumentKind != KIND_BOOL) goto op_generic;
    const bool taken = ConstantBranchTaken(VM_Load<double>(argument), d[0], d[3], d[4]);
    ++branches;
    if (!taken && d->argc != 0 && !VM_BUDGET_BELOW(6) && f->m_callDepth > 0) {
        VM_SPEND(5);
        d += 5;
        goto return_compared_argument;
    }
    d = taken ? dec + d[4].target : d + 5;
    VM_NEXT_AFTER_RUN(5);
}

op_local_const_branch: {
    if (VM_BUDGET_BELOW(4) || ((branches + 1) & 4095) == 0) goto op_generic;
    source = reinterpret_cast<const uint8_t*>(cells[d->a]);
    const uint32_t sourceKind = VM_Load<uint32_t>(source + 12);
    const double sourceValue = VM_Load<double>(source);
    if (sourceKind != KIND_NUMBER) [[unlikely]] {
        if (sourceKind != KIND_BOOL) VM_SOURCE_MISS();
    }
    const bool taken = ConstantBranchTaken(sourceValue, d[0], d[2], d[3]);
    ++branches;
    d = taken ? dec + d[3].target : d + 4;
    VM_NEXT_AFTER_RUN(4);
}

op_call_script: {
    // The handler's checks, then the call itself; only a callee whose code
    // is ready to run is entered here, and only without tracing and with the
    // cell's margin already there.
    // (The depth bound's report is the general handler's.)
    const int32_t argc = d->argc;
    if (base - sp < int64_t{argc} * 16 || sp < margin || g_QuitPending != 0 ||
        f->m_callDepth >= VM_MAX_CALL_DEPTH) {
        goto op_generic;
    }
    CCode* callee = nullptr;
    if (static_cast<uint32_t>(d->target) == g_VMBufferEpoch) {
        callee = reinterpret_cast<CCode*>(static_cast<uintptr_t>(d->constant));
    } else {
        callee = NoteCallee(buffer->m_decoded[d - dec], buffer->m_code, trace);
        if (callee == nullptr) goto op_generic;
    }
    const int32_t entry = d->a;
    sp = VM_EnterDecodedScriptAt(callee, argc, sp, f, d + 1, entry, false);
    if (cellsDepth + 1 < kCellTables) {
        // The caller's locals wait in its table; the callee's table holds
        // nothing yet.
        if ((cellsUsed & (kGlobalsUsed | kSelfUsed)) != 0) {
            ForgetCells(cells, cellsUsed, cellsFilled, kGlobalsUsed | kSelfUsed);
        }
        // (No entry filled when no local was looked up.)
        waitingFilled[cellsDepth] = cellsFilled[0];
        ++cellsDepth;
        // The next depth's table follows this one's.
        cells += VM_CACHE_SIZE;
        if ((tablesReady & (1u << cellsDepth)) == 0) {
            std::fill(cells, cells + VM_CACHE_SIZE, &g_UnlookedCell);
            tablesReady |= 1u << cellsDepth;
        }
        cellsUsed = 0;
        cellsFilled[0] = 0;
    } else {
        // The deepest table serves caller and callee.
        if (cellsUsed != 0) ForgetCells(cells, cellsUsed, cellsFilled, kAllUsed);
        ++cellsDepth;
    }
    // Dispatched from here, where the callee's first instruction is what
    // always follows: the jump stays well predicted.
    // A script calling itself stays on its buffer.
    if (callee->m_bytecode != buffer) {
        buffer = callee->m_bytecode;
        dec = buffer->m_decoded;
    }
    d = dec + entry;
    base = sp;
    VM_NEXT();
}

op_return_argument:
    // push.v argumentN; ret.v: the argument's plain number is the result.
    if (f->m_callDepth <= 0 || VM_BUDGET_BELOW(1) || d->a >= g_VMArgumentCount) goto op_generic;
    if (!IsPlainNumberKind(VM_Load<uint32_t>(VM_ARGUMENT(d->a) + 12))) goto op_generic;
return_compared_argument:
    // Returned from where it lies: a plain number owns nothing, so it needs
    // no push of its own before the pop.
    returnedLow = VM_Load<uint64_t>(VM_ARGUMENT(d->a));
    returnedHigh = VM_Load<uint64_t>(VM_ARGUMENT(d->a) + 8);
    VM_SPEND(1);
    ++d;
    goto return_returned;

op_return_value:
    if (f->m_callDepth <= 0) goto op_generic;
    // In the pieces a value is stored in, so each load finds its store.
    returnedLow = VM_Load<uint64_t>(sp);
    returnedHigh = VM_Load<uint64_t>(sp + 8);
return_returned: {
    // Inside a call: the record at the stack base gives the caller back.
    // Everything is read from it first; the callee's arguments then go
    // (released only where a kind holds a reference) and the value, read
    // before, takes the place of the last.
    uint8_t* const record = base;
    uint8_t* const arguments = VM_LevelArguments(record);
    const int32_t passed = g_VMArgumentCount;
    uint8_t* const end = arguments + int64_t{passed} * 16;
    if ((f->m_locals != nullptr && !f->m_localsSupplied) || VM_ArgumentsHoldReferences(arguments, passed)) [[unlikely]] {
        f->m_instructionOffset = d->offset;
        g_VMInstructionsLeft = left;
        VM_ReleaseCallee(f, arguments, end);
    }
    // The release leaves the record alone.
#define LOAD_FIELD(field) VM_Load<decltype(VMCallRecord::field)>(record + offsetof(VMCallRecord, field))
    CCode* const callerCode = LOAD_FIELD(code);
    const VMDecoded* const resume = LOAD_FIELD(resume);
    uint8_t* const callerBase = record + LOAD_FIELD(stackBaseOffset);
    g_VMArgumentCount = LOAD_FIELD(argumentCount);
#undef LOAD_FIELD
    std::memcpy(VM_LevelState(f), record, VM_LEVEL_STATE_SIZE);
    --f->m_callDepth;
    g_VMArguments = reinterpret_cast<RValue*>(VM_LevelArguments(callerBase));
    f->m_stackBase = callerBase;
    // (Argument counts are never negative.)
    sp = end - 16;
    if (cellsUsed != 0) ForgetCells(cells, cellsUsed, cellsFilled, kAllUsed);
    // The return is from cellsDepth, one above the caller's.
    if (--cellsDepth + 1 < kCellTables) {
        // The caller's locals are where they were before the call, in the
        // table before this one.
        cells -= VM_CACHE_SIZE;
        // A stretch begun inside the call (after a callee ran off its end,
        // or once a budget was set) has not used the caller's table yet.
        if ((tablesReady & (1u << cellsDepth)) == 0) [[unlikely]] {
            std::fill(cells, cells + VM_CACHE_SIZE, &g_UnlookedCell);
            tablesReady |= 1u << cellsDepth;
        }
        cellsFilled[0] = waitingFilled[cellsDepth];
        cellsUsed = cellsFilled[0] != 0 ? kLocalsUsed : 0;
        waitingFilled[cellsDepth] = 0;
    }
    // A script returning to itself stays on its buffer.
    if (callerCode != f->m_currentCode) {
        VM_EnterCodeInLoop(f, callerCode);
        buffer = callerCode->m_bytecode;
        dec = buffer->m_decoded;
    }
    d = resume;
    base = callerBase;
    if (d->op == VMF_POP_LOCAL && !VM_BUDGET_BELOW(1) && IsPlainNumberKind(static_cast<uint32_t>(returnedHigh >> 32))) {
        // x = f(...): a plain number goes from the return straight into the
        // local's cell, counted as the pop, where the pop would have stored
        // it itself (a cell looked up, holding nothing to release).
        RValue* const target = cells[d->a];
        if (!RValue_IsReleasable(*target)) {
            VM_Store(reinterpret_cast<uint8_t*>(target), returnedLow);
            VM_Store(reinterpret_cast<uint8_t*>(target) + 8, returnedHigh);
            sp += 16;
            ++d;
            VM_SPEND(1);
            VM_NEXT();
        }
    }
    // The value takes the place of the arguments.
    VM_Store(sp, returnedLow);
    VM_Store(sp + 8, returnedHigh);
    VM_NEXT();
}

look_up_cell: {
    RValue* found = nullptr;
    if (missSlot < VM_CACHE_GLOBAL_BASE) {
        ZBObjectBase* locals = VM_FrameLocals(f);
        if (locals == nullptr || (missWholeForm && locals->m_slotCount == 0)) goto op_generic;
        found = VM_LocalCell(f, missSlot);
        cellsUsed |= kLocalsUsed;
    } else if (missSlot < VM_CACHE_SELF_BASE) {
        // A global as the general access finds it.
        found = ObjectCellOf(g_pGlobal, buffer->m_cachedSlots[missSlot - VM_CACHE_GLOBAL_BASE]);
        cellsUsed |= kGlobalsUsed;
    } else {
        // A variable of self; an object a with stands in for self with goes
        // the general way (instances a with runs for are self).
        if (g_VMWithObjectCount != 0 && VM_WithObject(f) != nullptr) goto op_generic;
        found = ObjectCellOf(f->m_self, buffer->m_cachedSlots[missSlot - VM_CACHE_GLOBAL_BASE]);
        cellsUsed |= kSelfUsed;
    }
    if (found == nullptr) goto op_generic;
    cells[missSlot] = found;
    cellsFilled[missSlot >> 5] |= 1u << (missSlot & 31);
    VM_DISPATCH();
}

pump:
    // Every 4096th branch pumps the window's messages, which may run
    // anything: the branch then goes the general way, uncounted twice.
    --branches;
    goto op_generic;

op_builtin_const_branch:
op_push_builtin: {
    // The getter runs as the general handler would run it, without decoding
    // the access again; its frame state is the handler's.
    VM_MARGIN();
    if (g_VMWithObjectCount != 0) goto op_generic;
    // A joined comparison and branch follow when the budget and the branch
    // pump let the four run as one.
    const bool joined = d->op == VMF_BUILTIN_CONST_BRANCH && !VM_BUDGET_BELOW(4) && ((branches + 1) & 4095) != 0;
    VM_HAND_OVER();
    cellEffect = VM_CELLS_ALL_CHANGED;
    const uint64_t runs = g_VMRunCount;
    sp = VM_PushSelfBuiltin(f, static_cast<int32_t>(d->constant), d->a, sp);
    // Code the getter ran (it spends instructions) or an error it raised
    // (it moves the program counter) hands over to the general way.
    if (f->m_pc != d->next || g_VMInstructionsLeft != left || g_VMBranchCount != branches || g_VMRunCount != runs) {
        goto after_handler;
    }
    const uint32_t kind = VM_Load<uint32_t>(sp + 12);
    if (!joined || (kind != KIND_NUMBER && kind != KIND_BOOL)) {
        ++d;
        VM_NEXT();
    }
    const double value = VM_Load<double>(sp);
    const bool taken = ConstantBranchTaken(value, d[2], d[2], d[3]);
    sp += 16;
    ++branches;
    d = taken ? dec + d[3].target : d + 4;
    VM_NEXT_AFTER_RUN(4);
}

op_exit:
    // The end of the outermost code; inside a call the general way returns.
    if (f->m_callDepth > 0) goto op_generic;
    VM_CODE_FIELDS();
    f->m_instructionOffset = d->offset;
    g_VMInstructionsLeft = left;
    g_VMBranchCount = branches;
    f->m_pc = f->m_codeSize;
    f->m_ordinal = static_cast<int32_t>(d - dec) + 1;
    return sp;

op_pop_builtin:
    if (base - sp < 16 || g_VMWithObjectCount != 0) goto op_generic;
    VM_HAND_OVER();
    cellEffect = VM_CELLS_ALL_CHANGED;
    sp = VM_PopSelfBuiltin(f, static_cast<int32_t>(d->constant), d->a, sp);
    goto after_handler;

op_generic: {
    VM_MARGIN();
    VM_HAND_OVER();
    cellEffect = buffer->m_cellEffects[d - dec];
    const uint8_t* code = f->m_code;
    sp = f->m_handlers[d - dec](VM_Load<uint32_t>(code + d->offset), sp, code + d->offset + 4, f);
    goto after_handler;
}

after_handler: {
    left = g_VMInstructionsLeft;
    branches = g_VMBranchCount;
    if constexpr (!kCounted) {
        // A handler that limited the budget: the rest is counted.
        if (left != VM_UNLIMITED_INSTRUCTIONS) [[unlikely]] goto counted_from_here;
    }
    // Handlers enter code with its names.
    codeOfFields = f->m_currentCode;
    if (f->m_callDepth != cellsDepth) [[unlikely]] {
        // The handler called or returned (or ended calls): the cells it ran
        // with go, and so do those of callers no longer waiting; only those
        // of callers still waiting stay.
        if (cellsUsed != 0) ForgetCells(cells, cellsUsed, cellsFilled, kAllUsed);
        const int32_t depth = f->m_callDepth;
        for (int32_t k = depth; k < cellsDepth && k < kCellTables; ++k) {
            if (waitingFilled[k] == 0) continue;
            uint32_t used = kLocalsUsed;
            uint32_t filled[3] = {waitingFilled[k], 0, 0};
            ForgetCells(cellTables[k], used, filled, kAllUsed);
            waitingFilled[k] = 0;
        }
        cellsDepth = depth;
        cells = cellTables[CellTableOf(depth)];
        if ((tablesReady & (1u << CellTableOf(depth))) == 0) {
            std::fill(cells, cells + VM_CACHE_SIZE, &g_UnlookedCell);
            tablesReady |= 1u << CellTableOf(depth);
        }
    }
    if (cellsUsed != 0) {
        // The handler may have called, returned, changed self or the code.
        if (cellEffect == VM_CELLS_ALL_CHANGED || f->m_buffer != buffer ||
            (cellEffect == VM_CELLS_BUILTIN_CALL && !g_VMBuiltinKeptCells)) {
            ForgetCells(cells, cellsUsed, cellsFilled, kAllUsed);
        } else if (cellEffect == VM_CELLS_SELF_CHANGED) {
            ForgetCells(cells, cellsUsed, cellsFilled, kSelfUsed);
        }
    }
    if (f->m_pc >= f->m_codeSize) return sp;
    if (f->m_buffer != buffer) {
        buffer = f->m_buffer;
        dec = buffer->m_decoded;
        }
    d = dec + f->m_ordinal;
    base = f->m_stackBase;
    margin = f->m_stackCell + VM_STACK_GROW_MARGIN;
    VM_NEXT();
}

counted_from_here: __attribute__((unused));
    if constexpr (!kCounted) {
        VM_CODE_FIELDS();
        g_VMBranchCount = branches;
        if (f->m_pc >= f->m_codeSize) return sp;
        return RunInstructions<true>(f, sp);
    }
    goto after_handler;

op_truncated:
    VM_CODE_FIELDS();
    g_VMInstructionsLeft = left;
    g_VMBranchCount = branches;
    f->m_instructionOffset = d->offset;
    f->m_pc = d->offset;
    f->m_ordinal = static_cast<int32_t>(d - dec);
    VM_Error(f, "Instruction at %d reads past the end of the code (%d bytes)", d->offset, f->m_codeSize);
    return sp;

budget_spent:
    if (d->op == VMF_END) goto code_ended;
    VM_CODE_FIELDS();
    g_VMInstructionsLeft = left;
    g_VMBranchCount = branches;
    f->m_instructionOffset = d->offset;
    f->m_pc = d->offset;
    f->m_ordinal = static_cast<int32_t>(d - dec);
    VM_Error(f, "The instruction budget is spent");
    return sp;

end_of_code:
    VM_SPEND(-1);
code_ended:
    VM_CODE_FIELDS();
    g_VMInstructionsLeft = left;
    g_VMBranchCount = branches;
    f->m_pc = f->m_codeSize;
    f->m_ordinal = buffer->m_instructionCount;
    return sp;
#undef VM_DISPATCH
#undef VM_NEXT
#undef VM_BUDGET_BELOW
#undef VM_SPEND
#undef VM_MARGIN
#undef VM_HAND_OVER
#undef VM_CODE_FIELDS
#undef VM_LOCAL_CELL
#undef VM_SLOT_CELL
#undef VM_SOURCE_MISS
#undef VM_CELL_MISS
#undef VM_LOCAL_MISS
#undef VM_ARGUMENT
#undef VM_BRANCH_AND_TEST
}

}  // namespace

bool VM_RunCanEnterAtPc(VMFrame* f)
{
    if (f->m_pc < 0 || f->m_pc > f->m_codeSize || (f->m_pc & 3) != 0) {
        VM_Error(f, "Program counter %d lies outside the code (%d bytes)", f->m_pc, f->m_codeSize);
        return false;
    }
    f->m_ordinal = f->m_indexMap[f->m_pc / 4];
    return true;
}

bool VM_RunGoesOnAfterStop(VMFrame* f, uint8_t*& sp)
{
    if (f->m_endedByQuit) {
        // Whatever the run had on its stack is dropped with it.
        VM_UnwindCalls(f);
        sp = f->m_stackBase;
        return false;
    }
    // A thrown exception: this run resumes in its handler or ends.
    if (JS_IsUnwinding()) return JS_ResumeHandler(f, &sp);
    if (f->m_callDepth > 0) {
        // A script ran off its end: it returns the number 0.
        sp = VM_PopFrame(f) - 16;
        const RValue zero = RValue_MakeReal(0.0);
        VM_Store(sp, zero);
        return true;
    }
    return false;
}

void VM_EndRun(VMFrame* f, uint8_t* sp, RValue* result, int32_t savedArgumentCount)
{
    g_VMArgumentCount = savedArgumentCount;
    if (result != nullptr && f->m_stackBase - sp >= 16) {
        RValue_Release(result);
        std::memcpy(result, sp, sizeof(RValue));
    }
}

void VM_ExecLoop(VMFrame* f, RValue* result)
{
    VM_CheckStack(f->m_name);
    const int32_t savedCount = g_VMArgumentCount;
    g_pCurrentFrame = f;
    uint8_t* sp = f->m_stackBase;
    do {
        if (!VM_RunCanEnterAtPc(f)) break;
        if (f->m_pc < f->m_codeSize) {
            sp = g_VMInstructionsLeft == VM_UNLIMITED_INSTRUCTIONS ? RunInstructions<false>(f, sp)
                                                                   : RunInstructions<true>(f, sp);
        }
    } while (VM_RunGoesOnAfterStop(f, sp));
    VM_EndRun(f, sp, result, savedCount);
}

bool VM_Jump(VMFrame* f, uint32_t word)
{
    const int64_t target = int64_t{f->m_instructionOffset} + 4 * int64_t{VM_BranchOffset(word)};
    // A target must be the start of an instruction or the end of the code.
    const bool inside = target >= 0 && target <= f->m_codeSize && (target & 3) == 0 &&
                        (target == 0 || target == f->m_codeSize || f->m_indexMap[target / 4] != 0);
    if (!inside) {
        VM_Error(f, "Branch at %d to %" PRId64 " leaves the code (%d bytes) or lands inside an instruction",
                 f->m_instructionOffset, target, f->m_codeSize);
        return false;
    }
    f->m_pc = static_cast<int32_t>(target);
    f->m_ordinal = f->m_indexMap[target / 4];
    return true;
}

bool VM_EndRunIfQuitting(VMFrame* f)
{
    if (g_QuitPending == 0) [[likely]] return false;
    if (!f->m_endedByQuit) {
        OutputConsole->Output("Ending %s before its end: the game is quitting\n", f->m_name != nullptr ? f->m_name : "");
    }
    f->m_endedByQuit = true;
    f->m_pc = f->m_codeSize;
    return true;
}

namespace {
// True when the branch ended the run instead.
inline bool CountBranch(VMFrame* f)
{
    if ((++g_VMBranchCount & 4095) == 0) ProcessMessages();
    return VM_EndRunIfQuitting(f);
}
}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (CountBranch(f)) return sp;
    VM_Jump(f, word);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (CountBranch(f)) return sp;
    const int32_t b = VM_Load<int32_t>(sp);
    if (b != 0) VM_Jump(f, word);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (CountBranch(f)) return sp;
    const int32_t b = VM_Load<int32_t>(sp);
    if (b == 0) VM_Jump(f, word);
    return sp + 4;
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame*)
{
    sp -= 4;
    VM_Store<int32_t>(sp, VM_Immediate(word));
    return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    sp -= 16;
    RValue value = RValue_MakeKind(KIND_NUMBER);
    const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VM_VAR_ID_MASK);
    const int32_t count = Variable_BuiltIn_Count();
    if (id >= count) {
        VM_Store(sp, value);
        VM_Error(f, "DoPushBuiltin :: variable index is out of range %d max is %d", id, count);
        return sp;
    }
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(id);
    if (entry != nullptr && entry->getter != nullptr) entry->getter(nullptr, ARRAY_INDEX_NONE, &value);
    VM_Store(sp, value);
    return sp;
}

namespace {

// A value copy that takes its own reference, as dup and the variable pushes do.
void CopyValueForPush(RValue* dest, const RValue* src)
{
    RValue_Copy(dest, src);
    if (RValue_Kind(*src) == KIND_OBJECT) GC_WriteBarrier(GC_GetContext(), src->pObj);
}

}  // namespace

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    const uint32_t type = VM_Type1(word);
    if (((word >> 8) & 0xff) != 0) {
        if (type == VM_TYPE_VARIABLE) {
            // The top e values change places with the d values beneath them.
            const int32_t e = static_cast<int32_t>((word >> 4) & 0xf);
            const int32_t d = static_cast<int32_t>(word & 0xf);
            const int64_t depth = int64_t{e + d} * 16;
            if (f->m_stackBase - sp < depth) {
                VM_Error(f, "DoDup :: swap of %d values below the bottom of the stack", e + d);
                return sp;
            }
            uint8_t saved[16 * 15];
            std::memcpy(saved, sp, static_cast<size_t>(e) * 16);
            std::memmove(sp, sp + e * 16, static_cast<size_t>(d) * 16);
            std::memcpy(sp + d * 16, saved, static_cast<size_t>(e) * 16);
        } else if (type <= VM_TYPE_STRING) {
            VM_RuntimeError("Argument type %d currently unhandled by DoDup swap mode", type);
        }
        return sp;
    }
    const int32_t itemSize = VM_ItemSize(type);
    if (itemSize == 0 || type == VM_TYPE_ERROR) return sp;
    const int32_t count = static_cast<int32_t>(word & 0xff) + 1;
    const int32_t bytes = count * itemSize;
    if (f->m_stackBase - sp < bytes) {
        VM_Error(f, "DoDup :: %d items below the bottom of the stack", count);
        return sp;
    }
    sp = VM_Reserve(sp, f, bytes);
    uint8_t* source = sp;
    sp -= bytes;
    if (type == VM_TYPE_VARIABLE) {
        for (int32_t i = 0; i < count; ++i) {
            RValue v = VM_Load<RValue>(source + i * 16);
            RValue copy;
            CopyValueForPush(&copy, &v);
            VM_Store(sp + i * 16, copy);
        }
    } else if (type == VM_TYPE_STRING) {
        for (int32_t i = 0; i < count; ++i) {
            SharedString* s = VM_Load<SharedString*>(source + i * itemSize);
            SharedString* copy = s != nullptr ? SharedString_Copy(s->m_text) : nullptr;
            VM_Store(sp + i * itemSize, copy);
        }
    } else {
        std::memcpy(sp, source, static_cast<size_t>(bytes));
    }
    return sp;
}

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    if ((word >> 24) == 0xff) return DoBreak(word, sp, operand, f, true);
    switch (VM_Type1(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64: return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return sp + 4;
    case VM_TYPE_STRING: SharedString_Release(VM_Load<SharedString*>(sp)); return sp + sizeof(SharedString*);
    case VM_TYPE_VARIABLE: {
        RValue v = VM_Load<RValue>(sp);
        if (RValue_Kind(v) == KIND_UNSET) {
            // Script objects throw it; otherwise it is the interpreter's error.
            if (g_GCEnabled) JS_ThrowReferenceError("DoPopNull : Could not find variable");
            else VM_Error(f, "DoPopNull : Could not find variable");
            return sp + 16;
        }
        RValue_Free(&v);
        return sp + 16;
    }
    default: return sp;
    }
}

uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f, bool rewind)
{
    const int32_t code = VM_Immediate(word);
    if (code == -1) {
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) {
            VM_Error(f, "Array index must be positive");
        } else if (index >= kArrayIndexLimit) {
            VM_Error(f, "Array index must be < %d", kArrayIndexLimit);
        }
    } else if (code == 0) {
        // A debugger stop: it waits while a debugger is attached, then runs
        // the instruction the breakpoint word stands over.
        return VM_DebugBreak(sp, f, rewind);
    }
    return sp;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    ZBObjectBase* savedSelf = f->m_self;
    ZBObjectBase* savedOther = f->m_other;
    if ((word & (1u << 23)) != 0) {
        RValue v = VM_Load<RValue>(sp);
        sp += 16;
        sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedSelf));
        sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedOther));
        sp = PushWord(sp, 0);
        if (RValue_Kind(v) != KIND_OBJECT) {
            VM_Error(f, "FOo");
        } else if (CInstance* instance = Instance_Of(v.pObj)) {
            f->m_other = savedSelf;
            f->m_self = instance;
            VM_WithObjectEnter(f, sp, nullptr);
        } else if (v.pObj != nullptr) {
            // Built-ins keep the instance as self; the object stands in for
            // it in the body's self accesses.
            f->m_other = savedSelf;
            VM_WithObjectEnter(f, sp, v.pObj);
        }
        return sp;
    }
    const int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedSelf));
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedOther));
    if (target == -5 || target == -7) {
        sp = PushWord(sp, 0);
        VM_Error(f, target == -5 ? "Cannot use global in with statement" : "Cannot use local in with statement");
        return sp;
    }
    WithIterator iterator;
    ZBObjectBase* self = f->m_self;
    ZBObjectBase* other = f->m_other;
    const int count = WithIterator_Begin(&iterator, &self, &other, target);
    if (count <= 0) {
        MemoryManager_Free(iterator.m_list);
        sp = PushWord(sp, 0);
        VM_Jump(f, word);
        return sp;
    }
    if (count == 2) {
        // Two instances run the first collected first.
        // (Only instances are ever collected in twos.)
        CInstance* first = iterator.m_list[1];
        iterator.m_list[1] = Instance_Of(self);
        self = first;
    }
    f->m_self = self;
    f->m_other = other;
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(iterator.m_list));
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(iterator.m_cursor));
    sp = PushWord(sp, kWithListMark);
    VM_WithObjectEnter(f, sp, nullptr, iterator.m_list);
    return sp;
}

uint8_t* PopEnvRecord(uint32_t word, uint8_t* sp, VMFrame* f);

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    uint8_t* after = PopEnvRecord(word, sp, f);
    if (g_VMWithObjectCount != 0 && after > sp) VM_WithRecordDropped(f, sp);
    return after;
}

uint8_t* PopEnvRecord(uint32_t word, uint8_t* sp, VMFrame* f)
{
    constexpr size_t W = sizeof(uintptr_t);
    const bool leaving = ((word >> 16) & 0xff) == 0xf0;
    if (f->m_stackBase - sp < static_cast<ptrdiff_t>(3 * W)) {
        VM_Error(f, "popenv without a matching pushenv");
        return sp;
    }
    if (LoadWord(sp) == kWithListMark) {
        auto** list = reinterpret_cast<CInstance**>(LoadWord(sp + 2 * W));
        auto** cursor = reinterpret_cast<CInstance**>(LoadWord(sp + W));
        if (!leaving) {
            --cursor;
            if (*cursor != nullptr) {
                f->m_self = *cursor;
                VM_Store(sp + W, reinterpret_cast<uintptr_t>(cursor));
                VM_Jump(f, word);
                return sp;
            }
        }
        MemoryManager_Free(list);
        f->m_other = reinterpret_cast<ZBObjectBase*>(LoadWord(sp + 3 * W));
        f->m_self = reinterpret_cast<ZBObjectBase*>(LoadWord(sp + 4 * W));
        return sp + 5 * W;
    }
    if (leaving) {
        while (LoadWord(sp) != 0) sp += W;
    } else {
        const uintptr_t next = LoadWord(sp);
        sp += W;
        if (next != 0) {
            f->m_self = reinterpret_cast<ZBObjectBase*>(next);
            VM_Jump(f, word);
            return sp;
        }
        sp -= W;
    }
    f->m_other = reinterpret_cast<ZBObjectBase*>(LoadWord(sp + W));
    f->m_self = reinterpret_cast<ZBObjectBase*>(LoadWord(sp + 2 * W));
    return sp + 3 * W;
}
