// KTEST1S.so: a report library for the production tests. It writes the run's condition values, one per
// line, to <KVX_REPORT_DIR>/KTEST1<job text><job key>.csv and notes "start" and "end" of every run in
// <KVX_REPORT_DIR>/runs.log. Condition 1 steers it: "sleep:<ms>" takes that long, "fail:<text>" fails
// with the text, "pdf:<file>" writes a copy of that file beside the CSV as the run's PDF.
// "flaky:<n>" fails the first n times it is run for a job key, then succeeds.
#include "contracts/SvrController.h"

#include "core/Utf8.h"
#include "core/Variant.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string Folder() {
    const char* d = std::getenv("KVX_REPORT_DIR");
    std::string dir = d ? d : ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

void Note(const std::string& line) {
    const std::string path = Folder() + "runs.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::fsync(fd);
    ::close(fd);
}

class TTestController final : public kvx::report::TSvrController {
public:
    bool Run(const rt::Variant& Params) override {
        try {
            const int lo = Params.LowBound();
            const std::string job = Params[lo].AsString() + " " + Params[lo + 8].AsString();
            const rt::Variant& values = Params[lo + 5];
            std::string body;
            for (int i = values.LowBound(); i <= values.HighBound(); ++i)
                body += (values[i].IsArray() ? Join(values[i]) : rt::VarToStr(values[i])) + "\n";
            const std::string steer = rt::VarToStr(values[values.LowBound()]);
            Note("start " + job);
            if (steer.rfind("sleep:", 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(steer.c_str() + 6)));
            if (steer.rfind("fail:", 0) == 0) {
                FError = steer.substr(5);
                return false;
            }
            if (steer.rfind("flaky:", 0) == 0 &&
                Tries(Params[lo].AsString() + Params[lo + 8].AsString()) <= std::atoi(steer.c_str() + 6)) {
                FError = "flaky";
                return false;
            }
            const std::string path =
                Folder() + "KTEST1" + Params[lo].AsString() + Params[lo + 8].AsString() + ".csv";
            FILE* f = std::fopen(path.c_str(), "wb");
            if (!f) {
                FError = "cannot write " + path;
                return false;
            }
            std::fwrite(body.data(), 1, body.size(), f);
            std::fclose(f);
            if (steer.rfind("pdf:", 0) == 0 &&
                !Copy(steer.substr(4), path.substr(0, path.size() - 4) + ".pdf")) {
                FError = "cannot copy " + steer.substr(4);
                return false;
            }
            Note("end " + job);
            return true;
        } catch (const std::exception& e) {
            FError = e.what();
            return false;
        }
    }
    void GetLastError(std::u16string& Text) override { Text = rt::Utf8ToUtf16(FError); }
    void Release() override { delete this; }

private:
    static bool Copy(const std::string& from, const std::string& to) {
        FILE* in = std::fopen(from.c_str(), "rb");
        if (!in) return false;
        FILE* out = std::fopen(to.c_str(), "wb");
        char buf[4096];
        size_t n = 0;
        while (out && (n = std::fread(buf, 1, sizeof buf, in)) > 0) std::fwrite(buf, 1, n, out);
        std::fclose(in);
        return out && std::fclose(out) == 0;
    }
    // How often this has been run for a job: a count kept in a file of its own.
    static int Tries(const std::string& job) {
        const std::string path = Folder() + job + ".tries";
        int n = 0;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            if (std::fscanf(f, "%d", &n) != 1) n = 0;
            std::fclose(f);
        }
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fprintf(f, "%d", ++n);
            std::fclose(f);
        }
        return n;
    }
    static std::string Join(const rt::Variant& a) {
        std::string out;
        for (int i = a.LowBound(); i <= a.HighBound(); ++i) {
            std::string item = rt::VarToStr(a[i]);
            if (item.size() == 1 && static_cast<unsigned char>(item[0]) < 32) continue; // the range marker
            out += (out.empty() ? "" : "-") + item;
        }
        return out;
    }
    std::string FError;
};

} // namespace

extern "C" __attribute__((visibility("default"))) kvx::report::TSvrController* GetSvrController() {
    return new TTestController();
}
