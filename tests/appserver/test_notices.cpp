// The notices of a finished run: the recipient list of a current client and the alert kind of an earlier
// one turned into notices, malformed entries refused whole, unusable addresses refused one by one, and
// mail notices written into a maildir once, atomically, with no way to add a header.
#include "MailText.h"
#include "Notices.h"
#include "TestSupport.h"
#include "core/Clock.h"
#include "core/DateTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

using appsrv::ComposeNotices;
using appsrv::NoticeKind;
using appsrv::TNotice;
using appsrv::TRunOutcome;
using rt::Variant;
namespace fs = std::filesystem;
using appsrv_test::DecodeHeader;
using appsrv_test::ParseMail;
using appsrv_test::TMail;

namespace {

const std::string kDecl = R"(<?xml version="1.0" encoding="GB2312"?>)";

TRunOutcome Outcome(bool ok = true) {
    TRunOutcome o;
    o.RequestNo = "20261213000042";
    o.RunIndex = 3;
    o.Ok = ok;
    o.ReportFile = ok ? "/srv/kvx/Report/KTVR08_20261213000042.html" : "";
    o.ErrorText = ok ? "" : "数据库连接中断";
    o.FinishedAt = 46369.4375; // 2026-12-13 10:30:00
    o.ProgramId = "KTVR08";
    o.CompanyId = "C0000001";
    o.UserId = "796";
    o.DbName = "ERPDB01";
    return o;
}

// "M", "S" or "E" (message, short text, mail), the recipient and the address of each notice.
std::vector<std::string> Describe(const std::vector<TNotice>& notices) {
    std::vector<std::string> out;
    for (const TNotice& n : notices) {
        const char* kind = n.Kind == NoticeKind::Message ? "M" : n.Kind == NoticeKind::Sms ? "S" : "E";
        out.push_back(std::string(kind) + ":" + n.Recipient + ":" + n.Address);
    }
    return out;
}

std::vector<std::string> HeaderNames(const TMail& m) {
    std::vector<std::string> names;
    for (const auto& h : m.Headers) names.push_back(h.first);
    return names;
}

const std::vector<std::string> kHeaderNames = {"Date",
                                               "From",
                                               "To",
                                               "Subject",
                                               "Message-ID",
                                               "MIME-Version",
                                               "Content-Type",
                                               "Content-Transfer-Encoding",
                                               "X-KVX-Request",
                                               "X-KVX-Run",
                                               "X-KVX-Recipient"};

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
    return files;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Notices, RecipientListsGiveANoticePerFlaggedKind) {
    struct Case {
        std::string list;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The list of the first tick: the user alone, system message.
        {kDecl + R"(<Root><R1 ID="U001" Name="" Type="5" Msg="YNN"/></Root>)", {"M:U001:U001"}},
        // Two recipients, the second by short text to its mobile number.
        {kDecl +
             R"(<Root><R1 ID="U001" Name="王" Type="1" Msg="YNN"/><R2 ID="U002" Name="李" Mob="13800138000" )"
             R"(Type="1" Msg="NYN"/></Root>)",
         {"M:U001:U001", "S:U002:13800138000"}},
        // Every kind, with number and address from the list (the number's punctuation dropped).
        {kDecl + R"(<Root><R1 ID="U003" Name="张三" Mob="+86 138-0013-8000" Mail="zhang.san@example.cn" )"
                 R"(Type="1" Msg="YYY"/></Root>)",
         {"M:U003:U003", "S:U003:+8613800138000", "E:U003:zhang.san@example.cn"}},
        // No number or address in the list: the id, for the gateway to resolve.
        {kDecl + R"(<Root><R1 ID="P0001" Name="张伟" Type="5" Msg="NYY"/></Root>)",
         {"S:P0001:P0001", "E:P0001:P0001"}},
        // Elements taken by their numbers: a gap loses nobody, R10 comes after R2, the first R1 wins.
        {kDecl +
             R"(<Root><R10 ID="C" Msg="YNN"/><R2 ID="B" Msg="YNN"/><R1 ID="A" Msg="YNN"/><R1 ID="X" Msg="YNN"/>)"
             R"(<Other ID="Y" Msg="YNN"/></Root>)",
         {"M:A:A", "M:B:B", "M:C:C"}},
        // The same recipient twice is told once.
        {kDecl + R"(<Root><R1 ID="U1" Mail="a@b.cn" Msg="YNY"/><R2 ID="U1" Mail="a@b.cn" Msg="YNY"/></Root>)",
         {"M:U1:U1", "E:U1:a@b.cn"}},
        // No flag, or no Msg at all: nobody.
        {kDecl + R"(<Root><R1 ID="U1" Msg="NNN"/><R2 ID="U2"/><R3 ID="U3" Msg="yyy"/></Root>)", {}},
        // What an XML writer may add: blanks and line breaks, comments, single quotes, references; any
        // root name; no declaration.
        {"\xEF\xBB\xBF<!-- list -->\n<Users>\n  <R1 ID = 'U&#49;' Mail='li&#x40;example.cn' Msg=\"NNY\">"
         "text<![CDATA[<R2 ID=\"no\"/>]]><x/></R1>\n</Users>\n",
         {"E:U1:li@example.cn"}},
        // Blanks around the id are not part of it.
        {kDecl + R"(<Root><R1 ID="  U9 " Msg="YNN"/></Root>)", {"M:U9:U9"}},
        // Nobody: the dialog confirmed empty, notification off, a list without recipients.
        {"N", {}},
        {"", {}},
        {kDecl + "<Root/>", {}},
    };
    for (const Case& c : cases) {
        for (const Variant& entry : {Variant(c.list), Variant(rt::Utf8ToUtf16(c.list))}) {
            std::string problem = "stale";
            EXPECT_EQ(Describe(ComposeNotices(entry, Outcome(), &problem)), c.expected) << c.list;
            EXPECT_EQ(problem, "") << c.list;
        }
    }
    EXPECT_TRUE(ComposeNotices(Variant(), Outcome()).empty());
}

