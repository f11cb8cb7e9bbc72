#include "runner/script/text_to_number.h"

// The decimal case is handed to strtod in the "C" locale, so that every form
// strtod takes (exponents, "inf" after a sign, hexadecimal floats after a sign)
// reads as it always has. strtod needs a NUL-terminated text, so the run of
// characters it could possibly consume is first copied out of the view; it never
// sees the bytes that follow the view.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <locale.h>
#include <string>

namespace {

struct CodePointRange {
    uint32_t first;
    uint32_t last;
};

// Code points above U+00A0 of general category Mc, Zs, Zl, Zp, Cc, Cf, Cs or Co
// (Unicode 14.0), sorted and disjoint.
constexpr CodePointRange kWhiteSpaceRanges[] = {
    {0x00AD, 0x00AD}, {0x0600, 0x0605}, {0x061C, 0x061C}, {0x06DD, 0x06DD}, {0x070F, 0x070F},
    {0x0890, 0x0891}, {0x08E2, 0x08E2}, {0x0903, 0x0903}, {0x093B, 0x093B}, {0x093E, 0x0940},
    {0x0949, 0x094C}, {0x094E, 0x094F}, {0x0982, 0x0983}, {0x09BE, 0x09C0}, {0x09C7, 0x09C8},
    {0x09CB, 0x09CC}, {0x09D7, 0x09D7}, {0x0A03, 0x0A03}, {0x0A3E, 0x0A40}, {0x0A83, 0x0A83},
    {0x0ABE, 0x0AC0}, {0x0AC9, 0x0AC9}, {0x0ACB, 0x0ACC}, {0x0B02, 0x0B03}, {0x0B3E, 0x0B3E},
    {0x0B40, 0x0B40}, {0x0B47, 0x0B48}, {0x0B4B, 0x0B4C}, {0x0B57, 0x0B57}, {0x0BBE, 0x0BBF},
    {0x0BC1, 0x0BC2}, {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCC}, {0x0BD7, 0x0BD7}, {0x0C01, 0x0C03},
    {0x0C41, 0x0C44}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CBE}, {0x0CC0, 0x0CC4}, {0x0CC7, 0x0CC8},
    {0x0CCA, 0x0CCB}, {0x0CD5, 0x0CD6}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D40}, {0x0D46, 0x0D48},
    {0x0D4A, 0x0D4C}, {0x0D57, 0x0D57}, {0x0D82, 0x0D83}, {0x0DCF, 0x0DD1}, {0x0DD8, 0x0DDF},
    {0x0DF2, 0x0DF3}, {0x0F3E, 0x0F3F}, {0x0F7F, 0x0F7F}, {0x102B, 0x102C}, {0x1031, 0x1031},
    {0x1038, 0x1038}, {0x103B, 0x103C}, {0x1056, 0x1057}, {0x1062, 0x1064}, {0x1067, 0x106D},
    {0x1083, 0x1084}, {0x1087, 0x108C}, {0x108F, 0x108F}, {0x109A, 0x109C}, {0x1680, 0x1680},
    {0x1715, 0x1715}, {0x1734, 0x1734}, {0x17B6, 0x17B6}, {0x17BE, 0x17C5}, {0x17C7, 0x17C8},
    {0x180E, 0x180E}, {0x1923, 0x1926}, {0x1929, 0x192B}, {0x1930, 0x1931}, {0x1933, 0x1938},
    {0x1A19, 0x1A1A}, {0x1A55, 0x1A55}, {0x1A57, 0x1A57}, {0x1A61, 0x1A61}, {0x1A63, 0x1A64},
    {0x1A6D, 0x1A72}, {0x1B04, 0x1B04}, {0x1B35, 0x1B35}, {0x1B3B, 0x1B3B}, {0x1B3D, 0x1B41},
    {0x1B43, 0x1B44}, {0x1B82, 0x1B82}, {0x1BA1, 0x1BA1}, {0x1BA6, 0x1BA7}, {0x1BAA, 0x1BAA},
    {0x1BE7, 0x1BE7}, {0x1BEA, 0x1BEC}, {0x1BEE, 0x1BEE}, {0x1BF2, 0x1BF3}, {0x1C24, 0x1C2B},
    {0x1C34, 0x1C35}, {0x1CE1, 0x1CE1}, {0x1CF7, 0x1CF7}, {0x2000, 0x200F}, {0x2028, 0x202F},
    {0x205F, 0x2064}, {0x2066, 0x206F}, {0x3000, 0x3000}, {0x302E, 0x302F}, {0xA823, 0xA824},
    {0xA827, 0xA827}, {0xA880, 0xA881}, {0xA8B4, 0xA8C3}, {0xA952, 0xA953}, {0xA983, 0xA983},
    {0xA9B4, 0xA9B5}, {0xA9BA, 0xA9BB}, {0xA9BE, 0xA9C0}, {0xAA2F, 0xAA30}, {0xAA33, 0xAA34},
    {0xAA4D, 0xAA4D}, {0xAA7B, 0xAA7B}, {0xAA7D, 0xAA7D}, {0xAAEB, 0xAAEB}, {0xAAEE, 0xAAEF},
    {0xAAF5, 0xAAF5}, {0xABE3, 0xABE4}, {0xABE6, 0xABE7}, {0xABE9, 0xABEA}, {0xABEC, 0xABEC},
    {0xD800, 0xF8FF}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x11000, 0x11000}, {0x11002, 0x11002},
    {0x11082, 0x11082}, {0x110B0, 0x110B2}, {0x110B7, 0x110B8}, {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x1112C, 0x1112C}, {0x11145, 0x11146}, {0x11182, 0x11182}, {0x111B3, 0x111B5}, {0x111BF, 0x111C0},
    {0x111CE, 0x111CE}, {0x1122C, 0x1122E}, {0x11232, 0x11233}, {0x11235, 0x11235}, {0x112E0, 0x112E2},
    {0x11302, 0x11303}, {0x1133E, 0x1133F}, {0x11341, 0x11344}, {0x11347, 0x11348}, {0x1134B, 0x1134D},
    {0x11357, 0x11357}, {0x11362, 0x11363}, {0x11435, 0x11437}, {0x11440, 0x11441}, {0x11445, 0x11445},
    {0x114B0, 0x114B2}, {0x114B9, 0x114B9}, {0x114BB, 0x114BE}, {0x114C1, 0x114C1}, {0x115AF, 0x115B1},
    {0x115B8, 0x115BB}, {0x115BE, 0x115BE}, {0x11630, 0x11632}, {0x1163B, 0x1163C}, {0x1163E, 0x1163E},
    {0x116AC, 0x116AC}, {0x116AE, 0x116AF}, {0x116B6, 0x116B6}, {0x11720, 0x11721}, {0x11726, 0x11726},
    {0x1182C, 0x1182E}, {0x11838, 0x11838}, {0x11930, 0x11935}, {0x11937, 0x11938}, {0x1193D, 0x1193D},
    {0x11940, 0x11940}, {0x11942, 0x11942}, {0x119D1, 0x119D3}, {0x119DC, 0x119DF}, {0x119E4, 0x119E4},
    {0x11A39, 0x11A39}, {0x11A57, 0x11A58}, {0x11A97, 0x11A97}, {0x11C2F, 0x11C2F}, {0x11C3E, 0x11C3E},
    {0x11CA9, 0x11CA9}, {0x11CB1, 0x11CB1}, {0x11CB4, 0x11CB4}, {0x11D8A, 0x11D8E}, {0x11D93, 0x11D94},
    {0x11D96, 0x11D96}, {0x11EF5, 0x11EF6}, {0x13430, 0x13438}, {0x16F51, 0x16F87}, {0x16FF0, 0x16FF1},
    {0x1BCA0, 0x1BCA3}, {0x1D165, 0x1D166}, {0x1D16D, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    {0xF0000, 0xFFFFD}, {0x100000, 0x10FFFD},
};

