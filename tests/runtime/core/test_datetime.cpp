/*
 * Tests the serial date-time value, whose whole part counts days from 1899-12-30 (serial 0) and
 * whose fraction is the time of day; for negative serials the fraction still counts forward into
 * the day. The tests cover encoding and decoding, day arithmetic, format specifiers, text parsing,
 * the replaceable clock, the local zone name and locale-derived settings. The fixture installs the
 * built-in format settings for each test, and tests that need other separators or formats scope
 * their own settings inside it. Tests that set TZ or LC_ALL save the old value first and put it
 * back or unset it at the end.
 */
#include "core/Clock.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/FormatSettings.h"
#include "core/TimeZone.h"
#include "core/Variant.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace rt;

namespace {

// Every test starts from the built-in settings, whatever the machine's locale says.
class DateTimeTest : public ::testing::Test {
protected:
    // Held as a member, so it is constructed before each test body runs and lives exactly as long
    // as that test's fixture object.
    ScopedFormatSettings FSettings{FormatSettings{}};
};

// Serves both as the result of a decode and as a row in the tables of expected dates.
struct Ymd {
    int y, m, d;
};

// Collects DecodeDate's three out-parameters into one value, so a case can compare the fields one
// by one.
Ymd DateParts(TDateTime dt) {
    Ymd r{};
    DecodeDate(dt, r.y, r.m, r.d);
    return r;
}

// Builds a fixed-width stamp that includes milliseconds and does not depend on the format
// settings, so these assertions do not pass through the FormatDateTime code under test. For
// example, -1.25 gives "1899-12-29 06:00:00.000".
std::string Stamp(TDateTime dt) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(dt, y, mo, d, h, mi, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
    return buf;
}

} // namespace

// Each row gives a date, its serial and DayOfWeek, where 1 is Sunday and 7 is Saturday. Serial 61
// for 1900-03-01 shows that there is no 1900-02-29. The rows include 0001-01-01 and 9999-12-31,
// the two ends of the range, and 1600-02-29, a leap day in a century year divisible by 400.
TEST_F(DateTimeTest, EncodeAndDecodeKnownDays) {
    const struct {
        int y, m, d;
        double serial;
        int dayOfWeek;
    } cases[] = {
        {1899, 12, 30, 0, 7},      {1899, 12, 31, 1, 1},       {2000, 1, 1, 36526, 7},
        {1900, 3, 1, 61, 5},       {2024, 2, 29, 45351, 5},    {2024, 1, 5, 45296, 6},
        {1, 1, 1, -693593, 2},     {9999, 12, 31, 2958465, 6}, {1899, 12, 29, -1, 6},
        {1600, 2, 29, -109512, 3},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the case's serial.
        SCOPED_TRACE(c.serial);
        // Exact equality is fine here because whole-day serials are exactly representable as
        // doubles.
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d).Val, c.serial);
        const Ymd back = DateParts(c.serial);
        EXPECT_EQ(back.y, c.y);
        EXPECT_EQ(back.m, c.m);
        EXPECT_EQ(back.d, c.d);
        EXPECT_EQ(DayOfWeek(c.serial), c.dayOfWeek);
    }
}

TEST_F(DateTimeTest, InvalidDatesRaiseAndTryAnswersFalse) {
    // Year 0 and year 10000 lie outside the range 1..9999. 1900 and 2023 are not leap years: 1900
    // is divisible by 100 but not by 400.
    const Ymd bad[] = {{0, 1, 1},    {2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
                       {2024, 1, 0}, {2024, 4, 31}, {10000, 1, 1}, {-5, 1, 1},    {2024, 1, 32}};
    for (const auto& b : bad) {
        // The sentinel shows that a failed TryEncodeDate leaves its output untouched.
        TDateTime dt = 123.0;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, dt)) << b.y << "-" << b.m << "-" << b.d;
        EXPECT_EQ(dt.Val, 123.0);
        EXPECT_THROW(EncodeDate(b.y, b.m, b.d), EConvertError);
    }
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    // 2100 is not a leap year because it is divisible by 100 but not by 400.
    EXPECT_EQ(DaysInAMonth(2100, 2), 28);
    EXPECT_THROW(DaysInAMonth(2024, 13), EConvertError);
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
}

