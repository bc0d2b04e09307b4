// Producing stored jobs: when their runs are due, what each run is given, how it is recorded, and what
// a crash leaves behind. A clock fixed by the test decides what is due.
#include "CupsScheduler.h"
#include "ExpiredStore.h"
#include "Producer.h"
#include "ReportCounter.h"
#include "Retention.h"
#include "Scheduler.h"
#include "ServerMetrics.h"
#include "TestSupport.h"
#include "report/ReportFiles.h"
#include "report/ReportFixture.h"

#include "common/TestEnv.h"
#include "core/DateTime.h"
#include "data/WireCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace appsrv;
using namespace appsrv_test;
using rt::Variant;

namespace {

double At(const std::string& text) {
    const auto m = ParseMoment(text);
    EXPECT_TRUE(m) << text;
    return m ? m->Val : 0;
}

// A job as the report form sends it: 14 environment entries (15 with the installation's code page), one
// condition per value (control names "c1", "c2", ... unless given), and for a periodic job the period
// array and the dynamic-field list.
struct JobSpec {
    std::string Program = "KTEST1";
    int Mode = 0;
    double RunAt = 0; // entry 11; the composition moment when 0
    std::vector<Variant> Values{Variant(u"x")};
    std::vector<std::string> Names;
    Variant Notify = Variant(u"");
    Variant Output = Variant(1); // entry 13: 1 report file, 2 HTML, 4 direct printing, 8 PDF, 16 XLSX
    std::optional<Variant> Period, Dynamic;
    std::optional<Variant> CodePage; // entry 15: the user-interface code page of the installation
    // Entries 16 and 17 of the current edition: the workstation's zone and the missed-run policy.
    std::optional<std::string> Zone, Missed;

    Variant Build(double composed) const {
        const int n = static_cast<int>(Values.size());
        const int envCount = Zone || Missed ? 17 : CodePage ? 15 : 14;
        Variant env = rt::VarArrayCreate({1, envCount});
        env[1] = Variant(rt::Utf8ToUtf16(Program));
        env[2] = Variant(envCount);
        env[3] = Variant(n);
        env[4] = Variant(u"KVX001");
        env[5] = Variant(u"DS");
        env[6] = Variant(u"DS");
        env[7] = Variant(rt::TDateTime(composed));
        env[8] = Variant(rt::Utf8ToUtf16(Program + "S.Class1"));
        env[9] = Variant(Period ? u"r" : u"R");
        env[10] = Variant(Period ? 2 : Mode);
        env[11] = Variant(rt::TDateTime(RunAt ? RunAt : composed));
        env[12] = Notify;
        env[13] = Output;
        env[14] = Variant(u"");
        if (envCount >= 15) env[15] = CodePage ? *CodePage : Variant(u"936");
        if (envCount >= 17) {
            env[16] = Variant(rt::Utf8ToUtf16(Zone.value_or("")));
            env[17] = Variant(rt::Utf8ToUtf16(Missed.value_or("")));
        }
        Variant texts = rt::VarArrayCreate({1, n});
        Variant values = rt::VarArrayCreate({1, n});
        for (int i = 1; i <= n; ++i) {
            const std::string name =
                i <= static_cast<int>(Names.size()) ? Names[i - 1] : "c" + std::to_string(i);
            texts[i] = rt::VarArrayOf(
                {Variant(rt::Utf8ToUtf16("条件" + std::to_string(i))), Variant(rt::Utf8ToUtf16(name))});
            values[i] = Values[i - 1];
        }
        if (!Period) return rt::VarArrayOf({env, texts, values});
        return rt::VarArrayOf({env, texts, values, *Period, *Dynamic});
    }
};

// The period array: run time, cycle [kind, parameters], range [start, kind, count or end].
Variant Period(const std::string& time, const Variant& cycle, const Variant& range) {
    return rt::VarArrayOf({Variant(u"Y"), Variant(rt::Utf8ToUtf16(time)), cycle, range});
}

// One range rule on condition index: beginning and end by the fields given (flag, N, unit, op, M).
Variant RangeRule(const std::string& name, int index, const std::vector<std::string>& begin,
                  const std::vector<std::string>& end) {
    std::string d = "0\x03" + name;
    for (const auto* fields : {&begin, &end})
        for (const std::string& f : *fields) d += "\x03" + f;
    d += "\x03"
         "D\x03" +
         std::to_string(index);
    return rt::VarArrayOf({Variant(1), Variant(rt::Utf8ToUtf16(d))});
}

// A production-receipt report job whose receipt dates run from..to, every other condition open.
JobSpec ReceiptJob(const std::string& from, const std::string& to) {
    using namespace kvxtest::report;
    JobSpec job;
    job.Program = "KTVR08";
    job.Values = {Range("", ""),         Range(from, to),   Range("", ""),     Variant(u""),
                  Choice(1, "入库日期"), Choice(4, "全部"), Choice(3, "全部"), Variant(u"20240215")};
    job.Names = {"sp01", "sp02", "sp05", "ed03", "rdg06", "cbo04", "cbo07", "edPrintDate"};
    return job;
}

class Production : public ::testing::Test {
protected:
    void SetUp() override {
        reports = dir.File("Report");
        db = dir.File("server.db");
        ::setenv("KVX_REPORT_DIR", reports.c_str(), 1);
        ::setenv("KVX_APPSERVER_DB", db.c_str(), 1);
        ::setenv("KVX_ERP_DB", kvxtest::report::SeedDatabase(dir.File("erp.db")).c_str(), 1);
        store = std::make_shared<TStore>(db);
        ModuleOptions mo;
        mo.Clock = [this] { return rt::TDateTime(now); };
        module = std::make_shared<TReportCounter>(store, mo);
    }
    void TearDown() override {
        for (const char* v : {"KVX_REPORT_DIR", "KVX_APPSERVER_DB", "KVX_ERP_DB"}) ::unsetenv(v);
    }

    std::string Submit(const JobSpec& spec) {
        std::vector<Variant> args{spec.Build(now)};
        const std::string answer = rt::VarToStr(module->Invoke("Request", rt::DispatchKind::Method, args));
        EXPECT_NE(answer, "ERROR") << rt::VarToStr(
            module->Invoke("ErrorDescript", rt::DispatchKind::Method, args));
        return answer;
    }

    ProducerOptions Options() {
        ProducerOptions o;
        o.LibraryDirs = {KVX_TEST_LIB_DIR, KVX_BIN_DIR};
        o.ReportDir = reports;
        o.Maildir = dir.File("Maildir");
        o.WorkerName = "test";
        o.RetryDelaySeconds = 0; // a failed attempt fails its run, unless a test wants it tried again
        o.Missed = missedRules;
        o.Log = [this](const std::string& line) {
            std::lock_guard lock(logMutex);
            log.push_back(line);
        };
        return o;
    }
    TProducer& Producer() {
        if (!producer)
            producer = std::make_unique<TProducer>(
                store, [this] { return rt::TDateTime(now); }, Options());
        return *producer;
    }
    // A producer of its own with other options, on the same store and clock.
    std::unique_ptr<TProducer> ProducerWith(const ProducerOptions& options) {
        return std::make_unique<TProducer>(
            store, [this] { return rt::TDateTime(now); }, options);
    }
    size_t ProduceAt(const std::string& moment) {
        now = At(moment);
        return Producer().ProduceUntilIdle();
    }
    // The "end" lines of the test library, in order: "<request> <job key>".
    std::vector<std::string> Ended() {
        std::vector<std::string> out;
        for (const std::string& l : Lines(Slurp(reports + "/runs.log")))
            if (l.rfind("end ", 0) == 0) out.push_back(l.substr(4));
        return out;
    }
    // The condition values a run of the test library was given, one per line.
    std::vector<std::string> ValuesOf(const std::string& request, int64_t run) {
        return Lines(Slurp(reports + "/KTEST1" + request + RunJobKey(request, run) + ".csv"));
    }

    TempDir dir;
    std::string reports, db;
    double now = At("2026-12-11 10:30");
    MissedRunRules missedRules; // the producer's, set before its first use
    std::shared_ptr<TStore> store;
    std::shared_ptr<TReportCounter> module;
    std::unique_ptr<TProducer> producer;
    std::mutex logMutex;
    std::vector<std::string> log;
};

TEST_F(Production, RealTimeFirstThenTheQueueInOrderThenAtTheirMoment) {
    JobSpec queued1, queued2, later, realTime;
    queued1.Values = {Variant(u"q1")};
    queued2.Values = {Variant(u"q2")};
    later.Mode = 2;
    later.RunAt = At("2026-12-11 12:00");
    later.Values = {Variant(u"later")};
    realTime.Mode = 1;
    realTime.Values = {Variant(u"now")};
    const std::string q1 = Submit(queued1), q2 = Submit(queued2), at = Submit(later), rt1 = Submit(realTime);

    EXPECT_EQ(ProduceAt("2026-12-11 10:30"), 3u);
    EXPECT_EQ(Ended(), (std::vector<std::string>{rt1 + " " + RunJobKey(rt1, 1), q1 + " " + RunJobKey(q1, 1),
                                                 q2 + " " + RunJobKey(q2, 1)}));
    EXPECT_EQ(ProduceAt("2026-12-11 11:59:59"), 0u); // not yet
    EXPECT_EQ(ProduceAt("2026-12-11 12:00"), 1u);
    EXPECT_EQ(ProduceAt("2026-12-12 12:00"), 0u); // a single run is over

    for (const auto& [request, value] :
         std::map<std::string, std::string>{{q1, "q1"}, {q2, "q2"}, {at, "later"}, {rt1, "now"}}) {
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 1u) << request;
        EXPECT_EQ(runs[0].Status, "done") << runs[0].ErrorText;
        EXPECT_EQ(runs[0].Attempts, 1);
        EXPECT_EQ(store->FindJob(request)->Status, "done");
        EXPECT_EQ(ValuesOf(request, 1), std::vector<std::string>{value});
    }
    EXPECT_EQ(store->Runs(at)[0].DueAt, At("2026-12-11 12:00"));
    EXPECT_DOUBLE_EQ(store->Runs(at)[0].StartedAt, At("2026-12-11 12:00"));
    EXPECT_TRUE(store->ActiveJobs().empty());
}

