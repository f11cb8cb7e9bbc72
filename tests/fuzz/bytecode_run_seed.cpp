// The seed of the bytecode-running fuzz target: small valid bytecode games
// (scripts with loops, with blocks, calls of scripts and of built-ins bound
// through FUNC, a global variable bound through VARI, global initialisation
// code), so the fuzzer starts from code that verifies; and the inputs kept in
// tests/fuzz/regressions/bytecode_run whose global initialisation once
// reached an instance's fields through the global object.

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

struct Builtin {
    uint32_t placeholder;
    const char* name;
};
const std::vector<Builtin> kBuiltins = {{9001, "max"}, {9002, "abs"}, {9003, "string"}, {9004, "string_length"}};
constexpr uint32_t kHp = 9100;

const std::vector<Script> kScripts = {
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

// A variable the texts name by a placeholder id, bound through VARI.
struct Variable {
    uint32_t placeholder;
    VariableRecord record;  // without occurrences
};

// Calls of built-ins in the texts use these numbers; the writer threads
// them into FUNC chains by name. Variable 9100 is the global variable hp.
const std::vector<Variable> kSeedVariables = {{kHp, {"hp", -5, 0, {}, VM_VAR_NO_ARRAY | VM_VAR_IMMEDIATE_CODE}}};

// A game of the scripts, whose last one is its global initialisation code.
std::vector<uint8_t> Game(uint8_t version, const std::vector<Script>& texts, const std::vector<Variable>& named,
                          const std::vector<Builtin>& builtins)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = version;
    WriteGen8Chunk(writer, header);
    std::vector<CodeRecord> records;
    std::vector<std::optional<ScriptRecord>> scripts;
    std::vector<std::vector<uint32_t>> words(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string error;
        if (!Bytecode_Assemble(texts[i].text, &words[i], &error)) throw std::runtime_error(error);
        records.push_back(Bytecode_CodeRecord(std::string("gml_Script_") + texts[i].name, words[i], 4, texts[i].argc));
        scripts.push_back(ScriptRecord{texts[i].name, static_cast<int32_t>(i)});
    }
    const std::vector<uint32_t> starts = WriteCodeChunk(writer, version, records);
    WriteScptChunk(writer, scripts);
    const uint32_t init[] = {static_cast<uint32_t>(texts.size() - 1)};
    WriteGlobChunk(writer, init);
    FunctionsChunk functions;
    VariablesChunk variables;
    for (const Variable& v : named) {
        variables.variables.push_back(v.record);
        if (v.record.kind == -5) ++variables.globalCount;
        else if (v.record.index >= 0) ++variables.instanceCount;
    }
    for (const Builtin& b : builtins) functions.functions.push_back({b.name, {}});
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t w = 0; w + 1 < words[i].size(); w += VM_InstructionLength(words[i][w]) / 4) {
            if ((words[i][w] & VM_WORD_OPERAND) == 0) continue;
            const uint32_t at = starts[i] + static_cast<uint32_t>(w * 4);
            for (size_t v = 0; v < named.size(); ++v) {
                if ((words[i][w + 1] & VM_VAR_ID_MASK) == named[v].placeholder && VM_Opcode(words[i][w]) != OP_CALL) {
                    variables.variables[v].occurrences.push_back(at);
                }
            }
            for (size_t f = 0; f < builtins.size(); ++f) {
                if (VM_Opcode(words[i][w]) == OP_CALL && words[i][w + 1] == builtins[f].placeholder) {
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

// The global initialisation code runs with the global object as self and
// other. Each game's code reaches self as an instance would be reached; the
// stores and reads of instance built-ins, and the read of a self variable
// never set, end the run with a report.
constexpr uint32_t kWhole = VM_VAR_NO_ARRAY | VM_VAR_IMMEDIATE_CODE;
constexpr uint32_t kElement = VM_VAR_IMMEDIATE_CODE;
constexpr int32_t kBuiltinIndex = -6;  // a VARI index naming a built-in variable

struct Regression {
    const char* file;
    const char* init;
    std::vector<Variable> variables;
};

const Regression kRegressions[] = {
    {"global_init_sprite_index.win", "push.i 0\nconv.i.v\npop.v.v -1 9200\n",
     {{9200, {"sprite_index", -1, kBuiltinIndex, {}, kWhole}}}},
    {"global_init_alarm.win", "push.i 5\nconv.i.v\npush.i 3\npop.v.v -1 9200 array\n",
     {{9200, {"alarm", -1, kBuiltinIndex, {}, kElement}}}},
    {"global_init_speed.win", "push.i 4\nconv.i.v\npop.v.v -1 9200\n",
     {{9200, {"speed", -1, kBuiltinIndex, {}, kWhole}}}},
    {"global_init_read_x.win", "push.v -1 9200\npopz.v\n", {{9200, {"x", -1, kBuiltinIndex, {}, kWhole}}}},
    {"global_init_unset_self.win", "push.v -1 9200\npopz.v\n", {{9200, {"never_set", -1, 0, {}, kWhole}}}},
    // The built-ins that act on self and other, a with over self, and a self
    // variable kept in the global object; nothing here is an error.
    {"global_init_builtins.win", R"(
        call.i 9301 0
        popz.v
        push.i -3
        conv.i.v
        push.i 0
        conv.i.v
        push.i 0
        conv.i.v
        call.i 9302 3
        popz.v
        push.i -1
        conv.i.v
        call.i 9303 1
        popz.v
        push.i -2
        conv.i.v
        call.i 9303 1
        popz.v
        push.i 7
        conv.i.v
        pop.v.v -1 9201
        push.i -1
        pushenv.i end
    body:
        push.v -1 9201
        popz.v
        push.v -2 9201
        popz.v
    end:
        popenv.e body
    )",
     {{9201, {"kept", -1, 0, {}, kWhole}}}},
};

const std::vector<Builtin> kRegressionBuiltins = {
    {9301, "instance_destroy"}, {9302, "place_meeting"}, {9303, "instance_exists"}};

}  // namespace

std::vector<uint8_t> Fuzz_BytecodeRunSeed() { return Game(16, kScripts, kSeedVariables, kBuiltins); }

std::vector<std::pair<std::string, std::vector<uint8_t>>> Fuzz_BytecodeRunRegressions()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> games;
    for (const Regression& r : kRegressions) {
        const std::vector<Script> init = {{"init", r.init, 0}};
        games.emplace_back(r.file, Game(16, init, r.variables, kRegressionBuiltins));
    }
    return games;
}
