// String built-ins: each body reads its arguments, calls a text operation and
// sets the result. The operations below take plain texts and hand back new
// memory-manager texts; they rebuild what they copy character by character
// (decoded and re-encoded), so a malformed sequence comes out in its decoded
// form, and they size their output before writing it.
#include "runner/script/string_builtins.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "runner/script/runtime_error.h"
#include "runner/script/arg_readers.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/utf8.h"
#include "runner/script/value.h"

namespace {

// A memory-manager text owned for the length of a call.
class OwnedText {
public:
    // Starts with no text, for operations that store one through address(). If none is stored, the
    // destructor passes null to Code_Free, which accepts it.
    OwnedText() = default;
    explicit OwnedText(char* text) : m_text(text) {}
    ~OwnedText() { Code_Free(m_text); }
    // Copying is ruled out because two owners of one pointer would both free it.
    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;

    char* get() const { return m_text; }
    // Gives the pointer's own location, so an operation can store or replace the text. Whatever is
    // there when the owner goes out of scope is freed; an earlier text overwritten through this
    // address is not freed by this class.
    char** address() { return &m_text; }

private:
    char* m_text = nullptr;
};

// The size leaves out the NUL, which is added here. Only the first byte is set and the rest is
// uninitialised, so a caller that fills the text must also write its own terminator. Null comes
// back when the allocation gives none.
char* NewText(size_t bytes)
{
    char* text = static_cast<char*>(Code_Alloc(bytes + 1));
    if (text) text[0] = '\0';
    return text;
}

// The longest text a string value holds (its length is a 32-bit count).
constexpr int64_t kMaxTextBytes = INT32_MAX - 1;

// Widest field and most decimals string_format prints, so that its text
// stays of a bounded size.
constexpr int kFormatFieldLimit = 1024;


// Null becomes an empty text, so a string result here never carries a null text. RValue_SetString
// makes its own copy, which is why callers can free their temporary text right afterwards.
void SetText(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }

const char* OrEmpty(const char* text) { return text ? text : ""; }

// Works in two passes because a mapped character may need a different number of bytes than the one
// it replaces. The first pass adds up the mapped sizes, the second writes them.
char* CaseMapped(const char* text, bool upper)
{
    const auto map = [upper](uint16_t c) { return upper ? UTF8_ToUpper(c) : UTF8_ToLower(c); };
    size_t bytes = 0;
    for (const char* p = text; *p;) {
        uint16_t c = UTF8_GetChar(&p);
        if (c == 0) break;
        bytes += static_cast<size_t>(UTF8_CharSize(map(c)));
    }
    char* out = NewText(bytes);
    if (!out) return nullptr;
    char* write = out;
    for (const char* p = text; *p;) {
        uint16_t c = UTF8_GetChar(&p);
        // Must stop exactly where the measuring pass stopped. A sequence that decodes to 0 ends
        // both loops even though its first byte is not NUL, so the writing stays within the
        // measured size.
        if (c == 0) break;
        UTF8_PutChar(&write, map(c));
    }
    *write = '\0';
    return out;
}

// The characters of text from `from` on, re-encoded at *write.
void CopyChars(char** write, const char* from, int count)
{
    for (int i = 0; i < count; ++i) {
        uint16_t c = UTF8_GetChar(&from);
        // Ends early when the text runs out before count characters. The terminator is left to the
        // caller, which may still have more to write.
        if (c == 0) break;
        UTF8_PutChar(write, c);
    }
}

// Puts insert before the 1-based character index of text. With text "abc", index 2 gives k = 1, so
// the result is "a", the insert, then "bc".
char* Inserted(const char* insert, const char* text, int index)
{
    const int n = UTF8_Length(text);
    // index may be INT32_MIN: clamp before taking one off.
    int k = index < 1 ? 0 : index - 1;
    // A position past the end appends: for "abc" and index 10, k goes from 9 down to 3, and the
    // second CopyChars then has n - k = 0 characters to copy.
    if (k > n) k = n;
    const size_t insertBytes = std::strlen(insert);
    char* out = NewText(std::strlen(text) + insertBytes);
    if (!out) return nullptr;
    char* write = out;
    CopyChars(&write, text, k);
    // The inserted text goes in byte for byte, unlike the text around it, which is decoded and
    // encoded again.
    std::memcpy(write, insert, insertBytes);
    write += insertBytes;
    CopyChars(&write, UTF8_CharPointer(text, k), n - k);
    *write = '\0';
    return out;
}

// ASCII only: accented and other non-English letters do not count as letters, so string_letters
// drops them.
bool IsLetter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint16_t c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(uint16_t c) { return IsLetter(c) || IsDigit(c); }

// Each character kept writes one byte, so the input's byte length is room enough. The cast to char
// relies on keep accepting ASCII only, as the three tests above do; a wider test would need
// UTF8_PutChar here.
char* Kept(const char* text, bool (*keep)(uint16_t))
{
    char* out = NewText(std::strlen(text));
    if (!out) return nullptr;
    char* write = out;
    for (const char* p = text; *p;) {
        uint16_t c = UTF8_GetChar(&p);
        if (c == 0) break;
        if (keep(c)) *write++ = static_cast<char>(c);
    }
    *write = '\0';
    return out;
}

// "#" becomes CR LF unless a backslash comes right before it; the backslash
// and "#" then both stay.
char* HashToNewline(const char* text)
{
    // The worst case is a text of nothing but "#", where each single byte turns into two.
    char* out = NewText(2 * std::strlen(text));
    if (!out) return nullptr;
    char* write = out;
    // Tells whether the character just copied was a backslash. In "\##" the first "#" stays and
    // clears the flag, so the second becomes a line break.
    bool afterBackslash = false;
    for (const char* p = text; *p;) {
        uint16_t c = UTF8_GetChar(&p);
        if (c == 0) break;
        if (c == '#' && !afterBackslash) {
            UTF8_PutChar(&write, 13);
            UTF8_PutChar(&write, 10);
        } else if (c == '#') {
            UTF8_PutChar(&write, c);
            afterBackslash = false;
        } else {
            UTF8_PutChar(&write, c);
            afterBackslash = c == '\\';
        }
    }
    *write = '\0';
    return out;
}

// Fixed-point text of value in a field of total + decimals characters (the
// point not counted); a negative field width left-aligns, as printf's does.
char* Formatted(double value, int32_t total, int32_t decimals)
{
    // Added in 64 bits because the sum of two 32-bit arguments can overflow. Negative decimals
    // still narrow the field: total 5 and decimals -2 give width 3, with precision 0.
    int64_t width = static_cast<int64_t>(total) + decimals;
    if (width > kFormatFieldLimit) width = kFormatFieldLimit;
    if (width < -kFormatFieldLimit) width = -kFormatFieldLimit;
    int precision = decimals < 0 ? 0 : decimals > kFormatFieldLimit ? kFormatFieldLimit : decimals;
    char format[32];
    // Total 5 and decimals 2 build "%7.2f", which prints 3.14159 as three spaces and "3.14". A
    // negative width brings its own minus sign, which printf reads as the left-align flag.
    std::snprintf(format, sizeof format, "%%%d.%df", static_cast<int>(width), precision);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // This call only measures. The width is a minimum, so a large value can print far more
    // characters than the field asks for, and the buffer cannot be sized from the width.
    int bytes = std::snprintf(nullptr, 0, format, value);
    if (bytes < 0) return NewText(0);
    char* out = NewText(static_cast<size_t>(bytes));
    if (out) std::snprintf(out, static_cast<size_t>(bytes) + 1, format, value);
#pragma GCC diagnostic pop
    return out;
}

}  // namespace