TEST_F(Production, TheReceiptReportIsProducedWithTheJobsConditions) {
    using namespace kvxtest::report;
    // Receipt dates 2024-01-05 only: the two receipts of that day.
    const JobSpec job = ReceiptJob("20240105", "20240105");
    const std::string request = Submit(job);
    ASSERT_EQ(ProduceAt("2026-12-11 10:31"), 1u);

    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(runs[0].Status, "done") << runs[0].ErrorText;
    // Output option 1 (report file): the CSV only, named by request and run.
    const std::string csv = reports + "/KTVR08" + request + RunJobKey(request, 1) + ".csv";
    EXPECT_EQ(runs[0].ReportFile, csv);
    std::set<std::string> numbers;
    for (const auto& row : CsvLines(Slurp(csv))) numbers.insert(row[3]);
    EXPECT_EQ(numbers, (std::set<std::string>{"20240105001", "20240105002"}));
}

// The job's output options reach the library with the run, also where the library cannot read the
// server's store (a shared database): the files are the ones the user asked for.
TEST_F(Production, TheJobsOutputOptionsChooseTheFilesWithoutTheLibraryReadingTheStore) {
    using namespace kvxtest::report;
    ::unsetenv("KVX_APPSERVER_DB");
    struct Case {
        const char* Name;
        Variant Output;
        bool Html, Csv, Pdf = false, Xlsx = false;
    };
    const std::vector<Case> cases = {
        {"report file", Variant(1), false, true},
        {"HTML", Variant(2), true, false},
        {"both, as a converting client's text", Variant(u"3"), true, true},
        {"unreadable: both", Variant(u"x"), true, true},
        {"direct printing: the page and the PDF it prints", Variant(4), true, false, true},
        {"PDF and XLSX", Variant(24), false, false, true, true}};
    now = At("2026-12-11 10:30");
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.Name);
        JobSpec job = ReceiptJob("20240105", "20240105");
        job.Output = tc.Output;
        const std::string request = Submit(job);
        ASSERT_EQ(Producer().ProduceUntilIdle(), 1u);
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].Status, "done") << runs[0].ErrorText;
        const std::string base = reports + "/KTVR08" + request + RunJobKey(request, 1);
        // The run lists the files it made.
        std::string files;
        for (const auto& [suffix, made] : std::vector<std::pair<const char*, bool>>{
                 {".csv", tc.Csv}, {".html", tc.Html}, {".pdf", tc.Pdf}, {".xlsx", tc.Xlsx}}) {
            EXPECT_EQ(std::filesystem::exists(base + suffix), made) << suffix;
            if (made) files += (files.empty() ? "" : ";") + base + suffix;
        }
        EXPECT_EQ(runs[0].ReportFile, files);
    }
}

// A weekly job asking for PDF and XLSX from an English installation: each run gets both files, in
// English, with that run's receipts.
TEST_F(Production, APeriodicJobGivesEachRunItsPdfAndWorkbook) {
    using namespace kvxtest::report;
    JobSpec job = ReceiptJob("20240101", "20240101");
    job.Output = Variant(8 + 16);
    job.CodePage = Variant(u"437");
    job.RunAt = At("2024-01-05 08:05");
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"7")}),
                        rt::VarArrayOf({Variant(u"20240105"), Variant(1), Variant(u"2")}));
    job.Dynamic = RangeRule("sp02", 2, {"Y", "0", "0", "0", "0"}, {"Y", "0", "0", "0", "0"});
    missedRules.Policy = kvx::MissedRuns::Every; // both runs produced after the clock moves past them
    now = At("2024-01-04 10:00");
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2024-01-20 00:00"), 2u);

    const std::vector<std::vector<std::string>> expected = {{"20240105001", "20240105002"}, {"20240112001"}};
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(runs[i].Status, "done") << runs[i].ErrorText;
        const std::string base = reports + "/KTVR08" + request + RunJobKey(request, runs[i].RunIndex);
        EXPECT_EQ(runs[i].ReportFile, base + ".pdf;" + base + ".xlsx");
        ASSERT_EQ(PdfPageCount(base + ".pdf"), 1);
        const std::string text = PdfPageText(base + ".pdf", 1);
        EXPECT_NE(text.find("ProductionReceiptDetails"), std::string::npos);
        EXPECT_NE(text.find("Page1of1"), std::string::npos);
        const XlsxSheet sheet = ReadXlsx(base + ".xlsx");
        EXPECT_EQ(sheet.Name, "Production Receipt Details");
        std::set<std::string> inSheet;
        const int head = sheet.RowOf(4, "Number");
        ASSERT_GT(head, 0);
        for (const auto& [at, cell] : sheet.Cells)
            if (at.first > head && at.second == 4) inSheet.insert(cell.Value);
        for (const std::string& n : expected[i]) {
            EXPECT_NE(text.find(n), std::string::npos) << n;
            EXPECT_EQ(inSheet.count(n), 1u) << n;
        }
        EXPECT_EQ(sheet.At(head + 1, 1)->Type, "date");
    }
}

// A weekly receipt report whose receipt dates follow the run day: each run's CSV lists that day's
// receipts only, the runs produced late as well.
TEST_F(Production, EachRunOfAPeriodicReceiptReportSelectsItsOwnDay) {
    using namespace kvxtest::report;
    missedRules.Policy = kvx::MissedRuns::Every;
    JobSpec job = ReceiptJob("20240101", "20240101");
    job.RunAt = At("2024-01-05 08:05");
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"7")}),
                        rt::VarArrayOf({Variant(u"20240105"), Variant(1), Variant(u"3")}));
    job.Dynamic = RangeRule("sp02", 2, {"Y", "0", "0", "0", "0"}, {"Y", "0", "0", "0", "0"});
    now = At("2024-01-04 10:00");
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2024-01-20 00:00"), 3u);

    const std::vector<std::set<std::string>> expected = {{"20240105001", "20240105002"}, {"20240112001"}, {}};
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), expected.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        ASSERT_EQ(runs[i].Status, "done") << runs[i].ErrorText;
        const std::string csv = reports + "/KTVR08" + request + RunJobKey(request, runs[i].RunIndex) + ".csv";
        EXPECT_EQ(runs[i].ReportFile, csv);
        std::set<std::string> numbers;
        for (const auto& row : CsvLines(Slurp(csv))) numbers.insert(row[3]);
        EXPECT_EQ(numbers, expected[i]) << "run " << runs[i].RunIndex;
    }
}

TEST_F(Production, APeriodicRunGetsTheDateRulesAppliedForItsDay) {
    JobSpec job;
    job.RunAt = At("2026-12-14 08:05");
    // Condition 2 runs from the first of the run's month to the run day; condition 1 stays.
    job.Values = {Variant(u"fixed"), kvxtest::report::Range("20260101", "20260102")};
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(1), Variant(u"3")}));
    job.Dynamic = RangeRule("c2", 2, {"Y", "0", "1", "1", "0"}, {"Y", "0", "0", "0", "0"});
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-14 08:04"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-14 08:05"), 1u);
    EXPECT_EQ(ValuesOf(request, 1), (std::vector<std::string>{"fixed", "20261201-20261214"}));
}

