// At start the runner moves the files of its working folder whose names hold
// '@' into the folders the name spells ("a@b.txt" becomes "a/b.txt"): the
// folder it is started in, not the one its executable lies in.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

TEST(AtFiles, FilesOfTheWorkingFolderMoveIntoTheFoldersTheirNamesSpell)
{
    BytecodeGame game;
    BytecodeGame::Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    room.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", room.Index());
    RunOptions options;
    options.files = {{"saves@slot@one.txt", "kept"}, {"plain.txt", "stays"}};
    options.collect = {"saves/slot/one.txt", "saves@slot@one.txt", "plain.txt"};
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ASSERT_EQ(run.collected.size(), 3u);
    EXPECT_EQ(run.collected[0], "kept") << "moved into saves/slot";
    EXPECT_EQ(run.collected[1], "") << "no longer under its old name";
    EXPECT_EQ(run.collected[2], "stays");
}

}  // namespace