void F_StringLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    RValue_SetReal(&result, UTF8_Length(text.get()));
}

void F_StringByteLength(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    // Bytes rather than characters: a text of one two-byte character gives 2 here and 1 from
    // F_StringLength.
    RValue_SetReal(&result, static_cast<double>(std::strlen(OrEmpty(text.get()))));
}

void F_StringPos(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText pattern = Code_GetArgString(args, 0);
    ArgText text = Code_GetArgString(args, 1);
    // Adding one moves a 0-based position to the 1-based positions of scripts, and turns a -1 into
    // 0.
    RValue_SetReal(&result, String_Pos(pattern.get(), text.get()) + 1);
}

void F_StringCount(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText pattern = Code_GetArgString(args, 0);
    ArgText text = Code_GetArgString(args, 1);
    // An empty pattern occurs nowhere, as for string_pos; the search would
    // otherwise match once at every character.
    const int count = UTF8_Count(text.get(), pattern.get());
    RValue_SetReal(&result, count);
}

void F_StringCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Code_GetArgInt32(args, 1);
    int32_t count = Code_GetArgInt32(args, 2);
    // A start before the text moves to the first character without shortening the count: index -3
    // with count 2 copies the first two characters.
    if (index < 1) index = 1;
    if (count < 0) count = 0;
    OwnedText copy;
    String_CopyChars(copy.address(), text.get(), index - 1, count);
    SetText(result, copy.get());
}

