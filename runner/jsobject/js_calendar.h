#pragma once
// Day and time arithmetic of the Date object: time values are milliseconds
// since 1970-01-01 00:00 UTC in doubles, days are days since that date, in
// the proleptic Gregorian calendar without zones.

#include "runner/script/value.h"

inline constexpr double JS_MS_PER_DAY = 86400000.0;

double Date_DaysInYear(double year);
double Date_DayFromYear(double year);
double Date_TimeFromYear(double year);
double Date_YearFromTime(double t);
double Date_MonthFromTime(double t);
double Date_DateFromTime(double t);
double Date_MakeTime(double hour, double minute, double second, double ms);
double Date_MakeDay(double year, double month, double date);
double Date_MakeDate(double day, double time);
double Date_TimeClip(double t);
void Date_Now(RValue* result);
