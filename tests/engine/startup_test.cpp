#include "runner/engine/startup.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <unistd.h>
#include <sstream>

#include "platform/events.h"
#include "platform/headless.h"
#include "runner/asset/script_table.h"
#include "runner/core/command_line.h"
#include "runner/core/mapped_file.h"
#include "runner/core/message_pump.h"
#include "runner/engine/container_loader.h"
#include "runner/engine/main_loop.h"
#include "runner/engine/room_switch.h"
#include "runner/engine/runner_entry.h"
#include "runner/object/compiled_game_link.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/constants.h"
#include "runner/object/variable_access.h"
#include "runner/room/room_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_array.h"
#include "runner/script/value.h"
#include "runner/script/variable_registry.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/runner_harness.h"
#include "tests/support/temp_world.h"
#include "tools/container_writer/code_chunks.h"
#include "tools/container_writer/container_writer.h"
#include "tools/container_writer/gen8_chunk.h"
#include "tools/container_writer/option_chunks.h"
#include "tools/container_writer/placeholder_container.h"
#include "tools/container_writer/room_chunks.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A game of one room whose one instance ends the game in its first step, so
// a run of the start-up sequence returns; it has the given constants (the
// options' own come first).
std::vector<uint8_t> EndingGame(const std::vector<OptionConstant>& constants = {})
{
    BytecodeGame game;
    game.Header().fileName = game.Header().gameName = game.Header().displayName = "Zorbit";
    game.Options().constants.insert(game.Options().constants.end(), constants.begin(), constants.end());
    BytecodeGame::Code& step = game.AddCode("gml_Object_oEnder_Step_0");
    step.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("room_placeholder"), game.AddObject("oEnder", {{ev_step, 0, step.Index()}}));
    return game.Build();
}

TEST(Startup, TheLogLinesComeInTheirOrderAndTheRunEndsWithZero)
{
    TempFolder folder("zb_startup");
    const auto game = folder.Path() / "game.win";
    const auto log = folder.Path() / "log.txt";
    WriteFile(game, EndingGame());
    const int code = Runner_Main({"runner", "-headless", "-game", game.string(), "-output", log.string(),
                                  "-debugoutput", (folder.Path() / "debug.txt").string()},
                                 {});
    EXPECT_EQ(code, 0) << "a game that ends normally exits with 0";

    const std::string text = ReadText(log);
    const std::string workingDirectory = "####!!!!$$$$$$ pwd - " + folder.Path().string() + "/\n";
    const char* expected[] = {
        "Create Error Form\n",
        "*     Zorbit Runner v1.0(999)[r32908]    *\n",
        workingDirectory.c_str(),  // the game file's folder, once it is known
        "RunnerLoadGame: ",
        "Get Resolution\n",
        "Create Window\n",
        "Init Graphics\n",
        "GR_D3D_Init()\n",
        "Background_InitTextures()\n",
        "Sprite_InitTextures()\n",
        "Font_InitTextures()\n",
        "IO Init\n",
        "Process Messages\n",
        "Splash!\n",
        "Start Frame\n",
        "Part Create Textures\n",
        "Debug Init Remote Interface\n",
        "VM Init\n",
        "Create Score Form\n",
        "Create Load Form\n",
        "Do The Work\n",
        "LoadGameData()",
        "PrepareGame()\n",
        "Extension_Prepare() \n",
        "Code_Constant_Prepare() \n",
        "Script_Prepare() \n",
        "TimeLine_Prepare() \n",
        "Object_Prepare() \n",
        "Room_Prepare() \n",
        "Sound_Prepare() \n",
        "InitGraphics() \n",
        "Finished PrepareGame() \n",
        "Run_Start\n",
        "**********************************.\nEntering main loop.\n**********************************.\n",
    };
    size_t at = 0;
    for (const char* line : expected) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "start-up line \"" << line << "\" after position " << at << " in:\n" << text;
        at = found + 1;
    }
}

