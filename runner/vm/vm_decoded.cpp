/*
 * Turns a buffer's bytecode into an array with one entry per instruction, so that a run loop need
 * not take the words apart each time. An instruction that fits a fast op gets it, and the rest
 * stay VMF_GENERIC for their general handlers. Two joining passes then turn common runs into
 * single ops, the second searching for ops the first has made. A joined run is recorded in its
 * first entry while later entries keep their places, so a branch can still land on them. Beside
 * each entry goes a note of what its general handler may do to kept variable cells.
 */
#include "runner/vm/vm_decoded.h"

#include <cmath>
#include <cstring>
#include <new>

#include "runner/core/game_data.h"
#include "runner/core/memory_manager.h"
#include "runner/object/builtin_variables.h"
#include "runner/script/shared_string.h"
#include "runner/script/variable_registry.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_handlers.h"

namespace {

// Both flags together mark a whole variable whose instance code is in the instruction word. With
// only VM_VAR_IMMEDIATE_CODE set, the access is to an array element.
constexpr uint32_t kWholeImmediate = VM_VAR_NO_ARRAY | VM_VAR_IMMEDIATE_CODE;

// The mark (in `a`) of a general entry that is a plain conv.s.v.
constexpr int32_t kTextToValue = 1;

// The argument number of a built-in argument0 .. argument15, or -1.
int32_t ArgumentNumber(int32_t id)
{
    if (id < 0 || id >= Variable_BuiltIn_Count()) return -1;
    const char* name = Variable_BuiltIn_GetName(id);
    if (name == nullptr || std::strncmp(name, "argument", 8) != 0) return -1;
    const char* digits = name + 8;
    // Turns away names that merely begin the same way, such as one going on with an underscore.
    if (digits[0] < '0' || digits[0] > '9') return -1;
    int32_t n = digits[0] - '0';
    if (digits[1] != '\0') {
        // A second digit is accepted only after a 1 and only up to 5. "argument12" gives 10 + 2 =
        // 12, while "argument05" and "argument16" give -1.
        if (n != 1 || digits[1] < '0' || digits[1] > '5' || digits[2] != '\0') return -1;
        n = 10 + (digits[1] - '0');
    }
    return n;
}

// A built-in variable's id: its getter and setter stand in for a cell.
bool IsBuiltinId(int32_t id) { return id >= 0 && id < Variable_BuiltIn_Count(); }

// The cache indices a buffer's decoding gives its globals and self variables.
struct CacheIndices {
    int32_t* slots;  // VMBuffer::m_cachedSlots
    // How many cells of each region are handed out so far. The globals' region comes first in
    // slots, and self's follows it.
    int32_t globals = 0;
    int32_t self = 0;