constexpr uint32_t kReplacementCharacter = 0xFFFD;

// Decodes the code point at text[pos] and advances pos past it. A malformed or
// truncated sequence counts as one U+FFFD of one byte, so decoding always moves
// on and never reads past the view.
uint32_t NextCodePoint(std::string_view text, size_t& pos)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length;
    uint32_t cp;
    uint32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacementCharacter;
    }
    if (text.size() - pos < static_cast<size_t>(length)) {
        ++pos;
        return kReplacementCharacter;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + static_cast<size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacementCharacter;
        }
        cp = (cp << 6) | (next & 0x3Fu);
    }
    if (cp < minimum || cp > 0x10FFFF) {
        ++pos;
        return kReplacementCharacter;
    }
    pos += static_cast<size_t>(length);
    return cp;
}

size_t SkipWhiteSpace(std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        size_t next = pos;
        if (!JS_IsWhiteSpace(NextCodePoint(text, next)))
            break;
        pos = next;
    }
    return pos;
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Characters strtod may consume: digits, letters (exponents, hexadecimal digits,
// "inf", "nan(...)"), signs, the point and the parentheses of "nan(...)".
bool StrtodMayConsume(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' ||
           c == '+' || c == '-' || c == '.' || c == '(' || c == ')';
}

locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// strtod on text[pos...]; returns the value and advances pos past what it read.
double ReadDecimal(std::string_view text, size_t& pos)
{
    size_t end = pos;
    while (end < text.size() && StrtodMayConsume(text[end]))
        ++end;
    const size_t length = end - pos;

    char small[128];
    std::string large;
    char* copy = small;
    if (length >= sizeof(small)) {
        large.assign(text.substr(pos, length));
        copy = large.data();
    } else {
        std::memcpy(small, text.data() + pos, length);
        small[length] = '\0';
    }
    char* stop = copy;
    const double value = strtod_l(copy, &stop, CLocale());
    pos += static_cast<size_t>(stop - copy);
    return value;
}

bool StartsWith(std::string_view text, size_t pos, std::string_view word)
{
    return text.substr(pos, word.size()) == word;
}

}  // namespace

