/*
 * Pins the lenient UTF-8 routines: decoding and encoding single characters, then the comparing,
 * searching, case-mapping and editing functions that work in characters instead of bytes.
 * Malformed input has exact expected results too, because the decoder judges a character's size by
 * its lead byte and the other functions are expected to agree with it. The searches and
 * replacements are also checked against slow reference versions built from the basic decoding,
 * encoding and comparing calls, over a fixed table and seeded random texts. Those basics are
 * tested first, since the reference versions rest on them.
 */
#include "runner/script/utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runner/script/shared_string.h"
#include "tests/script/builtin_call.h"

namespace {

// A memory-manager copy of a text for the in-place and pointer-variable edits.
struct HeldText {
    // Owned by this holder. The edit functions receive its address and may put another block
    // there, so the destructor frees whatever it points at by then.
    char* text;
    explicit HeldText(const char* t) : text(t ? VM_StrDup(t) : nullptr) {}
    ~HeldText() { Code_Free(text); }
    // A copied holder would free the same block a second time.
    HeldText(const HeldText&) = delete;
    HeldText& operator=(const HeldText&) = delete;
    // Null gets its own spelling, so a failed comparison tells it apart from an empty text.
    std::string str() const { return text ? text : "<null>"; }
};

// Collects code points until the terminating zero or until the decoder stops advancing, so a
// character cut off by the end adds nothing.
std::vector<uint16_t> Decoded(const char* text)
{
    std::vector<uint16_t> out;
    const char* p = text;
    while (*p) {
        const char* before = p;
        uint16_t c = UTF8_GetChar(&p);
        // A cut-off character leaves p on a nonzero byte, so without this exit the loop would not
        // end.
        if (p == before) break;
        out.push_back(c);
    }
    return out;
}

TEST(Utf8, DecodesByTheLeadByteAlone)
{
    struct Case {
        const char* text;
        std::vector<uint16_t> codePoints;
        const char* why;
    };
    // Each result follows from masking and shifting. For C3 78 the lead gives 3 << 6 = 0xC0 and
    // 'x' gives 0x78 & 0x3F = 0x38, together 0xF8. For F0 9F 98 the lead's low four bits are 0,
    // then 0x1F << 6 = 0x7C0 and 0x18 make 0x7D8; the left-over 0x80 pairs with '!' to give 0x21.
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC", {'a', 0xE9, 0x20AC}, "one-, two- and three-byte characters"},
        {"\xC3x", {0xF8}, "the byte after a lead is taken whatever it is"},
        {"\x80x", {0x38}, "a stray continuation byte starts a two-byte character"},
        {"\xF0\x9F\x98\x80!", {0x07D8, 0x21}, "a four-byte sequence is a three-byte character and a stray byte"},
        {"ab\xE2\x82", {'a', 'b'}, "a character cut off by the end is not read"},
        {"\xC3", {}, "a lone lead byte is not read"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decoded(c.text), c.codePoints) << c.why << " (" << HexBytes(c.text) << ")";
        EXPECT_EQ(UTF8_Length(c.text), static_cast<int>(c.codePoints.size())) << c.why;
    }
}

TEST(Utf8, ReadingStopsOnTheTerminatingZero)
{
    const char text[] = "\xE2\x82";
    const char* p = text;
    EXPECT_EQ(UTF8_GetChar(&p), 0);
    EXPECT_EQ(p, text) << "a cut-off character leaves the cursor where it was";
    // Now the cursor stands on the zero itself, the other case in which 0 is returned without
    // moving.
    p = text + 2;
    EXPECT_EQ(UTF8_GetChar(&p), 0);
    EXPECT_EQ(p, text + 2) << "the end of the text is not passed";
}

