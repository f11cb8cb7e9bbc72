// Built-in calls with hostile arguments played by the runner executable:
// each once crashed, overflowed or grew out of proportion. Every run must
// end cleanly (the ASan build runs these under ASan and UBSan) with the
// results it logs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

}  // namespace
