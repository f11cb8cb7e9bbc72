/*
 * Turns raw instruction words into what the interpreter runs and what listings print. Code in the
 * old opcode numbering has to go through VM_ConvertOldOpcodes first, because the rest reads
 * opcodes by the current numbering. VMBuffer::Decode then walks the code twice, to count and to
 * fill, asking VM_DecodedHandler for a handler at each instruction start, and ends by handing the
 * buffer to VM_DecodeFast. The item helpers work apart from this, on the untagged operand stack.
 */
#include "runner/vm/bytecode.h"

#include "runner/core/memory_manager.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/vm/vm_decoded.h"
#include "runner/vm/vm_handlers.h"

// Bytes that follow a word with bit 30 set. VM_InstructionLength and kOperandSizes hold the same
// numbers, and all three must agree or walks over the same code would drift apart. A string (type
// 6) takes 4 bytes here but a pointer's width on the stack.
const uint32_t g_VMOperandSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Indexed by opcode, so the order must follow VMOpcode. Opcode 31 shares the handler of popz.
constexpr VMHandler kOpcodeHandlers[32] = {
    DoPush,        DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,     DoDup,      DoConv,
    DoMul,         DoDiv,       DoRem,        DoMod,         DoAdd,           DoSub,     DoAnd,      DoOr,
    DoXor,         DoNeg,       DoNot,        DoShl,         DoShr,           DoSet,     DoBranch,   DoBranchTrue,
    DoBranchFalse, DoCall,      DoPushEnv,    DoPopEnv,      DoRet,           DoExit,    DoPopNull,  DoPopNull,
};

constexpr const char* kTypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                           ".~", ".u", "",   "",   "",   "",   "",   ".e"};

// The whole byte is matched because its upper bits matter to the name or form: 0x99 and 0xD9 are
// both call and differ only in the inline operand bit.
struct ListingName {
    uint8_t topByte;
    const char* name;
};
// Listings name an instruction by its whole top byte.
constexpr ListingName kListingNames[] = {
    {0x80, "pushv"}, {0x84, "push.i"}, {0x86, "dup"},     {0x99, "call"},   {0xD9, "call"},   {0x9C, "ret"},
    {0x9D, "exit"},  {0x9E, "popz"},   {0xB6, "b"},       {0xB7, "bt"},     {0xB8, "bf"},     {0xBA, "pushenv"},
    {0xBB, "popenv"}, {0xC0, "push"},  {0xC1, "push.l"},  {0xC2, "push.g"}, {0xC3, "push.b"}, {0x05, "popv"},
    {0x45, "pop"},   {0x07, "conv"},   {0x08, "mul"},     {0x09, "div"},    {0x0A, "rem"},    {0x0B, "mod"},
    {0x0C, "add"},   {0x0D, "sub"},    {0x0E, "and"},     {0x0F, "or"},     {0x10, "xor"},    {0x11, "neg"},
    {0x12, "not"},   {0x13, "shl"},    {0x14, "shr"},     {0x15, "set"},    {0xFF, "break"},
};

}  // namespace

int VM_ItemSize(uint32_t type)
{
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64: return 8;
    case VM_TYPE_VARIABLE: return 16;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return 4;
    case VM_TYPE_STRING: return static_cast<int>(sizeof(SharedString*));
    default: return 0;
    }
}

uint8_t* VM_ItemToValue(RValue* out, uint32_t type, uint8_t* sp)
{
    switch (type) {
    case VM_TYPE_DOUBLE: out->val = VM_Load<double>(sp); out->kind = KIND_NUMBER; return sp + 8;
    case VM_TYPE_FLOAT: out->val = VM_Load<float>(sp); out->kind = KIND_NUMBER; return sp + 4;
    case VM_TYPE_INT32: out->val = VM_Load<int32_t>(sp); out->kind = KIND_NUMBER; return sp + 4;
    // Whole numbers beyond 2^53 in magnitude may be rounded here.
    case VM_TYPE_INT64: out->val = static_cast<double>(VM_Load<int64_t>(sp)); out->kind = KIND_NUMBER; return sp + 8;
    case VM_TYPE_BOOL: out->val = VM_Load<int32_t>(sp); out->kind = KIND_BOOL; return sp + 4;
    case VM_TYPE_VARIABLE: std::memcpy(out, sp, sizeof(RValue)); return sp + 16;
    case VM_TYPE_STRING:
        out->pRefString = VM_Load<SharedString*>(sp);
        out->kind = KIND_STRING;
        return sp + sizeof(SharedString*);
    // An undefined item occupies no stack bytes, so the pointer stays put.
    case VM_TYPE_UNDEFINED: out->kind = KIND_UNDEFINED; return sp;
    default: return sp;
    }
}

