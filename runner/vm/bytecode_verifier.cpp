// The verifier walks the control-flow graph from the entry, carrying the
// abstract operand stack: a list of item kinds. Stacks are interned as nodes
// {parent, kind}, so that a stack is one number, equal stacks are the same
// number, and a join is one comparison. Each instruction start is visited
// once, with the stack recorded when a path first reached it; every later
// path must bring the same stack. The work (node steps) is bounded by the
// code's size, so hostile code cannot make a load slow.

#include "runner/vm/bytecode_verifier.h"

#include <cinttypes>
#include <cstdio>
#include <span>
#include <unordered_map>

#include "runner/core/game_data.h"
#include "runner/object/code.h"
#include "runner/vm/bytecode.h"

namespace {

enum Kind : uint8_t { K_NONE = 0, K_N32, K_N64, K_STRING, K_VALUE, K_WITH };

constexpr const char* kKindNames[] = {"nothing", "a 32-bit number", "a 64-bit number", "a string", "a value",
                                      "a with record"};

// The kind of the stack item of a data type; K_NONE for types that have no
// item (the interpreter reads and writes nothing for them).
Kind KindOf(uint32_t type)
{
    switch (type) {
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL: return K_N32;
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64: return K_N64;
    case VM_TYPE_STRING: return K_STRING;
    case VM_TYPE_VARIABLE: return K_VALUE;
    default: return K_NONE;
    }
}

// Bytes of an item; a with record counted at its largest form (list, cursor,
// mark, other, self).
constexpr int32_t kItemBytes[] = {0, 4, 8, static_cast<int32_t>(sizeof(void*)), 16, 5 * static_cast<int32_t>(sizeof(uintptr_t))};

bool IsPlain(Kind k) { return k == K_N32 || k == K_N64; }

// Operators: the script-object variants they report, and the plain operand
// pairs (left type << 4 | right type) they accept with the type they leave.
struct PairRule {
    uint8_t pair;
    uint8_t result;
};
constexpr PairRule kArithmeticPairs[] = {
    {0x00, VM_TYPE_DOUBLE}, {0x02, VM_TYPE_DOUBLE}, {0x20, VM_TYPE_DOUBLE}, {0x03, VM_TYPE_DOUBLE}, {0x30, VM_TYPE_DOUBLE},
    {0x22, VM_TYPE_INT32},  {0x23, VM_TYPE_INT64},  {0x32, VM_TYPE_INT64},  {0x33, VM_TYPE_INT64},
};
constexpr PairRule kAddPairs[] = {{0x66, VM_TYPE_STRING}};
constexpr PairRule kMulPairs[] = {{0x06, VM_TYPE_STRING}, {0x26, VM_TYPE_STRING}};
constexpr PairRule kRemPairs[] = {{0x03, VM_TYPE_INT64}};
constexpr PairRule kAndOrPairs[] = {{0x04, VM_TYPE_DOUBLE}, {0x40, VM_TYPE_DOUBLE}, {0x44, VM_TYPE_BOOL}};
constexpr PairRule kXorPairs[] = {{0x44, VM_TYPE_BOOL}};

struct OperatorRule {
    VMOpcode opcode;
    uint16_t reportedVariants;          // bit v: variant v is reported
    std::span<const PairRule> extra;    // looked at before the arithmetic pairs
};
constexpr uint16_t kVariants12 = (1u << 1) | (1u << 2);
constexpr uint16_t kVariant1 = 1u << 1;
constexpr uint16_t kAnyVariant = 0xfffe;
constexpr OperatorRule kOperators[] = {
    {OP_MUL, kVariant1, kMulPairs},
    {OP_DIV, kVariant1, {}},
    {OP_REM, 0, kRemPairs},
    {OP_MOD, kVariant1, {}},
    {OP_ADD, kVariants12, kAddPairs},
    {OP_SUB, kVariant1, {}},
    {OP_AND, kAnyVariant, kAndOrPairs},
    {OP_OR, kAnyVariant, kAndOrPairs},
    {OP_XOR, kAnyVariant, kXorPairs},
    {OP_NEG, kVariants12, {}},
    {OP_NOT, kVariants12, {}},
    {OP_SHL, kAnyVariant, {}},
    {OP_SHR, kAnyVariant, {}},
};

const OperatorRule& RuleOf(uint32_t opcode)
{
    for (const OperatorRule& rule : kOperators) {
        if (rule.opcode == opcode) return rule;
    }
    return kOperators[0];
}

// The type a binary operator leaves for two plain item types, or -1 for a
// pair the interpreter reports.
int ResultOf(const OperatorRule& rule, uint32_t left, uint32_t right)
{
    const uint32_t pair = (left << 4) | right;
    for (const PairRule& p : rule.extra) {
        if (p.pair == pair) return p.result;
    }
    for (const PairRule& p : kArithmeticPairs) {
        if (p.pair == pair) return p.result;
    }
    return -1;
}

constexpr int32_t kMaxStackBytes = 16 << 20;
constexpr int32_t kArrayIndexCheck = -1;

std::string Describe(uint32_t word)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s, word 0x%08x", VM_ListingName(word), word);
    return text;
}

