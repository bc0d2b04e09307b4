#pragma once
// What the download tests share: a scratch installation (registry file with the upgrader switch, a
// temporary directory for the archives, a work-library directory), zip archives built on the spot, and
// a small in-process HTTP server whose answers a test scripts (status, body, delay) and which counts the
// requests it served.
#include "common/TestEnv.h"

#include "support/QVDownLoadNewFileU.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kvxtest::download {

struct ZipEntry {
    std::string Name;
    std::string Data;
    bool Symlink = false; // Data is the link's target
};

// Writes a zip archive of the entries to path (names taken as they are, hostile ones too).
inline std::string MakeZip(const std::string& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(z, nullptr) << "zip_open " << error;
    if (!z) return path;
    for (const ZipEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.Data.data(), e.Data.size(), 0);
        const zip_int64_t index = zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(index, 0) << zip_strerror(z);
        if (e.Symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    EXPECT_EQ(zip_close(z), 0);
    return path;
}

inline std::string ZipBytes(const TempDir& dir, const std::vector<ZipEntry>& entries) {
    return ReadFile(MakeZip(dir.File("bytes.zip"), entries));
}

// Sets the modification time of a file (whole seconds, UTC epoch).
inline void SetMtime(const std::string& file, std::time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

inline std::time_t Mtime(const std::string& file) {
    struct stat st {};
    if (stat(file.c_str(), &st) != 0) return -1;
    return st.st_mtim.tv_sec;
}

// The files and folders below dir, relative, sorted.
inline std::vector<std::string> Listing(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        names.push_back(std::filesystem::relative(e.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// An HTTP server on a free loopback port answering GET /download/<name> as scripted.
class ScriptedServer {
public:
    struct Reply {
        int Status = 200;
        std::string Body;
        std::time_t LastModified = -1;
        int DelayMs = 0;
    };

    ScriptedServer() {
        FServer.Get(R"(/download/(.*))",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        ++FHits;
                        Reply reply;
                        {
                            std::lock_guard<std::mutex> lock(FLock);
                            FPaths.push_back(request.path);
                            auto it = FReplies.find(request.matches[1]);
                            if (it == FReplies.end()) {
                                response.status = 404;
                                return;
                            }
                            reply = it->second;
                        }
                        if (reply.DelayMs)
                            std::this_thread::sleep_for(std::chrono::milliseconds(reply.DelayMs));
                        response.status = reply.Status;
                        if (reply.LastModified >= 0)
                            response.set_header("Last-Modified", HttpDate(reply.LastModified));
                        response.set_content(reply.Body, "application/zip");
                    });
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // A stop before the loop runs would be lost, and the loop would never end.
        while (!FServer.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() {
        FServer.stop();
        FThread.join();
    }

    void Set(const std::string& name, Reply reply) {
        std::lock_guard<std::mutex> lock(FLock);
        FReplies[name] = std::move(reply);
    }
    int Hits() const { return FHits; }
    std::vector<std::string> Paths() {
        std::lock_guard<std::mutex> lock(FLock);
        return FPaths;
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(FPort); }

    static std::string HttpDate(std::time_t t) {
        std::tm tm{};
        gmtime_r(&t, &tm);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
        return text;
    }

private:
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::atomic<int> FHits{0};
    std::mutex FLock;
    std::map<std::string, Reply> FReplies;
    std::vector<std::string> FPaths;
};

// The registry file: the upgrader switch (nullopt: no key at all; an empty optional value: the key
// without the value).
inline std::string RegistryText(const std::optional<std::optional<std::string>>& goAhead) {
    std::string text = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
                       "\"Unrelated\"=\"1\"\r\n";
    if (goAhead) {
        text += "\r\n[HKEY_LOCAL_MACHINE\\Software\\PRLN\\Tollmead]\r\n";
        if (*goAhead) text += "\"GoAhead\"=\"" + **goAhead + "\"\r\n";
    }
    return text;
}

// A scratch installation: the upgrader switched on, the temporary directory and the work library's
// directory in the scratch folder, the download library of the build, the base address of a server.
class DownloadTest : public ::testing::Test {
protected:
    DownloadTest()
        : FRegistry("KVX_REGISTRY",
                    FDir.Write("registry.reg", RegistryText(std::optional<std::string>(" 1 ")))),
          FTmp("TMPDIR", FDir.Path() + "tmp/") {
        FUrl.emplace("KVX_DOWNLOAD_URL", std::nullopt);
        FDeadline.emplace("KVX_DOWNLOAD_TIMEOUT_MS", std::nullopt);
        std::filesystem::create_directories(FDir.Path() + "tmp");
        std::filesystem::create_directories(WorkDir());
        FOldLibrary = kvx::SetDownloadLibrary(std::string(KVX_BIN_DIR) + "/QVDownLoad.so");
        FOldAsker = kvx::SetDownloadRetryAsker(nullptr);
    }
    ~DownloadTest() override {
        kvx::SetDownloadLibrary(FOldLibrary);
        kvx::SetDownloadRetryAsker(FOldAsker);
    }

    std::string WorkDir() const { return FDir.Path() + "work/"; }
    std::string LocalFile() const { return WorkDir() + "KTVR08S.so"; }
    // The local archive the download goes to.
    std::string LocalArchive() const { return FDir.Path() + "tmp/KTVR08S.so.zip"; }
    void PointAt(const std::string& baseUrl) {
        FUrl.reset();
        FUrl.emplace("KVX_DOWNLOAD_URL", baseUrl);
    }
    void SetDeadlineMs(int ms) {
        FDeadline.reset();
        FDeadline.emplace("KVX_DOWNLOAD_TIMEOUT_MS", std::to_string(ms));
    }
    static std::string Description(const std::string& stamp) {
        return "<Modify>" + stamp + "</Modify><Path>\\download\\KTVR08S.so</Path>";
    }

    TempDir FDir{"kvx-download"};
    ScopedEnv FRegistry;
    ScopedEnv FTmp;
    std::optional<ScopedEnv> FUrl;
    std::optional<ScopedEnv> FDeadline;
    std::string FOldLibrary;
    kvx::TDownloadRetryAsker FOldAsker;
};

} // namespace kvxtest::download
