// Script calls inside bytecode: a bytecode game written by the container
// writer (CODE and SCPT from assembled scripts), loaded, and run.

#include "runner/vm/vm_call.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runner/asset/asset_chunks.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/engine/container_loader.h"
#include "runner/core/memory_manager.h"
#include "runner/core/message_pump.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/timeline.h"
#include "runner/object/variable_access.h"
#include "runner/script/game_math.h"
#include "runner/script/shared_array.h"
#include "runner/script/shared_string.h"
#include "runner/script/vm_error.h"
#include "tests/support/ending_error_capture.h"
#include "tests/vm/vm_test_support.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tests/vm/fibonacci_listing.h"
#include "tests/vm/summing_recursion_listing.h"

namespace {

struct ScriptText {
    std::string name;
    std::string text;
    uint16_t argc = 0;
};

// A loaded bytecode game whose scripts are numbered in the order given.
class BytecodeGame {
public:
    explicit BytecodeGame(const std::vector<ScriptText>& scripts)
    {
        ContainerWriter writer;
        Gen8Header header;
        header.bytecodeVersion = 16;
        WriteGen8Chunk(writer, header);
        std::vector<CodeRecord> records;
        std::vector<std::optional<ScriptRecord>> scriptRecords;
        for (size_t i = 0; i < scripts.size(); ++i) {
            std::vector<uint32_t> words;
            std::string error;
            if (!Bytecode_Assemble(scripts[i].text, &words, &error)) throw std::runtime_error(scripts[i].name + ": " + error);
            records.push_back(Bytecode_CodeRecord("gml_Script_" + scripts[i].name, words, 4, scripts[i].argc));
            scriptRecords.push_back(ScriptRecord{scripts[i].name, static_cast<int32_t>(i)});
        }
        WriteCodeChunk(writer, 16, records);
        WriteScptChunk(writer, scriptRecords);
        writer.WriteStringPool();
        const std::vector<uint8_t> container = writer.Finish();
        LoadResult r = Runner_ScanHeaders(container.data(), container.size());
        if (r.ok) r = LoadGameData();
        if (!r.ok) throw std::runtime_error(r.message);
        if (!Script_Prepare()) throw std::runtime_error("scripts did not prepare");
    }
    ~BytecodeGame()
    {
        Script_Free();
        // The header pass registered every built-in; the next game's does again.
        FunctionTable_Free();
        Runner_UnloadGame();
    }
    BytecodeGame(const BytecodeGame&) = delete;
    BytecodeGame& operator=(const BytecodeGame&) = delete;

