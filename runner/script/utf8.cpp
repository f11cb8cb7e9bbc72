// The UTF-8 toolkit. Every walk goes through Decode, which knows a
// character's byte length and never reads past the terminating zero byte;
// the rebuilding edits re-encode what they copy, which never takes more bytes
// than the decoded sequence did, so an edit in place cannot outgrow its text.
#include "runner/script/utf8.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

#include "runner/script/shared_string.h"

namespace {

// Bytes of the character at p (0 at the end of the text or for a character
// the zero byte cuts off) and its code point.
int Decode(const char* p, uint16_t* codePoint)
{
    // Bytes are read as unsigned char, since a plain char may be signed and a lead such as 0xE2
    // would then turn negative.
    const auto byte = [p](int i) { return static_cast<unsigned char>(p[i]); };
    const unsigned char lead = byte(0);
    if (lead == 0) {
        *codePoint = 0;
        return 0;
    }
    if (lead < 0x80) {
        *codePoint = lead;
        return 1;
    }
    // Bit 0x20 alone separates the two longer forms. 0xC3 0xA9 lacks it and gives (3 << 6) | 0x29
    // = 0xE9; a stray 0x80 also lands here and takes the next byte with it.
    if ((lead & 0x20) == 0) {
        if (byte(1) == 0) {
            *codePoint = 0;
            return 0;
        }
        *codePoint = static_cast<uint16_t>(((lead & 0x1Fu) << 6) | (byte(1) & 0x3Fu));
        return 2;
    }
    // byte(1) is tested first, so byte(2) is not read past a zero byte. The marker bits of the
    // lead fall off in the 16-bit cast: 0xE2 0x82 0xAC gives 0xE20AC, kept as 0x20AC.
    if (byte(1) == 0 || byte(2) == 0) {
        *codePoint = 0;
        return 0;
    }
    *codePoint = static_cast<uint16_t>((static_cast<unsigned>(lead) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu));
    return 3;
}

// Writes the characters of [from, to) re-encoded at *cursor.
void CopyReencoded(char** cursor, const char* from, const char* to)
{
    // from moves past a character before that character is written, so source and destination may
    // share a buffer as long as the writer starts at or before the reader. No terminator is
    // written; the caller adds it.
    while (from < to) {
        uint16_t c;
        int n = Decode(from, &c);
        if (n == 0) break;
        from += n;
        UTF8_PutChar(cursor, c);
    }
}

char* NewText(size_t bytes)
{
    char* text = static_cast<char*>(Code_Alloc(bytes + 1));
    if (text) text[0] = '\0';
    return text;
}

char* NewCopy(const char* from, size_t bytes)
{
    char* text = static_cast<char*>(Code_Alloc(bytes + 1));
    if (!text) return nullptr;
    if (bytes) std::memcpy(text, from, bytes);
    text[bytes] = '\0';
    return text;
}

// The Unicode 14 simple case mappings of the 16-bit range whose other side
// also lies in it, as runs: first .. last stepping by stride, each code point
// mapped to itself plus delta. Sorted by first; runs never overlap.
struct CaseRun {
    uint16_t first;
    uint16_t last;
    // Wider than 16 bits because some deltas pass the int16_t range, such as 42319 for 0x025C.
    int32_t delta;
    // A stride of 2 marks ranges where upper and lower case alternate: in 0x0100 .. 0x012E only
    // the even code points are mapped.
    uint8_t stride;
};

// Lower-casing is not the inverse of upper-casing: 0x1E9E goes to 0x1E9E - 7615 = 0x00DF, which
// has no run in kUpperRuns. A title-case form such as 0x01C5 has a run in both tables, towards
// 0x01C6 here and 0x01C4 there.
constexpr CaseRun kLowerRuns[] = {
    {0x0041, 0x005A, 32, 1}, {0x00C0, 0x00D6, 32, 1}, {0x00D8, 0x00DE, 32, 1}, {0x0100, 0x012E, 1, 2},
    {0x0130, 0x0130, -199, 1}, {0x0132, 0x0136, 1, 2}, {0x0139, 0x0147, 1, 2}, {0x014A, 0x0176, 1, 2},
    {0x0178, 0x0178, -121, 1}, {0x0179, 0x017D, 1, 2}, {0x0181, 0x0181, 210, 1}, {0x0182, 0x0184, 1, 2},
    {0x0186, 0x0186, 206, 1}, {0x0187, 0x0187, 1, 1}, {0x0189, 0x018A, 205, 1}, {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1}, {0x018F, 0x018F, 202, 1}, {0x0190, 0x0190, 203, 1}, {0x0191, 0x0191, 1, 1},
    {0x0193, 0x0193, 205, 1}, {0x0194, 0x0194, 207, 1}, {0x0196, 0x0196, 211, 1}, {0x0197, 0x0197, 209, 1},
    {0x0198, 0x0198, 1, 1}, {0x019C, 0x019C, 211, 1}, {0x019D, 0x019D, 213, 1}, {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2}, {0x01A6, 0x01A6, 218, 1}, {0x01A7, 0x01A7, 1, 1}, {0x01A9, 0x01A9, 218, 1},
    {0x01AC, 0x01AC, 1, 1}, {0x01AE, 0x01AE, 218, 1}, {0x01AF, 0x01AF, 1, 1}, {0x01B1, 0x01B2, 217, 1},
    {0x01B3, 0x01B5, 1, 2}, {0x01B7, 0x01B7, 219, 1}, {0x01B8, 0x01B8, 1, 1}, {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1}, {0x01C5, 0x01C5, 1, 1}, {0x01C7, 0x01C7, 2, 1}, {0x01C8, 0x01C8, 1, 1},
    {0x01CA, 0x01CA, 2, 1}, {0x01CB, 0x01DB, 1, 2}, {0x01DE, 0x01EE, 1, 2}, {0x01F1, 0x01F1, 2, 1},
    {0x01F2, 0x01F4, 1, 2}, {0x01F6, 0x01F6, -97, 1}, {0x01F7, 0x01F7, -56, 1}, {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1}, {0x0222, 0x0232, 1, 2}, {0x023A, 0x023A, 10795, 1}, {0x023B, 0x023B, 1, 1},
    {0x023D, 0x023D, -163, 1}, {0x023E, 0x023E, 10792, 1}, {0x0241, 0x0241, 1, 1}, {0x0243, 0x0243, -195, 1},
    {0x0244, 0x0244, 69, 1}, {0x0245, 0x0245, 71, 1}, {0x0246, 0x024E, 1, 2}, {0x0370, 0x0372, 1, 2},
    {0x0376, 0x0376, 1, 1}, {0x037F, 0x037F, 116, 1}, {0x0386, 0x0386, 38, 1}, {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1}, {0x038E, 0x038F, 63, 1}, {0x0391, 0x03A1, 32, 1}, {0x03A3, 0x03AB, 32, 1},
    {0x03CF, 0x03CF, 8, 1}, {0x03D8, 0x03EE, 1, 2}, {0x03F4, 0x03F4, -60, 1}, {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, -7, 1}, {0x03FA, 0x03FA, 1, 1}, {0x03FD, 0x03FF, -130, 1}, {0x0400, 0x040F, 80, 1},
    {0x0410, 0x042F, 32, 1}, {0x0460, 0x0480, 1, 2}, {0x048A, 0x04BE, 1, 2}, {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CD, 1, 2}, {0x04D0, 0x052E, 1, 2}, {0x0531, 0x0556, 48, 1}, {0x10A0, 0x10C5, 7264, 1},
    {0x10C7, 0x10C7, 7264, 1}, {0x10CD, 0x10CD, 7264, 1}, {0x13A0, 0x13EF, 38864, 1}, {0x13F0, 0x13F5, 8, 1},
    {0x1C90, 0x1CBA, -3008, 1}, {0x1CBD, 0x1CBF, -3008, 1}, {0x1E00, 0x1E94, 1, 2},
    {0x1E9E, 0x1E9E, -7615, 1}, {0x1EA0, 0x1EFE, 1, 2}, {0x1F08, 0x1F0F, -8, 1}, {0x1F18, 0x1F1D, -8, 1},
    {0x1F28, 0x1F2F, -8, 1}, {0x1F38, 0x1F3F, -8, 1}, {0x1F48, 0x1F4D, -8, 1}, {0x1F59, 0x1F5F, -8, 2},
    {0x1F68, 0x1F6F, -8, 1}, {0x1F88, 0x1F8F, -8, 1}, {0x1F98, 0x1F9F, -8, 1}, {0x1FA8, 0x1FAF, -8, 1},
    {0x1FB8, 0x1FB9, -8, 1}, {0x1FBA, 0x1FBB, -74, 1}, {0x1FBC, 0x1FBC, -9, 1}, {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1}, {0x1FD8, 0x1FD9, -8, 1}, {0x1FDA, 0x1FDB, -100, 1}, {0x1FE8, 0x1FE9, -8, 1},
    {0x1FEA, 0x1FEB, -112, 1}, {0x1FEC, 0x1FEC, -7, 1}, {0x1FF8, 0x1FF9, -128, 1}, {0x1FFA, 0x1FFB, -126, 1},
    {0x1FFC, 0x1FFC, -9, 1}, {0x2126, 0x2126, -7517, 1}, {0x212A, 0x212A, -8383, 1},
    {0x212B, 0x212B, -8262, 1}, {0x2132, 0x2132, 28, 1}, {0x2160, 0x216F, 16, 1}, {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1}, {0x2C00, 0x2C2F, 48, 1}, {0x2C60, 0x2C60, 1, 1}, {0x2C62, 0x2C62, -10743, 1},
    {0x2C63, 0x2C63, -3814, 1}, {0x2C64, 0x2C64, -10727, 1}, {0x2C67, 0x2C6B, 1, 2},
    {0x2C6D, 0x2C6D, -10780, 1}, {0x2C6E, 0x2C6E, -10749, 1}, {0x2C6F, 0x2C6F, -10783, 1},
    {0x2C70, 0x2C70, -10782, 1}, {0x2C72, 0x2C72, 1, 1}, {0x2C75, 0x2C75, 1, 1}, {0x2C7E, 0x2C7F, -10815, 1},
    {0x2C80, 0x2CE2, 1, 2}, {0x2CEB, 0x2CED, 1, 2}, {0x2CF2, 0x2CF2, 1, 1}, {0xA640, 0xA66C, 1, 2},
    {0xA680, 0xA69A, 1, 2}, {0xA722, 0xA72E, 1, 2}, {0xA732, 0xA76E, 1, 2}, {0xA779, 0xA77B, 1, 2},
    {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2}, {0xA78B, 0xA78B, 1, 1}, {0xA78D, 0xA78D, -42280, 1},
    {0xA790, 0xA792, 1, 2}, {0xA796, 0xA7A8, 1, 2}, {0xA7AA, 0xA7AA, -42308, 1}, {0xA7AB, 0xA7AB, -42319, 1},
    {0xA7AC, 0xA7AC, -42315, 1}, {0xA7AD, 0xA7AD, -42305, 1}, {0xA7AE, 0xA7AE, -42308, 1},
    {0xA7B0, 0xA7B0, -42258, 1}, {0xA7B1, 0xA7B1, -42282, 1}, {0xA7B2, 0xA7B2, -42261, 1},
    {0xA7B3, 0xA7B3, 928, 1}, {0xA7B4, 0xA7C2, 1, 2}, {0xA7C4, 0xA7C4, -48, 1}, {0xA7C5, 0xA7C5, -42307, 1},
    {0xA7C6, 0xA7C6, -35384, 1}, {0xA7C7, 0xA7C9, 1, 2}, {0xA7D0, 0xA7D0, 1, 1}, {0xA7D6, 0xA7D8, 1, 2},
    {0xA7F5, 0xA7F5, 1, 1}, {0xFF21, 0xFF3A, 32, 1},
};

// Several code points can share one upper case: 0x03C2 - 31 and 0x03C3 - 32 both give 0x03A3,
// which kLowerRuns takes back only to 0x03C3.
constexpr CaseRun kUpperRuns[] = {
    {0x0061, 0x007A, -32, 1}, {0x00B5, 0x00B5, 743, 1}, {0x00E0, 0x00F6, -32, 1}, {0x00F8, 0x00FE, -32, 1},
    {0x00FF, 0x00FF, 121, 1}, {0x0101, 0x012F, -1, 2}, {0x0131, 0x0131, -232, 1}, {0x0133, 0x0137, -1, 2},
    {0x013A, 0x0148, -1, 2}, {0x014B, 0x0177, -1, 2}, {0x017A, 0x017E, -1, 2}, {0x017F, 0x017F, -300, 1},
    {0x0180, 0x0180, 195, 1}, {0x0183, 0x0185, -1, 2}, {0x0188, 0x0188, -1, 1}, {0x018C, 0x018C, -1, 1},
    {0x0192, 0x0192, -1, 1}, {0x0195, 0x0195, 97, 1}, {0x0199, 0x0199, -1, 1}, {0x019A, 0x019A, 163, 1},
    {0x019E, 0x019E, 130, 1}, {0x01A1, 0x01A5, -1, 2}, {0x01A8, 0x01A8, -1, 1}, {0x01AD, 0x01AD, -1, 1},
    {0x01B0, 0x01B0, -1, 1}, {0x01B4, 0x01B6, -1, 2}, {0x01B9, 0x01B9, -1, 1}, {0x01BD, 0x01BD, -1, 1},
    {0x01BF, 0x01BF, 56, 1}, {0x01C5, 0x01C5, -1, 1}, {0x01C6, 0x01C6, -2, 1}, {0x01C8, 0x01C8, -1, 1},
    {0x01C9, 0x01C9, -2, 1}, {0x01CB, 0x01CB, -1, 1}, {0x01CC, 0x01CC, -2, 1}, {0x01CE, 0x01DC, -1, 2},
    {0x01DD, 0x01DD, -79, 1}, {0x01DF, 0x01EF, -1, 2}, {0x01F2, 0x01F2, -1, 1}, {0x01F3, 0x01F3, -2, 1},
    {0x01F5, 0x01F5, -1, 1}, {0x01F9, 0x021F, -1, 2}, {0x0223, 0x0233, -1, 2}, {0x023C, 0x023C, -1, 1},
    {0x023F, 0x0240, 10815, 1}, {0x0242, 0x0242, -1, 1}, {0x0247, 0x024F, -1, 2}, {0x0250, 0x0250, 10783, 1},
    {0x0251, 0x0251, 10780, 1}, {0x0252, 0x0252, 10782, 1}, {0x0253, 0x0253, -210, 1},
    {0x0254, 0x0254, -206, 1}, {0x0256, 0x0257, -205, 1}, {0x0259, 0x0259, -202, 1},
    {0x025B, 0x025B, -203, 1}, {0x025C, 0x025C, 42319, 1}, {0x0260, 0x0260, -205, 1},
    {0x0261, 0x0261, 42315, 1}, {0x0263, 0x0263, -207, 1}, {0x0265, 0x0265, 42280, 1},
    {0x0266, 0x0266, 42308, 1}, {0x0268, 0x0268, -209, 1}, {0x0269, 0x0269, -211, 1},
    {0x026A, 0x026A, 42308, 1}, {0x026B, 0x026B, 10743, 1}, {0x026C, 0x026C, 42305, 1},
    {0x026F, 0x026F, -211, 1}, {0x0271, 0x0271, 10749, 1}, {0x0272, 0x0272, -213, 1},
    {0x0275, 0x0275, -214, 1}, {0x027D, 0x027D, 10727, 1}, {0x0280, 0x0280, -218, 1},
    {0x0282, 0x0282, 42307, 1}, {0x0283, 0x0283, -218, 1}, {0x0287, 0x0287, 42282, 1},
    {0x0288, 0x0288, -218, 1}, {0x0289, 0x0289, -69, 1}, {0x028A, 0x028B, -217, 1}, {0x028C, 0x028C, -71, 1},
    {0x0292, 0x0292, -219, 1}, {0x029D, 0x029D, 42261, 1}, {0x029E, 0x029E, 42258, 1},
    {0x0345, 0x0345, 84, 1}, {0x0371, 0x0373, -1, 2}, {0x0377, 0x0377, -1, 1}, {0x037B, 0x037D, 130, 1},
    {0x03AC, 0x03AC, -38, 1}, {0x03AD, 0x03AF, -37, 1}, {0x03B1, 0x03C1, -32, 1}, {0x03C2, 0x03C2, -31, 1},
    {0x03C3, 0x03CB, -32, 1}, {0x03CC, 0x03CC, -64, 1}, {0x03CD, 0x03CE, -63, 1}, {0x03D0, 0x03D0, -62, 1},
    {0x03D1, 0x03D1, -57, 1}, {0x03D5, 0x03D5, -47, 1}, {0x03D6, 0x03D6, -54, 1}, {0x03D7, 0x03D7, -8, 1},
    {0x03D9, 0x03EF, -1, 2}, {0x03F0, 0x03F0, -86, 1}, {0x03F1, 0x03F1, -80, 1}, {0x03F2, 0x03F2, 7, 1},
    {0x03F3, 0x03F3, -116, 1}, {0x03F5, 0x03F5, -96, 1}, {0x03F8, 0x03F8, -1, 1}, {0x03FB, 0x03FB, -1, 1},
    {0x0430, 0x044F, -32, 1}, {0x0450, 0x045F, -80, 1}, {0x0461, 0x0481, -1, 2}, {0x048B, 0x04BF, -1, 2},
    {0x04C2, 0x04CE, -1, 2}, {0x04CF, 0x04CF, -15, 1}, {0x04D1, 0x052F, -1, 2}, {0x0561, 0x0586, -48, 1},
    {0x10D0, 0x10FA, 3008, 1}, {0x10FD, 0x10FF, 3008, 1}, {0x13F8, 0x13FD, -8, 1}, {0x1C80, 0x1C80, -6254, 1},
    {0x1C81, 0x1C81, -6253, 1}, {0x1C82, 0x1C82, -6244, 1}, {0x1C83, 0x1C84, -6242, 1},
    {0x1C85, 0x1C85, -6243, 1}, {0x1C86, 0x1C86, -6236, 1}, {0x1C87, 0x1C87, -6181, 1},
    {0x1C88, 0x1C88, 35266, 1}, {0x1D79, 0x1D79, 35332, 1}, {0x1D7D, 0x1D7D, 3814, 1},
    {0x1D8E, 0x1D8E, 35384, 1}, {0x1E01, 0x1E95, -1, 2}, {0x1E9B, 0x1E9B, -59, 1}, {0x1EA1, 0x1EFF, -1, 2},
    {0x1F00, 0x1F07, 8, 1}, {0x1F10, 0x1F15, 8, 1}, {0x1F20, 0x1F27, 8, 1}, {0x1F30, 0x1F37, 8, 1},
    {0x1F40, 0x1F45, 8, 1}, {0x1F51, 0x1F57, 8, 2}, {0x1F60, 0x1F67, 8, 1}, {0x1F70, 0x1F71, 74, 1},
    {0x1F72, 0x1F75, 86, 1}, {0x1F76, 0x1F77, 100, 1}, {0x1F78, 0x1F79, 128, 1}, {0x1F7A, 0x1F7B, 112, 1},
    {0x1F7C, 0x1F7D, 126, 1}, {0x1FB0, 0x1FB1, 8, 1}, {0x1FBE, 0x1FBE, -7205, 1}, {0x1FD0, 0x1FD1, 8, 1},
    {0x1FE0, 0x1FE1, 8, 1}, {0x1FE5, 0x1FE5, 7, 1}, {0x214E, 0x214E, -28, 1}, {0x2170, 0x217F, -16, 1},
    {0x2184, 0x2184, -1, 1}, {0x24D0, 0x24E9, -26, 1}, {0x2C30, 0x2C5F, -48, 1}, {0x2C61, 0x2C61, -1, 1},
    {0x2C65, 0x2C65, -10795, 1}, {0x2C66, 0x2C66, -10792, 1}, {0x2C68, 0x2C6C, -1, 2},
    {0x2C73, 0x2C73, -1, 1}, {0x2C76, 0x2C76, -1, 1}, {0x2C81, 0x2CE3, -1, 2}, {0x2CEC, 0x2CEE, -1, 2},
    {0x2CF3, 0x2CF3, -1, 1}, {0x2D00, 0x2D25, -7264, 1}, {0x2D27, 0x2D27, -7264, 1},
    {0x2D2D, 0x2D2D, -7264, 1}, {0xA641, 0xA66D, -1, 2}, {0xA681, 0xA69B, -1, 2}, {0xA723, 0xA72F, -1, 2},
    {0xA733, 0xA76F, -1, 2}, {0xA77A, 0xA77C, -1, 2}, {0xA77F, 0xA787, -1, 2}, {0xA78C, 0xA78C, -1, 1},
    {0xA791, 0xA793, -1, 2}, {0xA794, 0xA794, 48, 1}, {0xA797, 0xA7A9, -1, 2}, {0xA7B5, 0xA7C3, -1, 2},
    {0xA7C8, 0xA7CA, -1, 2}, {0xA7D1, 0xA7D1, -1, 1}, {0xA7D7, 0xA7D9, -1, 2}, {0xA7F6, 0xA7F6, -1, 1},
    {0xAB53, 0xAB53, -928, 1}, {0xAB70, 0xABBF, -38864, 1}, {0xFF41, 0xFF5A, -32, 1},
};

// Finds the first run whose last is not below c by binary search, then checks that c really lies
// in it and on its stride. For 0x0102 in kLowerRuns that is 0x0100 .. 0x012E: 2 % 2 is 0, so
// 0x0103 comes back. 0x0101 finds the same run but leaves 1, and is returned unchanged.
template <size_t N>
uint16_t MapCase(const CaseRun (&runs)[N], uint16_t c)
{
    size_t lo = 0;
    size_t hi = N;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (runs[mid].last < c) lo = mid + 1;
        else hi = mid;
    }
    if (lo == N) return c;
    const CaseRun& run = runs[lo];
    if (c < run.first || (c - run.first) % run.stride != 0) return c;
    return static_cast<uint16_t>(c + run.delta);
}