// Work shared by the verifications of one game: the instruction starts of
// the last code block seen (code objects nested in one block share it), the
// per-instruction stacks (left all -1 between verifications), and a budget
// of steps for all of them, so that many entries over one large block cannot
// make a load slow either.
struct VerifyWork {
    const uint8_t* code = nullptr;
    int32_t size = -1;
    std::vector<bool> starts;
    std::vector<int32_t> states;
    int64_t budget = 0;
    // Watch code pushes its own string constants (push of type 7) as values.
    bool debugStrings = false;
};

// Budget of node steps: a few hundred per instruction word.
int64_t BudgetFor(uint64_t bytes) { return static_cast<int64_t>(bytes) * 64 + (1 << 22); }

class Verifier {
public:
    Verifier(const uint8_t* code, int32_t size, VerifyWork& work)
        : m_code(code), m_size(size < 0 ? 0 : size), m_work(work), m_starts(work.starts), m_states(work.states),
          m_budget(work.budget)
    {
        m_nodes.push_back(Node{});
    }

    VMVerifyResult Run(int32_t entry)
    {
        VMVerifyResult result;
        if (m_work.code != m_code || m_work.size != m_size) {
            m_work.code = m_code;
            m_work.size = m_size;
            if (Spend(entry, m_size / 4 + 1)) MarkStarts();
        }
        if (m_error.empty() && !IsTarget(entry)) {
            Fail(entry, "the entry offset is not the start of an instruction");
        } else if (m_error.empty()) {
            Reach(entry, entry, 0);
            while (m_error.empty() && !m_pending.empty()) {
                const int32_t pc = m_pending.back();
                m_pending.pop_back();
                Step(pc, m_states[static_cast<size_t>(pc) / 4]);
            }
        }
        for (const int32_t pc : m_reached) m_states[static_cast<size_t>(pc) / 4] = -1;
        if (!m_error.empty()) m_work.size = -1;  // a failed walk may have left the starts unfinished
        result.ok = m_error.empty();
        result.error = m_error;
        result.maxStackBytes = m_maxBytes;
        result.instructions = m_instructions;
        return result;
    }

private:
    struct Node {
        int32_t parent = -1;
        Kind kind = K_NONE;
        int32_t bytes = 0;   // of the whole stack
        int32_t withs = 0;   // with records in the stack
    };

    // ---- abstract stacks ----------------------------------------------------

    bool Spend(int32_t pc, int64_t steps)
    {
        m_budget -= steps;
        if (m_budget >= 0) return true;
        return Fail(pc, "the code is too involved to verify in the steps its size allows");
    }

    int32_t Push(int32_t pc, int32_t s, Kind k)
    {
        if (!Spend(pc, 1)) return -1;
        const uint64_t key = (static_cast<uint64_t>(s) << 8) | k;
        if (auto it = m_interned.find(key); it != m_interned.end()) return it->second;
        Node n;
        n.parent = s;
        n.kind = k;
        n.bytes = m_nodes[static_cast<size_t>(s)].bytes + kItemBytes[k];
        n.withs = m_nodes[static_cast<size_t>(s)].withs + (k == K_WITH ? 1 : 0);
        if (n.bytes > kMaxStackBytes) {
            Fail(pc, "the operand stack would grow past " + std::to_string(kMaxStackBytes) + " bytes");
            return -1;
        }
        m_nodes.push_back(n);
        const int32_t id = static_cast<int32_t>(m_nodes.size() - 1);
        m_interned.emplace(key, id);
        if (n.bytes > m_maxBytes) m_maxBytes = n.bytes;
        return id;
    }
    Kind Top(int32_t s) const { return m_nodes[static_cast<size_t>(s)].kind; }
    int32_t Below(int32_t s) const { return m_nodes[static_cast<size_t>(s)].parent; }

