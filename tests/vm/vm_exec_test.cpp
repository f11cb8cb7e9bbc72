// The interpreter loop over assembled blocks: control flow, the stack
// instructions, `with` over instances, `break` and the bounds checks.

#include "runner/vm/vm_exec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/sdl_init.h"
#include "runner/script/function_table.h"
#include "runner/core/message_pump.h"
#include "runner/core/threads.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/script/shared_array.h"
#include "runner/script/vm_error.h"
#include "tests/support/ending_error_capture.h"
#include "tests/support/test_game.h"
#include "tests/vm/summing_loop_listing.h"
#include "tests/vm/vm_test_support.h"

namespace {

// The listing has to leave a number held in a variable, which is why so many end in conv.i.v. A
// wrong kind is reported but val is still returned, so the caller's own comparison may fail as
// well.
double RunNumber(const std::string& text)
{
    BytecodeProgram program(text);
    RValue result = program.Run();
    EXPECT_EQ(result.kind, KIND_NUMBER) << text;
    return result.val;
}

// Gives an empty string when no error was raised, so a comparison with an expected message fails
// cleanly instead of reading a missing error. The locals count matters to tests that run code with
// no locals.
std::string RunError(const std::string& text, int32_t locals = 4)
{
    EndingErrorCapture capture;
    BytecodeProgram program(text, locals);
    auto e = capture.Run([&] { program.Run(); });
    return e ? e->what() : "";
}

// Takes raw bytes where a test builds its instructions word by word, such as a branch into an
// operand or an operand cut short.
std::string RunErrorBytes(const std::vector<uint8_t>& bytes)
{
    EndingErrorCapture capture;
    BytecodeProgram program(bytes);
    auto e = capture.Run([&] { program.Run(); });
    return e ? e->what() : "";
}

// ---- with over instances ---------------------------------------------------

std::vector<int32_t> g_seen;
// Logs who self is at the moment of the call, with -1 for no instance. It returns a number so that
// the call has a result for the popz.v that follows it in the listings.
void RecordSelf(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    g_seen.push_back(self != nullptr ? self->m_id : -1);
    result = RValue_MakeReal(0);
}

int RecordFunction()
{
    // Looked up each time: a game's teardown empties the table.
    int index = -1;
    if (Function_Find("vm_test_record_self", &index)) return index;
    // The value returned by FunctionTable_Add is one above the index of the new entry.
    return FunctionTable_Add("vm_test_record_self", RecordSelf, 0, 0) - 1;
}

TEST(VMLoop, ImmediatePushSignExtends)
{
    EXPECT_EQ(RunNumber("push.i -1\nconv.i.v"), -1.0);
    // The immediate is the low 16 bits of the word. 0xFFFF must become -1; without sign extension
    // it would read as 65535.
    const uint32_t word = MakeWord(OP_PUSHI, VM_TYPE_INT32, 0, 0xFFFF);
    StackHarness stack;
    stack.Run(word);
    EXPECT_EQ(stack.Top<int32_t>(), -1);
}

TEST(VMLoop, ALoopOverLocalsSumsOneToTen)
{
    EXPECT_EQ(RunNumber(SummingLoopListing("push.i 10", 'i')), 55.0);
}

TEST(VMLoop, AQuitRequestEndsALoopThatNeverEnds)
{
    // A quit request is waiting; only the branches' pump can take it, and
    // then the run that pumped gives way. Once the main loop has taken the
    // request, code runs to its end again (the game's end events do).
    Thread_SetMainThreadMarker(true);
    // A branch to itself, and one back to a loop's test of a local against
    // a constant or against another local (which the branch and the test
    // run as one).
    for (const char* text : {"push.i 1\nconv.i.v\nloop:\nb loop\n",
                             "push.i 1\nconv.i.v\npop.v.v -7 100000\nloop:\npush.v -7 100000\nconv.v.d\npush.d 2\n"
                             "set.d.d lt\nbf done\nb loop\ndone:\n",
                             "push.i 1\nconv.i.v\npop.v.v -7 100000\npush.i 2\nconv.i.v\npop.v.v -7 100001\nloop:\n"
                             "push.v -7 100000\npush.v -7 100001\nset.v.v lt\nbf done\nb loop\ndone:\n"}) {
        SCOPED_TRACE(text);
        // The request is posted anew for each listing, and the flags are reset because the
        // previous turn left g_Running false and g_QuitRequested true.
        Platform_PostQuit();
        g_Running = true;
        g_QuitRequested = false;
        BytecodeProgram endless(text);
        const RValue result = endless.Run();
        EXPECT_EQ(result.kind, KIND_UNDEFINED) << "the run ended without a result, its stack dropped";
        // The abandoned run must also unlink its frame, or the next program would start beneath a
        // frame that no longer exists.
        EXPECT_EQ(g_pCurrentFrame, nullptr);
        EXPECT_TRUE(g_QuitRequested) << "4096 branches pump the messages";
        EXPECT_FALSE(g_Running) << "the quit request ends the game";
        // Marks the request as taken. Without this the loop of 5000 below would be cut short too:
        // its 10001 branches reach the pump, which acts at every 4096th.
        Runner_QuitTaken();
    }
    EXPECT_EQ(RunNumber(SummingLoopListing("push.i 5000", 'i')), 5000 * 5001 / 2.0)
        << "a taken request ends no further loop";
    g_QuitRequested = false;
    Platform_Shutdown();
}

// Every branch is counted once, whether it runs joined to its comparison,
// alone, or through its handler at every 4096th: the count the pump goes
// by has them all when the run ends.
TEST(VMLoop, BranchesAreCountedOnceWhicheverWayTheyRun)
{
    // The same loop with i read whole and compared as a compiler compares
    // it, and as our tests do: the b back to the test runs with it.
    const auto joinedTest = [](const std::string& compare) {
        // The bound of 0 is only a placeholder, since the whole test is replaced. The search text
        // must match the listing down to its spaces: if it is not found, replace gets npos as its
        // position and throws std::out_of_range.
        std::string text = SummingLoopListing("push.i 0", 'i');
        const std::string test = "push.l 100001\n        push.i 0\n        set.i.v le";
        text.replace(text.find(test), test.size(), compare);
        return text;
    };
    // A loop to n takes 2n + 1 branches. 2047 gives 4095 and 2048 gives 4097, on either side of
    // the 4096 at which the handler steps in, and 5000 gives 10001, more than two full rounds.
    for (const int limit : {10, 2047, 2048, 5000}) {
        const std::string n = std::to_string(limit);
        for (const std::string& text :
             {SummingLoopListing("push.i " + n, 'i'),
              joinedTest("push.v -7 100001\nconv.v.d\npush.d " + n + "\nset.d.d le"),
              joinedTest("push.v -7 100001\npush.i " + n + "\nset.i.v le"),
              // The bound in a local (slot 2, which the listing leaves alone).
              "push.i " + n + "\nconv.i.v\npop.v.v -7 100002\n" +
                  joinedTest("push.v -7 100001\npush.v -7 100002\nset.v.v le")}) {
            // The counter runs on from one program to the next, so only the difference across this
            // run means anything.
            const uint64_t before = g_VMBranchCount;
            EXPECT_EQ(RunNumber(text), limit * (limit + 1) / 2.0) << text;
            EXPECT_EQ(g_VMBranchCount - before, 2u * limit + 1) << "a bf and a b per turn, and the last bf";
        }
    }
}

TEST(VMLoop, ConditionalBranchesConsumeTheirBooleanEitherWay)
{
    for (const char* branch : {"bt", "bf"}) {
        for (int condition : {0, 1}) {
            // The branch target is the next instruction, so jumping and falling through meet at
            // the same place. The 7 is on top there only if the condition was popped; otherwise
            // the result would be 0 or 1.
            const std::string text = "push.i 7\npush.i " + std::to_string(condition) + "\n" + branch +
                                     " next\nnext:\nconv.i.v";
            EXPECT_EQ(RunNumber(text), 7.0) << branch << " with " << condition;
        }
    }
    // Had bt fallen through, 100 would have been added and the result would be 101.
    EXPECT_EQ(RunNumber("push.i 1\npush.i 1\nbt skip\npush.i 100\nadd.i.i\nskip:\nconv.i.v"), 1.0) << "bt jumps on 1";
}

TEST(VMLoop, DupCopiesAndSwaps)
{
    // The operand is the number of extra items, so dup.i 0 copies one and dup.i 1 copies two.
    EXPECT_EQ(RunNumber("push.i 3\ndup.i 0\nadd.i.i\nconv.i.v"), 6.0);
    // Worked from the top of 2 5 2 5: 2 - 5 is -3, then 5 - (-3) is 8, then 2 - 8 is -6. Copying
    // the items in another order would give a different number.
    EXPECT_EQ(RunNumber("push.i 2\npush.i 5\ndup.i 1\nsub.i.i\nsub.i.i\nsub.i.i\nconv.i.v"), -6.0)
        << "two items copied as a block: 2 5 2 5";
    // The swap turns 10 3 into 3 10, so the subtraction gives -7 and not 7.
    EXPECT_EQ(RunNumber("push.i 10\nconv.i.v\npush.i 3\nconv.i.v\ndup.v swap 1 1\nsub.v.v"), -7.0)
        << "the top value swapped below the one beneath it";
    EXPECT_EQ(RunError("push.d 1\ndup.d swap 1 1"), "Argument type 0 currently unhandled by DoDup swap mode");
}

TEST(VMLoop, DupGrowsTheStackByAllItCopies)
{
    // 1800 values leave less room below them than the 256 copied values
    // take, but more than the margin every push keeps.
    std::string text;
    for (int i = 0; i < 1800; ++i) text += "push.i " + std::to_string(i) + "\nconv.i.v\n";
    // One instruction copies 256 values of 16 bytes, 4096 bytes in all, so a check for the room of
    // a single push would not be enough.
    text += "dup.v 255\n";
    text += "sub.v.v\n";  // the two topmost copies: 1799 - 1798
    EXPECT_EQ(RunNumber(text), -1.0);
}

TEST(VMLoop, PopzReleasesAndRefusesAnUnsetValue)
{
    // Each popz must drop exactly the width of its type, a string pointer and then a double, or
    // the 4 beneath would not be found whole.
    EXPECT_EQ(RunNumber("push.i 4\nconv.i.v\npush.i 1\nconv.i.s\npopz.s\npush.d 2\npopz.d"), 4.0);
    EXPECT_EQ(RunError("pushv.v -14\npopz.v"), "DoPopNull : Could not find variable");
}

TEST(VMLoop, BreakChecksTheArrayIndex)
{
    // 31999 is the highest index accepted and 0 the lowest; 32000 and -1 below are the first
    // values refused on either side.
    EXPECT_EQ(RunNumber("push.i 31999\nbreak.e -1\nconv.i.v"), 31999.0) << "the index stays on the stack";
    EXPECT_EQ(RunNumber("push.i 0\nbreak.e -1\nconv.i.v"), 0.0);
    BytecodeBuilder big;
    big.PushConstInt32(32000);
    big.Break(-1);
    EXPECT_EQ(RunErrorBytes(big.Bytes()), "Array index must be < 32000");
    EXPECT_EQ(RunError("push.i -1\nbreak.e -1"), "Array index must be positive");
    EXPECT_EQ(RunNumber("push.i 5\nbreak.e 3\nconv.i.v"), 5.0) << "other codes do nothing";
}

TEST(VMLoop, PushBuiltinRangeIsChecked)
{
    const int count = Variable_BuiltIn_Count();
    // Valid indices end at count - 1, so count itself is the first one out of range.
    EXPECT_EQ(RunError("push.b " + std::to_string(count)),
              "DoPushBuiltin :: variable index is out of range " + std::to_string(count) + " max is " +
                  std::to_string(count));
}

TEST(VMLoop, OperandsOutsideTheBlockAreReportedNotRead)
{
    // A branch out of the block, into an operand, and an operand cut short.
    BytecodeBuilder far;
    // 16 words are 64 bytes, while the block consists of this one 4-byte instruction.
    far.Word(0xB6000010u);  // b +16 words
    EXPECT_NE(RunErrorBytes(far.Bytes()).find("Branch at 0 to 64 leaves the code (4 bytes)"), std::string::npos);
    BytecodeBuilder intoOperand;
    intoOperand.PushDouble(1);
    // The low 23 bits hold the signed distance in words, so 0x7FFFFE is -2. The push takes three
    // words, which puts this branch at word 3 and its target at word 1, the first half of the
    // double.
    intoOperand.Word(0xB67FFFFEu);  // b -2 words: inside the double's operand
    EXPECT_NE(RunErrorBytes(intoOperand.Bytes()).find("lands inside an instruction"), std::string::npos);
    BytecodeBuilder cut;
    // A double operand needs two words and only one follows, so the instruction would end at byte
    // 12 of an 8-byte block.
    cut.Word(VM_WORD_OPERAND | VM_WORD_ONE_TYPE | MakeWord(OP_PUSH, VM_TYPE_DOUBLE));
    cut.Word(0);
    EXPECT_EQ(RunErrorBytes(cut.Bytes()), "Instruction at 0 reads past the end of the code (8 bytes)");

    // rfind with position 0 matches only at the start, so this checks the beginning of the message
    // and leaves its end open.
    EXPECT_EQ(RunError("call.i 99999 0").rfind("call to built-in function 99999, outside the function table", 0), 0u);
    EXPECT_EQ(RunError("call.i " + std::to_string(RecordFunction()) + " 3"),
              "call with 3 arguments but the stack holds fewer values");
    EXPECT_EQ(RunError("add.d.d"), "add with operands below the bottom of the stack");
    EXPECT_EQ(RunError("popenv exit"), "popenv without a matching pushenv");
}

TEST(VMLoop, LocalsAreKeptBySlotWhateverTheLocalCount)
{
    // The slot is the variable id minus 100000, so 100009 is slot 9 and 99999 is slot -1. Both lie
    // outside the four declared locals and still keep their values.
    EXPECT_EQ(RunNumber("push.i 9\npop.v.i -7 100009\npush.l 100009"), 9.0) << "slot 9 of a code with 4 locals";
    EXPECT_EQ(RunNumber("push.i 3\npop.v.i -7 99999\npush.v -7 99999"), 3.0) << "the slot below 0 as well";
    EXPECT_EQ(RunError("push.i 1\npop.v.i -7 100000", 0),
              "Pop :: Execution Error - Variable set failed <unknown variable> - read only variable?")
        << "code without locals has nowhere to keep one";
}

TEST(VMLoop, ReadingAnUnsetLocalIsReported)
{
    EXPECT_EQ(RunError("push.l 100001").rfind("local variable ", 0), 0u);
    EXPECT_NE(RunError("push.l 100001").find("(100001, -2147483648) not set before reading it."), std::string::npos);
    // An unset value is refused at the store as well, so it does not first show up at a later
    // read.
    EXPECT_NE(RunError("pushv.v -14\npop.v.v -1 100001").find("to an invalid value"), std::string::npos);
}

class VMWith : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectRecord a;
        a.name = "oA";
        ObjectRecord b;
        b.name = "oB";
        ObjectRecord empty;
        empty.name = "oEmpty";
        // The order in the container gives the object indices the listings use: oA is 0, oB is 1
        // and oEmpty is 2.
        ASSERT_TRUE(m_game.Load(TestGame_Container({a, b, empty})).ok);
        g_seen.clear();
    }

    // The ids the body saw, for a with over the target pushed by `target`.
    std::vector<int32_t> Visit(const std::string& target, CInstance* self, CInstance* other = nullptr)
    {
        g_seen.clear();
        const std::string call = "call.i " + std::to_string(RecordFunction()) + " 0\npopz.v\n";
        // The call stands twice: once in the body and once after popenv, so the last id recorded
        // shows who self is when the with is over. For an empty target pushenv jumps straight to
        // end, and only the second call runs.
        BytecodeProgram program(target + "\npushenv.i end\nbody:\n" + call + "end:\npopenv.e body\n" + call);
        program.Run(self, other);
        return g_seen;
    }

    // Built anew for each test, so instances and their ids do not carry over from one test to the
    // next.
    TestGame m_game{TestGameSpec{}};
};

