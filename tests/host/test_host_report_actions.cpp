// The report form's own actions in the host program, against the in-process application server and the
// real report library: direct query writes the report of the chosen receipts and opens it, report design
// registers the request and has the queue manager open its design view, web report checks the site and
// opens its address; the output options, the footer and sign-off codes and the periodic button.
#include "HostProcess.h"
#include "HostSession.h"
#include "RuntimeFormDriver.h"
#include "Store.h"
#include "StoredJobs.h"
#include "automation/ComObj.h"
#include "common/AppWebProcess.h"
#include "common/HttpGet.h"
#include "common/ServerInstall.h"
#include "common/TestEnv.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"
#include "os/Registry.h"
#include "os/Shell.h"
#include "support/Job.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <regex>
#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <zip.h>

namespace {

using namespace kvx::host::test;
using rt::Variant;

// A loopback HTTP responder: answers every GET with Status and records the request lines it saw. With
// Status -1 it never answers: it holds each connection open until it stops.
class TinySite {
public:
    // Binds to port 0 on the loopback address: the zeroed sockaddr leaves sin_port at 0, so the
    // kernel picks a free port, and getsockname reads it back into FPort. The serving thread
    // starts last, after the socket is listening and the port is known.
    explicit TinySite(int Status = 200) : FStatus(Status) {
        FSocket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        listen(FSocket, 4);
        FThread = std::thread([this] { Serve(); });
    }
    // FStop is set before the socket is shut down. A blocked accept then fails and Serve returns,
    // and a connection held open under Status -1 leaves its wait loop and is answered. Only then
    // can join return.
    ~TinySite() {
        FStop = true;
        shutdown(FSocket, SHUT_RDWR);
        close(FSocket);
        FThread.join();
    }
    int Port() const { return FPort; }
    // Serve appends from its own thread, so the list is copied out under the same lock.
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> g(FLock);
        return FRequests;
    }

private:
    // Handles one connection at a time. It reads until the blank line that ends the headers, or
    // until the peer closes, and then keeps only the request line. For example, "GET
    // /webreport/Server/ReportView.aspx?... HTTP/1.1" is stored without its headers.
    void Serve() {
        while (!FStop) {
            const int c = accept(FSocket, nullptr, nullptr);
            if (c < 0) return;
            std::string in;
            char buf[2048];
            // A request may arrive over several recv calls. If the peer closes or errors first,
            // the partial text read so far is still recorded.
            while (in.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<size_t>(n));
            }
            {
                std::lock_guard<std::mutex> g(FLock);
                // If no CRLF arrived, find returns npos and the whole input is kept as the request
                // line.
                FRequests.push_back(in.substr(0, in.find("\r\n")));
            }
            while (FStatus < 0 && !FStop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // A fixed two-byte body "ok" goes with the configured status. Connection: close tells
            // the client not to wait for more data.
            const std::string out = "HTTP/1.1 " + std::to_string(FStatus) +
                                    " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            // MSG_NOSIGNAL keeps a client that has already hung up from raising SIGPIPE and ending
            // the test process.
            send(c, out.data(), out.size(), MSG_NOSIGNAL);
            close(c);
        }
    }
    // Status sent with every reply. A negative value means hold each connection instead of
    // answering.
    int FStatus;
    int FSocket = -1;
    int FPort = 0;
    // Atomic because the destructor writes it while the serving thread reads it.
    std::atomic<bool> FStop{false};
    // Guards FRequests, which the serving thread fills and Requests reads.
    std::mutex FLock;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

using kvxtest::ClosedPort;

using kvxtest::HttpGet;

// Each test gets its own temporary directory, a host database seeded from the demo SQL, and an
// application-server installation that can load the report library and the queue manager.
// KVX_REPORT_DIR and KVX_ERP_DB point at that directory's reports folder and database while the
// fixture lives. The member initialisers depend on declaration order: Dir comes before Db and the
// two environment guards that are built from it.
class ReportActionSession : public ::testing::Test {
protected:
    // The seeding run of kvx-host must finish before any session opens the database. Its exit
    // status is checked, but the fixture goes on even if seeding fails.
    ReportActionSession()
        : Dir(MakeTempDir("reportactions")), Db((Dir / "host.db").string()),
          Reports("KVX_REPORT_DIR", (Dir / "reports").string()), ErpDb("KVX_ERP_DB", Db) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
        // The installation is the server's too: the report library in its work-library directory, the
        // queue manager registered.
        std::filesystem::create_directories(Install.Path() + "/S_PKG");
        // The report library is linked, not copied, into S_PKG, the work-library directory. Tests
        // that remove or replace this link therefore leave the built file alone.
        std::filesystem::create_symlink(BinDir() + "/KTVR08S.so", Install.Path() + "/S_PKG/KTVR08S.so");
        // Appends .reg text with CRLF line ends to the installation's registry file. It gives the
        // server path and maps the queue manager's class to its shared library. Later tests append
        // further sections to the same file to add or delete keys.
        std::ofstream(Install.Path() + "/registry.reg", std::ios::app)
            << "\r\n[HKEY_LOCAL_MACHINE\\Software\\KVX\\Marshal]\r\n\"ServerPath\"=\"" << Install.Path()
            << "\"\r\n\r\n[HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n@=\"" << BinDir()
            << "/QueueManagerC.so\"\r\n";
    }
    ~ReportActionSession() override { std::filesystem::remove_all(Dir); }

