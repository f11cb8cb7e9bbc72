#pragma once
// The bytecode assembler: a builder that emits instruction words and inline
// operands, with labels whose branches are fixed up at the end, and a text
// form over the same builder that reads the listing names of the error
// reports:
//
//   ; a comment (also '#')
//   loop:                      a label
//   push.i 5                   the immediate push (opcode 4)
//   push.d 1.5                 a constant; push.s takes a string-table index
//   push.v -1 100003 [array]   a variable: instance code (or "stack") and id;
//                              "array" pops an array index
//   pop.v.i -7 100001          a store (first type the destination form)
//   pop.e.v 2                  the swap form, raw immediate
//   push.l 100000 / push.g / push.b   locals, globals, built-ins by id
//   pushv -10 / popv -10       the operand-less forms, raw immediate
//   add.i.i / conv.i.v / neg.d  operators; an optional number is the variant
//   set.i.i lt                 lt le eq ne ge gt, or the kind's number
//   b loop / bt / bf           branches; pushenv.i end / popenv.e loop
//   popenv exit                leaving a with body early
//   call.i 100001 2            function number and argument count
//   dup.i 0 / dup.v swap 1 2   duplicate n+1 items / swap e values past d
//   ret.v / exit.i / popz.v / break.e -1
//
// Types are written first type first, as the listings print them. The names
// "push.i", "push.l", "push.g" and "push.b" always mean their own opcodes; a
// constant push of a 32-bit or 64-bit integer or a boolean is made with the
// builder (PushConstInt32, PushConstInt64, PushConstBool).

#include <cstdint>
#include <string>
#include <vector>

#include "runner/vm/bytecode.h"
#include "tools/container_writer/code_chunks.h"

class BytecodeBuilder {
public:
    struct Label {
        int id = -1;
    };

    Label NewLabel();
    void Bind(Label label);

    // Raw words, for malformed blocks in tests.
    void Word(uint32_t word);

    void PushImmediate(int16_t value, uint32_t type = VM_TYPE_INT32);
    void PushDouble(double value);
    void PushFloat(float value);
    void PushConstInt32(int32_t value);
    void PushConstInt64(int64_t value);
    void PushConstBool(bool value);
    void PushString(uint32_t index);
    // A variable access; code is the instance code put in the immediate, or
    // taken from the stack when fromStack is set.
    void PushVariable(int32_t code, int32_t id, bool arrayIndex = false, bool fromStack = false);
    void PushLocal(int32_t id);
    void PushGlobal(int32_t id);
    void PushBuiltin(int32_t id);
    void Pop(uint32_t destinationType, uint32_t valueType, int32_t code, int32_t id, bool arrayIndex = false,
             bool fromStack = false);
    void PopSwap(uint32_t itemType, int8_t below, int8_t move);
    void Dup(uint32_t type, uint8_t extra);
    void DupSwap(uint32_t type, uint8_t top, uint8_t beneath);
    // Operators (conv, mul ... set): first type, second type, variant field.
    void Op(VMOpcode opcode, uint32_t type1, uint32_t type2 = 0, uint32_t variant = 0);
    void Unary(VMOpcode opcode, uint32_t type, uint32_t variant = 0);
    void Branch(VMOpcode opcode, Label target);  // b, bt, bf, pushenv, popenv
    void PushEnvValue(Label target);              // the object-value form
    void PopEnvExit();
    void Call(int32_t number, uint16_t argc);
    void Ret(uint32_t type);
    void Exit();
    void Popz(uint32_t type);
    void Break(int16_t code);

    // The words with every branch fixed up; false (and a message) for a label
    // used but never bound.
    bool Finish(std::vector<uint32_t>* words, std::string* error) const;
    // The words as little-endian bytes; branches must resolve.
    std::vector<uint8_t> Bytes() const;
    size_t Offset() const { return m_words.size() * 4; }

private:
    void Emit(uint32_t topByte, uint32_t type1, uint32_t type2, uint32_t immediate);
    struct Fixup {
        size_t word;
        int label;
    };
    std::vector<uint32_t> m_words;
    std::vector<int64_t> m_labels;  // word index or -1
    std::vector<Fixup> m_fixups;
};

// Assembles the text form; false with a message naming the line on error.
bool Bytecode_Assemble(const std::string& text, std::vector<uint32_t>* words, std::string* error);
std::vector<uint8_t> Bytecode_AssembleBytes(const std::string& text);  // throws std::runtime_error on error

// One line per instruction: "offset: name.types operands", branch targets
// as absolute offsets.
std::string Bytecode_Disassemble(const uint8_t* code, size_t size);

// A CODE record of the container writer from assembled words.
CodeRecord Bytecode_CodeRecord(const std::string& name, const std::vector<uint32_t>& words, uint16_t localsCount = 0,
                               uint16_t argumentWord = 0);
