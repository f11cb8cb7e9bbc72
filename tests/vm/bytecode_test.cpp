/*
 * Pins down the bytecode format, the decoder and the assembler without running any bytecode. The
 * format tests hand single words or items to the helper functions. The decode tests build a block,
 * call Decode on a VMBuffer and then compare the tables it filled: handlers by function address,
 * the index map by ordinal. The assembler tests compare words made from text with words from
 * BytecodeBuilder, and listings with expected text.
 */
#include "runner/vm/bytecode.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/vm/vm_handlers.h"
#include "tests/vm/vm_test_support.h"
#include "tools/bytecode_assembler/bytecode_assembler.h"

namespace {

// The length is the 4-byte word plus its operand: 8 more bytes for double and int64, 4 for the
// other types that have one. Type 8 and the error type stay at 4 even with the bit set.
TEST(BytecodeFormat, InstructionLengthFollowsTheFirstTypeOnlyWithTheOperandBit)
{
    struct Case {
        uint32_t word;
        uint32_t length;
    } cases[] = {
        {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_DOUBLE), 12}, {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_INT64), 12},
        {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_INT32), 8},   {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_VARIABLE), 8},
        {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_DEBUG_STRING), 8},
        {VM_WORD_OPERAND | MakeWord(0, 8), 4},               {VM_WORD_OPERAND | MakeWord(0, VM_TYPE_ERROR), 4},
        {MakeWord(0, VM_TYPE_DOUBLE), 4},
    };
    for (const Case& c : cases) EXPECT_EQ(VM_InstructionLength(c.word), c.length) << std::hex << c.word;
}

TEST(BytecodeFormat, ItemSizesArePointerWideForStrings)
{
    EXPECT_EQ(VM_ItemSize(VM_TYPE_DOUBLE), 8);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_INT64), 8);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_VARIABLE), 16);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_INT32), 4);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_BOOL), 4);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_FLOAT), 4);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_STRING), static_cast<int>(sizeof(void*)));
    EXPECT_EQ(VM_ItemSize(VM_TYPE_UNDEFINED), 0);
    EXPECT_EQ(VM_ItemSize(VM_TYPE_ERROR), 0);
}

TEST(BytecodeFormat, BranchOffsetIsASigned23BitWordCount)
{
    // The low 23 bits are read in two's complement: 0x7FFFFF - 0x800000 = -1.
    EXPECT_EQ(VM_BranchOffset(0xB67FFFFFu), -1) << "0x7FFFFF jumps one word back";
    EXPECT_EQ(VM_BranchOffset(0xB6000003u), 3);
    EXPECT_EQ(VM_BranchOffset(0xB6400000u), -0x400000);
}

TEST(BytecodeFormat, ListingNamesGoByTheWholeTopByte)
{
    struct Case {
        uint32_t top;
        const char* name;
    } cases[] = {{0x80, "pushv"}, {0x84, "push.i"}, {0x99, "call"}, {0xD9, "call"}, {0xC0, "push"}, {0xC3, "push.b"},
                 {0x05, "popv"},  {0x45, "pop"},    {0x07, "conv"}, {0x15, "set"},  {0xFF, "break"}, {0x00, "unknown"},
                 {0x1F, "unknown"}, {0xB6, "b"},    {0xBB, "popenv"}};
    // The 0x40 bit changes some names and not others: 0x05 and 0x45 are popv and pop, while 0x99
    // and 0xD9 are both call.
    for (const Case& c : cases) EXPECT_STREQ(VM_ListingName(c.top << 24), c.name) << std::hex << c.top;
}