// Each cycle kind: the runs fall where the cycle puts them, a server that was down and produces every
// missed run produces them when it comes back, the range ends the job, and every run's dates follow
// its own day.
TEST_F(Production, PeriodicJobsRunOnTheirCycleUntilTheirRangeEnds) {
    missedRules.Policy = kvx::MissedRuns::Every;
    const auto ints = [](std::initializer_list<Variant> v) { return rt::VarArrayOf(v); };
    const struct {
        const char* Name;
        Variant Cycle, Range;
        const char* First; // the first run moment, as the form computed it
        const char* Later; // a moment after the range's end
        std::vector<const char*> Due;
    } cases[] = {
        {"every 2 days, 3 times",
         ints({Variant(0), Variant(u"2")}),
         ints({Variant(u"20261214"), Variant(1), Variant(u"3")}),
         "2026-12-14 08:05",
         "2026-12-20 00:00",
         {"2026-12-14 08:05", "2026-12-16 08:05", "2026-12-18 08:05"}},
        {"weekly on Monday until 2026-12-31",
         ints({Variant(1), ints({Variant(u"1"), Variant(1)})}),
         ints({Variant(u"20261214"), Variant(2), Variant(u"20261231")}),
         "2026-12-14 08:05",
         "2027-01-10 00:00",
         {"2026-12-14 08:05", "2026-12-21 08:05", "2026-12-28 08:05"}},
        {"monthly on day 31, 3 times",
         ints({Variant(2), ints({Variant(0), Variant(u"1"), Variant(u"31")})}),
         ints({Variant(u"20270110"), Variant(1), Variant(u"3")}),
         "2027-01-31 08:05",
         "2027-04-10 00:00",
         {"2027-01-31 08:05", "2027-02-28 08:05", "2027-03-31 08:05"}},
        {"second Sunday every 2 months, 2 times",
         ints({Variant(2), ints({Variant(1), Variant(u"2"), Variant(1), Variant(0)})}),
         ints({Variant(u"20261201"), Variant(1), Variant(u"2")}),
         "2027-01-10 08:05",
         "2027-06-01 00:00",
         {"2027-01-10 08:05", "2027-03-14 08:05"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        JobSpec job;
        job.RunAt = At(c.First);
        job.Values = {Variant(u"fixed"), kvxtest::report::Range("20260101", "20260102")};
        job.Period = Period("08:05", c.Cycle, c.Range);
        job.Dynamic = RangeRule("c2", 2, {"Y", "0", "1", "1", "0"}, {"Y", "0", "0", "0", "0"});
        now = At(c.First) - 1;
        const std::string request = Submit(job);
        EXPECT_EQ(ProduceAt(c.First), 1u);
        EXPECT_EQ(ProduceAt(c.Later), c.Due.size() - 1); // the missed ones, one after the other
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), c.Due.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].RunIndex, static_cast<int64_t>(i + 1));
            EXPECT_EQ(runs[i].Status, "done") << runs[i].ErrorText;
            EXPECT_DOUBLE_EQ(runs[i].DueAt, At(c.Due[i])) << c.Due[i];
            const std::string day = YmdOfMoment(rt::TDateTime(runs[i].DueAt));
            EXPECT_EQ(ValuesOf(request, runs[i].RunIndex),
                      (std::vector<std::string>{"fixed", day.substr(0, 6) + "01-" + day}));
        }
        const auto stored = store->FindJob(request);
        EXPECT_EQ(stored->Status, "done");
        EXPECT_FALSE(stored->NextRun);
    }
}

// A form that could not compute the first run date sends day 0 at the run time: the cycle's own first
// run is taken, not a run in 1899 followed by every run since.
TEST_F(Production, APeriodicJobWithoutAFirstRunDateStartsWithItsCycle) {
    JobSpec job;
    job.RunAt = At("1899-12-30 08:05");
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(1), Variant(u"2")}));
    job.Dynamic = rt::VarArrayOf({Variant(0)});
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-16 00:00"), 2u);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].DueAt, At("2026-12-14 08:05"));
    EXPECT_DOUBLE_EQ(runs[1].DueAt, At("2026-12-15 08:05"));
}

// Producing every missed run stops at the cap: the latest ones are produced, the earlier ones recorded
// as missed.
TEST_F(Production, AnHourlyJobProducingEveryMissedRunProducesOnlyTheLatestCap) {
    missedRules.Policy = kvx::MissedRuns::Every;
    missedRules.Cap = 24;
    JobSpec job;
    job.Period = Period("00:00", rt::VarArrayOf({Variant(3), Variant(1.5)}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    job.Dynamic = rt::VarArrayOf({Variant(0)});
    now = At("2026-12-14 08:00"); // the hourly kind's first run is the moment of composition
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-14 08:00"), 1u);
    // Four days later: runs 2 to 64 are late beyond the grace window, run 65 is due now. The latest 24
    // late ones and run 65 are produced; the next one waits for its moment.
    ProduceAt("2026-12-18 08:00");
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 66u);
    EXPECT_DOUBLE_EQ(runs[1].DueAt, At("2026-12-14 09:30"));
    for (const RunRecord& r : runs) {
        const char* expected = r.RunIndex == 66                      ? "due"
                               : r.RunIndex >= 2 && r.RunIndex <= 40 ? "missed"
                                                                     : "done";
        EXPECT_EQ(r.Status, expected) << r.RunIndex;
    }
    EXPECT_EQ(Ended().size(), 1u + 24 + 1);
    EXPECT_DOUBLE_EQ(runs[64].DueAt, At("2026-12-18 08:00"));
    EXPECT_DOUBLE_EQ(runs.back().DueAt, At("2026-12-18 09:30"));
    EXPECT_DOUBLE_EQ(*store->FindJob(request)->NextRun, At("2026-12-18 09:30"));
}

// An hourly cycle that starts days after it was composed: the form sends the composition moment, the
// cycle's start day at its run time is the first run, and nothing runs (or is caught up) before it.
TEST_F(Production, AnHourlyJobStartingLaterRunsNothingBeforeItsStartDay) {
    JobSpec job;
    job.Period = Period("08:00", rt::VarArrayOf({Variant(3), Variant(6.0)}),
                        rt::VarArrayOf({Variant(u"20261221"), Variant(0)}));
    job.Dynamic = rt::VarArrayOf({Variant(0)});
    now = At("2026-12-14 08:00");
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-14 08:00"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-21 07:59"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-21 14:00"), 2u);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].RunIndex, 1);
    EXPECT_DOUBLE_EQ(runs[0].DueAt, At("2026-12-21 08:00"));
    EXPECT_DOUBLE_EQ(runs[1].DueAt, At("2026-12-21 14:00"));
    EXPECT_DOUBLE_EQ(runs[2].DueAt, At("2026-12-21 20:00"));

    // Composed on its start day, before its run time: the run time is the first run.
    job.Period = Period("12:00", rt::VarArrayOf({Variant(3), Variant(6.0)}),
                        rt::VarArrayOf({Variant(u"20261221"), Variant(0)}));
    now = At("2026-12-21 09:00");
    const std::string sameDay = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-21 11:59"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-21 12:00"), 1u);
    ASSERT_EQ(store->Runs(sameDay).size(), 2u);
    EXPECT_DOUBLE_EQ(store->Runs(sameDay)[0].DueAt, At("2026-12-21 12:00"));
}

// A daily job at 08:00 whose condition 2 runs from the first of the run's month to the run day.
JobSpec DailyAtEight(const std::string& firstDay) {
    JobSpec job;
    job.RunAt = At(firstDay + " 08:00");
    job.Values = {Variant(u"fixed"), kvxtest::report::Range("20260101", "20260102")};
    std::string ymd = firstDay;
    ymd.erase(std::remove(ymd.begin(), ymd.end(), '-'), ymd.end());
    job.Period = Period("08:00", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(rt::Utf8ToUtf16(ymd)), Variant(0)}));
    job.Dynamic = RangeRule("c2", 2, {"Y", "0", "1", "1", "0"}, {"Y", "0", "0", "0", "0"});
    return job;
}

