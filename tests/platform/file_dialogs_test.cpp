// The file dialogs: the desktop portal asked on a session bus of the test's
// own, zenity and kdialog stood in for by scripts of the test's own on PATH,
// and the order in which the three are tried.

#include "platform/file_dialogs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless.h"
#include "tests/support/fake_file_chooser.h"
#include "tests/support/scoped_env.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder with stand-ins for the chooser programs, alone on PATH (with the
// system's folders after it for the shell they run in), no session bus and
// a display named, so only the programs can answer.
class FileDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/zb_choosers_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_folder = folder;
        m_env.Set("PATH", m_folder + ":/usr/bin:/bin");
        m_env.Set("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        m_env.Set("XDG_RUNTIME_DIR", std::nullopt);
        m_env.Set("DISPLAY", ":99");
        m_env.Set("WAYLAND_DISPLAY", std::nullopt);
    }
    void TearDown() override
    {
        Platform_SetHeadless(false);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // A stand-in that writes its arguments, one a line, to NAME.args, prints
    // the answer and exits with the status.
    void AddProgram(const std::string& name, const std::string& answer, int status)
    {
        const std::string path = m_folder + "/" + name;
        std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << Args(name)
                            << "'\nprintf '%s\\n' '" << answer << "'\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }
    std::string Args(const std::string& name) const { return m_folder + "/" + name + ".args"; }
    bool Ran(const std::string& name) const { return std::filesystem::exists(Args(name)); }

    std::string m_folder;
    ScopedEnv m_env;
};

TEST(FileDialogFilters, GameFiltersBecomeDescriptionsWithTheirGlobsAndTheSaveProposesTheFirstExtension)
{
    const std::vector<FileDialogFilter> filters = FileDialog_ParseFilter("Text files|*.txt; *.log|All files|*.*|Odd");
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].description, "Text files");
    EXPECT_EQ(filters[0].patterns, (std::vector<std::string>{"*.txt", "*.log"}));
    EXPECT_EQ(filters[1].patterns, (std::vector<std::string>{"*.*"}));
    EXPECT_TRUE(FileDialog_ParseFilter("").empty());

    const struct {
        const char* filter;
        const char* extension;
    } cases[] = {
        {"Text|*.txt", "txt"},           {"Saves|*.sav;*.bak|All|*.*", "sav"}, {"All|*.*", ""},
        {"No pattern dot|*|Text|*.txt", "txt"}, {"Anything|*", ""},                {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.extension) << c.filter;
}

TEST_F(FileDialogs, ThePortalIsAskedWithTheGamesFiltersTitleFolderAndNameAndItsChoiceIsReturned)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Started()) << "dbus-daemon (Debian package dbus) is needed";
    FakeFileChooser chooser(bus.Address(), "/home/player/levels/level 2.txt", "/home/player/saves/slot1");
    ASSERT_TRUE(chooser.Ready());
    m_env.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    AddProgram("zenity", "/from/zenity", 0);

    std::string opened;
    EXPECT_EQ(Platform_AskFileName({false, "Text files|*.txt;*.log|All|*", "level.txt", "/home/player/levels", "Pick a level"},
                                   &opened),
              DialogResult::Accepted);
    EXPECT_EQ(opened, "/home/player/levels/level 2.txt");
    std::string saved;
    // A default name with a folder of its own opens in that folder.
    EXPECT_EQ(Platform_AskFileName({true, "Saves|*.sav", "saves/slot.sav", "/home/player", ""}, &saved),
              DialogResult::Accepted);
    // The name the player typed had no extension: the filter's is added.
    EXPECT_EQ(saved, "/home/player/saves/slot1.sav");
    EXPECT_FALSE(Ran("zenity")) << "the portal answered: no second chooser";

    const std::vector<FakeFileChooser::Request> requests = chooser.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "OpenFile");
    EXPECT_EQ(requests[0].title, "Pick a level");
    EXPECT_EQ(requests[0].parentWindow, "");
    EXPECT_EQ(requests[0].filters, "[('Text files', [(0, '*.txt'), (0, '*.log')]), ('All', [(0, '*')])]");
    EXPECT_EQ(requests[0].currentFolder, "/home/player/levels");
    EXPECT_TRUE(requests[0].modal);
    EXPECT_TRUE(requests[0].handleMatchesToken) << "the answer is listened for where the portal sends it";
    EXPECT_EQ(requests[1].method, "SaveFile");
    EXPECT_EQ(requests[1].title, "Save As");
    EXPECT_EQ(requests[1].filters, "[('Saves', [(0, '*.sav')])]");
    EXPECT_EQ(requests[1].currentFolder, "/home/player/saves");
    EXPECT_EQ(requests[1].currentName, "slot.sav");
}

