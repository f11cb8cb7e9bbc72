/*
 * Checks how Number_ToShortestText writes a double: with the shortest digits that read back to it,
 * with a chosen number of significant digits, or not at all when the buffer is too small. Text
 * owns the buffer for the first four tests and turns a null result into "<null>", so that a
 * refusal compares as a plain string. The last test calls the function directly because it has to
 * inspect the bytes behind the claimed size.
 */
#include "runner/script/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// size is what the function is told, not the real length of the array, so a test can claim 9
// bytes. It must stay within the 1100 bytes of the array; the largest in use is 1010.
std::string Text(double value, int digitCount = 0, size_t size = 256)
{
    char buffer[1100];
    // The non-zero fill gives the terminator check its meaning: a zeroed buffer would hide a NUL
    // that was never written.
    std::memset(buffer, 'x', sizeof(buffer));
    const char* end = Number_ToShortestText(buffer, &value, digitCount, size);
    if (end == nullptr)
        return "<null>";
    EXPECT_EQ(*end, '\0');
    EXPECT_EQ(static_cast<size_t>(end - buffer), std::strlen(buffer)) << "the result addresses the terminating NUL";
    return buffer;
}

// Lets doubles be compared by bit pattern, since == treats 0.0 and -0.0 as equal and would let a
// lost sign pass.
uint64_t Bits(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof(bits));
    return bits;
}

struct FormatCase {
    double value;
    const char* expected;
};

TEST(NumberText, ShortestTextTable)
{
    const FormatCase cases[] = {
        {0.1, "0.1"},
        {100.0, "100"},
        {123.456, "123.456"},
        {-2.5, "-2.5"},
        {1e-6, "0.000001"},                   // decpt -5: still plain
        {1.5e-6, "0.0000015"},
        {1e-7, "1e-7"},                       // decpt -6: exponent form
        {-1.25e-7, "-1.25e-7"},
        {1e21, "1e+21"},                      // one digit, decpt 22 > 21
        {1.5e21, "1500000000000000000000"},   // two digits, decpt 22 is not above 22
        {1e22, "1e+22"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.3, "0.3"},
        {1.0 / 3.0, "0.3333333333333333"},
        {9007199254740993.0, "9007199254740992"},  // rounds to 2^53 on reading the literal
        {4294967296.0, "4294967296"},
        {0.0, "0"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Text(c.value), c.expected) << "text of " << c.value;
}

TEST(NumberText, PositiveDigitCountRoundsToThatManySignificantDigits)
{
    // The tie rows use values that binary holds exactly, so rounding to even is what decides:
    // 0.125 lies midway between 0.12 and 0.13 and gives 0.12.
    const struct {
        double value;
        int digits;
        const char* expected;
    } cases[] = {
        {123.456, 2, "120"},
        {123.456, 4, "123.5"},
        {0.5, 17, "0.5"},             // trailing zeros dropped
        {2.5, 1, "2"},                // exact tie: to the even digit
        {3.5, 1, "4"},
        {0.125, 2, "0.12"},
        {0.375, 2, "0.38"},
        {1.0 / 3.0, 5, "0.33333"},
        {0.1, 20, "0.10000000000000000555"},  // the exact binary value shows
        {9.99, 2, "10"},
        {1e21, 3, "1e+21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.value, c.digits), c.expected) << c.value << " with " << c.digits << " digits";
    EXPECT_EQ(Text(0.1, -5), "0.1") << "a negative digit count asks for the shortest text";
    EXPECT_EQ(Text(0.1, 1000, 1010), "0.1000000000000000055511151231257827021181583404541015625")
        << "more digits than the exact binary value has give that value, without trailing zeros";
}

TEST(NumberText, ShortestTextReadsBackToTheSameDouble)
{
    // The fixed seed repeats the same sequence on each run. Random bit patterns spread over the
    // whole exponent range, and about 1 in 2048 is a NaN or infinity, which the loop skips.
    std::mt19937_64 random(2101988);
    for (int i = 0; i < 200000; ++i) {
        uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        if (!std::isfinite(value))
            continue;
        const std::string text = Text(value);
        const double back = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(Bits(back), Bits(value)) << "text " << text << " does not read back to the double it came from";
    }
}

TEST(NumberText, TextThatDoesNotFitGivesNull)
{
    // Below digit count + 10 bytes nothing is written, whatever the value.
    for (double value : {0.0, 1.0, std::nan(""), -std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(Text(value, 0, 9), "<null>") << value;
        EXPECT_EQ(Text(value, 5, 14), "<null>") << value;
    }
    EXPECT_EQ(Text(1.0, 5, 15), "1");
    EXPECT_EQ(Text(-std::numeric_limits<double>::infinity(), 0, 10), "-Infinity");

    // n + 6 bytes are needed for n digits: 17 digits need 23 bytes.
    EXPECT_EQ(Text(0.1 + 0.2, 0, 22), "<null>");
    // 0.30000000000000004 is 19 characters: 20 bytes with the NUL would do, but 23 are demanded.
    EXPECT_EQ(Text(0.1 + 0.2, 0, 23), "0.30000000000000004");

    // The laid-out text (digits plus zeros) must fit with its NUL.
    EXPECT_EQ(Text(1.5e21, 0, 22), "<null>");
    // 22 digits and the NUL make 23 bytes. The n + 6 rule would ask for only 8, as 1.5e21 has two
    // significant digits, so the zeros decide here.
    EXPECT_EQ(Text(1.5e21, 0, 23), "1500000000000000000000");
    EXPECT_EQ(Text(-1.5e-6, 0, 10), "<null>");
    EXPECT_EQ(Text(-1.5e-6, 0, 11), "-0.0000015");
}

TEST(NumberText, NeverWritesPastTheGivenSize)
{
    char buffer[32];
    std::memset(buffer, '#', sizeof(buffer));
    const double value = 1.5e21;
    // 12 bytes satisfy both smaller limits, 0 + 10 and 2 + 6, so it is the laid-out length of 23
    // that does not fit. Bytes before 12 may have been changed, so the loop starts at 12.
    EXPECT_EQ(Number_ToShortestText(buffer, &value, 0, 12), nullptr);
    for (size_t i = 12; i < sizeof(buffer); ++i)
        EXPECT_EQ(buffer[i], '#') << "byte " << i << " lies beyond the buffer size and was written";
}

}  // namespace
