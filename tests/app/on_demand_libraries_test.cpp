// Libraries the runner opens on first use rather than links: the runner
// executable unpacks an archive with zip_unzip (its HTTP requests are in
// http_test.cpp).

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tests/support/temp_world.h"

namespace {

// Builds a one-file zip with libzip in a temporary folder and hands its bytes to the test, which
// places them beside the game as "pack.zip". The game's room code unpacks that archive, reads the
// file back and logs both results, so the log lines checked at the end depend on the archive's
// single entry and its text.
std::string ArchiveBytes()
{
    TempFolder folder("zb_zip_fixture");
    const std::string path = (folder.Path() / "pack.zip").string();
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(archive, nullptr);
    if (archive == nullptr) return {};
    // libzip keeps a pointer to this buffer and reads it only in zip_close, so the text must
    // outlive that call; the final 0 to zip_source_buffer leaves freeing to the caller.
    static const std::string text = "unpacked on demand";
    zip_file_add(archive, "a.txt", zip_source_buffer(archive, text.data(), text.size(), 0), 0);
    EXPECT_EQ(zip_close(archive), 0);
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST(OnDemandLibraries, ZipUnzipOpensItsLibraryOnFirstUse)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_zip_Create");
    // Arguments are pushed last first: the archive is argument 0, the destination folder argument
    // 1.
    create.PushText("out").PushText("pack.zip").Call("zip_unzip", 2);
    PrintLabelled(create, "entries ");
    create.PushText("out/a.txt").Call("file_text_open_read", 1).PopVar(kGlobal, "f");
    create.PushVar(kGlobal, "f").Call("file_text_read_string", 1);
    PrintLabelled(create, "text ");
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_zip", create.Index());

    RunOptions options;
    options.files = {{"pack.zip", ArchiveBytes()}};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"entries 1", "text unpacked on demand"});
}

}  // namespace