TEST_F(FileDialogs, CancellingThePortalsChooserCancelsAndNoOtherChooserIsShown)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Started());
    FakeFileChooser chooser(bus.Address(), "", "");
    ASSERT_TRUE(chooser.Ready());
    m_env.Set("DBUS_SESSION_BUS_ADDRESS", bus.Address());
    AddProgram("zenity", "/from/zenity", 0);
    std::string path = "unchanged";
    EXPECT_EQ(Platform_AskFileName({false, "", "", "", ""}, &path), DialogResult::Declined);
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(FileDialog_Save("", "a.txt", "", ""), std::nullopt);
    EXPECT_EQ(chooser.Requests().size(), 2u);
    EXPECT_FALSE(Ran("zenity"));
}

// A bus without a portal, a portal that cannot show its chooser, no bus at
// all: zenity shows the chooser instead, given the same request.
TEST_F(FileDialogs, WhereNoPortalShowsAChooserZenityIsAskedWithTheSameRequest)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.Started());
    AddProgram("zenity", "/home/player/saves/slot.sav", 0);
    AddProgram("kdialog", "/from/kdialog", 0);
    for (const int portal : {-1, 2, 0}) {
        SCOPED_TRACE(portal == -1 ? "no bus" : portal == 2 ? "the portal fails" : "a bus without a portal");
        std::optional<FakeFileChooser> failing;
        if (portal == 2) failing.emplace(bus.Address(), "/x", "/x", 2);
        m_env.Set("DBUS_SESSION_BUS_ADDRESS", portal == -1 ? std::nullopt : std::optional<std::string>(bus.Address()));
        std::filesystem::remove(Args("zenity"));
        std::string path;
        EXPECT_EQ(Platform_AskFileName({true, "Saves|*.sav;*.bak|All|*.*", "slot.sav", "/home/player/saves", "Save the game"},
                                       &path),
                  DialogResult::Accepted);
        EXPECT_EQ(path, "/home/player/saves/slot.sav");
        EXPECT_EQ(ReadFile(Args("zenity")),
                  "--file-selection\n--title=Save the game\n--save\n--confirm-overwrite\n"
                  "--filename=/home/player/saves/slot.sav\n--file-filter=Saves | *.sav *.bak\n--file-filter=All | *.*\n");
        if (failing) {
            EXPECT_EQ(failing->Requests().size(), 1u);
        }
    }
    EXPECT_FALSE(Ran("kdialog"));
}

TEST_F(FileDialogs, ChooserProgramsAnswerCancelAndOnlyKdialogWhereThereIsNoZenity)
{
    AddProgram("zenity", "", 1);
    std::string path;
    EXPECT_EQ(Platform_AskFileName({false, "", "", "/games", ""}, &path), DialogResult::Declined);
    EXPECT_EQ(ReadFile(Args("zenity")), "--file-selection\n--title=Open\n--filename=/games/\n");

    std::filesystem::remove(m_folder + "/zenity");
    AddProgram("kdialog", "/games/world.win", 0);
    EXPECT_EQ(FileDialog_Open("Games|*.win", "", "/games", "Pick a game"), "/games/world.win");
    EXPECT_EQ(ReadFile(Args("kdialog")), "--title\nPick a game\n--getopenfilename\n/games\n*.win|Games\n");
}

TEST_F(FileDialogs, NothingIsAskedHeadlessOrWithoutAnyChooser)
{
    AddProgram("zenity", "/x", 0);
    Platform_SetHeadless(true);
    std::string path;
    EXPECT_EQ(Platform_AskFileName({false, "", "", "", ""}, &path), DialogResult::NotShown);
    EXPECT_FALSE(Ran("zenity"));
    Platform_SetHeadless(false);
    // No display for the programs, and the text field has none either (offscreen video).
    m_env.Set("DISPLAY", std::nullopt);
    EXPECT_EQ(Platform_AskFileName({false, "", "", "", ""}, &path), DialogResult::NotShown);
    EXPECT_FALSE(Ran("zenity"));
}

}  // namespace
