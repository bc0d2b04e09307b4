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
    throw rt::EConvertError("周期数组: " + what);
}

// A one-dimensional array indexed from 0 with at least MinCount elements.
void NeedArray(const Variant& v, int minCount, const std::string& what) {
    if (!v.IsArray() || v.DimCount() != 1) Bad(what + " 不是一维数组");
    if (v.LowBound() != 0) Bad(what + " 的下标应从 0 开始");
    if (v.HighBound() + 1 < minCount) Bad(what + " 的元素不足 " + std::to_string(minCount) + " 个");
}

// A whole number sent as a number (not a text) within lo..hi.
int WholeNumber(const Variant& v, const std::string& what, int lo, int hi) {
    if (const std::optional<int> n = VarWholeNumber(v, lo, hi)) return *n;
    Bad(what + " 应为 " + std::to_string(lo) + " 到 " + std::to_string(hi) + " 的整数");
}

// A count, sent as a text ("12") or as a number: 1..999999.
int64_t Count(const Variant& v, const std::string& what) {
    constexpr int kMax = 999999;
    if (!v.IsText()) return WholeNumber(v, what, 1, kMax);
    const std::string s = rt::Trim(v.AsString());
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(s) < 1)
        Bad(what + " \"" + v.AsString() + "\" 应为 1 到 " + std::to_string(kMax) + " 的正整数");
    return std::stoi(s);
}

std::string YMD(const Variant& v, const std::string& what) {
    if (!v.IsText()) Bad(what + " 应为文字");
    const std::string s = v.AsString();
    if (!DayOfYMD(s)) Bad(what + " \"" + s + "\" 应为 YYYYMMDD 日期");
    return s;
}

void ReadCycle(const Variant& cycle, TRunSchedule& s) {
    NeedArray(cycle, 2, "周期设定");
    s.CycleKind = WholeNumber(cycle[0], "周期类别", 0, 3);
    s.CycleSpec = cycle;
    const Variant& p = cycle[1];
    switch (s.CycleKind) {
    case 0:
        s.Every = Count(p, "每隔天数");
        break;
    case 1:
        NeedArray(p, 2, "每周设定");
        s.Every = Count(p[0], "每隔周数");
        s.Weekday = WholeNumber(p[1], "星期", 0, 6);
        break;
    case 2:
        NeedArray(p, 3, "每月设定");
        s.MonthMode = WholeNumber(p[0], "每月方式", 0, 1);
        s.Every = Count(p[1], "每隔月数");
        if (s.MonthMode == 0) {
            const int64_t day = Count(p[2], "每月日期");
            if (day > 31) Bad("每月日期 " + std::to_string(day) + " 应在 1 到 31 之间");
            s.MonthDay = static_cast<int>(day);
        } else {
            NeedArray(p, 4, "每月设定");
            s.Ordinal = WholeNumber(p[2], "第几周", 0, 4);
            s.Weekday = WholeNumber(p[3], "星期", 0, 6);
        }
        break;
    default: {
        if (p.IsArray() || p.IsText() || !p.IsNumeric()) Bad("每隔小时数 应为数字");
        const double hours = p.AsDouble();
        if (!std::isfinite(hours) || hours <= 0) Bad("每隔小时数 应大于 0");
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

std::optional<int> VarWholeNumber(const Variant& V, int Lo, int Hi) {
    if (V.IsArray() || V.IsText() || !V.IsNumeric()) return std::nullopt;
    const double d = V.AsDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < Lo || d > Hi) return std::nullopt;
    return static_cast<int>(d);
}

TRunSchedule ReadRunSchedule(const Variant& Period) {
    TRunSchedule s;
    NeedArray(Period, 4, "周期数组");
    if (!Period[0].IsText() || Period[0].AsString() != "Y") Bad("周期标记 应为 \"Y\"");
    if (!Period[1].IsText()) Bad("执行时间 应为文字");
    const std::string t = Period[1].AsString();
    const auto digit = [&](size_t i) { return t[i] >= '0' && t[i] <= '9'; };
    if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4))
        Bad("执行时间 \"" + t + "\" 应为 HH:MM");
    s.Hour = std::stoi(t.substr(0, 2));
    s.Minute = std::stoi(t.substr(3, 2));
    if (s.Hour > 23 || s.Minute > 59) Bad("执行时间 \"" + t + "\" 不是一天中的时刻");
    ReadCycle(Period[2], s);

    const Variant& range = Period[3];
    NeedArray(range, 2, "周期范围");
    s.StartDate = YMD(range[0], "开始日期");
    s.RangeKind = WholeNumber(range[1], "结束方式", 0, 2);
    if (s.RangeKind == 1) {
        NeedArray(range, 3, "周期范围");
        s.RepeatCount = Count(range[2], "反复次数");
    } else if (s.RangeKind == 2) {
        NeedArray(range, 3, "周期范围");
        s.EndDate = YMD(range[2], "退出日期");
        if (s.EndDate < s.StartDate) Bad("退出日期 " + s.EndDate + " 早于开始日期 " + s.StartDate);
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
