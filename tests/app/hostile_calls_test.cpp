// Built-in calls with hostile arguments played by the runner executable:
// each once crashed, overflowed or grew out of proportion. Every run must
// end cleanly (the ASan build runs these under ASan and UBSan) with the
// results it logs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/core/game_data.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/script_calls.h"

namespace {

using S = Script;

// A game whose room creation code is made by body and ends the game.
RunResult RunRoomCode(const std::function<void(BytecodeGame::Code&)>& body, const RunOptions& options = {})
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    body(create);
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start", create.Index()), game.AddObject("oHost"));
    return RunRunner(game.Build(), options);
}

void ExpectClean(const RunResult& run)
{
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_EQ(run.err.find("runtime error:"), std::string::npos) << run.Describe();
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.Describe();
}

// Character indices past 2^31 - 1 (read as the lowest int) and below it.
TEST(HostileCalls, StringIndicesAtTheEndsOfTheIntegerRangeStayInTheText)
{
    struct Case {
        const char* label;
        const char* function;
        std::vector<Script::Push> args;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {"insert far", "string_insert", {S::T("x"), S::T("abc"), S::R(2147483648.0)}, "xabc"},
        {"insert below", "string_insert", {S::T("x"), S::T("abc"), S::R(-2147483648.0)}, "xabc"},
        {"insert past end", "string_insert", {S::T("x"), S::T("abc"), S::R(2147483647.0)}, "abcx"},
        {"delete far", "string_delete", {S::T("abc"), S::R(2147483648.0), S::R(1)}, "abc"},
        {"delete below", "string_delete", {S::T("abc"), S::R(-2147483648.0), S::R(2147483647.0)}, "abc"},
        {"delete to the end", "string_delete", {S::T("abc"), S::R(2), S::R(2147483648.0)}, "abc"},
        {"delete most", "string_delete", {S::T("abc"), S::R(2), S::R(2147483647.0)}, "a"},
        {"copy far", "string_copy", {S::T("abc"), S::R(-2147483648.0), S::R(2147483647.0)}, "abc"},
        {"char far", "string_char_at", {S::T("abc"), S::R(-2147483648.0)}, "a"},
        {"ord far", "string_ord_at", {S::T("abc"), S::R(2147483648.0)}, "97"},
        {"byte far", "string_byte_at", {S::T("abc"), S::R(2147483647.0)}, "99"},
    };
    const RunResult run = RunRoomCode([&](BytecodeGame::Code& code) {
        for (const Case& c : cases) {
            Script(code).Call(c.function, c.args);
            PrintLabelled(code, std::string(c.label) + "=");
        }
    });
    ExpectClean(run);
    for (const Case& c : cases) {
        EXPECT_NE(FindLine(run.log, std::string(c.label) + "=" + c.shown), std::string::npos) << c.label << "\n" << run.log;
    }
}

// In a script-object game every method call on a text wraps it in a String
// object; the wrapper of a text of 2^21 units once made a property per unit
// (about a gigabyte and seconds per call).
TEST(HostileCalls, MethodCallsOnALongTextCostItsLengthNotAPropertyPerUnit)
{
    BytecodeGame game;
    game.Header().infoFlags |= GEN8_SCRIPT_OBJECTS;
    BytecodeGame::Code& create = game.AddCode("gml_RoomCC_rm_start_0_Create");
    Script s(create);
    s.Call("string_repeat", {S::T("ab"), S::R(1 << 20)});
    create.PopVar(kGlobal, "text");
    // text.method(args): the arguments beneath the receiver, which is both
    // the object the method is read from and the call's receiver.
    const auto method = [&](const std::string& name, const std::vector<Script::Push>& args, const std::string& label) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) (*it)(create);
        create.PushVar(kGlobal, "text");
        create.Asm().Dup(VM_TYPE_VARIABLE, 0);
        create.PushVarOn(name).CallValue(static_cast<uint16_t>(args.size()));
        PrintLabelled(create, label);
    };
    for (int i = 0; i < 10; ++i) method("charAt", {S::R((1 << 21) - 1 - i)}, "char " + std::to_string(i) + "=");
    method("indexOf", {S::T("ba")}, "index=");
    method("lastIndexOf", {S::T("ab")}, "last=");
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start", create.Index()), game.AddObject("oHost"));
    const RunResult run = RunRunner(game.Build());
    ExpectClean(run);
    ExpectLogLines(run, {"char 0=b", "char 1=a", "char 9=a", "index=1", "last=2097150"});
    // A property per unit took about a gigabyte a call; a wrapper now costs
    // the text's length a few times over (the sanitized runner's share
    // included, which holds freed memory back for a while).
    EXPECT_LT(run.maxResidentKb, 800 * 1024) << "resident KiB";
}

// New lists and buffers take the lowest free index, however the game freed
// them (the table keeps its free indices in order rather than walking).
TEST(HostileCalls, NewListsAndBuffersTakeTheLowestFreeIndex)
{
    const RunResult run = RunRoomCode([](BytecodeGame::Code& code) {
        Script s(code);
        for (int i = 0; i < 6; ++i) {
            s.Do("ds_list_create", {});
            s.Do("buffer_create", {S::R(4), S::R(1), S::R(1)});
        }
        for (const int index : {4, 1, 2}) {
            s.Do("ds_list_destroy", {S::R(index)});
            s.Do("buffer_delete", {S::R(index)});
        }
        for (int i = 0; i < 4; ++i) {
            s.Call("ds_list_create", {});
            PrintLabelled(code, "list ");
            s.Call("buffer_create", {S::R(4), S::R(1), S::R(1)});
            PrintLabelled(code, "buffer ");
        }
    });
    ExpectClean(run);
    ExpectLogLines(run, {"list 1", "buffer 1", "list 2", "buffer 2", "list 4", "buffer 4", "list 6", "buffer 6"});
}

