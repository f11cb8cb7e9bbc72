// Extension packages through the real runner: a writer-made EXTN chunk whose
// package binds to the tests' own library ("zbext.dll", the "zbext.so" in the
// game's folder), its initialisation at game start, its finalisation at game
// end and calls of its functions by name from bytecode.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/extension_chunks.h"

namespace {

std::string LibraryBytes()
{
    std::ifstream in(ZB_TEST_LIBRARY, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ExtensionFunctionRecord PackageFunction(const std::string& name, uint32_t id, const std::string& external,
                                 std::vector<uint32_t> kinds = {}, uint32_t resultKind = 2)
{
    ExtensionFunctionRecord f;
    f.name = name;
    f.id = id;
    f.externalName = external;
    f.resultKind = resultKind;
    f.argumentKinds = std::move(kinds);
    return f;
}

// One package, one file "zbext.dll" with the given init and final names:
// Calls (id 1, the library's call counter), Mix (id 2: a real and a text,
// text result), Weigh (id 7: four reals), and ext_init and ext_final (ids 3
// and 4), which the file may name as its initialisation and finalisation.
ExtensionPackageRecord CallingPackage(const std::string& init, const std::string& final, const std::string& name = "")
{
    ExtensionFileRecord file;
    file.name = "zbext.dll";
    file.initFunction = init;
    file.finalFunction = final;
    file.functions = {PackageFunction("Calls", 1, "ext_calls"), PackageFunction("Mix", 2, "mrs_s", {2, 1}, 1),
                      PackageFunction("Weigh", 7, "mrrrr_r", {2, 2, 2, 2}), PackageFunction("ext_init", 3, "ext_init"),
                      PackageFunction("ext_final", 4, "ext_final")};
    ExtensionPackageRecord package;
    package.name = name;
    package.folder = "zbext";
    package.className = "zbext";
    package.files.push_back(std::move(file));
    return package;
}

// A game whose one instance calls the package's functions by name in its
// create event, then ends the game (or leaves that to a headless run).
std::vector<uint8_t> CallingGame(std::vector<ExtensionPackageRecord> packages, bool endGame)
{
    BytecodeGame game;
    game.AddChunks([packages](ContainerWriter& writer) { WriteExtnChunk(writer, packages); });
    BytecodeGame::Code& create = game.AddCode("gml_Object_oCaller_Create_0");
    create.Call("Calls", 0);
    PrintLabelled(create, "Calls=");
    create.PushText("20").PushInt(1).Call("Mix", 2);
    PrintLabelled(create, "Mix=");
    create.PushInt(4).PushInt(3).PushInt(2).PushInt(1).Call("Weigh", 4);
    PrintLabelled(create, "Weigh=");
    if (endGame) create.CallAndDrop("game_end", 0);
    const int object = game.AddObject("oCaller", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_calls"), object);
    return game.Build();
}

RunOptions Windowed(bool withLibrary)
{
    RunOptions options;
    options.headless = false;
    if (withLibrary) options.files.push_back({"zbext.so", LibraryBytes()});
    return options;
}

RunOptions WithLibraryHeadless()
{
    RunOptions options;
    options.files.push_back({"zbext.so", LibraryBytes()});
    return options;
}

TEST(ExtensionPackages, InitialisationRunsAtStartFinalisationAtEndAndCallsByNameReachTheLibrary)
{
    RunOptions options = Windowed(true);
    // The folder is removed when the run returns: the mark is written beside
    // the test's own files instead.
    const std::filesystem::path mark = std::filesystem::temp_directory_path() /
                                       ("zb_ext_final_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(mark);
    options.environment = {{"ZB_EXT_FINAL_FILE", mark.string()}};
    const RunResult run = RunRunner(CallingGame({CallingPackage("ext_init", "ext_final")}, true), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // ext_calls answers 100 per initialisation plus its own count.
    ExpectLogLines(run, {"Calls=101", "Mix=s=41", "Weigh=30"});
    EXPECT_EQ(ReadText(mark), "final after 1 initialisation(s) and 1 call(s)\n")
        << "the finalisation runs once at the game's end, after the initialisation and the call";
    std::filesystem::remove(mark);
}

TEST(ExtensionPackages, WithTheLibraryAbsentEveryCallAnswersZero)
{
    const RunResult run = RunRunner(CallingGame({CallingPackage("ext_init", "ext_final")}, true), Windowed(false));
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"Calls=0", "Mix=0", "Weigh=0"});
}

TEST(ExtensionPackages, AnInitialisationNameThatIsNeitherScriptNorFunctionStopsTheGameNamingIt)
{
    const RunResult run = RunRunner(CallingGame({CallingPackage("ext_nowhere", "")}, false), RunOptions{});
    EXPECT_NE(run.log.find("Could not locate initialization function ext_nowhere"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("Calls="), std::string::npos) << "no room starts\n" << run.Describe();
}

TEST(ExtensionPackages, APackageNamedZorbitTakesNoPart)
{
    // Its functions' names still resolve, but the calls go nowhere.
    const RunResult run = RunRunner(CallingGame({CallingPackage("ext_init", "", "Zorbit")}, true), WithLibraryHeadless());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"Calls=0", "Mix=0", "Weigh=0"});
}

}  // namespace
