// A game played by the runner executable whose save area holds links planted
// to outside it: every file call through them answers as for a missing file,
// and nothing outside is read, written, moved or made.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"
#include "tests/support/temp_world.h"

namespace {

namespace fs = std::filesystem;

TEST(SaveAreaLinks, AGameCannotReachOutsideThroughLinksPlantedInItsSaveArea)
{
    TempFolder data("zb_save_links");
    const fs::path save = data.Path() / "Zorbit";
    const fs::path outside = data.Path() / "outside";
    WriteFileText(outside / "secret.txt", "[s]\nk=outside\n");
    fs::create_directories(save);
    fs::create_directory_symlink(outside, save / "link");
    fs::create_symlink(outside / "secret.txt", save / "file");

    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    Script s(create);
    create.Print("links:");
    s.Print("file_text_open_read", {S::T("link/secret.txt")});
    s.Print("file_text_open_read", {S::T("file")});
    s.Print("file_exists", {S::T("file")});
    s.Print("file_delete", {S::T("file")});
    s.Print("file_rename", {S::T("link/secret.txt"), S::T("got.txt")});
    s.Print("file_copy", {S::T("file"), S::T("copy.txt")});
    s.Print("directory_create", {S::T("link/made")});
    s.Print("file_find_first", {S::T("link/*"), S::R(0)});
    // Writes through a link are refused at the open, as the reads are.
    s.Print("file_text_open_write", {S::T("file")});
    s.Print("file_text_open_append", {S::T("link/new.txt")});
    s.Print("file_bin_open", {S::T("file"), S::R(1)});
    s.Keep("w", "file_text_open_write", {S::T("plain.txt")});
    s.Do("file_text_write_string", {S::G("w"), S::T("game")});
    s.Do("file_text_close", {S::G("w")});
    s.Keep("b", "buffer_create", {S::R(4), S::R(1), S::R(1)});
    s.Do("buffer_save", {S::G("b"), S::T("link/b.bin")});
    s.Do("ini_open", {S::T("link/x.ini")});
    s.Do("ini_write_string", {S::T("s"), S::T("k"), S::T("game")});
    s.Do("ini_close", {});
    create.Print("done").CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    RunOptions options = WithDebugTrace();
    options.collect = {"debug.txt"};
    options.environment = {{"XDG_DATA_HOME", data.Path().string()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    // Read, read, exists, delete, rename, copy, folder, find: the answers for
    // a missing file; then the three writes refused.
    EXPECT_TRUE(LinesFollow(run.log, "links:", "-1\n-1\n0\n0\n0\n-1\n0\n\n-1\n-1\n-1\ndone")) << run.Describe();
    EXPECT_NE(run.collected.at(0).find("ERROR!!! :: Failed to open file: file\n"), std::string::npos) << run.collected.at(0);
    EXPECT_NE(run.collected.at(0).find("ERROR!!! :: Failed to open file: link/new.txt\n"), std::string::npos);
    EXPECT_EQ(ReadFileText(save / "plain.txt"), "game") << "a plain file is written as ever";
    EXPECT_EQ(ReadFileText(outside / "secret.txt"), "[s]\nk=outside\n") << "the file a link points at is untouched";
    for (const char* made : {"new.txt", "b.bin", "x.ini", "made"}) {
        EXPECT_FALSE(fs::exists(outside / made)) << made << " was made outside through a link";
    }
    EXPECT_FALSE(fs::exists(save / "got.txt")) << "an outside file was moved in";
    EXPECT_TRUE(fs::is_symlink(save / "link") && fs::is_symlink(save / "file")) << "the planted links stay as they were";
}

}  // namespace
