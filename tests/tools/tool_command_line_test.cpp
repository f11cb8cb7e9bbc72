// The tools' command lines: "--help" answers on standard output and writes
// nothing, an unknown option or a wrong operand count ends with status 2 and
// writes nothing, and "--" lets an operand start with '-'.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_world.h"

namespace {

struct ToolRun {
    // Lies outside the 0 to 255 a process can report, so a run without a normal exit matches no
    // expected status.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool in folder with the (already quoted) arguments.
ToolRun RunTool(const std::filesystem::path& folder, const std::string& tool, const std::string& arguments)
{
    // The single quotes keep spaces in either path together, so neither path may hold a single
    // quote. The arguments stay bare for the shell to split: "--bogus out.bin" arrives as two.
    const std::string command = "cd '" + folder.string() + "' && '" + tool + "' " + arguments + " >out.txt 2>err.txt";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(folder / "out.txt");
    run.err = ReadText(folder / "err.txt");
    // Both captures go once they are read, so that FolderIsEmpty afterwards sees just what the
    // tool wrote.
    std::filesystem::remove(folder / "out.txt");
    std::filesystem::remove(folder / "err.txt");
    return run;
}

bool FolderIsEmpty(const std::filesystem::path& folder)
{
    // A default-built iterator is the end iterator, which a fresh one equals when the folder has
    // no entry.
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

TEST(ToolCommandLine, HelpUnknownOptionsAndOperandCounts)
{
    const struct {
        const char* tool;
        const char* name;
    } tools[] = {
        {ZB_WRITE_CONTAINER, "write_container"},
        {ZB_GENERATE_GAMEDATA, "generate_gamedata"},
        {ZB_DEFAULT_FONT_BAKER, "default_font_baker"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.name);
        TempFolder folder("zb_tool_args");
        for (const char* help : {"--help", "-h"}) {
            const ToolRun run = RunTool(folder.Path(), t.tool, help);
            EXPECT_EQ(run.status, 0);
            // Searching backwards from position 0 can match at the very start alone, which makes
            // this a prefix test.
            EXPECT_EQ(run.out.rfind(std::string("usage: ") + t.name + " ", 0), 0u) << run.out;
            EXPECT_TRUE(run.err.empty()) << run.err;
            EXPECT_TRUE(FolderIsEmpty(folder.Path())) << "--help wrote a file";
        }
        // out.bin is a plausible operand: a tool that went on past the bad option could leave a
        // file for the emptiness check below to find.
        const ToolRun unknown = RunTool(folder.Path(), t.tool, "--bogus out.bin");
        EXPECT_EQ(unknown.status, 2);
        EXPECT_NE(unknown.err.find("unknown option \"--bogus\""), std::string::npos) << unknown.err;
        EXPECT_TRUE(unknown.out.empty());
        const ToolRun none = RunTool(folder.Path(), t.tool, "");
        EXPECT_EQ(none.status, 2);
        EXPECT_NE(none.err.find("usage: "), std::string::npos);
        EXPECT_TRUE(FolderIsEmpty(folder.Path()));
    }
}

TEST(ToolCommandLine, DoubleDashLetsAnOperandStartWithADash)
{
    TempFolder folder("zb_tool_args");
    // After "--" the text --help is the output name, so a file of that name is the proof.
    const ToolRun run = RunTool(folder.Path(), ZB_WRITE_CONTAINER, "-- --help");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.Path() / "--help"));
    EXPECT_EQ(RunTool(folder.Path(), ZB_WRITE_CONTAINER, "a b c").status, 2);
}

}  // namespace