// A server down (or the job paused) from after run 1 until two hours after run 6: runs 2 to 6 are late.
// Each policy, the server's or the job's own, with its grace window and cap: which runs are produced,
// which recorded as missed, and the dates the produced ones select.
TEST_F(Production, RunsMissedInADowntimeFollowTheirPolicy) {
    using kvx::MissedRuns;
    const struct {
        const char* Name;
        MissedRuns Server;
        std::optional<std::string> Job;
        double Grace;
        int64_t Cap;
        bool Paused;          // the job is paused instead, and resumed when the server would have come back
        std::string Statuses; // runs 1 to 7: d done, m missed, . due
    } cases[] = {
        {"the default: one catch-up run for the latest", MissedRuns::CatchUp, std::nullopt, 30, 24, false,
         "dmmmmd."},
        {"the job skips, whatever the server's", MissedRuns::Every, "skip", 30, 24, false, "dmmmmm."},
        {"the job produces every one", MissedRuns::Skip, "every", 30, 24, false, "dddddd."},
        {"every, capped at the latest two", MissedRuns::Every, std::nullopt, 30, 2, false, "dmmmdd."},
        {"a run late by less than the grace window is not missed", MissedRuns::CatchUp, std::nullopt, 180, 24,
         false, "dmmmdd."},
        {"runs that fell due while the job was paused", MissedRuns::CatchUp, std::nullopt, 30, 24, true,
         "dmmmmd."},
        {"an unknown policy of the job is the server's", MissedRuns::Skip, "sometimes", 30, 24, false,
         "dmmmmm."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        JobSpec job = DailyAtEight("2026-12-14");
        job.Missed = c.Job;
        job.Zone = "";
        now = At("2026-12-14 07:00");
        const std::string request = Submit(job);
        ProducerOptions o = Options();
        o.Missed = {c.Server, c.Grace, c.Cap};
        auto producer = ProducerWith(o);
        const auto produceAt = [&](const char* moment) {
            now = At(moment);
            return producer->ProduceUntilIdle();
        };
        EXPECT_EQ(produceAt("2026-12-14 08:00"), 1u);
        if (c.Paused) {
            EXPECT_EQ(store->SetJobState(request, "paused", now), StoreResult::Ok);
            EXPECT_EQ(produceAt("2026-12-16 09:00"), 0u);
            EXPECT_EQ(store->SetJobState(request, "active", At("2026-12-19 10:00")), StoreResult::Ok);
        }
        const size_t endedBefore = Ended().size();
        now = At("2026-12-19 10:00");
        TProduceTally tally;
        producer->ProduceUntilIdle(&tally);
        const auto runs = store->Runs(request);
        std::string statuses;
        for (const RunRecord& r : runs)
            statuses += r.Status == "done" ? 'd' : r.Status == "missed" ? 'm' : '.';
        EXPECT_EQ(statuses, c.Statuses);
        ASSERT_EQ(runs.size(), 7u);
        for (const RunRecord& r : runs) {
            const std::string day = "2026-12-" + std::to_string(13 + r.RunIndex);
            EXPECT_DOUBLE_EQ(r.DueAt, At(day + " 08:00")) << r.RunIndex;
            if (r.Status == "missed") {
                EXPECT_NE(r.ErrorText.find("逾期未产生"), std::string::npos) << r.ErrorText;
                EXPECT_DOUBLE_EQ(r.FinishedAt, now);
                EXPECT_FALSE(std::filesystem::exists(reports + "/KTEST1" + request +
                                                     RunJobKey(request, r.RunIndex) + ".csv"));
            }
            if (r.Status == "done") { // each produced run selects its own day, however late
                const std::string ymd = YmdOfMoment(rt::TDateTime(r.DueAt));
                EXPECT_EQ(ValuesOf(request, r.RunIndex),
                          (std::vector<std::string>{"fixed", ymd.substr(0, 6) + "01-" + ymd}));
            }
        }
        const auto count = [&](char status) {
            return static_cast<size_t>(std::count(c.Statuses.begin() + 1, c.Statuses.end(), status));
        };
        EXPECT_EQ(Ended().size() - endedBefore, count('d'));
        // What was produced is counted apart from what was only recorded as missed, each miss named.
        EXPECT_EQ(tally.Produced, count('d'));
        EXPECT_EQ(tally.Missed, count('m'));
        EXPECT_EQ(tally.Failed + tally.Retried, 0u);
        EXPECT_EQ(tally.Lines.empty(), count('m') == 0);
        for (const std::string& line : tally.Lines)
            EXPECT_NE(line.find(" missed (逾期未产生"), std::string::npos);
        EXPECT_DOUBLE_EQ(*store->FindJob(request)->NextRun, At("2026-12-20 08:00"));
        EXPECT_EQ(store->CancelJob(request, now), StoreResult::Ok);
    }
}

// Years of missed hourly runs are recorded as missed in parts of a record's worth, each claim taking up
// the next part, and one catch-up run follows.
TEST_F(Production, ALongDowntimeIsRecordedInParts) {
    JobSpec job;
    job.Period = Period("00:00", rt::VarArrayOf({Variant(3), Variant(1.0)}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    job.Dynamic = rt::VarArrayOf({Variant(0)});
    now = At("2026-12-14 08:00");
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-14 08:00"), 1u);
    ProduceAt("2027-12-14 08:50"); // 8760 runs later, the latest late by 50 minutes
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 8762u);
    EXPECT_EQ(
        std::count_if(runs.begin(), runs.end(), [](const RunRecord& r) { return r.Status == "missed"; }),
        8759);
    EXPECT_EQ(runs[8760].Status, "done");
    EXPECT_DOUBLE_EQ(runs[8760].DueAt, At("2027-12-14 08:00"));
    EXPECT_EQ(runs.back().Status, "due");
    EXPECT_EQ(Ended().size(), 2u);
}

// Hourly runs of a job in another zone than the server's (UTC here), across both daylight-saving
// transitions of two zones: a moment in the spring gap runs at the first valid minute after it (the
// next one at its own), a moment of the repeated autumn hour runs once, at its first occurrence.
TEST_F(Production, DaylightSavingTransitionsOfTheJobsZone) {
    kvxtest::ScopedZone utc("UTC");
    missedRules.Policy = kvx::MissedRuns::Every;
    const struct {
        const char* Zone;
        const char* First;            // the zone's wall clock
        std::vector<const char*> Due; // the server's (UTC)
    } cases[] = {
        {"Europe/Berlin",
         "2027-03-28 00:30",
         {"2027-03-27 23:30", "2027-03-28 00:30", "2027-03-28 01:00", "2027-03-28 01:30"}},
        {"Europe/Berlin",
         "2027-10-31 00:30",
         {"2027-10-30 22:30", "2027-10-30 23:30", "2027-10-31 00:30", "2027-10-31 02:30"}},
        {"America/New_York",
         "2027-03-14 00:30",
         {"2027-03-14 05:30", "2027-03-14 06:30", "2027-03-14 07:00", "2027-03-14 07:30"}},
        {"America/New_York",
         "2027-11-07 00:30",
         {"2027-11-07 04:30", "2027-11-07 05:30", "2027-11-07 07:30", "2027-11-07 08:30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.First);
        JobSpec job;
        job.Zone = c.Zone;
        job.RunAt = At(c.First);
        std::string ymd = std::string(c.First).substr(0, 10);
        ymd.erase(std::remove(ymd.begin(), ymd.end(), '-'), ymd.end());
        job.Period = Period("00:30", rt::VarArrayOf({Variant(3), Variant(1.0)}),
                            rt::VarArrayOf({Variant(rt::Utf8ToUtf16(ymd)), Variant(1), Variant(u"4")}));
        job.Dynamic = rt::VarArrayOf({Variant(0)});
        now = At(c.Due[0]) - 1;
        const std::string request = Submit(job);
        EXPECT_EQ(ProduceAt(c.Due[0]), 1u);
        ProduceAt(c.Due[3]);
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 4u);
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].Status, "done");
            EXPECT_DOUBLE_EQ(runs[i].DueAt, At(c.Due[i])) << c.Due[i];
        }
        EXPECT_EQ(store->FindJob(request)->Status, "done");
    }
}

// A job without a zone means the server's: on a server in Berlin, a daily run at 02:30 runs at 03:00 on
// the day that has no 02:30, and once on the day that has it twice.
TEST_F(Production, DaylightSavingTransitionsOfTheServersZone) {
    kvxtest::ScopedZone berlin("Europe/Berlin");
    for (const char* day : {"2027-03-27", "2027-10-30"}) {
        SCOPED_TRACE(day);
        JobSpec job;
        job.RunAt = At(std::string(day) + " 02:30");
        std::string ymd = day;
        ymd.erase(std::remove(ymd.begin(), ymd.end(), '-'), ymd.end());
        job.Period = Period("02:30", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                            rt::VarArrayOf({Variant(rt::Utf8ToUtf16(ymd)), Variant(1), Variant(u"3")}));
        job.Dynamic = rt::VarArrayOf({Variant(0)});
        now = At(std::string(day) + " 00:00");
        const std::string request = Submit(job);
        const double first = At(std::string(day) + " 02:30");
        now = first;
        EXPECT_EQ(Producer().ProduceUntilIdle(), 1u);
        now = first + 1 + 0.5 / 24; // 03:00 the next day
        EXPECT_EQ(Producer().ProduceUntilIdle(), 1u);
        now = first + 2;
        EXPECT_EQ(Producer().ProduceUntilIdle(), 1u);
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 3u);
        const bool spring = std::string(day) == "2027-03-27";
        EXPECT_DOUBLE_EQ(runs[1].DueAt, At(std::string(spring ? "2027-03-28 03:00" : "2027-10-31 02:30")));
        EXPECT_DOUBLE_EQ(runs[2].DueAt, first + 2);
    }
}

// A workstation in Berlin, a server in Shanghai: the job's 20:00 is the server's 03:00 the next day,
// and the run's dates are those of the workstation's day. A job without a zone keeps the server's, and
// a zone the server does not know is refused when the job arrives.
TEST_F(Production, AWorkstationZoneOtherThanTheServers) {
    kvxtest::ScopedZone shanghai("Asia/Shanghai");
    JobSpec job = DailyAtEight("2026-12-14");
    job.RunAt = At("2026-12-14 20:00");
    job.Period = Period("20:00", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    job.Zone = "Europe/Berlin";
    now = At("2026-12-14 12:00");
    const std::string request = Submit(job);
    job.Zone = "";
    const std::string servers = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-14 19:59"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-14 20:00"), 1u); // the job without a zone
    EXPECT_EQ(ProduceAt("2026-12-15 02:59"), 0u);
    EXPECT_EQ(ProduceAt("2026-12-15 03:00"), 1u);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].DueAt, At("2026-12-15 03:00"));
    EXPECT_EQ(ValuesOf(request, 1), (std::vector<std::string>{"fixed", "20261201-20261214"}));
    EXPECT_DOUBLE_EQ(runs[1].DueAt, At("2026-12-16 03:00"));
    EXPECT_DOUBLE_EQ(store->Runs(servers)[0].DueAt, At("2026-12-14 20:00"));

    job.Zone = "Mars/Olympus_Mons";
    std::vector<Variant> args{job.Build(now)}, none;
    EXPECT_EQ(rt::VarToStr(module->Invoke("Request", rt::DispatchKind::Method, args)), "ERROR");
    EXPECT_NE(rt::VarToStr(module->Invoke("ErrorDescript", rt::DispatchKind::Method, none))
                  .find("Mars/Olympus_Mons"),
              std::string::npos);
}