    // Runs one statement directly against the host database, for example to change a program's
    // flags before a session. A failed open ends the helper early. A failed statement is reported
    // with SQLite's message but does not stop the test.
    void Sql(const std::string& Statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Db.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, Statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Runs body inside the modal form, then the closing commands.
    SessionRun Session(const std::string& body, const std::string& after = "",
                       const std::string& company = "KVX001") {
        // The script loads the form library with user "DS", the given company and "KVX001". It
        // creates the form, expects 0, and runs body inside the modal block. The process command
        // and the after lines, such as "expect code 1", then check how the form ended.
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"" << company
                              << "\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\nmodal\n"
                              << body << "end\nprocess\n"
                              << after;
        std::vector<std::string> args{"--db", Db, "--script", script.string()};
        // HostOptions lets a test add arguments, such as the download area, to every session it
        // starts afterwards.
        args.insert(args.end(), HostOptions.begin(), HostOptions.end());
        return Finish(Dir, "host", Start(Dir, "host", BinDir() + "/kvx-host", args));
    }

    // The files the shell was asked to open, in order.
    static std::vector<std::string> Opened(const std::string& Out) {
        // Each "shell open" line of the host output gives one file or address, kept in output
        // order. A path containing a double quote would not match.
        std::vector<std::string> files;
        const std::regex line("shell open \"([^\"]*)\"");
        for (auto it = std::sregex_iterator(Out.begin(), Out.end(), line); it != std::sregex_iterator(); ++it)
            files.push_back((*it)[1]);
        return files;
    }

    std::optional<appsrv::JobRecord> Registered(const std::string& RequestNo) {
        // Reads the application server's own store in the installation. A request that was never
        // registered gives an empty optional.
        appsrv::TStore store(Install.Path() + "/appserver.db");
        return store.FindJob(RequestNo);
    }

    // The one report file opened holds exactly the receipts of the direct query's conditions.
    void ExpectReport(const SessionRun& r, const std::string& Ext);

    // Declared first, so the installation exists before the constructor body writes into it.
    kvxtest::ServerInstall Install;
    std::filesystem::path Dir;
    std::string Db;
    kvxtest::ScopedEnv Reports;
    kvxtest::ScopedEnv ErpDb;
    // Further options of the host program in Session.
    std::vector<std::string> HostOptions;
};

TEST_F(ReportActionSession, DirectQueryWritesTheReportOfTheChosenReceiptsAndOpensIt) {
    // The report file alone (the default), or the HTML page as well, which is then the one opened.
    for (const bool html : {false, true}) {
        // The reports folder is emptied on each pass, so the only file opened is the one this run
        // wrote.
        SCOPED_TRACE(html);
        std::filesystem::remove_all(Dir / "reports");
        // In the HTML case there are three Ctrl+Tab presses in all: one to reach the options, then
        // two more before the range fields are typed. The web report test makes the same number of
        // presses around its layout choice.
        const std::string options =
            html ? "  key frmKtvr08/pgOption Ctrl+Tab\n  check frmKtvr08/chkHTML true\n"
                   "  key frmKtvr08/pgOption Ctrl+Tab\n  key frmKtvr08/pgOption Ctrl+Tab\n"
                 : "";
        // The range goes from receipt 5801-20240105001 to 5801-20240112001. ExpectReport checks
        // that exactly the three 5801 receipts in it appear.
        const SessionRun r = Session(options + R"(  type frmKtvr08/sp01/BeginEdit "5801-20240105001"
  type frmKtvr08/sp01/FinalEdit "5801-20240112001"
  click frmKtvr08/btnQuery
  close frmKtvr08
)");
        ExpectReport(r, html ? ".html" : ".csv");
    }
}

// A program that keeps no log registers no request: the library still writes only what the output
// options ask for, the form opens that file, and a second query keeps the first one's report.
TEST_F(ReportActionSession, ADirectQueryWithoutALogFollowsTheOutputOptionsAndKeepsEarlierReports) {
    // The comment above says this flag turns off logging for KTVR08. Without a registered request,
    // the file names have no request number in them; the regex below expects 18 digits after
    // KTVR08.
    Sql("UPDATE ADMMB SET MB005 = 'N' WHERE MB001 = 'KTVR08'");
    // NotWritten is the extension that must not appear in the reports folder at all. An empty
    // NotWritten skips that check. In the third case, HTML is added while the report file is still
    // asked for, so both kinds may be written.
    const struct {
        const char* Options;
        const char* Written;
        const char* NotWritten;
    } cases[] = {
        {"", ".csv", ".html"},
        {"  check frmKtvr08/chkHTML true\n  check frmKtvr08/chkView false\n", ".html", ".csv"},
        {"  check frmKtvr08/chkHTML true\n", ".html", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Written + std::string(" ") + c.Options);
        std::filesystem::remove_all(Dir / "reports");
        const SessionRun r =
            Session(std::string("  key frmKtvr08/pgOption Ctrl+Tab\n") + c.Options +
                    "  click frmKtvr08/btnQuery\n  click frmKtvr08/btnQuery\n  close frmKtvr08\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_EQ(r.Out.find("dialog"), std::string::npos) << r.Out;
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), 2u) << r.Out;
        EXPECT_NE(opened[0], opened[1]);
        for (const std::string& file : opened) {
            EXPECT_TRUE(
                std::regex_search(file, std::regex(std::string("/KTVR08[0-9]{18}\\") + c.Written + "$")))
                << file;
            EXPECT_TRUE(std::filesystem::exists(file)) << file;
        }
        size_t others = 0;
        // Counts files of the unwanted extension. With NotWritten empty, the condition is always
        // false and the count stays 0.
        for (const auto& entry : std::filesystem::directory_iterator(Dir / "reports"))
            if (*c.NotWritten && entry.path().extension() == c.NotWritten) ++others;
        EXPECT_EQ(others, 0u);
    }
}

