// The completion notification in the host program: recipients picked from the host's users through its
// look-up window, or from a real kvx-portal on loopback, and submitted with the job; the server stores
// the recipient list as entry 12. A list opens again in the dialog as it was confirmed. Current edition.
#include "HostProcess.h"
#include "Store.h"
#include "StoredJobs.h"
#include "common/PortalProcess.h"
#include "common/ServerInstall.h"
#include "data/WireCodec.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

using namespace kvx::host::test;
using rt::Variant;

const std::string Decl = R"(<?xml version="1.0" encoding="GB2312"?>)";

// The system page with the print date, the notification ticked (the user alone in the list).
const char* const kTicked = R"(  key frmKtvr08/pgOption Ctrl+Tab
  type frmKtvr08/edPrintDate "20261201"
  check frmKtvr08/chkNotify true
)";

class NotifySession : public ::testing::Test {
protected:
    NotifySession() : Dir(MakeTempDir("notify")), Db((Dir / "host.db").string()) {
        const SessionRun seeded =
            Finish(Dir, "seed",
                   Start(Dir, "seed", BinDir() + "/kvx-host",
                         {"--db", Db, "--seed", (SourceRoot() / "outside/host/sql/demo.sql").string()}));
        EXPECT_EQ(seeded.Status, 0) << seeded.Err;
    }
    ~NotifySession() override { std::filesystem::remove_all(Dir); }

    SessionRun Host(const std::vector<std::string>& args) {
        return Finish(Dir, "host", Start(Dir, "host", BinDir() + "/kvx-host", args));
    }
    SessionRun Session(const std::string& body) {
        const auto script = Dir / "session.kvs";
        std::ofstream(script) << "load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                 "call CreateForm\nexpect return 0\nmodal\n"
                              << kTicked << body << "end\nprocess\n";
        return Host({"--db", Db, "--script", script.string()});
    }

    // Entry 12 of every job the server stored, in the order of the submissions.
    std::vector<Variant> StoredRecipients(const std::string& out) {
        std::vector<Variant> lists;
        for (const Variant& job : StoredJobs(Install.Path() + "/appserver.db", out))
            lists.push_back(job.IsArray() ? job[0][12] : Variant());
        return lists;
    }

    kvxtest::ServerInstall Install;
    std::filesystem::path Dir;
    std::string Db;
};

// Two users of the host: the first row of the look-up from the edit button, the second row appended
// with the down arrow and picked with F2 (a queued look-up answer), told by short message only. The
// job carries the list; opened again, the dialog shows it, and cancelling keeps it for the next job.
TEST_F(NotifySession, SystemUsersPickedSubmittedAndOpenedAgain) {
    const SessionRun r = Session(R"(  on-modal TfrmNotify
    cell frmNotify/grReceive 0 1
    button frmNotify/grReceive
    key frmNotify/grReceive Down
    cell frmNotify/grReceive 0 2
    lookup [["ZHANGW", "张伟", "13912345678", "zhangwei@example.com"]]
    key frmNotify/grReceive F2
    cell frmNotify/grReceive 5 2
    cell frmNotify/grReceive 6 2
    click frmNotify/BitBtn1
  end
  click frmKtvr08/btnNotify
  click frmKtvr08/miOKNoExit
  on-modal TfrmNotify
    show frmNotify/grReceive
    key frmNotify/grReceive Ctrl+Delete
    click frmNotify/BitBtn2
  end
  click frmKtvr08/btnNotify
  click frmKtvr08/miOKNoExit
  click frmKtvr08/btnCancel
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("lookup F2GetData KVXMA/04"), std::string::npos) << r.Out;
    const std::string list = Decl + R"(<Root><R1 ID="DS" Name="系统管理员" Mob="13800000000" )" +
                             R"(Mail="admin@example.com" Type="1" Msg="YNN"/><R2 ID="ZHANGW" Name="张伟" )" +
                             R"(Mob="13912345678" Mail="zhangwei@example.com" Type="1" Msg="NYN"/></Root>)";
    const std::vector<Variant> lists = StoredRecipients(r.Out);
    ASSERT_EQ(lists.size(), 2u) << r.Out;
    for (const Variant& stored : lists) {
        EXPECT_EQ(stored.VarType(), rt::varOleStr);
        EXPECT_EQ(rt::VarToStr(stored), list);
    }
    // The list opened again, row by row.
    EXPECT_NE(r.Out.find("text frmNotify/grReceive \"收件人|姓名|手机号码|邮箱地址|类型|消息|短信|邮件|\\n"
                         "DS|系统管理员|13800000000|admin@example.com|1.系统用户|Y|||\\n"
                         "ZHANGW|张伟|13912345678|zhangwei@example.com|1.系统用户||Y||\\n\""),
              std::string::npos)
        << r.Out;
}

// Confirming the dialog with no recipient sends "N".
TEST_F(NotifySession, NoRecipientSendsN) {
    const SessionRun r = Session(R"(  on-modal TfrmNotify
    key frmNotify/grReceive Ctrl+Delete
    click frmNotify/BitBtn1
  end
  click frmKtvr08/btnNotify
  click frmKtvr08/btnOk
)");
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    const std::vector<Variant> lists = StoredRecipients(r.Out);
    ASSERT_EQ(lists.size(), 1u) << r.Out;
    EXPECT_EQ(rt::VarToStr(lists[0]), "N");
}

// With the host pointed at a portal (kvx-host --portal), the recipient is picked among the portal's
// users of the company; a portal that is down gives no user dialog and leaves the row as it was.
TEST_F(NotifySession, PortalUsersFromARealPortal) {
    kvxtest::PortalProcess portal(
        Dir, kvx::host::test::ReadFile((SourceRoot() / "outside/portal/sql/demo.sql").string()));
    ASSERT_NE(portal.Port(), 0) << portal.Errors();
    const SessionRun set = Host({"--db", Db, "--portal", portal.Address()});
    ASSERT_EQ(set.Status, 0) << set.Err;
    const char* const pick = R"(  on-modal TfrmNotify
    on-modal TfrmPortalUser
      cell frmPortalUser/grUser 0 4
      click frmPortalUser/BitBtn1
    end
    cell frmNotify/grReceive 0 1
    button frmNotify/grReceive
    click frmNotify/BitBtn1
  end
  click frmKtvr08/btnNotify
  click frmKtvr08/btnOk
)";
    const SessionRun r = Session(pick);
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("modal TfrmPortalUser -> 1"), std::string::npos) << r.Out;
    std::vector<Variant> lists = StoredRecipients(r.Out);
    ASSERT_EQ(lists.size(), 1u) << r.Out;
    EXPECT_EQ(rt::VarToStr(lists[0]),
              Decl +
                  R"(<Root><R1 ID="P0004" Name="Chen, &quot;Sam&quot; &lt;QA>" Type="5" Msg="YNN"/></Root>)");

    // The portal address answers nothing once the portal is gone: the user keeps the default list.
    const SessionRun down = Host({"--db", Db, "--portal", "http://127.0.0.1:1/portal"});
    ASSERT_EQ(down.Status, 0) << down.Err;
    const SessionRun none = Session(pick);
    EXPECT_EQ(none.Status, 0) << none.Out << none.Err;
    EXPECT_EQ(none.Out.find("TfrmPortalUser"), std::string::npos) << none.Out;
    lists = StoredRecipients(none.Out);
    ASSERT_EQ(lists.size(), 1u) << none.Out;
    EXPECT_EQ(rt::VarToStr(lists[0]), Decl + R"(<Root><R1 ID="DS" Name="" Type="5" Msg="YNN"/></Root>)");
}

} // namespace
