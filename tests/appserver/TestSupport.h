#pragma once
// Helpers of the application-server tests: a scratch folder, sample jobs and scheme arrays.
#include "Store.h"
#include "core/TDateTime.h"
#include "core/Variant.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Whether the address sanitizer is built in: its runtime needs descriptors and its own allocator, which
// a few tests take away.
#if defined(__SANITIZE_ADDRESS__)
#define KVX_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_TEST_ASAN 1
#endif
#endif
#ifndef KVX_TEST_ASAN
#define KVX_TEST_ASAN 0
#endif

namespace appsrv_test {

// A queued job of KTVR08 by user 796 as a store keeps it, with its parameter array's text.
inline appsrv::JobRecord StoredJob(const std::string& params) {
    appsrv::JobRecord j;
    j.Origin = "Request";
    j.Status = "queued";
    j.Summary.ProgramId = "KTVR08";
    j.Summary.UserId = "796";
    j.ParamsText = params;
    return j;
}

// A whole file's bytes (empty when it cannot be read), and a text's lines.
inline std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A fresh folder under the temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        FPath = std::filesystem::temp_directory_path() /
                ("kvx-appserver-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(FPath);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    std::string File(const std::string& name) const { return (FPath / name).string(); }
    // Writes a file of the folder; its path.
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(FPath / name, std::ios::binary) << text;
        return File(name);
    }

private:
    std::filesystem::path FPath;
};

// A job parameter array as the report form sends it: 14 environment entries, three conditions of
// assorted kinds, and for a periodic job the period array (monthly, second Monday, twelve runs) and
// the dynamic-field list.
inline rt::Variant SampleJob(bool periodic, const std::string& user = "796") {
    using namespace rt;
    Variant env = VarArrayCreate({1, 14});
    env[1] = Variant(u"KTVR08");
    env[2] = Variant(14);
    env[3] = Variant(3);
    env[4] = Variant(u"C0000001");
    env[5] = Variant(Utf8ToUtf16(user));
    env[6] = Variant(u"ERPDB01");
    env[7] = Variant(TDateTime(46367.4375));
    env[8] = Variant(u"KTVR08S.Class1");
    env[9] = Variant(periodic ? u"r" : u"R");
    env[10] = Variant(periodic ? 2 : 0);
    env[11] = Variant(TDateTime(periodic ? 46388.3368055556 : 46367.4375));
    env[12] = Variant(u"");
    env[13] = Variant(1);
    env[14] = Variant(u"KTVR08");
    Variant texts = VarArrayCreate({1, 3});
    texts[1] = VarArrayOf({Variant(u"入库单号"), Variant(u"sp01")});
    texts[2] = VarArrayOf({Variant(u"入库日期"), Variant(u"sp02")});
    texts[3] = VarArrayOf({Variant(u"制表日期"), Variant(u"edPrintDate")});
    Variant values = VarArrayCreate({1, 3});
    values[1] = VarArrayOf({Variant(u"\x04"), Variant(u"A0001"), Variant(u"A0099")});
    Variant grid = VarArrayCreate({-1, 0, 2, 3});
    grid(-1, 2) = Variant::Currency(123456789);
    grid(-1, 3) = Variant(0.1);
    grid(0, 2) = Variant(true);
    grid(0, 3) = Variant::Null();
    values[2] = VarArrayOf({Variant(u"\x04"), Variant(u"20261201"), Variant(u"20261231"), grid});
    values[3] = Variant(u"20261211");
    if (!periodic) return VarArrayOf({env, texts, values});
    Variant cycle = VarArrayOf({Variant(2), VarArrayOf({Variant(1), Variant(u"1"), Variant(1), Variant(1)})});
    Variant range = VarArrayOf({Variant(u"20261214"), Variant(1), Variant(u"12")});
    Variant period = VarArrayOf({Variant(u"Y"), Variant(u"08:05"), cycle, range});
    Variant dynamic = VarArrayOf({Variant(1), Variant(u"Y\x03sp02\x03Y\x03"
                                                      u"0\x03"
                                                      u"1\x03"
                                                      u"0\x03"
                                                      u"0\x03"
                                                      u"2")});
    return VarArrayOf({env, texts, values, period, dynamic});
}

// The InsertConTable array.
inline rt::Variant SchemeArray(const std::string& name, const std::string& user, bool replace,
                               const std::string& values = "sp01\x03"
                                                           "A0001") {
    using namespace rt;
    return VarArrayOf({Variant(Utf8ToUtf16(name)), Variant(Utf8ToUtf16(user)), Variant(u"20261211"),
                       Variant(u"KTVR08"), Variant(u"sp01.style;sp01.text;"), Variant(Utf8ToUtf16(values)),
                       Variant(replace)});
}

inline rt::Variant SchemeKey(const std::string& name, const std::string& user = "796") {
    using namespace rt;
    return VarArrayOf({Variant(Utf8ToUtf16(name)), Variant(Utf8ToUtf16(user)), Variant(u"KTVR08")});
}

// A job for the test report library KTEST1S.so (tests/appserver/data/TestReportLib.cc): queued unless
// another mode is given, its one condition steering the library ("sleep:<ms>", "fail:<text>"); notify is
// environment entry 12, the recipients of its notices.
inline rt::Variant QueuedJob(const std::u16string& steer, double composed, int mode = 0, double runAt = 0,
                             const std::u16string& notify = u"") {
    rt::Variant env = rt::VarArrayCreate({1, 14});
    env[1] = rt::Variant(u"KTEST1");
    env[2] = rt::Variant(14);
    env[3] = rt::Variant(1);
    env[4] = rt::Variant(u"KVX001");
    env[5] = rt::Variant(u"DS");
    env[6] = rt::Variant(u"DS");
    env[7] = rt::Variant(rt::TDateTime(composed));
    env[8] = rt::Variant(u"KTEST1S.Class1");
    env[9] = rt::Variant(u"R");
    env[10] = rt::Variant(mode);
    env[11] = rt::Variant(rt::TDateTime(runAt ? runAt : composed));
    env[12] = rt::Variant(notify);
    env[13] = rt::Variant(1);
    env[14] = rt::Variant(u"");
    rt::Variant texts = rt::VarArrayCreate({1, 1});
    texts[1] = rt::VarArrayOf({rt::Variant(u"条件"), rt::Variant(u"c1")});
    rt::Variant values = rt::VarArrayCreate({1, 1});
    values[1] = rt::Variant(steer);
    return rt::VarArrayOf({env, texts, values});
}

} // namespace appsrv_test
