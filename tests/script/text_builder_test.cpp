/*
 * Pins the capacities that CTextBuilder and TextBuffer_Append pick as text is appended, and the
 * text they hold afterwards. The builder keeps its own storage, while TextBuffer_Append works on a
 * start, cursor and capacity owned by the caller and updates them through pointers. Exact
 * capacities are expected, so a change of growth formula shows up here.
 */
#include "runner/script/text_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/script/shared_string.h"
#include "tests/script/value_helpers.h"

namespace {

TEST(CTextBuilder, GrowsByHalfItsSizeOrToFitTheRequest)
{
    CTextBuilder builder;
    builder.Reserve(10);
    EXPECT_EQ(builder.Capacity(), 15) << "an empty builder reserving 10 bytes";
    builder.Append("0123456789");
    EXPECT_EQ(builder.Capacity(), 15) << "10 bytes and the NUL fit";
    // Length 10 plus 20 new bytes plus the NUL needs 31, and 31 * 3 / 2 is 46 in integer division;
    // growing from the capacity alone would give only 22.
    builder.Append("abcdefghijklmnopqrst");
    EXPECT_EQ(builder.Capacity(), 46) << "(10 + 21) * 3 / 2 beats 15 * 3 / 2";
    EXPECT_STREQ(builder.Text(), "0123456789abcdefghijklmnopqrst");
    EXPECT_EQ(builder.Length(), 30);
}

TEST(CTextBuilder, AppendsIntegersValuesAndIgnoresNull)
{
    CTextBuilder builder;
    builder.Append(nullptr);
    EXPECT_STREQ(builder.Text(), "");
    builder.AppendInt(-42);
    builder.Append(" ");
    Slot array;
    Store(array, 0, 1.0);
    Store(array, 1, 2.5);
    builder.AppendValue(array.get());
    EXPECT_STREQ(builder.Text(), "-42 { { 1,2.50 },  }");
}

TEST(CTextBuilder, ALongValueTextGrowsTheScratchBuffer)
{
    std::string longText(1000, 'w');
    Slot s;
    SetText(s, longText.c_str());
    CTextBuilder builder;
    builder.AppendValue(s.get());
    EXPECT_EQ(builder.Text(), longText);
}

TEST(TextBuffer, DoublesOrFitsTheTextAndMovesTheCursor)
{
    int32_t capacity = 256;
    char* start = static_cast<char*>(Code_Alloc(256));
    start[0] = '\0';
    char* cursor = start;
    TextBuffer_Append(&cursor, &start, &capacity, "0123456789");
    EXPECT_EQ(capacity, 256);
    EXPECT_EQ(cursor - start, 10);

    std::string big(300, 'x');
    TextBuffer_Append(&cursor, &start, &capacity, big.c_str());
    EXPECT_EQ(capacity, 512) << "311 bytes needed: twice 256 wins over 312";
    EXPECT_EQ(cursor - start, 310);
    EXPECT_EQ(std::string(start), "0123456789" + big);

    std::string huge(2000, 'y');
    // The need is 310 + 2000 + 1 = 2311 bytes, so 2312 exceeds the doubled 1024.
    TextBuffer_Append(&cursor, &start, &capacity, huge.c_str());
    EXPECT_EQ(capacity, 2312) << "needed + 1 wins over twice 512";
    // Frees through start, which the appends may have pointed at a new block.
    Code_Free(start);
}

}  // namespace