TEST(BytecodeFormat, ItemToValueTakesNoReference)
{
    StackHarness stack;
    stack.PushText("shared");
    SharedString* record = stack.Top<SharedString*>();
    RValue v = RValue_MakeKind(KIND_UNSET);
    uint8_t buffer[16];
    VM_Store(buffer, record);
    // The returned pointer is just past the item, which lets a caller walk consecutive items.
    EXPECT_EQ(VM_ItemToValue(&v, VM_TYPE_STRING, buffer), buffer + sizeof(void*));
    EXPECT_EQ(v.kind, KIND_STRING);
    EXPECT_EQ(v.pRefString, record);
    EXPECT_EQ(record->m_refCount, 1) << "no new reference";
    // Releases the reference that came with the pushed text; v merely borrowed the record and has
    // none to give back.
    record->Release();

    VM_Store<int32_t>(buffer, 1);
    VM_ItemToValue(&v, VM_TYPE_BOOL, buffer);
    EXPECT_EQ(v.kind, KIND_BOOL);
    EXPECT_EQ(v.val, 1.0);
    VM_Store<int64_t>(buffer, -3);
    // A 64-bit integer comes out as an ordinary number, held as a double.
    VM_ItemToValue(&v, VM_TYPE_INT64, buffer);
    EXPECT_EQ(v.kind, KIND_NUMBER);
    EXPECT_EQ(v.val, -3.0);
    EXPECT_EQ(VM_ItemToValue(&v, VM_TYPE_UNDEFINED, buffer), buffer) << "undefined consumes nothing";
    EXPECT_EQ(v.kind, KIND_UNDEFINED);
}

TEST(BytecodeDecode, AnEmptyBlockHasOneNullHandlerAndOneIndexEntry)
{
    VMBuffer buffer(nullptr, 0, 0, 0, false);
    buffer.Decode();
    // Asserted because the next line reads through the pointer.
    ASSERT_NE(buffer.m_handlers, nullptr);
    EXPECT_EQ(buffer.m_handlers[0], nullptr);
    EXPECT_EQ(buffer.m_indexMap[0], 0);
}

TEST(BytecodeDecode, IndexMapGivesOrdinalsAndThreeFormsArePreDecoded)
{
    BytecodeBuilder b;
    b.PushDouble(1.0);                                               // 0: 12 bytes
    b.Pop(VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, -7, 100000);           // 12: local store
    b.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);                  // 20: int -> value
    // The targets lie on both sides of the borders: 5 is a built-in, 100000 and 500000 are
    // scripts, while 499999 and 500001 go to the general DoCall.
    b.Call(5, 0);                                                    // 24
    b.Call(100000, 0);                                               // 32
    b.Call(499999, 1);                                               // 40
    b.Call(500000, 0);                                               // 48
    b.Call(500001, 0);                                               // 56
    b.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE, 1);               // 64: a variant is not the fast form
    const std::vector<uint8_t> bytes = b.Bytes();
    VMBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), 0, 0, false);
    buffer.Decode();
    const int32_t offsets[] = {0, 12, 20, 24, 32, 40, 48, 56, 64};
    // The map is indexed by word, so byte offset 12 is entry 3 and holds ordinal 1, the second
    // instruction.
    for (int32_t n = 0; n < 9; ++n) EXPECT_EQ(buffer.m_indexMap[offsets[n] / 4], n) << "offset " << offsets[n];
    // 0 is also the first instruction's ordinal, so a 0 alone does not mark an operand word.
    EXPECT_EQ(buffer.m_indexMap[1], 0) << "operand words map to 0";
    EXPECT_EQ(buffer.m_handlers[0], &DoPush);
    EXPECT_EQ(buffer.m_handlers[1], &DoPopLocalValue);
    EXPECT_EQ(buffer.m_handlers[2], &DoConvIntToValue);
    EXPECT_EQ(buffer.m_handlers[3], &DoCallBuiltin);
    EXPECT_EQ(buffer.m_handlers[4], &DoCallScript);
    EXPECT_EQ(buffer.m_handlers[5], &DoCall) << "499999 takes the script from its first argument";
    EXPECT_EQ(buffer.m_handlers[6], &DoCallScript);
    EXPECT_EQ(buffer.m_handlers[7], &DoCall) << "extension functions";
    EXPECT_EQ(buffer.m_handlers[8], &DoConv);
    EXPECT_EQ(buffer.m_handlers[9], nullptr) << "the spare entry";
}