// A burst of 10^9 particles is cut to what a system holds (2^20); the frames
// after it step and draw those, then the game ends on its fourth step. (Each
// frame costs the particles' pixels: drawn at the default size of 64 pixels
// square a million take seconds a frame on the software renderer, so these
// are drawn at 8.)
TEST(HostileCalls, ABurstOfABillionParticlesIsCutToWhatASystemHolds)
{
    BytecodeGame game;
    BytecodeGame::Code& create = game.AddCode("gml_Object_oHost_Create_0");
    Script s(create);
    s.Keep("ps", "part_system_create", {});
    s.Keep("pt", "part_type_create", {});
    s.Do("part_type_life", {S::G("pt"), S::R(100), S::R(100)});
    s.Do("part_type_size", {S::G("pt"), S::R(0.125), S::R(0.125), S::R(0), S::R(0)});
    s.Keep("em", "part_emitter_create", {S::G("ps")});
    s.Do("part_emitter_region", {S::G("ps"), S::G("em"), S::R(0), S::R(64), S::R(0), S::R(64), S::R(0), S::R(0)});
    s.Do("part_emitter_burst", {S::G("ps"), S::G("em"), S::G("pt"), S::R(1e9)});
    s.Call("part_particles_count", {S::G("ps")});
    PrintLabelled(create, "count ");
    create.PushInt(0).PopVar(kGlobal, "steps");
    BytecodeGame::Code& step = game.AddCode("gml_Object_oHost_Step_0");
    step.PushVar(kGlobal, "steps").PushInt(1).Add().PopVar(kGlobal, "steps");
    {
        const BytecodeBuilder::Label later = step.Asm().NewLabel();
        step.PushVar(kGlobal, "steps").PushReal(4).Compare(kLess);
        step.Asm().Branch(OP_BT, later);
        Script(step).Call("part_particles_count", {S::G("ps")});
        PrintLabelled(step, "after ");
        step.CallAndDrop("game_end", 0);
        step.Asm().Bind(later);
    }
    const int host = game.AddObject("oHost", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}});
    game.AddInstance(game.AddRoom("rm_start"), host);
    const RunResult run = RunRunner(game.Build());
    ExpectClean(run);
    ExpectLogLines(run, {"count 1048576", "after 1048576"});
}

// A queued load that fails as it is applied (a damaged or foreign file, or
// a buffer deleted in between) says why among the runner's warnings, and the
// game goes on as it was.
TEST(HostileCalls, AQueuedLoadThatFailsAsItIsAppliedSaysWhy)
{
    struct Case {
        const char* what;
        std::string bytes;  // of the file loaded; empty: a buffer loaded and deleted
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"foreign", "\x89PNG\r\n\x1a\n not a saved game at all", "the saved game is damaged: it does not start as a saved game"},
        {"cut short", std::string("\x53\x03\x00\x00\x00\x00\x00\x00\x00\x00", 10), "the saved game is damaged: the save ends inside"},
        {"a deleted buffer", "", "buffer 0 was deleted before the load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BytecodeGame game;
        BytecodeGame::Code& step = game.AddCode("gml_Object_oLoader_Step_0");
        const BytecodeBuilder::Label second = step.Asm().NewLabel();
        step.PushVar(kGlobal, "tries").PushInt(0).Compare(kGreater);
        step.Asm().Branch(OP_BT, second);
        step.PushInt(1).PopVar(kGlobal, "tries");
        if (c.bytes.empty()) {
            Script s(step);
            s.Keep("b", "buffer_create", {S::R(16), S::R(1), S::R(1)});
            s.Call("game_load_buffer", {S::G("b")});
            PrintLabelled(step, "queued ");
            s.Do("buffer_delete", {S::G("b")});
        } else {
            PrintLabelled(step.PushText("bad.sav").Call("game_load", 1), "queued ");
        }
        step.Exit();
        step.Asm().Bind(second);
        step.Print("went on");
        step.CallAndDrop("game_end", 0);
        BytecodeGame::Code& create = game.AddCode("gml_Object_oLoader_Create_0");
        create.PushInt(0).PopVar(kGlobal, "tries");
        game.AddInstance(game.AddRoom("rm_start"),
                         game.AddObject("oLoader", {{ev_create, 0, create.Index()}, {ev_step, 0, step.Index()}}));
        RunOptions options = WithDebugTrace();
        options.collect = {"debug.txt"};
        if (!c.bytes.empty()) options.files.push_back({"bad.sav", c.bytes});
        const RunResult run = RunRunner(game.Build(), options);
        ExpectClean(run);
        ExpectLogLines(run, {"queued 1", "went on"});
        EXPECT_NE(run.collected.at(0).find(std::string("WARNING: Game load failed, ") + c.warning), std::string::npos)
            << run.collected.at(0);
    }
}

}  // namespace
