// The pre-draw event runs in every frame, whether or not the room clears the
// display buffer and whether or not the application surface is on.

#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytecode_game.h"

namespace {

// Plays one small game per case and counts the lines its pre-draw event prints, so a frame that
// skips the event shows up as a missing line in the log.
TEST(PreDrawEvent, RunsInEveryFrameWithoutAClearAndWithoutTheApplicationSurface)
{
    struct Case {
        const char* what;
        bool keepDisplayBuffer;
        bool surfaceOff;
    };
    for (const Case& c : {Case{"a room that keeps the display buffer", true, false},
                          Case{"the application surface off", false, true},
                          Case{"a clearing room on the surface", false, false}}) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode("gml_Object_oDrawer_Create_0");
        create.PushInt(0).PopVar(kSelf, "frames");
        if (c.surfaceOff) create.PushInt(0).CallAndDrop("application_surface_enable", 1);
        BytecodeGame::Code& preDraw = game.AddCode("gml_Object_oDrawer_Draw_76");
        preDraw.Print("pre draw");
        BytecodeGame::Code& step = game.AddCode("gml_Object_oDrawer_Step_0");
        // The count starts at 0 in the create event, so it reads 1 in the first step and 4 in the
        // fourth.
        step.PushVar(kSelf, "frames").PushInt(1).Add().PopVar(kSelf, "frames");
        step.PushVar(kSelf, "frames").PushInt(4).Compare(kEqual);
        const BytecodeBuilder::Label on = step.Asm().NewLabel();
        // Jumps over game_end unless the count equals 4; without the branch the game would end in
        // its first step.
        step.Asm().Branch(OP_BF, on);
        step.CallAndDrop("game_end", 0);
        step.Asm().Bind(on);
        const int drawer = game.AddObject(
            "oDrawer", {{ev_create, 0, create.Index()}, {ev_draw, 76, preDraw.Index()}, {ev_step, 0, step.Index()}});
        const int room = game.AddRoom("rm_start");
        // Sets just this bit, so the room's other default flags stay as AddRoom left them.
        if (c.keepDisplayBuffer) game.Room(room).flags |= 4;
        game.AddInstance(room, drawer);
        const RunResult run = RunRunner(game.Build());
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        // Steps 1 to 3 each lead to a full frame, hence three lines; a lower bound leaves open
        // whether the frame that calls game_end still draws.
        EXPECT_GE(CountWholeLines(run.log, "pre draw"), 3) << run.Describe();
    }
}

}  // namespace
