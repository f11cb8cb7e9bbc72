// The bytecode verifier: bytecode games written by the container writer from
// assembled scripts, loaded through the loader (which verifies every code
// entry and every occurrence chain) and, when they load, run.

#include "runner/vm/bytecode_verifier.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/script_table.h"
#include "runner/engine/container_loader.h"
#include "runner/script/function_table.h"
#include "runner/script/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "tests/support/ending_error_capture.h"
#include "tests/vm/summing_loop_listing.h"
#include "tests/vm/vm_test_support.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"

namespace {

// The code texts name what the loader binds by placeholder numbers:
// `call.i 9001 1` calls show_debug_message, `push.v -1 9100` reads hp.
const std::map<uint32_t, std::string> kFunctionNames = {
    {9001, "show_debug_message"}, {9002, "max"}, {9003, "string_length"}, {9004, "move_random"}};
// Function placeholders are matched against the whole operand word, but this key is matched after
// masking with VM_VAR_ID_MASK, because an access carries further bits above the id.
const std::map<uint32_t, std::string> kVariableNames = {{9100, "hp"}};

// One script in the assembler's text form. argc is passed on to the code record, and the texts
// that read arguments need it to match.
struct Script {
    std::string name;
    std::string text;
    uint16_t argc = 0;
};

// Offsets (absolute, of the instruction) of each named call and access.
struct Chains {
    FunctionsChunk functions;
    VariablesChunk variables;
};

// Describes a game to build, with two optional hooks that run at different moments: editWords
// after the placeholders have been located but before the code is written, editChains once the
// code's offsets are known. An empty hook is skipped, which gives the unedited game.
struct GameSpec {
    std::vector<Script> scripts;  // script i runs code entry i
    // Edits the assembled words (one list per script) before they are written.
    std::function<void(std::vector<std::vector<uint32_t>>&)> editWords;
    // Edits the chains; starts holds each code entry's first-instruction offset.
    std::function<void(Chains&, const std::vector<uint32_t>& starts)> editChains;
};

// Appends to the record of that name, or starts a new record on first use, so records stand in the
// order of their first call and a name never gets two chains.
void AddOccurrence(std::vector<FunctionRecord>& records, const std::string& name, uint32_t at)
{
    for (FunctionRecord& r : records) {
        if (r.name == name) {
            r.occurrences.push_back(at);
            return;
        }
    }
    records.push_back({name, {at}});
}

// Assembles the scripts, notes which instructions carry placeholders, applies the word edit,
// writes the code, and only then turns the notes into FUNC and VARI chains. The chains hold
// absolute offsets, so they can't be made before WriteCodeChunk has returned where each entry
// starts.
std::vector<uint8_t> BuildGame(const GameSpec& spec)
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = 16;
    WriteGen8Chunk(writer, header);
    std::vector<std::vector<uint32_t>> words(spec.scripts.size());
    for (size_t i = 0; i < spec.scripts.size(); ++i) {
        std::string error;
        // A text that does not assemble is a mistake in the test itself, so it throws here and
        // can't be mistaken for a refusal by the loader.
        if (!Bytecode_Assemble(spec.scripts[i].text, &words[i], &error)) throw std::runtime_error(error);
    }
    // The chains are found in the code as written, before any edit.
    std::vector<std::vector<std::pair<size_t, uint32_t>>> named(spec.scripts.size());  // word index, placeholder
    for (size_t i = 0; i < words.size(); ++i) {
        // Steps by whole instructions: the length is in bytes, hence the division by 4. Stepping
        // word by word would read operands, such as the two words of a double, as instructions.
        for (size_t w = 0; w < words[i].size(); w += VM_InstructionLength(words[i][w]) / 4) {
            // Notes every operand, including string numbers and halves of doubles; those that
            // match no placeholder drop out at the lookups below. The bound on w + 1 keeps an
            // instruction without its operand word from reading past the end.
            if ((words[i][w] & VM_WORD_OPERAND) != 0 && w + 1 < words[i].size()) named[i].push_back({w, words[i][w + 1]});
        }
    }
    // Running after the scan means an edited word leaves the chains as they were for the unedited
    // code. An edit may change or append words, but inserting one would shift the later
    // instructions away from their noted indexes.
    if (spec.editWords) spec.editWords(words);
    std::vector<CodeRecord> records;
    std::vector<std::optional<ScriptRecord>> scripts;
    for (size_t i = 0; i < spec.scripts.size(); ++i) {
        // The prefix becomes part of the entry's name, so a script called "bad" appears in
        // messages as "gml_Script_bad".
        records.push_back(Bytecode_CodeRecord("gml_Script_" + spec.scripts[i].name, words[i], 4, spec.scripts[i].argc));
        scripts.push_back(ScriptRecord{spec.scripts[i].name, static_cast<int32_t>(i)});
    }
    const std::vector<uint32_t> starts = WriteCodeChunk(writer, 16, records);
    WriteScptChunk(writer, scripts);
    Chains chains;
    chains.variables.instanceCount = 1;
    for (size_t i = 0; i < named.size(); ++i) {
        for (auto [w, placeholder] : named[i]) {
            // Word index to byte offset. In kShowText the push takes words 0 and 1 and the conv
            // word 2, so the call at word 3 lies 12 bytes after the entry's start and its operand
            // 16 bytes after it.
            const uint32_t at = starts[i] + static_cast<uint32_t>(w * 4);
            if (auto f = kFunctionNames.find(placeholder); f != kFunctionNames.end()) {
                AddOccurrence(chains.functions.functions, f->second, at);
            }
            if (auto v = kVariableNames.find(placeholder & VM_VAR_ID_MASK); v != kVariableNames.end()) {
                // One record is enough because kVariableNames holds a single name. It is made at
                // the first access and takes that access's bits outside the id mask; later
                // accesses only add their offset.
                if (chains.variables.variables.empty()) {
                    chains.variables.variables.push_back({v->second, -1, 0, {}, placeholder & ~VM_VAR_ID_MASK});
                }
                chains.variables.variables[0].occurrences.push_back(at);
            }
        }
    }
    // The last moment to change the chains: they are complete here, and the next two calls write
    // them out.
    if (spec.editChains) spec.editChains(chains, starts);
    WriteVariChunk(writer, 16, chains.variables);
    WriteFuncChunk(writer, 16, chains.functions);
    writer.WriteStringPool();
    return writer.Finish();
}

