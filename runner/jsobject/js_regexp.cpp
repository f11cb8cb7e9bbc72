// RegExp objects and the pattern paths of the String methods. Patterns are
// compiled and run by PCRE2's 8-bit library without UTF mode: patterns and
// subjects are byte strings, positions are byte offsets, "." matches one
// byte and caseless matching folds ASCII letters only.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/jsobject/js_string.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/text_builder.h"

namespace {

// Set by JS_InitRegExpObject and reported to the collector through JS_RegExpRoots. Users also test
// m_tableIndex, so a pointer whose object has no table index counts as no prototype.
ZBObjectBase* g_regexpPrototype = nullptr;

constexpr const char* kPatternProperty = "[[RegExpPattern]]";
// Pairs a match reports: 100 vector entries give 33, 30 give 10.
constexpr uint32_t kPairs = 33;
// Enough for test and search, which need only pair 0, the whole match. A pattern with more groups
// still matches; PCRE2 then returns 0 and fills just the pairs that fit.
constexpr uint32_t kShortPairs = 10;
constexpr int kMaxRecords = 100;

// The compiled pattern, owned by its RegExp object and freed with it.
struct CompiledPattern : OwnedPtrObject {
    // Stays null until Construct hands over a compiled pattern; pcre2_code_free accepts null.
    pcre2_code* code = nullptr;
    ~CompiledPattern() override { pcre2_code_free(code); }
};

// Owns one PCRE2 match block for the length of a call. Copying is deleted because two owners would
// free the same block. The vector lies inside the block, so each new match overwrites the offsets
// of the one before.
struct MatchData {
    explicit MatchData(uint32_t pairs) : data(pcre2_match_data_create(pairs, nullptr)) {}
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    PCRE2_SIZE* Vector() const { return pcre2_get_ovector_pointer(data); }
    pcre2_match_data* data;
};

// Null when the object carries no compiled pattern, as with the RegExp prototype itself, which has
// the class name but never went through Construct. Exec turns that null into PCRE2_ERROR_NULL, so
// callers need no check of their own.
pcre2_code* PatternOf(ZBObjectBase* regexp)
{
    const RValue* v = regexp != nullptr ? regexp->FindProperty(kPatternProperty) : nullptr;
    if (v == nullptr || RValue_Kind(*v) != KIND_PTR || v->ptr == nullptr) return nullptr;
    // The pointer was stored as an OwnedPtrObject*, so it is cast back to that type first and only
    // then to the derived one.
    return static_cast<CompiledPattern*>(static_cast<OwnedPtrObject*>(v->ptr))->code;
}

bool BoolProperty(ZBObjectBase* o, const char* name)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(o, &v, name);
    // An unset value counts as false and is not passed to the conversion. The value read is owned
    // here, hence the release.
    const bool b = RValue_Kind(v) != KIND_UNSET && JS_ToBoolean(&v);
    RValue_Release(&v);
    return b;
}

void SetLastIndex(ZBObjectBase* regexp, double value, bool throwFlag)
{
    RValue v = RValue_MakeReal(value);
    JS_PutProperty(regexp, &v, "lastIndex", throwFlag);
}

int32_t LastIndex(ZBObjectBase* regexp)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(regexp, &v, "lastIndex");
    const int32_t n = RValue_Kind(v) == KIND_UNSET ? 0 : Code_GetArgInt32(&v, 0);
    RValue_Release(&v);
    return n;
}

// One match attempt from start: the pair count (>= 0) or a PCRE2 code.
int Exec(pcre2_code* code, const std::string& subject, int32_t start, MatchData& match)
{
    // The whole subject is passed along with the offset, not a cut-off tail, so look-behind and
    // "^" still see the text before start, and reported offsets count from the beginning of the
    // subject.
    if (code == nullptr) return PCRE2_ERROR_NULL;
    return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), static_cast<PCRE2_SIZE>(start), 0,
                       match.data, nullptr);
}

