/*
 * Carries out the VM's call and return instructions. The stack grows downward in 16-byte values,
 * with a call's first argument at the lowest address, and each step takes the stack pointer and
 * hands back the new one, which must replace the old because growing the stack moves the cell.
 * Built-ins and extensions run to completion and leave one result in place of their arguments. A
 * script is only entered: the frame switches to the callee and the run goes on there until DoRet
 * or DoExit pops it through VM_PopFrame.
 */
#include "runner/vm/vm_call.h"

#include <cstddef>
#include <cstring>

#include "runner/asset/script_table.h"
#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/script/function_table.h"
#include "runner/core/memory_manager.h"
#include "runner/debugger/profiler.h"
#include "runner/object/code.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/instance.h"
#include "runner/script/object_base.h"
#include "runner/object/with_iterator.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/runtime_error.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "runner/vm/stack_cell_pool.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_handlers.h"
#include "runner/vm/vm_objects.h"

namespace {

// The n argument values must lie inside the current script's part of the stack.
bool ArgumentsOnStack(VMFrame* f, const uint8_t* sp, int32_t n)
{
    // The base lies above sp, so the difference is the bytes the current script has in use; three
    // arguments need 48. Widening n first keeps the product from overflowing.
    if (f->m_stackBase - sp >= int64_t{n} * 16) return true;
    VM_Error(f, "call with %d arguments but the stack holds fewer values", n);
    return false;
}

uint8_t* ReleaseArguments(uint8_t* sp, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        RValue v = VM_Load<RValue>(sp + i * 16);
        if (RValue_IsReleasable(v)) RValue_Free(&v);
    }
    return sp + n * 16;
}

uint8_t* PushResult(uint8_t* sp, const RValue& result)
{
    sp -= 16;
    VM_Store(sp, result);
    return sp;
}

// Whether none of the n values at sp could run code when a built-in reads
// it: objects and arrays (and what holds them) may, through their text.
bool ArgumentsPlain(const uint8_t* sp, int32_t n)
{
    // One bit per kind, with the kind's number as the bit position.
    constexpr uint32_t kPlainKinds = (1u << KIND_NUMBER) | (1u << KIND_STRING) | (1u << KIND_UNDEFINED) |
                                     (1u << KIND_INT32) | (1u << KIND_INT64) | (1u << KIND_BOOL);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t kind = VM_Load<uint32_t>(sp + i * 16 + 12) & KIND_MASK;
        // The range test must come first: shifting a 32-bit value by 32 or more is undefined.
        if (kind >= 32 || (kPlainKinds & (1u << kind)) == 0) return false;
    }
    return true;
}

