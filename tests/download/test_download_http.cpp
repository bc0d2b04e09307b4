// The whole download over real HTTP on loopback: the module's download unit, QVDownLoad.so and a server
// (kvx-appweb's download area, or an in-process server that misbehaves as scripted).
#include "DownloadCore.h"
#include "DownloadFixture.h"
#include "HostServices.h"
#include "common/AppWebProcess.h"
#include "host/HostDbFixture.h"
#include "ui/Dialogs.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace kvxtest::download;
using kvxtest::ReadFile;

namespace {

constexpr std::time_t kServerTime = 1800000000; // the archive's time on the server
const std::string kStamp = kvx::download::StampOfTime(kServerTime);

using kvxtest::ClosedPort;

class DownloadHttpTest : public DownloadTest {
protected:
    DownloadHttpTest() {
        PointAt(FServer.BaseUrl());
        FOld = FDir.Write("work/KTVR08S.so", "old library");
        SetMtime(FOld, kServerTime - 3600);
        FNewZip = ZipBytes(FDir, {{"KTVR08S.so", "new library"}});
    }
    ScriptedServer::Reply Good() const { return {200, FNewZip, kServerTime, 0}; }
    bool Update(std::string& error, bool ask = false) {
        return kvx::UpdateFileFromServer(Description(kStamp), LocalFile(), error, ask);
    }

    ScriptedServer FServer;
    std::string FOld;
    std::string FNewZip;
};

} // namespace