// The current edition's PDF and XLSX boxes: the job carries them in entry 13 and direct query opens
// each file asked for, the report file or page first.
TEST_F(ReportActionSession, DirectQueryOpensThePdfAndWorkbookAskedFor) {
    // if constexpr keeps the whole test body out of editions whose flag is off.
    if constexpr (!kvx::edition::DocumentOutputs) GTEST_SKIP() << "the earlier edition has no PDF or XLSX";
    Sql("UPDATE ADMMB SET MB005 = 'N' WHERE MB001 = 'KTVR08'");
    // Opened lists the extensions in the order the shell is asked to open them. The first is the
    // report file or page, unless View is off, in which case only the chosen documents are opened.
    const struct {
        const char* Options;
        std::vector<std::string> Opened;
    } cases[] = {
        {"  check frmKtvr08/chkPDF true\n  check frmKtvr08/chkView false\n", {".pdf"}},
        {"  check frmKtvr08/chkXLSX true\n", {".csv", ".xlsx"}},
        {"  check frmKtvr08/chkHTML true\n  check frmKtvr08/chkPDF true\n  check frmKtvr08/chkXLSX true\n",
         {".html", ".pdf", ".xlsx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Options);
        std::filesystem::remove_all(Dir / "reports");
        const SessionRun r = Session(std::string("  key frmKtvr08/pgOption Ctrl+Tab\n") + c.Options +
                                     "  click frmKtvr08/btnQuery\n  close frmKtvr08\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_EQ(r.Out.find("dialog"), std::string::npos) << r.Out;
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), c.Opened.size()) << r.Out;
        for (size_t i = 0; i < opened.size(); ++i) {
            EXPECT_EQ(std::filesystem::path(opened[i]).extension(), c.Opened[i]) << opened[i];
            EXPECT_TRUE(std::filesystem::exists(opened[i])) << opened[i];
            // Every file of one run has the same stem as the first, so the report file, PDF and
            // workbook share one base name.
            EXPECT_EQ(std::filesystem::path(opened[i]).stem(), std::filesystem::path(opened[0]).stem());
        }
    }
}

TEST_F(ReportActionSession, ThePdfAndXlsxChoicesTravelInEntry13AsTheCurrentEditionsOwn) {
    if constexpr (!kvx::edition::DocumentOutputs) GTEST_SKIP() << "the earlier edition has no PDF or XLSX";
    // PDF is turned off first. The attempt to turn XLSX off is refused because it would leave no
    // output, so XLSX stays the only choice. The print date and OK then store a job whose
    // parameters are read back below.
    const SessionRun r = Session(R"(  key frmKtvr08/pgOption Ctrl+Tab
  check frmKtvr08/chkPDF true
  check frmKtvr08/chkXLSX true
  check frmKtvr08/chkView false
  check frmKtvr08/chkPDF false
  check frmKtvr08/chkXLSX false
  expect dialog "请至少选择一种输出方式"
  type frmKtvr08/edPrintDate "20261201"
  click frmKtvr08/btnOk
)");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    // StoredJobs reads the jobs from the installation's store. The first one is the job this
    // session just stored.
    const auto jobs = StoredJobs(Install.Path() + "/appserver.db", r.Out);
    ASSERT_FALSE(jobs.empty()) << r.Out;
    const Variant& params = jobs.front();
    ASSERT_TRUE(params.IsArray());
    // XLSX only: the last choice before the refused one.
    EXPECT_EQ(params[0][13].AsInteger(), 16);
    // No entry of its own: the last two are the zone and the missed-run policy.
    EXPECT_EQ(params[0][2].AsInteger(), 17);
}

// The file name must be KTVR08, then the 14-digit request number, then that number's first 8
// digits, then 0001 and the extension. For example, request 12345678901234 gives
// KTVR08123456789012341234567800010.csv without the last 0, that is KTVR08 12345678901234 12345678
// 0001 .csv run together. Ext includes the dot, which the preceding backslash escapes in the
// regex.
void ReportActionSession::ExpectReport(const SessionRun& r, const std::string& Ext) {
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_EQ(r.Out.find("dialog"), std::string::npos) << r.Out;
    const auto opened = Opened(r.Out);
    ASSERT_EQ(opened.size(), 1u) << r.Out;
    // The program logs its runs: the request is registered first and names the report file.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(opened[0], m, std::regex("/KTVR08([0-9]{14})([0-9]{8})0001\\" + Ext + "$")))
        << opened[0];
    // The second group must repeat the first 8 digits of the request number it follows.
    EXPECT_EQ(std::string(m[1]).substr(0, 8), std::string(m[2]));
    // The captured request number must be found in the application server's store, with Origin
    // "Request1".
    const auto job = Registered(m[1]);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->Origin, "Request1");
    // The demo data also has 5801 receipts dated after the range. The report must contain those
    // inside it and none of those outside.
    const std::string report = ReadFile(opened[0]);
    // The three receipts of type 5801 in the range, nothing else.
    for (const char* in : {"20240105001", "20240105002", "20240112001"})
        EXPECT_NE(report.find(in), std::string::npos) << in;
    for (const char* out : {"20240118001", "20240122001", "20240131001"})
        EXPECT_EQ(report.find(out), std::string::npos) << out;
}

