// Date arithmetic over the C library's calendar: timegm / gmtime_r for UTC,
// mktime / localtime_r for local time (TZ re-read on every call so a changed
// zone takes effect at once). The 1970..3000 range is checked here on the
// moment itself, before a split and after a build.
#include "runner/script/date_math.h"

#include <clocale>
#include <climits>
#include <cstring>
#include <locale.h>

#include "runner/script/value_convert.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool g_localZone = true;
DateClock g_clock = nullptr;

bool InRange(int64_t t) { return t >= DATE_FIRST_SECOND && t <= DATE_LAST_SECOND; }

// Adds n to a calendar field; false when the sum leaves the field's int.
bool AddToField(int* field, int64_t n)
{
    const int64_t sum = static_cast<int64_t>(*field) + n;
    if (sum < INT_MIN || sum > INT_MAX) return false;
    *field = static_cast<int>(sum);
    return true;
}

// The user's locale from the environment, or "C" when it names none that
// is installed.
class UserLocale {
public:
    UserLocale() : m_locale(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0)))
    {
        if (!m_locale) m_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
    ~UserLocale()
    {
        if (m_locale) freelocale(m_locale);
    }
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    locale_t get() const { return m_locale; }

private:
    locale_t m_locale;
};

}  // namespace

double Date_FromSeconds(int64_t t) { return (static_cast<double>(t) + 0.5) / DATE_SECONDS_PER_DAY + DATE_UNIX_EPOCH; }

int64_t Date_ToSeconds(double date) { return Real_ToInt64((date - DATE_UNIX_EPOCH) * DATE_SECONDS_PER_DAY); }

void Date_SetTimezone(int zone) { g_localZone = zone == DATE_TIMEZONE_LOCAL; }

int Date_GetTimezone() { return g_localZone ? DATE_TIMEZONE_LOCAL : DATE_TIMEZONE_UTC; }

bool Date_Split(int64_t t, bool local, struct tm* out)
{
    if (!InRange(t)) return false;
    const time_t moment = static_cast<time_t>(t);
    if (local) {
        tzset();
        return localtime_r(&moment, out) != nullptr;
    }
    return gmtime_r(&moment, out) != nullptr;
}

bool Date_Build(const struct tm& record, bool local, int64_t* t)
{
    struct tm fields = record;
    fields.tm_isdst = -1;
    const time_t moment = local ? mktime(&fields) : timegm(&fields);
    if (!InRange(static_cast<int64_t>(moment))) return false;
    *t = static_cast<int64_t>(moment);
    return true;
}

bool Date_SplitByZone(int64_t t, struct tm* out) { return Date_Split(t, g_localZone, out); }

bool Date_BuildByZone(const struct tm& record, int64_t* t) { return Date_Build(record, g_localZone, t); }

void Date_SetClock(DateClock clock) { g_clock = clock; }

int64_t Date_NowSeconds() { return g_clock ? g_clock() : static_cast<int64_t>(time(nullptr)); }

bool Date_IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int Date_DaysInMonth(int64_t year, int month)
{
    if (month < 0 || month > 11) return 0;
    return month == 1 && Date_IsLeapYear(year) ? 29 : kMonthDays[month];
}

double Date_Increment(double date, DateUnit unit, int32_t n)
{
    const int64_t t = Date_ToSeconds(date);
    struct tm record;
    if (!Date_Split(t, false, &record)) return -1;
    // UTC has no daylight changes: the fixed-length units step the moment
    // itself, and only years and months need the calendar's normalising.
    int64_t stepped = -1;
    switch (unit) {
    case DATE_YEAR:
    case DATE_MONTH:
        if (!AddToField(unit == DATE_YEAR ? &record.tm_year : &record.tm_mon, n) || !Date_Build(record, false, &stepped))
            stepped = -1;
        break;
    case DATE_WEEK: stepped = t + static_cast<int64_t>(n) * 7 * DATE_SECONDS_PER_DAY; break;
    case DATE_DAY: stepped = t + static_cast<int64_t>(n) * DATE_SECONDS_PER_DAY; break;
    case DATE_HOUR: stepped = t + static_cast<int64_t>(n) * 3600; break;
    case DATE_MINUTE: stepped = t + static_cast<int64_t>(n) * 60; break;
    case DATE_SECOND: stepped = t + n; break;
    }
    return Date_FromSeconds(InRange(stepped) ? stepped : -1);
}

int64_t Date_SecondsIntoYear(const struct tm& record)
{
    const int64_t year = static_cast<int64_t>(record.tm_year) + 1900;
    int64_t days = record.tm_mday - 1;
    for (int month = 0; month < record.tm_mon && month < 12; ++month) days += Date_DaysInMonth(year, month);
    return record.tm_sec + 60 * (record.tm_min + 60 * (record.tm_hour + 24 * days));
}

size_t Date_Format(double date, const char* format, char* buffer, size_t size)
{
    if (size == 0) return 0;
    struct tm record;
    if (!Date_SplitByZone(Date_ToSeconds(date), &record)) {
        std::strncpy(buffer, "invalid time", size - 1);
        buffer[size - 1] = '\0';
        return std::strlen(buffer);
    }
    UserLocale locale;
    size_t length = locale.get() ? strftime_l(buffer, size, format, &record, locale.get())
                                 : strftime(buffer, size, format, &record);
    buffer[length] = '\0';
    return length;
}
