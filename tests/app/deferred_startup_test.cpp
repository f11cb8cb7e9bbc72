// A headless run starts what only some games use when a game first needs it:
// a game that never reads a pad never starts the system's game controllers,
// and one that does reads the same answers as a run that started them at
// start-up (the late discovery of an attached pad is in gamepad_test.cpp).

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

constexpr const char* kPadsStarted = "Game controllers started on first use";

TEST(DeferredStartup, TheControllersStartOnlyWhenAGameFirstReadsThem)
{
    struct Case {
        const char* what;
        const char* builtin;  // called with one argument, its answer printed; null: none
        int argument;
        const char* answer;
    };
    const Case cases[] = {
        {"never read", nullptr, 0, ""},
        {"a pad", "gamepad_is_connected", 0, "0"},
        {"a legacy joystick", "joystick_exists", 1, "0"},
    };
    for (const Case& c : cases) {
        BytecodeGame game;
        Code& create = game.AddCode("gml_RoomCC_rm_pads_Create");
        create.Print("before");
        if (c.builtin != nullptr) PrintLabelled(create.PushInt(c.argument).Call(c.builtin, 1), "answer ");
        game.AddRoom("rm_pads", create.Index());

        const RunResult run = RunRunner(game.Build(), WithDebugTrace());
        ASSERT_EQ(run.ExitCode(), 0) << c.what << run.Describe();
        const size_t before = run.log.find("before");
        const size_t started = run.log.find(kPadsStarted);
        ASSERT_NE(before, std::string::npos) << c.what << run.Describe();
        if (c.builtin == nullptr) {
            EXPECT_EQ(started, std::string::npos) << c.what << run.Describe();
            continue;
        }
        EXPECT_GT(started, before) << c.what << ": started by the read" << run.Describe();
        EXPECT_NE(started, std::string::npos) << c.what << run.Describe();
        EXPECT_NE(run.log.find(std::string("answer ") + c.answer), std::string::npos) << c.what << run.Describe();
    }
}

}  // namespace