TEST(Utf8, EncodesOneToThreeBytes)
{
    struct Case {
        uint32_t codePoint;
        std::string bytes;
    };
    const Case cases[] = {
        {'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE7, "\xC3\xA7"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xEF\x98\x80"},  // only the low 16 bits are kept
    };
    for (const Case& c : cases) {
        // Zero-filled so the bytes written are followed by a NUL when UTF8_FirstChar reads them
        // back.
        char buffer[8] = {};
        char* cursor = buffer;
        UTF8_PutChar(&cursor, c.codePoint);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(cursor - buffer)), c.bytes)
            << "code point " << std::hex << c.codePoint << " wrote " << HexBytes(std::string(buffer, cursor));
        EXPECT_EQ(UTF8_CharSize(c.codePoint), static_cast<int>(c.bytes.size()));
        // UTF8_GetChar yields 16 bits, so 0x1F600 cannot come back: it is written as 0xF600, which
        // is EF 98 80.
        if (c.codePoint <= 0xFFFF) {
            EXPECT_EQ(UTF8_FirstChar(buffer), c.codePoint) << "round trip";
        }
    }
    // Filled with 'x' so that the zero byte must have come from UTF8_PutChar.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    char* cursor = buffer;
    UTF8_PutChar(&cursor, 0);
    EXPECT_EQ(buffer[0], '\0') << "code point 0 writes the terminating zero";
    EXPECT_EQ(cursor, buffer + 1);
}

TEST(Utf8, FirstCharAndCharacterPositions)
{
    EXPECT_EQ(UTF8_FirstChar(nullptr), 0);
    EXPECT_EQ(UTF8_FirstChar(""), 0);
    EXPECT_EQ(UTF8_FirstChar("\xC3\x87" "a"), 0xC7);
    EXPECT_EQ(UTF8_Length(nullptr), 0);

    const char* text = "ma\xC3\xA7\xC3\xA3o";  // mação
    // The characters start at bytes 0, 1, 2, 4 and 6, with the zero at 7. Character 3 is therefore
    // at byte 4, and byte 6 is character 4. Indexes out of range are clamped to the start or to
    // the terminating zero.
    EXPECT_EQ(UTF8_CharPointer(text, 3) - text, 4);
    EXPECT_EQ(UTF8_CharPointer(text, -2) - text, 0);
    EXPECT_EQ(UTF8_CharPointer(text, 99) - text, 7) << "past the end: the terminating zero";
    EXPECT_EQ(UTF8_CharIndex(text, text + 6), 4);
}

TEST(Utf8, Comparisons)
{
    struct Case {
        const char* a;
        const char* b;
        int n;  // -1: compare without case
        int expected;
    };
    // The result is the difference of the first differing code points, not just a sign. "A"
    // against "b" gives 65 - 98 = -33, where the folded letters would give -1. The end of a text
    // counts as code point 0, so "ab" against "abc" gives 0 - 'c', and two texts that end together
    // are equal even if n asks for more.
    const Case cases[] = {
        {"Hello", "hELLO", -1, 0},
        {"abc", "abd", -1, 'c' - 'd'},
        {"ab", "a", -1, 'b'},
        {"A", "b", -1, 'A' - 'b'},  // the raw code points decide
        {"\xC3\x89", "\xC3\xA9", -1, 0xC9 - 0xE9},  // É and é: only ASCII letters fold, as in the "C" locale
        {"abc", "abd", 2, 0},
        {"abc", "abd", 3, 'c' - 'd'},
        {"ab", "ab", 5, 0},
        {"ab", "abc", 3, -'c'},
        {"x", "y", 0, 0},
        {"\xE2\x82\xAC", "\xE2\x82\xAD", 1, -1},
    };
    for (const Case& c : cases) {
        // A negative n only selects the function here; it is not passed on to UTF8_CompareN.
        int got = c.n < 0 ? UTF8_CompareNoCase(c.a, c.b) : UTF8_CompareN(c.a, c.b, c.n);
        EXPECT_EQ(got, c.expected) << "'" << c.a << "' against '" << c.b << "', n " << c.n;
    }
}