    // The cache index of a variable (VARIABLE_ID_BASE + slot), -1 when its
    // region is full.
    int32_t Of(bool global, int32_t id)
    {
        const int32_t slot = id - VARIABLE_ID_BASE;
        const int32_t first = global ? 0 : VM_CACHED_GLOBALS;
        int32_t& used = global ? globals : self;
        // A variable already seen gets its earlier index back, so all its pushes and pops in this
        // buffer meet in the same cell.
        for (int32_t k = 0; k < used; ++k) {
            if (slots[first + k] == slot) return VM_CACHE_GLOBAL_BASE + first + k;
        }
        // With the region full the caller leaves the instruction to its general handler; indices
        // given out earlier remain valid.
        if (used == (global ? VM_CACHED_GLOBALS : VM_CACHED_SELF)) return -1;
        slots[first + used] = slot;
        // The count rises only after the index is worked out. The first self variable thus gets
        // VM_CACHE_GLOBAL_BASE + VM_CACHED_GLOBALS.
        return VM_CACHE_GLOBAL_BASE + first + used++;
    }
};

// An instance or global variable of the game's own (not a built-in).
bool IsGameVariableId(int32_t id) { return id >= VARIABLE_ID_BASE; }

// What the instruction's general handler may do to the run loop's kept cells.
uint8_t CellEffect(uint32_t word, const uint8_t* operand, bool hasOperand)
{
    const uint32_t opcode = VM_Opcode(word);
    // A variable access keeps them unless it reaches script objects, takes
    // its instance from the stack, deletes, or runs a built-in's accessor.
    const auto access = [&]() -> uint8_t {
        // Without a reference to look at, the widest effect has to be assumed.
        if (!hasOperand) return VM_CELLS_ALL_CHANGED;
        const uint32_t ref = VM_Load<uint32_t>(operand);
        const int32_t id = static_cast<int32_t>(ref & VM_VAR_ID_MASK);
        const int32_t code = VM_Immediate(word);
        // Three things rule out keeping the cells: an instance code that is not in the word, an id
        // below the game's own variables, and a code from -12 to -9.
        if ((ref & VM_VAR_IMMEDIATE_CODE) == 0 || !IsGameVariableId(id) || (code <= -9 && code >= -12)) {
            return VM_CELLS_ALL_CHANGED;
        }
        return VM_CELLS_KEPT;
    };
    switch (opcode) {
    case OP_PUSH:
        return VM_Type1(word) == VM_TYPE_VARIABLE ? access() : uint8_t{VM_CELLS_KEPT};
    case OP_POP:
        if (VM_Type1(word) == VM_TYPE_ERROR) return VM_CELLS_KEPT;
        // Tested before access(), which looks at the reference and the immediate but not at the
        // second type.
        if (VM_Type2(word) == VM_TYPE_DELETE) return VM_CELLS_ALL_CHANGED;
        return access();
    case OP_PUSHLOC:
    case OP_PUSHGLB:
    case OP_PUSHI:
    case OP_DUP:
    case OP_POPZ:
        return VM_CELLS_KEPT;
    case OP_CONV:
        // These are the bits on which DoConv passes the word to VM_ObjectConv; without them it
        // only reshapes one stack item.
        return static_cast<uint8_t>((word & 0x300u) == 0 ? VM_CELLS_KEPT : VM_CELLS_ALL_CHANGED);
    case OP_MUL:
    case OP_DIV:
    case OP_REM:
    case OP_MOD:
    case OP_ADD:
    case OP_SUB:
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_NEG:
    case OP_NOT:
    case OP_SHL:
    case OP_SHR:
        return VM_CELLS_KEPT;
    case OP_CALL:
        if (VM_Type1(word) == VM_TYPE_INT32 && hasOperand) {
            // Numbers below VM_SCRIPT_BASE are built-in functions. They get an effect of their
            // own, so they need not be treated as harshly as a script call.
            const int32_t number = VM_Load<int32_t>(operand);
            if (number >= 0 && number < VM_SCRIPT_BASE) return VM_CELLS_BUILTIN_CALL;
        }
        return VM_CELLS_ALL_CHANGED;
    case OP_SET: {
        const uint32_t kind = VM_Variant(word);
        // The same range DoSet compares by itself; other kinds go on to VM_ObjectCompare.
        return static_cast<uint8_t>(kind >= 1 && kind <= 6 ? VM_CELLS_KEPT : VM_CELLS_ALL_CHANGED);
    }
    case OP_PUSHENV:
    case OP_POPENV:
        return VM_CELLS_SELF_CHANGED;
    default:
        // Calls, returns, exits, the special instructions, and branches,
        // which reach their handler when they pump the window's messages.
        return VM_CELLS_ALL_CHANGED;
    }
}

// The operand types the fast arithmetic and comparison ops accept. With a float, int64, boolean or
// text on either side, the instruction stays general.
bool IsFastArithType(uint32_t type)
{
    return type == VM_TYPE_DOUBLE || type == VM_TYPE_INT32 || type == VM_TYPE_VARIABLE;
}

// Fills in the entry for one instruction. Each early return without setting d.op leaves the
// instruction to its general handler, so a doubtful case costs speed and not correctness. The
// caller has set d.offset and checked that the whole instruction lies inside the buffer.
void DecodeOne(VMBuffer* b, VMDecoded& d, uint32_t word, int32_t count, CacheIndices& cache)
{
    const uint8_t* operand = b->m_code + d.offset + 4;
    const bool hasOperand = (word & VM_WORD_OPERAND) != 0;
    const uint32_t opcode = VM_Opcode(word);
    const uint32_t t1 = VM_Type1(word);
    const uint32_t t2 = VM_Type2(word);
    // Opcode and types are recorded even for entries that stay general, because the joining passes
    // test them in neighbouring entries.
    d.opcode = static_cast<uint8_t>(opcode);
    d.right = static_cast<uint8_t>(t1);
    d.left = static_cast<uint8_t>(t2);
    // The entry's position gives its index into m_handlers. Several cases below compare this
    // handler with the one a fast op stands in for, and leave the instruction alone if another was
    // chosen.
    const VMHandler handler = b->m_handlers[&d - b->m_decoded];
    switch (opcode) {
    case OP_PUSHI:
        d.op = VMF_PUSH_IMMEDIATE;
        d.a = VM_Immediate(word);
        return;
    case OP_PUSH: {
        if (!hasOperand) return;
        const uint32_t ref = VM_Load<uint32_t>(operand);
        if (t1 == VM_TYPE_STRING) {
            // The general push makes a record of the same text every time:
            // one made here serves every run, shared by reference.
            const uint32_t index = ref;
            // An index past the string table, or a null text, stays with the general push.
            if (index >= GameData_Get().strgCount) return;
            const char* text = GameData_String(index);
            if (text == nullptr) return;
            d.op = VMF_PUSH_TEXT;
            // The entry owns this reference, kept as an integer in constant. VM_ReleaseDecoded
            // gives it back.
            d.constant = static_cast<int64_t>(reinterpret_cast<uintptr_t>(SharedString_Copy(text)));
        } else if (t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_INT64) {
            // Eight bytes are copied as they are, so a real is held as its bit pattern and one op
            // serves both types.
            d.op = VMF_PUSH8;
            d.constant = VM_Load<int64_t>(operand);
        } else if (t1 == VM_TYPE_FLOAT || t1 == VM_TYPE_INT32 || t1 == VM_TYPE_BOOL) {
            // A float's four bytes travel as an integer too; this changes no bits.
            d.op = VMF_PUSH4;
            d.constant = VM_Load<int32_t>(operand);
        } else if (t1 == VM_TYPE_VARIABLE && (ref & kWholeImmediate) == VM_VAR_IMMEDIATE_CODE &&
                   (ref & VM_VAR_INSTANCE_ID) == 0 && VM_Immediate(word) == -7) {
            const int32_t id = static_cast<int32_t>(ref & VM_VAR_ID_MASK);
            // Only the first VM_CACHED_LOCALS locals can be reached by a direct index. Later ones
            // remain general.
            if (id >= VARIABLE_ID_BASE && id - VARIABLE_ID_BASE < VM_CACHED_LOCALS) {
                d.op = VMF_PUSH_LOCAL_ELEMENT;
                d.a = id - VARIABLE_ID_BASE;
            }
        } else if (t1 == VM_TYPE_VARIABLE && (ref & kWholeImmediate) == kWholeImmediate &&
                   (ref & VM_VAR_INSTANCE_ID) == 0) {
            const int32_t id = static_cast<int32_t>(ref & VM_VAR_ID_MASK);
            const int32_t code = VM_Immediate(word);
            // A local's slot serves directly as its index; globals and self variables need one
            // from the cache instead.
            if (code == -7 && id >= VARIABLE_ID_BASE && id - VARIABLE_ID_BASE < VM_CACHED_LOCALS) {
                d.op = VMF_PUSH_LOCAL;
                d.a = id - VARIABLE_ID_BASE;
            } else if ((code == -5 || code == -1) && IsGameVariableId(id)) {
                // Code -5 is a global and -1 a variable of self. Both use the same op as a local,
                // as only the index differs.
                const int32_t index = cache.Of(code == -5, id);
                if (index >= 0) {
                    d.op = VMF_PUSH_LOCAL;
                    d.a = index;
                }
            } else if (code == -1) {
                // The arguments are built-in variables too, so they must be recognised before the
                // built-in case below would take them.
                const int32_t n = ArgumentNumber(id);
                if (n >= 0) {
                    d.op = VMF_PUSH_ARGUMENT;
                    d.a = n;
                } else if (IsBuiltinId(id)) {
                    d.op = VMF_PUSH_BUILTIN;
                    d.a = id;
                    // The instance code is kept beside the id. Fuse takes care not to overwrite
                    // it.
                    d.constant = code;
                }
            }
        }
        return;
    }
    case OP_PUSHGLB: {
        if (!hasOperand || handler != &DoPushGlobal) return;
        const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VM_VAR_ID_MASK);
        if (!IsGameVariableId(id)) return;
        const int32_t index = cache.Of(true, id);
        if (index >= 0) {
            d.op = VMF_PUSH_LOCAL_SHORT;
            d.a = index;
        }
        return;
    }
    case OP_PUSHLOC: {
        if (!hasOperand) return;
        const int32_t id = static_cast<int32_t>(VM_Load<uint32_t>(operand) & VM_VAR_ID_MASK);
        if (id >= VARIABLE_ID_BASE && id - VARIABLE_ID_BASE < VM_CACHED_LOCALS) {
            // This is a different op from VMF_PUSH_LOCAL, which is the one Fuse looks for, so
            // these pushes do not become part of its runs.
            d.op = VMF_PUSH_LOCAL_SHORT;
            d.a = id - VARIABLE_ID_BASE;
        }
        return;
    }
    case OP_POP: {
        const uint32_t ref = VM_Load<uint32_t>(operand);
        const int32_t id = static_cast<int32_t>(ref & VM_VAR_ID_MASK);
        // Takes only a plain store of a value into a whole built-in of self. Arguments, array
        // elements and references flagged VM_VAR_NOT_CONFIGURABLE are left out.
        if (handler == &DoPop && hasOperand && t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE &&
            (ref & (kWholeImmediate | VM_VAR_INSTANCE_ID | VM_VAR_NOT_CONFIGURABLE)) == kWholeImmediate &&
            VM_Immediate(word) == -1 && IsBuiltinId(id) && ArgumentNumber(id) < 0) {
            d.op = VMF_POP_BUILTIN;
            d.a = id;
            d.constant = VM_Immediate(word);
            return;
        }
        if (handler == &DoPop && hasOperand && t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE &&
            (ref & (kWholeImmediate | VM_VAR_INSTANCE_ID | VM_VAR_NOT_CONFIGURABLE)) == kWholeImmediate &&
            (VM_Immediate(word) == -5 || VM_Immediate(word) == -1) && IsGameVariableId(id)) {
            // Self's variables are stored as locals are; a global's cell keeps its flags.
            const bool global = VM_Immediate(word) == -5;
            const int32_t index = cache.Of(global, id);
            // With no cell left the store stays general, just as pushes of the same variable do.
            if (index >= 0) {
                d.op = global ? VMF_POP_GLOBAL : VMF_POP_LOCAL;
                d.a = index;
            }
            return;
        }
        if (handler != &DoPopLocalValue) return;
        if ((ref & VM_VAR_IMMEDIATE_CODE) != 0 && id >= VARIABLE_ID_BASE && id - VARIABLE_ID_BASE < VM_CACHED_LOCALS) {
            // The same handler serves both shapes: with VM_VAR_NO_ARRAY the whole local is
            // replaced, without it one element is stored.
            d.op = (ref & VM_VAR_NO_ARRAY) != 0 ? VMF_POP_LOCAL : VMF_POP_LOCAL_ELEMENT;
            d.a = id - VARIABLE_ID_BASE;
        }
        return;
    }
    case OP_CALL:
        if (handler == &DoCallScript) {
            d.op = VMF_CALL_SCRIPT;
            // The low 16 bits of a call word hold the number of arguments.
            d.argc = static_cast<uint16_t>(word & 0xffff);
            d.target = static_cast<int32_t>(VM_BUFFER_EPOCH_NONE);
        }
        return;
    case OP_RET:
        if (t1 == VM_TYPE_VARIABLE) d.op = VMF_RETURN_VALUE;
        return;
    case OP_EXIT:
        if (handler == &DoExit) d.op = VMF_EXIT;
        return;
    case OP_CONV:
        if (VM_Variant(word) != 0) return;
        if (t1 == VM_TYPE_INT32 && t2 == VM_TYPE_VARIABLE) d.op = VMF_CONV_INT_VALUE;
        else if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_DOUBLE) d.op = VMF_CONV_VALUE_REAL;
        else if (t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_INT32) d.op = VMF_CONV_VALUE_INT;
        else if (t1 == VM_TYPE_DOUBLE && t2 == VM_TYPE_VARIABLE) d.op = VMF_CONV_REAL_VALUE;
        // Left to the general way alone; joined to a text push before it.
        else if (t1 == VM_TYPE_STRING && t2 == VM_TYPE_VARIABLE) d.a = kTextToValue;
        return;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_REM:
    case OP_MOD:
        if (VM_Variant(word) == 0 && IsFastArithType(t1) && IsFastArithType(t2)) {
            // Two value operands get an op of their own, which the joining passes treat separately
            // from the mixed case.
            d.op = t1 == VM_TYPE_VARIABLE && t2 == VM_TYPE_VARIABLE ? VMF_ARITH_VV : VMF_ARITH;
        }
        return;
    case OP_SET: {
        const uint32_t kind = VM_Variant(word);
        if (kind >= 1 && kind <= 6 && IsFastArithType(t1) && IsFastArithType(t2)) {
            d.op = VMF_SET;
            // The comparison kind is kept for TakenOn, which needs it when a branch follows.
            d.a = static_cast<int32_t>(kind);
        }
        return;
    }
    case OP_B:
    case OP_BT:
    case OP_BF:
    case OP_POPENV: {
        // The leaving form of popenv has no target.
        if (opcode == OP_POPENV && (handler != &DoPopEnv || ((word >> 16) & 0xff) == 0xf0)) return;
        // Branch offsets count 4-byte words from the start of the branch itself: at offset 40, an
        // offset of -5 leads to 40 - 20 = 20. The sum is made in 64 bits so that it cannot
        // overflow.
        const int64_t target = int64_t{d.offset} + 4 * int64_t{VM_BranchOffset(word)};
        // Only targets the general jump accepts; the rest go there to be reported.
        const bool inside = target >= 0 && target <= b->m_size && (target & 3) == 0 &&
                            (target == 0 || target == b->m_size || b->m_indexMap[target / 4] != 0);
        // An index of 0 in m_indexMap marks a word where no instruction starts, yet it is also the
        // true index of offset 0. That is why the test above lets target 0 through by itself.
        if (!inside) return;
        // A branch to the very end of the code becomes index count, the closing entry that
        // VM_DecodeFast adds.
        d.target = target == b->m_size ? count : b->m_indexMap[target / 4];
        d.op = opcode == OP_B    ? VMF_BRANCH
               : opcode == OP_BT ? VMF_BRANCH_TRUE
               : opcode == OP_BF ? VMF_BRANCH_FALSE
                                 : VMF_POPENV_NEXT;
        return;
    }
    default: return;
    }
}