TEST(Startup, TheConstantsAreThereWhileTheGameRunsAndAreEnteredOncePerTurn)
{
    const std::vector<uint8_t> game = EndingGame({{"MAX_VIDAS", "3"}});
    int firstTurn = 0;
    {
        RunnerHarness harness;
        const LoadResult loaded = harness.Load(game, {"-headless"});
        ASSERT_TRUE(loaded.ok) << loaded.message;
        ASSERT_TRUE(g_Running) << "the game is running";
        const RValue* white = Code_Constant_Find("c_white");
        ASSERT_NE(white, nullptr) << "c_white is a constant once the runner has started";
        EXPECT_EQ(white->val, 16777215) << "c_white is white";
        EXPECT_NE(Code_Constant_Find("VK_ENTER"), nullptr) << "constants are found ignoring case";
        EXPECT_NE(Code_Constant_Find("MAX_VIDAS"), nullptr) << "the game's own constant MAX_VIDAS is defined while the game is prepared";
        firstTurn = Code_Constant_Count();
        harness.Step(1);
        EXPECT_FALSE(g_Running) << "the game ended itself";
    }
    EXPECT_EQ(Code_Constant_Count(), 0) << "shutdown empties the constant table";

    RunnerHarness harness;
    ASSERT_TRUE(harness.Load(game, {"-headless"}).ok);
    EXPECT_EQ(Code_Constant_Count(), firstTurn) << "a second run enters the constants again, not a second copy beside the first";
}

void HostQuitHandler(int) {}

// The handlers SIGTERM and SIGINT have now.
std::pair<void (*)(int), void (*)(int)> QuitHandlers()
{
    struct sigaction term {}, interrupt {};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    return {term.sa_handler, interrupt.sa_handler};
}

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The handler of each crash signal now (the union's one pointer, whichever
// form it has).
std::vector<void (*)(int)> CrashHandlers()
{
    std::vector<void (*)(int)> handlers;
    for (const int signal : kCrashSignals) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        handlers.push_back(action.sa_handler);
    }
    return handlers;
}

// A program that runs the game in-process (as a test program does) ends on
// SIGTERM and SIGINT as before once the run is over, however it ended, and
// a crash in it is reported by its own handlers again: the runner takes them
// only for the run, and SDL never does.
TEST(Startup, ARunGivesTheQuitSignalsTheHandlersTheyHadBefore)
{
    struct sigaction term {}, interrupt {};
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, HostQuitHandler);
    const std::pair<void (*)(int), void (*)(int)> host{SIG_DFL, HostQuitHandler};
    // Two crash signals unhandled, which a headless run takes, one with the
    // host's handler, which the run keeps; the others as the program has them
    // (a sanitizer's or none).
    struct sigaction crashes[std::size(kCrashSignals)] {};
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], nullptr, &crashes[i]);
    std::signal(SIGILL, SIG_DFL);
    std::signal(SIGABRT, SIG_DFL);
    std::signal(SIGFPE, HostQuitHandler);
    const std::vector<void (*)(int)> hostCrashes = CrashHandlers();

    TempFolder folder("zb_startup");
    const auto game = folder.Path() / "game.win";
    WriteFile(game, EndingGame());
    EXPECT_EQ(Runner_Main({"runner", "-headless", "-game", game.string()}, {}), 0);
    EXPECT_EQ(QuitHandlers(), host) << "after a game that ended itself";
    EXPECT_EQ(CrashHandlers(), hostCrashes) << "after a game that ended itself";

    EndingErrorCapture capture;
    EXPECT_TRUE(capture.Run([] { Runner_Main({"runner", "-headless", "-game", "/no/such/folder/game.win"}, {}); }));
    EXPECT_EQ(QuitHandlers(), host) << "after a start-up that ended with an error";
    EXPECT_EQ(CrashHandlers(), hostCrashes) << "after a start-up that ended with an error";

    {
        // A turn started without the runner's entry, as the game's tests do.
        RunnerHarness harness;
        ASSERT_TRUE(harness.Load(EndingGame(), {"-headless"}).ok);
        EXPECT_EQ(QuitHandlers(), host) << "while a game runs in a host that did not ask for them";
        const std::vector<void (*)(int)> running = CrashHandlers();
        EXPECT_NE(running[3], SIG_DFL) << "a headless run reports an illegal instruction itself";
        EXPECT_NE(running[4], SIG_DFL) << "and an abort";
        EXPECT_EQ(running[3], running[4]) << "with the one crash handler";
        EXPECT_EQ(running[2], HostQuitHandler) << "a handler the host had is kept";
    }
    EXPECT_EQ(CrashHandlers(), hostCrashes) << "after the harness ended its turn";
    {
        // A start-up that ends with an error, in the harness: its turn's end
        // still gives them back.
        RunnerHarness harness;
        EXPECT_FALSE(harness.Load({1, 2, 3, 4}, {"-headless"}).ok) << "four bytes are no game";
    }
    EXPECT_EQ(CrashHandlers(), hostCrashes) << "after a harness whose start-up failed";

    // Installed twice, the first handlers are the ones given back.
    Runner_InstallQuitSignals();
    EXPECT_NE(QuitHandlers(), host) << "the runner takes them while it runs";
    Runner_InstallQuitSignals();
    Runner_RestoreQuitSignals();
    EXPECT_EQ(QuitHandlers(), host);

    sigaction(SIGTERM, &term, nullptr);
    sigaction(SIGINT, &interrupt, nullptr);
    for (size_t i = 0; i < std::size(kCrashSignals); ++i) sigaction(kCrashSignals[i], &crashes[i], nullptr);
}