TEST(Utf8, FindAndPositions)
{
    const char* hello = "hello";
    EXPECT_EQ(UTF8_Find(hello, "lo"), hello + 3);
    EXPECT_EQ(UTF8_Find(hello, ""), hello) << "an empty pattern matches at the start";
    EXPECT_EQ(UTF8_Find("", ""), nullptr) << "an empty text has no position";
    EXPECT_EQ(UTF8_Find(hello, "lol"), nullptr) << "a match may not run past the text's end";
    const char* word = "ma\xC3\xA7\xC3\xA3";
    EXPECT_EQ(UTF8_Find(word, "\xC3\xA3"), word + 4);

    // String_Pos takes the pattern first, the reverse of UTF8_Find, and returns a zero-based
    // character index or -1. It also differs on an empty pattern: UTF8_Find matches at the start,
    // String_Pos gives -1.
    EXPECT_EQ(String_Pos("lo", hello), 3);
    EXPECT_EQ(String_Pos("\xC3\xA3", word), 3) << "positions count characters, not bytes";
    EXPECT_EQ(String_Pos("", hello), -1);
    EXPECT_EQ(String_Pos("h", ""), -1);
    EXPECT_EQ(String_Pos(nullptr, hello), -1);
    EXPECT_EQ(String_Pos("z", hello), -1);

    const char* path = "a/b\\c/d";
    // Either separator may be the last one; the '/' at byte 5 comes after the '\\' at byte 3.
    EXPECT_EQ(UTF8_FindLastOf(path, '/', '\\'), path + 5);
    EXPECT_EQ(UTF8_FindLastOf("abc", '/', '\\'), nullptr);
    EXPECT_EQ(UTF8_FindLastOf(nullptr, '/', '\\'), nullptr);
}

// The search by its definition: at every character, compare the pattern's
// characters there. Quadratic, so only for checking the linear search.
const char* FindByDefinition(const char* text, const char* pattern)
{
    const int length = UTF8_Length(pattern);
    // A nonempty pattern of length 0 is just a cut-off character. Comparing zero characters gives
    // equality, so without this exit it would match at the first character. A truly empty pattern
    // goes on and does match there, provided the text has a character to stand on.
    if (length == 0 && *pattern != '\0') return nullptr;
    for (const char* at = text;;) {
        const char* next = at;
        UTF8_GetChar(&next);
        if (next == at) break;  // the end, or a character cut off by it
        // The comparison may reach the end of the text, which reads as 0; a pattern character that
        // decodes to 0 therefore matches there.
        if (UTF8_CompareN(at, pattern, length) == 0) return at;
        at = next;
    }
    return nullptr;
}

// The characters of [from, to) written again in their shortest form, as the
// replacing edit copies what it keeps.
std::string Reencoded(const char* from, const char* to)
{
    // Decoding and encoding again can change the bytes: an overlong C1 81 goes in and a plain "A"
    // comes out.
    std::string out;
    while (from < to) {
        const char* before = from;
        const uint16_t c = UTF8_GetChar(&from);
        if (from == before) break;
        // Four bytes are enough, as UTF8_PutChar writes at most three for a 16-bit code point.
        char bytes[4];
        char* end = bytes;
        UTF8_PutChar(&end, c);
        out.append(bytes, end);
    }
    return out;
}

// Counts overlapping matches by restarting one character after each match: "aa" is found in "aaaa"
// at 0, 1 and 2, so the count is 3.
int CountByDefinition(const char* text, const char* pattern)
{
    int count = 0;
    // FindByDefinition would match an empty pattern at every character; the count is defined as 0
    // instead.
    if (!*pattern) return 0;
    for (const char* at = text; *at;) {
        const char* found = FindByDefinition(at, pattern);
        if (!found) break;
        ++count;
        at = UTF8_CharPointer(found, 1);
    }
    return count;
}

