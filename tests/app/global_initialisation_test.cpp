// Global initialisation code played by the runner executable. It runs before
// the first room with the global object as self and other: the global object
// holds variables but is no instance, so what code does to self's variables
// lands in it, while every instance built-in finds no instance there. Each
// run must end cleanly (the ASan build runs these under ASan and UBSan).

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

#include "tests/support/bytecode_game.h"
#include "tools/container_writer/code_chunks.h"

namespace {

using Code = BytecodeGame::Code;

// A game whose only global initialisation entry is the code made by body,
// followed by a print of "initialised"; the first room's creation code prints
// "room".
RunResult RunGlobalInitialisation(void (*body)(Code&))
{
    BytecodeGame game;
    Code& init = game.AddCode("gml_GlobalScript_init");
    body(init);
    init.Print("initialised");
    const uint32_t initIndex = static_cast<uint32_t>(init.Index());
    game.AddChunks([initIndex](ContainerWriter& writer) {
        WriteGlobChunk(writer, std::span<const uint32_t>(&initIndex, 1));
    });
    Code& roomCode = game.AddCode("gml_RoomCC_rm_start_0_Create");
    roomCode.Print("room");
    const int wall = game.AddObject("oWall");
    const int room = game.AddRoom("rm_start", roomCode.Index());
    game.AddInstance(room, wall);
    return RunRunner(game.Build());
}

// Instance built-ins that would read or write an instance's fields: a store
// has nowhere to go and a read nothing to give, each reported as such and
// ending the process.
TEST(GlobalInitialisation, InstanceBuiltinVariablesOfTheGlobalObjectAreReportedNotTouched)
{
    const struct Case {
        const char* what;
        void (*body)(Code&);
        const char* report;
    } cases[] = {
        {"sprite_index = 0", [](Code& c) { c.PushInt(0).PopBuiltin("sprite_index"); },
         "Pop :: Execution Error - Variable set failed sprite_index - read only variable?"},
        {"alarm[3] = 5", [](Code& c) { c.PushInt(5).PushIndex(3).PopBuiltinArray("alarm"); },
         "Pop :: Execution Error - Variable set failed alarm - read only variable?"},
        {"speed = 4", [](Code& c) { c.PushInt(4).PopBuiltin("speed"); },
         "Pop :: Execution Error - Variable set failed speed - read only variable?"},
        {"reading x", [](Code& c) { c.PushBuiltin("x").PrintTop(); },
         "Push :: Execution Error - Variable Get -1.x(0, -2147483648)"},
        {"reading bbox_left", [](Code& c) { c.PushBuiltin("bbox_left").PrintTop(); },
         "Push :: Execution Error - Variable Get -1.bbox_left("},
        {"reading a self variable never set", [](Code& c) { c.PushVar(kSelf, "never_set").PrintTop(); },
         "Variable <unknown_object>.never_set(100000, -2147483648) not set before reading it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunGlobalInitialisation(c.body);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), -1) << "an interpreter error ends the process with -1\n" << run.Describe();
        EXPECT_NE(run.log.find(c.report), std::string::npos) << run.Describe();
        EXPECT_EQ(run.log.find("initialised"), std::string::npos) << "the code stopped at the access\n" << run.log;
    }
}

// Built-in functions find no instance in self or other; self's own variables
// and the global built-ins work as anywhere else, and the game goes on.
TEST(GlobalInitialisation, SelfIsTheGlobalObjectForItsVariablesAndNoInstanceForTheBuiltins)
{
    const struct Case {
        const char* what;
        void (*body)(Code&);
        const char* line;
    } cases[] = {
        {"instance_destroy()", [](Code& c) { PrintLabelled(c.Call("instance_destroy", 0), "destroyed "); },
         "destroyed 0"},
        {"place_meeting(0, 0, all)",
         [](Code& c) { PrintLabelled(c.PushInt(kAll).PushInt(0).PushInt(0).Call("place_meeting", 3), "meeting "); },
         "meeting 0"},
        {"instance_exists(self)",
         [](Code& c) { PrintLabelled(c.PushInt(kSelf).Call("instance_exists", 1), "exists "); }, "exists 0"},
        {"self.kept written and read back",
         [](Code& c) { PrintLabelled(c.PushInt(3).PopVar(kSelf, "kept").PushVar(kSelf, "kept"), "kept "); },
         "kept 3"},
        {"with (self) runs once for the same self",
         [](Code& c) {
             c.PushInt(7).PopVar(kSelf, "inside");
             c.Asm().PushImmediate(kSelf);
             const BytecodeBuilder::Label end = c.Asm().NewLabel();
             const BytecodeBuilder::Label body = c.Asm().NewLabel();
             c.Asm().Branch(OP_PUSHENV, end);
             c.Asm().Bind(body);
             PrintLabelled(c.PushVar(kSelf, "inside"), "inside ");
             c.Asm().Bind(end);
             c.Asm().Branch(OP_POPENV, body);
         },
         "inside 7"},
        {"score = 12, a global built-in", [](Code& c) { PrintLabelled(c.PushInt(12).PopBuiltin("score").PushBuiltin("score"), "score "); },
         "score 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunGlobalInitialisation(c.body);
        ASSERT_TRUE(run.Exited()) << run.Describe();
        EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
        ExpectLogLines(run, {c.line, "initialised", "room"});
    }
}

}  // namespace