    // Takes the top item, which must be of kind want; what names the item for
    // the message.
    bool Take(int32_t pc, uint32_t word, int32_t& s, Kind want, const char* what)
    {
        if (!Spend(pc, 1)) return false;
        const Kind top = Top(s);
        if (top != want) {
            return Fail(pc, Describe(word) + ": " + what + " should be " + kKindNames[want] +
                                (top == K_NONE ? std::string(" but the stack is empty") : std::string(" but it is ") + kKindNames[top]));
        }
        s = Below(s);
        return true;
    }
    bool TakeType(int32_t pc, uint32_t word, int32_t& s, uint32_t type, const char* what)
    {
        const Kind k = KindOf(type);
        return k == K_NONE || Take(pc, word, s, k, what);
    }

    // Splits off the top items that make exactly bytes bytes of the kinds
    // allowed (plainOnly: numbers only; otherwise anything but a with
    // record). The items, top first, go to items.
    bool TakeBytes(int32_t pc, uint32_t word, int32_t& s, int64_t bytes, bool plainOnly, std::vector<Kind>& items,
                   const char* what)
    {
        items.clear();
        int64_t left = bytes;
        while (left > 0) {
            if (!Spend(pc, 1)) return false;
            const Kind k = Top(s);
            if (k == K_NONE) return Fail(pc, Describe(word) + ": " + what + " reach below the bottom of the stack");
            if (k == K_WITH || (plainOnly && !IsPlain(k))) {
                return Fail(pc, Describe(word) + ": " + what + " would move part of " + kKindNames[k]);
            }
            if (kItemBytes[k] > left) return Fail(pc, Describe(word) + ": " + what + " split " + kKindNames[k]);
            left -= kItemBytes[k];
            items.push_back(k);
            s = Below(s);
        }
        return true;
    }

    // ---- control flow --------------------------------------------------------

    // The instruction starts that decoding from offset 0 finds, as the index
    // map has them.
    void MarkStarts()
    {
        m_starts.assign(static_cast<size_t>(m_size) / 4 + 1, false);
        m_states.assign(static_cast<size_t>(m_size) / 4 + 1, -1);
        for (int32_t pc = 0; pc < m_size;) {
            const uint32_t word = m_size - pc >= 4 ? VM_Load<uint32_t>(m_code + pc) : 0;
            m_starts[static_cast<size_t>(pc) / 4] = true;
            pc += static_cast<int32_t>(VM_InstructionLength(word));
        }
    }
    bool IsTarget(int64_t pc) const
    {
        if (pc < 0 || pc > m_size || (pc & 3) != 0) return false;
        return pc == m_size || m_starts[static_cast<size_t>(pc) / 4];
    }

    // A path from the instruction at `from` reaches pc with stack s.
    bool Reach(int32_t from, int64_t pc, int32_t s)
    {
        if (s < 0) return false;
        if (!IsTarget(pc)) {
            char text[128];
            std::snprintf(text, sizeof text, "a branch to %" PRId64 " %s", pc,
                          pc < 0 || pc > m_size ? "leaves the code" : "lands inside an instruction");
            return Fail(from, Describe(VM_Load<uint32_t>(m_code + from)) + ": " + text);
        }
        // Nothing runs at the end of the code, so the paths that end there need not agree.
        if (pc == m_size) return RunEnds(from, "reaching the end of the code", s);
        int32_t& seen = m_states[static_cast<size_t>(pc) / 4];
        if (seen < 0) {
            seen = s;
            m_pending.push_back(static_cast<int32_t>(pc));
            m_reached.push_back(static_cast<int32_t>(pc));
            return true;
        }
        if (seen == s) return true;
        return Fail(static_cast<int32_t>(pc), "paths join here with different stacks: " + Show(seen) + " and " + Show(s));
    }

