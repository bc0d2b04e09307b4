// The web-service call of the completion notification over real HTTP on loopback: CallWebService.so
// against kvx-portal, and against small in-process services that answer late, too much, no XML or no
// success. Every call runs with its own temporary directory, which must hold no result file afterwards.
#include "support/WebService.h"
#include "CallWebService.h"
#include "common/PortalProcess.h"
#include "common/TestEnv.h"
#include "core/Clock.h"
#include "core/DateTime.h"
#include "support/PortalAnswer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kvx {
namespace {

namespace fs = std::filesystem;

// The portal's rows: KVX001's users are inserted out of ID order, and one name holds a comma,
// quotes, angle brackets and an ampersand; EMPTY has no users, and the user of OTHER must never
// show up in KVX001's answer.
const std::string Seed =
    "INSERT INTO ORGANIZATIONS VALUES ('KVX001', 'Demo');"
    "INSERT INTO ORGANIZATIONS VALUES ('EMPTY', 'No users');"
    "INSERT INTO USERS VALUES ('KVX001', 'P0002', '林小红'), ('KVX001', 'P0001', '张伟'),"
    " ('KVX001', 'P0003', 'Chen, \"Sam\" <QA> & co'), ('OTHER', 'X1', 'elsewhere');";

// A set, non-empty KVX_BIN_DIR wins; otherwise the directory compiled in as KVX_BIN_DIR is used.
std::string BinDir() {
    const char* env = std::getenv("KVX_BIN_DIR");
    return env && *env ? env : KVX_BIN_DIR;
}

// A small HTTP service on a free loopback port whose handler the test gives.
class FakeService {
public:
    // POST on any path reaches the test's handler, and GET always answers "<R/>", so a redirect
    // target would answer if it were followed.
    explicit FakeService(httplib::Server::Handler handler) {
        FServer.Post(R"(/.*)", std::move(handler));
        FServer.Get(R"(/.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<R/>", "text/xml");
        });
        // The port is bound before the thread starts listening, so Address is valid as soon as the
        // constructor returns; the loop then waits at most 400 × 5 ms = 2 s for the server to run.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        for (int i = 0; i < 400 && !FServer.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~FakeService() {
        // Releases first, so a handler blocked in Hold returns before the server is stopped and
        // its thread joined.
        Release();
        FServer.stop();
        FThread.join();
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/ws"; }
    // Lets a handler that waits in Hold go on.
    void Release() {
        std::lock_guard<std::mutex> lock(FLock);
        FReleased = true;
        FCond.notify_all();
    }
    // Returns on Release or after 20 seconds, whichever comes first; FReleased is never reset, so
    // after one Release every later Hold returns at once.
    void Hold() {
        std::unique_lock<std::mutex> lock(FLock);
        FCond.wait_for(lock, std::chrono::seconds(20), [this] { return FReleased; });
    }

private:
    httplib::Server FServer;
    int FPort = 0;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FCond;
    bool FReleased = false;
};

using kvxtest::ClosedPort;

class WebServiceTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Every test, including ones that fail midway, must leave the temporary directory with no
        // "~Corvo_" file.
        EXPECT_EQ(ResultFiles(), std::vector<std::string>{}) << "result files left behind";
    }

    // The result files now in the calls' temporary directory.
    std::vector<std::string> ResultFiles() const {
        std::vector<std::string> names;
        // rfind with position 0 is a prefix test: only names beginning with "~Corvo_" count.
        for (const auto& entry : fs::directory_iterator(Temp.Path()))
            if (entry.path().filename().string().rfind("~Corvo_", 0) == 0)
                names.push_back(entry.path().string());
        return names;
    }

    kvxtest::TempDir Temp{"kvx-notify"};
    // TMPDIR points at Temp so the calls create their result files where ResultFiles looks; the
    // two deadlines are defaults that single tests override with their own ScopedEnv.
    kvxtest::ScopedEnv TempEnv{"TMPDIR", Temp.Path()};
    kvxtest::ScopedEnv ConnectDeadline{"KVX_WEBSERVICE_CONNECT_TIMEOUT_MS", "3000"};
    kvxtest::ScopedEnv Deadline{"KVX_WEBSERVICE_TIMEOUT_MS", "10000"};
};

