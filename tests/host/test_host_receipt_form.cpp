// The production-receipt report's conditions in the host program: what the user enters becomes the
// condition values the server stores with the job; the receipt look-up fills the list; an unknown
// factory is refused before anything is sent.
#include "HostProcess.h"
#include "Store.h"
#include "common/ServerInstall.h"
#include "common/TestEnv.h"
#include "data/WireCodec.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>

namespace {

using namespace kvx::host::test;
using rt::Variant;

class ReceiptFormSession : public ::testing::Test {
protected:
    ReceiptFormSession() : Dir(MakeTempDir("receipt")), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
    }
    ~ReceiptFormSession() override { std::filesystem::remove_all(Dir); }

    // Runs body inside the modal form; returns the session and the values of the job it stored (empty
    // when none).
    SessionRun Session(const std::string& body, Variant& values) { return Session(body, values, Install); }
    SessionRun Session(const std::string& body, Variant& values, const kvxtest::ServerInstall& install) {
        Variant job;
        return Session(body, values, job, install);
    }
    // The same, with the whole job array.
    SessionRun Session(const std::string& body, Variant& values, Variant& job,
                       const kvxtest::ServerInstall& install) {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\nmodal\n"
                              << body << "end\nprocess\n";
        SessionRun r =
            Finish(Dir, "host",
                   Start(Dir, "host", BinDir() + "/kvx-host", {"--db", Db, "--script", script.string()}));
        values = Variant();
        job = Variant();
        std::smatch m;
        // The answer's message is the host's, in the installation's language.
        if (std::regex_search(r.Out, m,
                              std::regex("(?:作业已提交：|作業已提交：|Job submitted: )([0-9]{14})"))) {
            appsrv::TStore store(install.Path() + "/appserver.db");
            if (const auto stored = store.FindJob(m[1])) {
                job = rt::wire::DecodeVariant(stored->ParamsText);
                values = Variant(job[2]);
            }
        }
        return r;
    }

    kvxtest::ServerInstall Install;
    std::filesystem::path Dir;
    std::string Db;
};

std::string Encoded(const Variant& v) {
    return rt::wire::EncodeVariant(v);
}

TEST_F(ReceiptFormSession, TheEnteredConditionsAreTheJobsConditionValues) {
    Variant values;
    const SessionRun r = Session(R"(  type frmKtvr08/sp01/BeginEdit "5801-20240105001"
  type frmKtvr08/sp01/FinalEdit "5801-20240112001"
  type frmKtvr08/sp02/BeginEdit "20261231"
  type frmKtvr08/sp02/FinalEdit "20261201"
  type frmKtvr08/ed03 "02"
  key frmKtvr08/pgOption Ctrl+Tab
  type frmKtvr08/edPrintDate "20261201"
  key frmKtvr08/pgOption Ctrl+Tab
  choose frmKtvr08/rdg06 1
  choose frmKtvr08/cbo04 3
  click frmKtvr08/btnOk
)",
                                 values);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    ASSERT_TRUE(values.IsArray()) << r.Out;
    const Variant range = [] { return rt::VarArrayOf({Variant(u"\x04"), Variant(u""), Variant(u"")}); }();
    // The receipt numbers without the "-" of the mask; the receipt dates put in order; no document dates.
    EXPECT_EQ(Encoded(values[1]), Encoded(rt::VarArrayOf({Variant(u"\x04"), Variant(u"580120240105001"),
                                                          Variant(u"580120240112001")})));
    EXPECT_EQ(Encoded(values[2]),
              Encoded(rt::VarArrayOf({Variant(u"\x04"), Variant(u"20261201"), Variant(u"20261231")})));
    EXPECT_EQ(Encoded(values[3]), Encoded(range));
    EXPECT_EQ(Encoded(values[4]), Encoded(Variant(u"02")));
    // Choices count from 1.
    EXPECT_EQ(Encoded(values[5]), Encoded(rt::VarArrayOf({Variant(2), Variant(u"单据日期")})));
    EXPECT_EQ(Encoded(values[6]), Encoded(rt::VarArrayOf({Variant(4), Variant(u"全部")})));
    if constexpr (kvx::edition::ItemTypeCondition) {
        EXPECT_EQ(Encoded(values[7]), Encoded(rt::VarArrayOf({Variant(2), Variant(u"正式品号")})));
    }
    // The report options follow the report's own conditions: sign-off and footer (the program's
    // defaults), the date style, and the print date last.
    const int n = kvx::edition::ItemTypeCondition ? 7 : 6;
    ASSERT_EQ(values.HighBound(), n + 4);
    EXPECT_EQ(Encoded(values[n + 1]),
              Encoded(rt::VarArrayOf({Variant(u"每页打印签核"), Variant(false), Variant(u"S01"),
                                      Variant(u"经办人"), Variant(u"部门主管"), Variant(u"厂长")})));
    EXPECT_EQ(Encoded(values[n + 2]),
              Encoded(rt::VarArrayOf({Variant(u"每页打印页脚"), Variant(false), Variant(u"F01"),
                                      Variant(u"制表："), Variant(u"审核："), Variant(u"核准：")})));
    EXPECT_EQ(Encoded(values[n + 3]), Encoded(rt::VarArrayOf({Variant(1), Variant(u"公历 YYYYMMDD")})));
    EXPECT_EQ(Encoded(values[n + 4]), Encoded(Variant(u"20261201")));
}

