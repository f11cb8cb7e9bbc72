// Date built-in bodies: read the arguments, call the date arithmetic, set the
// result. A getter whose date cannot be split gives its default (-1, 0 or
// 365) without a report; creating a date outside the range is reported and
// gives the date of -1 seconds, the value a failed build gives everywhere.
#include "runner/script/date_builtins.h"

#include <cmath>

#include "runner/script/runtime_error.h"
#include "runner/script/vm_error.h"
#include "runner/script/arg_readers.h"
#include "runner/script/date_math.h"
#include "runner/script/shared_string.h"
#include "runner/script/value.h"

namespace {

// Passed as the data of a "%s" format, not as a format itself.
constexpr const char* kInvalidConversion = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
constexpr size_t kDateTextSize = 1024;


// Three-way order of two numbers. With NaN on either side both tests fail and the answer is -1.
double Compare(double a, double b) { return a > b ? 1 : a == b ? 0 : -1; }

// Truncation goes towards zero, so the sign stays: 2.75 gives 0.75 and -1.25 gives -0.25.
double TimeOfDay(double date) { return date - std::trunc(date); }

// Second 60 is refused, so a leap second does not count as a valid time.
bool ValidTime(int32_t hour, int32_t minute, int32_t second)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The month is counted from 1 here but from 0 in Date_DaysInMonth. The order of the tests matters:
// the day limit is looked up only once the month is known to be 1 to 12.
bool ValidDate(int32_t year, int32_t month, int32_t day)
{
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(year, month - 1);
}

// The date of the parts built by the zone setting. A moment outside the
// range is a fatal report; where the game goes on after it (a game to
// return to), the date of -1 seconds.
double CreateDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
{
    // Zeroed so that the fields not filled below, such as tm_isdst, have a defined value.
    struct tm record = {};
    // The tm year counts from 1900: 2024 becomes 124. Earlier years are raised to 1900 first,
    // which also keeps the subtraction from overflowing for very negative input.
    record.tm_year = (year < 1900 ? 1900 : year) - 1900;
    // Day and time parts go to the builder as given, without the range tests of ValidDate and
    // ValidTime.
    record.tm_mday = day;
    record.tm_hour = hour;
    record.tm_min = minute;
    record.tm_sec = second;
    int64_t t = -1;
    const bool monthFits = month > INT32_MIN;  // month - 1 must stay an int
    if (monthFits) record.tm_mon = month - 1;
    // When the month does not fit, the builder is not called at all, since tm_mon was not filled
    // in.
    if (!monthFits || !Date_BuildByZone(record, &t)) {
        VM_RuntimeError("%s", kInvalidConversion);
        // Reset because a failed build may have written to t.
        t = -1;
    }
    return Date_FromSeconds(t);
}

// The calendar record of argument 0 by the zone setting.
bool SplitArg(RValue* args, struct tm* record) { return Date_SplitByZone(Date_ToSeconds(Code_GetArgReal(args, 0)), record); }

// Body of the date_inc_* functions, which differ only in the unit they pass. The count is signed
// and handed on unchanged.
void Increment(RValue& result, RValue* args, DateUnit unit)
{
    double date = Code_GetArgReal(args, 0);
    int32_t n = Code_GetArgInt32(args, 1);
    RValue_SetReal(&result, Date_Increment(date, unit, n));
}

// Sets a field of the record of argument 0, or the failure value.
template <typename Field>
void Get(RValue& result, RValue* args, double failure, Field field)
{
    // Left uninitialised: field runs only after a successful split, so nothing reads the record
    // otherwise.
    struct tm record;
    RValue_SetReal(&result, SplitArg(args, &record) ? static_cast<double>(field(record)) : failure);
}

// Distance in days with its fraction; the order of the two dates does not matter.
double Span(RValue* args) { return std::fabs(Code_GetArgReal(args, 0) - Code_GetArgReal(args, 1)); }

void Format(RValue& result, RValue* args, const char* format)
{
    // Lives only for this call; its size goes along so the formatter knows the limit.
    char text[kDateTextSize];
    Date_Format(Code_GetArgReal(args, 0), format, text, sizeof text);
    RValue_SetString(&result, text);
}

}  // namespace

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The clock is read in seconds and turned into the date number, the same scale that the
    // getters convert back with Date_ToSeconds.
    RValue_SetReal(&result, Date_FromSeconds(Date_NowSeconds()));
}