// The recipients of environment entry 12 are told: system messages and short texts in the store with
// the run, mails in the maildir.
TEST_F(Production, TheChosenUsersAreNotifiedOfEachRun) {
    JobSpec listed, earlier;
    listed.Notify = Variant(rt::Utf8ToUtf16(
        R"(<?xml version="1.0" encoding="UTF-8"?><Root><R1 ID="ZHANGW" Name="张伟" Mob="13912345678" )"
        R"(Mail="zhangwei@example.com" Type="1" Msg="YYY"/><R2 ID="LIN" Name="林小红" Type="1" Msg="YNN"/></Root>)"));
    earlier.Notify = Variant(4); // an earlier client: a message and a short text to the submitting user
    earlier.Values = {Variant(u"fail:没有资料")};
    const std::string ok = Submit(listed), failed = Submit(earlier);
    ASSERT_EQ(ProduceAt("2026-12-11 10:31"), 2u);

    const auto zhang = store->Messages("ZHANGW");
    ASSERT_EQ(zhang.size(), 1u);
    EXPECT_EQ(zhang[0].RequestNo, ok);
    EXPECT_EQ(zhang[0].RunIndex, 1);
    EXPECT_NE(zhang[0].Subject.find(ok), std::string::npos);
    EXPECT_EQ(store->Messages("LIN").size(), 1u);
    const auto self = store->Messages("DS");
    ASSERT_EQ(self.size(), 1u);
    EXPECT_NE(self[0].Body.find("没有资料"), std::string::npos) << self[0].Body;
    EXPECT_EQ(store->Messages().size(), 3u);

    std::map<std::string, std::string> sms;
    for (const StoredNotice& n : store->SmsOutbox()) sms[n.Recipient] = n.Address;
    EXPECT_EQ(sms, (std::map<std::string, std::string>{{"ZHANGW", "13912345678"}, {"DS", "DS"}}));

    std::vector<std::string> mails;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("Maildir/new")))
        mails.push_back(Slurp(e.path()));
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].find("zhangwei@example.com"), std::string::npos);

    // The same notice recorded again for the same run is kept once.
    const auto lease = 1.0;
    JobSpec again;
    const std::string third = Submit(again);
    Producer().Scheduler().PlanNewJobs();
    ASSERT_EQ(store->ClaimDueRuns(now, "w/1", lease, 1).size(), 1u);
    RunFinish f;
    f.RequestNo = third;
    f.RunIndex = 1;
    f.Worker = "w/1";
    f.Ok = true;
    f.Messages = {zhang[0], zhang[0]};
    ASSERT_TRUE(store->FinishRun(f));
    EXPECT_EQ(store->Messages("ZHANGW").size(), 2u); // one for each run
}

// A production longer than its lease keeps its claim (the worker renews it) and tells how it goes.
// A server set to English writes its notices in English.
TEST_F(Production, TheNoticesAreInTheServersLanguage) {
    JobSpec job;
    job.Notify = Variant(4); // a message and a short text to the submitting user
    const std::string request = Submit(job);
    ProducerOptions options = Options();
    options.Language = appsrv::NoticeLanguage::Eng;
    now = At("2026-12-11 10:31");
    ASSERT_EQ(ProducerWith(options)->ProduceUntilIdle(), 1u);
    const auto messages = store->Messages("DS");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Subject, "Report job done: KTEST1 request " + request + " (single run)");
}

// A job that names its installation's language gets its report and its notices in that language; a job
// without it (an earlier client) or with anything else there, the server's notices and the simplified
// Chinese report.
TEST_F(Production, TheReportAndTheNoticesAreInTheLanguageOfTheJobsInstallation) {
    using namespace kvxtest::report;
    const struct {
        std::optional<Variant> CodePage;
        const char* Title;
        const char* Subject;
    } cases[] = {
        {Variant(u"437"), "Production Receipt Details", "Report job done: "},
        {Variant(u"950"), "生產入庫明細表", "報表作業已完成: "},
        {Variant(u"936"), "生产入库明细表", "报表作业已完成: "},
        {std::nullopt, "生产入库明细表", "Report job done: "},
        {Variant(u"1252"), "生产入库明细表", "Report job done: "},
        {Variant(437), "生产入库明细表", "Report job done: "}, // a number is no code page text
    };
    ProducerOptions options = Options();
    options.Language = appsrv::NoticeLanguage::Eng; // the server's own
    auto producer = ProducerWith(options);
    now = At("2026-12-11 10:31");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title + std::string(" / ") + c.Subject);
        JobSpec job = ReceiptJob("20240105", "20240105");
        job.CodePage = c.CodePage;
        job.Notify = Variant(4); // a message to the submitting user
        const std::string request = Submit(job);
        ASSERT_EQ(producer->ProduceUntilIdle(), 1u);
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 1u);
        ASSERT_EQ(runs[0].Status, "done") << runs[0].ErrorText;
        const std::string csv = Slurp(runs[0].ReportFile);
        EXPECT_EQ(csv.find(std::string("\"") + c.Title + "\""), 3u) << csv.substr(0, 200); // after the BOM
        const auto messages = store->Messages("DS");
        const auto notice = std::find_if(messages.begin(), messages.end(),
                                         [&](const StoredNotice& m) { return m.RequestNo == request; });
        ASSERT_NE(notice, messages.end());
        EXPECT_EQ(notice->Subject.rfind(c.Subject, 0), 0u) << notice->Subject;
    }
}

TEST_F(Production, ALongProductionKeepsItsClaimAndLogsItsProgress) {
    JobSpec job;
    job.Values = {Variant(u"sleep:3200")};
    const std::string request = Submit(job);
    const auto start = std::chrono::steady_clock::now();
    const double base = now;
    const TClock running = [&] {
        return rt::TDateTime(
            base + std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 86400);
    };
    ProducerOptions o = Options();
    o.LeaseSeconds = 1.5; // renewed every 0.5 s: a slow commit on a busy machine still keeps it
    o.ProgressSeconds = 0.2;
    TProducer slow(store, running, o);
    std::thread worker([&] { slow.ProduceUntilIdle(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(2400)); // past the first lease
    const auto stolen = store->ClaimDueRuns(running().Val, "other/1", 1.0 / 86400, 5);
    worker.join();
    EXPECT_TRUE(stolen.empty());
    const auto runs = store->Runs(request);
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(runs[0].Attempts, 1);
    std::lock_guard lock(logMutex);
    EXPECT_GE(std::count_if(log.begin(), log.end(),
                            [&](const std::string& l) {
                                return l.rfind("producing " + request + " run 1 (KTEST1), ", 0) == 0 &&
                                       l.find(" s so far") != std::string::npos;
                            }),
              2);
}

TEST_F(Production, AFailedRunIsRecordedWithItsReason) {
    struct Case {
        const char* Program;
        Variant Value;
        const char* Reason;
    };
    const Case cases[] = {
        {"KTEST1", Variant(u"fail:库存资料不足"), "库存资料不足"}, // the library's own error
        {"NOLIB", Variant(u"x"), "NOLIBS.so 不存在"},              // no library for the program
        {"A/B", Variant(u"x"), "无效"},                            // a program id that is no file name
    };
    std::vector<std::string> requests;
    for (const Case& c : cases) {
        JobSpec job;
        job.Program = c.Program;
        job.Values = {c.Value};
        requests.push_back(Submit(job));
    }
    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto runs = store->Runs(requests[i]);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Status, "failed") << cases[i].Program;
        EXPECT_NE(runs[0].ErrorText.find(cases[i].Reason), std::string::npos) << runs[0].ErrorText;
        EXPECT_EQ(runs[0].ReportFile, "");
        const auto job = store->FindJob(requests[i]);
        EXPECT_EQ(job->Status, "failed");
        EXPECT_EQ(job->ErrorText, runs[0].ErrorText);
    }
}

// A job asking for direct printing has the PDF among its run's files printed, and the run records the
// queue and the job id; without a PDF, or on a producer that does not print, the run keeps its report and
// records why it was not printed. A job not asking prints nothing.
TEST_F(Production, DirectPrintingSendsTheRunsPdfAndRecordsWhereItWent) {
    if (!TCupsScheduler::Available()) GTEST_SKIP() << kCupsd << " is not installed: no printing";
    TCupsScheduler cups({{"office", true, true}});
    ASSERT_TRUE(cups.Up()) << cups.Log();
    const std::string pdf = WriteSmallPdf(dir.File("fixture.pdf"), "生产入库单");
    struct Case {
        const char* Name;
        int Output;
        std::string Steer;
        bool Prints;
        std::string Queue, Error;
    };
    const Case cases[] = {
        {"printed on the default printer", 5, "pdf:" + pdf, true, "office", ""},
        {"no PDF among the files", 5, "x", true, "", "没有可打印的 PDF 报表"},
        {"a producer that does not print", 4, "pdf:" + pdf, false, "", "本服务器不打印报表"},
        {"not asked", 1, "pdf:" + pdf, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        JobSpec job;
        job.Values = {Variant(rt::Utf8ToUtf16(c.Steer))};
        job.Output = Variant(c.Output);
        const std::string request = Submit(job);
        ProducerOptions options = Options();
        if (c.Prints)
            options.Print = [](const std::string& file, const std::string& title) {
                return TCupsPrinter({}).PrintPdf(file, title);
            };
        now = At("2026-12-11 10:31");
        ASSERT_EQ(ProducerWith(options)->ProduceUntilIdle(), 1u);
        const auto runs = store->Runs(request);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].Status, "done") << runs[0].ErrorText;
        const RunPrint& print = runs[0].Print;
        EXPECT_EQ(print.Queue, c.Queue);
        EXPECT_NE(print.Error.find(c.Error), std::string::npos) << print.Error;
        EXPECT_EQ(print.Error.empty(), c.Error.empty()) << print.Error;
        if (c.Queue.empty()) continue;
        const std::string file = reports + "/KTEST1" + request + RunJobKey(request, 1) + ".pdf";
        EXPECT_EQ(print.File, file);
        EXPECT_NE(runs[0].ReportFile.find(file), std::string::npos) << runs[0].ReportFile;
        EXPECT_GT(print.JobId, 0);
        const auto printed = cups.Printed("office", Slurp(pdf).size());
        ASSERT_TRUE(printed) << cups.Log();
        EXPECT_EQ(*printed, Slurp(pdf));
    }
}