// The job carries the installation's language (environment entry 15), in the current edition the
// workstation's zone (16), and the texts of the choices as the user saw them, converted to the database's
// code page: in English the English items, not the resource's Chinese ones that the language file replaced.
TEST_F(ReceiptFormSession, TheJobCarriesTheInstallationsLanguageAndTheShownChoices) {
    const struct {
        const char* CodePage;
        const char16_t* Ordering;
        const char16_t* Approval;
        const char16_t* ItemKind;
        const char16_t* DateStyle;
    } cases[] = {
        {"936", u"入库日期", u"已审核", u"正式品号", u"公历 YYYYMMDD"},
        // The database's code page is GB: traditional texts go to the server as simplified ones.
        {"950", u"入库日期", u"已审核", u"正式品号", u"公历 YYYYMMDD"},
        {"437", u"Receipt date", u"Approved", u"Formal", u"Gregorian YYYYMMDD"},
    };
    // The session's zone, back to the test's at the end however the test ends.
    const kvxtest::ScopedZone taipei("Asia/Taipei");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.CodePage);
        kvxtest::ServerInstall install("127.0.0.1", 7311, c.CodePage);
        std::filesystem::create_directory_symlink(SourceRoot() / "examples/install/MultiLanguage",
                                                  std::filesystem::path(install.Path()) / "MultiLanguage");
        Variant values, job;
        const SessionRun r = Session("  click frmKtvr08/btnOk\n", values, job, install);
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        ASSERT_TRUE(values.IsArray()) << r.Out;
        const Variant env = job[0];
        const int envCount = kvx::edition::ScheduleEntries ? 17 : 15;
        ASSERT_EQ(env.HighBound(), envCount);
        EXPECT_EQ(rt::VarToStr(env[2]), std::to_string(envCount));
        EXPECT_EQ(rt::VarToStr(env[15]), c.CodePage);
        if (envCount == 17) { // the workstation's zone (the session's TZ), the server's policy
            EXPECT_EQ(rt::VarToStr(env[16]), "Asia/Taipei");
            EXPECT_EQ(rt::VarToStr(env[17]), "");
        }
        // The texts of the choices (a converted array holds its numbers as texts).
        const auto shown = [&](int i) { return rt::VarToStr(values[i][1]); };
        EXPECT_EQ(shown(5), rt::Utf16ToUtf8(c.Ordering));
        EXPECT_EQ(shown(6), rt::Utf16ToUtf8(c.Approval));
        const int n = kvx::edition::ItemTypeCondition ? 7 : 6;
        if constexpr (kvx::edition::ItemTypeCondition) {
            EXPECT_EQ(shown(7), rt::Utf16ToUtf8(c.ItemKind));
        }
        EXPECT_EQ(shown(n + 3), rt::Utf16ToUtf8(c.DateStyle));
    }
}

TEST_F(ReceiptFormSession, TheReceiptLookUpFillsTheListWithEveryChosenReceipt) {
    Variant values;
    const SessionRun r = Session(R"(  click frmKtvr08/sp01/ChoiceCheckBox
  key frmKtvr08/sp01/ListView F2
  key frmKtvr08/pgOption Ctrl+Tab
  type frmKtvr08/edPrintDate "20261201"
  click frmKtvr08/btnOk
)",
                                 values);
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    ASSERT_TRUE(values.IsArray()) << r.Out;
    const Variant list = values[1];
    ASSERT_TRUE(list.IsArray());
    EXPECT_EQ(rt::VarToStr(list[0]), "\x05");
    // The six receipts of the demo data, each type "-" number, sent without the "-".
    ASSERT_EQ(list.HighBound(), 6);
    EXPECT_EQ(rt::VarToStr(list[1][0]), "580120240105001");
    EXPECT_EQ(rt::VarToStr(list[6][0]), "580220240122001");
}

TEST_F(ReceiptFormSession, AnUnknownFactoryIsRefusedAndNothingIsSent) {
    Variant values;
    const SessionRun r = Session(R"(  type frmKtvr08/ed03 "09"
  key frmKtvr08/ed03 Tab
  expect dialog "查无此资料"
  click frmKtvr08/btnOk
  click frmKtvr08/btnCancel
)",
                                 values);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_TRUE(values.IsEmpty()) << r.Out;
    EXPECT_EQ(r.Out.find("作业已提交"), std::string::npos) << r.Out;
}

} // namespace