TEST_F(VMWith, TwoInstancesRunFirstCollectedFirstAndSelfComesBack)
{
    CInstance* caller = m_game.Create(1);
    CInstance* a1 = m_game.Create(0);
    CInstance* a2 = m_game.Create(0);
    // The caller belongs to object 1, so it is not a target itself and can only appear as the
    // final entry.
    EXPECT_EQ(Visit("push.i 0", caller), (std::vector<int32_t>{a1->m_id, a2->m_id, caller->m_id}))
        << "two instances run in collection order, then self is the caller again";
}

TEST_F(VMWith, ThreeOrMoreRunLastCollectedFirst)
{
    CInstance* caller = m_game.Create(1);
    CInstance* a1 = m_game.Create(0);
    CInstance* a2 = m_game.Create(0);
    CInstance* a3 = m_game.Create(0);
    // With three targets the order turns round compared with two, so code that relies on the order
    // of a with must keep this boundary.
    EXPECT_EQ(Visit("push.i 0", caller), (std::vector<int32_t>{a3->m_id, a2->m_id, a1->m_id, caller->m_id}));
}

TEST_F(VMWith, NooneAndAnEmptyObjectSkipTheBody)
{
    CInstance* caller = m_game.Create(1);
    // The single entry comes from the call after the loop, and it also shows that a skipped body
    // leaves self as it was.
    EXPECT_EQ(Visit("push.i -4", caller), (std::vector<int32_t>{caller->m_id}));
    EXPECT_EQ(Visit("push.i 2", caller), (std::vector<int32_t>{caller->m_id}));
    EXPECT_EQ(Visit("push.i -2", caller, m_game.Create(0)).size(), 2u) << "other runs the body once";
}

