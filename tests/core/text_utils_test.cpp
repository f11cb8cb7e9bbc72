/*
 * Checks helpers that count, split, convert, trim and copy C strings, read environment variables
 * and report byte order. Functions that edit text in place get a std::string copy of the table
 * entry, since a literal must not be written to. Results that the helpers allocate go back through
 * MemoryManager_Free, either by way of ManagedText or by a direct call. Several cases separate an
 * empty text from no text at all, which is a null pointer.
 */
#include "runner/core/text_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "tests/support/scoped_env.h"

namespace {

// A text owned by the memory manager, freed on scope exit.
struct ManagedText {
    // Keep one ManagedText for each pointer: a copied object would free the same block a second
    // time.
    char* text = nullptr;
    ~ManagedText() { MemoryManager_Free(text); }
};

}  // namespace

TEST(CountLines, CountsLineEndsWithCrLfAsOne)
{
    struct Case {
        const char* text;
        int lines;
    };
    // Only line ends count, so the unfinished "c" in "a\r\nb\r\nc" adds nothing. CR followed by LF
    // is one end, but LF followed by CR is two, which makes "a\n\rb\n\r" four.
    const Case cases[] = {
        {nullptr, 0},     {"", 0},           {"no end", 0},   {"a\n", 1},          {"a\r", 1},
        {"a\r\n", 1},     {"a\n\r", 2},      {"a\r\r\n", 2},  {"\n\n", 2},         {"\n", 1},
        {"a\r\nb\r\nc", 2}, {"a\r\nb\r\n", 2}, {"\r\n\r\n", 2}, {"a\n\rb\n\r", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountLines(c.text), c.lines) << "line ends in " << testing::PrintToString(c.text ? c.text : "(null)");
}

TEST(SplitLines, CutsTheTextInPlaceAtEveryLineEnd)
{
    struct Case {
        const char* text;
        // Number of lines asked for, which is also the number of array entries the test reads
        // back.
        int count;
        std::vector<std::optional<std::string>> lines;
    };
    // A closing line end does not open another line: "a\r\nb\r\n" with a count of 5 gives "a", "b"
    // and three null entries, not an empty third line.
    const Case cases[] = {
        {"a\r\nb\r\n", 2, {"a", "b"}},
        {"a\nb\n", 2, {"a", "b"}},
        {"a\rb\r", 2, {"a", "b"}},
        {"a\n\rb\n", 3, {"a", "", "b"}},         // LF CR is two ends: an empty line between
        {"a\r\r\nb\r\n", 3, {"a", "", "b"}},
        {"\r\nx\r\n", 2, {"", "x"}},
        {"a\r\nb", 2, {"a", "b"}},               // the unterminated last line, when asked for
        {"a\r\nb", 1, {"a"}},                    // ... and never past the count
        {"a\r\nb\r\n", 5, {"a", "b", std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        std::string buffer = c.text;
        char** lines = SplitLines(buffer.data(), c.count);
        ASSERT_NE(lines, nullptr) << testing::PrintToString(c.text);
        for (int k = 0; k < c.count; ++k) {
            if (c.lines[k]) {
                ASSERT_NE(lines[k], nullptr) << "line " << k << " of " << testing::PrintToString(c.text);
                EXPECT_EQ(std::string(lines[k]), *c.lines[k]) << "line " << k << " of " << testing::PrintToString(c.text);
            } else {
                EXPECT_EQ(lines[k], nullptr) << "line " << k << " of " << testing::PrintToString(c.text) << " does not exist";
            }
        }
        // The std::string keeps its original length after the cut, so this search runs past the
        // zero bytes that now end the lines and covers the whole text.
        EXPECT_EQ(buffer.find_first_of("\r\n"), std::string::npos) << "every line end must be cut";
        // Only the array is released; the characters remain in buffer, which frees its own memory.
        MemoryManager_Free(lines);
    }
}

TEST(SplitLines, GivesNothingForNoTextOrNoLines)
{
    std::string text = "a\n";
    std::string empty;
    EXPECT_EQ(SplitLines(nullptr, 1), nullptr);
    // An empty text yields null even when one line is asked for, not an array holding one empty
    // line.
    EXPECT_EQ(SplitLines(empty.data(), 1), nullptr);
    EXPECT_EQ(SplitLines(text.data(), 0), nullptr);
    EXPECT_EQ(SplitLines(text.data(), -3), nullptr);
    EXPECT_EQ(text, "a\n") << "a refused split must leave the text alone";
}

TEST(StringHashToNewline, ConvertsLegacyHashesInPlace)
{
    struct Case {
        const char* text;
        const char* legacy;
        int legacyCharacters;
        int version2Characters;  // of the unchanged text
    };
    // A backslash directly before '#' is used up and keeps the '#'. So \## becomes '#' and a CR,
    // and in \\# the first backslash stays while the second escapes, leaving two characters.
    const Case cases[] = {
        {"a#b", "a\rb", 3, 3},
        {"a\\#b", "a#b", 3, 4},
        {"\\##", "#\r", 2, 3},
        {"\\\\#", "\\#", 2, 3},
        {"#", "\r", 1, 1},
        {"\\", "\\", 1, 1},
        {"", "", 0, 0},
        {"no hash", "no hash", 7, 7},
        {"caf\xC3\xA9#\xE2\x82\xAC", "caf\xC3\xA9\r\xE2\x82\xAC", 6, 6},  // characters, not bytes
    };
    for (const Case& c : cases) {
        std::string legacy = c.text;
        EXPECT_EQ(String_HashToNewline(legacy.data(), false), c.legacyCharacters) << testing::PrintToString(c.text);
        // Compared as a C string because the conversion can shorten the text while the std::string
        // keeps its size: a\#b takes four bytes, a#b only three.
        EXPECT_STREQ(legacy.c_str(), c.legacy) << "legacy conversion of " << testing::PrintToString(c.text);

        std::string version2 = c.text;
        EXPECT_EQ(String_HashToNewline(version2.data(), true), c.version2Characters) << testing::PrintToString(c.text);
        EXPECT_EQ(version2, c.text) << "version-2 games keep their '#'";
    }
    EXPECT_EQ(String_HashToNewline(nullptr, false), 0);
}

TEST(StringAssignTrimmed, DropsBytesUpToBlankAndHighBytesAtBothEnds)
{
    struct Case {
        const char* source;
        const char* trimmed;  // null: no text
    };
    // '!' is 0x21, the first value above the blank's 0x20, so it marks the lower edge of what is
    // kept. Bytes between kept characters are left alone, as the double space in "inner  space"
    // shows.
    const Case cases[] = {
        {" \tword\n ", "word"},
        {"inner  space", "inner  space"},
        {"  \r\n\t ", ""},
        {"", ""},
        {"\xC3\xA9t\xC3\xA9", "t"},  // bytes of 0x80 and above count as blanks
        {"\x01x\x1F", "x"},
        {"!", "!"},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        ManagedText destination;
        // The destination starts with a block of 8 bytes, so an existing text has to be replaced.
        // "inner  space" needs 13 bytes with its terminator and cannot fit in that block, hence
        // the pointer is passed by address.
        destination.text = static_cast<char*>(MemoryManager_Alloc(8, __FILE__, __LINE__, true));
        String_AssignTrimmed(&destination.text, c.source);
        if (c.trimmed) {
            ASSERT_NE(destination.text, nullptr);
            EXPECT_STREQ(destination.text, c.trimmed) << "trimming " << testing::PrintToString(c.source);
        } else {
            EXPECT_EQ(destination.text, nullptr) << "a missing source leaves no text";
        }
    }
}

TEST(StringNewCopy, CopiesExactlyTheGivenBytesAndTerminates)
{
    const char bytes[] = {'a', '\0', 'b', 'c'};  // no terminator of its own
    ManagedText copy{String_NewCopy(bytes, sizeof bytes, __FILE__, __LINE__)};
    ASSERT_NE(copy.text, nullptr);
    // Reads one byte beyond the four copied to see the terminator. Both strings are built with an
    // explicit length, since otherwise they would stop at the zero after 'a'.
    EXPECT_EQ(std::string(copy.text, sizeof bytes + 1), std::string("a\0bc\0", 5))
        << "all four bytes, a zero inside them included, then one terminating zero";
    // A null source is accepted together with length 0 and still gives an allocated text, not
    // null.
    ManagedText empty{String_NewCopy(nullptr, 0, __FILE__, __LINE__)};
    ASSERT_NE(empty.text, nullptr);
    EXPECT_STREQ(empty.text, "") << "an empty copy is an empty text";
}

TEST(GetEnvUTF8, CopiesTheValueOrGivesNothing)
{
    {
        // Lives only in this inner block, so the variables are gone again when the lookup after it
        // expects null.
        ScopedEnv env;
        env.Set("ZB_TEXT_UTILS_TEST", "caf\xC3\xA9 value");
        ManagedText value{GetEnvUTF8("ZB_TEXT_UTILS_TEST")};
        ASSERT_NE(value.text, nullptr);
        EXPECT_STREQ(value.text, "caf\xC3\xA9 value");

        env.Set("ZB_TEXT_UTILS_EMPTY", "");
        ManagedText empty{GetEnvUTF8("ZB_TEXT_UTILS_EMPTY")};
        ASSERT_NE(empty.text, nullptr) << "a variable set to nothing is still set";
        EXPECT_STREQ(empty.text, "");
    }
    EXPECT_EQ(GetEnvUTF8("ZB_TEXT_UTILS_TEST"), nullptr);
    EXPECT_EQ(GetEnvUTF8(nullptr), nullptr);
}

TEST(IsBigEndian, ThisPlatformIsLittleEndian)
{
    const unsigned value = 1;
    // Looks at the lowest-addressed byte of the value 1: little-endian order stores the 1 there,
    // big-endian order a 0.
    EXPECT_EQ(IsBigEndian(), *reinterpret_cast<const unsigned char*>(&value) == 0);
    // Pins the platform as well as the function: on a big-endian machine this fails even if the
    // comparison above holds.
    EXPECT_FALSE(IsBigEndian());
}
