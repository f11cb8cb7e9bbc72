#include "runner/vm/vm_exec.h"

#include <cinttypes>
#include <cstring>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/core/message_pump.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/script/object_base.h"
#include "runner/object/with_iterator.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_handlers.h"

VMFrame* g_pCurrentFrame = nullptr;
RValue* g_VMArguments = nullptr;
int32_t g_VMArgumentCount = 0;
uint64_t g_VMBranchCount = 0;
namespace {
uint64_t g_VMInstructionsLeft = VM_UNLIMITED_INSTRUCTIONS;
}  // namespace

namespace {

constexpr int32_t kArrayIndexLimit = 32000;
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
        // Locals made by nested script calls that never returned.
        VM_UnwindCalls(frame);
        if (ownLocals && frame->m_locals != nullptr) ZBObjectBase_Free(frame->m_locals);
        // The run's own copies of its arguments, at the top of the cell
        // wherever growth moved it.
        uint8_t* block = frame->m_stackCell + frame->m_stackCellSize - int64_t{argc} * 16;
        for (int32_t i = 0; i < argc; ++i) {
            RValue v = VM_Load<RValue>(block + i * 16);
            RValue_Release(&v);
        }
        MemoryManager_Free(frame->m_stackCell);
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
    while (sp - frame->m_stackCell < bytes + VM_STACK_GROW_MARGIN) sp = VM_GrowStack(sp, frame);
    return sp;
}

void VM_ExecCode(CCode* code, CInstance* self, CInstance* other, RValue* result, ZBObjectBase* locals, int argc,
                 RValue* args, RValue* firstSlotObject)
{
    if (code == nullptr || code->m_bytecode == nullptr) return;
    if (GameData_Get().options.trace) DebugConsole->Output("script = %s\n", code->m_name != nullptr ? code->m_name : "");
    VMBuffer* buffer = code->m_bytecode;
    if (argc < 0 || args == nullptr) argc = 0;
    VMFrame frame;
    // Large argument lists get a cell big enough to hold them.
    int32_t cellSize = VM_STACK_CELL_SIZE;
    const int64_t needed = int64_t{argc} * 16 + VM_CALL_RECORD_SIZE + VM_STACK_GROW_MARGIN;
    while (cellSize < needed) cellSize += VM_STACK_GROWTH;
    frame.m_stackCell = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(cellSize), __FILE__, __LINE__, true));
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
    if (g_pCurrentFrame != nullptr) g_pCurrentFrame->m_callee = &frame;
    g_pCurrentFrame = &frame;
    buffer->Decode();
    frame.m_handlers = buffer->m_handlers;
    frame.m_indexMap = buffer->m_indexMap;

    frame.m_localsSupplied = locals != nullptr;
    frame.m_locals = locals != nullptr ? locals : VM_CreateLocals(code->m_localCount);
    if (g_GCEnabled && locals != nullptr && firstSlotObject != nullptr) {
        GC_PushContext(frame.m_locals);
        RValue* slot = frame.m_locals->GetSlotDirect(0);
        RValue_Release(slot);
        RValue_Copy(slot, firstSlotObject);
        GC_PopContext();
    }
    VM_ExecLoop(&frame, result);
}