TEST(Startup, AGameConstantWithAnInvalidNameStopsTheStartUp)
{
    TempFolder folder("zb_startup");
    const auto game = folder.Path() / "game.win";
    const auto debug = folder.Path() / "debug.txt";
    WriteFile(game, EndingGame({{"2vidas", "3"}}));
    EXPECT_EQ(Runner_Main({"runner", "-headless", "-game", game.string(), "-debugoutput", debug.string()}, {}), 1)
        << "a constant named 2vidas cannot be defined, so the game does not start";
    EXPECT_NE(ReadText(debug).find("Failed to define the constants."), std::string::npos) << ReadText(debug);
}

TEST(Startup, AMissingGameFileEndsWithOneAndSaysWhy)
{
    EndingErrorCapture capture;
    auto ending = capture.Run([] { Runner_Main({"runner", "-headless", "-game", "/no/such/folder/game.win"}, {}); });
    ASSERT_TRUE(ending.has_value()) << "start-up must end the process";
    EXPECT_EQ(ending->exitCode, 1);
    EXPECT_NE(std::string(ending->what()).find("/no/such/folder/game.win"), std::string::npos)
        << "the message names the file: " << ending->what();
}

TEST(Startup, AGameThatFailsToLoadExitsNonZero)
{
    TempFolder folder("zb_startup");
    std::vector<uint8_t> bytes = BuildPlaceholderContainer("Zorbit");
    // An unknown chunk after the known ones: the chunk walk refuses the game.
    const uint8_t chunk[] = {'Z', 'Z', 'Z', 'Z', 4, 0, 0, 0, 1, 2, 3, 4};
    bytes.insert(bytes.end(), std::begin(chunk), std::end(chunk));
    const uint32_t size = static_cast<uint32_t>(bytes.size() - 8);
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    const auto game = folder.Path() / "broken.win";
    WriteFile(game, bytes);
    EXPECT_EQ(Runner_Main({"runner", "-headless", "-game", game.string()}, {}), 1)
        << "a start-up that stops at a failing step is a failure";
    EXPECT_FALSE(g_Running) << "the main loop never ran";
}