// A game loaded as the runner loads it; unloaded when it goes away.
class LoadedGame {
public:
    // Runs the load in stages, each only if the one before succeeded. A failure is kept in
    // m_result instead of thrown, so a test can read the message of a refused game.
    explicit LoadedGame(const std::vector<uint8_t>& container)
    {
        m_result = Runner_ScanHeaders(container.data(), container.size());
        if (m_result.ok) m_result = LoadGameData();
        if (m_result.ok && !Script_Prepare()) m_result = LoadResult::Failure("the scripts did not prepare");
    }
    // Runs for refused games too, and when an ASSERT leaves a test early. The loader's state is
    // global, so whatever a partial load set up must go before the next game is loaded.
    ~LoadedGame()
    {
        Script_Free();
        // The header pass registered every built-in; the next game's does
        // again, and a table grown past 100000 entries reads as scripts.
        FunctionTable_Free();
        Runner_UnloadGame();
    }
    // A copy would tear the same global state down a second time.
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;

    const LoadResult& Result() const { return m_result; }
    // Runs a script by number with no self or other instance. Call it only when Result().ok holds,
    // since it uses the script's data without checking that it exists.
    RValue Run(int32_t script, std::vector<RValue> args = {})
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(Script_Data(script)->GetCode(), nullptr, nullptr, &result, nullptr, static_cast<int>(args.size()),
                    args.data(), nullptr);
        return result;
    }

private:
    LoadResult m_result;
};

// show_debug_message(7), the code the first reported crash changed one word of.
constexpr const char* kShowSeven = "push.i 7\nconv.i.v\ncall.i 9001 1\npopz.v";
// show_debug_message(<text 0>), whose call the second one's chain missed.
constexpr const char* kShowText = "push.s 0\nconv.s.v\ncall.i 9001 1\npopz.v";

