// The level layouts' playability check on small rooms: the pits and ledges
// the plain hero's motion reaches or not, the double jump and ice rules,
// moving platforms between walls, pools with floors, checkpoint restarts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/gamedata_generator/level_check.h"

namespace {

// Six rows: the start and the exit on row 3, ground on rows 4 and 5.
std::vector<std::string> Room(const std::string& row3, const std::string& ground, const std::string& row2 = "",
                              const std::string& row1 = "")
{
    // Rows count from 0 at the top, and the messages give cells as (column, row). An empty row1 or
    // row2 stands for a blank row as wide as the ground; rows passed in are used as they are.
    const std::string blank(ground.size(), ' ');
    return {blank, row1.empty() ? blank : row1, row2.empty() ? blank : row2, row3, ground, ground};
}

std::string Joined(const std::vector<std::string>& lines)
{
    // Puts each problem on its own line for failure output; an empty list gives an empty text.
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// The hero with HeroReach's default values, used whatever room name a test passes to
// LevelCheck_Grid.
HeroReach Plain() { return HeroReach{}; }

TEST(LevelCheck, APitIsCrossedUpToFourCellsRunningAndNotFive)
{
    const struct {
        const char* name;
        std::string row3, ground;
        bool passes;
    } cases[] = {
        {"two cells", "  @           E  ", "#######  ########", true},
        {"four cells", "  @              E  ", "#######    #########", true},
        {"five cells", "  @               E  ", "#######     #########", false},
    };
    for (const auto& k : cases) {
        const auto problems = LevelCheck_Grid("room_level3", Room(k.row3, k.ground), Plain());
        EXPECT_EQ(problems.empty(), k.passes) << k.name << "\n" << Joined(problems);
    }
    // The ground ends at column 6 and goes on at column 12, so the furthest cell, column 7, lies
    // just past the near edge.
    const auto five = LevelCheck_Grid("room_level3", Room(cases[2].row3, cases[2].ground), Plain());
    ASSERT_EQ(five.size(), 1u);
    EXPECT_EQ(five[0], "room_level3: cell (18, 3): the exit cannot be reached from the start at cell (2, 3) (furthest: cell (7, 3))");
}

TEST(LevelCheck, AJumpClimbsTwoCellsButNotThree)
{
    // A wall step in front of the exit, two or three cells above the ground.
    const std::string ground = "#################";
    // The step fills columns 10 to 12 of rows 2 and 3, so its top is two cells above the ground in
    // row 4, and the exit stands behind it at column 15. The second room raises step and exit by
    // one row, which makes the climb three cells.
    const auto two = LevelCheck_Grid("room_level3", Room("  @       #######", ground, "          ###  E "), Plain());
    EXPECT_TRUE(two.empty()) << Joined(two);
    const auto three = LevelCheck_Grid("room_level3", Room("  @       #######", ground, "          #######", "          ###  E "), Plain());
    EXPECT_FALSE(three.empty());
}

TEST(LevelCheck, TheDoubleJumpCountsFromWorldFiveAndIceIsSlipperier)
{
    // The same five-cell pit that stops the plain hero in the first test. Only the reach differs
    // here, so crossing it shows that the level's own reach is used.
    const std::string row3 = "  @               E  ", ground = "#######     #########";
    EXPECT_EQ(LevelCheck_Reach("room_level39").jumps, 1);
    EXPECT_EQ(LevelCheck_Reach("room_level41").jumps, 2);
    // A lower accel is what makes ice slippery, and the change falls between levels 45 and 46.
    EXPECT_DOUBLE_EQ(LevelCheck_Reach("room_level46").accel, 0.1);
    EXPECT_DOUBLE_EQ(LevelCheck_Reach("room_level45").accel, 0.5);
    EXPECT_TRUE(LevelCheck_Grid("room_level41", Room(row3, ground), LevelCheck_Reach("room_level41")).empty());
}

TEST(LevelCheck, AMovingPlatformNeedsAWallOnEachSideAndThenFerriesOverAPit)
{
    // The platform shuttles in the ground's top row between the pit's sides.
    const std::vector<std::string> ferry = {"                          ", "                          ",
                                            "                          ", "  @                     E ",
                                            "######>          #########", "######           #########"};
    // The pit spans columns 6 to 16, eleven cells where a running jump crosses four, so only the
    // platform can bring the hero over. It starts at column 6, with walls at columns 5 and 17 of
    // its row.
    EXPECT_TRUE(LevelCheck_Grid("room_level3", ferry, Plain()).empty()) << Joined(LevelCheck_Grid("room_level3", ferry, Plain()));
    const std::vector<std::string> drifting = {"                          ", "                          ",
                                               "        >                 ", "  @                     E ",
                                               "######           #########", "######           #########"};
    const auto problems = LevelCheck_Grid("room_level3", drifting, Plain());
    // Row 2 holds no wall at all, and each missing side is a problem of its own. The platform then
    // gives no way over the eleven-cell pit, so the exit is reported as well.
    ASSERT_EQ(problems.size(), 3u) << Joined(problems);
    EXPECT_EQ(problems[0], "room_level3: cell (8, 2): the moving platform has no wall to its left in its row");
    EXPECT_EQ(problems[1], "room_level3: cell (8, 2): the moving platform has no wall to its right in its row");
    EXPECT_NE(problems[2].find("the exit cannot be reached"), std::string::npos);
}

TEST(LevelCheck, PoolsNeedAFloorAndAreSwumAcross)
{
    // The water is six cells wide, more than a jump crosses, so the hero has to swim to get to the
    // exit.
    const std::vector<std::string> pool = {"                      ", "                      ", "                      ",
                                           "  @               E   ", "######~~~~~~##########", "######wwwwww##########",
                                           "######################"};
    EXPECT_TRUE(LevelCheck_Grid("room_level21", pool, Plain()).empty()) << Joined(LevelCheck_Grid("room_level21", pool, Plain()));
    // Without the last row, the w cells in row 5 form the room's bottom. Only the first problem is
    // compared, the one for the leftmost water column, 6, so others may follow it.
    std::vector<std::string> floorless = pool;
    floorless.pop_back();
    const auto problems = LevelCheck_Grid("room_level21", floorless, Plain());
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems[0], "room_level21: cell (6, 5): the water reaches the room's bottom: the pool has no floor");
}

TEST(LevelCheck, EveryCheckpointRestartMustReachTheExitAndLavaIsNoFloor)
{
    // The start jumps the pit; a restart at the checkpoint down in it cannot climb three cells out.
    const std::vector<std::string> pit = {"                   ", "                   ", "                   ",
                                          "  @              E ", "########   ########", "########   ########",
                                          "########  K########", "###################"};
    // The pit is three cells wide, columns 8 to 10, which the start clears. The checkpoint K
    // stands in row 6 and the ground's top is that of row 4, so getting out means climbing rows 6,
    // 5 and 4, while a jump manages two. Each restart is judged on its own, hence a problem
    // although the start reaches the exit.
    const auto problems = LevelCheck_Grid("room_level3", pit, Plain());
    ASSERT_EQ(problems.size(), 1u) << Joined(problems);
    EXPECT_EQ(problems[0],
              "room_level3: cell (17, 3): the exit cannot be reached from the checkpoint at cell (10, 6) (furthest: cell (10, 6))");
    // A sunken strip one cell down is walked through; with lava in it, it is death.
    const std::vector<std::string> sunken = {"                    ", "                    ", "                    ",
                                             "  @               E ", "#####       ########", "####################"};
    EXPECT_TRUE(LevelCheck_Grid("room_level3", sunken, Plain()).empty());
    std::vector<std::string> lava = sunken;
    // Row 5 is the strip's floor. The lava takes all seven of its cells, columns 5 to 11, which is
    // too wide to jump.
    lava[5] = "#####^^^^^^^########";
    EXPECT_FALSE(LevelCheck_Grid("room_level3", lava, Plain()).empty());
}

TEST(LevelCheck, ASpecialCoinHangsWithinAJumpOfTheFloor)
{
    // A coin one row above the start's row (its middle 1.5 cells above the feet) is reached; four rows up is not.
    const std::string ground = "####################";
    EXPECT_TRUE(LevelCheck_Grid("room_level3", Room("  @              E ", ground, "        1          "), Plain()).empty());
    // The start is in row 4 here, so the coin's middle hangs 4.5 cells above the feet. The exit
    // can still be reached, which leaves the coin as the only problem.
    const auto high = LevelCheck_Grid("room_level3", {"        1           ", "                    ", "                    ",
                                                      "                    ", "  @              E  ", ground, ground},
                                      Plain());
    ASSERT_EQ(high.size(), 1u) << Joined(high);
    EXPECT_EQ(high[0], "room_level3: cell (8, 0): the special coin cannot be reached from the start");
}

TEST(LevelCheck, TheCastlesAndOtherRoomsAreNotWalked)
{
    // The multiples of ten tried here, 0 among them, are left out, and so are the names without a
    // plain level number.
    for (const char* name : {"room_level10", "room_level40", "room_level_final", "room_level0", "room_level50", "room_map1"})
        EXPECT_FALSE(LevelCheck_IsCheckedLevel(name)) << name;
    for (const char* name : {"room_level1", "room_level49", "room_level25"}) EXPECT_TRUE(LevelCheck_IsCheckedLevel(name)) << name;
    // With no exit there is nothing to walk to, so this problem stands alone, without a message
    // about reach.
    const auto noExit = LevelCheck_Grid("room_level3", Room("  @    ", "#######"), Plain());
    ASSERT_EQ(noExit.size(), 1u);
    EXPECT_EQ(noExit[0], "room_level3: the layout has no exit 'E'");
}

}  // namespace