// The real daemon: the host's kind of description, the archive fetched from the download area and the
// library replaced by a new file (a reader holding the old one keeps reading it whole).
TEST_F(DownloadTest, NewerLibraryFromTheDownloadAreaReplacesTheOldFile) {
    const std::string area = FDir.Path() + "area/";
    std::filesystem::create_directories(area);
    MakeZip(area + "ktvr08s.so.zip", {{"KTVR08S.so", "new library"}});
    SetMtime(area + "ktvr08s.so.zip", kServerTime);
    kvxtest::AppWebProcess web(FDir.Path(), {"--download-area", area});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    PointAt(web.BaseUrl());
    const std::string old = FDir.Write("work/KTVR08S.so", "old library");
    SetMtime(old, kServerTime - 1);
    const int reader = open(old.c_str(), O_RDONLY);

    std::string error;
    ASSERT_TRUE(kvx::UpdateFileFromServer(Description(kStamp), LocalFile(), error, false)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(ReadFile(LocalFile()), "new library");
    EXPECT_EQ(Mtime(LocalFile()), kServerTime);
    EXPECT_EQ(Listing(WorkDir()), std::vector<std::string>{"KTVR08S.so"}); // no temporary file left
    char buffer[64] = {};
    EXPECT_EQ(pread(reader, buffer, sizeof buffer, 0), 11);
    EXPECT_EQ(std::string(buffer), "old library");
    close(reader);
    // Now current: a second check fetches nothing (the daemon is gone, so a fetch would fail).
    PointAt("http://127.0.0.1:" + std::to_string(ClosedPort()));
    EXPECT_TRUE(kvx::UpdateFileFromServer(Description(kStamp), LocalFile(), error, false)) << error;
}

TEST_F(DownloadHttpTest, UpToDateFetchesNothing) {
    FServer.Set("ktvr08s.so.zip", Good());
    SetMtime(FOld, kServerTime);
    std::string error;
    EXPECT_TRUE(Update(error));
    EXPECT_EQ(FServer.Hits(), 0);
    EXPECT_EQ(ReadFile(FOld), "old library");
}

TEST_F(DownloadHttpTest, AMissingLibraryIsFetchedByItsLowerCaseName) {
    FServer.Set("ktvr08s.so.zip", Good());
    std::filesystem::remove(FOld);
    std::string error;
    ASSERT_TRUE(Update(error)) << error;
    EXPECT_EQ(ReadFile(LocalFile()), "new library");
    EXPECT_EQ(FServer.Paths(), std::vector<std::string>{"/download/ktvr08s.so.zip"});
}

// Each failure: false, the module's message with the library's reason, the old file untouched, the
// message in the download log.
TEST_F(DownloadHttpTest, FailuresKeepTheOldFileAndSayWhy) {
    const std::string corrupt = "PK\x03\x04 this is no archive";
    const struct {
        const char* What;
        std::optional<ScriptedServer::Reply> Reply; // none: the server is down
        int DeadlineMs;
        const char* Message;
    } cases[] = {
        {"down", std::nullopt, 0, "DownLoad new file[%s] failed. Couldn't connect to server"},
        {"404", ScriptedServer::Reply{404, "no", -1, 0}, 0, "DownLoad new file[%s] failed. HTTP status 404"},
        {"slow", ScriptedServer::Reply{200, FNewZip, kServerTime, 1500}, 200,
         "DownLoad new file[%s] failed. Timeout was reached"},
        {"corrupt", ScriptedServer::Reply{200, corrupt, kServerTime, 0}, 0,
         "Unzip new file[%s] failed. the archive cannot be opened"},
        {"hostile", ScriptedServer::Reply{200, ZipBytes(FDir, {{"../evil.so", "x"}}), kServerTime, 0}, 0,
         "Unzip new file[%s] failed. refused: entry \"../evil.so\" leaves the target directory"},
    };
    for (const auto& c : cases) {
        if (c.Reply)
            FServer.Set("ktvr08s.so.zip", *c.Reply), PointAt(FServer.BaseUrl());
        else
            PointAt("http://127.0.0.1:" + std::to_string(ClosedPort()));
        if (c.DeadlineMs) SetDeadlineMs(c.DeadlineMs);
        const size_t logBefore = ReadFile(kvx::DownloadLogFileName()).size();
        std::string error;
        EXPECT_FALSE(Update(error)) << c.What;
        std::string expected = c.Message;
        expected.replace(expected.find("%s"), 2, LocalFile());
        EXPECT_EQ(error.rfind(expected, 0), 0u) << c.What << ": " << error;
        EXPECT_EQ(ReadFile(FOld), "old library") << c.What;
        EXPECT_EQ(Listing(WorkDir()), std::vector<std::string>{"KTVR08S.so"}) << c.What;
        EXPECT_FALSE(std::filesystem::exists(FDir.Path() + "evil.so")) << c.What;
        EXPECT_NE(ReadFile(kvx::DownloadLogFileName()).substr(logBefore).find(error), std::string::npos)
            << c.What;
        SetDeadlineMs(60000);
    }
}

TEST_F(DownloadHttpTest, NetworkPathsAndAMissingLibraryFail) {
    std::string error;
    EXPECT_FALSE(kvx::UpdateFileFromServer(Description(kStamp), "\\\\srv\\share\\KTVR08S.so", error, false));
    EXPECT_EQ(error, "Net File can't update![\\\\srv\\share\\KTVR08S.so]");
    kvx::SetDownloadLibrary(FDir.Path() + "none/QVDownLoad.so");
    EXPECT_FALSE(Update(error));
    EXPECT_EQ(error, "function QvDownLoad.CompareFileToDown not found!");
    EXPECT_EQ(FServer.Hits(), 0);
}

// Retry repeats the failed step only: a failed download is fetched again, a failed unpack unpacked
// again from the archive already fetched.
TEST_F(DownloadHttpTest, RetryRepeatsOnlyTheFailedStep) {
    std::vector<std::string> asked;
    FServer.Set("ktvr08s.so.zip", {503, "busy", -1, 0});
    kvx::SetDownloadRetryAsker([&](const std::string& message) {
        asked.push_back(message);
        FServer.Set("ktvr08s.so.zip", Good()); // the server is back
        return true;
    });
    std::string error;
    ASSERT_TRUE(Update(error, true)) << error;
    EXPECT_EQ(FServer.Hits(), 2);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "DownLoad new file[" + LocalFile() + "] failed. HTTP status 503 for " +
                            FServer.BaseUrl() + "/download/ktvr08s.so.zip");
    EXPECT_EQ(ReadFile(FOld), "new library");

    // The unpack fails on a damaged archive; the answer mends the fetched archive and retries.
    SetMtime(FOld, kServerTime - 10);
    FServer.Set("ktvr08s.so.zip", {200, "PK damaged", kServerTime, 0});
    const int hitsBefore = FServer.Hits();
    asked.clear();
    kvx::SetDownloadRetryAsker([&](const std::string& message) {
        asked.push_back(message);
        MakeZip(LocalArchive(), {{"KTVR08S.so", "mended library"}});
        return true;
    });
    ASSERT_TRUE(Update(error, true)) << error;
    EXPECT_EQ(FServer.Hits(), hitsBefore + 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].rfind("Unzip new file[" + LocalFile() + "] failed. ", 0), 0u) << asked[0];
    EXPECT_EQ(ReadFile(FOld), "mended library");
}

