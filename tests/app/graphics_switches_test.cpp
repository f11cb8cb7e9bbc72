// The graphics switches of the command line, seen through the runner
// executable: what the device is made with.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

std::vector<uint8_t> EndingGame()
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oEnd_Create_0");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_end"), game.AddObject("oEnd", {{ev_create, 0, create.Index()}}));
    return game.Build();
}

TEST(GraphicsSwitches, SoftwareMakesTheDeviceWithSoftwareVertexProcessing)
{
    const std::vector<uint8_t> game = EndingGame();
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "-software" : "no switch");
        RunOptions options = WithDebugTrace();
        options.headless = false;
        if (software) options.arguments.push_back("-software");
        const RunResult run = RunRunner(game, options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        const std::string line = std::string("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, ") +
                                 (software ? "Software" : "Hardware") + " vertex processing";
        EXPECT_NE(FindLine(run.log, line), std::string::npos) << run.Describe();
    }
}

}  // namespace