TEST(Startup, ARelaunchPassesAnArgumentVectorAndContinues)
{
    RunnerProcessState& process = Runner_Process();
    process.nextGame = "/games/child \"one\".win";
    process.nextExitGame = "/games/parent.win";
    process.nextSaveFolder = "ParentSaves";
    Runner_BuildRelaunchCommandLine();
    ASSERT_GE(process.relaunchArguments.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(process.relaunchArguments.begin() + 1, process.relaunchArguments.end()),
              (std::vector<std::string>{"-game", "/games/child \"one\".win", "-exit", "/games/parent.win"}))
        << "a name with quotes and blanks stays one argument";
    EXPECT_TRUE(process.restart);
    EXPECT_TRUE(process.continueMode);
    EXPECT_FALSE(process.nextGame.has_value()) << "the next game is consumed";
    EXPECT_EQ(process.saveFolder, std::optional<std::string>("ParentSaves")) << "the child saves in the folder it was given";

    // The child ends: back to the exit game, which computes its own save folder.
    Runner_Switches().exitGame = "/games/parent.win";
    Runner_BuildRelaunchCommandLine();
    EXPECT_EQ(process.relaunchArguments.back(), "/games/parent.win");
    EXPECT_FALSE(process.continueMode);
    EXPECT_FALSE(process.saveFolder.has_value());
    EXPECT_TRUE(Runner_Switches().exitGame.empty()) << "the exit game is consumed";
}

