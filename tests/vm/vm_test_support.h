#pragma once
// Helpers of the interpreter tests: a stack to call one handler on, and a
// run of an assembled block as a code object of its own.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/object/code.h"
#include "runner/object/instance.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "runner/vm/bytecode.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_frame.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

inline uint32_t MakeWord(uint32_t opcode, uint32_t type1, uint32_t type2 = 0, uint32_t immediate = 0)
{
    return (opcode << 24) | ((type2 & 0xf) << 20) | ((type1 & 0xf) << 16) | (immediate & 0xffff);
}

// A frame over a stack of its own, for calling handlers one at a time.
class StackHarness {
public:
    StackHarness()
    {
        m_frame.m_stackCell = m_cell;
        m_frame.m_stackCellSize = sizeof m_cell;
        m_frame.m_stackBase = m_cell + sizeof m_cell;
        m_frame.m_codeSize = 64;
        m_sp = m_frame.m_stackBase;
    }
    StackHarness(const StackHarness&) = delete;
    StackHarness& operator=(const StackHarness&) = delete;

    template <typename T>
    void Push(T v)
    {
        m_sp -= sizeof(T);
        VM_Store(m_sp, v);
    }
    SharedString* PushText(const char* text)
    {
        SharedString* s = text != nullptr ? new SharedString(text) : nullptr;
        Push(s);
        return s;
    }
    void PushValue(const RValue& v) { Push(v); }
    template <typename T>
    T Top() const
    {
        return VM_Load<T>(m_sp);
    }
    size_t Depth() const { return static_cast<size_t>(m_frame.m_stackBase - m_sp); }
    void Run(uint32_t word, const uint8_t* operand = nullptr)
    {
        m_sp = VM_DecodedHandler(word, operand, operand)(word, m_sp, operand, &m_frame);
    }
    VMFrame& Frame() { return m_frame; }

private:
    alignas(16) uint8_t m_cell[2048] = {};
    VMFrame m_frame;
    uint8_t* m_sp = nullptr;
};

// An assembled block as an unlisted code object.
class BytecodeProgram {
public:
    explicit BytecodeProgram(const std::vector<uint8_t>& bytes, int32_t localCount = 4)
        : m_code(std::make_unique<CCode>(-1, false))
    {
        m_code->m_name = "gml_Script_test";
        m_code->m_localCount = localCount;
        m_code->m_bytecode =
            new VMBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), localCount, 0, false);
    }
    explicit BytecodeProgram(const std::string& text, int32_t localCount = 4)
        : BytecodeProgram(Bytecode_AssembleBytes(text), localCount)
    {
    }

    // Runs the block; the result is the top value left on the stack.
    RValue Run(CInstance* self = nullptr, CInstance* other = nullptr, std::vector<RValue> args = {})
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(m_code.get(), self, other, &result, nullptr, static_cast<int>(args.size()), args.data(), nullptr);
        return result;
    }
    CCode* Code() { return m_code.get(); }

private:
    std::unique_ptr<CCode> m_code;
};
