// The debugger's process-wide services that hold without a debugger server:
// the tag list of version-2 projects, the captured-output block, and the
// request reader's bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/game_data.h"
#include "runner/debugger/debug_internal.h"
#include "runner/debugger/debug_request.h"
#include "runner/debugger/debugger.h"
#include "runner/draw/d3d_builtins.h"
#include "runner/draw/surface_builtins.h"
#include "runner/script/function_table.h"
#include "tests/script/builtin_call.h"
#include "tests/support/console_recorder.h"

namespace {

// A version-2 project whose header allows a debugger, for one test.
class Version2Project {
public:
    // Saves the two settings it overrides and empties the tag list, which is shared by the whole
    // process, so a test counts only its own tags. The destructor puts the settings back and
    // empties the list again for the next test.
    Version2Project()
    {
        GameData& data = GameData_Get();
        m_version2 = data.runtimeVersion2;
        m_off = data.header.debuggerOff;
        data.runtimeVersion2 = true;
        data.header.debuggerOff = 0;
        Debug_TagsSent();
    }
    ~Version2Project()
    {
        GameData_Get().runtimeVersion2 = m_version2;
        GameData_Get().header.debuggerOff = m_off;
        Debug_TagsSent();
    }
    Version2Project(const Version2Project&) = delete;
    Version2Project& operator=(const Version2Project&) = delete;

private:
    bool m_version2;
    uint8_t m_off;
};

TEST(DebuggerTags, TheListHolds4096TagsPerFrameAndReportsTheOverflowOnce)
{
    Version2Project project;
    ConsoleRecorder output(OutputConsole);
    // Adds 4107 tags, numbered 0 to 4106. The first 4096 are kept, so the last one held is event
    // 4095, and the 11 dropped after it must produce a single console line between them.
    for (int i = 0; i < 4097 + 10; ++i) Debug_AddTag(DEBUG_TAG_SCRIPT, "event %d", i);
    ASSERT_EQ(Debug_Tags().size(), 4096u);
    EXPECT_EQ(Debug_Tags().back().text, "event 4095");
    EXPECT_EQ(Debug_Tags().front().kind, DEBUG_TAG_SCRIPT);
    int overflows = 0;
    for (const std::string& line : output.lines) {
        if (line == "Tag name array exceeds max length of 4096 per frame (reduce calls to debug_event)\n") ++overflows;
    }
    EXPECT_EQ(overflows, 1) << "the overflow is reported once";
    // The next frame's reply takes them, and the list fills again.
    Debug_TagsSent();
    Debug_AddTag(DEBUG_TAG_FLOW, "Room switch from %s to %s", "a", "b");
    ASSERT_EQ(Debug_Tags().size(), 1u);
    EXPECT_EQ(Debug_Tags()[0].text, "Room switch from a to b");
}

TEST(DebuggerTags, AVersion1ProjectOrADisabledDebuggerKeepsNoTags)
{
    GameData& data = GameData_Get();
    const bool version2 = data.runtimeVersion2;
    data.runtimeVersion2 = false;
    // Empties the list first, so the check below cannot be upset by tags left from before.
    Debug_TagsSent();
    Debug_AddTag(DEBUG_TAG_SCRIPT, "kept?");
    EXPECT_TRUE(Debug_Tags().empty());
    data.runtimeVersion2 = version2;
}

TEST(DebuggerTags, TheGraphicsBuiltInsTagWhatTheyDidAndNothingElse)
{
    Version2Project project;
    // The routines have to be registered before they can be looked up by name below.
    Init3DFunctions();
    Graphics_RegisterSurfaceFunctions();
    BuiltinCall(RegisteredRoutine("draw_texture_flush"), {}).Run();
    // A surface that does not exist is not freed, so not tagged.
    BuiltinCall(RegisteredRoutine("surface_free"), {12345}).Run();
    ASSERT_EQ(Debug_Tags().size(), 1u);
    EXPECT_EQ(Debug_Tags()[0].kind, DEBUG_TAG_GRAPHICS);
    EXPECT_EQ(Debug_Tags()[0].text, "Flushed all textures");
    FunctionTable_Free();
}

TEST(DebuggerTags, ALongTagIsCutTo511Characters)
{
    Version2Project project;
    Debug_AddTag(DEBUG_TAG_SCRIPT, "%s", std::string(2000, 'x').c_str());
    ASSERT_EQ(Debug_Tags().size(), 1u);
    EXPECT_EQ(Debug_Tags()[0].text.size(), 511u);
}

// One row of the table below: what labels a failure, bytes is the raw request and readable is the
// expected result.
struct ReaderCase {
    const char* what;
    std::vector<uint8_t> bytes;
    bool readable;
};

// Lays each word out low byte first, whatever the host's byte order. 0x00636261 becomes 61 62 63
// 00, which is "abc" with its terminator, so short strings can be written as words.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> bytes;
    for (uint32_t w : words) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    }
    return bytes;
}