    // Runs script number index with number arguments; returns its result.
    RValue Run(int32_t index, std::vector<double> args = {})
    {
        std::vector<RValue> values;
        for (double d : args) values.push_back(RValue_MakeReal(d));
        return RunValues(index, values);
    }
    // The same with any values (the caller keeps its references).
    RValue RunValues(int32_t index, std::vector<RValue> values)
    {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        VM_ExecCode(Script_Data(index)->GetCode(), nullptr, nullptr, &result, nullptr, static_cast<int>(values.size()),
                    values.data(), nullptr);
        return result;
    }
};

TEST(VMCalls, RecursiveFibonacciReturnsThroughEveryLevel)
{
    BytecodeGame game({{"fib", kFibonacci, 1}});
    const RValue result = game.Run(0, {15});
    EXPECT_EQ(result.kind, KIND_NUMBER);
    EXPECT_EQ(result.val, 610.0) << "fib(15)";
    EXPECT_EQ(g_pCurrentFrame, nullptr) << "the run unlinked its frame";
}

TEST(VMCalls, ScriptsWithoutRetAndExitReturnZero)
{
    BytecodeGame game({
        {"main", "push.i 9\nconv.i.v\ncall.i 100001 0\nadd.v.v\ncall.i 100002 0\nadd.v.v", 0},
        {"no_ret", "push.i 5\npopz.i", 0},
        {"leaves", "push.i 1\nconv.i.v\nexit.i\npush.i 2", 0},
    });
    const RValue result = game.Run(0);
    EXPECT_EQ(result.val, 9.0) << "both calls gave 0";
}

TEST(VMCalls, RetLeavesOneValueWhereTheArgumentsWere)
{
    BytecodeGame game({
        {"main", R"(
            push.i 100
            conv.i.v
            push.i 3
            conv.i.v
            push.i 2
            conv.i.v
            push.i 1
            conv.i.v
            call.i 100001 3
            add.v.v
        )", 0},
        {"third", "push.v -13 2\nret.v", 3},
        {"undefined", "ret.e", 0},
    });
    EXPECT_EQ(game.Run(0).val, 103.0) << "the marker beneath the three arguments plus the third argument";
}

TEST(VMCalls, AReturnReleasesEachCountedArgumentOnce)
{
    // Numbers between strings: the return releases the strings, once each,
    // and passes over the numbers.
    BytecodeGame game({
        {"main", R"(
            push.v -13 0
            push.i 2
            conv.i.v
            push.v -13 0
            push.i 1
            conv.i.v
            call.i 100001 4
            ret.v
        )", 1},
        {"seven", "push.i 7\nconv.i.v\nret.v", 4},
    });
    RValue text = RValue_MakeKind(KIND_STRING);
    text.pRefString = new SharedString("held");
    for (int run = 0; run < 2; ++run) {
        const RValue result = game.RunValues(0, {text});
        EXPECT_EQ(result.val, 7.0);
        EXPECT_EQ(text.pRefString->m_refCount, 1) << "every reference the run took is given back";
    }
    RValue_Release(&text);
}

TEST(VMCalls, ScriptNumberFromTheFirstArgument)
{
    BytecodeGame game({
        {"main", R"(
            push.i 20
            conv.i.v
            push.i 7
            conv.i.v
            push.i 1
            conv.i.v
            call.i 499999 3
        )", 0},
        {"minus", "push.v -13 0\npush.v -13 1\nsub.v.v\nret.v", 2},
    });
    EXPECT_EQ(game.Run(0).val, -13.0) << "script 1 called with (7, 20)";
}

TEST(VMCalls, DeepRecursionGrowsTheStackAndArgumentsFollow)
{
    // sum(n) = n + sum(n - 1): each level holds a call record and its argument,
    // so a thousand levels grow the cell several times over.
    BytecodeGame game({{"sum", kSummingRecursion, 1}});
    EXPECT_EQ(game.Run(0, {1000}).val, 500500.0);
}

TEST(VMCalls, RecursionPastTheDepthBoundIsAStackOverflowOfTheScript)
{
    EndingErrorCapture capture;
    BytecodeGame sum({{"sum", kSummingRecursion, 1}});
    std::optional<RValue> deepest;
    auto e = capture.Run([&] { deepest = sum.Run(0, {VM_MAX_CALL_DEPTH}); });
    EXPECT_FALSE(e) << "a recursion as deep as the bound runs";
    ASSERT_TRUE(deepest);
    EXPECT_EQ(deepest->val, VM_MAX_CALL_DEPTH * (VM_MAX_CALL_DEPTH + 1.0) / 2);
    e = capture.Run([&] { sum.Run(0, {VM_MAX_CALL_DEPTH + 1}); });
    ASSERT_TRUE(e) << "one level more is reported";
    EXPECT_STREQ(e->what(), "Stack overflow...\ngml_Script_sum");
    EXPECT_EQ(g_pCurrentFrame, nullptr);

    const struct {
        const char* what;
        std::vector<ScriptText> scripts;
        const char* reported;
    } endless[] = {
        {"a script calling itself", {{"again", "call.i 100000 0", 0}}, "gml_Script_again"},
        {"two scripts calling each other with an argument",
         {{"ping", "push.v -13 0\ncall.i 100001 1", 1}, {"pong", "push.v -13 0\ncall.i 100000 1", 1}},
         "gml_Script_"},
    };
    for (const auto& c : endless) {
        SCOPED_TRACE(c.what);
        BytecodeGame game(c.scripts);
        e = capture.Run([&] { game.Run(0, {1}); });
        ASSERT_TRUE(e);
        EXPECT_TRUE(std::string(e->what()).starts_with(std::string("Stack overflow...\n") + c.reported)) << e->what();
    }
}

TEST(VMCalls, AQuitSignalEndsAnEndlessRecursionAtItsNextCall)
{
    // The signal's handler only sets the pending flag; no pump runs between
    // the calls, which see it themselves.
    Runner_InstallQuitSignals();
    BytecodeGame game({{"again", "call.i 100000 0", 0}});
    raise(SIGTERM);
    const RValue result = game.Run(0);
    EXPECT_EQ(result.kind, KIND_UNDEFINED) << "the run ended without a result";
    EXPECT_EQ(g_pCurrentFrame, nullptr);
    Runner_QuitTaken();
    Runner_RestoreQuitSignals();
    BytecodeGame sum({{"sum", kSummingRecursion, 1}});
    EXPECT_EQ(sum.Run(0, {100}).val, 5050.0) << "a taken request ends no further run";
}

// A built-in variable's id in the table the runner's initialisation makes.
std::string Builtin(const char* name)
{
    if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
    return std::to_string(Variable_BuiltIn_Find(name));
}

TEST(VMCalls, ArgumentVariablesReadTheRunningCallsArguments)
{
    // main(10, 20) calls inner(7), which reads and rewrites its own argument0,
    // then reads its own arguments again in every form.
    const std::string arg0 = Builtin("argument0");
    const std::string arg1 = Builtin("argument1");
    const std::string arg5 = Builtin("argument5");
    const std::string arg = Builtin("argument");
    const std::string count = Builtin("argument_count");
    BytecodeGame game({
        {"main", "push.i 7\nconv.i.v\ncall.i 100001 1\n"  // inner(7) = 8
                 "push.v -1 " + arg1 + "\nadd.v.v\n"      // + 20
                 "push.v -1 " + count + "\nadd.v.v\n"     // + 2
                 "push.i 1\npush.v -1 " + arg + " array\nadd.v.v\n"  // + argument[1] = 20
                 "push.i 0\npush.v -1 " + arg + " array\nadd.v.v\n"  // + argument[0] = 10
                 "ret.v", 2},
        {"inner", "push.v -1 " + arg0 + "\npush.v -1 " + count + "\nadd.v.v\n"
                  "pop.v.v -1 " + arg0 + "\n"  // argument0 = 7 + 1
                  "push.v -1 " + arg0 + "\nret.v", 1},
        {"beyond", "push.v -1 " + arg5 + "\nret.v", 1},
    });
    EXPECT_EQ(game.Run(0, {10, 20}).val, 60.0)
        << "inner sees its own argument and count, and main its own after the call returned";
    EXPECT_EQ(g_VMArgumentCount, 0) << "the run gave the argument count back";
    EXPECT_EQ(RValue_Kind(game.Run(2, {1})), KIND_UNDEFINED) << "argument5 of a one-argument call reads undefined";
}

TEST(VMCalls, ArgumentOutsideTheCountIsAnIllegalAccess)
{
    BytecodeGame game({{"main", "push.i 2\npush.v -1 " + Builtin("argument") + " array\nret.v", 2}});
    error_occurred = false;
    RuntimeError_ClearAbort();
    EXPECT_EQ(RValue_Kind(game.Run(0, {1, 2})), KIND_UNDEFINED);
    EXPECT_NE(error_last.find("illegal access of argument, argument is not provided to script"), std::string::npos)
        << error_last;
    error_occurred = false;
    RuntimeError_ClearAbort();
}

TEST(VMCalls, ScriptPerformRunsABytecodeScriptWithItsArguments)
{
    BytecodeGame game({{"twice", "push.v -1 " + Builtin("argument0") + "\npush.v -1 " + Builtin("argument0") +
                                     "\nadd.v.v\nret.v", 1},
                       {"broken", "call.i 100050 0", 0}});
    RValue args[1] = {RValue_MakeKind(KIND_STRING)};
    RValue_SetString(&args[0], "ab");
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(Script_Perform(0, nullptr, nullptr, 1, &result, args));
    EXPECT_STREQ(RValue_GetString(&result), "abab");
    EXPECT_EQ(RValue_Kind(args[0]), KIND_UNDEFINED) << "the argument belonged to the call";
    EXPECT_EQ(g_VMArguments, nullptr) << "the caller's (no) arguments came back";
    RValue_Release(&result);

    EndingErrorCapture capture;
    auto e = capture.Run([&] { Script_Perform(1, nullptr, nullptr, 0, &result, nullptr); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "In script broken:\ncall to non-existent script\n");
    EXPECT_EQ(g_VMPerformedScript, nullptr) << "the unwinding gave the script name back";
}

TEST(VMCalls, AScriptMomentOfATimeLineRunsItsBytecodeScript)
{
    // score = 40 + argument_count: a moment calls its script with no arguments.
    const std::string score = Builtin("score");
    BytecodeGame game({{"moment", "push.v -1 " + Builtin("argument_count") + "\npush.i 40\nconv.i.v\nadd.v.v\n"
                                  "pop.v.v -1 " + score, 0}});
    RValue zero = RValue_MakeReal(0);
    Variable_SetValue(nullptr, std::stoi(score), ARRAY_INDEX_NONE, &zero);
    const int32_t timeLine = TimeLine_Add();
    TimeLine_Data(timeLine)->AddMomentScript(5, 0);
    Event_PerformTimeLineMoment(nullptr, nullptr, timeLine, 0);
    RValue value = RValue_MakeKind(KIND_UNDEFINED);
    Variable_GetValue(nullptr, std::stoi(score), ARRAY_INDEX_NONE, &value);
    EXPECT_EQ(value.val, 40.0) << "the moment's script ran on the interpreter";
    Variable_SetValue(nullptr, std::stoi(score), ARRAY_INDEX_NONE, &zero);
    TimeLine_Free();
}

TEST(VMCalls, GrowingMovesEveryPointerIntoTheStack)
{
    VMFrame frame;
    frame.m_stackCellSize = VM_STACK_CELL_SIZE;
    frame.m_stackCell = static_cast<uint8_t*>(MemoryManager_Alloc(VM_STACK_CELL_SIZE, __FILE__, __LINE__, true));
    uint8_t* top = frame.m_stackCell + VM_STACK_CELL_SIZE;
    frame.m_stackBase = top - 64;
    RValue* savedArguments = g_VMArguments;
    g_VMArguments = reinterpret_cast<RValue*>(top - 32);
    VM_Store(top - 32, RValue_MakeReal(42));
    uint8_t* sp = frame.m_stackCell + 2000;
    EXPECT_EQ(VM_GrowStack(sp, &frame), sp) << "far from the cell start nothing moves";
    sp = frame.m_stackCell + 1000;
    VM_Store(sp, 7.5);
    uint8_t* moved = VM_GrowStack(sp, &frame);
    EXPECT_EQ(frame.m_stackCellSize, 2 * VM_STACK_CELL_SIZE) << "the cell doubles";
    EXPECT_EQ(moved - frame.m_stackCell, 1000 + VM_STACK_CELL_SIZE);
    EXPECT_EQ(VM_Load<double>(moved), 7.5);
    EXPECT_EQ(frame.m_stackCell + frame.m_stackCellSize - frame.m_stackBase, 64);
    EXPECT_EQ(VM_Load<RValue>(reinterpret_cast<uint8_t*>(g_VMArguments)).val, 42.0) << "the arguments moved too";
    g_VMArguments = savedArguments;
    MemoryManager_Free(frame.m_stackCell);
}

// The argument read as the run loop joins it (the built-in argument0) and
// as it never does (instance code -13).
std::string JoinedArgumentRead()
{
    if (Variable_BuiltIn_Count() == 0) Variable_BuiltIn_Init();
    return "push.v -1 " + std::to_string(Variable_BuiltIn_Find("argument0"));
}

std::string WithRead(std::string text, const std::string& read)
{
    for (size_t at = text.find("{A}"); at != std::string::npos; at = text.find("{A}")) text.replace(at, 3, read);
    return text;
}

struct CallOutcome {
    std::optional<std::string> error;
    uint8_t bits[16] = {};
    std::string text;
};

// Script 1 (the form) called by script 0 with each value in turn; script 2
// returns its argument.
std::vector<CallOutcome> RunCalledForm(const std::string& form, const std::vector<RValue>& values)
{
    BytecodeGame game({
        {"caller", "push.v -13 0\ncall.i 100001 1\nret.v", 1},
        {"form", form, 1},
        {"identity", "push.v -13 0\nret.v", 1},
    });
    std::vector<CallOutcome> outcomes;
    for (const RValue& value : values) {
        CallOutcome& out = outcomes.emplace_back();
        EndingErrorCapture capture;
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        if (auto e = capture.Run([&] { result = game.RunValues(0, {value}); })) {
            out.error = e->what();
            // An ended run abandons its stack's references; the test owns its text again.
            if (RValue_Kind(value) == KIND_STRING) value.pRefString->m_refCount = 1;
        }
        RValue bits = result;
        if (RValue_Kind(result) == KIND_STRING) {
            out.text = result.pRefString->m_text;
            bits.v64 = 0;
        }
        std::memcpy(out.bits, &bits, 16);
        RValue_Release(&result);
    }
    return outcomes;
}

// The joined call forms (an argument returned; an operator on two values
// returned; an argument, a constant and an operator whose result is the
// only argument of a script call) give what their instructions give one by
// one, for numbers of every edge, texts, undefined, int64, int32 and bool
// values alike, and the texts passed through the calls keep their counts.
// The form runs in a called script, so its return leaves a call.
TEST(VMCalls, JoinedCallFormsGiveTheResultsOfTheirInstructions)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<RValue> values;
    for (double d : {0.0, -0.0, 1.0, -1.0, 7.0, 2.5, -2.5, std::nan(""), inf, -inf, 9007199254740992.0, 1e300}) {
        values.push_back(RValue_MakeReal(d));
    }
    RValue text = RValue_MakeKind(KIND_STRING);
    text.pRefString = new SharedString("ab");
    values.push_back(text);
    values.push_back(RValue_MakeKind(KIND_UNDEFINED));
    values.push_back(RValue_MakeInt64(std::numeric_limits<int64_t>::max()));
    values.push_back(RValue_MakeInt64(std::numeric_limits<int64_t>::min()));
    values.push_back(RValue_MakeInt32(-7));
    values.push_back(RValue_MakeReal(1.0, KIND_BOOL));

    const std::string joinedRead = JoinedArgumentRead();
    std::vector<std::pair<std::string, std::string>> forms = {
        {"{A}\nret.v", "argument returned"},
        {"{A}\npush.i 1\nsub.i.v\ncall.i 100002 1\nret.v", "argument minus 1 passed on"},
        {"{A}\npush.d 2.5\nmod.d.v\ncall.i 100002 1\nret.v", "argument mod 2.5 passed on"},
        {"{A}\npush.i 0\ndiv.i.v\ncall.i 100002 1\nret.v", "argument divided by 0 passed on"},
    };
    for (const char* op : {"add", "sub", "mul", "div", "rem", "mod"}) {
        forms.push_back({std::string("{A}\n{A}\n") + op + ".v.v\nret.v", std::string(op) + " of two values returned"});
    }
    // if (argument0 < 2) return argument0 (as a compiler and as our tests
    // spell the comparison); the return of another argument after the same
    // comparison is that argument's (here outside the count: an error).
    const std::string otherArgument = "push.v -1 " + std::to_string(Variable_BuiltIn_Find("argument1"));
    const std::string big = "\nret.v\nbig:\npush.i 7\nconv.i.v\nret.v";
    forms.push_back({"{A}\nconv.v.d\npush.d 2.0\nset.d.d lt\nbf big\n{A}" + big, "real comparison, argument returned"});
    forms.push_back({"{A}\npush.i 2\nset.i.v lt\nbf big\n{A}" + big, "int32 comparison, argument returned"});
    forms.push_back({"{A}\nconv.v.d\npush.d 2.0\nset.d.d lt\nbf big\n" + otherArgument + big,
                     "real comparison, another argument returned"});
    forms.push_back(
        {"{A}\npush.i 2\nset.i.v lt\nbf big\n" + otherArgument + big, "int32 comparison, another argument returned"});
    for (const auto& [form, name] : forms) {
        const std::vector<CallOutcome> apart = RunCalledForm(WithRead(form, "push.v -13 0"), values);
        const std::vector<CallOutcome> joined = RunCalledForm(WithRead(form, joinedRead), values);
        for (size_t v = 0; v < values.size(); ++v) {
            const std::string what = name + ", value " + std::to_string(v);
            ASSERT_EQ(joined[v].error.has_value(), apart[v].error.has_value()) << what;
            if (joined[v].error) {
                EXPECT_EQ(*joined[v].error, *apart[v].error) << what;
            }
            EXPECT_EQ(std::memcmp(joined[v].bits, apart[v].bits, 16), 0) << what;
            EXPECT_EQ(joined[v].text, apart[v].text) << what;
        }
        EXPECT_EQ(text.pRefString->m_refCount, 1) << name << ": every copy was released";
    }
    RValue_Release(&text);
}

// A value a call returns into a local at once (x = f(...)) is stored as the
// pop stores it when it runs on its own (a local past the ones the run loop
// keeps): for values of every kind over a local holding a number or a text,
// with the texts' counts kept, and under every budget the run stops where the
// other does.
TEST(VMCalls, AReturnedValuePoppedIntoALocalIsStoredAsThePopStoresIt)
{
    RValue text = RValue_MakeKind(KIND_STRING);
    text.pRefString = new SharedString("ab");
    RValue before = RValue_MakeKind(KIND_STRING);
    before.pRefString = new SharedString("before");
    const std::vector<RValue> values = {RValue_MakeReal(2.5),
                                        RValue_MakeReal(-0.0),
                                        RValue_MakeReal(std::nan("")),
                                        text,
                                        RValue_MakeKind(KIND_UNDEFINED),
                                        RValue_MakeInt64(std::numeric_limits<int64_t>::min()),
                                        RValue_MakeInt32(-7),
                                        RValue_MakeReal(1.0, KIND_BOOL)};
    // What the game of one local gives: each value over a number and over a
    // text, then where each budget stops the run and what it leaves.
    const auto outcomes = [&](const char* local) {
        // A called script (one with locals) puts argument1 into the local,
        // then identity(argument0) over it; the arguments are read as the
        // run loop reads them, which keeps the local's cell.
        const std::string caller = "push.v -1 " + std::to_string(Variable_BuiltIn_Find("argument1")) + "\npop.v.v -7 " +
                                   local + "\n" + JoinedArgumentRead() + "\ncall.i 100002 1\npop.v.v -7 " + local +
                                   "\npush.v -7 " + local + "\nret.v";
        BytecodeGame game({{"entry", "push.v -13 1\npush.v -13 0\ncall.i 100001 2\nret.v", 2},
                           {"caller", caller, 2},
                           {"identity", "push.v -13 0\nret.v", 1}});
        std::vector<std::string> out;
        for (const RValue& old : {RValue_MakeReal(3.0), before}) {
            for (const RValue& value : values) {
                RValue result = game.RunValues(0, {value, old});
                std::string bits(16, '\0');
                if (RValue_Kind(result) == KIND_STRING) bits = "text " + std::string(result.pRefString->m_text);
                else std::memcpy(bits.data(), &result, 16);
                RValue_Release(&result);
                out.push_back(bits);
            }
        }
        EndingErrorCapture capture;
        for (uint64_t budget = 0; budget < 16; ++budget) {
            VM_SetInstructionBudget(budget);
            const bool ended = capture.Run([&] { game.Run(0, {4.0, 1.0}); }).has_value();
            out.push_back("budget " + std::to_string(budget) + (ended ? " ended, " : " ran, ") +
                          std::to_string(VM_InstructionBudget()) + " left");
            VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
        }
        return out;
    };
    // Local 40 is past the cells the run loop keeps: its pops are the general ones.
    const std::vector<std::string> joined = outcomes("100000");
    const std::vector<std::string> apart = outcomes("100040");
    ASSERT_EQ(joined.size(), apart.size());
    for (size_t k = 0; k < joined.size(); ++k) EXPECT_EQ(joined[k], apart[k]) << "outcome " << k;
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "every copy was released";
    EXPECT_EQ(before.pRefString->m_refCount, 1) << "the text the local held was released";
    RValue_Release(&text);
    RValue_Release(&before);
}

// Joined call forms count their instructions one by one: under every budget
// the joined Fibonacci (and a script that returns its argument plus itself
// at the bottom of a recursion) stops where the one that never joins does, and a finished run leaves the
// same budget.
TEST(VMCalls, JoinedCallFormsSpendTheBudgetInstructionByInstruction)
{
    struct Case {
        std::string text;  // reads its argument through instance code -13 only
        double result;     // of the call with 6
    };
    // Down to 2, which returns argument0 + argument0 (a called script's return).
    const char* kDoubledAtTwo = R"(
        push.v -13 0
        push.i 2
        set.i.v gt
        bt down
        push.v -13 0
        push.v -13 0
        add.v.v
        ret.v
    down:
        push.v -13 0
        push.i 1
        sub.i.v
        call.i 100000 1
        ret.v
    )";
    const Case cases[] = {{kFibonacci, 8.0}, {kDoubledAtTwo, 4.0}};
    struct Stop {
        bool ended;
        double result;
        uint64_t left;
    };
    constexpr uint64_t kBudgets = 260;
    const auto run = [](const std::string& text) {
        BytecodeGame game({{"fib", text, 1}});
        std::vector<Stop> stops;
        for (uint64_t budget = 0; budget < kBudgets; ++budget) {
            EndingErrorCapture capture;
            VM_SetInstructionBudget(budget);
            RValue result = RValue_MakeKind(KIND_UNDEFINED);
            auto e = capture.Run([&] { result = game.Run(0, {6}); });
            stops.push_back(Stop{e.has_value(), result.val, VM_InstructionBudget()});
            VM_SetInstructionBudget(VM_UNLIMITED_INSTRUCTIONS);
            if (e) {
                EXPECT_STREQ(e->what(), "The instruction budget is spent");
            }
        }
        return stops;
    };
    for (const Case& c : cases) {
        const std::string& apart = c.text;
        std::string joined = c.text;
        for (size_t at = joined.find("push.v -13 0"); at != std::string::npos; at = joined.find("push.v -13 0")) {
            joined.replace(at, 12, "{A}");
        }
        joined = WithRead(joined, JoinedArgumentRead());
        const std::vector<Stop> a = run(apart);
        const std::vector<Stop> b = run(joined);
        for (uint64_t budget = 0; budget < kBudgets; ++budget) {
            ASSERT_EQ(a[budget].ended, b[budget].ended) << "budget " << budget << " of " << c.text;
            EXPECT_EQ(a[budget].left, b[budget].left) << "budget " << budget << " of " << c.text;
            if (!a[budget].ended) {
                EXPECT_EQ(b[budget].result, c.result) << "budget " << budget << " of " << c.text;
            }
        }
        EXPECT_FALSE(b.back().ended) << "the largest budget tried is enough";
    }
}

