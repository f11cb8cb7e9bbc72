// The containers' text forms: exact written texts, round trips of every
// container, the older and legacy layouts, and texts that are malformed.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runner/data/ds_grid.h"
#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_priority.h"
#include "runner/data/ds_stack_queue.h"
#include "runner/data/ds_stream.h"
#include "runner/data/ds_tables.h"
#include "runner/script/shared_array.h"
#include "tests/data/ds_test_support.h"

namespace {

// A hand-made stream: ints, reals and texts in order, as hex.
class StreamText {
public:
    StreamText& I(int32_t n)
    {
        m_stream.WriteInteger(n);
        return *this;
    }
    StreamText& L(int64_t n)
    {
        m_stream.WriteLong(n);
        return *this;
    }
    StreamText& R(double d)
    {
        m_stream.WriteReal(d);
        return *this;
    }
    StreamText& S(const char* text)
    {
        m_stream.WriteString(text);
        return *this;
    }
    std::string Hex() const { return Text(m_stream.ToHex()); }

private:
    CStream m_stream;
};

// The list's values in order through Show, which prints an array as the single word array; checks
// on its elements need the slots themselves.
std::vector<std::string> ListValues(CDS_List& list)
{
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Size(); ++i) out.push_back(Show(list.GetValue(i)));
    return out;
}

