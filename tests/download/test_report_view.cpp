// The web report page of kvx-appweb: the request registered in the application server's store found
// through MainTable and rendered from its stored conditions; unknown requests and malformed keys.
#include "AppWeb.h"
#include "Store.h"
#include "common/AppWebProcess.h"
#include "data/WireCodec.h"
#include "report/ReportFixture.h"

#include <httplib.h>

using kvxtest::TempDir;

// RequestNoOfMainTable returns true and fills r only when the key is the report id, then a request
// number, then that number's first eight characters, then 0001, then the extension. For example,
// KTVR08 + 20261213000004 + 20261213 + 0001 gives 20261213000004. KTVR08ERRORERROR0001 gives
// ERROR, because ERROR is shorter than eight characters and so repeats whole. A lowercase report
// id is accepted. A wrong tail, day, report or extension is refused.
TEST(ReportView, RequestNumberInsideMainTable) {
    const struct {
        const char* MainTable;
        const char* ReportId;
        const char* ExtName;
        const char* RequestNo; // null: refused
    } cases[] = {
        {"KTVR0820261213000004202612130001", "KTVR08", "", "20261213000004"},
        {"KTVR0820261213000004202612130001A", "KTVR08", "A", "20261213000004"},
        {"ktvr0820261213000004202612130001", "KTVR08", "", "20261213000004"},
        {"KTVR08ERRORERROR0001", "KTVR08", "", "ERROR"},
        {"KTVR0820261213000004202612130002", "KTVR08", "", nullptr},  // not "0001"
        {"KTVR0820261213000004202612140001", "KTVR08", "", nullptr},  // another day's key
        {"KTVR0920261213000004202612130001", "KTVR08", "", nullptr},  // another report
        {"KTVR0820261213000004202612130001", "KTVR08", "A", nullptr}, // extension missing
        {"KTVR080001", "KTVR08", "", nullptr},                        // no request number
        {"", "KTVR08", "", nullptr},
    };
    for (const auto& c : cases) {
        std::string r;
        EXPECT_EQ(kvx::appweb::RequestNoOfMainTable(c.MainTable, c.ReportId, c.ExtName, r),
                  c.RequestNo != nullptr)
            << c.MainTable;
        // Only accepted keys have their number compared, so a refused key may leave r in any
        // state.
        if (c.RequestNo) {
            EXPECT_EQ(r, c.RequestNo) << c.MainTable;
        }
    }
}

// Each test gets its own temporary directory. It holds a seeded ERP database and an
// application-server store with one registered KTVR08 job for user DS, company KVX001 and database
// DS. FRequest holds that job's request number.
class ReportViewTest : public ::testing::Test {
protected:
    ReportViewTest() {
        // The ERP database is seeded before the store is written. The pages check receipts that
        // come from this database.
        kvxtest::report::SeedDatabase(FErp);
        appsrv::TStore store(FStore);
        appsrv::JobRecord job;
        job.Origin = "Request1";
        job.Status = "registered";
        job.Summary.ProgramId = "KTVR08";
        job.Summary.CompanyId = "KVX001";
        job.Summary.UserId = "DS";
        job.Summary.DbName = "DS";
        kvxtest::report::Conditions conditions;
        conditions.Numbers = kvxtest::report::List({"580320240201001"});
        // The stored parameters are one encoded array of three elements: an array holding only the
        // report id, an empty array, and the built conditions, which list one receipt number.
        job.ParamsText = rt::wire::EncodeVariant(rt::VarArrayOf(
            {rt::VarArrayOf({rt::Variant(u"KTVR08")}), rt::VarArrayOf({}), conditions.Build()}));
        // AddJob is given the day 20261213 and returns the request number. Address builds the
        // key's day from the first eight characters of this number, so pages reach the job only if
        // the number starts with that day.
        FRequest = store.AddJob(job, "20261213");
    }

    // The address as the option form builds it (values inserted as they are).
    std::string Address(const std::string& requestNo, const std::string& ext = "",
                        const std::string& user = "DS", const std::string& culture = "zh-CHS") {
        // For FRequest 20261213000004 and ext A, the key is KTVR0820261213000004202612130001A.
        // IsPageBreak keeps its quotes as sent. The refusals test shows that a missing, repeated
        // or shortened SendKey gives 400.
        return "/Server/ReportView.aspx?UserID=" + user + "&CompanyID=KVX001&DbName=DS&Culture=" + culture +
               "&ReportID=KTVR08&ExtName=" + ext + "&MainTable=KTVR08" + requestNo + requestNo.substr(0, 8) +
               "0001" + ext + "&IsPageBreak='N'&SendKey=20261213101010";
    }

    // FDir is declared before FErp and FStore because members are initialized in declaration order
    // and both paths come from FDir. The constructor body therefore runs with both paths already
    // set.
    TempDir FDir{"kvx-reportview"};
    std::string FErp = FDir.File("erp.db");
    std::string FStore = FDir.File("appserver.db");
    std::string FRequest;
};