// Writes to the debug console only and raises no script exception, so the script sees a failed
// match as no match. Codes without a case print the caller's text.
void ReportError(int rc, const char* otherText)
{
    const char* text = otherText;
    switch (rc) {
    case PCRE2_ERROR_NULL: text = "PCRE_ERROR_NULL error\n"; break;
    case PCRE2_ERROR_BADOPTION: text = "PCRE_ERROR_BADOPTION error\n"; break;
    case PCRE2_ERROR_BADMAGIC: text = "PCRE_ERROR_BADMAGIC error\n"; break;
    case PCRE2_ERROR_NOMEMORY: text = "PCRE_ERROR_NOMEMORY error\n"; break;
    default: break;
    }
    DebugConsole->Output("%s", text);
}

// The search loop: the end of the first match at or after start (setting
// "lastIndex" when setLastIndex), or -1. A pattern error ends the search as
// no match. One unanchored match call covers every later start.
int32_t Search(ZBObjectBase* regexp, const std::string& subject, int32_t start, MatchData& match, int* pairs,
               bool setLastIndex, const char* otherError)
{
    const auto length = static_cast<int32_t>(subject.size());
    // A start equal to the length is allowed because an empty match can still succeed there. A
    // negative or larger start skips PCRE2 and ends as no match, which is what stops the global
    // loops once they step past the end.
    if (start >= 0 && start <= length) {
        const int rc = Exec(PatternOf(regexp), subject, start, match);
        if (rc >= 0) {
            const auto end = static_cast<int32_t>(match.Vector()[1]);
            if (setLastIndex) SetLastIndex(regexp, end, true);
            *pairs = rc == 0 ? static_cast<int>(pcre2_get_ovector_count(match.data)) : rc;
            // An empty match at the beginning returns 0, so callers must test for a negative
            // result, not for zero. The start of the match is read from the vector.
            return end;
        }
        if (rc != PCRE2_ERROR_NOMATCH) ReportError(rc, otherError);
    }
    if (setLastIndex) SetLastIndex(regexp, 0, false);
    return -1;
}

std::string Substring(const std::string& subject, const MatchData& match, int pair)
{
    const PCRE2_SIZE* v = match.Vector();
    const PCRE2_SIZE s = v[2 * pair];
    const PCRE2_SIZE e = v[2 * pair + 1];
    // A group that took no part in the match has both offsets unset and gives empty text. The pair
    // number must be below the vector's pair count, as it is not checked here.
    if (s == PCRE2_UNSET || e == PCRE2_UNSET || e < s) return {};
    return subject.substr(s, e - s);
}

// ---- construction ----