TEST_F(WebServiceTest, ThePortalAnswersItsUsersInEitherEncoding) {
    // The same three users must come back from a portal answering in UTF-8 and from one answering
    // in GB2312, ordered by ID although the seed inserts P0002 first.
    for (const std::string encoding : {"UTF-8", "GB2312"}) {
        const kvxtest::PortalProcess portal(Temp.Path(), Seed, {"--encoding", encoding});
        ASSERT_NE(portal.Port(), 0) << portal.Errors();
        const std::string answer =
            CallWebService(portal.Address(), PortalUsersMethod, PortalUsersRequest("U001", "KVX001", "936"));
        std::vector<TPortalUser> users;
        std::string error;
        ASSERT_TRUE(ReadPortalUsers(answer, users, error)) << encoding << ": " << error << "\n" << answer;
        EXPECT_EQ(users, (std::vector<TPortalUser>{
                             {"P0001", "张伟"}, {"P0002", "林小红"}, {"P0003", "Chen, \"Sam\" <QA> & co"}}))
            << encoding;
    }
}

TEST_F(WebServiceTest, ThePortalRefusesWithCodeOneAndAReason) {
    const kvxtest::PortalProcess portal(Temp.Path(), Seed);
    ASSERT_NE(portal.Port(), 0) << portal.Errors();
    struct Case {
        std::string Method, Request, Code, Error;
    };
    // Refusals answer code "1" with a reason; an organisation without users answers code "0" and
    // an empty list, so only the last case reads as success.
    const std::vector<Case> cases = {
        {PortalUsersMethod, PortalUsersRequest("U001", "NOPE", "936"), "1", "unknown organisation: NOPE"},
        {PortalUsersMethod, PortalUsersRequest("U001", "", "936"), "1", "unknown organisation: "},
        {PortalUsersMethod, "<Request><Access>", "1", "the request does not parse"},
        {"PORTAL.getNothing", PortalUsersRequest("U001", "KVX001", "936"), "1",
         "unknown method: PORTAL.getNothing"},
        {PortalUsersMethod, PortalUsersRequest("U001", "EMPTY", "950"), "0", ""},
    };
    for (const Case& c : cases) {
        const std::string answer = CallWebService(portal.Address(), c.Method, c.Request);
        std::vector<TPortalUser> users;
        std::string error, code;
        EXPECT_EQ(ReadPortalUsers(answer, users, error, &code), c.Code == "0") << c.Request;
        EXPECT_EQ(code, c.Code) << c.Request;
        // A prefix match: the portal may add more text after the expected reason.
        EXPECT_EQ(error.substr(0, c.Error.size()), c.Error) << c.Request;
        EXPECT_TRUE(users.empty());
    }
}

TEST_F(WebServiceTest, MisbehavingServicesGiveAnEmptyAnswer) {
    // The cap is 1 << 20 = 1048576 bytes and huge is 3 + 1048576 + 4 = 1048583, seven bytes over
    // it; the 300 ms deadline keeps the held case short.
    kvxtest::ScopedEnv cap("KVX_WEBSERVICE_MAX_ANSWER", std::to_string(1 << 20));
    kvxtest::ScopedEnv deadline("KVX_WEBSERVICE_TIMEOUT_MS", "300");
    const std::string huge = "<R>" + std::string(1 << 20, 'x') + "</R>";
    struct Case {
        const char* Name;
        std::function<void(FakeService&, const httplib::Request&, httplib::Response&)> Handler;
    };
    const std::vector<Case> cases = {
        {"answers after the deadline",
         [](FakeService& s, const httplib::Request&, httplib::Response& res) {
             // Blocks well past the 300 ms deadline; the service's destructor releases it once the
             // call has returned.
             s.Hold();
             res.set_content("<R/>", "text/xml");
         }},
        {"answers too much", [&](FakeService&, const httplib::Request&,
                                 httplib::Response& res) { res.set_content(huge, "text/xml"); }},
        {"answers too much without a length",
         [&](FakeService&, const httplib::Request&, httplib::Response& res) {
             // Chunked, with no Content-Length, so the cap cannot be judged from a declared
             // length: the 1048583 bytes go out as 16 chunks of 65536 and one of 7.
             res.set_chunked_content_provider("text/xml", [&](size_t offset, httplib::DataSink& sink) {
                 if (offset >= huge.size()) {
                     sink.done();
                     return true;
                 }
                 return sink.write(huge.data() + offset, std::min<size_t>(64 << 10, huge.size() - offset));
             });
         }},
        {"fails",
         [](FakeService&, const httplib::Request&, httplib::Response& res) {
             // A failure status yields an empty answer even though the body is XML.
             res.status = 500;
             res.set_content("<Response><Status code=\"1\"/></Response>", "text/xml");
         }},
        // The address redirected to would answer (GET), but redirects are not followed.
        {"redirects", [](FakeService& s, const httplib::Request&,
                         httplib::Response& res) { res.set_redirect(s.Address() + "/elsewhere", 303); }},
    };
    for (const Case& c : cases) {
        // The handler reaches the service through self, which can only be set after construction;
        // no request arrives before CallWebService, so it is set in time.
        FakeService* self = nullptr;
        FakeService service(
            [&](const httplib::Request& req, httplib::Response& res) { c.Handler(*self, req, res); });
        self = &service;
        // Each misbehaviour gives an empty answer and must leave no result file behind.
        EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"), "") << c.Name;
        EXPECT_EQ(ResultFiles(), std::vector<std::string>{}) << c.Name;
    }
    // Nothing listening.
    const std::string down = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/portal";
    EXPECT_EQ(CallWebService(down, PortalUsersMethod, "<Request/>"), "");
}

