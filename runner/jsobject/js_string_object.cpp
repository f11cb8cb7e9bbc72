// String objects and String.prototype. Texts are UTF-8 runner strings; the
// code-unit methods count 16-bit units through a UTF-16 record, the others
// (replace, split, localeCompare, the pattern methods) work on bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/jsobject/js_string.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"
#include "runner/script/utf8.h"
#include "runner/script/value_convert.h"
#include "runner/script/variable_registry.h"

// ---- UTF-16 record ----

uint32_t JS_NextCodePoint(const char* text, size_t length, size_t* cursor)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = *cursor;
    // Zero doubles as the end mark, here and for a zero byte inside the text: the cursor stays
    // where it is, and callers loop until they see 0.
    if (i >= length || p[i] == 0) return 0;
    const unsigned b0 = p[i];
    // A sequence cut short by the end decodes with zero continuation bytes
    // and stops at the end.
    const auto at = [&](size_t k) -> unsigned { return i + k < length ? p[i + k] : 0u; };
    // The length is chosen from the lead byte alone. The test for 0xF0 and above has to come
    // before the test of bit 0x20, because four-byte leads have that bit set too.
    uint32_t cp = 0;
    size_t advance = 1;
    if (b0 < 0x80) {
        cp = b0;
    } else if (b0 >= 0xF0) {
        // The bytes F0 9F 98 80 give 0x1F000 | 0x600 | 0 = 0x1F600.
        cp = (b0 & 0x07u) << 18 | (at(1) & 0x3Fu) << 12 | (at(2) & 0x3Fu) << 6 | (at(3) & 0x3Fu);
        advance = 4;
    } else if ((b0 & 0x20u) != 0) {
        // The bytes E2 82 AC give 0x2000 | 0x80 | 0x2C = 0x20AC.
        cp = (b0 & 0x0Fu) << 12 | (at(1) & 0x3Fu) << 6 | (at(2) & 0x3Fu);
        advance = 3;
    } else {
        // The bytes C3 A9 give 0xC0 | 0x29 = 0xE9.
        cp = (b0 & 0x1Fu) << 6 | (at(1) & 0x3Fu);
        advance = 2;
    }
    *cursor = std::min(i + advance, length);
    return cp;
}

// Builds the unit array once from the whole text, so that Length and indexing count 16-bit units
// and not bytes. A null text gives an empty record, and decoding ends at the first code point that
// reads as 0.
C_UTF16String::C_UTF16String(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    size_t cursor = 0;
    for (uint32_t cp; (cp = JS_NextCodePoint(text, length, &cursor)) != 0;) {
        if (cp > 0xFFFF) {
            // Code points above 0xFFFF take two units. For 0x1F600, v is 0xF600, its upper ten
            // bits 0x3D give 0xD83D, and the low ten bits 0x200 give 0xDE00. The low half may be
            // taken from cp, since subtracting 0x10000 leaves those bits alone.
            const uint32_t v = cp - 0x10000;
            m_units.push_back(static_cast<uint16_t>(0xD800 | ((v >> 10) & 0x3FF)));
            m_units.push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            m_units.push_back(static_cast<uint16_t>(cp));
        }
    }
}

namespace {

// Calls found(k) for each k >= start, ascending, where the m units of
// pattern (m > 0) occur in text, while it returns true. Knuth-Morris-Pratt:
// linear in n + m whatever the repetitions.
template <typename Found>
void EachOccurrence(const uint16_t* text, int32_t n, const uint16_t* pattern, int32_t m, int32_t start, Found found)
{
    // border[i] is the length of the longest proper prefix of the pattern that also ends at i; for
    // "aabaa" it is 0, 1, 0, 1, 2. It tells how much of a partial match survives a mismatch.
    std::vector<int32_t> border(static_cast<size_t>(m), 0);
    for (int32_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[i] != pattern[k]) k = border[static_cast<size_t>(k - 1)];
        if (pattern[i] == pattern[k]) ++k;
        border[static_cast<size_t>(i)] = k;
    }
    // i never moves back: on a mismatch only matched falls back through the borders, which is what
    // keeps the scan linear. A negative start counts as 0.
    for (int32_t i = std::max(start, 0), matched = 0; i < n; ++i) {
        while (matched > 0 && text[i] != pattern[matched]) matched = border[static_cast<size_t>(matched - 1)];
        if (text[i] == pattern[matched]) ++matched;
        if (matched == m) {
            // The match ends at i, so it began at i + 1 - m.
            if (!found(i + 1 - m)) return;
            // Falling back to the border lets overlapping matches be reported ("aa" in "aaa" at 0
            // and 1), and it keeps pattern[matched] from being read at index m, one past the
            // pattern's end.
            matched = border[static_cast<size_t>(m - 1)];
        }
    }
}

}  // namespace

