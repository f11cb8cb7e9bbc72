// Reports that reach the game's output log through the runner executable: a
// sprite frame that cannot be drawn, the refusal to free a surface that lies
// under the one being drawn to, a game speed below zero and a date before
// 1970.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/png_image.h"

namespace {

// The bad page number must not stop the game: with exit code 0 expected, the draw event has to run
// on past the failed draw to game_end.
TEST(ConsoleReports, ASpriteFrameThatCannotBeDrawnIsReportedInTheOutputLog)
{
    BytecodeGame game;
    game.AddTexturePage(EncodePng(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)));
    // Its one frame lies on page 7, which the game does not have.
    const int entry = game.AddPageEntry(TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 7});
    SpriteRecord sprite;
    sprite.name = "sBroken";
    sprite.width = sprite.height = 4;
    const int broken = game.AddSprite(sprite, {entry});
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    // Arguments are pushed last first, so this is draw_sprite(broken, 0, 0, 0).
    draw.PushInt(0).PushInt(0).PushInt(0).PushInt(broken).CallAndDrop("draw_sprite", 4);
    draw.Print("drawn").CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), painter);
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // FindLine gives npos, the largest size_t, for a line it does not find, so a missing report
    // fails this comparison just as a late one does.
    EXPECT_LT(FindLine(run.log, "Error attempting to draw sprite sBroken"), FindLine(run.log, "drawn")) << run.Describe();
}

// Surface targets nest: under is set first and over on top of it, so at the surface_free call
// under is not the current target but is still to be returned to. The refusal must let the event
// go on.
TEST(ConsoleReports, FreeingASurfaceUnderTheCurrentTargetIsARuntimeErrorAndKeepsIt)
{
    BytecodeGame game;
    BytecodeGame::Code& draw = game.AddCode("gml_Object_oPainter_Draw_0");
    draw.PushInt(8).PushInt(8).Call("surface_create", 2).PopVar(kSelf, "under");
    draw.PushInt(8).PushInt(8).Call("surface_create", 2).PopVar(kSelf, "over");
    draw.PushVar(kSelf, "under").CallAndDrop("surface_set_target", 1);
    draw.PushVar(kSelf, "over").CallAndDrop("surface_set_target", 1);
    draw.PushVar(kSelf, "under").CallAndDrop("surface_free", 1);
    // One reset for each set unwinds both targets, so surface_exists is asked when neither surface
    // is a target.
    draw.CallAndDrop("surface_reset_target", 0).CallAndDrop("surface_reset_target", 0);
    PrintLabelled(draw.PushVar(kSelf, "under").Call("surface_exists", 1), "kept ");
    draw.CallAndDrop("game_end", 0);
    const int painter = game.AddObject("oPainter", {{ev_draw, 0, draw.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), painter);
    const RunResult run = RunRunner(game.Build());
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t report = run.log.find("Cannot free this surface - call surface_reset_target before calling surface_free");
    ASSERT_NE(report, std::string::npos) << run.Describe();
    // Searching backwards from the message finds only a headline that stands before it in the log.
    EXPECT_NE(run.log.rfind("ERROR in", report), std::string::npos) << "a runtime error's report:\n" << run.Describe();
    EXPECT_NE(FindLine(run.log, "kept 1"), std::string::npos) << run.Describe();
}

// The two bad calls differ in weight: after the negative speed the code continues, while the date
// stops it before game_end, so the exit code is 1.
TEST(ConsoleReports, ABackwardGameSpeedIsABareReportAndADateBefore1970EndsTheGame)
{
    BytecodeGame game;
    BytecodeGame::Code& room = game.AddCode("gml_RoomCC_rm_start_0_Create");
    // With the last argument pushed first, this is game_set_speed(-1, 0), and the next line is
    // date_create_date(1969, 12, 31), one day before 1970 begins.
    room.PushInt(0).PushInt(-1).CallAndDrop("game_set_speed", 2).Print("speed kept");
    room.PushInt(31).PushInt(12).PushInt(1969).CallAndDrop("date_create_date", 3).Print("after the date");
    room.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", room.Index());
    const RunResult run = RunRunner(game.Build());
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
    EXPECT_LT(FindLine(run.log, "ERROR!!! :: game_set_speed() - game time can't run backwards"),
              FindLine(run.log, "speed kept"))
        << "the text alone, and the game goes on:\n" << run.Describe();
    EXPECT_NE(run.log.find("FATAL ERROR in"), std::string::npos) << run.Describe();
    EXPECT_NE(run.log.find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect"), std::string::npos)
        << run.Describe();
    EXPECT_EQ(FindLine(run.log, "after the date"), std::string::npos) << run.Describe();
}

}  // namespace
