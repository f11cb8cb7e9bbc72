/*
 * Connects script names to the C++ bodies of the date library: the declarations give every
 * function the common built-in signature, and the table pairs each with its script name and
 * argument count. A call delivers its arguments as an array and collects the answer through
 * result. The date itself is a plain number of days, so a script can store it, add to it or
 * subtract it, and each function reads it afresh. The one setting that carries over between calls
 * is the time zone. A new function needs a declaration, a body and a row.
 */
#pragma once
// The date built-ins (date_*) and their registration rows. Dates are read as
// doubles and parts and counts as 32-bit integers; results are numbers except
// for the three string forms. The rows are registered by Function_Misc_Register
// as they stand, in this order: this table is their one source.

#include <cstdint>

#include "runner/script/function_table.h"

// This and RValue appear below only behind pointers and references, so forward declarations are
// enough.
class CInstance;
struct RValue;

// In all these functions the bodies ignore self, other and argc, so the caller must supply as many
// arguments as the row in kDateFunctions states.
void F_DateCurrentDatetime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCurrentDate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCurrentTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Arguments run from year down to second, with the month counted from 1. The parts are not first
// put through the date_valid_* tests.
void F_DateCreateDatetime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCreateDate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Gives a fraction of a day rather than a calendar date: 12, 0, 0 yields 0.5. The zone setting
// plays no part in it.
void F_DateCreateTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Answers 1 or 0, and parts out of range are not reported. Years before 1970 count as invalid, and
// the day limit follows the month and year.
void F_DateValidDatetime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateValidDate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateValidTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Argument 0 is the date and argument 1 the number of units. The new date is the result; the
// argument itself is not changed.
void F_DateIncYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncWeek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncDay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncHour(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncMinute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateIncSecond(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// From here to date_get_week the getters split the date by the zone setting, so the same number
// can give another hour or day after date_set_timezone. Their failure value is -1.
void F_DateGetYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetDay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetHour(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMinute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetSecond(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetWeekday(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetWeek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The day of the year counts from 1, so its failure value 0 cannot be mistaken for a real day.
// Hour, minute and second of the year count from 0, where 0 may also mean the first one.
void F_DateGetDayOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetHourOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetMinuteOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetSecondOfYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The spans work on the two date numbers alone, without calendar or zone, so they have no failure
// value. Swapping the dates gives the same result, and fractions are not rounded away.
void F_DateYearSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateMonthSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateWeekSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateDaySpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateHourSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateMinuteSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateSecondSpan(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The comparisons give 1 when the first argument is later, 0 when equal and -1 when earlier.
void F_DateCompareDatetime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCompareDate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateCompareTime(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Yields a whole day number, while date_time_of yields the fraction within the day.
void F_DateDateOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateTimeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The text forms are the only functions here whose result is a string.
void F_DateDatetimeString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateDateString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateTimeString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Takes a date, not a year and month, and looks up the month that date falls in. A date that
// cannot be split gives 0 days.
void F_DateDaysInMonth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateDaysInYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateLeapYear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Compares with the clock at the moment of the call, so the answer for a stored date changes at
// midnight.
void F_DateIsToday(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// Affects the later create, get and is_today calls, so it has to be called before them. Its own
// result is 0.
void F_DateSetTimezone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DateGetTimezone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// In a row the script name comes first, then the body, then the argument count, and the last field
// is 0 throughout. The count must equal the highest argument index the body reads plus one:
// date_create_datetime reads args[0] to args[5] and so has 6. A count set too low would let a body
// read past the arguments, since none of them checks argc. Being inline, the table is one object
// however many sources include it.
inline constexpr FunctionRegistration kDateFunctions[] = {
    {"date_current_datetime", F_DateCurrentDatetime, 0, 0},
    {"date_current_date", F_DateCurrentDate, 0, 0},
    {"date_current_time", F_DateCurrentTime, 0, 0},
    {"date_create_datetime", F_DateCreateDatetime, 6, 0},
    {"date_create_date", F_DateCreateDate, 3, 0},
    {"date_create_time", F_DateCreateTime, 3, 0},
    {"date_valid_datetime", F_DateValidDatetime, 6, 0},
    {"date_valid_date", F_DateValidDate, 3, 0},
    {"date_valid_time", F_DateValidTime, 3, 0},
    {"date_inc_year", F_DateIncYear, 2, 0},
    {"date_inc_month", F_DateIncMonth, 2, 0},
    {"date_inc_week", F_DateIncWeek, 2, 0},
    {"date_inc_day", F_DateIncDay, 2, 0},
    {"date_inc_hour", F_DateIncHour, 2, 0},
    {"date_inc_minute", F_DateIncMinute, 2, 0},
    {"date_inc_second", F_DateIncSecond, 2, 0},
    {"date_get_year", F_DateGetYear, 1, 0},
    {"date_get_month", F_DateGetMonth, 1, 0},
    {"date_get_day", F_DateGetDay, 1, 0},
    {"date_get_hour", F_DateGetHour, 1, 0},
    {"date_get_minute", F_DateGetMinute, 1, 0},
    {"date_get_second", F_DateGetSecond, 1, 0},
    {"date_get_weekday", F_DateGetWeekday, 1, 0},
    {"date_get_week", F_DateGetWeek, 1, 0},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1, 0},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1, 0},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1, 0},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1, 0},
    {"date_year_span", F_DateYearSpan, 2, 0},
    {"date_month_span", F_DateMonthSpan, 2, 0},
    {"date_week_span", F_DateWeekSpan, 2, 0},
    {"date_day_span", F_DateDaySpan, 2, 0},
    {"date_hour_span", F_DateHourSpan, 2, 0},
    {"date_minute_span", F_DateMinuteSpan, 2, 0},
    {"date_second_span", F_DateSecondSpan, 2, 0},
    {"date_compare_datetime", F_DateCompareDatetime, 2, 0},
    {"date_compare_date", F_DateCompareDate, 2, 0},
    {"date_compare_time", F_DateCompareTime, 2, 0},
    {"date_date_of", F_DateDateOf, 1, 0},
    {"date_time_of", F_DateTimeOf, 1, 0},
    {"date_datetime_string", F_DateDatetimeString, 1, 0},
    {"date_date_string", F_DateDateString, 1, 0},
    {"date_time_string", F_DateTimeString, 1, 0},
    {"date_days_in_month", F_DateDaysInMonth, 1, 0},
    {"date_days_in_year", F_DateDaysInYear, 1, 0},
    {"date_leap_year", F_DateLeapYear, 1, 0},
    {"date_is_today", F_DateIsToday, 1, 0},
    {"date_set_timezone", F_DateSetTimezone, 1, 0},
    {"date_get_timezone", F_DateGetTimezone, 0, 0},
};
