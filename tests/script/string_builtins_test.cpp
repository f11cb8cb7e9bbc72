/*
 * Runs the script string functions from tables of arguments and expected results. ExpectText and
 * ExpectNumber build the argument values, call the routine as the script would, check the kind and
 * content of the result and release the values. Texts are UTF-8: most positions count characters
 * from 1, while the byte functions count bytes. Some bad arguments are clamped, others leave a
 * message in the global error_last, and a value without text can end the run, which
 * EndingErrorCapture catches. The last test feeds malformed byte sequences through the same
 * routines.
 */
#include "runner/script/string_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "runner/script/runtime_error.h"
#include "runner/script/utf8.h"
#include "runner/script/vm_error.h"
#include "tests/script/builtin_call.h"
#include "tests/support/ending_error_capture.h"

namespace {

// A call that must give a string. The expected text is compared byte by byte, so characters are
// spelled as their UTF-8 bytes.
struct TextCase {
    const char* name;
    TRoutine routine;
    std::vector<BuiltinArg> args;
    std::string expected;
};

// A call that must give a number, which is compared exactly, with no tolerance.
struct NumberCase {
    const char* name;
    TRoutine routine;
    std::vector<BuiltinArg> args;
    double expected;
};

// Describes a call for a failure message: name(arg, "text", ...).
std::string Describe(const char* name, const std::vector<BuiltinArg>& args)
{
    std::string out = std::string(name) + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ", ";
        out += args[i].isText ? "\"" + args[i].text + "\"" : std::to_string(args[i].value.val);
    }
    return out + ")";
}

// Makes string records for the text arguments, calls the routine with no self or other instance,
// and compares the result. A failed assertion returns from this helper only, so the calling loop
// goes on with the next case.
void ExpectText(const TextCase& c)
{
    std::vector<RValue> args;
    for (const BuiltinArg& a : c.args) {
        args.push_back(a.value);
        if (a.isText) RValue_CreateString(&args.back(), a.text.c_str());
    }
    // Starts as undefined, so a routine that writes no result fails the kind check.
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    c.routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    ASSERT_EQ(RValue_Kind(result), KIND_STRING) << Describe(c.name, c.args) << " gives a string";
    const char* text = RValue_GetString(&result);
    // A string result with a null text counts as empty, so the tables cannot tell the two apart.
    std::string got = text ? text : "";
    EXPECT_EQ(got, c.expected) << Describe(c.name, c.args) << ": bytes " << HexBytes(got) << ", expected "
                               << HexBytes(c.expected);
    RValue_Release(&result);
    // The argument vector does not give up the string references itself; they are released here,
    // after the result has been read.
    for (RValue& a : args) RValue_Release(&a);
}

// Works like ExpectText but for a number. The result needs no release, since a number holds no
// reference.
void ExpectNumber(const NumberCase& c)
{
    std::vector<RValue> args;
    for (const BuiltinArg& a : c.args) {
        args.push_back(a.value);
        if (a.isText) RValue_CreateString(&args.back(), a.text.c_str());
    }
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    c.routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
    ASSERT_EQ(RValue_Kind(result), KIND_NUMBER) << Describe(c.name, c.args) << " gives a number";
    EXPECT_EQ(result.val, c.expected) << Describe(c.name, c.args);
    for (RValue& a : args) RValue_Release(&a);
}

// Five characters in seven bytes: ç is character 3 and ã character 4, at byte positions 3 and 5.
// Tests with this text tell character positions from byte positions.
const char* kMacao = "ma\xC3\xA7\xC3\xA3o";  // mação: ç and ã are two bytes each