// Repetitive texts, lenient and cut-off sequences: the linear search finds
// what the definition finds, first match and count alike.
TEST(Utf8, LinearSearchAgreesWithTheDefinition)
{
    // Long runs of one letter give near misses at almost every position, the hard case for a
    // search that reuses partial matches.
    const std::string aaa(300, 'A');
    const std::vector<std::pair<std::string, std::string>> table = {
        {"", ""}, {"a", ""}, {"", "a"}, {"abc", "abc"}, {"abc", "abcd"}, {"ababababca", "abababca"},
        {"aabaabaaab", "aabaaab"}, {aaa, aaa}, {aaa, aaa.substr(0, 150)}, {aaa + "B", aaa.substr(0, 299) + "B"},
        {aaa, std::string(301, 'A')},
        // the pattern is a lead byte cut off by the end: it matches nowhere
        {"a\xC3", "\xC3"}, {"\xC3\xA9", "\xC3"}, {"a\xE2\x82", "\xE2\x82"},
        // a text whose last character is cut off: the cut bytes are no character
        {"\xC3\xA9\xC3", "\xC3\xA9"}, {"x\xE2\x82", "x"}, {"\xE2", ""},
        // lenient forms: an overlong A reads as A, a four-byte lead as three bytes and a stray one
        {"x\xC1\x81y", "Ay"}, {"\xF0\x9F\x98\x80", "\x80"}, {"\xE0\x9F\x98\xF0\x9F\x98", "\xF0\x9F\x98"},
        {"ma\xC3\xA7\xC3\xA3\xC3\xA7\xC3\xA3", "\xC3\xA7\xC3\xA3"},
        // a pattern character read as code point 0 matches where the text ends
        {"abab", "b\x80\x80"}, {"abab", "ab\x80\x80x"}, {"aaa", "aa\x80\x80"}, {"a\xF0\x80\x80", "\xE0\x80\x80"},
    };
    // Compares find, count and both forms of replace with their reference versions for one text
    // and pattern.
    const auto check = [](const std::string& text, const std::string& pattern) {
        const char* t = text.c_str();
        const char* p = pattern.c_str();
        EXPECT_EQ(UTF8_Find(t, p), FindByDefinition(t, p)) << testing::PrintToString(pattern) << " in " << testing::PrintToString(text);
        EXPECT_EQ(UTF8_Count(t, p), CountByDefinition(t, p)) << "'" << pattern << "' in '" << text << "'";
        // Both start as null, so the text found in them later was put there by String_Replace.
        HeldText once(nullptr);
        HeldText every(nullptr);
        String_Replace(&once.text, t, p, "<>", false);
        String_Replace(&every.text, t, p, "<>", true);
        // the same replacements done with the definition's search
        std::string expectOnce;
        std::string expectEvery;
        const int length = UTF8_Length(p);
        // Pass 0 builds the single replacement and pass 1 the replacement of each match.
        for (int pass = 0; pass < 2; ++pass) {
            std::string& out = pass == 0 ? expectOnce : expectEvery;
            const char* rest = t;
            // Unlike counting, replacing resumes after the whole match, so matches do not overlap.
            // The length test keeps empty and cut-off patterns from matching, which leaves the
            // text merely re-encoded.
            for (const char* found; length > 0 && *rest && (found = FindByDefinition(rest, p)) != nullptr;) {
                out += Reencoded(rest, found) + "<>";
                rest = UTF8_CharPointer(found, length);
                if (pass == 0) break;
            }
            out += Reencoded(rest, rest + std::strlen(rest));
        }
        // a character read as code point 0 ends the written text
        expectOnce.resize(std::strlen(expectOnce.c_str()));
        expectEvery.resize(std::strlen(expectEvery.c_str()));
        EXPECT_EQ(once.str(), expectOnce) << "'" << pattern << "' in '" << text << "'";
        EXPECT_EQ(every.str(), expectEvery) << "'" << pattern << "' in '" << text << "'";
    };
    for (const auto& [text, pattern] : table) check(text, pattern);
    EXPECT_EQ(UTF8_Find(nullptr, "a"), nullptr);
    EXPECT_EQ(UTF8_Find("a", nullptr), nullptr);
    EXPECT_EQ(UTF8_Count(nullptr, "a"), 0);
    EXPECT_EQ(UTF8_Count("aaa", nullptr), 0);
    EXPECT_EQ(UTF8_Count("aaaa", "aa"), 3) << "overlapping matches count";

    // Texts over a small alphabet of one-, two- and three-byte forms and
    // loose bytes, where near misses and overlaps are common.
    const char* pieces[] = {"a", "b", "\xC3\xA9", "\xC1\xA9", "\xE2\x82\xAC", "\xF2\x82\xAC", "\x80", "\xC3"};
    // Fixed seeds make a failing round repeatable, since the standard defines the numbers
    // std::mt19937 yields.
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        for (int round = 0; round < 400; ++round) {
            std::string text;
            std::string pattern;
            // Zero pieces are possible for either string, so empty texts and empty patterns turn
            // up as well.
            const int textPieces = static_cast<int>(random() % 24);
            const int patternPieces = static_cast<int>(random() % 5);
            for (int i = 0; i < textPieces; ++i) text += pieces[random() % 8];
            for (int i = 0; i < patternPieces; ++i) pattern += pieces[random() % 8];
            // Independent strings rarely share long matches, so every third round cuts the pattern
            // out of the text. It starts in the first half and takes up to six bytes, counted
            // without regard to characters, so it may begin or end inside one.
            if (round % 3 == 0 && text.size() > 2) pattern = text.substr(random() % text.size() / 2, 1 + random() % 6);
            check(text, pattern);
        }
    }
}