TEST_F(DateTimeTest, TimesEncodeDecodeAndRejectOutOfRangeParts) {
    const TDateTime t = EncodeTime(9, 7, 3, 45);
    int h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ((std::vector{h, n, s, ms}), (std::vector{9, 7, 3, 45}));
    // Noon is half a day.
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    // A day has 86,400,000 milliseconds, so the last millisecond before midnight is that count
    // minus one, divided by the count.
    EXPECT_DOUBLE_EQ(EncodeTime(23, 59, 59, 999), (86400000.0 - 1) / 86400000.0);

    // Each row pushes one field one step past its range: hour 24, minute 60, second 60,
    // millisecond 1000, or hour -1.
    const int bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& b : bad) {
        TDateTime dt;
        EXPECT_FALSE(TryEncodeTime(b[0], b[1], b[2], b[3], dt));
        EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
    }
    // A time a hair before midnight rounds to the next day, never to 24:00.
    EXPECT_EQ(Stamp(45296.0 + 0.9999999999), "2024-01-06 00:00:00.000");
}

// The sign applies to the day only. -1.25 is day -1 (1899-12-29) plus a quarter day (06:00), not
// day -2 at 18:00 as a plain floor would give. TimeOf therefore returns +0.25, and ComposeDateTime
// moves a time away from zero on a negative date: -1 with 0.25 gives -1.25.
TEST_F(DateTimeTest, NegativeNumbersCountTheTimeAwayFromZero) {
    EXPECT_EQ(Stamp(-1.25), "1899-12-29 06:00:00.000");
    EXPECT_EQ(Stamp(-0.25), "1899-12-30 06:00:00.000");
    EXPECT_EQ(Stamp(-693593.5), "0001-01-01 12:00:00.000");
    EXPECT_EQ(DayOfWeek(-1.25), 6);
    EXPECT_DOUBLE_EQ(ComposeDateTime(EncodeDate(1899, 12, 29), EncodeTime(6, 0, 0, 0)), -1.25);
    EXPECT_DOUBLE_EQ(ComposeDateTime(EncodeDate(1899, 12, 31), EncodeTime(6, 0, 0, 0)), 1.25);
    EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
    // Adding days keeps the time of day when crossing 1899-12-30.
    EXPECT_EQ(Stamp(IncDay(-1.25, 2)), "1899-12-31 06:00:00.000");
    // Stepping two days back from 1899-12-31 06:00 gives -1.25 and keeps 06:00, not -0.75.
    EXPECT_EQ(Stamp(IncDay(1.25, -2)), "1899-12-29 06:00:00.000");
}

TEST_F(DateTimeTest, NumbersOutsideTheCalendarRaise) {
    // The first two values lie one day before 0001-01-01 and one day after 9999-12-31. NaN and
    // infinity must raise an error rather than decode to some date.
    for (double v : {-693594.0, 2958466.0, 1e300, std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::infinity()}) {
        int y, m, d;
        EXPECT_THROW(DecodeDate(v, y, m, d), EConvertError) << v;
        EXPECT_THROW(FormatDateTime("yyyy", v), EConvertError) << v;
    }
    // Day and month steps that would leave the calendar also raise.
    EXPECT_THROW(IncDay(EncodeDate(9999, 12, 31), 1), EConvertError);
    EXPECT_THROW(IncMonth(EncodeDate(1, 1, 31), -1), EConvertError);
}

