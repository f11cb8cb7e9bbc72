#include "runner/script/text_to_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct NumberCase {
    const char* text;
    double expected;
};

void ExpectNumber(std::string_view text, double expected, double got)
{
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << "\"" << text << "\" should read as NaN, read " << got;
    } else {
        EXPECT_EQ(got, expected) << "\"" << text << "\" should read as " << expected;
        EXPECT_EQ(std::signbit(got), std::signbit(expected)) << "sign of \"" << text << "\"";
    }
}

TEST(TextToNumber, AcceptanceTable)
{
    const NumberCase cases[] = {
        // blanks and empty
        {"", 0},
        {"   ", 0},
        {"\t\n\r\v\f ", 0},
        {" 12 ", 12},
        {"\xC2\xA0" "7\xE2\x80\xA8", 7},        // U+00A0 before, U+2028 after
        {"\xE3\x80\x80" "5", 5},                // U+3000 ideographic space (Zs)
        {"\xEF\xBB\xBF" "5", 5},                // U+FEFF (Cf) counts as blank
        {"\xE0\xA4\x83" "5", 5},                // U+0903, a spacing mark, counts as blank
        {"\xC2\x85" "5", kNaN},                 // U+0085 is at or below U+00A0 and not listed
        {"1 2", kNaN},
        // decimals through the C library
        {"12", 12},
        {"-12.5", -12.5},
        {"+3", 3},
        {".5", 0.5},
        {"5.", 5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"-0", -0.0},
        {"007", 7},
        {"1e400", kInf},
        {"-1e400", -kInf},
        {"1e", kNaN},
        {"1e+", kNaN},
        {".", kNaN},
        {"-", kNaN},
        {"+", kNaN},
        {"--1", kNaN},
        {"- 1", kNaN},
        {"12px", kNaN},
        {"1,5", kNaN},
        // what strtod takes after a sign stays accepted
        {"-inf", -kInf},
        {"+infinity", kInf},
        {"-0x10", -16},
        {"+0x1p4", 16},
        // words
        {"Infinity", kInf},
        {"+Infinity", kInf},
        {"-Infinity", -kInf},
        {"  Infinity  ", kInf},
        {"infinity", kNaN},
        {"inf", kNaN},
        {"Inf", kNaN},
        {"Infinityx", kNaN},
        {"NaN", kNaN},
        {"abc", kNaN},
        // hexadecimal: 32-bit, wrapping, signed
        {"0x1F", 31},
        {"0XfF", 255},
        {"0x", kNaN},
        {"0x ", kNaN},
        {"0xg", kNaN},
        {"0x1g", kNaN},
        {"0x1.8", kNaN},
        {"0x100000000", 0},
        {"0xFFFFFFFF", -1},
        {"0x7FFFFFFF", 2147483647},
        {"0x80000000", -2147483648.0},
        {" 0x10 ", 16},
        {"0", 0},
        {"0y", kNaN},
    };
    for (const NumberCase& c : cases)
        ExpectNumber(c.text, c.expected, JS_ToNumber(c.text));
}

TEST(TextToNumber, NullTextIsZero)
{
    EXPECT_EQ(JS_ToNumber(static_cast<const char*>(nullptr)), 0.0);
}

TEST(TextToNumber, EmbeddedNulIsAnOrdinaryCharacter)
{
    ExpectNumber("12\\0", kNaN, JS_ToNumber(std::string_view("12\0", 3)));
    ExpectNumber("\\0 12", kNaN, JS_ToNumber(std::string_view("\0 12", 4)));
}

// Each text is placed at the very end of a heap block of exactly its size, so a
// read past the view is caught by the address sanitizer, and the byte a
// NUL-terminated reading would look at next is made to continue the number.
TEST(TextToNumber, NeverReadsPastTheText)
{
    const NumberCase cases[] = {
        {"12", 12}, {"1e", kNaN}, {"0x", kNaN}, {"0x1", 1}, {"-Infinit", kNaN}, {"-Inf", -kInf}, {"Infinit", kNaN},
        {" ", 0},   {"\xE2\x80", kNaN}, {"\xF0", kNaN}, {"1.", 1}, {"-", kNaN},
    };
    for (const NumberCase& c : cases) {
        const size_t length = std::strlen(c.text);
        std::string backing = std::string(c.text) + "5";
        std::string_view view(backing.data(), length);
        ExpectNumber(c.text, c.expected, JS_ToNumber(view));

        auto exact = std::make_unique<char[]>(length == 0 ? 1 : length);
        std::memcpy(exact.get(), c.text, length);
        ExpectNumber(c.text, c.expected, JS_ToNumber(std::string_view(exact.get(), length)));
    }
}

TEST(TextToNumber, LongDecimalIsReadExactly)
{
    const std::string longText = "0." + std::string(300, '0') + "1";
    ExpectNumber(longText, 1e-301, JS_ToNumber(longText));
    const std::string longInteger = std::string(400, '9') + "  ";
    ExpectNumber(longInteger, kInf, JS_ToNumber(longInteger));
}

TEST(TextToNumber, WhiteSpaceClasses)
{
    const struct {
        uint32_t codePoint;
        bool blank;
    } cases[] = {
        {' ', true},     {'\t', true},   {'\n', true},   {'\v', true},   {'\f', true},   {'\r', true},
        {0xA0, true},    {0x2028, true}, {0x2029, true}, {0x1680, true}, {0x2000, true}, {0x200A, true},
        {0x202F, true},  {0x3000, true}, {0xFEFF, true}, {0x00AD, true}, {0x0903, true}, {0xD800, true},
        {0xE000, true},  {0xF8FF, true}, {0x10FFFD, true},
        {0, false},      {0x1F, false},  {'a', false},   {0x7F, false},  {0x85, false},  {0x9F, false},
        {0xA1, false},   {0x0300, false}, {0x4E00, false}, {0xFFFD, false}, {0x110000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JS_IsWhiteSpace(c.codePoint), c.blank) << "U+" << std::hex << c.codePoint;
}

}  // namespace