// Runs built-in number index over the n values at sp and puts its result in
// their place.
uint8_t* CallBuiltin(int32_t index, int32_t n, uint8_t* sp, VMFrame* f, bool collectorContext)
{
    // Cleared up front so that the early error returns leave it false.
    g_VMBuiltinKeptCells = false;
    const FunctionEntry* entry = Function_Entry(index);
    if (entry == nullptr) {
        VM_Error(f, "call to built-in function %d, outside the function table (%d entries)", index,
                 FunctionTable_Count());
        return sp;
    }
    if (!ArgumentsOnStack(f, sp, n)) return sp;
    // The entry's name stays put while code runs (the table only grows
    // between games), so the trace and an error report read it in place.
    StackTraceScope trace(entry->m_name, -1);
    ProfileScope section(PROFILE_BUILTIN, static_cast<uint32_t>(index));
    // Decided before the run, while the arguments are still as the caller passed them; afterwards
    // they have been released.
    const bool pure = entry->m_pure && ArgumentsPlain(sp, n);
    const uint64_t errors = g_RuntimeErrorCount;
    const FunctionEntry* saved = CurrentBuiltin;
    CurrentBuiltin = entry;
    if (collectorContext) GC_PushContext(nullptr);
    RValue result = RValue_MakeReal(0.0);
    // The routine reads the arguments in place; on our stack they are only
    // 4-byte aligned, so it gets an aligned copy of the block.
    constexpr int kInline = 8;
    RValue inlineArgs[kInline];
    // Up to eight arguments use the local array; a ninth moves the whole block to the heap, freed
    // below.
    RValue* args = n <= kInline ? inlineArgs : static_cast<RValue*>(MemoryManager_Alloc(sizeof(RValue) * n, __FILE__, __LINE__, false));
    if (n > 0) std::memcpy(args, sp, sizeof(RValue) * static_cast<size_t>(n));
    const uint8_t* savedArguments = VM_BuiltinArguments();
    VM_SetBuiltinArguments(sp);
    Function_Run(*entry, result, Instance_Of(f->m_self), Instance_Of(f->m_other), n, args);
    VM_SetBuiltinArguments(savedArguments);
    // The routine may have changed its copy, so the block goes back before the release. Otherwise
    // the stack would still hold the old references, and those would be released instead of the
    // current ones.
    if (n > 0) std::memcpy(sp, args, sizeof(RValue) * static_cast<size_t>(n));
    if (args != inlineArgs) MemoryManager_Free(args);
    if (collectorContext) GC_PopContext();
    CurrentBuiltin = saved;
    g_pCurrentFrame = f;
    sp = ReleaseArguments(sp, n);
    // Set last: a built-in the routine itself called has set it for its own.
    g_VMBuiltinKeptCells = pure && errors == g_RuntimeErrorCount;
    return PushResult(sp, result);
}

uint8_t* CallScriptNumber(int32_t number, int32_t n, uint8_t* sp, VMFrame* f)
{
    if (!ArgumentsOnStack(f, sp, n)) return sp;
    // Here the script's number is itself the first argument. It is consumed, so the callee sees
    // the remaining n - 1 values starting 16 bytes higher.
    if (number == VM_SCRIPT_BY_ARGUMENT) {
        if (n < 1) {
            VM_Error(f, "call to non-existent script\n");
            return sp;
        }
        RValue first = VM_Load<RValue>(sp);
        // The base is added because the lookup below subtracts it again: an argument of 5 ends up
        // as Script_Data(5).
        number = Code_GetArgInt32(&first, 0) + VM_SCRIPT_BASE;
        RValue_Free(&first);
        sp += 16;
        --n;
    }
    return VM_CallScript(Script_Data(number - VM_SCRIPT_BASE), n, sp, f, nullptr, nullptr);
}

}  // namespace

// True only after a built-in marked pure ran on plain arguments without the runtime error count
// changing.
bool g_VMBuiltinKeptCells = false;

// Makes the locals on first use. A pending count of -1 means there is nothing to make, so the
// result can be null; a count of 0 still makes an object.
ZBObjectBase* VM_FrameLocals(VMFrame* f)
{
    if (f->m_locals == nullptr && f->m_pendingLocals >= 0) {
        f->m_locals = VM_CreateLocals(f->m_pendingLocals);
        f->m_pendingLocals = -1;
    }
    return f->m_locals;
}

