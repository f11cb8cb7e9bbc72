// The Date function and Date objects. Time values are milliseconds since
// 1970 UTC; the runtime has no local zone, and of Date.prototype only
// toISOString works (the other methods report themselves unimplemented).
#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "runner/jsobject/js_builtins.h"
#include "runner/jsobject/js_calendar.h"
#include "runner/jsobject/js_convert.h"
#include "runner/jsobject/js_exception.h"
#include "runner/jsobject/js_function.h"
#include "runner/jsobject/js_object.h"
#include "runner/object/variable_access.h"
#include "runner/script/arg_readers.h"
#include "runner/script/object_base.h"
#include "runner/script/shared_string.h"
#include "runner/script/utf8.h"

namespace {

// Borrowed pointer, reported as a root by JS_DateRoots. Read it through JS_DatePrototype, which
// also rejects an object whose table index has gone negative.
ZBObjectBase* g_datePrototype = nullptr;

// Builds the NaN from its bits, with the sign clear, so the result is the same bit pattern
// wherever it is used. The memcpy avoids reading an integer through a double pointer.
double NaNValue()
{
    const uint64_t bits = 0x7fffffffffffffffull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double Now()
{
    RValue now = RValue_MakeReal(0);
    Date_Now(&now);
    return now.val;
}

// The time value of new Date(...) and Date(...).
double TimeOf(int argc, RValue* args)
{
    // No arguments means the current time. A single string is parsed as a date, and any other
    // single value is read as a number of milliseconds.
    if (argc == 0) return Now();
    if (argc == 1) {
        if (RValue_Kind(args[0]) == KIND_STRING) return JS_DateParseText(RValue_GetString(&args[0]));
        return Code_GetArgReal(args, 0);
    }
    // The order is year, month, day, hours, minutes, seconds, milliseconds. The day defaults to 1
    // because days count from 1 while months count from 0, so (2020, 5) is midnight on 1 June
    // 2020.
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7 && i < argc; ++i) f[i] = Code_GetArgReal(args, i);
    // Reading an argument may run script that throws. The 0 is then only a placeholder while the
    // exception propagates.
    if (JS_IsUnwinding()) return 0;
    // Years 0 to 99 are taken as 1900 to 1999, so 95 becomes 1995 while 100 stays 100.
    if (!std::isnan(f[0]) && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
    return Date_TimeClip(Date_MakeDate(Date_MakeDay(f[0], f[1], f[2]), Date_MakeTime(f[3], f[4], f[5], f[6])));
}

void DateConstruct(RValue& result, CScriptRef*, int argc, RValue* args)
{
    const double t = TimeOf(argc, args);
    JS_NewDateObject(&result, t);
}

// Called without new, this answers a text instead of an object: it builds a temporary Date,
// converts it and releases it. The result is replaced only if the conversion succeeds, and it then
// takes over the text, which is why only the other branch releases it.
void DateCall(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue date = RValue_MakeKind(KIND_UNDEFINED);
    JS_NewDateObject(&date, TimeOf(argc, args));
    RValue text = RValue_MakeKind(KIND_UNSET);
    if (JS_ToString(&text, &date) == JS_OK) {
        RValue_Release(&result);
        result = text;
    } else {
        RValue_Release(&text);
    }
    RValue_Release(&date);
}

void DateNow(RValue& result, CInstance*, CInstance*, int, RValue*) { JS_SetResultNumber(result, Now()); }

void DateUTC(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double f[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7 && i < argc; ++i) f[i] = Code_GetArgReal(args, i);
    if (!std::isnan(f[0]) && f[0] >= 0 && f[0] <= 99) f[0] += 1900;
    const double t = Date_MakeDate(Date_MakeDay(f[0], f[1], f[2]), Date_MakeTime(f[3], f[4], f[5], f[6]));
    // A time value may lie at most 8.64e15 ms, or 100 million days, either side of 1970; anything
    // beyond that or not finite becomes NaN. The floor rounds towards the past, so -0.5 becomes
    // -1.
    JS_SetResultNumber(result, std::isfinite(t) && std::fabs(t) <= 8.64e15 ? std::floor(t) : NaNValue());
}

void DateParse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) {
        JS_SetResultNumber(result, JS_DateParseText(""));
        return;
    }
    ArgText text = Code_GetArgString(args, 0);
    JS_SetResultNumber(result, JS_DateParseText(text.get() != nullptr ? text.get() : ""));
}

// Remainder in the range 0 to b for a positive b. std::fmod keeps the sign of a, so -1 and 1000
// give -1, which is moved up to 999.
double Modulo(double a, double b)
{
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

void ToISOString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    const RValue* v = JS_PrimitiveValue(JS_Receiver(self));
    if (v == nullptr) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    const double t = RValue_Kind(*v) == KIND_NUMBER ? v->val : NaNValue();
    if (!std::isfinite(t)) {
        // No calendar date has an invalid time value.
        JS_SetResultString(result, "Invalid Date");
        return;
    }
    const int ms = static_cast<int>(Modulo(t, 1000));
    // The floor has to come before the modulo for times before 1970. With t = -1 the quotient
    // -0.001 floors to -1 and gives second 59, so the text ends in 23:59:59.999Z on 31 December
    // 1969.
    const int seconds = static_cast<int>(Modulo(std::floor(t / 1000), 60));
    const int minutes = static_cast<int>(Modulo(std::floor(t / 60000), 60));
    const int hours = static_cast<int>(Modulo(std::floor(t / 3600000), 24));
    const int day = static_cast<int>(Date_DateFromTime(t));
    // Date_MonthFromTime counts months from 0, the text from 1.
    const int month = static_cast<int>(Date_MonthFromTime(t)) + 1;
    const int year = static_cast<int>(Date_YearFromTime(t));
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", year, month, day, hours, minutes, seconds, ms);
    JS_SetResultString(result, buffer);
}

}  // namespace

