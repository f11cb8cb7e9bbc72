// Saved games played by the runner executable with no compiled link: a game
// saves, changes its state, loads, and reads back what it saved; a load sizes
// the window for its room; a damaged save file is refused and the game goes
// on as it was; a room with physics cannot be saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"

namespace {

using Code = BytecodeGame::Code;

// The first step saves, changes everything and asks for the load; the load
// applies at the start of the next step, whose Step event finds the save on
// disk and logs what it reads. An array, a text, an alarm, a position, a
// global and the score all come back, in a plain game and in one whose global
// object is a script object (its globals sit in their names' cells).
TEST(SavedGames, AGameSavesChangesLoadsAndReadsBackTheSavedState)
{
    for (const bool scriptObjects : {false, true}) {
        SCOPED_TRACE(scriptObjects ? "script objects" : "plain");
        BytecodeGame game;
        if (scriptObjects) game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
        Code& create = game.AddCode("gml_Object_oSaver_Create_0");
        create.PushInt(10).PopVar(kSelf, "hp");
        create.PushText("knight").PopVar(kSelf, "name");
        create.PushInt(7).PushIndex(2).PopVarArray(kSelf, "bag");
        create.PushInt(3).PopVar(kGlobal, "coins");
        create.PushInt(50).PopBuiltin("x");
        create.PushInt(1200).PopBuiltin("score");
        create.PushInt(40).PushIndex(1).PopBuiltinArray("alarm");

        Code& step = game.AddCode("gml_Object_oSaver_Step_0");
        BytecodeBuilder::Label loaded = step.Asm().NewLabel();
        step.PushText("slot.sav").Call("file_exists", 1).PushInt(0).Compare(kNotEqual);
        step.Asm().Branch(OP_BT, loaded);
        // First step: save, change, load.
        PrintLabelled(step.PushText("slot.sav").Call("game_save", 1), "saved ");
        step.PushInt(99).PopVar(kSelf, "hp");
        step.PushText("changed").PopVar(kSelf, "name");
        step.PushInt(0).PushIndex(2).PopVarArray(kSelf, "bag");
        step.PushInt(0).PopVar(kGlobal, "coins");
        step.PushInt(1).PopBuiltin("x");
        step.PushInt(0).PopBuiltin("score");
        step.PushInt(-1).PushIndex(1).PopBuiltinArray("alarm");
        PrintLabelled(step.PushText("slot.sav").Call("game_load", 1), "load queued ");
        PrintLabelled(step.PushText("slot.sav").Call("game_load", 1), "second load queued ");
        PrintLabelled(step.PushVar(kSelf, "hp"), "hp until the next step ");
        step.Exit();
        // The next step runs on the loaded state.
        step.Asm().Bind(loaded);
        PrintLabelled(step.PushVar(kSelf, "hp"), "hp ");
        PrintLabelled(step.PushVar(kSelf, "name"), "name ");
        PrintLabelled(step.PushIndex(2).PushVarArray(kSelf, "bag"), "bag ");
        PrintLabelled(step.PushVar(kGlobal, "coins"), "coins ");
        PrintLabelled(step.PushBuiltin("x"), "x ");
        PrintLabelled(step.PushBuiltin("score"), "score ");
        PrintLabelled(step.PushIndex(1).PushBuiltinArray("alarm"), "alarm ");
        step.CallAndDrop("game_end", 0);

        const int saver = game.AddObject("oSaver", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
        const int room = game.AddRoom("rm_start");
        game.AddInstance(room, saver);
        RunOptions options;
        options.headless = false;
        const RunResult run = RunRunner(game.Build(), options);
        ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {"saved 1", "load queued 1", "second load queued 0", "hp until the next step 99", "hp 10",
                          "name knight", "bag 7", "coins 3", "x 50", "score 1200", "alarm 40"});
        EXPECT_NE(run.out.find("WARNING: Load game being ignored due to load game already queued"), std::string::npos)
            << run.Describe();
    }
}

// A load sizes the window for the room it returns to: saved in a 320 by 240
// room, left for a 640 by 480 one, and loaded back there.
TEST(SavedGames, ALoadSizesTheWindowForTheRoomItReturnsTo)
{
    BytecodeGame game;
    Code& create = game.AddCode("gml_Object_oKeeper_Create_0");
    create.PushInt(0).PopVar(kSelf, "t");
    Code& step = game.AddCode("gml_Object_oKeeper_Step_0");
    BytecodeBuilder::Label saved = step.Asm().NewLabel();
    BytecodeBuilder::Label waiting = step.Asm().NewLabel();
    BytecodeBuilder::Label back = step.Asm().NewLabel();
    step.PushVar(kSelf, "t").PushInt(1).Add().PopVar(kSelf, "t");
    step.PushText("w.sav").Call("file_exists", 1).PushInt(0).Compare(kNotEqual);
    step.Asm().Branch(OP_BT, saved);
    PrintLabelled(step.PushText("w.sav").Call("game_save", 1), "saved ");
    step.PushInt(1).CallAndDrop("room_goto", 1);
    step.Exit();
    // Fifteen steps into a room, the window has had time to take its size.
    step.Asm().Bind(saved);
    step.PushVar(kSelf, "t").PushInt(15).Compare(kNotEqual);
    step.Asm().Branch(OP_BT, waiting);
    PrintLabelled(step.PushBuiltin("room"), "room ");
    PrintLabelled(step.Call("window_get_width", 0), "width ");
    PrintLabelled(step.Call("window_get_height", 0), "height ");
    step.PushBuiltin("room").PushInt(1).Compare(kNotEqual);
    step.Asm().Branch(OP_BT, back);
    step.PushText("w.sav").CallAndDrop("game_load", 1);
    step.Exit();
    step.Asm().Bind(back);
    step.CallAndDrop("game_end", 0);
    step.Asm().Bind(waiting);

    const int keeper = game.AddObject("oKeeper", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    const int small = game.AddRoom("rm_small");
    game.Room(small).width = 320;
    game.Room(small).height = 240;
    const int large = game.AddRoom("rm_large");
    game.Room(large).width = 640;
    game.Room(large).height = 480;
    game.AddInstance(small, keeper);
    game.AddInstance(large, keeper);
    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The loaded keeper counts on from the step it saved in.
    ExpectLogLines(run, {"saved 1", "room 1", "width 640", "height 480", "room 0", "width 320", "height 240"});
}

// A save file cut short is refused at the start of the step, with a warning,
// and the game keeps the state it had.
TEST(SavedGames, ACutShortSaveIsRefusedAndTheGameGoesOn)
{
    BytecodeGame game;
    Code& step = game.AddCode("gml_Object_oLoader_Step_0");
    BytecodeBuilder::Label second = step.Asm().NewLabel();
    step.PushVar(kSelf, "tries").PushInt(0).Compare(kGreater);
    step.Asm().Branch(OP_BT, second);
    step.PushInt(1).PopVar(kSelf, "tries");
    step.PushInt(5).PopVar(kSelf, "hp");
    PrintLabelled(step.PushText("cut.sav").Call("game_load", 1), "queued ");
    step.Exit();
    step.Asm().Bind(second);
    PrintLabelled(step.PushVar(kSelf, "hp"), "hp after the refused load ");
    step.CallAndDrop("game_end", 0);
    Code& create = game.AddCode("gml_Object_oLoader_Create_0");
    create.PushInt(0).PopVar(kSelf, "tries");
    const int loader = game.AddObject("oLoader", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), loader);

    // The start of a save: the marker and a few fields, then nothing.
    const std::string cut("\x53\x03\x00\x00\x00\x00\x00\x00\x00\x00", 10);
    RunOptions options;
    options.headless = false;
    options.files.push_back({"cut.sav", cut});
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    ExpectLogLines(run, {"queued 1", "hp after the refused load 5"});
    EXPECT_NE(run.out.find("WARNING: Game load failed, the saved game is damaged"), std::string::npos) << run.Describe();
}

}  // namespace
