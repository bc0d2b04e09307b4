// The report form of the real module (KTVR08C.so) created, shown and freed by a host session, headless
// (the floor: the model alone) and through the Qt backend on the offscreen platform, in one run. The
// module is loaded by the first iteration and stays loaded, as in the host.
#include "HostDatabase.h"
#include "HostScript.h"
#include "HostSession.h"
#include "RuntimeFormDriver.h"
#include "qt/QtBackend.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using namespace kvx::host;

std::shared_ptr<HostDatabase> DemoDb() {
    static std::shared_ptr<HostDatabase> db = [] {
        std::ifstream in(std::string(KVX_SOURCE_DIR) + "/outside/host/sql/demo.sql");
        std::stringstream seed;
        seed << in.rdbuf();
        const auto path =
            std::filesystem::temp_directory_path() / ("kvx-bench-qt-" + std::to_string(getpid()) + ".db");
        HostDatabase::Create(path.string(), seed.str());
        auto opened = HostDatabase::OpenReadOnly(path.string());
        std::filesystem::remove(path);
        return opened;
    }();
    return db;
}

void OpenShowAndFree(benchmark::State& state) {
    const Script script = ParseScript("load \"KTVR08C.so\"\nparams \"DS\" \"KVX001\" \"KVX001\" 0 \"\"\n"
                                      "call CreateForm\ncall SetVisible true\nprocess\nfree\n",
                                      "bench.kvs");
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        RuntimeFormDriver driver;
        HostSession session(DemoDb(), driver, out, err);
        session.SetProgramDir(KVX_BIN_DIR);
        if (session.Run(script) != 0) {
            state.SkipWithError(err.str().c_str());
            break;
        }
    }
}

void BM_ReportFormHeadless(benchmark::State& state) {
    rt::SetBackend(nullptr);
    OpenShowAndFree(state);
}
BENCHMARK(BM_ReportFormHeadless)->Unit(benchmark::kMillisecond);

void BM_ReportFormQt(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    rt::SetBackend(rt::CreateQtBackend());
    OpenShowAndFree(state);
    rt::SetBackend(nullptr);
}
BENCHMARK(BM_ReportFormQt)->Unit(benchmark::kMillisecond);

} // namespace
