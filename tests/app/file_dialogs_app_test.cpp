// The file dialogs in the running runner: a game asks for a file to open
// and one to save, the desktop's chooser answers (the portal on a session
// bus of the test's own, or a stand-in zenity), and the game reads and
// writes the chosen files outside its own folders, where a path nobody
// chose stays refused. The runner started with no game asks the same way.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tests/support/fake_file_chooser.h"
#include "tests/support/script_calls.h"

namespace {

using S = Script;

// Builds small bytecode games, runs them in the runner against a scripted file chooser, and checks
// the game's log, the chooser's requests and the files left on disk. The fixture gives a test a
// new folder outside the game's own, holding level.txt. AskingGame opens and saves through dialogs
// there, and ExpectChosenFilesUsed checks the outcome the portal and zenity tests share; those two
// differ only in who answers. A chooser must be in place before RunRunner starts, because the
// games ask in their create event and end themselves there.
std::string ReadChosenFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileDialogsApp : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/zb_outside_XXXXXX";
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with an
        // empty folder name.
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_outside = folder;
        // The temporary stream closes at the end of the statement, so the line is on disk before a
        // runner starts.
        std::ofstream(m_outside + "/level.txt") << "from the player\n";
    }
    void TearDown() override
    {
        std::error_code error;
        // The overload taking an error code does not throw, so a failed cleanup does not fail the
        // test.
        std::filesystem::remove_all(m_outside, error);
    }

    // Opens, reads a line, saves, writes a line, then tries a path nobody chose.
    std::vector<uint8_t> AskingGame()
    {
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oAsk_Create_0");
        Script s(create);
        s.Keep("opened", "get_open_filename_ext",
               {S::T("Levels|*.txt|All|*"), S::T("level.txt"), S::T(m_outside), S::T("Pick a level")});
        create.Print("opened:").PushVar(kGlobal, "opened").PrintTop();
        s.Keep("reader", "file_text_open_read", {S::G("opened")});
        s.Print("file_text_read_string", {S::G("reader")});
        s.Do("file_text_close", {S::G("reader")});
        s.Keep("saved", "get_save_filename_ext",
               {S::T("Saves|*.sav"), S::T("slot.sav"), S::T(m_outside), S::T("Save the game")});
        create.Print("saved:").PushVar(kGlobal, "saved").PrintTop();
        // The loop runs while the game is built, so the bytecode holds two copies of the write
        // steps: one for the path the save dialog returned, one for a path set by hand.
        for (const char* global : {"saved", "unchosen"}) {
            // This path is in the same folder as the chosen files, so permission given to the
            // whole folder instead of the chosen file would show up as a written file.
            if (std::string(global) == "unchosen") create.PushText(m_outside + "/unchosen.txt").PopVar(kGlobal, global);
            s.Keep("writer", "file_text_open_write", {S::G(global)});
            // After the refused open, the write and the close are still called, and the game must
            // get past them to game_end with exit code 0.
            s.Do("file_text_write_string", {S::G("writer"), S::T("written by the game")});
            s.Do("file_text_close", {S::G("writer")});
        }
        create.CallAndDrop("game_end", 0);
        game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oAsk", {{ev_create, 0, create.Index()}}));
        return game.Build();
    }

    // The ASSERT here returns from this helper only; the calling test carries on with its own
    // checks.
    void ExpectChosenFilesUsed(const RunResult& run)
    {
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        // The path and the first line of the file are matched as neighbouring lines, which proves
        // both what the dialog returned and that the game could read it.
        EXPECT_TRUE(LinesFollow(run.log, "opened:", m_outside + "/level.txt\nfrom the player")) << run.Describe();
        // The chosen name had no extension: the filter's is added.
        EXPECT_TRUE(LinesFollow(run.log, "saved:", m_outside + "/slot2.sav")) << run.Describe();
        EXPECT_EQ(ReadChosenFile(m_outside + "/slot2.sav"), "written by the game");
        // Existence is checked, not content: a refused open must not even leave an empty file.
        EXPECT_FALSE(std::filesystem::exists(m_outside + "/unchosen.txt")) << "a path nobody chose is refused";
        // Only the refused write says so on the debug console; finding the
        // chosen file to read is no refusal.
        EXPECT_EQ(CountWholeLines(run.out, "Error! not allowing save with filename '" + m_outside + "/unchosen.txt'"), 1)
            << run.Describe();
        EXPECT_EQ(run.out.find("not allowing save with filename '" + m_outside + "/level.txt'"), std::string::npos)
            << run.Describe();
    }

    std::string m_outside;
};

TEST_F(FileDialogsApp, ThePortalsChoicesAreReturnedAndTheGameReadsAndWritesThereAlone)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Started()) << "dbus-daemon (Debian package dbus) is needed";
    // The save answer slot2 differs from the suggested slot.sav, so a runner that returned its own
    // suggestion would fail. The bus is declared first and so outlives the chooser that is
    // connected to it.
    FakeFileChooser chooser(bus.Address(), m_outside + "/level.txt", m_outside + "/slot2");
    ASSERT_TRUE(chooser.Ready());
    RunOptions options;
    options.headless = false;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}, {"DISPLAY", ""}};
    ExpectChosenFilesUsed(RunRunner(AskingGame(), options));

    const std::vector<FakeFileChooser::Request> requests = chooser.Requests();
    // Fatal, because the checks below index both requests.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "OpenFile");
    EXPECT_EQ(requests[0].title, "Pick a level");
    // The game's "Levels|*.txt|All|*" is read as pairs of name and pattern, giving two filters.
    EXPECT_EQ(requests[0].filters, "[('Levels', [(0, '*.txt')]), ('All', [(0, '*')])]");
    EXPECT_EQ(requests[0].currentFolder, m_outside);
    EXPECT_EQ(requests[1].method, "SaveFile");
    EXPECT_EQ(requests[1].title, "Save the game");
    EXPECT_EQ(requests[1].currentFolder, m_outside);
    EXPECT_EQ(requests[1].currentName, "slot.sav");
}