TEST_F(WebServiceTest, AnswersUpToTheCapArriveWithTheirLinesJoinedByCrLf) {
    kvxtest::ScopedEnv cap("KVX_WEBSERVICE_MAX_ANSWER", std::to_string(1 << 20));
    // 3 + (1048576 − 7) + 4 = 1048576 bytes, exactly the cap, which must arrive whole.
    const std::string exact = "<R>" + std::string((1 << 20) - 7, 'x') + "</R>";
    std::string seenMethod, seenBody, seenType;
    std::string reply;
    FakeService service([&](const httplib::Request& req, httplib::Response& res) {
        seenMethod = req.get_header_value("SOAPAction");
        seenType = req.get_header_value("Content-Type");
        seenBody = req.body;
        res.set_content(reply, "text/plain");
    });
    reply = exact;
    EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request a=\"张\"/>"), exact);
    // The method arrives quoted in SOAPAction, the body is sent as UTF-8 XML unchanged, byte for
    // byte.
    EXPECT_EQ(seenMethod, "\"PORTAL.getAllUser\"");
    EXPECT_EQ(seenType, "text/xml; charset=utf-8");
    EXPECT_EQ(seenBody, "<Request a=\"张\"/>");

    // No XML at all: the text as it came, line by line; the reader calls it a failure.
    reply = "Internal error\nsecond line\r\nthird\rlast\n";
    const std::string answer = CallWebService(service.Address(), PortalUsersMethod, "<Request/>");
    // "\n", "\r\n" and a lone "\r" each end a line, lines are joined by "\r\n", and the final
    // newline leaves no empty last line.
    EXPECT_EQ(answer, "Internal error\r\nsecond line\r\nthird\r\nlast");
    std::vector<TPortalUser> users;
    std::string error;
    EXPECT_FALSE(ReadPortalUsers(answer, users, error));
    EXPECT_NE(error.find("no XML"), std::string::npos) << error;

    // An answer in GB2312 arrives as UTF-8.
    reply = "<?xml version=\"1.0\" encoding=\"GB2312\"?><R n=\"\xD5\xC5\"/>";
    // Only the attribute's bytes are converted; the declaration still names GB2312.
    EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?><R n=\"张\"/>");
}

