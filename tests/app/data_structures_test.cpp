// Data structures in a bytecode game run by the runner executable: nested
// lists and maps built by script, written to text and read back, destroyed
// with their owner, and the errors and console lines a game sees.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

namespace {

TEST(DataStructuresApp, NestedListsAndMapsTravelAsTextAndGoWithTheirOwner)
{
    using S = Script;
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    Script s(create);
    // A list owning a map that owns a list.
    s.Keep("list", "ds_list_create", {});
    s.Keep("map", "ds_map_create", {});
    s.Keep("inner", "ds_list_create", {});
    s.Do("ds_list_add", {S::G("inner"), S::R(1), S::T("a")});
    s.Do("ds_map_add", {S::G("map"), S::T("name"), S::T("Zor")});
    s.Do("ds_map_add", {S::G("map"), S::T("hp"), S::R(3)});
    s.Do("ds_map_add_list", {S::G("map"), S::T("items"), S::G("inner")});
    s.Do("ds_list_add", {S::G("list"), S::G("map")});
    s.Do("ds_list_mark_as_map", {S::G("list"), S::R(0)});

    // Text forms: the inner list's exact text, and the map read into a copy.
    s.Keep("innerText", "ds_list_write", {S::G("inner")});
    create.Print("list text:").PushVar(kGlobal, "innerText").PrintTop();
    s.Keep("back", "ds_list_create", {});
    s.Do("ds_list_read", {S::G("back"), S::G("innerText")});
    create.Print("list read:");
    s.Print("ds_list_find_value", {S::G("back"), S::R(1)});
    s.Keep("mapText", "ds_map_write", {S::G("map")});
    s.Keep("copy", "ds_map_create", {});
    s.Do("ds_map_read", {S::G("copy"), S::G("mapText")});
    create.Print("map read:");
    s.Print("ds_map_find_value", {S::G("copy"), S::T("name")});
    s.Print("ds_map_find_value", {S::G("copy"), S::T("hp")});
    s.Print("ds_map_size", {S::G("copy")});

    // Destroying the outer list takes the map and its list with it.
    s.Do("ds_list_destroy", {S::G("list")});
    create.Print("exists after destroy:");
    s.Print("ds_exists", {S::G("map"), S::R(1)});
    s.Print("ds_exists", {S::G("inner"), S::R(2)});
    s.Print("ds_exists", {S::G("copy"), S::R(1)});

    // A grid region and a cell outside the grid.
    s.Keep("grid", "ds_grid_create", {S::R(3), S::R(3)});
    s.Do("ds_grid_set_region", {S::G("grid"), S::R(0), S::R(0), S::R(2), S::R(2), S::R(2)});
    create.Print("grid sum:");
    s.Print("ds_grid_get_sum", {S::G("grid"), S::R(0), S::R(0), S::R(2), S::R(2)});
    s.Do("ds_grid_set", {S::G("grid"), S::R(5), S::R(5), S::R(1)});
    // A map index that never existed.
    s.Do("ds_map_find_value", {S::R(99), S::T("x")});
    create.Print("done");
    game.AddRoom("rm_start", create.Index());

    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const std::string& log = run.log;
    auto after = [&](const std::string& label, const std::string& lines) { return LinesFollow(log, label, lines); };
    EXPECT_TRUE(after("list text:", "2E0100000200000000000000000000000000F03F010000000100000061")) << log;
    EXPECT_TRUE(after("list read:", "a")) << log;
    EXPECT_TRUE(after("map read:", "Zor\n3\n3")) << "the marked list entry reads back as undefined\n" << log;
    EXPECT_TRUE(after("exists after destroy:", "0\n0\n1")) << log;
    EXPECT_TRUE(after("grid sum:", "18")) << log;
    EXPECT_NE(FindLine(log, "Grid 0, index out of bounds writing [5,5] - size is [3,3]"), std::string::npos) << log;
    EXPECT_NE(log.find("Data structure with index does not exist."), std::string::npos) << log;
    EXPECT_NE(FindLine(log, "done"), std::string::npos) << "a missing structure is no fatal error\n" << log;
}

}  // namespace
