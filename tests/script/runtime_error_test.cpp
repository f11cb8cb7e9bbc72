/*
 * Checks what a script error leaves behind: the report in error_last, the flags that tell whether
 * the game goes on, and the runner's log. Most cases build a small game whose bytecode calls
 * external_define with too few arguments, load it headless and compare the whole report. Debug
 * files pair bytecode offsets with character positions in the source, which is how a report gets
 * its line number and text. The remaining tests call Runtime_Error(), the debug lookup helpers and
 * the dialog formatter directly, with no game loaded.
 */
#include "runner/script/runtime_error.h"

#include <gtest/gtest.h>

#include "runner/room/room.h"
#include "runner/object/object_runtime.h"
#include "runner/script/value.h"
#include "runner/script/value_convert.h"
#include "tests/support/bytecode_game.h"
#include "tests/support/runner_harness.h"
#include "tools/container_writer/debug_chunks.h"

namespace {

using Code = BytecodeGame::Code;

// Reports are compared character by character, so the length of both rules and every line break in
// the expected strings count.
const std::string HASHES(92, '#');
const std::string DASHES(92, '-');
const std::string WRONG_ARGUMENTS = "Wrong number of arguments to external_define()";

// external_define with one argument: an error reported without ending the game.
Code& ReportAnError(Code& code) { return code.PushInt(1).CallAndDrop("external_define", 1); }

using Files = std::vector<std::pair<std::string, std::string>>;

// The debug file of some code entries, by code index, as it sits beside the
// game file.
Files DebugFileFor(const std::vector<std::pair<int, DebugCodeRecord>>& records)
{
    std::vector<DebugCodeRecord> codes;
    for (const auto& [index, record] : records) {
        // A record's place in the list is its code index, so gaps are filled with empty records:
        // index 2 alone gives three records, the first two default-made. Growing only when needed
        // lets the pairs come in any order.
        if (codes.size() <= static_cast<size_t>(index)) codes.resize(static_cast<size_t>(index) + 1);
        codes[static_cast<size_t>(index)] = record;
    }
    const std::vector<uint8_t> file = BuildDebugFile(codes);
    // Built from a pair of iterators, the string keeps zero bytes in the binary file instead of
    // ending at the first one.
    return {{"game.zbdebug", std::string(file.begin(), file.end())}};
}
Files DebugFileFor(int codeIndex, const DebugCodeRecord& record) { return DebugFileFor({{codeIndex, record}}); }

// Puts the error state and the event globals back around each case.
class RuntimeErrorTest : public ::testing::Test {
protected:
    // Resetting before as well as after shields a case from state left by tests outside this
    // fixture.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // Must be cleared, because after a fatal error further reports produce nothing and later
        // cases would find error_last empty.
        RuntimeError_ClearAbort();
        error_last.clear();
        error_occurred = false;
        Current_Event_Type = 0;
        Current_Event_Number = 0;
        Current_Event_Object = -1;
        Current_Action_Number = 0;
        // A fatal error leaves ROOM_PENDING_QUIT here, which would otherwise carry over into the
        // next case.
        g_PendingRoom = -1;
    }
};

