// The run schedule of a periodic job: reading the period array, the first run, the run of an index and
// the next run after a moment.
#include "support/RunSchedule.h"
#include "CycleSpecs.h"

#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "support/LibStrs.h"

#include <gtest/gtest.h>

#include <random>

using namespace kvx;
using rt::VarArrayOf;
using rt::Variant;

namespace {

using kvxtest::Daily;
using kvxtest::MonthlyOnDay;
using kvxtest::MonthlyOnWeekday;
using kvxtest::Weekly;
// Hourly cycles are kind 3, with a numeric interval in hours.
Variant Hourly(double hours) {
    return VarArrayOf({3, hours});
}
// The range kind sits second: 0 means no end, 1 a repeat count and 2 an end date. The reading test
// checks these against RangeKind.
Variant NoEnd(const char* start) {
    return VarArrayOf({start, 0});
}
Variant Times(const char* start, const char* count) {
    return VarArrayOf({start, 1, count});
}
Variant Until(const char* start, const char* end) {
    return VarArrayOf({start, 2, end});
}
// The default run time of 08:05 shows up in most expected texts.
Variant Period(const Variant& cycle, const Variant& range, const char* time = "08:05") {
    return VarArrayOf({"Y", time, cycle, range});
}

// A missing run prints as "none", so expected texts can state that nothing follows.
std::string Text(const std::optional<rt::TDateTime>& dt) {
    return dt ? rt::FormatDateTime("yyyymmdd hh:nn", *dt) : std::string("none");
}

rt::TDateTime At(int y, int m, int d, int h = 0, int n = 0) {
    return rt::ComposeDateTime(rt::EncodeDate(y, m, d), rt::EncodeTime(h, n, 0, 0));
}

// The composition moment of the hourly cases: 2026-12-09 10:00.
const rt::TDateTime kComposed = At(2026, 12, 9, 10, 0);

// "23:59" splits into hour 23 and minute 59, and the count text "12" becomes RepeatCount 12. The
// padded " 1 " in the monthly case still reads as Every 1. The cycle is also kept as given in
// CycleSpec.
TEST(RunSchedule, ReadsEachCycleKindAndRange) {
    const TRunSchedule w = ReadRunSchedule(Period(Weekly("2", 5), Times("20261209", "12"), "23:59"));
    EXPECT_EQ(w.CycleKind, 1);
    EXPECT_EQ(w.Every, 2);
    EXPECT_EQ(w.Weekday, 5);
    EXPECT_EQ(w.Hour, 23);
    EXPECT_EQ(w.Minute, 59);
    EXPECT_EQ(w.StartDate, "20261209");
    EXPECT_EQ(w.RangeKind, 1);
    EXPECT_EQ(w.RepeatCount, 12);
    // CycleSpec keeps the cycle array itself, which the first-run test later passes to
    // NextRunDate.
    EXPECT_TRUE(w.CycleSpec.Identical(Weekly("2", 5)));

    // Here the monthly arguments are every, ordinal, weekday: "3", 4, 0 reads back as Every 3,
    // Ordinal 4, Weekday 0.
    const TRunSchedule m =
        ReadRunSchedule(Period(MonthlyOnWeekday("3", 4, 0), Until("20261209", "20271231")));
    EXPECT_EQ(m.CycleKind, 2);
    EXPECT_EQ(m.MonthMode, 1);
    EXPECT_EQ(m.Every, 3);
    EXPECT_EQ(m.Ordinal, 4);
    EXPECT_EQ(m.Weekday, 0);
    EXPECT_EQ(m.RangeKind, 2);
    EXPECT_EQ(m.EndDate, "20271231");

    const TRunSchedule d = ReadRunSchedule(Period(MonthlyOnDay(" 1 ", "31"), NoEnd("20261209")));
    EXPECT_EQ(d.MonthMode, 0);
    EXPECT_EQ(d.MonthDay, 31);
    EXPECT_EQ(d.Every, 1);
    EXPECT_EQ(d.RangeKind, 0);

    const TRunSchedule h = ReadRunSchedule(Period(Hourly(1.5), NoEnd("20261209")));
    EXPECT_EQ(h.CycleKind, 3);
    EXPECT_DOUBLE_EQ(h.EveryHours, 1.5);
    // Counts may also come as numbers.
    EXPECT_EQ(ReadRunSchedule(Period(VarArrayOf({0, 3}), NoEnd("20261209"))).Every, 3);
}

// Each case breaks one field, and the EConvertError message must contain that field's name. The
// run time must be two-digit hh:nn with the hour at most 23, so "8:00", "24:00" and "08:60" all
// fail. A cycle kind given as the text "0" fails, though the number 0 is accepted. Day counts must
// be whole numbers and hours must be numbers, not text. Repeat counts run from 1 up to 999999.
TEST(RunSchedule, RefusesBadPeriodArraysNamingTheFault) {
    const struct {
        Variant Period;
        const char* Names;
    } cases[] = {
        {Variant("Y"), "周期数组"},
        {VarArrayOf({"Y", "08:00", Daily("1")}), "周期数组"},
        {VarArrayOf({"N", "08:00", Daily("1"), NoEnd("20261209")}), "周期标记"},
        {Period(Daily("1"), NoEnd("20261209"), "8:00"), "执行时间"},
        {Period(Daily("1"), NoEnd("20261209"), "24:00"), "执行时间"},
        {Period(Daily("1"), NoEnd("20261209"), "08:60"), "执行时间"},
        {Period(Variant(), NoEnd("20261209")), "周期设定"},
        {Period(VarArrayOf({4, "1"}), NoEnd("20261209")), "周期类别"},
        {Period(VarArrayOf({"0", "1"}), NoEnd("20261209")), "周期类别"},
        {Period(Daily("0"), NoEnd("20261209")), "每隔天数"},
        {Period(Daily("x"), NoEnd("20261209")), "每隔天数"},
        {Period(Daily(""), NoEnd("20261209")), "每隔天数"},
        {Period(VarArrayOf({0, 1.5}), NoEnd("20261209")), "每隔天数"},
        {Period(Weekly("1", 7), NoEnd("20261209")), "星期"},
        {Period(VarArrayOf({1, "1"}), NoEnd("20261209")), "每周设定"},
        {Period(MonthlyOnDay("1", "32"), NoEnd("20261209")), "每月日期"},
        {Period(MonthlyOnDay("-1", "5"), NoEnd("20261209")), "每隔月数"},
        {Period(MonthlyOnWeekday("1", 5, 1), NoEnd("20261209")), "第几周"},
        {Period(VarArrayOf({2, VarArrayOf({2, "1", "1"})}), NoEnd("20261209")), "每月方式"},
        {Period(VarArrayOf({2, VarArrayOf({1, "1", 1})}), NoEnd("20261209")), "每月设定"},
        {Period(VarArrayOf({3, Variant()}), NoEnd("20261209")),
         "每隔小时数"}, // an hours text that did not convert
        {Period(VarArrayOf({3, "1.5"}), NoEnd("20261209")), "每隔小时数"},
        {Period(Hourly(0), NoEnd("20261209")), "每隔小时数"},
        {Period(Hourly(-2), NoEnd("20261209")), "每隔小时数"},
        {Period(Daily("1"), NoEnd("20260230")), "开始日期"},
        {Period(Daily("1"), NoEnd("2026129")), "开始日期"},
        {Period(Daily("1"), NoEnd("")), "开始日期"},
        {Period(Daily("1"), VarArrayOf({"20261209"})), "周期范围"},
        {Period(Daily("1"), VarArrayOf({"20261209", 3})), "结束方式"},
        {Period(Daily("1"), VarArrayOf({"20261209", 1})), "周期范围"},
        {Period(Daily("1"), Times("20261209", "0")), "反复次数"},
        {Period(Daily("1"), Times("20261209", "1000000")), "反复次数"},
        {Period(Daily("1"), Until("20261209", "20261208")), "早于开始日期"},
        {Period(Daily("1"), Until("20261209", "20261331")), "退出日期"},
    };
    // Acceptance is reported as a failure. Any other exception type escapes and fails the test.
    for (const auto& c : cases) {
        try {
            ReadRunSchedule(c.Period);
            ADD_FAILURE() << "accepted a period array with a bad " << c.Names;
        } catch (const rt::EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Names), std::string::npos) << e.what();
        }
    }
}

