// Game code that never returns, played by the runner executable: a recursion
// without end is reported as a stack overflow of the recursing code, however
// it recurses, and a step stuck in an endless loop still gives way to a quit
// signal, after which the game shuts down as it always does. The ASan build
// runs these under ASan and UBSan: no native stack is exhausted on the way.

#include <csignal>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

enum class Recursion { BytecodeCall, ScriptExecute };

// A first room whose only instance's create event calls scr_down(1), which
// calls itself on and on.
std::vector<uint8_t> RecursingGame(Recursion how)
{
    BytecodeGame game;
    BytecodeGame::Code& down = game.AddCode("gml_Script_scr_down");
    const int script = game.AddScript("scr_down", down.Index());
    if (how == Recursion::BytecodeCall) {
        down.PushBuiltin("argument0").PushInt(1).Add().Call("scr_down", 1).Ret();
    } else {
        down.PushBuiltin("argument0").PushInt(1).Add().PushInt(script).Call("script_execute", 2).Ret();
    }
    BytecodeGame::Code& create = game.AddCode("gml_Object_oDeep_Create_0");
    create.Print("descending").PushInt(1).CallAndDrop("scr_down", 1).Print("returned");
    const int deep = game.AddObject("oDeep", {{ev_create, 0, create.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), deep);
    return game.Build();
}

TEST(RunawayCode, EndlessRecursionIsAStackOverflowOfTheRecursingScript)
{
    const struct {
        const char* what;
        Recursion how;
    } cases[] = {
        {"bytecode calling itself", Recursion::BytecodeCall},
        {"through script_execute", Recursion::ScriptExecute},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A hundred thousand calls, or the native stack, deep: slow under
        // the sanitizers, so given more than the usual time to end.
        RunOptions options;
        options.timeout = std::chrono::seconds(90);
        const RunResult run = RunRunner(RecursingGame(c.how), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
        EXPECT_NE(run.log.find("Stack overflow detected - gml_Script_scr_down\n"), std::string::npos) << run.Describe();
        EXPECT_EQ(FindLine(run.log, "returned"), std::string::npos) << run.Describe();
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
    }
}

// A step event that prints "stuck" and loops for ever; the game end event
// (run when the game shuts down) prints "game end".
std::vector<uint8_t> StuckGame()
{
    BytecodeGame game;
    BytecodeGame::Code& step = game.AddCode("gml_Object_oStuck_Step_0");
    step.Print("stuck");
    BytecodeBuilder& loop = step.Asm();
    const BytecodeBuilder::Label top = loop.NewLabel();
    loop.Bind(top);
    loop.Branch(OP_B, top);
    BytecodeGame::Code& gameEnd = game.AddCode("gml_Object_oStuck_Other_3");
    gameEnd.Print("game end");
    const int stuck = game.AddObject("oStuck", {{ev_step, 0, step.Index()}, {ev_other, 3, gameEnd.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), stuck);
    return game.Build();
}

TEST(RunawayCode, AQuitSignalEndsAStepStuckInAnEndlessLoop)
{
    const struct {
        const char* what;
        int signal;
        bool headless;
    } cases[] = {
        {"SIGTERM to a headless game", SIGTERM, true},
        {"SIGINT to a game with a window", SIGINT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunOptions options;
        options.headless = c.headless;
        options.signalAtLine = "stuck";
        options.signal = c.signal;
        options.timeout = std::chrono::seconds(60);  // a sanitized start-up with a window is slow
        const RunResult run = RunRunner(StuckGame(), options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << "a quit, not a failure\n" << run.Describe();
        ExpectLogLines(run, {"stuck", "Quitting on signal " + std::to_string(c.signal),
                             "Ending gml_Object_oStuck_Step_0 before its end: the game is quitting", "game end"});
        EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
    }
}

}  // namespace
