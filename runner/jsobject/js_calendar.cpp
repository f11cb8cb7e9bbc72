/*
 * Does calendar arithmetic on doubles, so NaN can stand for an invalid date. One direction splits
 * a time value: the year is found first, then the day within that year, and month and date are
 * read from that. The other direction builds a value from fields with Date_MakeTime and
 * Date_MakeDay, joins them in Date_MakeDate and bounds the result in Date_TimeClip. Nothing is
 * kept between calls.
 */
#include "runner/jsobject/js_calendar.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool Finite(double d) { return std::isfinite(d); }

double LeapDays(double t) { return Date_DaysInYear(Date_YearFromTime(t)) != 365 ? 1 : 0; }

double DayInYear(double t)
{
    return std::floor(t / JS_MS_PER_DAY) - Date_DayFromYear(Date_YearFromTime(t));
}

}  // namespace

double Date_DaysInYear(double y)
{
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) return 365;
    return 366;
}

double Date_DayFromYear(double y)
{
    // Years give 365 days each and the floors count the leap days passed: 1973 gives 1095 + 1 - 0
    // + 0 = 1096, because 1972 had one more day.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double Date_TimeFromYear(double y) { return JS_MS_PER_DAY * Date_DayFromYear(std::floor(y)); }

double Date_YearFromTime(double t)
{
    if (!Finite(t)) return kNaN;
    // An estimate first, then single steps: the answer is exact and the
    // walk short even far from 1970.
    double y = std::floor(t / (JS_MS_PER_DAY * 365.2425)) + 1970;
    while (Date_TimeFromYear(y) > t) y -= 1;
    while (Date_TimeFromYear(y + 1) <= t) y += 1;
    return y;
}

double Date_MonthFromTime(double t)
{
    const double d = DayInYear(t);
    const double l = LeapDays(t);
    if (d < 0) return -1;
    if (d < 31) return 0;
    // Exclusive end days of February to December, moved by the leap day. Day 59 is 29 February in
    // a leap year (59 < 60) and 1 March otherwise.
    const double ends[11] = {59 + l, 90 + l, 120 + l, 151 + l, 181 + l, 212 + l, 243 + l, 273 + l, 304 + l, 334 + l, 365 + l};
    for (int m = 0; m < 11; ++m) {
        if (d < ends[m]) return m + 1;
    }
    return -1;
}

double Date_DateFromTime(double t)
{
    const double d = DayInYear(t);
    const double l = LeapDays(t);
    switch (static_cast<int>(Date_MonthFromTime(t))) {
    case 0: return d + 1;
    case 1: return d - 30;
    case 2: return d - 58 - l;
    case 3: return d - 89 - l;
    case 4: return d - 119 - l;
    case 5: return d - 150 - l;
    case 6: return d - 180 - l;
    case 7: return d - 211 - l;
    case 8: return d - 242 - l;
    case 9: return d - 272 - l;
    case 10: return d - 303 - l;
    default: return d - 333 - l;
    }
}

double Date_MakeTime(double h, double m, double s, double ms)
{
    if (!Finite(h) || !Finite(m) || !Finite(s) || !Finite(ms)) return kNaN;
    return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double Date_MakeDay(double year, double month, double date)
{
    if (!Finite(year) || !Finite(month) || !Finite(date)) return kNaN;
    const double mo = std::floor(month);
    // Months outside 0 to 11 carry into the year: month 14 of 2020 becomes month 2 of 2021, and
    // month -1 becomes month 11 of the year before.
    const double ym = std::floor(year) + std::floor(mo / 12);
    double mn = std::fmod(mo, 12);
    if (mn < 0) mn += 12;
    double start = kMonthStart[static_cast<int>(mn)];
    if (mn > 1 && Date_DaysInYear(ym) == 366) start += 1;
    return std::floor((Date_TimeFromYear(ym) + JS_MS_PER_DAY * start) / JS_MS_PER_DAY) + std::floor(date) - 1;
}

double Date_MakeDate(double day, double time)
{
    if (!Finite(day) || !Finite(time)) return kNaN;
    return day * JS_MS_PER_DAY + time;
}

double Date_TimeClip(double t)
{
    // The limit is 100 million days on either side of 1970.
    if (!Finite(t) || std::fabs(t) > 8.64e15) return kNaN;
    return std::floor(t);
}

void Date_Now(RValue* result)
{
    RValue_SetReal(result, static_cast<double>(std::time(nullptr)) * 1000.0);
}