TEST_F(VMWith, GlobalAndLocalAreRefused)
{
    // The body is empty, so the error comes from pushenv when it looks at the target and not from
    // anything run inside the with.
    EXPECT_EQ(RunError("push.i -5\npushenv.i end\nend:\npopenv.e end"), "Cannot use global in with statement");
    EXPECT_EQ(RunError("push.i -7\npushenv.i end\nend:\npopenv.e end"), "Cannot use local in with statement");
}

TEST_F(VMWith, LeavingEarlyFreesTheListAndRestoresSelf)
{
    CInstance* caller = m_game.Create(1);
    for (int i = 0; i < 3; ++i) m_game.Create(0);
    g_seen.clear();
    const std::string call = "call.i " + std::to_string(RecordFunction()) + " 0\npopz.v\n";
    // The first body ends in popenv exit, which drops the two instances still waiting, and b after
    // then jumps over the normal popenv. That leaves one id from the body and one from the call at
    // after.
    BytecodeProgram program("push.i 0\npushenv.i end\nbody:\n" + call + "popenv exit\nb after\nend:\npopenv.e body\nafter:\n" + call);
    program.Run(caller, nullptr);
    // An ASSERT, because the next line indexes the second entry.
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1], caller->m_id) << "self is restored after leaving the with";
}

}  // namespace