void Construct(RValue& result, int argc, RValue* args)
{
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* o = JS_NewStandardObject(&out);
    o->m_className = "RegExp";
    // Without a usable RegExp prototype the object keeps Object.prototype from
    // JS_NewStandardObject, and so lacks exec and test.
    if (ZBObjectBase* p = g_regexpPrototype; p != nullptr && p->m_tableIndex >= 0) o->m_prototype = p;
    // The new object is not yet held by result, while the property reads and text conversions
    // below can run script code.
    GCContextScope context(o);
    const RValue* pattern = JS_Arg(argc, args, 0);
    const RValue* flags = JS_Arg(argc, args, 1);
    std::string source;
    std::string flagText;
    // A RegExp argument is rebuilt from its properties and compiled again, so the two objects
    // never share a compiled pattern. For example, /a/ with the global and ignoreCase flags gives
    // source "a" and flagText "gi".
    if (JS_ValueHasClass(pattern, "RegExp")) {
        if (RValue_Kind(*flags) != KIND_UNDEFINED) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return;
        }
        RValue s = RValue_MakeKind(KIND_UNDEFINED);
        JS_GetProperty(pattern->pObj, &s, "source");
        JS_TextOf(&s, &source);
        RValue_Release(&s);
        if (BoolProperty(pattern->pObj, "global")) flagText += 'g';
        if (BoolProperty(pattern->pObj, "ignoreCase")) flagText += 'i';
        if (BoolProperty(pattern->pObj, "multiline")) flagText += 'm';
    } else {
        // An undefined pattern leaves the source empty, which matches the empty string at any
        // position. Only JS_FAILED raises the TypeError here; any other status but JS_OK returns
        // without adding an exception.
        if (RValue_Kind(*pattern) != KIND_UNDEFINED) {
            const int status = JS_TextOf(pattern, &source);
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
            if (status != JS_OK) return;
        }
        if (RValue_Kind(*flags) != KIND_UNDEFINED) {
            const int status = JS_TextOf(flags, &flagText);
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
            if (status != JS_OK) return;
        }
    }
    bool global = false;
    bool ignoreCase = false;
    bool multiline = false;
    bool malformed = false;
    for (const char c : flagText) {
        bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
        // An unknown letter and a repeated one are both malformed: in "gg" the second "g" finds
        // its flag already set.
        if (flag == nullptr || *flag) {
            malformed = true;
            break;
        }
        *flag = true;
    }
    // Raising the error does not leave the function. The pattern is still compiled and the object
    // still reaches result, so the compile error below is raised only when this one was not.
    if (malformed) JS_ThrowSyntaxError("malformed flags in RegExp");
    // The script dialect's escapes and empty classes, and unset back
    // references matching the empty string.
    uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    // The global flag has no compile option. It is only a property, which the match functions read
    // to choose where to start and whether to repeat.
    if (ignoreCase) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), options, &error, &offset, nullptr);
    RValue_Release(&result);
    // Ownership of the object moves from out to result, so out must not be released after this. It
    // happens before the compile check, so a caller can hold an object even though an exception
    // was raised.
    result = out;
    if (code == nullptr) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        if (!malformed) JS_ThrowSyntaxError(reinterpret_cast<const char*>(message));
        return;
    }
    auto* compiled = new CompiledPattern;
    compiled->code = code;
    // The flag hands the compiled pattern to the property, which frees it with the object; nothing
    // else may delete it.
    o->SetPtrProperty(kPatternProperty, static_cast<OwnedPtrObject*>(compiled), FLAG_OWNED_PTR);
    // Attributes of 0 make the source and flags read-only, matching the pattern compiled from
    // them. Only "lastIndex" is writable, since the search functions and scripts move it.
    JS_DefineString(o, "source", source.c_str(), 0);
    JS_DefineValue(o, "global", RValue_MakeReal(global ? 1 : 0, KIND_BOOL), 0);
    JS_DefineValue(o, "ignoreCase", RValue_MakeReal(ignoreCase ? 1 : 0, KIND_BOOL), 0);
    JS_DefineValue(o, "multiline", RValue_MakeReal(multiline ? 1 : 0, KIND_BOOL), 0);
    JS_DefineNumber(o, "lastIndex", 0, FLAG_WRITABLE);
}

// Construction and a plain call share one path, so calling RegExp without "new" also makes a new
// object, even from a RegExp argument.
void RegExpConstruct(RValue& result, CScriptRef*, int argc, RValue* args) { Construct(result, argc, args); }
void RegExpCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { Construct(result, argc, args); }