ZBObjectBase* VM_CreateLocals(int32_t slotCount)
{
    ZBObjectBase* locals = ZBObjectBase_Alloc(slotCount, KIND_UNSET, false);
    locals->m_className = "Locals";
    locals->m_scopeNext = nullptr;
    return locals;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* f, int32_t bytes)
{
    const int64_t wanted = int64_t{bytes} + VM_STACK_GROW_MARGIN;
    if (sp - f->m_stackCell >= wanted) return sp;
    uint8_t* oldCell = f->m_stackCell;
    const int64_t oldSize = f->m_stackCellSize;
    const int64_t used = oldCell + oldSize - sp;
    // Grows until the free part covers the request. With a factor of 2, a 4096-byte cell with 4000
    // bytes used and 8000 wanted goes past 8192, which leaves 4192 free, to 16384.
    int64_t newSize = oldSize * VM_STACK_GROWTH_FACTOR;
    while (newSize - used < wanted && newSize <= VM_STACK_LIMIT) newSize *= VM_STACK_GROWTH_FACTOR;
    if (newSize > VM_STACK_LIMIT) VM_ReportStackOverflow(f->m_name);
    const int64_t growth = newSize - oldSize;
    auto* cell = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(newSize), __FILE__, __LINE__, true));
    // The old contents go to the top end of the new cell, so the added room opens below sp, where
    // the stack grows.
    std::memcpy(cell + growth, oldCell, static_cast<size_t>(oldSize));
    const ptrdiff_t delta = (cell + growth) - oldCell;
    f->m_stackBase += delta;
    const auto* arguments = reinterpret_cast<uint8_t*>(g_VMArguments);
    // The arguments may lie outside this cell, and then the pointer must stay as it is.
    if (arguments >= oldCell && arguments <= oldCell + oldSize) {
        g_VMArguments = reinterpret_cast<RValue*>(cell + growth + (arguments - oldCell));
    }
    f->m_stackCell = cell;
    f->m_stackCellSize = static_cast<int32_t>(newSize);
    // Given up only after the copy and the pointer moves; freed only when the pool does not take
    // it.
    if (!StackCellPool_Give(oldCell)) MemoryManager_Free(oldCell);
    return sp + delta;
}

// A null script or a quitting run returns args untouched, and code without bytecode is answered at
// once. Otherwise the script has merely been entered on return, not run.
uint8_t* VM_CallScript(CScript* script, int32_t argc, uint8_t* args, VMFrame* f, ZBObjectBase* locals,
                       ZBObjectBase* firstSlotObject)
{
    if (script == nullptr) {
        VM_Error(f, "call to non-existent script\n");
        return args;
    }
    if (VM_EndRunIfQuitting(f)) return args;
    CCode* code = script->GetCode();
    if (code == nullptr || code->m_bytecode == nullptr) {
        // Nothing to run: the call gives 0 in place of its arguments.
        args = ReleaseArguments(args, argc);
        return PushResult(args, RValue_MakeReal(0.0));
    }
    if (GameData_Get().options.trace) {
        DebugConsole->Output("script call = %s\n", script->m_name != nullptr ? script->m_name : "");
    }
    // The arguments move with the cell, so from here on only sp is valid, not args.
    uint8_t* sp = args - f->m_stackCell < VM_STACK_GROW_MARGIN ? VM_GrowStack(args, f) : args;
    sp = VM_EnterScript(code, argc, sp, f);
    // Has to follow VM_EnterScript, which resets all three locals fields. Marking the locals as
    // supplied keeps VM_ReleaseCallee and VM_UnwindCalls from freeing an object the call does not
    // own.
    if ((static_cast<uint32_t>(code->m_callFlags) & VM_CALL_FLAG_NO_LOCALS) == 0 && locals != nullptr) {
        f->m_localsSupplied = true;
        f->m_locals = locals;
        f->m_pendingLocals = -1;
        if (g_GCEnabled && firstSlotObject != nullptr) {
            GC_PushContext(locals);
            RValue* slot = locals->GetSlotDirect(0);
            RValue_Release(slot);
            slot->pObj = firstSlotObject;
            slot->kind = KIND_OBJECT;
            GC_PopContext();
        }
    }
    return sp;
}

void VM_FreeCallLocals(ZBObjectBase* locals) { ZBObjectBase_Free(locals); }

// VM_PopFrame calls this before restoring the caller's level state, so the locals fields are still
// the callee's. Supplied locals are only let go of, not freed.
void VM_ReleaseCallee(VMFrame* f, uint8_t* arguments, uint8_t* end)
{
    if (!f->m_localsSupplied && f->m_locals != nullptr) ZBObjectBase_Free(f->m_locals);
    f->m_locals = nullptr;
    VM_ReleaseArguments(arguments, end);
}

void VM_ReleaseArguments(uint8_t* args, uint8_t* end)
{
    for (; args < end; args += 16) {
        RValue v = VM_Load<RValue>(args);
        if (RValue_IsReleasable(v)) RValue_Free(&v);
    }
}

