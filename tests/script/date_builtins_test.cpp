/*
 * Drives the date built-ins through BuiltinCall, as a script would, and checks them against known
 * calendar facts. A date is a number of days whose fraction is the time of day, and it stands for
 * a moment in UTC; the zone setting decides whether building and splitting it use local time or
 * UTC. Three process-wide things steer the results: the TZ variable, the zone setting and the
 * clock. The fixture saves or resets them around each test, and a test picks its zone and setting
 * before it creates dates.
 */
#include "runner/script/date_builtins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "runner/script/runtime_error.h"
#include "runner/script/date_math.h"
#include "tests/script/builtin_call.h"
#include "tests/support/ending_error_capture.h"

namespace {

// Matched as a part of the report, so the text around it may vary.
constexpr const char* kInvalidConversion = "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect";
// The date of -1 seconds: what a failed build gives.
const double kFailedBuild = Date_FromSeconds(-1);

// The clock is replaced by a plain function, which carries no state, so the time it returns sits
// in a global that a test can move between calls.
int64_t g_fakeNow = 0;
int64_t FakeNow() { return g_fakeNow; }

// Saves and restores the process's zone (TZ), its locale variable and the
// zone setting; each test picks its zone.
class DateBuiltins : public ::testing::Test {
protected:
    // The environment texts are copied, because a later setenv may invalidate the pointer getenv
    // returned. The flags tell an unset variable from an empty one, which TearDown has to restore
    // differently.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        const char* all = std::getenv("LC_ALL");
        m_hadLcAll = all != nullptr;
        if (all) m_lcAll = all;
        m_zone = Date_GetTimezone();
        // Offset zero: local time and UTC agree until a test picks another zone.
        UseZone("UTC0");
        // Global text; emptied so that a test expecting no report sees its own calls alone.
        error_last.clear();
    }
    // Runs after a failed assertion too, so a zone, locale or fake clock set in the middle of a
    // test does not reach the next one. tzset has to follow the change of TZ for the C library to
    // take it over, and a null clock selects the system clock again.
    void TearDown() override
    {
        if (m_hadTz) setenv("TZ", m_tz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        if (m_hadLcAll) setenv("LC_ALL", m_lcAll.c_str(), 1);
        else unsetenv("LC_ALL");
        Date_SetTimezone(m_zone);
        Date_SetClock(nullptr);
    }

    // TZ strings follow POSIX, where a positive offset lies west of Greenwich: "BRT3" is UTC minus
    // 3 hours and "JST-9" is UTC plus 9.
    static void UseZone(const char* tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    // Goes through the built-in, so the tests depend on the setting as a script makes it.
    static void SettingUtc() { BuiltinCall(F_DateSetTimezone, {DATE_TIMEZONE_UTC}).Run(); }
    static void SettingLocal() { BuiltinCall(F_DateSetTimezone, {DATE_TIMEZONE_LOCAL}).Run(); }

    // Reads the parts in the current zone setting, so the same arguments give different dates
    // after SettingLocal and SettingUtc. Number() makes the call run, and gives NaN for a result
    // that is no number, which fails any comparison for equality.
    static double Create(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return BuiltinCall(F_DateCreateDatetime, {y, mo, d, h, mi, s}).Number();
    }
    static double Get(TRoutine routine, double date) { return BuiltinCall(routine, {date}).Number(); }

private:
    bool m_hadTz = false;
    std::string m_tz;
    bool m_hadLcAll = false;
    std::string m_lcAll;
    int m_zone = DATE_TIMEZONE_LOCAL;
};

TEST_F(DateBuiltins, CreatingAndTakingApartInUtc)
{
    SettingUtc();
    const double newYear = BuiltinCall(F_DateCreateDate, {2016, 1, 1}).Number();
    // 1 January 1970 is day 25569 and 2016 starts 16801 days later (46 years of 365 days and 11
    // leap days), which makes 42370. Half a second is 0.5 / 86400, about 0.0000058 of a day.
    EXPECT_NEAR(newYear, 42370.000005787035, 1e-10) << "1 January 2016 is day 42370 plus half a second";
    EXPECT_EQ(Get(F_DateGetYear, newYear), 2016);
    EXPECT_EQ(Get(F_DateGetWeekday, newYear), 5) << "a Friday";

    const double d = Create(2016, 2, 29, 13, 45, 30);
    struct Case {
        const char* name;
        TRoutine routine;
        double expected;
    };
    // Day of year counts from 1 (31 + 29 = 60), but the hour, minute and second of year count what
    // has passed, so they start from 59 whole days: 59 * 24 + 13 = 1429 hours. Weekdays count from
    // Sunday as 0, which makes this Monday 1. The week is the day of year divided by 7 and cut
    // off: 60 / 7 gives 8.
    const Case parts[] = {
        {"date_get_year", F_DateGetYear, 2016},
        {"date_get_month", F_DateGetMonth, 2},
        {"date_get_day", F_DateGetDay, 29},
        {"date_get_hour", F_DateGetHour, 13},
        {"date_get_minute", F_DateGetMinute, 45},
        {"date_get_second", F_DateGetSecond, 30},
        {"date_get_weekday", F_DateGetWeekday, 1},
        {"date_get_day_of_year", F_DateGetDayOfYear, 60},
        {"date_get_week", F_DateGetWeek, 8},
        {"date_get_hour_of_year", F_DateGetHourOfYear, 59 * 24 + 13},
        {"date_get_minute_of_year", F_DateGetMinuteOfYear, (59 * 24 + 13) * 60 + 45},
        {"date_get_second_of_year", F_DateGetSecondOfYear, ((59 * 24 + 13) * 60 + 45) * 60 + 30},
        {"date_days_in_month", F_DateDaysInMonth, 29},
        {"date_days_in_year", F_DateDaysInYear, 366},
        {"date_leap_year", F_DateLeapYear, 1},
    };
    for (const Case& c : parts) EXPECT_EQ(Get(c.routine, d), c.expected) << c.name << " of 29 February 2016 13:45:30";

    EXPECT_EQ(Get(F_DateGetYear, Create(1970, 1, 1)), 1970)
        << "a date just after 1 January 1970 converts by its distance from that day";
    EXPECT_EQ(Get(F_DateGetSecond, Create(3000, 12, 31, 23, 59, 59)), 59) << "the last second of the range";
}

TEST_F(DateBuiltins, WeeksDaysAndLeapYears)
{
    SettingUtc();
    // Week 0 has six days: day 6 / 7 is 0 and day 7 / 7 is 1, whatever weekday the year starts on.
    EXPECT_EQ(Get(F_DateGetWeek, Create(2016, 1, 6)), 0);
    EXPECT_EQ(Get(F_DateGetWeek, Create(2016, 1, 7)), 1);
    EXPECT_EQ(Get(F_DateGetDayOfYear, Create(2016, 1, 1, 23, 59, 59)), 1);
    EXPECT_EQ(Get(F_DateGetDayOfYear, Create(2016, 12, 31)), 366);
    EXPECT_EQ(Get(F_DateGetDayOfYear, Create(2015, 12, 31)), 365);

    struct Case {
        int year;
        int month;
        double daysInMonth;
        double daysInYear;
        double leap;
    };
    // Centuries are leap years when 400 divides them: 2000 and 2400 are, 2100 is not.
    const Case years[] = {
        {2015, 2, 28, 365, 0}, {2016, 2, 29, 366, 1}, {2000, 2, 29, 366, 1},
        {2100, 2, 28, 365, 0}, {2400, 2, 29, 366, 1}, {2017, 4, 30, 365, 0}, {2017, 12, 31, 365, 0},
    };
    for (const Case& c : years) {
        const double d = Create(c.year, c.month, 10);
        EXPECT_EQ(Get(F_DateDaysInMonth, d), c.daysInMonth) << "days in month " << c.month << " of " << c.year;
        EXPECT_EQ(Get(F_DateDaysInYear, d), c.daysInYear) << "days in " << c.year;
        EXPECT_EQ(Get(F_DateLeapYear, d), c.leap) << "leap year " << c.year;
    }
}

TEST_F(DateBuiltins, GettersOfADateOutsideTheRangeGiveTheirDefaults)
{
    SettingUtc();
    // Day 25568.5 is noon on 31 December 1969, half a day before the range; 1e9 lies far past its
    // end in the year 3000. The default differs by getter: -1 for year and week, 0 for counts
    // within the year, 365 for the length of the year.
    for (double date : {0.0, 25568.5, 1e9, -1.0}) {
        EXPECT_EQ(Get(F_DateGetYear, date), -1) << "year of " << date;
        EXPECT_EQ(Get(F_DateGetWeek, date), -1);
        EXPECT_EQ(Get(F_DateGetDayOfYear, date), 0);
        EXPECT_EQ(Get(F_DateGetSecondOfYear, date), 0);
        EXPECT_EQ(Get(F_DateDaysInMonth, date), 0);
        EXPECT_EQ(Get(F_DateDaysInYear, date), 365) << "days in the year of a date before 1970";
        EXPECT_EQ(Get(F_DateLeapYear, date), 0);
        EXPECT_EQ(BuiltinCall(F_DateDatetimeString, {date}).Text(), "invalid time");
    }
    EXPECT_EQ(error_last, "") << "getters report nothing";
}

TEST_F(DateBuiltins, CreatingADateOutsideTheRangeIsAFatalReport)
{
    SettingUtc();
    EndingErrorCapture capture;
    // The build ends the game with exit code 1 and the conversion's text.
    const auto expectFatal = [&](const std::function<void()>& body, const std::string& what) {
        const std::optional<EndingErrorThrown> ended = capture.Run(body);
        // The assertion leaves the lambda alone, so the remaining cases still run after a failure.
        ASSERT_TRUE(ended.has_value()) << what;
        EXPECT_EQ(ended->exitCode, 1) << what;
        EXPECT_THAT(ended->what(), ::testing::HasSubstr(kInvalidConversion)) << what;
    };
    struct Case {
        int year;
        int month;
        int day;
        int hour;
    };
    // The first entry is one hour before the range and the third is the first moment after it. The
    // extreme month and year have to end in the same report instead of wrapping round to a date
    // that looks valid.
    const Case outside[] = {{1969, 12, 31, 23}, {1800, 1, 1, 0}, {3001, 1, 1, 0}, {2016, INT32_MIN, 1, 0}, {INT32_MAX, 1, 1, 0}};
    for (const Case& c : outside) {
        expectFatal([&] { Create(c.year, c.month, c.day, c.hour); },
                    std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day));
    }
    expectFatal([] { BuiltinCall(F_DateCreateDate, {1969, 12, 31}).Run(); }, "date_create_date(1969, 12, 31)");

    // The range is checked on the moment: local midnight of 1 January 1970
    // east of Greenwich is still 1969 in UTC.
    SettingLocal();
    // Nine hours east, this midnight is 15:00 UTC on 31 December 1969, or -32400 seconds.
    UseZone("JST-9");
    expectFatal([] { BuiltinCall(F_DateCreateDate, {1970, 1, 1}).Run(); }, "1970-1-1 in JST");
    // Three hours west, the same call means 03:00 UTC on 1 January, or 10800 seconds.
    UseZone("BRT3");
    // Drops what the fatal cases may have left, so the check below speaks for this call alone.
    error_last.clear();
    const std::optional<EndingErrorThrown> west = capture.Run([] { BuiltinCall(F_DateCreateDate, {1970, 1, 1}).Run(); });
    EXPECT_FALSE(west.has_value()) << "west of Greenwich it is inside the range";
    EXPECT_EQ(error_last, "");
}

TEST_F(DateBuiltins, ValidityChecks)
{
    // a, b and c are year, month and day for the date check, and hour, minute and second for the
    // time check.
    struct Case {
        TRoutine routine;
        int a;
        int b;
        int c;
        double expected;
    };
    // A real calendar day before 1970, such as 31 December 1969, counts as invalid too. Hours end
    // at 23, and minutes and seconds at 59, so 24:00:00 and a leap second are refused.
    const Case cases[] = {
        {F_DateValidDate, 2015, 2, 29, 0}, {F_DateValidDate, 2016, 2, 29, 1}, {F_DateValidDate, 1969, 12, 31, 0},
        {F_DateValidDate, 1970, 1, 1, 1},  {F_DateValidDate, 2016, 13, 1, 0}, {F_DateValidDate, 2016, 0, 1, 0},
        {F_DateValidDate, 2016, 4, 31, 0}, {F_DateValidDate, 2100, 2, 29, 0}, {F_DateValidDate, 2016, 1, 0, 0},
        {F_DateValidTime, 24, 0, 0, 0},    {F_DateValidTime, -1, 0, 0, 0},    {F_DateValidTime, 23, 59, 59, 1},
        {F_DateValidTime, 0, 60, 0, 0},    {F_DateValidTime, 0, 0, 60, 0},    {F_DateValidTime, 0, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuiltinCall(c.routine, {c.a, c.b, c.c}).Number(), c.expected) << c.a << ", " << c.b << ", " << c.c;
    // Both halves have to be valid: the next two calls each break one of them.
    EXPECT_EQ(BuiltinCall(F_DateValidDatetime, {2016, 2, 29, 23, 59, 59}).Number(), 1);
    EXPECT_EQ(BuiltinCall(F_DateValidDatetime, {2016, 2, 29, 24, 0, 0}).Number(), 0);
    EXPECT_EQ(BuiltinCall(F_DateValidDatetime, {2015, 2, 29, 0, 0, 0}).Number(), 0);
}

TEST_F(DateBuiltins, IncrementsStepTheCalendarInUtc)
{
    // Needed before the table, whose Create calls run while it is being filled.
    SettingUtc();
    struct Case {
        const char* name;
        TRoutine routine;
        double from;
        int n;
        double expected;
    };
    // A day the target month lacks carries over: 31 January plus a month is 31 February, two days
    // past the 29th, hence 2 March. The INT32_MAX case passes the int32 range once added to the
    // start, so the sum needs 64 bits. Leaving the range gives kFailedBuild here without the fatal
    // report that creation makes, while a start date that cannot be split gives the plain number
    // -1.
    const Case cases[] = {
        {"date_inc_month", F_DateIncMonth, Create(2016, 1, 31), 1, Create(2016, 3, 2)},
        {"date_inc_year", F_DateIncYear, Create(2016, 2, 29), 1, Create(2017, 3, 1)},
        {"date_inc_month", F_DateIncMonth, Create(2016, 11, 15), 3, Create(2017, 2, 15)},
        {"date_inc_month", F_DateIncMonth, Create(2016, 3, 15), -14, Create(2015, 1, 15)},
        {"date_inc_week", F_DateIncWeek, Create(2016, 12, 28), 1, Create(2017, 1, 4)},
        {"date_inc_day", F_DateIncDay, Create(2016, 2, 28), 2, Create(2016, 3, 1)},
        {"date_inc_hour", F_DateIncHour, Create(2016, 1, 1), -1, Create(2015, 12, 31, 23)},
        {"date_inc_minute", F_DateIncMinute, Create(2016, 1, 1, 10, 59), 2, Create(2016, 1, 1, 11, 1)},
        {"date_inc_second", F_DateIncSecond, Create(2016, 1, 1, 0, 0, 59), 1, Create(2016, 1, 1, 0, 1, 0)},
        {"date_inc_second", F_DateIncSecond, Create(2016, 1, 1, 0, 0, 59), INT32_MAX, Create(2084, 1, 19, 3, 15, 6)},
        {"date_inc_day", F_DateIncDay, Create(1970, 1, 1), -1, kFailedBuild},
        {"date_inc_year", F_DateIncYear, Create(3000, 6, 1), 1, kFailedBuild},
        {"date_inc_year", F_DateIncYear, Create(2016, 6, 1), INT32_MAX, kFailedBuild},
        {"date_inc_day", F_DateIncDay, 100.0, 1, -1},  // a date that cannot be split
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuiltinCall(c.routine, {c.from, c.n}).Number(), c.expected) << c.name << " by " << c.n;

    // Increments work in UTC whatever the setting: one day from a local
    // midnight before the clocks change is 23 local hours later.
    SettingLocal();
    // One hour east of Greenwich, two from the last Sunday of March, which is 27 March in 2016, to
    // the last Sunday of October.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Noon on the 26th is 11:00 UTC. A day later 11:00 UTC is 13:00 local, as the clocks went
    // forward during the night.
    const double before = Create(2016, 3, 26, 12);
    const double after = BuiltinCall(F_DateIncDay, {before, 1}).Number();
    EXPECT_EQ(Get(F_DateGetHour, after), 13) << "the day added is 24 hours, across the spring change";
}

TEST_F(DateBuiltins, TheZoneSettingChoosesLocalTimeOrUtc)
{
    EXPECT_EQ(BuiltinCall(F_DateGetTimezone, {}).Number(), Date_GetTimezone());
    SettingLocal();
    EXPECT_EQ(BuiltinCall(F_DateGetTimezone, {}).Number(), 0);
    // The setter returns 0, not the value it stored; the getter below shows that 7 was taken as 1.
    EXPECT_EQ(BuiltinCall(F_DateSetTimezone, {7}).Number(), 0);
    EXPECT_EQ(BuiltinCall(F_DateGetTimezone, {}).Number(), 1) << "any value but 0 selects UTC";

    UseZone("BRT3");  // three hours west of Greenwich, no daylight saving
    SettingLocal();
    const double localMidnight = Create(2016, 1, 1);
    // 3 / 24 = 0.125. The tolerance leaves room for the half second a date carries, about
    // 0.0000058 of a day.
    EXPECT_NEAR(BuiltinCall(F_DateTimeOf, {localMidnight}).Number(), 0.125, 1e-5) << "03:00 UTC";
    EXPECT_EQ(Get(F_DateGetHour, localMidnight), 0);
    EXPECT_EQ(Get(F_DateGetDay, localMidnight), 1);
    SettingUtc();
    // Changing the setting leaves the number alone: the same moment is midnight when split locally
    // and 03:00 when split in UTC.
    EXPECT_EQ(Get(F_DateGetHour, localMidnight), 3);
    EXPECT_EQ(Create(2016, 1, 1, 3), localMidnight);

    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    SettingLocal();
    const double summerNoon = Create(2016, 7, 1, 12);
    EXPECT_EQ(Get(F_DateGetHour, summerNoon), 12) << "local summer time";
    SettingUtc();
    EXPECT_EQ(Get(F_DateGetHour, summerNoon), 10) << "two hours ahead of UTC in summer";
}

TEST_F(DateBuiltins, SpansComparisonsAndParts)
{
    // Day 42370 is 1 January 2016, so a is 06:00 that day and b is noon on 31 December 2016.
    const double a = 42370.25;
    const double b = 42735.5;  // 365.25 days later
    struct Case {
        const char* name;
        TRoutine routine;
        double x;
        double y;
        double expected;
    };
    // Spans divide the distance by an average length instead of counting calendar steps: a and b
    // lie in the same year, yet 365.25 days make 1 year and 12 months. They stay positive in
    // either argument order, as the year and minute rows show. compare_datetime has no tolerance,
    // compare_date looks at whole days, and compare_time at the fraction, so 10.1 against 3.9
    // compares 0.1 with 0.9.
    const Case cases[] = {
        {"date_year_span", F_DateYearSpan, b, a, 1},
        {"date_month_span", F_DateMonthSpan, a, b, 12},
        {"date_week_span", F_DateWeekSpan, a, a + 14, 2},
        {"date_day_span", F_DateDaySpan, a, b, 365.25},
        {"date_hour_span", F_DateHourSpan, a, a + 0.5, 12},
        {"date_minute_span", F_DateMinuteSpan, a + 0.25, a, 360},
        {"date_second_span", F_DateSecondSpan, a, a + 0.5, 43200},
        {"date_compare_datetime", F_DateCompareDatetime, 2, 1, 1},
        {"date_compare_datetime", F_DateCompareDatetime, 1, 1, 0},
        {"date_compare_datetime", F_DateCompareDatetime, 1, 1 + 1e-12, -1},
        {"date_compare_date", F_DateCompareDate, 10.9, 10.1, 0},
        {"date_compare_date", F_DateCompareDate, 11.1, 10.9, 1},
        {"date_compare_time", F_DateCompareTime, 10.9, 10.1, 1},
        {"date_compare_time", F_DateCompareTime, 10.1, 11.1, 0},
        {"date_compare_time", F_DateCompareTime, 10.1, 3.9, -1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BuiltinCall(c.routine, {c.x, c.y}).Number(), c.expected, 1e-9) << c.name << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(BuiltinCall(F_DateDateOf, {42370.75}).Number(), 42370);
    EXPECT_EQ(BuiltinCall(F_DateTimeOf, {42370.75}).Number(), 0.75);

    // 18 / 24, exactly: unlike a full date, a time alone carries no half second.
    const double time = BuiltinCall(F_DateCreateTime, {18, 0, 0}).Number();
    EXPECT_EQ(time, 0.75) << "a time alone is the fraction of its day";
    EXPECT_EQ(BuiltinCall(F_DateCompareTime, {time, 42370.75}).Number(), 0);
    EXPECT_EQ(error_last, "");
}

TEST_F(DateBuiltins, TextsInTheUsersLocale)
{
    // LC_ALL overrides the other locale variables, so the expected texts do not depend on the
    // machine. In the C locale a date is written month/day/year.
    setenv("LC_ALL", "C", 1);
    SettingUtc();
    const double d = Create(2016, 1, 1, 13, 5, 9);
    EXPECT_EQ(BuiltinCall(F_DateDatetimeString, {d}).Text(), "Fri Jan  1 13:05:09 2016");
    EXPECT_EQ(BuiltinCall(F_DateDateString, {d}).Text(), "01/01/16");
    EXPECT_EQ(BuiltinCall(F_DateTimeString, {d}).Text(), "13:05:09");
    // Day 10 is long before 1970 and cannot be split, so there is a fixed text instead of a time.
    EXPECT_EQ(BuiltinCall(F_DateTimeString, {10.0}).Text(), "invalid time");

    UseZone("BRT3");
    SettingLocal();
    EXPECT_EQ(BuiltinCall(F_DateTimeString, {d}).Text(), "10:05:09") << "split by the zone setting";
}

TEST_F(DateBuiltins, CurrentMomentAndToday)
{
    g_fakeNow = 1451642400;  // 2016-01-01 10:00:00 UTC
    Date_SetClock(FakeNow);
    const double now = Date_FromSeconds(g_fakeNow);
    EXPECT_EQ(BuiltinCall(F_DateCurrentDatetime, {}).Number(), now);
    EXPECT_EQ(BuiltinCall(F_DateCurrentDate, {}).Number(), now) << "the full date and time, not the day alone";
    EXPECT_EQ(BuiltinCall(F_DateCurrentTime, {}).Number(), now) << "the full date and time, not the time alone";

    SettingUtc();
    // The setting matters here as well: both the given date and the clock's moment are split by it
    // before their days are compared.
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {Create(2016, 1, 1, 23, 59, 59)}).Number(), 1);
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {Create(2016, 1, 2)}).Number(), 0);
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {Create(2017, 1, 1, 10)}).Number(), 0) << "same day of another year";
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {5.0}).Number(), 0);

    // 01:00 UTC on 2 January is still 1 January three hours west.
    g_fakeNow = 1451696400;
    // Created while the setting is still UTC, so it is 09:00 on 1 January in the western zone,
    // where the clock then shows 22:00 of the same day.
    const double noonFirst = Create(2016, 1, 1, 12);
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {noonFirst}).Number(), 0);
    UseZone("BRT3");
    SettingLocal();
    EXPECT_EQ(BuiltinCall(F_DateIsToday, {noonFirst}).Number(), 1);

    // The system clock: the current date lies between time() read before it
    // and the second after time() read after it, however long that took.
    Date_SetClock(nullptr);
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    const double system = BuiltinCall(F_DateCurrentDatetime, {}).Number();
    const int64_t after = static_cast<int64_t>(std::time(nullptr));
    // About 86 microseconds: far above the spacing of doubles near 45000 and far below one second,
    // so it cannot hide a wrong second.
    constexpr double kRounding = 1e-9;  // days: the sum's last bits
    EXPECT_GE(system, Date_FromSeconds(before) - kRounding);
    EXPECT_LT(system, Date_FromSeconds(after + 1) + kRounding);
}

// Needs no fixture, as it reads the registration table and calls nothing in it.
TEST(DateRegistration, OneRowPerBuiltinWithItsArgumentCount)
{
    std::set<std::string> names;
    for (const FunctionRegistration& row : kDateFunctions) {
        // insert reports false in second when the name is already in the set.
        EXPECT_TRUE(names.insert(row.name).second) << row.name << " is listed once";
        // With a start position of 0, rfind can match at the beginning alone, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(row.name).rfind("date_", 0), 0u) << row.name;
        EXPECT_NE(row.routine, nullptr) << row.name;
        EXPECT_EQ(row.flag, 0) << row.name;
    }
    // Has to change together with the table when a built-in is added or removed.
    EXPECT_EQ(names.size(), 49u);
    EXPECT_STREQ(kDateFunctions[0].name, "date_current_datetime");
    EXPECT_STREQ(std::end(kDateFunctions)[-1].name, "date_get_timezone");
    EXPECT_EQ(kDateFunctions[3].argumentCount, 6) << "date_create_datetime takes six parts";
}

}  // namespace