TEST(StringBuiltins, LengthsPositionsAndCounts)
{
    // Positions start at 1, and 0 means not found. string_count counts overlapping matches: "aa"
    // occurs in "aaaa" at 1, 2 and 3. string_ord_at reads position 0 as 1 but gives -1 past the
    // end, while string_byte_at falls back to the last byte. That byte is signed: 0xC3 is 195, and
    // 195 - 256 gives -61. Literals such as "\xC3\xA7" "a" are split because a hex escape would
    // otherwise swallow the following a.
    const NumberCase cases[] = {
        {"string_length", F_StringLength, {"\xC3\xA9"}, 1},
        {"string_byte_length", F_StringByteLength, {"\xC3\xA9"}, 2},
        {"string_length", F_StringLength, {kMacao}, 5},
        {"string_length", F_StringLength, {""}, 0},
        {"string_length", F_StringLength, {12.5}, 5},  // the number's text is "12.50"
        {"string_pos", F_StringPos, {"lo", "hello"}, 4},
        {"string_pos", F_StringPos, {"", "hello"}, 0},
        {"string_pos", F_StringPos, {"x", ""}, 0},
        {"string_pos", F_StringPos, {"z", "hello"}, 0},
        {"string_pos", F_StringPos, {"\xC3\xA3", kMacao}, 4},
        {"string_count", F_StringCount, {"aa", "aaaa"}, 3},
        {"string_count", F_StringCount, {"aa", "aaa"}, 2},
        {"string_count", F_StringCount, {"\xC3\xA7", "\xC3\xA7" "a\xC3\xA7"}, 2},
        {"string_count", F_StringCount, {"b", "aaa"}, 0},
        {"string_count", F_StringCount, {"", "abc"}, 0},  // an empty pattern occurs nowhere
        {"ord", F_Ord, {5}, 53},  // the number is turned into its text first
        {"ord", F_Ord, {""}, 0},
        {"ord", F_Ord, {"\xE2\x82\xAC" "x"}, 0x20AC},
        {"string_ord_at", F_StringOrdAt, {"", 1}, -1},
        {"string_ord_at", F_StringOrdAt, {"abc", 0}, 'a'},
        {"string_ord_at", F_StringOrdAt, {"abc", 4}, -1},
        {"string_ord_at", F_StringOrdAt, {kMacao, 4}, 0xE3},
        {"string_byte_at", F_StringByteAt, {"\xC3\xA9", 1}, -61},
        {"string_byte_at", F_StringByteAt, {"\xC3\xA9", 2}, -87},
        {"string_byte_at", F_StringByteAt, {"abc", 0}, 'a'},
        {"string_byte_at", F_StringByteAt, {"abc", 99}, 'c'},
        {"string_byte_at", F_StringByteAt, {"", 1}, 0},
    };
    for (const NumberCase& c : cases) ExpectNumber(c);
}

TEST(StringBuiltins, CopyCharAtDeleteAndInsert)
{
    // Limits differ by function. Copying and reading a character take position 0 as 1, but
    // string_delete at 0 removes nothing. A count that runs past the end stops there, and
    // string_insert moves its position to the nearer end of the text. With mação, deleting two
    // characters from position 3 removes four bytes and leaves "mao".
    const TextCase cases[] = {
        {"string_copy", F_StringCopy, {"hello", 0, 2}, "he"},
        {"string_copy", F_StringCopy, {"hello", 4, 10}, "lo"},
        {"string_copy", F_StringCopy, {"hello", 9, 2}, ""},
        {"string_copy", F_StringCopy, {"hello", 2, -1}, ""},
        {"string_copy", F_StringCopy, {kMacao, 3, 2}, "\xC3\xA7\xC3\xA3"},
        {"string_char_at", F_StringCharAt, {"hello", 0}, "h"},
        {"string_char_at", F_StringCharAt, {"hello", 6}, ""},
        {"string_char_at", F_StringCharAt, {kMacao, 4}, "\xC3\xA3"},
        {"string_char_at", F_StringCharAt, {"", 1}, ""},
        {"string_delete", F_StringDelete, {"hello", 0, 1}, "hello"},
        {"string_delete", F_StringDelete, {"hello", 2, 100}, "h"},
        {"string_delete", F_StringDelete, {"hello", 5, 1}, "hell"},
        {"string_delete", F_StringDelete, {"hello", 6, 1}, "hello"},
        {"string_delete", F_StringDelete, {kMacao, 3, 2}, "mao"},
        {"string_insert", F_StringInsert, {"XY", "abc", 0}, "XYabc"},
        {"string_insert", F_StringInsert, {"XY", "abc", 10}, "abcXY"},
        {"string_insert", F_StringInsert, {"XY", "abc", 2}, "aXYbc"},
        {"string_insert", F_StringInsert, {"\xC3\xA7", "a\xC3\xA3", 2}, "a\xC3\xA7\xC3\xA3"},
        {"string_insert", F_StringInsert, {"", "abc", 2}, "abc"},
        {"string_insert", F_StringInsert, {"x", "", 5}, "x"},
    };
    for (const TextCase& c : cases) ExpectText(c);
}