// The receiver of exec, test and toString; null after a TypeError.
ZBObjectBase* ThisRegExp(CInstance* self)
{
    ZBObjectBase* o = JS_Receiver(self);
    if (!JS_HasClass(o, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return nullptr;
    }
    return o;
}

// On false the caller returns and leaves its result untouched.
bool SubjectArgument(int argc, RValue* args, std::string* subject)
{
    const int status = JS_TextOf(JS_Arg(argc, args, 0), subject);
    if (status == JS_FAILED) JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
    return status == JS_OK;
}

void ExecOn(RValue& result, ZBObjectBase* r, const std::string& s)
{
    // Without the global flag "lastIndex" is ignored and the search begins at 0, though Search
    // still updates it afterwards. With the flag, repeated calls of /a/g on "banana" leave
    // "lastIndex" at 2, 4 and 6; the next call gives null and resets it to 0.
    const int32_t start = BoolProperty(r, "global") ? LastIndex(r) : 0;
    MatchData match(kPairs);
    int pairs = 0;
    const int32_t end = Search(r, s, start, match, &pairs, true, "unkown error\n");
    RValue_Release(&result);
    if (end < 0) {
        result = RValue_MakeKind(KIND_NULL);
        return;
    }
    uint32_t groups = 0;
    // The array is sized by the groups in the pattern, not by the pairs reported, since PCRE2
    // leaves out unmatched groups at the end. /(a)|(b)/ on "a" reports 2 pairs but has 2 groups,
    // so the result has length 3 and its last element is undefined.
    pcre2_pattern_info(PatternOf(r), PCRE2_INFO_CAPTURECOUNT, &groups);
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* a = JS_CreateArray(&out, static_cast<int>(groups + 1));
    result = out;
    GCContextScope context(a);
    JS_DefineNumber(a, "index", static_cast<double>(match.Vector()[0]), JS_ATTR_ALL);
    JS_DefineString(a, "input", s.c_str(), JS_ATTR_ALL);
    RValue length = RValue_MakeReal(groups + 1);
    JS_PutProperty(a, &length, "length", false);
    ZBObjectBase* elements = JS_ArrayElements(a);
    for (uint32_t j = 0; j <= groups; ++j) {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        if (static_cast<int>(j) < pairs) RValue_CreateString(&v, Substring(s, match, static_cast<int>(j)).c_str());
        // The store takes a copy, so the local string is released on each round.
        JS_ArrayStoreElement(elements, j, &v, JS_ATTR_ALL);
        RValue_Release(&v);
    }
}

void Exec(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* r = ThisRegExp(self);
    std::string s;
    if (r == nullptr || !SubjectArgument(argc, args, &s)) return;
    ExecOn(result, r, s);
}

void Test(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    ZBObjectBase* r = ThisRegExp(self);
    std::string s;
    if (r == nullptr || !SubjectArgument(argc, args, &s)) return;
    const int32_t start = BoolProperty(r, "global") ? LastIndex(r) : 0;
    MatchData match(kShortPairs);
    int pairs = 0;
    // A global pattern starts from "lastIndex" here too, but passing false leaves the property as
    // it was, unlike exec.
    JS_SetResultBool(result, Search(r, s, start, match, &pairs, false, "unkown error\n") >= 0);
}

void ToStringMethod(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    ZBObjectBase* r = ThisRegExp(self);
    if (r == nullptr) return;
    RValue source = RValue_MakeKind(KIND_UNDEFINED);
    JS_GetProperty(r, &source, "source");
    std::string text = "/";
    std::string s;
    if (RValue_Kind(source) != KIND_UNSET) JS_TextOf(&source, &s);
    RValue_Release(&source);
    text += s + "/";
    // Flags come out in the fixed order g, i, m whatever order they were given in: pattern "a"
    // with flags "mg" prints as "/a/gm".
    if (BoolProperty(r, "global")) text += 'g';
    if (BoolProperty(r, "ignoreCase")) text += 'i';
    if (BoolProperty(r, "multiline")) text += 'm';
    JS_SetResultString(result, text.c_str());
}

// The receiver's text and the pattern argument (made when it is none);
// false when either fails.
bool TextAndPattern(CInstance* self, int argc, RValue* args, std::string* s, RValue* holder, ZBObjectBase** r)
{
    ZBObjectBase* o = JS_Receiver(self);
    const RValue receiver = JS_ObjectValue(o);
    const int status = o != nullptr ? JS_TextOf(&receiver, s) : JS_FAILED;
    if (status != JS_OK) {
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return false;
    }
    // When the argument is already a RegExp, r borrows it and holder stays undefined. Otherwise
    // holder owns the new object and r points into it, so the caller must release holder on every
    // path, and only after its last use of r.
    const RValue* a = JS_Arg(argc, args, 0);
    if (JS_ValueHasClass(a, "RegExp")) {
        *r = a->pObj;
        return true;
    }
    RValue pattern = *a;
    Construct(*holder, 1, &pattern);
    // Checking for an object is not enough: a pattern that fails to compile leaves an object in
    // holder with the exception raised.
    if (!JS_IsObjectValue(holder) || JS_IsUnwinding()) return false;
    *r = holder->pObj;
    return true;
}

}  // namespace

void JS_StringSearch(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    RValue holder = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* r = nullptr;
    if (!TextAndPattern(self, argc, args, &s, &holder, &r)) {
        // The -1 is set only when no exception is under way.
        if (!JS_IsUnwinding()) JS_SetResultNumber(result, -1);
        RValue_Release(&holder);
        return;
    }
    MatchData match(kShortPairs);
    int pairs = 0;
    // The search begins at 0 and leaves "lastIndex" alone, whatever the global flag says. Search
    // returns the end of the match, so the start is taken from the vector: /n/ on "banana" ends at
    // 3 and the result is 2.
    const int32_t end = Search(r, s, 0, match, &pairs, false, "unknown error\n");
    JS_SetResultNumber(result, end < 0 ? -1 : static_cast<double>(match.Vector()[0]));
    RValue_Release(&holder);
}