bool IsConstantFor(const VMDecoded& push, uint32_t type)
{
    // An int32 operand may come from an immediate or a four-byte push, a real only from an
    // eight-byte push. For other operand types nothing is joined.
    if (type == VM_TYPE_INT32) return push.op == VMF_PUSH_IMMEDIATE || push.op == VMF_PUSH4;
    return type == VM_TYPE_DOUBLE && push.op == VMF_PUSH8;
}

// The constant a push gives, read as the operator will read it.
int64_t ConstantOf(const VMDecoded& push) { return push.op == VMF_PUSH_IMMEDIATE ? push.a : push.constant; }

// A push's constant as the bits of the real the operator reads it as.
int64_t RealBits(const VMDecoded& push, uint32_t type)
{
    const int64_t bits = ConstantOf(push);
    if (type != VM_TYPE_INT32) return bits;
    // An int32 constant of 5 becomes the bits of 5.0, so a joined run handles one form only.
    // memcpy moves the bits without breaking aliasing rules.
    const double real = static_cast<int32_t>(bits);
    int64_t out = 0;
    std::memcpy(&out, &real, sizeof out);
    return out;
}

// The outcomes (bits as VMDecoded::takenOn numbers them) on which comparison
// kind `kind` holds: an unordered pair holds for none.
uint8_t TakenOn(int32_t kind, bool branchIfTrue)
{
    // The fourth bit, 8, stands for an unordered pair. It belongs to kAll but to none of the sets
    // below.
    constexpr uint8_t kLess = 1, kEqual = 2, kGreater = 4, kAll = 15;
    uint8_t holds = 0;
    switch (kind) {
    case 1: holds = kLess; break;
    case 2: holds = kLess | kEqual; break;
    case 3: holds = kEqual; break;
    case 4: holds = kLess | kGreater; break;
    case 5: holds = kEqual | kGreater; break;
    default: holds = kGreater; break;
    }
    // For a branch on false the set is turned round: kind 1 holds on 1, so the branch is taken on
    // 15 & ~1 = 14, that is on equal, greater and unordered.
    return branchIfTrue ? holds : static_cast<uint8_t>(kAll & ~holds);
}