TEST(DsText, WritersProduceTheFixedTexts)
{
    struct Case {
        const char* what;
        std::function<std::string()> write;
        const char* text;
    };
    // Every integer is four bytes, lowest first: 2E010000 is 0x12E, the list id 302, and the eight
    // zeros after it are the count 0. In the grid text 5A020000 is 602, then come width 2 and
    // height 1, then kind 0 with the eight bytes of 0.5 and kind 7 with the int32 5.
    const Case cases[] = {
        {"an empty list", [] { CDS_List list; return Text(list.Write()); }, "2E01000000000000"},
        {"a list of the real 1 and the text \"a\"",
         [] {
             CDS_List list;
             list.Add(Owned(1).get());
             list.Add(Owned("a").get());
             return Text(list.Write());
         },
         "2E0100000200000000000000000000000000F03F010000000100000061"},
        {"a 2 x 1 grid of 0.5 and the int32 5",
         [] {
             CDS_Grid grid(2, 1);
             grid.SetCell(0, 0, Owned(0.5).get());
             grid.SetCell(1, 0, Owned(RValue_MakeInt32(5)).get());
             return Text(grid.Write());
         },
         "5A020000020000000100000000000000000000000000E03F0700000005000000"},
        {"an empty string is written with length 0",
         [] {
             CDS_Stack stack;
             stack.Push(Owned("").get());
             return Text(stack.Write());
         },
         "66000000010000000100000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.write(), c.text) << c.what;
}

TEST(DsText, EveryContainerReadsBackWhatItWrote)
{
    // A list of every kind the text carries, an array among them.
    CDS_List list;
    Owned array;
    array.v.kind = KIND_ARRAY;
    array.v.pRefArray = SharedArray_Create(&array.v);
    RValue two = RValue_MakeReal(2);
    // Setting index 1 makes row 0 two items long, which is the length and the value the checks on
    // arrayBack look for.
    RValue_SetElement(&array.v, &two, 1);
    for (const Owned& v : {Owned(1.5), Owned("text"), Owned(RValue_MakeInt64(int64_t(1) << 40)),
                           Owned(RValue_MakeInt32(-7)), Owned(RValue_MakeReal(1, KIND_BOOL)), Owned(), array}) {
        list.Add(&v.v);
    }
    const std::string listText = Text(list.Write());
    CDS_List listBack;
    ASSERT_TRUE(listBack.Read(listText.c_str(), false));
    // Show gives every array the same text, so this comparison covers the other six values but the
    // array only by its kind.
    EXPECT_EQ(ListValues(listBack), ListValues(list));
    const RValue* arrayBack = listBack.GetValue(6);
    ASSERT_EQ(arrayBack->kind, KIND_ARRAY);
    ASSERT_EQ(arrayBack->pRefArray->m_rowCount, 1);
    ASSERT_EQ(arrayBack->pRefArray->m_rows[0].m_length, 2);
    EXPECT_EQ(Show(arrayBack->pRefArray->m_rows[0].m_items[1]), "2");
    EXPECT_EQ(Text(listBack.Write()), listText) << "a read list writes the same text again";

    CDS_Map map(16);
    map.Add(Owned("b").get(), Owned(2).get());
    map.Add(Owned(3).get(), Owned("three").get());
    CDS_Map mapBack;
    ASSERT_TRUE(mapBack.Read(Text(map.Write()).c_str(), false));
    EXPECT_EQ(mapBack.Size(), 2);
    EXPECT_EQ(Show(mapBack.Find(Owned("b").get())->m_value), "2");
    EXPECT_EQ(Show(mapBack.Find(Owned(3).get())->m_value), "\"three\"");

    CDS_Stack stack;
    for (int i = 1; i <= 3; ++i) stack.Push(Owned(i).get());
    CDS_Stack stackBack;
    ASSERT_TRUE(stackBack.Read(Text(stack.Write()).c_str(), false));
    EXPECT_EQ(Show(stackBack.Pop()), "3") << "the last pushed is on top again";

    // A queue keeps its head and tail, so the next dequeue is unchanged.
    CDS_Queue queue;
    for (int i = 1; i <= 5; ++i) queue.Enqueue(Owned(i).get());
    // Two removals from five leave the head at 2 and the tail at 5, so both queues must give 3
    // next.
    queue.Dequeue();
    queue.Dequeue();
    CDS_Queue queueBack;
    ASSERT_TRUE(queueBack.Read(Text(queue.Write()).c_str(), false));
    EXPECT_EQ(queueBack.HeadIndex(), 2);
    EXPECT_EQ(queueBack.TailIndex(), 5);
    EXPECT_EQ(queueBack.Capacity(), queue.Capacity());
    EXPECT_EQ(Show(queueBack.Dequeue()), Show(queue.Dequeue()));

    CDS_Priority priority;
    // The second argument is the priority: b has 1 and a has 5, so b is the minimum though it was
    // added last.
    priority.Add(Owned("a").get(), Owned(5).get());
    priority.Add(Owned("b").get(), Owned(1).get());
    CDS_Priority priorityBack;
    ASSERT_TRUE(priorityBack.Read(Text(priority.Write()).c_str(), false));
    EXPECT_EQ(Show(priorityBack.FindMin()), "\"b\"");
    EXPECT_EQ(Show(priorityBack.FindMax()), "\"a\"");

    CDS_Grid grid(3, 2);
    grid.SetCell(2, 1, Owned("corner").get());
    grid.SetCell(1, 0, Owned(4).get());
    CDS_Grid gridBack(0, 0);
    ASSERT_TRUE(gridBack.Read(Text(grid.Write()).c_str(), false));
    ASSERT_EQ(gridBack.Width(), 3);
    ASSERT_EQ(gridBack.Height(), 2);
    EXPECT_EQ(Show(gridBack.Cell(2, 1)), "\"corner\"");
    EXPECT_EQ(Show(gridBack.Cell(1, 0)), "4");
    EXPECT_EQ(Show(gridBack.Cell(0, 1)), "0");
}

TEST(DsText, TheOlderAndLegacyLayoutsReadIntoTheSameValues)
{
    // Id 301: reals, texts and arrays as now; a bool's record has no payload.
    const std::string older =
        StreamText().I(301).I(4).I(0).R(1.5).I(1).S("x").I(2).I(1).I(1).I(0).R(2).I(13).Hex();
    CDS_List list;
    // The four records are 0 with 1.5, 1 with the text x, 2 with one row of one real 2, and 13
    // standing alone. With no payload to read, the last becomes false.
    ASSERT_TRUE(list.Read(older.c_str(), false));
    EXPECT_EQ(ListValues(list), (std::vector<std::string>{"1.5", "\"x\"", "array", "false"}));

    // The legacy flag: every record holds a kind word, a real and a text.
    const std::string legacy = StreamText().I(102).I(2).I(0).R(2.5).S(nullptr).I(1).R(0).S("hi").Hex();
    CDS_Stack stack;
    // The kind word picks which half of a record counts: 0 takes the real 2.5 and ignores the
    // text, 1 takes hi and ignores the real. The second record is on top, so it pops first.
    ASSERT_TRUE(stack.Read(legacy.c_str(), true));
    EXPECT_EQ(Show(stack.Pop()), "\"hi\"");
    EXPECT_EQ(Show(stack.Pop()), "2.5");

    // Map texts use the current records whatever the id and the flag.
    const std::string map401 = StreamText().I(401).I(1).I(1).S("k").I(0).R(7).Hex();
    CDS_Map map;
    // The flag true asks for legacy records, yet the key and the value here are a kind word and
    // its payload alone, and they must still read as k and 7.
    ASSERT_TRUE(map.Read(map401.c_str(), true));
    EXPECT_EQ(Show(map.Find(Owned("k").get())->m_value), "7");
}

TEST(DsText, TheLegacyMapTextIsParsedEntryByEntry)
{
    CDS_Map map;
    // The first number tells which halves are text: 1 the key only, 3 both, 0 neither. 6B6579 is
    // the bytes of key; 3FF0 is the top of the double 1.0 with the zero digits after it left off.
    ASSERT_TRUE(map.Read("1:6B6579:3FF0", false));
    ASSERT_EQ(map.Size(), 1);
    EXPECT_EQ(Show(map.Find(Owned("key").get())->m_value), "1");

    // Text keys and values, real keys, both separators, and a duplicate key
    // (kept: the first is found).
    ASSERT_TRUE(map.Read("3:6B:6869,0:4000:4008,3:6B:6F", false));
    // Three entries, so the earlier key entry is gone: a read replaces what the map held. 4000 and
    // 4008 are the leading digits of the doubles 2 and 3.
    EXPECT_EQ(map.Size(), 3);
    EXPECT_EQ(Show(map.Find(Owned("k").get())->m_value), "\"hi\"");
    EXPECT_EQ(Show(map.Find(Owned(2).get())->m_value), "3");

    // One character: the map is cleared and the read fails.
    EXPECT_FALSE(map.Read("x", false));
    // Unlike the list, queue and grid reads tested below, this failure does not keep the old
    // contents.
    EXPECT_EQ(map.Size(), 0);
    // An entry cut short ends the parse without reading past the text.
    ASSERT_TRUE(map.Read("1:6B", false));
    EXPECT_EQ(map.Size(), 0);
}

TEST(DsText, MarkedValuesAreWrittenAsTheirKindWordAloneAndReadAsUndefined)
{
    ConsoleRecorder debug(DebugConsole);
    CDS_Stack stack;
    stack.Push(Owned(RValue_MakeReal(3, KIND_NUMBER | KIND_FLAG_MAP)).get());
    const std::string text = Text(stack.Write());
    // 102, one value, then the kind word 0x80000000 lowest byte first; the 3 itself is not
    // written. As a signed number that word is the -2147483648 in the message.
    EXPECT_EQ(text, "660000000100000000000080");
    CDS_Stack back;
    ASSERT_TRUE(back.Read(text.c_str(), false));
    EXPECT_EQ(Show(back.Top()), "undefined") << "a text never makes a value that owns a structure";
    ASSERT_EQ(debug.lines.size(), 2u);
    EXPECT_EQ(debug.lines[0], "Attempting to WriteValue for unsupported type -2147483648\n");
}

TEST(DsText, ASelfContainingArrayIsWrittenInFiniteSpace)
{
    Owned array;
    array.v.kind = KIND_ARRAY;
    array.v.pRefArray = SharedArray_Create(&array.v);
    // The array becomes its own element 0, so following it without a stop would never end.
    RValue_SetElement(&array.v, &array.v, 0);
    CDS_List list;
    list.Add(array.get());
    const std::string text = Text(list.Write());
    // The inner occurrence is an empty array: 302, 1, [2, 1 row, 1 long, [2, 0 rows]].
    EXPECT_EQ(text, StreamText().I(302).I(1).I(2).I(1).I(1).I(2).I(0).Hex());
    // Break the cycle so the array can go.
    RValue* inner = &array.v.pRefArray->m_rows[0].m_items[0];
    RValue_Release(inner);
}

TEST(DsText, MalformedTextsFailAndLeaveTheContainerAsItWas)
{
    struct Case {
        const char* what;
        std::string text;
    };
    std::string deep = StreamText().I(302).I(1).Hex();
    // Each turn adds an array of one row holding one item, and the next turn is that item, so the
    // text nests four levels deeper than DS_MAX_NESTING.
    for (int i = 0; i < DS_MAX_NESTING + 4; ++i) deep += StreamText().I(2).I(1).I(1).Hex();
    const Case lists[] = {
        {"an unknown id", StreamText().I(999).I(0).Hex()},
        {"no text at all", ""},
        {"a count no text could back", StreamText().I(302).I(0x7fffffff).Hex()},
        {"a negative count", StreamText().I(302).I(-1).Hex()},
        {"an array row count no text could back", StreamText().I(302).I(1).I(2).I(1000000).Hex()},
        {"arrays nested past the limit", deep},
    };
    for (const Case& c : lists) {
        CDS_List list;
        // One value is put in first so that a read which cleared or half-filled the list before
        // failing would show.
        list.Add(Owned("kept").get());
        EXPECT_FALSE(list.Read(c.text.c_str(), false)) << c.what;
        EXPECT_EQ(ListValues(list), std::vector<std::string>{"\"kept\""}) << c.what;
    }
    // After the id come tail, head and slot count, then one record a slot. The first text has tail
    // 1 and head 2, the second has tail 4 with a single slot, the third has head -1.
    const Case queues[] = {
        {"a head past the tail", StreamText().I(202).I(1).I(2).I(3).I(5).I(5).I(5).Hex()},
        {"a tail past the slots", StreamText().I(202).I(4).I(0).I(1).I(5).Hex()},
        {"a negative head", StreamText().I(202).I(0).I(-1).I(0).Hex()},
    };
    for (const Case& c : queues) {
        CDS_Queue queue;
        queue.Enqueue(Owned(9).get());
        EXPECT_FALSE(queue.Read(c.text.c_str(), false)) << c.what;
        EXPECT_EQ(Show(queue.Head()), "9") << c.what;
    }
    CDS_Grid grid(1, 1);
    // The product 65536 * 65536 wraps to 0 in 32 bits, and -2 * -2 is an ordinary-looking 4, so
    // neither pair can be judged by a 32-bit product alone.
    EXPECT_FALSE(grid.Read(StreamText().I(602).I(65536).I(65536).Hex().c_str(), false)) << "a grid of 2^32 cells";
    EXPECT_FALSE(grid.Read(StreamText().I(602).I(-2).I(-2).Hex().c_str(), false)) << "negative sizes";
    EXPECT_EQ(grid.Width(), 1);

    // A payload cut short reads as zeros: the count is backed, the real is not.
    CDS_List shortList;
    // The record needs eight bytes for its real and gets two.
    ASSERT_TRUE(shortList.Read((StreamText().I(302).I(1).I(0).Hex() + "0000").c_str(), false));
    EXPECT_EQ(ListValues(shortList), std::vector<std::string>{"0"});
}

}  // namespace