    std::string Show(int32_t s) const
    {
        std::string text;
        int shown = 0;
        for (; s > 0 && shown < 8; s = Below(s), ++shown) text = std::string(kKindNames[Top(s)]) + (text.empty() ? "" : ", ") + text;
        if (s > 0) text = "..., " + text;
        return "[" + text + "]";
    }

    // The run ends with stack s: its result is read from the top as a value.
    bool RunEnds(int32_t pc, const std::string& how, int32_t s)
    {
        const Node& n = m_nodes[static_cast<size_t>(s)];
        if (n.kind == K_VALUE || (n.withs == 0 && n.bytes < 16)) return true;
        return Fail(pc, how + " ends the run with " + kKindNames[n.kind] +
                            " on top of the stack, where its result is read as a value");
    }

    bool Fail(int64_t pc, const std::string& what)
    {
        if (m_error.empty()) {
            char text[48];
            std::snprintf(text, sizeof text, "at offset %" PRId64 ": ", pc);
            m_error = text + what;
        }
        return false;
    }

    // ---- one instruction ------------------------------------------------------

    void Step(int32_t pc, int32_t s)
    {
        if (m_size - pc < 4) {
            Fail(pc, "the instruction is cut short by the end of the code");
            return;
        }
        const uint32_t word = VM_Load<uint32_t>(m_code + pc);
        const int32_t length = static_cast<int32_t>(VM_InstructionLength(word));
        if (m_size - pc < length) {
            Fail(pc, Describe(word) + ": its operand runs past the end of the code");
            return;
        }
        ++m_instructions;
        const bool operand = (word & VM_WORD_OPERAND) != 0;
        const uint32_t operandBytes = operand ? static_cast<uint32_t>(length - 4) : 0;
        const uint32_t opcode = VM_Opcode(word);
        const uint32_t t1 = VM_Type1(word);
        const uint32_t t2 = VM_Type2(word);
        const int32_t imm = VM_Immediate(word);
        const int32_t next = pc + length;
        const int64_t target = int64_t{pc} + 4 * int64_t{VM_BranchOffset(word)};
        auto needOperand = [&](uint32_t bytes) {
            if (operandBytes >= bytes) return true;
            return Fail(pc, Describe(word) + ": it reads an inline operand of " + std::to_string(bytes) +
                                " bytes but has " + (operand ? "a shorter one" : "none"));
        };

        switch (opcode) {
        case OP_PUSH: {
            if (t1 == VM_TYPE_VARIABLE) {
                if (Access(pc, word, s, operand, imm)) Reach(pc, next, Push(pc, s, K_VALUE));
                return;
            }
            if (t1 == VM_TYPE_DEBUG_STRING) {
                // Only a debugger's watch code has its own strings, pushed as push.s
                // pushes a text; elsewhere it is reported.
                if (m_work.debugStrings && needOperand(4)) Reach(pc, next, Push(pc, s, KindOf(VM_TYPE_STRING)));
                return;
            }
            const Kind k = KindOf(t1);
            if (k == K_NONE) {
                Reach(pc, next, s);
                return;
            }
            if (needOperand(g_VMOperandSize[t1])) Reach(pc, next, Push(pc, s, k));
            return;
        }
        case OP_PUSHLOC:
        case OP_PUSHGLB:
        case OP_PUSHBLTN:
            if (needOperand(4)) Reach(pc, next, Push(pc, s, K_VALUE));
            return;
        case OP_PUSHI: Reach(pc, next, Push(pc, s, K_N32)); return;
        case OP_POP: Pop(pc, word, s, operand, imm, next); return;
        case OP_DUP: Dup(pc, word, s, next); return;
        case OP_CONV: {
            if (!TakeType(pc, word, s, t1, "the item converted")) return;
            // The script-object forms leave a bool item (bit 8) or a number value (bit 9).
            if ((word & 0x100u) != 0) {
                Reach(pc, next, Push(pc, s, K_N32));
                return;
            }
            if ((word & 0x200u) != 0) {
                Reach(pc, next, Push(pc, s, K_VALUE));
                return;
            }
            // Conversions to or from no item are reported.
            if (KindOf(t1) == K_NONE || KindOf(t2) == K_NONE) return;
            Reach(pc, next, Push(pc, s, KindOf(t2)));
            return;
        }
        case OP_MUL:
        case OP_DIV:
        case OP_REM:
        case OP_MOD:
        case OP_ADD:
        case OP_SUB:
        case OP_AND:
        case OP_OR:
        case OP_XOR:
        case OP_SHL:
        case OP_SHR: {
            if (!TakeType(pc, word, s, t1, "the right-hand operand") ||
                !TakeType(pc, word, s, t2, "the left-hand operand")) {
                return;
            }
            const int result = VM_BinaryResult(word);
            if (result >= 0) Reach(pc, next, Push(pc, s, KindOf(static_cast<uint32_t>(result))));
            return;
        }
        case OP_NEG:
        case OP_NOT: {
            const Kind k = KindOf(t1);
            if (k == K_NONE) {
                Reach(pc, next, s);
                return;
            }
            if (!Take(pc, word, s, k, "the operand")) return;
            if ((RuleOf(opcode).reportedVariants >> VM_Variant(word)) & 1u) {
                // The script-object forms: not variant 1 leaves a bool item, the others a number value.
                Reach(pc, next, Push(pc, s, opcode == OP_NOT && VM_Variant(word) == 1 ? K_N32 : K_VALUE));
                return;
            }
            if (k == K_STRING) return;  // reported: no string operand
            Reach(pc, next, Push(pc, s, k));
            return;
        }
        case OP_SET: {
            if (!TakeType(pc, word, s, t1, "the right-hand operand") ||
                !TakeType(pc, word, s, t2, "the left-hand operand")) {
                return;
            }
            const uint32_t kind = VM_Variant(word);
            if (kind < 1 || kind > 15) return;  // no such comparison: reported
            Reach(pc, next, Push(pc, s, K_N32));
            return;
        }
        case OP_B: Reach(pc, target, s); return;
        case OP_BT:
        case OP_BF:
            if (!Take(pc, word, s, K_N32, "the condition")) return;
            if (Reach(pc, target, s)) Reach(pc, next, s);
            return;
        case OP_CALL: {
            if (t1 == VM_TYPE_VARIABLE) {
                // Through a function value: the function, its receiver and the arguments.
                const int32_t taken = static_cast<int32_t>(word & 0xffff) + 2;
                for (int32_t i = 0; i < taken; ++i) {
                    if (!Take(pc, word, s, K_VALUE, "a value of the call through a function value")) return;
                }
                Reach(pc, next, Push(pc, s, K_VALUE));
                return;
            }
            // Calls of other forms are reported.
            if (t1 != VM_TYPE_INT32 || !needOperand(4)) return;
            // A built-in may be passed fewer arguments than it is registered
            // for: the call reads the missing ones as undefined.
            const int32_t argc = static_cast<int32_t>(word & 0xffff);
            if (!Spend(pc, argc)) return;
            for (int32_t i = 0; i < argc; ++i) {
                if (Top(s) != K_VALUE) {
                    Fail(pc, Describe(word) + ": the call takes " + std::to_string(argc) + " argument values but " +
                                 (Top(s) == K_NONE ? std::string("the stack holds only ") + std::to_string(i)
                                                   : "argument " + std::to_string(i) + " is " + kKindNames[Top(s)]));
                    return;
                }
                s = Below(s);
            }
            Reach(pc, next, Push(pc, s, K_VALUE));
            return;
        }
        case OP_PUSHENV: {
            const bool objectForm = (word & (1u << 23)) != 0;
            if (!Take(pc, word, s, objectForm ? K_VALUE : K_N32, objectForm ? "the object" : "the instance code")) return;
            s = Push(pc, s, K_WITH);
            // Only the instance-code form jumps to its popenv, when nothing is to run.
            if (!objectForm && !Reach(pc, target, s)) return;
            Reach(pc, next, s);
            return;
        }
        case OP_POPENV: {
            if (!Take(pc, word, s, K_WITH, "the top item")) return;
            const bool leaving = ((word >> 16) & 0xff) == 0xf0;
            if (!leaving && !Reach(pc, target, Push(pc, s, K_WITH))) return;
            Reach(pc, next, s);
            return;
        }
        case OP_RET:
            if (t1 == VM_TYPE_VARIABLE) {
                Take(pc, word, s, K_VALUE, "the value returned");
            } else if (t1 == VM_TYPE_ERROR) {
                RunEnds(pc, Describe(word), s);
            } else {
                Fail(pc, Describe(word) + ": a script returns a value, not " +
                             std::string(KindOf(t1) == K_NONE ? "nothing" : kKindNames[KindOf(t1)]));
            }
            return;
        case OP_EXIT: RunEnds(pc, Describe(word), s); return;
        case OP_POPZ:
        case OP_BREAK:
            if ((word >> 24) == 0xff) {
                // The break instruction; code -1 checks the array index on top and leaves it.
                if (imm == kArrayIndexCheck) {
                    if (!Take(pc, word, s, K_N32, "the array index")) return;
                    s = Push(pc, s, K_N32);
                }
                Reach(pc, next, s);
                return;
            }
            if (TakeType(pc, word, s, t1, "the item discarded")) Reach(pc, next, s);
            return;
        default: return;
        }
    }

