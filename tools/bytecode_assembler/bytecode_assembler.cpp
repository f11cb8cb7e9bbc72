/*
 * Turns a text listing into 32-bit bytecode words, prints bytecode back as text, and fills a code
 * record from finished words. A builder appends words to one growing list, and the text assembler
 * is a line parser that calls that builder. Branches are written with an empty offset and a note
 * of the label they use; finishing looks up each label and patches the offsets into a copy of the
 * words. A label may therefore be used before it is bound, but it must be bound before the words
 * are taken. Byte output splits each word low byte first.
 */
#include "tools/bytecode_assembler/bytecode_assembler.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

// Top byte of each opcode's usual form (operand and one-type bits as the
// listings expect them).
constexpr uint8_t kTopBytes[32] = {0xC0, 0xC1, 0xC2, 0xC3, 0x84, 0x45, 0x86, 0x07, 0x08, 0x09, 0x0A,
                                   0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15,
                                   0xB6, 0xB7, 0xB8, 0xD9, 0xBA, 0xBB, 0x9C, 0x9D, 0x9E, 0xFF};

uint32_t Lo32(uint64_t v) { return static_cast<uint32_t>(v & 0xffffffffu); }
uint32_t Hi32(uint64_t v) { return static_cast<uint32_t>(v >> 32); }

// Builds the operand word that follows a variable instruction. Both flags are stated in the
// negative: a plain variable sets VM_VAR_NO_ARRAY, and an instance code held in the instruction's
// immediate sets VM_VAR_IMMEDIATE_CODE. An array access whose instance comes from the stack
// therefore sets neither. Masking the id first keeps a negative or large id from spilling into the
// flag bits.
uint32_t VariableRef(int32_t id, bool arrayIndex, bool fromStack)
{
    uint32_t ref = static_cast<uint32_t>(id) & VM_VAR_ID_MASK;
    if (!arrayIndex) ref |= VM_VAR_NO_ARRAY;
    if (!fromStack) ref |= VM_VAR_IMMEDIATE_CODE;
    return ref;
}

}  // namespace

// The label's id is its index in m_labels, and -1 marks it as not yet bound. Finish refuses a
// branch whose label still holds -1.
BytecodeBuilder::Label BytecodeBuilder::NewLabel()
{
    m_labels.push_back(-1);
    return Label{static_cast<int>(m_labels.size() - 1)};
}

// Gives the label the index of the next word to be emitted, so call it just before the target
// instruction. Binding after the last word is valid and points at the end of the block. A second
// Bind of the same label replaces the first position, for earlier branches too, since offsets are
// worked out in Finish. An id outside m_labels makes at() throw.
void BytecodeBuilder::Bind(Label label) { m_labels.at(static_cast<size_t>(label.id)) = static_cast<int64_t>(m_words.size()); }

void BytecodeBuilder::Word(uint32_t word) { m_words.push_back(word); }

// Packs one instruction word: opcode byte in bits 24..31, second type in 20..23, first type in
// 16..19, immediate in 0..15. For example, topByte 0x86 with type1 5 and immediate 1 gives
// 0x86050001. Types and immediate are masked so that a sign-extended value can't overwrite the
// fields above it.
void BytecodeBuilder::Emit(uint32_t topByte, uint32_t type1, uint32_t type2, uint32_t immediate)
{
    m_words.push_back((topByte << 24) | ((type2 & 0xf) << 20) | ((type1 & 0xf) << 16) | (immediate & 0xffff));
}

void BytecodeBuilder::PushImmediate(int16_t value, uint32_t type) { Emit(0x84, type, 0, static_cast<uint16_t>(value)); }

void BytecodeBuilder::PushDouble(double value)
{
    uint64_t bits;
    // memcpy takes the bits unchanged; a cast would convert the number to an integer instead.
    std::memcpy(&bits, &value, 8);
    Emit(0xC0, VM_TYPE_DOUBLE, 0, 0);
    m_words.push_back(Lo32(bits));
    m_words.push_back(Hi32(bits));
}

void BytecodeBuilder::PushFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Emit(0xC0, VM_TYPE_FLOAT, 0, 0);
    m_words.push_back(bits);
}

void BytecodeBuilder::PushConstInt32(int32_t value)
{
    Emit(0xC0, VM_TYPE_INT32, 0, 0);
    m_words.push_back(static_cast<uint32_t>(value));
}