// The script is always named "bad" and is code entry 0, which the expected messages rely on.
GameSpec OneScript(const std::string& text) { return GameSpec{{{"bad", text}}, {}, {}}; }
// The index counts words, operands included. In kShowSeven `push.i 7` is a single word, so index 1
// is the conv at offset 4. The hook captures by value because it runs in BuildGame, after this
// function has returned.
GameSpec ChangedWord(const char* text, size_t index, uint32_t word)
{
    GameSpec spec = OneScript(text);
    spec.editWords = [=](std::vector<std::vector<uint32_t>>& w) { w[0][index] = word; };
    return spec;
}
// Adds a raw word behind the last instruction, so the offsets of everything before it stay valid.
// It serves for branches whose distance is given directly instead of by a label.
GameSpec Appended(const char* text, uint32_t word)
{
    GameSpec spec = OneScript(text);
    spec.editWords = [=](std::vector<std::vector<uint32_t>>& w) { w[0].push_back(word); };
    return spec;
}
// Moves the first occurrence of the function (or, with variable, of hp) by delta bytes.
GameSpec ShiftedChain(const char* text, int32_t delta, bool variable = false)
{
    GameSpec spec = OneScript(text);
    spec.editChains = [=](Chains& chains, const std::vector<uint32_t>&) {
        // Needs a text that really calls a named function, or accesses hp when variable is set;
        // otherwise there is no first occurrence to move.
        uint32_t& at = variable ? chains.variables.variables[0].occurrences[0] : chains.functions.functions[0].occurrences[0];
        // Adds in 64 bits so that a negative delta moves the offset back: with -12, the call of
        // kShowText at 12 bytes becomes the push at 0.
        at = static_cast<uint32_t>(static_cast<int64_t>(at) + delta);
    };
    return spec;
}
// Puts the first occurrence of the function at the first occurrence of hp, or the other way round.
GameSpec CrossedChain(const char* text, bool variableOnCall)
{
    GameSpec spec = OneScript(text);
    spec.editChains = [=](Chains& chains, const std::vector<uint32_t>&) {
        // The text must contain both an hp access and a named call. Only one of the two offsets is
        // overwritten, so afterwards both chains name the same instruction, and it is the wrong
        // kind for one of them.
        uint32_t& variable = chains.variables.variables[0].occurrences[0];
        uint32_t& function = chains.functions.functions[0].occurrences[0];
        if (variableOnCall) variable = function;
        else function = variable;
    };
    return spec;
}

// A game the loader must turn down. Each part of expected is searched for on its own, so neither
// their order nor the text between them matters.
struct Refused {
    const char* what;
    GameSpec spec;
    std::vector<std::string> expected;  // parts of the message
};

// Each case breaks one rule, and the test checks both that the load fails and that the message
// leads to the place. Faults in the code are reported with the entry and often an offset; faults
// in a chain name the occurrence and its function or variable.
TEST(BytecodeVerifier, MalformedCodeFailsTheLoadNamingTheCode)
{
    const std::string entry = "code entry 0 \"gml_Script_bad\"";
    // The two appended branches show how targets are counted, in words from the branch itself.
    // After `push.d 1.5` (12 bytes) and `popz.d` (4) the branch is at 16 and goes back three words
    // to 4, inside the double. After `push.i 1` and `popz.i` it is at 8 and goes forward sixteen
    // words to 72, past the end. The shift by 12 in the add case passes the 8-byte variable push
    // and the 4-byte integer push.
    const Refused cases[] = {
        {"conv of a value where only an integer was pushed (one changed word: conv.i.v became conv.v.s)",
         ChangedWord(kShowSeven, 1, 0x07650000u),
         {entry, "at offset 4", "the item converted should be a value but it is a 32-bit number"}},
        {"a FUNC chain shifted onto the string push before the call",
         ShiftedChain(kShowText, -12),
         {"occurrence 0 of \"show_debug_message\"", "(offset 0 of code entry \"gml_Script_bad\")",
          "is not a call with a function number"}},
        {"a FUNC chain shifted onto the call's own operand",
         ShiftedChain(kShowText, 4), {"it lies inside an instruction's operand (offset 16 of code entry \"gml_Script_bad\")"}},
        {"stack underflow: add with one operand", OneScript("push.i 1\nadd.i.i\nconv.i.v\nret.v"),
         {entry, "at offset 4", "the left-hand operand should be a 32-bit number but the stack is empty"}},
        {"stack underflow: a call missing an argument", OneScript("push.i 1\nconv.i.v\ncall.i 9001 2\npopz.v"),
         {entry, "the call takes 2 argument values but the stack holds only 1"}},
        {"kind mismatch at a join: a string on one path, a value on the other",
         OneScript("push.i 1\nbt other\npush.s 0\nb join\nother:\npush.i 2\nconv.i.v\njoin:\npopz.s"),
         {entry, "paths join here with different stacks", "a string", "a value"}},
        {"a branch into an operand word", Appended("push.d 1.5\npopz.d", 0xB67FFFFDu),
         {entry, "at offset 16", "a branch to 4 lands inside an instruction"}},
        {"a branch outside the code", Appended("push.i 1\npopz.i", 0xB6000010u),
         {entry, "a branch to 72 leaves the code"}},
        {"a VARI occurrence on a call", CrossedChain("push.v -1 9100\ncall.i 9001 1\npopz.v", true),
         {"occurrence 0 of \"hp\"", "is a call or a constant push, not a variable access"}},
        {"a FUNC occurrence on a variable access", CrossedChain("push.v -1 9100\ncall.i 9001 1\npopz.v", false),
         {"occurrence 0 of \"show_debug_message\"", "is a variable access, not a call"}},
        {"a VARI occurrence on an add", ShiftedChain("push.v -1 9100\npush.i 1\nadd.i.v\npopz.v", 12, true),
         {"occurrence 0 of \"hp\"", "(offset 12 of code entry \"gml_Script_bad\") does not access a variable"}},
        {"a with record taken as a value", OneScript("push.i -1\npushenv.i end\nbody:\npopz.v\nend:\npopenv.e body"),
         {entry, "the item discarded should be a value but it is a with record"}},
        {"popenv without a with record", OneScript("popenv exit"),
         {entry, "the top item should be a with record but the stack is empty"}},
        {"a script returning an integer item", OneScript("push.i 1\nret.i"),
         {entry, "a script returns a value, not a 32-bit number"}},
        {"a run ending with two doubles where its result is read",
         OneScript("push.d 1\npush.d 2"),
         {entry, "at offset 12", "reaching the end of the code ends the run with a 64-bit number on top"}},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        // The game lives for one pass of the loop, so each case starts after the previous one's
        // global state is gone.
        LoadedGame game(BuildGame(c.spec));
        ASSERT_FALSE(game.Result().ok);
        // rfind with position 0 only tries the start of the string, so this tests for a prefix.
        EXPECT_EQ(game.Result().message.rfind("Malformed game data: ", 0), 0u) << game.Result().message;
        for (const std::string& part : c.expected) EXPECT_NE(game.Result().message.find(part), std::string::npos) << game.Result().message;
    }
}