void JS_StringMatch(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    std::string s;
    RValue holder = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* r = nullptr;
    if (!TextAndPattern(self, argc, args, &s, &holder, &r)) {
        RValue_Release(&holder);
        return;
    }
    GCContextScope keep(r);
    if (!BoolProperty(r, "global")) {
        ExecOn(result, r, s);
        RValue_Release(&holder);
        return;
    }
    // The loop below takes each start from "lastIndex", so a value left by an earlier exec would
    // skip the front of the text.
    SetLastIndex(r, 0, false);
    RValue out = RValue_MakeKind(KIND_UNDEFINED);
    ZBObjectBase* a = JS_CreateArray(&out, 0);
    uint32_t n = 0;
    int32_t previous = 0;
    for (;;) {
        RValue m = RValue_MakeKind(KIND_UNDEFINED);
        ExecOn(m, r, s);
        if (!JS_IsObjectValue(&m)) {
            RValue_Release(&m);
            break;
        }
        int32_t at = LastIndex(r);
        if (at == previous) {
            ++at;
            SetLastIndex(r, at, false);
        }
        RValue first = RValue_MakeKind(KIND_UNDEFINED);
        const RValue key = RValue_MakeReal(0);
        // Each round builds a full exec result, of which only element 0, the matched text, is
        // kept.
        JS_GetElement(&m, &key, &first);
        JS_ArrayStoreElement(JS_ArrayElements(a), n++, &first, JS_ATTR_ALL);
        RValue_Release(&first);
        RValue_Release(&m);
        previous = at;
    }
    RValue_Release(&result);
    // With no match the array is released and null returned; otherwise its ownership moves to
    // result.
    if (n == 0) {
        RValue_Release(&out);
        result = RValue_MakeKind(KIND_NULL);
    } else {
        result = out;
    }
    RValue_Release(&holder);
}

void JS_RegExpReplace(RValue& result, ZBObjectBase* r, const RValue* subject, const RValue* replacement)
{
    const char* text = RValue_GetString(subject);
    const std::string s = text != nullptr ? text : "";
    const bool callable = JS_IsCallable(replacement);
    // The converted text is thrown away. The conversion is tried here so that a replacement that
    // cannot become text fails before any search runs or "lastIndex" changes.
    if (!callable) {
        std::string ignored;
        const int status = JS_TextOf(replacement, &ignored);
        if (status != JS_OK) {
            if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
            return;
        }
    }
    std::vector<JSMatch> records;
    std::vector<std::vector<JSCapture>> captures;
    const auto record = [&](const MatchData& match, int pairs) {
        std::vector<JSCapture> entries;
        for (int j = 0; j < pairs; ++j) {
            const PCRE2_SIZE* v = match.Vector();
            // Groups that took no part are recorded with -1 for both offsets and an empty text.
            const bool set = v[2 * j] != PCRE2_UNSET;
            entries.push_back({set ? static_cast<int32_t>(v[2 * j]) : -1, set ? static_cast<int32_t>(v[2 * j + 1]) : -1,
                               VM_StrDup(Substring(s, match, j).c_str())});
        }
        captures.push_back(std::move(entries));
    };
    MatchData match(kPairs);
    int pairs = 0;
    if (BoolProperty(r, "global")) {
        SetLastIndex(r, 0, false);
        int32_t start = 0;
        for (;;) {
            const int32_t e = Search(r, s, start, match, &pairs, true, "unkown error\n");
            if (e < 0) break;
            // Matches beyond the first 100 are still searched for but not recorded. The loop ends
            // only on a failed search, which also puts "lastIndex" back to 0.
            if (static_cast<int>(captures.size()) < kMaxRecords) record(match, pairs);
            // After an empty match at start the next search begins one byte further on, or the
            // same match would come back endlessly.
            start = e == start ? e + 1 : e;
        }
    } else if (Search(r, s, 0, match, &pairs, true, "unkown error\n") >= 0) {
        record(match, pairs);
    }
    if (captures.empty()) {
        RValue copy;
        // The copy is made before result is released, so the subject's text survives even if both
        // share it.
        RValue_Copy(&copy, subject);
        RValue_Release(&result);
        result = copy;
        return;
    }
    // The records only point into the capture vectors, so they are built once all captures are in
    // place, and captures must outlive the expansion call.
    for (auto& entries : captures) records.push_back({static_cast<int32_t>(entries.size()), entries.data()});
    CTextBuilder out;
    JS_ExpandReplacement(&out, nullptr, callable, replacement, subject, 0, records.data(), static_cast<int32_t>(records.size()));
    JS_SetResultString(result, out.Text());
}