// Uses the same low-half-first order as PushDouble, so -1 becomes two words of 0xFFFFFFFF.
void BytecodeBuilder::PushConstInt64(int64_t value)
{
    Emit(0xC0, VM_TYPE_INT64, 0, 0);
    m_words.push_back(Lo32(static_cast<uint64_t>(value)));
    m_words.push_back(Hi32(static_cast<uint64_t>(value)));
}

void BytecodeBuilder::PushConstBool(bool value)
{
    Emit(0xC0, VM_TYPE_BOOL, 0, 0);
    m_words.push_back(value ? 1 : 0);
}

// The operand is an index, not the text itself; the caller must know which string that index
// selects.
void BytecodeBuilder::PushString(uint32_t index)
{
    Emit(0xC0, VM_TYPE_STRING, 0, 0);
    m_words.push_back(index);
}

// The instance code goes in the instruction's immediate and the id in the operand word. With
// fromStack the reference lacks VM_VAR_IMMEDIATE_CODE, so the immediate isn't marked as the source
// of the instance.
void BytecodeBuilder::PushVariable(int32_t code, int32_t id, bool arrayIndex, bool fromStack)
{
    Emit(0xC0, VM_TYPE_VARIABLE, 0, static_cast<uint16_t>(code));
    m_words.push_back(VariableRef(id, arrayIndex, fromStack));
}

// The opcode goes with one fixed instance code, so the caller gives just the id. The cast turns -7
// into the 16-bit immediate 0xFFF9. PushGlobal and PushBuiltin work the same way with their own
// opcode and code, and none of the three can express an array access.
void BytecodeBuilder::PushLocal(int32_t id)
{
    Emit(0xC1, VM_TYPE_VARIABLE, 0, static_cast<uint16_t>(-7));
    m_words.push_back(VariableRef(id, false, false));
}

void BytecodeBuilder::PushGlobal(int32_t id)
{
    Emit(0xC2, VM_TYPE_VARIABLE, 0, static_cast<uint16_t>(-5));
    m_words.push_back(VariableRef(id, false, false));
}

void BytecodeBuilder::PushBuiltin(int32_t id)
{
    Emit(0xC3, VM_TYPE_VARIABLE, 0, static_cast<uint16_t>(-6));
    m_words.push_back(VariableRef(id, false, false));
}

// Carries two types: the destination's in the first type field and the stored value's in the
// second. The operand word is built like PushVariable's, so a store and a load of the same
// variable share the same reference.
void BytecodeBuilder::Pop(uint32_t destinationType, uint32_t valueType, int32_t code, int32_t id, bool arrayIndex,
                          bool fromStack)
{
    Emit(0x45, destinationType, valueType, static_cast<uint16_t>(code));
    m_words.push_back(VariableRef(id, arrayIndex, fromStack));
}

// The form of pop that has no variable: top byte 0x05 is 0x45 without the 0x40 bit, and no operand
// word follows. The immediate holds below in its low byte and move in its high byte, so below 2
// and move -1 give 0xFF02. Each count passes through uint8_t first, since a sign-extended negative
// below would overwrite move.
void BytecodeBuilder::PopSwap(uint32_t itemType, int8_t below, int8_t move)
{
    Emit(0x05, VM_TYPE_ERROR, itemType, (static_cast<uint32_t>(static_cast<uint8_t>(move)) << 8) | static_cast<uint8_t>(below));
}

// The 8-bit count leaves bit 8 of the immediate clear, and that bit is what marks the DupSwap
// form.
void BytecodeBuilder::Dup(uint32_t type, uint8_t extra) { Emit(0x86, type, 0, extra); }

// Sets bit 8 and packs the two counts as four-bit fields, so top 2 and beneath 3 give immediate
// 0x123. Each count must be within 0..15, as just its low four bits are kept.
void BytecodeBuilder::DupSwap(uint32_t type, uint8_t top, uint8_t beneath)
{
    Emit(0x86, type, 0, 0x100u | ((top & 0xfu) << 4) | (beneath & 0xfu));
}