// The first index at or after start, in code units, or -1 when there is none.
int32_t C_UTF16String::IndexOf(const C_UTF16String& search, int32_t start) const
{
    const int32_t m = search.Length();
    // EachOccurrence needs at least one unit of pattern, so the empty one is answered here: it is
    // found at start itself, up to and including the end of the text, and not beyond it.
    if (m == 0) return std::max(start, 0) <= Length() ? std::max(start, 0) : -1;
    int32_t first = -1;
    EachOccurrence(Data(), Length(), search.Data(), m, start, [&first](int32_t k) {
        // Returning false ends the scan, so the first occurrence is the one kept.
        first = k;
        return false;
    });
    return first;
}

// The reverse of the record's constructor. Surrogate pairs become one four-byte sequence, and a
// lone surrogate that reaches the encoder is written as three bytes, which JS_NextCodePoint
// decodes back to the same unit. This matters for CharAt and Slice, which can cut a pair in half.
std::string JS_UTF16ToUTF8(const uint16_t* units, int32_t count)
{
    std::string out;
    char buffer[4];
    for (int32_t i = 0; i < count; ++i) {
        uint32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate takes its successor: a low one completes the
            // pair, another high one starts over, anything else replaces it.
            while (i + 1 < count) {
                const uint32_t next = units[i + 1];
                ++i;
                if (next >= 0xDC00 && next <= 0xDFFF) {
                    // For D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (next - 0xDC00);
                    break;
                }
                // The loop goes on only while the new unit is itself a high surrogate, so D800
                // D83D DE00 yields the single code point 0x1F600.
                cp = next;
                if (next < 0xD800 || next > 0xDBFF) break;
            }
        }
        // A zero unit ends the text, because runner strings are zero-terminated: the units 0x41,
        // 0, 0x42 give "A".
        if (cp == 0) break;
        int n = 0;
        if (cp < 0x80) {
            buffer[n++] = static_cast<char>(cp);
        } else if (cp < 0x800) {
            buffer[n++] = static_cast<char>(0xC0 | (cp >> 6));
            buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            buffer[n++] = static_cast<char>(0xE0 | (cp >> 12));
            buffer[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            buffer[n++] = static_cast<char>(0xF0 | (cp >> 18));
            buffer[n++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            buffer[n++] = static_cast<char>(0x80 | (cp & 0x3F));
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Start is clamped first and count then against what is left after it, so any pair of arguments is
// in range. Slice relies on this when its end lies before its start: the negative count becomes 0
// and the result is empty.
void JS_UTF16ToString(const C_UTF16String& record, int32_t start, int32_t count, RValue* result)
{
    start = std::clamp(start, 0, record.Length());
    count = std::clamp(count, 0, record.Length() - start);
    RValue_SetString(result, JS_UTF16ToUTF8(record.Data() + start, count).c_str());
}

// Truncates toward zero and keeps the infinities, which callers must clamp or range-check before
// casting to an integer. NaN and values that do not convert to a number read as 0.
double JS_ToInteger(const RValue* v)
{
    RValue n = RValue_MakeReal(0);
    if (JS_ToNumber(&n, v) != JS_OK || RValue_Kind(n) != KIND_NUMBER) return 0;
    const double x = n.val;
    if (std::isnan(x)) return 0;
    if (x == 0 || std::isinf(x)) return x;
    // Negative values are floored by magnitude, so -2.7 becomes -2 and not -3.
    return x < 0 ? -std::floor(-x) : std::floor(x);
}

// Truncates toward zero and keeps the low 16 bits: 65601 gives 65, and -1 gives 65535.
double JS_ToUint16(const RValue* v)
{
    RValue n = RValue_MakeReal(0);
    if (JS_ToNumber(&n, v) != JS_OK || RValue_Kind(n) != KIND_NUMBER) return 0;
    const double x = n.val;
    // From 2^63 on, the cast to int64_t below would be undefined, so such magnitudes read as 0, as
    // NaN and the infinities do.
    if (x == 0 || !std::isfinite(x) || std::fabs(x) >= 9.2233720368547758e18) return 0;
    return static_cast<double>(static_cast<uint16_t>(static_cast<int64_t>(x)));
}

namespace {

// Not owned here: the object belongs to the object table, and JS_StringRoots reports it to the
// collector. Read it through JS_StringPrototype, which checks that it is still in the table.
ZBObjectBase* g_stringPrototype = nullptr;

// Key of the hidden property through which a String object owns its UTF-16 record.
constexpr const char* kUTF16Property = "[[PrimitiveValue_UTF16]]";

// A position clamped into lo ... hi (infinities included).
int32_t Clamp(double d, int32_t lo, int32_t hi)
{
    // Written as a negated comparison so that NaN also ends up at lo. The cast below then sees
    // only values inside the range.
    if (!(d > lo)) return lo;
    if (d > hi) return hi;
    return static_cast<int32_t>(d);
}

// S: ToString of the receiver; false after throwing (or with an exception
// propagating).
bool ThisText(CInstance* self, std::string* text)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (o == nullptr) {
        JS_ThrowTypeError("NoMessage");
        return false;
    }
    const RValue v = JS_ObjectValue(o);
    const int status = JS_TextOf(&v, text);
    // Only a plain failure throws here. With JS_PROPAGATE an exception is already pending and must
    // not be replaced, so callers just return on false in both cases.
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return status == JS_OK;
}

// Same contract as ThisText, for argument i: on false an exception is pending and the caller
// returns without writing a result.
bool StringArgText(int argc, RValue* args, int i, std::string* text)
{
    const int status = JS_TextOf(JS_Arg(argc, args, i), text);
    if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
    return status == JS_OK;
}

const C_UTF16String* RecordOf(ZBObjectBase* o)
{
    const RValue* v = o != nullptr ? o->FindProperty(kUTF16Property) : nullptr;
    if (v == nullptr || RValue_Kind(*v) != KIND_PTR || v->ptr == nullptr) return nullptr;
    // The pointer was stored as an OwnedPtrObject*, so it is cast back to exactly that type before
    // being narrowed; going straight to the derived class could give a wrong address. The record
    // stays owned by the object and must not be deleted by the caller.
    return static_cast<const C_UTF16String*>(static_cast<OwnedPtrObject*>(v->ptr));
}

// Declared early because StringDeleteHook compares an object's hook with this address.
void StringGetOwnPropertyHook(ZBObjectBase* object, RValue* out, const char* name);

// Serves both toString and valueOf. Unlike the other methods it does not convert its receiver:
// anything but a String object is a TypeError.
void StringToString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!JS_HasClass(o, "String")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    const RValue* v = JS_PrimitiveValue(o);
    RValue copy = RValue_MakeKind(KIND_UNDEFINED);
    if (v != nullptr) RValue_Copy(&copy, v);
    RValue_Release(&result);
    result = copy;
    if (RValue_Kind(result) != KIND_STRING) RValue_SetString(&result, "");
    // The value came out of a property cell, so its flags are cleared to keep property attributes
    // off the returned value.
    result.flags = 0;
}

void CharAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    const C_UTF16String record(s.c_str());
    const double pos = JS_ToInteger(JS_Arg(argc, args, 0));
    // Compared as doubles before the cast, which also turns the infinities away.
    if (pos < 0 || pos >= record.Length()) {
        JS_SetResultString(result, "");
        return;
    }
    JS_UTF16ToString(record, static_cast<int32_t>(pos), 1, &result);
}

void CharCodeAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    const double pos = JS_ToInteger(JS_Arg(argc, args, 0));
    // JS_StringCodeUnitAt takes a script value, so the text is wrapped in a temporary that is
    // released after the read.
    RValue text = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&text, s.c_str());
    // Past the end the unit reads as 0.
    const bool inside = pos >= 0 && pos < 2147483648.0;
    JS_SetResultNumber(result, inside ? JS_StringCodeUnitAt(&text, static_cast<int32_t>(pos)) : 0);
    RValue_Release(&text);
}

void Concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    for (int i = 0; i < argc; ++i) {
        std::string piece;
        // The result is written only after every argument has converted, so a throwing argument
        // leaves it untouched.
        if (!StringArgText(argc, args, i, &piece)) return;
        s += piece;
    }
    JS_SetResultString(result, s.c_str());
}

void IndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    std::string search;
    // The receiver is converted before the argument, and the argument not at all if the receiver
    // fails. Script code run by the conversions can observe this order.
    if (!ThisText(self, &s) || !StringArgText(argc, args, 0, &search)) return;
    const C_UTF16String subject(s.c_str());
    const C_UTF16String pattern(search.c_str());
    const int32_t start = argc >= 2 ? Clamp(JS_ToInteger(&args[1]), 0, subject.Length()) : 0;
    // An empty pattern is found at the clamped start, so "abc" searched for "" from 9 answers 3.
    JS_SetResultNumber(result, pattern.Length() == 0 ? start : subject.IndexOf(pattern, start));
}

void LastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    std::string search;
    if (!ThisText(self, &s) || !StringArgText(argc, args, 0, &search)) return;
    const C_UTF16String subject(s.c_str());
    const C_UTF16String pattern(search.c_str());
    const double pos = argc >= 2 ? JS_ToInteger(&args[1]) : subject.Length();
    // k is the highest index at which a match may begin, so the scan below covers k plus the
    // pattern's length. In "abcabc", "abc" from 4 gives k = min(4, 3) = 3 and finds 3; from 2 it
    // scans five units and finds 0. A pattern longer than the subject makes k negative and nothing
    // is found, unless the position was negative; then k is 0 and the scan fails by itself.
    int32_t k = pos < 0 ? 0 : static_cast<int32_t>(std::min<double>(pos, subject.Length() - pattern.Length()));
    int32_t found = -1;
    if (pattern.Length() == 0) {
        found = k >= 0 ? k : -1;
    } else if (k >= 0) {
        // The last occurrence at or before k, found by scanning forward.
        EachOccurrence(subject.Data(), std::min(subject.Length(), k + pattern.Length()), pattern.Data(),
                       pattern.Length(), 0, [&found](int32_t at) {
                           found = at;
                           return true;
                       });
    }
    JS_SetResultNumber(result, found);
}