// Joins runs of instructions into one entry (the first); the entries after
// it stay as they are, for branches into the run and for the general way.
void Fuse(VMDecoded* d, int32_t count)
{
    // Going forwards matters: the ops ahead are still as decoded when a pattern is tested, since
    // only the op at k is rewritten. Entries inside a run are visited in their turn and may begin
    // runs of their own, which a branch into the middle can use.
    for (int32_t k = 0; k < count; ++k) {
        VMDecoded& first = d[k];
        // The number of entries after this one. Each pattern checks it before looking that far
        // ahead.
        const int32_t rest = count - k - 1;
        const bool argument = first.op == VMF_PUSH_ARGUMENT;
        // Push, push, comparison and branch, four entries in all. Both operands must be read as
        // values, which is what the two pushes leave.
        if (first.op == VMF_PUSH_LOCAL && rest >= 3 && d[k + 1].op == VMF_PUSH_LOCAL && d[k + 2].op == VMF_SET &&
            d[k + 2].left == VM_TYPE_VARIABLE && d[k + 2].right == VM_TYPE_VARIABLE &&
            (d[k + 3].op == VMF_BRANCH_TRUE || d[k + 3].op == VMF_BRANCH_FALSE)) {
            first.op = VMF_LOCAL_LOCAL_BRANCH;
            first.takenOn = TakenOn(d[k + 2].a, d[k + 3].op == VMF_BRANCH_TRUE);
            continue;
        }
        if (first.op == VMF_PUSH_TEXT && rest >= 1 && d[k + 1].op == VMF_GENERIC && d[k + 1].opcode == OP_CONV &&
            d[k + 1].a == kTextToValue) {
            // Only the op changes: the text reference stays in constant and is released in the
            // same way.
            first.op = VMF_PUSH_TEXT_VALUE;
            continue;
        }
        // The run is push, conversion, constant, operator, with a branch as fifth entry when the
        // operator is a comparison.
        if ((first.op == VMF_PUSH_LOCAL || argument) && rest >= 3 && d[k + 1].op == VMF_CONV_VALUE_REAL &&
            d[k + 3].left == VM_TYPE_DOUBLE && IsConstantFor(d[k + 2], d[k + 3].right)) {
            // The variable's real is what the operator reads: the run is the
            // one without the conversion, its entries one further on.
            const VMDecoded& op = d[k + 3];
            if (op.op == VMF_ARITH && !argument) {
                first.constant = RealBits(d[k + 2], op.right);
                double constant = 0;
                std::memcpy(&constant, &first.constant, sizeof constant);
                // The run's arithmetic reads these from the entry before its constant.
                d[k + 1].integralConstant = VM_IsIntegralDivisor(constant);
                if (op.opcode == OP_MOD) {
                    // A nonzero multiplier is stored on the operator's own entry, with the
                    // divisor's magnitude in a: a constant of -7 would leave 7 there. Zero means
                    // no multiplier is available, and a is then left alone.
                    d[k + 3].constant = static_cast<int64_t>(VM_ModMultiplier(constant));
                    if (d[k + 3].constant != 0) d[k + 3].a = static_cast<int32_t>(std::fabs(constant));
                }
                first.op = VMF_LOCAL_CONV_CONST_ARITH;
            } else if (op.op == VMF_SET && rest >= 4 &&
                       (d[k + 4].op == VMF_BRANCH_TRUE || d[k + 4].op == VMF_BRANCH_FALSE)) {
                first.constant = RealBits(d[k + 2], op.right);
                first.op = argument ? VMF_ARGUMENT_CONV_CONST_BRANCH : VMF_LOCAL_CONV_CONST_BRANCH;
                // Comparison and branch shrink to one set of outcomes, so a run needs only to
                // classify its two numbers.
                first.takenOn = TakenOn(op.a, d[k + 4].op == VMF_BRANCH_TRUE);
            }
            continue;
        }
        // The same four-step shape as with a local, but the left side comes from a built-in's
        // getter.
        if (first.op == VMF_PUSH_BUILTIN && rest >= 3 && d[k + 2].op == VMF_SET &&
            d[k + 2].left == VM_TYPE_VARIABLE && IsConstantFor(d[k + 1], d[k + 2].right) &&
            (d[k + 3].op == VMF_BRANCH_TRUE || d[k + 3].op == VMF_BRANCH_FALSE)) {
            // The built-in's code stays in first.constant: the constant goes
            // in the comparison's entry, which the run reads it from.
            d[k + 2].constant = RealBits(d[k + 1], d[k + 2].right);
            d[k + 2].takenOn = TakenOn(d[k + 2].a, d[k + 3].op == VMF_BRANCH_TRUE);
            first.op = VMF_BUILTIN_CONST_BRANCH;
            continue;
        }
        // Push, constant, operator, with no conversion between them. What follows the operator
        // decides which joined op is chosen.
        if ((first.op == VMF_PUSH_LOCAL || argument) && rest >= 2 && d[k + 2].left == VM_TYPE_VARIABLE &&
            IsConstantFor(d[k + 1], d[k + 2].right)) {
            const VMDecoded& op = d[k + 2];
            if (op.op == VMF_ARITH) {
                // The source is a real: the operators see two reals (an
                // integral constant divides and compares to zero the same).
                first.constant = RealBits(d[k + 1], op.right);
                double constant = 0;
                std::memcpy(&constant, &first.constant, sizeof constant);
                // Kept in the push itself, which here is the entry just before the constant, the
                // same relative place as in the run with a conversion.
                first.integralConstant = VM_IsIntegralDivisor(constant);
                if (op.opcode == OP_MOD) {
                    d[k + 2].constant = static_cast<int64_t>(VM_ModMultiplier(constant));
                    if (d[k + 2].constant != 0) d[k + 2].a = static_cast<int32_t>(std::fabs(constant));
                }
                if (argument) {
                    first.op = VMF_ARGUMENT_CONST_ARITH;
                    // For this op takenOn is no set of outcomes but a flag saying that a script
                    // call follows directly.
                    first.takenOn = rest >= 3 && d[k + 3].op == VMF_CALL_SCRIPT ? 1 : 0;
                }
                else if (rest >= 3 && d[k + 3].op == VMF_POP_LOCAL) first.op = VMF_LOCAL_CONST_ARITH_POP;
                else if (rest >= 3 && d[k + 3].op == VMF_CONV_VALUE_INT) first.op = VMF_LOCAL_CONST_ARITH_INT;
                else first.op = VMF_LOCAL_CONST_ARITH;
            } else if (op.op == VMF_SET && rest >= 3 &&
                       (d[k + 3].op == VMF_BRANCH_TRUE || d[k + 3].op == VMF_BRANCH_FALSE)) {
                // The source is a real, so the comparison subtracts reals.
                first.constant = RealBits(d[k + 1], op.right);
                first.op = argument ? VMF_ARGUMENT_CONST_BRANCH : VMF_LOCAL_CONST_BRANCH;
                // The branch is the fourth entry here, one earlier than in the run with a
                // conversion.
                first.takenOn = TakenOn(op.a, d[k + 3].op == VMF_BRANCH_TRUE);
            }
        } else if (first.op == VMF_ARITH && rest >= 1 && d[k + 1].op == VMF_POP_LOCAL &&
                   (first.left == VM_TYPE_VARIABLE || first.right == VM_TYPE_VARIABLE)) {
            first.op = VMF_ARITH_POP;
        } else if (first.op == VMF_ARITH_VV && rest >= 1 && d[k + 1].op == VMF_POP_LOCAL) {
            first.op = VMF_ARITH_VV_POP;
        } else if (first.op == VMF_ARITH_VV && rest >= 1 && d[k + 1].op == VMF_RETURN_VALUE) {
            first.op = VMF_ARITH_VV_RETURN;
        } else if (argument && rest >= 1 && d[k + 1].op == VMF_RETURN_VALUE) {
            // An argument pushed and returned at once needs no trip over the stack between the two
            // entries.
            first.op = VMF_RETURN_ARGUMENT;
        }
    }
}