TEST(StringBuiltins, SetByteAt)
{
    // Positions are bytes, not characters: replacing the second byte of é (C3 A9) with A8 turns it
    // into è.
    const TextCase cases[] = {
        {"string_set_byte_at", F_StringSetByteAt, {"abc", 2, 0x41}, "aAc"},
        {"string_set_byte_at", F_StringSetByteAt, {"abc", 2, 0x141}, "aAc"},  // low 8 bits
        {"string_set_byte_at", F_StringSetByteAt, {"abc", 2, 0}, "a"},       // a zero byte ends the text
        {"string_set_byte_at", F_StringSetByteAt, {"\xC3\xA9", 2, 0xA8}, "\xC3\xA8"},
    };
    for (const TextCase& c : cases) ExpectText(c);

    // Positions 0 and 4 lie just outside the three bytes of "abc". Unlike the reading functions,
    // this one does not clamp: the text comes back unchanged and a message is left.
    for (int position : {0, 4}) {
        // Cleared for each position, so that the message from the first cannot satisfy the check
        // for the second.
        error_last.clear();
        ExpectText({"string_set_byte_at", F_StringSetByteAt, {"abc", position, 65}, "abc"});
        EXPECT_THAT(error_last, ::testing::HasSubstr("string_set_byte_at : index beyond end of string")) << "position " << position;
    }
}

TEST(StringBuiltins, CaseMappingOfPortugueseTextInTheCLocale)
{
    // The process runs in the "C" locale, where the C library maps only ASCII.
    ASSERT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
    // The two texts match character by character, so one pair serves both directions. The space
    // and the digits must come through unchanged.
    const std::string upper = "A\xC3\x87\xC3\x83O \xC3\x81\xC3\x89\xC3\x8D\xC3\x93\xC3\x9A\xC3\x82\xC3\x8A\xC3\x94\xC3\x95\xC3\x80 123";
    const std::string lower = "a\xC3\xA7\xC3\xA3o \xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA\xC3\xA2\xC3\xAA\xC3\xB4\xC3\xB5\xC3\xA0 123";
    // A mapped character can need fewer or more bytes than the original, so a routine cannot
    // assume that the result fits the byte length of its input.
    const TextCase cases[] = {
        {"string_lower", F_StringLower, {upper}, lower},
        {"string_upper", F_StringUpper, {lower}, upper},
        {"string_upper", F_StringUpper, {"Cora\xC3\xA7\xC3\xA3o"}, "CORA\xC3\x87\xC3\x83O"},
        {"string_upper", F_StringUpper, {"\xC3\x9F"}, "\xC3\x9F"},  // ß stays: its upper case is two letters
        {"string_upper", F_StringUpper, {"\xC4\xB1x"}, "IX"},        // ı (two bytes) becomes I (one byte)
        {"string_upper", F_StringUpper, {"\xC8\xBF"}, "\xE2\xB1\xBE"},  // ȿ (two bytes) becomes Ȿ (three)
        {"string_lower", F_StringLower, {""}, ""},
    };
    for (const TextCase& c : cases) ExpectText(c);
}

