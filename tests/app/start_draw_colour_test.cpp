// The colour a game starts drawing in comes from its options' "@@DrawColour"
// constant (any C base), through the runner executable.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/bytecode_game.h"

namespace {

TEST(StartDrawColour, TheOptionsConstantIsTheDrawColourOfTheFirstRoom)
{
    struct Case {
        std::optional<std::string> constant;  // nullopt: no such constant
        const char* printed;
    };
    const Case cases[] = {{"4294967295", "colour 16777215"}, {"0xFF00", "colour 65280"}, {std::nullopt, "colour 0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.constant.value_or("none"));
        BytecodeGame game;
        game.Options().constants = {{"@@SleepMargin", "1"}};
        if (c.constant) game.Options().constants.push_back({"@@DrawColour", *c.constant});
        BytecodeGame::Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
        PrintLabelled(room.Call("draw_get_colour", 0), "colour ").CallAndDrop("game_end", 0);
        game.AddRoom("rm_start", room.Index());
        const RunResult run = RunRunner(game.Build());
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {c.printed});
    }
}

}  // namespace