namespace {

TEST(VMLoop, StoresIntoLocalsReadTheirValuesFromTheStackOnly)
{
    // The stack is empty, so a store that skipped the depth check would take its value from below
    // the bottom.
    EXPECT_EQ(RunError("pop.v.v -7 100000"), "Variable access with its index or instance below the bottom of the stack")
        << "the pre-decoded local store with nothing to store";
    EXPECT_EQ(RunNumber("push.d 2.5\npop.v.d -7 100002\npush.v -7 100002"), 2.5);
    // The stores that work here have v as their first type. With i or s in that place the pop is
    // refused, each with its own message.
    EXPECT_EQ(RunError("push.d 1\npop.i.f -1 100000"), "Pop :: Execution Engine");
    EXPECT_EQ(RunError("push.d 1\npop.s.d -1 100000"), "Pop :: Execution Error - Instruction malformed");
}

}  // namespace

namespace {

class VMVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        ObjectRecord a;
        a.name = "oA";
        ASSERT_TRUE(m_game.Load(TestGame_Container({a})).ok);
    }
    // The names take ids from 100000 in the order given, so hp is 100000 and score is 100001 in
    // the listings.
    TestGame m_game{TestGameSpec{{}, {"hp", "score"}, {}, {}}};
};

TEST_F(VMVariables, InstanceVariablesThroughSelfOtherAndObjectIndex)
{
    CInstance* me = m_game.Create(0);
    CInstance* you = m_game.Create(0);
    BytecodeProgram program(R"(
        push.i 7
        pop.v.i -1 100000       ; self.hp = 7
        push.i 3
        pop.v.i -2 100000       ; other.hp = 3
        push.v -1 100000
        push.v -2 100000
        sub.v.v
    )");
    // me is passed as self (-1) and you as other (-2), so the result is 7 - 3 = 4. If both stores
    // had reached one instance, it would be 0.
    const RValue result = program.Run(me, you);
    EXPECT_EQ(result.val, 4.0);
    RValue hp = RValue_MakeKind(KIND_UNDEFINED);
    // Read through the variable functions and not by the program, so the value is known to be in
    // the instance itself.
    ASSERT_TRUE(Variable_GetValue(you, 100000, ARRAY_INDEX_NONE, &hp));
    EXPECT_EQ(hp.val, 3.0) << "the store reached the other instance";
}