TEST_F(Production, ACancelledJobIsNotProduced) {
    JobSpec job;
    job.Mode = 2;
    job.RunAt = At("2026-12-11 12:00");
    const std::string request = Submit(job);
    ProduceAt("2026-12-11 10:31"); // planned, not due
    ASSERT_EQ(store->Runs(request).size(), 1u);
    EXPECT_EQ(store->CancelJob(request, now), StoreResult::Ok);
    EXPECT_EQ(store->CancelJob(request, now), StoreResult::Exists);
    EXPECT_EQ(store->CancelJob("20261211999999", now), StoreResult::NotFound);
    EXPECT_EQ(ProduceAt("2026-12-11 12:00"), 0u);
    EXPECT_EQ(store->Runs(request)[0].Status, "cancelled");
    EXPECT_EQ(store->FindJob(request)->Status, "cancelled");
    EXPECT_TRUE(store->ActiveJobs().empty());

    // A periodic job cancelled while a run is produced: that run is recorded, no next one is planned.
    JobSpec daily;
    daily.RunAt = At("2026-12-14 08:05");
    daily.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                          rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    daily.Dynamic = rt::VarArrayOf({Variant(0)});
    const std::string periodic = Submit(daily);
    Producer().Scheduler().PlanNewJobs();
    ASSERT_EQ(store->ClaimDueRuns(At("2026-12-14 08:05"), "w/1", 1.0, 1).size(), 1u);
    EXPECT_EQ(store->CancelJob(periodic, now), StoreResult::Ok);
    RunFinish f;
    f.RequestNo = periodic;
    f.RunIndex = 1;
    f.Worker = "w/1";
    f.Ok = true;
    f.Next = PlannedRun{2, At("2026-12-15 08:05"), 1};
    EXPECT_TRUE(store->FinishRun(f));
    const auto runs = store->Runs(periodic);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].Status, "done");
    EXPECT_EQ(store->FindJob(periodic)->Status, "cancelled");
    EXPECT_FALSE(store->FindJob(periodic)->NextRun);
}

// "Run now" on a periodic job of three runs: one run more at once, with the dates of its own day; the
// three scheduled runs keep their moments and numbers, and the job ends after them as before.
TEST_F(Production, ARunNowIsProducedAtOnceAndLeavesTheScheduleAndTheRepetitionsAlone) {
    JobSpec job;
    job.RunAt = At("2026-12-14 08:05");
    job.Values = {Variant(u"fixed"), kvxtest::report::Range("20260101", "20260102")};
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"2")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(1), Variant(u"3")}));
    job.Dynamic = RangeRule("c2", 2, {"Y", "0", "1", "1", "0"}, {"Y", "0", "0", "0", "0"});
    missedRules.Policy =
        kvx::MissedRuns::Every; // the scheduled runs produced after the clock moves past them
    const std::string request = Submit(job);
    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), 0u); // planned for the 14th

    std::vector<Variant> args{Variant(u"DS"), Variant(rt::Utf8ToUtf16(request))};
    EXPECT_EQ(module->Invoke("RunJobNow", rt::DispatchKind::Method, args).AsInteger(), -1);
    EXPECT_EQ(ProduceAt("2026-12-11 10:32"), 1u);
    EXPECT_EQ(ValuesOf(request, -1), (std::vector<std::string>{"fixed", "20261201-20261211"}));
    auto stored = store->FindJob(request);
    EXPECT_EQ(stored->Status, "scheduled");
    EXPECT_EQ(stored->NextIndex, 1);
    EXPECT_DOUBLE_EQ(*stored->NextRun, At("2026-12-14 08:05"));

    EXPECT_EQ(ProduceAt("2026-12-20 00:00"), 3u);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].RunIndex, -1);
    EXPECT_EQ(runs[0].Status, "done");
    const char* const due[] = {"2026-12-14 08:05", "2026-12-16 08:05", "2026-12-18 08:05"};
    for (size_t i = 1; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].RunIndex, static_cast<int64_t>(i));
        EXPECT_DOUBLE_EQ(runs[i].DueAt, At(due[i - 1]));
        EXPECT_EQ(runs[i].Status, "done");
    }
    stored = store->FindJob(request);
    EXPECT_EQ(stored->Status, "done");
    EXPECT_FALSE(stored->NextRun);
    // A job that is over runs no more.
    EXPECT_EQ(rt::VarToStr(module->Invoke("RunJobNow", rt::DispatchKind::Method, args)), "ERROR");
}

// Two daemons on one file (names of their own), two workers each: every run produced and recorded once.
TEST_F(Production, WorkersOfTwoDaemonsNeverShareARun) {
    std::set<std::string> requests;
    for (int i = 0; i < 24; ++i) {
        JobSpec job;
        job.Values = {Variant(u"sleep:5")};
        requests.insert(Submit(job));
    }
    ProducerOptions a = Options(), b = Options();
    a.WorkerName = "a";
    b.WorkerName = "b";
    a.PollSeconds = b.PollSeconds = 0.01;
    auto other = std::make_shared<TStore>(db); // a connection of its own, as another process has
    TProducer first(
        store, [this] { return rt::TDateTime(now); }, a);
    TProducer second(
        other, [this] { return rt::TDateTime(now); }, b);
    first.Start(2);
    second.Start(2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Ended().size() < requests.size() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.Stop();
    second.Stop();
    const auto ended = Ended();
    EXPECT_EQ(ended.size(), requests.size());
    EXPECT_EQ(std::set<std::string>(ended.begin(), ended.end()).size(), requests.size());
    for (const RunRecord& r : store->Runs()) {
        EXPECT_EQ(r.Status, "done");
        EXPECT_EQ(r.Attempts, 1);
    }
    EXPECT_EQ(store->Runs().size(), requests.size());
}

// Claims are leases: a run whose worker died is claimed again once the lease ran out, the dead
// worker can no longer record it, and a run that keeps killing its workers is given up.
TEST_F(Production, ARunIsRecordedOnlyByTheWorkerHoldingItsClaim) {
    JobSpec job;
    const std::string request = Submit(job);
    Producer().Scheduler().PlanNewJobs();
    const double lease = 60.0 / 86400;
    ASSERT_EQ(store->ClaimDueRuns(now, "dead/1", lease, 5).size(), 1u);
    EXPECT_TRUE(store->ClaimDueRuns(now + lease / 2, "other/1", lease, 5).empty()); // still held
    const auto again = store->ClaimDueRuns(now + 2 * lease, "other/1", lease, 5);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Run.Attempts, 2);

    RunFinish late;
    late.RequestNo = request;
    late.RunIndex = 1;
    late.Worker = "dead/1";
    late.Ok = true;
    EXPECT_FALSE(store->FinishRun(late));
    EXPECT_EQ(store->Runs(request)[0].Status, "running");
    EXPECT_EQ(store->ReleaseClaims("dead/"), 0u); // not its claim any more
    EXPECT_EQ(store->ReleaseClaims("other/"), 1u);

    // The third and fourth claim end the same way; the fourth worker records it as given up.
    ASSERT_EQ(store->ClaimDueRuns(now, "other/1", lease, 5).size(), 1u);
    EXPECT_EQ(store->ReleaseClaims("other/"), 1u);
    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), 1u);
    const auto runs = store->Runs(request);
    EXPECT_EQ(runs[0].Status, "failed");
    EXPECT_EQ(runs[0].Attempts, 4);
    EXPECT_TRUE(Ended().empty()); // never run
}

// Moves the clock to the moment the next run of request can be claimed (its due moment, or its retry
// moment) and produces, until the job has no such run or is not active; the runs produced.
size_t ProduceUntilSettled(TProducer& producer, IStore& store, double& now, const std::string& request) {
    size_t produced = 0;
    producer.Scheduler().PlanNewJobs();
    for (int step = 0; step < 100; ++step) {
        const auto job = store.FindJob(request);
        if (!job || job->State != "active") break;
        std::optional<double> next;
        for (const RunRecord& r : store.Runs(request))
            if (r.Status == "due") next = std::max(r.DueAt, r.RetryAt.value_or(0));
        if (!next) break;
        now = std::max(now, *next);
        produced += producer.ProduceUntilIdle();
    }
    return produced;
}

