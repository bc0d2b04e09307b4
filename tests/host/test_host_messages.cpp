// The user's system messages in the host: a job submitted from the report form with the user told by a
// system message is produced by the application server, and the host shows the message once (the
// session command `messages` and kvx-host --messages), then no more. The server in the host's process
// (parameter false) or a kvx-appserver over TCP (true); a server that is down gives an error line.
#include "HostInbox.h"
#include "ServerSessionTest.h"
#include "Store.h"
#include "kvx/Edition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

namespace {

using namespace kvx::host::test;
using rt::Variant;

class MessagesSession : public ServerSessionTest {
protected:
    // Over TCP the daemon produces nothing itself: the test produces the job when it wants.
    MessagesSession() : ServerSessionTest("messages") {
        if (GetParam()) StartServer({"--workers", "0"});
    }

    // The report form submits a queued job whose completion the user is told of by a system message;
    // the request number.
    std::string SubmitNotifiedJob() {
        const std::string tell = kvx::edition::Notification ? "  check frmKtvr08/chkNotify true\n"
                                                            : "  check frmKtvr08/chkAlarm true\n";
        const SessionRun r = RunScript("load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                       "call CreateForm\nexpect return 0\nmodal\n"
                                       "  key frmKtvr08/pgOption Ctrl+Tab\n"
                                       "  type frmKtvr08/edPrintDate \"20261201\"\n" +
                                       tell + "  click frmKtvr08/btnOk\nend\nprocess\nexpect code 1\n");
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(r.Out, m, std::regex("([0-9]{14})"))) << r.Out;
        return m.empty() ? std::string() : m[1].str();
    }

    SessionRun Produce() {
        kvxtest::ScopedEnv erp("KVX_ERP_DB", Db);
        return Finish(Dir, "produce",
                      Start(Dir, "produce", BinDir() + "/kvx-appserver",
                            {"--db", ServerDb(), "--library-dir", BinDir(), "--report-dir",
                             (Dir / "Report").string(), "produce", "--until-idle"}));
    }

    SessionRun Host(const std::vector<std::string>& args) {
        return Finish(Dir, "host", Start(Dir, "host", BinDir() + "/kvx-host", args));
    }
};

TEST_P(MessagesSession, AProducedJobsMessageIsShownOnceThenNoMore) {
    const std::string request = SubmitNotifiedJob();
    ASSERT_FALSE(request.empty());
    const SessionRun produced = Produce();
    ASSERT_EQ(produced.Status, 0) << produced.Out << produced.Err;

    // The message list of the windowed host, saved as a picture: shown, not marked.
    if (!GetParam() && std::filesystem::exists(BinDir() + "/libkvx_host_gui.so")) {
        kvxtest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
        const auto picture = Dir / "messages.png";
        const SessionRun listed =
            Host({"--db", Db, "--gui", "--messages", "DS", "--screenshot", picture.string()});
        EXPECT_EQ(listed.Status, 0) << listed.Err;
        EXPECT_GT(std::filesystem::exists(picture) ? std::filesystem::file_size(picture) : 0u, 1000u);
    }

    const SessionRun shown = RunScript("messages DS\nmessages \"DS\"\n");
    EXPECT_EQ(shown.Status, 0) << shown.Out << shown.Err;
    const std::regex once("messages \"DS\" -> 1\n"
                          "message [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " +
                          request + " run 1 \"报表作业已完成: KTVR08 请求 " + request +
                          "[^\"\n]*\"\n"
                          "  \"[^\n]+\"\n"
                          "messages \"DS\" -> 0\n");
    EXPECT_TRUE(std::regex_match(shown.Out, once)) << shown.Out;
    const SessionRun again = Host({"--db", Db, "--messages", "DS"});
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(again.Out, "messages \"DS\" -> 0\n");
    {
        appsrv::TStore store(ServerDb());
        const auto all = store.Messages("DS");
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(all[0].DoneAt);
    }

    if (!GetParam()) return;
    // A configuration that lists a server that is down before this one: the form and the host pass over
    // it to this one.
    Install.emplace("127.0.0.2;localhost", Server->Port());
    const std::string second = SubmitNotifiedJob();
    EXPECT_TRUE(appsrv::TStore(ServerDb()).FindJob(second)) << second;
    const SessionRun passedOver = Host({"--db", Db, "--messages", "DS"});
    EXPECT_EQ(passedOver.Status, 0) << passedOver.Err;
    EXPECT_EQ(passedOver.Out, "messages \"DS\" -> 0\n");

    // The server gone: an error line, not a crash; `expect error` accepts it.
    Install.emplace("localhost", Server->Port());
    Server.reset();
    const SessionRun down = RunScript("messages DS\nexpect error \"cannot be reached\"\necho \"on\"\n");
    EXPECT_EQ(down.Status, 0) << down.Out << down.Err;
    EXPECT_NE(down.Out.find("messages \"DS\" raised \"the application server localhost:"), std::string::npos)
        << down.Out;
    EXPECT_NE(down.Out.find("echo on"), std::string::npos) << down.Out;
    const SessionRun cli = Host({"--db", Db, "--messages", "DS"});
    EXPECT_EQ(cli.Status, 1);
    EXPECT_EQ(cli.Out, "");
    EXPECT_NE(cli.Err.find("kvx-host: messages \"DS\": the application server localhost:"), std::string::npos)
        << cli.Err;
}

INSTANTIATE_TEST_SUITE_P(Server, MessagesSession, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverTcp" : "InProcess"; });

// What the server answers is outside input: an answer that is no list of rows of the known shape is
// refused with a reason naming the row.
TEST(InboxAnswer, MalformedRowsAreRefusedWithTheirNumber) {
    using rt::VarArrayOf;
    const Variant good =
        VarArrayOf({Variant(7LL), Variant(rt::TDateTime(46369.5)), Variant(u"20261213000001"), Variant(1),
                    Variant(u"主旨"), Variant(u"正文")});
    const auto rows = kvx::host::ReadInboxRows(VarArrayOf({good}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Id, 7);
    EXPECT_EQ(rows[0].Subject, "主旨");
    EXPECT_TRUE(kvx::host::ReadInboxRows(rt::VarArrayCreate({0, -1})).empty());

    const auto with = [&](int field, const Variant& value) {
        Variant row = good;
        row[field] = value;
        return VarArrayOf({good, row});
    };
    const struct {
        Variant Answer;
        const char* Reason;
    } cases[] = {
        {Variant(u"ERROR"), "no list"},
        {Variant(), "no list"},
        {VarArrayOf({Variant(1)}), "message 1"},
        {VarArrayOf({good, VarArrayOf({Variant(1), Variant(2)})}), "message 2"},
        {with(0, Variant(1.5)), "message 2"},
        {with(0, Variant(u"7")), "message 2"},
        {with(1, Variant(u"2026-12-13")), "message 2"},
        {with(1, Variant(1e300)), "message 2"},
        {with(2, Variant::Null()), "message 2"},
        {with(3, Variant(u"1")), "message 2"},
        {with(5, VarArrayOf({Variant(u"正文")})), "message 2"},
    };
    for (const auto& c : cases) {
        try {
            kvx::host::ReadInboxRows(c.Answer);
            ADD_FAILURE() << "accepted " << c.Reason;
        } catch (const kvx::host::InboxError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

} // namespace