void VM_ExecLoop(VMFrame* f, RValue* result)
{
    VM_CheckStack(f->m_name);
    const int32_t savedCount = g_VMArgumentCount;
    g_pCurrentFrame = f;
    uint8_t* sp = f->m_stackBase;
    for (;;) {
        if (f->m_pc < 0 || f->m_pc > f->m_codeSize || (f->m_pc & 3) != 0) {
            VM_Error(f, "Program counter %d lies outside the code (%d bytes)", f->m_pc, f->m_codeSize);
            break;
        }
        f->m_ordinal = f->m_indexMap[f->m_pc / 4];
        while (f->m_pc < f->m_codeSize) {
            const int32_t pc = f->m_pc;
            f->m_instructionOffset = pc;
            if (g_VMInstructionsLeft == 0) {
                VM_Error(f, "The instruction budget is spent");
                break;
            }
            --g_VMInstructionsLeft;
            if (f->m_codeSize - pc < 4) {
                VM_Error(f, "Instruction at %d reads past the end of the code (%d bytes)", pc, f->m_codeSize);
                break;
            }
            const uint32_t word = VM_Load<uint32_t>(f->m_code + pc);
            const int32_t length = static_cast<int32_t>(VM_InstructionLength(word));
            if (f->m_codeSize - pc < length) {
                VM_Error(f, "Instruction at %d reads past the end of the code (%d bytes)", pc, f->m_codeSize);
                break;
            }
            // Every instruction but dup pushes at most a few values: a margin
            // below the stack pointer keeps their pushes inside the cell.
            if (sp - f->m_stackCell < VM_STACK_GROW_MARGIN) sp = VM_GrowStack(sp, f);
            f->m_pc = pc + length;
            const VMHandler handler = f->m_handlers[f->m_ordinal++];
            sp = handler(word, sp, f->m_code + pc + 4, f);
        }
        if (f->m_callDepth > 0) {
            // A script ran off its end: it returns the number 0.
            sp = VM_PopFrame(f) - 16;
            const RValue zero = RValue_MakeReal(0.0);
            VM_Store(sp, zero);
            continue;
        }
        break;
    }
    g_VMArgumentCount = savedCount;
    if (result != nullptr && f->m_stackBase - sp >= 16) {
        RValue_Release(result);
        std::memcpy(result, sp, sizeof(RValue));
    }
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

namespace {
inline void CountBranch()
{
    if ((++g_VMBranchCount & 4095) == 0) ProcessMessages();
}
}  // namespace

uint8_t* DoBranch(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    CountBranch();
    VM_Jump(f, word);
    return sp;
}

uint8_t* DoBranchTrue(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    CountBranch();
    const int32_t b = VM_Load<int32_t>(sp);
    if (b != 0) VM_Jump(f, word);
    return sp + 4;
}

uint8_t* DoBranchFalse(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    CountBranch();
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
            SharedString* copy = s != nullptr ? new SharedString(s->m_text) : nullptr;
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
            VM_Error(f, "DoPopNull : Could not find variable");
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
        // A debugger stop. Without a debugger link nothing waits; the word
        // executes as the no-op it stands for.
        (void)rewind;
    }
    return sp;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
{
    CInstance* savedSelf = f->m_self;
    CInstance* savedOther = f->m_other;
    if ((word & (1u << 23)) != 0) {
        RValue v = VM_Load<RValue>(sp);
        sp += 16;
        sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedSelf));
        sp = PushWord(sp, reinterpret_cast<uintptr_t>(savedOther));
        sp = PushWord(sp, 0);
        if (RValue_Kind(v) != KIND_OBJECT) {
            VM_Error(f, "FOo");
        } else if (auto* instance = dynamic_cast<CInstance*>(v.pObj)) {
            f->m_other = savedSelf;
            f->m_self = instance;
        } else {
            // Only instances can be self until script objects can.
            VM_ReportObjectRuntimeMissing(f, "with over an object that is not an instance");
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
    CInstance* self = f->m_self;
    CInstance* other = f->m_other;
    const int count = WithIterator_Begin(&iterator, &self, &other, target);
    if (count <= 0) {
        MemoryManager_Free(iterator.m_list);
        sp = PushWord(sp, 0);
        VM_Jump(f, word);
        return sp;
    }
    if (count == 2) {
        // Two instances run the first collected first.
        CInstance* first = iterator.m_list[1];
        iterator.m_list[1] = self;
        self = first;
    }
    f->m_self = self;
    f->m_other = other;
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(iterator.m_list));
    sp = PushWord(sp, reinterpret_cast<uintptr_t>(iterator.m_cursor));
    sp = PushWord(sp, kWithListMark);
    return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, VMFrame* f)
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
        f->m_other = reinterpret_cast<CInstance*>(LoadWord(sp + 3 * W));
        f->m_self = reinterpret_cast<CInstance*>(LoadWord(sp + 4 * W));
        return sp + 5 * W;
    }
    if (leaving) {
        while (LoadWord(sp) != 0) sp += W;
    } else {
        const uintptr_t next = LoadWord(sp);
        sp += W;
        if (next != 0) {
            f->m_self = reinterpret_cast<CInstance*>(next);
            VM_Jump(f, word);
            return sp;
        }
        sp -= W;
    }
    f->m_other = reinterpret_cast<CInstance*>(LoadWord(sp + W));
    f->m_self = reinterpret_cast<CInstance*>(LoadWord(sp + 2 * W));
    return sp + 3 * W;
}