TEST_F(ReportActionSession, TheHostsCommandFourRunsADirectQueryAndClosesTheForm) {
    const auto script = Dir / "command.kvs";
    // This script does not use modal. It makes the form visible and sends command 4 through
    // Execute. After process, IsFormFreed must be true, so the form has closed and freed itself
    // once the query ran.
    std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                             "call CreateForm\ncall SetVisible true\n"
                             "call Execute [\"\", [4, [true, [[[\"\", \"ed03\"]], [\"01\"]]]]]\nprocess\n"
                             "call IsFormFreed\nexpect return true\n";
    const SessionRun r = Finish(
        Dir, "host", Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    // Exactly one file is opened, and it exists.
    const auto opened = Opened(r.Out);
    ASSERT_EQ(opened.size(), 1u) << r.Out;
    EXPECT_TRUE(std::filesystem::exists(opened[0]));
    // A direct query hands the host no result.
    EXPECT_NE(r.Out.find("result code 0 data empty"), std::string::npos) << r.Out;
}

TEST_F(ReportActionSession, ReportDesignRegistersTheRequestAndOpensItsDesignView) {
    // Three options-page moves, with rdg06 item 1 chosen in between, pick the layout "A".
    // btnDesign closes the form with code 1, and the 14-digit request number is its data.
    const SessionRun r = Session(R"(  key frmKtvr08/pgOption Ctrl+Tab
  key frmKtvr08/pgOption Ctrl+Tab
  choose frmKtvr08/rdg06 1
  click frmKtvr08/btnDesign
  close frmKtvr08
)",
                                 "expect code 1\n");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
    const std::string request = m[1];
    ASSERT_TRUE(Registered(request).has_value());
    const auto opened = Opened(r.Out);
    // The queue manager's design view (layout "A": by document date); the library wrote the report.
    ASSERT_EQ(opened.size(), 1u) << r.Out;
    // The design page is named after the report's base name plus "A-design.html". The matching
    // "A.csv" must also exist in the reports folder, written by the library.
    EXPECT_NE(opened[0].find("KTVR08" + request + request.substr(0, 8) + "0001A-design.html"),
              std::string::npos)
        << opened[0];
    const std::string page = ReadFile(opened[0]);
    EXPECT_NE(page.find(request), std::string::npos);
    EXPECT_NE(page.find("选择入库单号"), std::string::npos);
    EXPECT_NE(page.find("入库数量"), std::string::npos);
    EXPECT_TRUE(
        std::filesystem::exists(Dir / "reports" / ("KTVR08" + request + request.substr(0, 8) + "0001A.csv")));
}

// The design view is worded in the language of the installation that composed the job (its code page
// travels in the job).
TEST_F(ReportActionSession, TheDesignViewIsInTheLanguageOfTheJobsInstallation) {
    // Design is run once only to get a real job. Each language case below re-stores that job with
    // a different code page and calls the queue manager directly.
    const SessionRun r = Session("  click frmKtvr08/btnDesign\n  close frmKtvr08\n", "expect code 1\n");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
    appsrv::TStore store(Install.Path() + "/appserver.db");
    const auto registered = store.FindJob(m[1]);
    ASSERT_TRUE(registered.has_value());
    // Jobs whose first array ends before the CodePage index carry no code page, so there is
    // nothing to vary.
    if (rt::wire::DecodeVariant(registered->ParamsText)[0].HighBound() < kvx::jobenv::CodePage)
        GTEST_SKIP() << "this edition's jobs carry no code page";
    const struct {
        const char* CodePage;
        const char* Lang;
        const char* Design;
        const char* Quantity;
    } cases[] = {{"936", "zh-CN", "报表设计", "入库数量"},
                 {"950", "zh-TW", "報表設計", "入庫數量"},
                 {"437", "en", "Report design", "Quantity"}};
    // The registry is reloaded so that this process sees the class that the fixture's registry
    // file maps to the queue manager library.
    rt::ReloadRegistry();
    const Variant manager = rt::CreateOleObject("QueueManagerC.Class1");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        // The same job, as an installation of this language composed it.
        Variant params = rt::wire::DecodeVariant(registered->ParamsText);
        params[0][kvx::jobenv::CodePage] = Variant(c.CodePage);
        appsrv::JobRecord job = *registered;
        job.ParamsText = rt::wire::EncodeVariant(params);
        // The edited copy is stored as a new job. Its number is passed to OpenReport, together
        // with its first 8 digits plus "0001", the way the form passes them.
        const std::string number = store.AddJob(job, "20261214");
        // The recorder is scoped to one case, so Calls holds only this OpenReport's shell open:
        // exactly one page.
        const rt::TShellExecuteRecorder shell;
        EXPECT_EQ(rt::OleCall(
                      manager, "OpenReport",
                      {rt::VarArrayOf({rt::VarArrayOf({Variant(number), Variant(number.substr(0, 8) + "0001"),
                                                       Variant("DS"), Variant(3)}),
                                       Variant("DS"), Variant(true)})})
                      .AsInteger(),
                  0);
        ASSERT_EQ(shell.Calls().size(), 1u);
        const std::string page = ReadFile(shell.Calls()[0].File);
        EXPECT_NE(page.find(std::string("<html lang=\"") + c.Lang + "\">"), std::string::npos) << page;
        EXPECT_NE(page.find(c.Design), std::string::npos) << page;
        EXPECT_NE(page.find(std::string("<li>") + c.Quantity + "</li>"), std::string::npos) << page;
    }
}