void LocaleCompare(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    std::string that;
    if (!ThisText(self, &s) || !StringArgText(argc, args, 0, &that)) return;
    // A plain byte comparison without regard to locale: "Z" sorts before "a". The sign is reduced
    // to -1, 0 or 1, since strcmp promises no particular magnitude.
    const int c = std::strcmp(s.c_str(), that.c_str());
    JS_SetResultNumber(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void Slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    const C_UTF16String record(s.c_str());
    const int32_t n = record.Length();
    // Negative positions count from the end: with n = 5, -2 becomes 3 and -9 becomes 0. The
    // infinities go through the same clamp.
    const auto position = [&](double v) { return v < 0 ? Clamp(n + v, 0, n) : Clamp(v, 0, n); };
    const int32_t start = position(JS_ToInteger(JS_Arg(argc, args, 0)));
    const RValue* endArg = JS_Arg(argc, args, 1);
    const int32_t end = RValue_Kind(*endArg) == KIND_UNDEFINED ? n : position(JS_ToInteger(endArg));
    // An end before the start gives a negative count, which JS_UTF16ToString turns into an empty
    // string.
    JS_UTF16ToString(record, start, end - start, &result);
}

void Substring(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    const C_UTF16String record(s.c_str());
    const int32_t n = record.Length();
    int32_t start = Clamp(JS_ToInteger(JS_Arg(argc, args, 0)), 0, n);
    const RValue* endArg = JS_Arg(argc, args, 1);
    int32_t end = RValue_Kind(*endArg) == KIND_UNDEFINED ? n : Clamp(JS_ToInteger(endArg), 0, n);
    // Where Slice answers an empty string, the bounds are exchanged here: "hello" with 3 and 1
    // gives units 1 and 2, "el". Negative positions have already become 0.
    if (start > end) std::swap(start, end);
    JS_UTF16ToString(record, start, end - start, &result);
}

// Maps one code point at a time into UTF-16 units and encodes them once at the end, so the byte
// length may change where the two cases differ in encoded size.
void ChangeCase(RValue& result, CInstance* self, bool upper)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    std::vector<uint16_t> units;
    size_t cursor = 0;
    for (uint32_t cp; (cp = JS_NextCodePoint(s.c_str(), s.size(), &cursor)) != 0;) {
        // The case routines take 16-bit values, so code points above 0xFFFF pass through
        // unchanged.
        if (cp <= 0xFFFF) cp = upper ? UTF8_ToUpper(static_cast<uint16_t>(cp)) : UTF8_ToLower(static_cast<uint16_t>(cp));
        if (cp > 0xFFFF) {
            const uint32_t v = cp - 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 | ((v >> 10) & 0x3FF)));
            units.push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    JS_SetResultString(result, JS_UTF16ToUTF8(units.data(), static_cast<int32_t>(units.size())).c_str());
}

void ToLowerCase(RValue& result, CInstance* self, CInstance*, int, RValue*) { ChangeCase(result, self, false); }
void ToUpperCase(RValue& result, CInstance* self, CInstance*, int, RValue*) { ChangeCase(result, self, true); }