TEST(StringBuiltins, RepeatFilterAndReplace)
{
    // Matches are replaced from left to right without overlap: "aaaa" gives "bb", although
    // string_count finds three matches there. The search goes on after the inserted text, so
    // replacing b by "bb" in "abc" ends with "abbc" instead of matching its own output. An empty
    // pattern leaves the text as it is. The letter and digit filters keep ASCII only, which is why
    // ç disappears.
    const TextCase cases[] = {
        {"string_repeat", F_StringRepeat, {"ab", 3}, "ababab"},
        {"string_repeat", F_StringRepeat, {"\xC3\xA7", 2}, "\xC3\xA7\xC3\xA7"},
        {"string_repeat", F_StringRepeat, {"ab", 0}, ""},
        {"string_repeat", F_StringRepeat, {"ab", -4}, ""},
        {"string_letters", F_StringLetters, {"a1-B2\xC3\xA7z"}, "aBz"},
        {"string_digits", F_StringDigits, {"a1-B2\xC3\xA7" "3"}, "123"},
        {"string_lettersdigits", F_StringLettersDigits, {"a1-B2\xC3\xA7 _z"}, "a1B2z"},
        {"string_replace", F_StringReplace, {"aaaa", "aa", "b"}, "baa"},
        {"string_replace_all", F_StringReplaceAll, {"aaaa", "aa", "b"}, "bb"},
        {"string_replace_all", F_StringReplaceAll, {"aaaa", "", "b"}, "aaaa"},
        {"string_replace_all", F_StringReplaceAll, {"abc", "b", "bb"}, "abbc"},
        {"string_replace_all", F_StringReplaceAll, {kMacao, "\xC3\xA3", "a"}, "ma\xC3\xA7" "ao"},
        {"string_replace", F_StringReplace, {"", "a", "b"}, ""},
        {"string_replace_all", F_StringReplaceAll, {12, 1, 3}, "32"},  // numbers are read as their texts
    };
    for (const TextCase& c : cases) ExpectText(c);

    error_last.clear();
    // Three bytes repeated 1,000,000,000 times make 3,000,000,000, above the 2,147,483,647 that a
    // signed 32-bit length can hold. The call then gives an empty text and a message.
    ExpectText({"string_repeat", F_StringRepeat, {"abc", 1000000000}, ""});
    EXPECT_THAT(error_last, ::testing::HasSubstr("string_repeat : result too long")) << "a text beyond the 32-bit length is refused";
}

TEST(StringBuiltins, HashToNewline)
{
    // Each # becomes CR LF unless a backslash stands right before it, and that backslash stays in
    // the text. A backslash does not cancel another one: after two of them the # is still kept.
    const TextCase cases[] = {
        {"string_hash_to_newline", F_StringHashToNewline, {"a#b"}, "a\r\nb"},
        {"string_hash_to_newline", F_StringHashToNewline, {"a\\#b"}, "a\\#b"},
        {"string_hash_to_newline", F_StringHashToNewline, {"\\\\#"}, "\\\\#"},
        {"string_hash_to_newline", F_StringHashToNewline, {"\\##"}, "\\#\r\n"},  // the kept # clears the flag
        {"string_hash_to_newline", F_StringHashToNewline, {"##\xC3\xA9"}, "\r\n\r\n\xC3\xA9"},
        {"string_hash_to_newline", F_StringHashToNewline, {""}, ""},
        {"string_hash_to_newline", F_StringHashToNewline, {1.5}, "1.50"},
    };
    for (const TextCase& c : cases) ExpectText(c);
    // This function turns an undefined value into the text "undefined", whereas string_upper,
    // string_char_at and string_copy report it as an error.
    ExpectText({"string_hash_to_newline", F_StringHashToNewline, {BuiltinArg(RValue_MakeKind(KIND_UNDEFINED))}, "undefined"});
}

