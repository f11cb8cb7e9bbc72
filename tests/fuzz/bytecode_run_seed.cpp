// The seed of the bytecode-running fuzz target: a small valid bytecode game
// (scripts with loops, with blocks, calls of scripts and of built-ins bound
// through FUNC, a global variable bound through VARI, global initialisation
// code), so the fuzzer starts from code that verifies.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/vm/summing_loop_listing.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"

namespace {

struct Script {
    const char* name;
    std::string text;
    uint16_t argc;
};

// Calls of built-ins in the texts use these numbers; the writer threads
// them into FUNC chains by name. Variable 9100 is the global variable hp.
struct Builtin {
    uint32_t placeholder;
    const char* name;
};
constexpr Builtin kBuiltins[] = {{9001, "max"}, {9002, "abs"}, {9003, "string"}, {9004, "string_length"}};
constexpr uint32_t kHp = 9100;

const Script kScripts[] = {
    {"sum", SummingLoopListing("push.v -13 0", 'v') + "ret.v\n", 1},
    {"with_self", R"(
        push.i 0
        pop.v.i -7 100000
        push.i -1
        pushenv.i end
    body:
        push.l 100000
        push.i 1
        add.i.v
        pop.v.v -7 100000
        popenv exit
        b after
    end:
        popenv.e body
    after:
        push.i -4
        pushenv.i end2
    body2:
        push.i 1
        popz.i
    end2:
        popenv.e body2
        push.l 100000
        ret.v
    )", 0},
    {"calls", R"(
        push.i 4
        conv.i.v
        call.i 100000 1
        push.i -3
        conv.i.v
        call.i 9002 1
        call.i 9001 2
        call.i 9004 1
        call.i 9003 1
        push.s 0
        conv.s.v
        add.v.v
        ret.v
    )", 0},
    {"texts_and_numbers", R"(
        push.d 2.5
        push.i 3
        conv.i.d
        mul.d.d
        conv.d.s
        dup.s 0
        add.s.s
        conv.s.v
        push.i 7
        push.i 2
        rem.i.i
        push.i 1
        shl.i.i
        conv.i.v
        pop.v.v -7 100002
        ret.v
    )", 0},
    {"stack_forms", R"(
        push.i 5
        conv.i.l
        push.i 3
        conv.i.l
        shl.l.l
        neg.l
        not.l
        conv.l.v
        push.i 2
        conv.i.v
        dup.v swap 1 1
        sub.v.v
        push.d 1.5
        conv.d.b
        not.b
        conv.b.v
        add.v.v
        push.i 7
        push.i 1
        conv.i.v
        pop.e.v 1
        popz.i
        add.v.v
        push.i 3
        conv.i.v
        push.i 1
        conv.i.v
        call.i 499999 2
        add.v.v
        push.i -3
        pushenv.i end
    body:
        push.v -1 9100
        popz.v
    end:
        popenv.e body
        push.i 0
        pushenv.i end2
    body2:
        push.i 1
        push.i 0
        dup.i 1
        xor.i.i
        and.i.i
        popz.i
        popz.i
    end2:
        popenv.e body2
        ret.v
    )", 0},
    {"init", R"(
        push.i 1
        break.e -1
        popz.i
        push.i 10
        conv.i.v
        pop.v.v -5 9100
        push.v -5 9100
        push.i 1
        add.i.v
        pop.v.v -5 9100
    )", 0},
};

std::vector<uint8_t> Game(uint8_t version)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = version;
    WriteGen8Chunk(writer, header);
    std::vector<CodeRecord> records;
    std::vector<std::optional<ScriptRecord>> scripts;
    std::vector<std::vector<uint32_t>> words(std::size(kScripts));
    for (size_t i = 0; i < std::size(kScripts); ++i) {
        std::string error;
        if (!Bytecode_Assemble(kScripts[i].text, &words[i], &error)) throw std::runtime_error(error);
        records.push_back(Bytecode_CodeRecord(std::string("gml_Script_") + kScripts[i].name, words[i], 4, kScripts[i].argc));
        scripts.push_back(ScriptRecord{kScripts[i].name, static_cast<int32_t>(i)});
    }
    const std::vector<uint32_t> starts = WriteCodeChunk(writer, version, records);
    WriteScptChunk(writer, scripts);
    const uint32_t init[] = {static_cast<uint32_t>(std::size(kScripts) - 1)};
    WriteGlobChunk(writer, init);
    FunctionsChunk functions;
    VariablesChunk variables;
    variables.globalCount = 1;
    variables.variables.push_back({"hp", -5, 0, {}, 0xA0000000u});
    for (const Builtin& b : kBuiltins) functions.functions.push_back({b.name, {}});
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t w = 0; w + 1 < words[i].size(); w += VM_InstructionLength(words[i][w]) / 4) {
            if ((words[i][w] & VM_WORD_OPERAND) == 0) continue;
            const uint32_t at = starts[i] + static_cast<uint32_t>(w * 4);
            if ((words[i][w + 1] & VM_VAR_ID_MASK) == kHp && VM_Opcode(words[i][w]) != OP_CALL) {
                variables.variables[0].occurrences.push_back(at);
            }
            for (size_t f = 0; f < std::size(kBuiltins); ++f) {
                if (VM_Opcode(words[i][w]) == OP_CALL && words[i][w + 1] == kBuiltins[f].placeholder) {
                    functions.functions[f].occurrences.push_back(at);
                }
            }
        }
    }
    WriteVariChunk(writer, version, variables);
    WriteFuncChunk(writer, version, functions);
    writer.WriteStringPool();
    return writer.Finish();
}

}  // namespace

std::vector<uint8_t> Fuzz_BytecodeRunSeed() { return Game(16); }