TEST_F(ReportActionSession, WithoutAQueueManagerDesignSaysSoAfterRegisteringTheRequest) {
    // The "[-key]" section deletes the queue manager's class, so design still registers the
    // request and closes with code 1, but the view cannot be started and nothing is opened.
    std::ofstream(Install.Path() + "/registry.reg", std::ios::app)
        << "\r\n[-HKEY_CLASSES_ROOT\\QueueManagerC.Class1]\r\n";
    const SessionRun r = Session(R"(  click frmKtvr08/btnDesign
  expect dialog "启动队列管理员失败! "
  close frmKtvr08
)",
                                 "expect code 1\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
}

// OpenReport returns 1 both for a well-formed request number that the store does not hold and for
// one that is not a number at all. Arguments of the wrong shape are not given a return value; the
// call throws a type-mismatch error instead.
TEST_F(ReportActionSession, TheQueueManagerRefusesUnknownRequestsAndMalformedArguments) {
    rt::ReloadRegistry();
    const Variant manager = rt::CreateOleObject("QueueManagerC.Class1");
    const rt::TShellExecuteRecorder shell;
    const auto open = [&manager](const Variant& Arg) {
        return rt::OleCall(manager, "OpenReport", {Arg}).AsInteger();
    };
    EXPECT_EQ(open(rt::VarArrayOf({rt::VarArrayOf({Variant("20991231000001"), Variant("209912310001"),
                                                   Variant("DS"), Variant(3)}),
                                   Variant("DS"), Variant(true)})),
              1);
    EXPECT_EQ(open(rt::VarArrayOf(
                  {rt::VarArrayOf({Variant("ERROR"), Variant("ERROR0001"), Variant("DS"), Variant(3)}),
                   Variant("DS"), Variant(true)})),
              1);
    // Each malformed argument must throw. A call that returns normally is recorded as a failure
    // and the loop goes on.
    for (const Variant& bad :
         {Variant("not an array"), rt::VarArrayOf({Variant("only a number")}), Variant()}) {
        try {
            open(bad);
            ADD_FAILURE() << "accepted " << rt::VarToStr(bad);
        } catch (const rt::EOleSysError& e) {
            EXPECT_EQ(e.ErrorCode(), rt::hr::DISP_E_TYPEMISMATCH);
        }
    }
    // No case, good or bad, may reach the shell.
    EXPECT_TRUE(shell.Calls().empty());
}

TEST_F(ReportActionSession, TheOutputOptionsNeedOneChoiceAndTravelAsEnvironmentEntry13) {
    // HTML is turned on and View off. The attempt to turn HTML off is refused, so HTML stays the
    // only output. The job that OK stores then carries 2 in entry 13.
    const SessionRun r = Session(R"(  key frmKtvr08/pgOption Ctrl+Tab
  check frmKtvr08/chkHTML true
  check frmKtvr08/chkView false
  check frmKtvr08/chkHTML false
  expect dialog "请至少选择一种输出方式"
  type frmKtvr08/edPrintDate "20261201"
  click frmKtvr08/btnOk
)");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const auto jobs = StoredJobs(Install.Path() + "/appserver.db", r.Out);
    ASSERT_FALSE(jobs.empty()) << r.Out;
    const Variant& params = jobs.front();
    ASSERT_TRUE(params.IsArray());
    // HTML only: the last choice before the refused one.
    EXPECT_EQ(params[0][13].AsInteger(), 2);
}

TEST_F(ReportActionSession, FooterAndSignOffCodesAreCheckedAgainstTheTable) {
    // Tab after a footer code looks it up. F02 fills edNote1 and edNote3. The unknown F99 raises
    // the dialog and clears both the code and edNote1. The sign-off button is disabled, and
    // edSignInID already holds S01.
    const SessionRun r = Session(R"(  key frmKtvr08/pgOption Ctrl+Tab
  set frmKtvr08/edNoteID ""
  type frmKtvr08/edNoteID "F02"
  key frmKtvr08/edNoteID Tab
  expect text frmKtvr08/edNote1 "仓管员："
  expect text frmKtvr08/edNote3 "主管："
  set frmKtvr08/edNoteID ""
  type frmKtvr08/edNoteID "F99"
  key frmKtvr08/edNoteID Tab
  expect dialog "找不到此代码！请检查页尾代码。"
  expect text frmKtvr08/edNoteID ""
  expect text frmKtvr08/edNote1 ""
  click frmKtvr08/btnSignIn
  expect error "disabled"
  expect text frmKtvr08/edSignInID "S01"
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
}

TEST_F(ReportActionSession, ThePeriodicButtonDisablesTheImmediateActions) {
    // The periodic button disables query and design. It disables web design only in editions that
    // have web report; elsewhere clicking it fails with an error naming the button. A second press
    // of btnPeriod comes before the form closes.
    std::string body = R"(  click frmKtvr08/btnPeriod
  click frmKtvr08/btnQuery
  expect error "disabled"
  click frmKtvr08/btnDesign
  expect error "disabled"
)";
    if constexpr (kvx::edition::WebReport)
        body += "  click frmKtvr08/btnWebDesign\n  expect error \"disabled\"\n";
    else
        body += "  click frmKtvr08/btnWebDesign\n  expect error \"btnWebDesign\"\n";
    body += "  click frmKtvr08/btnPeriod\n  close frmKtvr08\n";
    const SessionRun r = Session(body);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
}

