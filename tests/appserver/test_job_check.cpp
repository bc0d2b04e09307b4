// The job checks on their own: every cycle kind and range the periodic page can send is accepted and
// summarised; dates are real calendar days.
#include "JobCheck.h"
#include "JobControl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace rt;
using appsrv::CheckJob;

namespace {

Variant WithPeriod(const Variant& cycle, const Variant& range) {
    Variant job = appsrv_test::SampleJob(true);
    job[3][2] = cycle;
    job[3][3] = range;
    return job;
}

TEST(JobCheck, EveryCycleKindAndRangeIsAccepted) {
    const Variant start(u"20261214");
    struct Case {
        Variant cycle, range;
        int kind, rangeKind;
    };
    const Case cases[] = {
        {VarArrayOf({Variant(0), Variant(u"3")}), VarArrayOf({start, Variant(0)}), 0, 0},
        {VarArrayOf({Variant(1), VarArrayOf({Variant(u"2"), Variant(6)})}),
         VarArrayOf({start, Variant(2), Variant(u"20270228")}), 1, 2},
        {VarArrayOf({Variant(2), VarArrayOf({Variant(0), Variant(u"1"), Variant(u"31")})}),
         VarArrayOf({start, Variant(1), Variant(u"999")}), 2, 1},
        {VarArrayOf({Variant(2), VarArrayOf({Variant(1), Variant(u"3"), Variant(4), Variant(0)})}),
         VarArrayOf({start, Variant(0)}), 2, 0},
        {VarArrayOf({Variant(3), Variant(1.5)}), VarArrayOf({start, Variant(0)}), 3, 0},
    };
    for (const auto& c : cases) {
        const appsrv::JobSummary m = CheckJob(WithPeriod(c.cycle, c.range));
        EXPECT_EQ(m.CycleKind, c.kind);
        EXPECT_EQ(m.RangeKind, c.rangeKind);
    }
}

TEST(JobCheck, ImpossibleSchedulesAreRefused) {
    const Variant start(u"20261214");
    const Variant noEnd = VarArrayOf({start, Variant(0)});
    const Variant refused[] = {
        WithPeriod(VarArrayOf({Variant(0), Variant(u"0")}), noEnd),                           // every 0 days
        WithPeriod(VarArrayOf({Variant(1), VarArrayOf({Variant(u"1"), Variant(7)})}), noEnd), // weekday 7
        WithPeriod(VarArrayOf({Variant(2), VarArrayOf({Variant(0), Variant(u"1"), Variant(u"32")})}), noEnd),
        WithPeriod(VarArrayOf({Variant(3), Variant(-2.0)}), noEnd), // negative hours
        WithPeriod(VarArrayOf({Variant(4), Variant(u"1")}), noEnd), // unknown kind
        WithPeriod(VarArrayOf({Variant(0), Variant(u"1")}), VarArrayOf({Variant(u"20260230"), Variant(0)})),
        WithPeriod(VarArrayOf({Variant(0), Variant(u"1")}), VarArrayOf({start, Variant(1), Variant(u"x")})),
    };
    for (const Variant& job : refused) EXPECT_THROW(CheckJob(job), appsrv::EJobRejected);
}

// Entry 12 is the recipient list of a current client, or the alert kind (1..4) of an earlier one.
TEST(JobCheck, EntryTwelveIsARecipientListOrAnAlertKind) {
    struct Case {
        Variant entry;
        bool accepted, notify;
    };
    const Case cases[] = {
        {Variant(u""), true, false},     {Variant(u"<Users/>"), true, true}, {Variant(1), true, false},
        {Variant(2), true, true},        {Variant(4), true, true},           {Variant(0), false, false},
        {Variant(5), false, false},      {Variant(2.5), false, false},       {Variant(), false, false},
        {Variant::Null(), false, false}, {Variant(u"N"), true, false},       {Variant(u" "), true, false},
    };
    for (const Case& c : cases) {
        Variant job = appsrv_test::SampleJob(false);
        job[0][12] = c.entry;
        if (!c.accepted) {
            EXPECT_THROW(CheckJob(job), appsrv::EJobRejected) << VarToStr(c.entry);
            continue;
        }
        EXPECT_EQ(CheckJob(job).Notify, c.notify) << VarToStr(c.entry);
    }
}

TEST(JobCheck, CalendarDates) {
    EXPECT_TRUE(appsrv::IsYmd("20240229"));
    EXPECT_TRUE(appsrv::IsYmd("17530101"));
    EXPECT_TRUE(appsrv::IsYmd("99991231"));
    EXPECT_FALSE(appsrv::IsYmd("21000229"));
    EXPECT_FALSE(appsrv::IsYmd("17521231"));
    EXPECT_FALSE(appsrv::IsYmd("2024022"));
    EXPECT_FALSE(appsrv::IsYmd("2024-2-1"));
}

// The main conditions a job's list shows: ranges, lists, choices and plain values read as a person
// writes them, conditions without a value left out, at most four, cut at a character; values of a shape
// no form sends are left out, never a failure.
TEST(JobConditions, TheSummaryReadsTheValuesOfEveryShape) {
    const Variant eot(u"\x04"), enq(u"\x05");
    std::string hans;
    for (int i = 0; i < 300; ++i) hans += "汉";
    Variant grid = VarArrayCreate({0, 1, 0, 1});
    struct Case {
        const char* Name;
        std::vector<std::pair<Variant, Variant>> Conditions; // caption, value
        std::string Summary;
    };
    const std::vector<Case> cases = {
        {"a range, a choice, a number; an empty range and an empty text left out",
         {{Variant(u"入库单号："), VarArrayOf({eot, Variant(u""), Variant(u"")})},
          {Variant(u"入库日期:"), VarArrayOf({eot, Variant(u"20240301"), Variant(u"20240331")})},
          {Variant(u"审核状态"), VarArrayOf({Variant(2), Variant(u"已审核")})},
          {Variant(u"厂别"), Variant(u" ")},
          {Variant(u"份数"), Variant(3)}},
         "入库日期: 20240301 ~ 20240331; 审核状态: 已审核; 份数: 3"},
        {"a range of one day, a list's first rows, no caption",
         {{Variant(u"日期"), VarArrayOf({eot, Variant(u"20240301"), Variant(u"20240301")})},
          {Variant(u"品号"),
           VarArrayOf({enq, Variant(u"A1"), Variant(u"A2"), Variant(u"A3"), Variant(u"A4")})},
          {Variant(), Variant(u"X")}},
         "日期: 20240301; 品号: A1, A2, A3, ...; X"},
        {"at most four",
         {{Variant(u"a"), Variant(1)},
          {Variant(u"b"), Variant(2)},
          {Variant(u"c"), Variant(3)},
          {Variant(u"d"), Variant(4)},
          {Variant(u"e"), Variant(5)}},
         "a: 1; b: 2; c: 3; d: 4"},
        {"shapes no form sends",
         {{Variant(u"grid"), grid},
          {Variant(u"nested"), VarArrayOf({eot, VarArrayOf({Variant(u"x")}), Variant(u"")})},
          {Variant(u"empty"), VarArrayCreate({1, 0})},
          {Variant(u"null"), Variant::Null()}},
         ""},
        {"cut after 240 characters, not inside one",
         {{Variant(u"c"), Variant(hans)}},
         "c: " + hans.substr(0, (240 - 3) * 3) + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        kvx::TJob job;
        const int n = static_cast<int>(c.Conditions.size());
        job.Texts = VarArrayCreate({1, n});
        job.Values = VarArrayCreate({1, n});
        for (int k = 1; k <= n; ++k) {
            job.Texts[k] = VarArrayOf({c.Conditions[k - 1].first, Variant(u"c")});
            job.Values[k] = c.Conditions[k - 1].second;
        }
        EXPECT_EQ(appsrv::ConditionSummary(job), c.Summary);
    }
    kvx::TJob none;
    none.Values = Variant(u"not a list");
    EXPECT_EQ(appsrv::ConditionSummary(none), "");
}

} // namespace