TEST_F(WebServiceTest, TheResultFileIsOursAloneAndNamedAfterTheClock) {
    const rt::ScopedClock clock(
        rt::ComposeDateTime(rt::EncodeDate(2026, 12, 13), rt::EncodeTime(9, 5, 7, 42)));
    const std::string predicted = WebServiceResultFileName(rt::Now());
    // The name is the temporary directory, "~Corvo_", then year, month, day, hour, minute, second
    // and three millisecond digits run together, and ".tmp".
    EXPECT_EQ(predicted, Temp.Path() + "~Corvo_20261213090507042.tmp");

    struct Seen {
        std::string Name;
        mode_t Mode = 0;
    };
    std::vector<Seen> seen;
    FakeService service([&](const httplib::Request&, httplib::Response& res) {
        // Runs while the call is in flight, so it sees the result file the call has open; lstat
        // keeps links from being followed and only regular files with their permission bits are
        // recorded.
        for (const std::string& name : ResultFiles()) {
            struct stat st {};
            if (lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                seen.push_back({name, st.st_mode & 07777});
        }
        res.set_content("<R/>", "text/xml");
    });

    // Two calls in the same millisecond use the same name, one after the other.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"), "<R/>");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Name, predicted);
    EXPECT_EQ(seen[1].Name, predicted);
    // Only the owner may read or write the result file.
    EXPECT_EQ(seen[0].Mode, 0600u);

    // A link planted at the predicted name is neither followed nor removed: the call takes another name.
    const std::string victim = Temp.Write("victim", "keep");
    // The link carries the predicted name, so the call must pick the same name with a "_" suffix,
    // leave the victim's content alone and leave the link in place.
    fs::create_symlink(victim, predicted);
    seen.clear();
    EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"), "<R/>");
    EXPECT_EQ(kvxtest::ReadFile(victim), "keep");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_NE(seen[0].Name, predicted);
    EXPECT_EQ(seen[0].Name.rfind(Temp.Path() + "~Corvo_20261213090507042_", 0), 0u) << seen[0].Name;
    EXPECT_EQ(seen[0].Mode, 0600u);
    EXPECT_TRUE(fs::is_symlink(predicted));
    // The link's name starts with "~Corvo_", so it must be removed before TearDown counts result
    // files.
    fs::remove(predicted);
}

TEST_F(WebServiceTest, AMissingLibraryOrEntryPointGivesAnEmptyAnswer) {
    FakeService service(
        [](const httplib::Request&, httplib::Response& res) { res.set_content("<R/>", "text/xml"); });
    // A library path that does not exist and a library without the entry point both give an empty
    // answer; the previous library is restored after each.
    for (const std::string& library : {Temp.File("none/CallWebService.so"), BinDir() + "/libkvrt.so"}) {
        const std::string previous = SetWebServiceLibrary(library);
        EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"), "") << library;
        SetWebServiceLibrary(previous);
    }
    // With the library restored the same call succeeds, so the empty answers above came from the
    // swapped library.
    EXPECT_EQ(CallWebService(service.Address(), PortalUsersMethod, "<Request/>"), "<R/>");
}

TEST_F(WebServiceTest, TheLibraryWritesOnlyARegularFileOfItsUser) {
    FakeService service(
        [](const httplib::Request&, httplib::Response& res) { res.set_content("<R/>", "text/xml"); });
    const std::string victim = Temp.Write("victim", "keep");
    const std::string link = Temp.File("link");
    fs::create_symlink(victim, link);
    const std::string fifo = Temp.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(Temp.File("dir"));
    // A link, a FIFO and a directory are each refused as the result file, and the link's target
    // keeps its content.
    for (const std::string& target : {link, fifo, Temp.File("dir")})
        EXPECT_EQ(CallWebServiceFx(service.Address().c_str(), "M", "<R/>", target.c_str()), CWS_RESULT_FILE)
            << target;
    EXPECT_EQ(kvxtest::ReadFile(victim), "keep");

    // A file of ours is emptied and takes the answer; a failed call leaves it empty.
    const std::string result = Temp.Write("result", "an older and longer content");
    // An existing regular file is truncated before the answer is written, so nothing of the longer
    // old content remains.
    EXPECT_EQ(CallWebServiceFx(service.Address().c_str(), "M", "<R/>", result.c_str()), CWS_OK);
    EXPECT_EQ(kvxtest::ReadFile(result), "<R/>");
    const std::string down = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/";
    // A failed transport leaves the truncated file empty and a non-empty last error.
    EXPECT_EQ(CallWebServiceFx(down.c_str(), "M", "<R/>", result.c_str()), CWS_TRANSPORT);
    EXPECT_NE(std::string(CallWebServiceLastError()), "");
    EXPECT_EQ(kvxtest::ReadFile(result), "");

    struct Case {
        const char *Address, *Method;
        int Expected;
    };
    // Kept in named strings so the c_str pointers stored in the cases stay valid for the loop.
    const std::string address = service.Address();
    const std::string fileAddress = "file://" + victim;
    // Methods with CR LF, a quote, nothing or a null pointer are bad arguments; a file address and
    // text that is no address fail as transport.
    const std::vector<Case> refused = {
        {address.c_str(), "A\r\nX-Injected: 1", CWS_BAD_ARGUMENT},
        {address.c_str(), "say \"hi\"", CWS_BAD_ARGUMENT},
        {address.c_str(), "", CWS_BAD_ARGUMENT},
        {address.c_str(), nullptr, CWS_BAD_ARGUMENT},
        {fileAddress.c_str(), "M", CWS_TRANSPORT},
        {"not an address", "M", CWS_TRANSPORT},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(CallWebServiceFx(c.Address, c.Method, "<R/>", result.c_str()), c.Expected)
            << c.Address << " " << (c.Method ? c.Method : "(null)");
        // Each refused call leaves the result file empty.
        EXPECT_EQ(kvxtest::ReadFile(result), "");
    }
}

} // namespace
} // namespace kvx