TEST(BytecodeDecode, ALastInstructionClaimingAnOperandPastTheEndIsWalkedToTheEnd)
{
    // Two words, 8 bytes in all. The second claims 12 bytes from offset 4, so the walk steps to 16
    // and never meets the end exactly; it has to stop on passing it and still count the
    // instruction.
    const uint32_t words[] = {MakeWord(OP_PUSHI, VM_TYPE_INT32, 0, 1) | VM_WORD_ONE_TYPE,
                              VM_WORD_OPERAND | VM_WORD_ONE_TYPE | MakeWord(OP_PUSH, VM_TYPE_DOUBLE)};
    VMBuffer buffer(reinterpret_cast<const uint8_t*>(words), sizeof words, 0, 0, false);
    buffer.Decode();
    EXPECT_EQ(buffer.m_instructionCount, 2);
}

TEST(BytecodeAssembler, TextAndBuilderGiveTheSameWords)
{
    std::vector<uint32_t> fromText;
    std::string error;
    ASSERT_TRUE(Bytecode_Assemble(R"(
        ; count down from 3
        push.i 3
        pop.v.i -7 100000
    top:
        push.l 100000
        push.i 0
        conv.i.v
        set.v.v gt
        bf done
        b top
    done:
        call.i 100001 2
        ret.v
    )",
                                  &fromText, &error))
        << error;

    BytecodeBuilder b;
    auto top = b.NewLabel();
    // A branch uses this label before it is bound, so the distance is not yet known when that
    // branch is emitted.
    auto done = b.NewLabel();
    b.PushImmediate(3);
    b.Pop(VM_TYPE_VARIABLE, VM_TYPE_INT32, -7, 100000);
    b.Bind(top);
    b.PushLocal(100000);
    b.PushImmediate(0);
    b.Op(OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE);
    // 6 is the comparison that the text form spells gt.
    b.Op(OP_SET, VM_TYPE_VARIABLE, VM_TYPE_VARIABLE, 6);
    b.Branch(OP_BF, done);
    b.Branch(OP_B, top);
    b.Bind(done);
    b.Call(100001, 2);
    b.Ret(VM_TYPE_VARIABLE);
    std::vector<uint32_t> fromBuilder;
    ASSERT_TRUE(b.Finish(&fromBuilder, &error)) << error;
    EXPECT_EQ(fromText, fromBuilder);
    // The first loop word, push.l, is word 3; bf is word 8, b is word 9 and the call starts at 10.
    // Distances count from the branch itself, so bf holds 10 - 8 = 2.
    EXPECT_EQ(fromText[8] & 0x7fffff, 2u) << "bf jumps 2 words forward";
    // From 9 back to 3 is -6, and 0x800000 - 6 = 0x7FFFFA in 23 bits.
    EXPECT_EQ(fromText[9] & 0x7fffff, 0x7ffffau) << "b jumps 6 words back";
}

TEST(BytecodeAssembler, ReportsTheLineOfAMistake)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"push.i 1\nfrob.i", "line 2: unknown instruction 'frob.i'"},
        {"add.q.i", "line 1: unknown type suffix '.q'"},
        {"b nowhere", "uses an unbound label"},
        {"set.i.i", "line 1: set needs a comparison"},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> words;
        std::string error;
        EXPECT_FALSE(Bytecode_Assemble(c.text, &words, &error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "for '" << c.text << "' got: " << error;
    }
}

TEST(BytecodeAssembler, DisassemblyUsesTheListingNames)
{
    const std::vector<uint8_t> bytes = Bytecode_AssembleBytes(R"(
        push.i.i -1
        push.d 2.5
        add.d.i
        push.v -1 100002 array
    back:
        bt back
        call.i 7 1
        break.e -1
    )");
    // The numbers are byte offsets, each grown by the length of the line before: the double push
    // takes 12, from 4 to 16. Label names do not survive assembly, so the branch to itself shows
    // its target, 28.
    EXPECT_EQ(Bytecode_Disassemble(bytes.data(), bytes.size()),
              "0: push.i.i -1\n"
              "4: push.d 2.5\n"
              "16: add.d.i\n"
              "20: push.v -1 100002 array\n"
              "28: bt -> 28\n"
              "32: call.i 7 1\n"
              "40: break.e -1\n");
}

}  // namespace