void F_StringCharAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Code_GetArgInt32(args, 1);
    if (index < 1) index = 1;
    // Room for the three bytes a 16-bit character can take in UTF-8, plus a NUL. The zero fill
    // supplies that terminator.
    char character[4] = {};
    if (text.get()) {
        const char* at = UTF8_CharPointer(text.get(), index - 1);
        char* write = character;
        UTF8_PutChar(&write, UTF8_GetChar(&at));
    }
    SetText(result, character);
}

void F_StringOrdAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Code_GetArgInt32(args, 1);
    if (index < 1) index = 1;
    // Stays -1 for a null text, and when decoding does not move the pointer, which means there was
    // no character to read at that position.
    double code = -1;
    if (text.get()) {
        const char* at = UTF8_CharPointer(text.get(), index - 1);
        const char* before = at;
        uint16_t c = UTF8_GetChar(&at);
        if (at != before) code = c;
    }
    RValue_SetReal(&result, code);
}

void F_StringByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Code_GetArgInt32(args, 1);
    const char* bytes = OrEmpty(text.get());
    const size_t length = std::strlen(bytes);
    double value = 0;  // an empty text has no byte to give
    if (length > 0) {
        // Both ends are clamped: in "abc", index 0 reads "a" and index 9 reads "c".
        size_t at = index < 1 ? 0 : static_cast<size_t>(index) - 1;
        if (at >= length) at = length - 1;
        // Bytes from 128 up come out negative: 200 is returned as -56.
        value = static_cast<signed char>(bytes[at]);
    }
    RValue_SetReal(&result, value);
}

void F_StringSetByteAt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t position = Code_GetArgInt32(args, 1);
    int32_t byte = Code_GetArgInt32(args, 2);
    // The change is made in a private copy, since the argument's text may be shared with other
    // values.
    OwnedText copy(VM_StrDup(OrEmpty(text.get())));
    // Without memory the call returns before result is touched.
    if (!copy.get()) return;
    const size_t length = std::strlen(copy.get());
    if (position < 1 || static_cast<size_t>(position) > length)
        Runtime_Error("string_set_byte_at : index beyond end of string", false);
    else
        copy.get()[position - 1] = static_cast<char>(byte & 0xFF);
    // After an error that returns, this is the unchanged copy. A byte whose low eight bits are 0
    // cuts the text short at that position, because SetText copies only up to the first NUL.
    SetText(result, copy.get());
}

void F_StringDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t index = Code_GetArgInt32(args, 1);
    int32_t count = Code_GetArgInt32(args, 2);
    // String_DeleteChars gets the address of the copy's pointer, so the text must be read back
    // through copy afterwards.
    OwnedText copy(VM_StrDup(OrEmpty(text.get())));
    String_DeleteChars(copy.address(), index, count);
    SetText(result, copy.get());
}

void F_StringInsert(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The text to insert is the first argument, and the text receiving it the second.
    ArgText insert = Code_GetArgString(args, 0);
    ArgText text = Code_GetArgString(args, 1);
    int32_t index = Code_GetArgInt32(args, 2);
    OwnedText out(Inserted(OrEmpty(insert.get()), OrEmpty(text.get()), index));
    SetText(result, out.get());
}

void F_StringLower(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    OwnedText out(CaseMapped(OrEmpty(text.get()), false));
    SetText(result, out.get());
}

void F_StringUpper(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    OwnedText out(CaseMapped(OrEmpty(text.get()), true));
    SetText(result, out.get());
}