// obj_player's Create event runs script_execute(scr_inner), whose code is
// "x = 1;", then "external_define(1);", which fails, then "w = 4;". With a
// debug file the report names the script's line and shows its text; without
// one it names the script alone.
TEST_F(RuntimeErrorTest, TheReportNamesEventObjectInnermostCodeLineAndCallers)
{
    for (const bool withDebugFile : {true, false}) {
        SCOPED_TRACE(withDebugFile ? "with game.zbdebug" : "without a debug file");
        BytecodeGame game;
        Code& inner = game.AddCode("gml_Script_scr_inner");
        // The offset is taken before a statement's instructions are added, so it marks the
        // statement's first instruction. The debug entries further down pair these offsets with
        // source positions.
        const auto first = static_cast<int32_t>(inner.Asm().Offset());
        inner.PushInt(1).PopVar(kGlobal, "x");
        const auto second = static_cast<int32_t>(inner.Asm().Offset());
        ReportAnError(inner);
        const auto third = static_cast<int32_t>(inner.Asm().Offset());
        inner.PushInt(4).PopVar(kGlobal, "w");
        // The returned script index is what the Create event pushes as the argument of
        // script_execute.
        const int script = game.AddScript("scr_inner", inner.Index());
        Code& create = game.AddCode("gml_Object_obj_player_Create_0");
        create.PushInt(script).CallAndDrop("script_execute", 1);
        const int player = game.AddObject("obj_player", {{ev_create, 0, create.Index()}});
        game.AddInstance(game.AddRoom("rm_start"), player);
        // "x = 1;" and its line feed take 7 characters and "external_define(1);" with its line
        // feed takes 20, so the statements start at 0, 7 and 27, as in the debug entries.
        const std::string source = "x = 1;\nexternal_define(1);\nw = 4;";
        const Files files =
            withDebugFile ? DebugFileFor(inner.Index(), {{{first, 0}, {second, 7}, {third, 27}}, source}) : Files{};

        RunnerHarness harness;
        // Loading already runs the Create event, so the report can be checked without stepping a
        // frame.
        const LoadResult loaded = harness.Load(game.Build(), {"-headless"}, files);
        ASSERT_TRUE(loaded.ok) << loaded.message;

        // The two forms differ in more than the line number: with source text the line starts with
        // a blank, without it there is none.
        const std::string where = withDebugFile ? " at gml_Script_scr_inner (line 2) - external_define(1);\n"
                                                : "at gml_Script_scr_inner\n";
        // The banner between the rows of hashes describes the error; the call stack follows the
        // dashes. The Create event's code has no debug record in either round, so it is listed
        // without a line.
        const std::string expected = HASHES + "\nERROR in\naction number 1\nof Create Event\nfor object obj_player:\n\n\n" +
                                     WRONG_ARGUMENTS + "\n" + where + HASHES + "\n" + DASHES + "\n" +
                                     "called from - external_define\n" + "called from - gml_Script_scr_inner" +
                                     (withDebugFile ? " (line 2)\n" : "\n") +
                                     "called from - script_execute\ncalled from - gml_Object_obj_player_Create_0\n";
        EXPECT_EQ(error_last, expected)
            << "the report of the script the Create event ran, innermost caller first, the built-in that ran it "
               "between the two";
        EXPECT_TRUE(error_occurred);
        EXPECT_FALSE(RuntimeError_Aborted());
        EXPECT_NE(g_PendingRoom, ROOM_PENDING_QUIT) << "a non-fatal error shown to nobody lets the game go on";
        // w is assigned after the failing call, so reading 4 proves that the script resumed there.
        RValue w = RValue_MakeKind(KIND_UNDEFINED);
        ASSERT_TRUE(harness.ReadGlobal("w", w));
        EXPECT_EQ(RValue_ToReal(&w), 4.0) << "the script runs on past the failing statement";
    }
}

// obj_mover starts time line tl_moves at step 25, whose moment has no debug
// information.
TEST_F(RuntimeErrorTest, ATimeLineMomentIsNamedByItsStepAndTimeLine)
{
    BytecodeGame game;
    Code& moment = game.AddCode("gml_Timeline_tl_moves_25");
    ReportAnError(moment);
    game.AddTimeLine("tl_moves", {{25, moment.Index()}});
    Code& create = game.AddCode("gml_Object_obj_mover_Create_0");
    create.PushInt(0).PopBuiltin("timeline_index");
    // Starting at the moment's own step makes it due in the first frame, so a single Step(1) below
    // is enough.
    create.PushInt(25).PopBuiltin("timeline_position");
    create.PushInt(1).PopBuiltin("timeline_running");
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("obj_mover", {{ev_create, 0, create.Index()}}));

    RunnerHarness harness;
    const LoadResult loaded = harness.Load(game.Build(), {"-headless"});
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // Also shows that the Create event raised no error of its own, so the report below comes from
    // the moment.
    EXPECT_EQ(error_last, "") << "no moment runs before the first frame";
    harness.Step(1);
    EXPECT_EQ(error_last, HASHES + "\nERROR in\naction number 1\nat time step25\nof time line tl_moves:\n\n\n" +
                              WRONG_ARGUMENTS + "\nat gml_Timeline_tl_moves_25\n" + HASHES + "\n" + DASHES + "\n" +
                              "called from - external_define\ncalled from - gml_Timeline_tl_moves_25\n")
        << "\"at time step\" followed at once by the step, and the moment's code by its name alone";
}