    // The index and instance code a variable access pops, by its operand.
    // False when the access is reported or the stack is wrong.
    bool Access(int32_t pc, uint32_t word, int32_t& s, bool operand, int32_t imm)
    {
        bool immediateCode = true;
        if (operand) {
            const uint32_t ref = VM_Load<uint32_t>(m_code + pc + 4);
            if ((ref & VM_VAR_NO_ARRAY) == 0 && !Take(pc, word, s, K_N32, "the array index")) return false;
            immediateCode = (ref & VM_VAR_IMMEDIATE_CODE) != 0;
            if (!immediateCode && !Take(pc, word, s, K_N32, "the instance code")) return false;
            if ((ref & VM_VAR_INSTANCE_ID) != 0) return true;
        }
        // Through an object value (-9) or a container and key (-10) the
        // values come off the stack too.
        if (immediateCode && imm == -9) return Take(pc, word, s, K_VALUE, "the object");
        if (immediateCode && imm == -10) {
            return Take(pc, word, s, K_VALUE, "the container") && Take(pc, word, s, K_VALUE, "the key");
        }
        return true;
    }

    void Pop(int32_t pc, uint32_t word, int32_t s, bool operand, int32_t imm, int32_t next)
    {
        const uint32_t t1 = VM_Type1(word);
        const uint32_t t2 = VM_Type2(word);
        if (t1 == VM_TYPE_ERROR) {
            // The swap form: the top item goes below the `below` bytes beneath
            // it, then the stack pointer moves by `move` bytes.
            const int32_t below = 4 * static_cast<int8_t>(word & 0xff);
            const int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xff);
            const Kind k = KindOf(t2);
            if (below < 0 || move < 0) {
                Fail(pc, Describe(word) + ": the swap form moves by a negative count");
                return;
            }
            if (k != K_NONE && !Take(pc, word, s, k, "the item moved")) return;
            std::vector<Kind> items;
            if (!TakeBytes(pc, word, s, below, false, items, "the bytes it moves past")) return;
            if (k != K_NONE) s = Push(pc, s, k);
            for (auto it = items.rbegin(); it != items.rend() && s >= 0; ++it) s = Push(pc, s, *it);
            if (s < 0 || !TakeBytes(pc, word, s, move, false, items, "the bytes it drops")) return;
            Reach(pc, next, s);
            return;
        }
        if (t1 != VM_TYPE_INT32 && t1 != VM_TYPE_VARIABLE) return;  // reported as malformed
        const bool storable = t2 <= VM_TYPE_STRING && t2 != VM_TYPE_FLOAT;
        if (t1 == VM_TYPE_INT32) {
            if (!storable) return;  // reported
            if (!Take(pc, word, s, KindOf(t2), "the value stored")) return;
        }
        if (!Access(pc, word, s, operand, imm)) return;
        if (t1 == VM_TYPE_VARIABLE) {
            const bool codeKnown = !operand || (VM_Load<uint32_t>(m_code + pc + 4) & VM_VAR_IMMEDIATE_CODE) != 0;
            if (t2 == VM_TYPE_DELETE) {
                // Deleting a local, a property or a scoped variable pushes a
                // bool value; other deletes are reported.
                if (codeKnown && imm != -7 && !(imm <= -9 && imm >= -12)) return;
                Reach(pc, next, Push(pc, s, K_VALUE));
                return;
            }
            if (t2 != VM_TYPE_UNDEFINED) {
                if (!storable) return;  // reported
                if (!Take(pc, word, s, KindOf(t2), "the value stored")) return;
            }
        }
        Reach(pc, next, s);
    }

    void Dup(int32_t pc, uint32_t word, int32_t s, int32_t next)
    {
        const uint32_t type = VM_Type1(word);
        const Kind k = KindOf(type);
        std::vector<Kind> items;
        if (((word >> 8) & 0xff) != 0) {
            // The swap form moves values only; other types are reported or ignored.
            if (type == VM_TYPE_VARIABLE) {
                const int32_t count = static_cast<int32_t>(((word >> 4) & 0xf) + (word & 0xf));
                int32_t t = s;
                for (int32_t i = 0; i < count; ++i) {
                    if (!Take(pc, word, t, K_VALUE, "each value it swaps")) return;
                }
            }
            Reach(pc, next, s);
            return;
        }
        if (k == K_NONE) {
            Reach(pc, next, s);
            return;
        }
        const int32_t count = static_cast<int32_t>(word & 0xff) + 1;
        int32_t t = s;
        if (IsPlain(k)) {
            // Plain numbers are copied as bytes: whole numbers of either width.
            if (!TakeBytes(pc, word, t, int64_t{count} * kItemBytes[k], true, items, "the items it copies")) return;
        } else {
            for (int32_t i = 0; i < count; ++i) {
                if (!Take(pc, word, t, k, "each item it copies")) return;
                items.push_back(k);
            }
        }
        for (auto it = items.rbegin(); it != items.rend() && s >= 0; ++it) s = Push(pc, s, *it);
        Reach(pc, next, s);
    }

    const uint8_t* m_code;
    int32_t m_size;
    VerifyWork& m_work;
    std::vector<bool>& m_starts;
    std::vector<int32_t>& m_states;  // by offset / 4: the stack first brought there, or -1
    int64_t& m_budget;
    std::vector<int32_t> m_pending;
    std::vector<int32_t> m_reached;
    std::vector<Node> m_nodes;
    std::unordered_map<uint64_t, int32_t> m_interned;
    std::string m_error;
    int32_t m_maxBytes = 0;
    int32_t m_instructions = 0;
};

