#pragma once
// Date arithmetic of the date built-ins. A date is a double counting days
// since 30 December 1899 00:00 UTC, its fraction the time of day; a moment in
// whole seconds since 1 January 1970 00:00 UTC is the date (t + 0.5) / 86400
// + 25569, the half second keeping the value above the whole second it
// stands for.
//
// Calendar records are split and built by the C library, in local time or in
// UTC by the one process-wide zone setting. Only moments from 1 January 1970
// 00:00:00 UTC to the end of the year 3000 are dates: outside that range a
// split or a build fails, whatever the library itself could handle.

#include <cstddef>
#include <cstdint>
#include <ctime>

inline constexpr double DATE_UNIX_EPOCH = 25569.0;
inline constexpr int64_t DATE_SECONDS_PER_DAY = 86400;
inline constexpr int64_t DATE_FIRST_SECOND = 0;               // 1970-01-01 00:00:00 UTC
inline constexpr int64_t DATE_LAST_SECOND = 32535215999;      // 3000-12-31 23:59:59 UTC

inline constexpr int DATE_TIMEZONE_LOCAL = 0;
inline constexpr int DATE_TIMEZONE_UTC = 1;

double Date_FromSeconds(int64_t t);
// Truncated toward zero; NaN and dates far outside the range give INT64_MIN.
int64_t Date_ToSeconds(double date);

// The zone setting: local time at start; any value but DATE_TIMEZONE_LOCAL
// selects UTC. Date_GetTimezone gives 0 (local) or 1 (UTC).
void Date_SetTimezone(int zone);
int Date_GetTimezone();

// Splits t into *out in local time or UTC; false outside the range.
bool Date_Split(int64_t t, bool local, struct tm* out);
// Builds the moment of *record (the library normalises overflowing fields;
// the daylight flag is left to the library) into *t; false when the moment
// is outside the range.
bool Date_Build(const struct tm& record, bool local, int64_t* t);
// The same by the zone setting.
bool Date_SplitByZone(int64_t t, struct tm* out);
bool Date_BuildByZone(const struct tm& record, int64_t* t);

// The current moment in whole seconds; tests may install their own clock
// (null restores the system clock).
using DateClock = int64_t (*)();
void Date_SetClock(DateClock clock);
int64_t Date_NowSeconds();

bool Date_IsLeapYear(int64_t year);
// Days of month 0..11 of the year.
int Date_DaysInMonth(int64_t year, int month);

// Calendar units of the increments.
enum DateUnit { DATE_YEAR, DATE_MONTH, DATE_WEEK, DATE_DAY, DATE_HOUR, DATE_MINUTE, DATE_SECOND };
// date stepped by n units in UTC; -1 when the date cannot be split, the date
// of -1 seconds when the result is outside the range.
double Date_Increment(double date, DateUnit unit, int32_t n);

// Seconds from 1 January 00:00 of the record's year to the record's moment.
int64_t Date_SecondsIntoYear(const struct tm& record);

// Writes the date by the strftime format in the user's locale (taken from the
// environment for this call alone; the process locale is never changed).
// "invalid time" when the date cannot be split. Returns the text's length.
size_t Date_Format(double date, const char* format, char* buffer, size_t size);