TEST(StringBuiltins, FormatAndCharacters)
{
    // The field is as wide as the second and third arguments together: 4 + 2 pads "3.14" to six
    // characters, -6 + 1 gives five aligned left, and 3 - 1 gives two. A wider number is not cut.
    // chr encodes UTF-8 from the low 16 bits, so 0x1F600 becomes the three bytes of 0xF600, while
    // ansi_char stores the low 8 bits as one raw byte. A zero byte ends the text, so code 0 gives
    // an empty one.
    const TextCase cases[] = {
        {"string_format", F_StringFormat, {3.14159, 4, 2}, "  3.14"},
        {"string_format", F_StringFormat, {1234.5678, 3, 2}, "1234.57"},
        {"string_format", F_StringFormat, {5, 0, 0}, "5"},
        {"string_format", F_StringFormat, {-1.5, 1, 1}, "-1.5"},
        {"string_format", F_StringFormat, {"12.345", 8, 1}, "12.345"},  // a string comes back unchanged
        {"string_format", F_StringFormat, {1.5, -6, 1}, "1.5  "},      // a negative width aligns left
        {"string_format", F_StringFormat, {2.7, 3, -1}, " 3"},         // negative decimals print none
        {"chr", F_Chr, {0x20AC}, "\xE2\x82\xAC"},
        {"chr", F_Chr, {0x1F600}, "\xEF\x98\x80"},
        {"chr", F_Chr, {0x10041}, "\xE0\x81\x81"},  // above 16 bits: always three bytes of the low 16
        {"chr", F_Chr, {0xE9}, "\xC3\xA9"},
        {"chr", F_Chr, {65}, "A"},
        {"chr", F_Chr, {-1}, "\x7F"},
        {"chr", F_Chr, {0}, ""},
        {"ansi_char", F_AnsiChar, {0xE9}, "\xE9"},
        {"ansi_char", F_AnsiChar, {0x141}, "A"},
        {"ansi_char", F_AnsiChar, {0}, ""},
    };
    for (const TextCase& c : cases) ExpectText(c);

    // A text longer than the old 256-byte buffer is printed in full.
    std::vector<BuiltinArg> huge = {1e300, 0, 2};
    // The arguments are plain numbers, so only the result has to be released afterwards.
    RValue args[3] = {huge[0].value, huge[1].value, huge[2].value};
    RValue result = RValue_MakeKind(KIND_UNDEFINED);
    F_StringFormat(result, nullptr, nullptr, 3, args);
    const char* text = RValue_GetString(&result);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), 304u) << "301 integral digits, the point and two decimals";
    EXPECT_STREQ(text + 301, ".00");
    RValue_Release(&result);

    EXPECT_EQ(BuiltinCall(F_StringFormat, {1, 100000, 0}).Text().size(), 1024u) << "the field is at most 1024 wide";
    // 1026 characters are the digit 1, the point and 1024 decimals.
    EXPECT_EQ(BuiltinCall(F_StringFormat, {1, 0, 100000}).Text().size(), 1026u) << "at most 1024 decimals";
}

TEST(StringBuiltins, AnArgumentWithoutTextIsReported)
{
    EndingErrorCapture capture;
    // No text arguments: the report unwinds past the releases of the call.
    const BuiltinArg undefined(RValue_MakeKind(KIND_UNDEFINED));
    // The expected texts are placeholders: the error leaves ExpectText before its comparison.
    const TextCase cases[] = {
        {"string_upper", F_StringUpper, {undefined}, ""},
        {"string_char_at", F_StringCharAt, {undefined, 1}, ""},
        {"string_copy", F_StringCopy, {undefined, 1, 2}, ""},
    };
    for (const TextCase& c : cases) {
        // ExpectText serves only to make the call here. The error raised inside the routine passes
        // through it to the capture, which hands it back for the checks below.
        auto e = capture.Run([&] { ExpectText(c); });
        ASSERT_TRUE(e) << Describe(c.name, c.args) << ": the reader reports a value that has no text";
        EXPECT_EQ(e->exitCode, 1);
        EXPECT_THAT(e->what(), ::testing::HasSubstr("incorrect type (undefined) expecting a String")) << c.name;
    }
}

}  // namespace