// Hourly schedules start at the composition moment, 2026-12-09 10:00, unless the start day at the
// run time is later. Start 20261216 gives 08:05 on that day. A 12:00 run time on the composition
// day gives 12:00, while 10:00 ties with the composition moment and gives 10:00. The end date may
// fall on the first run's day but not before it.
TEST(RunSchedule, FirstRunIsTheFormsFirstRunDateAtTheRunTime) {
    const struct {
        Variant Period;
        const char* Expected;
    } cases[] = {
        {Period(Daily("3"), NoEnd("20261209")), "20261209 08:05"},
        {Period(Weekly("1", 5), NoEnd("20261209")), "20261211 08:05"},
        {Period(Weekly("2", 5), NoEnd("20261209")), "20261218 08:05"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20270210"), "00:00"), "20270228 00:00"},
        {Period(MonthlyOnWeekday("1", 0, 1), NoEnd("20261209")), "20270104 08:05"},
        {Period(MonthlyOnWeekday("1", 4, 5), Times("20261209", "1")), "20261225 08:05"},
        // The end date may fall on the first run's day, not before it.
        {Period(Weekly("1", 5), Until("20261209", "20261211")), "20261211 08:05"},
        {Period(Weekly("1", 5), Until("20261209", "20261210")), "none"},
        // Hourly: the moment the job was composed, or the start day at the run time when that is later.
        {Period(Hourly(1.5), NoEnd("20261201")), "20261209 10:00"},
        {Period(Hourly(1.5), Until("20261201", "20261208")), "none"},
        {Period(Hourly(6), NoEnd("20261216")), "20261216 08:05"},
        {Period(Hourly(6), NoEnd("20261209"), "12:00"), "20261209 12:00"},
        {Period(Hourly(6), NoEnd("20261209"), "10:00"), "20261209 10:00"},
        {Period(Hourly(6), Until("20261216", "20261216")), "20261216 08:05"},
    };
    for (const auto& c : cases) {
        const TRunSchedule s = ReadRunSchedule(c.Period);
        // The failure message prints the cycle kind from the period's cycle array.
        EXPECT_EQ(Text(FirstRunOf(s, kComposed)), c.Expected) << rt::VarToStr(c.Period[2][0]);
        // Kinds 0-2 agree with NextRunDate, the routine behind the job form's first run.
        if (s.CycleKind != 3 && std::string(c.Expected) != "none") {
            // Only the yyyymmdd part is compared, because NextRunDate gives a date without a time.
            EXPECT_EQ(Text(FirstRunOf(s, kComposed)).substr(0, 8), NextRunDate(s.StartDate, s.CycleSpec));
        }
    }
}

// Day 31 is clamped in short months without drifting: index 1 is 02-28, index 2 goes back to
// 03-31. Every 12 months from 20230301 puts index 0 on 2024-02-29, so index 4 lands on the leap
// day 2028-02-29. Index 76 falls in February 2100 and is clamped to the 28th.
TEST(RunSchedule, RunOfIndexFollowsTheCycleAndStopsWithTheRange) {
    const struct {
        Variant Period;
        int64_t K;
        const char* Expected;
    } cases[] = {
        {Period(Daily("3"), NoEnd("20261209")), 0, "20261209 08:05"},
        {Period(Daily("3"), NoEnd("20261209")), 8, "20270102 08:05"},
        {Period(Daily("1"), NoEnd("20240228")), 1, "20240229 08:05"}, // leap day
        {Period(Weekly("2", 5), NoEnd("20261209")), 3, "20270129 08:05"},
        // Day 31 every month: the month's last day where it has fewer, back to 31 after.
        {Period(MonthlyOnDay("1", "31"), NoEnd("20270110")), 1, "20270228 08:05"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20270110")), 2, "20270331 08:05"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20270110")), 3, "20270430 08:05"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20270110")), 13, "20280229 08:05"},
        {Period(MonthlyOnDay("1", "30"), NoEnd("20270110")), 1, "20270228 08:05"},
        {Period(MonthlyOnDay("12", "29"), NoEnd("20230301")), 1, "20250228 08:05"},
        {Period(MonthlyOnDay("12", "29"), NoEnd("20230301")), 4, "20280229 08:05"},
        {Period(MonthlyOnDay("12", "29"), NoEnd("20230301")), 76, "21000228 08:05"}, // 2100 is no leap year
        {Period(MonthlyOnDay("3", "15"), NoEnd("20261209")), 2, "20270815 08:05"},
        // Last Friday: January 2027 has five Fridays, the last one is the fifth.
        {Period(MonthlyOnWeekday("1", 4, 5), NoEnd("20261209")), 1, "20270129 08:05"},
        {Period(MonthlyOnWeekday("1", 4, 5), NoEnd("20261209")), 2, "20270226 08:05"},
        {Period(MonthlyOnWeekday("1", 0, 1), NoEnd("20261209")), 1, "20270201 08:05"},
        {Period(MonthlyOnWeekday("1", 3, 4), NoEnd("20261201")), 1, "20270128 08:05"},
        {Period(MonthlyOnWeekday("2", 1, 0), NoEnd("20261201")), 0, "20270110 08:05"},
        {Period(MonthlyOnWeekday("2", 1, 0), NoEnd("20261201")), 1, "20270314 08:05"},
        // Repetition counts and end dates.
        {Period(Daily("1"), Times("20261209", "3")), 2, "20261211 08:05"},
        {Period(Daily("1"), Times("20261209", "3")), 3, "none"},
        {Period(Daily("7"), Until("20261231", "20270114")), 2, "20270114 08:05"},
        {Period(Daily("7"), Until("20261231", "20270114")), 3, "none"},
        {Period(Daily("1"), NoEnd("20261209")), -1, "none"},
        // Hourly fractions, across midnight.
        {Period(Hourly(1.5), NoEnd("20261209")), 3, "20261209 14:30"},
        {Period(Hourly(1.5), NoEnd("20261209")), 10, "20261210 01:00"},
        {Period(Hourly(0.25), Until("20261209", "20261209")), 55, "20261209 23:45"},
        {Period(Hourly(0.25), Until("20261209", "20261209")), 56, "none"},
        // Huge indexes: the last day the calendar holds, then nothing.
        {Period(Daily("1"), NoEnd("99991201")), 30, "99991231 08:05"},
        {Period(Daily("1"), NoEnd("99991201")), 31, "none"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20261209")), (9999 - 2026) * 12, "99991231 08:05"},
        {Period(MonthlyOnDay("1", "31"), NoEnd("20261209")), (9999 - 2026) * 12 + 1, "none"},
        {Period(Weekly("1", 3), NoEnd("20261209")), INT64_MAX, "none"},
        {Period(MonthlyOnWeekday("99", 4, 6), NoEnd("20261209")), INT64_MAX / 2, "none"},
        {Period(Hourly(1e-6), NoEnd("20261209")), INT64_MAX, "none"},
        {Period(Daily("1"), Times("20261209", "999999")), 999998, "47641103 08:05"},
    };
    for (const auto& c : cases) {
        const TRunSchedule s = ReadRunSchedule(c.Period);
        const std::optional<rt::TDateTime> first = FirstRunOf(s, kComposed);
        ASSERT_TRUE(first);
        // Every case here has a first run, so the assertion guards only the index lookup.
        EXPECT_EQ(Text(RunOfIndex(s, *first, c.K)), c.Expected)
            << rt::VarToStr(c.Period[2][0]) << " from " << s.StartDate << " index " << c.K;
    }
}

// The index and run the naive way: run by run from the first.
std::optional<std::pair<int64_t, rt::TDateTime>> Stepped(const TRunSchedule& s, rt::TDateTime first,
                                                         rt::TDateTime after) {
    // The loop ends when a run lies strictly after the moment or when RunOfIndex gives none. For
    // schedules with no end, that happens at the calendar's last day.
    for (int64_t k = 0;; ++k) {
        const std::optional<rt::TDateTime> run = RunOfIndex(s, first, k);
        if (!run) return std::nullopt;
        if (run->Val > after.Val) return std::make_pair(k, *run);
    }
}

// With a repeat count of 3, the runs are 12-11, 12-18 and 12-25 at 08:05. A moment that equals a
// run moves on to the next one, and the last run's own moment has nothing after it.
TEST(RunSchedule, NextRunAfterIsTheFirstRunStrictlyLater) {
    const TRunSchedule weekly = ReadRunSchedule(Period(Weekly("1", 5), Times("20261209", "3")));
    const rt::TDateTime first = *FirstRunOf(weekly, kComposed); // 2026-12-11 08:05
    const struct {
        rt::TDateTime After;
        int64_t K;
        const char* Expected;
    } cases[] = {
        {At(2020, 1, 1), 0, "20261211 08:05"},
        {At(2026, 12, 11, 8, 4), 0, "20261211 08:05"},
        {first, 1, "20261218 08:05"}, // a run exactly at After is not after it
        {At(2026, 12, 18, 8, 4), 1, "20261218 08:05"},
        {At(2026, 12, 18, 8, 6), 2, "20261225 08:05"},
        {At(2026, 12, 25, 8, 5), -1, "none"}, // the third run was the last
    };
    for (const auto& c : cases) {
        const auto next = NextRunAfter(weekly, first, c.After);
        EXPECT_EQ(next ? next->first : -1, c.K) << rt::DateTimeToStr(c.After);
        EXPECT_EQ(Text(next ? std::optional(next->second) : std::nullopt), c.Expected);
    }
    // A NaN moment gives no result.
    EXPECT_FALSE(NextRunAfter(weekly, first, rt::TDateTime(std::numeric_limits<double>::quiet_NaN())));
}

TEST(RunSchedule, NextRunAfterAgreesWithSteppingRunByRun) {
    const Variant cycles[] = {
        Daily("1"),
        Daily("3"),
        Weekly("1", 0),
        Weekly("3", 6),
        MonthlyOnDay("1", "31"),
        MonthlyOnDay("5", "29"),
        MonthlyOnDay("2", "1"),
        MonthlyOnWeekday("1", 4, 5),
        MonthlyOnWeekday("4", 0, 1),
        MonthlyOnWeekday("1", 3, 3),
        Hourly(1.5),
        Hourly(0.1),
        Hourly(37),
    };
    // A fixed seed gives the same moments on every run, so a failure can be repeated.
    std::mt19937 random(20261209);
    // Offsets from 20 days before the first run to 900 days after it reach beyond both the 40-run
    // count and the 2025-02-28 end date.
    std::uniform_real_distribution<double> offset(-20, 900); // days around the first run
    for (const Variant& cycle : cycles) {
        for (const Variant& range :
             {NoEnd("20240131"), Times("20240131", "40"), Until("20240131", "20250228")}) {
            const TRunSchedule s = ReadRunSchedule(Period(cycle, range, "23:30"));
            // For hourly cycles this moment, 2024-02-28 22:50, is the first run, because it is
            // later than 2024-01-31 at 23:30.
            const rt::TDateTime first = *FirstRunOf(s, At(2024, 2, 28, 22, 50));
            for (int i = 0; i < 60; ++i) {
                // Random moments, and moments exactly on and just around runs.
                rt::TDateTime after(first.Val + offset(random));
                // Every third moment sits exactly on run i/3, to test the strict comparison. The
                // next sits 1e-7 of a day before that run, which must still give that run.
                if (i % 3 == 1) {
                    if (auto run = RunOfIndex(s, first, i / 3)) after = *run;
                } else if (i % 3 == 2) {
                    if (auto run = RunOfIndex(s, first, i / 3)) after = rt::TDateTime(run->Val - 1e-7);
                }
                const auto expected = Stepped(s, first, after);
                const auto actual = NextRunAfter(s, first, after);
                // A disagreement on whether any run follows ends the test here, before the
                // dereference below.
                ASSERT_EQ(actual.has_value(), expected.has_value())
                    << rt::VarToStr(cycle[0]) << " after " << rt::DateTimeToStr(after);
                if (expected) {
                    EXPECT_EQ(actual->first, expected->first) << rt::DateTimeToStr(after);
                    EXPECT_EQ(actual->second.Val, expected->second.Val);
                }
            }
        }
    }
}

// Runs must be found without stepping through them one by one. The daily index equals the whole
// days between 2026-12-09 and 9999-12-31.
TEST(RunSchedule, NextRunAfterTakesHugeDistancesInOneStep) {
    const TRunSchedule s = ReadRunSchedule(Period(Daily("1"), NoEnd("20261209")));
    const rt::TDateTime first = *FirstRunOf(s, kComposed);
    const auto next = NextRunAfter(s, first, At(9999, 12, 30, 9, 0));
    ASSERT_TRUE(next);
    EXPECT_EQ(Text(next->second), "99991231 08:05");
    EXPECT_EQ(next->first, static_cast<int64_t>(At(9999, 12, 31).Val - At(2026, 12, 9).Val));
    // At 09:00 on the last calendar day, the 08:05 run has passed and no later day exists.
    EXPECT_FALSE(NextRunAfter(s, first, At(9999, 12, 31, 9, 0)));
    // Moments beyond the calendar, as a malformed request may carry them: nothing after the one past its
    // end, everything after the one before its start.
    for (const Variant& cycle : {Daily("1"), MonthlyOnDay("1", "31"), Hourly(37)}) {
        const TRunSchedule t = ReadRunSchedule(Period(cycle, NoEnd("20261209")));
        const rt::TDateTime f = *FirstRunOf(t, kComposed);
        // 3e6 lies beyond the calendar's last day, just as 1e300 does, and both give none for each
        // cycle kind.
        EXPECT_FALSE(NextRunAfter(t, f, rt::TDateTime(1e300))) << rt::VarToStr(cycle[0]);
        EXPECT_FALSE(NextRunAfter(t, f, rt::TDateTime(3e6))) << rt::VarToStr(cycle[0]);
        // A moment far before the start gives index 0 and the first run itself.
        const auto early = NextRunAfter(t, f, rt::TDateTime(-1e300));
        ASSERT_TRUE(early) << rt::VarToStr(cycle[0]);
        EXPECT_EQ(early->first, 0);
        EXPECT_EQ(early->second.Val, f.Val);
    }
    // A 0.001-hour interval (3.6 seconds) places runs about three millennia away at a huge index.
    // The result must land within one interval after the target, plus 1% slack for rounding.
    const TRunSchedule hourly = ReadRunSchedule(Period(Hourly(0.001), NoEnd("20261209")));
    const auto h = NextRunAfter(hourly, kComposed, At(5000, 1, 1));
    ASSERT_TRUE(h);
    EXPECT_GT(h->second.Val, At(5000, 1, 1).Val);
    EXPECT_LT(h->second.Val, At(5000, 1, 1).Val + 0.001 / 24 * 1.01);
}

} // namespace