double JS_DateParseText(const char* text)
{
    // Fields in order, each group of digits read whole before it is tested.
    int fields[9] = {1970, 1, 1, 0, 0, 0, 0, 0, 0};
    // The three tables run in parallel: year, month, day, hours, minutes, seconds, milliseconds,
    // then the offset's hours and minutes. A field is reached only after all earlier ones were
    // read, and those not reached keep their defaults, so "2020-03" means 1 March 2020 at
    // midnight.
    const int widths[9] = {4, 2, 2, 2, 2, 2, 3, 2, 2};
    const char separators[9] = {0, '-', '-', 'T', ':', ':', '.', 0, ':'};
    int sign = 1;
    const char* p = text != nullptr ? text : "";
    for (int f = 0; f < 9; ++f) {
        if (f == 7) {
            // The offset's sign; anything else ends the parse with offset 0.
            const uint16_t c = UTF8_GetChar(&p);
            if (c != '+' && c != '-') break;
            sign = c == '-' ? -1 : 1;
        } else if (separators[f] != 0) {
            if (*p == '\0' || UTF8_GetChar(&p) != static_cast<uint16_t>(separators[f])) break;
        }
        int value = 0;
        bool ok = true;
        for (int i = 0; i < widths[f]; ++i) {
            if (*p == '\0') {
                ok = false;
                break;
            }
            const uint16_t c = UTF8_GetChar(&p);
            if (c > 0x7f || !std::isdigit(static_cast<int>(c))) {
                ok = false;
                break;
            }
            value = value * 10 + (c - '0');
        }
        // A group that is too short or holds a non-digit is dropped whole and ends the parse; the
        // fields before it stand.
        if (!ok) break;
        fields[f] = value;
    }
    const double day = Date_MakeDay(fields[0], fields[1] - 1, fields[2]);
    const double time = Date_MakeTime(fields[3], fields[4], fields[5], fields[6]);
    if (std::isnan(day) || std::isnan(time)) return NaNValue();
    // The offset is subtracted to get back to UTC: 12:00 with +02:00 is 10:00 UTC, and with -02:00
    // it is 14:00 UTC.
    return Date_MakeDate(day, time) - sign * Date_MakeTime(fields[7], fields[8], 0, 0);
}

ZBObjectBase* JS_DatePrototype() { return g_datePrototype != nullptr && g_datePrototype->m_tableIndex >= 0 ? g_datePrototype : nullptr; }
// The pointer is pushed as it is, so the list receives a null before JS_InitDateObject has run or
// after a reset.
void JS_DateRoots(std::vector<ZBObjectBase*>& roots) { roots.push_back(g_datePrototype); }
void JS_ResetDateObjects() { g_datePrototype = nullptr; }

void JS_NewDateObject(RValue* result, double time)
{
    ZBObjectBase* o = JS_NewStandardObject(result);
    o->m_className = "Date";
    // Without a live Date prototype the object keeps the one JS_NewStandardObject gave it.
    if (JS_DatePrototype() != nullptr) o->m_prototype = JS_DatePrototype();
    JS_DefineNumber(o, "[[PrimitiveValue]]", time, 0);
}

void JS_InitDateObject()
{
    ZBObjectBase* p = JS_NewStandardObject();
    p->m_className = "Date";
    g_datePrototype = p;
    static const char* const kMethods[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime",
        "setMilliseconds", "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes",
        "setHours", "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear",
        "setUTCFullYear", "toUTCString", "toISOString", "toJSON",
    };
    for (const char* name : kMethods) {
        JS_DefineMethod(p, name, std::strcmp(name, "toISOString") == 0 ? ToISOString : JS_Unimplemented, 0);
    }
    CScriptRef* c = JS_NewNativeFunction(DateCall, 7, false);
    JS_SetNativeConstruct(c, DateConstruct);
    JS_DefineMethod(c, "now", DateNow, 0, 0);
    JS_DefineMethod(c, "UTC", DateUTC, 7, 0);
    JS_DefineMethod(c, "parse", DateParse, 0, 0);
    // Prototype and constructor refer to each other: the prototype through "constructor", the
    // function through its internal slot.
    JS_DefineValue(p, "constructor", JS_ObjectValue(c), 0);
    JS_SetInternalObject(c, JS_INTERNAL_SLOT0, p, JS_ATTR_METHOD);
    if (g_pGlobal != nullptr) JS_DefineValue(g_pGlobal, "Date", JS_ObjectValue(c), 0);
}