bool IsTrimSpace(uint32_t cp)
{
    return cp == 0x09 || cp == 0x0A || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 || cp == 0x2028 || cp == 0x2029;
}

void Trim(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    // One forward pass over whole characters: begin is the byte offset of the first one kept, end
    // the offset just past the last one seen so far. For "  a b " they finish at 2 and 5, so inner
    // spaces stay.
    size_t cursor = 0;
    size_t begin = std::string::npos;
    size_t end = 0;
    for (;;) {
        const size_t at = cursor;
        const uint32_t cp = JS_NextCodePoint(s.c_str(), s.size(), &cursor);
        if (cp == 0) break;
        if (!IsTrimSpace(cp)) {
            if (begin == std::string::npos) begin = at;
            end = cursor;
        }
    }
    // begin is still npos when the text is empty or all spaces. The temporary made by substr lives
    // until the call ends, so its c_str pointer stays valid for it.
    JS_SetResultString(result, begin == std::string::npos ? "" : s.substr(begin, end - begin).c_str());
}

void Replace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    const RValue* pattern = JS_Arg(argc, args, 0);
    const RValue* replacement = JS_Arg(argc, args, 1);
    RValue subject = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&subject, s.c_str());
    // Patterns of class RegExp are handled as a whole elsewhere; what follows replaces the first
    // occurrence of a plain text only.
    if (JS_ValueHasClass(pattern, "RegExp")) {
        JS_RegExpReplace(result, pattern->pObj, &subject, replacement);
        RValue_Release(&subject);
        return;
    }
    std::string p;
    if (!StringArgText(argc, args, 0, &p)) {
        RValue_Release(&subject);
        return;
    }
    const char* found = s.empty() ? nullptr : UTF8_Find(s.c_str(), p.c_str());
    if (found == nullptr) {
        // Ownership of subject moves into the result, so it is not released here. The replacement
        // is neither converted nor called when nothing matched.
        RValue_Release(&result);
        result = subject;
        return;
    }
    const size_t k = static_cast<size_t>(found - s.c_str());
    // The match spans the subject's characters the pattern's compared
    // equal to, which is fewer bytes than the pattern when its last
    // character is cut off.
    const size_t end = static_cast<size_t>(UTF8_CharPointer(found, UTF8_Length(p.c_str())) - s.c_str());
    const std::string before = s.substr(0, k);
    const std::string after = s.substr(end);
    if (JS_IsCallable(replacement)) {
        // The callback gets the matched text, its byte offset and the subject. The subject is a
        // shallow copy in the array, so it is released once through its own variable and not
        // through callArgs.
        RValue callArgs[3] = {RValue_MakeKind(KIND_UNDEFINED), RValue_MakeReal(static_cast<double>(k)), subject};
        RValue_CreateString(&callArgs[0], p.c_str());
        RValue r = RValue_MakeKind(KIND_UNDEFINED);
        const int status = JS_CallIfCallable(JS_GlobalScope, &r, replacement, 3, callArgs);
        RValue_Release(&callArgs[0]);
        RValue_Release(&subject);
        if (status == JS_PROPAGATE) {
            RValue_Release(&r);
            return;
        }
        CTextBuilder text;
        text.Append(before.c_str());
        text.AppendValue(&r);
        text.Append(after.c_str());
        RValue_Release(&r);
        JS_SetResultString(result, text.Text());
        return;
    }
    // before, after and p are separate copies, so the subject is no longer needed from here on.
    RValue_Release(&subject);
    std::string r;
    if (!StringArgText(argc, args, 1, &r)) return;
    JS_TextBuffer out;
    out.Append(before.c_str());
    // Expands the dollar sequences of the replacement. "abc" with "b" replaced by "[$&$$]" gives
    // "a[b$]c". A dollar sign that ends the text stands for itself.
    for (size_t i = 0; i < r.size(); ++i) {
        if (r[i] != '$' || i + 1 >= r.size()) {
            out.AppendChar(r[i]);
            continue;
        }
        const char c = r[++i];
        switch (c) {
        case '$': out.AppendChar('$'); break;
        case '&': out.Append(p.c_str()); break;
        case '`': out.Append(before.c_str()); break;
        case '\'': out.Append(after.c_str()); break;
        // A plain text pattern has no captures, so sequences such as $1 are copied as they stand.
        default:
            out.AppendChar('$');
            out.AppendChar(c);
            break;
        }
    }
    out.Append(after.c_str());
    JS_SetResultString(result, out.Text());
}

