// Regular-expression patterns and subjects through the script-object
// runtime's String and RegExp methods: a pattern compiled with the flags the
// first byte picks, matched, tested and executed on the subject, and the
// subject replaced, split, searched and matched by it and by the pattern's
// text as a plain string.

#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_collector.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/garbage_collector.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"
#include "tests/fuzz/ending_errors.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// The script-object runtime, made at the first input and kept; what each
// input makes is collected after it.
void Setup()
{
    g_GCEnabled = true;
    Variable_CreateGlobalObject(0);
    JS_InitStandardObjects();
}

RValue Text(const std::string& text)
{
    RValue v = RValue_MakeKind(KIND_UNDEFINED);
    RValue_CreateString(&v, text.c_str());
    return v;
}

// receiver.name(args...); the result is dropped.
void CallMethod(const RValue& receiver, const char* name, std::vector<RValue> args)
{
    RValue object = RValue_MakeKind(KIND_UNDEFINED);
    if (F_JS_ToObject(&object, &receiver) != JS_OK || !JS_IsObjectValue(&object)) {
        RValue_Release(&object);
        return;
    }
    GCContextScope keep(object.pObj);
    RValue f = RValue_MakeKind(KIND_UNSET);
    JS_GetProperty(object.pObj, &f, name);
    if (RValue_Kind(f) == KIND_OBJECT && JS_IsCallableObject(f.pObj)) {
        RValue result = RValue_MakeKind(KIND_UNDEFINED);
        JS_CallFunction(object.pObj, &result, static_cast<CScriptRef*>(f.pObj), static_cast<int>(args.size()), args.data());
        RValue_Release(&result);
    }
    RValue_Release(&f);
    RValue_Release(&object);
}

}  // namespace

int Fuzz_RegExpStrings(const uint8_t* data, size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size < 2 || size > 4096) return 0;
    const uint8_t choice = data[0];
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t cut = rest.find('\0');
    const std::string pattern = rest.substr(0, cut);
    const std::string subject = cut == std::string::npos ? std::string("abc") : rest.substr(cut + 1);
    std::string flags;
    if ((choice & 1) != 0) flags += 'g';
    if ((choice & 2) != 0) flags += 'i';
    if ((choice & 4) != 0) flags += 'm';
    RValue patternText = Text(pattern);
    RValue subjectText = Text(subject);
    RValue replacement = Text((choice & 8) != 0 ? "[$1|$&|$`|$']" : "$$-$2");
    RValue limit = RValue_MakeReal((choice >> 4) & 7);
    const auto guarded = [](auto body) {
        RunToEnd(body);
        JS_ResetExceptions();
    };
    // The pattern as a regular expression.
    RValue regexp = RValue_MakeKind(KIND_UNDEFINED);
    guarded([&] {
        RValue constructor = RValue_MakeKind(KIND_UNSET);
        JS_GetProperty(g_pGlobal, &constructor, "RegExp");
        if (RValue_Kind(constructor) != KIND_OBJECT) return;
        auto* f = static_cast<CScriptRef*>(constructor.pObj);
        RValue args[2] = {patternText, Text(flags)};
        if (f->m_construct != nullptr) f->m_construct(regexp, f, 2, args);
        RValue_Release(&args[1]);
    });
    if (JS_IsObjectValue(&regexp)) {
        GCContextScope keep(regexp.pObj);
        guarded([&] { CallMethod(regexp, "exec", {subjectText}); });
        guarded([&] { CallMethod(regexp, "test", {subjectText}); });
        guarded([&] { CallMethod(subjectText, "replace", {regexp, replacement}); });
        guarded([&] { CallMethod(subjectText, "split", {regexp, limit}); });
        guarded([&] { CallMethod(subjectText, "search", {regexp}); });
        guarded([&] { CallMethod(subjectText, "match", {regexp}); });
    }
    RValue_Release(&regexp);
    // The pattern's text as a plain string.
    guarded([&] { CallMethod(subjectText, "replace", {patternText, replacement}); });
    guarded([&] { CallMethod(subjectText, "split", {patternText}); });
    guarded([&] { CallMethod(subjectText, "indexOf", {patternText, limit}); });
    guarded([&] { CallMethod(subjectText, "lastIndexOf", {patternText}); });
    guarded([&] { CallMethod(subjectText, "charAt", {limit}); });
    RValue_Release(&replacement);
    RValue_Release(&subjectText);
    RValue_Release(&patternText);
    JS_ResetExceptions();
    JS_Collect();
    return 0;
}