// The entries a run over kept cells takes (its first entry's op), 0 for
// every other.
int32_t CellRunLength(uint8_t op)
{
    // Lengths count decoded instructions, not bytes. They must agree with the patterns that make
    // these ops, as the loop walks below step by them.
    switch (op) {
    case VMF_LOCAL_LOCAL_BRANCH:
    case VMF_LOCAL_CONST_BRANCH:
    case VMF_LOCAL_CONST_ARITH_POP:
    case VMF_STEP_TO_CELL_LOOP:
    case VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP: return 4;
    // Push, conversion, constant, comparison and branch.
    case VMF_LOCAL_CONV_CONST_BRANCH: return 5;
    case VMF_LOCAL_LOCAL_CONST_ARITH_POP:
    // Two pushes, a constant, two operators and a store.
    case VMF_LOCAL_LOCAL_MOD_ADD_POP: return 6;
    case VMF_BRANCH:
    case VMF_BRANCH_TO_CONV_TEST:
    case VMF_BRANCH_TO_LOCAL_TEST:
    case VMF_BRANCH_TO_LOCAL_LOCAL_TEST:
    case VMF_BRANCH_TO_CELL_LOOP: return 1;
    default: return 0;
    }
}

// Whether the entries from the loop's test at `top` up to its branch back at
// `back` are all runs over kept cells, one after another.
bool IsCellLoop(const VMDecoded* d, int32_t top, int32_t back)
{
    int32_t k = top;
    while (k < back) {
        const int32_t length = CellRunLength(d[k].op);
        // One entry that is not such a run disqualifies the whole loop.
        if (length == 0) return false;
        k += length;
    }
    // A last run reaching past the branch back would leave k beyond it, so only an exact meeting
    // counts.
    return k == back;
}

