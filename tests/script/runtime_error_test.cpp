#include "runner/script/runtime_error.h"

#include <gtest/gtest.h>

#include "runner/room/room.h"
#include "runner/object/object_runtime.h"

namespace {

const std::string HASHES(92, '#');
const std::string DASHES(92, '-');

// Puts the error state and the event globals back around each case.
class RuntimeErrorTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        RuntimeError_ClearAbort();
        error_last.clear();
        error_occurred = false;
        Current_Event_Type = 0;
        Current_Event_Number = 0;
        Current_Event_Object = -1;
        Current_Action_Number = 0;
        g_RunningCode = nullptr;
        g_PendingRoom = -1;
    }
};

TEST_F(RuntimeErrorTest, TheReportNamesEventObjectCodeLineAndCallers)
{
    const DebugEntry entries[] = {{0, 0}, {8, 12}, {20, 30}};
    const std::string source = "x = 1;\ny = 2;\nz = foo(3);\nw = 4;";
    RunningCodeInfo code;
    code.name = "gml_Object_obj_player_Create_0";
    code.entries = entries;
    code.source = source;
    code.offset = 12;  // inside the second entry: "z = foo(3);" starts at character 14
    g_RunningCode = &code;
    Current_Action_Number = 2;

    StackTraceScope outer("gml_Script_outer", 7);
    StackTraceScope inner("gml_Script_inner", -1);
    Runtime_Error("something broke", false);

    const std::string expected = HASHES + "\n" +
                                 "ERROR in\naction number 3\nof Create Event\nfor object <undefined>:\n\n\nsomething broke\n" +
                                 " at gml_Object_obj_player_Create_0 (line 2) - y = 2;\n" + HASHES + "\n" + DASHES + "\n" +
                                 "called from - gml_Script_inner\n" + "called from - gml_Script_outer (line 7)\n";
    EXPECT_EQ(error_last, expected) << "the report, innermost caller first, a negative line printed without it";
    EXPECT_TRUE(error_occurred);
    EXPECT_EQ(g_PendingRoom, -1) << "a non-fatal error shown to nobody lets the game go on";
}

TEST_F(RuntimeErrorTest, HeadlinesOfTimeLinesShadersAndCodeWithoutDebugInformation)
{
    RunningCodeInfo code;
    code.name = "gml_Script_scr_move";
    g_RunningCode = &code;
    Current_Event_Type = 100000;
    Current_Event_Number = 25;
    Runtime_Error("bad moment", false);
    EXPECT_EQ(error_last, HASHES + "\nERROR in\naction number 1\nat time step25\nof time line <undefined>:\n\n\nbad moment\n" +
                              "at gml_Script_scr_move\n" + HASHES + "\n" + DASHES + "\n")
        << "a time-line moment: \"at time step\" followed at once by the step, and the code's name alone";

    g_RunningCode = nullptr;
    Current_Event_Type = -1;
    g_ShaderErrorName = "shd_glow";
    g_ShaderFragmentFailed = true;
    Runtime_Error("syntax error", true);
    EXPECT_EQ(error_last, HASHES + "\nFATAL ERROR in Fragment Shader compilation\n\nShaderName: shd_glow\n\n\nsyntax error\n\n" +
                              HASHES + "\n" + DASHES + "\n");
    g_ShaderErrorName = nullptr;
    g_ShaderFragmentFailed = false;
}

TEST_F(RuntimeErrorTest, AFatalErrorEndsTheGameAndSilencesLaterReports)
{
    Runtime_Error("first", true);
    EXPECT_NE(error_last.find("FATAL ERROR in"), std::string::npos);
    EXPECT_EQ(g_PendingRoom, ROOM_PENDING_QUIT) << "a fatal error quits at the end of the frame";
    EXPECT_TRUE(RuntimeError_Aborted());
    const std::string kept = error_last;
    Runtime_Error("second", false);
    EXPECT_EQ(error_last, kept) << "after a fatal error further reports produce nothing";
}

TEST_F(RuntimeErrorTest, CompiledObjectEventsTakeTheActionNumberFromTheLineName)
{
    const DebugEntry entries[] = {{0, 20}};
    const std::string source = "first\n#line cvl_Object_obj_door_Step_14 5\na\nb\n";
    RunningCodeInfo code;
    code.name = "door";
    code.entries = entries;
    code.source = source;
    g_RunningCode = &code;
    Runtime_Error("oops", false);
    EXPECT_NE(error_last.find("action number 14\n"), std::string::npos) << error_last;
    EXPECT_NE(error_last.find(" at cvl_Object_obj_door_Step_14 (line"), std::string::npos) << error_last;
}

TEST(DebugEntries, FindLineAndSourceText)
{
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
    const Case cases[] = {
        {0, 1, "line one"}, {9, 2, "line two"}, {17, 2, "line two"}, {18, 3, "line three"}, {500, 3, "line three"},
    };
    for (const Case& c : cases) {
        const DebugEntry entry{0, c.position};
        EXPECT_EQ(Code_GetLineNumber(&entry, source, nullptr), c.line) << "position " << c.position;
        EXPECT_EQ(Code_GetSourceLine(&entry, source), c.text) << "position " << c.position;
    }
    const DebugEntry before{0, -1};
    EXPECT_EQ(Code_GetLineNumber(&before, source, nullptr), -1) << "a position before the text";
    EXPECT_EQ(Code_GetLineNumber(nullptr, source, nullptr), -1);
    EXPECT_EQ(Code_GetSourceLine(nullptr, source), "<unknown source line>");

    const std::string directive = "a\n#line scr_walk 40\nb\nc";
    const DebugEntry onC{0, 22};
    std::string name;
    EXPECT_EQ(Code_GetLineNumber(&onC, directive, &name), 41) << "the line after \"#line NAME 40\" is 40";
    EXPECT_EQ(name, "scr_walk");

    const std::string accented = "é\nçà b";
    const DebugEntry onB{0, 5};  // characters, not bytes
    EXPECT_EQ(Code_GetSourceLine(&onB, accented), "çà b");
}

TEST(ErrorDialogText, LinesEndInCarriageReturnLineFeedAndTabsBecomeBlanks)
{
    const std::string rule = "\r\n" + std::string(43, '_') + "\r\n";
    EXPECT_EQ(ErrorDialog_FormatText("a\r\nb\n\nc\td"), rule + "a\r\nb\r\nc       d\r\n")
        << "one break per CR LF, two line feeds in a row give one break, a tab is 7 blanks";
    const std::string longText(100000, 'x');
    EXPECT_EQ(ErrorDialog_FormatText(longText), rule + longText + "\r\n") << "no fixed buffer cuts a long report";
}

TEST(ErrorDialogText, NoDialogBlocksWithoutADisplay)
{
    EXPECT_FALSE(ErrorDialog("text", true)) << "with no one to see it the error is not aborted";
}

}  // namespace