void AppendPiece(ZBObjectBase* array, const std::string& piece)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&v, piece.c_str());
    char name[16];
    // The next free index is the current length, passed as digits because JS_ArrayPutElement tells
    // elements from other properties by the name.
    std::snprintf(name, sizeof name, "%u", JS_ArrayLength(array));
    JS_ArrayPutElement(array, &v, name);
    RValue_Release(&v);
}

void Split(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    if (!ThisText(self, &s)) return;
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* a = JS_CreateArray(&out, 0);
    RValue_Release(&result);
    // The array becomes the result before the limit and separator are converted, so an early
    // return leaves an array there, possibly empty.
    result = out;
    GCContextScope context(a);
    int32_t limit = -1;
    if (argc >= 2 && RValue_Kind(args[1]) != KIND_UNDEFINED) {
        RValue n = RValue_MakeReal(0);
        if (JS_ToUint32(&n, &args[1]) != JS_OK) return;
        // The limit is kept as a signed value: 4294967295 becomes -1, the same as no limit given,
        // and the length checks below then do not stop the split.
        limit = static_cast<int32_t>(static_cast<uint32_t>(n.val));
    }
    const RValue* separator = JS_Arg(argc, args, 0);
    if (argc < 1 || RValue_Kind(*separator) == KIND_UNDEFINED) {
        AppendPiece(a, s);
        return;
    }
    const bool isRegExp = JS_ValueHasClass(separator, "RegExp");
    std::string r;
    if (!isRegExp && !StringArgText(argc, args, 0, &r)) return;
    // Tested only after the separator has been converted, so a conversion that throws does so even
    // with a limit of 0.
    if (limit == 0) return;
    if (isRegExp) {
        JS_RegExpSplit(a, separator->pObj, s, limit);
        return;
    }
    const int32_t size = static_cast<int32_t>(s.size());
    // An empty text split by "," gives one empty piece, and split by an empty separator gives
    // none.
    if (size == 0) {
        if (!r.empty()) AppendPiece(a, s);
        return;
    }
    // Pieces end where the separator's bytes occur, left to right without
    // overlaps; an empty separator splits after every byte.
    const size_t length = r.size();
    size_t p = 0;
    if (length == 0) {
        // Stops one byte early, because the append at the end adds the last piece: "abc" adds "a"
        // and "b" here and "c" there.
        for (; p + 1 < s.size(); ++p) {
            AppendPiece(a, s.substr(p, 1));
            // Returning as soon as the limit is reached also skips the final append, which would
            // otherwise add one piece too many.
            if (static_cast<int32_t>(JS_ArrayLength(a)) == limit) return;
        }
    } else {
        // memmem is linear in the lengths (a two-way search for long separators).
        for (const void* found; (found = memmem(s.data() + p, s.size() - p, r.data(), length)) != nullptr;) {
            const size_t q = static_cast<size_t>(static_cast<const char*>(found) - s.data());
            AppendPiece(a, s.substr(p, q - p));
            if (static_cast<int32_t>(JS_ArrayLength(a)) == limit) return;
            // Continues after the separator, so neighbouring separators give empty pieces: "a,,b"
            // splits into "a", "" and "b".
            p = q + length;
        }
    }
    // p may equal the size when the text ends in a separator; substr allows that and yields a last
    // empty piece.
    AppendPiece(a, s.substr(p));
}

// String called as a function: it answers a primitive string, while StringConstruct makes an
// object. An absent or unset argument gives the empty string.
void StringCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || RValue_Kind(args[0]) == KIND_UNSET) {
        JS_SetResultString(result, "");
        return;
    }
    RValue s = RValue_MakeKind(KIND_UNSET);
    const int status = JS_ToString(&s, &args[0]);
    if (status != JS_OK) {
        RValue_Release(&s);
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue_Release(&result);
    // The converted string moves into the result, so s is not released on this path.
    result = s;
}

// The null self and other are harmless, as JS_NewStringObject does not use either.
void StringConstruct(RValue& result, CScriptRef*, int argc, RValue* args) { JS_NewStringObject(result, nullptr, nullptr, argc, args); }

void FromCharCode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::vector<uint16_t> units;
    // All units are gathered before encoding, so that a surrogate pair given as two arguments
    // joins: 0xD83D and 0xDE00 give the one character 0x1F600.
    for (int i = 0; i < argc; ++i) units.push_back(static_cast<uint16_t>(JS_ToUint16(&args[i])));
    JS_SetResultString(result, JS_UTF16ToUTF8(units.data(), static_cast<int32_t>(units.size())).c_str());
}