const char* VM_ListingName(uint32_t word)
{
    const uint8_t top = static_cast<uint8_t>(word >> 24);
    for (const ListingName& entry : kListingNames) {
        if (entry.topByte == top) return entry.name;
    }
    return "unknown";
}

const char* VM_TypeSuffix(uint32_t type) { return kTypeSuffixes[type & 0xf]; }

VMHandler VM_OpcodeHandler(uint32_t opcode) { return kOpcodeHandlers[opcode & 0x1f]; }

VMHandler VM_DecodedHandler(uint32_t word, const uint8_t* operand, const uint8_t* end)
{
    const uint32_t opcode = VM_Opcode(word);
    // Four bytes are enough for the forms tested below. An operand cut off by the end is never
    // read, and the instruction falls back to its general handler.
    const bool hasOperand = (word & VM_WORD_OPERAND) != 0 && operand + 4 <= end;
    // The immediate -7 is the instance code only if the operand has VM_VAR_IMMEDIATE_CODE;
    // otherwise the code comes off the stack and the short form would not fit.
    if (opcode == OP_POP && hasOperand && VM_Type1(word) == VM_TYPE_VARIABLE &&
        VM_Type2(word) == VM_TYPE_VARIABLE && VM_Immediate(word) == -7 &&
        (VM_Load<uint32_t>(operand) & VM_VAR_IMMEDIATE_CODE) != 0) {
        return DoPopLocalValue;
    }
    // 0x52 is first type 2 (int32) and second type 5 (variable). A nonzero variant marks a
    // script-object form, which must keep the general handler.
    if (opcode == OP_CONV && ((word >> 16) & 0xff) == 0x52 && VM_Variant(word) == 0) return DoConvIntToValue;
    if (opcode == OP_CALL && VM_Type1(word) == VM_TYPE_INT32 && hasOperand) {
        const int32_t number = VM_Load<int32_t>(operand);
        // Number 99999 is still a built-in and 100000 is the first script; 499999 and negative
        // numbers go to the general DoCall.
        if (number >= 0 && number < VM_SCRIPT_BASE) return DoCallBuiltin;
        if (number >= VM_SCRIPT_BASE && number <= VM_EXTENSION_BASE && number != VM_SCRIPT_BY_ARGUMENT) {
            return DoCallScript;
        }
        return DoCall;
    }
    return kOpcodeHandlers[opcode];
}

VMBuffer::VMBuffer(const uint8_t* code, int32_t size, int32_t localCount, int32_t argumentCount, bool borrowed)
    : m_size(size < 0 ? 0 : size), m_localCount(localCount), m_argumentCount(argumentCount), m_borrowed(borrowed)
{
    if (borrowed) {
        m_code = const_cast<uint8_t*>(code);
    } else {
        // The extra byte keeps the request above zero for an empty buffer.
        m_code = static_cast<uint8_t*>(MemoryManager_Alloc(static_cast<size_t>(m_size) + 1, __FILE__, __LINE__, true));
        if (m_size > 0) std::memcpy(m_code, code, static_cast<size_t>(m_size));
    }
}

uint32_t g_VMBufferEpoch = 0;

VMBuffer::~VMBuffer()
{
    // Stopping at the spent value keeps the counter from wrapping round to an epoch that an old
    // note still holds.
    if (g_VMBufferEpoch != VM_BUFFER_EPOCH_SPENT) ++g_VMBufferEpoch;
    VM_ReleaseDecoded(this);
    MemoryManager_Free(m_handlers);
    MemoryManager_Free(m_indexMap);
    MemoryManager_Free(m_decoded);
    MemoryManager_Free(m_cellEffects);
    MemoryManager_Free(m_cachedSlots);
    if (!m_borrowed) MemoryManager_Free(m_code);
}