// The day is clamped to the length of the target month: Jan 31 plus one month gives Feb 29 in 2024
// and Feb 28 in 2023. Negative counts cross years (2024-01 minus 13 months is 2022-12), and a
// start on a negative serial (1899-12-29) still keeps its 18:30.
TEST_F(DateTimeTest, IncMonthClampsTheDayAndKeepsTheTime) {
    const struct {
        Ymd from;
        int months;
        Ymd to;
    } cases[] = {
        {{2024, 1, 31}, 1, {2024, 2, 29}},    {{2023, 1, 31}, 1, {2023, 2, 28}},
        {{2024, 3, 31}, -1, {2024, 2, 29}},   {{2024, 1, 15}, 12, {2025, 1, 15}},
        {{2024, 1, 15}, -13, {2022, 12, 15}}, {{2024, 5, 31}, -3, {2024, 2, 29}},
        {{1899, 12, 29}, 2, {1900, 2, 28}},   {{2024, 1, 31}, 0, {2024, 1, 31}},
    };
    for (const auto& c : cases) {
        const TDateTime from =
            ComposeDateTime(EncodeDate(c.from.y, c.from.m, c.from.d), EncodeTime(18, 30, 0, 0));
        const TDateTime to = IncMonth(from, c.months);
        char expected[32];
        // The expected stamp repeats the start time, because the month step must not change the
        // time of day.
        std::snprintf(expected, sizeof expected, "%04d-%02d-%02d 18:30:00.000", c.to.y, c.to.m, c.to.d);
        EXPECT_EQ(Stamp(to), expected) << Stamp(from) << " + " << c.months;
    }
}

// Letters are case-insensitive (YYYY = yyyy). "mm" means minutes straight after an hour token, but
// means the month again when a day token comes in between. An am/pm marker turns the hour into
// 12-hour form and copies the marker's case. Quoted text is copied as it stands, and an
// unterminated quote runs to the end. "c" and the empty format give the short date plus the long
// time, and they drop the time when the fraction is zero. "t" and "tt" give the short and long
// time.
TEST_F(DateTimeTest, FormatDateTimeSpecifiers) {
    const TDateTime dt = ComposeDateTime(EncodeDate(2024, 1, 5), EncodeTime(9, 7, 3, 45));
    const TDateTime afternoon = ComposeDateTime(EncodeDate(2024, 11, 25), EncodeTime(13, 5, 0, 0));
    const struct {
        const char* format;
        TDateTime value;
        const char* expected;
    } cases[] = {
        {"YYYY/MM/DD hh:nn:ss:zzz", dt, "2024/01/05 09:07:03:045"},
        {"yyyymmdd", dt, "20240105"},
        {"hh", dt, "09"},
        {"hh:mm", dt, "09:07"}, // minutes right after the hour
        {"h:m:s", dt, "9:7:3"},
        {"hh dd mm", dt, "09 05 01"}, // a day in between: the month again
        {"yy/m/d", dt, "24/1/5"},
        {"y", dt, "24"},
        {"z", dt, "45"},
        {"ddd dddd", dt, "Fri Friday"},
        {"mmm mmmm", dt, "Jan January"},
        {"h:nn am/pm", afternoon, "1:05 pm"},
        {"h:nn AM/PM", dt, "9:07 AM"},
        {"hh a/p", afternoon, "01 p"},
        {"hh ampm", afternoon, "01 PM"},
        {"hh", afternoon, "13"},
        {"\"yyyy\" 'mm' yyyy", dt, "yyyy mm 2024"},
        {"ddddd", dt, "2024/01/05"},
        {"c", dt, "2024/01/05 09:07:03"},
        {"c", EncodeDate(2024, 1, 5), "2024/01/05"},
        {"", dt, "2024/01/05 09:07:03"},
        {"tt", dt, "09:07:03"},
        {"t", dt, "09:07"},
        {"yyyy-mm-dd", EncodeDate(1, 1, 1), "0001-01-01"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"\"unterminated", dt, "unterminated"},
    };
    // The format is added to the failure message, so a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value), c.expected) << c.format;
}

TEST_F(DateTimeTest, SeparatorsComeFromTheSettings) {
    FormatSettings fs;
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    ScopedFormatSettings scoped(fs);
    const TDateTime dt = ComposeDateTime(EncodeDate(2024, 1, 5), EncodeTime(9, 7, 3, 45));
    EXPECT_EQ(FormatDateTime("YYYY/MM/DD hh:nn:ss:zzz", dt), "2024-01-05 09.07.03.045");
    EXPECT_EQ(DateToStr(dt), "2024-01-05");
    EXPECT_EQ(TimeToStr(dt), "09.07.03");
}

