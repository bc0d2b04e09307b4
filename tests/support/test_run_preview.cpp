// The preview of a periodic job's runs: the dates its rules give on each run, gaps and overlaps.
#include "support/RunPreview.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kvx;
using rt::VarArrayOf;
using rt::Variant;

namespace {

// Puts a \x03 byte between consecutive fields and none before the first, so {"a", "b"} becomes
// "a\x03b".
std::string Rule(std::initializer_list<const char*> fields) {
    std::string text;
    for (const char* f : fields) text += std::string(text.empty() ? "" : "\x03") + f;
    return text;
}

// Condition 1 a receipt date range, condition 2 a single date, condition 3 a year-month.
Variant Values() {
    // Element 0 stays empty, so condition numbers 1 to 3 match array positions. The range's first
    // element "\x04" comes before its from and to dates.
    return VarArrayOf({"", VarArrayOf({"\x04", "20261201", "20261231"}), "20261209", "202612"});
}

// The week before the run: Sunday to Saturday.
const std::string kWeekBefore =
    Rule({"0", "sp02", "Y", "-1", "0", "1", "0", "Y", "-1", "0", "2", "0", "D", "1"});
// The run's month, first to last day.
const std::string kRunMonth = Rule({"0", "sp02", "Y", "0", "1", "1", "0", "Y", "0", "1", "2", "0", "D", "1"});
// The day before the run.
const std::string kDayBefore = Rule({"1", "edDate", "Y", "0", "0", "0", "-1", "D", "2"});
// Only the end moves: from the stored beginning to the run day.
const std::string kToRunDay = Rule({"0", "sp02", "N", "0", "0", "0", "0", "Y", "0", "0", "0", "0", "D", "1"});

// The rule count comes first, then the rules in order: two rules give [2, r1, r2].
Variant RuleList(const std::vector<std::string>& rules) {
    std::vector<Variant> items{Variant(static_cast<int>(rules.size()))};
    for (const std::string& r : rules) items.emplace_back(r);
    return VarArrayOf(items);
}

// The order is flag, run time, cycle, range. The default 08:00 run time appears in most expected
// runs.
Variant Period(const Variant& cycle, const Variant& range, const char* time = "08:00") {
    return VarArrayOf({"Y", time, cycle, range});
}

// The expected runs fall on Fridays: 2026-12-11, then every week or every second week.
const Variant kFridays = VarArrayOf({1, VarArrayOf({"1", 5})});
const Variant kEveryOtherFriday = VarArrayOf({1, VarArrayOf({"2", 5})});

// A run as "20261211 08:00 | sp02 20261129-20261205 | ...", a warning as "gap sp02 #2 20261213-20261219".
std::vector<std::string> Runs(const TRunPreview& p) {
    std::vector<std::string> out;
    for (const TPreviewRun& run : p.Runs) {
        std::string s = rt::FormatDateTime("yyyymmdd hh:nn", run.Moment);
        // "failed" replaces the per-rule dates of that run, because a failed run carries none.
        if (run.RulesFailed) s += " | failed";
        for (const TRuleDates& d : run.Rules)
            s += " | " + d.Name + " " + d.From + (d.Range ? "-" + d.To : "");
        out.push_back(s);
    }
    return out;
}
std::vector<std::string> Warnings(const TRunPreview& p) {
    std::vector<std::string> out;
    for (const TCoverageWarning& w : p.Warnings)
        out.push_back(std::string(w.Gap ? "gap " : "overlap ") + w.Name + " #" + std::to_string(w.Run) + " " +
                      w.From + "-" + w.To);
    return out;
}

TEST(RunPreview, DatesOfEachRunAndTheirCoverage) {
    // The composition moment is noon of 2026-12-09. The hourly case starts on 20261201, so its
    // runs start at 12:00 and come 7.5 hours apart: 12:00, 19:30, then 03:00 the next day.
    const rt::TDateTime composed = rt::EncodeDate(2026, 12, 9) + 0.5;
    const struct {
        const char* Name;
        Variant Period;
        std::vector<std::string> Rules;
        int Count;
        std::vector<std::string> Runs, Warnings;
    } cases[] = {
        {"weekly job, the week before each run: contiguous",
         Period(kFridays, VarArrayOf({"20261209", 0})),
         {kWeekBefore},
         3,
         {"20261211 08:00 | sp02 20261129-20261205", "20261218 08:00 | sp02 20261206-20261212",
          "20261225 08:00 | sp02 20261213-20261219"},
         {}},
        {"every other week, the week before: a week each time no run covers",
         Period(kEveryOtherFriday, VarArrayOf({"20261209", 0})),
         {kWeekBefore},
         3,
         {"20261218 08:00 | sp02 20261206-20261212", "20270101 08:00 | sp02 20261220-20261226",
          "20270115 08:00 | sp02 20270103-20270109"},
         {"gap sp02 #1 20261213-20261219", "gap sp02 #2 20261227-20270102"}},
        {"weekly job, the run's month: runs in one month cover it again",
         Period(kFridays, VarArrayOf({"20261209", 0})),
         {kRunMonth},
         5,
         {"20261211 08:00 | sp02 20261201-20261231", "20261218 08:00 | sp02 20261201-20261231",
          "20261225 08:00 | sp02 20261201-20261231", "20270101 08:00 | sp02 20270101-20270131",
          "20270108 08:00 | sp02 20270101-20270131"},
         {"overlap sp02 #1 20261201-20261231", "overlap sp02 #2 20261201-20261231",
          "overlap sp02 #4 20270101-20270131"}},
        {"no rules: the runs alone",
         Period(kFridays, VarArrayOf({"20261209", 1, "2"})),
         {},
         10,
         {"20261211 08:00", "20261218 08:00"},
         {}},
        {"a single date and a range with a fixed beginning: dates, no coverage check",
         Period(VarArrayOf({0, "1"}), VarArrayOf({"20261209", 2, "20261210"}), "23:59"),
         {kDayBefore, kToRunDay},
         10,
         {"20261209 23:59 | edDate 20261208 | sp02 20261201-20261209",
          "20261210 23:59 | edDate 20261209 | sp02 20261201-20261210"},
         {}},
        {"hourly: the base is the day of each run",
         Period(VarArrayOf({3, 7.5}), VarArrayOf({"20261201", 0})),
         {kDayBefore},
         3,
         {"20261209 12:00 | edDate 20261208", "20261209 19:30 | edDate 20261208",
          "20261210 03:00 | edDate 20261209"},
         {}},
        {"a rule without its condition index: the run's dates fail",
         Period(kFridays, VarArrayOf({"20261209", 0})),
         {Rule({"1", "edDate", "Y", "0", "0", "0", "-1", "D"})},
         1,
         {"20261211 08:00 | failed"},
         {}},
        {"no runs asked for", Period(kFridays, VarArrayOf({"20261209", 0})), {kWeekBefore}, 0, {}, {}},
    };
    // Count caps the runs. A range with a repeat count of 2, or an end date one day after the
    // start, stops after two runs even when 10 are asked for. The overlap case warns on runs 1, 2
    // and 4 because each shares its month with the next run; run 3 (December) and run 4 (January)
    // do not.
    for (const auto& c : cases) {
        const TRunPreview p = PreviewRuns(c.Period, Values(), RuleList(c.Rules), composed, c.Count);
        EXPECT_EQ(Runs(p), c.Runs) << c.Name;
        EXPECT_EQ(Warnings(p), c.Warnings) << c.Name;
    }
}

// The monthly runs start on 2027-01-01. With a month-before rule, monthly runs leave no holes.
// Every-other-month runs on 2027-02, 04 and 06 cover 202701, 202703 and 202705, so 202702 and
// 202704 come back as gaps 1 and 2.
TEST(RunPreview, MonthFieldsAreCheckedInMonths) {
    // A year-month range of the month before each monthly run: contiguous, so no warning; every other
    // month leaves a month out (runs from February 2027: the 1st of December has passed).
    const std::string monthBefore =
        Rule({"0", "sp03", "Y", "-1", "1", "0", "0", "Y", "-1", "1", "0", "0", "M", "3"});
    const Variant values = VarArrayOf({"", "", "", VarArrayOf({"\x04", "202601", "202601"})});
    // The cycle is kind 2 in day mode, every `months` months, on day "1". A composition moment of
    // 0 is enough because no hourly cycle is involved.
    const auto preview = [&](const char* months) {
        return PreviewRuns(Period(VarArrayOf({2, VarArrayOf({0, months, "1"})}), VarArrayOf({"20261209", 0})),
                           values, RuleList({monthBefore}), 0, 3);
    };
    const TRunPreview monthly = preview("1");
    EXPECT_EQ(Runs(monthly), (std::vector<std::string>{"20270101 08:00 | sp03 202612-202612",
                                                       "20270201 08:00 | sp03 202701-202701",
                                                       "20270301 08:00 | sp03 202702-202702"}));
    EXPECT_TRUE(monthly.Warnings.empty());
    EXPECT_EQ(Warnings(preview("2")),
              (std::vector<std::string>{"gap sp03 #1 202702-202702", "gap sp03 #2 202704-202704"}));
}

TEST(RunPreview, RefusesABadPeriodArrayAndShowsDatesForTheUser) {
    // A bare string where the period array belongs raises EConvertError.
    EXPECT_THROW(PreviewRuns(Variant("Y"), Values(), RuleList({}), 0), rt::EConvertError);
    // Eight digits become yyyy/mm/dd, six become yyyy/mm, and empty stays empty.
    EXPECT_EQ(PreviewDateText("20261209"), "2026/12/09");
    EXPECT_EQ(PreviewDateText("202612"), "2026/12");
    EXPECT_EQ(PreviewDateText(""), "");
    // A non-empty label replaces the rule name. A range joins its dates with " - ", while a single
    // date shows From alone.
    EXPECT_EQ(RuleDatesText({"sp02", 1, true, "20261201", "20261207"}, "入库日期"),
              "入库日期: 2026/12/01 - 2026/12/07");
    EXPECT_EQ(RuleDatesText({"edDate", 2, false, "20261208", ""}, ""), "edDate: 2026/12/08");
}

} // namespace