// Tags of VMInstructionMap: what starts at a byte of the CODE chunk.
enum Tag : uint8_t { TAG_NONE = 0, TAG_VARIABLE, TAG_FUNCTION, TAG_OTHER, TAG_OPERAND, TAG_CONFLICT };

// What an occurrence chain may rewrite in the instruction with this word.
Tag TagOf(uint32_t word)
{
    const uint32_t opcode = VM_Opcode(word);
    const uint32_t t1 = VM_Type1(word);
    if ((word & VM_WORD_OPERAND) == 0 || g_VMOperandSize[t1] != 4) return TAG_OTHER;
    switch (opcode) {
    case OP_PUSH: return t1 == VM_TYPE_VARIABLE ? TAG_VARIABLE : t1 == VM_TYPE_INT32 ? TAG_FUNCTION : TAG_OTHER;
    case OP_PUSHLOC:
    case OP_PUSHGLB:
    case OP_PUSHBLTN: return TAG_VARIABLE;
    case OP_POP: return t1 == VM_TYPE_VARIABLE || t1 == VM_TYPE_INT32 ? TAG_VARIABLE : TAG_OTHER;
    case OP_CALL: return t1 == VM_TYPE_INT32 ? TAG_FUNCTION : TAG_OTHER;
    default: return TAG_OTHER;
    }
}

}  // namespace