// A zero fraction prints the date only. A nonzero fraction on day 0 prints the time only, while
// serial 0.0 itself prints the date 1899/12/30. A negative serial with a time prints both. A
// varDate Variant converts to text the same way.
TEST_F(DateTimeTest, DateTimeToStrPrintsLikeADateVariant) {
    const struct {
        TDateTime value;
        const char* expected;
    } cases[] = {
        {EncodeDate(2024, 1, 5), "2024/01/05"},
        {ComposeDateTime(EncodeDate(2024, 1, 5), EncodeTime(13, 5, 0, 0)), "2024/01/05 13:05:00"},
        {EncodeTime(6, 0, 0, 0), "06:00:00"}, // day 0 with a time: the time only
        {0.0, "1899/12/30"},
        {-1.25, "1899/12/29 06:00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateTimeToStr(c.value), c.expected);
        EXPECT_EQ(VarToStr(Variant(c.value)), c.expected);
    }
}

TEST_F(DateTimeTest, StrToDateReadsTheShortDateFormat) {
    // The clock is fixed at 2025-06-01, so a text without a year takes 2025. Two-digit years are
    // placed relative to that date: 80 becomes 1980, but 74 becomes 2074. A four-digit "0024" is
    // kept as written.
    ScopedClock clock(EncodeDate(2025, 6, 1));
    const struct {
        const char* text;
        const char* expected; // "" when the text must be refused
    } cases[] = {
        {"2024/01/05", "2024-01-05"}, {" 2024/1/5 ", "2024-01-05"},
        {"1/5", "2025-01-05"},        {"24/1/5", "2024-01-05"},
        {"80/1/5", "1980-01-05"},     {"74/1/5", "2074-01-05"},
        {"0024/1/5", "0024-01-05"},   {"2024-01-05", ""},
        {"2024/02/30", ""},           {"", ""},
        {"2024/01/05 x", ""},         {"2024/01/", ""},
        {"2024/01/05/07", ""},        {"20240/01/05", ""},
        {"-2024/01/05", ""},
    };
    for (const auto& c : cases) {
        TDateTime dt;
        const bool ok = TryStrToDate(c.text, dt);
        // An empty expectation means the text must be refused. Refused texts include the wrong
        // separator, 2024/02/30, trailing text, a missing or extra part, a five-digit year and a
        // leading sign.
        EXPECT_EQ(ok, *c.expected != '\0') << c.text;
        if (ok) {
            EXPECT_EQ(FormatDateTime("yyyy-mm-dd", dt), c.expected) << c.text;
        }
        if (!ok) {
            EXPECT_THROW(StrToDate(c.text), EConvertError) << c.text;
        }
    }

    // With "dd/mm/yyyy" and '.' as the separator, text is read day first with dots. "5.1" takes
    // its year from the fixed clock, and DateToStr writes the date back in the same form.
    FormatSettings fs;
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.DateSeparator = '.';
    ScopedFormatSettings german(fs);
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", StrToDate("05.01.2024")), "2024-01-05");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd", StrToDate("5.1")), "2025-01-05");
    EXPECT_EQ(DateToStr(StrToDate("05.01.2024")), "05.01.2024");
}

// Uses no fixture. ScopedClock values nest, so leaving the inner scope brings back the fixed value
// and leaving the outer scope brings back the system clock. Date() is the whole part of Now() and
// Time() is its fraction.
TEST(Clock, NowDateAndTimeReadTheInstalledClock) {
    const TDateTime fixed = ComposeDateTime(EncodeDate(2024, 1, 5), EncodeTime(9, 7, 3, 45));
    {
        ScopedClock outer(fixed);
        EXPECT_EQ(Now().Val, fixed.Val);
        EXPECT_EQ(Date().Val, EncodeDate(2024, 1, 5).Val);
        EXPECT_DOUBLE_EQ(Time(), EncodeTime(9, 7, 3, 45));
        {
            int calls = 0;
            // Each Now() call runs the lambda once, so successive reads return 1.0 and then 2.0.
            ScopedClock inner([&] { return TDateTime(++calls); });
            EXPECT_EQ(Now().Val, 1.0);
            EXPECT_EQ(Now().Val, 2.0);
        }
        EXPECT_EQ(Now().Val, fixed.Val);
    }
    // Back on the system clock: some day well after this code was written.
    EXPECT_GT(Now().Val, EncodeDate(2024, 1, 1).Val);
}