TEST_F(DownloadHttpTest, AbortEndsAndNoQuestionWithoutAsking) {
    FServer.Set("ktvr08s.so.zip", {404, "", -1, 0});
    int questions = 0;
    kvx::SetDownloadRetryAsker([&](const std::string&) {
        ++questions;
        return false; // Abort
    });
    std::string error;
    EXPECT_FALSE(Update(error, true));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(FServer.Hits(), 1);
    EXPECT_FALSE(Update(error, false));
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(error.rfind("DownLoad new file[", 0), 0u);
}

// An answer larger than allowed is cut off, and the archive from before stays as it was.
TEST_F(DownloadHttpTest, OversizedAnswersAreRefused) {
    kvxtest::ScopedEnv cap("KVX_DOWNLOAD_MAX_BYTES", "1000");
    FServer.Set("ktvr08s.so.zip", {200, std::string(5000, 'x'), kServerTime, 0});
    const std::string before = FDir.Write("tmp/KTVR08S.so.zip", "earlier archive");
    std::string error;
    EXPECT_FALSE(Update(error));
    EXPECT_NE(error.find("larger than 1000 bytes"), std::string::npos) << error;
    EXPECT_EQ(ReadFile(before), "earlier archive");
    EXPECT_EQ(Listing(FDir.Path() + "tmp/"), std::vector<std::string>{"KTVR08S.so.zip"});
}

// The host's description of a file of its download area leads the download to that archive: the host
// and kvx-appweb share the area, the stamp is the archive's time.
TEST_F(DownloadTest, HostDescriptionOfTheDownloadAreaDrivesTheUpdate) {
    const std::string area = FDir.Path() + "area/";
    std::filesystem::create_directories(area);
    MakeZip(area + "ktvr08s.so.zip", {{"KTVR08S.so", "new library"}});
    SetMtime(area + "ktvr08s.so.zip", kServerTime);
    kvx::host::test::HostDbFixture db;
    kvx::host::HostApp host(db.Db());
    host.SetDownloadArea(area);
    const std::string description = host.GetFileList(rt::VarArrayOf({"ktvr08s.so"}));
    EXPECT_EQ(description, "<Modify>" + kStamp + "</Modify><Path>\\download\\ktvr08s.so</Path>");
    for (const char* unknown : {"other.so", "../area/ktvr08s.so", ".zip", ""})
        EXPECT_EQ(host.GetFileList(rt::VarArrayOf({unknown})), "") << unknown;

    kvxtest::AppWebProcess web(FDir.Path(), {"--download-area", area});
    ASSERT_NE(web.Port(), 0) << web.Errors();
    PointAt(web.BaseUrl());
    std::string error;
    ASSERT_TRUE(kvx::UpdateFileFromServer(description, LocalFile(), error, false)) << error;
    EXPECT_EQ(ReadFile(LocalFile()), "new library");
}

// The question as a program with a user interface asks it: an error message box with Abort and Retry.
TEST_F(DownloadHttpTest, TheDialogAsksAbortOrRetry) {
    kvx::UseDownloadRetryDialog();
    rt::THeadlessDialogDriver* dialogs = rt::HeadlessDialogs();
    ASSERT_NE(dialogs, nullptr);
    dialogs->Reset();
    FServer.Set("ktvr08s.so.zip", {404, "", -1, 0});
    dialogs->PushAnswer(rt::mrRetry);
    dialogs->PushAnswer(rt::mrAbort);
    std::string error;
    EXPECT_FALSE(Update(error, true));
    EXPECT_EQ(FServer.Hits(), 2);
    ASSERT_EQ(dialogs->Dialogs().size(), 2u);
    const rt::TDialogRecord& d = dialogs->Dialogs()[0];
    EXPECT_EQ(d.Type, rt::mtError);
    EXPECT_EQ(d.Buttons, (std::vector<std::string>{"Abort", "Retry"}));
    EXPECT_EQ(d.Text, error);
    dialogs->Reset();
}