// Joins runs made by Fuse with what surrounds them.
void FuseAroundRuns(VMDecoded* d, int32_t count)
{
    // Matches local, then local with constant and operator, then an operator on both with a store,
    // as in x = y + z * 2. It must come before the loop that makes VMF_LOCAL_CONST_ARITH_VV: that
    // one would rename the entry at k + 1, whose third successor is the same VMF_ARITH_VV_POP, and
    // this test would then miss it.
    for (int32_t k = 0; k + 5 < count; ++k) {
        if (d[k].op == VMF_PUSH_LOCAL && d[k + 1].op == VMF_LOCAL_CONST_ARITH && d[k + 4].op == VMF_ARITH_VV_POP) {
            d[k].op = VMF_LOCAL_LOCAL_CONST_ARITH_POP;
        }
    }
    // Two arguments combined and returned, as in return a + b; the op at k + 2 already covers the
    // operator and the return.
    for (int32_t k = 0; k + 3 < count; ++k) {
        if (d[k].op == VMF_PUSH_ARGUMENT && d[k + 1].op == VMF_PUSH_ARGUMENT && d[k + 2].op == VMF_ARITH_VV_RETURN) {
            d[k].op = VMF_ARGUMENTS_ARITH_RETURN;
        }
    }
    for (int32_t k = 0; k + 3 < count; ++k) {
        if (d[k].op == VMF_LOCAL_CONST_ARITH && (d[k + 3].op == VMF_ARITH_VV || d[k + 3].op == VMF_ARITH_VV_POP)) {
            d[k].op = VMF_LOCAL_CONST_ARITH_VV;
        }
    }
    for (int32_t k = 0; k + 4 < count; ++k) {
        // The run computes an integer index in its first four entries, and the fifth uses it on an
        // array. An access such as a[i + 1] has this shape.
        if (d[k].op != VMF_LOCAL_CONST_ARITH_INT) continue;
        if (d[k + 4].op == VMF_PUSH_LOCAL_ELEMENT) d[k].op = VMF_LOCAL_INDEX_PUSH_ELEMENT;
        else if (d[k + 4].op == VMF_POP_LOCAL_ELEMENT) d[k].op = VMF_LOCAL_INDEX_POP_ELEMENT;
    }
    // A comparison of an argument whose not-taken way returns that argument.
    for (int32_t k = 0; k < count; ++k) {
        // The index just behind the branch, where execution goes on when it is not taken: four
        // entries on without a conversion, five with one.
        const int32_t after = d[k].op == VMF_ARGUMENT_CONST_BRANCH        ? k + 4
                              : d[k].op == VMF_ARGUMENT_CONV_CONST_BRANCH ? k + 5
                                                                          : -1;
        // For these ops argc is a mark and not an argument count. It fits code such as returning n
        // itself when n is below 2.
        if (after >= 0 && after < count && d[after].op == VMF_RETURN_ARGUMENT && d[after].a == d[k].a) d[k].argc = 1;
    }
    // Last: a branch enters the run at its target as that run was made.
    for (int32_t k = 0; k < count; ++k) {
        // A target equal to count is skipped because the closing entry there has not been
        // constructed yet.
        if (d[k].op != VMF_BRANCH || d[k].target >= count) continue;
        const uint8_t test = d[d[k].target].op;
        if (test == VMF_LOCAL_CONV_CONST_BRANCH) d[k].op = VMF_BRANCH_TO_CONV_TEST;
        else if (test == VMF_LOCAL_CONST_BRANCH) d[k].op = VMF_BRANCH_TO_LOCAL_TEST;
        else if (test == VMF_LOCAL_LOCAL_BRANCH) d[k].op = VMF_BRANCH_TO_LOCAL_LOCAL_TEST;
        else continue;
        // A backward branch to a test closes a loop. Inner loops end earlier and were handled
        // already; the ops they were given keep their lengths in CellRunLength, so the outer loop
        // can still pass this check.
        if (d[k].target < k && IsCellLoop(d, d[k].target, k)) {
            d[k].op = VMF_BRANCH_TO_CELL_LOOP;
            // The four entries before the branch back are often the loop's step, such as i += 1:
            // push, constant, operator, store.
            if (k >= 4 && d[k - 4].op == VMF_LOCAL_CONST_ARITH_POP) {
                // The operator of that step is at k - 2. The more special op needs both an
                // addition and a test between two locals.
                const bool adds = d[k - 2].opcode == OP_ADD && test == VMF_LOCAL_LOCAL_BRANCH;
                d[k - 4].op = adds ? VMF_STEP_ADD_TO_LOCAL_LOCAL_LOOP : VMF_STEP_TO_CELL_LOOP;
            }
            // The runs of the body that add a remainder by a constant.
            for (int32_t j = d[k].target; j < k; j += CellRunLength(d[j].op)) {
                // From j the entries are push, push, constant, operator, operator, store, so j + 3
                // is the remainder and j + 4 the addition, as in x = y + z % 7. The constant
                // tested is the multiplier Fuse stored there.
                if (d[j].op == VMF_LOCAL_LOCAL_CONST_ARITH_POP && d[j + 3].opcode == OP_MOD &&
                    d[j + 3].constant != 0 && d[j + 4].opcode == OP_ADD) {
                    d[j].op = VMF_LOCAL_LOCAL_MOD_ADD_POP;
                }
            }
        }
    }
}

}  // namespace

