// The run schedule of a periodic job (see RunSchedule.h).
//
// Dates are handled as whole day numbers on the platform's scale (0 = 1899-12-30) with the civil
// calendar computed directly, so that a run of any index costs the same few operations and nothing
// here raises once the period array has been read.
#include "support/RunSchedule.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx {
namespace {

using rt::Variant;

// ---- the calendar -------------------------------------------------------------------------------------

// Days between 1970-01-01 and 1899-12-30.
constexpr int64_t kUnixOffset = 25569;

int64_t DayNumber(int64_t y, int m, int d) {
    return rt::DaysFromCivil(y, m, d) + kUnixOffset;
}

void Civil(int64_t day, int64_t& y, int& m, int& d) {
    rt::CivilFromDays(day - kUnixOffset, y, m, d);
}

bool Leap(int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int MonthDays(int64_t y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && Leap(y) ? 1 : 0);
}

// 0 = Sunday .. 6 = Saturday; day 0 was a Saturday.
int WeekdayOf(int64_t day) {
    return static_cast<int>(((day % 7) + 7 + 6) % 7);
}

// A "YYYYMMDD" text of a date in 0001..9999 as its day number; none for anything else.
std::optional<int64_t> DayOfYMD(const std::string& s) {
    if (s.size() != 8 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2)), d = std::stoi(s.substr(6, 2));
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > MonthDays(y, m)) return std::nullopt;
    return DayNumber(y, m, d);
}

// A moment split into its day and time of day. Before 1899-12-30 the platform counts the time of day
// away from zero (-1.25 is 1899-12-29 06:00), so the day is the value truncated, not rounded down.
struct TMoment {
    int64_t Day = 0;
    double Time = 0; // 0 <= Time < 1
};

bool InDateRange(double value) {
    return std::isfinite(value) && value > rt::MinDateTimeDay - 1 && value < rt::MaxDateTimeDay + 1.0;
}

TMoment Split(rt::TDateTime dt) {
    const double day = std::trunc(dt.Val);
    return {static_cast<int64_t>(day), std::fabs(dt.Val - day)};
}

rt::TDateTime Compose(int64_t day, double time) {
    return rt::TDateTime(day >= 0 ? static_cast<double>(day) + time : static_cast<double>(day) - time);
}

// A moment on a scale that grows with time also before 1899-12-30: day plus time of day.
double Linear(rt::TDateTime dt) {
    const TMoment m = Split(dt);
    return static_cast<double>(m.Day) + m.Time;
}

constexpr int64_t kMSecsPerDay = rt::MSecsPerDay;

// ---- reading the period array ---------------------------------------------------------------------------

[[noreturn]] void Bad(const std::string& what) {
    throw rt::EConvertError("Period array: " + what);
}

// A one-dimensional array indexed from 0 with at least MinCount elements.
void NeedArray(const Variant& v, int minCount, const std::string& what) {
    if (!v.IsArray() || v.DimCount() != 1) Bad(what + " is not an array");
    if (v.LowBound() != 0) Bad(what + " does not start at index 0");
    if (v.HighBound() + 1 < minCount) Bad(what + " has fewer than " + std::to_string(minCount) + " elements");
}

// A whole number sent as a number (not a text) within lo..hi.
int WholeNumber(const Variant& v, const std::string& what, int lo, int hi) {
    if (v.IsArray() || v.IsText() || !v.IsNumeric()) Bad(what + " is not a whole number");
    const double d = v.AsDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < lo || d > hi)
        Bad(what + " is not between " + std::to_string(lo) + " and " + std::to_string(hi));
    return static_cast<int>(d);
}

// A count, sent as a text ("12") or as a number: 1..999999.
int64_t Count(const Variant& v, const std::string& what) {
    constexpr int kMax = 999999;
    if (!v.IsText()) return WholeNumber(v, what, 1, kMax);
    const std::string s = rt::Trim(v.AsString());
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(s) < 1)
        Bad(what + " '" + v.AsString() + "' is not a count from 1 to " + std::to_string(kMax));
    return std::stoi(s);
}

std::string YMD(const Variant& v, const std::string& what) {
    if (!v.IsText()) Bad(what + " is not a text");
    const std::string s = v.AsString();
    if (!DayOfYMD(s)) Bad(what + " '" + s + "' is not a date YYYYMMDD");
    return s;
}