// Compiled object events carry "#line cvl_Object_<object>_<event>_<action>
// LINE" in their source: the report takes the code's name, the line and the
// action number from the directive.
TEST_F(RuntimeErrorTest, ALineDirectiveNamesTheCodeAndItsActionNumber)
{
    BytecodeGame game;
    Code& step = game.AddCode("gml_Object_obj_door_Step_0");
    ReportAnError(step);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("obj_door", {{ev_step, 0, step.Index()}}));
    // "b" (character 44) is the second line after the directive's line 5.
    const std::string source = "first\n#line cvl_Object_obj_door_Step_14 5\na\nb\n";

    RunnerHarness harness;
    // One entry at offset 0 covers the whole code, so the failing call maps to b wherever it sits
    // in the bytecode.
    const LoadResult loaded = harness.Load(game.Build(), {"-headless"}, DebugFileFor(step.Index(), {{{0, 44}}, source}));
    ASSERT_TRUE(loaded.ok) << loaded.message;
    // Unlike a Create event, the Step event needs a frame to run.
    harness.Step(1);
    // Action number 14 is the number that ends the directive's name. The directive's name also
    // replaces gml_Object_obj_door_Step_0 in both places where the code is named.
    EXPECT_EQ(error_last, HASHES + "\nERROR in\naction number 14\nof  Step Event0\nfor object obj_door:\n\n\n" +
                              WRONG_ARGUMENTS + "\n at cvl_Object_obj_door_Step_14 (line 6) - b\n" + HASHES + "\n" +
                              DASHES + "\ncalled from - external_define\ncalled from - cvl_Object_obj_door_Step_14 (line 6)\n")
        << "the call stack names the code by its directive too";
}

// oStart's Create event calls scr_outer, which calls scr_inner, which
// reports an error, all three straight from bytecode: the runner's log lists
// each script and the event at the line of its call.
TEST_F(RuntimeErrorTest, ScriptsCalledFromBytecodeAreListedAtTheLineOfTheirCall)
{
    BytecodeGame game;
    // Gives the offset where the next instruction will go, so it has to be called before the
    // statement it marks is added.
    const auto at = [](Code& code) { return static_cast<int32_t>(code.Asm().Offset()); };
    Code& inner = game.AddCode("gml_Script_scr_inner");
    const int32_t innerFirst = at(inner);
    inner.PushInt(1).PopVar(kGlobal, "a");
    const int32_t innerSecond = at(inner);
    ReportAnError(inner);
    game.AddScript("scr_inner", inner.Index());
    Code& outer = game.AddCode("gml_Script_scr_outer");
    const int32_t outerFirst = at(outer);
    outer.PushInt(2).PopVar(kGlobal, "b");
    const int32_t outerSecond = at(outer);
    outer.CallAndDrop("scr_inner", 0);
    game.AddScript("scr_outer", outer.Index());
    Code& create = game.AddCode("gml_Object_oStart_Create_0");
    const int32_t createFirst = at(create);
    create.CallAndDrop("scr_outer", 0);
    const int32_t createSecond = at(create);
    // Ends the game from its own bytecode, so that the run finishes with exit code 0.
    create.CallAndDrop("game_end", 0);
    game.AddInstance(game.AddRoom("rm_start"), game.AddObject("oStart", {{ev_create, 0, create.Index()}}));
    RunOptions options;
    options.files = DebugFileFor({
        {inner.Index(), {{{innerFirst, 0}, {innerSecond, 7}}, "a = 1;\nexternal_define(1);"}},
        {outer.Index(), {{{outerFirst, 0}, {outerSecond, 7}}, "b = 2;\nscr_inner();"}},
        {create.Index(), {{{createFirst, 0}, {createSecond, 12}}, "scr_outer();\ngame_end();"}},
    });

    const RunResult run = RunRunner(game.Build(), options);
    // Stops here on a failed run, as its log would say nothing useful about the report.
    ASSERT_EQ(run.ExitCode(), 0) << run.Describe();
    // The log holds other output too, so the report is searched for as a part of it, behind its
    // "ERROR!!! :: " prefix.
    EXPECT_NE(run.log.find("ERROR!!! :: " + HASHES + "\nERROR in\naction number 1\nof Create Event\nfor object oStart:"),
              std::string::npos)
        << run.log;
    // The scripts are called by name, without script_execute, so no built-in stands between them
    // in the list as it does in the first test.
    EXPECT_NE(run.log.find(DASHES + "\ncalled from - external_define\n"
                                    "called from - gml_Script_scr_inner (line 2)\n"
                                    "called from - gml_Script_scr_outer (line 2)\n"
                                    "called from - gml_Object_oStart_Create_0 (line 1)\n"),
              std::string::npos)
        << "innermost first, each script at its call's line:\n" << run.log;
}

TEST_F(RuntimeErrorTest, AShaderThatFailsToCompileIsNamedWithTheFailingStage)
{
    // This event type selects the shader form of the report, which names the shader and the stage
    // in place of an event and an object.
    Current_Event_Type = EVENT_TYPE_SHADER;
    g_ShaderErrorName = "shd_glow";
    g_ShaderFragmentFailed = true;
    Runtime_Error("syntax error", true);
    // Nothing follows the dashes, because no script code is running and the call stack is empty.
    EXPECT_EQ(error_last, HASHES + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: shd_glow\n\n\nsyntax error\n\n" +
                              HASHES + "\n" + DASHES + "\n");
    // Reset() does not touch these two, so they are put back here. The check above is an EXPECT,
    // which lets the test reach these lines even when it fails.
    g_ShaderErrorName = nullptr;
    g_ShaderFragmentFailed = false;
}