// The code-unit index a property name stands for when it is one of the
// object's index names (decimal, no leading zero, below the length), else -1.
int32_t IndexNamed(const char* name, int32_t length)
{
    uint32_t index = 0;
    // For a length of 3, "0" and "2" are index names, while "02", "3" and the empty name are not.
    if (!JS_IsNumericName(name, false, &index) || (name[0] == '0' && name[1] != '\0')) return -1;
    return index < static_cast<uint32_t>(length) ? static_cast<int32_t>(index) : -1;
}

// The object's own cell of a name, never made by the look-up.
RValue* OwnCell(ZBObjectBase* object, const char* name)
{
    // Looks only in the object's own map, neither at its prototype nor through its hooks, so null
    // also means that an index is still a mere placeholder.
    if (object->m_variables == nullptr) return nullptr;
    const int slot = Code_Variable_Lookup(object, name);
    RValue** cell = slot >= 0 ? object->m_variables->FindValue(slot) : nullptr;
    return cell != nullptr ? *cell : nullptr;
}

// An index placeholder that was never given a cell is deleted by giving it
// an unset one, as deleting a placeholder's cell leaves it unset: the name
// then leaves the enumeration.
void StringDeleteHook(ZBObjectBase* object, RValue* out, const char* name, bool strict)
{
    // The hook's address identifies a String object; if the look-up hook has been replaced, the
    // default deletion applies.
    const C_UTF16String* record = object->m_ownPropertyHook == StringGetOwnPropertyHook ? RecordOf(object) : nullptr;
    if (record != nullptr && name != nullptr && IndexNamed(name, record->Length()) >= 0 && OwnCell(object, name) == nullptr) {
        RValue_Release(out);
        *out = RValue_MakeReal(1.0, KIND_BOOL);
        // From now on OwnCell finds a cell for this name, so deleting it again takes the default
        // path.
        if (RValue* cell = object->GetOrAddProperty(name)) *cell = RValue_MakeKind(KIND_UNSET);
        return;
    }
    JS_DeleteHook(object, out, name, strict);
}

void StringGetOwnPropertyHook(ZBObjectBase* object, RValue* out, const char* name)
{
    // Real cells come first. That covers ordinary properties and the indices already read once,
    // whose strings were stored by an earlier call.
    JS_GetOwnPropertyHook(object, out, name);
    const uint32_t k = RValue_Kind(*out);
    if (k != KIND_UNSET && k != KIND_UNDEFINED) return;
    // An index: its decimal text gives the name back.
    RValue text = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&text, name != nullptr ? name : "");
    // The name is converted to an integer and back, and counts as an index only if the text is
    // unchanged. "01" and "1.5" both convert to 1, whose text "1" differs from them, so they
    // answer unset.
    const double d = JS_ToInteger(&text);
    RValue_Release(&text);
    const int32_t index = std::fabs(d) < 2147483648.0 ? static_cast<int32_t>(d) : INT32_MIN;
    char decimal[32];
    std::snprintf(decimal, sizeof decimal, "%lld", std::llabs(static_cast<long long>(index)));
    if (name == nullptr || std::strcmp(decimal, name) != 0) {
        *out = RValue_MakeKind(KIND_UNSET);
        return;
    }
    // An index past the end answers undefined, whereas a name that is no index answers unset.
    const C_UTF16String* record = RecordOf(object);
    if (record != nullptr && index < record->Length()) {
        // The one-unit string is kept in the index's cell (enumerable only),
        // so that the object owns it and the look-up hands out a shallow copy.
        RValue piece = RValue_MakeKind(KIND_UNDEFINED);
        JS_UTF16ToString(*record, index, 1, &piece);
        object->SetValueProperty(name, &piece, FLAG_ENUMERABLE);
        RValue_Release(&piece);
        // Read back through the default hook, so that out refers to the string the object now owns
        // and not to the released temporary.
        JS_GetOwnPropertyHook(object, out, name);
        return;
    }
    *out = RValue_MakeKind(KIND_UNDEFINED);
}

}  // namespace

// For code that walks properties: the number of index names to show, or -1 when the object is not
// a String object with its own look-up hook and record.
int32_t JS_StringIndexCount(ZBObjectBase* object)
{
    if (object == nullptr || object->m_ownPropertyHook != StringGetOwnPropertyHook) return -1;
    const C_UTF16String* record = RecordOf(object);
    return record != nullptr ? record->Length() : -1;
}

bool JS_StringIndexName(const char* name, int32_t count) { return IndexNamed(name, count) >= 0; }

