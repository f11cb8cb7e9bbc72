// Turns of the runner on bytecode games with no compiled link: how a load
// that fails reaches the player (the "-output" log, the standard streams and
// the exit status of the runner executable), and what a turn gives back so
// that the next one starts as the first did.

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner/core/console.h"
#include "runner/script/function_table.h"
#include "runner/engine/main_loop.h"
#include "runner/engine/room_switch.h"
#include "runner/engine/runner_entry.h"
#include "runner/script/runtime_error.h"
#include "runner/script/variable_registry.h"
#include "runner/object/instance.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"

namespace {

using Code = BytecodeGame::Code;

constexpr const char* kMarkerGlobal = "lifecycle_marker";

// One room holding one instance whose create event sets a global and ends the
// game, so a turn ends by itself after its first frame. change may alter the
// game and add to the create event before that.
std::vector<uint8_t> LifecycleEndingGame(const std::function<void(BytecodeGame&, Code& create)>& change = nullptr)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oEnder_Create_0");
    if (change) change(game, create);
    create.PushInt(1).PopVar(kGlobal, kMarkerGlobal);
    create.CallAndDrop("game_end", 0);
    const int ender = game.AddObject("oEnder", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_only"), ender);
    return game.Build();
}

void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

TEST(RunnerLifecycle, AFailedLoadIsReportedInTheLogAndEndsWithExitCodeOne)
{
    std::vector<uint8_t> cut = LifecycleEndingGame();
    cut.push_back(0);  // the FORM size no longer matches
    std::vector<uint8_t> unknownChunk = LifecycleEndingGame();
    unknownChunk.insert(unknownChunk.end(), {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4});
    SetU32(unknownChunk, 4, static_cast<uint32_t>(unknownChunk.size() - 8));

    struct Case {
        const char* what;
        std::vector<uint8_t> container;  // empty: no game file at all
        // Texts of the log in this order; "@" stands for the game file's path.
        std::vector<std::string> inOrder;
        std::string stderrText;  // the report on standard error, "" for none
        std::vector<std::pair<std::string, std::string>> environment = {};
    };
    const Case cases[] = {
        {"a game file that does not exist",
         {},
         {"FAILED to load File @\n", "Unable to find game!!: @\n"},
         "Unable to find game!!: @\n"},
        {"a variable in VARI that nothing defines",
         LifecycleEndingGame([](BytecodeGame&, Code& c) { c.PushBuiltin("no_such_variable").PopVar(kSelf, "copy"); }),
         {"ERROR!!! :: ", "FATAL ERROR in\n", "Error on load\nUnable to find variable no_such_variable\n"},
         "Error on load\nUnable to find variable no_such_variable\n"},
        {"a function in FUNC that nothing defines",
         LifecycleEndingGame([](BytecodeGame&, Code& c) { c.CallAndDrop("no_such_function", 0); }),
         {"ERROR!!! :: Error on load\nUnable to find function no_such_function\n"},
         "Error on load\nUnable to find function no_such_function\n"},
        {"a container whose size field does not match its length",
         cut,
         {"ERROR!!! :: Malformed game data: the container at offset 0x4: the FORM header gives a size"},
         "Malformed game data: the container at offset 0x4: the FORM header gives a size"},
        {"a chunk the runner does not know",
         unknownChunk,
         {"ERROR!!! :: Failed to load the game: unknown chunk ZZZZ"},
         "Failed to load the game: unknown chunk ZZZZ"},
        {"a preparation step that fails: a constant whose name is not a name",
         LifecycleEndingGame([](BytecodeGame& game, Code&) { game.Options().constants.push_back({"not a name", "1"}); }),
         {"Constant name not a name  is not valid.\n", "Failed to define the constants.\n"},
         "Failed to define the constants.\n"},
        {"a room order whose first room does not exist",
         LifecycleEndingGame([](BytecodeGame& game, Code&) { game.Header().roomOrder = {7}; }),
         {"The game cannot start: the first room of its room order, 7, does not exist\n"},
         "The game cannot start: the first room of its room order, 7, does not exist\n"},
        {"a video driver that cannot make the main window",
         LifecycleEndingGame(),
         {"Cannot create the main window: "},
         "Cannot create the main window: ",
         {{"SDL_VIDEODRIVER", "no_such_driver"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.writeGame = !c.container.empty();
        options.environment = c.environment;
        const RunResult run = RunRunner(c.container, options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
        const std::string gameFile = (std::filesystem::path(run.folder) / options.gameFileName).string();
        const auto withPath = [&](std::string text) {
            for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + gameFile.size())) {
                text.replace(at, 1, gameFile);
            }
            return text;
        };
        size_t at = 0;
        for (const std::string& pattern : c.inOrder) {
            const std::string text = withPath(pattern);
            const size_t found = run.log.find(text, at);
            if (found == std::string::npos) {
                ADD_FAILURE() << "\"" << text << "\" after position " << at << " of the log\n" << run.Describe();
                break;
            }
            at = found + text.size();
        }
        if (!c.stderrText.empty()) {
            EXPECT_NE(run.err.find(withPath(c.stderrText)), std::string::npos) << run.Describe();
            EXPECT_NE(run.log.find(withPath(c.stderrText)), std::string::npos)
                << "the log keeps the process's last word too\n" << run.Describe();
        }
        EXPECT_EQ(run.log.find("Entering main loop"), std::string::npos) << "no frame runs\n" << run.Describe();
        EXPECT_EQ(run.log.find("minFPS"), std::string::npos) << "no frame rates without frames\n" << run.Describe();
    }
}

// With no game named and none beside the runner, a person is asked for one
// in the open-file dialog; a headless run asks nobody. Either way, with no
// answer (here the dialog cannot be shown: there is no display), the process
// ends with exit code 1 and says why.
TEST(RunnerLifecycle, WithoutAGameFileTheRunnerAsksForOneUnlessHeadless)
{
    struct Case {
        bool headless;
        std::string report;
    };
    const Case cases[] = {
        // Not headless and without a display, the runner first says so.
        {false, std::string(kNoDisplayNote) +
                    "No game file: give one with \"-game FILE\" or put \"data.win\" beside the runner (the open-file "
                    "dialog cannot be shown here)\n"},
        {true, "No game file: give one with \"-game FILE\" or put \"data.win\" beside the runner\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.headless ? "headless" : "not headless");
        RunOptions options;
        options.gameSwitch = false;
        options.writeGame = false;
        options.headless = c.headless;
        const RunResult run = RunRunner({}, options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
        EXPECT_EQ(run.err, c.report) << run.Describe();
        EXPECT_EQ(run.log.find("Unable to find game"), std::string::npos) << "nothing is looked for\n" << run.Describe();
    }
}

// A game started with "-exit" that fails (a built-in's argument error, an
// interpreter error, a fatal show_error, or simply game_end) only ends: the
// code goes on with the failed call's default result until its event
// returns (or, in an endless loop, until the quit the report asked for ends
// it), the runner then starts the game to return to, and the process ends
// with 0.
TEST(RunnerLifecycle, AGameWithAGameToReturnToThatFailsEndsAndTheOtherGameStarts)
{
    BytecodeGame returnTo;
    Code& greet = returnTo.AddCode("gml_Object_oBack_Create_0");
    greet.Print("B runs");
    greet.CallAndDrop("game_end", 0);
    returnTo.AddInstance(returnTo.AddRoom("rm_back"), returnTo.AddObject("oBack", {{ev_create, 0, greet.Index()}}));
    const std::vector<uint8_t> bBytes = returnTo.Build();
    const std::string b(bBytes.begin(), bBytes.end());

    struct Case {
        const char* what;
        std::function<void(Code&)> fail;
        const char* report;  // in the log, "" for none
        bool goesOn = true;  // the code after the failure runs
    };
    const Case cases[] = {
        {"sqrt of an array",
         [](Code& c) { c.PushInt(3).Call("array_create", 1).CallAndDrop("sqrt", 1); },
         "sqrt argument 1 incorrect type (array) expecting a Number"},
        {"the interpreter negating a string",
         [](Code& c) {
             c.PushText("text").Asm().Unary(OP_NEG, VM_TYPE_VARIABLE);
             c.Asm().Popz(VM_TYPE_VARIABLE);
         },
         "DoNeg :1: Execution Engine - Cannot operate on string type"},
        {"sqrt of an array over and over in an endless loop",
         [](Code& c) {
             const BytecodeBuilder::Label top = c.Asm().NewLabel();
             c.Asm().Bind(top);
             c.PushInt(3).Call("array_create", 1).CallAndDrop("sqrt", 1);
             c.Asm().Branch(OP_B, top);
         },
         "sqrt argument 1 incorrect type (array) expecting a Number", false},
        {"a fatal show_error", [](Code& c) { c.PushInt(1).PushText("stop").CallAndDrop("show_error", 2); }, "stop"},
        {"game_end", [](Code& c) { c.CallAndDrop("game_end", 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        Code& create = game.AddCode("gml_Object_oFailing_Create_0");
        create.Print("A runs");
        c.fail(create);
        create.Print("A goes on");
        game.AddInstance(game.AddRoom("rm_failing"), game.AddObject("oFailing", {{ev_create, 0, create.Index()}}));
        RunOptions options;
        options.arguments = {"-exit", "b.win"};
        options.files = {{"b.win", b}};
        const RunResult run = RunRunner(game.Build(), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"A runs", "B runs"});
        EXPECT_EQ(FindLine(run.log, "A goes on") != std::string::npos, c.goesOn) << run.Describe();
        if (c.report[0] != '\0') {
            EXPECT_NE(run.log.find(c.report), std::string::npos) << run.Describe();
        }
    }
}

// A headless game that crashes (here it aborts, as a failed check or an
// unhandled C++ exception makes it do) leaves the crash report in the log as
// well as on standard output.
TEST(RunnerLifecycle, AHeadlessCrashIsReportedInTheLogAndEndsWithExitCodeOne)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oForever_Create_0");
    create.Print("running");
    game.AddInstance(game.AddRoom("rm_only"), game.AddObject("oForever", {{ev_create, 0, create.Index()}}));
    RunOptions options;
    options.signalAtLine = "running";
    options.signal = SIGABRT;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << "the crash handler ends the process itself\n" << run.Describe();
    EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
    const std::string report = "Exception detected during headless!\nCVL stack frame is!\n";
    EXPECT_NE(run.log.find(report), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("Exception happened code=00000006 address=0x"), std::string::npos) << run.Describe();
    EXPECT_NE(run.out.find(report), std::string::npos) << "standard output keeps it\n" << run.Describe();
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

// The size of the built-in table cannot be seen from outside the process, so
// these turns run in this one, through the runner's entry, as the executable
// runs them.
TEST(RunnerLifecycle, EveryTurnStartsWithTheSameBuiltInsAndNothingLeftOfTheLastGame)
{
    TempFolder folder("zb_lifecycle");
    const std::string game = (folder.Path() / "game.win").string();
    {
        const std::vector<uint8_t> bytes = LifecycleEndingGame();
        std::ofstream out(game, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::vector<std::string> command = {"runner", "-headless", "-game", game,
                                              "-output", (folder.Path() / "log.txt").string(),
                                              // The start-up lines reach the consoles' capture only with a debug output.
                                              "-debugoutput", (folder.Path() / "debug.txt").string()};
    g_turns = TurnRecord{};
    RuntimeError_ClearAbort();
    Console_SetDebuggerCapture(RecordTurn);

    // Entries a game left behind on the deferred instance lists.
    CInstance leftOver(0.0f, 0.0f, 0, 0, false);
    Instance_ObjectChangedList().Add(&leftOver);
    Instance_DepthChangedList().Add(&leftOver);
    Instance_ActivationChangedList().Add(&leftOver);

    // Two turns: the game, then its exit game (the same file) in a relaunch.
    std::vector<std::string> relaunching = command;
    relaunching.insert(relaunching.end(), {"-exit", game});
    EXPECT_EQ(Runner_Main(relaunching, {}), 0);
    EXPECT_EQ(FunctionTable_Count(), 0) << "the last turn gives the built-in table back";
    EXPECT_EQ(FunctionTable_Capacity(), 0);
    EXPECT_EQ(Code_Variable_FindGlobal(kMarkerGlobal), -1) << "the last turn forgets the game's variable names";
    EXPECT_LT(Code_Variable_Find(kMarkerGlobal, 3), 0);
    // A third turn in the same process.
    EXPECT_EQ(Runner_Main(command, {}), 0);
    Console_SetDebuggerCapture(nullptr);

    ASSERT_EQ(g_turns.functionCounts.size(), 3u) << "three turns registered their built-ins";
    EXPECT_GT(g_turns.functionCounts[0], 0);
    EXPECT_EQ(g_turns.functionCounts[1], g_turns.functionCounts[0]) << "a relaunch registers every built-in once";
    EXPECT_EQ(g_turns.functionCounts[2], g_turns.functionCounts[0]);
    EXPECT_EQ(g_turns.deferredEntries, (std::vector<int>{0, 0, 0})) << "every turn starts with empty deferred lists";
}

// A persistent instance still alive when its game ends is carried as at a
// room change; the turn's end frees the objects, so the copies must go with
// them and not wait for the next turn's start (which would delete them
// through objects already freed).
TEST(RunnerLifecycle, PersistentInstancesAliveAtATurnsEndLeaveWithTheirGame)
{
    TempFolder folder("zb_lifecycle_persistent");
    const std::string game = (folder.Path() / "game.win").string();
    {
        BytecodeGame built;
        Code& create = built.AddCode("gml_Object_oKeeper_Create_0");
        create.CallAndDrop("game_end", 0);
        const int keeper = built.AddObject("oKeeper", {{ev_create, 0, create.Index()}});
        built.Object(keeper).persistent = true;
        built.AddInstance(built.AddRoom("rm_only"), keeper);
        const std::vector<uint8_t> bytes = built.Build();
        std::ofstream out(game, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    RuntimeError_ClearAbort();
    // The game, then the same file again as its exit game: the second turn's
    // start meets whatever the first turn's end left.
    EXPECT_EQ(Runner_Main({"runner", "-headless", "-game", game, "-exit", game}, {}), 0);
    EXPECT_EQ(Room_CarriedCount(), 0) << "the last turn's end deletes the copies it carried";
}

}  // namespace
