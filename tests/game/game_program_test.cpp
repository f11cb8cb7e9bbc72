// The game executable itself, on the container it carries, started with an
// input recording and its log written by "-output": headless it ends once the
// first room's creation code has run; in a window it goes through the splashes
// to the title, whose music controller logs the track it starts.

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

TEST(GameProgram, GoesFromTheSplashesToTheTitleInAWindow)
{
    constexpr size_t kFrame = 3034;
    RunOptions options;
    options.executable = ZB_GAME_EXECUTABLE;
    options.headless = false;
    options.files = {
        {"input.rec", std::string(kFrame * 60, '\0')},
        {"data/Zorbit/SaveGame.sav", "[preferencias]\r\nidiomaSelecionado=\"true\"\r\nsons=\"0.000000\"\r\n"}};
    options.arguments = {"-playback", "input.rec"};
    // Two four-second splashes and their fades: the title within a minute.
    options.signalAtLine = "Música atual: xMusic";
    const RunResult run = RunRunner(GameContainer(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << "a quit, not a failure\n" << run.Describe();
    const size_t started = run.log.find("Música começou sem tocar!");
    EXPECT_NE(started, std::string::npos) << "the title's music controller ran, sound off\n" << run.Describe();
    EXPECT_NE(run.log.find("Música atual: xMusic", started), std::string::npos) << run.Describe();
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.Describe();
}

}  // namespace