// A run that fails twice and then succeeds: each failed attempt is tried again after a doubled delay,
// the run keeps its index and its day's condition values, its recipients are told once, and a job of
// three repetitions still has three runs.
TEST_F(Production, AFailedAttemptIsTriedAgainWithBackoffAndItsRunCountsOnce) {
    JobSpec job;
    job.RunAt = At("2026-12-14 08:05");
    job.Values = {Variant(u"flaky:2"), kvxtest::report::Range("20260101", "20260102")};
    job.Notify = Variant(2); // a system message to the submitting user
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(1), Variant(u"3")}));
    job.Dynamic = RangeRule("c2", 2, {"Y", "0", "1", "1", "0"}, {"Y", "0", "0", "0", "0"});
    now = At("2026-12-14 08:00");
    const std::string request = Submit(job);
    ProducerOptions o = Options();
    o.RetryDelaySeconds = 300;
    o.MaxAttempts = 3;
    auto producer = ProducerWith(o);

    const struct {
        const char* At; // none: the retry moment recorded
        const char* Status;
        int Attempts;
        const char* RetryAt;
    } steps[] = {
        {"2026-12-14 08:05", "due", 1, "2026-12-14 08:10"},
        {"2026-12-14 08:09", "due", 1, "2026-12-14 08:10"}, // not yet
        {nullptr, "due", 2, "2026-12-14 08:20"},            // the delay doubled
        {nullptr, "done", 3, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.At ? step.At : step.Status);
        now = step.At ? At(step.At) : store->Runs(request).at(0).RetryAt.value_or(now);
        producer->ProduceUntilIdle();
        const RunRecord run = store->Runs(request).at(0);
        EXPECT_EQ(run.Status, step.Status);
        EXPECT_EQ(run.Attempts, step.Attempts);
        if (step.RetryAt) {
            ASSERT_TRUE(run.RetryAt);
            EXPECT_NEAR(*run.RetryAt, At(step.RetryAt), 1e-6);
            EXPECT_EQ(run.ErrorText, "flaky");
            EXPECT_TRUE(store->Messages().empty()); // not told of an attempt
        } else {
            EXPECT_FALSE(run.RetryAt);
        }
    }
    EXPECT_EQ(ValuesOf(request, 1), (std::vector<std::string>{"flaky:2", "20261201-20261214"}));
    EXPECT_EQ(store->Messages("DS").size(), 1u);

    ProduceUntilSettled(*producer, *store, now, request);
    const auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 3u);
    for (const RunRecord& r : runs) {
        EXPECT_EQ(r.Status, "done");
        EXPECT_EQ(r.Attempts, 3);
    }
    EXPECT_EQ(store->FindJob(request)->Status, "done");
    const auto told = store->Messages("DS");
    ASSERT_EQ(told.size(), 3u);
    for (const StoredNotice& n : told) EXPECT_EQ(n.Subject.rfind("报表作业已完成", 0), 0u) << n.Subject;
}

// A job whose runs keep failing is suspended after three failed runs (each tried twice), its recipients
// and its owner told in the job's language; its next run waits until it is resumed, and counting starts
// afresh then.
TEST_F(Production, AJobFailingRunAfterRunIsSuspendedItsOwnerToldAndCanBeResumed) {
    JobSpec job;
    job.RunAt = At("2026-12-14 08:05");
    job.Values = {Variant(u"fail:no data")};
    job.CodePage = Variant(u"437");
    job.Notify = Variant(rt::Utf8ToUtf16(
        R"(<?xml version="1.0" encoding="UTF-8"?><Root><R1 ID="ZHANGW" Name="张伟" Mob="13912345678" )"
        R"(Mail="zhangwei@example.com" Type="1" Msg="YYY"/></Root>)"));
    job.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                        rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    job.Dynamic = rt::VarArrayOf({Variant(0)});
    now = At("2026-12-14 08:00");
    const std::string request = Submit(job);
    ProducerOptions o = Options();
    o.RetryDelaySeconds = 60;
    o.MaxAttempts = 2;
    o.SuspendAfterFailedRuns = 3;
    o.Missed.Policy = kvx::MissedRuns::Every; // what fell due while suspended is produced on resumption
    auto producer = ProducerWith(o);

    EXPECT_EQ(ProduceUntilSettled(*producer, *store, now, request), 6u); // three runs, two attempts each
    auto stored = store->FindJob(request);
    EXPECT_EQ(stored->State, "suspended");
    auto runs = store->Runs(request);
    ASSERT_EQ(runs.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].Status, "failed");
        EXPECT_EQ(runs[i].Attempts, 2);
    }
    EXPECT_EQ(runs[3].Status, "due");

    // Once per run on every channel; the last notice tells of the suspension.
    const auto zhang = store->Messages("ZHANGW");
    ASSERT_EQ(zhang.size(), 3u);
    EXPECT_EQ(zhang[1].Subject.rfind("Report job failed: ", 0), 0u) << zhang[1].Subject;
    EXPECT_EQ(zhang[2].Subject.rfind("Report job suspended: ", 0), 0u) << zhang[2].Subject;
    EXPECT_NE(zhang[2].Body.find("failed 3 runs in a row"), std::string::npos) << zhang[2].Body;
    EXPECT_EQ(store->SmsOutbox().size(), 3u);
    EXPECT_NE(store->SmsOutbox().back().Body.find("suspended"), std::string::npos);
    size_t mails = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.File("Maildir/new")))
        mails += e.is_regular_file();
    EXPECT_EQ(mails, 3u);
    const auto owner = store->Messages("DS"); // the owner, not among the recipients
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(owner[0].Subject, zhang[2].Subject);
    EXPECT_EQ(owner[0].RunIndex, 3);

    now = At("2026-12-20 09:00");
    EXPECT_EQ(producer->ProduceUntilIdle(), 0u); // waits while suspended

    EXPECT_EQ(store->SetJobState(request, "active", now), StoreResult::Ok);
    EXPECT_EQ(producer->ProduceUntilIdle(), 1u);
    now += 2.0 / 24 / 60;
    producer->ProduceUntilIdle(); // run 4's last attempt (and what fell due since, as the policy has it)
    stored = store->FindJob(request);
    EXPECT_EQ(stored->State, "active"); // one failed run since it was resumed
    runs = store->Runs(request);
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[3].Status, "failed");
    EXPECT_EQ(runs[3].Attempts, 2);
    EXPECT_EQ(store->Messages("ZHANGW").back().Subject.rfind("Report job failed: ", 0), 0u);
}

TEST(Retention, AReportFileIsInsideTheFolderOnlyWhereItsPathLeadsThere) {
    TempDir dir;
    const std::string reports = dir.File("Report");
    std::filesystem::create_directories(reports + "/sub");
    std::filesystem::create_directories(dir.File("Other"));
    std::filesystem::create_symlink(dir.File("Other"), reports + "/out");
    const struct {
        std::string Path, Folder;
        bool Inside;
    } cases[] = {
        {reports + "/a.csv", reports, true},
        {reports + "/sub/a.csv", reports + "/", true},
        {reports + "/./sub/../a.csv", reports, true},
        {reports + "/../server.db", reports, false},
        {reports + "/out/a.csv", reports, false}, // a link out of the folder
        {dir.File("Reports2/a.csv"), reports, false},
        {reports, reports, false},
        {"", reports, false},
        {reports + "/a.csv", "", false},
        {"/etc/passwd", reports, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideFolder(c.Path, c.Folder), c.Inside) << c.Path << " in " << c.Folder;
}

// The daemon's sweep removes the runs and report files older than the age kept, and the jobs that ended
// as long ago; the latest run of a job that goes on, its due run, and files outside the report folder stay.
TEST_F(Production, OldRunsAndTheirReportFilesAreSweptButNothingInProgressOrOutsideTheFolder) {
    const std::string once = Submit(JobSpec{});
    JobSpec daily;
    daily.RunAt = At("2026-12-14 08:05");
    daily.Period = Period("08:05", rt::VarArrayOf({Variant(0), Variant(u"1")}),
                          rt::VarArrayOf({Variant(u"20261214"), Variant(0)}));
    daily.Dynamic = rt::VarArrayOf({Variant(0)});
    const std::string periodic = Submit(daily);
    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), 1u);

    // A run whose stored file names lead out of the report folder.
    const std::string outside = dir.Write("server.cfg", "keep"), climbing = dir.Write("keep.csv", "keep");
    const std::string odd = Submit(JobSpec{});
    Producer().Scheduler().PlanNewJobs();
    const auto claims = store->ClaimDueRuns(now, "w/1", 1.0, 1);
    ASSERT_EQ(claims.size(), 1u);
    RunFinish f;
    f.RequestNo = odd;
    f.RunIndex = 1;
    f.Worker = "w/1";
    f.Ok = true;
    f.ReportFile = outside + ";" + reports + "/../keep.csv";
    f.FinishedAt = now;
    ASSERT_TRUE(store->FinishRun(f));

    EXPECT_EQ(ProduceAt("2026-12-14 08:05"), 1u);
    EXPECT_EQ(ProduceAt("2026-12-15 08:05"), 1u);
    const std::string onceFile = store->Runs(once)[0].ReportFile;
    const std::string firstDaily = store->Runs(periodic)[0].ReportFile;
    const std::string lastDaily = store->Runs(periodic)[1].ReportFile;
    ASSERT_FALSE(onceFile.empty());
    ASSERT_TRUE(std::filesystem::exists(firstDaily));

    // Requests a client registered: one left unfinished since 2026, one registered an hour ago.
    const auto registered = [&](const std::string& moment) {
        now = At(moment);
        std::vector<Variant> args{JobSpec{}.Build(now), Variant(u"WS-01")};
        return rt::VarToStr(module->Invoke("Request1", rt::DispatchKind::Method, args));
    };
    const std::string abandoned = registered("2026-12-15 09:00");
    const std::string fresh = registered("2027-03-14 11:00");

    ProducerOptions o = Options();
    o.KeepDays = 90;
    o.PollSeconds = 0.01;
    auto sweeper = ProducerWith(o);
    now = At("2027-03-14 12:00"); // 90 days after 12-14 12:00: between the two daily runs
    sweeper->Start(0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (store->FindJob(odd) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    sweeper->Stop();

    EXPECT_FALSE(store->FindJob(once));
    EXPECT_FALSE(store->FindJob(odd));
    EXPECT_FALSE(std::filesystem::exists(onceFile));
    EXPECT_FALSE(std::filesystem::exists(firstDaily));
    EXPECT_TRUE(std::filesystem::exists(lastDaily));
    EXPECT_EQ(Slurp(outside), "keep");
    EXPECT_EQ(Slurp(climbing), "keep");
    const auto runs = store->Runs(periodic);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].RunIndex, 2);
    EXPECT_EQ(runs[1].Status, "due");
    // The request left unfinished for more than a day is ended, logged, and kept as long as other ended
    // jobs; the fresh one waits for its client.
    EXPECT_EQ(store->FindJob(abandoned)->Status, "failed");
    EXPECT_FALSE(store->FindJob(abandoned)->ErrorText.empty());
    EXPECT_EQ(store->FindJob(fresh)->Status, "registered");
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line.find("ended 1 registered request(s)") != std::string::npos;
    }));

    // Kept for ever with 0.
    o.KeepDays = 0;
    now = At("2030-01-01 00:00");
    EXPECT_EQ(ProducerWith(o)->SweepExpired().Runs, 0u);
    EXPECT_EQ(store->Runs(periodic).size(), 2u);
}

