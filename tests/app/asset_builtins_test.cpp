// The script, time-line, object and room built-ins in a bytecode game played
// by the runner executable: a script run by index, a time line made and
// filled at run time, an object's fields, and an instance added to a room's
// template that appears when the game goes there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

TEST(AssetBuiltins, AGameUsesItsScriptsTimeLinesObjectsAndRoomsByIndex)
{
    BytecodeGame game;
    // scr_double(a): return a * 2
    Code& script = game.AddCode("gml_Script_scr_double");
    script.PushBuiltin("argument0").PushInt(2).Mul().Ret();
    const int scr = game.AddScript("scr_double", script.Index());

    Code& ghostCreate = game.AddCode("gml_Object_oGhost_Create_0");
    ghostCreate.Print("a ghost appears");
    ghostCreate.CallAndDrop("game_end", 0);
    const int ghost = game.AddObject("oGhost", {{ev_create, 0, ghostCreate.Index()}});
    game.Object(ghost).depth = 15;

    Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    PrintLabelled(roomCode.PushInt(21).PushInt(scr).Call("script_execute", 2), "script_execute ");
    PrintLabelled(roomCode.PushInt(scr).Call("script_get_name", 1), "script ");
    roomCode.Call("timeline_add", 0).PopVar(kGlobal, "tl");
    roomCode.PushInt(scr).PushInt(6).PushVar(kGlobal, "tl").CallAndDrop("timeline_moment_add_script", 3);
    roomCode.PushInt(scr).PushInt(3).PushVar(kGlobal, "tl").CallAndDrop("timeline_moment_add_script", 3);
    PrintLabelled(roomCode.PushVar(kGlobal, "tl").Call("timeline_size", 1), "moments ");
    PrintLabelled(roomCode.PushVar(kGlobal, "tl").Call("timeline_max_moment", 1), "last moment ");
    PrintLabelled(roomCode.PushInt(ghost).Call("object_get_name", 1), "object ");
    PrintLabelled(roomCode.PushInt(ghost).Call("object_get_depth", 1), "depth ");
    PrintLabelled(roomCode.PushInt(1).Call("room_get_name", 1), "next room ");
    roomCode.PushInt(ghost).PushInt(8).PushInt(8).PushInt(1).CallAndDrop("room_instance_add", 4);
    roomCode.PushInt(1).CallAndDrop("room_goto", 1);
    game.AddRoom("rm_start", roomCode.Index());
    game.AddRoom("rm_haunted");

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    size_t previous = 0;
    for (const std::string line : {"script_execute 42", "script scr_double", "moments 2", "last moment 6",
                                   "object oGhost", "depth 15", "next room rm_haunted", "a ghost appears"}) {
        const size_t at = FindLine(run.log, line);
        EXPECT_NE(at, std::string::npos) << "the log lacks \"" << line << "\"\n" << run.Describe();
        if (at == std::string::npos) continue;
        EXPECT_GE(at, previous) << line;
        previous = at;
    }
}

}  // namespace
