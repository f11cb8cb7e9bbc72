#pragma once
// The bytecode format: 32-bit little-endian instruction words, each followed by
// one inline operand when bit 30 is set, every instruction on a 4-byte boundary.
//
//   bits 0..15  signed immediate     bits 16..19 first data type
//   bits 20..23 second data type     bits 24..28 opcode
//   bit 29      branch form (bits 0..22: signed offset in words)
//   bit 30      inline operand (its length is the first type's operand size)
//
// The operand stack holds untagged items; the instruction that pushes an item
// and every one that consumes it name its type. Items are 4, 8 or 16 bytes,
// so the stack pointer is only 4-byte aligned: every read and write of an item
// goes through memcpy (VM_Load / VM_Store).
//
// A VMBuffer is decoded once into a handler table (one entry per instruction
// plus a spare null one) and an offset-to-ordinal index map (one entry per
// 4 bytes plus one); the tables are shared by every run of the buffer.

#include <cstdint>
#include <cstring>

struct RValue;
struct VMFrame;
struct VMDecoded;

enum VMDataType : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7,
    VM_TYPE_DELETE = 8,
    VM_TYPE_UNDEFINED = 9,
    VM_TYPE_ERROR = 15,
};

enum VMOpcode : uint32_t {
    OP_PUSH = 0, OP_PUSHLOC = 1, OP_PUSHGLB = 2, OP_PUSHBLTN = 3, OP_PUSHI = 4, OP_POP = 5,
    OP_DUP = 6, OP_CONV = 7, OP_MUL = 8, OP_DIV = 9, OP_REM = 10, OP_MOD = 11, OP_ADD = 12,
    OP_SUB = 13, OP_AND = 14, OP_OR = 15, OP_XOR = 16, OP_NEG = 17, OP_NOT = 18, OP_SHL = 19,
    OP_SHR = 20, OP_SET = 21, OP_B = 22, OP_BT = 23, OP_BF = 24, OP_CALL = 25, OP_PUSHENV = 26,
    OP_POPENV = 27, OP_RET = 28, OP_EXIT = 29, OP_POPZ = 30, OP_BREAK = 31,
};

inline constexpr uint32_t VM_WORD_BRANCH = 1u << 29;
inline constexpr uint32_t VM_WORD_OPERAND = 1u << 30;
inline constexpr uint32_t VM_WORD_ONE_TYPE = 1u << 31;

// Variable-reference operand bits.
inline constexpr uint32_t VM_VAR_ID_MASK = 0x0fffffffu;
inline constexpr uint32_t VM_VAR_NOT_CONFIGURABLE = 1u << 28;
inline constexpr uint32_t VM_VAR_IMMEDIATE_CODE = 1u << 29;
inline constexpr uint32_t VM_VAR_INSTANCE_ID = 1u << 30;
inline constexpr uint32_t VM_VAR_NO_ARRAY = 1u << 31;

// Function numbers of `call`.
inline constexpr int32_t VM_SCRIPT_BASE = 100000;
inline constexpr int32_t VM_SCRIPT_BY_ARGUMENT = 499999;
inline constexpr int32_t VM_EXTENSION_BASE = 500000;

inline constexpr uint32_t VM_Opcode(uint32_t word) { return (word >> 24) & 0x1f; }
inline constexpr uint32_t VM_Type1(uint32_t word) { return (word >> 16) & 0xf; }
inline constexpr uint32_t VM_Type2(uint32_t word) { return (word >> 20) & 0xf; }
inline constexpr int32_t VM_Immediate(uint32_t word) { return static_cast<int16_t>(word & 0xffff); }
inline constexpr uint32_t VM_Variant(uint32_t word) { return (word >> 8) & 0xf; }
// The signed 23-bit word offset of the branch form.
inline constexpr int32_t VM_BranchOffset(uint32_t word)
{
    return static_cast<int32_t>((word & 0x7fffffu) ^ 0x400000u) - 0x400000;
}

// Operand size by first data type (16 entries: 8,4,4,8,4,4,4,4 then zeros).
extern const uint32_t g_VMOperandSize[16];
inline constexpr uint32_t VM_InstructionLength(uint32_t word)
{
    constexpr uint32_t sizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    return 4 + ((word & VM_WORD_OPERAND) ? sizes[VM_Type1(word)] : 0);
}

// Stack item size of a data type: 8 for double and int64, 16 for a variable,
// 4 for float, int32 and bool, a pointer's width for a string reference, 0
// for the rest.
int VM_ItemSize(uint32_t type);

// Reads the item of the given type at sp into out (no reference taken);
// returns the address past the item. Unknown types leave out untouched.
uint8_t* VM_ItemToValue(RValue* out, uint32_t type, uint8_t* sp);

// Listing name of an instruction by its top byte ("pushv", "add", ...,
// "unknown"), and the suffix of a data type (".d", ..., "" for unused codes).
const char* VM_ListingName(uint32_t word);
const char* VM_TypeSuffix(uint32_t type);

template <typename T>
inline T VM_Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void VM_Store(uint8_t* p, const T& v)
{
    std::memcpy(p, &v, sizeof v);
}

// Every handler: (instruction word, stack pointer, bytes after the word,
// frame) -> new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

class VMBuffer {
public:
    // The code is borrowed when it lies in the loaded game data (owned false),
    // else copied.
    VMBuffer(const uint8_t* code, int32_t size, int32_t localCount, int32_t argumentCount, bool borrowed);
    virtual ~VMBuffer();
    VMBuffer(const VMBuffer&) = delete;
    VMBuffer& operator=(const VMBuffer&) = delete;

    void Decode();

    int32_t m_size = 0;
    int32_t m_localCount = 0;
    int32_t m_argumentCount = 0;
    uint8_t* m_code = nullptr;
    VMHandler* m_handlers = nullptr;
    int32_t* m_indexMap = nullptr;
    // The internal form the run loop executes (vm_decoded.h).
    VMDecoded* m_decoded = nullptr;
    // Per instruction, what its general handler may do to the run loop's
    // kept cells (VMCellEffect).
    uint8_t* m_cellEffects = nullptr;
    // The slots of the globals and self variables the run loop keeps cells
    // for, by cache index less VM_CACHE_GLOBAL_BASE.
    int32_t* m_cachedSlots = nullptr;
    int32_t m_instructionCount = 0;
    bool m_borrowed = false;
};

// Changes whenever a buffer is destroyed, so a run's note of a code object it
// found once (a script call's callee) is known stale once the epoch moves on.
// It stops at VM_BUFFER_EPOCH_SPENT, where such notes are no longer kept;
// VM_BUFFER_EPOCH_NONE, which it never reaches, marks a note not taken.
extern uint32_t g_VMBufferEpoch;
inline constexpr uint32_t VM_BUFFER_EPOCH_SPENT = UINT32_MAX - 1;
inline constexpr uint32_t VM_BUFFER_EPOCH_NONE = UINT32_MAX;

// The handler of an opcode in the 32-entry table (no pre-decoded forms).
VMHandler VM_OpcodeHandler(uint32_t opcode);
// The handler that decoding gives this instruction (pre-decoded forms
// included). The operand is read only when the instruction has one.
VMHandler VM_DecodedHandler(uint32_t word, const uint8_t* operand, const uint8_t* end);

// Rewrites a block of instructions from the old opcode numbering to the
// current one, in place. A last instruction claiming an operand past the
// end is converted and the walk stops.
void VM_ConvertOldOpcodes(uint8_t* code, size_t length);
