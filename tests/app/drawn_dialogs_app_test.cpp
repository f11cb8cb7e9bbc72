// Where the system's message box cannot be built (an X server without core
// fonts and a zenity that fails), the runner draws the question, the message
// and the error dialog in a window of its own, and a person's keys answer
// them; where no chooser is there, the text field asks for file names and
// refuses a missing file to open and asks before saving over one. Keys are
// typed into the X server (XTest, through xdotool) at the dialog the runner
// opened.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"
#include "tests/support/x_server.h"

extern char** environ;

namespace {

using S = Script;

// Runs xdotool on the display; its standard output, or nullopt when it could not run.
std::optional<std::string> Xdotool(const std::string& display, std::vector<std::string> arguments)
{
    // Close-on-exec: a program another thread starts meanwhile (the runner)
    // must not keep the pipe open, or the read below would never end.
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    arguments.insert(arguments.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"DISPLAY=" + display, "PATH=/usr/bin:/bin"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, "xdotool", &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while (started && (n = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (!started) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

// One dialog to answer: the window's title and the keys typed into it.
struct Answer {
    std::string title;
    std::vector<std::string> keys;  // xdotool key names; "type:TEXT" types the text
};

// Answers the dialogs in order from a thread of its own. The runner's windows
// come from one X connection, whose window ids only grow: each answer waits
// for a shown window of its title newer than the one answered before (the
// first waits for the game's own window and types nothing). Each wait is
// bounded; what was not answered is reported.
class DialogAnswerer {
public:
    DialogAnswerer(std::string display, std::vector<Answer> answers)
        : m_display(std::move(display)), m_answers(std::move(answers)), m_thread([this] { Run(); })
    {
    }
    ~DialogAnswerer() { m_thread.join(); }
    // How many answers were typed (the game's window counts as the first).
    size_t Answered() const { return m_answered; }

private:
    void Run()
    {
        unsigned long last = 0;
        for (const Answer& answer : m_answers) {
            unsigned long window = 0;
            for (int poll = 0; poll < 1200 && window == 0; ++poll) {
                // The game's window may be shown only after its first frame,
                // when a dialog can already be up: it is found mapped or not.
                std::vector<std::string> search = {"search", "--name", "^" + answer.title + "$"};
                if (!answer.keys.empty()) search.insert(search.begin() + 1, "--onlyvisible");
                const std::optional<std::string> found = Xdotool(m_display, search);
                if (!found) return;
                std::istringstream ids(*found);
                for (unsigned long id = 0; ids >> id;) {
                    if (id > last && (window == 0 || id < window)) window = id;
                }
                if (window == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (window == 0) return;
            last = window;
            if (!answer.keys.empty()) Xdotool(m_display, {"windowfocus", "--sync", std::to_string(window)});
            for (const std::string& key : answer.keys) {
                if (key.rfind("type:", 0) == 0) {
                    Xdotool(m_display, {"type", "--delay", "20", key.substr(5)});
                } else {
                    Xdotool(m_display, {"key", "--delay", "20", key});
                }
            }
            ++m_answered;
        }
    }

    std::string m_display;
    std::vector<Answer> m_answers;
    std::atomic<size_t> m_answered{0};
    std::thread m_thread;
};

class DrawnDialogsApp : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/zb_dialogs_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        // A font path with no fonts: SDL's own X11 box has nothing to write with.
        std::filesystem::create_directory(m_folder + "/fonts");
        ASSERT_TRUE(m_server.Start({"-fp", m_folder + "/fonts"})) << "Xvfb (Debian package xvfb) is needed";
        ASSERT_TRUE(Xdotool(m_server.Display(), {"version"}).has_value()) << "xdotool (Debian package xdotool) is needed";
        // A zenity that cannot open, as where it has no display of its own.
        std::filesystem::create_directory(m_folder + "/bin");
        std::ofstream(m_folder + "/bin/zenity") << "#!/bin/sh\nexit 255\n";
        chmod((m_folder + "/bin/zenity").c_str(), 0755);
    }
    void TearDown() override
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    RunOptions Options() const
    {
        RunOptions options;
        options.headless = false;
        options.environment = {{"SDL_VIDEODRIVER", "x11"},
                               {"DISPLAY", m_server.Display()},
                               {"WAYLAND_DISPLAY", ""},
                               {"DBUS_SESSION_BUS_ADDRESS", ""},
                               {"XDG_RUNTIME_DIR", ""},
                               {"PATH", m_folder + "/bin:/usr/bin:/bin"}};
        return options;
    }

    std::string m_folder;
    XServer m_server;
};

TEST_F(DrawnDialogsApp, QuestionsMessagesAndTheErrorDialogAreDrawnAndAnsweredByKeys)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oAsk_Create_0");
    Script s(create);
    s.Do("window_set_caption", {S::T("Dialogs")});
    s.Keep("first", "show_question", {S::T("Keep playing?")});
    PrintLabelled(create.PushVar(kGlobal, "first"), "first answer: ");
    s.Keep("second", "show_question", {S::T("Really keep playing?")});
    PrintLabelled(create.PushVar(kGlobal, "second"), "second answer: ");
    s.Do("show_message", {S::T("Saved.")});
    create.Print("the message was closed");
    s.Do("show_error", {S::T("Something went wrong"), S::R(0)});
    create.Print("the game went on after the error");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_ask"), game.AddObject("oAsk", {{ev_create, 0, create.Index()}}));

    const std::vector<Answer> answers = {
        {"Dialogs", {}},
        {"Dialogs", {"Return"}},             // Yes: the button Return starts on
        {"Dialogs", {"Tab", "Return"}},      // No, one button along
        {"Dialogs", {"space"}},              // OK
        {"Code Error", {"Right", "Return"}}, // Ignore, one button along from Abort
    };
    RunResult run;
    size_t answered = 0;
    {
        DialogAnswerer answerer(m_server.Display(), answers);
        run = RunRunner(game.Build(), Options());
        answered = answerer.Answered();
    }
    EXPECT_EQ(answered, answers.size()) << run.Describe();
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"first answer: 1", "second answer: 0", "the message was closed",
                         "the game went on after the error"});
    EXPECT_EQ(run.err.find("No dialog could be shown"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Saved."), std::string::npos) << "a shown message is not also logged\n" << run.Describe();
}

TEST_F(DrawnDialogsApp, TheTextFieldRefusesAMissingFileToOpenAndAsksBeforeReplacingOne)
{
    std::ofstream(m_folder + "/level.txt") << "from the player\n";
    std::ofstream(m_folder + "/slot.sav") << "the old save\n";
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oAsk_Create_0");
    Script s(create);
    s.Do("window_set_caption", {S::T("Dialogs")});
    s.Keep("opened", "get_open_filename_ext",
           {S::T("Levels|*.txt"), S::T("missing.txt"), S::T(m_folder), S::T("Pick a level")});
    PrintLabelled(create.PushVar(kGlobal, "opened"), "opened: ");
    s.Keep("saved", "get_save_filename_ext", {S::T("Saves|*.sav"), S::T("slot"), S::T(m_folder), S::T("Save the game")});
    PrintLabelled(create.PushVar(kGlobal, "saved"), "saved: ");
    s.Keep("writer", "file_text_open_write", {S::G("saved")});
    s.Do("file_text_write_string", {S::G("writer"), S::T("the new save")});
    s.Do("file_text_close", {S::G("writer")});
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_ask"), game.AddObject("oAsk", {{ev_create, 0, create.Index()}}));

    std::vector<std::string> retype(std::string("missing.txt").size(), "BackSpace");
    retype.push_back("type:level.txt");
    retype.push_back("Return");
    const std::vector<Answer> answers = {
        {"Dialogs", {}},
        {"Pick a level", {"Return"}},  // missing.txt: refused, asked again
        {"Pick a level", retype},
        {"Save the game", {"Return"}},  // slot.sav exists: the question comes
        {"Save the game", {"Escape"}},  // No: asked again
        {"Save the game", {"Return"}},
        {"Save the game", {"Return"}},  // Yes: replaced
    };
    RunResult run;
    size_t answered = 0;
    {
        DialogAnswerer answerer(m_server.Display(), answers);
        run = RunRunner(game.Build(), Options());
        answered = answerer.Answered();
    }
    EXPECT_EQ(answered, answers.size()) << run.Describe();
    ASSERT_TRUE(run.Exited()) << run.Describe();
    ExpectLogLines(run, {"opened: " + m_folder + "/level.txt", "saved: " + m_folder + "/slot.sav"});
    std::ifstream saved(m_folder + "/slot.sav");
    std::string line;
    std::getline(saved, line);
    EXPECT_EQ(line, "the new save");
}

}  // namespace
