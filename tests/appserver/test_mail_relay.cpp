// Mail notices through an SMTP relay: a sink on loopback receives the message whole (envelope, headers,
// the Chinese subject and body); a relay that refuses for a moment is tried again; mail that cannot go
// through the relay lands in the maildir instead of being lost.
#include "MailRelay.h"
#include "MailText.h"
#include "TestSupport.h"
#include "common/SmtpSink.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace appsrv;
namespace fs = std::filesystem;

namespace {

TRunOutcome Outcome() {
    TRunOutcome o;
    o.RequestNo = "20261213000042";
    o.RunIndex = 3;
    o.Ok = true;
    o.FinishedAt = 46369.4375;
    o.ProgramId = "KTVR08";
    o.UserId = "796";
    return o;
}

TNotice Mail(const std::string& address) {
    return {NoticeKind::Mail,
            "ZHANGW",
            address,
            "报表作业完成：生产入库报表 (第 3 次)",
            "生产入库报表已产生。\n请求单号：20261213000042\n",
            "张伟"};
}

// A relay that answers at once, so that the retries take no noticeable time.
MailRelaySettings Quick(const std::string& url) {
    MailRelaySettings s;
    s.Url = url;
    s.FirstPauseSeconds = 0.01;
    s.ConnectTimeoutSeconds = 5;
    s.TimeoutSeconds = 10;
    return s;
}

size_t FilesIn(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); ++it) ++n;
    return n;
}

TEST(MailRelay, ANoticeArrivesWholeAtTheRelay) {
    kvxtest::SmtpSink sink;
    ASSERT_GT(sink.Port(), 0);
    appsrv_test::TempDir dir;
    const TNotice notice = Mail("zhangwei@example.com");
    TMailRelay(Quick(sink.Url()), dir.File("Maildir")).Deliver(Outcome(), notice);

    const auto messages = sink.Messages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].From, NoticeSender());
    EXPECT_EQ(messages[0].Recipients, std::vector<std::string>{"zhangwei@example.com"});
    // The bytes the relay took are the message the maildir would hold, and read back as sent.
    EXPECT_EQ(messages[0].Data, RenderMail(Outcome(), notice));
    const appsrv_test::TMail mail = appsrv_test::ParseMail(messages[0].Data);
    EXPECT_EQ(appsrv_test::DecodeHeader(mail.Header("Subject")), notice.Subject);
    EXPECT_EQ(appsrv_test::DecodeHeader(mail.Header("To")), "张伟 <zhangwei@example.com>");
    EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(mail.Header("Content-Transfer-Encoding"), "base64");
    EXPECT_EQ(mail.Body, "生产入库报表已产生。\r\n请求单号：20261213000042\r\n");
    EXPECT_EQ(FilesIn(dir.File("Maildir/new")), 0u);
}

TEST(MailRelay, ARelayDownForAMomentIsTriedAgain) {
    kvxtest::SmtpSink sink(2); // the first two connections are turned away with 421
    appsrv_test::TempDir dir;
    std::vector<std::string> log;
    TMailRelay relay(Quick(sink.Url()), dir.File("Maildir"), [&](const std::string& l) { log.push_back(l); });
    relay.Deliver(Outcome(), Mail("zhangwei@example.com"));
    EXPECT_EQ(sink.Messages(1).size(), 1u);
    EXPECT_EQ(sink.Connections(), 3);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("attempt 1 of 3"), std::string::npos) << log[0];
}

// Mail the relay cannot take is kept in the maildir, and the failure says so; mail for a recipient
// known only by user id goes to the maildir's gateway without trying the relay.
TEST(MailRelay, MailThatCannotGoThroughTheRelayIsKeptInTheMaildir) {
    appsrv_test::TempDir dir;
    const std::string maildir = dir.File("Maildir");
    {
        kvxtest::SmtpSink refusing(100);
        TMailRelay relay(Quick(refusing.Url()), maildir);
        try {
            relay.Deliver(Outcome(), Mail("zhangwei@example.com"));
            ADD_FAILURE() << "a refused mail was reported sent";
        } catch (const ENoticeError& e) {
            EXPECT_NE(e.Message().find("after 3 attempt(s)"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("kept in " + maildir), std::string::npos) << e.Message();
        }
        EXPECT_EQ(refusing.Connections(), 3);
        EXPECT_EQ(FilesIn(maildir + "/new"), 1u);
    }
    kvxtest::SmtpSink sink;
    TMailRelay(Quick(sink.Url()), maildir).Deliver(Outcome(), Mail("ZHANGW"));
    EXPECT_EQ(sink.Connections(), 0);
    EXPECT_EQ(FilesIn(maildir + "/new"), 2u);
}

TEST(MailRelay, OnlySmtpAddressesWithAHostAreRelays) {
    struct Case {
        const char* Url;
        bool Ok;
    } cases[] = {{"smtp://relay.example.cn", true},
                 {"smtps://relay.example.cn:465", true},
                 {"SMTP://127.0.0.1:2525", true},
                 {"http://relay.example.cn", false},
                 {"smtp://", false},
                 {"relay.example.cn:25", false},
                 {"smtp://relay example.cn", false},
                 {"smtp://relay.example.cn\r\nRCPT", false},
                 {"smtp://kvx:secret@relay.example.cn", false}};
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(IsRelayUrl(c.Url, &why), c.Ok) << c.Url;
        EXPECT_EQ(why.empty(), c.Ok) << c.Url;
    }
}

} // namespace
