#pragma once
// The bytecode verifier. Every code object of a game is verified once, when
// the game loads, so that the interpreter can trust what it runs. A verified
// code object, run from its entry offset, keeps these promises:
//
//  - Every instruction that can run lies wholly inside the code and starts
//    where decoding from the first byte starts an instruction: the entry,
//    every branch target (b, bt, bf, pushenv, popenv) and every fall-through
//    is such a start or the end of the code. The pre-decoded handler table
//    and index map therefore always agree with the program counter.
//  - Instructions that read an inline operand (constant pushes, push.l,
//    push.g, push.b, call) have one.
//  - Before each instruction the operand stack holds the same items on every
//    path that reaches it: the same number of items and, item by item, the
//    same kind. The kinds are those that decide how the interpreter may treat
//    an item's bytes: a 32-bit number (float, int32, bool), a 64-bit number
//    (double, int64), a string reference, a 16-byte value, a `with` record.
//    Where paths join, the stacks must be equal.
//  - No instruction takes an item that is not there or takes it as another
//    kind: an operator's, conversion's, store's, popz's and ret's types name
//    the kinds of the items they take; branch conditions, array indices,
//    instance codes and `break -1` take 32-bit numbers; a call's arguments
//    are values; a `with` record is only taken by popenv, which finds one.
//    The byte-counted moves (dup of plain numbers, the swap form of pop)
//    move whole items and never cross a `with` record, and the stack pointer
//    never moves back over bytes already popped.
//  - A call of a built-in passes at least the arguments the built-in is
//    registered to take: its routine reads that many without looking at
//    the count.
//  - Wherever a run can end (ret, exit, the end of the code) the top item is
//    a value, or the stack holds less than a value's 16 bytes and no `with`
//    record: the run's result is read as a value from the top of the stack.
//    `ret` hands its caller a value (ret.v, or ret.e, which pushes one).
//
// So the interpreter's stack checks (operands below the stack base, a
// popenv without its record, call arguments missing, a program counter
// outside the code or inside an instruction) cannot fire for verified code;
// they stay only for code made outside a container. An instruction form the
// interpreter always reports as an error (an operator pair it does not
// accept, a script-object variant, a malformed pop) ends the run there, so
// the verifier follows no path past it.
//
// The occurrence chains of the VARI and FUNC chunks are checked too: each
// occurrence must be the start of an instruction whose 4-byte operand the
// chain rewrites (a variable access for VARI, a call or an int32 constant
// push for FUNC), so that binding a name never rewrites another word.

#include <cstdint>
#include <string>
#include <vector>

struct LoadResult;

struct VMVerifyResult {
    bool ok = false;
    std::string error;          // the first fault found, with its code offset; empty when ok
    int32_t maxStackBytes = 0;  // deepest the operand stack gets (a `with` record at its largest)
    int32_t instructions = 0;   // instructions that can run
};

// Verifies code of size bytes run from entryOffset (0 for most code objects).
VMVerifyResult VM_VerifyCode(const uint8_t* code, int32_t size, int32_t entryOffset);

// Verifies a debugger's watch or condition code, whose push of type 7 pushes
// one of the expression's own string constants as push.s pushes a text.
VMVerifyResult VM_VerifyWatchCode(const uint8_t* code, int32_t size);

// The data type of the item a two-operand operator instruction (mul, div,
// rem, mod, add, sub, and, or, xor, shl, shr) leaves, VM_TYPE_VARIABLE when
// either operand is a value; -1 when the interpreter always reports it (a
// script-object variant, an operand pair it does not accept).
int VM_BinaryResult(uint32_t word);

// Verifies the bytecode of every CODE entry of the loaded game as its code
// objects run it; the failure names the entry.
LoadResult VM_VerifyGameCode();

// Which instructions of a container's CODE chunk an occurrence chain may
// rewrite: the instruction starts of every code entry, as decoding from each
// entry's first byte finds them.
enum class VMOccurrence { Variable, Function };

class VMInstructionMap {
public:
    // Forgets everything and covers the CODE chunk data at [at, at + length).
    void Reset(uint32_t at, uint32_t length);
    bool Covers(uint32_t at, uint32_t length) const { return m_built && at == m_at && length == m_tags.size(); }
    // Adds one code entry's instructions, lying at container offset at inside
    // the chunk. Old-numbering code is read as the loader will convert it.
    void AddBlock(uint32_t at, const uint8_t* bytes, uint32_t length, bool oldNumbering, const char* name);
    // Empty when an occurrence at this container offset may be rewritten for
    // the use; otherwise why not.
    std::string CheckOccurrence(uint64_t at, VMOccurrence use) const;

private:
    struct Block {
        uint32_t at;
        uint32_t length;
        std::string name;
    };
    uint32_t m_at = 0;
    bool m_built = false;
    std::vector<uint8_t> m_tags;  // one per chunk byte: what starts there
    std::vector<Block> m_blocks;  // for naming the code entry in a message
};
