// LibStrs: the first run date of a periodic job and the date rules of dynamic date conditions.
#include "support/LibStrs.h"

#include "core/DateTime.h"
#include "core/SysUtils.h"

#include <cstdio>
#include <utility>

using namespace rt;

namespace kvx {

namespace detail {
bool SplitDate(TDateTime date, int& year, int& month, int& day);
bool MakeDate(long long year, long long month, long long day, TDateTime& date);
std::string DateToYMD(TDateTime date);
} // namespace detail

namespace {

std::string TwoDigits(int value) {
    char buf[16];
    // "%.2d" pads with zeros to at least two digits: 5 gives "05", 31 gives "31", 100 gives "100".
    std::snprintf(buf, sizeof buf, "%.2d", value);
    return buf;
}

// A "YYYYMMDD" text shifted by days; raises when it is no date.
std::string AddDays(const std::string& ymd, long long days) {
    const TDateTime date = YMDToDate(ymd);
    // A YMDToDate value of 0 is the marker for an unreadable text.
    if (date.Val == 0) throw EConvertError("'" + ymd + "' is not a valid date");
    // Days are added straight to the serial value, one unit per day. An empty text from DateToYMD,
    // meaning a result it cannot render, is raised too.
    const std::string result = detail::DateToYMD(TDateTime(date.Val + static_cast<double>(days)));
    if (result.empty())
        throw EConvertError("'" + ymd + "' shifted by " + std::to_string(days) + " days is no date");
    return result;
}

// DayOfWeek of a "YYYYMMDD" text, 1 = Sunday; raises when it is no date.
int WeekdayOf(const std::string& ymd) {
    const TDateTime date = YMDToDate(ymd);
    if (date.Val == 0) throw EConvertError("'" + ymd + "' is not a valid date");
    return DayOfWeek(date);
}

std::string AddMonths(const std::string& ymd, long long months) {
    // DateAddYMD with unit "M" moves by whole months. An empty answer marks an unreadable start.
    const std::string result = DateAddYMD(Variant(ymd), "M", static_cast<int>(months));
    if (result.empty()) throw EConvertError("'" + ymd + "' is not a valid date");
    return result;
}

std::string LastDayOfMonth(const std::string& ymd) {
    // Year and month come from the first six characters, with 0 for an unreadable part. For
    // example, "20240215" gives 2024 and 2, 29 days, and "20240229".
    const int y = StrToIntDef(ymd.substr(0, 4), 0), m = StrToIntDef(ymd.substr(4, 2), 0);
    return ymd.substr(0, 6) + TwoDigits(DaysInMonth(y, m));
}

int ReadInt(std::string_view text) {
    return StrToInt(std::string(text)); // raises EConvertError for an unreadable number
}

} // namespace

std::string NextRunDate(std::string_view StartDate, const Variant& CycleSpec) {
    try {
        const std::string s(StartDate);
        // CycleSpec[0] chooses the cycle kind and CycleSpec[1] holds that kind's parameters.
        const int kind = CycleSpec[0].AsInteger();
        const Variant& p = CycleSpec[1];
        switch (kind) {
        case 0:
            // Kind 0 runs on the start date itself, passed through DateAddYMD with zero days.
            return DateAddYMD(Variant(s), "D", 0);
        case 1: {
            const int n = p[0].AsInteger(), w = p[1].AsInteger();
            // Weekly: w is counted from 0 for Sunday, so c matches DayOfWeek, where Sunday is 1.
            // The result is the first day on or after the start with weekday c, plus n-1 weeks.
            // For example, start 20240103 (Wednesday, b 4), w 1 (c 2), n 1: c < b gives k 1, t is
            // 20240110, and 2-4 days later comes Monday 20240108.
            const int b = WeekdayOf(s), c = w + 1;
            const long long k = c < b ? n : n - 1;
            const std::string t = AddDays(s, 7 * k);
            return AddDays(t, c - WeekdayOf(t));
        }
        case 2: {
            const int sub = p[0].AsInteger(), m = p[1].AsInteger();
            if (sub == 0) {
                const int d = p[2].AsInteger();
                const int startDay = StrToIntDef(s.substr(6, 2), 0);
                // An unreadable start gives an empty text here. The catch below gives the same
                // result for the other kinds.
                if (YMDToDate(s).Val == 0) return {};
                // A day not before the start's day still fits in the first interval. With start
                // 20240115 and m 1, d 20 gives 20240120, while d 10 moves one month on and gives
                // 20240210.
                const std::string t = AddMonths(s, d >= startDay ? m - 1 : m);
                const std::string candidate = t.substr(0, 6) + TwoDigits(d);
                // A day of 100 or more would make a nine-character text; it counts as past the month's end.
                if (candidate.size() == 8 && IsValidYMD(candidate)) return candidate;
                // A day the month lacks falls back to the month's last day. With start 20240201
                // and d 31, the result is 20240229.
                return LastDayOfMonth(t);
            }
            if (sub != 1) return {};
            const int r = p[2].AsInteger(), w = p[3].AsInteger();
            if (r < 0 || r > 4) return {};
            std::string result;
            // The first pass tries the month m-1 months on. If the chosen day there lies before
            // the start, a second pass uses m months, and its result is taken as it is. Plain text
            // comparison works because both texts are YYYYMMDD.
            for (long long k = m - 1, pass = 0; pass < 2; k = m, ++pass) {
                const std::string t = AddMonths(s, k);
                const std::string first = t.substr(0, 6) + "01";
                const int c = (w + 1) - WeekdayOf(first);
                if (r == 0) {
                    // r 0 picks the first weekday w of the month. For example, in 202402 the 1st
                    // is a Thursday (DayOfWeek 5); for Monday (w 1), c is -3 and 4 days on gives
                    // 20240205.
                    result = AddDays(first, c < 0 ? c + 7 : c);
                } else if (r < 4) {
                    // r 1 to 3 picks the (r+1)th occurrence: the first occurrence, then r more
                    // weeks.
                    result = AddDays(first, c + 7LL * (c < 0 ? r + 1 : r));
                } else {
                    const std::string last = LastDayOfMonth(t);
                    const int d = WeekdayOf(last) - (w + 1);
                    // r 4 steps back from the month's last day to the last occurrence of the
                    // weekday.
                    result = AddDays(last, d < 0 ? -d - 7 : -d);
                }
                if (!(result < s)) break;
            }
            return result;
        }
        default:
            return {};
        }
    } catch (const std::exception&) {
        // Any exception on the way, an unreadable date from the helpers included, ends in an empty
        // text.
        return {};
    }
}

std::string WeekBound(std::string_view Base, int N, int Op) {
    // Op 1 gives the Sunday of the week N weeks on, and any other Op gives its Saturday. For
    // example, base 20240103 (DayOfWeek 4), N 0, Op 1 gives 20231231.
    const std::string t = AddDays(std::string(Base), 7LL * N);
    const int q = WeekdayOf(t);
    return AddDays(t, Op == 1 ? 1 - q : 7 - q);
}

std::string RelativeDate(std::string_view Base, std::string_view N, std::string_view Unit,
                         std::string_view Op, std::string_view M) {
    // All three numbers are read first, so an unreadable one raises even in the month-only case.
    const int n = ReadInt(N), op = ReadInt(Op), m = ReadInt(M);
    const std::string base(Base);
    // A base of six characters is a month: "202401" with n -1 becomes "20231201", and is cut back
    // to "202312".
    if (base.size() < 7) return AddMonths(base + "01", n).substr(0, 6);
    // Any unit other than "0" counts in months. Operation 0 then adds M days, 1 goes to the first
    // day, 2 goes to the last day, and any other value keeps the moved date.
    if (Unit != "0") {
        const std::string t = AddMonths(base, n);
        switch (op) {
        case 0:
            return AddDays(t, m);
        case 1:
            return t.substr(0, 6) + "01";
        case 2:
            return LastDayOfMonth(t);
        default:
            return t;
        }
    }
    if (op != 0) return WeekBound(base, n, op);
    // Unit "0" counts in weeks. Operation 0 adds N weeks and M days.
    return AddDays(base, 7LL * n + m);
}

Variant ApplyDynamicDates(const Variant& Args, std::string_view RunDate) {
    try {
        // Values is a copy of Args[1], and only the copy is changed. Rules holds its count in
        // element 0 and the rules in elements 1 to count.
        Variant values = Args[1];
        const Variant& rules = Args[3];
        const int count = rules[0].AsInteger();
        const std::string runDate(RunDate);
        for (int i = 1; i <= count; ++i) {
            const std::string d = rules[i].AsString();
            const char etx[] = {ETX, 0};
            auto field = [&](int index) { return GetField(d, etx, index); };
            // Field 1 being "0" marks a range rule. Its granularity and condition index then sit
            // at fields 13 and 14 instead of 8 and 9.
            const bool range = field(1) == "0";
            const std::string granularity = field(range ? 13 : 8);
            // With a granularity other than "D", the base is the month YYYYMM, so RelativeDate
            // takes its month-only path.
            const std::string base = granularity == "D" ? runDate : runDate.substr(0, 6);
            const int k = StrToInt(field(range ? 14 : 9));
            // The rule of one side: fields from..from+4 are flag, N, unit, operation, M. Without a run
            // date (an hourly job) there is nothing to move from: the date is empty.
            auto shifted = [&](int from) -> std::string {
                if (base.empty()) return base;
                // When N, operation and M are all "0", the base is returned without reading the
                // unit.
                if (field(from + 1) == "0" && field(from + 3) == "0" && field(from + 4) == "0") return base;
                return RelativeDate(base, field(from + 1), field(from + 2), field(from + 3), field(from + 4));
            };
            const Variant& current = std::as_const(values)[k];
            if (!range) {
                if (current.IsArray())
                    throw EConvertError("condition " + std::to_string(k) + " holds no date for the rule on " +
                                        field(2));
                // Only a flag of "Y" replaces the date. Otherwise the condition keeps its value.
                if (field(3) == "Y") values[k] = Variant(shifted(3));
            } else {
                // A date panel may have been switched to a list: its rows are no range to move.
                if (current.DimCount() == 1 && current.HighBound() >= current.LowBound() &&
                    current[current.LowBound()].IsText() &&
                    current[current.LowBound()].AsString() == std::string(1, ENQ)) {
                    WriteAlertLog("libstrs",
                                  "ApplyDynamicDates: condition " + std::to_string(k) + " (" + field(2) +
                                      ") holds a list; its range rule is not applied",
                                  "D");
                    // Only this rule is skipped; the remaining rules are still applied.
                    continue;
                }
                if (current.DimCount() != 1)
                    throw EConvertError("condition " + std::to_string(k) + " is no range");
                // Bounds is a copy: element 1 is the start of the range, moved by fields 3 to 7,
                // and element 2 is the end, moved by fields 8 to 12.
                Variant bounds = current;
                if (field(3) == "Y") bounds[1] = Variant(shifted(3));
                if (field(8) == "Y") bounds[2] = Variant(shifted(8));
                values[k] = bounds;
            }
        }
        return values;
    } catch (const std::exception& e) {
        // A failure in any rule discards every change. The caller gets a Variant holding an empty
        // text instead of the values.
        WriteAlertLog("libstrs", std::string("ApplyDynamicDates: ") + e.what(), "D");
        return Variant(std::string());
    }
}

} // namespace kvx