// The metrics page counts what goes wrong beside a run's own outcome: runs missed, attempts tried again,
// mail notices not delivered and runs not printed; each is read from the page after it was caused.
TEST_F(Production, TheMetricsCountMissedRunsRetriesAndMailAndPrintFailures) {
    TServerMetrics metrics(store, [this] { return rt::TDateTime(now); });
    ProducerOptions o = Options();
    o.Maildir.clear(); // a mail notice has nowhere to go
    o.RetryDelaySeconds = 300;
    o.MaxAttempts = 2;
    metrics.Attach(o);
    auto producer = ProducerWith(o);
    const char* const names[] = {"kvx_appserver_runs_missed_total", "kvx_appserver_run_retries_total",
                                 "kvx_appserver_mail_failures_total", "kvx_appserver_print_failures_total"};
    const auto page = [&] {
        std::vector<std::string> values;
        const std::string text = metrics.Registry().Render();
        for (const char* name : names) {
            std::smatch m;
            values.push_back(std::regex_search(text, m, std::regex("\n" + std::string(name) + " ([^\n]+)\n"))
                                 ? m[1].str()
                                 : "missing");
        }
        return values;
    };
    using Values = std::vector<std::string>;
    EXPECT_EQ(page(), (Values{"0", "0", "0", "0"})); // there from the start

    // A daily job whose runs 2 to 5 fell due while the server was down: missed, and one caught up.
    now = At("2026-12-14 07:00");
    const std::string daily = Submit(DailyAtEight("2026-12-14"));
    now = At("2026-12-14 08:00");
    EXPECT_EQ(producer->ProduceUntilIdle(), 1u);
    now = At("2026-12-19 10:00");
    producer->ProduceUntilIdle();
    EXPECT_EQ(page(), (Values{"4", "0", "0", "0"}));
    EXPECT_EQ(store->CancelJob(daily, now), StoreResult::Ok);

    // A first attempt that fails is tried again once, and its second attempt succeeds.
    JobSpec flaky;
    flaky.Values = {Variant(u"flaky:1")};
    const std::string retried = Submit(flaky);
    producer->ProduceUntilIdle();
    EXPECT_EQ(page(), (Values{"4", "1", "0", "0"}));
    now = *store->Runs(retried).at(0).RetryAt;
    producer->ProduceUntilIdle();
    EXPECT_EQ(store->Runs(retried).at(0).Status, "done");
    EXPECT_EQ(page(), (Values{"4", "1", "0", "0"}));

    // A mail notice with no maildir and no relay.
    JobSpec mailed;
    mailed.Notify =
        Variant(rt::Utf8ToUtf16(R"(<?xml version="1.0" encoding="UTF-8"?><Root><R1 ID="ZHANGW" )"
                                R"(Name="张伟" Mail="zhangwei@example.com" Type="1" Msg="NNY"/></Root>)"));
    Submit(mailed);
    EXPECT_EQ(producer->ProduceUntilIdle(), 1u);
    EXPECT_EQ(page(), (Values{"4", "1", "1", "0"}));

    // Direct printing on a producer that does not print.
    JobSpec printed;
    printed.Output = Variant(5);
    Submit(printed);
    EXPECT_EQ(producer->ProduceUntilIdle(), 1u);
    EXPECT_EQ(page(), (Values{"4", "1", "1", "1"}));
}

// A sweep of a store of months goes on in short batches on its own thread: a job sent while it is at work
// is planned and produced before it ends, and the server stops between two batches without waiting for
// the rest.
TEST_F(Production, ALongSweepLetsProductionGoOnAndStopsWithTheServer) {
    constexpr int kOld = 300000;
    kvxtest::AddEndedJobs(db, kOld, At("2026-01-01 00:00"));
    const std::string oldest = "20260101000001", newest = "20260101" + std::to_string(kOld);
    ProducerOptions o = Options();
    o.KeepDays = 90;
    o.PollSeconds = 0.01;
    auto server = ProducerWith(o);
    server->Start(1);
    const auto waitFor = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return !store->FindJob(oldest); })); // the sweep is at work

    const std::string sent = Submit(JobSpec{});
    ASSERT_TRUE(waitFor([&] {
        const auto runs = store->Runs(sent);
        return !runs.empty() && runs[0].Status == "done";
    }));
    EXPECT_TRUE(store->FindJob(newest)) << "produced only once the sweep was over";

    const auto stopping = std::chrono::steady_clock::now();
    server->Stop();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 5.0);
}

// The job gauges come from a count the store makes at most every few seconds: the scrapes in between
// answer from it without reading the store, and a count after jobs changed shows the change.
TEST_F(Production, TheJobGaugesAreCountedByTheStoreAtMostEveryFewSeconds) {
    const auto gauges = [](TServerMetrics& metrics) {
        const std::string text = metrics.Registry().Render();
        std::vector<std::string> values;
        for (const char* name : {"kvx_appserver_jobs_due", "kvx_appserver_jobs_scheduled"}) {
            std::smatch m;
            values.push_back(std::regex_search(text, m, std::regex("\n" + std::string(name) + " ([^\n]+)\n"))
                                 ? m[1].str()
                                 : "missing");
        }
        return values;
    };
    using Values = std::vector<std::string>;
    JobSpec later;
    later.Mode = 2;
    later.RunAt = At("2026-12-14 08:00");
    Submit(later);
    Submit(JobSpec{});
    Producer().Scheduler().PlanNewJobs(); // one due now, one ahead
    Submit(JobSpec{});                    // and one not planned yet
    const TClock clock = [this] { return rt::TDateTime(now); };
    TServerMetrics counted(store, clock, 0), cached(store, clock, 3600);
    EXPECT_EQ(gauges(counted), (Values{"2", "1"}));
    EXPECT_EQ(gauges(cached), (Values{"2", "1"}));

    EXPECT_EQ(ProduceAt("2026-12-11 10:31"), 2u);
    EXPECT_EQ(gauges(counted), (Values{"0", "1"}));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(gauges(cached), (Values{"2", "1"})); // the last count
    now = At("2026-12-14 08:00");
    EXPECT_EQ(gauges(counted), (Values{"1", "0"}));
}

TEST(StoreMigration, AVersion2FileIsMigratedAndItsWaitingJobsArePlanned) {
    TempDir dir;
    const std::string path = dir.File("server.db");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        const std::string sql = Slurp(std::string(KVX_APPSERVER_DATA_DIR) + "/store-v2.sql");
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_close(db);
    }
    auto store = std::make_shared<TStore>(path);
    EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
    EXPECT_EQ(store->ListSchemes("796", "KTVR08").size(), 1u);
    EXPECT_EQ(store->FindJob("20261211000003")->Status, "registered");
    TScheduler scheduler(store, [] { return rt::TDateTime(46367.5); });
    EXPECT_EQ(scheduler.PlanNewJobs(), 2u); // the registered request has no runs
    const auto runs = store->Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_DOUBLE_EQ(runs[0].DueAt, 46367.41); // queued: when it was received
    EXPECT_DOUBLE_EQ(runs[1].DueAt, 46368.5);  // at a moment: its moment
    EXPECT_EQ(scheduler.PlanNewJobs(), 0u);

    // Their arrays are placeholders: the due run fails with the reason instead of stopping production.
    ProducerOptions o;
    o.Log = [](const std::string&) {};
    TProducer producer(
        store, [] { return rt::TDateTime(46367.5); }, o);
    EXPECT_EQ(producer.ProduceUntilIdle(), 1u);
    const auto failed = store->Runs("20261211000001");
    EXPECT_EQ(failed[0].Status, "failed");
    EXPECT_NE(failed[0].ErrorText, "");
    EXPECT_EQ(store->FindJob("20261211000001")->Status, "failed");
}

} // namespace