TEST_F(VMVariables, MissingTargetsAndUnsetVariablesAreReported)
{
    CInstance* me = m_game.Create(0);
    EndingErrorCapture capture;
    // The last row names -9, which takes its instance from the stack, and nothing has been pushed.
    // The score row needs an instance whose score was never assigned.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"push.v -4 100000", "Unable to find any instance for object index '-4'"},
        {"push.i 1\npop.v.i -3 100000", "Pop :: Execution Error - Variable references invalid object (-3)."},
        {"push.v -1 100001", "Variable oA.score(100001, -2147483648) not set before reading it."},
        {"push.v -9 100001", "Variable access with its index or instance below the bottom of the stack"},
    };
    for (const Case& c : cases) {
        BytecodeProgram program(c.text);
        auto e = capture.Run([&] { program.Run(me, me); });
        ASSERT_TRUE(e) << c.text;
        // The expected text may stand anywhere in the message, so the rows can leave out what the
        // interpreter puts around it.
        EXPECT_EQ(std::string(e->what()).rfind(c.message, 0) == 0 ||
                      std::string(e->what()).find(c.message) != std::string::npos,
                  true)
            << "for " << c.text << " got " << e->what();
    }
}

TEST_F(VMVariables, CodeObjectsOfABytecodeRunThroughCodeExecute)
{
    CInstance* me = m_game.Create(0);
    BytecodeProgram program("push.i 11\npop.v.i -1 100001");
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    // Runs the block through Code_Execute instead of program.Run. The listing returns nothing
    // useful, so the proof that it ran is the 11 it stored in score.
    EXPECT_TRUE(Code_Execute(me, me, program.Code(), &result, 0));
    RValue score = RValue_MakeKind(KIND_UNDEFINED);
    ASSERT_TRUE(Variable_GetValue(me, 100001, ARRAY_INDEX_NONE, &score));
    EXPECT_EQ(score.val, 11.0) << "the event body ran on the interpreter";
}

}  // namespace