void VM_UnwindCalls(VMFrame* f)
{
    if (f->m_stackBase == nullptr) return;
    for (;;) {
        const VMCallRecord record = VM_Load<VMCallRecord>(f->m_stackBase);
        // A negative offset marks the outermost level, which has no caller to go back to.
        if (record.stackBaseOffset < 0) break;
        // Must precede the copy below, which overwrites the locals fields with the caller's.
        if (!f->m_localsSupplied && f->m_locals != nullptr) ZBObjectBase_Free(f->m_locals);
        std::memcpy(VM_LevelState(f), f->m_stackBase, VM_LEVEL_STATE_SIZE);
        f->m_stackBase += record.stackBaseOffset;
    }
    f->m_callDepth = 0;
}

uint8_t* DoCallBuiltin(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    return CallBuiltin(VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xffff), sp, f, true);
}

uint8_t* DoCallScript(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    return CallScriptNumber(VM_Load<int32_t>(operand), static_cast<int32_t>(word & 0xffff), sp, f);
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* f)
{
    const int32_t n = static_cast<int32_t>(word & 0xffff);
    switch (VM_Type1(word)) {
    case VM_TYPE_INT32: {
        const int32_t number = VM_Load<int32_t>(operand);
        // Numbers below the script base are built-ins, those up to and including the extension
        // base are scripts, and higher ones are extensions.
        if (number < VM_SCRIPT_BASE) return CallBuiltin(number, n, sp, f, false);
        if (number <= VM_EXTENSION_BASE) return CallScriptNumber(number, n, sp, f);
        if (!ArgumentsOnStack(f, sp, n)) return sp;
        RValue result = RValue_MakeReal(0.0);
        RValue* pointers[256];
        // An extension gets at most 256 arguments, but all n leave the stack: of 300 values, 256
        // are passed and 300 released.
        const int32_t passed = n < 256 ? n : 256;
        RValue copies[256];
        for (int32_t i = 0; i < passed; ++i) {
            copies[i] = VM_Load<RValue>(sp + i * 16);
            pointers[i] = &copies[i];
        }
        VM_CallExtension(Instance_Of(f->m_self), Instance_Of(f->m_other), result, passed, number, pointers);
        sp = ReleaseArguments(sp, n);
        return PushResult(sp, result);
    }
    // The operand is not used: what to call comes from a value, not from a number in the
    // instruction.
    case VM_TYPE_VARIABLE: return VM_CallValue(word, sp, f);
    default:
        VM_Error(f, "DoCall :: Execution Engine type error");
        return sp;
    }
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    // At the outermost level there is no record to pop. Moving the position to the end of the code
    // ends the run, with the returned item left at sp.
    if (f->m_callDepth <= 0) {
        f->m_pc = f->m_codeSize;
        return sp;
    }
    uint32_t type = VM_Type1(word);
    // This type stands for a return without a value: undefined is pushed and then returned like
    // any other variable.
    if (type == VM_TYPE_ERROR) {
        sp = PushResult(sp, RValue_MakeKind(KIND_UNDEFINED));
        type = VM_TYPE_VARIABLE;
    }
    const int32_t size = VM_ItemSize(type);
    uint8_t item[16];
    // The item lies below the call record, in stack that VM_PopFrame gives up, so it is held aside
    // until the new position is known.
    std::memcpy(item, sp, static_cast<size_t>(size));
    uint8_t* above = VM_PopFrame(f);
    // The result ends where the arguments ended. With two arguments at 1000 to 1032, a 16-byte
    // value lands at 1016 and a 4-byte one at 1028.
    above -= size;
    std::memcpy(above, item, static_cast<size_t>(size));
    return above;
}

// Leaves a script without a return value: unlike DoRet's undefined, the caller receives the number
// 0.
uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    if (f->m_callDepth <= 0) {
        f->m_pc = f->m_codeSize;
        return sp;
    }
    sp = VM_PopFrame(f);
    return PushResult(sp, RValue_MakeReal(0.0));
}