// The run loop notes the code a call by number reaches; a caller that
// outlives the game its callee came from must reach the next game's script of
// that number, or the error of a call to none, never the code that is gone;
// and a noted call still checks that its arguments are on the stack.
TEST(VMCalls, ANotedCalleeIsForgottenWhenItsGameGoesAndKeepsTheCallChecks)
{
    // Three calls of script 1: the first decodes it, the second notes it, the
    // third runs from the note.
    BytecodeProgram caller(R"(
        push.i 1
        conv.i.v
        call.i 100001 1
        push.i 2
        conv.i.v
        call.i 100001 1
        add.v.v
        push.i 3
        conv.i.v
        call.i 100001 1
        add.v.v
    )");
    const ScriptText pad{"pad", "push.i 0\nconv.i.v\nret.v", 0};
    const ScriptText twice{"twice", "push.v -13 0\npush.v -13 0\nadd.v.v\nret.v", 1};
    {
        BytecodeGame first({pad, twice});
        EXPECT_EQ(caller.Run().val, 12.0);
        EXPECT_EQ(caller.Run().val, 12.0) << "a second run of the caller, from its notes";
    }
    struct Case {
        const char* what;
        std::vector<ScriptText> scripts;
        double expected;  // NaN: the call is an error
    };
    const Case cases[] = {
        {"another body under the same number", {pad, {"negate", "push.v -13 0\nneg.v\nret.v", 1}}, -6.0},
        {"a body that uses its locals", {pad, {"cube", R"(
            push.v -13 0
            pop.v.v -7 100000
            push.v -7 100000
            push.v -7 100000
            mul.v.v
            push.v -7 100000
            mul.v.v
            ret.v)", 1}}, 36.0},
        {"no script of that number", {pad}, std::numeric_limits<double>::quiet_NaN()},
    };
    EndingErrorCapture capture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caller runs in a game of its own first, so its notes are fresh
        // when that game goes.
        {
            BytecodeGame before({pad, twice});
            EXPECT_EQ(caller.Run().val, 12.0);
        }
        BytecodeGame next(c.scripts);
        if (std::isnan(c.expected)) {
            auto e = capture.Run([&] { caller.Run(); });
            ASSERT_TRUE(e);
            EXPECT_STREQ(e->what(), "call to non-existent script\n");
        } else {
            EXPECT_EQ(caller.Run().val, c.expected);
        }
    }
    {
        // A script call given more arguments than the stack holds is the same
        // error after earlier calls of that script have run from their note
        // (unverified code: the loader turns such a call down).
        BytecodeGame scripts({{"pad", "push.i 0\nconv.i.v\nret.v", 0}, {"same", "push.v -13 0\nret.v", 1}});
        BytecodeProgram overcall(R"(
            push.i 1
            conv.i.v
            call.i 100001 1
            popz.v
            push.i 2
            conv.i.v
            call.i 100001 1
            popz.v
            push.i 3
            conv.i.v
            call.i 100001 1
            popz.v
            push.i 4
            conv.i.v
            call.i 100001 3
        )");
        auto e = capture.Run([&] { overcall.Run(); });
        ASSERT_TRUE(e);
        EXPECT_NE(std::string(e->what()).find("call with 3 arguments but the stack holds fewer values"), std::string::npos)
            << e->what();
    }
}

// Calls the run loop enters itself, each made more than once so the later
// ones start where the first noted: a callee of no instructions gives 0,
// argument counts 0 to 3 each leave one value where their arguments were,
// and two scripts calling each other switch code at every call and return,
// deep enough to grow the stack.
TEST(VMCalls, NotedCallsEnterAndLeaveLikeTheFirst)
{
    BytecodeGame game({
        {"twice", R"(
            call.i 100001 0
            call.i 100001 0
            add.v.v
            push.i 7
            conv.i.v
            push.i 5
            conv.i.v
            push.i 3
            conv.i.v
            call.i 100002 3
            add.v.v
            push.i 7
            conv.i.v
            push.i 5
            conv.i.v
            push.i 3
            conv.i.v
            call.i 100002 3
            add.v.v
            push.i 1
            conv.i.v
            call.i 100003 1
            add.v.v
            push.i 1
            conv.i.v
            call.i 100003 1
            add.v.v
        )", 0},
        {"empty", "", 0},
        {"mix", "push.v -13 0\npush.v -13 1\nmul.v.v\npush.v -13 2\nsub.v.v\nret.v", 3},
        {"one", "push.v -13 0\npush.i 10\nadd.i.v\nret.v", 1},
    });
    EXPECT_EQ(game.Run(0).val, 0.0 + 0.0 + 8.0 + 8.0 + 11.0 + 11.0);

    // even(n): n == 0 ? 1 : odd(n - 1); odd(n): n == 0 ? 0 : even(n - 1)
    const auto parity = [](const std::string& other, int zero) {
        return R"(
            push.v -13 0
            push.i 0
            set.i.v eq
            bf more
            push.i )" + std::to_string(zero) + R"(
            conv.i.v
            ret.v
        more:
            push.v -13 0
            push.i 1
            sub.i.v
            call.i )" + other + R"( 1
            ret.v
        )";
    };
    BytecodeGame parityGame({{"even", parity("100001", 1), 1}, {"odd", parity("100000", 0), 1}});
    const struct {
        double n;
        double even;
    } cases[] = {{0, 1}, {1, 0}, {2, 1}, {2001, 0}, {3000, 1}};
    for (const auto& c : cases) EXPECT_EQ(parityGame.Run(0, {c.n}).val, c.even) << "even(" << c.n << ")";
    EXPECT_EQ(g_pCurrentFrame, nullptr);
}