// Safe to call again: a non-null m_handlers means the tables exist. Both passes must step by the
// same lengths, since the first sizes the array that the second fills.
void VMBuffer::Decode()
{
    if (m_handlers != nullptr) return;
    const uint8_t* end = m_code + m_size;
    int32_t count = 0;
    for (int32_t pc = 0; pc < m_size; ++count) {
        const uint32_t word = m_size - pc >= 4 ? VM_Load<uint32_t>(m_code + pc) : 0;
        pc += static_cast<int32_t>(VM_InstructionLength(word));
    }
    m_instructionCount = count;
    m_handlers = static_cast<VMHandler*>(
        MemoryManager_Alloc(sizeof(VMHandler) * static_cast<size_t>(count + 1), "Files/Code/VMBuffer", __LINE__, true));
    // The spare entry gives a trailing fragment its place: 10 bytes have starts up to offset 8,
    // index 2, and 10 / 4 + 1 is 3 entries.
    m_indexMap = static_cast<int32_t*>(
        MemoryManager_Alloc(sizeof(int32_t) * static_cast<size_t>(m_size / 4 + 1), "Files/Code/VMBuffer", __LINE__, true));
    int32_t n = 0;
    for (int32_t pc = 0; pc < m_size; ++n) {
        // A trailing fragment shorter than a word decodes as a word of zeros.
        const uint32_t word = m_size - pc >= 4 ? VM_Load<uint32_t>(m_code + pc) : 0;
        // Only instruction starts are written. After a push with an 8-byte operand at offset 0,
        // the next instruction is at offset 12, so entry 3 becomes 1 and entries 1 and 2 are not
        // set here.
        m_indexMap[pc / 4] = n;
        m_handlers[n] = VM_DecodedHandler(word, m_code + pc + 4, end);
        pc += static_cast<int32_t>(VM_InstructionLength(word));
    }
    VM_DecodeFast(this);
}

namespace {

// Operand sizes by the first data type of an instruction word (bits 16-19).
constexpr uint32_t kOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// New opcode by (old opcode & 0x1F); the comparisons 16 to 22 all became 21.
constexpr uint8_t kOldOpcodes[32] = {0,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                     20, 21, 21, 21, 21, 21, 21, 22, 23, 24, 25, 26, 27, 28, 29, 31};
constexpr uint8_t kComparisonOpcode = 21;

}  // namespace

// Run it once per block: a second pass would renumber again, taking old 1 to 5 (pop) and then 5 to
// 9 (div).
void VM_ConvertOldOpcodes(uint8_t* code, size_t length)
{
    size_t at = 0;
    while (length - at >= 4) {
        uint32_t word = 0;
        // Assembling the word from bytes reads it as little-endian on any host and at any
        // alignment.
        for (int i = 3; i >= 0; --i) word = (word << 8) | code[at + i];
        const uint32_t old = word >> 24;
        // The top three bits carry the form flags and stay, so 0x41 becomes 0x45.
        uint32_t converted = (word & 0x00FFFFFFu) | ((kOldOpcodes[old & 0x1F] | (old & 0xE0)) << 24);
        if (kOldOpcodes[old & 0x1F] == kComparisonOpcode) {
            // The comparison kind moves from the opcode into bits 8 to 15: top byte 0x93 holds old
            // opcode 19, giving 0x95 with kind 3.
            converted = (converted & 0xFFFF00FFu) | ((((old & 0x1F) - 16) & 0xFF) << 8);
        }
        for (int i = 0; i < 4; ++i) code[at + i] = static_cast<uint8_t>(converted >> (8 * i));
        size_t size = 4;
        if (word & 0x40000000u) size += kOperandSizes[(word >> 16) & 0xF];
        // Leaving before the step keeps at from passing length, where the unsigned length - at
        // would wrap to a huge value.
        if (length - at < size) break;
        at += size;
    }
}