// The zone a job is composed in: a name of the zone database as TZ gives it in any of its forms, and no
// name for a rule or a path outside the database.
TEST(Clock, TheLocalZoneNameIsOneOfTheZoneDatabase) {
    // The old value is copied into a string, because setenv may overwrite the storage that
    // getenv's pointer refers to.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const struct {
        const char* Tz;
        const char* Name;
    } cases[] = {
        {"Europe/Berlin", "Europe/Berlin"},
        {":Asia/Tokyo", "Asia/Tokyo"},
        {"/usr/share/zoneinfo/America/New_York", "America/New_York"},
        {"CST-8", ""},
        {"Asia/Nowhere", ""},
        {"../../etc/passwd", ""},
    };
    for (const auto& c : cases) {
        ::setenv("TZ", c.Tz, 1);
        EXPECT_EQ(LocalTimeZoneName(), c.Name) << c.Tz;
    }
    // Puts TZ back as it was, or removes it if it was unset before the test.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
}

// Each row translates a strftime date or time pattern into this runtime's format letters. The
// pattern's separator is replaced by the notation character and reported through the
// out-parameter. For example, "%d.%m.%Y" with '/' gives "dd/mm/yyyy" and '.'. %y becomes a
// four-digit year, %F expands to year-month-day, and %r adds ampm. Literal text, day or month
// names, mixed separators and a lone '%' give an empty result.
TEST(FormatSettingsTest, StrftimePatternsTranslate) {
    const struct {
        const char* pattern;
        char notation;
        const char* expected;
        char separator;
    } cases[] = {
        {"%d.%m.%Y", '/', "dd/mm/yyyy", '.'},
        {"%m/%d/%y", '/', "mm/dd/yyyy", '/'},
        {"%Y-%m-%d", '/', "yyyy/mm/dd", '-'},
        {"%F", '/', "yyyy/mm/dd", '-'},
        {"%H:%M:%S", ':', "hh:nn:ss", ':'},
        {"%r", ':', "hh:nn:ss ampm", ':'},
        {"%H.%M.%S", ':', "hh:nn:ss", '.'},
        {"%Y年%m月%d日", '/', "", '\0'},
        {"%a %d %b %Y", '/', "", '\0'},
        {"%d.%m-%Y", '/', "", '\0'},
        {"%", '/', "", '\0'},
    };
    for (const auto& c : cases) {
        char separator = '\0';
        const std::string result = FormatFromStrftime(c.pattern, c.notation, separator);
        EXPECT_EQ(result, c.expected) << c.pattern;
        // The separator is checked only for rows that translate, because an empty result leaves
        // nothing to compare it with.
        if (*c.expected) {
            EXPECT_EQ(separator, c.separator) << c.pattern;
        }
    }
}

TEST(FormatSettingsTest, PlainOrMissingLocalesGiveTheDefaults) {
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved ? saved : "";
    const FormatSettings defaults;
    // The plain C and POSIX locales, their UTF-8 form and a locale name the system does not know
    // all give the defaults: '/' as date separator and '.' as decimal separator.
    for (const char* name : {"C", "POSIX", "C.UTF-8", "xx_NOWHERE.UTF-8"}) {
        setenv("LC_ALL", name, 1);
        const FormatSettings fs = LocaleFormatSettings();
        EXPECT_EQ(fs.ShortDateFormat, defaults.ShortDateFormat) << name;
        EXPECT_EQ(fs.LongTimeFormat, defaults.LongTimeFormat) << name;
        EXPECT_EQ(fs.DateSeparator, '/') << name;
        EXPECT_EQ(fs.DecimalSeparator, '.') << name;
    }
    // Puts LC_ALL back as it was, or removes it if it was unset before the test.
    if (saved)
        setenv("LC_ALL", savedValue.c_str(), 1);
    else
        unsetenv("LC_ALL");
}
