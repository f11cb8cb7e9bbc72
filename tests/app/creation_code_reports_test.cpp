// A runtime error in a room's creation code names that code's event, not the
// object event or time-line moment the load prepared last.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

TEST(CreationCodeReports, AnErrorInARoomsCreationCodeDoesNotNameWhatTheLoadPreparedLast)
{
    BytecodeGame game;
    BytecodeGame::Code& moment = game.AddCode("gml_Timeline_tl_D_0");
    moment.Print("moment");
    game.AddTimeLine("tl_D", {{1, moment.Index()}});
    BytecodeGame::Code& step = game.AddCode("gml_Object_oLast_Step_2");
    step.Print("end step");
    // No instance of oLast is placed and nothing starts the time line, so neither code runs; their
    // names could reach the report only as state left over from loading.
    game.AddObject("oLast", {{ev_step, 2, step.Index()}});
    BytecodeGame::Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // Calling url_open without arguments raises the error, which is not fatal: the code goes on to
    // game_end and the exit code stays 0.
    room.CallAndDrop("url_open", 0).CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", room.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t report = run.log.find("Illegal argument count");
    ASSERT_NE(report, std::string::npos) << run.Describe();
    // Takes everything logged before the message, so the headline naming the event is inside it.
    const std::string headline = run.log.substr(0, report);
    EXPECT_EQ(headline.find("time line"), std::string::npos) << run.Describe();
    EXPECT_EQ(headline.find("oLast"), std::string::npos) << run.Describe();
    EXPECT_NE(headline.find("of Create Event"), std::string::npos) << run.Describe();
}

}  // namespace