// Checks at compile time what MapCase relies on: ascending runs without overlap for the binary
// search, and a stride that is not zero for the remainder. The deltas are not checked, so a wrong
// one still builds.
constexpr bool RunsSorted(const CaseRun* runs, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (runs[i].first > runs[i].last || runs[i].stride == 0) return false;
        if (i > 0 && runs[i - 1].last >= runs[i].first) return false;
    }
    return true;
}
static_assert(RunsSorted(kLowerRuns, std::size(kLowerRuns)), "lower-case runs sorted and disjoint");
static_assert(RunsSorted(kUpperRuns, std::size(kUpperRuns)), "upper-case runs sorted and disjoint");

// Folds only A to Z, so 0x00C9 and 0x00E9 stay different for UTF8_CompareNoCase, although
// UTF8_ToLower maps one to the other.
uint16_t FoldAscii(uint16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint16_t>(c + 32) : c; }

}  // namespace

uint16_t UTF8_GetChar(const char** cursor)
{
    uint16_t c;
    *cursor += Decode(*cursor, &c);
    return c;
}

// Adds no terminator after the character, and the caller must have room for up to three bytes.
// 0x00E9 is below 0x800 and becomes 0xC3 0xA9; a surrogate half is written as a three-byte
// character like its neighbours.
void UTF8_PutChar(char** cursor, uint32_t codePoint)
{
    char* p = *cursor;
    if (codePoint < 0x80) {
        *p++ = static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        *p++ = static_cast<char>(0xC0 | ((codePoint >> 6) & 0x1F));
        *p++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        *p++ = static_cast<char>(0xE0 | ((codePoint >> 12) & 0x0F));
        *p++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        *p++ = static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    *cursor = p;
}

// The limits must stay the same as in UTF8_PutChar, or sizes computed ahead would not fit the
// bytes written. Code point 0 counts as one byte.
int UTF8_CharSize(uint32_t codePoint) { return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : 3; }

int UTF8_Length(const char* text)
{
    if (!text) return 0;
    int count = 0;
    // The subtraction in the test below is unsigned, so a zero byte wraps to a huge value and goes
    // to Decode along with bytes from 0x80 up; one comparison thus rules out both the end and
    // longer characters.
    for (;;) {
        // A plain ASCII character (most text) is one byte.
        if (static_cast<unsigned char>(*text) - 1u < 0x7Fu) {
            ++text;
            ++count;
            continue;
        }
        uint16_t c;
        const int n = Decode(text, &c);
        if (n == 0) return count;
        text += n;
        ++count;
    }
}

uint16_t UTF8_FirstChar(const char* text)
{
    if (!text) return 0;
    uint16_t c;
    Decode(text, &c);
    return c;
}

const char* UTF8_CharPointer(const char* text, int index)
{
    uint16_t c;
    // index is tested before Decode runs, so the walk stops right at the wanted character. In a
    // text with bytes 0x61 0xC3 0xA9 0x62, index 2 skips 1 + 2 bytes and gives the 0x62.
    for (int n; index > 0 && (n = Decode(text, &c)) != 0; --index) text += n;
    if (index > 0) text += std::strlen(text);  // a cut-off character: to the zero byte
    return text;
}

// position must point into text or at its terminator. A character counts when it starts before
// position, so a pointer into the middle of one counts it too.
int UTF8_CharIndex(const char* text, const char* position)
{
    int count = 0;
    uint16_t c;
    for (int n; text < position && (n = Decode(text, &c)) != 0; text += n) ++count;
    return count;
}

int UTF8_CompareNoCase(const char* a, const char* b)
{
    uint16_t ca;
    uint16_t cb;
    for (;;) {
        int na = Decode(a, &ca);
        int nb = Decode(b, &cb);
        // Both code points are already set when the loop breaks. A text that has ended gives 0
        // here, so "abc" against "ab" results in 99 - 0.
        if (na == 0 || nb == 0 || FoldAscii(ca) != FoldAscii(cb)) break;
        a += na;
        b += nb;
    }
    // The sign follows the raw code points, not the folded ones: "a" against "B" gives 97 - 66 =
    // 31, while "A" against "B" gives -1.
    return static_cast<int>(ca) - static_cast<int>(cb);
}

// n counts characters, not bytes, and a negative n gives 0 as n = 0 does. The case of both texts
// ending is tested first, since they are then equal however large n is.
int UTF8_CompareN(const char* a, const char* b, int n)
{
    for (int i = 0; i < n; ++i) {
        uint16_t ca;
        uint16_t cb;
        int na = Decode(a, &ca);
        int nb = Decode(b, &cb);
        if (na == 0 && nb == 0) return 0;
        if (na == 0 || nb == 0 || ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
        a += na;
        b += nb;
    }
    return 0;
}

namespace {

// A pattern decoded for a linear search. Characters match by code point
// (distinct byte forms can read alike), so the search runs on the decoded
// pattern, Knuth-Morris-Pratt style: each text character is decoded once.
class PatternSearch {
public:
    // Decodes the pattern once and keeps no pointer to it, so the pattern need not outlive the
    // constructor. The border table then tells how much of a partial match survives a mismatch:
    // for "abab" it is 0, 0, 1, 2.
    explicit PatternSearch(const char* pattern)
    {
        for (const char* p = pattern;;) {
            uint16_t c;
            const int n = Decode(p, &c);
            if (n == 0) break;
            m_codes.push_back(c);
            p += n;
        }
        // Bytes that hold no whole character (a lead byte cut off by the
        // end) match nowhere: as a pattern of no characters they would match
        // at once.
        m_matchesNowhere = m_codes.empty() && *pattern != '\0';
        // m_border[i]: length of the longest proper border of codes[0..i].
        m_border.assign(m_codes.size(), 0);
        for (size_t i = 1, k = 0; i < m_codes.size(); ++i) {
            while (k > 0 && m_codes[i] != m_codes[k]) k = m_border[k - 1];
            if (m_codes[i] == m_codes[k]) ++k;
            m_border[i] = static_cast<uint32_t>(k);
        }
    }

    size_t Characters() const { return m_codes.size(); }

    // Calls found(start) at every position where the pattern matches, left
    // to right, overlaps included, until it returns false. An empty pattern
    // matches only at the start of a non-empty text.
    template <typename Found>
    void Each(const char* text, Found found) const
    {
        if (m_matchesNowhere) return;
        uint16_t c;
        if (m_codes.empty()) {
            if (Decode(text, &c) != 0) found(text);
            return;
        }
        const size_t m = m_codes.size();
        // [start, at) holds the last `matched` characters read.
        const char* start = text;
        // Stays below m at the top of each turn, because a full match is cut back at once;
        // m_codes[matched] is therefore in range.
        size_t matched = 0;
        // For "abab" in "ababab" the fourth character completes a match at character 0. matched
        // falls to 2, start moves on two characters, and the sixth completes the overlapping match
        // at character 2.
        for (const char* at = text;;) {
            const int n = Decode(at, &c);
            if (n == 0) {
                EndMatches(start, matched, found);
                return;
            }
            at += n;
            // With the new character the window holds matched + 1 characters; whatever the
            // fallback gives up must leave at its front. Searching "abab" in "abac", the c takes
            // matched from 3 to 0, so start moves four characters and meets at.
            const size_t spanned = matched + 1;
            while (matched > 0 && m_codes[matched] != c) matched = m_border[matched - 1];
            if (m_codes[matched] == c) ++matched;
            // Characters differ in byte length, so start can only move by decoding. It never moves
            // back, so this second walk over the text keeps the search linear.
            for (size_t drop = spanned - matched; drop > 0; --drop) {
                uint16_t skipped;
                start += Decode(start, &skipped);
            }
            if (matched == m) {
                if (!found(start)) return;
                // The next match starts at least one character later.
                matched = m_border[m - 1];
                for (size_t drop = m - matched; drop > 0; --drop) {
                    uint16_t skipped;
                    start += Decode(start, &skipped);
                }
            }
        }
    }

    const char* First(const char* text) const
    {
        const char* first = nullptr;
        Each(text, [&first](const char* at) {
            first = at;
            return false;
        });
        return first;
    }

private:
    // The comparison stops where the text ends with the code point 0, so a
    // pattern character read as 0 (such as 0x80 0x80) also matches the end:
    // every suffix that equals the pattern up to such a character is a
    // match. start holds the last `matched` characters, which equal the
    // pattern's first ones; its borders are the shorter such suffixes.
    template <typename Found>
    void EndMatches(const char* start, size_t matched, Found& found) const
    {
        // k = 0 is left out, so an empty suffix at the very end is not reported. For the pattern
        // bytes 0x61 0x80 0x80, with code points 0x61 and 0, the text "ba" ends with matched = 1;
        // m_codes[1] is 0, so the position of the a is reported.
        for (size_t k = matched; k > 0;) {
            if (m_codes[k] == 0 && !found(start)) return;
            const size_t shorter = m_border[k - 1];
            for (size_t drop = k - shorter; drop > 0; --drop) {
                uint16_t skipped;
                start += Decode(start, &skipped);
            }
            k = shorter;
        }
    }

    std::vector<uint16_t> m_codes;
    std::vector<uint32_t> m_border;
    bool m_matchesNowhere = false;
};

}  // namespace

const char* UTF8_Find(const char* text, const char* pattern)
{
    if (!text || !pattern) return nullptr;
    // The result points into text, so it stays valid after the temporary search object is gone.
    return PatternSearch(pattern).First(text);
}

int UTF8_Count(const char* text, const char* pattern)
{
    // The empty pattern is turned away here because Each would report it once for a non-empty
    // text.
    if (!text || !pattern || !*pattern) return 0;
    int count = 0;
    // Answering true after each match lets overlapping ones count: "aa" is found twice in "aaa".
    PatternSearch(pattern).Each(text, [&count](const char*) {
        ++count;
        return true;
    });
    return count;
}

const char* UTF8_FindLastOf(const char* text, uint32_t first, uint32_t second)
{
    if (!text) return nullptr;
    const char* found = nullptr;
    uint16_t c;
    // The walk runs forwards because character bounds are known only from the start: in 0xC3 0x5C
    // the second byte belongs to the character and is not a backslash. A later hit overwrites an
    // earlier one.
    for (int n; (n = Decode(text, &c)) != 0; text += n) {
        if (c == first || c == second) found = text;
    }
    return found;
}

// The result can need more bytes than the argument: 0x023A takes two, its lower case 0x2C65 three,
// so a text cannot in general be mapped within its own block.
uint16_t UTF8_ToLower(uint16_t codePoint) { return MapCase(kLowerRuns, codePoint); }
uint16_t UTF8_ToUpper(uint16_t codePoint) { return MapCase(kUpperRuns, codePoint); }

int String_Pos(const char* pattern, const char* text)
{
    if (!pattern || !*pattern || !text || !*text) return -1;
    const char* found = UTF8_Find(text, pattern);
    // Turns the byte position into a character count by walking again: "l" in "héllo" is at byte 3
    // but index 2.
    return found ? UTF8_CharIndex(text, found) : -1;
}

void String_DeleteChars(char** text, int index, int count)
{
    if (!text || !*text || count <= 0) return;
    const int n = UTF8_Length(*text);
    if (index < 1 || index > n) return;
    const int b = index - 1;
    // Comparing count with n - b instead of adding first keeps a huge count from overflowing. In
    // "abcdef", index 3 and count 2 give b = 2 and e = 4, leaving "abef".
    const int e = b + (count < n - b ? count : n - b);
    char* write = const_cast<char*>(UTF8_CharPointer(*text, b));
    // Starts from write rather than from the text, so the kept front is not walked again. read is
    // never before write, as CopyReencoded needs in place.
    const char* read = UTF8_CharPointer(write, e - b);
    CopyReencoded(&write, read, read + std::strlen(read));
    *write = '\0';
}

void String_CopyChars(char** variable, const char* text, int start, int count)
{
    // The old text is freed first, so text must not point into it.
    Code_Free(*variable);
    *variable = nullptr;
    if (!text) text = "";
    const char* from = UTF8_CharPointer(text, start);
    // from and to bound a byte range found by character steps: start 1 and count 2 in "héllo" give
    // bytes 1 to 4, the three bytes of "él". A count of 0 or less leaves to at from, and so an
    // empty text.
    const char* to = UTF8_CharPointer(from, count);
    *variable = NewCopy(from, static_cast<size_t>(to - from));
}

void String_Append(char** variable, const char* text)
{
    // Joined before the old text is freed, so text may be *variable itself.
    char* joined = VM_StrConcat(*variable ? *variable : "", text ? text : "");
    Code_Free(*variable);
    *variable = joined;
}

void String_Replace(char** result, const char* text, const char* pattern, const char* replacement, bool all)
{
    if (!text) return;
    if (!replacement) replacement = "";
    const int patternLength = UTF8_Length(pattern);
    const size_t textBytes = std::strlen(text);
    const size_t replacementBytes = std::strlen(replacement);

    // Matches never overlap and each takes at least one byte, so the count
    // of matches bounds the result's size before it is written.
    std::vector<const char*> matches;
    if (patternLength > 0 && *text) {
        const PatternSearch search(pattern);
        const char* next = text;  // a match before it overlaps the last one
        search.Each(text, [&](const char* found) {
            // Each also reports overlapping matches, which are passed over here: "aa" in "aaa" is
            // reported at 0 and 1, but next is already at 2.
            if (found < next) return true;
            matches.push_back(found);
            next = UTF8_CharPointer(found, patternLength);
            return all;
        });
    }

    // The replaced bytes are not taken off, so this is an upper bound: for three bytes of text,
    // one match and a replacement of five it is 8, plus the terminator that NewText adds.
    char* out = NewText(textBytes + matches.size() * replacementBytes);
    // On failure *result keeps its old text.
    if (!out) return;
    char* write = out;
    const char* rest = text;
    for (const char* found : matches) {
        CopyReencoded(&write, rest, found);
        // The replacement goes in byte for byte, while the text around it is re-encoded.
        std::memcpy(write, replacement, replacementBytes);
        write += replacementBytes;
        rest = UTF8_CharPointer(found, patternLength);
    }
    CopyReencoded(&write, rest, rest + std::strlen(rest));
    *write = '\0';
    // Freed only after everything was read, so text, pattern or replacement may point into the old
    // *result.
    Code_Free(*result);
    *result = out;
}