TEST_F(ReportViewTest, PageOfAStoredRequestHoldsItsReport) {
    // The process gets the store and ERP paths on its command line. A port of 0 is taken as the
    // process not having come up, and Errors() is added to the failure message.
    kvxtest::AppWebProcess web(FDir.Path(), {"--store", FStore, "--erp-db", FErp});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    const auto page = client.Get(Address(FRequest));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Content-Type").find("text/html"), std::string::npos);
    EXPECT_NE(page->body.find("生产入库明细表"), std::string::npos);
    EXPECT_NE(page->body.find(FRequest), std::string::npos);
    // The page lists only the receipt named by the stored conditions, not every receipt in the
    // seeded database.
    EXPECT_NE(page->body.find("20240201001"), std::string::npos);   // the listed receipt
    EXPECT_EQ(page->body.find("20240202001"), std::string::npos);   // not listed
    EXPECT_EQ(page->body.find("<script>alert"), std::string::npos); // remarks escaped

    // With extension A, both ExtName and the key's tail carry A. The page is then the
    // by-document-date variant that the culture test checks in full.
    const auto byDocument = client.Get(Address(FRequest, "A"));
    ASSERT_TRUE(byDocument);
    EXPECT_EQ(byDocument->status, 200);
    EXPECT_NE(byDocument->body.find("按单据日期"), std::string::npos);
}

// The page is in the language of the culture the address names.
TEST_F(ReportViewTest, ThePageIsInTheCulturesLanguage) {
    // One process serves every culture in turn. Each case asks for the A page and checks the html
    // lang attribute, the title and the first two column heads.
    kvxtest::AppWebProcess web(FDir.Path(), {"--store", FStore, "--erp-db", FErp});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    const struct {
        const char* Culture;
        const char* Lang;
        const char* Title;
        const char* Head;
    } cases[] = {
        {"zh-CHS", "zh-CN", "<h1>生产入库明细表（按单据日期）</h1>", "<th>单据日期</th><th>入库日期</th>"},
        {"zh-CHT", "zh-TW", "<h1>生產入庫明細表（按單據日期）</h1>", "<th>單據日期</th><th>入庫日期</th>"},
        {"en", "en", "<h1>Production Receipt Details (by document date)</h1>",
         "<th>Document date</th><th>Receipt date</th>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Culture);
        const auto page = client.Get(Address(FRequest, "A", "DS", c.Culture));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        // The culture in the address is not written as is: zh-CHS becomes zh-CN, zh-CHT becomes
        // zh-TW, and en stays en.
        EXPECT_NE(page->body.find(std::string("<html lang=\"") + c.Lang + "\">"), std::string::npos);
        EXPECT_NE(page->body.find(c.Title), std::string::npos);
        EXPECT_NE(page->body.find(c.Head), std::string::npos);
    }
}

// The page's refusals are in the culture's language too.
TEST_F(ReportViewTest, ARequestThatIsNotThereIsToldInTheCulturesLanguage) {
    kvxtest::AppWebProcess web(FDir.Path(), {"--store", FStore, "--erp-db", FErp});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    const std::pair<const char*, const char*> cases[] = {
        {"zh-CHS", "报表请求 20261213999999 不存在"},
        {"zh-CHT", "報表請求 20261213999999 不存在"},
        {"en", "Report request 20261213999999 does not exist"}};
    for (const auto& [culture, says] : cases) {
        SCOPED_TRACE(culture);
        const auto answer = client.Get(Address("20261213999999", "", "DS", culture));
        ASSERT_TRUE(answer);
        // A well-formed key for a number that is not in the store is a 404. The message names the
        // number in the culture's language.
        EXPECT_EQ(answer->status, 404);
        EXPECT_NE(answer->body.find(says), std::string::npos) << answer->body;
    }
}

// Each case expects an unknown number or another user's request to give 404 naming what was asked.
// A missing, repeated or malformed parameter gives 400 naming that parameter.
TEST_F(ReportViewTest, UnknownRequestsAndMalformedKeys) {
    kvxtest::AppWebProcess web(FDir.Path(), {"--store", FStore, "--erp-db", FErp});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    const std::string good = Address(FRequest);
    const struct {
        std::string Path;
        int Status;
        const char* Says;
    } cases[] = {
        {Address("20261213999999"), 404, "20261213999999"},
        {Address(FRequest, "", "SOMEONE"), 404, FRequest.c_str()}, // another user's request
        {Address("ERROR"), 404, "ERROR"},
        {"/Server/ReportView.aspx", 400, "UserID"},
        {good.substr(0, good.find("&SendKey")), 400, "SendKey"},
        {good + "&SendKey=20261213101011", 400, "SendKey"},
        {good.substr(0, good.find("SendKey=")) + "SendKey=2026", 400, "SendKey"},
        {good.substr(0, good.find("Culture=")) + "Culture=fr" + good.substr(good.find("&ReportID")), 400,
         "Culture"},
        {good.substr(0, good.find("MainTable=")) + "MainTable=KTVR08" + FRequest + "20991231" + "0001" +
             good.substr(good.find("&IsPageBreak")),
         400, "MainTable"},
        {"/Server/ReportView.aspx?" + good.substr(good.find('?') + 1).replace(0, 9, "UserID=%0A"), 400,
         "UserID"},
    };
    for (const auto& c : cases) {
        const auto answer = client.Get(c.Path);
        ASSERT_TRUE(answer) << c.Path;
        EXPECT_EQ(answer->status, c.Status) << c.Path;
        // On failure, the path and the whole body are printed.
        EXPECT_NE(answer->body.find(c.Says), std::string::npos) << c.Path << "\n" << answer->body;
    }
}

// A store address that names no store is reported with the address, and no store appears there.
TEST_F(ReportViewTest, AMistypedStoreIsNamedAndNotCreated) {
    const std::string mistyped = FDir.File("appserver-typo.db");
    // The process still comes up with a store path that names no file. The failure shows per
    // request, as a 503 naming the path.
    kvxtest::AppWebProcess web(FDir.Path(), {"--store", mistyped, "--erp-db", FErp});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    const auto answer = client.Get(Address(FRequest));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 503);
    EXPECT_NE(answer->body.find(mistyped), std::string::npos) << answer->body;
    EXPECT_FALSE(std::filesystem::exists(mistyped));
}