// The control for the cases above: three of the texts that were edited there load when left alone,
// so it was the edit that got them refused. They are only loaded, not run.
TEST(BytecodeVerifier, TheUnchangedCodeOfTheRefusedCasesLoads)
{
    for (const char* text : {kShowSeven, kShowText, "push.v -1 9100\ncall.i 9001 1\npopz.v"}) {
        LoadedGame game(BuildGame(OneScript(text)));
        EXPECT_TRUE(game.Result().ok) << text << ": " << game.Result().message;
    }
}

// A game that must load, and the number script 0 returns when called without arguments.
struct Accepted {
    const char* what;
    std::vector<Script> scripts;  // script 0 is run
    double result;
};

TEST(BytecodeVerifier, ValidCodeLoadsAndRuns)
{
    // How the results come about: in the with case the first body adds 1, the noone body would add
    // 100 but is skipped, and the last adds 10 before leaving early, giving 11. In the nested
    // calls 3 doubles to 6 and then 12, and max(1, 2) adds 2 for 14. In the switch case 2 fails
    // the comparison with 1 and matches 2, storing 20; every path reaches `end` with the switched
    // value still on the stack, so one popz.v there fits them all.
    const Accepted cases[] = {
        {"a loop summing one to ten in locals", {{"main", SummingLoopListing("push.i 10", 'i') + "ret.v\n"}}, 55},
        {"with blocks: one over self runs its body, one over noone is skipped, one left early", {{"main", R"(
            push.i 0
            pop.v.i -7 100000
            push.i -1
            pushenv.i end1
        body1:
            push.l 100000
            push.i 1
            add.i.v
            pop.v.v -7 100000
        end1:
            popenv.e body1
            push.i -4
            pushenv.i end2
        body2:
            push.l 100000
            push.i 100
            add.i.v
            pop.v.v -7 100000
            popenv exit
            b after
        end2:
            popenv.e body2
        after:
            push.i -1
            pushenv.i end3
        body3:
            push.l 100000
            push.i 10
            add.i.v
            pop.v.v -7 100000
            popenv exit
            b done
        end3:
            popenv.e body3
        done:
            push.l 100000
            ret.v
        )"}}, 11},
        {"nested calls: twice(twice(3)) + max(1, 2) through scripts and a bound built-in",
         {{"main", R"(
            push.i 3
            conv.i.v
            call.i 100001 1
            call.i 100001 1
            push.i 1
            conv.i.v
            push.i 2
            conv.i.v
            call.i 9002 2
            add.v.v
            ret.v
         )"},
          {"twice", "push.v -13 0\npush.v -13 0\nadd.v.v\nret.v", 1}},
         14},
        {"a switch-like value kept on the stack across branches, duplicated and dropped", {{"main", R"(
            push.i 2
            conv.i.v
            dup.v 0
            push.i 1
            set.i.v eq
            bt one
            dup.v 0
            push.i 2
            set.i.v eq
            bt two
            b end
        one:
            push.i 10
            pop.v.i -7 100000
            b end
        two:
            push.i 20
            pop.v.i -7 100000
        end:
            popz.v
            push.l 100000
            ret.v
        )"}}, 20},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedGame game(BuildGame(GameSpec{c.scripts, {}, {}}));
        // Must stop the test here, because Run on a game that failed to load would use a script
        // that may not exist.
        ASSERT_TRUE(game.Result().ok) << game.Result().message;
        const RValue result = game.Run(0);
        EXPECT_EQ(result.kind, KIND_NUMBER);
        EXPECT_EQ(result.val, c.result);
    }
}

TEST(BytecodeVerifier, FactsOfVerifiedCode)
{
    // push.d, push.i, conv.i.v: 8 + 4, then 8 + 16 bytes; the with record counts at its largest.
    const std::vector<uint8_t> code = Bytecode_AssembleBytes("push.d 1\npush.i 2\nconv.i.v\npopz.v\npopz.d");
    const VMVerifyResult facts = VM_VerifyCode(code.data(), static_cast<int32_t>(code.size()), 0);
    ASSERT_TRUE(facts.ok) << facts.error;
    // This is the peak, not the final depth, which is 0. The integer's 4 bytes are replaced by a
    // 16-byte value, so the peak is the double's 8 plus 16.
    EXPECT_EQ(facts.maxStackBytes, 24);
    // Counts instructions, not words: the five take seven words, as the double has two operand
    // words.
    EXPECT_EQ(facts.instructions, 5);
    const std::vector<uint8_t> with = Bytecode_AssembleBytes("push.i -1\npushenv.i end\nbody:\npush.i 1\npopz.i\nend:\npopenv.e body");
    // The -1 is consumed by pushenv, leaving a record of five pointers; the integer pushed in the
    // body adds 4. With 8-byte pointers that is 44.
    EXPECT_EQ(VM_VerifyCode(with.data(), static_cast<int32_t>(with.size()), 0).maxStackBytes,
              5 * static_cast<int32_t>(sizeof(void*)) + 4);
    // Paths may end with different stacks when each leaves a result that can be read.
    const std::vector<uint8_t> ends = Bytecode_AssembleBytes("push.i 1\nbt end\npush.i 2\nconv.i.v\nend:");
    // The taken branch arrives with an empty stack, the other path with one value. The same
    // difference in front of an instruction is refused, as the join case above shows.
    EXPECT_TRUE(VM_VerifyCode(ends.data(), static_cast<int32_t>(ends.size()), 0).ok);
    // Unreachable code after an exit is not looked at; an entry inside an operand is refused.
    const std::vector<uint8_t> tail = Bytecode_AssembleBytes("push.i 1\nconv.i.v\nexit.i\npopz.s");
    // popz.s wants a string that nothing here pushes, so the code could not pass if the verifier
    // walked on past the exit.
    EXPECT_TRUE(VM_VerifyCode(tail.data(), static_cast<int32_t>(tail.size()), 0).ok);
    const std::vector<uint8_t> push = Bytecode_AssembleBytes("push.d 1");
    // The double's operand fills offsets 4 to 11, so an entry at 4 is in its first word.
    EXPECT_EQ(VM_VerifyCode(push.data(), static_cast<int32_t>(push.size()), 4).error,
              "at offset 4: the entry offset is not the start of an instruction");
}

// The verifier's operator table against the interpreter: for every pair of
// plain item types each operator either leaves an item of the size the
// verifier expects or reports an error, as the verifier says it will.
TEST(BytecodeVerifier, OperatorResultsMatchTheInterpreter)
{
    // Six types on each side and eleven operators make 396 combinations. The variable type is left
    // out of the loops and checked separately at the end.
    const uint32_t types[] = {VM_TYPE_DOUBLE, VM_TYPE_FLOAT, VM_TYPE_INT32, VM_TYPE_INT64, VM_TYPE_BOOL, VM_TYPE_STRING};
    const VMOpcode operators[] = {OP_MUL, OP_DIV, OP_REM, OP_MOD, OP_ADD, OP_SUB, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR};
    // Pushes a sample item of the type. All numbers are nonzero, so a division can't fail because
    // of its divisor, and any error comes from the types. A bool is pushed as a 32-bit item; a
    // text brings a reference the test has to release.
    auto push = [](StackHarness& stack, uint32_t type) {
        switch (type) {
        case VM_TYPE_DOUBLE: stack.Push(6.0); break;
        case VM_TYPE_FLOAT: stack.Push(2.0f); break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL: stack.Push(int32_t{3}); break;
        case VM_TYPE_INT64: stack.Push(int64_t{5}); break;
        default: stack.PushText("ab"); break;
        }
    };
    for (VMOpcode op : operators) {
        for (uint32_t left : types) {
            for (uint32_t right : types) {
                // The right operand's type comes first in the word. It is also the item pushed
                // last, so it lies on top when the operator runs.
                const uint32_t word = MakeWord(op, right, left);
                // A negative result means the verifier expects this pair to end in an error;
                // otherwise it is the type of the item left behind.
                const int expected = VM_BinaryResult(word);
                // A new stack for each pair, so the depth measured later is that of the result
                // alone.
                StackHarness stack;
                push(stack, left);
                push(stack, right);
                EndingErrorCapture capture;
                const auto error = capture.Run([&] { stack.Run(word); });
                SCOPED_TRACE(std::string(VM_ListingName(word)) + VM_TypeSuffix(right) + VM_TypeSuffix(left));
                if (expected < 0) {
                    EXPECT_TRUE(error.has_value()) << "the verifier ends the path here, so the interpreter must report";
                    // The fatal report left the operands in place.
                    if (right == VM_TYPE_STRING) SharedString_Release(stack.Top<SharedString*>());
                    // The stack grows down from its base, so the left operand, pushed first, is
                    // the 8-byte pointer just below it. Reading it from the base works whatever
                    // the size of the item on top.
                    if (left == VM_TYPE_STRING) SharedString_Release(VM_Load<SharedString*>(stack.Frame().m_stackBase - 8));
                    continue;
                }
                ASSERT_FALSE(error.has_value()) << error->what();
                // Checks at once that both operands were consumed and that one item of the
                // predicted size took their place: 8 bytes for a double, for example.
                EXPECT_EQ(stack.Depth(), static_cast<size_t>(VM_ItemSize(static_cast<uint32_t>(expected))));
                // A text result carries a reference that now belongs to the test.
                if (expected == VM_TYPE_STRING) {
                    SharedString* text = stack.Top<SharedString*>();
                    ASSERT_NE(text, nullptr);
                    SharedString_Release(text);
                }
            }
        }
    }
    // The value cases are asked of the verifier's table only; nothing is run for them.
    EXPECT_EQ(VM_BinaryResult(MakeWord(OP_ADD, VM_TYPE_INT32, VM_TYPE_VARIABLE)), VM_TYPE_VARIABLE);
    EXPECT_EQ(VM_BinaryResult(MakeWord(OP_ADD, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 0x100)), VM_TYPE_VARIABLE)
        << "variant 1 leaves a value";
}

// A loop that never ends is still well-formed code, so it must pass the verifier; stopping it is
// the interpreter's work, through the budget.
TEST(BytecodeVerifier, TheInstructionBudgetEndsAnEndlessLoop)
{
    LoadedGame game(BuildGame(OneScript("loop:\nb loop")));
    ASSERT_TRUE(game.Result().ok) << game.Result().message;
    // The budget is global and is set only after loading, directly before the run it should limit.
    VM_SetInstructionBudget(1000);
    EndingErrorCapture capture;
    const auto error = capture.Run([&] { game.Run(0); });
    // Restored before any assertion, since a failing ASSERT returns at once and would leave later
    // tests running on a spent budget.
    VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(std::string(error->what()).find("The instruction budget is spent"), std::string::npos) << error->what();
    EXPECT_EQ(g_pCurrentFrame, nullptr) << "the run unlinked its frame";
}

}  // namespace
