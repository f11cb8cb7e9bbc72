// The order in which a bytecode game's instances and events come, played by
// the runner executable: depth changes made by time-line moments, and the
// clean-up events that follow (or do not follow) failing code.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

constexpr int kUserEvent0 = 10;

// Prints "order ID" for the first three instances of the room's instance list.
void PrintInstanceOrder(BytecodeGame::Code& code)
{
    for (int n = 0; n < 3; ++n) {
        code.PushText("order ");
        code.PushInt(n).PushInt(kAll).Call("instance_find", 2).Call("string", 1).Add().PrintTop();
    }
}

RunResult PlayInAWindow(BytecodeGame& game)
{
    RunOptions options;
    options.headless = false;
    return RunRunner(game.Build(), options);
}

// oSinker (depth 0, id 100001) plays a time line whose first moment moves it
// to depth 20, behind oMiddle (depth 10, id 100002); oWatch (depth 50, id
// 100003) prints the room's instance order in the step that follows.
TEST(EventOrder, ADepthChangedByATimeLineMomentReordersTheInstancesAfterTheStage)
{
    BytecodeGame game;
    BytecodeGame::Code& moment = game.AddCode("gml_Timeline_tlSink_0");
    moment.PushInt(20).PopBuiltin("depth");
    const int timeLine = game.AddTimeLine("tlSink", {{0, moment.Index()}});

    BytecodeGame::Code& play = game.AddCode("gml_Object_oSinker_Create_0");
    play.PushInt(timeLine).PopBuiltin("timeline_index");
    play.PushInt(1).PopBuiltin("timeline_running");
    const int sinker = game.AddObject("oSinker", {{ev_create, 0, play.Index()}});
    const int middle = game.AddObject("oMiddle");
    game.Object(middle).depth = 10;

    BytecodeGame::Code& watch = game.AddCode("gml_Object_oWatch_Step_0");
    PrintInstanceOrder(watch);
    watch.CallAndDrop("game_end", 0);
    const int watcher = game.AddObject("oWatch", {{ev_step, 0, watch.Index()}});
    game.Object(watcher).depth = 50;

    const int room = game.AddRoom("rm_start");
    game.AddInstance(room, sinker);
    game.AddInstance(room, middle);
    game.AddInstance(room, watcher);

    const RunResult run = PlayInAWindow(game);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t first = FindLine(run.log, "order 100002");
    const size_t second = FindLine(run.log, "order 100001");
    const size_t third = FindLine(run.log, "order 100003");
    ASSERT_NE(first, std::string::npos) << run.Describe();
    ASSERT_NE(second, std::string::npos) << run.Describe();
    ASSERT_NE(third, std::string::npos) << run.Describe();
    EXPECT_TRUE(first < second && second < third) << "the sinker moved behind the middle instance:\n" << run.log;
}

// A persistent oKeeper prints from its clean-up event, which runs when the
// game ends. Its step event ends the game, either plainly or through a fatal
// error (user event 0 performs itself until the nesting limit).
struct OrderEnding {
    const char* what;
    bool failing;        // the step runs away in user event 0
    bool roomEndCode;    // oKeeper has a room-end event, which runs code first
    bool cleanUpRuns;
};

TEST(EventOrder, AFatalCodeErrorDropsTheCleanUpEventsUntilCodeRunsAgain)
{
    const OrderEnding endings[] = {
        {"game_end, no error", false, false, true},
        {"a fatal error, then straight to the clean-up", true, false, false},
        {"a fatal error, then room-end code before the clean-up", true, true, true},
    };
    for (const OrderEnding& ending : endings) {
        SCOPED_TRACE(ending.what);
        BytecodeGame game;
        BytecodeGame::Code& step = game.AddCode("gml_Object_oKeeper_Step_0");
        step.Print("step");
        if (ending.failing) step.PushInt(0).CallAndDrop("event_user", 1);
        else step.CallAndDrop("game_end", 0);
        BytecodeGame::Code& runaway = game.AddCode("gml_Object_oKeeper_Other_10");
        runaway.PushInt(0).CallAndDrop("event_user", 1);
        BytecodeGame::Code& cleanUp = game.AddCode("gml_Object_oKeeper_CleanUp_0");
        cleanUp.Print("clean-up ran");
        std::vector<BytecodeGame::EventCode> events = {
            {ev_step, 0, step.Index()}, {ev_other, kUserEvent0, runaway.Index()}, {ev_cleanup, 0, cleanUp.Index()}};
        if (ending.roomEndCode) {
            BytecodeGame::Code& roomEnd = game.AddCode("gml_Object_oKeeper_Other_5");
            roomEnd.Print("room end");
            events.push_back({ev_other, 5, roomEnd.Index()});
        }
        const int keeper = game.AddObject("oKeeper", events);
        game.Object(keeper).persistent = true;
        game.AddInstance(game.AddRoom("rm_start"), keeper);

        const RunResult run = PlayInAWindow(game);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << "an error report ends the game, not the process:\n" << run.Describe();
        ASSERT_NE(FindLine(run.log, "step"), std::string::npos) << run.Describe();
        const bool reported = run.log.find("PerformEvent recursion depth failure") != std::string::npos;
        EXPECT_EQ(reported, ending.failing) << run.Describe();
        const size_t cleanUpAt = FindLine(run.log, "clean-up ran");
        EXPECT_EQ(cleanUpAt != std::string::npos, ending.cleanUpRuns) << run.Describe();
        if (ending.roomEndCode) {
            EXPECT_LT(FindLine(run.log, "room end"), cleanUpAt) << run.Describe();
        }
    }
}

}  // namespace