TEST(Utf8, CaseMappingIgnoresTheProcessLocale)
{
    struct Case {
        uint16_t upper;
        uint16_t lower;
    };
    // The distance between the cases varies: 0x20 for Ç, 1 for 0x100, and 0xFF maps up to 0x178. A
    // single fixed offset would not pass.
    const Case pairs[] = {
        {'A', 'a'}, {'Z', 'z'}, {0xC7, 0xE7} /* Ç */, {0xC3, 0xE3} /* Ã */, {0xD5, 0xF5} /* Õ */,
        {0xC9, 0xE9} /* É */, {0xCA, 0xEA} /* Ê */, {0xC0, 0xE0} /* À */, {0x178, 0xFF} /* Ÿ */,
        {0x3A9, 0x3C9} /* Ω */, {0x416, 0x436} /* Ж */, {0x100, 0x101}, {0x1EA0, 0x1EA1} /* Ạ */,
    };
    for (const Case& c : pairs) {
        EXPECT_EQ(UTF8_ToLower(c.upper), c.lower) << std::hex << "lower of " << c.upper;
        EXPECT_EQ(UTF8_ToUpper(c.lower), c.upper) << std::hex << "upper of " << c.lower;
    }
    // × sits among the Latin-1 capitals, where adding 0x20 would wrongly turn it into ÷ (0xF7).
    const uint16_t unchanged[] = {'1', ' ', 0xDF /* ß has no one-letter upper case */, 0xD7 /* × */, 0x20AC};
    for (uint16_t c : unchanged) {
        EXPECT_EQ(UTF8_ToLower(c), c) << std::hex << c;
        EXPECT_EQ(UTF8_ToUpper(c), c) << std::hex << c;
    }
    // These two are checked in one direction only; the pairs above must map both ways.
    EXPECT_EQ(UTF8_ToLower(0x130), 'i') << "dotted capital I";
    EXPECT_EQ(UTF8_ToUpper(0x131), 'I') << "dotless small i";
}