TEST_F(RuntimeErrorTest, AFatalErrorEndsTheGameAndSilencesLaterReports)
{
    Runtime_Error("first", true);
    EXPECT_NE(error_last.find("FATAL ERROR in"), std::string::npos);
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_QUIT) << "a fatal error quits at the end of the frame";
    EXPECT_TRUE(RuntimeError_Aborted());
    // A copy is needed, since error_last itself is what a second report would overwrite.
    const std::string kept = error_last;
    Runtime_Error("second", false);
    EXPECT_EQ(error_last, kept) << "after a fatal error further reports produce nothing";
}

TEST(DebugEntries, FindLineAndSourceText)
{
    // Pairs of bytecode offset and source position, sorted by offset. The lookup gives the last
    // entry that does not lie beyond the offset: 29 is below 30, so it still belongs to the entry
    // at 10.
    const DebugEntry entries[] = {{4, 0}, {10, 9}, {30, 17}};
    EXPECT_EQ(Code_FindDebugEntry(entries, 3), nullptr) << "an offset before the first entry has none";
    EXPECT_EQ(Code_FindDebugEntry(entries, 10), &entries[1]);
    EXPECT_EQ(Code_FindDebugEntry(entries, 29), &entries[1]);
    EXPECT_EQ(Code_FindDebugEntry(entries, 1000), &entries[2]);
    EXPECT_EQ(Code_FindDebugEntry({}, 0), nullptr);

    const std::string source = "line one\nline two\nline three";
    struct Case {
        int32_t position;
        int line;
        const char* text;
    };
    // The second line starts at 9 and the third at 18. Position 17 is the line feed that ends
    // "line two" and counts as part of that line; a position past the end gives the last line.
    const Case cases[] = {
        {0, 1, "line one"}, {9, 2, "line two"}, {17, 2, "line two"}, {18, 3, "line three"}, {500, 3, "line three"},
    };
    for (const Case& c : cases) {
        const DebugEntry entry{0, c.position};
        EXPECT_EQ(Code_GetLineNumber(&entry, source, nullptr), c.line) << "position " << c.position;
        EXPECT_EQ(Code_GetSourceLine(&entry, source), c.text) << "position " << c.position;
    }
    // A position of -1 gives the same result as having no entry at all: line -1.
    const DebugEntry before{0, -1};
    EXPECT_EQ(Code_GetLineNumber(&before, source, nullptr), -1) << "a position before the text";
    EXPECT_EQ(Code_GetLineNumber(nullptr, source, nullptr), -1);
    EXPECT_EQ(Code_GetSourceLine(nullptr, source), "<unknown source line>");

    const std::string directive = "a\n#line scr_walk 40\nb\nc";
    // The directive line with its line feed fills characters 2 to 19, so b is character 20 and c
    // is character 22, one line after b's 40.
    const DebugEntry onC{0, 22};
    std::string name;
    EXPECT_EQ(Code_GetLineNumber(&onC, directive, &name), 41) << "the line after \"#line NAME 40\" is 40";
    EXPECT_EQ(name, "scr_walk");

    // In UTF-8 the three accented letters take two bytes apiece, so b is character 5 but byte 8.
    const std::string accented = "é\nçà b";
    const DebugEntry onB{0, 5};  // characters, not bytes
    EXPECT_EQ(Code_GetSourceLine(&onB, accented), "çà b");
}

TEST(ErrorDialogText, LinesEndInCarriageReturnLineFeedAndTabsBecomeBlanks)
{
    // The formatted text opens with this line of 43 underscores, which has a break on both sides.
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    // The input does not end in a line break, yet the result does: a closing CR LF is added after
    // the last line.
    EXPECT_EQ(ErrorDialog_FormatText("a\r\nb\n\nc\td"), rule + "a\r\nb\r\nc       d\r\n")
        << "one break per CR LF, two line feeds in a row give one break, a tab is 7 blanks";
    const std::string longText(100000, 'x');
    EXPECT_EQ(ErrorDialog_FormatText(longText), rule + longText + "\r\n") << "no fixed buffer cuts a long report";
}

TEST(ErrorDialogText, NoDialogBlocksWithoutADisplay)
{
    // The call has to return by itself; a dialog waiting for a click would hang the test run.
    EXPECT_FALSE(ErrorDialog("text", true)) << "with no one to see it the error is not aborted";
}

}  // namespace