// Looks up the full top byte, flag bits included, by opcode number; in the table the low five bits
// of each entry equal its index. The variant lands in bits 8..11, so a comparison of kind 3 gives
// immediate 0x300.
void BytecodeBuilder::Op(VMOpcode opcode, uint32_t type1, uint32_t type2, uint32_t variant)
{
    Emit(kTopBytes[opcode], type1, type2, (variant & 0xf) << 8);
}

void BytecodeBuilder::Unary(VMOpcode opcode, uint32_t type, uint32_t variant) { Op(opcode, type, 0, variant); }

void BytecodeBuilder::Branch(VMOpcode opcode, Label target)
{
    // Recorded before Emit, while m_words.size() is still the index the branch word is about to
    // get. After Emit it would name the following word, and Finish would patch that one.
    m_fixups.push_back({m_words.size(), target.id});
    Emit(kTopBytes[opcode], 0, 0, 0);  // the offset fills bits 0..22
}

// Emits a pushenv with bit 23 set. That bit lies just above the 23-bit offset, and the mask in
// Finish keeps it when the offset is filled in.
void BytecodeBuilder::PushEnvValue(Label target)
{
    m_fixups.push_back({m_words.size(), target.id});
    m_words.push_back((0xBAu << 24) | (1u << 23));
}

// Emits the fixed word 0xBBF00000. It has no label and records no fixup, so Finish leaves it as it
// is.
void BytecodeBuilder::PopEnvExit() { Emit(0xBB, 0, 0xf, 0); }

// The function number is the operand word and the argument count is the immediate.
void BytecodeBuilder::Call(int32_t number, uint16_t argc)
{
    Emit(0xD9, VM_TYPE_INT32, 0, argc);
    m_words.push_back(static_cast<uint32_t>(number));
}

void BytecodeBuilder::Ret(uint32_t type) { Emit(0x9C, type, 0, 0); }
void BytecodeBuilder::Exit() { Emit(0x9D, VM_TYPE_INT32, 0, 0); }
void BytecodeBuilder::Popz(uint32_t type) { Emit(0x9E, type, 0, 0); }
void BytecodeBuilder::Break(int16_t code) { Emit(0xFF, VM_TYPE_ERROR, 0, static_cast<uint16_t>(code)); }

// Copies the words and patches each branch in the copy, so the builder itself stays unchanged and
// can go on emitting. On an unbound label it returns false, names the branch by byte offset, and
// leaves the output partly patched; use the words only after a true result.
bool BytecodeBuilder::Finish(std::vector<uint32_t>* words, std::string* error) const
{
    *words = m_words;
    for (const Fixup& fixup : m_fixups) {
        const int64_t target = fixup.label >= 0 && static_cast<size_t>(fixup.label) < m_labels.size()
                                   ? m_labels[static_cast<size_t>(fixup.label)]
                                   : -1;
        if (target < 0) {
            if (error != nullptr) *error = "a branch at offset " + std::to_string(fixup.word * 4) + " uses an unbound label";
            return false;
        }
        // The distance is counted in words from the branch word itself, not from the one after it.
        // A branch at word 3 to a label at word 5 stores 2; one to word 1 stores -2, which is
        // 0x7FFFFE in 23 bits.
        const int64_t offset = target - static_cast<int64_t>(fixup.word);
        uint32_t& word = (*words)[fixup.word];
        // Clears bits 0..22 alone, so the opcode byte and bit 23 survive.
        word = (word & 0xff800000u) | (static_cast<uint32_t>(offset) & 0x7fffffu);
    }
    return true;
}

// Throws when a label is unbound, where Finish would return false. Shifting out the low byte first
// fixes the byte order whatever the host's is: 0x9E050000 becomes 00 00 05 9E.
std::vector<uint8_t> BytecodeBuilder::Bytes() const
{
    std::vector<uint32_t> words;
    std::string error;
    if (!Finish(&words, &error)) throw std::runtime_error(error);
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return bytes;
}