void ReadCycle(const Variant& cycle, TRunSchedule& s) {
    NeedArray(cycle, 2, "the cycle");
    s.CycleKind = WholeNumber(cycle[0], "the cycle kind", 0, 3);
    s.CycleSpec = cycle;
    const Variant& p = cycle[1];
    switch (s.CycleKind) {
    case 0:
        s.Every = Count(p, "the days between runs");
        break;
    case 1:
        NeedArray(p, 2, "the weekly cycle");
        s.Every = Count(p[0], "the weeks between runs");
        s.Weekday = WholeNumber(p[1], "the weekday", 0, 6);
        break;
    case 2:
        NeedArray(p, 3, "the monthly cycle");
        s.MonthMode = WholeNumber(p[0], "the monthly mode", 0, 1);
        s.Every = Count(p[1], "the months between runs");
        if (s.MonthMode == 0) {
            const int64_t day = Count(p[2], "the day of the month");
            if (day > 31) Bad("the day of the month " + std::to_string(day) + " is past 31");
            s.MonthDay = static_cast<int>(day);
        } else {
            NeedArray(p, 4, "the monthly cycle on a weekday");
            s.Ordinal = WholeNumber(p[2], "the weekday's ordinal", 0, 4);
            s.Weekday = WholeNumber(p[3], "the weekday", 0, 6);
        }
        break;
    default: {
        if (p.IsArray() || p.IsText() || !p.IsNumeric()) Bad("the hours between runs are not a number");
        const double hours = p.AsDouble();
        if (!std::isfinite(hours) || hours <= 0) Bad("the hours between runs are not above 0");
        s.EveryHours = hours;
        break;
    }
    }
}

// ---- runs -------------------------------------------------------------------------------------------

bool WithinEnd(const TRunSchedule& s, int64_t day) {
    if (s.RangeKind != 2) return true;
    const std::optional<int64_t> end = DayOfYMD(s.EndDate);
    return end && day <= *end;
}

// The day of the Ordinal-th (4: last) Weekday of the month.
int64_t WeekdayInMonth(int64_t y, int m, int ordinal, int weekday) {
    const int64_t first = DayNumber(y, m, 1);
    if (ordinal < 4) return first + (weekday - WeekdayOf(first) + 7) % 7 + 7LL * ordinal;
    const int64_t last = first + MonthDays(y, m) - 1;
    return last - (WeekdayOf(last) - weekday + 7) % 7;
}

// The run of index K >= 1 before the range is checked; none past 9999-12-31.
std::optional<rt::TDateTime> Unbounded(const TRunSchedule& s, rt::TDateTime first, int64_t k) {
    const TMoment f = Split(first);
    switch (s.CycleKind) {
    case 0:
    case 1: {
        const int64_t step = s.Every * (s.CycleKind == 1 ? 7 : 1);
        if (k > (rt::MaxDateTimeDay - f.Day) / step) return std::nullopt;
        return Compose(f.Day + step * k, f.Time);
    }
    case 2: {
        int64_t y = 0;
        int m = 0, d = 0;
        Civil(f.Day, y, m, d);
        const int64_t month = y * 12 + (m - 1);
        constexpr int64_t lastMonth = 9999LL * 12 + 11;
        if (k > (lastMonth - month) / s.Every) return std::nullopt;
        const int64_t target = month + s.Every * k;
        const int64_t ty = target / 12;
        const int tm = static_cast<int>(target % 12) + 1;
        const int64_t day = s.MonthMode == 0 ? DayNumber(ty, tm, std::min(s.MonthDay, MonthDays(ty, tm)))
                                             : WeekdayInMonth(ty, tm, s.Ordinal, s.Weekday);
        return Compose(day, f.Time);
    }
    default: {
        // Counted in whole milliseconds, the platform's finest time, so that runs that should meet
        // midnight or the hour do so exactly instead of a rounding error before it.
        const double offset = static_cast<double>(k) * s.EveryHours * 3600000.0;
        if (!(offset < 4e14)) return std::nullopt; // beyond any date the calendar holds
        const int64_t total = std::llround(Linear(first) * kMSecsPerDay) + std::llround(offset);
        int64_t day = total / kMSecsPerDay, ms = total % kMSecsPerDay;
        if (ms < 0) ms += kMSecsPerDay, --day;
        if (day > rt::MaxDateTimeDay) return std::nullopt;
        return Compose(day, static_cast<double>(ms) / kMSecsPerDay);
    }
    }
}

} // namespace

TRunSchedule ReadRunSchedule(const Variant& Period) {
    TRunSchedule s;
    NeedArray(Period, 4, "the period array");
    if (!Period[0].IsText() || Period[0].AsString() != "Y") Bad("element 0 is not \"Y\"");
    if (!Period[1].IsText()) Bad("the run time is not a text");
    const std::string t = Period[1].AsString();
    const auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        Bad("the run time '" + t + "' is not HH:MM");
    s.Hour = std::stoi(t.substr(0, 2));
    s.Minute = std::stoi(t.substr(3, 2));
    if (s.Hour > 23 || s.Minute > 59) Bad("the run time '" + t + "' is no time of day");
    ReadCycle(Period[2], s);

    const Variant& range = Period[3];
    NeedArray(range, 2, "the cycle range");
    s.StartDate = YMD(range[0], "the start date");
    s.RangeKind = WholeNumber(range[1], "the range kind", 0, 2);
    if (s.RangeKind == 1) {
        NeedArray(range, 3, "the cycle range");
        s.RepeatCount = Count(range[2], "the repetition count");
    } else if (s.RangeKind == 2) {
        NeedArray(range, 3, "the cycle range");
        s.EndDate = YMD(range[2], "the end date");
        if (s.EndDate < s.StartDate)
            Bad("the end date " + s.EndDate + " is before the start date " + s.StartDate);
    }
    return s;
}

