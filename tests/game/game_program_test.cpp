// The game executable itself, on the container it carries, started with an
// input recording and its log written by "-output". Nothing of the game leaves
// its first room yet, so the run is headless: it ends once the first room's
// creation code has run.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

std::vector<uint8_t> GameContainer()
{
    std::ifstream in(ZB_GAME_DATA, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(GameProgram, StartsFromARecordingThroughItsLinkAndRunsTheFirstRoomsCreationCode)
{
    constexpr size_t kFrame = 3034;
    RunOptions options;
    options.executable = ZB_GAME_EXECUTABLE;
    // The save area of the run (XDG_DATA_HOME is its data/) under the game data's name.
    options.files = {{"input.rec", std::string(kFrame * 30, '\0')},
                     {"data/Zorbit/SaveGame.sav", "[preferencias]\r\nfiltros=\"0.000000\"\r\nsons=\"0.000000\"\r\n"}};
    options.arguments = {"-playback", "input.rec"};
    const RunResult run = RunRunner(GameContainer(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_NE(run.err.find("headless: the first room's creation code has run"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("Unable to find function"), std::string::npos) << "every reference resolved\n"
                                                                          << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

}  // namespace