TEST_F(ReportActionSession, CompanyAndProgramSettingsShapeTheForm) {
    // A company without the Republic-of-China date styles and without web reports.
    SessionRun r = Session(R"(  key frmKtvr08/pgOption Ctrl+Tab
  choose frmKtvr08/cboDateType 2
  choose frmKtvr08/cboDateType 3
  expect dialog "cboDateType has no item 3"
  click frmKtvr08/btnWebDesign
  expect error "btnWebDesign"
  close frmKtvr08
)",
                           "", "KVX002");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    // A program whose register entry forbids direct query (the current edition heeds it); report
    // design stays.
    Sql("UPDATE ADMMB SET MB004 = 'Y' WHERE MB001 = 'KTVR08'");
    // MB004 = 'Y' makes btnQuery disabled only where ReportActionGuards is set. In other editions
    // the click goes through with no expectation added.
    r = Session(std::string("  click frmKtvr08/btnQuery\n") +
                (kvx::edition::ReportActionGuards ? "  expect error \"disabled\"\n" : "") +
                "  close frmKtvr08\n");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
}

TEST_F(ReportActionSession, WebReportChecksTheSiteAndOpensTheReportAddress) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "the earlier edition has no web report";
    // The site answers 200, so the check passes. Its base path /webreport is stored as the site
    // address in CMSMA.
    TinySite site;
    const std::string base = "http://127.0.0.1:" + std::to_string(site.Port()) + "/webreport";
    Sql("UPDATE CMSMA SET MA002 = '" + base + "' WHERE MA001 = 'WebReportSite'");
    const SessionRun r = Session(R"(  click frmKtvr08/btnWebDesign
  close frmKtvr08
)",
                                 "expect code 1\n");
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
    const std::string request = m[1];
    const auto opened = Opened(r.Out);
    ASSERT_EQ(opened.size(), 1u) << r.Out;
    // The address is the configured base plus ReportView.aspx with the user, company, database,
    // culture and report. MainTable is the same base name as the report file, built from the
    // request number. IsPageBreak follows. SendKey must be exactly 14 digits, checked separately
    // because it is not fixed.
    const std::string expected =
        base +
        "/Server/ReportView.aspx?UserID=DS&CompanyID=KVX001&DbName=KVX001&Culture=zh-CHS"
        "&ReportID=KTVR08&ExtName=&MainTable=KTVR08" +
        request + request.substr(0, 8) + "0001&IsPageBreak='N'&SendKey=";
    EXPECT_EQ(opened[0].substr(0, expected.size()), expected);
    EXPECT_TRUE(std::regex_match(opened[0].substr(expected.size()), std::regex("[0-9]{14}"))) << opened[0];
    // The site was asked for the same address before it was opened.
    const auto requests = site.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 is a starts-with test. The site's only request must be a GET of the
    // same page path and query start.
    EXPECT_EQ(requests[0].rfind("GET /webreport/Server/ReportView.aspx?UserID=DS&", 0), 0u) << requests[0];
}

TEST_F(ReportActionSession, AnUnreachableWebReportSiteIsReportedAndNothingIsOpened) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "the earlier edition has no web report";
    // Nobody listening, a site without the page, and one that never answers (the check gives up).
    for (const int status : {0, 404, -1}) {
        SCOPED_TRACE(status);
        std::optional<TinySite> site;
        // The optional is rebuilt on each pass, so each site is stopped and joined before the next
        // case starts.
        if (status) site.emplace(status);
        const int port = site ? site->Port() : ClosedPort();
        Sql("UPDATE CMSMA SET MA002 = 'http://127.0.0.1:" + std::to_string(port) +
            "' WHERE MA001 = 'WebReportSite'");
        const SessionRun r = Session(R"(  click frmKtvr08/btnWebDesign
  expect dialog "web报表网址配置不正确或无法访问！"
  close frmKtvr08
)");
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
        if (status < 0) {
            EXPECT_NE(r.Out.find("timed out"), std::string::npos) << r.Out;
        }
    }
}

TEST_F(ReportActionSession, WithoutAWebReportConfigurationNothingIsOpened) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "the earlier edition has no web report";
    // With the site row gone, two dialogs follow, first naming the missing site address and then
    // the failed report, and nothing is opened.
    Sql("DELETE FROM CMSMA WHERE MA001 = 'WebReportSite'");
    const SessionRun r = Session(R"(  click frmKtvr08/btnWebDesign
  expect dialog "WebReportSiteUrl not Exists, Please Check the table WebReportConfig"
  expect dialog "开启报表失败! "
  close frmKtvr08
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
}

