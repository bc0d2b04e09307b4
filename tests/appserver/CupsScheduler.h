#pragma once
// A private CUPS scheduler for the printing tests: cupsd with its own server root, spool, logs and
// socket in a temporary folder, nothing shared with the machine's print system. Each queue writes what
// it is sent into a file of that folder unchanged (a file: device with a filter that passes the document
// through), so a test can compare the printed file with the one it sent. While the object lives, the
// print system's clients of this process (CUPS_SERVER) talk to it. Skips are the caller's: Available()
// tells whether cupsd and the pass-through filter are installed.
#include "TestSupport.h"

#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <cairo-pdf.h>
#include <cairo.h>

namespace appsrv_test {

inline constexpr const char* kCupsd = "/usr/sbin/cupsd";
inline constexpr const char* kPassThroughFilter = "/usr/lib/cups/filter/gziptoany";

// A one-page PDF holding the text, drawn with cairo: a real document for the queues.
inline std::string WriteSmallPdf(const std::string& path, const std::string& text) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), 595, 842);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_move_to(cr, 50, 80);
    cairo_show_text(cr, text.c_str());
    cairo_show_page(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return path;
}

struct CupsQueue {
    std::string Name;
    bool Accepting = true;
    bool Default = false;
};

class TCupsScheduler {
public:
    static bool Available() { return ::access(kCupsd, X_OK) == 0 && ::access(kPassThroughFilter, X_OK) == 0; }

    explicit TCupsScheduler(const std::vector<CupsQueue>& queues) {
        // The filters run as the scheduler's user, which must reach the spool.
        ::chmod(FDir.File("").c_str(), 0755);
        for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd", "out"})
            std::filesystem::create_directories(FDir.File(sub));
        FSocket = FDir.File("cups.sock");
        FDir.Write("cupsd.conf", "Listen " + FSocket +
                                     "\nLogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                                     "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n");
        std::string files;
        for (const auto& [key, sub] :
             std::vector<std::pair<std::string, std::string>>{{"ServerRoot", ""},
                                                              {"RequestRoot", "spool"},
                                                              {"CacheDir", "cache"},
                                                              {"StateDir", "state"},
                                                              {"TempDir", "tmp"},
                                                              {"ErrorLog", "log/error_log"},
                                                              {"AccessLog", "log/access_log"},
                                                              {"PageLog", "log/page_log"},
                                                              {"Printcap", "printcap"}})
            files += key + " " + FDir.File(sub) + "\n";
        FDir.Write("cups-files.conf", files + "FileDevice Yes\n");
        std::string printers;
        for (const CupsQueue& q : queues) {
            const char* tag = q.Default ? "DefaultPrinter" : "Printer";
            printers += std::string("<") + tag + " " + q.Name + ">\nState Idle\nAccepting " +
                        (q.Accepting ? "Yes" : "No") + "\nDeviceURI file://" + Output(q.Name) + "\n</" + tag +
                        ">\n";
            FDir.Write("ppd/" + q.Name + ".ppd", PassThroughPpd());
        }
        FDir.Write("printers.conf", printers);
        // The client side of this process: this scheduler only, no one's default printer from elsewhere.
        for (const char* v : {"LPDEST", "PRINTER"}) ::unsetenv(v);
        ::setenv("CUPS_SERVER", FSocket.c_str(), 1);
        ::setenv("CUPS_SERVERROOT", FDir.File("").c_str(), 1);
        cupsSetServer(nullptr);

        FPid = ::fork();
        if (FPid == 0) {
            ::setpgid(0, 0);
            const int out = ::open(FDir.File("log/cupsd.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(kCupsd, kCupsd, "-f", "-c", FDir.File("cupsd.conf").c_str(), "-s",
                    FDir.File("cups-files.conf").c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Answers() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~TCupsScheduler() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
        }
        for (const char* v : {"CUPS_SERVER", "CUPS_SERVERROOT"}) ::unsetenv(v);
        cupsSetServer(nullptr);
    }
    TCupsScheduler(const TCupsScheduler&) = delete;
    TCupsScheduler& operator=(const TCupsScheduler&) = delete;

    bool Up() const { return Answers(); }
    // The scheduler's own words, for a failure's message.
    std::string Log() const { return Slurp(FDir.File("log/cupsd.out")) + Slurp(FDir.File("log/error_log")); }
    // The file a queue writes what it prints into.
    std::string Output(const std::string& queue) const { return FDir.File("out/" + queue + ".out"); }
    // What the queue printed, once the job is done (waits up to ten seconds for it).
    std::optional<std::string> Printed(const std::string& queue, size_t size) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::error_code ec;
            if (std::filesystem::file_size(Output(queue), ec) >= size && !ec) return Slurp(Output(queue));
            if (std::chrono::steady_clock::now() > until) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    bool Answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", FSocket.c_str());
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }
    static std::string PassThroughPpd() {
        return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: "
               "English\n"
               "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PASS.PPD\"\n*Manufacturer: \"Test\"\n"
               "*Product: \"(Pass)\"\n*ModelName: \"Pass\"\n*ShortNickName: \"Pass\"\n*NickName: \"Pass\"\n"
               "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
               "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
               "*cupsFilter2: \"application/pdf application/vnd.cups-pdf 0 gziptoany\"\n"
               "*OpenUI *PageSize: PickOne\n*DefaultPageSize: A4\n*PageSize A4: \"\"\n*CloseUI: *PageSize\n"
               "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: A4\n"
               "*PaperDimension A4: \"595 842\"\n";
    }

    TempDir FDir;
    std::string FSocket;
    pid_t FPid = -1;
};

} // namespace appsrv_test