namespace {

// One instruction spelling and the opcode it selects. Two spellings may share an opcode, as push
// and pushv do, so the assembler tells some forms apart by name and not by opcode.
struct NameEntry {
    const char* name;
    uint32_t opcode;
    bool hasOperand;
};
// Listing names, longest first where one is a prefix of another.
constexpr NameEntry kNames[] = {
    {"push.i", OP_PUSHI, false}, {"push.l", OP_PUSHLOC, true}, {"push.g", OP_PUSHGLB, true},
    {"push.b", OP_PUSHBLTN, true}, {"pushenv", OP_PUSHENV, false}, {"pushv", OP_PUSH, false},
    {"push", OP_PUSH, true},     {"popenv", OP_POPENV, false}, {"popv", OP_POP, false},
    {"popz", OP_POPZ, false},    {"pop", OP_POP, true},        {"dup", OP_DUP, false},
    {"conv", OP_CONV, false},    {"mul", OP_MUL, false},       {"div", OP_DIV, false},
    {"rem", OP_REM, false},      {"mod", OP_MOD, false},       {"add", OP_ADD, false},
    {"sub", OP_SUB, false},      {"and", OP_AND, false},       {"or", OP_OR, false},
    {"xor", OP_XOR, false},      {"neg", OP_NEG, false},       {"not", OP_NOT, false},
    {"shl", OP_SHL, false},      {"shr", OP_SHR, false},       {"set", OP_SET, false},
    {"bt", OP_BT, false},        {"bf", OP_BF, false},         {"b", OP_B, false},
    {"call", OP_CALL, true},     {"ret", OP_RET, false},       {"exit", OP_EXIT, false},
    {"break", OP_BREAK, false},
};

// Maps a suffix, without its dot, to the four-bit type code. An unknown or empty suffix returns
// false and leaves the output untouched.
bool TypeCode(const std::string& suffix, uint32_t* type)
{
    static const std::map<std::string, uint32_t> codes = {{"d", 0}, {"f", 1}, {"i", 2}, {"l", 3}, {"b", 4},
                                                          {"v", 5}, {"s", 6}, {"ds", 7}, {"~", 8}, {"u", 9},
                                                          {"e", 15}};
    auto it = codes.find(suffix);
    if (it == codes.end()) return false;
    *type = it->second;
    return true;
}

// Accepts the text only if the whole of it is a number. Base 0 lets the prefix choose the base:
// 0x10 is 16 and 010 is 8. After a partial match such as 12x the output already holds 12 although
// the result is false, so callers must not rely on it then.
bool ParseInt(const std::string& text, int64_t* value)
{
    if (text.empty()) return false;
    size_t used = 0;
    try {
        *value = std::stoll(text, &used, 0);
    } catch (const std::exception&) {
        // Reached when stoll throws, either because no number starts the text or because the
        // number doesn't fit 64 bits.
        return false;
    }
    return used == text.size();
}

bool ParseDouble(const std::string& text, double* value)
{
    if (text.empty()) return false;
    size_t used = 0;
    try {
        *value = std::stod(text, &used);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// The index is the comparison kind that set stores as its variant, so lt is 1 and gt is 6. The
// empty entry keeps index 0 free to mean that no name matched.
constexpr const char* kComparisons[] = {"", "lt", "le", "eq", "ne", "ge", "gt"};

}  // namespace

// Reads one instruction per line and stops at the first error, reporting the line number and its
// text. The output is written by Finish at the end, so a parse error leaves it unchanged.
bool Bytecode_Assemble(const std::string& text, std::vector<uint32_t>* words, std::string* error)
{
    BytecodeBuilder builder;
    std::map<std::string, BytecodeBuilder::Label> labels;
    // Returns the label for a name and creates it on first sight, whether that is a branch or the
    // definition. This is how a forward branch and the later definition end up sharing one label.
    auto labelOf = [&](const std::string& name) {
        auto it = labels.find(name);
        if (it != labels.end()) return it->second;
        BytecodeBuilder::Label label = builder.NewLabel();
        labels[name] = label;
        return label;
    };
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "line " + std::to_string(lineNumber) + ": " + why + " (" + line + ")";
        return false;
    };
    while (std::getline(lines, line)) {
        ++lineNumber;
        // Cuts a comment starting at ; or #. With neither present, find_first_of gives npos and
        // substr keeps the whole line.
        std::string body = line.substr(0, line.find_first_of(";#"));
        std::istringstream tokens(body);
        std::vector<std::string> t;
        for (std::string token; tokens >> token;) t.push_back(token);
        if (t.empty()) continue;
        // A label may stand alone or have an instruction after it on the same line. Its token is
        // removed so that the instruction becomes t[0]; the reference taken below relies on this
        // being done first.
        if (t[0].back() == ':') {
            builder.Bind(labelOf(t[0].substr(0, t[0].size() - 1)));
            t.erase(t.begin());
            if (t.empty()) continue;
        }
        const std::string& mnemonic = t[0];
        const NameEntry* entry = nullptr;
        for (const NameEntry& candidate : kNames) {
            const size_t n = std::strlen(candidate.name);
            // The name must end the mnemonic or be followed by a dot, so bt doesn't match b and
            // pushenv doesn't match push. The dot alone can't separate push.i from push with
            // suffix i, which is why push.i, push.l, push.g and push.b must come before push in
            // the table.
            if (mnemonic.compare(0, n, candidate.name) == 0 && (mnemonic.size() == n || mnemonic[n] == '.')) {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr) return fail("unknown instruction '" + mnemonic + "'");
        std::vector<uint32_t> types;
        // Walks the dotted suffixes, with at resting on a dot each time. For pop.v.i it starts at
        // 3, reads v as 5, moves to the dot at 5, reads i as 2 and stops at the end.
        for (size_t at = std::strlen(entry->name); at < mnemonic.size();) {
            const size_t next = mnemonic.find('.', at + 1);
            const std::string suffix = mnemonic.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            uint32_t type = 0;
            if (!TypeCode(suffix, &type)) return fail("unknown type suffix '." + suffix + "'");
            types.push_back(type);
            at = next == std::string::npos ? mnemonic.size() : next;
        }
        const uint32_t t1 = types.size() > 0 ? types[0] : VM_TYPE_ERROR;
        const uint32_t t2 = types.size() > 1 ? types[1] : 0;
        std::vector<std::string> args(t.begin() + 1, t.end());
        int64_t n = 0;
        auto intArg = [&](size_t i, int64_t* v) { return i < args.size() && ParseInt(args[i], v); };
        // Reads the operands of push and pop on a variable: an instance code or the word stack,
        // then an id, then optionally the word array. With stack the code stays 0, and the missing
        // flag in the reference marks the difference.
        auto variable = [&](int32_t* code, int32_t* id, bool* array, bool* stack) {
            int64_t c = 0, i = 0;
            if (args.size() < 2) return false;
            *stack = args[0] == "stack";
            if (!*stack && !ParseInt(args[0], &c)) return false;
            if (!ParseInt(args[1], &i)) return false;
            *array = args.size() > 2 && args[2] == "array";
            *code = static_cast<int32_t>(c);
            *id = static_cast<int32_t>(i);
            return true;
        };
        const uint32_t op = entry->opcode;
        const std::string name = entry->name;
        if (name == "push.i") {
            if (!intArg(0, &n)) return fail("push.i needs an integer");
            builder.PushImmediate(static_cast<int16_t>(n), types.empty() ? VM_TYPE_INT32 : t1);
        } else if (name == "push") {
            if (types.size() != 1) return fail("push needs one type");
            double d = 0;
            int32_t code = 0, id = 0;
            bool array = false, stack = false;
            switch (t1) {
            case VM_TYPE_DOUBLE: if (!ParseDouble(args.empty() ? "" : args[0], &d)) return fail("push.d needs a number"); builder.PushDouble(d); break;
            case VM_TYPE_FLOAT: if (!ParseDouble(args.empty() ? "" : args[0], &d)) return fail("push.f needs a number"); builder.PushFloat(static_cast<float>(d)); break;
            case VM_TYPE_STRING: if (!intArg(0, &n)) return fail("push.s needs a string index"); builder.PushString(static_cast<uint32_t>(n)); break;
            case VM_TYPE_VARIABLE:
                if (!variable(&code, &id, &array, &stack)) return fail("push.v needs an instance code and an id");
                builder.PushVariable(code, id, array, stack);
                break;
            // The spellings push.i, push.l and push.b already name other instructions, so 32-bit,
            // 64-bit and bool constants can't be written in text; the PushConst methods emit them.
            default: return fail("this constant push is made with the builder");
            }
        } else if (name == "pushv" || name == "popv") {
            if (!intArg(0, &n)) return fail(name + " needs its immediate");
            // Builds the forms without an operand word: 0x80 and 0x05 are the usual push and pop
            // bytes 0xC0 and 0x45 without the 0x40 bit. For example, popv.v.i 7 gives 0x05250007.
            builder.Word((static_cast<uint32_t>(name == "pushv" ? 0x80 : 0x05) << 24) | ((t2 & 0xf) << 20) |
                         ((t1 & 0xf) << 16) | (static_cast<uint32_t>(n) & 0xffff));
        } else if (name == "push.l" || name == "push.g" || name == "push.b") {
            if (!intArg(0, &n)) return fail(name + " needs a variable id");
            if (name == "push.l") builder.PushLocal(static_cast<int32_t>(n));
            else if (name == "push.g") builder.PushGlobal(static_cast<int32_t>(n));
            else builder.PushBuiltin(static_cast<int32_t>(n));
        } else if (name == "pop") {
            if (types.size() != 2) return fail("pop needs two types");
            // The suffix e as first type selects the swap form, which takes counts in place of a
            // variable. The second count is optional and defaults to 0.
            if (t1 == VM_TYPE_ERROR) {
                int64_t below = 0, move = 0;
                if (!intArg(0, &below)) return fail("the swap form needs its count");
                if (args.size() > 1 && !intArg(1, &move)) return fail("the swap form's move is a number");
                builder.PopSwap(t2, static_cast<int8_t>(below), static_cast<int8_t>(move));
            } else {
                int32_t code = 0, id = 0;
                bool array = false, stack = false;
                if (!variable(&code, &id, &array, &stack)) return fail("pop needs an instance code and an id");
                builder.Pop(t1, t2, code, id, array, stack);
            }
        } else if (name == "dup") {
            if (!args.empty() && args[0] == "swap") {
                int64_t e = 0, d = 0;
                if (!intArg(1, &e) || !intArg(2, &d)) return fail("dup swap needs two counts");
                builder.DupSwap(t1, static_cast<uint8_t>(e), static_cast<uint8_t>(d));
            } else {
                // The count is optional. The reset is needed because ParseInt may have stored a
                // leading number before returning false.
                if (!intArg(0, &n)) n = 0;
                builder.Dup(t1, static_cast<uint8_t>(n));
            }
        } else if (name == "set") {
            int64_t kind = 0;
            for (int k = 1; k <= 6; ++k) {
                if (!args.empty() && args[0] == kComparisons[k]) kind = k;
            }
            // A numeric kind is tried only when none of the names matched.
            if (kind == 0 && !intArg(0, &kind)) return fail("set needs a comparison");
            builder.Op(OP_SET, t1, t2, static_cast<uint32_t>(kind));
        } else if (op >= OP_CONV && op <= OP_SHR) {
            int64_t variant = 0;
            if (!args.empty() && !intArg(0, &variant)) return fail("the variant is a number");
            // Without suffixes the type field is 0 here, not the VM_TYPE_ERROR that t1 falls back
            // to.
            builder.Op(static_cast<VMOpcode>(op), types.empty() ? 0 : t1, t2, static_cast<uint32_t>(variant));
        } else if (op == OP_B || op == OP_BT || op == OP_BF || op == OP_PUSHENV || op == OP_POPENV) {
            if (args.empty()) return fail(name + " needs a label");
            // The word exit is reserved after popenv, so a label of that name can't be its target.
            if (op == OP_POPENV && args[0] == "exit") {
                builder.PopEnvExit();
            } else if (op == OP_PUSHENV && t1 == VM_TYPE_VARIABLE) {
                builder.PushEnvValue(labelOf(args[0]));
            } else {
                builder.Branch(static_cast<VMOpcode>(op), labelOf(args[0]));
            }
        } else if (name == "call") {
            int64_t argc = 0;
            if (!intArg(0, &n) || !intArg(1, &argc)) return fail("call needs a function number and an argument count");
            builder.Call(static_cast<int32_t>(n), static_cast<uint16_t>(argc));
        } else if (name == "ret") {
            builder.Ret(t1);
        } else if (name == "exit") {
            builder.Exit();
        } else if (name == "popz") {
            builder.Popz(t1);
        } else if (name == "break") {
            // This is the last case and no else follows. A name added to kNames without a case in
            // this chain would emit nothing and raise no error.
            if (!intArg(0, &n)) return fail("break needs its code");
            builder.Break(static_cast<int16_t>(n));
        }
    }
    std::string why;
    // Labels that were used but never defined show up only here, so this message gives a byte
    // offset instead of a source line.
    if (!builder.Finish(words, &why)) {
        if (error != nullptr) *error = why;
        return false;
    }
    return true;
}

std::vector<uint8_t> Bytecode_AssembleBytes(const std::string& text)
{
    std::vector<uint32_t> words;
    std::string error;
    if (!Bytecode_Assemble(text, &words, &error)) throw std::runtime_error(error);
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return bytes;
}

// Prints one line per instruction, each starting with its byte offset. Fewer than four bytes left
// at the end are ignored, since they can't hold a word.
std::string Bytecode_Disassemble(const uint8_t* code, size_t size)
{
    std::ostringstream out;
    size_t pc = 0;
    while (pc + 4 <= size) {
        const uint32_t word = VM_Load<uint32_t>(code + pc);
        const uint32_t length = VM_InstructionLength(word);
        const uint32_t opcode = VM_Opcode(word);
        // A break's top byte is 0xFF, so the branch flag is set in it too and the opcode has to be
        // checked as well.
        const bool branch = (word & VM_WORD_BRANCH) != 0 && opcode != OP_BREAK;
        out << pc << ": " << VM_ListingName(word);
        // A branch's offset fills the type fields.
        if (!branch) out << VM_TypeSuffix(VM_Type1(word));
        if (!branch && (word & VM_WORD_ONE_TYPE) == 0) out << VM_TypeSuffix(VM_Type2(word));
        if (branch) {
            // The stored offset counts words from the branch itself, so it is scaled by 4 and
            // added to pc. Signed 64-bit arithmetic keeps backward branches correct.
            out << " -> " << static_cast<int64_t>(pc) + 4 * int64_t{VM_BranchOffset(word)};
        } else if (pc + length > size) {
            // The operand would run beyond the buffer, so it isn't read. Adding length below then
            // takes pc past size and ends the loop.
            out << " <operand past the end>";
        } else if ((word & VM_WORD_OPERAND) != 0 && length > 4) {
            const uint8_t* operand = code + pc + 4;
            switch (VM_Type1(word)) {
            case VM_TYPE_DOUBLE: out << ' ' << VM_Load<double>(operand); break;
            case VM_TYPE_FLOAT: out << ' ' << VM_Load<float>(operand); break;
            case VM_TYPE_INT64: out << ' ' << VM_Load<int64_t>(operand); break;
            case VM_TYPE_VARIABLE: {
                const uint32_t ref = VM_Load<uint32_t>(operand);
                out << ' ';
                if (ref & VM_VAR_IMMEDIATE_CODE) out << VM_Immediate(word);
                else out << "stack";
                out << ' ' << (ref & VM_VAR_ID_MASK);
                // The flag is negative, so a clear bit means an array access.
                if ((ref & VM_VAR_NO_ARRAY) == 0) out << " array";
                break;
            }
            default:
                // Other operands are printed as one signed 32-bit number, such as a string index
                // or a call's function number. A call adds its argument count from the low 16
                // bits, in the order the assembler reads them.
                out << ' ' << VM_Load<int32_t>(operand);
                if (opcode == OP_CALL) out << ' ' << (word & 0xffff);
                break;
            }
        } else if (opcode == OP_PUSHI || opcode == OP_DUP || opcode == OP_BREAK || opcode == OP_POP) {
            // Prints the immediate whole, without splitting packed counts: dup.v swap 2 3 holds
            // 0x123 and is listed as 291.
            out << ' ' << VM_Immediate(word);
        } else if (opcode >= OP_CONV && opcode <= OP_SET && VM_Variant(word) != 0) {
            out << ' ' << VM_Variant(word);
        }
        out << '\n';
        // The length includes the operand, so operand data isn't decoded as an instruction.
        pc += length;
    }
    return out.str();
}

// Sets four fields and leaves the others as CodeRecord initialises them. The words are stored as
// given, so they must already have their branch offsets filled in.
CodeRecord Bytecode_CodeRecord(const std::string& name, const std::vector<uint32_t>& words, uint16_t localsCount,
                               uint16_t argumentWord)
{
    CodeRecord record;
    record.name = name;
    record.words = words;
    record.localsCount = localsCount;
    record.argumentWord = argumentWord;
    return record;
}