namespace {

// Every short text over bytes that start, continue or cut off characters goes
// through every text routine: nothing reads past a text's end (the sanitizer
// build checks), and a length never grows beyond what the routine can add.
TEST(StringBuiltins, MalformedTextsStayInsideTheirBytes)
{
    // 0x80 and 0xA9 are continuation bytes, while 0xC3, 0xE2 and 0xF0 start sequences of two,
    // three and four bytes. The # and the backslash drive the newline conversion.
    const char alphabet[] = {'a', '#', '\\', '\x80', '\xC3', '\xA9', '\xE2', '\xF0'};
    std::vector<std::string> texts = {""};
    // The list grows while it is walked: each text shorter than three bytes adds eight longer
    // ones. Shorter texts come first, so the loop can stop at the first of three bytes. That makes
    // 1 + 8 + 64 + 512 = 585 texts. Indexing is needed because push_back may move the elements.
    for (size_t n = 0; n < texts.size() && texts[n].size() < 3; ++n)
        for (char c : alphabet) texts.push_back(texts[n] + c);

    for (const std::string& text : texts) {
        // Covers a position before the text, two that can lie inside it and one beyond the longest
        // text.
        for (int position : {-1, 1, 2, 4}) {
            const size_t bytes = text.size();
            EXPECT_LE(BuiltinCall(F_StringCopy, {text, position, 2}).Text().size(), bytes);
            // One character is at most three bytes here, even when the text holds the start byte
            // of a four-byte sequence.
            EXPECT_LE(BuiltinCall(F_StringCharAt, {text, position}).Text().size(), 3u);
            EXPECT_LE(BuiltinCall(F_StringDelete, {text, position, 1}).Text().size(), bytes);
            EXPECT_LE(BuiltinCall(F_StringInsert, {text, text, position}).Text().size(), 2 * bytes);
            // The values for malformed text are not checked in these four calls; they run only to
            // exercise the reads.
            BuiltinCall(F_StringOrdAt, {text, position}).Run();
            BuiltinCall(F_StringByteAt, {text, position}).Run();
            BuiltinCall(F_StringPos, {text.substr(0, 1), text}).Run();
            // The pattern is the text without its first byte, which may begin in the middle of a
            // character. An empty text must use offset 0, since substr(1) on it would throw.
            BuiltinCall(F_StringCount, {text.substr(position < 0 || text.empty() ? 0 : 1), text}).Run();
        }
        // One input byte can become at most three output bytes, so three times the size bounds
        // both case mappings.
        EXPECT_LE(BuiltinCall(F_StringLower, {text}).Text().size(), 3 * text.size());
        EXPECT_LE(BuiltinCall(F_StringUpper, {text}).Text().size(), 3 * text.size());
        EXPECT_LE(BuiltinCall(F_StringDigits, {text}).Text().size(), text.size());
        // The worst case is a text made of # only, where each byte turns into the two bytes CR LF.
        EXPECT_LE(BuiltinCall(F_StringHashToNewline, {text}).Text().size(), 2 * text.size());
        EXPECT_LE(BuiltinCall(F_StringReplaceAll, {text, "a", "bb"}).Text().size(), 2 * text.size());
        // The script function must agree with UTF8_Length even where the bytes form no valid
        // characters.
        EXPECT_EQ(BuiltinCall(F_StringLength, {text}).Number(), UTF8_Length(text.c_str()));
    }
}

}  // namespace
