// Built-ins of features this platform lacks, and the release-mode switch, in
// a bytecode game played by the runner executable: the game loads, the
// Windows 8 and push-notification functions give the answers of a machine
// without them, and cvl_release_mode swaps the grid reads between the
// checked routine (which reports a cell out of bounds) and the unchecked one.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

TEST(PlatformStubs, AGameNamingWindows8AndPushFunctionsLoadsAndGetsTheirAnswers)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oApp_Create_0");
    PrintLabelled(create.PushText("c").PushText("b").PushText("a").Call("win8_share_text", 3), "share ");
    PrintLabelled(create.Call("win8_device_touchscreen_available", 0), "touchscreen ");
    PrintLabelled(create.PushText("d").PushText("t").PushText("n").PushInt(60).Call("push_local_notification", 4),
                  "notify ");
    PrintLabelled(create.PushInt(-1).Call("push_get_first_local_notification", 1), "first ");
    PrintLabelled(create.PushInt(0).Call("push_cancel_local_notification", 1), "cancel ");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oApp", {{ev_create, 0, create.Index()}}));

    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"share 0", "touchscreen 0", "notify 0", "first -1", "cancel -1"});
    EXPECT_NE(run.out.find("Windows8 functionality not supported\n"), std::string::npos) << run.Describe();
    EXPECT_NE(run.out.find("Push notification functionality not supported on this platform\n"), std::string::npos)
        << run.Describe();
}

TEST(PlatformStubs, ReleaseModeTurnsTheGridChecksOffAndBackOn)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oGrid_Create_0");
    create.PushInt(2).PushInt(2).Call("ds_grid_create", 2).PopVar(kGlobal, "grid");
    const auto readOutside = [&](int at) {
        create.PushInt(at).PushInt(at).PushVar(kGlobal, "grid").CallAndDrop("ds_grid_get", 3);
    };
    readOutside(5);
    create.PushInt(1).CallAndDrop("cvl_release_mode", 1);
    create.Print("release mode");
    readOutside(6);
    create.PushInt(0).CallAndDrop("cvl_release_mode", 1);
    create.Print("checked again");
    readOutside(7);
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oGrid", {{ev_create, 0, create.Index()}}));

    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"Grid 0, index out of bounds writing [5,5] - size is [2,2]", "release mode", "checked again",
                         "Grid 0, index out of bounds writing [7,7] - size is [2,2]"});
    EXPECT_EQ(run.log.find("[6,6]"), std::string::npos) << "the unchecked read reports nothing\n" << run.Describe();
}

}  // namespace