// Fills array with the pieces of s between matches, each followed by the captures of the match
// that ended it. A negative limit means no limit; otherwise the work stops as soon as the element
// count reaches it.
void JS_RegExpSplit(ZBObjectBase* array, ZBObjectBase* r, const std::string& s, int32_t limit)
{
    ZBObjectBase* elements = JS_ArrayElements(array);
    uint32_t i = 0;
    const auto add = [&](const std::string& piece) {
        RValue v = RValue_MakeKind(KIND_UNDEFINED);
        RValue_CreateString(&v, piece.c_str());
        JS_ArrayStoreElement(elements, i++, &v, JS_ATTR_METHOD);
        RValue_Release(&v);
        return limit >= 0 && static_cast<int32_t>(i) == limit;
    };
    MatchData match(kPairs);
    const auto size = static_cast<int32_t>(s.size());
    if (size == 0) {
        // An empty text gives one empty piece when the pattern fails on it, and leaves the array
        // empty when the pattern matches.
        if (Exec(PatternOf(r), s, 0, match) < 0) add(s);
        return;
    }
    int32_t p = 0;
    int32_t q = 0;
    // p is where the current piece begins and q where the next search starts. For "a1b" and /(\d)/
    // the match spans 1 to 2: "a" and the capture "1" are added, p and q become 2, the next search
    // fails and the tail "b" follows.
    while (q != size) {
        const int rc = Exec(PatternOf(r), s, q, match);
        // No match from q means none from any later start either.
        if (rc < 0) break;
        ++q;
        const auto begin = static_cast<int32_t>(match.Vector()[0]);
        const auto e = static_cast<int32_t>(match.Vector()[1]);
        // An empty match at p would cut off nothing, so it is passed over and the search retried
        // from the advanced q. An empty pattern on "ab" is skipped at 0, cuts "a" at 1, is skipped
        // there again, and leaves "b" as the tail.
        if (rc > 0 && e != p) {
            if (add(s.substr(static_cast<size_t>(p), static_cast<size_t>(begin - p)))) return;
            p = e;
            for (int j = 1; j < rc; ++j) {
                if (add(Substring(s, match, j))) return;
            }
            q = e;
        }
    }
    // The tail is added even when empty, so "a," split at /,/ gives "a" and an empty string.
    add(s.substr(static_cast<size_t>(p)));
}

ZBObjectBase* JS_RegExpPrototype() { return g_regexpPrototype != nullptr && g_regexpPrototype->m_tableIndex >= 0 ? g_regexpPrototype : nullptr; }
// The entry is null before set-up and after a reset.
void JS_RegExpRoots(std::vector<ZBObjectBase*>& roots) { roots.push_back(g_regexpPrototype); }
void JS_ResetRegExpObjects() { g_regexpPrototype = nullptr; }

void JS_InitRegExpObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    p->m_className = "RegExp";
    // Objects constructed before this assignment get Object.prototype instead.
    g_regexpPrototype = p;
    JS_DefineMethod(p, "toString", ToStringMethod, 0);
    JS_DefineMethod(p, "exec", Exec, 1);
    JS_DefineMethod(p, "test", Test, 1);
    CScriptRef* c = JS_NewNativeFunction(RegExpCall, 2, false);
    JS_SetNativeConstruct(c, RegExpConstruct);
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    // Slot 0 holds a function's prototype object, so this and the "constructor" property link the
    // two in both directions.
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "RegExp", JS_ObjectValue(c), 0);
}
