// A preview of a periodic job's next runs and the dates its rules give on them (see RunPreview.h).
#include "support/RunPreview.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "core/SysUtils.h"
#include "support/LibStrs.h"
#include "support/RunSchedule.h"

#include <algorithm>
#include <optional>

namespace kvx {
namespace {

using rt::Variant;

// A rule descriptor's fields, numbered from 1.
struct TDescriptor {
    std::string Text;
    std::string Field(int index) const { return GetField(Text, std::string(1, ETX), index); }
    bool Range() const { return Field(1) == "0"; }
    // The condition index appended at submission; none without it.
    std::optional<int> Condition() const {
        int32_t k = 0;
        if (!rt::TryStrToInt(Field(Range() ? 14 : 9), k)) return std::nullopt;
        return k;
    }
};

// A date text as an ordinal in its own granularity: days for "YYYYMMDD", months for "YYYYMM"; none for
// anything else. The granularity is returned in Months.
std::optional<int64_t> Ordinal(const std::string& s, bool& months) {
    if (s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (s.size() == 6) {
        const int y = std::stoi(s.substr(0, 4)), m = std::stoi(s.substr(4, 2));
        if (y < 1 || m < 1 || m > 12) return std::nullopt;
        months = true;
        return int64_t{y} * 12 + (m - 1);
    }
    if (s.size() != 8 || !IsValidYMD(s)) return std::nullopt;
    months = false;
    return static_cast<int64_t>(YMDToDate(s).Val);
}

std::string OrdinalText(int64_t value, bool months) {
    if (months)
        return rt::Format("%.4d%.2d", {static_cast<int>(value / 12), static_cast<int>(value % 12) + 1});
    return rt::FormatDateTime("yyyymmdd", rt::TDateTime(static_cast<double>(value)));
}

// The element of a condition value, or an empty Variant when it has none.
Variant ElementOf(const Variant& value, int index) {
    if (!value.IsArray() || value.DimCount() != 1 || index < value.LowBound() || index > value.HighBound())
        return Variant();
    return value[index];
}

std::string TextOf(const Variant& v) {
    try {
        return v.IsArray() ? std::string() : rt::VarToStr(v);
    } catch (const std::exception&) {
        return {};
    }
}

// The two runs' ranges of one rule: a warning when the later one does not start the day after the
// earlier one ends.
void CheckCoverage(const TRuleDates& before, const TRuleDates& after, int64_t run,
                   std::vector<TCoverageWarning>& warnings) {
    bool m1 = false, m2 = false, m3 = false, m4 = false;
    const auto b1 = Ordinal(before.From, m1), e1 = Ordinal(before.To, m2);
    const auto b2 = Ordinal(after.From, m3), e2 = Ordinal(after.To, m4);
    if (!b1 || !e1 || !b2 || !e2 || m1 != m2 || m2 != m3 || m3 != m4) return;
    TCoverageWarning w{false, after.Name, after.Condition, run, {}, {}};
    const int64_t lo = std::max(*b1, *b2), hi = std::min(*e1, *e2);
    if (*b2 > *e1 + 1) {
        w.Gap = true;
        w.From = OrdinalText(*e1 + 1, m1);
        w.To = OrdinalText(*b2 - 1, m1);
    } else if (lo <= hi) {
        w.From = OrdinalText(lo, m1);
        w.To = OrdinalText(hi, m1);
    } else {
        return;
    }
    warnings.push_back(std::move(w));
}

} // namespace

TRunPreview PreviewRuns(const Variant& Period, const Variant& Values, const Variant& Rules,
                        rt::TDateTime Composed, int Count) {
    const TRunSchedule schedule = ReadRunSchedule(Period);
    TRunPreview preview;
    const std::optional<rt::TDateTime> first = FirstRunOf(schedule, Composed);
    if (!first || Count <= 0) return preview;

    // The active rules: a descriptor with at least one side to move.
    std::vector<TDescriptor> rules;
    if (Rules.IsArray() && Rules.DimCount() == 1 && Rules.ElementCount() > 0) {
        int n = 0;
        try {
            n = Rules[Rules.LowBound()].AsInteger();
        } catch (const std::exception&) {
            n = 0;
        }
        for (int i = 1; i <= n && Rules.LowBound() + i <= Rules.HighBound(); ++i) {
            TDescriptor d{TextOf(Rules[Rules.LowBound() + i])};
            if (d.Field(3) == "Y" || (d.Range() && d.Field(8) == "Y")) rules.push_back(std::move(d));
        }
    }
    Variant args = rt::VarArrayCreate({0, 3});
    args[1] = Values;
    args[2] = Period;
    args[3] = Rules;

    for (int64_t k = 0; k < Count; ++k) {
        const std::optional<rt::TDateTime> moment = RunOfIndex(schedule, *first, k);
        if (!moment) break;
        TPreviewRun run{k, *moment, {}, false};
        if (!rules.empty()) {
            const Variant values = ApplyDynamicDates(args, rt::FormatDateTime("yyyymmdd", *moment));
            if (!values.IsArray()) {
                run.RulesFailed = true;
            } else {
                for (const TDescriptor& d : rules) {
                    const std::optional<int> c = d.Condition();
                    if (!c) continue;
                    const Variant value = ElementOf(values, *c);
                    TRuleDates dates{d.Field(2), *c, d.Range(), {}, {}};
                    if (dates.Range) {
                        // A panel switched to a list holds rows, not a range: nothing to show.
                        if (!value.IsArray() ||
                            TextOf(ElementOf(value, value.LowBound())) == std::string(1, ENQ))
                            continue;
                        dates.From = TextOf(ElementOf(value, 1));
                        dates.To = TextOf(ElementOf(value, 2));
                    } else {
                        dates.From = TextOf(value);
                    }
                    run.Rules.push_back(std::move(dates));
                }
            }
        }
        preview.Runs.push_back(std::move(run));
    }

    // Coverage of the ranges whose both ends move with the run; a range with one end fixed grows or
    // shrinks on purpose.
    for (size_t r = 0; r < rules.size(); ++r) {
        if (!rules[r].Range() || rules[r].Field(3) != "Y" || rules[r].Field(8) != "Y") continue;
        const std::optional<int> c = rules[r].Condition();
        if (!c) continue;
        const TRuleDates* before = nullptr;
        for (const TPreviewRun& run : preview.Runs) {
            const auto it = std::find_if(run.Rules.begin(), run.Rules.end(),
                                         [&](const TRuleDates& d) { return d.Range && d.Condition == *c; });
            const TRuleDates* now = it == run.Rules.end() ? nullptr : &*it;
            if (before && now) CheckCoverage(*before, *now, run.Index, preview.Warnings);
            before = now;
        }
    }
    std::stable_sort(preview.Warnings.begin(), preview.Warnings.end(),
                     [](const TCoverageWarning& a, const TCoverageWarning& b) { return a.Run < b.Run; });
    return preview;
}

std::string PreviewDateText(const std::string& Date) {
    if (Date.find_first_not_of("0123456789") != std::string::npos) return Date;
    if (Date.size() == 8) return Date.substr(0, 4) + "/" + Date.substr(4, 2) + "/" + Date.substr(6, 2);
    if (Date.size() == 6) return Date.substr(0, 4) + "/" + Date.substr(4, 2);
    return Date;
}

std::string RuleDatesText(const TRuleDates& Dates, const std::string& Caption) {
    std::string text = Caption.empty() ? Dates.Name : Caption;
    text += ": " + PreviewDateText(Dates.From);
    if (Dates.Range) text += " - " + PreviewDateText(Dates.To);
    return text;
}

} // namespace kvx
