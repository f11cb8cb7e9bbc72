// Bytecode verification as a player meets it: the runner executable loads a
// game whose code is malformed and ends with the loader's message naming the
// code, instead of running it; verified code with loops, with blocks and
// nested calls runs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/app/room_creation_code.h"
#include "tests/support/bytecode_game.h"

namespace {

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(at + i);
    return v;
}

// Moves the first occurrence of the first FUNC entry by delta bytes.
void ShiftFirstFunctionOccurrence(std::vector<uint8_t>& bytes, int32_t delta)
{
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + U32At(bytes, at + 4)) {
        if (std::memcmp(bytes.data() + at, "FUNC", 4) != 0) continue;
        const size_t first = at + 8 + 4 + 8;  // count, then {name, occurrences, first}
        const uint32_t moved = U32At(bytes, first) + static_cast<uint32_t>(delta);
        for (int i = 0; i < 4; ++i) bytes.at(first + i) = static_cast<uint8_t>(moved >> (8 * i));
        return;
    }
    throw std::runtime_error("no FUNC chunk");
}

TEST(BytecodeVerifierRunner, MalformedCodeEndsTheLoadWithAMessageNamingItInsteadOfCrashing)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> container;
        std::vector<std::string> expected;  // parts of the load's failure report in the log
    };
    std::vector<Case> cases;
    {
        // show_debug_message(a + b) with add.d.d changed to conv.v.s: the
        // conversion would read the two doubles as one value, whose kind (the
        // high half of a) says string and whose text pointer (b) leads nowhere.
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
        double a = 0;
        double b = 0;
        const uint64_t kindString = uint64_t{1} << 32;
        const uint64_t wild = 0x4141414141414140u;
        std::memcpy(&a, &kindString, 8);
        std::memcpy(&b, &wild, 8);
        create.Asm().PushDouble(a);
        create.Asm().PushDouble(b);
        create.Asm().Word(0x07650000u);  // was add.d.d
        create.Asm().Op(OP_CONV, VM_TYPE_STRING, VM_TYPE_VARIABLE);
        create.CallAndDrop("show_debug_message", 1);
        game.AddRoom("rm_start", create.Index());
        cases.push_back({"one changed instruction word", game.Build(),
                         {"code entry 0 \"gml_RoomCC_rm_start_0_Create\"", "cannot be verified: at offset 24: conv",
                          "the item converted should be a value but it is a 64-bit number"}});
    }
    {
        // show_debug_message("hello") whose FUNC chain starts 4 bytes early,
        // on the conversion before the call: binding would overwrite the call.
        BytecodeGame game;
        BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
        create.Print("hello");
        game.AddRoom("rm_start", create.Index());
        std::vector<uint8_t> bytes = game.Build();
        ShiftFirstFunctionOccurrence(bytes, -4);
        cases.push_back({"a shifted FUNC chain word", bytes,
                         {"occurrence 0 of \"show_debug_message\"",
                          "the instruction there (offset 8 of code entry \"gml_RoomCC_rm_start_0_Create\") is not a "
                          "call with a function number"}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult run = RunRunner(c.container);
        ASSERT_TRUE(run.Exited()) << "the runner ends by itself, not by a signal\n" << run.Describe();
        EXPECT_EQ(run.ExitCode(), 1) << run.Describe();
        const size_t report = run.log.find("ERROR!!! :: Malformed game data: ");
        ASSERT_NE(report, std::string::npos) << "the load's failure is reported in the log\n" << run.Describe();
        for (const std::string& part : c.expected) {
            EXPECT_NE(run.log.find(part, report), std::string::npos) << run.Describe();
        }
        EXPECT_EQ(run.log.find("hello"), std::string::npos) << "nothing of the code ran\n" << run.Describe();
        EXPECT_EQ(run.log.find("Exception happened"), std::string::npos)
            << "the crash handler did not have to step in\n" << run.Describe();
    }
}

TEST(BytecodeVerifierRunner, VerifiedLoopsWithBlocksAndNestedCallsRun)
{
    BytecodeGame game;
    // sum_to(n): total of 1..n in a loop over locals.
    BytecodeGame::Code& sum = game.AddCode("gml_Script_sum_to");
    BytecodeBuilder& s = sum.Asm();
    const BytecodeBuilder::Label loop = s.NewLabel();
    const BytecodeBuilder::Label done = s.NewLabel();
    sum.PushInt(0).PopVar(kLocal, "total").PushInt(1).PopVar(kLocal, "i");
    s.Bind(loop);
    sum.PushVar(kLocal, "i");
    s.PushVariable(-13, 0);  // argument0
    sum.Compare(kLessEqual);
    s.Branch(OP_BF, done);
    sum.PushVar(kLocal, "total").PushVar(kLocal, "i").Add().PopVar(kLocal, "total");
    sum.PushVar(kLocal, "i").PushInt(1).Add().PopVar(kLocal, "i");
    s.Branch(OP_B, loop);
    s.Bind(done);
    sum.PushVar(kLocal, "total").Ret();
    game.AddScript("sum_to", sum.Index());
    // twice(x) = x + x.
    BytecodeGame::Code& twice = game.AddCode("gml_Script_twice");
    twice.Asm().PushVariable(-13, 0);
    twice.Asm().PushVariable(-13, 0);
    twice.Add().Ret();
    game.AddScript("twice", twice.Index());

    BytecodeGame::Code& create = game.AddCode(kCreationCodeName);
    BytecodeBuilder& a = create.Asm();
    create.PushInt(10).Call("sum_to", 1).PrintTop();
    create.PushInt(3).Call("twice", 1).Call("twice", 1).PrintTop();
    // with (self) counts one; with (noone) skips its body.
    create.PushInt(0).PopVar(kLocal, "n");
    for (const int16_t target : {int16_t{-1}, int16_t{-4}}) {
        const BytecodeBuilder::Label body = a.NewLabel();
        const BytecodeBuilder::Label end = a.NewLabel();
        a.PushImmediate(target);
        a.Branch(OP_PUSHENV, end);
        a.Bind(body);
        create.PushVar(kLocal, "n").PushInt(target == -1 ? 1 : 100).Add().PopVar(kLocal, "n");
        a.Bind(end);
        a.Branch(OP_POPENV, body);
    }
    create.PushVar(kLocal, "n").PrintTop();
    create.CallAndDrop("game_end", 0);
    game.AddRoom("rm_start", create.Index());

    // In a window, so that the game ends through game_end and the runner's
    // shutdown (a headless run exits right after the creation code).
    RunOptions options;
    options.headless = false;
    const RunResult run = RunRunner(game.Build(), options);
    ASSERT_TRUE(run.Exited()) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    const size_t sumLine = FindLine(run.log, "55");
    const size_t twiceLine = FindLine(run.log, "12");
    const size_t withLine = FindLine(run.log, "1");
    EXPECT_NE(sumLine, std::string::npos) << "sum_to(10)\n" << run.Describe();
    EXPECT_NE(twiceLine, std::string::npos) << "twice(twice(3))\n" << run.Describe();
    EXPECT_NE(withLine, std::string::npos) << "one with body ran\n" << run.Describe();
    EXPECT_TRUE(sumLine < twiceLine && twiceLine < withLine) << run.log;
}

}  // namespace
