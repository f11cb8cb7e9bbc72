#include "runner/core/base64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string Encode(const std::string& bytes)
{
    std::vector<char> out(Base64_EncodedCapacity(bytes.size()), '#');
    Base64_Encode(bytes.data(), bytes.size(), out.data());
    EXPECT_EQ(out.back(), '\0') << "the encoding must end with a zero exactly at the stated capacity";
    return std::string(out.data());
}

std::string Decode(const std::string& text)
{
    std::vector<char> out(Base64_DecodedCapacity(text.size()), '#');
    const size_t n = Base64_Decode(text.c_str(), out.size(), out.data(), true);
    EXPECT_EQ(out[n], '\0') << "a terminated decode ends with a zero after the bytes";
    return std::string(out.data(), n);
}

struct Vector {
    std::string bytes;
    std::string text;
};

// RFC 4648 section 10, plus bytes that use '+' and '/' and a zero byte.
const std::vector<Vector> kVectors = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {std::string("\xFB\xFF", 2), "+/8="},
    {std::string("\xFB\xEF\xBE", 3), "++++"},
    {std::string("\xFF\xFF\xFF", 3), "////"},
    {std::string("a\0b", 3), "YQBi"},
};

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    for (const Vector& v : kVectors) {
        EXPECT_EQ(Encode(v.bytes), v.text) << "encoding of " << v.bytes.size() << " bytes";
        EXPECT_EQ(Decode(v.text), v.bytes) << "decoding of \"" << v.text << "\"";
    }
}

TEST(Base64, EveryByteValueRoundTrips)
{
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    for (size_t n : {254u, 255u, 256u}) {
        const std::string part = bytes.substr(0, n);
        EXPECT_EQ(Decode(Encode(part)), part) << n << " bytes of every value";
    }
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    const Vector cases[] = {
        {"foo", "Zm9v"},                     // plain
        {"f", "Zg"},                         // unpadded final pair
        {"fo", "Zm8"},                       // unpadded final triple
        {"foo", "Zm9vY"},                    // a lone final character carries nothing
        {"f", "Zg==Zm8="},                   // '=' ends the input, even mid-text
        {"foo", "Zm9v!YmFy"},                // any other character too
        {"foo", "Zm9v YmFy"},                // whitespace is not skipped
        {"foo", "Zm9v\nYmFy"},
        {"", "-_-_"},                        // the URL-safe alphabet is not this one
        {"", "=Zm9v"},
        {"", "\xC3\xA9Zm9v"},                // bytes above 127 are outside the alphabet
    };
    for (const Vector& v : cases) EXPECT_EQ(Decode(v.text), v.bytes) << "decoding of \"" << v.text << "\"";
}

TEST(Base64, DecodingNeverWritesBeyondTheCapacity)
{
    // "Zm9vYmFy" holds six bytes; each capacity c must receive at most c - 1 of
    // them and, when terminating, a zero only while room remains.
    struct Case {
        size_t capacity;
        bool terminate;
        std::string expected;  // the destination's first capacity bytes after the call
    };
    const Case cases[] = {
        {0, true, ""},
        {1, true, "#"},
        {2, true, "f#"},
        {3, false, "fo#"},
        {3, true, "fo#"},
        {4, true, "foo#"},
        {7, false, "foobar#"},
        {7, true, "foobar#"},
        {8, true, std::string("foobar\0#", 8)},
        {8, false, "foobar##"},
    };
    for (const Case& c : cases) {
        std::vector<char> out(16, '#');
        const size_t n = Base64_Decode("Zm9vYmFy", c.capacity, out.data(), c.terminate);
        EXPECT_EQ(std::string(out.data(), c.capacity), c.expected)
            << "capacity " << c.capacity << (c.terminate ? " with" : " without") << " terminator";
        EXPECT_EQ(n, c.capacity == 0 ? 0 : std::min<size_t>(6, c.capacity - 1));
        EXPECT_EQ(std::string(out.data() + c.capacity, 16 - c.capacity), std::string(16 - c.capacity, '#'))
            << "bytes beyond capacity " << c.capacity << " must be untouched";
    }
}

TEST(Base64, NullInputsWriteNothingHarmful)
{
    char out[4] = {'#', '#', '#', '#'};
    Base64_Encode(nullptr, 5, out);
    EXPECT_STREQ(out, "") << "no bytes encode as the empty text";
    EXPECT_EQ(Base64_Decode(nullptr, sizeof out, out, true), 0u);
    Base64_Encode("abc", 3, nullptr);
    EXPECT_EQ(Base64_Decode("Zm9v", 4, nullptr, true), 0u);
}

}  // namespace