int VM_BinaryResult(uint32_t word)
{
    const OperatorRule& rule = RuleOf(VM_Opcode(word));
    if (rule.opcode != VM_Opcode(word) || rule.opcode == OP_NEG || rule.opcode == OP_NOT) return -1;
    // The script-object variants leave a value.
    if ((rule.reportedVariants >> VM_Variant(word)) & 1u) return VM_TYPE_VARIABLE;
    const uint32_t right = VM_Type1(word);
    const uint32_t left = VM_Type2(word);
    if (right == VM_TYPE_VARIABLE || left == VM_TYPE_VARIABLE) return VM_TYPE_VARIABLE;
    return ResultOf(rule, left, right);
}

VMVerifyResult VM_VerifyCode(const uint8_t* code, int32_t size, int32_t entryOffset)
{
    VerifyWork work;
    work.budget = BudgetFor(size < 0 ? 0 : static_cast<uint64_t>(size));
    return Verifier(code, size, work).Run(entryOffset);
}

VMVerifyResult VM_VerifyWatchCode(const uint8_t* code, int32_t size)
{
    VerifyWork work;
    work.debugStrings = true;
    work.budget = BudgetFor(size < 0 ? 0 : static_cast<uint64_t>(size));
    return Verifier(code, size, work).Run(0);
}