// Lets code outside this file tell an index with a cell of its own from a placeholder.
RValue* JS_StringOwnCell(ZBObjectBase* object, const char* name) { return OwnCell(object, name); }

// A negative table index means the object is no longer in the object table, and the stale pointer
// is then answered as null.
ZBObjectBase* JS_StringPrototype() { return g_stringPrototype != nullptr && g_stringPrototype->m_tableIndex >= 0 ? g_stringPrototype : nullptr; }

// The pointer is pushed as it stands, so the entry is null until JS_InitStringObject has run.
void JS_StringRoots(std::vector<ZBObjectBase*>& roots) { roots.push_back(g_stringPrototype); }
// Only forgets the pointer; the object itself is left to the object table.
void JS_ResetStringObjects() { g_stringPrototype = nullptr; }

void JS_NewStringObject(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    std::string text;
    if (argc >= 1) {
        RValue s = RValue_MakeKind(KIND_UNSET);
        // The argument is converted before the object is made, so a failure leaves neither a
        // half-built object nor a changed result.
        const int status = JS_ToString(&s, &args[0]);
        if (status != JS_OK) {
            RValue_Release(&s);
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
        text = RValue_GetString(&s) != nullptr ? RValue_GetString(&s) : "";
        RValue_Release(&s);
    }
    ZBObjectBase* o = JS_NewStandardObject(&result);
    GCContextScope context(o);
    o->m_className = "String";
    // Without a live String prototype the object keeps the one JS_NewStandardObject gave it.
    if (JS_StringPrototype() != nullptr) o->m_prototype = JS_StringPrototype();
    // This assignment is what makes the object a String object for StringDeleteHook and
    // JS_StringIndexCount.
    o->m_ownPropertyHook = StringGetOwnPropertyHook;
    JS_DefineString(o, "[[PrimitiveValue]]", text.c_str(), 0);
    auto* record = new C_UTF16String(text.c_str());
    // Read while the record is still held here; the next line hands its ownership to the object.
    const int32_t length = record->Length();
    o->SetPtrProperty(kUTF16Property, static_cast<OwnedPtrObject*>(record), FLAG_OWNED_PTR);
    // The index placeholders (undefined, enumerable, configurable, writable)
    // are not made: the property walk shows each index that has no cell of
    // its own as one, and the hook serves its value. A cell per code unit
    // made every method call on a long text cost its length in properties.
    o->m_deleteHook = StringDeleteHook;
    // A fixed number counted in UTF-16 units: a text of one two-byte and one four-byte character
    // has length 1 + 2 = 3. Attributes 0 make it neither writable, enumerable nor configurable.
    JS_DefineNumber(o, "length", length, 0);
}

void JS_InitStringObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    p->m_className = "[[String]]";
    g_stringPrototype = p;
    // The last column is the argument count each function object is made with, not a check: the
    // bodies cope with fewer arguments by themselves.
    static const struct {
        const char* name;
        JSNativeCallback body;
        int length;
    } kMethods[] = {
        {"toString", StringToString, 0}, {"valueOf", StringToString, 0}, {"charAt", CharAt, 1},
        {"charCodeAt", CharCodeAt, 1}, {"concat", Concat, 1}, {"indexOf", IndexOf, 1},
        {"lastIndexOf", LastIndexOf, 1}, {"localeCompare", LocaleCompare, 1}, {"match", JS_StringMatch, 1},
        {"replace", Replace, 2}, {"search", JS_StringSearch, 1}, {"slice", Slice, 2}, {"split", Split, 2},
        {"substring", Substring, 2}, {"toLowerCase", ToLowerCase, 0}, {"toLocaleLowerCase", JS_Unimplemented, 0},
        {"toUpperCase", ToUpperCase, 0}, {"toLocaleUpperCase", JS_Unimplemented, 0}, {"trim", Trim, 0},
    };
    for (const auto& m : kMethods) JS_DefineMethod(p, m.name, m.body, m.length);
    JS_DefineNumber(p, "length", 0, 0);
    JS_DefineString(p, "[[PrimitiveValue]]", "", 0);
    // Made as not constructible; the construct routine is installed separately below, so that a
    // call and a new expression run different bodies.
    CScriptRef* c = JS_NewNativeFunction(StringCall, 1, false);
    JS_DefineMethod(c, "fromCharCode", FromCharCode, 1, 0);
    JS_SetNativeConstruct(c, StringConstruct);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    // Internal slot 0 holds a function's prototype object. With the constructor property set
    // above, the two objects refer to each other.
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, 0);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "String", JS_ObjectValue(c), 0);
}