TEST(VMCalls, ErrorsOfCalls)
{
    EndingErrorCapture capture;
    BytecodeGame game({{"main", "call.i 100050 0", 0}});
    auto e = capture.Run([&] { game.Run(0); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "call to non-existent script\n");

    // A call through a value that is no function throws a TypeError, which
    // no handler catches here.
    BytecodeBuilder callv;
    callv.PushImmediate(0);
    callv.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);  // the receiver
    callv.PushImmediate(0);
    callv.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);  // the "function"
    callv.Word(VM_WORD_ONE_TYPE | MakeWord(OP_CALL, VM_TYPE_VARIABLE));
    BytecodeProgram program(callv.Bytes());
    e = capture.Run([&] { program.Run(); });
    ASSERT_TRUE(e);
    EXPECT_NE(std::string(e->what()).find("Unable to find a handler for exception TypeError: Invalid callv target #2"),
              std::string::npos)
        << e->what();

    // Too few values beneath the call is the interpreter's own error.
    BytecodeBuilder shortCall;
    shortCall.PushImmediate(0);
    shortCall.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    shortCall.Word(VM_WORD_ONE_TYPE | MakeWord(OP_CALL, VM_TYPE_VARIABLE));
    BytecodeProgram shortProgram(shortCall.Bytes());
    e = capture.Run([&] { shortProgram.Run(); });
    ASSERT_TRUE(e);
    EXPECT_NE(std::string(e->what()).find("stack holds fewer values"), std::string::npos) << e->what();
}

}  // namespace