// DownloadAnswer answers 200 only for an existing .zip name lying directly in the download area.
// Names that climb out of the area, hidden names, names without .zip, names with a directory part,
// the empty name and absent files all give 404.
TEST(ReportViewNoStore, DownloadAreaNamesAreChecked) {
    TempDir dir;
    dir.Write("area/ktvr08s.so.zip", "PK");
    dir.Write("secret.zip", "secret");
    kvx::appweb::Settings s;
    s.DownloadArea = dir.Path() + "area";
    EXPECT_EQ(kvx::appweb::DownloadAnswer(s, "ktvr08s.so.zip").Status, 200);
    for (const char* name :
         {"../secret.zip", "..", ".hidden.zip", "ktvr08s.so", "a/b.zip", "", "missing.zip"})
        EXPECT_EQ(kvx::appweb::DownloadAnswer(s, name).Status, 404) << name;
    // A link inside the area that points at a file outside it is refused too, even though its name
    // is a plain .zip.
    std::filesystem::create_symlink(dir.File("secret.zip"), dir.Path() + "area/link.zip");
    EXPECT_EQ(kvx::appweb::DownloadAnswer(s, "link.zip").Status, 404);
}

// The download area's pages are worded in the language the request chooses: its "lang" query first, then
// the language its Accept-Language prefers most, else simplified Chinese as always.
TEST(ReportViewNoStore, DownloadPagesFollowTheRequestsLanguage) {
    // The first half calls DownloadLanguage and DownloadAnswer directly. The second half checks
    // that the web process takes the lang query and the Accept-Language header from a real
    // request.
    TempDir dir;
    kvx::appweb::Settings s;
    s.DownloadArea = dir.Path() + "area";
    std::filesystem::create_directories(s.DownloadArea);
    // Traced cases: fr is unknown, so zh-TW at 0.8 beats en at 0.5. zh-Hans without q counts as 1
    // and beats en at 0.2. q=0 drops en, so zh-HK at 0.1 wins. With de unknown and an unreadable q
    // on en, the default applies. An unknown lang such as klingon leaves the header to decide.
    const struct {
        const char* Lang;
        const char* Accept;
        const char* Says;
    } cases[] = {
        {"", "", "没有这个文件: missing.zip"},
        {"", "en-US,en;q=0.9", "No such file: missing.zip"},
        {"", "fr;q=1, zh-TW;q=0.8, en;q=0.5", "沒有這個檔案: missing.zip"},
        {"", "en;q=0.2, zh-Hans", "没有这个文件: missing.zip"},
        {"", "en;q=0, zh-HK;q=0.1", "沒有這個檔案: missing.zip"},
        {"", "de, en;q=abc", "没有这个文件: missing.zip"},
        {"eng", "zh-CN", "No such file: missing.zip"},
        {"cht", "", "沒有這個檔案: missing.zip"},
        {"zh-CN", "en", "没有这个文件: missing.zip"},
        {"klingon", "en", "No such file: missing.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Lang) + " | " + c.Accept);
        const kvx::appweb::Answer a =
            kvx::appweb::DownloadAnswer(s, "missing.zip", kvx::appweb::DownloadLanguage(c.Lang, c.Accept));
        EXPECT_EQ(a.Status, 404);
        EXPECT_NE(a.Body.find(c.Says), std::string::npos) << a.Body;
    }

    // kvx-appweb reads both from the request.
    kvxtest::AppWebProcess web(dir.Path(), {"--download-area", s.DownloadArea});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    httplib::Client client("127.0.0.1", web.Port());
    auto answer = client.Get("/download/missing.zip", {{"Accept-Language", "en"}});
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("No such file: missing.zip"), std::string::npos) << answer->body;
    // The lang query outranks the header, so cht gives the traditional wording despite
    // Accept-Language en.
    answer = client.Get("/download/missing.zip?lang=cht", {{"Accept-Language", "en"}});
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->body.find("沒有這個檔案: missing.zip"), std::string::npos) << answer->body;
}