TEST_F(ReportActionSession, WebReportOpensTheReportPageOfTheApplicationServersWebSite) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "the earlier edition has no web report";
    // The site of this installation's application server, reading its requests and the ERP database.
    kvxtest::AppWebProcess web(Dir, {"--store", Install.Path() + "/appserver.db", "--erp-db", Db});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    Sql("UPDATE CMSMA SET MA002 = '" + web.BaseUrl() + "' WHERE MA001 = 'WebReportSite'");
    // Both layouts: by receipt number (no extension) and by document date ("A").
    for (const bool byDate : {false, true}) {
        SCOPED_TRACE(byDate);
        // The date layout is chosen on the options pages with rdg06 item 1. The address then
        // carries ExtName=A; the receipt-number layout carries an empty ExtName.
        const std::string layout =
            byDate ? "  key frmKtvr08/pgOption Ctrl+Tab\n  key frmKtvr08/pgOption Ctrl+Tab\n"
                     "  choose frmKtvr08/rdg06 1\n  key frmKtvr08/pgOption Ctrl+Tab\n"
                   : "";
        const SessionRun r = Session(layout + R"(  type frmKtvr08/sp01/BeginEdit "5801-20240105001"
  type frmKtvr08/sp01/FinalEdit "5801-20240112001"
  click frmKtvr08/btnWebDesign
  close frmKtvr08
)",
                                     "expect code 1\n");
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_EQ(r.Out.find("dialog"), std::string::npos) << r.Out;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.Out, m, std::regex("result code 1 data \"([0-9]{14})\""))) << r.Out;
        const std::string request = m[1];
        const auto opened = Opened(r.Out);
        ASSERT_EQ(opened.size(), 1u) << r.Out;
        EXPECT_EQ(opened[0].rfind(web.BaseUrl() + "/Server/ReportView.aspx?UserID=DS&", 0), 0u) << opened[0];
        EXPECT_NE(opened[0].find("&ExtName=" + std::string(byDate ? "A" : "") + "&"), std::string::npos);
        // The page the user sees: the report of that request, the receipts its conditions choose.
        const auto [status, page] = HttpGet(opened[0]);
        ASSERT_EQ(status, 200) << page << web.Errors();
        EXPECT_NE(page.find("<html"), std::string::npos);
        EXPECT_NE(page.find(request), std::string::npos);
        EXPECT_EQ(page.find("（按单据日期）") != std::string::npos, byDate);
        for (const char* in : {"20240105001", "20240105002", "20240112001"})
            EXPECT_NE(page.find(in), std::string::npos) << in;
        for (const char* out : {"20240118001", "20240122001", "20240131001"})
            EXPECT_EQ(page.find(out), std::string::npos) << out;
    }
}

