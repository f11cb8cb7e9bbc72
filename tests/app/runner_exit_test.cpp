// The runner executable leaves nothing behind on any way out: a game that
// ends itself, a headless run, a game that cannot be loaded, and code that
// fails for good. In the sanitizer build the runner is the sanitized one and
// its leak check runs at exit; elsewhere the exit statuses are still checked.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

enum class Ending { GameEnd, Headless, RuntimeError, InterpreterError };

// A game with something of every table: scripts, a time line, objects with
// events and instances (one persistent), a room creation code, and a
// persistent first room that is kept while the second one plays. Where the
// game ends is chosen by the ending, in the second room's first step.
std::vector<uint8_t> FullGame(Ending ending)
{
    BytecodeGame game;
    BytecodeGame::Code& answer = game.AddCode("gml_Script_scr_answer");
    answer.PushInt(6).PushInt(7).Mul().Ret();
    game.AddScript("scr_answer", answer.Index());
    BytecodeGame::Code& idle = game.AddCode("gml_Script_scr_idle");
    idle.Exit();
    game.AddScript("scr_idle", idle.Index());

    BytecodeGame::Code& moment = game.AddCode("gml_Timeline_tlTick_0");
    moment.Print("tick");
    const int timeLine = game.AddTimeLine("tlTick", {{0, moment.Index()}, {3, moment.Index()}});

    BytecodeGame::Code& create = game.AddCode("gml_Object_oPlayer_Create_0");
    create.PushInt(timeLine).PopBuiltin("timeline_index");
    create.PushInt(1).PopBuiltin("timeline_running");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oPlayer_Step_0");
    step.Call("scr_answer", 0).PrintTop().CallAndDrop("room_goto_next", 0);
    const int player = game.AddObject("oPlayer", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int keeper = game.AddObject("oKeeper");
    game.Object(keeper).persistent = true;

    BytecodeGame::Code& end = game.AddCode("gml_Object_oEnder_Step_0");
    end.Print("ending");
    switch (ending) {
    case Ending::GameEnd:
        end.CallAndDrop("game_end", 0);
        break;
    case Ending::RuntimeError:
        // sqrt of an array: a built-in's fatal argument error.
        end.PushInt(0).Call("array_create", 1).CallAndDrop("sqrt", 1);
        break;
    case Ending::InterpreterError:
        // An integer division by zero: the interpreter's own error.
        end.Asm().PushImmediate(1);
        end.Asm().PushImmediate(0);
        end.Asm().Op(OP_DIV, VM_TYPE_INT32, VM_TYPE_INT32);
        end.Asm().Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
        end.PrintTop();
        break;
    case Ending::Headless:
        break;
    }
    const int ender = game.AddObject("oEnder", {{ev_step, 0, end.Index()}});

    BytecodeGame::Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    roomCode.CallAndDrop("scr_idle", 0).Print("room ready");
    const int first = game.AddRoom("rm_start", roomCode.Index());
    game.Room(first).persistent = true;
    game.AddInstance(first, player, 16, 16);
    game.AddInstance(first, player, 48, 16);
    game.AddInstance(first, keeper);
    game.AddInstance(game.AddRoom("rm_next"), ender);
    return game.Build();
}

struct ExitPath {
    const char* what;
    std::vector<uint8_t> container;
    RunOptions options;
    int exitCode;
    const char* logLine;  // a line the log must hold, or empty
};

RunOptions Windowed()
{
    RunOptions options;
    options.headless = false;
    return options;
}

RunOptions MissingGame()
{
    RunOptions options;
    options.writeGame = false;
    return options;
}

TEST(RunnerExit, EveryWayOutIsLeakFree)
{
    ExitPath paths[] = {
        {"the game ends itself", FullGame(Ending::GameEnd), Windowed(), 0, "ending"},
        {"a headless run ends after the first room's creation code", FullGame(Ending::Headless), {}, 0, "room ready"},
        {"a built-in's fatal error", FullGame(Ending::RuntimeError), Windowed(), 1, "ending"},
        {"an interpreter error", FullGame(Ending::InterpreterError), Windowed(), -1, "ending"},
        {"the game file is missing", {}, MissingGame(), 1, ""},
        {"the game file is no container", {'n', 'o', 't', ' ', 'a', ' ', 'g', 'a', 'm', 'e'}, {}, 1, ""},
    };
    for (ExitPath& path : paths) {
        SCOPED_TRACE(path.what);
        path.options.environment.push_back({"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"});
        const RunResult run = RunRunner(path.container, path.options);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), path.exitCode) << run.Describe();
        if (path.logLine[0] != '\0') {
            EXPECT_NE(FindLine(run.log, path.logLine), std::string::npos) << run.Describe();
        }
        EXPECT_EQ(run.err.find("LeakSanitizer"), std::string::npos) << run.Describe();
        EXPECT_EQ(run.err.find("AddressSanitizer"), std::string::npos) << run.Describe();
    }
}

}  // namespace