// An earlier client's alert kind tells the submitting user: 2 a message, 3 the pager, 4 both, 1 nobody.
TEST(Notices, EarlierAlertKindTellsTheSubmittingUser) {
    struct Case {
        Variant entry;
        std::vector<std::string> expected;
        bool problem;
    };
    const Case cases[] = {
        {Variant(1), {}, false},
        {Variant(2), {"M:796:796"}, false},
        {Variant(3), {"S:796:796"}, false},
        {Variant(4), {"M:796:796", "S:796:796"}, false},
        {Variant(static_cast<short>(4)), {"M:796:796", "S:796:796"}, false},
        {Variant(2.0), {"M:796:796"}, false},
        {Variant(static_cast<long long>(3)), {"S:796:796"}, false},
        {Variant(0), {}, true},
        {Variant(5), {}, true},
        {Variant(-2), {}, true},
        {Variant(2.5), {}, true},
        {Variant(std::nan("")), {}, true},
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(Describe(ComposeNotices(c.entry, Outcome(), &problem)), c.expected)
            << rt::VarToStr(c.entry);
        EXPECT_EQ(!problem.empty(), c.problem) << rt::VarToStr(c.entry) << ": " << problem;
    }
    TRunOutcome nobody = Outcome();
    nobody.UserId = " ";
    std::string problem;
    EXPECT_TRUE(ComposeNotices(Variant(4), nobody, &problem).empty());
    EXPECT_NE(problem, "");
}