TEST(Utf8, DeleteCharsInPlace)
{
    struct Case {
        const char* text;
        int index;
        int count;
        const char* expected;
    };
    // The index is one-based: deleting 2 from 2 in "hello" removes "el". Index 0, an index past
    // the last character and a count of 0 or less change nothing, while too large a count stops at
    // the end. In the last case the tail C3 78 decodes to 0xF8 and is written back as C3 B8.
    const Case cases[] = {
        {"hello", 2, 2, "hlo"},
        {"hello", 2, 100, "h"},
        {"hello", 0, 1, "hello"},
        {"hello", 6, 1, "hello"},
        {"hello", 1, 0, "hello"},
        {"hello", 1, -3, "hello"},
        {"ma\xC3\xA7\xC3\xA3", 3, 1, "ma\xC3\xA3"},
        {"a\xC3x" "bc", 1, 1, "\xC3\xB8" "bc"},  // the tail comes out re-encoded
    };
    for (const Case& c : cases) {
        // The edit works on the variable's own text, so it needs a heap copy instead of the
        // literal.
        HeldText held(c.text);
        String_DeleteChars(&held.text, c.index, c.count);
        EXPECT_EQ(held.str(), c.expected) << "delete " << c.count << " from " << c.index << " of '" << c.text << "'";
    }
    char* none = nullptr;
    String_DeleteChars(&none, 1, 1);
    EXPECT_EQ(none, nullptr);
}

TEST(Utf8, CopyAppendAndReplace)
{
    HeldText copy("old");
    // Here the start is zero-based, unlike in String_DeleteChars: start 2 is the third character,
    // ç. The former "old" is replaced.
    String_CopyChars(&copy.text, "ma\xC3\xA7\xC3\xA3s", 2, 2);
    EXPECT_EQ(copy.str(), "\xC3\xA7\xC3\xA3");
    String_CopyChars(&copy.text, "abc", 5, 2);
    EXPECT_EQ(copy.str(), "") << "a start past the end copies nothing";
    // A null source gives an empty text, not a null one.
    String_CopyChars(&copy.text, nullptr, 0, 2);
    EXPECT_EQ(copy.str(), "");

    // Appending has to work from a null variable, and appending null must leave the text as it
    // was.
    HeldText joined(nullptr);
    String_Append(&joined.text, "ab");
    String_Append(&joined.text, nullptr);
    String_Append(&joined.text, "\xC3\xA9");
    EXPECT_EQ(joined.str(), "ab\xC3\xA9");

    struct Case {
        const char* text;
        const char* pattern;
        const char* replacement;
        bool all;
        const char* expected;
    };
    // Matches are taken from the left without overlap, so "aaaa" holds two replaceable "aa",
    // though UTF8_Count reports three.
    const Case cases[] = {
        {"aaaa", "aa", "b", false, "baa"},
        {"aaaa", "aa", "b", true, "bb"},
        {"abc", "b", "bb", true, "abbc"},  // inserted text is not searched again
        {"abc", "", "x", true, "abc"},
        {"abc", "z", "x", true, "abc"},
        {"", "a", "x", true, ""},
        {"ma\xC3\xA7\xC3\xA3", "\xC3\xA7", "ss", true, "mass\xC3\xA3"},
        {"a.b.c", ".", "", true, "abc"},
        {"xyx", "x", "\xE2\x82\xAC", true, "\xE2\x82\xAC" "y" "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        HeldText result(nullptr);
        String_Replace(&result.text, c.text, c.pattern, c.replacement, c.all);
        EXPECT_EQ(result.str(), c.expected) << "'" << c.pattern << "' by '" << c.replacement << "' in '" << c.text
                                            << "'" << (c.all ? " everywhere" : " once");
    }
    // Differs from the empty text in the table, which gives an empty result and not null.
    HeldText result(nullptr);
    String_Replace(&result.text, nullptr, "a", "b", true);
    EXPECT_EQ(result.text, nullptr) << "no text leaves the result null";
}

}  // namespace