void F_DateCurrentDate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, Date_FromSeconds(Date_NowSeconds()));
}

void F_DateCurrentTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_SetReal(&result, Date_FromSeconds(Date_NowSeconds()));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, CreateDate(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2),
                               Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4), Code_GetArgInt32(args, 5)));
}

void F_DateCreateDate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Hour, minute and second are 0, so the date stands for midnight under the zone setting.
    RValue_SetReal(&result, CreateDate(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2), 0, 0, 0));
}

// A time alone is a time of day: the fraction of a day that date_time_of and
// date_compare_time read, on day 0.
void F_DateCreateTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Widened before multiplying: 1000000 hours are 3600000000 seconds, more than 32 bits hold.
    // The parts are not range checked.
    const int64_t seconds = static_cast<int64_t>(Code_GetArgInt32(args, 0)) * 3600 +
                            static_cast<int64_t>(Code_GetArgInt32(args, 1)) * 60 + Code_GetArgInt32(args, 2);
    // 6:30:00 is 23400 seconds, or about 0.2708 of a day; 24 hours or more give 1 or above.
    RValue_SetReal(&result, static_cast<double>(seconds) / DATE_SECONDS_PER_DAY);
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Once the date is found invalid the time arguments are not read, so a wrong type among them
    // goes unreported.
    const bool valid = ValidDate(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)) &&
                       ValidTime(Code_GetArgInt32(args, 3), Code_GetArgInt32(args, 4), Code_GetArgInt32(args, 5));
    RValue_SetReal(&result, valid ? 1 : 0);
}

void F_DateValidDate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, ValidDate(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)) ? 1 : 0);
}

void F_DateValidTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, ValidTime(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)) ? 1 : 0);
}

void F_DateIncYear(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_YEAR); }
void F_DateIncMonth(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_MONTH); }
void F_DateIncWeek(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_WEEK); }
void F_DateIncDay(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_DAY); }
void F_DateIncHour(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_HOUR); }
void F_DateIncMinute(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_MINUTE); }
void F_DateIncSecond(RValue& result, CInstance*, CInstance*, int, RValue* args) { Increment(result, args, DATE_SECOND); }

void F_DateGetYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Widened before 1900 is added back, so a tm_year near the top of int cannot overflow.
    Get(result, args, -1, [](const tm& r) { return static_cast<int64_t>(r.tm_year) + 1900; });
}

void F_DateGetMonth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The tm month runs from 0 to 11, scripts count from 1 to 12.
    Get(result, args, -1, [](const tm& r) { return r.tm_mon + 1; });
}

void F_DateGetDay(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, -1, [](const tm& r) { return r.tm_mday; });
}

void F_DateGetHour(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, -1, [](const tm& r) { return r.tm_hour; });
}

void F_DateGetMinute(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, -1, [](const tm& r) { return r.tm_min; });
}

void F_DateGetSecond(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, -1, [](const tm& r) { return r.tm_sec; });
}

void F_DateGetWeekday(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Sunday is 0 and Saturday 6, as the tm record has it.
    Get(result, args, -1, [](const tm& r) { return r.tm_wday; });
}

void F_DateGetWeek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, -1, [](const tm& r) {
        // One day is added before the whole division so that days count from 1: noon on 1 January
        // is 43200 seconds, giving (43200 + 86400) / 86400 = 1.
        const int64_t dayOfYear = (Date_SecondsIntoYear(r) + DATE_SECONDS_PER_DAY) / DATE_SECONDS_PER_DAY;
        // Whole sevens of the day number, not calendar weeks: days 1 to 6 are week 0, day 7 opens
        // week 1, day 365 is in week 52.
        return std::floor(static_cast<double>(dayOfYear) / 7.0);
    });
}