TEST(Startup, AtFilesMoveOnlyInsideTheFolder)
{
    TempFolder folder("zb_atmoves");
    const auto& root = folder.Path();
    auto touch = [&](const std::string& name) { std::ofstream(root / name) << name; };
    touch("sounds@jump.wav");
    touch("a@b@c.txt");
    touch("..@escape.txt");
    touch("empty@@part.txt");
    touch(".hidden@x.txt");
    touch("readonly@x.txt");
    std::filesystem::permissions(root / "readonly@x.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    std::filesystem::create_directory(root / "dir@x");

    EXPECT_EQ(Runner_MoveAtFiles(root), 2);
    EXPECT_TRUE(std::filesystem::exists(root / "sounds" / "jump.wav"));
    EXPECT_TRUE(std::filesystem::exists(root / "a" / "b" / "c.txt")) << "two '@'s make two folders";
    EXPECT_TRUE(std::filesystem::exists(root / "..@escape.txt")) << "a \"..\" part never leaves the folder";
    EXPECT_FALSE(std::filesystem::exists(root.parent_path() / "escape.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / "empty@@part.txt"));
    EXPECT_TRUE(std::filesystem::exists(root / ".hidden@x.txt")) << "hidden files stay";
    EXPECT_TRUE(std::filesystem::exists(root / "readonly@x.txt")) << "read-only files stay";
    EXPECT_TRUE(std::filesystem::is_directory(root / "dir@x")) << "folders stay";
    std::filesystem::permissions(root / "readonly@x.txt", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST(Startup, AtFilesNeverMoveThroughALinkLeadingOutOfTheFolder)
{
    namespace fs = std::filesystem;
    TempFolder top("zb_atlinks");
    const fs::path game = top.Path() / "game";
    fs::create_directories(game / "real");
    fs::create_directories(top.Path() / "outside");
    fs::create_directories(top.Path() / "game2");  // shares the folder's text as a prefix
    fs::create_directory_symlink(top.Path() / "outside", game / "out");
    fs::create_directory_symlink(top.Path() / "game2", game / "sibling");
    fs::create_directory_symlink(game / "real", game / "alias");
    for (const char* name : {"out@f.txt", "out@deep@f.txt", "sibling@f.txt", "alias@f.txt", "real@out@f.txt"}) {
        std::ofstream(game / name) << name;
    }
    fs::create_directory_symlink(top.Path() / "outside", game / "real" / "out");

    EXPECT_EQ(Runner_MoveAtFiles(game), 1);
    EXPECT_TRUE(fs::exists(game / "real" / "f.txt")) << "a link that stays inside the folder is followed";
    EXPECT_TRUE(fs::is_empty(top.Path() / "outside")) << "nothing is moved or made through a link out of the folder";
    EXPECT_TRUE(fs::is_empty(top.Path() / "game2")) << "a folder sharing the text prefix is still outside";
    for (const char* name : {"out@f.txt", "out@deep@f.txt", "sibling@f.txt", "real@out@f.txt"}) {
        EXPECT_TRUE(fs::exists(game / name)) << name << " stays where it was";
    }
}

// The report of a crash: a frame chain as running code leaves it, then a
// fault. A sanitizer's own handler is put aside so that the runner's runs.
void CrashWithFrames(int signal, const char* innerName)
{
    dup2(2, 1);  // the report goes to standard output; show it to the death test
    std::signal(signal, SIG_DFL);
    Runner_InstallHeadlessCrashHandlers();
    StackTraceScope outer("gml_Object_oPlayer_Step_0", 12);
    StackTraceScope inner(innerName, -1);
    std::raise(signal);
}

TEST(StartupDeathTest, AHeadlessCrashIsReportedAndExitsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CrashWithFrames(SIGSEGV, "gml_Script_scr_hit"), ::testing::ExitedWithCode(1),
                "Exception detected during headless!\nCVL stack frame is!\n"
                "called from - gml_Script_scr_hit\ncalled from - gml_Object_oPlayer_Step_0 \\(line 12\\)\n"
                "Exception happened code=0000000b address=0x");
    EXPECT_EXIT(CrashWithFrames(SIGABRT, "gml_Script_scr_hit"), ::testing::ExitedWithCode(1), "code=00000006");
    // A frame whose name points nowhere faults again inside the handler: the
    // process still ends with the crash's code, not killed by the signal.
    EXPECT_EXIT(CrashWithFrames(SIGSEGV, reinterpret_cast<const char*>(uintptr_t{16})), ::testing::ExitedWithCode(1),
                "called from - ");
}

// ---- a game file cut short after the load ----------------------------------

constexpr const char* CUT_SHORT = "Failed to load the game: the game file was cut short while it was read";

// A game whose global initialisation sets global.iniciado, with a filler of a
// few pages ahead of its code (a file cut after its first page loses the code
// table and entries) and its strings last.
std::vector<uint8_t> InitialisingGame()
{
    BytecodeGame game;
    game.Header().fileName = game.Header().gameName = game.Header().displayName = "Zorbit";
    BytecodeGame::Code& init = game.AddCode("gml_GlobalScript_iniciar");
    init.PushInt(1).PopVar(kGlobal, "iniciado");
    const uint32_t initIndex = static_cast<uint32_t>(init.Index());
    game.AddChunks([initIndex](ContainerWriter& writer) {
        WriteGlobChunk(writer, std::span<const uint32_t>(&initIndex, 1));
        writer.BeginChunk("DAFL");
        writer.PutZeros(4 * 4096);
        writer.EndChunk();
    });
    BytecodeGame::Code& script = game.AddCode("gml_Script_scr_pontos");
    script.PushInt(10).Ret();
    game.AddScript("scr_pontos", script.Index());
    game.AddInstance(game.AddRoom("rm_inicio"), game.AddObject("oNada"));
    return game.Build();
}

// The game file loaded as start-up loads it (header pass and chunk walk, the
// file mapped), up to the preparation; the turn's shutdown when it goes,
// with what a fatal report leaves behind.
class LoadedGameFile {
public:
    explicit LoadedGameFile(const std::filesystem::path& game)
    {
        Platform_SetHeadless(true);
        Code_Constant_Init();
        Variable_BuiltIn_Init();
        GameLaunch launch;
        launch.gameFile = game.string();
        LoadResult loaded = RunnerLoadGame(launch);
        if (loaded.ok) loaded = LoadGameData();
        EXPECT_TRUE(loaded.ok) << loaded.message;
        EXPECT_TRUE(GameData_Get().container.IsMapped()) << "the game file is mapped";
        Room_LoadOrder(GameData_Get().header);
    }
    ~LoadedGameFile()
    {
        Runner_FreeGame();
        Platform_PumpEvents();
        RuntimeError_ClearAbort();
        error_last.clear();
        g_PendingRoom = ROOM_PENDING_NONE;
        Platform_SetHeadless(false);
    }
    LoadedGameFile(const LoadedGameFile&) = delete;
    LoadedGameFile& operator=(const LoadedGameFile&) = delete;

    // Whether the global initialisation ran.
    static bool Initialised()
    {
        const int slot = Code_Variable_FindGlobal("iniciado");
        RValue value = RValue_MakeKind(KIND_UNDEFINED);
        const bool ran = slot >= 0 && Variable_GetGlobal(slot + 100000, ARRAY_INDEX_NONE, &value) &&
                         RValue_Kind(value) == KIND_NUMBER && value.val == 1.0;
        RValue_Release(&value);
        return ran;
    }
};

// Another program shortens the game file after the load and before the
// preparation, which reads the mapping (code entries, the code of the global
// initialisation): start-up stops with the load's message instead of the
// process ending on SIGBUS, and nothing of the cut file runs. A cut inside
// the last page faults nowhere (the page reads zeros past the new end), yet
// is found all the same.
TEST(Startup, AGameFileCutShortBeforeThePreparationStopsTheStartUpInsteadOfEndingTheProcess)
{
    const std::vector<uint8_t> bytes = InitialisingGame();
    ASSERT_GT(bytes.size(), 4 * 4096u) << "the game spans several pages";
    struct Case {
        const char* name;
        std::optional<uintmax_t> keep;  // none: the file stays whole
    };
    const Case cases[] = {
        {"left whole", std::nullopt},
        {"emptied", 0},
        {"cut after its first page", 4096},
        {"short of its last 4 bytes", bytes.size() - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("zb_cut");
        const auto game = folder.Path() / "game.win";
        WriteFile(game, bytes);
        const LoadedGameFile loaded(game);
        if (c.keep) std::filesystem::resize_file(game, *c.keep);
        const bool prepared = PrepareGame();
        if (!c.keep) {
            EXPECT_TRUE(prepared) << error_last;
            EXPECT_TRUE(LoadedGameFile::Initialised()) << "the global initialisation of a whole file runs";
            continue;
        }
        EXPECT_FALSE(prepared) << "a game file cut short must not be prepared";
        EXPECT_EQ(error_last, CUT_SHORT);
        EXPECT_FALSE(LoadedGameFile::Initialised()) << "no code of a file cut short runs";
    }
}

// A shortening found while the preparation runs (its guard lives) keeps the
// global initialisation from running, even when the initialisation's own
// code is still whole: the interpreter runs only the code the load verified.
TEST(Startup, TheGlobalInitialisationDoesNotRunOnceTheGameFileIsFoundCutShort)
{
    const std::vector<uint8_t> bytes = InitialisingGame();
    TempFolder folder("zb_cut");
    const auto game = folder.Path() / "game.win";
    WriteFile(game, bytes);
    const LoadedGameFile loaded(game);
    std::filesystem::resize_file(game, bytes.size() - 4);
    {
        const MappedFileGuard guard(GameData_Get().container);
        EXPECT_FALSE(Script_Prepare()) << "the scripts of a file cut short are not prepared";
    }
    EXPECT_FALSE(LoadedGameFile::Initialised()) << "the code of the global initialisation was whole, but must not run";
}

void KeptHandler(int) {}

TEST(Startup, AHandlerInstalledBeforeTheHeadlessOnesIsKept)
{
    struct sigaction previous {};
    sigaction(SIGBUS, nullptr, &previous);
    std::signal(SIGBUS, KeptHandler);
    std::signal(SIGFPE, SIG_DFL);
    Runner_InstallHeadlessCrashHandlers();
    struct sigaction bus {}, fpe {};
    sigaction(SIGBUS, nullptr, &bus);
    sigaction(SIGFPE, nullptr, &fpe);
    EXPECT_EQ(bus.sa_handler, KeptHandler) << "a sanitizer's handler stays";
    EXPECT_NE(fpe.sa_handler, SIG_DFL) << "an unhandled signal gets the headless handler";
    Runner_InstallHeadlessCrashHandlers();
    Runner_RestoreHeadlessCrashHandlers();
    sigaction(SIGBUS, nullptr, &bus);
    sigaction(SIGFPE, nullptr, &fpe);
    EXPECT_EQ(bus.sa_handler, KeptHandler) << "the kept handler is not touched when the others are given back";
    EXPECT_EQ(fpe.sa_handler, SIG_DFL) << "installed twice, the handler before the first is the one given back";
    sigaction(SIGBUS, &previous, nullptr);
}

}  // namespace
