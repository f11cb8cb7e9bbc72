/*
 * Checks which path the platform code gives for the running program and which folder it names for
 * user data. The folder cases feed pairs of XDG_DATA_HOME and HOME through a scoped environment
 * and compare the answer with a fixed text, or with the password database's home where both
 * variables give nothing. The last test checks that asking for the folder leaves the disk as it
 * was.
 */
#include "platform/paths.h"

#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <pwd.h>
#include <unistd.h>

TEST(PlatformPaths, ExecutablePathNamesThisTestProgram)
{
    const std::filesystem::path exe = Platform_ExecutablePath();
    EXPECT_TRUE(exe.is_absolute()) << "the executable path should be absolute, got \"" << exe << "\"";
    EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << "the executable path should name an existing file: " << exe;
    // This is the name of the test binary itself, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(exe.filename(), "test_platform") << "the executable path should end in this program's name";
}

namespace {

struct DataFolderCase {
    const char* what;
    std::optional<std::string> xdgDataHome;
    std::optional<std::string> home;
    std::string expected;
};

std::string PasswordHome()
{
    // getpwuid gives null for a user without an entry, and its result lies in storage that later
    // calls may overwrite, so the text is copied into the returned string at once.
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

} // namespace

TEST(PlatformPaths, UserDataFolderFollowsXdgRulesWithHomeFallback)
{
    const std::string passwordHome = PasswordHome();
    // A home of "/" must not gain a second slash: plain joining would give "//.local/share" where
    // "/.local/share" is expected.
    const std::string passwordFallback = passwordHome == "/" ? "/.local/share" : passwordHome + "/.local/share";
    const DataFolderCase cases[] = {
        {"XDG_DATA_HOME set", "/srv/data", "/home/ana", "/srv/data"},
        {"XDG_DATA_HOME with trailing separators", "/srv/data//", "/home/ana", "/srv/data"},
        {"XDG_DATA_HOME unset", std::nullopt, "/home/ana", "/home/ana/.local/share"},
        {"XDG_DATA_HOME empty", "", "/home/ana", "/home/ana/.local/share"},
        {"XDG_DATA_HOME relative (ignored)", "data", "/home/ana", "/home/ana/.local/share"},
        {"HOME with trailing separator", std::nullopt, "/home/ana/", "/home/ana/.local/share"},
        {"HOME is the root", std::nullopt, "/", "/.local/share"},
        {"HOME unset: the password database", std::nullopt, std::nullopt, passwordFallback},
        {"HOME empty: the password database", "", "", passwordFallback},
    };
    for (const DataFolderCase& c : cases) {
        ScopedEnv env;
        env.Set("XDG_DATA_HOME", c.xdgDataHome);
        env.Set("HOME", c.home);
        EXPECT_EQ(Platform_UserDataFolder(), c.expected) << "user data folder when " << c.what;
    }
}

TEST(PlatformPaths, UserDataFolderCreatesNothing)
{
    const TempFolder home("zb_paths");
    const std::filesystem::path& root = home.Path();
    ScopedEnv env;
    env.Set("XDG_DATA_HOME", std::nullopt);
    // HOME names a temporary folder, so a .local found there afterwards could only come from the
    // call below.
    env.Set("HOME", root.string());
    EXPECT_EQ(Platform_UserDataFolder(), (root / ".local/share").string());
    EXPECT_FALSE(std::filesystem::exists(root / ".local")) << "asking for the data folder must not create it";
}