bool JS_IsWhiteSpace(uint32_t c)
{
    switch (c) {
    case 32: case 9: case 10: case 13: case 11: case 160: case 12: case 0x2028:
        return true;
    default:
        break;
    }
    if (c <= 160)
        return false;
    const auto* const end = std::end(kWhiteSpaceRanges);
    const auto* range = std::upper_bound(std::begin(kWhiteSpaceRanges), end, c,
                                         [](uint32_t cp, const CodePointRange& r) { return cp < r.first; });
    if (range == std::begin(kWhiteSpaceRanges))
        return false;
    --range;
    return c <= range->last;
}

double JS_ToNumber(std::string_view text)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();

    size_t pos = SkipWhiteSpace(text, 0);
    if (pos == text.size())
        return 0.0;

    double value = kNaN;
    const char first = text[pos];
    if (first == '0' && pos + 1 < text.size() && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        pos += 2;
        if (pos == text.size() || HexDigitValue(text[pos]) < 0)
            return kNaN;
        // Accumulated in 32 bits and wrapping, then read as signed: 0xFFFFFFFF is -1.
        uint32_t accumulator = 0;
        for (int digit; pos < text.size() && (digit = HexDigitValue(text[pos])) >= 0; ++pos)
            accumulator = accumulator * 16u + static_cast<uint32_t>(digit);
        value = static_cast<double>(static_cast<int32_t>(accumulator));
    } else if (first == 'I') {
        if (StartsWith(text, pos, "Infinity")) {
            pos += 8;
            value = kInfinity;
        }
    } else if (first == '-' && StartsWith(text, pos, "-Infinity")) {
        pos += 9;
        value = -kInfinity;
    } else if (first == '+' && StartsWith(text, pos, "+Infinity")) {
        pos += 9;
        value = kInfinity;
    } else if (first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9')) {
        value = ReadDecimal(text, pos);
    }

    if (SkipWhiteSpace(text, pos) != text.size())
        return kNaN;
    return value;
}

double JS_ToNumber(const char* text)
{
    return text == nullptr ? 0.0 : JS_ToNumber(std::string_view(text));
}
