// Turns of the runner on bytecode games with no compiled link: how a load
// that fails reaches the player (the "-output" log and the exit status), and
// what a turn gives back so that the next one starts as the first did.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/function_table.h"
#include "runner/core/main_loop.h"
#include "runner/core/room_switch.h"
#include "runner/core/runner_entry.h"
#include "runner/core/runtime_error.h"
#include "runner/core/startup.h"
#include "runner/core/variable_registry.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/temp_world.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/object_chunks.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/room_chunks.h"

namespace {

constexpr int kVersion = 16;
constexpr const char* kMarkerGlobal = "lifecycle_marker";

// What a game adds to its VARI and FUNC chunks besides its own names.
struct ExtraNames {
    std::vector<VariableRecord> variables;
    std::vector<FunctionRecord> functions;
};

// One room holding one instance whose create event calls game_end(), so the
// game ends by itself after its first frame. It names one global variable.
std::vector<uint8_t> EndingGame(const ExtraNames& extra = {})
{
    ContainerWriter writer;
    Gen8Header header;
    header.bytecodeVersion = kVersion;
    header.roomOrder = {0};
    WriteGen8Chunk(writer, header);
    WriteOptnChunk(writer, OptionsChunk{});
    WriteLangChunk(writer, LanguageChunk{});

    BytecodeBuilder create;
    create.Call(0, 0);
    create.Popz(VM_TYPE_VARIABLE);
    std::vector<uint32_t> words;
    std::string error;
    if (!create.Finish(&words, &error)) throw std::runtime_error(error);
    const uint32_t start = WriteCodeChunk(writer, kVersion, {Bytecode_CodeRecord("gml_Object_oEnder_Create_0", words)})[0];

    VariablesChunk variables;
    variables.globalCount = 1;
    variables.variables = {{kMarkerGlobal, -5, 0, {}, 0}};
    variables.variables.insert(variables.variables.end(), extra.variables.begin(), extra.variables.end());
    WriteVariChunk(writer, kVersion, variables);
    FunctionsChunk functions;
    functions.functions = {{"game_end", {start}}};
    functions.functions.insert(functions.functions.end(), extra.functions.begin(), extra.functions.end());
    WriteFuncChunk(writer, kVersion, functions);

    ObjectRecord ender;
    ender.name = "oEnder";
    ender.eventLists.resize(15);
    ender.eventLists[ev_create].push_back(ObjectEventRecord{0, {0}});
    WriteObjtChunk(writer, kVersion, {ender});
    RoomRecord room;
    room.name = "rm_only";
    room.instances = {RoomInstanceRecord{0, 0, 0, 100001}};
    WriteRoomChunk(writer, kVersion, {room});
    writer.WriteStringPool();
    return writer.Finish();
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A runner process as a test runs it: its exit status (returned, or given to
// the process's end) and what it wrote to its "-output" log.
struct RunnerRun {
    int exitCode = 0;
    std::optional<EndingErrorThrown> ending;  // the process ended early
    std::string log;
};

class RunnerLifecycle : public ::testing::Test {
protected:
    void SetUp() override { MainLoop_SetLinks(MainLoopLinks{}); }
    void TearDown() override
    {
        Console_SetDebuggerCapture(nullptr);
        MainLoop_SetLinks(MainLoopLinks{});
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        const auto path = m_folder.Path() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // Runs "runner -headless -game FILE -output LOG" and the given switches.
    RunnerRun RunGame(const std::string& gameFile, const std::vector<std::string>& more = {})
    {
        const auto log = m_folder.Path() / "log.txt";
        std::filesystem::remove(log);
        std::vector<std::string> arguments = {"runner", "-headless", "-game", gameFile, "-output", log.string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        // Each run stands for a process of its own: an earlier run's fatal
        // error would otherwise silence this one's reports.
        RuntimeError_ClearAbort();
        RunnerRun run;
        EndingErrorCapture capture;
        run.ending = capture.Run([&] { run.exitCode = Runner_Main(arguments, {}); });
        if (run.ending.has_value()) {
            run.exitCode = run.ending->exitCode;
            // The process ended in the middle of its turn; end the turn as the
            // next process would find the machine.
            EndGame();
            g_Running = false;
            Runner_Shutdown();
            Runner_ResetGlobals();
        }
        run.log = ReadText(log);
        return run;
    }

    TempFolder m_folder{"zb_lifecycle"};
};

TEST_F(RunnerLifecycle, AFailedLoadIsReportedInTheLogAndEndsWithExitCodeOne)
{
    const std::string missing = (m_folder.Path() / "missing.win").string();
    std::vector<uint8_t> cut = EndingGame();
    cut.push_back(0);  // the FORM size no longer matches
    std::vector<uint8_t> unknownChunk = EndingGame();
    unknownChunk.insert(unknownChunk.end(), {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4});
    const auto formSize = static_cast<uint32_t>(unknownChunk.size() - 8);
    for (int i = 0; i < 4; ++i) unknownChunk[4 + i] = static_cast<uint8_t>(formSize >> (8 * i));

    struct Case {
        const char* what;
        std::string gameFile;
        std::vector<std::string> inOrder;  // log texts, in this order
        bool endsProcess;                  // ended at the report, not at the end of the turn
        std::string ending;                // the process's own report (standard error)
    } const cases[] = {
        {"a game file that does not exist",
         missing,
         {"FAILED to load File " + missing + "\n", "Unable to find game!!: " + missing + "\n"},
         true,
         "Unable to find game!!: " + missing},
        {"a variable in VARI that nothing defines",
         Write("variable.win", EndingGame({{{"no_such_variable", -6, -6, {}, 0}}, {}})),
         {"ERROR!!! :: ", "FATAL ERROR in\n", "Error on load\nUnable to find variable no_such_variable\n"},
         true,
         "Error on load\nUnable to find variable no_such_variable\n"},
        {"a function in FUNC that nothing defines",
         Write("function.win", EndingGame({{}, {{"no_such_function", {}}}})),
         {"ERROR!!! :: Error on load\nUnable to find function no_such_function\n"},
         true,
         "Error on load\nUnable to find function no_such_function\n"},
        {"a container whose size field does not match its length",
         Write("cut.win", cut),
         {"ERROR!!! :: Malformed game data: the container at offset 0x4: the FORM header gives a size"},
         false,
         ""},
        {"a chunk the runner does not know",
         Write("chunk.win", unknownChunk),
         {"ERROR!!! :: Failed to load the game: unknown chunk ZZZZ"},
         false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunnerRun run = RunGame(c.gameFile);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.ending.has_value(), c.endsProcess);
        if (run.ending.has_value()) {
            EXPECT_EQ(std::string(run.ending->what()), c.ending);
        }
        size_t at = 0;
        for (const std::string& text : c.inOrder) {
            const size_t found = run.log.find(text, at);
            if (found == std::string::npos) {
                ADD_FAILURE() << "\"" << text << "\" after position " << at << " of the log:\n" << run.log;
                break;
            }
            at = found + text.size();
        }
        EXPECT_EQ(run.log.find("Entering main loop"), std::string::npos) << "no frame runs:\n" << run.log;
    }
}

// What a turn saw right after its built-ins were registered.
struct TurnRecord {
    std::vector<int> functionCounts;
    std::vector<int> deferredEntries;
};
TurnRecord g_turns;

void RecordTurn(const char* text)
{
    if (std::strcmp(text, "Fini\n") != 0) return;
    g_turns.functionCounts.push_back(FunctionTable_Count());
    g_turns.deferredEntries.push_back(Instance_ObjectChangedList().GetCount() + Instance_DepthChangedList().GetCount() +
                                      Instance_ActivationChangedList().GetCount());
}

TEST_F(RunnerLifecycle, EveryTurnStartsWithTheSameBuiltInsAndNothingLeftOfTheLastGame)
{
    const std::string game = Write("game.win", EndingGame());
    g_turns = TurnRecord{};
    // The start-up lines, the registration's among them, reach the consoles'
    // capture only with a debug output.
    Console_SetDebuggerCapture(RecordTurn);
    const std::vector<std::string> debug = {"-debugoutput", (m_folder.Path() / "debug.txt").string()};

    // Entries a game left behind on the deferred instance lists.
    CInstance leftOver(0.0f, 0.0f, 0, 0, false);
    Instance_ObjectChangedList().Add(&leftOver);
    Instance_DepthChangedList().Add(&leftOver);
    Instance_ActivationChangedList().Add(&leftOver);

    // Two turns: the game, then its exit game (the same file) in a relaunch.
    std::vector<std::string> relaunching = debug;
    relaunching.insert(relaunching.end(), {"-exit", game});
    const RunnerRun twice = RunGame(game, relaunching);
    ASSERT_FALSE(twice.ending.has_value()) << twice.ending->what();
    EXPECT_EQ(twice.exitCode, 0) << twice.log;
    EXPECT_EQ(FunctionTable_Count(), 0) << "the last turn gives the built-in table back";
    EXPECT_EQ(FunctionTable_Capacity(), 0);
    EXPECT_EQ(Code_Variable_FindGlobal(kMarkerGlobal), -1) << "the last turn forgets the game's variable names";
    EXPECT_LT(Code_Variable_Find(kMarkerGlobal, 3), 0);

    // A third turn in the same process.
    const RunnerRun third = RunGame(game, debug);
    ASSERT_FALSE(third.ending.has_value()) << third.ending->what();
    EXPECT_EQ(third.exitCode, 0) << third.log;

    ASSERT_EQ(g_turns.functionCounts.size(), 3u) << "three turns registered their built-ins";
    EXPECT_GT(g_turns.functionCounts[0], 0);
    EXPECT_EQ(g_turns.functionCounts[1], g_turns.functionCounts[0]) << "a relaunch registers every built-in once";
    EXPECT_EQ(g_turns.functionCounts[2], g_turns.functionCounts[0]);
    EXPECT_EQ(g_turns.deferredEntries, (std::vector<int>{0, 0, 0})) << "every turn starts with empty deferred lists";
}

}  // namespace