TEST(Notices, MalformedEntriesGiveNoNoticeAndAReason) {
    const std::string good = R"(<R1 ID="U1" Msg="YYY"/>)";
    std::string many = kDecl + "<Root>";
    for (int i = 1; i <= 1001; ++i) many += "<R" + std::to_string(i) + " ID=\"U\" Msg=\"YNN\"/>";
    many += "</Root>";
    std::string deep = kDecl + "<Root>" + good;
    for (int i = 0; i < 100; ++i) deep += "<a>";
    for (int i = 0; i < 100; ++i) deep += "</a>";
    deep += "</Root>";
    const Variant entries[] = {
        Variant::Null(),
        Variant(true),
        Variant(rt::TDateTime(46369.5)),
        rt::VarArrayOf({Variant(2)}),
        Variant("hello"),
        Variant(kDecl + "<Root>" + good),                                   // not closed
        Variant(kDecl + "<Root>" + good + "</Roots>"),                      // wrong end tag
        Variant(kDecl + "<Root>" + good + "</Root><Root/>"),                // two roots
        Variant(kDecl + "<Root>" + good + "</Root>junk"),                   // something after the root
        Variant(kDecl + R"(<Root><R1 ID=U1 Msg="YNN"/></Root>)"),           // value not quoted
        Variant(kDecl + R"(<Root><R1 ID="U1" ID="U2" Msg="YNN"/></Root>)"), // attribute twice
        Variant(kDecl + R"(<Root><R1 ID="a<b" Msg="YNN"/></Root>)"),
        Variant(kDecl + R"(<Root><R1 ID="&nbsp;" Msg="YNN"/></Root>)"),          // unknown entity
        Variant(kDecl + "<Root><R1 ID=\"&\x7f\xC2\x85;\" Msg=\"YNN\"/></Root>"), // quoted in the reason
        Variant(kDecl + R"(<Root><R1 ID="&#0;" Msg="YNN"/></Root>)"),            // no character
        Variant(kDecl + R"(<Root><R1 ID="&#x110000;" Msg="YNN"/></Root>)"),      // beyond Unicode
        Variant(kDecl + R"(<!DOCTYPE r [<!ENTITY a "aaaa">]><Root><R1 ID="&a;" Msg="YNN"/></Root>)"),
        Variant(kDecl + "<Root><R1 ID=\"U\x01\" Msg=\"YNN\"/></Root>"),    // a raw control character
        Variant(kDecl + "<Root><R1 ID=\"\xC0\xAF\" Msg=\"YNN\"/></Root>"), // not UTF-8
        Variant(kDecl + "<Root><R1 ID=\"" + std::string(2 << 20, 'x') + "\" Msg=\"YNN\"/></Root>"),
        Variant(many),
        Variant(deep),
    };
    for (const Variant& entry : entries) {
        std::string problem;
        const std::string shown = entry.IsText() ? entry.AsString().substr(0, 80)
                                                 : rt::VarTypeName(entry.VarType() & rt::varTypeMask);
        EXPECT_TRUE(ComposeNotices(entry, Outcome(), &problem).empty()) << shown;
        EXPECT_NE(problem, "") << shown;
        EXPECT_EQ(problem.find_first_of("\x7f\r\n"), std::string::npos) << problem;
        EXPECT_EQ(problem.find("\xC2\x85"), std::string::npos) << problem;
        EXPECT_TRUE(ComposeNotices(entry, Outcome()).empty()) << shown; // without a place for the reason
    }
}

// An id, number or address that would break a header or a gateway's line is refused, for that recipient
// and kind only.
TEST(Notices, UnusableAddressesAreRefusedOneByOne) {
    struct Case {
        std::string recipient;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {R"(<R1 ID="U1" Mail="a@b.cn&#13;&#10;Bcc: x@evil.cn" Msg="YNY"/>)", {"M:U1:U1"}},
        {R"(<R1 ID="U1" Mail="a@b.cn>, x@evil.cn" Msg="NNY"/>)", {}},
        {R"(<R1 ID="U1" Mail="张三@例子.cn" Msg="NNY"/>)", {}},
        {R"(<R1 ID="U1" Mail="a@@b.cn" Msg="NNY"/>)", {}},
        {R"(<R1 ID="U1" Mob="138&#10;0013" Msg="YYN"/>)", {"M:U1:U1"}},
        {R"(<R1 ID="U1" Mob="call me" Msg="NYN"/>)", {}},
        {R"(<R1 ID="U1" Mob="12" Msg="NYN"/>)", {}},
        {R"(<R1 ID="U&#10;Bcc: x@evil.cn" Msg="YYY"/>)", {}},
        {R"(<R1 ID="&#x85;" Msg="YYY"/>)", {}},
        {R"(<R1 ID="" Name="空" Msg="YYY"/>)", {}},
    };
    for (const Case& c : cases) {
        const std::string list = kDecl + "<Root>" + c.recipient + R"(<R2 ID="OK" Msg="YNN"/></Root>)";
        std::vector<std::string> expected = c.expected;
        expected.push_back("M:OK:OK");
        std::string problem;
        EXPECT_EQ(Describe(ComposeNotices(Variant(list), Outcome(), &problem)), expected) << c.recipient;
        EXPECT_NE(problem, "") << c.recipient;
        EXPECT_EQ(problem.find_first_of("\r\n"), std::string::npos) << problem;
    }
}

TEST(Notices, TextsNameProgramRequestRunResultAndMoment) {
    const std::string list = kDecl + R"(<Root><R1 ID="U1" Mail="a@b.cn" Msg="YYY"/></Root>)";
    const std::vector<TNotice> done = ComposeNotices(Variant(list), Outcome(true));
    ASSERT_EQ(done.size(), 3u);
    for (const char* piece : {"KTVR08", "20261213000042", "第 3 次执行", "已完成"})
        EXPECT_NE(done[0].Subject.find(piece), std::string::npos) << piece;
    for (const char* piece : {"20261213000042", "执行次数: 第 3 次", "完成",
                              "/srv/kvx/Report/KTVR08_20261213000042.html", "2026-12-13 10:30:00"})
        EXPECT_NE(done[0].Body.find(piece), std::string::npos) << piece;
    EXPECT_LT(done[1].Body.size(), done[0].Body.size()); // the short text is short

    TRunOutcome failed = Outcome(false);
    failed.RunIndex = 0;
    failed.ErrorText = "第一行\r\n第二行\x1b[31m\x07\tend";
    const std::vector<TNotice> fail = ComposeNotices(Variant(list), failed);
    ASSERT_EQ(fail.size(), 3u);
    EXPECT_NE(fail[0].Subject.find("失败"), std::string::npos);
    EXPECT_NE(fail[0].Subject.find("单次执行"), std::string::npos);
    EXPECT_NE(fail[0].Body.find("第一行\n第二行[31m end"), std::string::npos) << fail[0].Body;
    EXPECT_NE(fail[1].Body.find("第一行 第二行"), std::string::npos) << fail[1].Body;
    for (const TNotice& n : fail) {
        EXPECT_EQ(n.Subject.find_first_of("\r\n\x1b\x07\t"), std::string::npos);
        EXPECT_EQ(n.Body.find_first_of("\r\x1b\x07\t"), std::string::npos);
    }
}

// The server writes its notices in the language it is set to; the facts stay the same.
TEST(Notices, TextsAreInTheServersLanguage) {
    const std::string list = kDecl + R"(<Root><R1 ID="U1" Msg="Y"/></Root>)";
    struct Case {
        const char* Name;
        appsrv::NoticeLanguage Language;
        bool Ok;
        int64_t Run;
        std::string Subject;
        std::vector<std::string> Body;
    };
    const std::vector<Case> cases = {
        {"chs done",
         appsrv::NoticeLanguage::Chs,
         true,
         3,
         {"报表作业已完成: KTVR08 请求 20261213000042 (第 3 次执行)"},
         {"请求编号: 20261213000042\n", "执行次数: 第 3 次\n", "结果: 完成\n", "报表文件: /srv/",
          "数据库: ERPDB01"}},
        {"cht failed once",
         appsrv::NoticeLanguage::Cht,
         false,
         0,
         {"報表作業失敗: KTVR08 請求 20261213000042 (單次執行)"},
         {"KTVR08 的報表作業執行失敗。", "執行次數: 單次執行\n", "結果: 失敗\n", "錯誤訊息: 数据库连接中断\n",
          "完成時間: 2026-12-13 10:30:00\n", "資料庫: ERPDB01", "提交使用者: 796"}},
        {"eng done",
         appsrv::NoticeLanguage::Eng,
         true,
         3,
         {"Report job done: KTVR08 request 20261213000042 (run 3)"},
         {"KTVR08: the report job is done.\n\n", "Request: 20261213000042\n", "Run: run 3\n",
          "Result: done\n", "Report file: /srv/kvx/Report/", "Finished at: 2026-12-13 10:30:00\n",
          "Submitted by: 796\n"}},
        {"eng failed once",
         appsrv::NoticeLanguage::Eng,
         false,
         0,
         {"Report job failed: KTVR08 request 20261213000042 (single run)"},
         {"Run: single run\n", "Result: failed\n", "Error: 数据库连接中断\n"}},
        // A run asked for with "run now" is named as the jobs list names it, never as a single run.
        {"chs run now",
         appsrv::NoticeLanguage::Chs,
         true,
         -1,
         {"报表作业已完成: KTVR08 请求 20261213000042 (立即执行 *1)"},
         {"执行次数: 立即执行 *1\n"}},
        {"cht run now",
         appsrv::NoticeLanguage::Cht,
         false,
         -2,
         {"報表作業失敗: KTVR08 請求 20261213000042 (立即執行 *2)"},
         {"執行次數: 立即執行 *2\n"}},
        {"eng run now",
         appsrv::NoticeLanguage::Eng,
         true,
         -1,
         {"Report job done: KTVR08 request 20261213000042 (run now *1)"},
         {"Run: run now *1\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRunOutcome o = Outcome(c.Ok);
        o.RunIndex = c.Run;
        o.Language = c.Language;
        const std::vector<TNotice> notices = ComposeNotices(Variant(list), o);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].Subject, c.Subject);
        for (const std::string& piece : c.Body)
            EXPECT_NE(notices[0].Body.find(piece), std::string::npos) << piece;
    }
    EXPECT_EQ(appsrv::NoticeLanguageOf("ENG"), appsrv::NoticeLanguage::Eng);
    EXPECT_EQ(appsrv::NoticeLanguageOf("cht"), appsrv::NoticeLanguage::Cht);
    EXPECT_FALSE(appsrv::NoticeLanguageOf("en").has_value());
}

class MaildirTest : public ::testing::Test {
protected:
    appsrv_test::TempDir FTemp;
    const fs::path FMaildir = FTemp.File("spool/Maildir");

    TNotice MailTo(const std::string& id, const std::string& address, const std::string& name = "") {
        TNotice n{NoticeKind::Mail, id, address, "", "", name};
        const std::vector<TNotice> composed =
            ComposeNotices(Variant(kDecl + R"(<Root><R1 ID="x" Msg="NNY"/></Root>)"), Outcome());
        n.Subject = composed.at(0).Subject;
        n.Body = composed.at(0).Body;
        return n;
    }
};

TEST_F(MaildirTest, MailIsWrittenOnceAndReplacedOnRepeat) {
    const TNotice notice = MailTo("U003", "zhang.san@example.cn", "张三");
    appsrv::DeliverMail(FMaildir.string(), Outcome(), notice);
    for (const char* sub : {"tmp", "new", "cur"}) EXPECT_TRUE(fs::is_directory(FMaildir / sub)) << sub;
    std::vector<fs::path> fresh = FilesIn(FMaildir / "new");
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_TRUE(FilesIn(FMaildir / "tmp").empty());
    EXPECT_EQ(fs::status(fresh[0]).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const TMail mail = ParseMail(ReadAll(fresh[0]));
    EXPECT_EQ(HeaderNames(mail), kHeaderNames);
    EXPECT_EQ(DecodeHeader(mail.Header("Subject")), notice.Subject);
    EXPECT_EQ(DecodeHeader(mail.Header("To")), "张三 <zhang.san@example.cn>");
    EXPECT_EQ(mail.Header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_EQ(mail.Header("X-KVX-Recipient"), "U003");
    EXPECT_NE(mail.Header("Date").find("13 Dec 2026 10:30:00"), std::string::npos) << mail.Header("Date");
    EXPECT_EQ(mail.Header("Message-ID").front(), '<');
    std::string body = notice.Body;
    for (size_t p = 0; (p = body.find('\n', p)) != std::string::npos; p += 2) body.insert(p, "\r");
    EXPECT_EQ(mail.Body, body);

    // The same run again, now failed: the one file holds the new text.
    TNotice again = notice;
    again.Body = "changed";
    appsrv::DeliverMail(FMaildir.string(), Outcome(), again);
    ASSERT_EQ(FilesIn(FMaildir / "new"), fresh);
    EXPECT_EQ(ParseMail(ReadAll(fresh[0])).Body, "changed");

    // Read by a mail reader (moved to cur/ with its flags): replaced there, not delivered anew.
    const fs::path read = FMaildir / "cur" / (fresh[0].filename().string() + ":2,S");
    fs::rename(fresh[0], read);
    appsrv::DeliverMail(FMaildir.string(), Outcome(), notice);
    EXPECT_TRUE(FilesIn(FMaildir / "new").empty());
    ASSERT_EQ(FilesIn(FMaildir / "cur"), std::vector<fs::path>{read});
    EXPECT_EQ(ParseMail(ReadAll(read)).Body, body);

    // Another recipient, another run: files of their own.
    appsrv::DeliverMail(FMaildir.string(), Outcome(), MailTo("U004", "li@example.cn"));
    TRunOutcome next = Outcome();
    next.RunIndex = 4;
    appsrv::DeliverMail(FMaildir.string(), next, notice);
    EXPECT_EQ(FilesIn(FMaildir / "new").size(), 2u);
    EXPECT_TRUE(FilesIn(FMaildir / "tmp").empty());
}

// A run without a finishing moment is dated by the process clock.
TEST_F(MaildirTest, MailOfARunWithoutAMomentIsDatedByTheClock) {
    const rt::ScopedClock clock(rt::TDateTime(rt::EncodeDate(2031, 2, 3) + rt::EncodeTime(4, 5, 6, 0)));
    TRunOutcome o = Outcome();
    o.FinishedAt = std::numeric_limits<double>::quiet_NaN();
    const TMail mail = ParseMail(appsrv::RenderMail(o, MailTo("U003", "zhang.san@example.cn")));
    EXPECT_NE(mail.Header("Date").find("Mon, 3 Feb 2031 04:05:06"), std::string::npos) << mail.Header("Date");
}

// The mail comes from the report server named in the notice's language.
TEST_F(MaildirTest, MailIsSentInTheNameOfTheServerInTheNoticesLanguage) {
    const std::pair<appsrv::NoticeLanguage, std::string> cases[] = {
        {appsrv::NoticeLanguage::Chs, "报表服务器"},
        {appsrv::NoticeLanguage::Cht, "報表伺服器"},
        {appsrv::NoticeLanguage::Eng, "Report server"}};
    for (const auto& [language, name] : cases) {
        SCOPED_TRACE(name);
        TRunOutcome o = Outcome();
        o.Language = language;
        const TMail mail = ParseMail(appsrv::RenderMail(o, MailTo("U003", "zhang.san@example.cn")));
        EXPECT_EQ(DecodeHeader(mail.Header("From")).rfind(name + " <", 0), 0u) << mail.Header("From");
    }
}

// A recipient without an address in the list: a valid message to an empty group named after the id,
// which the gateway resolves from X-KVX-Recipient.
TEST_F(MaildirTest, RecipientWithoutAddressIsNamedForTheGateway) {
    const std::string text = appsrv::RenderMail(Outcome(), MailTo("P0001", "P0001", "张伟"));
    const TMail mail = ParseMail(text);
    EXPECT_EQ(mail.Header("To"), "P0001:;");
    EXPECT_EQ(mail.Header("X-KVX-Recipient"), "P0001");
}

TEST_F(MaildirTest, HeaderInjectionIsRefused) {
    // Through fields that are encoded or cleaned: the header keeps exactly its own lines.
    TNotice sly = MailTo("U1", "a@b.cn", "Zhang\r\nBcc: x@evil.cn");
    sly.Subject = "Hi\r\nBcc: x@evil.cn\r\n\r\nbody";
    TRunOutcome outcome = Outcome();
    outcome.RequestNo = "1\r\nBcc: x@evil.cn";
    const TMail mail = ParseMail(appsrv::RenderMail(outcome, sly));
    EXPECT_EQ(HeaderNames(mail), kHeaderNames);
    EXPECT_EQ(DecodeHeader(mail.Header("Subject")), "Hi Bcc: x@evil.cn  body");

    // Through the address or id, which cannot be encoded: refused, nothing written.
    const TNotice refused[] = {
        MailTo("U1", "a@b.cn\r\nBcc: x@evil.cn"),
        MailTo("U1\nBcc: x@evil.cn", "a@b.cn"),
        MailTo("U1", ""),
        TNotice{NoticeKind::Sms, "U1", "13800138000", "s", "b", ""},
    };
    for (const TNotice& n : refused) {
        EXPECT_THROW(appsrv::DeliverMail(FMaildir.string(), Outcome(), n), appsrv::ENoticeError) << n.Address;
        EXPECT_FALSE(fs::exists(FMaildir / "new") && !FilesIn(FMaildir / "new").empty());
    }
}

TEST_F(MaildirTest, UnwritableMaildirRaises) {
    const TNotice notice = MailTo("U1", "a@b.cn");
    fs::create_directories(FMaildir.parent_path());
    std::ofstream(FMaildir.string()) << "not a folder";
    EXPECT_THROW(appsrv::DeliverMail(FMaildir.string(), Outcome(), notice), appsrv::ENoticeError);
    EXPECT_THROW(appsrv::DeliverMail("", Outcome(), notice), appsrv::ENoticeError);

    const fs::path other = FTemp.File("other");
    fs::create_directories(other / "tmp");
    std::ofstream((other / "new").string()) << "not a folder";
    EXPECT_THROW(appsrv::DeliverMail(other.string(), Outcome(), notice), appsrv::ENoticeError);
    EXPECT_TRUE(FilesIn(other / "tmp").empty());
}

TEST(Notices, MailAddresses) {
    for (const char* good : {"a@b.cn", "zhang.san+kvx@mail.example.com.cn", "x_y-z@a-b.c"})
        EXPECT_TRUE(appsrv::IsMailAddress(good)) << good;
    for (const char* bad : {"", "a", "@b.cn", "a@", "a@b..cn", ".a@b.cn", "a.@b.cn", "a b@c.cn", "\"a\"@b.cn",
                            "a@b.cn ", "a@-b.cn", "a@b_c.cn", "a@b.cn\r\n", "a@[1.2.3.4]", "张@b.cn"})
        EXPECT_FALSE(appsrv::IsMailAddress(bad)) << bad;
}

} // namespace
