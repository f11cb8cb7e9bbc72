// Containers grown past what one block of memory holds, by a bytecode game
// run by the runner executable: the game ends with the out-of-memory report
// and its exit code, never with a signal or a write past the slots.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

namespace {

using S = Script;

struct GrowthCase {
    const char* what;
    const char* make;  // the built-in that makes the container
    std::vector<Script::Push> makeArgs;
    const char* grow;  // the built-in that grows it, on the container first
    std::vector<Script::Push> growArgs;
    const char* report;
};

TEST(DsGrowthRunner, AGrowthPastOneBlockIsTheOutOfMemoryEnd)
{
    const GrowthCase cases[] = {
        {"ds_list_set at 2^31 - 1", "ds_list_create", {}, "ds_list_set", {S::R(2147483647), S::R(1)},
         "Out of Memory allocating 34359738624 bytes"},
        {"ds_grid_create of 2^31 - 1 by 2^31 - 1", "ds_grid_create", {S::R(2147483647), S::R(2147483647)}, nullptr, {},
         "Out of Memory allocating 9223372036854775807 bytes"},
        {"ds_grid_resize to 65536 by 32767, fewer than 2^31 cells yet 32 GiB", "ds_grid_create", {S::R(2), S::R(2)},
         "ds_grid_resize", {S::R(65536), S::R(32767)}, "Out of Memory allocating 34358689792 bytes"},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
        Script s(create);
        create.Print("before");
        s.Keep("made", c.make, c.makeArgs);
        if (c.grow != nullptr) {
            std::vector<Script::Push> args{S::G("made")};
            args.insert(args.end(), c.growArgs.begin(), c.growArgs.end());
            s.Do(c.grow, args);
        }
        create.Print("after");
        game.AddRoom("rm_start", create.Index());

        // Not headless: the out-of-memory box is wanted, and with no display
        // to show it on its caption and text go to standard error.
        RunOptions options;
        options.headless = false;
        const RunResult run = RunRunner(game.Build(), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), -1) << run.Describe();
        EXPECT_NE(FindLine(run.out, c.report), std::string::npos) << "the report on standard output\n" << run.Describe();
        EXPECT_NE(FindLine(run.err, "Fatal Memory Error: Out of Memory!"), std::string::npos) << run.Describe();
        EXPECT_NE(FindLine(run.log, "before"), std::string::npos) << run.Describe();
        EXPECT_EQ(FindLine(run.log, "after"), std::string::npos) << "the game ends at the growth\n" << run.Describe();
    }
}

}  // namespace