TEST_F(ReportActionSession, AWebSiteThatDoesNotKnowTheRequestIsReportedAndNothingIsOpened) {
    if constexpr (!kvx::edition::WebReport) GTEST_SKIP() << "the earlier edition has no web report";
    // The site of another application server: its store holds no request of this one.
    kvxtest::AppWebProcess web(Dir, {"--store", (Dir / "other-appserver.db").string(), "--erp-db", Db});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    Sql("UPDATE CMSMA SET MA002 = '" + web.BaseUrl() + "' WHERE MA001 = 'WebReportSite'");
    const SessionRun r = Session(R"(  click frmKtvr08/btnWebDesign
  expect dialog "web报表网址配置不正确或无法访问！"
  close frmKtvr08
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
}

TEST_F(ReportActionSession, DirectQueryWithoutAUsableReportLibrarySaysSo) {
    // No library in the work-library directory, or a library there without the controller's entry.
    for (const std::string& library : {std::string(), BinDir() + "/QueueManagerC.so"}) {
        SCOPED_TRACE(library);
        std::filesystem::remove(Install.Path() + "/S_PKG/KTVR08S.so");
        if (!library.empty()) std::filesystem::create_symlink(library, Install.Path() + "/S_PKG/KTVR08S.so");
        const SessionRun r = Session(R"(  click frmKtvr08/btnQuery
  expect dialog "报表服务器程序 KTVR08S.so 不存在或无法使用"
  close frmKtvr08
)");
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
    }
}

// Without a program that shows the reports (the shell cannot open them), the direct query tells the user
// which files it wrote: one message, naming each of them. The session runs in this program, where the
// shell's answer can be set.
TEST_F(ReportActionSession, DirectQueryWithoutAViewerTellsWhereItWroteTheReports) {
    const struct {
        const char* Outputs;
        size_t Files;
        const char* Says;
    } cases[] = {
        {"", 1, "报表已产生，但没有可开启它的程序。报表文件: "},
        {"  key frmKtvr08/pgOption Ctrl+Tab\n  check frmKtvr08/chkPDF true\n  check frmKtvr08/chkXLSX true\n",
         3, "报表已产生，但没有可开启它们的程序。报表文件:"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Files);
        if (c.Files > 1 && !kvx::edition::DocumentOutputs) continue; // no PDF or XLSX there
        // SE_ERR_NOASSOC makes every shell open fail as if no program were associated. The host
        // then has to show the paths itself. This only works because the session runs inside this
        // test process.
        const rt::TShellExecuteRecorder shell(rt::SE_ERR_NOASSOC);
        std::ostringstream out, err;
        int status = 1;
        {
            kvx::host::RuntimeFormDriver driver;
            kvx::host::HostSession session(kvx::host::HostDatabase::OpenReadOnly(Db), driver, out, err);
            session.SetProgramDir(BinDir());
            status = session.Run(kvx::host::ParseScript(std::string(R"(load "KTVR08C.so"
params "DS" "KVX001" "KVX001" 0 ""
call CreateForm
modal
  type frmKtvr08/sp01/BeginEdit "5801-20240105001"
  type frmKtvr08/sp01/FinalEdit "5801-20240112001"
)") + c.Outputs + R"(  click frmKtvr08/btnQuery
  close frmKtvr08
end
)",
                                                        "viewer.kvs"));
        }
        ASSERT_EQ(status, 0) << out.str() << err.str();
        // Each written file is still offered to the shell once: one for the report file alone,
        // three with PDF and XLSX.
        ASSERT_EQ(shell.Calls().size(), c.Files) << out.str();
        const std::string said = out.str();
        // One box, naming every file, each of which exists.
        const size_t box = said.find("dialog information \"");
        ASSERT_NE(box, std::string::npos) << said;
        EXPECT_EQ(said.find("dialog information", box + 1), std::string::npos) << said;
        EXPECT_NE(said.find(c.Says, box), std::string::npos) << said;
        for (const auto& call : shell.Calls()) {
            EXPECT_TRUE(std::filesystem::exists(call.File)) << call.File;
            EXPECT_NE(said.find(call.File, box), std::string::npos) << call.File << "\n" << said;
        }
    }
}

// The report library as the installation's download area holds it: ktvr08s.so.zip with KTVR08S.so.
void WriteLibraryArchive(const std::string& Zip, const std::string& Library) {
    // ZIP_TRUNCATE replaces an archive left by an earlier case. zip_source_buffer is given freep
    // 0, so libzip does not take ownership of Library's data. That data is read at zip_close, so
    // Library must stay alive until then. On any failure the ASSERT returns from this helper
    // before the archive is closed.
    int error = 0;
    zip_t* z = zip_open(Zip.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr) << error;
    zip_source_t* src = zip_source_buffer(z, Library.data(), Library.size(), 0);
    ASSERT_GE(zip_file_add(z, "KTVR08S.so", src, ZIP_FL_OVERWRITE), 0) << zip_strerror(z);
    ASSERT_EQ(zip_close(z), 0);
}

TEST_F(ReportActionSession, DirectQueryFetchesANewerReportLibraryFromTheDownloadArea) {
    // The upgrader switched on; the host describes the archives of the download area that the
    // application server's web side serves.
    std::ofstream(Install.Path() + "/registry.reg", std::ios::app)
        << "\r\n[HKEY_LOCAL_MACHINE\\Software\\PRLN\\Tollmead]\r\n\"GoAhead\"=\"1\"\r\n";
    const auto area = Dir / "area";
    std::filesystem::create_directories(area);
    HostOptions = {"--download-area", area.string()};
    kvxtest::AppWebProcess web(Dir, {"--download-area", area.string()});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    const std::string library = ReadFile(BinDir() + "/KTVR08S.so");
    const std::string local = Install.Path() + "/S_PKG/KTVR08S.so";
    // Times are set relative to one moment. The archive is dated 24 hours back. The local copy is
    // dated either 48 hours back, so it is older than the archive, or now, so it is newer.
    const auto now = std::filesystem::file_time_type::clock::now();
    const struct {
        const char* What;
        std::string Local;   // the copy in the work-library directory before the run; empty: none
        bool LocalIsNewer;   // than the archive
        std::string Archive; // the library in the download area
        bool SiteUp;
    } cases[] = {
        {"missing", "", false, library, true},
        {"older, without the controller entry", ReadFile(BinDir() + "/QueueManagerC.so"), false, library,
         true},
        {"up to date (the area's copy is broken)", library, true, "not a library", true},
        {"missing, the site down", "", false, library, false},
        {"older, the site down", library, false, library, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::filesystem::remove_all(Dir / "reports");
        // The local library is rebuilt for each case. When c.Local is empty it stays absent.
        std::filesystem::remove(local);
        if (!c.Local.empty()) {
            std::ofstream(local, std::ios::binary) << c.Local;
            std::filesystem::last_write_time(local, now - std::chrono::hours(c.LocalIsNewer ? 0 : 48));
        }
        WriteLibraryArchive((area / "ktvr08s.so.zip").string(), c.Archive);
        std::filesystem::last_write_time(area / "ktvr08s.so.zip", now - std::chrono::hours(24));
        // The download address is set only for this case. When the site is down it points at a
        // closed loopback port.
        const kvxtest::ScopedEnv url("KVX_DOWNLOAD_URL",
                                     c.SiteUp ? web.BaseUrl()
                                              : "http://127.0.0.1:" + std::to_string(ClosedPort()));
        const std::string conditions = R"(  type frmKtvr08/sp01/BeginEdit "5801-20240105001"
  type frmKtvr08/sp01/FinalEdit "5801-20240112001"
)";
        // With the site up, the archive's library replaces a local copy that is missing or older,
        // and the query must then succeed. A local copy newer than the archive is kept untouched,
        // even though the archive holds no usable library.
        if (c.SiteUp) {
            ExpectReport(Session(conditions + "  click frmKtvr08/btnQuery\n  close frmKtvr08\n"), ".csv");
            EXPECT_EQ(ReadFile(local), c.LocalIsNewer ? c.Local : library);
        } else {
            // The question whether to retry, answered Abort: for the copy found, and again for fetching
            // one into the work-library directory. Then the report's own message.
            std::string body = conditions;
            // Answers are queued before the click. There is one retry question per fetch attempt:
            // one when no local copy exists, two when an older one does. After the report's own
            // failure message, the local file must be unchanged, or still absent.
            const int questions = c.Local.empty() ? 1 : 2;
            for (int q = 0; q < questions; ++q) body += "  answer abort\n";
            body += "  click frmKtvr08/btnQuery\n";
            for (int q = 0; q < questions; ++q) body += "  expect dialog \"DownLoad new file[\"\n";
            body += "  expect dialog \"报表服务器程序 KTVR08S.so 不存在或无法使用\"\n  close frmKtvr08\n";
            const SessionRun r = Session(body);
            EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
            EXPECT_TRUE(Opened(r.Out).empty()) << r.Out;
            if (c.Local.empty()) {
                EXPECT_FALSE(std::filesystem::exists(local));
            } else {
                EXPECT_EQ(ReadFile(local), c.Local);
            }
        }
    }
}

} // namespace
