// Frame timing in the runner executable on the wall clock: an idle room keeps
// its speed, a key that arrives between two steps is pumped in the wait and
// seen by the next step, and a quit signal that lands in the wait ends the
// game. Only the earliest time is bounded: a loaded machine makes frames
// later, and how closely the beat is kept is measured in bench/frame_pace.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

constexpr int kKeyA = 65;

// if (scope.name == value) { body }
template <typename Body>
void IfEquals(BytecodeGame::Code& code, const char* name, int value, Body body)
{
    const BytecodeBuilder::Label skip = code.Asm().NewLabel();
    code.PushVar(kGlobal, name).PushInt(value).Compare(kEqual);
    code.Asm().Branch(OP_BF, skip);
    body();
    code.Asm().Bind(skip);
}

// One room of the given speed; its pacer counts the steps, presses A in the
// second (the key goes into the window's queue, as a typed one does), logs
// each step that sees A pressed, notes the time of the fifth (past the
// first frames' start-up work, such as building shaders) and logs
// "running", and at the last step logs the milliseconds since the fifth and
// ends the game. The game end event logs "game end".
std::vector<uint8_t> PacedGame(int speed, int lastStep)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oPacer_Create_0");
    create.PushInt(0).PopVar(kGlobal, "steps");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oPacer_Step_0");
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    IfEquals(step, "steps", 2, [&] { step.PushInt(kKeyA).CallAndDrop("keyboard_key_press", 1); });
    IfEquals(step, "steps", 5, [&] {
        step.PushBuiltin("current_time").PopVar(kGlobal, "fifth");
        step.Print("running");
    });
    const BytecodeBuilder::Label notPressed = step.Asm().NewLabel();
    step.PushInt(kKeyA).Call("keyboard_check_pressed", 1).PushInt(1).Compare(kEqual);
    step.Asm().Branch(OP_BF, notPressed);
    step.PushVar(kGlobal, "steps");
    PrintLabelled(step, "A pressed in step ");
    step.Asm().Bind(notPressed);
    IfEquals(step, "steps", lastStep, [&] {
        step.PushBuiltin("current_time").PushVar(kGlobal, "fifth").Sub();
        PrintLabelled(step, "elapsed ");
        step.CallAndDrop("game_end", 0);
    });
    BytecodeGame::Code& ended = game.AddCode("gml_Object_oPacer_Other_3");
    ended.Print("game end");
    const int pacer = game.AddObject("oPacer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}, {ev_other, 3, ended.Index()}});
    const int room = game.AddRoom("rm_paced");
    game.Room(room).speed = speed;
    game.AddInstance(room, pacer);
    return game.Build();
}

// The number after the whole-line label's text, or -1.
long NumberAfter(const std::string& log, const std::string& label)
{
    const size_t at = log.find("\n" + label);
    return at == std::string::npos ? -1 : std::strtol(log.c_str() + at + 1 + label.size(), nullptr, 10);
}

TEST(FrameTiming, AnIdleRoomKeepsItsSpeedAndAKeyArrivingBetweenStepsIsSeenByTheNext)
{
    // 60 periods of a room of speed 30 lie between the fifth step and the 65th.
    const RunResult run = RunRunner(PacedGame(30, 65));
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const long elapsed = NumberAfter(run.log, "elapsed ");
    EXPECT_GE(elapsed, 1990) << "frames never come faster than the room's speed\n" << run.log;
    EXPECT_EQ(NumberAfter(run.log, "A pressed in step "), 3) << "the wait before step 3 pumped the key\n" << run.log;
    EXPECT_EQ(run.log.find("A pressed in step ", run.log.find("A pressed in step ") + 1), std::string::npos)
        << "pressed in one step only\n"
        << run.log;
    ExpectLogLines(run, {"running", "game end"});
}

TEST(FrameTiming, AQuitSignalLandingInTheWaitEndsTheGame)
{
    RunOptions options;
    options.signalAtLine = "running";
    // Left alone, the game would run 300 steps: ten seconds.
    const RunResult run = RunRunner(PacedGame(30, 300), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << "a quit, not a failure\n" << run.Describe();
    ExpectLogLines(run, {"running", "Quitting on signal " + std::to_string(SIGTERM), "game end"});
    EXPECT_EQ(run.log.find("elapsed "), std::string::npos) << "the game ended on the signal, not at its last step\n" << run.log;
}

}  // namespace