std::optional<rt::TDateTime> FirstRunOf(const TRunSchedule& S, rt::TDateTime Composed) {
    if (S.CycleKind == 3) {
        if (!InDateRange(Composed.Val)) return std::nullopt;
        // From the moment the job was composed, but never before the cycle's start day at its run time.
        rt::TDateTime first = Composed;
        if (DayOfYMD(S.StartDate)) {
            const rt::TDateTime own =
                rt::ComposeDateTime(YMDToDate(S.StartDate), rt::EncodeTime(S.Hour, S.Minute, 0, 0));
            if (Linear(own) > Linear(Composed)) first = own;
        }
        if (!WithinEnd(S, Split(first).Day)) return std::nullopt;
        return first;
    }
    const std::string first = NextRunDate(S.StartDate, S.CycleSpec);
    const std::optional<int64_t> day = DayOfYMD(first);
    if (!day || !WithinEnd(S, *day)) return std::nullopt;
    try {
        // Composed as the job form composes its run moment, so that both give the same number.
        return rt::ComposeDateTime(YMDToDate(first), rt::EncodeTime(S.Hour, S.Minute, 0, 0));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<rt::TDateTime> RunOfIndex(const TRunSchedule& S, rt::TDateTime First, int64_t K) {
    if (K < 0 || !InDateRange(First.Val)) return std::nullopt;
    if (S.RangeKind == 1 && K >= S.RepeatCount) return std::nullopt;
    if (S.CycleKind != 3 && S.Every < 1) return std::nullopt;
    const std::optional<rt::TDateTime> run =
        K == 0 ? std::optional<rt::TDateTime>(First) : Unbounded(S, First, K);
    if (!run || !WithinEnd(S, Split(*run).Day)) return std::nullopt;
    return run;
}

std::optional<std::pair<int64_t, rt::TDateTime>> NextRunAfter(const TRunSchedule& S, rt::TDateTime First,
                                                              rt::TDateTime After) {
    if (!std::isfinite(After.Val) || !InDateRange(First.Val)) return std::nullopt;
    // No run falls after the calendar's last day; every run falls after a moment before its first.
    if (After.Val >= rt::MaxDateTimeDay + 1.0) return std::nullopt;
    const double xf = Linear(First),
                 xa = Linear(rt::TDateTime(std::max(After.Val, rt::MinDateTimeDay - 1.0)));
    int64_t k = 0;
    if (xa >= xf) {
        // An estimate of the index from the distance, corrected below by a step or two.
        double estimate = 0;
        switch (S.CycleKind) {
        case 0:
        case 1:
            estimate = std::floor((xa - xf) / static_cast<double>(S.Every * (S.CycleKind == 1 ? 7 : 1))) + 1;
            break;
        case 2: {
            int64_t yf = 0, ya = 0;
            int mf = 0, ma = 0, d = 0;
            Civil(Split(First).Day, yf, mf, d);
            Civil(static_cast<int64_t>(std::floor(xa)), ya, ma, d);
            estimate = std::floor(static_cast<double>((ya * 12 + ma) - (yf * 12 + mf)) /
                                  static_cast<double>(S.Every));
            break;
        }
        default:
            estimate = std::floor((xa - xf) * 24.0 / S.EveryHours) + 1;
            break;
        }
        // Past any date the calendar holds: the schedule has ended.
        if (!(estimate < 4e15)) return std::nullopt;
        k = std::max<int64_t>(0, static_cast<int64_t>(estimate));
    }
    std::optional<rt::TDateTime> run;
    for (int step = 0;; ++step) {
        run = RunOfIndex(S, First, k);
        if (!run) return std::nullopt;
        if (Linear(*run) > xa) break;
        if (step == 8) return std::nullopt; // not reached: the estimate is off by one at most
        ++k;
    }
    for (int step = 0; k > 0 && step < 8; ++step) {
        const std::optional<rt::TDateTime> before = RunOfIndex(S, First, k - 1);
        if (!before || !(Linear(*before) > xa)) break;
        --k;
        run = before;
    }
    return std::make_pair(k, *run);
}

} // namespace kvx