void F_StringRepeat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    int32_t count = Code_GetArgInt32(args, 1);
    const char* piece = OrEmpty(text.get());
    const size_t pieceBytes = std::strlen(piece);
    if (count < 1 || pieceBytes == 0) {
        SetText(result, "");
        return;
    }
    // Multiplied in 64 bits and checked before anything is allocated: 3 bytes repeated 1000000000
    // times would be 3000000000 bytes, past the limit of 2147483646.
    if (static_cast<int64_t>(pieceBytes) * count > kMaxTextBytes) {
        Runtime_Error("string_repeat : result too long", false);
        SetText(result, "");
        return;
    }
    OwnedText out(NewText(pieceBytes * static_cast<size_t>(count)));
    if (!out.get()) return;
    char* write = out.get();
    for (int32_t i = 0; i < count; ++i, write += pieceBytes) std::memcpy(write, piece, pieceBytes);
    *write = '\0';
    SetText(result, out.get());
}

void F_StringLetters(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    OwnedText out(Kept(OrEmpty(text.get()), IsLetter));
    SetText(result, out.get());
}

void F_StringDigits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    // Signs and decimal points go too, so "-12.5" becomes "125".
    OwnedText out(Kept(OrEmpty(text.get()), IsDigit));
    SetText(result, out.get());
}

void F_StringLettersDigits(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    OwnedText out(Kept(OrEmpty(text.get()), IsLetterOrDigit));
    SetText(result, out.get());
}

namespace {

// Shared body of the two replace built-ins, which differ only in all.
void Replace(RValue& result, RValue* args, bool all)
{
    ArgText text = Code_GetArgString(args, 0);
    ArgText pattern = Code_GetArgString(args, 1);
    ArgText replacement = Code_GetArgString(args, 2);
    OwnedText out;
    String_Replace(out.address(), text.get(), pattern.get(), replacement.get(), all);
    SetText(result, out.get());
}

}  // namespace

void F_StringReplace(RValue& result, CInstance*, CInstance*, int, RValue* args) { Replace(result, args, false); }

void F_StringReplaceAll(RValue& result, CInstance*, CInstance*, int, RValue* args) { Replace(result, args, true); }

void F_StringHashToNewline(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Any other kind is printed as text drawing prints it.
    CTextBuilder drawn;
    // May point into drawn, which is therefore declared outside the branch and lives until
    // HashToNewline has built its own text.
    const char* text;
    if (RValue_Kind(args[0]) == KIND_STRING) {
        text = RValue_GetString(&args[0]);
    } else {
        drawn.AppendValue(&args[0]);
        text = drawn.Text();
    }
    OwnedText out(HashToNewline(OrEmpty(text)));
    SetText(result, out.get());
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A string comes back as it is, and total and decimals are not read.
    if (RValue_Kind(args[0]) == KIND_STRING) {
        SetText(result, RValue_GetString(&args[0]));
        return;
    }
    double value = Code_GetArgReal(args, 0);
    int32_t total = Code_GetArgInt32(args, 1);
    int32_t decimals = Code_GetArgInt32(args, 2);
    OwnedText out(Formatted(value, total, decimals));
    SetText(result, out.get());
}

void F_Chr(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t n = Code_GetArgInt32(args, 0);
    char character[4] = {};
    char* write = character;
    // Negative numbers land here too and keep their low seven bits, so -1 gives character 127.
    // Zero gives an empty text.
    if (n <= 127) {
        *write = static_cast<char>(n & 0x7F);
    } else if (n < 0x800) {
        UTF8_PutChar(&write, static_cast<uint32_t>(n));
    } else {
        // Always the three-byte form, from the low 16 bits.
        const uint32_t low = static_cast<uint32_t>(n) & 0xFFFF;
        // For 0x20AC the bytes are E2 82 AC. Higher bits are dropped, so 0x120AC gives the same
        // three.
        character[0] = static_cast<char>(0xE0 | (low >> 12));
        character[1] = static_cast<char>(0x80 | ((low >> 6) & 0x3F));
        character[2] = static_cast<char>(0x80 | (low & 0x3F));
    }
    SetText(result, character);
}

void F_AnsiChar(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int32_t n = Code_GetArgInt32(args, 0);
    // A raw byte, not UTF-8: 233 gives the single byte E9, where F_Chr gives a two-byte character.
    // Multiples of 256 give an empty text.
    const char character[2] = {static_cast<char>(n & 0xFF), '\0'};
    SetText(result, character);
}

void F_Ord(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ArgText text = Code_GetArgString(args, 0);
    RValue_SetReal(&result, UTF8_FirstChar(text.get()));
}
