// The job array read once where it arrives: what the writers compose reads back whole, and every
// malformed array is refused with one reason in Chinese naming the element.
#include "CycleSpecs.h"
#include "core/TDateTime.h"
#include "data/WireCodec.h"
#include "support/Job.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace rt;
using namespace kvx;
using kvxtest::Daily;

namespace {

// A report form's job as the writers compose it: fifteen entries, three conditions; periodic with the
// period and one dynamic field.
TJob ReportJob(bool periodic) {
    TJob j;
    j.ProgramId = "KTVR08";
    // The writers' report job has this many entries; the round trip test reads it back as 15.
    j.EnvCount = jobenv::kReportCount;
    j.ConditionCount = 3;
    j.CompanyId = "C0000001";
    j.UserId = "796";
    j.DbName = "ERPDB01";
    j.ComposedAt = 46367.4375;
    j.ServerProgId = "KTVR08S.Class1";
    // A lowercase kind goes with a periodic job and GenMode 2. The malformed cases refuse "r" on a
    // single job and mode 1 on a periodic one.
    j.ReportKind = periodic ? "r" : "R";
    j.GenMode = periodic ? 2 : 1;
    j.RunAt = periodic ? 46388.3368055556 : 46367.4375;
    // A recipient list in this entry makes Notify() true; an integer alert kind from an earlier
    // client is read as well.
    j.Recipients = "<Users><R1 ID=\"DS\"/></Users>";
    j.OutputFlags = 3;
    j.ExtName = "A";
    j.CodePage = "950";
    // Texts and Values are indexed from 1, one per condition. A range condition's value is a
    // three-element array and a single one a plain value.
    j.Texts = VarArrayCreate({1, 3});
    j.Texts[1] = ConditionText("入库单号", "sp01");
    j.Texts[2] = ConditionText("入库日期", "sp02");
    j.Texts[3] = ConditionText("制表日期", "edPrintDate");
    j.Values = VarArrayCreate({1, 3});
    j.Values[1] = VarArrayOf({Variant("\x04"), Variant("A0001"), Variant("A0099")});
    j.Values[2] = VarArrayOf({Variant("\x04"), Variant("20261201"), Variant("20261231")});
    j.Values[3] = Variant("20261211");
    if (periodic) {
        j.Periodic = true;
        // The last element carries the repeat count: with Daily("3") this reads back as
        // Schedule.Every 3 and Schedule.RepeatCount 12.
        j.Period = VarArrayOf({Variant("Y"), Variant("08:05"), Daily("3"),
                               VarArrayOf({Variant("20261214"), Variant(1), Variant("12")})});
        // A count of 1, then one field descriptor whose parts are split by the \x03 character. The
        // literal is cut before each digit because a hex escape takes in every hex digit after it,
        // so "\x030" would be a single character.
        j.Dynamic = VarArrayOf({Variant(1), Variant("Y\x03sp02\x03Y\x03"
                                                    "0\x03"
                                                    "1\x03"
                                                    "0\x03"
                                                    "0\x03"
                                                    "2")});
    }
    return j;
}

// The array with its high bound cut to High.
Variant Cut(Variant v, int High) {
    // Shortens the array to high bound High, as the cases do with the environment (bound 5) and
    // the condition values (bound 2).
    VarArrayRedim(v, High);
    return v;
}

// The array indexed from 1 instead of 0.
Variant Shifted(const Variant& v) {
    // Copies each element one index up, into an array bounded 1..High+1. ReadJob refuses a job
    // array that does not start at 0.
    Variant k = VarArrayCreate({1, v.HighBound() + 1});
    for (int i = 0; i <= v.HighBound(); ++i) k[i + 1] = v[i];
    return k;
}

std::string Wire(const Variant& v) {
    // Comparing encoded texts checks every element and its type, so a 3 that came back as "3"
    // would count as a difference.
    return rt::wire::EncodeVariant(v);
}

TEST(Job, WhatTheWriterComposesReadsBackWhole) {
    for (const bool periodic : {false, true}) {
        // Written, read and written again, the job must give the same wire text, for the single
        // and the periodic form both.
        const Variant sent = WriteJob(ReportJob(periodic));
        const TJob read = ReadJob(sent);
        EXPECT_EQ(read.ProgramId, "KTVR08");
        EXPECT_EQ(read.EnvCount, 15);
        EXPECT_EQ(read.ConditionCount, 3);
        EXPECT_EQ(read.UserId, "796");
        EXPECT_EQ(read.ReportKind, periodic ? "r" : "R");
        EXPECT_EQ(read.GenMode, periodic ? 2 : 1);
        EXPECT_DOUBLE_EQ(read.RunAt, periodic ? 46388.3368055556 : 46367.4375);
        EXPECT_TRUE(read.Notify());
        EXPECT_EQ(read.OutputFlags, 3);
        EXPECT_EQ(read.ExtName, "A");
        EXPECT_EQ(read.CodePage, "950");
        EXPECT_EQ(read.Caption(2), "入库日期");
        EXPECT_EQ(read.Periodic, periodic);
        if (periodic) {
            EXPECT_EQ(read.Schedule.Every, 3);
            EXPECT_EQ(read.Schedule.RepeatCount, 12);
        }
        // Written again, the array is the one sent, element for element: the wire format stays.
        EXPECT_EQ(Wire(WriteJob(read)), Wire(sent));
    }
}

// Entry 15 came with the report form's language; older jobs stop at 14, and an entry that names no
// known code page counts as none. The output options likewise are a number or none.
TEST(Job, OptionalReportEntries) {
    TJob older = ReportJob(false);
    // With 14 entries the code page entry is missing and reads as none, while entry 14, ExtName,
    // still reads.
    older.EnvCount = 14;
    const TJob read = ReadJob(WriteJob(older));
    EXPECT_FALSE(read.CodePage);
    EXPECT_EQ(read.ExtName, "A");

    Variant job = WriteJob(ReportJob(false));
    job[0][jobenv::CodePage] = Variant("1252");
    // Text where a number belongs is not converted: "3" leaves OutputFlags absent instead of
    // reading as 3.
    job[0][jobenv::OutputFlags] = Variant("3");
    const TJob odd = ReadJob(job);
    EXPECT_FALSE(odd.CodePage);
    EXPECT_FALSE(odd.OutputFlags);

    // An earlier client's alert kind in place of the recipient list.
    job = WriteJob(ReportJob(false));
    // The alert kind 1 means no notice and 3 means one. The re-written job keeps the integer, not
    // a recipient list.
    job[0][jobenv::Notify] = Variant(1);
    EXPECT_FALSE(ReadJob(job).Notify());
    job[0][jobenv::Notify] = Variant(3);
    EXPECT_TRUE(ReadJob(job).Notify());
    EXPECT_EQ(Wire(WriteJob(ReadJob(job))), Wire(job));
}

// The current edition's entries 16 and 17: the workstation's zone and the missed-run policy. A text
// that is no zone name or no policy reads as absent (the server's); a job of 15 entries has neither,
// and what a subclass adds after them stays its own.
TEST(Job, ZoneAndMissedRunEntries) {
    // A zone passes with its spaces trimmed when it is a plain zone name. A path, a relative
    // climb, an inner space or a number reads as "". A policy must be one of the lowercase words;
    // any other text, a number or an array reads as none.
    const struct {
        Variant Zone, Policy;
        std::string ReadZone;
        std::optional<MissedRuns> ReadPolicy;
    } cases[] = {
        {Variant("Europe/Berlin"), Variant("skip"), "Europe/Berlin", MissedRuns::Skip},
        {Variant(" America/Argentina/Buenos_Aires "), Variant("every"), "America/Argentina/Buenos_Aires",
         MissedRuns::Every},
        {Variant("Etc/GMT+8"), Variant("catch-up"), "Etc/GMT+8", MissedRuns::CatchUp},
        {Variant(""), Variant(""), "", std::nullopt},
        {Variant("../../etc/passwd"), Variant("EVERY"), "", std::nullopt},
        {Variant("/usr/share/zoneinfo/UTC"), Variant("sometimes"), "", std::nullopt},
        {Variant("Asia/Shang hai"), Variant(2), "", std::nullopt},
        {Variant(8), VarArrayOf({Variant("skip")}), "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Wire(c.Zone) + " " + Wire(c.Policy));
        TJob j = ReportJob(true);
        // One entry past the schedule entries stays in MoreEnv, showing that reading the zone and
        // policy leaves what follows them alone.
        j.EnvCount = jobenv::kScheduleCount + 1;
        j.MoreEnv = {Variant("own")};
        Variant job = WriteJob(j);
        job[0][jobenv::TimeZone] = c.Zone;
        job[0][jobenv::MissedPolicy] = c.Policy;
        const TJob read = ReadJob(job);
        EXPECT_EQ(read.TimeZone, c.ReadZone);
        EXPECT_EQ(read.Missed, c.ReadPolicy);
        ASSERT_EQ(read.MoreEnv.size(), 1u);
        EXPECT_EQ(read.MoreEnv[0].AsString(), "own");
    }
    TJob j = ReportJob(false);
    // With exactly the schedule entries, WriteJob stores the policy as its word, and that word
    // reads back unchanged.
    j.EnvCount = jobenv::kScheduleCount;
    j.TimeZone = "Asia/Taipei";
    j.Missed = MissedRuns::Every;
    const Variant sent = WriteJob(j);
    EXPECT_EQ(sent[0][jobenv::MissedPolicy].AsString(), "every");
    EXPECT_EQ(Wire(WriteJob(ReadJob(sent))), Wire(sent));
    const TJob fifteen = ReadJob(WriteJob(ReportJob(false)));
    EXPECT_EQ(fifteen.TimeZone, "");
    EXPECT_FALSE(fifteen.Missed);
}

TEST(Job, MalformedArraysAreRefusedNamingTheElement) {
    using Change = std::function<void(Variant&)>;
    // Builds an edit that replaces environment entry k with v. v is captured into the lambda so
    // each case keeps its own value.
    const auto env = [](int k, Variant v) { return Change([k, v](Variant& j) { j[0][k] = v; }); };
    const struct {
        const char* Name;
        bool Periodic;
        Change Edit;
        const char* Names;
    } cases[] = {
        {"no array", false, [](Variant& j) { j = Variant("job"); }, "作业数组"},
        {"four elements", false, [](Variant& j) { VarArrayRedim(j, 3); }, "作业数组"},
        {"indexed from 1", false, [](Variant& j) { j = Shifted(j); }, "作业数组"},
        {"environment short", false, [](Variant& j) { j[0] = Cut(j[0], 5); }, "环境数组"},
        {"environment no array", false, [](Variant& j) { j[0] = Variant(15); }, "环境数组"},
        {"entry count as text", false, env(jobenv::EnvCount, Variant("15")), "环境项 2"},
        {"condition count as text", false, env(jobenv::ConditionCount, Variant("3")), "环境项 3"},
        {"entry count beside the array", false, env(jobenv::EnvCount, Variant(14)), "环境项个数"},
        {"entry count hostile", false, env(jobenv::EnvCount, Variant(2147483647)), "环境项 2"},
        {"condition count hostile", false, env(jobenv::ConditionCount, Variant(1e12)), "环境项 3"},
        {"condition count beside the arrays", false, env(jobenv::ConditionCount, Variant(100000)),
         "条件文字"},
        {"program blank", false, env(jobenv::ProgramId, Variant("  ")), "环境项 1"},
        {"user a number", false, env(jobenv::UserId, Variant(796)), "环境项 5"},
        {"moment as text", false, env(jobenv::ComposedAt, Variant("2026-12-11")), "环境项 7"},
        {"moment past 9999", false, env(jobenv::ComposedAt, Variant(TDateTime(3e6))), "环境项 7"},
        {"two-letter kind", false, env(jobenv::ReportKind, Variant("RR")), "环境项 9"},
        {"periodic kind, single job", false, env(jobenv::ReportKind, Variant("r")), "大小写"},
        {"mode as text", false, env(jobenv::GenMode, Variant("1")), "环境项 10"},
        {"mode 3", false, env(jobenv::GenMode, Variant(3)), "环境项 10"},
        {"alert kind 5", false, env(jobenv::Notify, Variant(5)), "环境项 12"},
        {"recipients an array", false, env(jobenv::Notify, VarArrayOf({Variant("x")})), "环境项 12"},
        {"a text no pair", false, [](Variant& j) { j[1][2] = Variant("入库日期"); }, "条件文字 2"},
        {"values no array", false, [](Variant& j) { j[2] = Variant("20261211"); }, "条件值"},
        {"values short", false, [](Variant& j) { j[2] = Cut(j[2], 2); }, "条件值"},
        {"periodic at once", true, env(jobenv::GenMode, Variant(1)), "生成方式"},
        {"every 0 days", true, [](Variant& j) { j[3][2] = Daily("0"); }, "每隔天数"},
        {"period no array", true, [](Variant& j) { j[3] = Variant("Y"); }, "周期数组"},
        {"dynamic count beside the list", true, [](Variant& j) { j[4][0] = Variant(2); }, "变动字段"},
        {"dynamic count as text", true, [](Variant& j) { j[4][0] = Variant("1"); }, "变动字段个数"},
        {"dynamic field a number", true, [](Variant& j) { j[4][1] = Variant(7); }, "变动字段 1"},
    };
    // Each case edits a freshly written job. Being accepted is a failure, and an exception of any
    // other type escapes and fails the test.
    for (const auto& c : cases) {
        Variant job = WriteJob(ReportJob(c.Periodic));
        c.Edit(job);
        try {
            ReadJob(job);
            ADD_FAILURE() << "accepted: " << c.Name;
        } catch (const EJobInvalid& e) {
            const std::string text = e.Message();
            // rfind at position 0 tests that the message begins with the fixed prefix; the case's
            // element name may appear anywhere after it.
            EXPECT_EQ(text.rfind("作业参数无效: ", 0), 0u) << c.Name << ": " << text;
            EXPECT_NE(text.find(c.Names), std::string::npos) << c.Name << ": " << text;
        }
    }
}

// The words tables' marks: each filled once, in order, whatever the parts hold.
TEST(TextLanguage, MarksAreFilledOnceWithTheirParts) {
    // Each %n is replaced by the n-th part in a single pass. A part's own marks are not expanded
    // again, a mark with no part becomes empty, and a % not followed by a digit stays as it is.
    EXPECT_EQ(FillText("%1 应为 %2 到 %3 的整数", {"环境项 2", "9", "1000"}),
              "环境项 2 应为 9 到 1000 的整数");
    EXPECT_EQ(FillText("\"%1\" of \"%2\"", {"%2%1", "x"}), "\"%2%1\" of \"x\"");
    EXPECT_EQ(FillText("%2 before %1", {"a", "b"}), "b before a");
    EXPECT_EQ(FillText("100% %1 %3", {"done"}), "100% done ");
    // Code page 1252 maps to English, while 1251 has no language.
    EXPECT_EQ(LanguageOfCodePage("1252"), TextLanguage::Eng);
    EXPECT_FALSE(LanguageOfCodePage("1251").has_value());
}

} // namespace