TEST_F(FileDialogsApp, WithoutAPortalAZenityOnThePathChoosesTheFiles)
{
    const std::string zenity = m_outside + "/bin/zenity";
    // Opening a stream creates a file but no folder, so bin has to exist first.
    std::filesystem::create_directory(m_outside + "/bin");
    // The script appends its arguments as one line per call, then prints slot2 when --save is
    // among them and level.txt otherwise.
    std::ofstream(zenity) << "#!/bin/sh\necho \"$@\" >> '" << m_outside << "/zenity.args'\n"
                          << "case \"$*\" in *--save*) echo '" << m_outside << "/slot2' ;; *) echo '" << m_outside
                          << "/level.txt' ;; esac\n";
    // The stream creates the file without execute permission, which a program found through PATH
    // needs.
    chmod(zenity.c_str(), 0755);
    RunOptions options;
    options.headless = false;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", ""}, {"DISPLAY", ":99"},
                           {"PATH", m_outside + "/bin:/usr/bin:/bin"}};
    ExpectChosenFilesUsed(RunRunner(AskingGame(), options));
    // The whole file is compared, so a third call or a changed argument order fails too.
    EXPECT_EQ(ReadChosenFile(m_outside + "/zenity.args"),
              "--file-selection --title=Pick a level --filename=" + m_outside +
                  "/level.txt --file-filter=Levels | *.txt --file-filter=All | *\n"
                  "--file-selection --title=Save the game --save --confirm-overwrite --filename=" +
                  m_outside + "/slot.sav --file-filter=Saves | *.sav\n");
}

// A portal that never answers (its activation hangs) costs one wait, said
// once on standard error; the next dialog does not wait for it again.
TEST_F(FileDialogsApp, APortalThatNeverAnswersIsWaitedForOnceAndSaidSo)
{
    // The bus starts a sleep in place of the portal, which never takes the name. Its 25 s outlast
    // two waits of 10 s, so a second wait would also time out and add a second line.
    PrivateSessionBus bus(std::vector<PrivateSessionBus::Service>{{"org.freedesktop.portal.Desktop", "/bin/sleep 25"}});
    ASSERT_TRUE(bus.Started()) << "dbus-daemon (Debian package dbus) is needed";
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oAsk_Create_0");
    Script s(create);
    for (const char* label : {"first: ", "second: "}) {
        s.Call("get_open_filename", {S::T("Levels|*.txt"), S::T("level.txt")});
        PrintLabelled(create, label);
    }
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oAsk", {{ev_create, 0, create.Index()}}));
    RunOptions options;
    options.headless = false;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    // Both dialogs return an empty string, so the labels stand alone on their lines.
    ExpectLogLines(run, {"first: ", "second: "});
    EXPECT_EQ(CountWholeLines(run.err,
                              "File dialogs: the desktop portal did not answer within 10 s (Timeout was reached); the "
                              "other choosers are asked instead for the rest of this run."),
              1)
        << run.Describe();
}

// Started with no game, the runner asks for one and plays the one chosen.
TEST_F(FileDialogsApp, TheRunnerStartedWithNoGamePlaysTheGameChosenInThePortal)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oHello_Create_0");
    create.Print("the chosen game runs");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oHello", {{ev_create, 0, create.Index()}}));
    const std::vector<uint8_t> bytes = game.Build();
    const std::string chosen = m_outside + "/chosen.win";
    std::ofstream(chosen, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));

    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Started());
    FakeFileChooser chooser(bus.Address(), chosen, "");
    ASSERT_TRUE(chooser.Ready());
    RunOptions options;
    options.headless = false;
    // With both options off and no bytes passed to RunRunner, the chooser's answer is the one
    // route to the game.
    options.gameSwitch = false;
    options.writeGame = false;
    options.environment = {{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}, {"DISPLAY", ""}};
    const RunResult run = RunRunner({}, options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(FindLine(run.log, "the chosen game runs"), std::string::npos) << run.Describe();
    ASSERT_EQ(chooser.Requests().size(), 1u);
    EXPECT_EQ(chooser.Requests()[0].method, "OpenFile");
    EXPECT_EQ(chooser.Requests()[0].title, "Open");
}

// With no display the game would play unseen: the runner says so once on
// standard error, unless it was asked to run headless.
TEST(NoDisplayApp, APlayedGameWithoutADisplaySaysSoOnceAndAHeadlessRunSaysNothing)
{
    // Both passes use the same game and the same empty display variables, so the headless option
    // alone decides whether the line appears.
    for (const bool headless : {false, true}) {
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oEnd_Create_0");
        create.CallAndDrop("game_end", 0);
        game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oEnd", {{ev_create, 0, create.Index()}}));
        RunOptions options;
        options.headless = headless;
        options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        const RunResult run = RunRunner(game.Build(), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(CountWholeLines(run.err,
                                  "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the game runs without a "
                                  "window and shows nothing."),
                  headless ? 0 : 1)
            << run.Describe();
    }
}

}  // namespace