LoadResult VM_VerifyGameCode()
{
    const GameData& data = GameData_Get();
    VerifyWork work;
    work.budget = BudgetFor(data.container.size());
    for (uint32_t i = 0; i < data.codeCount; ++i) {
        CodeBytecodeEntry entry;
        if (!Code_BytecodeEntry(static_cast<int32_t>(i), &entry)) continue;
        const VMVerifyResult result =
            Verifier(data.container.data() + entry.start, entry.size, work).Run(entry.entryOffset);
        if (result.ok) continue;
        char where[32];
        std::snprintf(where, sizeof where, "0x%llx", static_cast<unsigned long long>(entry.start));
        return LoadResult::Failure(std::string("Malformed game data: code entry ") + std::to_string(i) + " \"" +
                                   (entry.name != nullptr ? entry.name : "") + "\" (instructions at " + where +
                                   ") cannot be verified: " + result.error);
    }
    return LoadResult::Success();
}

void VMInstructionMap::Reset(uint32_t at, uint32_t length)
{
    m_at = at;
    m_tags.assign(length, TAG_NONE);
    m_blocks.clear();
    m_built = true;
}

void VMInstructionMap::AddBlock(uint32_t at, const uint8_t* bytes, uint32_t length, bool oldNumbering, const char* name)
{
    if (at < m_at || at - m_at > m_tags.size() || m_tags.size() - (at - m_at) < length) return;
    m_blocks.push_back({at, length, name != nullptr ? name : ""});
    std::vector<uint8_t> converted;
    if (oldNumbering) {
        converted.assign(bytes, bytes + length);
        VM_ConvertOldOpcodes(converted.data(), converted.size());
        bytes = converted.data();
    }
    uint8_t* tags = m_tags.data() + (at - m_at);
    auto mark = [&](uint32_t offset, uint8_t tag) {
        uint8_t& t = tags[offset];
        if (t == TAG_NONE) t = tag;
        else if (t != tag) t = TAG_CONFLICT;
    };
    for (uint32_t pc = 0; length - pc >= 4;) {
        const uint32_t word = VM_Load<uint32_t>(bytes + pc);
        const uint32_t size = VM_InstructionLength(word);
        if (length - pc < size) break;
        mark(pc, TagOf(word));
        for (uint32_t o = 4; o < size; o += 4) mark(pc + o, TAG_OPERAND);
        pc += size;
    }
}

std::string VMInstructionMap::CheckOccurrence(uint64_t at, VMOccurrence use) const
{
    const Tag want = use == VMOccurrence::Variable ? TAG_VARIABLE : TAG_FUNCTION;
    const Tag tag = at >= m_at && at - m_at < m_tags.size() ? static_cast<Tag>(m_tags[at - m_at]) : TAG_NONE;
    if (tag == want) return {};
    std::string where;
    for (const Block& block : m_blocks) {
        if (at >= block.at && at - block.at < block.length) {
            where = " (offset " + std::to_string(at - block.at) + " of code entry \"" + block.name + "\")";
            break;
        }
    }
    switch (tag) {
    case TAG_VARIABLE: return "the instruction there" + where + " is a variable access, not a call";
    case TAG_FUNCTION: return "the instruction there" + where + " is a call or a constant push, not a variable access";
    case TAG_OTHER:
        return "the instruction there" + where +
               (use == VMOccurrence::Variable ? " does not access a variable through its operand"
                                              : " is not a call with a function number");
    case TAG_OPERAND: return "it lies inside an instruction's operand" + where;
    case TAG_CONFLICT: return "code entries decode the word there" + where + " differently";
    default: return "no instruction of a code entry starts there" + where;
    }
}
