#pragma once
// The chunks of bytecode games: CODE, VARI and FUNC, and the GLOB list of
// global-initialisation code.
//
// CODE: u32 count, count u32 entry offsets. Below bytecode version 15 an
// entry is {u32 name, u32 length} followed at once by its instructions. From
// 15 on all instructions form one shared block at the start of the chunk's
// data (after the offset table) and an entry is {u32 name, u32 length,
// u16 locals count, u16 argument word, i32 offset of the instructions
// relative to that field, u32 offset of the entry inside the shared block}.
//
// VARI below 15: 12-byte entries {u32 name, u32 occurrence count, u32 first
// occurrence}. From 15 on: a 12-byte header {u32 global count, u32 instance
// count, u32 local count} and 20-byte entries {u32 name, i32 kind, i32 index,
// u32 occurrence count, u32 first occurrence}.
//
// FUNC below 15: 12-byte entries like VARI's. From 15 on: u32 count, the
// 12-byte entries, then the locals section: u32 record count, each record
// {u32 local count n, u32 code name, n x {u32 index, u32 name}}.
//
// Occurrences are absolute offsets of instructions in the CODE chunk; the
// instruction's second word links the chain. The VARI and FUNC writers
// rewrite those words: a variable occurrence keeps the given top four bits
// and holds the distance to the next occurrence in its low 28 bits (29 below
// version 15); a function occurrence holds the whole 32-bit distance.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/container_writer/container_writer.h"

inline constexpr int kCodeNewLayoutVersion = 15;

struct CodeRecord {
    std::string name;
    std::vector<uint32_t> words;  // instruction words and inline operands
    uint16_t localsCount = 0;
    uint16_t argumentWord = 0;
};

// Writes the CODE chunk and returns each record's first-instruction offset.
std::vector<uint32_t> WriteCodeChunk(ContainerWriter& writer, int bytecodeVersion, const std::vector<CodeRecord>& records);

struct VariableRecord {
    std::string name;
    int32_t kind = -1;   // version 15 and above
    int32_t index = 0;   // version 15 and above
    std::vector<uint32_t> occurrences;  // absolute instruction offsets, in chain order
    uint32_t operandTopBits = 0;        // kept in the top four bits of every occurrence word
};

struct VariablesChunk {
    uint32_t globalCount = 0;
    uint32_t instanceCount = 0;
    uint32_t localCount = 0;
    std::vector<VariableRecord> variables;
};

struct FunctionRecord {
    std::string name;
    std::vector<uint32_t> occurrences;
};

struct CodeLocals {
    std::string codeName;
    std::vector<std::string> names;  // local slot j has names[j]
};

struct FunctionsChunk {
    std::vector<FunctionRecord> functions;
    std::vector<CodeLocals> locals;  // version 15 and above
};

void WriteVariChunk(ContainerWriter& writer, int bytecodeVersion, const VariablesChunk& variables);
void WriteFuncChunk(ContainerWriter& writer, int bytecodeVersion, const FunctionsChunk& functions);
void WriteGlobChunk(ContainerWriter& writer, std::span<const uint32_t> codeIndices);