TEST(DebuggerRequestReader, AnExpressionIsReadOnlyWhenEveryLengthAndSiteLiesInside)
{
    // name "w", 8 code bytes, then the groups.
    const auto block = [](std::initializer_list<uint32_t> tail) {
        // The length 2 counts the terminator: "w" and a zero byte.
        std::vector<uint8_t> b = Words({2});
        b.push_back('w');
        b.push_back(0);
        // The leading 8 is the code length in bytes, followed by two code words at offsets 0 and
        // 4. The sites in the cases are measured against these 8 bytes.
        const std::vector<uint8_t> rest = Words({8, 0xC0050000u, 0xA0000000u});
        b.insert(b.end(), rest.begin(), rest.end());
        const std::vector<uint8_t> more = Words(tail);
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    // Takes the bytes by value, so oneSite stays unchanged and can begin several cases.
    const auto named = [](std::vector<uint8_t> b, std::initializer_list<uint32_t> tail) {
        const std::vector<uint8_t> more = Words(tail);
        b.insert(b.end(), more.begin(), more.end());
        return b;
    };
    // A first group holding one entry whose name is 2 bytes long, "x" and its terminator; each
    // case adds the rest.
    std::vector<uint8_t> oneSite = block({1, 2});
    oneSite.push_back('x');
    oneSite.push_back(0);
    // The rows come in near pairs, so that a refusal points at one field. The two string rows
    // differ only in the last word, the site: 4 has the push word before it at offset 0 and is
    // accepted, while 0 has no word before it and is refused. The last rows test lengths and
    // counts against the bytes left: 0x10000000 entries cannot fit in the request, and a code
    // length of 0xFFFFFF is followed by no bytes at all.
    const ReaderCase cases[] = {
        {"no groups", block({0, 0, 0, 0}), true},
        {"a variable site on the operand", named(oneSite, {1, 1, 0, 0, 0, 0, 0}), true},
        {"a variable site past the code", named(oneSite, {1, 1, 4, 0, 0, 0}), false},
        {"an unknown scope", named(oneSite, {1, 7, 0, 0, 0, 0, 0}), false},
        {"a string site without its push word before it", block({0, 0, 1, 4, 0x00636261, 1, 0}), false},
        {"a string site on a push operand", block({0, 0, 1, 4, 0x00636261, 1, 4}), true},
        {"a group count the request cannot hold", block({0x10000000}), false},
        {"a code length past the end", Words({4, 0x00777777, 0xFFFFFF}), false},
        {"cut short", block({0, 0}), false},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        DebugRequest request(c.bytes.data(), c.bytes.size());
        DebugExpression expression;
        EXPECT_EQ(Debug_ReadExpression(request, expression), c.readable);
        if (c.readable) {
            // Whatever groups follow, the code that comes out keeps its length of 8 bytes. A
            // refused request is not looked at further.
            EXPECT_EQ(expression.code.size(), 8u);
        }
    }
}

}  // namespace