void F_DateGetDayOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, 0, [](const tm& r) { return (Date_SecondsIntoYear(r) + DATE_SECONDS_PER_DAY) / DATE_SECONDS_PER_DAY; });
}

void F_DateGetHourOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Completed hours: 01:30 on 2 January is 91800 seconds into the year, which gives 25.
    Get(result, args, 0, [](const tm& r) { return Date_SecondsIntoYear(r) / 3600; });
}

void F_DateGetMinuteOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, 0, [](const tm& r) { return Date_SecondsIntoYear(r) / 60; });
}

void F_DateGetSecondOfYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    Get(result, args, 0, [](const tm& r) { return Date_SecondsIntoYear(r); });
}

// A year is taken as 365.25 days, so a span of 365 days is slightly under 1 (about 0.9993).
void F_DateYearSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) * (1 / 365.25)); }
// A month is a twelfth of that year, 30.4375 days, whatever months the dates fall in.
void F_DateMonthSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) * (12 / 365.25)); }
void F_DateWeekSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) / 7); }
void F_DateDaySpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args)); }
// Fractions are kept: 1.5 days give 36 hours, and 2160 minutes or 129600 seconds below.
void F_DateHourSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) * 24); }
void F_DateMinuteSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) * 1440); }
void F_DateSecondSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Span(args) * 86400); }

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, Compare(Code_GetArgReal(args, 0), Code_GetArgReal(args, 1)));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Both sides go through the same 32-bit reading as date_date_of, so the two functions agree on
    // which day a date belongs to.
    RValue_SetReal(&result, Compare(Code_GetArgInt32(args, 0), Code_GetArgInt32(args, 1)));
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The day part drops out before comparing: 10.25 and 20.25 are equal and give 0.
    RValue_SetReal(&result, Compare(TimeOfDay(Code_GetArgReal(args, 0)), TimeOfDay(Code_GetArgReal(args, 1))));
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(&result, Code_GetArgInt32(args, 0)); }

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    RValue_SetReal(&result, TimeOfDay(Code_GetArgReal(args, 0)));
}

// The three text forms differ only in the strftime pattern: %c for date and time, %x for the date,
// %X for the time.
void F_DateDatetimeString(RValue& result, CInstance*, CInstance*, int, RValue* args) { Format(result, args, "%c"); }
void F_DateDateString(RValue& result, CInstance*, CInstance*, int, RValue* args) { Format(result, args, "%x"); }
void F_DateTimeString(RValue& result, CInstance*, CInstance*, int, RValue* args) { Format(result, args, "%X"); }

void F_DateDaysInMonth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // tm_mon already counts from 0, as Date_DaysInMonth expects, so it needs no adjustment here.
    Get(result, args, 0, [](const tm& r) { return Date_DaysInMonth(static_cast<int64_t>(r.tm_year) + 1900, r.tm_mon); });
}

void F_DateDaysInYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // An unreadable date gives the length of a common year, so callers dividing by the result do
    // not meet 0 or -1.
    Get(result, args, 365, [](const tm& r) { return Date_IsLeapYear(static_cast<int64_t>(r.tm_year) + 1900) ? 366 : 365; });
}

void F_DateLeapYear(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The failure value 0 is the same as the answer for a common year.
    Get(result, args, 0, [](const tm& r) { return Date_IsLeapYear(static_cast<int64_t>(r.tm_year) + 1900) ? 1 : 0; });
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    struct tm date;
    struct tm now;
    // Each record is read only after its own split succeeded; the && order guarantees that. Both
    // are split by the same zone setting, so they are compared as local days of one zone.
    const bool same = SplitArg(args, &date) && Date_SplitByZone(Date_NowSeconds(), &now) && date.tm_year == now.tm_year &&
                      date.tm_mon == now.tm_mon && date.tm_yday == now.tm_yday;
    RValue_SetReal(&result, same ? 1 : 0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Takes effect for the dates built or split after it; date numbers already held by the script
    // are not changed.
    Date_SetTimezone(Code_GetArgInt32(args, 0));
    RValue_SetReal(&result, 0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, Date_GetTimezone()); }