void VM_DecodeFast(VMBuffer* b)
{
    // The instruction count, handlers and index map must be filled in beforehand. Both the array
    // sizes and the branch targets rest on them.
    const int32_t count = b->m_instructionCount;
    // One entry more than there are instructions, for the closing one.
    b->m_decoded = static_cast<VMDecoded*>(MemoryManager_Alloc(sizeof(VMDecoded) * static_cast<size_t>(count + 1),
                                                               "Files/Code/VMBuffer", __LINE__, true));
    b->m_cellEffects = static_cast<uint8_t*>(
        MemoryManager_Alloc(static_cast<size_t>(count + 1), "Files/Code/VMBuffer", __LINE__, true));
    b->m_cachedSlots = static_cast<int32_t*>(MemoryManager_Alloc(
        sizeof(int32_t) * (VM_CACHED_GLOBALS + VM_CACHED_SELF), "Files/Code/VMBuffer", __LINE__, true));
    // The indices are given out afresh for each buffer, in the order its variables are first met.
    CacheIndices cache{b->m_cachedSlots};
    int32_t n = 0;
    // n counts entries while pc moves by bytes. The walk has to give exactly count entries, or the
    // array and the indices in branch targets would not match.
    for (int32_t pc = 0; pc < b->m_size; ++n) {
        // The memory comes raw from the allocator, so constructing the entry is what gives its
        // fields their default values.
        VMDecoded& d = *new (&b->m_decoded[n]) VMDecoded{};
        // With fewer than four bytes left a whole word cannot be read, and 0 stands in for it.
        const uint32_t word = b->m_size - pc >= 4 ? VM_Load<uint32_t>(b->m_code + pc) : 0;
        d.offset = pc;
        const int32_t length = static_cast<int32_t>(VM_InstructionLength(word));
        d.next = pc + length;
        // An instruction that runs past the end is not decoded, because its operand would be read
        // from beyond the buffer.
        if (b->m_size - pc < 4 || b->m_size - pc < length) {
            d.op = VMF_TRUNCATED;
            b->m_cellEffects[n] = VM_CELLS_ALL_CHANGED;
        } else {
            DecodeOne(b, d, word, count, cache);
            b->m_cellEffects[n] = CellEffect(word, b->m_code + pc + 4, (word & VM_WORD_OPERAND) != 0);
        }
        pc += length;
    }
    Fuse(b->m_decoded, count);
    FuseAroundRuns(b->m_decoded, count);
    // The closing entry has no instruction to judge, so it gets the widest effect.
    b->m_cellEffects[count] = VM_CELLS_ALL_CHANGED;
    // Gives a branch to the end, or a run off the last instruction, an entry to arrive at. It lies
    // outside the range the joining passes work on.
    VMDecoded& end = *new (&b->m_decoded[count]) VMDecoded{};
    end.op = VMF_END;
    end.offset = b->m_size;
    end.next = b->m_size;
}

// Gives back the text references held by the entries and nothing else; the arrays themselves stay
// allocated.
void VM_ReleaseDecoded(VMBuffer* b)
{
    // A buffer that was never decoded holds no references.
    if (b->m_decoded == nullptr) return;
    for (int32_t n = 0; n < b->m_instructionCount; ++n) {
        VMDecoded& d = b->m_decoded[n];
        // Both ops hold the one reference made while decoding, since joining changed only the op.
        // In other entries constant is a plain number and must not be taken for a pointer.
        if (d.op != VMF_PUSH_TEXT && d.op != VMF_PUSH_TEXT_VALUE) continue;
        SharedString_Release(reinterpret_cast<SharedString*>(static_cast<uintptr_t>(d.constant)));
        // Clearing the pointer and turning the op back to general means a second call finds
        // nothing to release, and the entry no longer refers to the record.
        d.constant = 0;
        d.op = VMF_GENERIC;
    }
}
